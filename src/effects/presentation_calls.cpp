// The calls of the effects up into the presentation, through its table of services.
#include "base/hooks.h"
#include "effects/effects_internal.h"
#include "shell/adv_services.h"

FrameLayer* Effects_sceneBase() { return Hook_call(AdvServices_get(), &AdvServices::Cutin2_getBase); }
FrameLayer* Effects_sceneEffectRoot() { return Hook_call(AdvServices_get(), &AdvServices::Cutin2_getEffectRoot); }
void Effects_issueTag(const char16_t* text) { Hook_call(AdvServices_get(), &AdvServices::tag, text); }
XmlNode* Effects_parseTag(const char16_t* text) { return Hook_call(AdvServices_get(), &AdvServices::parseTag, text); }
