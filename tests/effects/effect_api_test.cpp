// The effect API: which tags make an effect, an effect superseded before it ran, an exit out of
// a run, and the keys the layer tree ignores meanwhile.
#include "effects/effects_fixture.h"
#include "platform/exits.h"
#include "platform/win_msg.h"

namespace effects_test {
namespace {

using EffectApiTest = EffectsTest;

// Class words are matched exactly; a tag without a class or that does not parse makes nothing,
// and neither does any tag while the scene is fast-forwarded. The following wait returns at
// once.
TEST_F(EffectApiTest, OnlyATagNamingAClassMakesAnEffect) {
  struct Case {
    const char16_t* tag;
    bool sceneSkip;
    int made;
  } cases[] = {
      {u"<effect class='overlap' time='0.1'>", false, 1},  {u"<effect class='Overlap' time='0.1'>", false, 0},
      {u"<effect time='0.1'>", false, 0},                   {u"<effect class='overlap' time='0.1'", false, 0},
      {u"<effect class='sparkle' time='0.1'>", false, 0},  {u"<effect class='overlap' time='0.1'>", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.tag));
    sceneSkip = c.sceneSkip;
    EXPECT_EQ(Effect_start(c.tag), c.made);
    EXPECT_EQ(FrameLayer_childCount(ScreenEffect()), c.made);
    EXPECT_EQ(bool(ScreenEffect()->flags & FL_VISIBLE), c.made == 1);
    uint32_t before = Clock_now();
    Effect_wait();
    if (!c.made) EXPECT_EQ(Clock_now(), before) << "nothing to run";
    EXPECT_EQ(FrameLayer_childCount(ScreenEffect()), 0);
  }
}

// A transition started before the previous one ran replaces it: the earlier layer stays in the
// tree, hidden, so it draws nothing over the screen once the later one has run.
TEST_F(EffectApiTest, ASecondStartBeforeTheWaitHidesTheFirst) {
  ASSERT_EQ(Effect_start(u"<effect class='overlap' time='0.05'>"), 1);
  FrameLayer* first = EffectLayer();
  SwapCards();
  ASSERT_EQ(Effect_start(u"<effect class='overlap' time='0.05'>"), 1);
  FrameLayer* second = EffectLayer();
  EXPECT_NE(first, second);
  EXPECT_FALSE(first->flags & FL_VISIBLE);
  EXPECT_TRUE(second->flags & FL_VISIBLE);
  ShowOnly(cardA);
  Effect_wait();
  EXPECT_EQ(FrameLayer_childCount(ScreenEffect()), 1) << "the first stays in the tree";
  Shot shot = DrawFrame();
  for (auto [x, y] : {std::pair{10, 10}, {640, 360}, {1200, 700}})
    EXPECT_EQ(shot.at(x, y), CardA(x, y)) << "the screen as it is, without a stale capture";
}

// An exit thrown out of the frame loop (a script's jump back to the main loop) ends the run's
// effect: its layer goes and the running flag is cleared.
TEST_F(EffectApiTest, AnExitOutOfTheRunEndsTheEffect) {
  ASSERT_EQ(Effect_start(u"<effect class='overlap' time='1'>"), 1);
  SwapCards();
  int ticks = 0;
  bool runningSeen = false;
  onTick = [&] {
    runningSeen |= Effect_isRunning();
    if (++ticks == 5) throw ExitToMainLoop{};
  };
  EXPECT_THROW(Effect_wait(), ExitToMainLoop);
  onTick = nullptr;
  EXPECT_TRUE(runningSeen);
  EXPECT_FALSE(Effect_isRunning());
  EXPECT_EQ(FrameLayer_childCount(ScreenEffect()), 0);
  EXPECT_FALSE(ScreenEffect()->flags & FL_VISIBLE);
}

// While a transition runs, key-downs do not reach the focused layer; afterwards they do.
TEST_F(EffectApiTest, KeysAreIgnoredWhileATransitionRuns) {
  ASSERT_EQ(Effect_start(u"<effect class='overlap' time='0.1'>"), 1);
  FrameLayer* effect = EffectLayer();
  int sent = 0;
  onTick = [&] {
    if (!FrameLayer_findTimer(effect, 1)) return;  // the run has begun
    FrameLayer_dispatchWindowMessage(ImageWnd_get(), WM_KEYDOWN, 'A', 0);
    sent++;
  };
  Effect_wait();
  onTick = nullptr;
  EXPECT_GT(sent, 3);
  EXPECT_TRUE(keys.empty());
  FrameLayer_dispatchWindowMessage(ImageWnd_get(), WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(keys, (std::vector<std::string>{"1 65"}));
}

}  // namespace
}  // namespace effects_test
