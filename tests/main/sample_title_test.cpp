// The garden chapter's title in the sample game, headless on the fake clock: the story is read
// on (the first choice taken) until the garden scene opens with its chapter title under a bloom.
// The prologue is skipped through (skip mode on every line and effect, the first choice taken)
// up to its last line. The presented frames 1.2 s and 7 s into the title are probed where the
// title's pictures stand (the scene's camera shows the design's 800 units across the screen,
// about its centre), against the scene drawn without the title and its bloom, and the sound
// effect 52 is routed once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "adv/tag/adv_recorder.h"
#include "adv/flow/message_flow.h"
#include "adv/stage/ol3d.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/scene_root.h"
#include "adv/message/message_log.h"
#include "adv/message/select.h"
#include "adv/flow/varne_flows.h"
#include "common/hang_limit.h"
#include "system/config.h"
#include "platform/window/headless.h"
#include "sample_game_fixture.h"
#include "scene/frame_layer.h"
#include "shell/clock.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

namespace {

struct TitleShot {
  std::vector<uint32_t> px;
  uint32_t width = 0, height = 0;
  // The pixel at a point of the title's design (800 units across the screen's width, about its
  // centre).
  uint32_t at(float ux, float uy) const {
    float scale = float(width) / 800.0f;
    int x = int(float(width) / 2 + (ux - 400) * scale), y = int(float(height) / 2 + (uy - 300) * scale);
    return px[size_t(y) * width + size_t(x)] & 0xFFFFFF;
  }
};

struct TitleRun {
  AdvRecorder rec;
  HangLimit limit;
  int passes = 0;
  FrameLayer* probe = nullptr;
  uint32_t start = 0;  // engine time the title's layer was first seen
  bool seen = false;
  int presents = -1;  // the frames presented when the title came, hidden for the frame before it
  TitleShot before, at1200, at7000;
  bool done = false;
  bool garden = false;  // the prologue's last line was reached
};
TitleRun* g_title = nullptr;
FakeTime* g_titleClock = nullptr;

bool Grab(TitleShot* shot) {
  WndRect dst;
  return Headless_LastFrame(&shot->px, &shot->width, &shot->height, &dst) && !shot->px.empty();
}

// The effect layer a scenario layer of "back" shows (null while there is none).
FrameLayer* BackEffect(const char16_t* id) {
  FrameLayer* back = Cutin2_find(u"back");
  SceneLayer* layer = back ? LayerContainer_getLayer(back, LayerContainer_findLayer(back, id)) : nullptr;
  return layer && layer->picture ? OL3D_effectLayer(layer->picture, 1) : nullptr;
}

FrameLayer* TitleLayer() { return BackEffect(u"title"); }

void TitleProbeTimer(FrameLayer*, FrameLayerTimer*) {
  TitleRun& r = *g_title;
  if (r.done) return;
  if (!r.seen) {
    // The scene behind the title: the first frame drawn with the title and its bloom hidden
    // (the opening movie before them leaves nothing of itself behind).
    if (!TitleLayer()) return;
    for (const char16_t* id : {u"title", u"bloom"})
      if (FrameLayer* effect = BackEffect(id)) FrameLayer_SetVisible(effect, 0);
    if (r.presents < 0) r.presents = Headless_PresentCount();
    if (Headless_PresentCount() <= r.presents + 1) return;
    Grab(&r.before);
    for (const char16_t* id : {u"title", u"bloom"})
      if (FrameLayer* effect = BackEffect(id)) FrameLayer_SetVisible(effect, 1);
    r.seen = true;
    r.start = Clock_now();
  }
  // The title's frames cost much (the bloom blurs each one), and the story waits through them:
  // a tenth of a second a frame.
  g_titleClock->advance(84);
  uint32_t elapsed = Clock_now() - r.start;
  if (r.at1200.px.empty() && elapsed >= 1250) Grab(&r.at1200);
  if (r.at7000.px.empty() && elapsed >= 7000) {
    Grab(&r.at7000);
    r.done = true;
  }
}

void TitlePass() {
  TitleRun& r = *g_title;
  ++r.passes;
  SampleGame::SoundFollowsClock();  // the opening movie before the garden scene plays to its end
  if (!r.probe) {
    FrameLayerClass cls{};
    std::u16string name = u"TITLEPROBE";
    std::copy(name.begin(), name.end(), cls.name);
    cls.onTimer = TitleProbeTimer;
    FrameLayer_registerClass(&cls);
    r.probe = FrameLayer_create(u"TITLEPROBE", 81, FrameLayer_getRoot());
    FrameLayer_setTimer(r.probe, 1);
  }
  // Skipping through the prologue (its lines and effects at once), up to its last line.
  if (!r.garden) {
    const char16_t* text = MessageLog_getCurrentText();
    if (text && std::u16string_view(text).find(u"庭へ行こう") != std::u16string_view::npos) {
      r.garden = true;
      SkipMode_enter(0);
    } else if (!VarneSystem_isSkipMode() && !Select_isActive()) {
      Config_setSkipMode(SKIP_ALL);
      SkipMode_enter(1);
    }
    g_titleClock->advance(16);  // a skipping frame does not wait for the clock
  }
  if (Select_isActive()) {
    Select_setCursorIndex(0);
    Select_choose();
  } else if (!r.seen && VarneSystem_isWaitingClick()) {
    VarneSystem_advanceMessage();
  }
  if (r.done || r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

int TitleChannel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
int Brightness(uint32_t c) { return TitleChannel(c, 0) + TitleChannel(c, 8) + TitleChannel(c, 16); }

TEST_F(SampleGame, TheGardenOpensWithItsChapterTitleAndItsSound) {
  ASSERT_TRUE(fs::exists(game / "data/screen/ChapterTitle/sample/layout.csv")) << "the sample title";
  TitleRun run;
  g_title = &run;
  g_titleClock = &clock;
  run.rec.install();
  EXPECT_EQ(RunGame(TitlePass), 0);
  run.rec.uninstall();
  g_title = nullptr;
  ASSERT_TRUE(run.seen) << "the title was shown";
  ASSERT_FALSE(run.before.px.empty());
  ASSERT_FALSE(run.at1200.px.empty());
  ASSERT_FALSE(run.at7000.px.empty());

  // At 1.2 s: the large title's white letters (the top bar of its "T"), the dark band beside
  // them, the scene outside the band as it was but for the bloom's light.
  EXPECT_GT(Brightness(run.at1200.at(180, 280)), 3 * 220) << std::hex << run.at1200.at(180, 280);
  EXPECT_LT(Brightness(run.at1200.at(700, 350)), Brightness(run.before.at(700, 350)) - 60) << "the band";
  int above = Brightness(run.at1200.at(300, 150)), sky = Brightness(run.before.at(300, 150));
  EXPECT_GE(above, sky - 3) << "above the band";
  EXPECT_LE(above, sky + 90) << "above the band";
  // At 7 s: the letters are gone and the band fades out, still darker than the scene.
  EXPECT_LT(Brightness(run.at7000.at(180, 280)), 3 * 160);
  EXPECT_LT(Brightness(run.at7000.at(700, 350)), Brightness(run.before.at(700, 350)) - 20);
  EXPECT_GT(Brightness(run.at7000.at(700, 350)), Brightness(run.at1200.at(700, 350)));

  int sounds = 0;
  for (const std::string& line : run.rec.only({"-> "}))
    sounds += line.find("se src='52'") != std::string::npos;
  EXPECT_EQ(sounds, 1) << "the sound effect 52, once";
}

}  // namespace
