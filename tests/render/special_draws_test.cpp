// The special draws over textures: outlined and slanted glyphs, nine-patches, the wave, the
// grid distortion and the rule transitions, checked on the back buffer's pixels.
#include <cmath>
#include <cstdlib>

#include "render/special_draws.h"
#include "render_fixture.h"

namespace {

// Draws small generated textures through the special draw calls and reads the back buffer to see
// where each colour landed. The fixture resets the render states and clears to opaque black before
// a test, so a pixel that reads 0 was left alone by the draw. Expected pixels are fixed colours, a
// blend formula worked out in the test, or a plain Render_drawImage of the same picture on a
// freshly cleared target. Draws also depend on state set beforehand, such as the tint, the clip
// rectangle or the vertex layout, so the order of the calls in a test matters.
uint32_t Grey(int v) { return 0xFF000000u | static_cast<uint32_t>(v) * 0x010101u; }
int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 255); }
// Compares the red, green and blue bytes one by one; alpha is ignored, because Grey sets it to 255
// while Pixel returns colour without it.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int sh = 0; sh < 24; sh += 8)
    if (std::abs(Channel(a, sh) - Channel(b, sh)) > tolerance) return false;
  return true;
}

class SpecialDraws : public RenderTest {
protected:
  // The base set-up has to run first, since the state and clear calls need the device it prepares.
  void SetUp() override {
    RenderTest::SetUp();
    Render_setDefaultStates();
    Render_clearTarget(0xFF000000);
  }
  // A 16 x 16 white glyph.
  IDirect3DTexture9* Glyph() { return MakeTexture(16, 16, [](int, int) { return 0xFFFFFFFFu; }); }
  int CountColour(uint32_t colour) {
    int n = 0;
    for (int y = 0; y < h_; y++)
      for (int x = 0; x < w_; x++) n += Pixel(x, y) == (colour & 0xFFFFFF);
    return n;
  }
};

// The return value counts the glyph copies drawn. Style 0x101 gives 6 like style 1, so that higher
// bit does not change the number of copies.
TEST_F(SpecialDraws, OutlineCopiesFollowTheStyle) {
  IDirect3DTexture9* glyph = Glyph();
  RectF dst{20, 20, 36, 36}, src{0, 0, 16, 16};
  struct Case {
    uint32_t style;
    int quads;
  } cases[] = {{0, 9}, {1, 6}, {3, 6}, {2, 3}, {15, 3}, {0x101, 6}};
  for (const Case& c : cases)
    EXPECT_EQ(Render_drawTextImage(&dst, &src, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF0000FF, glyph, c.style), c.quads)
        << c.style;
  glyph->Release();
}

// With dst at 20..36 the glyph covers pixels 21..36, and the outline copies reach one pixel
// further on either side, to 20 and 37. Row 36 lies 15/16 of the way down the gradient, so green
// is about 239 and red about 16, inside the limits of 220 and 30.
TEST_F(SpecialDraws, TheGlyphLiesOneUnitInWithItsOutlineAroundAndItsGradient) {
  IDirect3DTexture9* glyph = Glyph();
  RectF dst{20, 20, 36, 36}, src{0, 0, 16, 16};
  Render_drawTextImage(&dst, &src, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, glyph, 0);
  EXPECT_EQ(Pixel(21, 21), 0xFF0000u);  // the glyph's top row: the top colour
  uint32_t bottomRow = Pixel(21, 36);  // its bottom row: nearly the bottom colour
  EXPECT_GT(Channel(bottomRow, 8), 220);
  EXPECT_LT(Channel(bottomRow, 16), 30);
  EXPECT_EQ(Pixel(20, 28), 0x0000FFu);  // left of the glyph: the outline
  EXPECT_EQ(Pixel(37, 28), 0x0000FFu);  // right of it
  EXPECT_EQ(Pixel(19, 28), 0u);         // beyond the outline: untouched
  glyph->Release();
}

TEST_F(SpecialDraws, EachCopyIsClippedOnItsOwn) {
  IDirect3DTexture9* glyph = Glyph();
  // The copies start at x 20, 21 and 22. A right edge of 21.5 leaves the middle ones half a unit,
  // enough to cover pixel column 21.
  RectF clip{0, 0, 21.5f, 100};
  Render_setClipRect(&clip);
  RectF dst{20, 20, 36, 36}, src{0, 0, 16, 16};
  // The left-side copies and, cut to a sliver, the middle ones survive; the right-side copies
  // begin right of the clip and are dropped.
  int quads = Render_drawTextImage(&dst, &src, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF0000FF, glyph, 0);
  // Lifted before the checks, because a failing ASSERT returns from the test at once and would
  // leave the clip set.
  Render_setClipRect(nullptr);
  EXPECT_EQ(quads, 6);
  for (int y = 0; y < h_; y++)
    for (int x = 22; x < w_; x++) ASSERT_EQ(Pixel(x, y), 0u) << x << "," << y;
  EXPECT_EQ(Pixel(21, 28), 0xFFFFFFu);  // the glyph's visible column
  EXPECT_EQ(Pixel(20, 28), 0x0000FFu);
  glyph->Release();
}

TEST_F(SpecialDraws, TheSlantKeepsTheBottomEdgeAndLeansTheTopRight) {
  IDirect3DTexture9* glyph = Glyph();
  RectF dst{40, 20, 56, 36}, src{0, 0, 16, 16};
  // All three colours are white, so the scan below finds the edge of whatever was drawn without
  // telling glyph from outline.
  Render_drawTextImage(&dst, &src, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, glyph, 2 | TEXT_STYLE_SLANT);
  // Returns the first lit column of a row, or -1 when the row is empty.
  auto leftmost = [&](int y) {
    for (int x = 0; x < w_; x++)
      if (Pixel(x, y)) return x;
    return -1;
  };
  EXPECT_EQ(leftmost(36), 41);  // the bottom row stays where the upright glyph's is
  // tan 15 degrees x 15 rows is about 4.0; the limit of 3 leaves room for rounding to whole
  // pixels.
  EXPECT_GE(leftmost(21) - leftmost(36), 3);  // 15 degrees over 15 rows: about 4 right
  glyph->Release();
}

TEST_F(SpecialDraws, NinePatchStretchesTheCentreAndKeepsTheCorners) {
  // A 12 x 12 source: 4-unit red corners, blue edges, a green centre.
  IDirect3DTexture9* t = MakeTexture(12, 12, [](int x, int y) {
    // Both flags set means a corner, exactly one an edge, neither the centre.
    bool ex = x < 4 || x >= 8, ey = y < 4 || y >= 8;
    return ex && ey ? 0xFFFF0000u : (ex || ey) ? 0xFF0000FFu : 0xFF00FF00u;
  });
  Render_setTintBlend(0xFFFFFFFF);
  RectF dst{10, 10, 60, 40}, src{0, 0, 12, 12}, centre{4, 4, 8, 8};
  // The count is two per patch: 18 for nine patches, and 16 below when the last argument leaves
  // out the centre. The corners keep their 4 units, so the bottom-right one covers 56..60 by
  // 36..40 and holds the probe at 58,38.
  EXPECT_EQ(Render_drawNinePatch(t, &dst, &src, &centre, false), 18);
  EXPECT_EQ(Pixel(11, 11), 0xFF0000u);
  EXPECT_EQ(Pixel(58, 38), 0xFF0000u);
  EXPECT_EQ(Pixel(30, 11), 0x0000FFu);
  EXPECT_EQ(Pixel(30, 25), 0x00FF00u);
  // Without this clear the green centre of the first draw would still be there and hide whether
  // the second one skipped it.
  Render_clearTarget(0xFF000000);
  EXPECT_EQ(Render_drawNinePatch(t, &dst, &src, &centre, true), 16);
  EXPECT_EQ(Pixel(30, 25), 0u);
  t->Release();
}

TEST_F(SpecialDraws, WaveStripsFollowTheHeightAndAZeroWavelengthDrawsThePlainPicture) {
  // Neighbouring texels differ by 13 across and 7 down, so a picture shifted by one pixel would
  // exceed the tolerance of 2.
  IDirect3DTexture9* t = MakeTexture(16, 16, [](int x, int y) { return Grey((x * 13 + y * 7) & 255); });
  Render_setTintBlend(0xFFFFFFFF);
  RectF tall{0, 0, 16, 400}, low{0, 0, 16, 40}, src{0, 0, 16, 16};
  // The strip count is not proportional to the height: 400 units give 50 strips, one per 8 units,
  // while 40 units give 11 rather than 5.
  EXPECT_EQ(Render_drawWave(&tall, &src, t, 0xFFFFFFFF, 4, 30, 0), 50);
  EXPECT_EQ(Render_drawWave(&low, &src, t, 0xFFFFFFFF, 4, 30, 0), 11);
  Render_clearTarget(0xFF000000);
  RectF dst{10, 10, 26, 26};
  Render_drawWave(&dst, &src, t, 0xFFFFFFFF, 5, 0, 1);  // no non-finite vertex
  std::vector<uint32_t> wave;
  for (int y = 10; y < 26; y++)
    for (int x = 10; x < 26; x++) wave.push_back(Pixel(x, y));
  Render_clearTarget(0xFF000000);
  Render_drawImage(&dst, &src, t, 0xFFFFFFFF);
  // Walks the saved pixels in the same row-by-row order in which they were pushed.
  size_t i = 0;
  for (int y = 10; y < 26; y++)
    for (int x = 10; x < 26; x++) EXPECT_TRUE(Near(wave[i++], Pixel(x, y), 2)) << x << "," << y;
  t->Release();
}

TEST_F(SpecialDraws, TheZeroDistortionGridEqualsAPlainQuad) {
  // The largest value is 31 x 5 + 31 x 3 = 248, so the ramp never wraps and stays smooth when it
  // is magnified to twice its size.
  IDirect3DTexture9* t = MakeTexture(32, 32, [](int x, int y) { return Grey((x * 5 + y * 3) & 255); });
  Render_setTintBlend(0xFFFFFFFF);
  RectF dst{8, 8, 72, 72}, src{0, 0, 32, 32};
  Render_setFVF(FVF_COLOUR_TEX);
  Render_drawDistorted(&dst, &src, t, 0xFFFFFFFF, 0.3f, -1.7f);
  std::vector<uint32_t> grid;
  for (int y = 8; y < 72; y++)
    for (int x = 8; x < 72; x++) grid.push_back(Pixel(x, y));
  Render_clearTarget(0xFF000000);
  Render_drawImage(&dst, &src, t, 0xFFFFFFFF);
  size_t i = 0;
  for (int y = 8; y < 72; y++)
    for (int x = 8; x < 72; x++) EXPECT_TRUE(Near(grid[i++], Pixel(x, y), 2)) << x << "," << y;
  // Start at 1 so that a zero afterwards proves the lookup wrote both outputs.
  float dx = 1, dy = 1;
  Distort_lookup(-3.25f, 17.5f, &dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  t->Release();
}

TEST_F(SpecialDraws, RuleWipesAreExactAtTheEndsAndWeightedByTheRuleBetween) {
  // Target grey 40, new image grey 200; the rule a horizontal ramp 0..255.
  IDirect3DTexture9* image = MakeTexture(64, 36, [](int, int) { return Grey(200); });
  // 63 x 255 / 63 = 255, so the ramp reaches both ends of the weight range. It does not vary with
  // y, which is why probing a single row is enough.
  IDirect3DTexture9* rule = MakeTexture(64, 36, [](int x, int) { return Grey(x * 255 / 63); });
  RectF rect{0, 0, 64, 36};
  struct Case {
    float progress;
    bool blend;
  } cases[] = {{0, false}, {1, false}, {0.5f, false}, {0, true}, {1, true}, {0.5f, true}};
  for (const Case& c : cases) {
    // Refilled for each case, because the wipe mixes the new image with what the target already
    // holds.
    Render_clearTarget(Grey(40));
    Render_drawRuleWipeTextures(image, 64, 36, rule, 64, 36, &rect, c.progress, c.blend);
    for (int x = 0; x < 64; x += 9) {
      int m = x * 255 / 63;  // the rule's weight at progress 0.5
      if (c.blend) m = 255 - m;
      // With blend set the wipe runs the other way: progress 0 shows the new image and 1 the old
      // target. At 0.5 and x 27, m is 109 and the result (40 x 146 + 200 x 109) / 255 = 108; with
      // blend m becomes 146 and the result 131.
      int want = c.progress == 0 ? (c.blend ? 200 : 40)
                 : c.progress == 1 ? (c.blend ? 40 : 200)
                                   : (40 * (255 - m) + 200 * m) / 255;
      EXPECT_TRUE(Near(Pixel(x, 10), Grey(want), 2))
          << c.progress << " " << c.blend << " x " << x << " got " << (Pixel(x, 10) & 255) << " want " << want;
    }
  }
  image->Release();
  rule->Release();
}

}  // namespace
