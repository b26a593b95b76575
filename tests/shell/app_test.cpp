// The spine's loops and exits, the command line, frame pacing and accelerators, on the
// headless backend and a fake clock.
#include <algorithm>
#include <functional>
#include <memory>

#include "platform/debug_log.h"
#include "platform/exits.h"
#include "render/direct3d.h"
#include "resource/res_man.h"
#include "scene/layer_anim.h"
#include "resource/texture_res.h"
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
  game.onKey = [&](FrameLayer*, int kind, uint32_t key) -> LRESULT {
    if (kind != KEY_DOWN) return 0;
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

// A termination request while a modal screen is up (the end question's box), or during a wait
// inside one, ends the program: no loop returns into the game, and shut-down runs.
struct NestedLoop {
  const char* name;
  void (*run)();
};

class QuitInsideTheRun : public ShellTest, public ::testing::WithParamInterface<NestedLoop> {};

TEST_P(QuitInsideTheRun, EndsTheRunWithoutReturningIntoTheGame) {
  useRecordingServices();
  ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
  FrameLayer_SetFocus(probe);
  bool outerReturned = false, innerReturned = false, started = false;
  game.onStepScript = [&] {
    if (started) return;
    started = true;
    Window_Post(ImageWnd_get(), WM_KEYDOWN, 'A', 0);
    App_ModalLoop();
    outerReturned = true;
  };
  game.onKey = [&](FrameLayer*, int kind, uint32_t key) -> LRESULT {
    if (kind == KEY_DOWN && key == 'A') {
      Window_PostQuit(0);
      GetParam().run();
      innerReturned = true;
    }
    return 0;
  };
  EXPECT_EQ(App_run(nullptr), 0);
  EXPECT_FALSE(innerReturned);
  EXPECT_FALSE(outerReturned);
  EXPECT_TRUE(game.called("shutdown"));
}

INSTANTIATE_TEST_SUITE_P(
    Loops, QuitInsideTheRun,
    ::testing::Values(NestedLoop{"ModalLoop", [] { App_ModalLoop(); }}, NestedLoop{"WaitMs", [] { App_waitMs(1000); }},
                      NestedLoop{"WaitWhile", [] { App_waitWhile([](void*) { return 1; }, nullptr); }},
                      NestedLoop{"Pump", [] { App_pumpMessage(); }}),
    [](const ::testing::TestParamInfo<NestedLoop>& info) { return std::string(info.param.name); });

TEST_F(AppTest, ExitFromNestedModalReachesShutdownWithoutReturning) {
  useRecordingServices();
  ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
  FrameLayer_SetFocus(probe);
  bool outerReturned = false, innerReturned = false, started = false;
  game.onStepScript = [&] {
    if (started) return;
    started = true;
    Window_Post(ImageWnd_get(), WM_KEYDOWN, 'A', 0);
    App_ModalLoop();
    outerReturned = true;
  };
  game.onKey = [&](FrameLayer*, int kind, uint32_t key) -> LRESULT {
    if (kind == KEY_DOWN && key == 'A') {
      Window_Post(ImageWnd_get(), WM_KEYDOWN, 'B', 0);
      App_ModalLoop();
      innerReturned = true;
    } else if (kind == KEY_DOWN && key == 'B') {
      App_exit();
    }
    return 0;
  };
  EXPECT_EQ(App_run(nullptr), 0);
  EXPECT_FALSE(outerReturned);
  EXPECT_FALSE(innerReturned);
  EXPECT_TRUE(game.called("shutdown"));
  EXPECT_TRUE(game.called("d3drelease"));
  EXPECT_TRUE(App_isQuitting());
  // Any modal loop opened during shut-down returns 2 at once.
  EXPECT_EQ(App_ModalLoop(), 2);
  EXPECT_FALSE(Window_IsWindow(ImageWnd_get()));
}

TEST_F(AppTest, RestartThroughNestedKeyDispatchReleasesLayersAndRunsTheRestartSequence) {
  useRecordingServices();
  ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
  int live = 0, depth = 0, restarts = 0;
  int32_t probeRefs = 0;
  bool unwoundPastRestart = false, started = false;
  game.onStepScript = [&] {
    if (started) return;
    started = true;
    probeRefs = probe->refCount;
    FrameLayer_pushModal(makeScreen(450));  // a modal screen open when the restart comes
    Window_Send(ImageWnd_get(), WM_KEYDOWN, VK_RETURN, 0);
    unwoundPastRestart = true;  // never reached
  };
  game.onKey = [&](FrameLayer*, int kind, uint32_t key) -> LRESULT {
    if (kind != KEY_DOWN) return 0;
    LayerRef ref(&live);
    if (++depth < 3) Window_Send(ImageWnd_get(), WM_KEYDOWN, key, 0);
    else App_restartLoop();
    return 0;
  };
  game.onEffectWait = [&] {
    ++restarts;
    EXPECT_EQ(live, 0);
    EXPECT_EQ(FrameLayer_modalDepth(), 0);  // the restart popped and deleted every modal layer
    EXPECT_EQ(System_GetScreen(450), nullptr);
    EXPECT_EQ(probe->refCount, probeRefs);  // the dispatch's references went with the exit
    Window_PostQuit(0);
  };
  EXPECT_EQ(App_run(nullptr), 0);
  EXPECT_EQ(depth, 3);
  EXPECT_EQ(live, 0);
  EXPECT_EQ(restarts, 1);
  EXPECT_FALSE(unwoundPastRestart);
  std::vector<std::string> sequence;
  for (auto& c : game.calls)
    if (c == "effect_start" || c == "effect_wait" || c == "shutdown") sequence.push_back(c);
  EXPECT_EQ(sequence, (std::vector<std::string>{"effect_start", "effect_wait", "shutdown"}));
}

TEST_F(AppTest, FailedScenarioLoadShowsTheMessageAndShutsDown) {
  useRecordingServices();
  game.scenarioLoads = false;
  ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
  game.onStepScript = [&] { ADD_FAILURE() << "the main loop ran"; };
  EXPECT_EQ(App_run(nullptr), 0);
  auto boxes = Headless_Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"シナリオファイルの読み込みに失敗しました。");
  EXPECT_EQ(boxes[0].caption, u"varneSystem");
  EXPECT_FALSE(game.called("onInit"));
  EXPECT_TRUE(game.called("shutdown"));
  EXPECT_EQ(System_getScreenCount(), 0);  // the game's own services never started
}

TEST_F(AppTest, StartUpRunsInitAndShowsTheWindowThenTheLoopEndsOnQuit) {
  useRecordingServices();
  ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
  FrameLayer* active = nullptr;
  game.onStepScript = [&] {
    active = FrameLayer_getActiveScreen();
    Window_PostQuit(0);
  };
  EXPECT_EQ(App_run(nullptr), 0);
  EXPECT_TRUE(game.called("onInit"));
  EXPECT_FALSE(game.called("onLoad"));  // no start file
  EXPECT_EQ(System_getFPS(), 60);
  EXPECT_EQ(active, probe);
  EXPECT_EQ(System_getScreenCount(), 0);  // freed at shut-down
  HeadlessNative native = Headless_Native();
  EXPECT_EQ(native.width, 1024);
  EXPECT_EQ(native.height, 600 + Window_MenuBarHeight());  // the client area and the menu bar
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
  App_parseCommandLine({u"slot3.sav"});
  App_loadStartFile();
  App_loadStartFile();
  EXPECT_TRUE(game.called("onLoad"));
  EXPECT_EQ(game.loadedSave, u"slot3.sav");
  EXPECT_EQ(game.fades, (std::vector<std::pair<int, int>>{{1, 0}, {0, 1000}}));
}

TEST_F(AppTest, WithoutAStartFileNothingLoadsAndNothingFades) {
  App_parseCommandLine({});
  App_loadStartFile();
  EXPECT_FALSE(game.called("onLoad"));
  EXPECT_TRUE(game.fades.empty());
}

TEST_F(AppTest, ServicePhasesStartTopDownAndStopBottomUpOnlyWhenStarted) {
  static std::vector<std::string> steps;
  static const AppService rows[] = {
      {APP_PHASE_ENGINE, "a", [] { steps.push_back("a+"); }, [] { steps.push_back("a-"); }},
      {APP_PHASE_ENGINE, "b", nullptr, [] { steps.push_back("b-"); }},
      {APP_PHASE_GAME, "e", [] { steps.push_back("e+"); }, [] { steps.push_back("e-"); }},
      {APP_PHASE_ENGINE, "d", [] { steps.push_back("d+"); }, nullptr},
      {APP_PHASE_PROCESS, "p", [] { steps.push_back("p+"); }, [] { steps.push_back("p-"); }},
  };
  App_setServices(rows, 5);
  ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
  steps.clear();
  game.scenarioLoads = false;  // the game phase never starts, so it never stops
  EXPECT_EQ(App_run(nullptr), 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"a+", "d+", "b-", "a-"}));

  App_resetForTests();
  ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
  steps.clear();
  game.scenarioLoads = true;
  game.onStepScript = [] { Window_PostQuit(0); };
  EXPECT_EQ(App_run(nullptr), 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"a+", "d+", "e+", "e-", "b-", "a-"}));
}

TEST_F(AppTest, FramePacingAddsSixtySixWhileAnotherProgramHasTheFocus) {
  OpenWindows();
  struct Case {
    bool foreground, autoMode, skipHigh, sceneSkip, canSkip;
    uint32_t extra;
  } cases[] = {
      {true, false, false, false, true, 0},
      {false, false, false, false, true, 66},
      {false, true, false, false, true, 0},
      {true, false, true, false, true, 66},  // skipping with the high skip speed
      {true, false, false, true, true, 66},  // skipping in a scene skip
      {true, false, false, true, false, 0},  // a scene skip while nothing may be skipped
  };
  for (const Case& c : cases) {
    Headless_SetForeground(c.foreground);
    Drain();
    game.autoMode = c.autoMode;
    game.skipSpeedHigh = c.skipHigh;
    game.skipMode = c.skipHigh;
    game.sceneSkip = c.sceneSkip;
    game.canSkipText = c.canSkip;
    Render_invalidate();  // a changed picture: the frame is drawn and presented
    Clock_setTick(Clock_adjusted(clock.now()));
    EXPECT_EQ(App_frameStep(), 1);
    EXPECT_EQ(Clock_getTick(), Clock_adjusted(clock.now()) + c.extra)
        << c.foreground << c.autoMode << c.skipHigh << c.sceneSkip << c.canSkip;
  }
}

// While the window is minimised nothing is drawn, yet the frame's input step and its deferred
// commands go on, and the loop does not spin.
TEST_F(AppTest, MinimisedWindowDrawsNothingButItsFramesStillRunInput) {
  OpenWindows();
  Window_Show(AppWnd_getMain(), SW_MINIMIZE);
  ASSERT_TRUE(Window_IsMinimized(AppWnd_getMain()));
  FrameLayer_postCommand(probe, 77, 0, 0);
  Clock_setTick(Clock_adjusted(clock.now()));
  int presents = Headless_PresentCount();
  uint32_t before = clock.now();
  EXPECT_EQ(App_frameStep(), 1);
  EXPECT_EQ(sentCommands, std::vector<int>{300 * 100000 + 77});
  EXPECT_EQ(Headless_PresentCount(), presents);
  // The next frame is a refresh away, and the loop waits for it instead of spinning.
  EXPECT_EQ(Clock_getTick(), Clock_adjusted(clock.now()) + 16);
  EXPECT_EQ(App_frameStep(), 0);
  EXPECT_EQ(clock.now(), before + 16);
}

TEST_F(AppTest, FrameNotDueWaitsForTheTickOrForInputAndDrawsNothing) {
  OpenWindows();
  Clock_setTick(Clock_adjusted(clock.now()) + 10);
  uint32_t before = clock.now();
  int frames = Render_frameCount();
  EXPECT_EQ(App_frameStep(), 0);
  EXPECT_EQ(clock.now(), before + 10);  // waited until the frame was due
  EXPECT_EQ(Render_frameCount(), frames);
  // Input waiting: no wait at all.
  Clock_setTick(Clock_adjusted(clock.now()) + 10);
  Window_Post(ImageWnd_get(), WM_NULL, 0, 0);
  before = clock.now();
  EXPECT_EQ(App_frameStep(), 0);
  EXPECT_EQ(clock.now(), before);
  Drain();
  // Hidden render window: the tick is pushed 16 ms ahead of the adjusted time.
  Window_Show(ImageWnd_get(), SW_HIDE);
  EXPECT_EQ(App_frameStep(), 0);
  EXPECT_EQ(Clock_getTick(), Clock_adjusted(clock.now() - 1) + 16);
}

// An idle screen: after one drawn frame nothing changes, so the frames that follow count on but
// draw and present nothing, and each is due a refresh after the last.
TEST_F(AppTest, AnUnchangedPictureIsNeitherDrawnNorPresented) {
  OpenWindows();
  // The probe draws (somewhere unknown: a change to it redraws the whole frame).
  probe->cls->onDraw = [](FrameLayer*, FrameLayerDrawContext*) {};
  ResourceTypes_setup();
  Resource* texture = Texture_open(u"kept$32,4,4");  // used once, then idle for 100 frames
  ASSERT_TRUE(Texture_d3d(texture));
  Render_invalidate();
  Clock_setTick(Clock_adjusted(clock.now()));
  App_frameStep();
  int presents = Headless_PresentCount();
  int frames = Render_frameCount();
  uint32_t before = clock.now();
  // Messages (the window timers) are handled as the loops handle them; frames step between.
  auto dueFrame = [&] {
    for (int guard = 0; guard < 1000; ++guard) {
      Drain();
      if (App_frameStep()) return;
    }
    ADD_FAILURE() << "no frame came due";
  };
  for (int i = 0; i < 100; ++i) dueFrame();
  EXPECT_EQ(Headless_PresentCount(), presents);
  EXPECT_EQ(Render_frameCount(), frames + 100);
  EXPECT_GE(clock.now() - before, 99u * 16);  // a refresh apart: the steps between waited
  EXPECT_FALSE(Resource_isUnloaded(texture));    // the purge runs only after drawn frames
  Resource_release(texture);
  // Each change: exactly the next due frame draws (a fade: every frame while it runs).
  struct Change {
    const char* what;
    std::function<void()> make;
    int drawnFrames;
  } changes[] = {
      {"a layer setter", [&] { FrameLayer_setAlpha(probe, 0.5f); }, 1},
      {"window exposure", [&] { Window_Post(AppWnd_getMain(), WM_PAINT, 0, 0); }, 1},
      {"device reset", [&] { Direct3D_handleDeviceReset(); }, 1},
      {"a fade of 50 ms: its start, three steps and its end", [&] { LayerAnim_fadeIn(probe, 0.05f); }, 5},
  };
  for (const Change& c : changes) {
    int start = Headless_PresentCount();
    c.make();
    for (int i = 0; i < 8; ++i) dueFrame();
    EXPECT_EQ(Headless_PresentCount() - start, c.drawnFrames) << c.what;
  }
  probe->cls->onDraw = nullptr;
}

// The main loop at rest: after a drawn frame with nothing due, it steps a frame only every
// kAppIdleFrameGapMax ms; anything that comes back every frame keeps it at one a refresh.
TEST_F(AppTest, MainLoopAtRestStepsOnlyWhenSomethingIsDue) {
  OpenWindows();
  struct Case {
    const char* what;
    std::function<void()> make;
    int minFrames, maxFrames;  // frames stepped over one second
  } cases[] = {
      {"nothing due", [] {}, 9, 12},
      {"a layer timer that runs a slot", [&] { FrameLayer_setTimer(probe, 1); }, 55, 64},
      {"a layer timer whose slot's state stands", [&] {
         probe->cls->timerState = [](FrameLayer*, const FrameLayerTimer*) -> uint64_t { return 7; };
         FrameLayer_setTimer(probe, 1);
       }, 9, 12},
      {"a layer timer whose slot's state says it runs", [&] {
         probe->cls->timerState = [](FrameLayer*, const FrameLayerTimer*) -> uint64_t { return 0; };
         FrameLayer_setTimer(probe, 1);
       }, 55, 64},
      {"auto mode", [&] { game.autoMode = true; }, 55, 64},
      {"a fade of two seconds", [&] { LayerAnim_fadeIn(probe, 2.0f); }, 55, 64},
  };
  for (const Case& c : cases) {
    FrameLayer_killTimer(probe, 1);
    game.autoMode = false;
    Drain();
    c.make();
    Render_invalidate();
    Clock_setTick(Clock_adjusted(clock.now()));
    uint32_t start = clock.now();
    int frames = Render_frameCount();
    game.onStepScript = [&] {
      if (clock.now() - start >= 1000) Window_PostQuit(0);
    };
    EXPECT_EQ(App_MessageLoop(), 0) << c.what;
    int stepped = Render_frameCount() - frames;
    EXPECT_GE(stepped, c.minFrames) << c.what;
    EXPECT_LE(stepped, c.maxFrames) << c.what;
    LayerAnim_release(probe);
    probe->cls->timerState = nullptr;
  }
  // A key during the long wait (posted by a window timer at 250 ms): a frame steps within a
  // refresh of it, not at the end of the wait.
  FrameLayer_killTimer(probe, 1);
  Render_invalidate();
  Clock_setTick(Clock_adjusted(clock.now()));
  uint32_t start = clock.now();
  Window_SetTimer(AppWnd_getMain(), 9, 250, [](HWND, uint32_t, uintptr_t, uint32_t) {
    Window_Post(ImageWnd_get(), WM_KEYDOWN, 'A', 0);
  });
  int frames = Render_frameCount();
  std::vector<uint32_t> steps;  // when each frame stepped, from the start
  game.onStepScript = [&] {
    if (Render_frameCount() != frames) steps.push_back(clock.now() - start);
    frames = Render_frameCount();
    if (clock.now() - start >= 400) Window_PostQuit(0);
  };
  EXPECT_EQ(App_MessageLoop(), 0);
  Window_KillTimer(AppWnd_getMain(), 9);
  EXPECT_LE(std::count_if(steps.begin(), steps.end(), [](uint32_t t) { return t < 250; }), 5);
  EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](uint32_t t) { return t >= 250 && t <= 250 + 16; }))
      << ::testing::PrintToString(steps);
}

// A modal loop at rest (its end comes from a window timer at one second) steps only when
// something is due, as the main loop does; one that polls for its end steps every refresh.
TEST_F(AppTest, AModalLoopRestsUnlessItPolls) {
  OpenWindows();
  FrameLayer_killTimer(probe, 1);
  struct Case {
    const char* what;
    std::function<int()> run;
    int minFrames, maxFrames;  // frames stepped over the second
  } cases[] = {
      {"a modal loop", [] { return App_ModalLoop(); }, 9, 14},
      {"a modal loop that polls", [] { return App_RunModal([](int*) { return 0; }); }, 55, 64},
  };
  for (const Case& c : cases) {
    Drain();
    Render_invalidate();
    Clock_setTick(Clock_adjusted(clock.now()));
    Window_SetTimer(AppWnd_getMain(), 9, 1000, [](HWND, uint32_t, uintptr_t, uint32_t) { App_EndModal(3); });
    int frames = Render_frameCount();
    EXPECT_EQ(c.run(), 3) << c.what;
    Window_KillTimer(AppWnd_getMain(), 9);
    int stepped = Render_frameCount() - frames;
    EXPECT_GE(stepped, c.minFrames) << c.what;
    EXPECT_LE(stepped, c.maxFrames) << c.what;
  }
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
      {{VK_MENU, VK_RETURN}, 0, "fullscreen"},  {{VK_F3}, 0, "aspect3"},
      {{VK_F1}, 0, "minimize"},
  };
  for (const Case& c : cases) {
    sentCommands.clear();
    game.calls.clear();
    for (uint32_t k : c.keys) Headless_KeyDown(k);
    for (auto it = c.keys.rbegin(); it != c.keys.rend(); ++it) Headless_KeyUp(*it);
    static int passes;
    passes = 0;
    App_waitWhile([](void*) { return ++passes < 20 ? 1 : 0; }, nullptr);
    if (c.sent) { EXPECT_EQ(sentCommands, std::vector<int>{c.sent}) << c.keys.back(); }
    std::string call = c.call ? c.call : "";
    if (call == "fullscreen") {
      EXPECT_EQ(Display_fullScreenRequest(), 1);
    } else if (call == "minimize") {
      EXPECT_TRUE(Window_IsMinimized(AppWnd_getMain()));
    } else if (!call.empty()) {
      EXPECT_TRUE(game.called(call)) << call;
    }
  }
}

TEST_F(AppTest, WaitMsEndsOnTheExactEngineMillisecond) {
  OpenWindows();
  Clock_setTick(Clock_adjusted(clock.now()));
  App_frameStep();
  timerPasses.clear();
  uint32_t start = Clock_now() + 0;
  EXPECT_EQ(App_waitMs(50), 0);
  // The frame step before the wait may move the clock; the wait counts from where it began.
  uint32_t began = timerPasses.empty() ? start : timerPasses.front();
  EXPECT_GE(Clock_now() - began, 50u);
  EXPECT_NE(std::find(timerPasses.begin(), timerPasses.end(), began + 50), timerPasses.end());
  // Paused engine clock: returns at once with the pause state.
  Clock_pause(1);
  EXPECT_NE(App_waitMs(200), 0);
  Clock_pause(0);
}

TEST_F(AppTest, WindowTimerStepsAFrameOnlyWhenSixtySixMillisecondsPassed) {
  OpenWindows();
  Clock_setTick(0);
  App_frameStep();
  int frames = Render_frameCount();
  clock.advance(66);
  App_timerProc(ImageWnd_get(), WM_TIMER, 0, clock.now());
  EXPECT_EQ(Render_frameCount(), frames);
  clock.advance(1);
  App_timerProc(ImageWnd_get(), WM_TIMER, 0, clock.now());
  EXPECT_EQ(Render_frameCount(), frames + 1);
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
