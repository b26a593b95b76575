// The presentation's tags over the real layer tree, on the headless window system and a fake
// clock, with a recorder of where the tags went (adv/tag/adv_recorder.h): every tag issued through
// the tag entry is a line "-> handler <tag>" with the handler its name reaches, every layer tag
// a container was handed a line "Layer_dispatchTag <tag>". The screen transitions are the
// effects' own (without a device they capture nothing, but run their time): a watch notes each
// effect layer that shows under "screenEffect".
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "adv/flow/adv_command.h"
#include "adv/flow/adv_fill.h"
#include "adv/tag/adv_recorder.h"
#include "adv/tag/scenario_tag.h"
#include "adv/tag/tag_parser.h"
#include "adv/tag/tag_queue.h"
#include "adv/flow/varne_system_layer.h"
#include "common/fake_time.h"
#include "effects/effects.h"
#include "format/xml.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "scene/sprite3d.h"
#include "shell/adv_services.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "system/varne_system.h"

// Tags issued through `tag` are dispatched for real (the presentation's table is filled as the
// program fills it); the layer tree holds the root, the system layer 1000, the fade layer 302 and
// the "screenEffect" layer.
class AdvTest : public ::testing::Test {
protected:
  FakeTime clock{1000};
  AdvRecorder rec;
  FrameLayer* system = nullptr;
  FrameLayer* fade = nullptr;

  // The effect layers seen shown under "screenEffect" at a timer pass (their classes, in order),
  // and whether the effect-running flag was set meanwhile.
  struct TransitionWatch {
    std::vector<std::string> classes;
    bool running = false;
    FrameLayer* last = nullptr;
  };
  static TransitionWatch& transitions() {
    static TransitionWatch watch;
    return watch;
  }

  void SetUp() override {
    rec.install();
    AdvServices adv;
    Adv_fillServices(&adv);
    AdvServices_set(&adv);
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
    system = VarneSystem_create(FrameLayer_getRoot(), SCREEN_SYSTEM_LAYER);
    fade = Sprite3D_create(SCREEN_FADE, FrameLayer_getRoot());
    ScreenEffectLayer_create();
    Effect_registerClasses();
    transitions() = TransitionWatch{};
    FrameLayerClass watch{};
    std::memcpy(watch.name, u"TRANSITIONWATCH", sizeof(u"TRANSITIONWATCH"));
    watch.onTimer = [](FrameLayer*, FrameLayerTimer*) {
      TransitionWatch& w = transitions();
      w.running |= Effect_isRunning();
      FrameLayer* container = FrameLayer_GetItem(FrameLayer_getRoot(), SCREEN_EFFECT_CONTAINER);
      for (int i = 0; i < FrameLayer_childCount(container); i++) {
        FrameLayer* effect = FrameLayer_childAt(container, i);
        if (effect == w.last || !(effect->flags & FL_VISIBLE) || !(container->flags & FL_VISIBLE)) continue;
        w.last = effect;
        w.classes.push_back(Text_ToUtf8(effect->cls->name));
      }
    };
    FrameLayer_registerClass(&watch);
    FrameLayer_setTimer(FrameLayer_create(u"TRANSITIONWATCH", 0, FrameLayer_getRoot()), 0);
    rec.clear();
  }

  void TearDown() override {
    rec.uninstall();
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
