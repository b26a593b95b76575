/*
 * Creates, copies, compares by hash, converts and stores zero-terminated UTF-16 strings. New
 * strings get their block from WStr_Alloc, which reserves the terminator's unit, and the caller
 * releases them with free. The file functions share a four-byte count whose top bit selects the
 * encoding; the reader checks that count against the file before it reads the body, and accepts a
 * body only with its terminator. The in-place functions never lengthen a string.
 */
#include "base/wstr.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/text.h"

namespace {
constexpr uint32_t kUtf16Bit = 0x80000000u;
constexpr uint32_t kNullSign = 0x7FFFFFFFu;
constexpr size_t kReadChunk = 64 * 1024;

char16_t* CopyUnits(const char16_t* s, size_t n) {
  char16_t* out = WStr_Alloc(n);
  if (out) {
    if (n) memcpy(out, s, n * sizeof(char16_t));
    out[n] = 0;
  }
  return out;
}

// Bytes between the file position and the end of the file; -1 when the file cannot seek.
long BytesLeft(FILE* file) {
  long here = ftell(file);
  if (here < 0 || fseek(file, 0, SEEK_END) != 0) return -1;
  long end = ftell(file);
  if (fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
  return end - here;
}

// Reads exactly n (at least 1) bytes into a new block, growing it chunk by chunk so that a
// damaged count on a pipe cannot make us allocate more than the data holds. Null on a short read.
uint8_t* ReadBody(FILE* file, size_t n) {
  uint8_t* block = nullptr;
  size_t have = 0;
  while (have < n) {
    // A body of 150000 bytes is read in steps of 65536, 65536 and 18928.
    size_t step = n - have < kReadChunk ? n - have : kReadChunk;
    auto* grown = static_cast<uint8_t*>(realloc(block, have + step));
    if (!grown || fread(grown + have, 1, step, file) != step) {
      // When realloc fails, the old block is still allocated and must be freed; after a short
      // read, grown has already replaced it.
      free(grown ? grown : block);
      return nullptr;
    }
    block = grown;
    have += step;
  }
  return block;
}
}  // namespace

char16_t* WStr_Alloc(size_t chars) {
  // Refuses sizes for which (chars + 1) * 2 would overflow and give a block that is too small.
  if (chars >= SIZE_MAX / sizeof(char16_t) - 1) return nullptr;
  auto* s = static_cast<char16_t*>(malloc((chars + 1) * sizeof(char16_t)));
  if (s) s[0] = 0;
  return s;
}

char16_t* WStr_Dup(const char16_t* s) { return s ? CopyUnits(s, U16_Len(s)) : nullptr; }

char16_t* WStr_Concat(const char16_t* a, const char16_t* b) {
  if (!a) return WStr_Dup(b);
  if (!b) return WStr_Dup(a);
  size_t na = U16_Len(a), nb = U16_Len(b);
  char16_t* out = WStr_Alloc(na + nb);
  if (!out) return nullptr;
  memcpy(out, a, na * sizeof(char16_t));
  memcpy(out + na, b, nb * sizeof(char16_t));
  out[na + nb] = 0;
  return out;
}

char16_t* WStr_FromAnsi(const char* text) {
  if (!text) return nullptr;
  std::u16string wide;
  if (!Text_FromCp932(text, &wide)) {
    DebugLog(u"! WStr_FromAnsi: text is not CP932\n");
    return nullptr;
  }
  return CopyUnits(wide.data(), wide.size());
}

size_t WStr_ByteLength(const char16_t* s) { return WStr_CharsToBytes(U16_Len(s)); }
size_t WStr_ByteSize(const char16_t* s) { return s ? WStr_CharsToBytes(U16_Len(s) + 1) : 0; }

bool WStr_IsBlank(const char16_t* s) {
  if (!s) return true;
  for (; *s; ++s)
    if (*s != u' ' && *s != u'\t' && *s != u'\n') return false;
  return true;
}

// The order of the units does not count: "ab" and "ba" both give 195. The sum is unsigned so that
// it may wrap, which a signed one must not.
int WStr_HashSum(const char16_t* s) {
  uint32_t sum = 0;
  if (s)
    for (; *s; ++s) sum += *s;
  return static_cast<int>(sum);
}

int WStr_HashSumNoCase(const char16_t* s) {
  uint32_t sum = 0;
  if (s)
    for (; *s; ++s) sum += (*s >= u'A' && *s <= u'Z') ? *s + 32 : *s;
  return static_cast<int>(sum);
}

void WStr_CopyBounded(char16_t* out, int outSize, const char16_t* text) {
  if (!out || outSize <= 0) return;
  int n = 0;
  // The bound leaves a unit for the terminator: with outSize 4, "hello" becomes "hel".
  for (; text && text[n] && n < outSize - 1; ++n) out[n] = text[n];
  out[n] = 0;
}

void WStr_ReplaceChar(char16_t* s, char16_t from, char16_t to) { WStr_ReplaceCharCount(s, from, to); }

// If to is zero, the string ends at the first replaced unit, but the loop still handles the rest,
// because it tests the next unit and not the one just written.
int WStr_ReplaceCharCount(char16_t* s, char16_t from, char16_t to) {
  int n = 0;
  if (!s || !from) return 0;
  for (; *s; ++s)
    if (*s == from) {
      *s = to;
      ++n;
    }
  return n;
}

void WStr_ToLower(char16_t* s) {
  if (s)
    for (; *s; ++s) *s = U16_Fold(*s);
}

char16_t Char_ToFullWidth(int c) {
  if (c < 0x20 || c > 0x7E) return 0x30FB;
  // Printable ASCII maps by a fixed offset, for example 'A' 0x41 to 0xFF21. The cases listed here
  // depart from it: the space would otherwise become 0xFF00 instead of the ideographic space
  // 0x3000, and the backslash 0xFF3C instead of the full-width yen sign.
  switch (c) {
    case 0x20: return 0x3000;
    case 0x22: return 0x201D;
    case 0x27: return 0x2019;
    case 0x5C: return 0xFFE5;
    case 0x60: return 0x30FB;
    default: return static_cast<char16_t>(c + 0xFEE0);
  }
}

void WStr_FullWidthChar(char16_t* out, const char16_t* s) {
  if (!out) return;
  if (!s || !*s) {
    out[0] = 0;
    return;
  }
  // The range is tested here because Char_ToFullWidth would turn any character outside it into
  // 0x30FB instead of keeping it.
  out[0] = (*s >= 0x20 && *s <= 0x7E) ? Char_ToFullWidth(*s) : *s;
  out[1] = 0;
}

bool WStr_WriteToFile(const char16_t* s, FILE* file) {
  if (!file) return false;
  uint8_t head[4];
  uint32_t count = s ? static_cast<uint32_t>(WStr_ByteSize(s)) | kUtf16Bit : kNullSign;
  // The size has to fit below bit 31, which marks UTF-16. For "ab" it is 6 bytes with the
  // terminator, so the count is 0x80000006, written as 06 00 00 80.
  if (s && WStr_ByteSize(s) > 0x7FFFFFFEu) {
    DebugLog(u"! WStr_WriteToFile: string too long\n");
    return false;
  }
  for (int i = 0; i < 4; ++i) head[i] = static_cast<uint8_t>(count >> (8 * i));
  if (fwrite(head, 1, 4, file) != 4) {
    DebugLog(u"! WStr_WriteToFile: write failed\n");
    return false;
  }
  if (!s) return true;
  size_t n = U16_Len(s) + 1;
  std::vector<uint8_t> body(n * 2);
  for (size_t i = 0; i < n; ++i) {
    body[2 * i] = static_cast<uint8_t>(s[i] & 0xFF);
    body[2 * i + 1] = static_cast<uint8_t>(s[i] >> 8);
  }
  if (fwrite(body.data(), 1, body.size(), file) != body.size()) {
    DebugLog(u"! WStr_WriteToFile: write failed\n");
    return false;
  }
  return true;
}

char16_t* WStr_ReadFromFile(FILE* file, bool* ok) {
  if (ok) *ok = false;
  if (!file) return nullptr;
  uint8_t head[4];
  if (fread(head, 1, 4, file) != 4) {
    DebugLog(u"! WStr_ReadFromFile: no count\n");
    return nullptr;
  }
  uint32_t count = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
  // Must come before the count is split: the null sign has bit 31 clear and would otherwise pass
  // for the length of a CP932 body.
  if (count == kNullSign) {
    if (ok) *ok = true;
    return nullptr;
  }
  bool utf16 = (count & kUtf16Bit) != 0;
  size_t bytes = count & ~kUtf16Bit;
  if (bytes == 0 || (utf16 && bytes % 2 != 0)) {
    DebugLog(u"! WStr_ReadFromFile: bad count 0x%x\n", count);
    return nullptr;
  }
  long left = BytesLeft(file);
  // A file that cannot seek gives -1 and skips this test; ReadBody then finds a count that is too
  // large by its short read.
  if (left >= 0 && bytes > static_cast<size_t>(left)) {
    DebugLog(u"! WStr_ReadFromFile: count 0x%x beyond the end of the file\n", count);
    return nullptr;
  }
  uint8_t* body = ReadBody(file, bytes);
  if (!body) {
    DebugLog(u"! WStr_ReadFromFile: short read\n");
    return nullptr;
  }
  char16_t* out = nullptr;
  if (utf16) {
    size_t n = bytes / 2;
    // The last unit must be zero, as the loop copies the terminator along with the text.
    // WStr_Alloc(n - 1) has room for exactly these n units.
    if (body[bytes - 1] == 0 && body[bytes - 2] == 0) {
      out = WStr_Alloc(n - 1);
      if (out)
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(body[2 * i] | body[2 * i + 1] << 8);
    }
  } else if (body[bytes - 1] == 0) {
    out = WStr_FromAnsi(reinterpret_cast<const char*>(body));
  }
  free(body);
  if (!out) {
    DebugLog(u"! WStr_ReadFromFile: unterminated or unreadable body\n");
    return nullptr;
  }
  if (ok) *ok = true;
  return out;
}

// Collects the digits before and after the point as plain ASCII and lets from_chars round them,
// which does not depend on the locale. " -12.5" gives the sign, "12" and "5", so "12.5" is
// converted and then negated; ".5" is converted as "0.5". Reading stops at the first character
// that does not fit, and what follows is ignored.
float WStr_ToFloat(const char16_t* text) {
  if (!text) return 0;
  const char16_t* p = text;
  while (*p == u' ') ++p;
  bool negative = false;
  if (*p == u'-') {
    negative = true;
    ++p;
    while (*p == u' ') ++p;
  }
  std::string whole, fraction;
  for (; *p >= u'0' && *p <= u'9'; ++p) whole += static_cast<char>(*p);
  if (*p == u'.')
    for (++p; *p >= u'0' && *p <= u'9'; ++p) fraction += static_cast<char>(*p);
  if (whole.empty() && fraction.empty()) return 0;
  // Decimal text to the nearest float; beyond its range: infinity, or 0 for tiny values.
  std::string number = whole.empty() ? std::string("0") : whole;
  if (!fraction.empty()) number += "." + fraction;
  float value = 0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars leaves value alone when out of range, so the digits decide: a non-zero digit before
  // the point means too large, otherwise the number was too small.
  if (result.ec == std::errc::result_out_of_range)
    value = whole.find_first_not_of('0') != std::string::npos ? HUGE_VALF : 0.0f;
  return negative ? -value : value;
}
