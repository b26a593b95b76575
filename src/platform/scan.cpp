// Our scanf for UTF-16 input, the secure variant: string destinations carry their capacity,
// and a field that does not fit fails the scan at that field.
//
// Integers wrap modulo 2^64 and are then cut to the destination size (as the original's
// library did); floats are read in the C locale. Whitespace is the ASCII set and U+3000.
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "platform/format.h"
#include "platform/text.h"

namespace {

bool IsSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x3000;
}

// 99 is above every base in use, so the one test d >= base rejects both non-digits and digits too
// large for the base.
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return 99;
}

// Built on first use and kept, so that strtod_l takes '.' as the decimal point whatever locale the
// program has set.
locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// A read position bounded by the field width. Fmt_Scan gives the readers a Cursor of its own and
// moves its input pointer only after the field has been stored.
struct Cursor {
  const char16_t* p;
  const char16_t* begin;
  size_t limit;  // units this field may still take
  // Gives 0 both at the end of the string and when the width is used up, so readers need one test
  // for either.
  char16_t Peek() const { return limit ? *p : 0; }
  // Call only after Peek gave a nonzero unit: otherwise p could pass the terminator or limit could
  // wrap around.
  void Next() { ++p, --limit; }
};

// Reads an integer in the given base (0: by prefix). False when no digit was read.
bool ReadInt(Cursor& in, int base, uint64_t* out) {
  bool negative = false;
  if (in.Peek() == u'+' || in.Peek() == u'-') {
    negative = in.Peek() == u'-';
    in.Next();
  }
  bool anyDigit = false;
  if ((base == 0 || base == 16) && in.Peek() == u'0') {
    in.Next();
    anyDigit = true;
    if (in.Peek() == u'x' || in.Peek() == u'X') {
      in.Next();
      base = 16;
      anyDigit = false;  // "0x" needs at least one hex digit after it
      // A width can also cut the prefix: %2i on "0x1F" has no units left after the x, so it yields
      // 0 and scanning resumes at the x.
      if (DigitValue(in.Peek()) >= 16) {
        // "0x" alone: the 0 is the number, the x stays unread.
        --in.p, ++in.limit;
        *out = 0;
        return true;
      }
    } else if (base == 0) {
      // With base 0 a leading 0 means octal: "010" gives 8, and "08" gives 0 with the 8 left
      // unread.
      base = 8;
    }
  }
  if (base == 0) base = 10;
  // Unsigned arithmetic keeps overflow and the later negation well defined: "-1" becomes 2^64 - 1,
  // which StoreInt cuts to -1 in 4 bytes.
  uint64_t v = 0;
  for (;;) {
    int d = DigitValue(in.Peek());
    if (d >= base) break;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    anyDigit = true;
    in.Next();
  }
  if (!anyDigit) return false;
  *out = negative ? 0 - v : v;
  return true;
}

// Only the input is folded, so word must already be in folded form. On a mismatch the cursor goes
// back to where it was, which lets callers try one word after another.
bool MatchWordI(Cursor& in, const char* word) {
  Cursor save = in;
  for (const char* w = word; *w; ++w) {
    if (U16_Fold(in.Peek()) != static_cast<char16_t>(*w)) {
      in = save;
      return false;
    }
    in.Next();
  }
  return true;
}

// Reads a decimal float; false when no number starts here.
bool ReadDouble(Cursor& in, double* out) {
  std::string text;
  if (in.Peek() == u'+' || in.Peek() == u'-') {
    text.push_back(static_cast<char>(in.Peek()));
    in.Next();
  }
  bool negative = !text.empty() && text[0] == '-';
  if (MatchWordI(in, "inf")) {
    MatchWordI(in, "inity");
    *out = negative ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  if (MatchWordI(in, "nan")) {
    *out = negative ? -NAN : NAN;
    return true;
  }
  size_t digits = 0;
  while (in.Peek() >= u'0' && in.Peek() <= u'9') text.push_back(static_cast<char>(in.Peek())), in.Next(), ++digits;
  if (in.Peek() == u'.') {
    text.push_back('.');
    in.Next();
    while (in.Peek() >= u'0' && in.Peek() <= u'9') text.push_back(static_cast<char>(in.Peek())), in.Next(), ++digits;
  }
  // Digits on either side of the point count, so "5." and ".5" are numbers while "." and "-" are
  // not.
  if (digits == 0) return false;
  if (in.Peek() == u'e' || in.Peek() == u'E') {
    // Take the exponent only when digits follow; otherwise leave the 'e' unread.
    Cursor save = in;
    std::string exp = "e";
    in.Next();
    if (in.Peek() == u'+' || in.Peek() == u'-') exp.push_back(static_cast<char>(in.Peek())), in.Next();
    size_t expDigits = 0;
    while (in.Peek() >= u'0' && in.Peek() <= u'9') exp.push_back(static_cast<char>(in.Peek())), in.Next(), ++expDigits;
    if (expDigits) text += exp;
    else in = save;
  }
  *out = strtod_l(text.c_str(), nullptr, CLocale());
  return true;
}

// A scan set "[...]" starting after the '['; returns the position after the closing ']' or
// null when the set is not closed.
const char16_t* ParseSet(const char16_t* f, std::u16string* set, bool* negate) {
  *negate = false;
  if (*f == u'^') *negate = true, ++f;
  // A ']' right after '[' or '[^' belongs to the set: "[]a]" holds ']' and 'a'.
  const char16_t* first = f;
  while (*f && (*f != u']' || f == first)) set->push_back(*f++);
  if (*f != u']') return nullptr;
  return f + 1;
}

bool InSet(const std::u16string& set, bool negate, char16_t c) {
  bool found = false;
  for (size_t i = 0; i < set.size() && !found; ++i) {
    // A '-' forms a range only with a unit on both sides, so in "a-c-" the last one is literal.
    // The ends may come in either order.
    if (i + 2 < set.size() && set[i + 1] == u'-') {
      char16_t lo = set[i], hi = set[i + 2];
      if (lo > hi) std::swap(lo, hi);
      found = c >= lo && c <= hi;
      i += 2;
    } else {
      found = set[i] == c;
    }
  }
  return found != negate;
}

// Narrow text is converted to code page 932 first, so its length is then counted in bytes, not
// UTF-16 units. A failed conversion fails the field.
bool StoreString(ScanArgs& args, const std::u16string& text, bool narrow, bool terminate) {
  if (!narrow) return args.StoreText(text.data(), text.size(), terminate);
  std::string bytes;
  if (!Text_ToCp932(text, &bytes)) return false;
  return args.StoreTextA(bytes.data(), bytes.size(), terminate);
}

// Takes destinations from a variable argument list in format order. The list carries no types, so
// each pointer must match its conversion, and a string pointer must be followed by its capacity as
// a size_t.
class VaScanArgs : public ScanArgs {
public:
  explicit VaScanArgs(va_list ap) { va_copy(ap_, ap); }
  ~VaScanArgs() override { va_end(ap_); }
  bool StoreInt(int64_t value, int bytes) override {
    void* p = va_arg(ap_, void*);
    if (!p) return false;
    if (bytes == 1) { int8_t v = static_cast<int8_t>(value); std::memcpy(p, &v, 1); }
    else if (bytes == 2) { int16_t v = static_cast<int16_t>(value); std::memcpy(p, &v, 2); }
    else if (bytes == 4) { int32_t v = static_cast<int32_t>(value); std::memcpy(p, &v, 4); }
    else std::memcpy(p, &value, 8);
    return true;
  }
  bool StoreDouble(double value, bool isDouble) override {
    void* p = va_arg(ap_, void*);
    if (!p) return false;
    if (isDouble) std::memcpy(p, &value, sizeof value);
    else { float f = static_cast<float>(value); std::memcpy(p, &f, sizeof f); }
    return true;
  }
  bool StoreText(const char16_t* text, size_t len, bool terminate) override {
    return Store(static_cast<char16_t*>(va_arg(ap_, void*)), text, len, terminate);
  }
  bool StoreTextA(const char* text, size_t len, bool terminate) override {
    return Store(static_cast<char*>(va_arg(ap_, void*)), text, len, terminate);
  }

private:
  template <typename Ch>
  bool Store(Ch* dst, const Ch* text, size_t len, bool terminate) {
    size_t cap = va_arg(ap_, size_t);
    if (!dst) return false;
    // With a terminator, len must be below cap: "abc" needs 4 units under %s but 3 under %3c.
    if (len + (terminate ? 1 : 0) > cap) {
      if (cap) dst[0] = 0;  // too small: the destination is left empty and the scan stops
      return false;
    }
    std::memcpy(dst, text, len * sizeof(Ch));
    if (terminate) dst[len] = 0;
    return true;
  }
  va_list ap_;
};

}  // namespace

// Walks format and input together. Returns the number of fields stored, not counting %n, or -1 for
// a null string or input that ends before the first conversion. A mismatch or a failed store ends
// the scan with the count so far; earlier destinations keep their values.
int Fmt_Scan(const char16_t* input, const char16_t* fmt, ScanArgs& args) {
  if (!input || !fmt) return -1;
  const char16_t* s = input;
  const char16_t* f = fmt;
  int assigned = 0;
  bool converted = false;
  // Suppressed fields count as converted: "%*d %d" on "5" gives 0, not -1, because the first
  // conversion succeeded.
  auto inputFailure = [&] { return converted ? assigned : -1; };

  while (*f) {
    if (IsSpace(*f)) {
      while (IsSpace(*f)) ++f;
      while (IsSpace(*s)) ++s;
      continue;
    }
    if (*f != u'%') {
      if (!*s) return inputFailure();
      if (*s != *f) return assigned;
      ++s, ++f;
      continue;
    }
    ++f;
    bool suppress = false;
    if (*f == u'*') suppress = true, ++f;
    size_t width = 0;
    while (*f >= u'0' && *f <= u'9') {
      width = width * 10 + static_cast<size_t>(*f - u'0');
      if (width > 0x7FFFFFFF) width = 0x7FFFFFFF;
      ++f;
    }
    int bytes = 4;
    int narrowness = 0;  // -1 narrow, +1 wide
    bool longFloat = false;
    if (*f == u'h') {
      ++f, bytes = 2, narrowness = -1;
      if (*f == u'h') ++f, bytes = 1;
    } else if (*f == u'l') {
      ++f, narrowness = 1, longFloat = true;
      if (*f == u'l') ++f, bytes = 8;
    } else if (*f == u'w') {
      ++f, narrowness = 1;
    } else if (*f == u'L' || *f == u'q' || *f == u'j' || *f == u'z' || *f == u't') {
      ++f, bytes = 8, longFloat = true;
    } else if (*f == u'I') {
      if (f[1] == u'6' && f[2] == u'4') f += 3, bytes = 8;
      else if (f[1] == u'3' && f[2] == u'2') f += 3, bytes = 4;
      else ++f, bytes = 8;
    }
    char16_t conv = *f;
    if (!conv) return assigned;  // malformed directive at the end
    ++f;

    // Handled before the end-of-input check, so "%d%n" still stores the position when the number
    // ends the input.
    if (conv == u'n') {
      if (!suppress && !args.StoreInt(s - input, bytes)) return assigned;
      continue;
    }
    if (conv != u'c' && conv != u'C' && conv != u'[')
      while (IsSpace(*s)) ++s;
    if (!*s) return inputFailure();

    Cursor in{s, input, width ? width : SIZE_MAX};
    bool ok = true;
    switch (conv) {
      case u'%':
        if (*s != u'%') return assigned;
        ++s;
        continue;
      case u'd': case u'i': case u'u': case u'x': case u'X': case u'o': case u'p': {
        int base = conv == u'd' || conv == u'u' ? 10 : conv == u'i' ? 0 : conv == u'o' ? 8 : 16;
        uint64_t v;
        if (!ReadInt(in, base, &v)) return assigned;
        if (!suppress) ok = args.StoreInt(static_cast<int64_t>(v), conv == u'p' ? 8 : bytes);
        break;
      }
      case u'e': case u'E': case u'f': case u'F': case u'g': case u'G': case u'a': case u'A': {
        double v;
        if (!ReadDouble(in, &v)) return assigned;
        if (!suppress) ok = args.StoreDouble(v, longFloat);
        break;
      }
      case u's': case u'S': {
        std::u16string text;
        while (in.Peek() && !IsSpace(in.Peek())) text.push_back(in.Peek()), in.Next();
        // An h, l or w prefix decides; without one %s is wide and %S narrow.
        bool narrow = narrowness ? narrowness < 0 : conv == u'S';
        if (!suppress) ok = StoreString(args, text, narrow, true);
        break;
      }
      case u'c': case u'C': {
        if (!width) in.limit = 1;
        std::u16string text;
        while (in.Peek()) text.push_back(in.Peek()), in.Next();
        bool narrow = narrowness ? narrowness < 0 : conv == u'C';
        if (!suppress) ok = StoreString(args, text, narrow, false);
        break;
      }
      case u'[': {
        std::u16string set;
        bool negate;
        const char16_t* after = ParseSet(f, &set, &negate);
        if (!after) return assigned;
        f = after;
        std::u16string text;
        while (in.Peek() && InSet(set, negate, in.Peek())) text.push_back(in.Peek()), in.Next();
        // Unlike %s, a set may match nothing, and that is a mismatch rather than an empty string.
        if (text.empty()) return assigned;
        if (!suppress) ok = StoreString(args, text, narrowness < 0, true);
        break;
      }
      default:
        return assigned;  // unknown conversion
    }
    if (!ok) return assigned;
    s = in.p;
    converted = true;
    if (!suppress) ++assigned;
  }
  return assigned;
}

int Fmt_VScan(const char16_t* input, const char16_t* fmt, va_list ap) {
  VaScanArgs args(ap);
  return Fmt_Scan(input, fmt, args);
}

// String fields take two arguments: Fmt_ScanS(u"7 ab", u"%d %s", &n, buf, size_t{8}) stores 7 and
// "ab" and returns 2.
int Fmt_ScanS(const char16_t* input, const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = Fmt_VScan(input, fmt, ap);
  va_end(ap);
  return n;
}
