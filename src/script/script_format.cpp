#include "script/script_format.h"

#include <cstring>
#include <string>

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

namespace {
// The formats scripts mostly use, formatted without the general formatter: text, %%, and
// d i u x X o c s with the flags "-+ #0", a width and a precision written in digits and an 'l'
// that changes nothing. The result is the general formatter's, unit for unit.
constexpr size_t kQuickUnits = 512;  // the output it builds on the stack
constexpr int kQuickReads = 8;       // the texts it reads
constexpr int kMaxField = 65536;     // widths and precisions are clamped here, as there

struct QuickText {
  const char16_t* text;
  size_t units;  // terminator included
};

struct QuickSpec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;
};

// The unit at p of a format whose segment ends at limit; 0 there and past it.
inline char16_t Peek(const char16_t* p, const char16_t* limit) { return p < limit ? *p : 0; }

int ReadNumber(const char16_t*& p, const char16_t* limit) {
  long v = 0;
  for (char16_t c; (c = Peek(p, limit)) >= u'0' && c <= u'9'; ++p) {
    v = v * 10 + (c - u'0');
    if (v > kMaxField) v = kMaxField;
  }
  return int(v);
}

// A conversion's units go out only whole: each one is measured first and refused (the whole
// quick form with it) when it does not fit before `end`.
inline char16_t* Fill(char16_t* at, char16_t c, long n) {
  for (long i = 0; i < n; ++i) *at++ = c;
  return at;
}

// A text of n units in its field; null when it does not fit.
char16_t* TextField(char16_t* at, char16_t* end, const QuickSpec& f, const char16_t* text, size_t n) {
  long pad = f.width > long(n) ? f.width - long(n) : 0;
  if (pad + long(n) > end - at) return nullptr;
  if (!f.left) at = Fill(at, u' ', pad);
  memcpy(at, text, n * 2);
  at += n;
  if (f.left) at = Fill(at, u' ', pad);
  return at;
}

// A number of the conversion d i u x X o in its field; null when it does not fit.
char16_t* IntField(char16_t* at, char16_t* end, const QuickSpec& f, char16_t conv, uint32_t raw) {
  bool isSigned = conv == u'd' || conv == u'i';
  bool negative = isSigned && int32_t(raw) < 0;
  uint32_t mag = negative ? 0u - raw : raw;
  char16_t digits[12];  // most significant first, ending at digits + 12
  char16_t* first = digits + 12;
  if (conv == u'x' || conv == u'X') {
    const char* set = conv == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    for (uint32_t v = mag; v; v >>= 4) *--first = char16_t(set[v & 15]);
  } else if (conv == u'o') {
    for (uint32_t v = mag; v; v >>= 3) *--first = char16_t(u'0' + (v & 7));
  } else {
    for (uint32_t v = mag; v; v /= 10) *--first = char16_t(u'0' + v % 10);
  }
  long n = digits + 12 - first;
  long zeros = (f.precision < 0 ? 1 : f.precision) - n;
  if (zeros < 0) zeros = 0;
  if (conv == u'o' && f.alt && zeros == 0) zeros = 1;  // the digits then start with '0'
  char16_t prefix[3];
  int prefixLen = 0;
  if (negative) prefix[prefixLen++] = u'-';
  else if (isSigned && f.plus) prefix[prefixLen++] = u'+';
  else if (isSigned && f.space) prefix[prefixLen++] = u' ';
  if ((conv == u'x' || conv == u'X') && f.alt && mag != 0) {
    prefix[prefixLen++] = u'0';
    prefix[prefixLen++] = conv;
  }
  bool zeroPad = f.zero && !f.left && f.precision < 0;
  long len = prefixLen + zeros + n;
  long pad = f.width > len ? f.width - len : 0;
  if (pad + len > end - at) return nullptr;
  if (!f.left && !zeroPad) at = Fill(at, u' ', pad);
  for (int i = 0; i < prefixLen; ++i) *at++ = prefix[i];
  if (!f.left && zeroPad) at = Fill(at, u'0', pad);
  at = Fill(at, u'0', zeros);
  for (long i = 0; i < n; ++i) {
    *at++ = first[i];
    __asm__ volatile("");  // a few units: kept a loop, not made into a library call
  }
  if (f.left) at = Fill(at, u' ', pad);
  return at;
}

// A signed decimal zero-padded to width (0: none), as IntField gives "%d" and "%0Nd": the
// digits are counted first and then written in place from the right, two at a time.
constexpr uint32_t kTens[] = {10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u};
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

[[gnu::always_inline]] inline char16_t* DecField(char16_t* at, char16_t* end, int width, uint32_t raw) {
  bool negative = int32_t(raw) < 0;
  uint32_t mag = negative ? 0u - raw : raw;
  long n = 1;
  while (n < 10 && mag >= kTens[n - 1]) ++n;
  long len = long(negative) + n;
  if (len < width) len = width;
  if (len > end - at) return nullptr;
  char16_t* const stop = at + len;
  // The field is at most 11 units: zeros go under all of it at once where there is room, and
  // the digits and the sign over them.
  constexpr char16_t kZeros[12] = {u'0', u'0', u'0', u'0', u'0', u'0', u'0', u'0', u'0', u'0', u'0', u'0'};
  bool zeroed = end - at >= 12;
  if (zeroed) memcpy(at, kZeros, sizeof kZeros);
  char16_t* q = stop;
  while (mag >= 100) {
    uint32_t r = 2 * (mag % 100);
    mag /= 100;
    q -= 2;
    q[0] = char16_t(kPairs[r]);
    q[1] = char16_t(kPairs[r + 1]);
  }
  if (mag >= 10) {
    q -= 2;
    q[0] = char16_t(kPairs[2 * mag]);
    q[1] = char16_t(kPairs[2 * mag + 1]);
  } else {
    *--q = char16_t(u'0' + mag);
  }
  if (!zeroed) {
    for (char16_t* const digitsFrom = at + int(negative); q > digitsFrom;) {
      *--q = u'0';
      __asm__ volatile("");  // a few units: kept a loop
    }
  }
  if (negative) *at = u'-';
  return stop;
}

// The values a zero-padded field of width w (1 to 4) holds in w digits.
constexpr uint32_t kFieldLimit[5] = {0u, 10u, 100u, 1000u, 10000u};
// Writes v (below 10^w) as w units, zero-padded, two at a time from the pairs; returns the end.
// Inline: with the format's loop inline in its callers, the call cost more than the register
// the loop gives it.
[[gnu::always_inline]] inline char16_t* Pads(char16_t* at, long w, uint32_t v) {
  auto pair = [](char16_t* to, uint32_t d) {
    to[0] = char16_t(kPairs[2 * d]);
    to[1] = char16_t(kPairs[2 * d + 1]);
  };
  switch (w) {
    case 1: at[0] = char16_t(u'0' + v); break;
    case 2: pair(at, v); break;
    case 3: at[0] = char16_t(u'0' + v / 100); pair(at + 1, v % 100); break;
    default: pair(at, v / 100); pair(at + 2, v % 100); break;
  }
  return at + w;
}

// Formats the whole format into out (kQuickUnits units); the units written, or -1 (nothing
// said anywhere) at anything else: another conversion or modifier, a %s that names no text,
// more output than out holds, a format that reaches `limit` (its segment's end) without its
// terminator. The format's length goes to *formatLength and the texts read are listed in
// reads. Cells are read as CellArgs reads them. Inline in its callers: a call with nine
// arguments, three of them on the stack, cost a short format a sixth of its instructions.
[[gnu::always_inline]] inline long QuickFormat(char16_t* out, const char16_t* p, const char16_t* limit,
                                               size_t* formatLength, const int32_t* cells, int32_t count, int32_t next,
                                               QuickText* reads, int* readCount) {
  const char16_t* const format = p;
  char16_t* at = out;
  char16_t* const end = out + kQuickUnits;
  // The cells the conversions take, in order; 0 past the last.
  const int32_t* cell = cells + next;
  const int32_t* const cellsEnd = cells + (next < count ? count : next);
#define NEXT_CELL() (cell < cellsEnd ? uint32_t(*cell++) : 0u)
  while (true) {
    if (p == limit) return -1;
    char16_t c = *p;
    if (c == 0) break;
    ++p;
    if (c != u'%') {
      if (at == end) return -1;
      *at++ = c;
      continue;
    }
    char16_t first = Peek(p, limit), width;
    if (first == u'd') {
      // The plain forms, read at once.
      ++p;
      at = DecField(at, end, 0, NEXT_CELL());
      if (!at) return -1;
      continue;
    }
    if (first == u'0' && limit - p >= 3 && (width = p[1]) >= u'1' && width <= u'9' && p[2] == u'd') {
      // A number zero-padded to a width of one digit, read at once; one of no more digits than
      // a width of up to four, as names and keys are numbered, written as its units straight.
      p += 3;
      uint32_t v = NEXT_CELL();
      long w = width - u'0';
      if (w <= 4 && v < kFieldLimit[w] && end - at >= w) {
        at = Pads(at, w, v);
        continue;
      }
      at = DecField(at, end, int(w), v);
      if (!at) return -1;
      continue;
    }
    if (first == u's') {
      // The text as it is, read at once.
      ++p;
      size_t n = 0;
      const char16_t* text = Script_ResolveTextQuiet(NEXT_CELL(), &n);
      if (!text || *readCount == kQuickReads || long(n) > end - at) return -1;
      reads[(*readCount)++] = {text, n + 1};
      ScriptText_MoveUnits(at, text, n);
      at += n;
      continue;
    }
    QuickSpec f;
    for (;; ++p) {
      switch (Peek(p, limit)) {
        case u'-': f.left = true; continue;
        case u'+': f.plus = true; continue;
        case u' ': f.space = true; continue;
        case u'#': f.alt = true; continue;
        case u'0': f.zero = true; continue;
        default: break;
      }
      break;
    }
    if (Peek(p, limit) == u'*') return -1;
    f.width = ReadNumber(p, limit);
    if (Peek(p, limit) == u'.') {
      ++p;
      if (Peek(p, limit) == u'*') return -1;
      f.precision = ReadNumber(p, limit);
    }
    if (Peek(p, limit) == u'l' && Peek(++p, limit) == u'l') return -1;  // one 'l': 32-bit numbers, wide text
    c = Peek(p, limit);
    if (c == 0) return -1;
    ++p;
    switch (c) {
      case u'%':
        if (at == end) return -1;
        *at++ = u'%';
        break;
      case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
        at = IntField(at, end, f, c, NEXT_CELL());
        break;
      case u'c': {
        char16_t unit = char16_t(NEXT_CELL());
        at = TextField(at, end, f, &unit, 1);
        break;
      }
      case u's': {
        size_t n = 0;
        const char16_t* text = Script_ResolveTextQuiet(NEXT_CELL(), &n);
        if (!text || *readCount == kQuickReads) return -1;
        reads[(*readCount)++] = {text, n + 1};
        if (f.precision >= 0 && size_t(f.precision) < n) n = size_t(f.precision);
        at = TextField(at, end, f, text, n);
        break;
      }
      default:
        return -1;
    }
    if (!at) return -1;
  }
#undef NEXT_CELL
  *formatLength = size_t(p - format);
  return at - out;
}

bool Overlaps(const char16_t* a, size_t aUnits, const char16_t* b, size_t bUnits) {
  uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x < y + 2 * bUnits && y < x + 2 * aUnits;
}
}  // namespace

namespace {
// ScriptFmt_Format's way without the general formatter, the format's units found (the format
// cell's, up to its segment's end): the units written (out holding them and the terminator), or
// -1 with nothing written where the quick form cannot make it, or its output does not fit or
// would reach a text it read (the general formatter reads each text after writing what
// precedes it). cap is not 0, and formatIndex names a cell.
[[gnu::always_inline]] inline long FormatQuick(char16_t* out, size_t cap, const char16_t* format, size_t formatUnits,
                                               const int32_t* cells, int32_t count, int32_t formatIndex) {
  size_t formatLength = 0;
  char16_t units[kQuickUnits];
  QuickText reads[kQuickReads];
  int readCount = 0;
  long n = QuickFormat(units, format, format + formatUnits, &formatLength, cells, count, formatIndex + 1, reads,
                       &readCount);
  bool quick = n >= 0 && size_t(n) + 1 <= cap && !Overlaps(out, size_t(n) + 1, format, formatLength + 1);
  for (int i = 0; quick && i < readCount; ++i) quick = !Overlaps(out, size_t(n) + 1, reads[i].text, reads[i].units);
  if (!quick) return -1;
  ScriptText_MoveUnits(out, units, size_t(n));
  out[n] = 0;
  return n;
}
}  // namespace

int ScriptFmt_Format(char16_t* out, size_t cap, const int32_t* cells, int32_t count, int32_t formatIndex) {
  if (!out || cap == 0) return -1;
  out[0] = 0;
  if (formatIndex < 0 || formatIndex >= count) return -1;
  // The format is read up to its segment's end: one that names no units, or has no end there,
  // goes to the general formatter, which says why it refuses it; so does anything the quick
  // form leaves.
  size_t formatUnits = 0;
  const char16_t* format = Script_ResolveUnits(uint32_t(cells[formatIndex]), &formatUnits);
  long n = format ? FormatQuick(out, cap, format, formatUnits, cells, count, formatIndex) : -1;
  if (n < 0) return ScriptFmt_FormatGeneral(out, cap, cells, count, formatIndex);
  return int(n);
}

bool ScriptFmt_PrintQuick(const int32_t* cells, int32_t count, int32_t* result) {
  if (count < 2) return false;
  ScriptPrintOperands at;
  if (!Script_ResolvePrintOperands(uint32_t(cells[0]), uint32_t(cells[1]), &at)) return false;
  long n = FormatQuick(at.to, at.room, at.format, at.formatUnits, cells, count, 1);
  if (n < 0) return false;
  *result = int32_t(n);
  return true;
}

int ScriptFmt_FormatGeneral(char16_t* out, size_t cap, const int32_t* cells, int32_t count, int32_t formatIndex) {
  if (!out || cap == 0) return -1;
  out[0] = 0;
  if (formatIndex < 0 || formatIndex >= count) return -1;
  size_t length = 0;
  const char16_t* format = Script_ResolveText(uint32_t(cells[formatIndex]), &length);
  if (!format) return -1;
  if (ScriptFmt_HasCountConversion(format)) {
    DebugLog(u"! %%n is not supported in script formats\n");
    return -1;
  }
  // A format the output may overwrite is read from a copy: read in place, it could lose its
  // terminator to the output and be read on past the data area.
  std::u16string copy;
  if (Overlaps(out, cap, format, length + 1)) {
    copy.assign(format, length);
    format = copy.c_str();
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
