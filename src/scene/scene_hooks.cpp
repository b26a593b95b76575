/*
 * Keeps one process-wide table of callbacks and answers the scene code's questions from it.
 * Scene_setHooks replaces the whole table, and the queries forward to their slots through
 * Hook_call, or through Hook_callOr where the fallback is spelled out. No lock guards the table,
 * so it has to be set before anything reads it.
 */
#include "scene/scene_hooks.h"

#include "base/hooks.h"
#include "platform/clock.h"

namespace {
SceneHooks& hooks() {
  static SceneHooks h{};  // written at start-up on the main thread, read there only
  return h;
}
}  // namespace

void Scene_setHooks(const SceneHooks* h) { hooks() = h ? *h : SceneHooks{}; }
const SceneHooks& Scene_hooks() { return hooks(); }

uint32_t Scene_now() { return Hook_callOr(hooks(), Timer_GetTime(), &SceneHooks::engineTime); }

HWND Scene_mainWindow() { return Hook_call(hooks(), &SceneHooks::mainWindow); }
int16_t Scene_keyState(uint32_t vk) { return Hook_call(hooks(), &SceneHooks::getKeyState, vk); }
bool Scene_keyHeld(uint32_t vk) { return (Scene_keyState(vk) & 0x8000) != 0; }

// The locals start at 0, so an empty slot reads as (0, 0), and either output pointer may be null.
void Scene_cursorPos(int* x, int* y) {
  int cx = 0, cy = 0;
  Hook_call(hooks(), &SceneHooks::getCursorPos, &cx, &cy);
  if (x) *x = cx;
  if (y) *y = cy;
}

bool Scene_inputEnabled() { return Hook_callOr(hooks(), true, &SceneHooks::inputEnabled); }
bool Scene_effectHoldsInput() { return Hook_call(hooks(), &SceneHooks::effectHoldsInput); }
bool Scene_showAnimation() { return Hook_callOr(hooks(), true, &SceneHooks::showAnimation); }
int Scene_aspectMode() { return Hook_callOr(hooks(), 1, &SceneHooks::aspectMode); }

float Scene_textOverlap() { return Hook_callOr(hooks(), 0.5f, &SceneHooks::textOverlap); }
