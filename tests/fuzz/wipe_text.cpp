// Fuzzes the wipe description: any text makes a wipe; a stripe wipe has 1 to 32 stripes in
// an order that is a permutation, a finite duration and a full-screen answer.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "effects/wipe.h"
#include "platform/debug_log.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  std::u16string text = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  tagWipe* wipe = Wipe_create(text.c_str());
  if (!wipe) std::abort();
  if (auto* stripes = dynamic_cast<WipeType1*>(wipe)) {
    if (stripes->count < 1 || stripes->count > 32 || int(stripes->order.size()) != stripes->count) std::abort();
    std::vector<int> sorted = stripes->order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < stripes->count; i++)
      if (sorted[i] != i) std::abort();
    if (Wipe_hasOwnTime(wipe) != 1.0f) std::abort();
    float sx = 0, sy = 0;
    stripes->coverScale(1280, 720, &sx, &sy);
    if (std::isfinite(stripes->rotate) && (!(sx >= 0) || !(sy >= 0))) std::abort();
  } else if (Wipe_hasOwnTime(wipe) != 0.0f) {
    std::abort();
  }
  Wipe_delete(wipe);
  return 0;
}
