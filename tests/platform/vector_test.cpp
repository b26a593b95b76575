// The GDI+ stand-in on cairo: metafile frames and replay sizes, GDI+'s figure (every segment
// joined to the last point), even-odd fills, one-pixel pens under any matrix, straight alpha,
// failed parts that leave the rest drawn (glyphs too large for the font engine among them), tiled
// gradients and path bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/fonts.h"
#include "platform/vector/vector.h"

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  uint32_t alpha(int x, int y) const { return at(x, y) >> 24; }
};

// Records what draw does on a canvas of the frame and replays it under matrix.
template <typename Draw>
Picture Render(const float frame[4], Draw draw, const float* matrix = nullptr) {
  Picture p;
  Metafile* m = Metafile_create(frame);
  EXPECT_NE(m, nullptr);
  VecCanvas* c = VecCanvas_create(m);
  draw(c);
  VecCanvas_free(c);
  EXPECT_TRUE(Metafile_renderSize(m, matrix, &p.width, &p.height));
  p.pixels.assign(size_t(p.width) * size_t(p.height), 0);
  EXPECT_TRUE(Metafile_renderInto(m, matrix, reinterpret_cast<uint8_t*>(p.pixels.data()), 4 * p.width, false));
  Metafile_free(m);
  return p;
}

struct PathDeleter {
  void operator()(VecPath* p) const { VecPath_free(p); }
};
using Path = std::unique_ptr<VecPath, PathDeleter>;

// A figure of lines through the points (x, y pairs), each segment added on its own.
Path Lines(std::initializer_list<float> xy) {
  Path path(VecPath_create());
  std::vector<float> v(xy);
  for (size_t i = 0; i + 3 < v.size(); i += 2) VecPath_addLine(path.get(), v[i], v[i + 1], v[i + 2], v[i + 3]);
  return path;
}

VecPen Pen(uint32_t argb, float width) {
  VecPen pen;
  pen.argb = argb;
  pen.width = width;
  return pen;
}

TEST(VectorMetafile, FramesAreTruncatedAndRoundedUp) {
  struct Case {
    float frame[4];
    int x, y, w, h;
  } cases[] = {
      {{0, 0, 10, 5}, 0, 0, 10, 5},
      {{1.9f, 2.5f, 10.1f, 4.01f}, 1, 2, 11, 5},
      {{-1.5f, -0.5f, 0.2f, 3}, -1, 0, 1, 3},
  };
  for (const Case& c : cases) {
    Metafile* m = Metafile_create(c.frame);
    ASSERT_NE(m, nullptr);
    int x, y, w, h;
    ASSERT_TRUE(Metafile_bounds(m, &x, &y, &w, &h));
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    Metafile_free(m);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float refused[][4] = {{0, 0, 0, 5}, {0, 0, 5, -1}, {0, 0, nan, 5}, {0, 0, 40000, 5}};
  for (const auto& f : refused) EXPECT_EQ(Metafile_create(f), nullptr);
  // Unbounded: the picture is the integer rectangle around what was drawn.
  Metafile* m = Metafile_create(nullptr);
  int x, y, w, h;
  EXPECT_FALSE(Metafile_bounds(m, &x, &y, &w, &h));
  VecCanvas* c = VecCanvas_create(m);
  Path square = Lines({3, 4, 9, 4, 9, 7, 3, 7});
  VecBrush* red = VecBrush_createSolid(0xFFFF0000);
  VecCanvas_fillPath(c, red, square.get());
  VecCanvas_free(c);
  ASSERT_TRUE(Metafile_bounds(m, &x, &y, &w, &h));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 3);
  VecBrush_free(red);
  Metafile_free(m);
}

TEST(VectorMetafile, ReplaySizeFollowsTheMatrixAndThePixelsAreStraightAlpha) {
  const float frame[4] = {2, 1, 10, 5};
  const float matrix[6] = {2, 0, 0, 2, 3, 1};
  Picture p = Render(
      frame,
      [](VecCanvas* c) {
        Path square = Lines({2, 1, 12, 1, 12, 6, 2, 6});
        VecBrush* half = VecBrush_createSolid(0x80FF4000);
        VecCanvas_fillPath(c, half, square.get());
        VecBrush_free(half);
      },
      matrix);
  EXPECT_EQ(p.width, 23);   // 10 x 2 + 3
  EXPECT_EQ(p.height, 11);  // 5 x 2 + 1
  // The frame's corner went to (0, 0) before the matrix: the fill covers (3, 1)..(23, 11).
  EXPECT_EQ(p.at(10, 5), 0x80FF4000u);
  EXPECT_EQ(p.at(1, 5), 0u);
  int w, h;
  std::vector<uint32_t> px(64, 0);
  Metafile* m = Metafile_create(frame);
  const float shrink[6] = {0, 0, 0, 0, 0, 0};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float broken[6] = {1, 0, 0, nan, 0, 0};
  EXPECT_FALSE(Metafile_renderSize(m, shrink, &w, &h));
  EXPECT_FALSE(Metafile_renderSize(m, broken, &w, &h));
  EXPECT_FALSE(Metafile_renderInto(m, shrink, reinterpret_cast<uint8_t*>(px.data()), 32, false));
  EXPECT_FALSE(Metafile_renderInto(m, nullptr, reinterpret_cast<uint8_t*>(px.data()), 8, false));  // rows too short
  Metafile_free(m);
}

TEST(VectorPath, EverySegmentJoinsTheLastPoint) {
  const float frame[4] = {0, 0, 16, 16};
  Picture p = Render(frame, [](VecCanvas* c) {
    Path path(VecPath_create());
    VecPath_addLine(path.get(), 2, 2, 12, 2);
    VecPath_addLine(path.get(), 12, 12, 2, 12);  // starts elsewhere: a line (12,2)-(12,12) joins it
    VecPen pen = Pen(0xFF000000, 1);
    VecCanvas_drawPath(c, &pen, path.get());
  });
  EXPECT_EQ(p.alpha(12, 7), 255u);
  EXPECT_EQ(p.alpha(2, 7), 0u);  // the figure stays open: no line back to the start
  EXPECT_EQ(p.alpha(7, 2), 255u);
  EXPECT_EQ(p.alpha(7, 12), 255u);
}

TEST(VectorPath, FillsAreEvenOdd) {
  const float frame[4] = {0, 0, 16, 16};
  Picture p = Render(frame, [](VecCanvas* c) {
    // One figure: the outer square, a joining line in, the inner square the same way round.
    Path path = Lines({0, 0, 16, 0, 16, 16, 0, 16, 0, 0, 4, 4, 12, 4, 12, 12, 4, 12, 4, 4});
    VecBrush* blue = VecBrush_createSolid(0xFF0000FF);
    VecCanvas_fillPath(c, blue, path.get());
    VecBrush_free(blue);
  });
  EXPECT_EQ(p.at(2, 8), 0xFF0000FFu);
  EXPECT_EQ(p.at(8, 8), 0u);
  EXPECT_EQ(p.at(14, 14), 0xFF0000FFu);
}

TEST(VectorPen, WidthZeroDrawsOneDevicePixelUnderAnyMatrix) {
  const float frame[4] = {0, 0, 8, 8};
  const float four[6] = {4, 0, 0, 4, 0, 0};
  for (float width : {0.0f, 2.0f}) {
    Picture p = Render(
        frame,
        [width](VecCanvas* c) {
          Path line = Lines({0, 2, 8, 2});
          VecPen pen = Pen(0xFF00FF00, width);
          VecCanvas_drawPath(c, &pen, line.get());
        },
        four);
    ASSERT_EQ(p.width, 32);
    // Pixel centres lie on integer coordinates: the hairline on y = 8 covers exactly row 8; the
    // 8-pixel line covers rows 5 to 11 and half of rows 4 and 12.
    int opaque = 0, touched = 0;
    for (int y = 0; y < 32; ++y) opaque += p.alpha(16, y) == 255, touched += p.alpha(16, y) != 0;
    EXPECT_EQ(opaque, width == 0 ? 1 : 7) << width;
    EXPECT_EQ(touched, width == 0 ? 1 : 9) << width;
    EXPECT_EQ(p.at(16, 8), 0xFF00FF00u);
  }
}

TEST(VectorPen, RoundCapsReachBeyondTheEnds) {
  const float frame[4] = {0, 0, 20, 10};
  for (bool round : {false, true}) {
    Picture p = Render(frame, [round](VecCanvas* c) {
      Path line = Lines({5, 5, 15, 5});
      VecPen pen = Pen(0xFF000000, 4);
      pen.roundCaps = round;
      VecCanvas_drawPath(c, &pen, line.get());
    });
    EXPECT_EQ(p.alpha(10, 5), 255u);
    EXPECT_EQ(p.alpha(3, 5) > 0, round) << round;  // flat caps end at the point
  }
}

TEST(VectorPath, ANonFinitePointDropsOnlyItsElement) {
  const float frame[4] = {0, 0, 16, 8};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Picture p = Render(frame, [nan](VecCanvas* c) {
    VecBrush* red = VecBrush_createSolid(0xFFFF0000);
    Path broken = Lines({0, 0, 8, 0, 8, 8, nan, 8});
    EXPECT_TRUE(VecPath_isFailed(broken.get()));
    VecCanvas_fillPath(c, red, broken.get());
    VecPen pen = Pen(0xFFFF0000, 2);
    VecCanvas_drawPath(c, &pen, broken.get());
    VecCanvas_drawRectangle(c, &pen, 0, 0, nan, 4);
    VecBrush* same = VecBrush_createLinear(1, 1, 1, 1, 0xFF00FF00, 0xFF00FF00);  // points coincide
    Path left = Lines({0, 0, 8, 0, 8, 8, 0, 8});
    VecCanvas_fillPath(c, same, left.get());
    Path right = Lines({8, 0, 16, 0, 16, 8, 8, 8});
    VecCanvas_fillPath(c, red, right.get());
    VecBrush_free(same);
    VecBrush_free(red);
  });
  EXPECT_EQ(p.at(4, 4), 0u);
  EXPECT_EQ(p.at(12, 4), 0xFFFF0000u);
}

TEST(VectorBrush, GradientsTileAndPresetBlendsPlaceTheirColours) {
  const float frame[4] = {0, 0, 24, 2};
  auto fill = [](VecBrush* brush) {
    return [brush](VecCanvas* c) {
      Path all = Lines({0, 0, 24, 0, 24, 2, 0, 2});
      VecCanvas_fillPath(c, brush, all.get());
      VecBrush_free(brush);
    };
  };
  Picture two = Render(frame, fill(VecBrush_createLinear(0, 0, 8, 0, 0xFF000000, 0xFFFFFFFF)));
  EXPECT_EQ(two.at(2, 1), two.at(10, 1));  // the same place of the next tile
  EXPECT_LT(two.at(1, 1) & 255, two.at(6, 1) & 255);
  VecBrush* three = VecBrush_createLinear(0, 0, 8, 0, 0xFF000000, 0xFF0000FF);
  const uint32_t colours[3] = {0xFFFF0000, 0xFFFF0000, 0xFF0000FF};
  const float positions[3] = {0, 0.5f, 1};
  VecBrush_setPresetBlend(three, colours, positions, 3);
  Picture blend = Render(frame, fill(three));
  EXPECT_EQ(blend.at(2, 1), 0xFFFF0000u);  // red up to the middle
  EXPECT_GT(blend.at(7, 1) & 255, 0x80u);  // then toward blue
}

TEST(VectorPath, BoundsOfLinesAndCurves) {
  Path lines = Lines({1, 2, 5, -3, 9, 4});
  float b[4];
  ASSERT_TRUE(VecPath_bounds(lines.get(), b));
  EXPECT_FLOAT_EQ(b[0], 1);
  EXPECT_FLOAT_EQ(b[1], -3);
  EXPECT_FLOAT_EQ(b[2], 8);
  EXPECT_FLOAT_EQ(b[3], 7);
  Path curve(VecPath_create());
  const float arc[8] = {0, 0, 0, 10, 10, 10, 10, 0};  // bulges to y = 7.5
  VecPath_addBezier(curve.get(), arc);
  ASSERT_TRUE(VecPath_bounds(curve.get(), b));
  EXPECT_NEAR(b[3], 7.5f, 0.1f);
  Path empty(VecPath_create());
  EXPECT_FALSE(VecPath_bounds(empty.get(), b));
  EXPECT_EQ(b[2], 0);
}

}  // namespace

TEST(VectorText, GlyphsTooLargeForTheFontEngineDropOnlyTheirRun) {
  std::string file;
  int index = 0;
  ASSERT_TRUE(Gdi_faceFile(u"IPAGothic", &file, &index));
  VecFont* font = VecFont_open(file.c_str(), index);
  ASSERT_NE(font, nullptr);
  const float frame[4] = {0, 0, 16, 8};
  struct Case {
    float em, scale;  // the glyphs' em size and the matrix that maps them into the world
  } cases[] = {{100000, 1}, {1000, 100}, {4, 30000}};
  for (const Case& k : cases) {
    Picture p = Render(frame, [&](VecCanvas* c) {
      VecGlyph g = {VecFont_glyph(font, 'H'), 0, 0};
      const float matrix[6] = {k.scale, 0, 0, k.scale, 0, 0};
      VecCanvas_drawGlyphs(c, font, &g, 1, k.em, matrix, 0xFF0000FF, false);
      VecBrush* red = VecBrush_createSolid(0xFFFF0000);
      Path right = Lines({8, 0, 16, 0, 16, 8, 8, 8});
      VecCanvas_fillPath(c, red, right.get());
      VecBrush_free(red);
    });
    EXPECT_EQ(p.at(12, 4), 0xFFFF0000u) << k.em << " x " << k.scale;
  }
  VecFont_release(font);
}
