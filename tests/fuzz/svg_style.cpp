// Fuzz target: the style lexer over any text, asked for the name the first line gives (the rest
// is the style text). A found value holds at most 63 units and no carriage return.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "svg/svg_gdip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  std::u16string text = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  size_t line = text.find(u'\n');
  std::u16string name = line == std::u16string::npos ? u"fill" : text.substr(0, line);
  std::u16string style = line == std::u16string::npos ? text : text.substr(line + 1);
  std::u16string value;
  if (SVGGdip_findStyleProperty(style.c_str(), name.c_str(), &value)) {
    if (value.size() > size_t(kSVGGdipValueMax) || value.find(u'\r') != std::u16string::npos) abort();
  }
  return 0;
}
