// Fuzzes the Ogg Vorbis reader over memory: open (length scan and headers), read in blocks of
// varying size, seek back into the stream and read again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/ogg_reader.h"
#include "platform/debug_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  OggReader* r = OggReader_OpenMemory(data, size, 16);
  if (!r) return 0;
  const int channels = OggReader_Format(r).channels;
  if (channels < 1 || channels > 255) __builtin_trap();
  std::vector<int16_t> buffer(size_t(channels) * 1024);
  int total = 0;
  for (int block = 1; total < 200000; block = block * 3 % 1021 + 1) {
    const int n = OggReader_Read(r, buffer.data(), block);
    if (n < 0 || n > block) __builtin_trap();
    if (n == 0) break;
    total += n;
  }
  OggReader_Seek(r, total / 2);
  if (OggReader_Position(r) != total / 2) __builtin_trap();
  OggReader_Read(r, nullptr, 5000);
  OggReader_Close(r);
  return 0;
}
