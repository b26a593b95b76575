// A headless layer tree for tests: a fake clock, a fake host (render window, key states,
// cursor), and the class "PROBE" whose slots log what reaches them and call per-layer
// behaviours the test installs.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "anim/tweener.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/exits.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/named_layer.h"
#include "scene/notification.h"
#include "scene/scene_hooks.h"
#include "shell/clock.h"

namespace scene_test {

struct ProbeData {
  int id;  // a heap block per layer: leaks if the destroy slot never runs
};

struct Behaviour {
  std::function<intptr_t(FrameLayer*, int, WPARAM, LPARAM)> command;
  std::function<intptr_t(FrameLayer*, int, uint32_t, LPARAM)> key;
  std::function<intptr_t(FrameLayer*, int, WPARAM)> mouse;
  std::function<void(FrameLayer*, FrameLayerTimer*)> timer;
  std::function<void(FrameLayer*, int, intptr_t)> event;
  std::function<void(FrameLayer*)> destroy;
  std::function<int(FrameLayer*, int)> show;
  bool hit = false;  // answer to the hit test
  std::function<bool(FrameLayer*)> hitWhere;  // when set, answers the hit test instead of `hit`
};

struct World {
  std::vector<std::string> log;
  std::map<FrameLayer*, Behaviour> behaviours;
  std::map<uint32_t, bool> held;  // virtual keys held
  int cursorX = 0, cursorY = 0;
  int aspectMode = 1;
  bool inputEnabled = true;
  bool showAnimation = true;
  FrameLayer* currentScreen = nullptr;
  FakeClock clock{1000};
  int frames = 0;
  int hitTests = 0;  // hit-test slot calls
};

inline World*& TheWorld() {
  static World* world = nullptr;
  return world;
}
inline World& W() { return *TheWorld(); }

inline std::string Str(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}

inline void Log(const std::string& line) { W().log.push_back(line); }
inline std::string Tag(FrameLayer* l) { return std::to_string(l->id); }
inline Behaviour* Of(FrameLayer* l) {
  auto it = W().behaviours.find(l);
  return it == W().behaviours.end() ? nullptr : &it->second;
}

inline int ProbeCreate(FrameLayer* l) {
  if (l->id < 0) return 0;  // a negative id fails the creation
  // A layer made at the address of one deleted before starts without that one's behaviours.
  W().behaviours.erase(l);
  l->data = new ProbeData{l->id};
  return 1;
}
inline void ProbeDestroy(FrameLayer* l) {
  Log("destroy " + Tag(l));
  if (Behaviour* b = Of(l); b && b->destroy) b->destroy(l);
  delete static_cast<ProbeData*>(l->data);
}
inline void ProbeEvent(FrameLayer* l, int code, intptr_t arg, void*) {
  Log("event " + Tag(l) + " " + std::to_string(code) + " " + std::to_string(arg));
  if (Behaviour* b = Of(l); b && b->event) b->event(l, code, arg);
}
inline intptr_t ProbeCommand(FrameLayer* l, int command, WPARAM w, LPARAM lp) {
  Log("command " + Tag(l) + " " + std::to_string(command));
  if (Behaviour* b = Of(l); b && b->command) return b->command(l, command, w, lp);
  return 0;
}
inline intptr_t ProbeKey(FrameLayer* l, int kind, uint32_t code, LPARAM lp) {
  Log("key " + Tag(l) + " " + std::to_string(kind) + " " + std::to_string(code));
  if (Behaviour* b = Of(l); b && b->key) return b->key(l, kind, code, lp);
  return 0;
}
inline intptr_t ProbeMouse(FrameLayer* l, int kind, WPARAM w) {
  if (kind == MOUSE_HITTEST) {
    ++W().hitTests;
    Behaviour* b = Of(l);
    if (b && b->hitWhere) return b->hitWhere(l) ? 1 : 0;
    return b && b->hit ? 1 : 0;
  }
  Log("mouse " + Tag(l) + " " + std::to_string(kind));
  if (Behaviour* b = Of(l); b && b->mouse) return b->mouse(l, kind, w);
  return 0;
}
inline void ProbeTimer(FrameLayer* l, FrameLayerTimer* t) {
  Log("timer " + Tag(l) + " " + std::to_string(t->id));
  if (Behaviour* b = Of(l); b && b->timer) b->timer(l, t);
}
inline int ProbeShow(FrameLayer* l, int show) {
  if (Behaviour* b = Of(l); b && b->show) return b->show(l, show);
  return 1;
}
inline void ProbeFocus(FrameLayer* l, int gained) { Log("focus " + Tag(l) + " " + std::to_string(gained)); }

inline FrameLayerClass ProbeClass(const char16_t* name) {
  FrameLayerClass c{};
  std::memcpy(c.name, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t));
  c.onCreate = ProbeCreate;
  c.onDestroy = ProbeDestroy;
  c.onEvent = ProbeEvent;
  c.onCommand = ProbeCommand;
  c.onKey = ProbeKey;
  c.onMouse = ProbeMouse;
  c.onTimer = ProbeTimer;
  c.onShow = ProbeShow;
  c.onFocus = ProbeFocus;
  return c;
}

inline PlatformWindow* FakeWindow() {
  static char window;
  return reinterpret_cast<PlatformWindow*>(&window);
}

class SceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    TheWorld() = new World();
    Timer_SetSource(FakeClock_Source, &W().clock);
    Tweener_startup();
    SceneHooks hooks{};
    hooks.engineTime = [](void*) { return Clock_now(); };
    hooks.mainWindow = [](void*) { return FakeWindow(); };
    hooks.getKeyState = [](void*, uint32_t vk) -> int16_t {
      auto it = W().held.find(vk);
      return it != W().held.end() && it->second ? static_cast<int16_t>(0x8000) : 0;
    };
    hooks.getCursorPos = [](void*, int* x, int* y) {
      *x = W().cursorX;
      *y = W().cursorY;
    };
    hooks.inputEnabled = [](void*) { return W().inputEnabled; };
    hooks.showAnimation = [](void*) { return W().showAnimation; };
    hooks.aspectMode = [](void*) { return W().aspectMode; };
    hooks.currentScreen = [](void*) { return W().currentScreen; };
    hooks.waitWhile = [](void*, bool (*condition)(void*), void* context) {
      for (int i = 0; i < 10000 && condition(context); ++i) Frame();
    };
    Scene_setHooks(&hooks);
    SetScreenSizes(1024, 600, 1024, 600);
    FrameLayer_init();
    FrameLayerClass probe = ProbeClass(u"PROBE");
    FrameLayer_registerClass(&probe);
    FrameLayer_resetMouseFilter();
  }

  void TearDown() override {
    FrameLayer_shutdown();
    NotificationCenter_destroy();
    Tweener_tick();  // packs the list of removed tweens
    Tweener_tick();  // finds none and stops the tweener's clock
    Tweener_cleanup();
    Scene_setHooks(nullptr);
    Timer_SetSource(nullptr, nullptr);
    delete TheWorld();
    TheWorld() = nullptr;
  }

  // One frame of 1/60 s: the engine clock moved to the frame tick (which runs the timers),
  // the tweener, commands and hover.
  static void Frame(uint32_t ms = 16) {
    W().clock.now += ms;
    ++W().frames;
    Clock_setTick(Clock_adjusted(Clock_realTime()));
    Clock_update();
    Tweener_tick();
    FrameLayer_frameUpdate();
  }

  static FrameLayer* Make(int id, FrameLayer* parent, bool shown = true) {
    FrameLayer* l = FrameLayer_create(u"PROBE", id, parent);
    if (l && shown) {
      FrameLayer_SetVisible(l, 1);
      FrameLayer_SetEnable(l, 1);
    }
    return l;
  }

  // The device's logical screen and back buffer (used with or without a device).
  static void SetScreenSizes(int logicalW, int logicalH, int backBufferW, int backBufferH) {
    Direct3DSettings s;
    s.screenWidth = logicalW;
    s.screenHeight = logicalH;
    s.backBufferWidth = backBufferW;
    s.backBufferHeight = backBufferH;
    Direct3D_setSettings(s);
  }

  static FrameLayer* Root() { return FrameLayer_getRoot(); }
  static std::vector<std::string>& Logged() { return W().log; }
  static LRESULT Send(uint32_t message, WPARAM wparam, LPARAM lparam = 0) {
    return FrameLayer_dispatchWindowMessage(FakeWindow(), message, wparam, lparam);
  }
};

}  // namespace scene_test
