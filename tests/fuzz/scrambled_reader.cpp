// Fuzz target: the scrambled-file reader (CFI / CFI2). Reads and seeks driven by the input must
// deliver exactly the bytes of the descrambled file, and never more than it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/debug_log.h"
#include "stream/scramble.h"
#include "stream/stream_io.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  StreamIOMan_Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1 << 18)) return 0;
  // Bit 0 of the first byte picks the variant; the second gives the length of the operation list,
  // and the rest is the scrambled file.
  int variant = (data[0] & 1) ? kScrambleCfi2 : kScrambleCfi;
  // Capped at what follows the two header bytes: with size 10 and a length byte of 200, 8 bytes
  // become operations and the file is empty.
  size_t opsLength = std::min<size_t>(data[1], size - 2);
  const uint8_t* ops = data + 2;
  const uint8_t* file = data + 2 + opsLength;
  size_t fileSize = size - 2 - opsLength;

  std::vector<unsigned char> plain(file, file + fileSize);
  // Descrambling gets whole 16-byte blocks, so 17 bytes are zero-padded to 32; the checks below
  // still use fileSize, so padding never counts as content.
  plain.resize((fileSize + 15) / 16 * 16, 0);
  Scramble_descramble(variant, 0, plain.data(), plain.size());

  StreamIO* mem = StreamIO_Open(nullptr, u"MEM_IO");
  StreamIO_Write(mem, file, int(fileSize));
  StreamIO* s = CfiStream_openOver(mem, variant);
  // Every later read goes through s after this close, so s must not depend on the caller's handle.
  StreamIO_Close(mem);
  if (!s) std::abort();
  std::vector<unsigned char> buffer(70000);
  // Each operation takes three bytes, a selector and a little-endian 16-bit amount; one or two
  // leftover bytes are ignored.
  for (size_t i = 0; i + 2 < opsLength; i += 3) {
    int amount = ops[i + 1] | ops[i + 2] << 8;
    switch (ops[i] % 4) {
      case 0: StreamIO_Seek(s, amount, 0); break;
      case 1: StreamIO_Seek(s, amount - 32768, 1); break;
      case 2: StreamIO_Seek(s, -(amount & 0xFF), 2); break;
      default: {
        int position = StreamIO_Tell(s);
        int count = amount * 2;
        int got = StreamIO_Read(s, buffer.data(), count);
        // A read is cut at the end of the file: at position 16 of 20, asking for 100 must give 4,
        // and past the end 0.
        int64_t expected = std::max<int64_t>(0, std::min<int64_t>(count, int64_t(fileSize) - position));
        if (got != expected) std::abort();
        if (got > 0 && std::memcmp(buffer.data(), plain.data() + position, size_t(got)) != 0) std::abort();
      }
    }
  }
  StreamIO_Close(s);
  return 0;
}
