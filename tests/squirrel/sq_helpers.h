// Shared test helpers: a VM with the standard libraries whose print and error output is
// captured as UTF-8 text.
#pragma once
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// Compiled code in memory: sq_writeclosure writes into it, sq_readclosure reads it back.
struct SqBytes {
  std::vector<uint8_t> data;
  size_t pos = 0;
  static SQInteger Write(SQUserPointer up, SQUserPointer p, SQInteger n) {
    auto* b = static_cast<SqBytes*>(up);
    b->data.insert(b->data.end(), static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
    return n;
  }
  static SQInteger Read(SQUserPointer up, SQUserPointer p, SQInteger n) {
    auto* b = static_cast<SqBytes*>(up);
    size_t k = std::min<size_t>(size_t(n), b->data.size() - b->pos);
    if (k == 0) return -1;
    memcpy(p, b->data.data() + b->pos, k);
    b->pos += k;
    return SQInteger(k);
  }
};

// Compiles the script in `from`, writes it, reads it back in `to` and runs it there with root as
// this; the first failure's text, or "" when it ran.
inline std::string SqRunCompiledCopy(SqVm& from, SqVm& to, const std::string& script) {
  std::u16string text = Text_FromUtf8(script);
  if (SQ_FAILED(sq_compilebuffer(from.v, text.data(), SQInteger(text.size()), u"test", SQFalse)))
    return "compile: " + from.lastError();
  SqBytes b;
  SQRESULT w = sq_writeclosure(from.v, SqBytes::Write, &b);
  sq_pop(from.v, 1);
  if (SQ_FAILED(w)) return "write: " + from.lastError();
  SQInteger top = sq_gettop(to.v);
  if (SQ_FAILED(sq_readclosure(to.v, SqBytes::Read, &b))) return "read: " + to.lastError();
  sq_pushroottable(to.v);
  SQRESULT r = sq_call(to.v, 1, SQFalse, SQFalse);
  sq_settop(to.v, top);
  return SQ_SUCCEEDED(r) ? "" : "run: " + to.lastError();
}
