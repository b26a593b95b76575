// Fuzz target: the INI parser over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/ini.h"
#include "platform/debug_log.h"

// Parses the whole input in one call, then traps on an entry that breaks the parser's promises
// about keys and values.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IniEntries entries;
  Ini_parse(std::string_view(reinterpret_cast<const char*>(data), size), &entries);
  // A value of 1022 UTF-16 units passes, 1023 traps.
  for (const auto& [key, value] : entries)
    if (key.find(u'/') == std::u16string::npos || value.size() > 1022) __builtin_trap();
  return 0;
}
