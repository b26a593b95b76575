// Opening a save file for its thumbnail over any bytes: the header is checked, the stream moves
// to the thumbnail, and its BMP headers and pixels are read within the bytes or refused.
#include <cstddef>
#include <cstdint>

#include "base/dib_image.h"
#include "platform/debug_log.h"
#include "resource/image_file.h"
#include "stream/stream_io.h"
#include "adv/save/save_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (DebugLog_setEnabled(false), StreamIOMan_Setup(), true);
  (void)ready;
  if (size > (1u << 24)) return 0;
  StreamIO* stream = SaveFile_memoryStream(data, size);
  if (!stream) return 0;
  if (SaveFile_seekThumbnail(stream)) {
    int at = StreamIO_Tell(stream);
    BitmapInfoHeader header{};
    DibImage_readBmpHeader(stream, &header);
    StreamIO_Seek(stream, at, 0);
    if (DibImage* image = Bmp_read(stream)) {
      if (DibImage_blockSize(image) < sizeof(BitmapInfoHeader)) __builtin_trap();
      DibImage_free(image);
    }
  }
  StreamIO_Close(stream);
  return 0;
}
