// varnetool sq [--op-limit N] [--memory-limit MIB] FILE: runs a document script with the
// standard libraries; print goes to stdout, errors (with the call stack) to stderr. The script
// runs under the interpreter's default operation budget and memory cap, as documents do in the
// engine; the options raise them (0 removes one).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "commands.h"
#include "platform/format.h"
#include "platform/text.h"
#include "squirrel/sqstdlib.h"
#include "squirrel/squirrel.h"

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
  long long opLimit = SQ_DEFAULT_OPERATIONLIMIT, memoryMib = SQ_DEFAULT_MEMORYLIMIT >> 20;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    if (std::strcmp(argv[i], "--op-limit") == 0 && i + 1 < argc) ok = ParseCount(argv[++i], &opLimit);
    else if (std::strcmp(argv[i], "--memory-limit") == 0 && i + 1 < argc) ok = ParseCount(argv[++i], &memoryMib);
    else if (!file && argv[i][0] != '-') file = argv[i];
    else ok = false;
  }
  if (!ok || !file || memoryMib > (INT64_MAX >> 20)) {
    fprintf(stderr, "usage: varnetool sq [--op-limit N] [--memory-limit MIB] FILE  (0 = no limit)\n");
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
  HSQUIRRELVM v = sq_open(1024);
  sq_setoperationlimit(v, opLimit);
  sq_setmemorylimit(v, memoryMib << 20);
  sq_setprintfunc(v, PrintOut, PrintErr);
  sqstd_seterrorhandlers(v);
  sq_pushroottable(v);
  sqstd_register_bloblib(v);
  sqstd_register_systemlib(v);
  sqstd_register_mathlib(v);
  sqstd_register_stringlib(v);
  sq_pop(v, 1);
  int rc = 1;
  if (SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), static_cast<SQInteger>(src.size()), name.c_str(), SQTrue))) {
    sq_pushroottable(v);
    if (SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue))) rc = 0;
  }
  sq_close(v);
  fflush(stdout);
  return rc;
}

}  // namespace

VARNETOOL_COMMAND(sq, "sq [--op-limit N] [--memory-limit MIB] FILE   run a document script (print to stdout, errors to stderr)", SquirrelCommand);
