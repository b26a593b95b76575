// The fast-forward's flags: whether one runs, whether it runs to the next scene rather than the
// next choice, and the system timer at its start. The commands that start and stop it are the
// ADV commands' (adv_command.h); every layer that must not wait or animate while it runs asks
// here. Main thread only.
#pragma once
#include <cstdint>

struct SceneSkipState {
  int running = 0;    // a fast-forward runs
  uint32_t startTime = 0;
  int sceneSkip = 0;  // it runs to the next scene
};
SceneSkipState& SceneSkip_state();

bool SceneSkip_isActive();  // a fast-forward runs
bool SceneSkip_isSceneSkip();
unsigned SceneSkip_startTime();  // the system timer at the start
void SceneSkip_setSceneSkip();   // also the script variable "s_sceneskip"
void SceneSkip_clearSceneSkip();
