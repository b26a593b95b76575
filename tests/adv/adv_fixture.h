// The presentation's tags over the real layer tree, on the headless window system and a fake
// clock, with a recorder standing in for everything the tags reach that is not built yet: the
// presentation's own later parts (through the trace), the effects and the sound channels (their
// stand-ins). Every call is one line, "function arguments"; the dispatcher's routes are lines
// "-> handler <tag>".
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "adv/adv_hooks.h"
#include "adv/adv_trace.h"
#include "adv/scenario_tag.h"
#include "adv/tag_parser.h"
#include "adv/tag_queue.h"
#include "adv/varne_system_layer.h"
#include "common/fake_time.h"
#include "effects/effects.h"
#include "format/xml.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "scene/sprite3d.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "sound/sound_channel.h"
#include "system/varne_system.h"

struct AdvRecorder {
  std::vector<std::string> calls;
  std::map<std::string, int> numbers;  // answers by function name (Chara_find, ...)
  FrameLayer* charaLayer = nullptr;    // Cutin2_getChara's answer
  int effectStarted = 1;               // Effect_start's answer
  bool voicePlaying = false;

  static AdvRecorder* self(void* user) { return static_cast<AdvRecorder*>(user); }
  static std::string u8(const char16_t* text) { return text ? Text_ToUtf8(text) : "null"; }

  void install() {
    AdvTrace trace{};
    trace.user = this;
    trace.dispatched = [](void* u, const XmlNode* tag, const char16_t* handler) {
      self(u)->calls.push_back("-> " + u8(handler) + " " + Text_ToUtf8(AdvTrace_tagText(tag)));
    };
    trace.called = [](void* u, const char* function, const char16_t* arguments) {
      std::string line = function;
      if (arguments && *arguments) line += " " + u8(arguments);
      self(u)->calls.push_back(line);
    };
    trace.number = [](void* u, const char* function, const char16_t*, int neutral) {
      auto found = self(u)->numbers.find(function);
      return found == self(u)->numbers.end() ? neutral : found->second;
    };
    trace.layer = [](void* u, const char* function) {
      return std::string(function) == "Cutin2_getChara" ? self(u)->charaLayer : nullptr;
    };
    AdvTrace_set(&trace);
    EffectsStandIn effects{};
    effects.user = this;
    effects.called = [](void* u, const char* function, const char16_t* text) {
      self(u)->calls.push_back(std::string(function) + (text ? " " + u8(text) : ""));
    };
    effects.started = [](void* u, const char16_t*) { return self(u)->effectStarted; };
    Effects_setStandInForTests(&effects);
    SoundChannelStandIn sound{};
    sound.user = this;
    sound.called = [](void* u, const char* function, int number, const char16_t* text) {
      self(u)->calls.push_back(std::string(function) + " " + std::to_string(number) + (text ? " " + u8(text) : ""));
    };
    sound.isPlaying = [](void* u, int channel) { return channel == 9 && self(u)->voicePlaying; };
    SoundChannel_setStandInForTests(&sound);
  }

  // The calls whose line starts with one of the prefixes, in order.
  std::vector<std::string> only(std::initializer_list<std::string> prefixes) const {
    std::vector<std::string> kept;
    for (const std::string& call : calls)
      for (const std::string& prefix : prefixes)
        if (call.compare(0, prefix.size(), prefix) == 0) {
          kept.push_back(call);
          break;
        }
    return kept;
  }
  void clear() { calls.clear(); }
};

// Tags issued through `tag` are dispatched for real (the system unit's tag slot is the
// presentation's); the layer tree holds the root, the system layer 1000 and the fade layer 302.
class AdvTest : public ::testing::Test {
protected:
  FakeTime clock{1000};
  AdvRecorder rec;
  FrameLayer* system = nullptr;
  FrameLayer* fade = nullptr;

  void SetUp() override {
    rec.install();
    SystemHooks hooks{};
    Adv_fillSystemHooks(&hooks);
    System_setHooks(&hooks);
    ASSERT_TRUE(Window_Init("headless"));
    App_setMainThread();
    App_installHooks();
    FrameLayer_init();
    GameTimer_init();
    Clock_setTick(Clock_realTime());
    Clock_advance();
    TagQueue_create();
    system = VarneSystem_create(FrameLayer_getRoot(), SYSTEM_LAYER_ID);
    fade = Sprite3D_create(FADE_LAYER_ID, FrameLayer_getRoot());
    rec.clear();
  }

  void TearDown() override {
    TagQueue_destroy();
    FrameLayer_shutdown();
    App_removeHooks();
    Window_Shutdown();
  }

  // The fake clock and the engine clock moved on by ms, then one pass of the layer timers.
  void step(uint32_t ms) {
    clock.advance(ms);
    Clock_setTick(Clock_now() + ms);
    Clock_update();
  }

  static std::string u8(const std::u16string& text) { return Text_ToUtf8(text); }
};
