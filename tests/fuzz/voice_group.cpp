// Fuzzes the voice-group list parser: a list it accepts holds one to many names and at most one
// display name, each an identifier of at most 31 characters, and written back in the plain form
// ("a|b,Name") it parses to the same names; a list it refuses leaves both outputs empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "system/config.h"

namespace {

bool Identifier(const std::u16string& name) {
  if (name.empty() || name.size() > 31) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    if (!letter && !(i > 0 && c >= u'0' && c <= u'9')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  std::u16string list = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::u16string> names;
  std::u16string display;
  if (!Config_splitVoiceGroup(list.c_str(), &names, &display)) {
    if (!names.empty() || !display.empty()) abort();
    return 0;
  }
  if (names.empty()) abort();
  for (const std::u16string& name : names)
    if (!Identifier(name)) abort();
  if (!display.empty() && !Identifier(display)) abort();
  std::u16string plain;
  for (const std::u16string& name : names) plain += (plain.empty() ? u"" : u"|") + name;
  plain += u"," + display;
  std::vector<std::u16string> again;
  std::u16string againDisplay;
  if (!Config_splitVoiceGroup(plain.c_str(), &again, &againDisplay) || again != names || againDisplay != display)
    abort();
  return 0;
}
