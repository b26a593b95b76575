// Fuzz target: any filter text over a small generated bitmap of any depth. The first bytes pick
// the depth, the size and the pixels; the rest is the filter text. The source must come back
// unchanged, and a result must be a whole bitmap. Texts that ask for more than 1024 pixels a
// side are skipped (the bitmap record accepts far larger sizes, which only measure memory).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/dib_image.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "svg/dib_filter.h"

namespace {

bool asksForLargeSizes(const std::string_view text) {
  long value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > 1024) return true;
    } else {
      value = 0;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  if (size < 3) return 0;
  static const int depths[] = {1, 2, 4, 8, 16, 24, 32};
  int bpp = depths[data[0] % 7];
  int width = 1 + data[1] % 16, height = 1 + data[2] % 16;
  std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
  if (asksForLargeSizes(text)) return 0;
  DibImage* image = DibImage_create(bpp, width, height);
  if (!image) abort();
  // Pixels and palette from the text's bytes, repeated.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(image) + sizeof(BitmapInfoHeader);
  size_t length = DibImage_blockSize(image) - sizeof(BitmapInfoHeader);
  for (size_t i = 0; i < length; ++i) bytes[i] = text.empty() ? uint8_t(i) : uint8_t(text[i % text.size()] * 31 + i);
  DibImage* before = DibImage_clone(image);
  std::u16string filter = Text_FromUtf8(text);
  DibImage* out = DibFilter_apply(image, filter.c_str());
  if (std::memcmp(before, image, DibImage_blockSize(image)) != 0) abort();
  if (out) {
    const BitmapInfoHeader& h = out->header;
    if (h.biWidth < 1 || h.biHeight < 1 || DibImage_blockSize(out) < DibImage_strideFor(h.biBitCount, h.biWidth) * h.biHeight)
      abort();
  }
  DibImage_free(out);
  DibImage_free(before);
  DibImage_free(image);
  return 0;
}
