// What the transition classes share and where they differ: how long each runs, EFFECT_wipe's
// drawer, EFFECT_shade's blur step.
#include "effects/effects_fixture.h"

namespace effects_test {
namespace {

using TransitionClassesTest = EffectsTest;

// A run's length: the tag's time (1 second when it has none, 0 when it is no clock value); 0
// while the user switched effects off, unless the tag's type is "system" (break and ef do not
// heed the switch); a wipe's own "time" is not the run's; an ef recipe lasts one second, ending
// on the tick after its completion tween; a skip ends any run at the next tick.
TEST_F(TransitionClassesTest, EachClassRunsForItsTime) {
  struct Case {
    const char16_t* tag;
    bool effectsOff, skip;
    uint32_t ms;
    uint32_t lag = 0;  // ticks after ms the timer still lives
  } cases[] = {
      {u"<effect class='overlap' type='system' time='300ms'>", true, false, 300},
      {u"<effect class='overlap' type='SYSTEM' time='0:00.3'>", true, false, 300},
      {u"<effect class='overlap' time='300ms'>", true, false, 0},
      {u"<effect class='overlap' time='0.3'>", false, false, 300},
      {u"<effect class='overlap' time='abc'>", false, false, 0},
      {u"<effect class='overlap' type='system'>", false, false, 1000},
      {u"<effect class='overlap' type='system' time='1'>", false, true, 0},
      {u"<effect class='wipe' wipe='type1?count=8&rotate=45' time='1.5'>", false, false, 1500},
      {u"<effect class='wipe' wipe='type1?time=5' time='0.2'>", false, false, 200},
      {u"<effect class='wipe' time='0.3'>", true, false, 0},
      {u"<effect class='shade' time='0.3'>", true, false, 0},
      {u"<effect class='shade' type='system' time='0.3'>", true, false, 300},
      {u"<effect class='break' time='0.3'>", true, false, 300},
      {u"<effect class='break'>", false, false, 1000},
      {u"<effect class='break' time='2'>", false, true, 0},
      {u"<effect class='ef' src='effect1' time='0.1'>", true, false, 1000, 1},
      {u"<effect class='ef' src='EFFECT2'>", false, false, 1000, 1},
      {u"<effect class='ef' src='effect9'>", false, false, 0},
      {u"<effect class='ef' src='effect3'>", false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.tag));
    Config_setCGEffectSkip(c.effectsOff);
    skipping = c.skip;
    ASSERT_EQ(Effect_start(c.tag), 1);
    FrameLayer* effect = EffectLayer();
    FrameLayer_setTimer(effect, 1);
    if (c.ms > 0) {
      RunTo(effect, c.ms - 1);
      EXPECT_TRUE(FrameLayer_findTimer(effect, 1)) << "running 1 ms before its end";
      RunTo(effect, c.ms);
    }
    for (uint32_t i = 0; i < c.lag; i++) {
      EXPECT_TRUE(FrameLayer_findTimer(effect, 1));
      Tick(1);
    }
    if (c.ms == 0) Tick(1);
    EXPECT_FALSE(FrameLayer_findTimer(effect, 1));
    Effect_end();
  }
}

// Without a "wipe", EFFECT_wipe cross-fades: half way the old frame is drawn at alpha 127.
TEST_F(TransitionClassesTest, AWipeWithoutADrawerNameCrossFades) {
  ASSERT_EQ(Effect_start(u"<effect class='wipe' time='1'>"), 1);
  SwapCards();
  RunTo(EffectLayer(), 500);
  Shot shot = DrawFrame();
  for (auto [x, y] : {std::pair{5, 5}, {640, 360}, {1270, 700}})
    EXPECT_LE(ColourDistance(shot.at(x, y), Mix(CardA(x, y), CardB(x, y), 127 / 255.0)), 1);
}

uint32_t Dot(int x, int y) { return x == 640 && y == 360 ? 0xFFFFFFFF : 0xFF000000; }

// The test cards painted as a white point on black, and black.
class ShadeTest : public EffectsTest {
protected:
  void SetUp() override {
    EffectsTest::SetUp();
    Paint(cardA, Dot);
    Paint(cardB, Black);
  }
  // A shade of the point over black, so long that its alpha stays 254 meanwhile.
  FrameLayer* StartShade() {
    ShowOnly(cardA);
    EXPECT_EQ(Effect_start(u"<effect class='shade' type='system' time='1000'>"), 1);
    SwapCards();
    FrameLayer* effect = EffectLayer();
    FrameLayer_setTimer(effect, 1);
    return effect;
  }
};

// One blur step spreads a white pixel into four 2 x 2 boxes on its diagonals: the main
// diagonal's two weighted 191/255 between them, the other two 64/255.
TEST_F(ShadeTest, OneStepSpreadsAPointIntoFourDiagonalBoxes) {
  StartShade();
  Tick(1);
  Shot shot = DrawFrame();
  auto expected = [](int dx, int dy) {
    double box = 255.0 / 4 * 254 / 255;  // a quarter of the point, drawn at alpha 254
    bool right = dx == 1 || dx == 2, left = dx == -1 || dx == -2, down = dy == 1 || dy == 2, up = dy == -1 || dy == -2;
    if (right && down) return box * 128 / 255 * 191 / 255;
    if (left && up) return box * 127 / 255 * 191 / 255;
    if (left && down) return box * 128 / 255 * 64 / 255;
    if (right && up) return box * 127 / 255 * 64 / 255;
    return 0.0;
  };
  for (int dy = -4; dy <= 4; dy++)
    for (int dx = -4; dx <= 4; dx++)
      EXPECT_NEAR(Channel(shot.at(640 + dx, 360 + dy), 8), expected(dx, dy), 2) << "at " << dx << "," << dy;
}

// The blur compounds once per drawn frame, however many timer ticks come between frames.
TEST_F(ShadeTest, TheBlurStepsOncePerDrawnFrame) {
  auto spread = [](const Shot& shot) {  // the light pixels around the point
    int n = 0;
    for (int dy = -8; dy <= 8; dy++)
      for (int dx = -8; dx <= 8; dx++) n += Channel(shot.at(640 + dx, 360 + dy), 8) > 0;
    return n;
  };
  StartShade();
  Shot oneTick[3];
  for (Shot& shot : oneTick) {
    Tick(16);
    shot = DrawFrame();
  }
  Effect_end();
  StartShade();
  Shot threeTicks;
  for (int frame = 0; frame < 3; frame++) {
    for (uint32_t ms : {5u, 5u, 6u}) Tick(ms);
    threeTicks = DrawFrame();
  }
  EXPECT_EQ(threeTicks.px, oneTick[2].px);
  EXPECT_LT(spread(oneTick[0]), spread(oneTick[1]));
  EXPECT_LT(spread(oneTick[1]), spread(oneTick[2]));
}

// The blurred old frame fades out linearly: half way it is drawn at alpha 127.
TEST_F(TransitionClassesTest, TheShadeFadesOutLinearly) {
  ASSERT_EQ(Effect_start(u"<effect class='shade' time='0.2'>"), 1);
  SwapCards();
  FrameLayer* effect = EffectLayer();
  for (uint32_t ms : {50u, 100u, 150u}) {
    RunTo(effect, ms);
    Shot shot = DrawFrame();
    double w = std::floor((1 - ms / 200.0) * 255) / 255;
    for (auto [x, y] : {std::pair{96, 96}, {672, 352}}) {  // inside a square of card A's chequers
      EXPECT_LE(ColourDistance(shot.at(x, y), Mix(CardA(x, y), CardB(x, y), w)), 2) << ms << " ms at " << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace effects_test
