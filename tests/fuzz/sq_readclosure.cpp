// Fuzz target: any bytes as a compiled closure (sq_readclosure), and what reads back runs under
// a small budget. A damaged, cut or crafted file is refused or runs safely; never a crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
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
