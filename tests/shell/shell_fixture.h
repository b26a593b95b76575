// A headless window system on a fake clock, with recording services, for the shell's tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/services.h"
#include "shell/system.h"
#include "shell/windows.h"

// Services that record what the shell asked of them; hooks let a test act at those points.
class RecordingServices : public ShellServices {
public:
  std::vector<std::string> calls;
  std::vector<uint32_t> timerPasses;  // engine time of every layer-timer pass
  std::function<LRESULT(HWND, uint32_t, WPARAM, LPARAM)> onDispatch;
  std::function<void()> onStepScript, onEffectWait, onFrame, onConfirmEnd;
  bool scenarioLoads = true;
  bool skipMode = false, skipSpeedHigh = false, canSkipText = true, autoMode = false;
  bool fullScreen = false;
  int aspect = 0;
  std::vector<int> sentCommands;  // layer id * 100000 + command
  std::vector<std::pair<int, bool>> visibility;
  std::vector<int> injectedWheel;
  FrameLayer* activeScreen = nullptr;
  std::vector<int> screens;  // ids that exist under the root

  void note(const std::string& name) { calls.push_back(name); }
  bool called(const std::string& name) const {
    for (auto& c : calls)
      if (c == name) return true;
    return false;
  }

  bool Scenario_load(const char16_t*) override { return scenarioLoads; }
  void ScenarioProcessor_CallLabel(const char16_t* label) override {
    note(label == std::u16string(u"system_onInit") ? "onInit" : "onLoad");
  }
  void VarneSystem_startup() override { note("startup"); }
  void VarneSystem_shutdown() override { note("shutdown"); }
  void Direct3D_release() override { note("d3drelease"); }
  void Effect_start(const char16_t* tag) override {
    note(tag == std::u16string(u"<effect class='overlap' type='system' time='1.0'>") ? "effect_start"
                                                                                     : "effect?");
  }
  void FrameLayer_popAllModals() override { note("popAllModals"); }
  void Effect_wait() override {
    note("effect_wait");
    if (onEffectWait) onEffectWait();
  }
  void VarneSystem_stepScript() override {
    if (onStepScript) onStepScript();
  }
  void Bgv_UpdateDucking() override {
    if (onFrame) onFrame();
  }
  void FrameLayer_tickTimers() override { timerPasses.push_back(Clock_now()); }
  bool Config_getSkipSpeedHigh() override { return skipSpeedHigh; }
  bool VarneSystem_isSkipModeActive() override { return skipMode; }
  bool VarneSystem_canSkipText() override { return canSkipText; }
  bool VarneSystem_isAutoMode() override { return autoMode; }
  void VarneSystem_nextText() override { note("nextText"); }
  void Direct3D_present() override {
    note("present");
    ShellServices::Direct3D_present();  // paces to 60 Hz on the fake clock
  }
  LRESULT FrameLayer_dispatchWindowMessage(HWND h, uint32_t m, WPARAM w, LPARAM l) override {
    return onDispatch ? onDispatch(h, m, w, l) : 0;
  }
  void FrameLayer_injectMouse(int kind, int, int, WPARAM flags) override {
    if (kind == 6) injectedWheel.push_back(static_cast<int16_t>(HiWord(flags)));
  }
  LRESULT FrameLayer_sendCommand(int layerId, int command, WPARAM, LPARAM) override {
    sentCommands.push_back(layerId * 100000 + command);
    return 0;
  }
  bool System_isFullScreen() override { return fullScreen; }
  void System_SetFullScreen(int on) override { note(on ? "fullscreen1" : "fullscreen0"); }
  void System_MinimizeScreen() override { note("minimize"); }
  int CfgIni_getAspectMode() override { return aspect; }
  void CfgIni_setAspectMode(int mode) override { note("aspect" + std::to_string(mode)); }
  void VarneSystem_confirmEnd() override {
    note("confirmEnd");
    if (onConfirmEnd) onConfirmEnd();
  }
  void System_createScreens() override {
    for (int id : screens) System_addScreen(id, u"screen");
  }
  FrameLayer* System_getRootLayer() override { return reinterpret_cast<FrameLayer*>(1); }
  FrameLayer* FrameLayer_GetItem(FrameLayer*, int id) override {
    for (int s : screens)
      if (s == id) return reinterpret_cast<FrameLayer*>(static_cast<uintptr_t>(id));
    return nullptr;
  }
  void FrameLayer_SetVisible(FrameLayer* layer, bool visible) override {
    visibility.push_back({static_cast<int>(reinterpret_cast<uintptr_t>(layer)), visible});
    if (Clock_isPaused()) note("visibleWhilePaused");
  }
  void FrameLayer_setActiveScreen(FrameLayer* screen) override { activeScreen = screen; }
  void SystemSound_Suppress(bool on) override { note(on ? "suppress1" : "suppress0"); }
  void FrameLayer_broadcast(int event, WPARAM, LPARAM) override { note("broadcast" + std::to_string(event)); }
  void System_Signal() override { note("signal"); }
  void System_Await() override { note("await"); }
};

// Every test starts with fresh shell state, the headless backend and a fake clock at 1000 ms
// whose sleeps move the clock forward.
class ShellTest : public ::testing::Test {
protected:
  FakeClock clock{1000};
  RecordingServices svc;

  static void FakeSleep(uint32_t ms, void* context) { static_cast<FakeClock*>(context)->now += ms; }

  void SetUp() override {
    Timer_SetSource(FakeClock_Source, &clock);
    Clock_setSource(FakeClock_Source, &clock, FakeSleep);
    Window_SetSleepHook(FakeSleep, &clock);
    ShellServices_set(&svc);
    App_resetForTests();
    AppWnd_resetForTests();
    System_resetForTests();
    Clock_reset();
    GameTimer_reset();
    ASSERT_TRUE(Window_Init("headless"));
    Headless_ClearBoxes();
    Headless_SetBoxAnswer(0);
    Headless_SetPad(false, PadState{});
  }

  void TearDown() override {
    Window_Shutdown();
    App_resetForTests();
    AppWnd_resetForTests();
    System_resetForTests();
    ShellServices_set(nullptr);
    Clock_setSource(nullptr, nullptr, nullptr);
    Window_SetSleepHook(nullptr, nullptr);
    Timer_SetSource(nullptr, nullptr);
  }

  // Both windows, shown, the main window active and the render window focused.
  void OpenWindows() {
    ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
    ASSERT_TRUE(ImageWnd_create(AppWnd_getMain()));
    Window_Show(AppWnd_getMain(), SW_SHOW);
    Drain();
    ASSERT_EQ(Window_GetFocus(), ImageWnd_get());
  }

  // Dispatches every waiting message.
  void Drain() {
    WinMsg msg;
    for (int i = 0; i < 100 && Window_PeekMessage(&msg, true); ++i) {
      if (msg.message == WM_QUIT) break;
      Window_Dispatch(&msg);
    }
  }
};
