// Fuzzes the clock-value and number-list lexers: any text either is a clock value or gives
// false with 0, and a leading sign only changes the sign of the result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "svg/value_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  std::u16string text = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  float seconds = 1;
  bool ok = ValueParse_time(text.c_str(), &seconds);
  if (!ok && seconds != 0) abort();
  if (!text.empty() && text[0] != u'-' && text[0] != u'+') {
    float negated = 1, plus = 1;
    if (ValueParse_time((u"-" + text).c_str(), &negated) != ok) abort();
    if (ValueParse_time((u"+" + text).c_str(), &plus) != ok) abort();
    if (ok && (negated != -seconds || plus != seconds) && seconds == seconds) abort();
  }
  float x = 0, y = 0, z = 0;
  ValueParse_vec3(text.c_str(), &x, &y, &z);
  ValueParse_scale2(text.c_str(), &x, &y);
  ValueParse_vec3Keep(text.c_str(), &x, &y, &z);
  char16_t out[16];
  if (ValueFormat_vec3(out, 16, x, y, z) < 0 && out[0] != 0) abort();
  return 0;
}
