// Fuzz target: the private-profile reader and writer over arbitrary file bytes. The first four
// bytes give the lengths of a section, a key, a value and a second key taken from the input
// after them; the rest is the file. A write that is accepted must read back as the value
// (trimmed) and must not change what another key of the file reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/debug_log.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

bool Folded(std::u16string_view a, std::u16string_view b) { return U16_IEquals(Trim(a), Trim(b)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t lengths[4] = {data[0] % 16u, data[1] % 16u, data[2] % 32u, data[3] % 16u};
  size_t at = 4;
  std::u16string parts[4];
  for (int i = 0; i < 4; ++i) {
    if (at + lengths[i] > size) return 0;
    parts[i] = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data + at), lengths[i]));
    at += lengths[i];
  }
  const std::u16string &section = parts[0], &key = parts[1], &value = parts[2], &other = parts[3];
  std::string_view file(reinterpret_cast<const char*>(data + at), size - at);

  std::u16string before, otherBefore;
  ProfileText_Get(file, section, key, &before);
  bool hadOther = ProfileText_Get(file, section, other, &otherBefore);

  std::string written;
  if (!ProfileText_Set(file, section, key, value, &written)) return 0;
  std::u16string back;
  if (!ProfileText_Get(written, section, key, &back) || back != Trim(value)) __builtin_trap();
  if (!Folded(other, key)) {
    std::u16string otherAfter;
    bool hasOther = ProfileText_Get(written, section, other, &otherAfter);
    if (hasOther != hadOther || otherAfter != otherBefore) __builtin_trap();
  }
  return 0;
}
