// The presentation's tags over the real layer tree, on the headless window system and a fake
// clock, with a recorder standing in for everything the tags reach that is not built yet: the
// presentation's stand-ins (through the trace), the effects and the sound channels (their
// stand-ins). Every call to a stand-in is one line, "function arguments"; every tag issued
// through the tag entry is a line "-> handler <tag>" with the handler its name reaches.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "adv/adv_fill.h"
#include "adv/adv_recorder.h"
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
#include "shell/adv_services.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "system/varne_system.h"

// Tags issued through `tag` are dispatched for real (the presentation's table is filled as the
// program fills it); the layer tree holds the root, the system layer 1000 and the fade layer 302.
class AdvTest : public ::testing::Test {
protected:
  FakeTime clock{1000};
  AdvRecorder rec;
  FrameLayer* system = nullptr;
  FrameLayer* fade = nullptr;

  void SetUp() override {
    rec.install();
    AdvServices adv;
    Adv_fillServices(&adv);
    AdvServices_set(&adv);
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
