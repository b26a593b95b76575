/*
 * Turns colour text into ARGB values and holds them for attributes that can be animated.
 * Color_parse takes tokens from a small lexer and lets the first one decide the form: hex digits,
 * rgb(...) or a word. A ColorValue owns a copy of its text and the parse result; an AnimColor owns
 * a ColorValue and adds the colour in use. AnimColor_refresh resets that colour to the parsed one
 * and AnimColor_interpolate replaces it with an animated one, so the later of the two calls
 * decides it.
 */
#include "svg/color_value.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "base/color.h"
#include "base/wstr.h"
#include "platform/debug_log.h"
#include "svg/lex_chars.h"
#include "svg/smil.h"
#include "svg/svg_node.h"
#include "svg/value_parse.h"

namespace {

enum ColorToken {
  CT_END,
  CT_IDENT,
  CT_NUMBER,
  CT_HASH,
  CT_PERCENT,
  CT_OPEN,
  CT_CLOSE,
  CT_COMMA,
  CT_ERROR,
};

// start and length mark the latest token inside the caller's text, without a copy, so the text
// must outlive the lexer. pos is the next unread character.
struct ColorLexer {
  const char16_t* pos;
  int token = CT_END;
  const char16_t* start = nullptr;
  size_t length = 0;
};

using svglex::IsDigit;
using svglex::IsLetter;

int HexDigit(char16_t c) {
  if (IsDigit(c)) return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

int Next(ColorLexer* lx) {
  const char16_t* p = lx->pos;
  while (*p == u' ' || *p == u'\t') ++p;
  lx->start = p;
  lx->length = 1;
  lx->pos = p + 1;
  switch (*p) {
    case 0:
      // pos stays on the terminating zero, so further calls give CT_END again instead of reading
      // past the text.
      lx->length = 0;
      lx->pos = p;
      return lx->token = CT_END;
    case u'#': return lx->token = CT_HASH;
    case u'%': return lx->token = CT_PERCENT;
    case u'(': return lx->token = CT_OPEN;
    case u')': return lx->token = CT_CLOSE;
    case u',': return lx->token = CT_COMMA;
    default: break;
  }
  const char16_t* q = p;
  if (IsLetter(*p)) {
    while (IsLetter(*q)) ++q;
    lx->token = CT_IDENT;
  } else if (IsDigit(*p) || *p == u'-' || *p == u'.') {
    q = svglex::NumberEnd(p, true);
    lx->token = CT_NUMBER;
  } else {
    return lx->token = CT_ERROR;
  }
  lx->length = static_cast<size_t>(q - p);
  lx->pos = q;
  return lx->token;
}

bool TokenIs(const ColorLexer& lx, const char16_t* word) {
  return lx.token == CT_IDENT && std::u16string_view(lx.start, lx.length) == word;
}

// The low 8 bits of the integer part of v (two's complement for negative values).
uint32_t LowByte(double v) {
  // fmod of an infinity gives NaN, and converting NaN to an integer is undefined. Of the finite
  // values, 300 gives 44 and -1 gives 255.
  if (!std::isfinite(v)) return 0;
  double r = std::fmod(std::trunc(v), 256.0);
  if (r < 0) r += 256;
  return static_cast<uint32_t>(r) & 0xFF;
}

int ParseHex(const char16_t* digits, uint32_t* argb) {
  // Counting goes up to nine so that a longer run of digits is rejected below and not taken for
  // eight. For "#f80", v is 0xF80 and the channels are 255, 136 and 0, giving 0xFFFF8800.
  int n = 0;
  while (n < 9 && HexDigit(digits[n]) >= 0) ++n;
  uint32_t v = 0;
  for (int i = 0; i < n && i < 8; ++i) v = v << 4 | static_cast<uint32_t>(HexDigit(digits[i]));
  switch (n) {
    case 3: {
      uint32_t r = (v >> 8 & 0xF) * 17, g = (v >> 4 & 0xF) * 17, b = (v & 0xF) * 17;
      *argb = 0xFF000000u | r << 16 | g << 8 | b;
      return COLOR_VALUE;
    }
    case 6: *argb = 0xFF000000u | v; return COLOR_VALUE;
    case 8: *argb = v; return COLOR_VALUE;
    default: return COLOR_INVALID;
  }
}

// rgb( n[%] , n[%] , n[%] ) after the identifier.
int ParseRgb(ColorLexer* lx, uint32_t* argb) {
  if (Next(lx) != CT_OPEN) return COLOR_INVALID;
  uint32_t channels[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && Next(lx) != CT_COMMA) return COLOR_INVALID;
    if (Next(lx) != CT_NUMBER) return COLOR_INVALID;
    double v = svglex::TokenToFloat(lx->start, lx->length);
    // One token of look-ahead: pos is put back unless a '%' follows. "50%" gives 127.5, which
    // LowByte cuts to 127.
    const char16_t* before = lx->pos;
    if (Next(lx) == CT_PERCENT) v = v * 255 / 100;
    else lx->pos = before;  // not a '%': read it again as the separator
    channels[i] = LowByte(v);
  }
  if (Next(lx) != CT_CLOSE) return COLOR_INVALID;
  *argb = 0xFF000000u | channels[0] << 16 | channels[1] << 8 | channels[2];
  return COLOR_VALUE;
}

}  // namespace

int Color_parse(const char16_t* text, uint32_t* argb) {
  ValueParseLock lock;
  uint32_t dummy;
  if (!argb) argb = &dummy;
  *argb = COLOR_DEFAULT_ARGB;
  if (!text) return COLOR_INVALID;
  ColorLexer lx{text};
  uint32_t parsed = COLOR_DEFAULT_ARGB;
  int result = COLOR_INVALID;
  switch (Next(&lx)) {
    // The digits are read straight from the text, because the lexer would split "1a2b3c" into
    // numbers and words.
    case CT_HASH: result = ParseHex(lx.pos, &parsed); break;
    case CT_IDENT:
      if (TokenIs(lx, u"rgb")) {
        result = ParseRgb(&lx, &parsed);
      } else if (TokenIs(lx, u"none")) {
        parsed = 0;
        result = COLOR_NONE;
      } else if (TokenIs(lx, u"currentColor")) {
        return COLOR_CURRENT;
      } else {
        // The token is not zero-terminated inside the text, so the lookup gets a copy that is.
        std::u16string name(lx.start, lx.length);
        int index = ColorName_Find(name.c_str());
        if (index >= 0) {
          uint32_t bgr = ColorName_Value(index);  // 0x00BBGGRR
          // Swaps red and blue and makes the colour opaque: 0x0000A5FF becomes 0xFFFFA500.
          parsed = 0xFF000000u | (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
          result = COLOR_VALUE;
        }
      }
      break;
    default: break;  // the end, a number, punctuation or an unknown character
  }
  if (result == COLOR_VALUE || result == COLOR_NONE) *argb = parsed;
  return result;
}

// --- Colour values --------------------------------------------------------------------------

ColorValue* ColorValue_new(const char16_t* text) {
  ColorValue* value = new (std::nothrow) ColorValue;
  if (!value) return nullptr;
  if (!ColorValue_set(value, text)) {
    delete value;
    return nullptr;
  }
  return value;
}

bool ColorValue_set(ColorValue* value, const char16_t* text) {
  if (!value) return false;
  // Copying before the old text is freed lets text point to value->text itself, and a failure
  // leaves the old value whole.
  char16_t* copy = WStr_Dup(text ? text : u"");
  if (!copy) {
    DebugLog(u"! ColorValue_set: out of memory\n");
    return false;
  }
  free(value->text);
  value->text = copy;
  value->result = Color_parse(copy, &value->argb);
  // True only says that memory sufficed; whether the text was a colour is in value->result.
  return true;
}

void ColorValue_free(ColorValue* value) {
  if (!value) return;
  free(value->text);
  delete value;
}

AnimColor* AnimColor_new(const char16_t* text) {
  AnimColor* color = new (std::nothrow) AnimColor;
  if (!color) return nullptr;
  color->value = ColorValue_new(text);
  if (!color->value) {
    delete color;
    return nullptr;
  }
  AnimColor_refresh(color);
  return color;
}

void AnimColor_free(AnimColor* color) {
  if (!color) return;
  ColorValue_free(color->value);
  delete color;
}

void AnimColor_refresh(AnimColor* color) {
  if (!color || !color->value) return;
  color->empty = WStr_IsBlank(color->value->text);
  color->current = color->value->argb;
}

bool AnimColor_set(AnimColor* color, const char16_t* text) {
  if (!color || !ColorValue_set(color->value, text)) return false;
  AnimColor_refresh(color);
  return true;
}

bool AnimColor_interpolate(AnimColor* color, const XmlNode* animate, float localTime) {
  SVGNode* node = SVGNode_fromElement(animate);
  // The type is checked before the cast below, which reads attributes as a SmilAnimate record.
  // When the animation is not active, current keeps its last colour until AnimColor_refresh.
  if (!color || !node || node->type != SVG_NODE_ANIMATE) return false;
  uint32_t argb = 0;
  if (!SmilColor_sample(static_cast<const SmilAnimate*>(node->attributes), localTime, &argb)) return false;
  color->current = argb;
  return true;
}

uint32_t Color_lerp(uint32_t a, uint32_t b, int w) {
  w = w < 0 ? 0 : w > 255 ? 255 : w;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // Signed values let a channel fall: from 200 to 100 at w = 128 the step is -12800 / 255 = -50,
    // giving 150.
    int ca = static_cast<int>(a >> shift & 0xFF), cb = static_cast<int>(b >> shift & 0xFF);
    out |= static_cast<uint32_t>(ca + (cb - ca) * w / 255) << shift;
  }
  return out;
}
