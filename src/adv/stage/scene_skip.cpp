/*
 * Holds the fast-forward flags in one static made on first use. Setting or clearing the scene flag
 * also updates its script variable; the other two fields are only read here.
 */
#include "adv/stage/scene_skip.h"

#include "system/varne_system.h"

SceneSkipState& SceneSkip_state() {
  static SceneSkipState s;  // main thread
  return s;
}

bool SceneSkip_isActive() { return SceneSkip_state().running != 0; }
bool SceneSkip_isSceneSkip() { return SceneSkip_state().sceneSkip != 0; }
unsigned SceneSkip_startTime() { return SceneSkip_state().startTime; }

void SceneSkip_setSceneSkip() {
  SceneSkip_state().sceneSkip = 1;
  VarneSystem_setVar(u"s_sceneskip", 1);
}

void SceneSkip_clearSceneSkip() {
  SceneSkip_state().sceneSkip = 0;
  VarneSystem_setVar(u"s_sceneskip", 0);
}
