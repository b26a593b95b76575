/*
 * Answers window and face calls by tracing them, with the node for the face tags; freeing tweens
 * does nothing, and no call changes any state.
 */
#include "adv/message_window.h"

#include "adv/adv_trace.h"
#include "adv/scenario_tag.h"

void MessageWindow_freeTweens() {}
void MessageWindow_hide() { AdvTrace_called("MessageWindow_hide"); }
void MessageWindow_updateShown() { AdvTrace_called("MessageWindow_updateShown"); }
void VarneMessage_clearText() { AdvTrace_called("VarneMessage_clearText"); }
void ScenarioTag_face(const XmlNode* node) { AdvTrace_called("ScenarioTag_face", AdvTrace_args(node)); }
void ScenarioTag_faceclear(const XmlNode* node) { AdvTrace_called("ScenarioTag_faceclear", AdvTrace_args(node)); }
