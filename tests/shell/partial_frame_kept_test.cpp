// The sample game's first click wait, headless on the fake clock, with every frame drawn in part
// checked against the same frame drawn whole: while the mark blinks, its frames are drawn in part,
// most of the layer tree is not visited again (the parts of it outside the mark's rectangle are
// taken from the last frame's record), and every such frame is the frame drawn whole.
#include <gtest/gtest.h>

#include <cstdio>

#include "adv/flow/message_flow.h"
#include "main/sample_game_fixture.h"
#include "scene/frame_layer.h"
#include "system/varne_system.h"

namespace {

struct KeptRun {
  FrameLayer* probe = nullptr;
  int waited = 0;
  FrameLayerPartialStats atWait, stats;
};
KeptRun* g_partialFrameKeptRun = nullptr;

void KeptProbe(FrameLayer*, FrameLayerTimer*) {
  KeptRun& r = *g_partialFrameKeptRun;
  if (Timer_GetTime() >= 120000) App_exit();  // a click wait that never comes fails the run
  r.waited = VarneSystem_isWaitingClick() && !FrameLayer_modalTop() ? r.waited + 1 : 0;
  if (r.waited == 30) r.atWait = FrameLayer_partialFrameStats();  // the window's fade is over
  if (r.waited == 150) {
    r.stats = FrameLayer_partialFrameStats();
    App_exit();
  }
}

void KeptPass() {
  if (!g_partialFrameKeptRun->probe) {
    FrameLayer_setPartialFrameCheck(true);
    g_partialFrameKeptRun->probe = SampleGame::FrameProbe(u"KEPTCHECK", 79, KeptProbe);
  }
}

TEST_F(SampleGame, TheBlinkingMarksFramesVisitOnlyWhatTheMarkCovers) {
  KeptRun run;
  g_partialFrameKeptRun = &run;
  RunGame(KeptPass);
  g_partialFrameKeptRun = nullptr;
  const int partial = run.stats.partialFrames - run.atWait.partialFrames;
  const int64_t visits = run.stats.partialVisits - run.atWait.partialVisits;
  const int64_t kept = run.stats.keptVisits - run.atWait.keptVisits;
  EXPECT_GE(partial, 100) << "the mark's frames are drawn in part";
  EXPECT_EQ(run.stats.differingFrames, 0) << "and each is the frame drawn whole";
  EXPECT_EQ(run.stats.checkedFrames, run.stats.partialFrames);
  EXPECT_GT(kept * 2, visits) << kept << " of " << visits << " visits kept";
  std::printf("partial frames %d: %lld of %lld visits kept\n", partial, static_cast<long long>(kept),
              static_cast<long long>(visits));
}

}  // namespace
