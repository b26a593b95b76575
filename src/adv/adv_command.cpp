#include "adv/adv_command.h"

#include "adv/adv_trace.h"

// STAND-IN(ADV commands): no wait cursor is shown.
void WaitCursor_show() {}
// STAND-IN(ADV commands): no auto-mode indicator is loaded.
void AutoMode_loadIndicator() {}
// STAND-IN(ADV commands: fast-forward): no fast-forward starts; the trace sees the call.
void SceneSkip_start() { AdvTrace_called("SceneSkip_start"); }
// STAND-IN(ADV commands: fast-forward): none runs, so none ends; the trace sees the call.
void SceneSkip_stopSceneSkip() { AdvTrace_called("SceneSkip_stopSceneSkip"); }
// STAND-IN(ADV commands: fast-forward): none runs (the trace may answer otherwise).
bool SceneSkip_isActive() { return AdvTrace_number("SceneSkip_isActive", {}, 0) != 0; }
