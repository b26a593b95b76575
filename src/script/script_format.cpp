#include "script/script_format.h"

#include <cstring>

#include "platform/debug_log.h"
#include "platform/format.h"
#include "script/script_address.h"

namespace {
class CellArgs : public FmtArgs {
public:
  CellArgs(const int32_t* cells, int32_t count, int32_t next) : cells_(cells), count_(count), next_(next) {}
  int64_t Int(int bytes) override {
    uint32_t low = Next();
    if (bytes <= 4) return int32_t(low);
    return int64_t(uint64_t(Next()) << 32 | low);
  }
  double Double() override {
    uint64_t bits = Next();
    bits |= uint64_t(Next()) << 32;
    double v;
    memcpy(&v, &bits, 8);
    return v;
  }
  const char16_t* WStr() override { return Script_ResolveText(Next()); }
  const char* Str() override {
    Next();
    return "";
  }
  const void* Ptr() override { return reinterpret_cast<const void*>(uintptr_t(Next())); }

private:
  uint32_t Next() { return next_ < count_ ? uint32_t(cells_[next_++]) : 0; }
  const int32_t* cells_;
  int32_t count_;
  int32_t next_;
};

class CellScan : public ScanArgs {
public:
  CellScan(const int32_t* cells, int32_t count, int32_t next) : cells_(cells), count_(count), next_(next) {}
  bool StoreInt(int64_t value, int bytes) override {
    void* at = Script_Resolve(Next(), uint32_t(bytes), true);
    if (!at) return false;
    if (bytes == 8) memcpy(at, &value, 8);
    else if (bytes == 2) { int16_t v = int16_t(value); memcpy(at, &v, 2); }
    else if (bytes == 1) { int8_t v = int8_t(value); memcpy(at, &v, 1); }
    else { int32_t v = int32_t(value); memcpy(at, &v, 4); }
    return true;
  }
  bool StoreDouble(double value, bool isDouble) override {
    void* at = Script_Resolve(Next(), isDouble ? 8 : 4, true);
    if (!at) return false;
    if (isDouble) memcpy(at, &value, 8);
    else { float f = float(value); memcpy(at, &f, 4); }
    return true;
  }
  bool StoreText(const char16_t* text, size_t len, bool terminate) override {
    uint32_t address = Next();
    uint32_t units = Next();
    if (len + (terminate ? 1 : 0) > units) return false;
    char16_t* at = Script_ResolveTextBuffer(address, units);
    if (!at) return false;
    if (len) memcpy(at, text, len * 2);
    if (terminate) at[len] = 0;
    return true;
  }

private:
  uint32_t Next() { return next_ < count_ ? uint32_t(cells_[next_++]) : 0; }
  const int32_t* cells_;
  int32_t count_;
  int32_t next_;
};
}  // namespace

namespace {
// The flags, widths, precisions and length modifiers that may stand between '%' and its
// conversion.
bool InSpecification(char16_t c) {
  switch (c) {
    case u'-': case u'+': case u' ': case u'#': case u'.': case u'*': case u'h': case u'l':
    case u'L': case u'I': case u'j': case u'z': case u't':
      return true;
    default:
      return c >= u'0' && c <= u'9';
  }
}
}  // namespace

bool ScriptFmt_HasCountConversion(const char16_t* f) {
  for (; f && *f; ++f) {
    if (*f != u'%') continue;
    ++f;
    while (InSpecification(*f)) ++f;
    if (*f == u'n') return true;
    if (!*f) break;
  }
  return false;
}

int ScriptFmt_Format(char16_t* out, size_t cap, const int32_t* cells, int32_t count, int32_t formatIndex) {
  if (!out || cap == 0) return -1;
  out[0] = 0;
  if (formatIndex < 0 || formatIndex >= count) return -1;
  const char16_t* format = Script_ResolveText(uint32_t(cells[formatIndex]));
  if (!format) return -1;
  if (ScriptFmt_HasCountConversion(format)) {
    DebugLog(u"! %%n is not supported in script formats\n");
    return -1;
  }
  CellArgs args(cells, count, formatIndex + 1);
  return Fmt_Format(out, cap, format, args);
}

std::u16string ScriptFmt_String(const int32_t* cells, int32_t count, int32_t formatIndex) {
  std::u16string out(4096, u'\0');
  int n = ScriptFmt_Format(out.data(), out.size(), cells, count, formatIndex);
  out.resize(n < 0 ? std::char_traits<char16_t>::length(out.c_str()) : size_t(n));
  return out;
}

int ScriptFmt_Scan(const int32_t* cells, int32_t count, int32_t inputIndex, int32_t formatIndex) {
  if (inputIndex < 0 || inputIndex >= count || formatIndex < 0 || formatIndex >= count) return -1;
  const char16_t* input = Script_ResolveText(uint32_t(cells[inputIndex]));
  const char16_t* format = Script_ResolveText(uint32_t(cells[formatIndex]));
  if (!input || !format) return -1;
  if (ScriptFmt_HasCountConversion(format)) {
    DebugLog(u"! %%n is not supported in script formats\n");
    return -1;
  }
  CellScan args(cells, count, formatIndex + 1);
  return Fmt_Scan(input, format, args);
}
