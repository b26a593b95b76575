// The frame rasteriser: the style lexer and the property lookup, fills, strokes and gradients
// as GDI+ draws them (pixels against small golden PNGs, tolerance 8 per channel on at most 2
// pixels, and probes of what each case is about), path bounds, the bitmap endCanvas makes, and
// renderings on two threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/array.h"
#include "format/xml.h"
#include "picture_fixture.h"
#include "svg/spline.h"
#include "svg/svg_gdip.h"

namespace pictest {
namespace {

std::string SvgGdipU8(const std::u16string& s) { return Text_ToUtf8(s); }

// Every channel of got within tolerance of want.
testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance) {
  // The shifts 0, 8, 16 and 24 take out blue, green, red and alpha of a 0xAARRGGBB value. Each
  // channel is made an int before the subtraction, because an unsigned difference would wrap round
  // instead of going negative: 0x3E against 0x40 gives -2 and passes at tolerance 2.
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((got >> shift) & 255) - int((want >> shift) & 255)) > tolerance)
      return testing::AssertionFailure() << std::hex << got << " is not " << want;
  return testing::AssertionSuccess();
}

TEST(SvgGdipStyle, FindStyleProperty) {
  struct Case {
    const char16_t* style;
    const char16_t* name;
    const char16_t* value;  // null: not found
  } cases[] = {
      {u"fill:#ff0000;", u"fill", u"#ff0000"},
      {u"fill:#ff0000", u"fill", nullptr},  // every declaration ends with ';'
      {u"stroke:red; FILL : blue ;", u"fill", u"blue "},  // names without case; trailing blanks kept
      {u"\tfill:\n  url(#a) ;", u"fill", u"url(#a) "},
      {u"fi\rll:gr\r\ney;", u"fill", u"gr\ney"},           // carriage returns dropped everywhere
      {u"stroke:red;", u"fill", nullptr},
      {u"fill;red;", u"fill", nullptr},                    // a missing ':'
      {u"#x:1;fill:red;", u"fill", nullptr},               // an unexpected character ends the search
      {u"stroke:red;fill:blue;fill:green;", u"fill", u"blue"},
      {u"stop-color:#fff;", u"stop-color", u"#fff"},
      {u"_a-1:x;", u"_A-1", u"x"},
      {u"fill:;", u"fill", u""},
      {u"", u"fill", nullptr},
  };
  for (const Case& c : cases) {
    // The value starts with a marker text, so a search that fails must be seen to leave its output
    // alone, not merely to return false.
    std::u16string value = u"untouched";
    bool found = SVGGdip_findStyleProperty(c.style, c.name, &value);
    EXPECT_EQ(found, c.value != nullptr) << SvgGdipU8(c.style);
    if (c.value) EXPECT_EQ(value, c.value) << SvgGdipU8(c.style);
    else EXPECT_EQ(value, u"untouched") << SvgGdipU8(c.style);
  }
  // Names and values over 63 characters are cut to 63.
  std::u16string longName(70, u'n'), longValue(70, u'v');
  std::u16string value;
  // The lookup name has 63 letters and the name in the style has 70, so they match only if the
  // declared name is cut before the two are compared.
  ASSERT_TRUE(SVGGdip_findStyleProperty((longName + u":" + longValue + u";").c_str(), longName.substr(0, 63).c_str(), &value));
  EXPECT_EQ(value, longValue.substr(0, 63));
}

TEST(SvgGdipStyle, AttributeWinsOverStyleAndValuesAreCut) {
  XmlDocument* doc = XmlDocument_parseText(
      u"<svg><path id='a' fill='blue' style='fill:#ff0000;'/><path id='b' fill=' ' style='fill:#ff0000;'/>"
      u"<path id='c'/><path id='d' fill='" + std::u16string(80, u'x') + u"'/></svg>",
      u"t.svg");
  auto get = [&](const char16_t* id, const char16_t* name, const char16_t* def) {
    return SVGGdip_getStyle(XmlDocument_findByUrl(doc, id), name, def);
  };
  EXPECT_EQ(get(u"a", u"fill", u"black"), u"blue");
  EXPECT_EQ(get(u"b", u"fill", u"black"), u"#ff0000");  // a blank attribute gives way
  EXPECT_EQ(get(u"c", u"fill", u"black"), u"black");
  EXPECT_EQ(get(u"d", u"fill", u"black").size(), 63u);
  XmlDocument_free(doc);
}

TEST(SvgGdipStyle, StopColours) {
  XmlDocument* doc = XmlDocument_parseText(
      u"<svg><stop id='a' style='stop-color:#00ff00;stop-opacity:1'/><stop id='b' style='#0000ff'/>"
      u"<stop id='c'/><stop id='d' stop-color='#ff0000'/><stop id='e' style='nonsense'/></svg>",
      u"t.svg");
  // Element a also ends in a stop-opacity without its ';', which does no harm because stop-color
  // is complete and comes first. In b a bare colour stands as the whole style and is still taken.
  // Where neither form gives a colour, the result is opaque black.
  auto colour = [&](const char16_t* id) { return SVGGdip_stopColor(XmlDocument_findByUrl(doc, id)); };
  EXPECT_EQ(colour(u"a"), 0xFF00FF00u);
  EXPECT_EQ(colour(u"b"), 0xFF0000FFu);
  EXPECT_EQ(colour(u"c"), 0xFF000000u);
  EXPECT_EQ(colour(u"d"), 0xFF000000u);  // the stop-color attribute is not read
  EXPECT_EQ(colour(u"e"), 0xFF000000u);
  XmlDocument_free(doc);
}

TEST(SvgGdipShapes, PathBoundsAreUnmapped) {
  struct Case {
    const char16_t* d;
    // Left, top, right and bottom. The cubic row shows that the bounds follow the curve and not
    // its control points: at its middle y is 3/8 * 10 + 3/8 * 10 = 7.5, although the control
    // points lie at 10.
    float bounds[4];
  } cases[] = {
      {u"M 2 3 L 10 3 L 10 8", {2, 3, 10, 8}},
      {u"M 0 0 C 0 10 10 10 10 0", {0, 0, 10, 7.5f}},
      {u"M 5 5 Q 50 50 60 5 L 7 9", {5, 5, 7, 9}},  // the Q is not drawn: the L starts at (5, 5)
      {u"M 1 1 m 4 4 l 2 0", {5, 5, 7, 5}},       // moves add nothing: the figure starts at (5, 5)
      {u"", {0, 0, 0, 0}},
      {u"M 4 4", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Each path carries scale(9), so bounds that took the transform in would be nine times too
    // large, for instance 18 instead of 2 in the first row. The path is the top element here,
    // hence child 0 of the root.
    XmlDocument* doc = XmlDocument_parseText(u"<path d='" + std::u16string(c.d) + u"' transform='scale(9)'/>", u"t.svg");
    float out[4] = {-1, -1, -1, -1};
    SVGGdip_pathBounds(XmlNode_child(doc->root, 0), out);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.bounds[i], 0.05f) << SvgGdipU8(c.d) << " " << i;
    XmlDocument_free(doc);
  }
}

class SvgGdipRender : public PictureTest {};

// A 24 x 24 document around the body.
std::u16string Doc24(const std::u16string& body) { return u"<svg width='24' height='24'>" + body + u"</svg>"; }
// A 40 x 40 document whose middle (10..30) stretches.
std::u16string Stretchy(const std::u16string& body) {
  // Drawn 80 wide, the 10 units at either side keep their width and the middle 20 grow to 60, so x
  // in the middle goes to 10 + (x - 10) * 3. A circle from 12 to 28 then reaches from 16 to 64,
  // while at height 40 its rows stay where they were.
  return u"<svg width='40' height='40'><rect id='message' x='10' y='10' width='20' height='20'/>" + body + u"</svg>";
}

TEST_F(SvgGdipRender, DrawsWhatGdiPlusDraws) {
  const std::u16string gradients =
      u"<defs><linearGradient id='SVGID' x1='0' y1='0' x2='24' y2='0'><stop offset='0' style='stop-color:#ff0000'/>"
      u"<stop offset='1' style='stop-color:#0000ff'/></linearGradient>"
      u"<linearGradient id='grad' x1='0' y1='0' x2='24' y2='0'><stop style='stop-color:#000000'/>"
      u"<stop offset='1' style='stop-color:#00ff00'/></linearGradient></defs>";
  struct Probe {
    int x, y;
    uint32_t argb;
    int tolerance = 0;
  };
  // Some probes tell two readings of a path apart. In even_odd both squares run the same way
  // round, so a nonzero rule would fill the middle at (12, 12). In joining_move the second M draws
  // a line from (10, 4) to (10, 18), which passes (10, 11). In quadratic_skipped the last line
  // runs from (12, 2) to (20, 22), with (16, 12) as its midpoint.
  struct Case {
    const char* name;
    std::u16string text;
    // width and height are the size the page is drawn at, and scale multiplies the bitmap.
    // width_zero_pen uses 3: the line at y 12 falls on row 36, and rows 35 and 37 must stay
    // transparent, so a pen of width 0 remains one pixel thick even at that scale.
    float width, height, scale;
    // In the stroke case the width of 6 stands only in the style: applied, it would cover y 11 to
    // 17 round the edge at 14, but (12, 12) must be transparent. In gradient_three_stops the
    // offsets count: 0.2, 0.5 and 0.8 of the line from 2 to 22 are x 6, 12 and 18, so x 4 is still
    // pure red and x 20 already pure blue.
    std::vector<Probe> probes;
  } cases[] = {
      {"style_fill",
       Doc24(u"<path d='M2 2 H22 V10 H2 Z' style='fill:#ff0000;'/><path d='M2 12 H22 V22 H2 Z' fill='blue' style='fill:#ff0000;'/>"),
       24, 24, 1, {{12, 6, 0xFFFF0000}, {12, 17, 0xFF0000FF}}},
      {"style_unfinished", Doc24(u"<path d='M2 2 H22 V22 H2 Z' style='fill:#ff0000'/>"), 24, 24, 1, {{12, 12, 0xFF000000}}},
      {"stroke",
       Doc24(u"<path d='M4 3 H20 V9 H4 Z' fill='#ffff00'/><path d='M4 14 H20 V20 H4 Z' fill='#ffff00' stroke='#0000ff' "
             u"style='stroke-width:6;'/>"),
       24, 24, 1, {{12, 6, 0xFFFFFF00}, {12, 1, 0}, {12, 14, 0xFF0000FF}, {12, 12, 0}}},
      {"gradient_reference",
       Doc24(gradients + u"<path d='M0 0 H24 V12 H0 Z' fill='url(#SVGID_1_)'/><path d='M0 12 H24 V24 H0 Z' fill='url(#grad)'/>"),
       24, 24, 1, {}},
      {"gradient_two_stops",
       Doc24(u"<linearGradient id='g' x1='2' y1='0' x2='22' y2='0'><stop offset='0.2' style='stop-color:#ff0000'/>"
             u"<stop offset='0.8' style='stop-color:#0000ff'/></linearGradient><path d='M2 0 H22 V24 H2 Z' fill='url(#g)'/>"),
       24, 24, 1, {}},
      {"gradient_three_stops",
       Doc24(u"<linearGradient id='g' x1='2' y1='0' x2='22' y2='0'><stop offset='0.2' style='stop-color:#ff0000'/>"
             u"<stop offset='0.5' style='stop-color:#00ff00'/><stop offset='0.8' style='stop-color:#0000ff'/></linearGradient>"
             u"<path d='M2 0 H22 V24 H2 Z' fill='url(#g)'/>"),
       24, 24, 1, {{4, 12, 0xFFFF0000}, {12, 12, 0xFF00FF00, 6}, {20, 12, 0xFF0000FF}}},
      {"gradient_no_stop",
       Doc24(u"<linearGradient id='g' x1='0' y1='0' x2='24' y2='0'/><path d='M2 2 H22 V22 H2 Z' fill='url(#g)'/>"),
       24, 24, 1, {{12, 12, 0}}},
      {"quadratic_skipped",
       Doc24(u"<path d='M2 2 L12 2 Q20 2 20 12 L20 22' fill='none' stroke='#000000' stroke-width='2'/>"), 24, 24, 1,
       {{16, 12, 0xFF000000}, {19, 6, 0}}},
      {"smooth_first_control",
       Doc24(u"<path d='M2 4 L8 4 S14 20 20 4' fill='none' stroke='#000000' stroke-width='2'/>"), 24, 24, 1, {}},
      {"circle_stretched", Stretchy(u"<circle cx='20' cy='20' r='8' fill='#ff0000'/>"), 80, 40, 1,
       {{60, 20, 0xFFFF0000}, {14, 20, 0}, {40, 13, 0xFFFF0000}}},
      {"rect_unmapped", Stretchy(u"<rect x='4' y='4' width='32' height='32' stroke='#00ff00' stroke-width='2' fill='red'/>"), 80, 40, 1,
       {{36, 20, 0xFF00FF00}, {20, 20, 0}, {76, 20, 0}}},
      {"joining_move", Doc24(u"<path d='M2 4 L10 4 M10 18 L22 18' fill='none' stroke='#000000' stroke-width='2'/>"), 24, 24, 1,
       {{10, 11, 0xFF000000}}},
      {"even_odd", Doc24(u"<path d='M2 2 H22 V22 H2 Z M7 7 H17 V17 H7 Z' fill='#0000ff'/>"), 24, 24, 1,
       {{4, 12, 0xFF0000FF}, {12, 12, 0}}},
      {"width_zero_pen", Doc24(u"<line x1='2' y1='12' x2='22' y2='12' stroke='#ff00ff' stroke-width='0'/>"), 24, 24, 3,
       {{36, 36, 0xFFFF00FF}, {36, 35, 0}, {36, 37, 0}}},
  };
  for (const Case& c : cases) {
    Dib d = Render(std::string(c.name) + ".svg", c.text, c.width, c.height, c.scale);
    ASSERT_TRUE(d) << c.name;
    // This formula fits because the sizes in the table are whole. With fractions the size is
    // rounded up before it is scaled: the canvas test below gets 22 and not 21 from 10.2 at scale
    // 2.
    EXPECT_EQ(d->header.biWidth, int(std::ceil(c.width * c.scale))) << c.name;
    for (const Probe& p : c.probes) {
      uint32_t got = At(d.get(), p.x, p.y);
      // Transparent pixels carry the mean colour (endCanvas fills them): compare alpha only.
      if (p.argb == 0) EXPECT_EQ(got >> 24, 0u) << c.name << " at " << p.x << "," << p.y;
      else EXPECT_TRUE(Near(got, p.argb, p.tolerance)) << c.name << " at " << p.x << "," << p.y;
    }
    EXPECT_TRUE(Golden(d.get(), std::string("raster/") + c.name + ".png")) << c.name;
  }
}

TEST_F(SvgGdipRender, GradientsSpanTheirLineWhateverTwoOffsetsSay) {
  Dib two = Render("g.svg",
                   Doc24(u"<linearGradient id='g' x1='2' y1='0' x2='22' y2='0'><stop offset='0.2' style='stop-color:#ff0000'/>"
                         u"<stop offset='0.8' style='stop-color:#0000ff'/></linearGradient><path d='M2 0 H22 V24 H2 Z' fill='url(#g)'/>"),
                   24, 24);
  ASSERT_TRUE(two);
  // A quarter along the line: a quarter of the way to blue (with the offsets it would still be
  // almost red).
  uint32_t quarter = At(two.get(), 7, 12);
  // x 7 lies (7 - 2) / 20 = 0.25 along the line, so red is 0.75 * 255 = 191 and blue 0.25 * 255 =
  // 64. Counting the offsets, it would be (0.25 - 0.2) / 0.6, about 8 percent of the way.
  EXPECT_NEAR(int((quarter >> 16) & 255), 191, 4);
  EXPECT_NEAR(int(quarter & 255), 64, 4);
}

TEST_F(SvgGdipRender, EndCanvasGivesBottomUpRowsWithStraightAlpha) {
  Dib d = Render("a.svg", u"<svg width='8' height='4'><path d='M0 0 H8 V2 H0 Z' fill='#80FF4020'/></svg>", 8, 4);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->header.biBitCount, 32);
  EXPECT_GT(d->header.biHeight, 0);  // bottom-up
  uint32_t first;
  std::memcpy(&first, DibImage_pixels(d.get()), 4);  // the stored first row is the bottom row
  EXPECT_TRUE(Near(first, 0x00FF4020u, 1));  // transparent, in the mean colour of the others
  // Straight alpha leaves the colour as it was given; multiplied by its alpha the pixel would read
  // 0x80802010. At counts rows from the top, whatever the order in which they are stored.
  EXPECT_EQ(At(d.get(), 3, 1), 0x80FF4020u);  // pixel centres on integers: row 1 is covered whole
  EXPECT_TRUE(Near(At(d.get(), 3, 0), 0x40FF4020u, 2));  // rows 0 and 2 half
  EXPECT_TRUE(Near(At(d.get(), 3, 3), 0x00FF4020u, 1));
  // Fractional sizes round up (the canvas's frame), the matrix scales the result.
  Dib odd = Render("a.svg", u"<svg width='8' height='4'/>", 10.2f, 5.01f, 2);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->header.biWidth, 22);
  EXPECT_EQ(odd->header.biHeight, 12);
  // NaN is in the list because it fails every ordered comparison, so a test such as width <= 0
  // alone would let it pass.
  for (float bad : {0.0f, -3.0f, NAN, 40000.0f}) EXPECT_FALSE(Render("a.svg", u"<svg width='8' height='4'/>", bad, 4)) << bad;
}

TEST_F(SvgGdipRender, TwoThreadsRenderTheSameBitmapsAsOne) {
  writeFile("f.svg", Text_ToUtf8(Stretchy(u"<circle cx='20' cy='20' r='8' fill='#ff0000' stroke='#000080' stroke-width='2'/>"
                                          u"<path d='M0 0 L40 40 M40 0 L0 40' stroke='#008000' stroke-width='0'/>"
                                          u"<polygon points='20,2 26,8 20,14 14,8' fill='#ffd000'/>")));
  const float sizes[4][2] = {{40, 40}, {80, 40}, {64, 100}, {120, 50}};
  std::vector<Dib> alone;
  for (const auto& s : sizes) alone.emplace_back(SVGDocument_renderStretched(u"f.svg", s[0], s[1], nullptr));
  // Each thread appends to its own vector, so the test needs no lock for its results, which are
  // read only after both joins.
  std::vector<Dib> together[2];
  auto work = [&](int t) {
    for (int round = 0; round < 5; ++round)
      for (const auto& s : sizes) together[t].emplace_back(SVGDocument_renderStretched(u"f.svg", s[0], s[1], nullptr));
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  for (int t = 0; t < 2; ++t)
    for (size_t i = 0; i < together[t].size(); ++i) {
      // Each round appends the four sizes in the order of the table, so entry i belongs to size i
      // % 4: entry 6 is 64 x 100 again.
      const DibImage* want = alone[i % 4].get();
      const DibImage* got = together[t][i].get();
      ASSERT_TRUE(want && got);
      EXPECT_EQ(std::memcmp(want, got, DibImage_blockSize(want)), 0) << t << " " << i;
    }
}

}  // namespace
}  // namespace pictest
