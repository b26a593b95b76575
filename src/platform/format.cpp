// Our printf for UTF-16 (and the narrow form), with the conversion rules of the original's
// C library and C99 exponents, in the C locale. Output always bounded and terminated.
//
// Choices where the C libraries differ or the input is hostile:
//  - %n is not supported by the printer (it would write through an argument); the directive
//    is printed as it stands, like any unknown conversion.
//  - 'l' on an integer conversion means 32 bits (as on the original's platform); ll, I64,
//    z, j, t and I mean 64 bits.
//  - %p prints the address as upper-case hexadecimal, 8 digits when it fits in 32 bits
//    (script addresses), else 16.
//  - widths and precisions are clamped at kMaxField units so that a hostile format cannot
//    make an unbounded string or a huge float buffer.
#include "platform/format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace {

constexpr int kMaxField = 65536;

// Where formatted units go. Put returns false once the output is full (formatting stops).
template <typename Ch>
class Sink {
public:
  Sink(Ch* out, size_t cap) : out_(out), cap_(cap) {}
  explicit Sink(std::basic_string<Ch>* grow) : grow_(grow) {}

  bool Put(Ch c) {
    if (grow_) {
      grow_->push_back(c);
      return true;
    }
    if (len_ + 1 >= cap_) {
      cut_ = true;
      return false;
    }
    out_[len_++] = c;
    return true;
  }
  bool Fill(Ch c, long n) {
    for (long i = 0; i < n; ++i)
      if (!Put(c)) return false;
    return true;
  }
  template <typename S>
  bool Write(const S* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (!Put(static_cast<Ch>(s[i]))) return false;
    return true;
  }
  int Finish() {
    if (grow_) return static_cast<int>(std::min<size_t>(grow_->size(), INT32_MAX));
    if (cap_ == 0) return -1;
    if (cut_ && len_ > 0 && sizeof(Ch) == 2) {
      // Do not leave half of a surrogate pair at the cut.
      char16_t last = static_cast<char16_t>(out_[len_ - 1]);
      if (last >= 0xD800 && last <= 0xDBFF) --len_;
    }
    out_[len_] = 0;
    return cut_ ? -1 : static_cast<int>(len_);
  }
  bool cut() const { return cut_; }

private:
  Ch* out_ = nullptr;
  size_t cap_ = 0;
  size_t len_ = 0;
  bool cut_ = false;
  std::basic_string<Ch>* grow_ = nullptr;
};

struct Field {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;
  int bytes = 4;      // integer argument size
  int narrowness = 0; // -1 narrow (h), +1 wide (l, w), 0 default
  char conv = 0;
};

// Pads and writes a body (prefix such as sign or 0x, then digits) according to the conversion (flags, width, precision).
template <typename Ch>
bool Emit(Sink<Ch>& sink, const Field& field, std::string_view prefix, std::string_view body,
          bool zeroPad) {
  long len = static_cast<long>(prefix.size() + body.size());
  long pad = field.width > len ? field.width - len : 0;
  if (!field.left && !zeroPad && !sink.Fill(' ', pad)) return false;
  if (!sink.Write(prefix.data(), prefix.size())) return false;
  if (!field.left && zeroPad && !sink.Fill('0', pad)) return false;
  if (!sink.Write(body.data(), body.size())) return false;
  if (field.left && !sink.Fill(' ', pad)) return false;
  return true;
}

template <typename Ch>
bool FormatInt(Sink<Ch>& sink, const Field& field, int64_t raw) {
  bool isSigned = field.conv == 'd' || field.conv == 'i';
  uint64_t mag;
  bool negative = false;
  if (isSigned) {
    int64_t v = raw;
    if (field.bytes == 1) v = static_cast<int8_t>(raw);
    else if (field.bytes == 2) v = static_cast<int16_t>(raw);
    else if (field.bytes == 4) v = static_cast<int32_t>(raw);
    negative = v < 0;
    mag = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  } else {
    mag = static_cast<uint64_t>(raw);
    if (field.bytes == 1) mag &= 0xFF;
    else if (field.bytes == 2) mag &= 0xFFFF;
    else if (field.bytes == 4) mag &= 0xFFFFFFFFu;
  }
  int base = 10;
  const char* digitsSet = "0123456789abcdef";
  if (field.conv == 'x') base = 16;
  if (field.conv == 'X') base = 16, digitsSet = "0123456789ABCDEF";
  if (field.conv == 'o') base = 8;

  char tmp[72];
  int n = 0;
  for (uint64_t v = mag; v; v /= base) tmp[n++] = digitsSet[v % base];
  std::string digits;
  int precision = field.precision < 0 ? 1 : field.precision;
  if (n < precision) digits.assign(static_cast<size_t>(precision - n), '0');
  for (int i = n - 1; i >= 0; --i) digits.push_back(tmp[i]);
  if (field.conv == 'o' && field.alt && (digits.empty() || digits[0] != '0')) digits = '0' + digits;

  std::string prefix;
  if (negative) prefix = "-";
  else if (isSigned && field.plus) prefix = "+";
  else if (isSigned && field.space) prefix = " ";
  if (base == 16 && field.alt && mag != 0) prefix += field.conv == 'X' ? "0X" : "0x";
  bool zeroPad = field.zero && !field.left && field.precision < 0;
  return Emit(sink, field, prefix, digits, zeroPad);
}

// %e body with the given precision: "d.ddde+XX".
std::string Scientific(double v, int precision) {
  std::string buf(static_cast<size_t>(precision) + 32, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific,
                         precision);
  buf.resize(static_cast<size_t>(r.ptr - buf.data()));
  return buf;
}

std::string Fixed(double v, int precision) {
  std::string buf(static_cast<size_t>(precision) + 330, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed,
                         precision);
  buf.resize(static_cast<size_t>(r.ptr - buf.data()));
  return buf;
}

template <typename Ch>
bool FormatDouble(Sink<Ch>& sink, const Field& field, double value) {
  char conv = field.conv;
  bool upper = conv == 'E' || conv == 'G' || conv == 'F';
  char lower = static_cast<char>(conv | 0x20);
  bool negative = std::signbit(value);
  double mag = std::fabs(value);
  std::string prefix = negative ? "-" : field.plus ? "+" : field.space ? " " : "";
  std::string body;
  if (!std::isfinite(mag)) {
    body = std::isnan(mag) ? "nan" : "inf";
    if (upper) body = std::isnan(mag) ? "NAN" : "INF";
    return Emit(sink, field, prefix, body, false);
  }
  int precision = field.precision < 0 ? 6 : field.precision;
  if (lower == 'f') {
    body = Fixed(mag, precision);
    if (field.alt && precision == 0) body += '.';
  } else if (lower == 'e') {
    body = Scientific(mag, precision);
    if (field.alt && precision == 0) body = body.substr(0, 1) + '.' + body.substr(1);
  } else {  // g: choose by the exponent the %e form would have
    int p = precision == 0 ? 1 : precision;
    std::string e = Scientific(mag, p - 1);
    int exponent = std::atoi(e.c_str() + e.find('e') + 1);
    if (exponent < p && exponent >= -4) {
      body = Fixed(mag, p - 1 - exponent);
    } else {
      body = e;
    }
    if (!field.alt) {
      // Strip trailing zeros of the fraction, and the point when nothing is left of it.
      size_t ePos = body.find('e');
      std::string mant = body.substr(0, ePos);
      std::string tail = ePos == std::string::npos ? "" : body.substr(ePos);
      if (mant.find('.') != std::string::npos) {
        while (!mant.empty() && mant.back() == '0') mant.pop_back();
        if (!mant.empty() && mant.back() == '.') mant.pop_back();
      }
      body = mant + tail;
    } else if (body.find('.') == std::string::npos) {
      size_t ePos = body.find('e');
      if (ePos == std::string::npos) ePos = body.size();
      body = body.substr(0, ePos) + '.' + body.substr(ePos);
    }
  }
  if (upper)
    for (char& c : body) c = static_cast<char>(c == 'e' ? 'E' : c);
  return Emit(sink, field, prefix, body, field.zero && !field.left);
}

template <typename Ch, typename S>
bool FormatText(Sink<Ch>& sink, const Field& field, const S* text, size_t len) {
  if (field.precision >= 0 && static_cast<size_t>(field.precision) < len) len = field.precision;
  long pad = field.width > static_cast<long>(len) ? field.width - static_cast<long>(len) : 0;
  if (!field.left && !sink.Fill(' ', pad)) return false;
  if (!sink.Write(text, len)) return false;
  if (field.left && !sink.Fill(' ', pad)) return false;
  return true;
}

std::string NarrowFromWide(const char16_t* s) {
  std::string out;
  std::u16string_view v(s, U16_Len(s));
  if (Text_ToCp932(v, &out)) return out;
  return Text_ToUtf8(v);
}

// Reads a decimal number at p (digits only), clamped.
template <typename Ch>
int ReadNumber(const Ch*& p) {
  long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p - '0');
    if (v > kMaxField) v = kMaxField;
    ++p;
  }
  return static_cast<int>(v);
}

template <typename Ch>
void FormatCore(Sink<Ch>& sink, const Ch* fmt, FmtArgs& args) {
  constexpr bool kWide = sizeof(Ch) == 2;
  static const char16_t kNullW[] = u"(null)";
  static const char kNullA[] = "(null)";
  const Ch* p = fmt;
  while (*p) {
    if (*p != '%') {
      if (!sink.Put(*p++)) return;
      continue;
    }
    const Ch* start = p++;
    Field field;
    for (;; ++p) {
      if (*p == '-') field.left = true;
      else if (*p == '+') field.plus = true;
      else if (*p == ' ') field.space = true;
      else if (*p == '#') field.alt = true;
      else if (*p == '0') field.zero = true;
      else break;
    }
    if (*p == '*') {
      ++p;
      int64_t w = static_cast<int32_t>(args.Int(4));
      if (w < 0) field.left = true, w = -w;
      field.width = static_cast<int>(w > kMaxField ? kMaxField : w);
    } else {
      field.width = ReadNumber(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        int64_t v = static_cast<int32_t>(args.Int(4));
        field.precision = v < 0 ? -1 : static_cast<int>(v > kMaxField ? kMaxField : v);
      } else {
        field.precision = ReadNumber(p);
      }
    }
    // Length modifiers.
    if (*p == 'h') {
      ++p;
      field.narrowness = -1;
      field.bytes = 2;
      if (*p == 'h') ++p, field.bytes = 1;
    } else if (*p == 'l') {
      ++p;
      field.narrowness = 1;
      if (*p == 'l') ++p, field.bytes = 8;
    } else if (*p == 'w') {
      ++p;
      field.narrowness = 1;
    } else if (*p == 'L' || *p == 'q') {
      ++p;
      field.bytes = 8;
    } else if (*p == 'z' || *p == 'j' || *p == 't') {
      ++p;
      field.bytes = 8;
    } else if (*p == 'I') {
      if (p[1] == '6' && p[2] == '4') p += 3, field.bytes = 8;
      else if (p[1] == '3' && p[2] == '2') p += 3, field.bytes = 4;
      else ++p, field.bytes = 8;
    }
    Ch c = *p;
    if (c == 0) {  // a lone '%' at the end: printed as it stands
      sink.Write(start, static_cast<size_t>(p - start));
      return;
    }
    ++p;
    field.conv = static_cast<char>(c);
    bool ok = true;
    switch (c) {
      case '%':
        ok = sink.Put('%');
        break;
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
        ok = FormatInt(sink, field, args.Int(field.bytes == 8 ? 8 : 4));
        break;
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
        ok = FormatDouble(sink, field, args.Double());
        break;
      case 'p': {
        uint64_t v = reinterpret_cast<uintptr_t>(args.Ptr());
        Field ps = field;
        ps.conv = 'X';
        ps.bytes = 8;
        ps.alt = false;
        ps.precision = v > 0xFFFFFFFFu ? 16 : 8;
        ok = FormatInt(sink, ps, static_cast<int64_t>(v));
        break;
      }
      case 'c': case 'C': {
        // In the wide printer %c is a wide unit and %C a narrow one; the narrow printer the
        // other way round. h and l/w force narrow and wide.
        bool wideArg = (c == 'c') == kWide;
        if (field.narrowness) wideArg = field.narrowness > 0;
        int64_t v = args.Int(4);
        Field cs = field;
        cs.precision = -1;
        if (kWide) {
          char16_t unit = wideArg ? static_cast<char16_t>(v)
                                  : static_cast<char16_t>(static_cast<unsigned char>(v));
          ok = FormatText(sink, cs, &unit, 1);
        } else if (wideArg && static_cast<char16_t>(v) >= 0x80) {
          const char16_t unit[2] = {static_cast<char16_t>(v), 0};
          std::string narrow = NarrowFromWide(unit);
          ok = FormatText(sink, cs, narrow.data(), narrow.size());
        } else {
          char unit = static_cast<char>(v);
          ok = FormatText(sink, cs, &unit, 1);
        }
        break;
      }
      case 's': case 'S': {
        bool wideArg = (c == 's') == kWide;
        if (field.narrowness) wideArg = field.narrowness > 0;
        if (wideArg) {
          const char16_t* s = args.WStr();
          if (!s) s = kNullW;
          if (kWide) {
            ok = FormatText(sink, field, s, U16_Len(s));
          } else {
            std::string narrow = NarrowFromWide(s);
            ok = FormatText(sink, field, narrow.data(), narrow.size());
          }
        } else {
          const char* s = args.Str();
          if (!s) s = kNullA;
          if (kWide) {
            std::u16string wide = Text_FromNarrow(s);
            ok = FormatText(sink, field, wide.data(), wide.size());
          } else {
            ok = FormatText(sink, field, s, std::strlen(s));
          }
        }
        break;
      }
      default:
        // Unknown conversion (and %n): printed as it stands.
        ok = sink.Write(start, static_cast<size_t>(p - start));
        break;
    }
    if (!ok) return;
  }
}

class VaArgs : public FmtArgs {
public:
  explicit VaArgs(va_list ap) { va_copy(ap_, ap); }
  ~VaArgs() override { va_end(ap_); }
  int64_t Int(int bytes) override {
    return bytes == 8 ? static_cast<int64_t>(va_arg(ap_, long long)) : va_arg(ap_, int);
  }
  double Double() override { return va_arg(ap_, double); }
  const char16_t* WStr() override { return va_arg(ap_, const char16_t*); }
  const char* Str() override { return va_arg(ap_, const char*); }
  const void* Ptr() override { return va_arg(ap_, const void*); }

private:
  va_list ap_;
};

}  // namespace

int Fmt_Format(char16_t* out, size_t cap, const char16_t* fmt, FmtArgs& args) {
  Sink<char16_t> sink(out, cap);
  if (fmt) FormatCore(sink, fmt, args);
  return sink.Finish();
}

int Fmt_VFormat(char16_t* out, size_t cap, const char16_t* fmt, va_list ap) {
  VaArgs args(ap);
  return Fmt_Format(out, cap, fmt, args);
}

int Fmt_Print(char16_t* out, size_t cap, const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = Fmt_VFormat(out, cap, fmt, ap);
  va_end(ap);
  return n;
}

std::u16string Fmt_VString(const char16_t* fmt, va_list ap) {
  std::u16string out;
  Sink<char16_t> sink(&out);
  VaArgs args(ap);
  if (fmt) FormatCore(sink, fmt, args);
  return out;
}

std::u16string Fmt_String(const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string out = Fmt_VString(fmt, ap);
  va_end(ap);
  return out;
}

int Fmt_VFormatA(char* out, size_t cap, const char* fmt, va_list ap) {
  Sink<char> sink(out, cap);
  VaArgs args(ap);
  if (fmt) FormatCore(sink, fmt, args);
  return sink.Finish();
}
