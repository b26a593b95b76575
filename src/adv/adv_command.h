// The ADV commands' companions shown at start-up (the wait cursor and the auto-mode indicator)
// and the fast-forward. Not built yet: neither is shown, and no fast-forward runs. Each is a
// stand-in; the fast-forward's report their calls to the trace (adv/adv_trace.h), which also
// answers SceneSkip_isActive.
#pragma once

void WaitCursor_show();
void AutoMode_loadIndicator();
void SceneSkip_start();          // runs on to the next choice
void SceneSkip_stopSceneSkip();  // ends a scene fast-forward when one runs
bool SceneSkip_isActive();       // a fast-forward to the next choice runs
