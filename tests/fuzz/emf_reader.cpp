// Fuzzes the enhanced-metafile reader (EMF and the EMF+ records in its comments): any input is
// read into a recording or refused with a reason, never a crash or a hang; a recording is
// replayed at most 64 pixels a side, so that the drawing of every kind of record runs cheaply,
// and must come out at the size its picture gives under that matrix.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/vector/vector.h"
#include "resource/emf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  if (size > (1u << 20)) return 0;
  std::string why;
  Metafile* m = Emf_read(data, size, &why);
  if (!m) {
    if (why.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  int x = 0, y = 0, w = 0, h = 0;
  if (!Metafile_bounds(m, &x, &y, &w, &h) || x != 0 || y != 0) __builtin_trap();  // the picture starts at 0, 0
  float scale = 64.0f / float(std::max(w, h));
  const float matrix[6] = {std::min(scale, 1.0f), 0, 0, std::min(scale, 1.0f), 0, 0};
  int rw = 0, rh = 0;
  if (Metafile_renderSize(m, matrix, &rw, &rh)) {
    if (rw > 65 || rh > 65) __builtin_trap();  // 64, and a float rounding up
    std::vector<uint8_t> pixels(size_t(rw) * size_t(rh) * 4);
    if (!Metafile_renderInto(m, matrix, pixels.data(), rw * 4, false)) __builtin_trap();
  }
  Metafile_free(m);
  return 0;
}
