// Fuzz target: the CSV reader over UTF-16 text, and reading back what the writer makes of it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/csv.h"
#include "platform/debug_log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < size / 2; i++) text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  CsvTable* t = CSV_ReadText(text);
  for (const auto& row : t->rows)
    for (const auto& cell : row)
      if (cell.size() > 1023) __builtin_trap();
  // Cells without a quote, a carriage return or a leading quote must survive a save.
  bool representable = true;
  for (const auto& row : t->rows)
    for (const auto& cell : row)
      if (cell.find_first_of(u"\"\r") != std::u16string::npos) representable = false;
  CsvTable* back = CSV_ReadText(CSV_Format(t));
  if (representable && back->rows != t->rows) __builtin_trap();
  CSV_Free(back);
  CsvTable_FindString(t, 0, u"x");
  CSV_Free(t);
  return 0;
}
