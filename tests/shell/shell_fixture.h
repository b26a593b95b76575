// The spine on the headless window system and a fake clock, over the real layer tree, with
// recording tables of the game logic above it (the system unit's, the presentation's and the
// effects'): what the spine asks of them is noted, and hooks let a test act at those points. A
// probe layer stands in for the screens: it takes the keys and the wheel, notes the commands sent
// to it and has a timer that marks every timer pass.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adv/flow/varne_flows.h"
#include "common/fake_time.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "shell/adv_services.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/display.h"
#include "shell/effects_services.h"
#include "shell/process.h"
#include "shell/shell_game.h"
#include "shell/windows.h"

// The game logic as the spine sees it, recording.
struct RecordingGame {
  std::vector<std::string> calls;
  std::function<void()> onStepScript, onEffectWait, onConfirmEnd, onFrame;
  std::function<LRESULT(FrameLayer*, int kind, uint32_t key)> onKey;
  bool scenarioLoads = true;
  bool skipMode = false, skipSpeedHigh = false, canSkipText = true, autoMode = false, sceneSkip = false;
  int aspect = 0;
  std::vector<std::pair<int, int>> fades;  // direction, milliseconds
  std::u16string loadedSave;

  void note(const std::string& name) { calls.push_back(name); }
  bool called(const std::string& name) const {
    for (auto& c : calls)
      if (c == name) return true;
    return false;
  }

  // The table whose slots note into this record.
  ShellGame table() {
    ShellGame g{};
    g.user = this;
    g.Scenario_load = [](void* u, const char16_t*) { return self(u)->scenarioLoads; };
    g.ScenarioProcessor_CallLabel = [](void* u, const char16_t* label) {
      self(u)->note(label == std::u16string(u"system_onInit") ? "onInit" : "onLoad");
    };
    g.VarneSystem_stepScript = [](void* u) {
      if (self(u)->onStepScript) self(u)->onStepScript();
    };
    g.Config_getSkipSpeedHigh = [](void* u) { return self(u)->skipSpeedHigh; };
    g.VarneSystem_isSkipModeActive = [](void* u) { return self(u)->skipMode; };
    g.VarneSystem_canSkipText = [](void* u) { return self(u)->canSkipText; };
    g.VarneSystem_isAutoMode = [](void* u) { return self(u)->autoMode; };
    g.VarneSystem_nextText = [](void* u) { self(u)->note("nextText"); };
    g.VarneSystem_confirmEnd = [](void* u) {
      self(u)->note("confirmEnd");
      if (self(u)->onConfirmEnd) self(u)->onConfirmEnd();
    };
    g.CfgIni_getAspectMode = [](void* u) { return self(u)->aspect; };
    g.CfgIni_setAspectMode = [](void* u, int mode) { self(u)->note("aspect" + std::to_string(mode)); };
    g.System_Await = [](void* u) { self(u)->note("await"); };
    g.VarneSystem_resumeContext = [](void* u) { self(u)->note("signal"); };
    g.SaveFile_load = [](void* u, const char16_t* path) {
      self(u)->loadedSave = path;
      return true;
    };
    return g;
  }
  // The presentation's and the effects' tables as the spine reaches them.
  AdvServices adv() {
    AdvServices a{};
    a.user = this;
    a.VarneSystem_fade = [](void* u, int direction, int ms) { self(u)->fades.push_back({direction, ms}); };
    return a;
  }
  EffectsServices effects() {
    EffectsServices e{};
    e.user = this;
    e.Effect_start = [](void* u, const char16_t* tag) {
      self(u)->note(tag == std::u16string(u"<effect class='overlap' type='system' time='1.0'>") ? "effect_start"
                                                                                               : "effect?");
    };
    e.Effect_wait = [](void* u) {
      self(u)->note("effect_wait");
      if (self(u)->onEffectWait) self(u)->onEffectWait();
    };
    return e;
  }

  static RecordingGame* self(void* user) { return static_cast<RecordingGame*>(user); }
};

// Every test starts with fresh spine state (the engine reset runs before it), the headless
// backend, the layer tree with the probe and a fake clock at 1000 ms whose sleeps move it on.
class ShellTest : public ::testing::Test {
protected:
  static inline ShellTest* current = nullptr;

  FakeTime clock{1000};
  RecordingGame game;
  FrameLayer* probe = nullptr;              // id 300 under the root: the game screen
  std::vector<uint32_t> timerPasses;        // engine time of every layer-timer pass
  std::vector<int> sentCommands;            // layer id * 100000 + command
  std::vector<std::pair<int, bool>> shows;  // layer id, shown
  std::vector<int> wheel;                   // notches of every wheel event
  std::vector<WinMsg> drained;              // what Drain dispatched

  void SetUp() override {
    current = this;
    ShellGame table = game.table();
    ShellGame_set(&table);
    AdvServices adv = game.adv();
    AdvServices_set(&adv);
    EffectsServices effects = game.effects();
    EffectsServices_set(&effects);
    ASSERT_TRUE(Window_Init("headless"));
    Headless_ClearBoxes();
    Headless_SetBoxAnswer(0);
    Headless_SetPad(false, PadState{});
    App_setMainThread();
    Direct3DHooks device{};
    device.sceneSkipActive = [](void*) { return current->game.sceneSkip; };  // as the presentation says
    App_installHooks(nullptr, nullptr, &device);
    FrameLayer_init();
    registerProbeClass();
    probe = makeScreen(300);
    FrameLayer_setTimer(probe, 1);
    timerPasses.clear();
  }

  void TearDown() override {
    Direct3D_release();
    Direct3D_setPresentTarget(nullptr);
    FrameLayer_shutdown();
    App_removeHooks();
    Window_Shutdown();
    current = nullptr;
  }

  // A layer of the probe class under the root, shown, enabled and focusable.
  static FrameLayer* makeScreen(int id) {
    FrameLayer* layer = FrameLayer_create(u"SHELLPROBE", id, FrameLayer_getRoot());
    FrameLayer_SetVisible(layer, 1);
    FrameLayer_SetEnable(layer, 1);
    layer->inputMode = IM_ALL_KEYS;
    return layer;  // the creator's reference goes with the tree's delete
  }

  // Both windows, shown, the main window active and the render window focused; the probe has
  // the layer focus; a small device presents into the render window (paced to 60 Hz on the
  // fake clock, as the window layer paces without vertical sync).
  void OpenWindows() {
    ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
    ASSERT_TRUE(ImageWnd_create(AppWnd_getMain()));
    Window_Show(AppWnd_getMain(), SW_SHOW);
    Drain();
    ASSERT_EQ(Window_GetFocus(), ImageWnd_get());
    FrameLayer_SetFocus(probe);
    Direct3DSettings settings;
    settings.backBufferWidth = 64;
    settings.backBufferHeight = 36;
    Direct3D_setSettings(settings);
    GfxPresentTarget target;
    target.context = ImageWnd_get();
    target.present = Window_PresentTarget;
    Direct3D_setPresentTarget(&target);
    ASSERT_TRUE(Direct3D_init(ImageWnd_get()));
    // The render window of the back buffer's size, so that the display step keeps the device.
    Window_SetPos(ImageWnd_get(), 0, 0, 64, 36, SWP_NOZORDER);
    AppWnd_setClientSize(64, 36);
  }

  // Dispatches every waiting message, keeping what it dispatched.
  void Drain() {
    WinMsg msg;
    for (int i = 0; i < 100 && Window_PeekMessage(&msg, true); ++i) {
      if (msg.message == WM_QUIT) break;
      drained.push_back(msg);
      Window_Dispatch(&msg);
    }
  }

  // Rows of a service table that note their steps, for runs of App_run.
  static const AppService* recordingServices(size_t* count) {
    static const AppService rows[] = {
        {APP_PHASE_ENGINE, "device", [] { current->game.note("startup"); },
         [] { current->game.note("d3drelease"); }},
        {APP_PHASE_ENGINE, "services", nullptr, [] { current->game.note("shutdown"); }},
        {APP_PHASE_GAME, "screens", [] { System_initScreenList(); System_addScreen(SCREEN_GAME, u"game"); },
         System_freeScreenList},
    };
    *count = sizeof(rows) / sizeof(rows[0]);
    return rows;
  }
  void useRecordingServices() {
    size_t count = 0;
    const AppService* rows = recordingServices(&count);
    App_setServices(rows, count);
  }

private:
  static void registerProbeClass() {
    FrameLayerClass c{};
    std::memcpy(c.name, u"SHELLPROBE", sizeof(u"SHELLPROBE"));
    c.onCreate = [](FrameLayer*) { return 1; };
    c.onKey = [](FrameLayer* l, int kind, uint32_t code, LPARAM) -> intptr_t {
      return current->game.onKey ? current->game.onKey(l, kind, code) : 0;
    };
    c.onMouse = [](FrameLayer*, int kind, WPARAM wparam) -> intptr_t {
      if (kind == MOUSE_HITTEST) return 1;
      if (kind == MOUSE_WHEEL) current->wheel.push_back(static_cast<int16_t>(HiWord(wparam)));
      return 0;
    };
    c.onCommand = [](FrameLayer* l, int command, WPARAM, LPARAM) -> intptr_t {
      current->sentCommands.push_back(l->id * 100000 + command);
      return 0;
    };
    c.onTimer = [](FrameLayer*, FrameLayerTimer*) {
      current->timerPasses.push_back(Clock_now());
      if (current->game.onFrame) current->game.onFrame();
    };
    c.onShow = [](FrameLayer* l, int show) {
      current->shows.push_back({l->id, show != 0});
      if (Clock_isPaused()) current->game.note("shownWhilePaused");
      return 1;
    };
    FrameLayer_registerClass(&c);
  }
};
