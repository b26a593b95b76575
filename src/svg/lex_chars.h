// Character classes and number reading shared by the value lexers of this folder.
#pragma once
#include <cmath>
#include <cstddef>
#include <string>

#include "base/wstr.h"

namespace svglex {

inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A number read from a document: one that is not finite (digits past the float range, "nan",
// "inf") counts as 0, as text that is no number does.
inline float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

// WStr_ToFloat of the token text start[0..length) (Finite), without a heap copy for usual
// numbers.
inline float TokenToFloat(const char16_t* start, size_t length) {
  char16_t buffer[64];
  if (length < 64) {
    std::char_traits<char16_t>::copy(buffer, start, length);
    buffer[length] = 0;
    return Finite(WStr_ToFloat(buffer));
  }
  return Finite(WStr_ToFloat(std::u16string(start, length).c_str()));
}

// The end of a number token that starts at p (a digit, '-' or '.'): digits, at most one '.'
// and, when minusAnywhere, at most one '-' anywhere; otherwise '-' only first.
inline const char16_t* NumberEnd(const char16_t* p, bool minusAnywhere) {
  bool point = *p == u'.', minus = *p == u'-';
  const char16_t* q = p + 1;
  for (;; ++q) {
    if (IsDigit(*q)) continue;
    if (*q == u'.' && !point) {
      point = true;
      continue;
    }
    if (*q == u'-' && minusAnywhere && !minus) {
      minus = true;
      continue;
    }
    return q;
  }
}

}  // namespace svglex
