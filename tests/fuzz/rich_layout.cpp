// Fuzz target: rich-string layout of arbitrary message text with a fake drawing context whose
// characters all advance by the size. The first two bytes give the box's width and the
// alignment; the rest is the text (UTF-16, little-endian), closed by zeros and kept only when
// it is a whole message string. Every glyph written must come from a unit of the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "format/msg_text.h"
#include "platform/debug_log.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/rich_string.h"

#include "../resource/fake_text_context.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  MsgText_InitLocks();
  FontList_add(u"Fake", 1);
  FontList_add(u"@Fake", 1);
  RichString_SetExCharSize(1, 30, 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 8192) return 0;
  int width = 8 * data[0] + 8;
  int alignment = data[1];
  std::vector<char16_t> text((size - 2) / 2 + 2, 0);
  std::memcpy(text.data(), data + 2, (size - 2) / 2 * 2);
  if (!MsgText_Validate(text.data(), text.size())) return 0;
  int n = MsgText_VisibleLength(text.data());
  std::vector<RichGlyph> glyphs(size_t(n) + 1);
  RECT box{0, 0, width, 400}, bounds{};
  FakeTextContext dc;
  MsgText_Lock();
  RichString_begin(&dc, alignment, 10, 0xFFFFFF, (alignment & 1) ? u"@Fake" : u"Fake", alignment & 2 ? 0x8000 : 0);
  int count = RichString_draw(&dc, text.data(), &box, glyphs.data(), n, &bounds);
  RichString_end(&dc);
  MsgText_Unlock();
  if (count < 0 || count > n) __builtin_trap();
  for (int i = 0; i < count; i++) {
    const RichGlyph& g = glyphs[size_t(i)];
    if (g.textIndex >= text.size()) __builtin_trap();
    if (g.character != text[g.textIndex] && !(g.character == 6 && text[g.textIndex] == 6)) __builtin_trap();
  }
  return 0;
}
