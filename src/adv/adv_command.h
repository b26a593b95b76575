// The ADV commands' companions shown at start-up (the wait cursor and the auto-mode indicator)
// and the fast-forward. Not built yet: neither is shown, and no fast-forward runs. The
// fast-forward's placeholders report their calls to the trace (adv/adv_trace.h).
#pragma once

void WaitCursor_show();
void AutoMode_loadIndicator();
void SceneSkip_start();          // runs on to the next choice
void SceneSkip_stopSceneSkip();  // ends a scene fast-forward when one runs
