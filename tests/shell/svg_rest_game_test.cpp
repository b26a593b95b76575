// The sample game played headless on the fake clock with the check of resting documents on: every
// clock step that finds its document resting, and would leave its walks out, evaluates it anyway,
// and that evaluation must change no layer. The run: the first line's click-wait mark blinking
// (its frame document rests while the mark's own tween fades it), the save screen opened over the
// game with its transition and closed again, then the story's first lines on through their
// background changes, fades, the scene's shake and the windows' changes of frame.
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
#include "svg/svg_layer.h"
#include "system/varne_system.h"

namespace {

struct SvgRestGameRestRun : StoryWalk {
  FrameLayer* probe = nullptr;
  SVGRestStats stats;  // as the last frame left them
  SVGRestStats atScreen;  // when the save screen opened
};
SvgRestGameRestRun* g_svgRestGameRun = nullptr;

void RestProbe(FrameLayer*, FrameLayerTimer*) {
  SvgRestGameRestRun& r = *g_svgRestGameRun;
  r.stats = SVGLayer_restStats();
  StoryWalk_step(r, [&r] { r.atScreen = r.stats; });
}

void SvgRestGameRestPass() {
  if (!g_svgRestGameRun->probe) {
    SVGLayer_setRestCheck(true);
    g_svgRestGameRun->probe = SampleGame::FrameProbe(u"RESTCHECK", 79, RestProbe);
  }
}

TEST_F(SampleGame, ADocumentLeftUnevaluatedWhileItRestsWouldHaveChangedNothing) {
  SvgRestGameRestRun run;
  g_svgRestGameRun = &run;
  RunGame(SvgRestGameRestPass);
  g_svgRestGameRun = nullptr;
  EXPECT_TRUE(run.screenSeen);
  EXPECT_EQ(run.lines, kStoryWalkLines);
  EXPECT_GE(run.atScreen.rests, 60) << "the frame document rests while its mark blinks";
  EXPECT_GT(run.stats.rests, run.atScreen.rests);
  EXPECT_EQ(run.stats.wrong, 0) << run.stats.wrong << " of " << run.stats.rests;
  std::printf("resting steps %d (wrong %d)\n", run.stats.rests, run.stats.wrong);
}

}  // namespace
