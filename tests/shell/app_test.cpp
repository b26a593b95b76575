// The spine's loops and exits, the command line, frame pacing and accelerators, on the
// headless backend and a fake clock.
#include <algorithm>
#include <memory>

#include "base/debug_log.h"
#include "platform/exits.h"
#include "shell_fixture.h"

namespace {

class AppTest : public ShellTest {};

// Holds a count of live layer references for the length of a callback, as the layer input
// dispatch does; an exit passing through releases it.
struct LayerRef {
  int* live;
  explicit LayerRef(int* counter) : live(counter) { ++*live; }
  ~LayerRef() { --*live; }
};

TEST_F(AppTest, EndModalEndsOnlyTheInnermostLoop) {
  OpenWindows();
  HWND image = ImageWnd_get();
  int inner = -1;
  svc.onDispatch = [&](HWND, uint32_t m, WPARAM key, LPARAM) -> LRESULT {
    if (m != WM_KEYDOWN) return 0;
    if (key == 'A') {
      Window_Post(image, WM_KEYDOWN, 'B', 0);
      inner = App_ModalLoop();
      Window_Post(image, WM_KEYDOWN, 'C', 0);
    } else if (key == 'B') {
      App_EndModal(7);
    } else if (key == 'C') {
      App_EndModal(3);
    }
    return 0;
  };
  Window_Post(image, WM_KEYDOWN, 'A', 0);
  int outer = App_ModalLoop();
  EXPECT_EQ(inner, 7);
  EXPECT_EQ(outer, 3);
}

TEST_F(AppTest, EndModalBeforeAnyLoopEndsTheNextLoopAtOnce) {
  App_EndModal(5);
  int polls = 0;
  EXPECT_EQ(App_RunModal([](int*) { return 0; }), 5);
  // The request is used up: the next loop runs until its own poll ends it.
  static int* counter;
  counter = &polls;
  EXPECT_EQ(App_RunModal([](int* r) {
              *r = 9;
              return ++*counter >= 3 ? 1 : 0;
            }),
            9);
  EXPECT_EQ(polls, 3);
}

TEST_F(AppTest, QuitMessageEndsAModalLoopWithItsCode) {
  Window_PostQuit(4);
  EXPECT_EQ(App_ModalLoop(), 4);
}

TEST_F(AppTest, ExitFromNestedModalReachesShutdownWithoutReturning) {
  ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
  bool outerReturned = false, innerReturned = false;
  svc.onStepScript = [&] {
    svc.onStepScript = nullptr;
    Window_Post(ImageWnd_get(), WM_KEYDOWN, 'A', 0);
    App_ModalLoop();
    outerReturned = true;
  };
  svc.onDispatch = [&](HWND, uint32_t m, WPARAM key, LPARAM) -> LRESULT {
    if (m == WM_KEYDOWN && key == 'A') {
      Window_Post(ImageWnd_get(), WM_KEYDOWN, 'B', 0);
      App_ModalLoop();
      innerReturned = true;
    } else if (m == WM_KEYDOWN && key == 'B') {
      App_exit();
    }
    return 0;
  };
  EXPECT_EQ(App_run(nullptr), 0);
  EXPECT_FALSE(outerReturned);
  EXPECT_FALSE(innerReturned);
  EXPECT_TRUE(svc.called("shutdown"));
  EXPECT_TRUE(svc.called("d3drelease"));
  EXPECT_TRUE(App_isQuitting());
  // Any modal loop opened during shut-down returns 2 at once.
  EXPECT_EQ(App_ModalLoop(), 2);
  EXPECT_FALSE(Window_IsWindow(ImageWnd_get()));
}

TEST_F(AppTest, RestartThroughNestedKeyDispatchReleasesLayersAndRunsTheRestartSequence) {
  ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
  int live = 0, depth = 0, restarts = 0;
  bool unwoundPastRestart = false;
  svc.onStepScript = [&] {
    svc.onStepScript = nullptr;
    Window_Send(ImageWnd_get(), WM_KEYDOWN, VK_RETURN, 0);
    unwoundPastRestart = true;  // never reached
  };
  svc.onDispatch = [&](HWND hwnd, uint32_t m, WPARAM key, LPARAM) -> LRESULT {
    if (m != WM_KEYDOWN) return 0;
    LayerRef ref(&live);
    if (++depth < 3) Window_Send(hwnd, WM_KEYDOWN, key, 0);
    else App_restartLoop();
    return 0;
  };
  svc.onEffectWait = [&] {
    ++restarts;
    EXPECT_EQ(live, 0);
    Window_PostQuit(0);
  };
  EXPECT_EQ(App_run(nullptr), 0);
  EXPECT_EQ(depth, 3);
  EXPECT_EQ(live, 0);
  EXPECT_EQ(restarts, 1);
  EXPECT_FALSE(unwoundPastRestart);
  std::vector<std::string> sequence;
  for (auto& c : svc.calls)
    if (c == "effect_start" || c == "popAllModals" || c == "effect_wait" || c == "shutdown")
      sequence.push_back(c);
  EXPECT_EQ(sequence, (std::vector<std::string>{"effect_start", "popAllModals", "effect_wait", "shutdown"}));
}

TEST_F(AppTest, FailedScenarioLoadShowsTheMessageAndShutsDown) {
  svc.scenarioLoads = false;
  ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
  svc.onStepScript = [&] { ADD_FAILURE() << "the main loop ran"; };
  EXPECT_EQ(App_run(nullptr), 0);
  auto boxes = Headless_Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"シナリオファイルの読み込みに失敗しました。");
  EXPECT_EQ(boxes[0].caption, u"varneSystem");
  EXPECT_FALSE(svc.called("onInit"));
  EXPECT_TRUE(svc.called("shutdown"));
}

TEST_F(AppTest, StartUpRunsInitAndShowsTheWindowThenTheLoopEndsOnQuit) {
  ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
  svc.screens = {300};
  svc.onStepScript = [&] { Window_PostQuit(0); };
  EXPECT_EQ(App_run(nullptr), 0);
  EXPECT_TRUE(svc.called("onInit"));
  EXPECT_FALSE(svc.called("onLoad"));  // no start file
  EXPECT_EQ(System_getFPS(), 60);
  EXPECT_EQ(svc.activeScreen, reinterpret_cast<FrameLayer*>(300));
  HeadlessNative native = Headless_Native();
  EXPECT_EQ(native.width, 1024);
  EXPECT_EQ(native.height, 600);
}

TEST_F(AppTest, CommandLineTable) {
  struct Case {
    std::vector<std::u16string> args;
    std::u16string startFile;
    bool mce;
  } cases[] = {
      {{}, u"", false},
      {{u"settings.cfg"}, u"", false},
      {{u"settings.CFG", u"save01.dat"}, u"save01.dat", false},
      {{u"-MCE"}, u"", true},
      {{u"-mce", u"a.sav", u"b.sav"}, u"b.sav", true},
      {{u"noextension"}, u"noextension", false},
      {{std::u16string(400, u'x') + u".sav"}, std::u16string(400, u'x') + u".sav", false},
  };
  for (const Case& c : cases) {
    App_resetForTests();
    App_parseCommandLine(c.args);
    EXPECT_EQ(App_getStartFile(), c.startFile);
    EXPECT_EQ(App_isMediaCenterLaunch(), c.mce);
  }
}

TEST_F(AppTest, StartFileRunsOnLoadAndFadesOnce) {
  struct Fades : RecordingServices {
    std::vector<std::pair<int, int>> fades;
    std::u16string loaded;
    void VarneSystem_fade(int direction, int ms) override { fades.push_back({direction, ms}); }
    bool SaveFile_load(const char16_t* path) override {
      loaded = path;
      return true;
    }
  } fades;
  ShellServices_set(&fades);
  App_parseCommandLine({u"slot3.sav"});
  App_loadStartFile();
  App_loadStartFile();
  EXPECT_TRUE(fades.called("onLoad"));
  EXPECT_EQ(fades.loaded, u"slot3.sav");
  EXPECT_EQ(fades.fades, (std::vector<std::pair<int, int>>{{1, 0}, {0, 1000}}));
}

TEST_F(AppTest, FramePacingAddsSixtySixWhileAnotherProgramHasTheFocus) {
  OpenWindows();
  struct Case {
    bool foreground, autoMode, skipHigh;
    uint32_t extra;
  } cases[] = {
      {true, false, false, 0},
      {false, false, false, 66},
      {false, true, false, 0},
      {true, false, true, 66},  // skipping with the high skip speed
  };
  for (const Case& c : cases) {
    Headless_SetForeground(c.foreground);
    Drain();
    svc.autoMode = c.autoMode;
    svc.skipSpeedHigh = c.skipHigh;
    svc.skipMode = c.skipHigh;
    Clock_setTick(Clock_adjusted(clock.now));
    EXPECT_EQ(App_frameStep(), 1);
    EXPECT_EQ(Clock_getTick(), Clock_adjusted(clock.now) + c.extra)
        << c.foreground << c.autoMode << c.skipHigh;
  }
}

TEST_F(AppTest, FrameNotDueSleepsOneMillisecondAndDrawsNothing) {
  OpenWindows();
  Clock_setTick(Clock_adjusted(clock.now) + 10);
  uint32_t before = clock.now;
  svc.calls.clear();
  EXPECT_EQ(App_frameStep(), 0);
  EXPECT_EQ(clock.now, before + 1);
  EXPECT_FALSE(svc.called("present"));
  // Hidden render window: the tick is pushed 16 ms ahead of the adjusted time.
  Window_Show(ImageWnd_get(), SW_HIDE);
  EXPECT_EQ(App_frameStep(), 0);
  EXPECT_EQ(Clock_getTick(), Clock_adjusted(clock.now - 1) + 16);
}

TEST_F(AppTest, AcceleratorsReachTheMainWindowsCommandHandler) {
  OpenWindows();
  App_createAccelerators();
  struct Case {
    std::vector<uint32_t> keys;
    int sent;  // layer * 100000 + command, or 0
    const char* call;
  } cases[] = {
      {{VK_F9}, 300 * 100000 + 1020, nullptr},  {{VK_F10}, 300 * 100000 + 1019, nullptr},
      {{VK_F7}, 300 * 100000 + 1101, nullptr},  {{VK_F6}, 300 * 100000 + 1100, nullptr},
      {{VK_F1}, 0, "minimize"},                 {{VK_MENU, VK_RETURN}, 0, "fullscreen1"},
      {{VK_F3}, 0, "aspect3"},
  };
  for (const Case& c : cases) {
    svc.sentCommands.clear();
    svc.calls.clear();
    for (uint32_t k : c.keys) Headless_KeyDown(k);
    for (auto it = c.keys.rbegin(); it != c.keys.rend(); ++it) Headless_KeyUp(*it);
    static int passes;
    passes = 0;
    App_waitWhile([](void*) { return ++passes < 20 ? 1 : 0; }, nullptr);
    if (c.sent) EXPECT_EQ(svc.sentCommands, std::vector<int>{c.sent}) << c.keys.back();
    if (c.call) EXPECT_TRUE(svc.called(c.call)) << c.call;
  }
}

TEST_F(AppTest, WaitMsEndsOnTheExactEngineMillisecond) {
  OpenWindows();
  Clock_setTick(Clock_adjusted(clock.now));
  App_frameStep();
  svc.timerPasses.clear();
  uint32_t start = Clock_now() + 0;
  EXPECT_EQ(App_waitMs(50), 0);
  // The frame step before the wait may move the clock; the wait counts from where it began.
  uint32_t began = svc.timerPasses.empty() ? start : svc.timerPasses.front();
  EXPECT_GE(Clock_now() - began, 50u);
  EXPECT_NE(std::find(svc.timerPasses.begin(), svc.timerPasses.end(), began + 50), svc.timerPasses.end());
  // Paused engine clock: returns at once with the pause state.
  Clock_pause(1);
  EXPECT_NE(App_waitMs(200), 0);
  Clock_pause(0);
}

TEST_F(AppTest, WindowTimerStepsAFrameOnlyWhenSixtySixMillisecondsPassed) {
  OpenWindows();
  Clock_setTick(0);
  App_frameStep();
  svc.calls.clear();
  clock.now += 66;
  App_timerProc(ImageWnd_get(), WM_TIMER, 0, clock.now);
  EXPECT_FALSE(svc.called("present"));
  clock.now += 1;
  App_timerProc(ImageWnd_get(), WM_TIMER, 0, clock.now);
  EXPECT_TRUE(svc.called("present"));
}

TEST_F(AppTest, FlushInputRemovesOnlyKeyboardMessages) {
  OpenWindows();
  HWND image = ImageWnd_get();
  Window_Post(image, WM_KEYDOWN, 'A', 0);
  Window_Post(image, WM_LBUTTONDOWN, 0, 0);
  Window_Post(image, WM_CHAR, 'a', 0);
  App_flushInput();
  WinMsg msg;
  ASSERT_TRUE(Window_PeekMessage(&msg, true));
  EXPECT_EQ(msg.message, static_cast<uint32_t>(WM_LBUTTONDOWN));
  EXPECT_FALSE(Window_PeekMessage(&msg, true) && msg.message != WM_TIMER);
}

}  // namespace
