// UTF-16 helpers, case folding and the text conversions at file boundaries.
#include "platform/text.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>

namespace {

// One run maps count code units, starting at first and stride apart, each to itself plus delta.
// With first 0x100, count 3, stride 2 and delta 1, 0x100 goes to 0x101, 0x102 to 0x103 and 0x104
// to 0x105.
struct CaseRun {
  uint16_t first;
  uint16_t count;
  uint8_t stride;
  int32_t delta;
};
#include "platform/case_tables.inc"

// Both mappings expanded once into 64K-entry tables (128 KB each): lookups are one load.
struct CaseTables {
  std::array<char16_t, 0x10000> fold;
  std::array<char16_t, 0x10000> upper;
  CaseTables() {
    // Identity first: a unit that no run covers must map to itself.
    for (uint32_t c = 0; c < 0x10000; ++c) fold[c] = upper[c] = static_cast<char16_t>(c);
    for (const CaseRun& r : kFoldRuns)
      for (uint32_t i = 0; i < r.count; ++i) {
        uint32_t c = r.first + i * r.stride;
        // The delta can be negative, so the sum is made in signed 32 bits before it is cut to a
        // unit.
        fold[c] = static_cast<char16_t>(static_cast<int32_t>(c) + r.delta);
      }
    for (const CaseRun& r : kUpperRuns)
      for (uint32_t i = 0; i < r.count; ++i) {
        uint32_t c = r.first + i * r.stride;
        upper[c] = static_cast<char16_t>(static_cast<int32_t>(c) + r.delta);
      }
  }
};

// The tables are built by the first call that needs them, once even when threads race for it, as
// C++ guarantees for a local static.
const CaseTables& Tables() {
  static const CaseTables tables;
  return tables;
}

}  // namespace

size_t U16_Len(const char16_t* s) {
  if (!s) return 0;
  const char16_t* p = s;
  while (*p) ++p;
  return static_cast<size_t>(p - s);
}

int U16_Cmp(const char16_t* a, const char16_t* b) {
  // A null against a string gives 0 - 1 = -1, and two nulls compare equal.
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  while (*a && *a == *b) ++a, ++b;
  // Units are compared, not code points: a surrogate pair (0xD800 and up) sorts before U+E000 to
  // U+FFFF.
  return (*a > *b) - (*a < *b);
}

char16_t U16_Fold(char16_t c) {
  // ASCII is answered without touching, or building, the tables: 'A' (0x41) + 32 is 'a' (0x61).
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  return Tables().fold[c];
}

char16_t U16_Upper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  return Tables().upper[c];
}

// Stops at the first folded difference, at a common terminator or after n units. With n = 0 two
// strings are equal, yet a null still differs from a string.
int U16_NICmp(const char16_t* a, const char16_t* b, size_t n) {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  for (size_t i = 0; i < n; ++i) {
    char16_t x = U16_Fold(a[i]), y = U16_Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
    // Both units are equal here, so a zero means both strings end: reading on would pass their
    // terminators.
    if (!x) return 0;
  }
  return 0;
}

int U16_ICmp(const char16_t* a, const char16_t* b) { return U16_NICmp(a, b, SIZE_MAX); }

bool U16_IEquals(std::u16string_view a, std::u16string_view b) {
  // Folding maps one unit to one unit, so strings of different lengths can't be equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && U16_Fold(a[i]) != U16_Fold(b[i])) return false;
  return true;
}

namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point, or -1 for a malformed one
// (advancing past the maximal malformed prefix, at least one byte).
int32_t DecodeUtf8(std::string_view s, size_t& i) {
  uint8_t b = static_cast<uint8_t>(s[i++]);
  if (b < 0x80) return b;
  int need;
  uint32_t cp, min;
  // Other lead bytes fail: 80 to BF are continuations, C0 and C1 could only begin overlong forms,
  // and F5 up would pass U+10FFFF. For E3 81 82, cp goes 0x3, 0xC1, 0x3042.
  if (b >= 0xC2 && b <= 0xDF) need = 1, cp = b & 0x1F, min = 0x80;
  else if (b >= 0xE0 && b <= 0xEF) need = 2, cp = b & 0x0F, min = 0x800;
  else if (b >= 0xF0 && b <= 0xF4) need = 3, cp = b & 0x07, min = 0x10000;
  else return -1;
  for (int k = 0; k < need; ++k) {
    if (i >= s.size()) return -1;
    uint8_t c = static_cast<uint8_t>(s[i]);
    // The index stays on the offending byte, which is decoded next as a lead: E3 41 gives one
    // error, then 'A'.
    if ((c & 0xC0) != 0x80) return -1;
    // Reject overlong forms, surrogates and values above U+10FFFF at the second byte, which
    // then starts the next sequence (maximal subparts each become one U+FFFD).
    if (k == 0) {
      if (need == 2 && ((b == 0xE0 && c < 0xA0) || (b == 0xED && c >= 0xA0))) return -1;
      if (need == 3 && ((b == 0xF0 && c < 0x90) || (b == 0xF4 && c >= 0x90))) return -1;
    }
    cp = (cp << 6) | (c & 0x3F);
    ++i;
  }
  if (cp < min) return -1;
  return static_cast<int32_t>(cp);
}

}  // namespace

std::u16string Text_FromUtf8(std::string_view utf8) {
  std::u16string out;
  // A sequence never yields more units than it has bytes (four bytes make two units), so this one
  // allocation is enough.
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    int32_t cp = DecodeUtf8(utf8, i);
    if (cp < 0) {
      out.push_back(u'\uFFFD');
    } else if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200,
      // give 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

bool Text_IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size())
    if (DecodeUtf8(text, i) < 0) return false;
  return true;
}

std::string Text_ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The inverse of the split in Text_FromUtf8: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // U+1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low half is used up; left in place, it would come out again as an unpaired surrogate.
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // unpaired surrogate
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

namespace {

// One iconv descriptor per thread and direction (a descriptor is not safe to share).
struct Iconv {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  Iconv(const char* to, const char* from) { cd = iconv_open(to, from); }
  ~Iconv() {
    // The value -1 is iconv_open's failure, not a descriptor, and must not be closed.
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// Runs the conversion; false on an invalid or incomplete sequence (out keeps what converted).
bool Convert(Iconv& cv, const char* in, size_t inBytes, std::string* out) {
  out->clear();
  if (!cv.ok()) return false;
  // The descriptor outlives the call, so shift state left by an earlier conversion that failed
  // midway is cleared first.
  iconv(cv.cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in);
  char buffer[1024];
  for (;;) {
    char* dst = buffer;
    size_t room = sizeof(buffer);
    size_t r = iconv(cv.cd, inBytes ? &src : nullptr, inBytes ? &inBytes : nullptr, &dst, &room);
    // Saved at once, since the append below may allocate and change errno.
    int err = errno;
    out->append(buffer, static_cast<size_t>(dst - buffer));
    if (r != static_cast<size_t>(-1)) {
      if (inBytes == 0) {
        // Flush any shift state, then done.
        dst = buffer;
        room = sizeof(buffer);
        iconv(cv.cd, nullptr, nullptr, &dst, &room);
        out->append(buffer, static_cast<size_t>(dst - buffer));
        return true;
      }
      continue;
    }
    // The buffer was full: src and inBytes already stand past what was converted, so the next pass
    // goes on from there.
    if (err == E2BIG) continue;
    return false;  // EILSEQ or EINVAL
  }
}

}  // namespace

bool Text_FromCp932(std::string_view cp932, std::u16string* out) {
  thread_local Iconv cv("UTF-16LE", "CP932");
  std::string bytes;
  bool ok = Convert(cv, cp932.data(), cp932.size(), &bytes);
  // Units are put together from bytes, low byte first, whatever the host's order: 42 30 becomes
  // 0x3042. The byte order named in the descriptor also keeps iconv from writing a byte order
  // mark.
  out->assign(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out->size(); ++i)
    (*out)[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return ok;
}

bool Text_ToCp932(std::u16string_view text, std::string* out) {
  thread_local Iconv cv("CP932", "UTF-16LE");
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return Convert(cv, bytes.data(), bytes.size(), out);
}

std::u16string Text_FromNarrow(std::string_view text) {
  if (Text_IsUtf8(text)) return Text_FromUtf8(text);
  std::u16string out;
  if (Text_FromCp932(text, &out)) return out;
  // The failed conversion left its converted beginning here; the fallback starts over from the
  // first byte.
  out.clear();
  // The cast through uint8_t matters where char is signed: 0xE9 would otherwise widen to 0xFFE9.
  for (char c : text) out.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  return out;
}
