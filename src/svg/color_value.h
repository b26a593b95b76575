// The engine's one colour parser and the colour values of document attributes.
// Colours are 32-bit ARGB (alpha in the top byte).
#pragma once
#include <cstdint>

struct XmlNode;

enum ColorResult : int {
  COLOR_INVALID = 0,        // not a colour
  COLOR_VALUE = 1,          // a colour
  COLOR_NONE = 101,         // "none": fully transparent
  COLOR_CURRENT = 102,      // "currentColor"
};

constexpr uint32_t COLOR_DEFAULT_ARGB = 0xFF000000u;  // opaque black

// Parses, under the value-parser lock:
//   "#rgb" (each digit times 17), "#rrggbb", "#aarrggbb" (alpha 0xFF unless given; the digits
//   follow '#' directly); "rgb(r, g, b)" with integers or percentages (value x 255 / 100,
//   truncated), the low 8 bits of each; "none" (colour 0); "currentColor"; a colour keyword in
//   any letter case. "rgb", "none" and "currentColor" match exactly. Blanks and tabs around
//   tokens are skipped; text after a complete colour is ignored.
// *argb is set to COLOR_DEFAULT_ARGB first and keeps it for every result but COLOR_VALUE and
// COLOR_NONE. Null text is not a colour.
int Color_parse(const char16_t* text, uint32_t* argb);

// A parsed colour attribute with its source text.
struct ColorValue {
  int result = COLOR_INVALID;
  uint32_t argb = COLOR_DEFAULT_ARGB;
  char16_t* text = nullptr;  // owned copy of the source ("" for null)
};

ColorValue* ColorValue_new(const char16_t* text);  // null when memory runs out
// Parses the new text and replaces the copy; false (the value unchanged) when memory runs out.
bool ColorValue_set(ColorValue* value, const char16_t* text);
void ColorValue_free(ColorValue* value);  // null accepted

// An animatable colour: the parsed base value and the colour currently shown.
struct AnimColor {
  ColorValue* value = nullptr;
  uint32_t current = COLOR_DEFAULT_ARGB;
  bool empty = true;  // the source text is blank
};

AnimColor* AnimColor_new(const char16_t* text);  // null when memory runs out
void AnimColor_free(AnimColor* color);           // null accepted
// empty := the text is blank; current := the value's colour.
void AnimColor_refresh(AnimColor* color);
bool AnimColor_set(AnimColor* color, const char16_t* text);  // ColorValue_set, then refresh
// current := the colour of an animate element (its render node's record) at the local time,
// when the animation is active there; returns whether it was.
bool AnimColor_interpolate(AnimColor* color, const XmlNode* animate, float localTime);

// Each of the four 8-bit channels a + (b - a) x w / 255, the difference and the division signed
// and truncated toward zero: w = 0 gives a, w = 255 gives b exactly. w outside 0..255 is clamped.
uint32_t Color_lerp(uint32_t a, uint32_t b, int w);
