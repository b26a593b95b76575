// The calls of the effects up into the presentation, through the system unit's table of the
// presentation's services.
#include <string_view>

#include "base/hooks.h"
#include "effects/effects_internal.h"
#include "format/xml.h"
#include "scene/frame_layer.h"
#include "svg/svg_hooks.h"
#include "system/varne_system.h"

namespace {

// The child of a layer with that text (the scene root's layers are named).
FrameLayer* childNamed(FrameLayer* parent, std::u16string_view name) {
  for (int i = 0, n = FrameLayer_childCount(parent); i < n; ++i) {
    FrameLayer* child = FrameLayer_childAt(parent, i);
    if (child && !(child->flags & FL_DELETED) && child->text && name == child->text) return child;
  }
  return nullptr;
}

FrameLayer* sceneParent() { return childNamed(Hook_call(System_hooks(), &SystemHooks::Cutin2_get), u"PARENT"); }

}  // namespace

FrameLayer* Effects_sceneBase() { return childNamed(sceneParent(), u"BASE"); }
FrameLayer* Effects_sceneEffectRoot() { return childNamed(sceneParent(), u"EFFECT_ROOT"); }
bool Effects_sceneSkipActive() { return Hook_call(System_hooks(), &SystemHooks::SceneSkip_isActive); }
void Effects_issueTag(const char16_t* text) { Hook_call(System_hooks(), &SystemHooks::tag, text); }
XmlNode* Effects_parseTag(const char16_t* text) { return Hook_call(Svg_hooks(), &SvgHooks::parseTag, text); }
