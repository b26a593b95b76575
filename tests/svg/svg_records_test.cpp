// Attribute records: lengths and units, inherited references, defaults, the style operation,
// clip matrices, blend modes, glyph and font lookups, and the 4x4 form of affine matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/hash.h"
#include "base/str_pool.h"
#include "format/xml.h"
#include "platform/text.h"
#include "svg/color_value.h"
#include "svg/spline.h"
#include "svg/svg_records.h"
#include "svg_fixture.h"

namespace svgtest {
namespace {

// Failure messages go to a narrow stream, so UTF-16 test texts are turned into UTF-8 before they
// are streamed.
std::string SvgRecordsU8(const std::u16string& s) { return Text_ToUtf8(s); }

TEST(SvgLength, UnitsTable) {
  // Physical units scale to 96 user units per inch, so 25.4mm and 1in both give 96 and 2CM gives 2
  // / 2.54 * 96, about 75.59. The rows for pt, pc and em expect the bare number. Unit case and
  // spaces before the number or the unit make no difference, and an unknown unit leaves the number
  // as it is: 4cmx is 4, not 151.18.
  struct Case {
    std::u16string text;
    float user;
  } cases[] = {
      {u"2.54cm", 96},  {u"96px", 96}, {u"1in", 96},    {u"10pt", 10},   {u"25.4mm", 96},
      {u"2CM", 2 / 2.54f * 96},        {u"3 cm", 3 / 2.54f * 96},         {u"1pc", 1},
      {u"5em", 5},      {u"-1.5", -1.5f}, {u"  7", 7}, {u"abc", 0}, {u"", 0}, {u"cm", 0},
      {u"4" + std::u16string(300, u'x'), 4},  // a long unit is compared in place, never copied
      {u"4cmx", 4},  // a unit is the whole word
  };
  for (const Case& c : cases) EXPECT_NEAR(SVG_parseLength(c.text.c_str()), c.user, 1e-4) << SvgRecordsU8(c.text);
  SVGLength length;
  EXPECT_TRUE(SVGLength_parse(u"3mm", &length));
  EXPECT_EQ(length.unit, SVG_UNIT_MM);
  // A unit without a number fails here, while SVG_parseLength turns the same kind of text into 0.
  EXPECT_FALSE(SVGLength_parse(u"mm", &length));
  EXPECT_EQ(SVG_parseLength(nullptr), 0);
}

// What is no finite number counts as 0 and as no length, as "abc" does: "NaN", infinities, and
// numbers past the float range; so do plain numbers of more digits than a float holds.
TEST(SvgLength, NonFiniteNumbersCountAsZero) {
  for (const char16_t* text : {u"NaN", u"nan", u"-nan", u"inf", u"-Infinity", u"1e39", u"-1e999", u"NaNpx"}) {
    // Left uninitialised on purpose of the check below: a failed parse must still write 0 to
    // value.
    SVGLength length;
    EXPECT_FALSE(SVGLength_parse(text, &length)) << SvgRecordsU8(text);
    EXPECT_EQ(length.value, 0) << SvgRecordsU8(text);
    EXPECT_EQ(SVG_parseLength(text), 0) << SvgRecordsU8(text);
  }
  // Neighbouring floats near 3e38 lie about 2e31 apart, so the tolerance covers only a few of
  // them.
  EXPECT_NEAR(SVG_parseLength(u"3e38"), 3e38f, 1e32f);  // still a float
  XmlDocument* doc = XmlDocument_parseText(u"<svg><rect id='r' opacity='1" + std::u16string(50, u'0') + u"'/></svg>", u"d.svg");
  ASSERT_NE(doc, nullptr);
  // The fallback passed in is 1, so a result of 0 shows that the attribute was found and its 1e50
  // counted as zero, rather than the fallback being used.
  EXPECT_EQ(SVGAttr_getFloat(XmlDocument_findByUrl(doc, u"r"), u"opacity", 1), 0);
  XmlDocument_free(doc);
}

TEST(SvgUnits, Kinds) {
  // Empty text means user space, but an unknown word gets a kind of its own instead of falling
  // back to it.
  EXPECT_EQ(SVGUnits_parse(u""), SVG_UNITS_USER_SPACE);
  EXPECT_EQ(SVGUnits_parse(u"userSpaceOnUse"), SVG_UNITS_USER_SPACE);
  EXPECT_EQ(SVGUnits_parse(u"objectBoundingBox"), SVG_UNITS_BOUNDING_BOX);
  EXPECT_EQ(SVGUnits_parse(u"other"), SVG_UNITS_OTHER);
}

TEST(AffineToMatrix4, Rows) {
  Affine a = {{1, 2, 3, 4, 5, 6}};
  D3DXMATRIX m;
  Affine_toMatrix4(&m, &a);
  // Points are row vectors, so the translation sits in the fourth row: x' = 1x + 3y + 5 and y' =
  // 2x + 4y + 6. The z row and column stay those of the identity.
  const float rows[4][4] = {{1, 2, 0, 0}, {3, 4, 0, 0}, {0, 0, 1, 0}, {5, 6, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], rows[r][c]) << r << "," << c;
}

class SvgRecords : public SvgTest {};

TEST_F(SvgRecords, FilterIsInheritedClipAndMaskAreNot) {
  Load(Doc(u"<defs><filter id='f'/><clipPath id='c'><rect/></clipPath><mask id='m'/></defs>"
           u"<g filter='url(#f)' clip-path='url(#c)' mask='url(#m)'><g><image id='i'/><rect id='r'/></g></g>"
           u"<image id='own' filter='#f' clip-path='url(#c)' mask='url(#missing)'/>"));
  // The cast is unchecked, so the record type named must match the element, as SVGRectRecord does
  // for the rect further down.
  auto* image = static_cast<SVGImageRecord*>(Node(u"i")->attributes);
  EXPECT_EQ(image->filter, Element(u"f"));
  EXPECT_EQ(image->clipPath, nullptr);
  EXPECT_EQ(image->mask, nullptr);
  EXPECT_EQ(static_cast<SVGRectRecord*>(Node(u"r")->attributes)->filter, Element(u"f"));
  auto* own = static_cast<SVGImageRecord*>(Node(u"own")->attributes);
  // The reference was written as a bare #f, which resolves like url(#f).
  EXPECT_EQ(own->filter, Element(u"f"));
  EXPECT_EQ(own->clipPath, Element(u"c"));
  EXPECT_EQ(own->mask, nullptr);  // a missing id is no reference
}

TEST_F(SvgRecords, DefaultsAndReadRules) {
  Load(Doc(u"<text id='plain'>Hi<tspan>not</tspan>there</text><text id='sized' font-size='12'/>"
           u"<text id='zero' font-size='0'/><image id='i' opacity='' m:srcrect='2 3 10 20' m:scaleGrid='1 2 3 4' "
           u"m:scaleGridStyle='hideCenter'/><image id='j' opacity='0.25' m:scaleGridStyle='HideCenter'/>"
           u"<mask id='m'><rect/><image id='mi'/></mask><m:movie id='mv' loop='TRUE'/>"));
  auto* plain = static_cast<SVGTextRecord*>(Node(u"plain")->attributes);
  EXPECT_EQ(plain->fontSize, 30);
  EXPECT_EQ(plain->text, u"Hithere");  // the direct text children only
  EXPECT_EQ(static_cast<SVGTextRecord*>(Node(u"sized")->attributes)->fontSize, 12);
  // A font size of 0 is treated like a missing one and gives the default of 30.
  EXPECT_EQ(static_cast<SVGTextRecord*>(Node(u"zero")->attributes)->fontSize, 30);
  auto* i = static_cast<SVGImageRecord*>(Node(u"i")->attributes);
  EXPECT_EQ(i->opacity.base, 1);  // empty: the default
  // The attribute gives x, y, width and height, but the record keeps edges: 2 + 10 = 12 on the
  // right and 3 + 20 = 23 at the bottom.
  const float src[4] = {2, 3, 12, 23};
  EXPECT_EQ(std::memcmp(i->srcRect, src, sizeof src), 0);
  EXPECT_TRUE(i->hasNinePatch);
  EXPECT_EQ(i->ninePatch[3], 4);
  EXPECT_EQ(i->ninePatchMode, 1);
  auto* j = static_cast<SVGImageRecord*>(Node(u"j")->attributes);
  EXPECT_EQ(j->opacity.anim, 0.25f);
  // A style without m:scaleGrid does not make a nine patch.
  EXPECT_FALSE(j->hasNinePatch);
  EXPECT_EQ(j->ninePatchMode, 0);  // "hideCenter" is matched exactly
  // The mask takes its image child even though a rect comes before it.
  EXPECT_EQ(static_cast<SVGMaskRecord*>(Node(u"m")->attributes)->image, Element(u"mi"));
  // Unlike hideCenter, the loop value is matched without regard to case.
  EXPECT_EQ(static_cast<SVGMovieRecord*>(Node(u"mv")->attributes)->loop, 1);
}

TEST_F(SvgRecords, RectStyleTakesOnlyFillAndOpacity) {
  Load(Doc(u"<rect id='r' x='5' width='9' fill='red' opacity='1'/><image id='i' x='1'/>"));
  std::vector<XmlAttr> list;
  // An extra element serves just to hold the attribute list that is applied as a style to both
  // nodes.
  XmlNode* holder = XmlNode_appendNew(state_->document->root, u"style");
  for (auto [name, value] : {std::pair{u"x", u"50"}, {u"FILL", u"blue"}, {u"opacity", u"0.5"}, {u"width", u"1"},
                             {u"transform", u"scale(2)"}})
    XmlNode_addAttr(holder, name, value);
  SVGNode_applyStyle(Node(u"r"), &holder->attrs);
  auto* r = static_cast<SVGRectRecord*>(Node(u"r")->attributes);
  EXPECT_EQ(r->x.base, 5);
  EXPECT_EQ(r->width.base, 9);
  // The attribute was named FILL, so style names match in any case. The colour is ARGB, opaque
  // blue.
  EXPECT_EQ(r->fill->current, 0xFF0000FFu);
  // A style replaces the base value and the animated one together, so both must read 0.5.
  EXPECT_EQ(r->opacity.base, 0.5f);
  EXPECT_EQ(r->opacity.anim, 0.5f);
  SVGNode_applyStyle(Node(u"i"), &holder->attrs);  // an image takes x, width and transform too
  auto* i = static_cast<SVGImageRecord*>(Node(u"i")->attributes);
  EXPECT_EQ(i->x.base, 50);
  EXPECT_EQ(i->width.anim, 1);
  EXPECT_EQ(i->transform.base.m[0], 2);
}

TEST_F(SvgRecords, ClipMatrixInUserSpaceAndZeroForTheBoundingBox) {
  for (bool box : {false, true}) {
    std::u16string units = box ? u" clipPathUnits='objectBoundingBox'" : u"";
    Load(Doc(u"<clipPath id='c'" + units + u"><rect x='1' y='2' width='30' height='40' transform='scale(2)'/></clipPath>"
             u"<g id='g' transform='translate(10,20)' clip-path='url(#c)'><rect/></g>"));
    Eval(0);
    const FrameLayerClip* clip = Node(u"g")->layer->clip;
    ASSERT_NE(clip, nullptr);
    // The clip rectangle is kept as untransformed edges, 1 + 30 = 31 and 2 + 40 = 42. The rect's
    // scale goes into the matrix instead.
    const float rect[4] = {1, 2, 31, 42};
    EXPECT_EQ(std::memcmp(clip->rect, rect, sizeof rect), 0);
    // For objectBoundingBox the whole matrix is expected to stay zero. In user space the corner
    // (31, 42) maps to (2 * 31 + 10, 2 * 42 + 20) = (72, 104); with the order reversed the
    // translation would be doubled to (20, 40).
    D3DXMATRIX expected = {};
    if (!box) {
      expected._11 = 2, expected._22 = 2, expected._33 = 1, expected._44 = 1;  // the rect's scale, then the
      expected._41 = 10, expected._42 = 20;                                   // group's translation
    }
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(clip->matrix.m[r][c], expected.m[r][c]) << box << " " << r << c;
  }
}

TEST_F(SvgRecords, FeBlendModes) {
  struct Recorded {
    std::vector<intptr_t> modes;
  } recorded;
  WidgetsServices hooks{};
  // A lambda without captures can become a plain function pointer, so the recorder reaches it
  // through the user argument.
  hooks.widgetCommand = [](void* user, SVGNode*, int command, intptr_t a, intptr_t) -> intptr_t {
    if (command == SVG_COMMAND_SET_BLEND_MODE) static_cast<Recorded*>(user)->modes.push_back(a);
    return 0;
  };
  hooks.user = &recorded;
  // The hooks must be in place before Load, because the blend command is recorded while the
  // document loads.
  WidgetsServices_set(&hooks);
  struct Case {
    const char16_t* mode;
    intptr_t expected;  // -1: left unchanged
  } cases[] = {{u"screen", 2}, {u"multiply", 3}, {u"exclusion", 4}, {u"add", 5}, {u"sub", 6},
               {u"max", 7},    {u"MIN", 8},      {u"normal", -1},   {u"", -1}};
  for (const Case& c : cases) {
    recorded.modes.clear();
    // The first feBlend decides, even after another primitive. With mode normal no command is
    // expected, so the later add must not be picked up in its place.
    Load(Doc(u"<filter id='f'><feGaussianBlur/><feBlend mode='" + std::u16string(c.mode) +
             u"'/><feBlend mode='add'/></filter><m:movie filter='url(#f)'/>"));
    std::vector<intptr_t> expected;
    if (c.expected >= 0) expected.push_back(c.expected);
    EXPECT_EQ(recorded.modes, expected) << SvgRecordsU8(c.mode);
  }
}

TEST_F(SvgRecords, GlyphAndFontLookups) {
  Load(Doc(u"<defs><font id='f' horiz-adv-x='500'><font-face font-family='Old'/><font-face font-family='MyFont' "
           u"units-per-em='1000'/><glyph id='a1' unicode='A'/><glyph id='a2' unicode='A'/><glyph id='b' unicode='b'/>"
           u"<missing-glyph id='miss'/></font></defs>"));
  auto* font = static_cast<SVGFontRecord*>(Node(u"f")->attributes);
  EXPECT_EQ(std::u16string(StrPool_text(font->face.fontFamily)), u"MyFont");  // the last font-face
  EXPECT_EQ(font->face.unitsPerEm, 1000);
  EXPECT_EQ(font->horizAdvX, 500);
  struct Case {
    const char16_t* unicode;
    // Of two glyphs for A the first wins, and letters match in either case. Empty text finds the
    // missing-glyph, but a character the font lacks gives null, not that glyph.
    const char16_t* glyph;  // id, or null
  } cases[] = {{u"A", u"a1"}, {u"a", u"a1"}, {u"B", u"b"}, {u"", u"miss"}, {u"z", nullptr}};
  for (const Case& c : cases)
    EXPECT_EQ(SVGFont_findGlyph(font, c.unicode), c.glyph ? Element(c.glyph) : nullptr) << SvgRecordsU8(c.unicode);
  EXPECT_EQ(SVGFontTable_find(state_->fonts, u"myfont"), Element(u"f"));
  // A font is registered under its last font-face alone, so the earlier family name finds nothing.
  EXPECT_EQ(SVGFontTable_find(state_->fonts, u"Old"), nullptr);
}

TEST_F(SvgRecords, ElementHelpers) {
  Load(Doc(u"<g id='outer' transform='scale(2)'><rect id='r' x='1.7' y='-2.5' width='10.9' height='3' "
           u"transform='translate(5 0)' m:srcrect='1 1 4 4'/></g><path id='p' d='M10 20 l5 5 C0 0 40 0 30 30 z'/>"));
  float out[4];
  SVGNode_rect(Element(u"r"), out);
  // Each number is cut toward zero before the edges are added: 1 + 10 = 11 and -2 + 3 = 1. Adding
  // first would give 12.6 and 0.5, hence 12 and 0.
  const float truncated[4] = {1, -2, 11, 1};
  EXPECT_EQ(std::memcmp(out, truncated, sizeof out), 0);
  SVGNode_srcRect(Element(u"r"), out);
  const float src[4] = {1, 1, 5, 5};
  EXPECT_EQ(std::memcmp(out, src, sizeof out), 0);
  Affine total;
  // The origin moves to (5, 0) and is then doubled to (10, 0). The opposite order would leave x at
  // 5.
  SVGNode_totalTransform(Element(u"r"), &total);  // translate first, then scale
  PathPoint p;
  Affine_apply(&total, 0, 0, &p.x, &p.y);
  EXPECT_FLOAT_EQ(p.x, 10);
  SVGNode_bounds(Element(u"p"), out);
  // The box takes in the curve's control points (0, 0) and (40, 0), so it can be larger than the
  // drawn curve.
  const float path[4] = {0, 0, 40, 30};
  EXPECT_EQ(std::memcmp(out, path, sizeof out), 0);
  // The array still holds 40 from the path, so this shows that a null element resets the output.
  SVGNode_bounds(nullptr, out);
  EXPECT_EQ(out[2], 0);
}

}  // namespace
}  // namespace svgtest
