// Fuzz target: any bytes as a compiled closure (sq_readclosure), and what reads back runs under
// a small budget. A damaged, cut or crafted file is refused or runs safely; never a crash or hang.
// An input that begins like compiled code gets its length and checksum made right first, so
// that mutations reach the checks of what the file describes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "squirrel/squirrel.h"

namespace {
struct Input {
  const uint8_t* data;
  size_t size, pos;
};
SQInteger Read(SQUserPointer up, SQUserPointer out, SQInteger n) {
  auto* in = static_cast<Input*>(up);
  size_t k = in->size - in->pos < size_t(n) ? in->size - in->pos : size_t(n);
  if (k == 0) return -1;
  memcpy(out, in->data + in->pos, k);
  in->pos += k;
  return SQInteger(k);
}
}  // namespace

static uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
  if (size > 65536) return 0;
  std::vector<uint8_t> bytes(raw, raw + size);
  if (size >= 22 && memcmp(raw, "\xFA\xFAVSQC", 6) == 0) {
    uint32_t len = uint32_t(size - 22), crc = Crc32(bytes.data() + 18, len);
    for (int i = 0; i < 4; i++) {
      bytes[14 + i] = uint8_t(len >> (8 * i));
      bytes[size - 4 + i] = uint8_t(crc >> (8 * i));
    }
  }
  const uint8_t* data = bytes.data();
  HSQUIRRELVM v = sq_open(1024);
  sq_setoperationlimit(v, 20000);
  sq_setmemorylimit(v, 32 << 20);
  Input in{data, size, 0};
  if (SQ_SUCCEEDED(sq_readclosure(v, Read, &in))) {
    sq_pushroottable(v);
    sq_call(v, 1, SQFalse, SQFalse);
  }
  sq_close(v);
  return 0;
}
