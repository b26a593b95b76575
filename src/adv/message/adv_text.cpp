#include "adv/message/adv_text.h"

#include <vector>

#include "format/msg_text.h"
#include "system/varne_system.h"

namespace {

// MsgText_Expand asks for one variable at a time and copies its text before asking again.
const char16_t* variableText(const char16_t* name) {
  static std::u16string held;
  held = VarneSystem_getVarText(name);
  return held.c_str();
}

}  // namespace

std::u16string AdvText_own(const char16_t* text) {
  if (!text) return {};
  return std::u16string(text, size_t(MsgText_ByteLength(text)) / 2);
}

std::u16string AdvText_expand(const char16_t* text) {
  if (!text) return {};
  // Measured first with a null destination, so no expansion is ever cut.
  int units = MsgText_Expand(nullptr, text, variableText);
  if (units <= 1) return {};
  std::vector<char16_t> buffer(size_t(units) + 1, 0);
  MsgText_Expand(buffer.data(), text, variableText);
  return AdvText_own(buffer.data());
}
