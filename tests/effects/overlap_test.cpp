// EFFECT_overlap and the transition run it shares: the cross-fade's alpha against time, the
// mask dissolve's weights, and how long a run lasts with skipping, the user's switch and the
// tag's time.
#include "effects/effects_fixture.h"

namespace effects_test {
namespace {

using OverlapTest = EffectsTest;

// The shot's pixel against w x card A + (1 - w) x card B, within tolerance.
testing::AssertionResult Blended(const Shot& shot, int x, int y, double w, int tolerance) {
  uint32_t want = Mix(CardA(x, y), CardB(x, y), w), got = shot.at(x, y);
  if (ColourDistance(got, want) <= tolerance) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "at " << x << "," << y << std::hex << " got " << got << ", want " << want
                                     << " (old weight " << std::dec << w << ")";
}

TEST_F(OverlapTest, TheCrossFadeIsHalfWayAtHalfTime) {
  ASSERT_EQ(Effect_start(u"<effect class='overlap' type='system' time='1'>"), 1);
  SwapCards();
  RunTo(EffectLayer(), 500);
  Shot shot = DrawFrame();
  for (auto [x, y] : {std::pair{0, 0}, {640, 360}, {1279, 719}, {100, 600}})
    EXPECT_TRUE(Blended(shot, x, y, 127 / 255.0, 1));
}

// The mask's grey m sets when a point changes: the old frame's weight is clamp(2 - 2p - m).
// Black points change in the second half of the run, white ones in the first; a mask that
// names no picture gives the plain cross-fade.
TEST_F(OverlapTest, TheMaskDecidesWhenEachPointChanges) {
  WriteMask("bands", [](int x, int) { return x < 400 ? 0 : x < 800 ? 128 : 255; });
  for (float p : {0.25f, 0.5f, 0.75f}) {
    SCOPED_TRACE(p);
    ASSERT_EQ(Effect_start(u"<effect class='overlap' mask='bands' type='system' time='1'>"), 1);
    SwapCards();
    RunTo(EffectLayer(), uint32_t(p * 1000));
    Shot shot = DrawFrame();
    for (auto [x, m] : {std::pair{200, 0.0}, {600, 128 / 255.0}, {1000, 1.0}})
      EXPECT_TRUE(Blended(shot, x, 300, std::clamp(2 - 2 * p - m, 0.0, 1.0), 2));
    Effect_end();
    ShowOnly(cardA);
  }
  ASSERT_EQ(Effect_start(u"<effect class='overlap' mask='nowhere' type='system' time='1'>"), 1);
  SwapCards();
  RunTo(EffectLayer(), 500);
  EXPECT_TRUE(Blended(DrawFrame(), 600, 300, 127 / 255.0, 1));
}

// Effect_wait runs the transition in the frame loop to its end, then deletes it; a skip ends it
// on the new frame.
TEST_F(OverlapTest, EffectWaitRunsTheTransitionInTheFrameLoop) {
  for (bool skip : {false, true}) {
    SCOPED_TRACE(skip);
    skipping = skip;
    ShowOnly(cardA);
    ASSERT_EQ(Effect_start(u"<effect class='overlap' time='0.1'>"), 1);
    SwapCards();
    std::vector<int> blues;  // the centre's blue in each frame of the run
    onFrame = [&] { blues.push_back(Channel(BackBuffer().at(640, 360), 0)); };
    uint32_t start = Clock_now();
    EXPECT_FALSE(Effect_isRunning());
    Effect_wait();
    uint32_t took = Clock_now() - start;
    onFrame = nullptr;
    EXPECT_EQ(FrameLayer_childCount(ScreenEffect()), 0) << "the effect is deleted at the end";
    EXPECT_FALSE(ScreenEffect()->flags & FL_VISIBLE);
    EXPECT_FALSE(Effect_isRunning());
    ASSERT_FALSE(blues.empty());
    int oldBlue = Channel(CardA(640, 360), 0), newBlue = Channel(CardB(640, 360), 0);
    if (skip) {
      EXPECT_LE(took, 17u);
      EXPECT_EQ(blues.back(), newBlue);
    } else {
      EXPECT_GE(took, 100u);
      EXPECT_LE(took, 117u) << "ends on the frame after its time";
      EXPECT_GE(blues.size(), 6u);
      EXPECT_NEAR(blues.front(), oldBlue, 12) << "the first frame shows about the old picture";
      EXPECT_TRUE(std::is_sorted(blues.begin(), blues.end(), std::greater<int>()))
          << "the old blue " << oldBlue << " fades to the new " << newBlue;
    }
  }
}

// A run of no time ends at its first tick: the frame drawn with that tick already shows the new
// picture (no capture of the old one is made).
TEST_F(OverlapTest, ARunOfNoTimeShowsOnlyTheNewPicture) {
  ShowOnly(cardA);
  ASSERT_EQ(Effect_start(u"<effect class='overlap' type='system' time='0'>"), 1);
  SwapCards();
  std::vector<uint32_t> centres;
  onFrame = [&] { centres.push_back(BackBuffer().at(640, 360)); };
  Effect_wait();
  onFrame = nullptr;
  EXPECT_EQ(FrameLayer_childCount(ScreenEffect()), 0);
  ASSERT_FALSE(centres.empty()) << "the run's tick comes with a drawn frame";
  for (uint32_t centre : centres) EXPECT_EQ(centre, CardB(640, 360));
}

}  // namespace
}  // namespace effects_test
