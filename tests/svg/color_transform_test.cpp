/*
 * Checks the SVG colour parser, the two colour holders built on it, the transform list parser and
 * the affine matrix routines. Colour and transform texts run through tables of input and expected
 * result, with malformed texts beside valid ones. Transform texts are judged by where they send a
 * point: parse, compose to one matrix, apply, free. Objects made by the parse and new functions
 * belong to the test and go back through their free functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/gfx/gfx_math.h"
#include "platform/text.h"
#include "svg/color_value.h"
#include "svg/spline.h"
#include "svg/transform.h"

namespace {

// The colour table has a row whose text is null, so a failure message needs something printable
// for it.
std::string U8(const char16_t* s) { return Text_ToUtf8(s ? s : u"(null)"); }

struct ColorCase {
  const char16_t* text;
  int result;
  uint32_t argb;
};

TEST(ColorParse, Table) {
  // Short hex doubles each digit, so #f80 gives FF8800. Percentages scale to 255 and drop the
  // fraction: 50% is 127.5, stored as 7F. Plain numbers wrap instead of clamping: 256 gives 00,
  // 257 gives 01 and -1 gives FF. Colour names match in any case, while none, currentColor and rgb
  // match only as written.
  const ColorCase cases[] = {
      {u"#fff", COLOR_VALUE, 0xFFFFFFFF},
      {u"#f80", COLOR_VALUE, 0xFFFF8800},
      {u"#80ff0000", COLOR_VALUE, 0x80FF0000},
      {u"#00000000", COLOR_VALUE, 0x00000000},
      {u"#12AbEf", COLOR_VALUE, 0xFF12ABEF},
      {u"  #123456  ", COLOR_VALUE, 0xFF123456},
      {u"#fffx", COLOR_VALUE, 0xFFFFFFFF},  // text after the digits is not read
      {u"#12345", COLOR_INVALID, 0xFF000000},
      {u"#1234567", COLOR_INVALID, 0xFF000000},
      {u"#123456789", COLOR_INVALID, 0xFF000000},
      {u"#", COLOR_INVALID, 0xFF000000},
      {u"# fff", COLOR_INVALID, 0xFF000000},
      {u"rgb(100%, 0, 50%)", COLOR_VALUE, 0xFFFF007F},
      {u"rgb(1,2,3)", COLOR_VALUE, 0xFF010203},
      {u" rgb ( 255 , 128 , 0 ) trailing", COLOR_VALUE, 0xFFFF8000},
      {u"rgb(1.9,2.5,-1)", COLOR_VALUE, 0xFF0102FF},  // integer part, low 8 bits
      {u"rgb(256,257,0)", COLOR_VALUE, 0xFF000100},
      {u"rgb(99999999999999999999,0,0)", COLOR_VALUE, 0xFF000000},
      {u"rgb(1 2 3)", COLOR_INVALID, 0xFF000000},
      {u"rgb(1,2)", COLOR_INVALID, 0xFF000000},
      {u"rgb(1,2,3", COLOR_INVALID, 0xFF000000},
      {u"RGB(1,2,3)", COLOR_INVALID, 0xFF000000},
      {u"red", COLOR_VALUE, 0xFFFF0000},
      {u"RED", COLOR_VALUE, 0xFFFF0000},
      {u"LightGoldenRodYellow", COLOR_VALUE, 0xFFFAFAD2},
      {u"cornflowerblue", COLOR_VALUE, 0xFF6495ED},
      {u"none", COLOR_NONE, 0x00000000},
      {u"None", COLOR_INVALID, 0xFF000000},
      {u"currentColor", COLOR_CURRENT, 0xFF000000},
      {u"currentcolor", COLOR_INVALID, 0xFF000000},
      {u"notacolour", COLOR_INVALID, 0xFF000000},
      {u"0", COLOR_INVALID, 0xFF000000},
      {u"(", COLOR_INVALID, 0xFF000000},
      {u"12px", COLOR_INVALID, 0xFF000000},
      {u"", COLOR_INVALID, 0xFF000000},
      {u"\x3042", COLOR_INVALID, 0xFF000000},
      {nullptr, COLOR_INVALID, 0xFF000000},
  };
  for (const ColorCase& c : cases) {
    // No row expects this value, so a parser that returned without writing the colour would fail,
    // on invalid text as well.
    uint32_t argb = 0x12345678;
    EXPECT_EQ(Color_parse(c.text, &argb), c.result) << U8(c.text);
    EXPECT_EQ(argb, c.argb) << U8(c.text);
  }
}

TEST(ColorValue, ValueAndAnimatedColour) {
  ColorValue* v = ColorValue_new(u"#0f0");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->result, COLOR_VALUE);
  EXPECT_EQ(v->argb, 0xFF00FF00u);
  // Setting succeeds even for text that is no colour: the text is kept as given, and the failure
  // shows only in result and the opaque black argb.
  ASSERT_TRUE(ColorValue_set(v, u"bogus"));
  EXPECT_EQ(v->result, COLOR_INVALID);
  EXPECT_EQ(v->argb, 0xFF000000u);
  EXPECT_EQ(std::u16string(v->text), u"bogus");
  ColorValue_free(v);
  ColorValue_free(nullptr);

  // Blank text still yields an object, marked empty until a real value is set.
  AnimColor* a = AnimColor_new(u" ");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->empty);
  ASSERT_TRUE(AnimColor_set(a, u"none"));
  EXPECT_FALSE(a->empty);
  EXPECT_EQ(a->current, 0u);
  a->current = 0xFF010203;  // animated
  // Refreshing drops the animated colour and restores the one parsed from the text, which is 0 for
  // none.
  AnimColor_refresh(a);
  EXPECT_EQ(a->current, 0u);
  AnimColor_free(a);
}

// The point (x, y) under the list's composed matrix.
void Map(const char16_t* text, float x, float y, float* ox, float* oy) {
  Array* list = TransformList_parse(text);
  Affine m;
  // A syntax error makes the list null, and m is uninitialised, so the error rows rely on compose
  // writing the identity for a null list.
  TransformList_compose(list, &m);
  Affine_apply(&m, x, y, ox, oy);
  TransformList_free(list);
}

struct MapCase {
  const char16_t* text;
  float x, y;    // point
  float ex, ey;  // expected image
};

TEST(TransformList, MapsPoints) {
  // For rotate(90 10 10), the point (10, 0) lies at (0, -10) from the centre, turns to (10, 0) and
  // lands on (20, 10).
  const MapCase cases[] = {
      {u"rotate(90 10 10)", 10, 0, 20, 10},
      {u"rotate(90)", 10, 0, 0, 10},
      {u"rotate(90,10,10)", 10, 0, 20, 10},
      {u"translate(5)", 1, 1, 6, 1},
      {u"translate(5,-6)", 1, 1, 6, -5},
      {u"scale(2)", 3, 4, 6, 8},
      {u"scale(2 3)", 3, 4, 6, 12},
      {u"matrix(1,0,0,1,5,6)", 1, 1, 6, 7},
      {u"matrix(1 0 0 1 5 6)", 1, 1, 6, 7},
      {u"matrix(2,1,0,1,0,0)", 1, 1, 2, 2},  // x' = a x + c y + e, y' = b x + d y + f
      {u"skewX(45)", 0, 10, 10, 10},
      {u"skewY(45)", 10, 0, 10, 10},
      // The last transform applies first.
      {u"translate(10 0) scale(2)", 1, 1, 12, 2},
      {u"scale(2) translate(10 0)", 1, 1, 22, 2},
      {u"\ttranslate( 10 , 0 )\r\nrotate(90)", 1, 0, 10, 1},
      {u"", 3, 4, 3, 4},
      // Syntax errors compose to identity.
      {u"translate(1 2),scale(2)", 3, 4, 3, 4},
      {u"translate(1 2 3)", 3, 4, 3, 4},
      {u"translate()", 3, 4, 3, 4},
      {u"translate(1,)", 3, 4, 3, 4},
      {u"translate(,1)", 3, 4, 3, 4},
      {u"translate(1 2", 3, 4, 3, 4},
      {u"translate 1 2", 3, 4, 3, 4},
      {u"rotate(90 10)", 3, 4, 3, 4},
      {u"matrix(1 0 0 1 5)", 3, 4, 3, 4},
      {u"Translate(1)", 3, 4, 3, 4},
      {u"skewx(10)", 3, 4, 3, 4},
      {u"scale(1e2)", 3, 4, 3, 4},
      {u"scale(2) x", 3, 4, 3, 4},
  };
  for (const MapCase& c : cases) {
    float x, y;
    Map(c.text, c.x, c.y, &x, &y);
    // The tolerance absorbs rounding in the sines, cosines and tangents of the angles.
    EXPECT_NEAR(x, c.ex, 1e-4) << U8(c.text);
    EXPECT_NEAR(y, c.ey, 1e-4) << U8(c.text);
  }
}

TEST(TransformList, ItemsAndErrors) {
  Array* list = TransformList_parse(u"rotate(30) skewX(15) scale(1)");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(Array_Count(list), 3);
  auto item = [&](int i) { return static_cast<TransformItem*>(Array_Get(list, i)); };
  EXPECT_EQ(item(0)->kind, TRANSFORM_ROTATE);
  EXPECT_EQ(item(0)->angle, 30);
  EXPECT_EQ(item(1)->kind, TRANSFORM_SKEWX);
  EXPECT_EQ(item(1)->angle, 15);
  EXPECT_EQ(item(2)->kind, TRANSFORM_SCALE);
  TransformList_free(list);

  // Blank text is a valid list of no items, unlike a syntax error, which gives null.
  list = TransformList_parse(u"  ");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Array_Count(list), 0);
  TransformList_free(list);
  EXPECT_EQ(TransformList_parse(u"translate(1 2),scale(2)"), nullptr);
  // An error in a later item rejects the whole list, including the good scale before it.
  EXPECT_EQ(TransformList_parse(u"scale(2) rotate("), nullptr);
  // The segment list's free function frees a transform list too (the leak check sees it).
  PathSegmentList_free(TransformList_parse(u"scale(2) rotate(5)"));
}

TEST(Affine, MultiplyOrderAndAliasing) {
  Affine t, s, a, b;
  Affine_translate(&t, 10, 0);
  Affine_scale(&s, 2, 2);
  Affine_multiply(&a, &t, &s);  // translate, then scale
  float x, y;
  Affine_apply(&a, 1, 0, &x, &y);
  // (1 + 10) * 2 = 22; the opposite order would give 1 * 2 + 10 = 12.
  EXPECT_FLOAT_EQ(x, 22);
  b = t;
  // The product must not read an element of an input after overwriting it, or the bytes would
  // differ from those in a.
  Affine_multiply(&b, &b, &s);  // out aliasing A
  EXPECT_EQ(0, memcmp(&a, &b, sizeof a));
  b = s;
  Affine_multiply(&b, &t, &b);  // out aliasing B
  EXPECT_EQ(0, memcmp(&a, &b, sizeof a));
  // b already equals a here, so without this reset the comparison would pass even if the copy did
  // nothing.
  Affine_identity(&b);
  Affine_copy(&b, &a);
  EXPECT_EQ(0, memcmp(&a, &b, sizeof a));
}

}  // namespace
