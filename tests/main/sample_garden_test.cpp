// The sample game's garden scene, headless on the fake clock (the story sent there from its
// first click wait): its layer tags make a cherry-petal layer and a sparkle layer in the "front"
// container. At the scene's first click wait, with the sparkles hidden, petals show above the
// message window (pixels differing from the frame with the petal layer hidden) and move (frames
// 1 s apart differ there).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adv/flow/message_flow.h"
#include "adv/stage/ol3d.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/scene_root.h"
#include "adv/flow/varne_flows.h"
#include "common/hang_limit.h"
#include "platform/window/headless.h"
#include "sample_game_fixture.h"
#include "screens/gallery_mode.h"
#include "scene/frame_layer.h"
#include "shell/clock.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

namespace {

struct GardenShot {
  std::vector<uint32_t> px;
  uint32_t width = 0, height = 0;
};

bool GardenLastShot(GardenShot* shot) {
  WndRect dst;
  return Headless_LastFrame(&shot->px, &shot->width, &shot->height, &dst) && !shot->px.empty();
}

// Pixels that differ between two frames in their upper half (above the message window).
size_t DifferingAbove(const GardenShot& a, const GardenShot& b) {
  size_t n = 0;
  for (uint32_t y = 0; y < a.height / 2 && a.px.size() == b.px.size(); ++y)
    for (uint32_t x = 0; x < a.width; ++x) n += (a.px[size_t(y) * a.width + x] & 0xFFFFFF) != (b.px[size_t(y) * a.width + x] & 0xFFFFFF);
  return n;
}

// The effect layer a scenario layer in "front" shows (null while there is none).
FrameLayer* FrontEffect(const char16_t* id) {
  FrameLayer* front = Cutin2_find(u"front");
  SceneLayer* layer = LayerContainer_getLayer(front, LayerContainer_findLayer(front, id));
  return layer && layer->picture ? OL3D_effectLayer(layer->picture, 1) : nullptr;
}

struct GardenRun {
  HangLimit limit;
  int passes = 0;
  int step = 0;
  bool jumped = false;
  uint32_t at = 0;
  std::u16string petalClass, sparkleClass;
  GardenShot before, first, second;
};
GardenRun* g_garden = nullptr;

void GardenPass() {
  GardenRun& r = *g_garden;
  ++r.passes;
  SampleGame::SoundFollowsClock();  // the opening movie before the scene plays to its end
  FrameLayer* petals = FrontEffect(u"petals");
  FrameLayer* sparkle = FrontEffect(u"sparkle");
  if (r.step == 0 && !r.jumped && VarneSystem_isWaitingClick()) {
    // The story goes to the garden scene at once, as a screen starts a label.
    r.jumped = true;
    Scenario_jumpToLabel(u"garden_garden_start");
  } else if (r.step == 0 && petals && sparkle && VarneSystem_isWaitingClick()) {
    r.petalClass = petals->cls->name;
    r.sparkleClass = sparkle->cls->name;
    FrameLayer_SetVisible(sparkle, 0);
    FrameLayer_SetVisible(petals, 0);
    SampleGame::CoarseFrames(false);  // the frames compared come at the display's rate
    r.at = Clock_now();
    r.step = 1;
  } else if (r.step == 0 && VarneSystem_isWaitingClick()) {
    VarneSystem_advanceMessage();
  } else if (r.step == 1 && Clock_now() - r.at >= 100 && GardenLastShot(&r.before)) {
    FrameLayer_SetVisible(petals, 1);
    r.at = Clock_now();
    r.step = 2;
  } else if (r.step == 2 && Clock_now() - r.at >= 100 && GardenLastShot(&r.first)) {
    r.at = Clock_now();
    r.step = 3;
  } else if (r.step == 3 && Clock_now() - r.at >= 1000 && GardenLastShot(&r.second)) {
    r.step = 4;
  }
  if (r.step == 4 || r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

TEST_F(SampleGame, TheGardenScenesLayerTagsLetCherryPetalsFall) {
  ASSERT_TRUE(fs::exists(game / "data/picture/effect/tex/sakura.png")) << "the sample game's effect textures";
  GardenRun run;
  g_garden = &run;
  CoarseFrames(true);  // the way to the scene's first click wait, the opening movie played out
  EXPECT_EQ(RunGame(GardenPass), 0);
  g_garden = nullptr;
  ASSERT_EQ(run.step, 4) << "the garden scene's petals were not reached";
  EXPECT_EQ(run.petalClass, u"effect_sakura");
  EXPECT_EQ(run.sparkleClass, u"effect_kira");
  EXPECT_GT(DifferingAbove(run.before, run.first), 500u) << "petals present";
  EXPECT_GT(DifferingAbove(run.first, run.second), 500u) << "and moving";
}

}  // namespace
