// The sample game played headless on the fake clock with every frame drawn in part checked
// against the same frame drawn whole (pixel by pixel): the first line's click-wait mark blinking,
// the save screen opened over the game with its transition and closed again, then the story's
// first lines on through their background changes, fades and the scene's shake. Partial frames
// must have been drawn (the mark), and none may differ from its whole frame.
#include <gtest/gtest.h>

#include <cstdio>

#include "adv/flow/message_flow.h"
#include "adv/flow/varne_flows.h"
#include "effects/effects.h"
#include "main/sample_game_fixture.h"
#include "story_walk.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "system/varne_system.h"

namespace {

struct CheckRun : StoryWalk {
  FrameLayer* probe = nullptr;
  FrameLayerPartialStats stats;  // as the last frame left them (the program's end clears them)
};
CheckRun* g_run = nullptr;

// Every frame, also inside the screens' and effects' own loops.
void CheckProbe(FrameLayer*, FrameLayerTimer*) {
  CheckRun& r = *g_run;
  r.stats = FrameLayer_partialFrameStats();
  StoryWalk_step(r, [] {});
}

void CheckPass() {
  if (!g_run->probe) {
    FrameLayer_setPartialFrameCheck(true);
    g_run->probe = SampleGame::FrameProbe(u"PARTIALCHECK", 79, CheckProbe);
  }
}

TEST_F(SampleGame, EveryFrameDrawnInPartIsTheFrameDrawnWhole) {
  CheckRun run;
  g_run = &run;
  RunGame(CheckPass);
  g_run = nullptr;
  const FrameLayerPartialStats& stats = run.stats;
  EXPECT_TRUE(run.screenSeen);
  EXPECT_EQ(run.lines, kStoryWalkLines);
  EXPECT_GE(stats.checkedFrames, 30) << "the blinking mark is drawn in part";
  EXPECT_EQ(stats.checkedFrames, stats.partialFrames);
  EXPECT_EQ(stats.differingFrames, 0) << stats.differingFrames << " of " << stats.checkedFrames;
  EXPECT_GT(stats.wholeFrames, 0);
  std::printf("partial frames %d (checked %d, differing %d), whole frames %d\n", stats.partialFrames,
              stats.checkedFrames, stats.differingFrames, stats.wholeFrames);
}

}  // namespace
