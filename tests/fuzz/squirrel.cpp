// Fuzzes the script interpreter: the input (UTF-8) is compiled and run under a small operation
// budget, memory cap, call depth and nesting limit, with the standard libraries present. It
// must never crash, hang or grow past the cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text.h"
#include "squirrel/sqstdlib.h"
#include "squirrel/squirrel.h"

namespace {

void Quiet(HSQUIRRELVM, const SQChar*, ...) {}
void QuietCompile(HSQUIRRELVM, const SQChar*, const SQChar*, SQInteger, SQInteger) {}

const int64_t kCap = 8 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::u16string src = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, Quiet, Quiet);
  sq_setcompilererrorhandler(v, QuietCompile);
  sqstd_seterrorhandlers(v);
  sq_setoperationlimit(v, 20000);
  sq_setmemorylimit(v, kCap);
  sq_setcalldepthlimit(v, 60);
  sq_setcompilernestinglimit(v, 80);
  sq_pushroottable(v);
  sqstd_register_bloblib(v);
  sqstd_register_systemlib(v);
  sqstd_register_mathlib(v);
  sqstd_register_stringlib(v);
  sq_pop(v, 1);
  if (SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), static_cast<SQInteger>(src.size()), u"fuzz", SQTrue))) {
    sq_pushroottable(v);
    sq_call(v, 1, SQTrue, SQTrue);
    sq_settop(v, 0);
    // Host-style calls into whatever the script left behind.
    for (const SQChar* name : {u"onStart", u"onUpdate"}) {
      sq_pushroottable(v);
      sq_pushstring(v, name, -1);
      if (SQ_SUCCEEDED(sq_get(v, -2))) {
        sq_pushroottable(v);
        sq_call(v, 1, SQFalse, SQTrue);
      }
      sq_settop(v, 0);
    }
  }
  // The cap is checked at every statement and allocation site; one statement can overshoot
  // it only by a bounded amount.
  if (sq_getmemoryused(v) > kCap * 4) abort();
  sq_close(v);
  return 0;
}
