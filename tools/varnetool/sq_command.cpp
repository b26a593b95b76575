// varnetool sq [--op-limit N] [--memory-limit MIB] [--trace] [--compile OUT] FILE: runs a
// document script with the standard libraries and the io library documents have (its paths are
// relative to the current folder, which stands for the game folder); print goes to stdout,
// errors (with the call stack) to stderr. The script runs under the interpreter's default operation budget and memory
// cap, as documents do in the engine; the options raise them (0 removes one). FILE may be
// compiled code (it begins FA FA); --compile writes the compiled script to OUT instead of
// running it; --trace reports each line, call and return to stderr (the debug hook). A script
// that suspends itself at the top (suspend(value)) is reported and woken up again with null.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "commands.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "squirrel/sqstdlib.h"
#include "squirrel/squirrel.h"
#include "stream/stream_io.h"
#include "widgets/sq_io.h"

namespace {

void PrintOut(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = Text_ToUtf8(Fmt_VString(fmt, ap));
  va_end(ap);
  fwrite(s.data(), 1, s.size(), stdout);
}

void PrintErr(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = Text_ToUtf8(Fmt_VString(fmt, ap));
  va_end(ap);
  fflush(stdout);
  fwrite(s.data(), 1, s.size(), stderr);
}

// Source text as the engine's loader reads it: UTF-16 with a byte-order mark, else UTF-8
// (a UTF-8 mark is skipped).
std::u16string Decode(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    std::u16string r;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      r.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return r;
  }
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF) {
    std::u16string r;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      r.push_back(static_cast<char16_t>((static_cast<uint8_t>(bytes[i]) << 8) | static_cast<uint8_t>(bytes[i + 1])));
    return r;
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return Text_FromUtf8(bytes.substr(3));
  return Text_FromUtf8(bytes);
}

// The debug hook of --trace: "line FILE:N in F", "call F", "return F".
SQInteger TraceHook(HSQUIRRELVM v) {
  SQInteger event = 0, line = 0;
  const SQChar* src = u"";
  const SQChar* fn = u"?";
  sq_getinteger(v, 2, &event);
  sq_getstring(v, 3, &src);
  sq_getinteger(v, 4, &line);
  if (sq_gettype(v, 5) == OT_STRING) sq_getstring(v, 5, &fn);
  std::string f = Text_ToUtf8(fn);
  fflush(stdout);
  if (event == 'l') fprintf(stderr, "line %s:%d in %s\n", Text_ToUtf8(src).c_str(), int(line), f.c_str());
  else fprintf(stderr, "%s %s\n", event == 'c' ? "call" : "return", f.c_str());
  return 0;
}

SQInteger WriteFile(SQUserPointer up, SQUserPointer data, SQInteger size) {
  return SQInteger(fwrite(data, 1, size_t(size), static_cast<FILE*>(up)));
}

struct ByteReader {
  const std::string* bytes;
  size_t pos = 0;
};
SQInteger ReadBytes(SQUserPointer up, SQUserPointer data, SQInteger size) {
  auto* r = static_cast<ByteReader*>(up);
  size_t n = std::min(size_t(size), r->bytes->size() - r->pos);
  if (n == 0) return -1;
  memcpy(data, r->bytes->data() + r->pos, n);
  r->pos += n;
  return SQInteger(n);
}

std::string LastError(HSQUIRRELVM v) {
  sq_getlasterror(v);
  const SQChar* s = u"";
  sq_getstring(v, -1, &s);
  std::string e = Text_ToUtf8(s);
  sq_pop(v, 1);
  return e;
}

}  // namespace

namespace {

bool ParseCount(const char* text, long long* out) {
  char* end = nullptr;
  long long n = std::strtoll(text, &end, 10);
  if (!*text || *end || n < 0) return false;
  *out = n;
  return true;
}

int SquirrelCommand(int argc, char** argv) {
  const char* file = nullptr;
  const char* compileTo = nullptr;
  bool trace = false;
  long long opLimit = SQ_DEFAULT_OPERATIONLIMIT, memoryMib = SQ_DEFAULT_MEMORYLIMIT >> 20;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    if (std::strcmp(argv[i], "--op-limit") == 0 && i + 1 < argc) ok = ParseCount(argv[++i], &opLimit);
    else if (std::strcmp(argv[i], "--memory-limit") == 0 && i + 1 < argc) ok = ParseCount(argv[++i], &memoryMib);
    else if (std::strcmp(argv[i], "--compile") == 0 && i + 1 < argc) compileTo = argv[++i];
    else if (std::strcmp(argv[i], "--trace") == 0) trace = true;
    else if (!file && argv[i][0] != '-') file = argv[i];
    else ok = false;
  }
  if (!ok || !file || memoryMib > (INT64_MAX >> 20)) {
    fprintf(stderr, "usage: varnetool sq [--op-limit N] [--memory-limit MIB] [--trace] [--compile OUT] FILE  (0 = no limit)\n");
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    fprintf(stderr, "varnetool sq: cannot open %s\n", file);
    return 1;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string src = Decode(bytes);
  std::u16string name = Text_FromUtf8(file);
  std::error_code ec;
  PathResolver_SetBase(std::filesystem::current_path(ec));
  StreamIOMan_Setup();
  HSQUIRRELVM v = sq_open(1024);
  sq_setoperationlimit(v, opLimit);
  sq_setmemorylimit(v, memoryMib << 20);
  sq_setprintfunc(v, PrintOut, PrintErr);
  sqstd_seterrorhandlers(v);
  sq_pushroottable(v);
  sqstd_register_bloblib(v);
  SqIO_RegisterLib(v);
  sqstd_register_systemlib(v);
  sqstd_register_mathlib(v);
  sqstd_register_stringlib(v);
  sq_pop(v, 1);
  if (trace) {
    sq_enabledebuginfo(v, SQTrue);
    sq_newclosure(v, TraceHook, 0);
    sq_setdebughook(v);
  }
  int rc = 1;
  bool loaded;
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFA && uint8_t(bytes[1]) == 0xFA) {
    ByteReader reader{&bytes};
    loaded = SQ_SUCCEEDED(sq_readclosure(v, ReadBytes, &reader));
    if (!loaded) fprintf(stderr, "varnetool sq: %s: %s\n", file, LastError(v).c_str());
  } else {
    loaded = SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), static_cast<SQInteger>(src.size()), name.c_str(), SQTrue));
  }
  if (loaded && compileTo) {
    FILE* out = fopen(compileTo, "wb");
    if (out && SQ_SUCCEEDED(sq_writeclosure(v, WriteFile, out)) && fclose(out) == 0) {
      rc = 0;
    } else {
      if (out) fclose(out);
      fprintf(stderr, "varnetool sq: cannot write %s\n", compileTo);
    }
  } else if (loaded) {
    sq_pushroottable(v);
    if (SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue))) {
      rc = 0;
      // A script that suspended itself: the host wakes it up until it ends.
      while (rc == 0 && sq_getvmstate(v) == SQ_VMSTATE_SUSPENDED) {
        sq_tostring(v, -1);
        const SQChar* s = u"";
        sq_getstring(v, -1, &s);
        fflush(stdout);
        fprintf(stderr, "varnetool sq: suspended with %s; woken up\n", Text_ToUtf8(s).c_str());
        sq_pop(v, 2);
        if (SQ_FAILED(sq_wakeupvm(v, SQFalse, SQTrue, SQTrue))) rc = 1;
      }
    }
  }
  sq_close(v);
  StreamIOMan_Release();
  fflush(stdout);
  return rc;
}

}  // namespace

VARNETOOL_COMMAND(sq, "sq [--op-limit N] [--memory-limit MIB] [--trace] [--compile OUT] FILE   run a document script or compiled code (print to stdout, errors to stderr)", SquirrelCommand);
