// The system screen tree and the flows over the real layer tree, on the headless window system
// and a fake clock. The game screen's own layers (the scene root and the ADV frame) and the
// presentation's state it asks (the ADV commands' predicates, the log, the choices) are the real
// adv modules; a recording presentation (presentation_fake.h) answers what the flows reach
// through the provider tables, and stand-ins take the place of the layers, effects and screens
// of the groups above: their creators make probe layers, their screens note how they were opened
// and give the answer set for them. The system layer is a probe too (its class name is taken by
// the probe before the tree is made), so that what the flows send it can be seen.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "adv/flow/screen_openers.h"
#include "adv/flow/varne_flows.h"
#include "common/fake_time.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"
#include "scene/screen_ids.h"
#include "script/processor.h"
#include "script/program.h"
#include "shell/adv_services.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/display.h"
#include "shell/effects_services.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "shell/shell_game.h"
#include "shell/windows.h"
#include "system/config.h"
#include "system/presentation_fake.h"
#include "system/setup.h"
#include "system/svg_services.h"
#include "system/system_fixture.h"
#include "system/system_internal.h"
#include "system/varne_system.h"

// What the stand-ins above the system unit answer.
struct ScreenAnswers {
  int screenResult = 2;           // what every screen gives back
  std::map<std::string, int> results;  // by the screen's note, e.g. "menu"
  bool replaying = false, anotherStory = false;
  std::vector<int> keyConfigCodes;
  std::function<void()> onEffectWait;
};

class ScreenTest : public SystemTest {
protected:
  static inline ScreenTest* current = nullptr;

  FakeTime clock{1000};
  FakePresentation fake;
  ScreenAnswers answers;
  std::vector<std::pair<int, int>> events;  // probe layer id, event code
  std::function<void()> onProbeTimer;

  static constexpr const char16_t* kProgram =
      u"int g_pro;\n"
      u"static int g_seen;\n"
      u"main:\n"
      u"\tgoto done;\n"
      u"done:\n";

  void SetUp() override {
    SystemTest::SetUp();
    current = this;
    writeEngineIni(u"[SYSTEM]\r\nBRAND=ヴァルネ\r\nTITLE=花子の庭\r\n");
    fake.install();
    InstallStandIns();
    ShellGame game{};
    VarneSystem_fillShellGame(&game);
    ShellGame_set(&game);
    ASSERT_TRUE(Window_Init("headless"));
    Headless_ClearBoxes();
    Headless_SetBoxAnswer(0);
    App_setMainThread();
    App_installHooks();
    SceneHooks scene = Scene_hooks();
    scene.armIdleTimer = [](void*) { GameScreen_armIdleTimer(); };
    Scene_setHooks(&scene);
    FrameLayer_init();
    GameTimer_init();
    RegisterProbe();
    VarneSystem_init();
    std::vector<uint8_t> image = CompileImage(kProgram);
    ASSERT_TRUE(ScenarioProcessor_LoadImage(VarneSystem_getMainContext(), image.data(), image.size()));
    VarneSystem_runMain();
    System_initScreenList();
    System_createScreens(FrameLayer_getRootLayer());
    System_ChangeScreen(SCREEN_GAME);  // as at the end of start-up
    fake.take();
  }

  void TearDown() override {
    VarneSystem_freeContexts();
    System_freeScreenList();
    FrameLayer_shutdown();
    App_removeHooks();
    Window_Shutdown();
    current = nullptr;
    SystemTest::TearDown();
  }

  static FrameLayer* Game() { return System_GetScreen(SCREEN_GAME); }

  // A probe layer under parent that notes its events; the probe under the root with id 77 runs
  // onProbeTimer from its timer.
  static FrameLayer* Probe(int id, FrameLayer* parent) {
    FrameLayer* layer = FrameLayer_create(u"SCREENPROBE", id, parent);
    return layer;
  }

  // The main and render windows, shown, with the picture at the back buffer's size (1024 x 600),
  // so that pointer points in the render window are logical points.
  void OpenWindows() {
    Direct3DSettings settings;
    settings.backBufferWidth = 1024;
    settings.backBufferHeight = 600;
    Direct3D_setSettings(settings);
    ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
    ASSERT_TRUE(ImageWnd_create(AppWnd_getMain()));
    Window_Show(AppWnd_getMain(), SW_SHOW);
    Drain();
    WndRect rc;
    Window_GetClientRect(ImageWnd_get(), &rc);
    ASSERT_EQ(rc.right, 1024);
    ASSERT_EQ(rc.bottom, 600);
  }
  static void Drain() {
    WinMsg msg;
    for (int i = 0; i < 100 && Window_PeekMessage(&msg, true); ++i)
      if (msg.message != WM_QUIT && msg.message != WM_TIMER) Window_Dispatch(&msg);
  }
  // The pointer at a point of the render window.
  static void PointAt(int x, int y) {
    Window_ClientToScreen(ImageWnd_get(), &x, &y);
    Window_SetCursorPos(x, y);
  }
  // The engine clock moved to now (fake time) with one pass of the layer timers.
  static void Tick() {
    Clock_setTick(Clock_adjusted(Clock_realTime()));
    while (Clock_update()) {
    }
  }

  // Calls noted by the stand-ins, taken.
  std::vector<std::string> Calls() { return fake.take(); }
  bool Noted(const std::string& call) {
    for (const std::string& c : fake.calls)
      if (c == call) return true;
    return false;
  }

private:
  static ScreenAnswers& A() { return current->answers; }
  static void Note(const std::string& line) { current->fake.note(line); }
  static int Screen(const std::string& note) {
    Note(note);
    auto it = A().results.find(note);
    return it == A().results.end() ? A().screenResult : it->second;
  }
  static std::string Parent(FrameLayer* parent) { return parent ? std::to_string(parent->id) : "null"; }

  void InstallStandIns() {
    AdvServices adv = AdvServices_get();
    EffectsServices effects = EffectsServices_get();
    ScreensServices screens = ScreensServices_get();
    SvgServices svg = SvgServices_get();
    screens.ConfigScreen_register = [](void*) { Note("configRegister"); };
    screens.SceneMode_isReplaying = [](void*) { return A().replaying; };
    screens.AnotherStory_isActive = [](void*) { return A().anotherStory; };
    screens.KeyConfig_dispatch = [](void*, int code) {
      A().keyConfigCodes.push_back(code);
      return true;
    };
    effects.Effect_start = [](void*, const char16_t* tag) { Note("effect(" + FakePresentation::text(tag) + ")"); };
    effects.Effect_wait = [](void*) {
      Note("effectWait");
      if (A().onEffectWait) A().onEffectWait();
    };
    adv.VarneSystem_fade = [](void*, int direction, int ms) { Note("fade(" + std::to_string(direction) + "," + std::to_string(ms) + ")"); };
    adv.VarneSystem_Menu_disable = [](void*) { Note("menuOff"); };
    adv.tag = [](void*, const char16_t* text) {
      Note("tag " + FakePresentation::text(text));
      return 0;
    };
    // Every screen opened by name notes its name and parent.
    for (const char16_t* name : VarneSystem_dialogNames())
      ScreenOpeners_register(name, {[](void* user, FrameLayer* p) {
                               return Screen(FakePresentation::text(static_cast<const char16_t*>(user)) + " " + Parent(p));
                             },
                             const_cast<char16_t*>(name)});
    AdvServices_set(&adv);
    EffectsServices_set(&effects);
    ScreensServices_set(&screens);
    SvgServices_set(&svg);
  }

  static void RegisterProbe() {
    FrameLayerClass c{};
    c.onCreate = [](FrameLayer*) { return 1; };
    c.onEvent = [](FrameLayer* l, int code, intptr_t, void*) { current->events.push_back({l->id, code}); };
    c.onTimer = [](FrameLayer*, FrameLayerTimer*) {
      if (current->onProbeTimer) {
        auto action = current->onProbeTimer;
        current->onProbeTimer = nullptr;
        action();
      }
    };
    // The effect screen is a probe too.
    for (const char16_t* name : {u"SCREENPROBE", u"EFFECT_SCREEN"}) {
      std::memset(c.name, 0, sizeof c.name);
      std::u16string(name).copy(c.name, 31);
      FrameLayer_registerClass(&c);
    }
  }
};
