// Fuzzes the length-prefixed string reader over a C file: the input is a file holding any
// number of strings; every read either gives a terminated string or fails without reading
// past the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/wstr.h"
#include "platform/debug_log.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  if (size == 0) return 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;
  for (;;) {
    bool ok = false;
    char16_t* s = WStr_ReadFromFile(file, &ok);
    if (!ok) break;
    if (s) {
      size_t n = U16_Len(s);
      if (n > size) abort();
      free(s);
    }
  }
  fclose(file);
  return 0;
}
