/*
 * Finds colour keywords by binary search in a constant table and converts colours between RGB and
 * HLS. An index from ColorName_Find feeds ColorName_Value and ColorName_Name, which check its
 * range themselves. The byte conversions are shells around the float ones: bytes are scaled to
 * degrees and 0..1, converted, then scaled back and truncated by ToByte. Nothing here changes
 * shared state, so calls need no order and no lock.
 */
#include "base/color.h"

#include <cmath>

namespace {
struct ColorName {
  const char16_t* name;
  uint32_t color;  // 0x00BBGGRR
};

// Sorted by name without regard to case (the binary search depends on it).
constexpr ColorName kColors[] = {
    {u"AliceBlue", 0x00FFF8F0},
    {u"AntiqueWhite", 0x00D7EBFA},
    {u"Aqua", 0x00FFFF00},
    {u"Aquamarine", 0x00D4FF7F},
    {u"Azure", 0x00FFFFF0},
    {u"Beige", 0x00DCF5F5},
    {u"Bisque", 0x00C4E4FF},
    {u"Black", 0x00000000},
    {u"BlanchedAlmond", 0x00CDEBFF},
    {u"Blue", 0x00FF0000},
    {u"BlueViolet", 0x00E22B8A},
    {u"Brown", 0x002A2AA5},
    {u"BurlyWood", 0x0087B8DE},
    {u"CadetBlue", 0x00A09E5F},
    {u"Chartreuse", 0x0000FF7F},
    {u"Chocolate", 0x001E69D2},
    {u"Coral", 0x00507FFF},
    {u"CornflowerBlue", 0x00ED9564},
    {u"Cornsilk", 0x00DCF8FF},
    {u"Crimson", 0x003C14DC},
    {u"Cyan", 0x00FFFF00},
    {u"DarkBlue", 0x008B0000},
    {u"DarkCyan", 0x008B8B00},
    {u"DarkGoldenRod", 0x000B86B8},
    {u"DarkGray", 0x00A9A9A9},
    {u"DarkGreen", 0x00006400},
    {u"DarkKhaki", 0x006BB7BD},
    {u"DarkMagenta", 0x008B008B},
    {u"DarkOliveGreen", 0x002F6B55},
    {u"Darkorange", 0x00008CFF},
    {u"DarkOrchid", 0x00CC3299},
    {u"DarkRed", 0x0000008B},
    {u"DarkSalmon", 0x007A96E9},
    {u"DarkSeaGreen", 0x008FBC8F},
    {u"DarkSlateBlue", 0x008B3D48},
    {u"DarkSlateGray", 0x004F4F2F},
    {u"DarkTurquoise", 0x00D1CE00},
    {u"DarkViolet", 0x00D30094},
    {u"DeepPink", 0x009314FF},
    {u"DeepSkyBlue", 0x00FFBF00},
    {u"DimGray", 0x00696969},
    {u"DodgerBlue", 0x00FF901E},
    {u"Feldspar", 0x007592D1},
    {u"FireBrick", 0x002222B2},
    {u"FloralWhite", 0x00F0FAFF},
    {u"ForestGreen", 0x00228B22},
    {u"Fuchsia", 0x00FF00FF},
    {u"Gainsboro", 0x00DCDCDC},
    {u"GhostWhite", 0x00FFF8F8},
    {u"Gold", 0x0000D7FF},
    {u"GoldenRod", 0x0020A5DA},
    {u"Gray", 0x00808080},
    {u"Green", 0x00008000},
    {u"GreenYellow", 0x002FFFAD},
    {u"HoneyDew", 0x00F0FFF0},
    {u"HotPink", 0x00B469FF},
    {u"IndianRed", 0x005C5CCD},
    {u"Indigo", 0x0082004B},
    {u"Ivory", 0x00F0FFFF},
    {u"Khaki", 0x008CE6F0},
    {u"Lavender", 0x00FAE6E6},
    {u"LavenderBlush", 0x00F5F0FF},
    {u"LawnGreen", 0x0000FC7C},
    {u"LemonChiffon", 0x00CDFAFF},
    {u"LightBlue", 0x00E6D8AD},
    {u"LightCoral", 0x008080F0},
    {u"LightCyan", 0x00FFFFE0},
    {u"LightGoldenRodYellow", 0x00D2FAFA},
    {u"LightGreen", 0x0090EE90},
    {u"LightGrey", 0x00D3D3D3},
    {u"LightPink", 0x00C1B6FF},
    {u"LightSalmon", 0x007AA0FF},
    {u"LightSeaGreen", 0x00AAB220},
    {u"LightSkyBlue", 0x00FACE87},
    {u"LightSlateBlue", 0x00FF7084},
    {u"LightSlateGray", 0x00998877},
    {u"LightSteelBlue", 0x00DEC4B0},
    {u"LightYellow", 0x00E0FFFF},
    {u"Lime", 0x0000FF00},
    {u"LimeGreen", 0x0032CD32},
    {u"Linen", 0x00E6F0FA},
    {u"Magenta", 0x00FF00FF},
    {u"Maroon", 0x00000080},
    {u"MediumAquaMarine", 0x00AACD66},
    {u"MediumBlue", 0x00CD0000},
    {u"MediumOrchid", 0x00D355BA},
    {u"MediumPurple", 0x00D87093},
    {u"MediumSeaGreen", 0x0071B33C},
    {u"MediumSlateBlue", 0x00EE687B},
    {u"MediumSpringGreen", 0x009AFA00},
    {u"MediumTurquoise", 0x00CCD148},
    {u"MediumVioletRed", 0x008515C7},
    {u"MidnightBlue", 0x00701919},
    {u"MintCream", 0x00FAFFF5},
    {u"MistyRose", 0x00E1E4FF},
    {u"Moccasin", 0x00B5E4FF},
    {u"NavajoWhite", 0x00ADDEFF},
    {u"Navy", 0x00800000},
    {u"OldLace", 0x00E6F5FD},
    {u"Olive", 0x00008080},
    {u"OliveDrab", 0x00238E6B},
    {u"Orange", 0x0000A5FF},
    {u"OrangeRed", 0x000045FF},
    {u"Orchid", 0x00D670DA},
    {u"PaleGoldenRod", 0x00AAE8EE},
    {u"PaleGreen", 0x0098FB98},
    {u"PaleTurquoise", 0x00EEEEAF},
    {u"PaleVioletRed", 0x009370D8},
    {u"PapayaWhip", 0x00D5EFFF},
    {u"PeachPuff", 0x00B9DAFF},
    {u"Peru", 0x003F85CD},
    {u"Pink", 0x00CBC0FF},
    {u"Plum", 0x00DDA0DD},
    {u"PowderBlue", 0x00E6E0B0},
    {u"Purple", 0x00800080},
    {u"Red", 0x000000FF},
    {u"RosyBrown", 0x008F8FBC},
    {u"RoyalBlue", 0x00E16941},
    {u"SaddleBrown", 0x0013458B},
    {u"Salmon", 0x007280FA},
    {u"SandyBrown", 0x0060A4F4},
    {u"SeaGreen", 0x00578B2E},
    {u"SeaShell", 0x00EEF5FF},
    {u"Sienna", 0x002D52A0},
    {u"Silver", 0x00C0C0C0},
    {u"SkyBlue", 0x00EBCE87},
    {u"SlateBlue", 0x00CD5A6A},
    {u"SlateGray", 0x00908070},
    {u"Snow", 0x00FAFAFF},
    {u"SpringGreen", 0x007FFF00},
    {u"SteelBlue", 0x00B48246},
    {u"Tan", 0x008CB4D2},
    {u"Teal", 0x00808000},
    {u"Thistle", 0x00D8BFD8},
    {u"Tomato", 0x004763FF},
    {u"Turquoise", 0x00D0E040},
    {u"Violet", 0x00EE82EE},
    {u"VioletRed", 0x009020D0},
    {u"Wheat", 0x00B3DEF5},
    {u"White", 0x00FFFFFF},
    {u"WhiteSmoke", 0x00F5F5F5},
    {u"Yellow", 0x0000FFFF},
    {u"YellowGreen", 0x0032CD9A},};
constexpr int kColorCount = static_cast<int>(sizeof kColors / sizeof kColors[0]);

// Folds only A..Z, so other letters must match exactly. The sign comes from the first differing
// unit, and a name that is a prefix of another sorts first: "Blue" against "BlueViolet" gives 0 -
// 118 = -118. Both strings must be non-null and end in a zero unit.
int CompareNoCase(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    char16_t x = (*a >= u'A' && *a <= u'Z') ? *a + 32 : *a;
    char16_t y = (*b >= u'A' && *b <= u'Z') ? *b + 32 : *b;
    // Equal units end the loop only at the terminator, where the difference is 0; this also stops
    // either pointer from running past its end.
    if (x != y || !x) return static_cast<int>(x) - static_cast<int>(y);
  }
}

// fmod keeps the sign of its input, so a negative remainder needs one more turn: -120 stays -120
// and becomes 240, while 480 becomes 120.
float Wrap360(float h) {
  h = std::fmod(h, 360.0f);
  return h < 0 ? h + 360.0f : h;
}

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The range is tested before the cast because converting an out-of-range float to uint8_t is
// undefined. In range the fraction is dropped: 127.5 gives 127.
uint8_t ToByte(float v) {
  if (!(v > 0)) return 0;  // also NaN
  return v >= 255 ? 255 : static_cast<uint8_t>(v);
}
}  // namespace

// Halves the range lo..hi until a name matches or the range is empty. An empty string sorts before
// every keyword, so hi falls to -1 and the result is -1, as for null.
int ColorName_Find(const char16_t* name) {
  if (!name) return -1;
  int lo = 0, hi = kColorCount - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareNoCase(name, kColors[mid].name);
    if (c == 0) return mid;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return -1;
}

// The 0 for a bad index is also the colour of "Black", so a caller that must tell them apart has
// to test the index.
uint32_t ColorName_Value(int index) { return index >= 0 && index < kColorCount ? kColors[index].color : 0; }
int ColorName_Count() { return kColorCount; }
const char16_t* ColorName_Name(int index) { return index >= 0 && index < kColorCount ? kColors[index].name : nullptr; }

// Expects channels in 0..1. For r 1, g 0.5, b 0: max 1, min 0, luminance 0.5, saturation 1 and hue
// 60 * 0.5 = 30. Either output pointer may be null.
float Color_RgbToHlsF(float r, float g, float b, float* luminance, float* saturation) {
  float max = std::fmax(r, std::fmax(g, b));
  float min = std::fmin(r, std::fmin(g, b));
  float l = (max + min) / 2;
  float s = 0, h = 0;
  // Greys have no spread to divide by, so they keep hue 0 and saturation 0.
  if (max != min) {
    float d = max - min;
    // Each half divides by the largest spread possible at that luminance. Neither divisor is zero
    // for channels in 0..1, because max is above min here.
    s = l <= 0.5f ? d / (max + min) : d / (2 - max - min);
    // The largest channel picks the sector: red is centred on 0 degrees, green on 120 and blue on
    // 240, with the other two channels moving the hue up to 60 either way.
    if (r == max)
      h = 60 * ((g - b) / d);
    else if (g == max)
      h = 60 * ((b - r) / d + 2);
    else
      h = 60 * ((r - g) / d + 4);
    // Only the red sector can go below zero: r 1, g 0, b 0.5 gives -30, stored as 330.
    if (h < 0) h += 360;
  }
  if (luminance) *luminance = l;
  if (saturation) *saturation = s;
  return h;
}

// One channel as a function of hue: it climbs from m1 to m2 over 0..60, holds m2 until 180, falls
// back by 240 and stays at m1. Wrapping first lets the caller pass hue + 120 and hue - 120
// directly.
float Color_HueComponent(float h, float m1, float m2) {
  h = Wrap360(h);
  if (h < 60) return m1 + (m2 - m1) * h / 60;
  if (h < 180) return m2;
  if (h < 240) return m1 + (m2 - m1) * (240 - h) / 60;
  return m1;
}

void Color_HlsToRgbF(float hue, float luminance, float saturation, float* r, float* g, float* b) {
  float l = Clamp01(luminance), s = Clamp01(saturation), h = Wrap360(hue);
  // m2 is the largest channel and m1 the smallest, with the luminance halfway between. Luminance
  // 0.5 and saturation 1 give 1 and 0; at hue 30 red reads 150 (1), green 30 (0.5) and blue 270
  // (0). Saturation 0 makes both equal to the luminance, a grey.
  float m2 = l <= 0.5f ? l * (1 + s) : l + s - l * s;
  float m1 = 2 * l - m2;
  *r = Color_HueComponent(h + 120, m1, m2);
  *g = Color_HueComponent(h, m1, m2);
  *b = Color_HueComponent(h - 120, m1, m2);
}

// Hue byte 255 becomes 360 degrees, which Color_HlsToRgbF wraps to 0, so hue bytes 0 and 255 name
// the same hue.
void Color_HlsFromBytes(const uint8_t* bytes, float* h, float* l, float* s) {
  *h = bytes[0] / 255.0f * 360.0f;
  *l = bytes[1] / 255.0f;
  *s = bytes[2] / 255.0f;
}

// Hue 120 becomes 85. The hue is not wrapped here: one outside 0..360 ends at 0 or 255.
void Color_HlsToBytes(uint8_t* bytes, float h, float l, float s) {
  bytes[0] = ToByte(h * 255 / 360);
  bytes[1] = ToByte(l * 255);
  bytes[2] = ToByte(s * 255);
}

// Truncation makes the round trip lossy: pure red has luminance 0.5, stored as 127, so converting
// back stays below 255. All input is read before the first write, so both pointers may name the
// same three bytes.
void Color_RgbToHls(uint8_t* hls, const uint8_t* rgb) {
  float l, s;
  float h = Color_RgbToHlsF(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, &l, &s);
  Color_HlsToBytes(hls, h, l, s);
}

void Color_HlsToRgb(uint8_t* rgb, const uint8_t* hls) {
  float h, l, s, r, g, b;
  Color_HlsFromBytes(hls, &h, &l, &s);
  Color_HlsToRgbF(h, l, s, &r, &g, &b);
  rgb[0] = ToByte(r * 255);
  rgb[1] = ToByte(g * 255);
  rgb[2] = ToByte(b * 255);
}
