// Fuzz target: the GSUB walker over arbitrary tables. The first two bytes pick the glyph; the
// rest is the table. A substitute is a 16-bit glyph id or the glyph itself.
#include <cstddef>
#include <cstdint>

#include "platform/debug_log.h"
#include "resource/font.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int glyph = data[0] << 8 | data[1];
  GsubTable table{data + 2, size - 2};
  int vertical = Gsub_findVerticalGlyph(&table, glyph);
  if (vertical < 0 || vertical > 0xFFFF) __builtin_trap();
  for (int lookup = -1; lookup < 4; lookup++) {
    int single = Gsub_lookupSingle(&table, lookup, glyph);
    if (single < -1 || single > 0xFFFF) __builtin_trap();
  }
  return 0;
}
