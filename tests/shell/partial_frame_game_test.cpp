// The sample game played headless on the fake clock with every frame drawn in part checked
// against the same frame drawn whole (pixel by pixel): the first line's click-wait mark blinking,
// the save screen opened over the game with its transition and closed again, then the story's
// first lines on through their background changes, fades and the scene's shake. Partial frames
// must have been drawn (the mark), and none may differ from its whole frame.
#include <gtest/gtest.h>

#include <cstdio>

#include "adv/message_flow.h"
#include "adv/varne_flows.h"
#include "effects/effects.h"
#include "main/sample_game_fixture.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "system/varne_system.h"

namespace {

struct CheckRun {
  FrameLayer* probe = nullptr;
  int waited = 0, step = 0, lines = 0, screenFrames = 0;
  bool screenSeen = false;
  FrameLayerPartialStats stats;  // as the last frame left them (the program's end clears them)
};
CheckRun* g_run = nullptr;

void Key(uint32_t vk) {
  Headless_KeyDown(vk);
  Headless_KeyUp(vk);
}

constexpr int kLines = 5;  // click waits passed before the run ends (the story then asks a question)

// Every frame, also inside the screens' and effects' own loops.
void CheckProbe(FrameLayer*, FrameLayerTimer*) {
  CheckRun& r = *g_run;
  r.stats = FrameLayer_partialFrameStats();
  if (Timer_GetTime() >= 120000) App_exit();  // a step that never comes fails the run
  r.waited = VarneSystem_isWaitingClick() && !FrameLayer_modalTop() ? r.waited + 1 : 0;
  switch (r.step) {
    case 0:  // the first line: its mark blinks for a while, then S opens the save screen
      if (r.waited >= 60) {
        Key('S');
        ++r.step;
      }
      break;
    case 1:  // the screen over the game, its opening over: Escape closes it
      if (FrameLayer_modalTop() && !Effect_isRunning()) {
        r.screenSeen = true;
        if (++r.screenFrames == 30) {
          Key(VK_ESCAPE);
          ++r.step;
        }
      }
      break;
    default:  // the story on, a line after each click wait has stood a little
      if (r.waited >= 20) {
        r.waited = 0;
        if (++r.lines == kLines) App_exit();
        VarneSystem_advanceMessage();
      }
      break;
  }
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
  EXPECT_EQ(run.lines, kLines);
  EXPECT_GE(stats.checkedFrames, 30) << "the blinking mark is drawn in part";
  EXPECT_EQ(stats.checkedFrames, stats.partialFrames);
  EXPECT_EQ(stats.differingFrames, 0) << stats.differingFrames << " of " << stats.checkedFrames;
  EXPECT_GT(stats.wholeFrames, 0);
  std::printf("partial frames %d (checked %d, differing %d), whole frames %d\n", stats.partialFrames,
              stats.checkedFrames, stats.differingFrames, stats.wholeFrames);
}

}  // namespace
