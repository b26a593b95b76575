#include "adv/adv_command.h"

#include "adv/adv_trace.h"

void WaitCursor_show() {}
void AutoMode_loadIndicator() {}
void SceneSkip_start() { AdvTrace_called("SceneSkip_start"); }
void SceneSkip_stopSceneSkip() { AdvTrace_called("SceneSkip_stopSceneSkip"); }
