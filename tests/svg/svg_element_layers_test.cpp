// The path and line layers: the lines path data walks to (over a recording sink), the stroke's
// alpha, and what reaches the back buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/text.h"
#include "svg_fixture.h"

namespace svgtest {
namespace {

struct Line {
  float x0, y0, x1, y1;
  bool operator==(const Line& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

std::vector<Line> Trace(const char16_t* d) {
  std::vector<Line> lines;
  SVGPathData* data = SVGPathData_read(d);
  SVGPath_traceLines(data, [](void* user, float x0, float y0, float x1, float y1) {
    static_cast<std::vector<Line>*>(user)->push_back({x0, y0, x1, y1});
  }, &lines);
  SVGPathData_free(data);
  return lines;
}

std::string Show(const std::vector<Line>& lines) {
  std::string s;
  for (const Line& l : lines)
    s += "(" + std::to_string(l.x0) + "," + std::to_string(l.y0) + ")-(" + std::to_string(l.x1) + "," +
         std::to_string(l.y1) + ") ";
  return s;
}

TEST(SvgPathLines, SegmentsAsTheDrawWalksThem) {
  struct Case {
    const char16_t* d;
    std::vector<Line> lines;
  } cases[] = {
      // Two move-line pairs: two separate lines.
      {u"M 0 0 L 10 0 M 20 0 L 30 0", {{0, 0, 10, 0}, {20, 0, 30, 0}}},
      // A quadratic and a smooth curve are skipped without moving the current point; the
      // closepath is drawn.
      {u"M 0 0 L 10 0 Q 20 20 30 0 T 40 0 Z", {{0, 0, 10, 0}, {10, 0, 0, 0}}},
      // Relative lines are added to the current point.
      {u"M 5 5 l 10 0 l 0 10", {{5, 5, 15, 5}, {15, 5, 15, 15}}},
      // H and V draw from the previous point's x or y.
      {u"M 10 10 H 30 V 40 h -5 v -10", {{10, 10, 30, 10}, {30, 10, 30, 40}, {30, 40, 25, 40}, {25, 40, 25, 30}}},
      // A closepath moves everything to the next segment's own point.
      {u"M 0 0 L 10 0 Z M 20 20 L 30 20", {{0, 0, 10, 0}, {10, 0, 0, 0}, {20, 20, 30, 20}}},
      // An arc stops the parse: only what came before it is drawn.
      {u"M 0 0 L 10 0 A 5 5 0 0 1 20 0 Z", {{0, 0, 10, 0}}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    std::vector<Line> got = Trace(c.d);
    EXPECT_EQ(got, c.lines) << Text_ToUtf8(c.d) << " gave " << Show(got);
  }
}

TEST(SvgPathLines, ACubicIsThirtyOneChords) {
  std::vector<Line> lines = Trace(u"M 0 0 C 0 10 10 10 10 0 c 10 0 10 10 0 10");
  ASSERT_EQ(lines.size(), 62u);
  EXPECT_EQ(lines[0].x0, 0);
  EXPECT_EQ(lines[0].y0, 0);
  EXPECT_FLOAT_EQ(lines[30].x1, 10);
  EXPECT_FLOAT_EQ(lines[30].y1, 0);
  // The relative cubic starts where the first ended and ends 10 below it.
  EXPECT_FLOAT_EQ(lines[31].x0, 10);
  EXPECT_FLOAT_EQ(lines[61].x1, 10);
  EXPECT_FLOAT_EQ(lines[61].y1, 10);
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_FLOAT_EQ(lines[i].x0, lines[i - 1].x1) << i;  // joined chords
    EXPECT_FLOAT_EQ(lines[i].y0, lines[i - 1].y1) << i;
  }
  // Halfway along the first curve: the Bernstein weights of t = 15/31 and 16/31 bracket y = 7.5.
  EXPECT_GT(lines[15].y1, 7.4f);
}

TEST(SvgPathLines, StrokeAlphaTruncates) {
  struct Case {
    uint32_t abgr;
    float alpha;
    uint32_t want;
  } cases[] = {
      {0xFF0000FF, 1.0f, 0xFF0000FF},
      {0xFF0000FF, 0.5f, 0x7F0000FF},    // 127.5 truncated
      {0x80112233, 0.5f, 0x40112233},
      {0xFF0000FF, 0.003f, 0},           // 0.765 truncates to 0: nothing drawn
      {0x00FFFFFF, 1.0f, 0},
      {0xFF0000FF, 0.0f, 0},
      {0xFF0000FF, -1.0f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SVGPath_strokeColour(c.abgr, c.alpha), c.want) << std::hex << c.abgr;
}

class SvgLineLayers : public SvgTest {};

TEST_F(SvgLineLayers, PathsAndLinesDrawTheirStrokeColour) {
  Load(Doc(u"<path id='p' d='M 0 10 L 63 10 M 20 0 V 47' stroke='red'/>"
           u"<line id='l' x1='0' y1='30' x2='63' y2='30' stroke='#00ff00'/>"));
  Eval(0);
  ASSERT_NE(Node(u"p")->layer, nullptr);
  ASSERT_NE(Node(u"l")->layer, nullptr);
  Draw();
  EXPECT_EQ(Pixel(40, 10), 0xFF0000u);
  EXPECT_EQ(Pixel(20, 40), 0xFF0000u);  // the vertical line of the second subpath
  EXPECT_EQ(Pixel(40, 30), 0x00FF00u);
  EXPECT_EQ(Pixel(40, 20), 0x000000u);
}

// A path's layer draws the picture its lines make drawn one by one, each as a line element: every
// line, in order, in its place (a closed outline; a cubic's chords with more subpaths, more lines
// than one draw holds on its stack; crossing lines at a partial opacity, where a line drawn twice
// or left out shows).
TEST_F(SvgLineLayers, APathDrawsThePictureOfItsLinesDrawnOneByOne) {
  const char16_t* const kPaths[] = {
      u"M 4 4 L 60 4 L 60 44 L 4 44 Z",
      u"M 2 40 C 10 0 50 0 60 40 M 5 5 l 20 10 h 10 v 20",
      u"M 10 10 L 50 30 L 10 40 Z M 30 2 V 46 M 2 20 H 62",
  };
  auto picture = [&](const std::u16string& body) {
    Load(Doc(u"<g opacity='0.6'>" + body + u"</g>"));
    Eval(0);
    Draw();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) pixels.push_back(Pixel(x, y));
    return pixels;
  };
  auto number = [](float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return Text_FromUtf8(text);
  };
  for (const char16_t* d : kPaths) {
    std::u16string lines;
    for (const Line& l : Trace(d))
      lines += u"<line x1='" + number(l.x0) + u"' y1='" + number(l.y0) + u"' x2='" + number(l.x1) + u"' y2='" +
               number(l.y1) + u"' stroke='#40c0ff'/>";
    std::vector<uint32_t> one = picture(u"<path d='" + std::u16string(d) + u"' stroke='#40c0ff'/>");
    std::vector<uint32_t> each = picture(lines);
    int lit = 0;
    for (size_t i = 0; i < one.size(); ++i) {
      ASSERT_EQ(one[i], each[i]) << Text_ToUtf8(d) << " at " << i % kW << "," << i / kW;
      lit += one[i] != 0;
    }
    EXPECT_GT(lit, 40) << Text_ToUtf8(d);
  }
}

// Coordinates that are no finite number count as 0 (a NaN would otherwise reach an integer
// conversion in the rasteriser).
TEST_F(SvgLineLayers, NonFiniteCoordinatesCountAsZero) {
  const std::u16string huge = u"1" + std::u16string(45, u'0');
  Load(Doc(u"<rect x='NaN' y='2' width='8' height='8' fill='red'/>"
           u"<rect x='20' y='Infinity' width='8' height='8' fill='#00ff00'/>"
           u"<line x1='40' y1='-inf' x2='63' y2='1e999' stroke='blue'/>"
           u"<g transform='translate(" + huge + u", 20)'><rect x='30' y='0' width='8' height='8' fill='#ffff00'/></g>"));
  Eval(0);
  Draw();
  EXPECT_EQ(Pixel(4, 5), 0xFF0000u);
  EXPECT_EQ(Pixel(24, 4), 0x00FF00u);
  EXPECT_EQ(Pixel(50, 0), 0x0000FFu);
  EXPECT_EQ(Pixel(34, 24), 0xFFFF00u);
}

TEST_F(SvgLineLayers, AFadedGroupBlendsAndANearlyTransparentOneDrawsNothing) {
  Load(Doc(u"<g id='half' opacity='0.5'><line x1='0' y1='10' x2='63' y2='10' stroke='#ffffff'/></g>"
           u"<g id='gone' opacity='0.003'><line x1='0' y1='30' x2='63' y2='30' stroke='#ffffff'/></g>"));
  Eval(0);
  Draw();
  uint32_t half = Pixel(30, 10);
  EXPECT_NEAR(int(half & 0xFF), 127, 2);
  EXPECT_EQ(Pixel(30, 30), 0x000000u);
}

}  // namespace
}  // namespace svgtest
