// The ADV commands over the real system screen tree (the game screen with its scene root and
// ADV frame, the dialog layer) on the headless window system and a fake clock, the presentation's
// table filled as the program fills it, and a message box that notes each question and gives the
// answer the test set.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adv/flow/adv_command.h"
#include "adv/flow/adv_fill.h"
#include "adv/message/message_log.h"
#include "adv/message/message_window.h"
#include "adv/tag/tag_queue.h"
#include "adv/message/text_state.h"
#include "adv/flow/varne_flows.h"
#include "anim/tweener.h"
#include "common/fake_time.h"
#include "platform/text.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "shell/adv_services.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "shell/shell_game.h"
#include "system/system_fixture.h"
#include "system/varne_system.h"

class AdvCommandTest : public SystemTest {
protected:
  static inline AdvCommandTest* current = nullptr;
  FakeTime clock{1000};
  int answer = 6;                      // what the message box gives
  std::vector<std::string> questions;  // "type text" of each box asked

  static constexpr const char16_t* kProgram =
      u"int g_pro;\n"
      u"int s_sceneskip;\n"
      u"main:\n"
      u"\tgoto done;\n"
      u"done:\n";

  void SetUp() override {
    SystemTest::SetUp();
    current = this;
    writeEngineIni(u"[SYSTEM]\r\nBRAND=ヴァルネ\r\nTITLE=花子の庭\r\n");
    AdvServices adv;
    Adv_fillServices(&adv);
    AdvServices_set(&adv);
    ScreensServices screens{};
    screens.MessageBox_show = [](void*, FrameLayer*, const char16_t* type, const char16_t* text) {
      current->questions.push_back(Text_ToUtf8(type) + " " + Text_ToUtf8(text));
      return current->answer;
    };
    ScreensServices_set(&screens);
    ShellGame game{};
    VarneSystem_fillShellGame(&game);
    ShellGame_set(&game);
    ASSERT_TRUE(Window_Init("headless"));
    App_setMainThread();
    Direct3DHooks device{};  // the presentation's scene skip, as the program answers it
    device.sceneSkipActive = [](void*) { return SceneSkip_isActive(); };
    App_installHooks(nullptr, nullptr, &device);
    FrameLayer_init();
    GameTimer_init();
    Clock_setTick(Clock_realTime());
    Clock_advance();
    TagQueue_create();
    MessageLog_create();
    MessageWindow_initTweens();
    VarneSystem_init();
    std::vector<uint8_t> image = CompileImage(kProgram);
    ASSERT_TRUE(ScenarioProcessor_LoadImage(VarneSystem_getMainContext(), image.data(), image.size()));
    VarneSystem_runMain();
    System_initScreenList();
    System_createScreens(FrameLayer_getRootLayer());
    System_ChangeScreen(SCREEN_GAME);
    VarneSystem_setGameInProgress(1);
    int32_t inProgress = 1;
    uint32_t size = 0;
    if (uint8_t* pro = VarneSystem_findMainVar(u"g_pro", &size)) std::memcpy(pro, &inProgress, 4);
    VarneSystem_setAutoSaveAllowed(1);
    VarneSystem_setSavePoint(1);
  }

  void TearDown() override {
    PrevSelect_clear();
    VarneSystem_freeContexts();
    System_freeScreenList();
    MessageWindow_freeTweens();
    MessageLog_free();
    TagQueue_destroy();
    FrameLayer_shutdown();
    App_removeHooks();
    Window_Shutdown();
    current = nullptr;
    SystemTest::TearDown();
  }

  // The fake clock and the engine clock moved on by ms, the tweens and layer timers with them.
  void step(uint32_t ms) {
    clock.advance(ms);
    Clock_setTick(Clock_now() + ms);
    Clock_update();
    Tweener_tick();
  }
};
