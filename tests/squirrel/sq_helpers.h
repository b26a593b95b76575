// Shared test helpers: a VM with the standard libraries whose print and error output is
// captured as UTF-8 text.
#pragma once
#include <cstdarg>
#include <string>

#include "platform/format.h"
#include "platform/text.h"
#include "squirrel/sqstdlib.h"
#include "squirrel/squirrel.h"

struct SqCapture {
  std::string out;
  std::string compileErrors;
};

inline void SqTestPrint(HSQUIRRELVM v, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string s = Fmt_VString(fmt, ap);
  va_end(ap);
  auto* cap = static_cast<SqCapture*>(sq_getforeignptr(v));
  if (cap) cap->out += Text_ToUtf8(s);
}

inline void SqTestCompileError(HSQUIRRELVM v, const SQChar* desc, const SQChar* src, SQInteger line,
                               SQInteger column) {
  auto* cap = static_cast<SqCapture*>(sq_getforeignptr(v));
  if (cap)
    cap->compileErrors += Text_ToUtf8(src) + "(" + std::to_string(line) + ":" +
                          std::to_string(column) + "):" + Text_ToUtf8(desc) + "\n";
}

class SqVm {
public:
  explicit SqVm(bool stdHandlers = true) {
    v = sq_open(1024);
    sq_setforeignptr(v, &cap);
    sq_setprintfunc(v, SqTestPrint, SqTestPrint);
    if (stdHandlers) sqstd_seterrorhandlers(v);
    sq_pushroottable(v);
    sqstd_register_bloblib(v);
    sqstd_register_systemlib(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sq_pop(v, 1);
  }
  ~SqVm() {
    if (v) sq_close(v);
  }
  // Compiles and runs a script with root as this; returns false on a compile or runtime error.
  bool run(const std::string& src, bool raise = false) {
    std::u16string s = Text_FromUtf8(src);
    SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sq_compilebuffer(v, s.data(), static_cast<SQInteger>(s.size()), u"test", raise))) {
      sq_settop(v, top);
      return false;
    }
    sq_pushroottable(v);
    SQRESULT r = sq_call(v, 1, SQFalse, raise);
    sq_settop(v, top);
    return SQ_SUCCEEDED(r);
  }
  std::string lastError() {
    sq_getlasterror(v);
    const SQChar* s = nullptr;
    std::string r = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? Text_ToUtf8(s) : "(non-string)";
    sq_pop(v, 1);
    return r;
  }
  HSQUIRRELVM v;
  SqCapture cap;
};
