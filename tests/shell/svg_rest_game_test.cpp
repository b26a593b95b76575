// The sample game played headless on the fake clock with the check of resting documents on: every
// clock step that finds its document resting, and would leave its walks out, evaluates it anyway,
// and that evaluation must change no layer. The run: the first line's click-wait mark blinking
// (its frame document rests while the mark's own tween fades it), the save screen opened over the
// game with its transition and closed again, then the story's first lines on through their
// background changes, fades, the scene's shake and the windows' changes of frame.
#include <gtest/gtest.h>

#include <cstdio>

#include "adv/message_flow.h"
#include "adv/varne_flows.h"
#include "effects/effects.h"
#include "main/sample_game_fixture.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "svg/svg_layer.h"
#include "system/varne_system.h"

namespace {

struct RestRun {
  FrameLayer* probe = nullptr;
  int waited = 0, step = 0, lines = 0, screenFrames = 0, markFrames = 0;
  bool screenSeen = false;
  SVGRestStats stats;  // as the last frame left them
  SVGRestStats atScreen;  // when the save screen opened
};
RestRun* g_run = nullptr;

void Key(uint32_t vk) {
  Headless_KeyDown(vk);
  Headless_KeyUp(vk);
}

constexpr int kLines = 5;

void RestProbe(FrameLayer*, FrameLayerTimer*) {
  RestRun& r = *g_run;
  r.stats = SVGLayer_restStats();
  if (Timer_GetTime() >= 120000) App_exit();  // a step that never comes fails the run
  r.waited = VarneSystem_isWaitingClick() && !FrameLayer_modalTop() ? r.waited + 1 : 0;
  switch (r.step) {
    case 0:  // the first line: its mark blinks for a while, then S opens the save screen
      if (r.waited >= 60) {
        r.atScreen = r.stats;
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

void RestPass() {
  if (!g_run->probe) {
    SVGLayer_setRestCheck(true);
    g_run->probe = SampleGame::FrameProbe(u"RESTCHECK", 79, RestProbe);
  }
}

TEST_F(SampleGame, ADocumentLeftUnevaluatedWhileItRestsWouldHaveChangedNothing) {
  RestRun run;
  g_run = &run;
  RunGame(RestPass);
  g_run = nullptr;
  EXPECT_TRUE(run.screenSeen);
  EXPECT_EQ(run.lines, kLines);
  EXPECT_GE(run.atScreen.rests, 60) << "the frame document rests while its mark blinks";
  EXPECT_GT(run.stats.rests, run.atScreen.rests);
  EXPECT_EQ(run.stats.wrong, 0) << run.stats.wrong << " of " << run.stats.rests;
  std::printf("resting steps %d (wrong %d)\n", run.stats.rests, run.stats.wrong);
}

}  // namespace
