#include "shell/app.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "anim/tweener.h"
#include "base/path.h"
#include "platform/debug_log.h"
#include "platform/exits.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/wake.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "scene/guide_cursor.h"
#include "scene/screen_ids.h"
#include "shell/adv_services.h"
#include "shell/app_menu.h"
#include "shell/clock.h"
#include "shell/display.h"
#include "shell/effects_services.h"
#include "shell/game_commands.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "shell/shell_game.h"
#include "shell/windows.h"
#include "mixer/background_voice.h"

namespace {

// The spine's one instance; everything but the main-thread id belongs to the main thread.
struct AppState {
  std::thread::id mainThread;
  int quit = 0;
  bool inRun = false;  // App_run's loops are running: its exit point is there
  bool endModalRequest = false;
  int endModalResult = 0;
  std::vector<std::u16string> args;
  std::u16string startFile;
  bool startFileLoaded = false;
  bool mediaCenter = false;
  AccelTable* accel = nullptr;
  uint32_t lastFrameStep = 0;
  bool phaseStarted[3] = {};
  int stepDepth = 0;            // App_frameStep calls under way (a modal loop inside one: 2)
  bool loopStep = false;        // a resting loop's own frame step (the main loop's, a plain modal loop's)
  bool idleStretched = false;   // the tick lies past one refresh after an idle frame
  uint32_t idleFrom = 0;        // that idle frame's engine time
};

// The service table, given once by the composition root; kept across test resets.
struct ServiceTable {
  const AppService* rows = nullptr;
  size_t count = 0;
};

AppState& app() {
  static AppState s;
  return s;
}

ServiceTable& serviceTable() {
  static ServiceTable s;
  return s;
}

// Marks a loop's own frame step (or one that must not rest, inside a resting loop's step), and
// puts the mark back after it.
struct LoopStep {
  explicit LoopStep(bool resting) : saved(app().loopStep) { app().loopStep = resting; }
  ~LoopStep() { app().loopStep = saved; }
  bool saved;
};

constexpr const char16_t* kScenarioPath = u".\\data\\system\\exec.dat";
constexpr const char16_t* kAppendPath = u".\\data\\system\\append.dat";
constexpr const char16_t* kInstanceLock = u"IDDML_SLU";
constexpr const char16_t* kDirectXErrMsg =
    u"アプリケーションを実行するには DirectX9を更新する必要があります。\n"
    u"ダウンロードページに移動してよろしいですか？";
constexpr const char16_t* kDirectXErrLink = u"https://www.microsoft.com/download/details.aspx?id=35";
constexpr const char16_t* kScenarioError = u"シナリオファイルの読み込みに失敗しました。";
constexpr const char16_t* kRestartEffect = u"<effect class='overlap' type='system' time='1.0'>";

// A quit message taken by a loop nested in the run (a modal screen's, a wait's): the program ends
// as the main loop ends it on a quit, through the run's exit point, instead of the message being
// used up by the nested loop and lost (a termination request while a message box of the game's
// own is up). Outside the run a loop just ends.
void QuitInsideTheRun() {
  if (app().inRun) App_exit();
}

// Translates and dispatches a message unless the accelerator table takes it.
void HandleMessage(const WinMsg& msg, bool accelerators) {
  if (accelerators && Window_TranslateAccelerator(AppWnd_getMain(), app().accel, &msg)) return;
  Window_Translate(&msg);
  Window_Dispatch(&msg);
}

// One turn of a wait loop: a waiting message is taken and handled (1), or, with none waiting, a
// frame is stepped (App_frameStep's answer). The quit message ends the wait instead: -1.
int WaitTurn(bool accelerators) {
  WinMsg msg;
  if (!Window_PeekMessage(&msg, true)) return App_frameStep();
  if (msg.message == WM_QUIT) {
    QuitInsideTheRun();
    return -1;
  }
  HandleMessage(msg, accelerators);
  return 1;
}

// "\n" pairs become line feeds, from the left, up to the first backslash followed by
// anything else.
std::u16string ExpandLineFeeds(const std::u16string& text) {
  std::u16string out;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    if (text[i] != u'\\') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == u'n') {
      out += u'\n';
      ++i;
      continue;
    }
    break;
  }
  out.append(text, i, std::u16string::npos);
  return out;
}

int ParseInt(const char16_t* text) {
  long value = 0;
  bool negative = false;
  const char16_t* p = text;
  while (*p == u' ' || *p == u'\t') ++p;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  for (; *p >= u'0' && *p <= u'9' && value < 100000000; ++p) value = value * 10 + (*p - u'0');
  return static_cast<int>(negative ? -value : value);
}

// A phase's init column, top to bottom.
void StartPhase(AppPhase phase) {
  app().phaseStarted[phase] = true;
  for (size_t i = 0; i < serviceTable().count; ++i) {
    const AppService& row = serviceTable().rows[i];
    if (row.phase == phase && row.init) row.init();
  }
}

// A started phase's shutdown column, bottom to top.
void StopPhase(AppPhase phase) {
  if (!app().phaseStarted[phase]) return;
  app().phaseStarted[phase] = false;
  for (size_t i = serviceTable().count; i-- > 0;) {
    const AppService& row = serviceTable().rows[i];
    if (row.phase != phase || !row.shutdown) continue;
    DebugLogA("i stop: %s\n", row.name);
    row.shutdown();
  }
}

void Shutdown() {
  DebugLog(u"i shut-down\n");
  PathResolver_EndWatches();  // reaped while the services stop
  HWND main = AppWnd_getMain();
  AppMenu_hide();
  Hook_call(AdvServices_get(), &AdvServices::VarneSystem_Menu_disable);
  Window_Post(main, APPWND_HIDE_MENU, 0, 0);
  HWND image = ImageWnd_get();
  Window_Show(image, SW_HIDE);
  Window_Destroy(image);
  StopPhase(APP_PHASE_GAME);
  StopPhase(APP_PHASE_ENGINE);
  System_closeInstanceLock();
  Accel_Destroy(app().accel);
  app().accel = nullptr;
  Window_Post(main, WM_USER, 0, 0);
}

void StartUp() {
  HWND main = AppWnd_getMain();
  Hook_call(ScreensServices_get(), &ScreensServices::SceneMode_endReplay);
  ShellGame_call(&ShellGame::VarneSystem_runMain);
  ShellGame_call(&ShellGame::ScenarioProcessor_CallLabel, u"system_onInit");
  uint32_t size = 0;
  if (uint8_t* ec = ShellGame_call(&ShellGame::Setup_findVar, u"s_ec", &size))
    for (uint32_t i = 0; i < 16 && i < size; ++i) ec[i] = 0;
  StartPhase(APP_PHASE_GAME);
  Window_SetText(main, ShellGame_callOr(u"", &ShellGame::Setup_getTitle));
  System_setFPS(ShellGame_callOr(60, &ShellGame::Setup_getIniInt, u"SYSTEM", u"FPS", 60));
  char16_t fps[32];
  ShellGame_getCfgString(u"SYSTEM", u"FPS", u"60", fps, 32);
  System_setFPS(ParseInt(fps));
  App_parseCommandLine(app().args);
  ShellGame_call(&ShellGame::Config_load);
  if (!ShellGame_callOr(true, &ShellGame::CfgIni_getGDICursor)) {
    char16_t arrow[260];
    ShellGame_getIniString(u"CURSOR", u"ARROW", u"", arrow, 260);
    CursorScreen_loadImage(arrow);
    Input_warpCursor(512, 300);
  }
  App_createAccelerators();
  Clock_update();
  ShellGame_call(&ShellGame::VarneSystem_callSystemHook, SYSHOOK_FRAME_REFRESH);
  ShellGame_call(&ShellGame::VarneSystem_showCursor);
  System_ChangeScreen(SCREEN_GAME);
  Window_Show(main, SW_SHOW);
  ShellGame_call(&ShellGame::VarneSystem_loadAppend, kAppendPath);
  Hook_call(ScreensServices_get(), &ScreensServices::AnotherStory_enumerate);
  Hook_call(ScreensServices_get(), &ScreensServices::AnotherStory_launchByName, u"#debug");
  // Only a loop that steps no frames needs it: a resting loop's wait need not end for it.
  Window_SetCoalescableTimer(ImageWnd_get(), 0, 66, App_timerProc, kAppIdleFrameGapMax);
}

}  // namespace

void App_setServices(const AppService* rows, size_t count) {
  serviceTable().rows = count ? rows : nullptr;
  serviceTable().count = rows ? count : 0;
}

int App_main(int argc, char** argv) {
  app().args.clear();
  for (int i = 1; i < argc; ++i) app().args.push_back(Text_FromUtf8(argv[i]));
  if (!App_checkWindowSystem()) return -1;
  std::error_code ec;
  DebugLog(u"%s\n", std::filesystem::current_path(ec).u16string().c_str());
  // The game folder is the program's folder: stay where we are when the program lies here.
  // It is chosen before the stream set-up, whose first reads (the translation table, the
  // data archives) must come from the game folder and not from where the program was started.
  if (!std::filesystem::exists("varne", ec)) std::filesystem::current_path(Process_ExecutableDir(), ec);
  PathResolver_SetBase(std::filesystem::current_path(ec));
  // OLE and Winsock have no counterpart here: nothing to start.
  StartPhase(APP_PHASE_PROCESS);
  DebugLog_startupDone();
  System_initInstance(nullptr);
  System_dumpLocale();
  Random_Seed(Clock_realTime());
  if (!System_createInstanceLock(kInstanceLock)) {
    App_setRunning(true);
    if (AppWnd_create(nullptr, nullptr)) App_run(nullptr);
  } else {
    // A second start shows nothing and ends with 0; whoever started it from a terminal is
    // told why.
    std::fputs("varne: the game is already running\n", stderr);
  }
  StopPhase(APP_PHASE_PROCESS);
  if (app().mediaCenter) App_returnToMediaCenter();
  System_closeInstanceLock();
  Window_Shutdown();
  return 0;
}

int App_run(void* instance) {
  App_setMainThread();
  Random_Seed(Clock_realTime());
  // COM and the rich-edit library have no counterpart here.
  app().inRun = true;
  try {
    ImageWnd_create(AppWnd_getMain());
    System_setAppInstance(instance);
    StartPhase(APP_PHASE_ENGINE);
    if (!ShellGame_call(&ShellGame::Scenario_load, kScenarioPath)) {
      Window_MessageBox(nullptr, kScenarioError, u"varneSystem", MB_OK);
    } else {
      StartUp();
      App_loadStartFile();
      App_MessageLoop();
    }
  } catch (const ExitToShutdown&) {
  } catch (const ExitToMainLoop&) {
    DebugLog(u"! App_run: restart request outside the main loop\n");
  }
  app().inRun = false;
  Shutdown();
  return 0;
}

int App_MessageLoop() {
  bool restarted = false;
  for (;;) {
    try {
      if (restarted) {
        restarted = false;
        Hook_call(EffectsServices_get(), &EffectsServices::Effect_start, kRestartEffect);
        FrameLayer_popAllModals();
        Hook_call(EffectsServices_get(), &EffectsServices::Effect_wait);
      }
      for (;;) {
        WinMsg msg;
        if (Window_PeekMessage(&msg, true)) {
          if (msg.message == WM_QUIT) return static_cast<int>(msg.wparam);
          if (App_isActive() && Window_TranslateAccelerator(AppWnd_getMain(), app().accel, &msg))
            continue;
          Window_Translate(&msg);
          Window_Dispatch(&msg);
        }
        {
          LoopStep step(true);
          App_frameStep();
        }
        ShellGame_call(&ShellGame::VarneSystem_updateFrameUI);
        if (!GameTimer_isWaiting() && !GameTimer_isPaused())
          ShellGame_call(&ShellGame::VarneSystem_stepScript);
      }
    } catch (const ExitToMainLoop&) {
      restarted = true;
    }
  }
}

int App_RunModal(AppPoll poll) {
  if (app().quit) return 2;
  for (;;) {
    if (app().endModalRequest) {
      app().endModalRequest = false;
      return app().endModalResult;
    }
    WinMsg msg;
    if (Window_PeekMessage(&msg, true)) {
      if (msg.message == WM_QUIT) {
        QuitInsideTheRun();
        return static_cast<int>(msg.wparam);
      }
      HandleMessage(msg, true);
    } else {
      int result = 0;
      if (poll && poll(&result)) return result;
      // Without a poll, only what its steps and messages do ends the loop: it may rest.
      LoopStep step(poll == nullptr);
      App_frameStep();
    }
    if (app().quit) return 2;
  }
}

int App_ModalLoop() { return App_RunModal(nullptr); }

int App_EndModal(int result) {
  app().endModalResult = result;
  app().endModalRequest = true;
  DebugLog(u"App_EndModal %d\n", result);
  return 1;
}

int App_waitWhile(AppCondition condition, void* argument) {
  while (condition(argument)) {
    if (!App_isMainThread()) {
      Thread_Sleep(1);
      continue;
    }
    if (WaitTurn(true) < 0) return 0;
  }
  return 0;
}

int App_waitTimer(FrameLayer* layer, int timerId, int translateAccelerators) {
  while (FrameLayer_hasTimer(layer, timerId) == 1)
    if (WaitTurn(translateAccelerators != 0) < 0) return 0;
  return 0;
}

int App_waitMs(uint32_t milliseconds) {
  if (Clock_isPaused()) return 1;
  App_frameStep();
  uint32_t start = Clock_now();
  Clock_addWakeup(start + milliseconds);
  while (Clock_now() - start < milliseconds) {
    if (System_IsSkipping()) return 0;
    if (WaitTurn(false) < 0) return 0;
  }
  return 0;
}

int App_waitHandle(Event* event) {
  if (!event) return 0;
  constexpr uint32_t kSliceMs = 16;
  while (!event->Wait(kSliceMs))
    if (App_isMainThread()) App_frameStep();
  return 1;
}

int App_pumpMessage() { return std::max(WaitTurn(false), 0); }

void App_flushInput() { Window_RemoveMessages(WM_KEYDOWN, 0x109); }

namespace {

constexpr uint32_t kRefreshMs = 16;

struct StepDepth {
  StepDepth() { ++app().stepDepth; }
  ~StepDepth() { --app().stepDepth; }
};

// Not due yet. Within a refresh of the last frame: waits for the tick or for input. Past it (an
// idle frame found nothing due for a while): sleeps until the tick, input, a posted message or
// a wake from another thread (a change to draw), and brings the tick back as soon as something
// is due sooner (input, a change to draw, a tween, a timed wait, a window timer past its
// tolerance). Only the own step of the main loop or of a modal loop without a poll
// sleeps on like this, any other loop gets its frames at the usual pace.
void WaitForTick(int32_t early) {
  AppState& a = app();
  if (!a.idleStretched) {
    Window_WaitMessage(static_cast<uint32_t>(early));
    return;
  }
  for (;;) {
    MainWake_beginWait();  // a change made from here on wakes the wait below
    bool sleepOn = App_isRestingStep();
    uint32_t now = Clock_adjusted(Clock_realTime());
    uint32_t gap = sleepOn ? App_idleFrameGap() : kRefreshMs;
    uint32_t due = gap <= kRefreshMs ? a.idleFrom + kRefreshMs : now + gap;
    if (static_cast<int32_t>(due - Clock_getTick()) < 0) Clock_setTick(due);
    early = static_cast<int32_t>(Clock_getTick() - now);
    if (early <= 0) {
      MainWake_endWait();
      return;
    }
    bool message = Window_WaitInput(sleepOn ? static_cast<uint32_t>(early) : std::min<uint32_t>(early, kRefreshMs));
    a.lastFrameStep = Clock_realTime();  // waiting on purpose: the window timer need not step
    if (message) {
      // Input answers within a refresh of the idle frame, as it would without the long wait.
      WinMsg msg;
      if (Window_PeekMessage(&msg, false) && msg.message != WM_TIMER) {
        if (static_cast<int32_t>(a.idleFrom + kRefreshMs - Clock_getTick()) < 0) Clock_setTick(a.idleFrom + kRefreshMs);
        a.idleStretched = false;
      }
      return;
    }
    if (!sleepOn) return;
  }
}

}  // namespace

int App_frameStep() {
  StepDepth depth;
  app().lastFrameStep = Clock_realTime();
  Bgv_UpdateDucking();
  GameTimer_update();
  System_updateTimerWait();
  while (Clock_update()) {
  }
  Tweener_tick();
  HWND image = ImageWnd_get();
  // Nothing can be drawn: keep the engine clock from running ahead of the window.
  if (AppWnd_isSuspended() || !Window_IsVisible(image)) {
    Clock_setTick(Clock_adjusted(Clock_realTime()) + 16);
    app().idleStretched = false;
    Clock_sleep(1);
    return 0;
  }
  Display_update();
  bool high = ShellGame_call(&ShellGame::Config_getSkipSpeedHigh);
  bool sceneSkip = Direct3D_sceneSkipActive();
  if (high || sceneSkip) App_inputStep();
  int32_t early = static_cast<int32_t>(Clock_getTick() - Clock_adjusted(Clock_realTime()));
  if (early > 0) {
    // Not due: wait for the tick or for input (skipping runs on without waiting).
    if (!System_IsSkipping()) WaitForTick(early);
    return 0;
  }
  app().idleStretched = false;
  if (!high) App_inputStep();
  if (AppWnd_isConsoleConnected()) {
    bool drawn = false;
    if (!Window_IsMinimized(AppWnd_getMain()) && !Window_IsMinimized(image)) {
      FrameLayer_setupCameras();
      // An unchanged picture is neither drawn nor presented (tween steps ask for a frame).
      if (Render_needsDraw()) drawn = FrameLayer_renderFrame(FrameLayer_getRootLayer());
    }
    if (drawn) {
      Texture_purgeUnused();  // only after a drawn frame: an idle screen keeps its textures
    } else {
      // The frame still counts (the loaders' budget goes by frames); the next one is due a
      // refresh later, or later still while nothing is due before (App_idleFrameGap), and the
      // loop waits for it or for input meanwhile.
      Render_countFrame();
      AppState& a = app();
      a.idleFrom = Clock_adjusted(Clock_realTime());
      uint32_t gap = App_isRestingStep() ? App_idleFrameGap() : kRefreshMs;
      a.idleStretched = gap > kRefreshMs;
      Clock_setTick(a.idleFrom + gap);
    }
  } else {
    Clock_sleep(1);
  }
  return 1;
}

void App_inputStep() { FrameLayer_frameUpdate(); }

bool App_isRestingStep() { return app().loopStep && app().stepDepth == 1; }

uint32_t App_idleFrameGap() {
  constexpr uint32_t kFrame = kRefreshMs;
  // Work that comes back every frame: a change to draw, skipping, auto mode, the script's timed
  // wait, a layer timer that does something, a tween under way.
  if (Render_needsDraw() || System_IsSkipping() || GameTimer_isWaiting() ||
      ShellGame_call(&ShellGame::VarneSystem_isAutoMode) || FrameLayer_timersNeedFrames())
    return kFrame;
  int64_t gap = Tweener_msUntilNextStep();
  if (gap == 0) return kFrame;
  if (gap < 0 || gap > kAppIdleFrameGapMax) gap = kAppIdleFrameGapMax;
  uint32_t wakeup = 0;
  if (Clock_firstWakeup(&wakeup)) gap = std::min<int64_t>(gap, static_cast<int32_t>(wakeup - Clock_now()));
  return static_cast<uint32_t>(std::max<int64_t>(gap, kFrame));
}

void App_restartLoop() { throw ExitToMainLoop{}; }

void App_exit() {
  app().quit = 1;
  throw ExitToShutdown{};
}

bool App_isForeground() {
  HWND main = AppWnd_getMain();
  HWND fg = Window_GetForeground();
  return fg && (fg == main || Window_GetParent(fg) == main);
}

bool App_isActive() {
  HWND main = AppWnd_getMain();
  return main && Window_GetActive() == main;
}

bool App_isMainThread() { return std::this_thread::get_id() == app().mainThread; }
void App_setMainThread() { app().mainThread = std::this_thread::get_id(); }

void App_parseCommandLine(const std::vector<std::u16string>& args) {
  for (const std::u16string& arg : args) {
    if (U16_IEquals(arg, u"-mce")) {
      app().mediaCenter = true;
      continue;
    }
    const char16_t* ext = Path_GetExtension(arg.c_str());
    if (!ext || !U16_IEquals(ext, u"cfg")) app().startFile = arg;
  }
}

const std::u16string& App_getStartFile() { return app().startFile; }

void App_loadStartFile() {
  if (app().startFileLoaded) return;
  app().startFileLoaded = true;
  if (app().startFile.empty()) return;
  ShellGame_call(&ShellGame::ScenarioProcessor_CallLabel, u"system_onLoad");
  Hook_call(AdvServices_get(), &AdvServices::VarneSystem_fade, 1, 0);
  ShellGame_call(&ShellGame::SaveFile_load, app().startFile.c_str());
  Clock_update();
  App_frameStep();
  Hook_call(AdvServices_get(), &AdvServices::VarneSystem_fade, 0, 1000);
}

bool App_isMediaCenterLaunch() { return app().mediaCenter; }

// Media Center has no counterpart here: there is nothing to return to.
bool App_returnToMediaCenter() { return false; }

bool App_checkWindowSystem() {
  if (Window_Init(nullptr)) return true;
  char16_t message[1024];
  char16_t link[1024];
  ShellGame_getIniString(u"SYSTEM", u"DirectXErrMsg", kDirectXErrMsg, message, 1024);
  ShellGame_getIniString(u"SYSTEM", u"DirectXErrLink", kDirectXErrLink, link, 1024);
  std::u16string text = ExpandLineFeeds(message);
  if (Window_MessageBox(nullptr, text.c_str(), u"VarneSystem", MB_YESNO) == IDYES)
    Shell_OpenUrl(link);  // http and https only
  Window_Shutdown();
  return false;
}

AccelTable* App_createAccelerators() {
  static const ACCEL table[] = {
      {FVIRTKEY | FALT, VK_RETURN, CMD_FULLSCREEN}, {FVIRTKEY, VK_F7, CMD_SKIP_NEXT_CHOICE},
      {FVIRTKEY, VK_F6, CMD_BACK_PREV_CHOICE},      {FVIRTKEY, VK_F1, CMD_MINIMIZE},
      {FVIRTKEY, VK_F9, CMD_QUICK_SAVE},            {FVIRTKEY, VK_F10, CMD_QUICK_LOAD},
      {FVIRTKEY, VK_F3, CMD_ASPECT},
  };
  Accel_Destroy(app().accel);
  app().accel = Accel_Create(table, 7);
  return app().accel;
}

AccelTable* App_getAccelerators() { return app().accel; }

void App_timerProc(HWND, uint32_t, uintptr_t, uint32_t) {
  if (Clock_realTime() - app().lastFrameStep > 66) App_frameStep();
}

bool App_isQuitting() { return app().quit != 0; }

void App_resetForTests() {
  Accel_Destroy(app().accel);
  app() = AppState{};
  App_setMainThread();
}
