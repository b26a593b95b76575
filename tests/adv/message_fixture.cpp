/*
 * Brings up the scene for the message tests on a fake clock and takes it down again. The clock,
 * window and hooks come first, then the layer tree, timers and tweener, and last the screens,
 * which are built on the root layer; the teardown frees the screens before that tree. Skipping and
 * frame stepping both read Timer_GetTime.
 */
#include "message_fixture.h"

#include "adv/flow/adv_command.h"
#include "adv/flow/varne_flows.h"
#include "anim/tweener.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "shell/shell_game.h"

namespace {

uint32_t skipStart = 0;

}  // namespace

void MessageSceneTest::skipFrom(uint32_t time) {
  skipStart = time;
  ShellGame game{};
  // Filling the table afresh drops the answers of an earlier call, so a time of 0 brings the
  // program's own back.
  VarneSystem_fillShellGame(&game);
  if (time) {
    game.VarneSystem_canSkipText = [](void*) { return true; };
    // The signed difference stays right when the 32-bit time wraps. From 1500 on, time 1499 gives
    // -1 and no skip, 1500 gives 0 and skips.
    game.VarneSystem_isSkipModeActive = [](void*) { return int32_t(Timer_GetTime() - skipStart) >= 0; };
  }
  ShellGame_set(&game);
}

void MessageSceneTest::SetUp() {
  MessageTest::SetUp();
  clock = std::make_unique<FakeTime>(1000);
  skipFrom(0);
  ASSERT_TRUE(Window_Init("headless"));
  App_setMainThread();
  Direct3DHooks device{};  // the presentation's scene skip, as the program answers it
  device.sceneSkipActive = [](void*) { return SceneSkip_isActive(); };
  App_installHooks(nullptr, nullptr, &device);
  FrameLayer_init();
  GameTimer_init();
  Tweener_startup();
  loadMessages({u"x"});
  System_initScreenList();
  System_createScreens(FrameLayer_getRootLayer());
  System_ChangeScreen(SCREEN_GAME);
}

void MessageSceneTest::TearDown() {
  System_freeScreenList();
  FrameLayer_shutdown();
  Tweener_cleanup();
  App_removeHooks();
  Window_Shutdown();
  clock.reset();
  MessageTest::TearDown();
}

void MessageSceneTest::runFor(uint32_t milliseconds) {
  uint32_t end = clock->now() + milliseconds;
  App_waitWhile([](void* until) { return int32_t(Timer_GetTime() - *static_cast<uint32_t*>(until)) < 0 ? 1 : 0; },
                &end);
}

bool MessageSceneTest::startDevice(int width, int height) {
  Direct3DSettings settings;
  settings.screenWidth = settings.backBufferWidth = width;
  settings.screenHeight = settings.backBufferHeight = height;
  Direct3D_setSettings(settings);
  return Direct3D_init(nullptr);
}
