// The spine's answers to the hooks of the groups below it.
#include "anim/tweener.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "shell/shell_game.h"
#include "shell/windows.h"

namespace {

// The cursor lies over the main window (the render window or its parent).
bool cursorOverWindow(void*) {
  int x = 0, y = 0;
  Window_GetCursorPos(&x, &y);
  WndRect rc;
  if (!Window_GetWindowRect(AppWnd_getMain(), &rc)) return false;
  return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

void waitWhile(void*, bool (*condition)(void* context), void* context) {
  struct Wait {
    bool (*condition)(void*);
    void* context;
  } wait{condition, context};
  App_waitWhile([](void* w) { return static_cast<Wait*>(w)->condition(static_cast<Wait*>(w)->context) ? 1 : 0; },
                &wait);
}

void releaseImageCaches(void*) { System_releaseImageCaches(); }

}  // namespace

void App_installHooks(const SceneHooks* sceneOwners, const ResourceHooks* resourceOwners,
                      const Direct3DHooks* deviceOwners) {
  Direct3DHooks device = deviceOwners ? *deviceOwners : Direct3DHooks{};
  device.adjustedTime = [](void*) { return Clock_adjusted(Clock_realTime()); };
  device.setTick = [](void*, uint32_t tick) { Clock_setTick(tick); };
  device.otherAppForeground = [](void*) { return !App_isForeground(); };
  device.autoMode = [](void*) { return ShellGame_call(&ShellGame::VarneSystem_isAutoMode); };
  device.skipSpeedHigh = [](void*) { return ShellGame_call(&ShellGame::Config_getSkipSpeedHigh); };
  Direct3D_setHooks(&device);
  Direct3D_addResetListener(RESET_PHASE_CACHES, releaseImageCaches, nullptr, nullptr);

  SceneHooks scene = sceneOwners ? *sceneOwners : SceneHooks{};
  scene.engineTime = [](void*) { return Clock_now(); };
  scene.mainWindow = [](void*) { return ImageWnd_get(); };
  scene.getKeyState = [](void*, uint32_t vk) { return static_cast<int16_t>(Input_getKeyState(vk)); };
  scene.getCursorPos = [](void*, int* x, int* y) { Input_getCursorPos(x, y); };
  scene.cursorOverWindow = cursorOverWindow;
  // A layer that takes the mouse (a drag) keeps it outside the render window too.
  scene.setWindowCapture = [](void*, bool capture) {
    if (capture) Window_SetCapture(ImageWnd_get());
    else Window_ReleaseCapture();
  };
  scene.setImeOpen = [](void*, bool open) { Ime_SetOpen(ImageWnd_get(), open); };
  scene.defWindowProc = [](void*, HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return Window_DefProc(window, message, wparam, lparam);
  };
  scene.inputEnabled = [](void*) { return Input_isEnabled(); };
  scene.cursorShown = [](void*) { return System_isCursorShown(); };
  scene.aspectMode = [](void*) { return Direct3D_settings().aspectMode; };
  scene.currentScreen = [](void*) { return FrameLayer_getActiveScreen(); };
  scene.systemScreen = [](void*, int id) { return System_GetScreen(id); };
  scene.gamePadPoll = [](void*) { GamePad_poll(); };
  scene.gamePadDispatchKeys = [](void*) { GamePad_dispatchKeys(); };
  scene.waitWhile = waitWhile;
  Scene_setHooks(&scene);

  // The resource loaders' wait keeps frames running through the spine's wait loop.
  ResourceHooks resource = resourceOwners ? *resourceOwners : ResourceHooks{};
  resource.waitWhile = waitWhile;
  Resource_setHooks(&resource);

  // Whether the game skips, for every group below the spine.
  TweenerHooks tweener{};
  tweener.isSkipping = [](void*) { return System_IsSkipping(); };
  // A tween of a layer's animation properties (a fade, a blink, a slide) changes that layer
  // alone, whose part of the frame the frame pass finds; any other target may be read by
  // anything that draws.
  tweener.targetChanged = [](void*, SharedValueMap* target) { FrameLayer_invalidateTweenTarget(target); };
  Tweener_setHooks(&tweener);
}

void App_removeHooks() {
  Tweener_setHooks(nullptr);
  Resource_setHooks(nullptr);
  Scene_setHooks(nullptr);
  Direct3D_removeResetListener(releaseImageCaches, nullptr, nullptr);
  Direct3D_setHooks(nullptr);
}
