// Fuzzes the colour parser: every text gives one of the four results, and the colour is the
// default for every result but a colour and "none".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "svg/color_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  std::u16string text = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  uint32_t argb = 0x12345678;
  int result = Color_parse(text.c_str(), &argb);
  switch (result) {
    case COLOR_VALUE: break;
    case COLOR_NONE:
      if (argb != 0) abort();
      break;
    case COLOR_INVALID:
    case COLOR_CURRENT:
      if (argb != COLOR_DEFAULT_ARGB) abort();
      break;
    default: abort();
  }
  ColorValue* value = ColorValue_new(text.c_str());
  if (value && (value->result != result || value->argb != argb)) abort();
  ColorValue_free(value);
  return 0;
}
