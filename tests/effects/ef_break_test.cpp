// EFFECT_ef's recipes as they show a snapshot of lines, and EFFECT_break's shatter from the
// centre to the corners.
#include "effects/effect_ef.h"
#include "effects/effects_fixture.h"

namespace effects_test {
namespace {

// White lines on black: a column at x = 840 and a row at y = 300.
uint32_t Lines(int x, int y) { return x == 840 || y == 300 ? 0xFFFFFFFF : 0xFF000000; }

// The snapshot of the lines over a black live screen.
class EfTest : public EffectsTest {
protected:
  void SetUp() override {
    EffectsTest::SetUp();
    Paint(cardA, Lines);
    Paint(cardB, Black);
  }
  // The ef recipe's frame at ms after its start.
  Shot EfAt(const char16_t* src, uint32_t ms) {
    ShowOnly(cardA);
    std::u16string tag = u"<effect class='ef' src='" + std::u16string(src) + u"'>";
    EXPECT_EQ(Effect_start(tag.c_str()), 1);
    SwapCards();
    if (ms > 0) RunTo(EffectLayer(), ms);
    Shot shot = DrawFrame();
    Effect_end();
    return shot;
  }
  static int Light(const Shot& shot, int x, int y) { return Channel(shot.at(x, y), 8); }
};

// On 1280 x 720 a sprite offset of 20 units is 24 pixels: the sprites' camera makes the screen
// 600 units tall at depth 0, y growing downwards.
TEST_F(EfTest, TheSpritesCameraMakesTheScreen600UnitsTall) {
  D3DXMATRIX view, projection, both;
  EffectEf_camera(&view, &projection);
  D3DXMatrixMultiply(&both, &view, &projection);
  auto screenY = [&](float y) {
    D3DXVECTOR3 p = {0, y, 0}, out;
    D3DXVec3TransformCoord(&out, &p, &both);
    return (1 - out.y) / 2 * kHeight;
  };
  EXPECT_NEAR(screenY(20) - screenY(0), 24, 0.01);
  EXPECT_NEAR(screenY(-300), 0, 0.01);
  EXPECT_NEAR(screenY(300), kHeight, 0.01);
}

// The recipes as the lines show them: "effect4" carries the snapshot 24 pixels down by a third
// of a second under a half-faded ghost; "EFFECT2" (any case) starts with it 24 pixels up under
// an additive ghost; "effect3" ends with the snapshot in place, opaque; "effect1" shows only
// the fading ghost, grown by about 5 percent half way.
TEST_F(EfTest, TheRecipesMoveScaleAndFadeTheSnapshot) {
  Shot down = EfAt(u"effect4", 333);
  EXPECT_GT(Light(down, 100, 324), 100) << "the row moved 24 pixels down";
  EXPECT_LT(Light(down, 100, 300), 20);

  Shot up = EfAt(u"EFFECT2", 0);
  EXPECT_GT(Light(up, 100, 276), 200) << "the row moved 24 pixels up";
  EXPECT_EQ(Light(up, 100, 300), 0);

  Shot still = EfAt(u"effect3", 990);
  EXPECT_GE(Light(still, 100, 300), 253) << "the snapshot in place";
  EXPECT_GE(Light(still, 840, 500), 253);
  EXPECT_LE(Light(still, 100, 310), 2);

  Shot ghost = EfAt(u"effect1", 500);
  EXPECT_LT(Light(ghost, 840, 500), 20) << "sprite A is not drawn";
  int brightest = 0, at = 0, sum = 0;
  for (int x = 840; x < 870; x++) {
    sum += Light(ghost, x, 500);
    if (Light(ghost, x, 500) > brightest) brightest = Light(ghost, x, 500), at = x;
  }
  EXPECT_NEAR(at, 640 + 200 * 1.05, 2) << "the ghost grown about the centre";
  EXPECT_NEAR(sum, 127 * 1.05, 15) << "the column spread over 1.05 pixels at about half its alpha";
}

using BreakTest = EffectsTest;

// At progress 0 the shatter shows the old frame exactly.
TEST_F(BreakTest, AtProgressZeroTheOldFrameIsShownExactly) {
  ASSERT_EQ(Effect_start(u"<effect class='break' time='2'>"), 1);
  SwapCards();
  Shot shot = DrawFrame();
  int off = 0;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) off += shot.at(x, y) != CardA(x, y);
  EXPECT_EQ(off, 0);
}

// A two-second break: the pieces at the centre are gone after about a second, those at the
// corners start to move at about a second and are gone at about two; a skip ends it with
// every piece gone.
TEST_F(BreakTest, TheShatterSpreadsFromTheCentreToTheCorners) {
  struct Probe {
    uint32_t ms;
    int x, y;
    bool oldExactly;  // else about the new frame
  } probes[] = {{950, 3, 3, true}, {950, 1276, 716, true}, {1100, 640, 360, false}, {1999, 3, 3, false}, {1999, 1276, 3, false}};
  ASSERT_EQ(Effect_start(u"<effect class='break' time='2'>"), 1);
  SwapCards();
  FrameLayer* effect = EffectLayer();
  for (const Probe& p : probes) {
    RunTo(effect, p.ms);
    Shot shot = DrawFrame();
    if (p.oldExactly)
      EXPECT_EQ(shot.at(p.x, p.y), CardA(p.x, p.y)) << p.ms << " ms at " << p.x << "," << p.y;
    else
      EXPECT_LE(ColourDistance(shot.at(p.x, p.y), CardB(p.x, p.y)), 4) << p.ms << " ms at " << p.x << "," << p.y;
  }
  skipping = true;
  Tick(1);
  EXPECT_FALSE(FrameLayer_findTimer(effect, 1));
  Shot shot = DrawFrame();
  for (auto [x, y] : {std::pair{0, 0}, {640, 360}, {900, 100}, {1279, 719}}) EXPECT_EQ(shot.at(x, y), CardB(x, y));
}

}  // namespace
}  // namespace effects_test
