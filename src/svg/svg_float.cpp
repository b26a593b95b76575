/*
 * Turns floats into trimmed decimal text or into whole milliseconds clamped to the int32_t range.
 */
#include "svg/svg_float.h"

#include "platform/debug_log.h"
#include "platform/format.h"

int SVG_formatFloat(char16_t* out, size_t cap, float value) {
  if (!out || cap == 0) return -1;
  // "%f" of the largest float is 47 units.
  char16_t text[64];
  int n = Fmt_Print(text, 64, u"%f", static_cast<double>(value));
  if (n < 0) n = 0;
  bool point = false;
  for (int i = 0; i < n; ++i) point = point || text[i] == u'.';
  // Only zeros after a point may go; trimming text without one could change its value.
  if (point) {
    while (n > 0 && text[n - 1] == u'0') --n;
    if (n > 0 && text[n - 1] == u'.') --n;
  }
  if (static_cast<size_t>(n) >= cap) {
    out[0] = 0;
    DebugLog(u"! SVG_formatFloat: %d units do not fit in %d\n", n, static_cast<int>(cap));
    return -1;
  }
  for (int i = 0; i < n; ++i) out[i] = text[i];
  out[n] = 0;
  return n;
}

int32_t SVG_milliseconds(float seconds) {
  float ms = seconds * 1000.0f;  // in f32, as the document keeps its times
  if (!(ms == ms)) return 0;
  // 2147483520 is the largest float below 2^31. Casting anything beyond the int32_t range is
  // undefined, so both ends are settled first.
  if (ms >= 2147483520.0f) return INT32_MAX;
  if (ms <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(ms);
}
