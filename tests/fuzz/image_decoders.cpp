// Fuzzes the image decoders over bytes in memory. The first byte picks the kind (BMP, PNG,
// mgf, WebP, cursor, animated cursor), the second the cursor entry or frame (-2..253), the rest
// is the file. A decoded image must be a block the record accepts, convertible to 32 bits.
#include <cstddef>
#include <cstdint>

#include "base/dib_image.h"
#include "platform/debug_log.h"
#include "resource/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  if (size < 2 || size > (1u << 24)) return 0;
  static const int kinds[] = {IMAGE_KIND_BMP, IMAGE_KIND_PNG, IMAGE_KIND_MGF,
                              IMAGE_KIND_WEBP, IMAGE_KIND_CUR, IMAGE_KIND_ANI};
  int kind = kinds[data[0] % 6];
  int index = int(data[1]) - 2;
  DibImage* image = ImageFile_decodeMemory(kind, data + 2, int(size - 2), index);
  if (!image) return 0;
  const BitmapInfoHeader& h = image->header;
  if (DibImage_blockSizeFor(h.biBitCount, h.biWidth, h.biHeight, h.biClrUsed) != DibImage_blockSize(image))
    __builtin_trap();
  DibImage* wide = DibImage_to32(image);
  if (!wide) __builtin_trap();
  DibImage_fillTransparent(wide);
  DibImage_free(wide);
  DibImage_free(image);
  return 0;
}
