// Showing and hiding the message window: the 0.3 s fades with their modal wait, the immediate
// paths (skipping, animation off), the name window going with the window, a skip ending the
// wait, and the scene root's front container following the hide amount.
#include <gtest/gtest.h>

#include "adv/message/message_window.h"
#include "adv/message/scene_root.h"
#include "message_fixture.h"
#include "anim/tweener.h"
#include "scene/frame_layer.h"
#include "system/config.h"

namespace {

// Shows and hides the message window on the fixture's clock and checks both the resulting alpha
// and how much time the call itself used up. Showing blocks until its fade is over, so clock
// differences tell a real wait from an immediate change. The tweens have to be set up before a
// test shows the window, since without them it stays at alpha 0.
class MessageWindowTest : public MessageSceneTest {
protected:
  void SetUp() override {
    MessageSceneTest::SetUp();
    MessageWindow_initTweens();
  }
};

TEST_F(MessageWindowTest, ShowingFadesInOverTheWaitAndEnablesTheWindow) {
  uint32_t start = clock->now();
  MessageWindow_setShown(1);
  // The call returns only after the 300 ms fade; the upper bound leaves 100 ms for the steps in
  // which the wait advances the clock.
  EXPECT_GE(clock->now() - start, 300u);
  EXPECT_LT(clock->now() - start, 400u);
  EXPECT_FLOAT_EQ(MessageWindow_getAlpha(), 1.0f);
  EXPECT_TRUE(MessageWindow_isShown());
  EXPECT_TRUE(Cutin2_getMessage()->flags & FL_ENABLED);

  // Shown again: nothing happens, no wait.
  start = clock->now();
  MessageWindow_setShown(1);
  EXPECT_EQ(clock->now(), start);

  MessageWindow_hide();
  EXPECT_FLOAT_EQ(MessageWindow_getAlpha(), 0.0f);
  EXPECT_FALSE(Cutin2_getMessage()->flags & FL_ENABLED);
}

TEST_F(MessageWindowTest, TheNameGoesWithTheWindowAndHidingAHiddenWindowStillHidesIt) {
  MessageWindow_setShown(1);
  MessageWindow_setNameShown(1);
  runFor(400);
  EXPECT_FLOAT_EQ(MessageWindow_getNameAlpha(), 1.0f);
  MessageWindow_hide();
  runFor(400);
  EXPECT_FLOAT_EQ(MessageWindow_getNameAlpha(), 0.0f);

  MessageWindow_setNameShown(1);  // a name shown while the window stays hidden
  runFor(400);
  // The window is already hidden here, yet the call must not return early as a repeated show does,
  // or the name would stay on screen alone.
  MessageWindow_hide();
  runFor(400);
  EXPECT_FLOAT_EQ(MessageWindow_getNameAlpha(), 0.0f);
}

TEST_F(MessageWindowTest, SkippingOrAnimationOffChangesTheAlphaAtOnce) {
  struct Case {
    const char* what;
    // Each case has one cause alone: skipping with animation still on, then animation off without
    // a skip.
    bool skipping;
    bool animation;
  } cases[] = {{"skipping", true, true}, {"animation off", false, false}};
  for (const Case& c : cases) {
    MessageWindow_initTweens();
    skipFrom(c.skipping ? clock->now() : 0);
    Config_setShowAnimation(c.animation);
    uint32_t start = clock->now();
    MessageWindow_setShown(1);
    EXPECT_EQ(clock->now(), start) << c.what;
    EXPECT_FLOAT_EQ(MessageWindow_getAlpha(), 1.0f) << c.what;
    MessageWindow_setShown(0);
    EXPECT_FLOAT_EQ(MessageWindow_getAlpha(), 0.0f) << c.what;
  }
}

TEST_F(MessageWindowTest, ASkipStartedDuringTheFadeEndsTheWait) {
  uint32_t start = clock->now();
  // The skip begins 100 ms into the 300 ms fade, so a wait that ends before 200 ms was cut short
  // by it.
  skipFrom(start + 100);
  MessageWindow_setShown(1);
  EXPECT_GE(clock->now() - start, 100u);
  EXPECT_LT(clock->now() - start, 200u);
  EXPECT_TRUE(MessageWindow_isShown());
}

TEST_F(MessageWindowTest, WithoutItsMapsTheWindowNeitherWaitsNorFails) {
  MessageWindow_freeTweens();
  uint32_t start = clock->now();
  MessageWindow_setShown(1);
  EXPECT_EQ(clock->now(), start);
  EXPECT_FLOAT_EQ(MessageWindow_getAlpha(), 0.0f);
}

TEST_F(MessageWindowTest, TheFrontContainerSlidesAndFadesWithTheHideAmount) {
  FrameLayer* front = Cutin2_find(u"front");
  ASSERT_NE(front, nullptr);
  const struct {
    float hide;
    float shift;
    float alpha;
  } cases[] = {{1.0f, 100.0f, 0.0f}, {0.5f, 50.0f, 0.5f}, {0.0f, 0.0f, 1.0f}};
  // The shift is 100 times the hide amount and the alpha is 1 minus it: 0.5 gives 50 and 0.5.
  for (const auto& c : cases) {
    MessageWindow_setHideAmount(c.hide);
    runFor(20);
    EXPECT_FLOAT_EQ(front->matrix._42, c.shift) << c.hide;
    EXPECT_FLOAT_EQ(front->alpha, c.alpha) << c.hide;
  }
}

}  // namespace
