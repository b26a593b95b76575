// Fuzz target: any bytes as a document script's source file, compiled through SqIO_LoadFile
// (every signature path: compiled-code tag, UTF-8 with and without signature, UTF-16 both ways,
// broken signatures and sequences). Compile only; it must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_folder.h"
#include "platform/debug_log.h"
#include "squirrel/squirrel.h"
#include "widgets/sq_io.h"

namespace {
void Quiet(HSQUIRRELVM, const SQChar*, const SQChar*, SQInteger, SQInteger) {}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  FuzzFolder_create("varne_fuzz_sqload");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  FuzzFolder_put("s.nut", std::string(reinterpret_cast<const char*>(data), size));
  HSQUIRRELVM v = sq_open(1024);
  sq_setcompilererrorhandler(v, Quiet);
  sq_setcompilernestinglimit(v, 80);
  SqIO_LoadFile(v, u"s.nut", true);
  sq_close(v);
  return 0;
}
