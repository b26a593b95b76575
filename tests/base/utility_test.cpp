/*
 * Checks the small helpers for paths, colours, rectangles, GUID text, debug options and the debug
 * log. Many of the tests run a table of inputs and expected results through one function and print
 * the input on failure, so the row can be found. The debug options are process-wide state: their
 * test resets them at both ends, and its rows must run in order because they build on one another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/color.h"
#include "base/debug_opt.h"
#include "base/path.h"
#include "base/rect.h"
#include "common/log_capture.h"
#include "platform/debug_log.h"
#include "platform/text.h"

namespace {
std::string U8(const char16_t* s) { return s ? Text_ToUtf8(s) : "<null>"; }
// Null becomes a marker, so the path table can tell a missing extension (null) from an empty one,
// as in "name.".
std::u16string Str(const char16_t* s) { return s ? std::u16string(s) : u"<null>"; }

// Backslash, slash and '|' all end a directory part, and the directory keeps its last separator.
// Only a dot after that separator starts an extension: "a.b\\c" has none, "x.tar.gz" has "gz".
TEST(Path, FileNameAndExtension) {
  struct Case {
    const char16_t* path;
    const char16_t* name;
    const char16_t* extension;
    const char16_t* directory;
  } cases[] = {
      {u"a\\b/c|d", u"d", nullptr, u"a\\b/c|"},
      {u"a.b\\c", u"c", nullptr, u"a.b\\"},
      {u"data\\bg\\a.png", u"a.png", u"png", u"data\\bg\\"},
      {u"x.tar.gz", u"x.tar.gz", u"gz", u""},
      {u"dir/", u"", nullptr, u"dir/"},
      {u"name.", u"name.", u"", u""},
      {u"", u"", nullptr, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Str(Path_GetFileName(c.path)), Str(c.name)) << U8(c.path);
    EXPECT_EQ(Str(Path_GetExtension(c.path)), Str(c.extension)) << U8(c.path);
    // Starts non-empty so that a path without a directory, such as "x.tar.gz", shows the output
    // being cleared rather than left alone.
    std::u16string dir = u"junk";
    Path_GetDirectory(c.path, &dir);
    EXPECT_EQ(dir, Str(c.directory)) << U8(c.path);
  }
  EXPECT_EQ(Path_GetFileName(nullptr), nullptr);
  EXPECT_EQ(Path_GetExtension(nullptr), nullptr);
}

// The new extension comes without its dot and replaces only the last one: "a.b.c" with "d" gives
// "a.b.d". A dot in a directory name doesn't count, so "dir.x\\a" gains ".png" at its end.
TEST(Path, SetExtension) {
  struct Case {
    const char16_t* path;
    const char16_t* extension;
    const char16_t* result;
  } cases[] = {
      {u"a.png", u"webp", u"a.webp"},
      {u"dir.x\\a", u"png", u"dir.x\\a.png"},
      {u"a.b.c", u"d", u"a.b.d"},
      {u"a.", u"png", u"a.png"},
  };
  for (const Case& c : cases) {
    std::u16string p = c.path;
    Path_SetExtension(&p, c.extension);
    EXPECT_EQ(p, c.result) << U8(c.path);
  }
}

// The joining separator follows the path: '|' wins if the path holds one, then '/', and otherwise
// a backslash is used, so "data1.dat|bg/x" plus "y" gives "data1.dat|bg/x|y". A leading separator
// of the name is dropped so that none is doubled, but after an empty path a leading backslash
// stays. An empty name still adds the separator.
TEST(Path, Append) {
  struct Case {
    const char16_t* path;
    const char16_t* name;
    const char16_t* result;
  } cases[] = {
      {u"data", u".\\bg\\a.png", u"data\\bg\\a.png"},
      {u"data1.dat|", u"|x", u"data1.dat|x"},
      {u"", u"\\x", u"\\x"},
      {u"", u".\\x", u"x"},
      {u"data\\", u"\\x", u"data\\x"},
      {u"a/b", u"c", u"a/b/c"},
      {u"a\\b/c", u"d", u"a\\b/c/d"},
      {u"data1.dat|bg/x", u"y", u"data1.dat|bg/x|y"},
      {u"data", u"/x", u"data\\x"},
      {u"data", u"", u"data\\"},
  };
  for (const Case& c : cases) {
    std::u16string p = c.path;
    Path_Append(&p, c.name);
    EXPECT_EQ(p, c.result) << U8(c.path) << " + " << U8(c.name);
  }
}

// The keyword list in its documented form: name and RRGGBB.
const struct {
  const char16_t* name;
  uint32_t rgb;
} kKeywords[] = {
    {u"AliceBlue", 0xF0F8FF},
    {u"AntiqueWhite", 0xFAEBD7},
    {u"Aqua", 0x00FFFF},
    {u"Aquamarine", 0x7FFFD4},
    {u"Azure", 0xF0FFFF},
    {u"Beige", 0xF5F5DC},
    {u"Bisque", 0xFFE4C4},
    {u"Black", 0x000000},
    {u"BlanchedAlmond", 0xFFEBCD},
    {u"Blue", 0x0000FF},
    {u"BlueViolet", 0x8A2BE2},
    {u"Brown", 0xA52A2A},
    {u"BurlyWood", 0xDEB887},
    {u"CadetBlue", 0x5F9EA0},
    {u"Chartreuse", 0x7FFF00},
    {u"Chocolate", 0xD2691E},
    {u"Coral", 0xFF7F50},
    {u"CornflowerBlue", 0x6495ED},
    {u"Cornsilk", 0xFFF8DC},
    {u"Crimson", 0xDC143C},
    {u"Cyan", 0x00FFFF},
    {u"DarkBlue", 0x00008B},
    {u"DarkCyan", 0x008B8B},
    {u"DarkGoldenRod", 0xB8860B},
    {u"DarkGray", 0xA9A9A9},
    {u"DarkGreen", 0x006400},
    {u"DarkKhaki", 0xBDB76B},
    {u"DarkMagenta", 0x8B008B},
    {u"DarkOliveGreen", 0x556B2F},
    {u"Darkorange", 0xFF8C00},
    {u"DarkOrchid", 0x9932CC},
    {u"DarkRed", 0x8B0000},
    {u"DarkSalmon", 0xE9967A},
    {u"DarkSeaGreen", 0x8FBC8F},
    {u"DarkSlateBlue", 0x483D8B},
    {u"DarkSlateGray", 0x2F4F4F},
    {u"DarkTurquoise", 0x00CED1},
    {u"DarkViolet", 0x9400D3},
    {u"DeepPink", 0xFF1493},
    {u"DeepSkyBlue", 0x00BFFF},
    {u"DimGray", 0x696969},
    {u"DodgerBlue", 0x1E90FF},
    {u"Feldspar", 0xD19275},
    {u"FireBrick", 0xB22222},
    {u"FloralWhite", 0xFFFAF0},
    {u"ForestGreen", 0x228B22},
    {u"Fuchsia", 0xFF00FF},
    {u"Gainsboro", 0xDCDCDC},
    {u"GhostWhite", 0xF8F8FF},
    {u"Gold", 0xFFD700},
    {u"GoldenRod", 0xDAA520},
    {u"Gray", 0x808080},
    {u"Green", 0x008000},
    {u"GreenYellow", 0xADFF2F},
    {u"HoneyDew", 0xF0FFF0},
    {u"HotPink", 0xFF69B4},
    {u"IndianRed", 0xCD5C5C},
    {u"Indigo", 0x4B0082},
    {u"Ivory", 0xFFFFF0},
    {u"Khaki", 0xF0E68C},
    {u"Lavender", 0xE6E6FA},
    {u"LavenderBlush", 0xFFF0F5},
    {u"LawnGreen", 0x7CFC00},
    {u"LemonChiffon", 0xFFFACD},
    {u"LightBlue", 0xADD8E6},
    {u"LightCoral", 0xF08080},
    {u"LightCyan", 0xE0FFFF},
    {u"LightGoldenRodYellow", 0xFAFAD2},
    {u"LightGreen", 0x90EE90},
    {u"LightGrey", 0xD3D3D3},
    {u"LightPink", 0xFFB6C1},
    {u"LightSalmon", 0xFFA07A},
    {u"LightSeaGreen", 0x20B2AA},
    {u"LightSkyBlue", 0x87CEFA},
    {u"LightSlateBlue", 0x8470FF},
    {u"LightSlateGray", 0x778899},
    {u"LightSteelBlue", 0xB0C4DE},
    {u"LightYellow", 0xFFFFE0},
    {u"Lime", 0x00FF00},
    {u"LimeGreen", 0x32CD32},
    {u"Linen", 0xFAF0E6},
    {u"Magenta", 0xFF00FF},
    {u"Maroon", 0x800000},
    {u"MediumAquaMarine", 0x66CDAA},
    {u"MediumBlue", 0x0000CD},
    {u"MediumOrchid", 0xBA55D3},
    {u"MediumPurple", 0x9370D8},
    {u"MediumSeaGreen", 0x3CB371},
    {u"MediumSlateBlue", 0x7B68EE},
    {u"MediumSpringGreen", 0x00FA9A},
    {u"MediumTurquoise", 0x48D1CC},
    {u"MediumVioletRed", 0xC71585},
    {u"MidnightBlue", 0x191970},
    {u"MintCream", 0xF5FFFA},
    {u"MistyRose", 0xFFE4E1},
    {u"Moccasin", 0xFFE4B5},
    {u"NavajoWhite", 0xFFDEAD},
    {u"Navy", 0x000080},
    {u"OldLace", 0xFDF5E6},
    {u"Olive", 0x808000},
    {u"OliveDrab", 0x6B8E23},
    {u"Orange", 0xFFA500},
    {u"OrangeRed", 0xFF4500},
    {u"Orchid", 0xDA70D6},
    {u"PaleGoldenRod", 0xEEE8AA},
    {u"PaleGreen", 0x98FB98},
    {u"PaleTurquoise", 0xAFEEEE},
    {u"PaleVioletRed", 0xD87093},
    {u"PapayaWhip", 0xFFEFD5},
    {u"PeachPuff", 0xFFDAB9},
    {u"Peru", 0xCD853F},
    {u"Pink", 0xFFC0CB},
    {u"Plum", 0xDDA0DD},
    {u"PowderBlue", 0xB0E0E6},
    {u"Purple", 0x800080},
    {u"Red", 0xFF0000},
    {u"RosyBrown", 0xBC8F8F},
    {u"RoyalBlue", 0x4169E1},
    {u"SaddleBrown", 0x8B4513},
    {u"Salmon", 0xFA8072},
    {u"SandyBrown", 0xF4A460},
    {u"SeaGreen", 0x2E8B57},
    {u"SeaShell", 0xFFF5EE},
    {u"Sienna", 0xA0522D},
    {u"Silver", 0xC0C0C0},
    {u"SkyBlue", 0x87CEEB},
    {u"SlateBlue", 0x6A5ACD},
    {u"SlateGray", 0x708090},
    {u"Snow", 0xFFFAFA},
    {u"SpringGreen", 0x00FF7F},
    {u"SteelBlue", 0x4682B4},
    {u"Tan", 0xD2B48C},
    {u"Teal", 0x008080},
    {u"Thistle", 0xD8BFD8},
    {u"Tomato", 0xFF6347},
    {u"Turquoise", 0x40E0D0},
    {u"Violet", 0xEE82EE},
    {u"VioletRed", 0xD02090},
    {u"Wheat", 0xF5DEB3},
    {u"White", 0xFFFFFF},
    {u"WhiteSmoke", 0xF5F5F5},
    {u"Yellow", 0xFFFF00},
    {u"YellowGreen", 0x9ACD32},};

// Mode 0 gives upper case, 1 lower case, and 2 alternates from an upper-case start, so "Blue"
// becomes "BLUE", "blue" or "BlUe". Only ASCII letters change, by the fixed distance of 32 between
// the cases.
std::u16string Recase(const char16_t* s, int mode) {
  std::u16string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    bool up = mode == 0 || (mode == 2 && i % 2 == 0);
    char16_t c = out[i];
    if (up && c >= u'a' && c <= u'z') out[i] = c - 32;
    if (!up && c >= u'A' && c <= u'Z') out[i] = c + 32;
  }
  return out;
}

TEST(ColorName, EveryKeywordInAnyCase) {
  ASSERT_EQ(sizeof kKeywords / sizeof kKeywords[0], 143u);
  EXPECT_EQ(ColorName_Count(), 143);
  for (const auto& k : kKeywords) {
    // The table has red in the high byte, the library in the low one, so the two ends are swapped:
    // AliceBlue's 0xF0F8FF becomes 0xFFF8F0.
    uint32_t bgr = (k.rgb >> 16 & 0xFF) | (k.rgb & 0xFF00) | (k.rgb & 0xFF) << 16;
    for (int mode = 0; mode < 3; ++mode) {
      std::u16string name = Recase(k.name, mode);
      int index = ColorName_Find(name.c_str());
      ASSERT_GE(index, 0) << U8(name.c_str());
      EXPECT_EQ(ColorName_Value(index), bgr) << U8(name.c_str());
    }
  }
  // Names must ascend strictly without regard to case, which also rules out duplicates.
  for (int i = 1; i < ColorName_Count(); ++i)
    EXPECT_LT(U16_ICmp(ColorName_Name(i - 1), ColorName_Name(i)), 0) << U8(ColorName_Name(i));
  for (const char16_t* bad : {u"", u"Dark", u"Blacks", u"Grey", u"zzz", u"AliceBlu"})
    EXPECT_EQ(ColorName_Find(bad), -1) << U8(bad);
  EXPECT_EQ(ColorName_Find(nullptr), -1);
  // An index outside the list gives 0, which is also the value of Black, so a caller has to test
  // the index and not the value.
  EXPECT_EQ(ColorName_Value(-1), 0u);
  EXPECT_EQ(ColorName_Value(143), 0u);
}

// Hue is in degrees and wraps, so -120 acts as 240 and 480 as 120. Lightness and saturation run
// from 0 to 1, and the larger inputs in the last row still give plain white. For hue 0, lightness
// 0.75 and saturation 1 the components span 2 * 0.75 - 1 = 0.5 to 1, hence red 1 with green and
// blue 0.5.
TEST(Color, HlsFloat) {
  struct Case {
    float h, l, s;
    float r, g, b;
  } cases[] = {
      {0, 0.5f, 1, 1, 0, 0},     {120, 0.5f, 1, 0, 1, 0},     {240, 0.5f, 1, 0, 0, 1},
      {60, 0.5f, 1, 1, 1, 0},    {300, 0.5f, 1, 1, 0, 1},     {77, 0.3f, 0, 0.3f, 0.3f, 0.3f},
      {200, 1, 0.7f, 1, 1, 1},   {-120, 0.5f, 1, 0, 0, 1},    {480, 0.5f, 1, 0, 1, 0},
      {0, 0.75f, 1, 1, 0.5f, 0.5f}, {0, 2, 3, 1, 1, 1},
  };
  for (const Case& c : cases) {
    float r, g, b;
    Color_HlsToRgbF(c.h, c.l, c.s, &r, &g, &b);
    EXPECT_NEAR(r, c.r, 1e-5) << c.h << " " << c.l << " " << c.s;
    EXPECT_NEAR(g, c.g, 1e-5) << c.h << " " << c.l << " " << c.s;
    EXPECT_NEAR(b, c.b, 1e-5) << c.h << " " << c.l << " " << c.s;
  }
  // The way back. Grey has no hue or saturation and yields 0 for both. For (0.2, 0.1, 0.1)
  // lightness is (0.2 + 0.1) / 2 = 0.15 and saturation is 0.1 / 0.3, a third.
  struct Back {
    float r, g, b;
    float h, l, s;
  } backs[] = {
      {1, 0, 0, 0, 0.5f, 1}, {0, 1, 0, 120, 0.5f, 1}, {0, 0, 1, 240, 0.5f, 1},
      {1, 0, 1, 300, 0.5f, 1}, {0.4f, 0.4f, 0.4f, 0, 0.4f, 0}, {1, 0.5f, 0.5f, 0, 0.75f, 1},
      {0.2f, 0.1f, 0.1f, 0, 0.15f, 1.0f / 3},
  };
  for (const Back& c : backs) {
    float l, s;
    float h = Color_RgbToHlsF(c.r, c.g, c.b, &l, &s);
    EXPECT_NEAR(h, c.h, 1e-4) << c.r << " " << c.g << " " << c.b;
    EXPECT_NEAR(l, c.l, 1e-5) << c.r << " " << c.g << " " << c.b;
    EXPECT_NEAR(s, c.s, 1e-5) << c.r << " " << c.g << " " << c.b;
  }
  // Between the bounds 0 and 1 the component climbs over hues 0 to 60 and falls over 180 to 240,
  // so 30 and 210 both lie halfway; -330 wraps to 30.
  EXPECT_FLOAT_EQ(Color_HueComponent(30, 0, 1), 0.5f);
  EXPECT_FLOAT_EQ(Color_HueComponent(210, 0, 1), 0.5f);
  EXPECT_FLOAT_EQ(Color_HueComponent(-330, 0, 1), 0.5f);
}

TEST(Color, HlsBytes) {
  const uint8_t red[3] = {255, 0, 0};
  uint8_t hls[3], rgb[3];
  Color_RgbToHls(hls, red);
  EXPECT_EQ(hls[0], 0);
  EXPECT_EQ(hls[1], 127);  // 0.5 * 255 truncated
  EXPECT_EQ(hls[2], 255);
  const uint8_t blueHls[3] = {170, 128, 255};  // 240 degrees
  Color_HlsToRgb(rgb, blueHls);
  // Lightness 128 / 255 is just over a half, so red and green come out near 2 * 128 / 255 - 1 =
  // 0.0039, about 1 as a byte; the bounds allow for that and for rounding.
  EXPECT_LE(rgb[0], 1);
  EXPECT_LE(rgb[1], 1);
  EXPECT_GE(rgb[2], 254);
  uint8_t bytes[3];
  Color_HlsToBytes(bytes, 360, 1.5f, -0.5f);  // out of range clamps instead of wrapping
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[1], 255);
  EXPECT_EQ(bytes[2], 0);
  float h, l, s;
  Color_HlsFromBytes(blueHls, &h, &l, &s);
  EXPECT_FLOAT_EQ(h, 240);
  EXPECT_FLOAT_EQ(s, 1);
}

TEST(Rect, SetNormalizeCenter) {
  RECT r;
  // The arguments are left, top, right and bottom. Each reversed pair is swapped on its own, so 10
  // and 0 become left 0 and right 10.
  Rect_Set(&r, 10, 20, 0, 5);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.bottom, 20);
  RECT copy;
  RECT reversed{3, 4, 1, 2};
  Rect_FromRect(&copy, &reversed);
  EXPECT_EQ(copy.left, 1);
  EXPECT_EQ(copy.bottom, 4);
  struct Case {
    RECT outer, inner, result;
  } cases[] = {
      {{0, 0, 100, 50}, {0, 0, 10, 10}, {45, 20, 55, 30}},
      {{0, 0, 11, 11}, {5, 5, 15, 15}, {0, 0, 10, 10}},     // half of 1 rounds to 0
      {{0, 0, 10, 10}, {0, 0, 13, 13}, {-1, -1, 12, 12}},   // -1.5 rounds toward zero
      {{100, 200, 110, 210}, {0, 0, 4, 2}, {103, 204, 107, 206}},
  };
  // Not const, because the inner rectangle is moved in place. Its size stays and its old position
  // is ignored: in the last row left is 100 + (10 - 4) / 2 = 103 and top is 200 + (10 - 2) / 2 =
  // 204.
  for (Case& c : cases) {
    Rect_CenterIn(&c.outer, &c.inner);
    EXPECT_EQ(c.inner.left, c.result.left);
    EXPECT_EQ(c.inner.top, c.result.top);
    EXPECT_EQ(c.inner.right, c.result.right);
    EXPECT_EQ(c.inner.bottom, c.result.bottom);
  }
}

TEST(GuidText, Parse) {
  GUID g;
  ASSERT_EQ(GuidText_parse(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}", &g), 1);
  EXPECT_EQ(g.Data1, 0x6B29FC40u);
  EXPECT_EQ(g.Data2, 0xCA47);
  EXPECT_EQ(g.Data3, 0x1067);
  const uint8_t tail[8] = {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};
  EXPECT_EQ(memcmp(g.Data4, tail, 8), 0);
  ASSERT_EQ(GuidText_parse(u"{6b29fc40-ca47-1067-b31d-00dd010662da}", &g), 1);
  EXPECT_EQ(g.Data1, 0x6B29FC40u);
  // The form is strict: both braces, all four dashes, hex digits only and the exact group lengths
  // are required.
  for (const char16_t* bad : {u"6B29FC40-CA47-1067-B31D-00DD010662DA", u"{6B29FC40-CA47-1067-B31D-00DD010662DA",
                              u"{6B29FC40-CA47-1067-B31D00DD010662DA}", u"{6B29FC40-CA47-1067-B31D-00DD010662DX}",
                              u"{}", u"", u"{6B29FC401-CA47-1067-B31D-00DD010662DA}"}) {
    // Filled with a pattern so the check below shows that a failed parse zeroes the whole
    // structure.
    memset(&g, 0xAA, sizeof g);
    EXPECT_EQ(GuidText_parse(bad, &g), 0) << U8(bad);
    GUID zero{};
    EXPECT_EQ(memcmp(&g, &zero, sizeof g), 0) << U8(bad);
  }
  EXPECT_EQ(GuidText_parse(nullptr, &g), 0);
}

// Receives what the registered setters pass on, one field for each option, so the test can see
// which setter ran and with what text.
struct Hooked {
  std::u16string color, cgFilter, charFilter, extra;
};

TEST(DebugOpt, Table) {
  DebugOpt_reset();
  struct Case {
    const char16_t* name;
    const char16_t* value;
    bool known;
    int drawDebug, autoClick;
    float value_;
  } cases[] = {
      {u"draw-debug", u"TRUE", true, 1, 0, 0},   {u"Auto-Click", u"true", true, 1, 1, 0},
      {u"draw-debug", u"yes", true, 0, 1, 0},    {u"value", u"2.5", true, 0, 1, 2.5f},
      {u"VALUE", u"abc", true, 0, 1, 2.5f},      {u"unknown", u"true", false, 0, 1, 2.5f},
      {u"auto-click", u"", true, 0, 0, 2.5f},    {u"textcolor", u"red", true, 0, 0, 2.5f},
  };
  // The options keep their state from row to row. Only "true" in any case switches a flag on, so
  // "yes" and an empty text switch it off, while a number that doesn't parse leaves the value at
  // 2.5. The result tells only whether the name is known: "textcolor" counts even before a setter
  // is registered.
  for (const Case& c : cases) {
    EXPECT_EQ(DebugOpt_set(c.name, c.value), c.known) << U8(c.name);
    EXPECT_EQ(DebugOpt_getDrawDebug(), c.drawDebug) << U8(c.name);
    EXPECT_EQ(DebugOpt_getAutoClick(), c.autoClick) << U8(c.name);
    EXPECT_FLOAT_EQ(DebugOpt_getValue(), c.value_) << U8(c.name);
  }

  // The owners of the service options register their setters; names without regard to case.
  Hooked hooked;
  // The setters capture nothing and reach hooked through the pointer registered with them. It is a
  // local, so the registrations must be dropped before the test ends.
  DebugOpt_register(u"textcolor", [](void* u, const char16_t* v) { static_cast<Hooked*>(u)->color = v; }, &hooked);
  DebugOpt_register(u"CGFilter", [](void* u, const char16_t* v) { static_cast<Hooked*>(u)->cgFilter = v; }, &hooked);
  DebugOpt_register(u"charfilter", [](void* u, const char16_t* v) { static_cast<Hooked*>(u)->charFilter = v; }, &hooked);
  DebugOpt_register(u"extra-debug", [](void* u, const char16_t* v) { static_cast<Hooked*>(u)->extra = v; }, &hooked);
  EXPECT_TRUE(DebugOpt_set(u"TextColor", u"#ff0000"));
  EXPECT_TRUE(DebugOpt_set(u"cgfilter", u"sepia"));
  EXPECT_TRUE(DebugOpt_set(u"CHARFILTER", u"mono"));
  EXPECT_TRUE(DebugOpt_set(u"extra-debug", u"True"));
  EXPECT_EQ(hooked.color, u"#ff0000");
  EXPECT_EQ(hooked.cgFilter, u"sepia");
  EXPECT_EQ(hooked.charFilter, u"mono");
  EXPECT_EQ(hooked.extra, u"True");
  // A second registration replaces the first; a null setter removes it.
  DebugOpt_register(u"CHARFILTER", [](void* u, const char16_t*) { static_cast<Hooked*>(u)->charFilter = u"second"; }, &hooked);
  EXPECT_TRUE(DebugOpt_set(u"charfilter", u"x"));
  EXPECT_EQ(hooked.charFilter, u"second");
  DebugOpt_register(u"charfilter", nullptr, nullptr);
  EXPECT_TRUE(DebugOpt_set(u"charfilter", u"y"));
  // Still the earlier text: the option stays known after its setter is removed, but "y" reaches
  // nobody.
  EXPECT_EQ(hooked.charFilter, u"second");
  DebugOpt_reset();
  EXPECT_TRUE(DebugOpt_set(u"textcolor", u"blue"));  // registrations dropped: logged, unchanged
  EXPECT_EQ(hooked.color, u"#ff0000");
}

TEST(DebugLog, OutDebugWritesNothing) {
  std::u16string captured;
  {
    // Only the DebugLog line may turn up in the capture, and its text has to be taken while the
    // capture object is alive.
    LogCapture log;
    out_debug(u"trace %d\n", 1);
    DebugLog(u"i line %d\n", 2);
    captured = log.text();
  }
  EXPECT_EQ(captured, u"i line 2\n");
}
}  // namespace
