// The string library: format (through the project's formatter), strip, lstrip, rstrip, split,
// and the regexp class (sqstd_regexp.cpp).
#include <string>
#include <string_view>
#include <vector>

#include "platform/format.h"
#include "squirrel/sq_vm.h"
#include "squirrel/sqstdlib.h"

// Gives scripts their string functions and gives the host a formatter it can call directly.
// Registration walks a table ended by a null name, stores one native closure for each row in the
// table on top of the stack, then hands over to the regexp registration. Each native finds its
// arguments on the VM stack from index 2, since index 1 holds this, and leaves its result on top.
// The natives rely on the type masks given at registration for the types of their fixed arguments.
SQRESULT sqstd_register_regexp(HSQUIRRELVM v);  // sqstd_regexp.cpp

namespace {

// One argument for the formatter: an integer, a float or a string.
class OneArg : public FmtArgs {
public:
  // One field is filled for each conversion, and the other two keep their defaults.
  int64_t i = 0;
  double d = 0;
  const char16_t* s = u"";
  int64_t Int(int) override { return i; }
  double Double() override { return d; }
  const char16_t* WStr() override { return s; }
  const char* Str() override { return ""; }
};

bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }

}  // namespace

// Appends the decimal text of i (as %d writes it).
static void AppendInt(std::u16string& dest, SQInteger i) {
  // The longest 32-bit value, -2147483648, takes 11 characters, so 12 are enough.
  char16_t digits[12];
  dest.append(digits, sqi::intToChars(i, digits));
}

// The format string is read where it is held: nothing is pushed until the result, so it stays
// on the stack. A bare %s, %d or %i (no flags, width or precision) is written straight into the
// result; every other conversion goes through the project's formatter.
SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen,
                      SQChar** output) {
  const SQChar* f;
  if (SQ_FAILED(sq_getstring(v, nformatstringidx, &f))) return -1;
  sqi::TextBuffer text(v->ss.get());
  std::u16string& dest = text.s;
  SQInteger nparam = nformatstringidx + 1;
  size_t n = 0;
  // Reading stops at the first null unit, so format text after an embedded null is ignored.
  while (f[n] != 0) {
    if (f[n] != '%') {
      size_t run = n + 1;
      while (f[run] != 0 && f[run] != '%') run++;
      dest.append(f + n, run - n);
      n = run;
      continue;
    }
    // Tested before the argument check, so %% uses up no argument and works with none left.
    if (f[n + 1] == '%') {
      dest.push_back('%');
      n += 2;
      continue;
    }
    n++;
    // With the format at index 2 and one argument at 3, a second conversion has nparam 4 above top
    // 3 and fails. Surplus arguments are ignored.
    if (nparam > sq_gettop(v)) return sq_throwerror(v, u"not enough paramters for the given format string");
    if (f[n] == 's') {
      const SQChar* ts;
      if (SQ_FAILED(sq_getstring(v, nparam, &ts))) return sq_throwerror(v, u"string expected for the specified format");
      std::u16string_view t(ts, static_cast<size_t>(sq_getsize(v, nparam)));
      dest.append(t.substr(0, t.find(u'\0')));  // the formatter stops at a terminator too
      n++;
      nparam++;
      continue;
    }
    if (f[n] == 'd' || f[n] == 'i') {
      SQInteger ti;
      if (SQ_FAILED(sq_getinteger(v, nparam, &ti))) return sq_throwerror(v, u"integer expected for the specified format");
      AppendInt(dest, ti);
      n++;
      nparam++;
      continue;
    }
    // Marks the first unit after the percent sign, so that flags, width and precision can be
    // copied as one piece below.
    size_t start = n;
    while (f[n] == '-' || f[n] == '+' || f[n] == ' ' || f[n] == '#' || f[n] == '0') n++;
    int wc = 0, width = 0;
    while (IsDigit(f[n])) {
      width = width * 10 + (f[n] - '0');
      n++;
      // The third digit is refused, so the largest width is 99. Leading zeros were already taken
      // as flags and do not count here.
      if (++wc >= 3) return sq_throwerror(v, u"width format too long");
    }
    int prec = 0;
    if (f[n] == '.') {
      n++;
      wc = 0;
      while (IsDigit(f[n])) {
        prec = prec * 10 + (f[n] - '0');
        n++;
        if (++wc >= 3) return sq_throwerror(v, u"precision format too long");
      }
    }
    // The flag loop has no limit of its own; this bounds a long row of repeated flags.
    if (n - start > 20) return sq_throwerror(v, u"format too long");
    std::u16string spec(1, u'%');
    // The extra unit is the conversion letter: for %5.2f the copy starts at 5 and ends with f. If
    // the format ends early it is the terminator, which the switch refuses.
    spec.append(f + start, n - start + 1);
    OneArg arg;
    // Width and precision are at most 99 each, so this is at most 262; strings add their length
    // and floats another 64. For %8.3f the buffer has 8 + 3 + 64 + 64 = 139 units.
    size_t extra = static_cast<size_t>(width + prec) + 64;
    switch (f[n]) {
      case 's': {
        const SQChar* ts;
        if (SQ_FAILED(sq_getstring(v, nparam, &ts))) return sq_throwerror(v, u"string expected for the specified format");
        arg.s = ts;
        extra += static_cast<size_t>(sq_getsize(v, nparam));
        break;
      }
      case 'i': case 'd': case 'c': case 'o': case 'u': case 'x': case 'X': {
        SQInteger ti;
        if (SQ_FAILED(sq_getinteger(v, nparam, &ti))) return sq_throwerror(v, u"integer expected for the specified format");
        // Conversions other than d and i go through 32 unsigned bits, so -1 under %x is passed as
        // 4294967295 and not as a negative 64-bit number.
        arg.i = f[n] == 'd' || f[n] == 'i' ? static_cast<int64_t>(ti) : static_cast<int64_t>(static_cast<uint32_t>(ti));
        break;
      }
      case 'f': case 'g': case 'G': case 'e': case 'E': {
        SQFloat tf;
        if (SQ_FAILED(sq_getfloat(v, nparam, &tf))) return sq_throwerror(v, u"float expected for the specified format");
        arg.d = static_cast<double>(tf);
        extra += 64;  // %f of a large float
        break;
      }
      default:
        return sq_throwerror(v, u"invalid format");
    }
    n++;
    std::vector<char16_t> buf(extra);
    int r = Fmt_Format(buf.data(), buf.size(), spec.c_str(), arg);
    if (r < 0) return sq_throwerror(v, u"invalid format");
    dest.append(buf.data(), static_cast<size_t>(r));
    nparam++;
  }
  // The pointer handed out must belong to the pushed string, because dest is gone after the
  // return. The caller has to leave that string on the stack while using it.
  sq_pushstring(v, dest.data(), static_cast<SQInteger>(dest.size()));
  const SQChar* res;
  sq_getstring(v, -1, &res);
  *outlen = static_cast<SQInteger>(dest.size());
  *output = const_cast<SQChar*>(res);
  return SQ_OK;
}

namespace {

SQInteger str_format(HSQUIRRELVM v) {
  SQChar* out;
  SQInteger len;
  if (SQ_FAILED(sqstd_format(v, 2, &len, &out))) return -1;
  return 1;  // the formatted string is on top
}

// The range covers codes 9 to 13: tab, line feed, vertical tab, form feed and carriage return.
// Wider Unicode spaces are not matched.
bool IsSpace(char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Moves a and b towards each other and pushes what lies between. For "  hi " they go from 0 and 5
// to 2 and 4, leaving "hi"; text of spaces alone ends with a equal to b and gives an empty string.
SQInteger Strip(HSQUIRRELVM v, bool left, bool right) {
  const SQChar* s;
  sq_getstring(v, 2, &s);
  size_t len = static_cast<size_t>(sq_getsize(v, 2));
  size_t a = 0, b = len;
  if (left) while (a < b && IsSpace(s[a])) a++;
  if (right) while (b > a && IsSpace(s[b - 1])) b--;
  sq_pushstring(v, s + a, static_cast<SQInteger>(b - a));
  return 1;
}
SQInteger str_strip(HSQUIRRELVM v) { return Strip(v, true, true); }
SQInteger str_lstrip(HSQUIRRELVM v) { return Strip(v, true, false); }
SQInteger str_rstrip(HSQUIRRELVM v) { return Strip(v, false, true); }

// Every unit of the second argument is a separator by itself, and empty pieces are dropped: "a,,b"
// split at "," gives two elements.
SQInteger str_split(HSQUIRRELVM v) {
  const SQChar *s, *seps;
  sq_getstring(v, 2, &s);
  sq_getstring(v, 3, &seps);
  std::u16string text(s, static_cast<size_t>(sq_getsize(v, 2)));
  std::u16string sep(seps, static_cast<size_t>(sq_getsize(v, 3)));
  if (sep.empty()) return sq_throwerror(v, u"empty separators string");
  sq_newarray(v, 0);
  size_t start = 0;
  // The extra turn at i == size acts as a separator after the text, so the last piece is appended
  // too.
  for (size_t i = 0; i <= text.size(); i++) {
    if (i < text.size() && sep.find(text[i]) == std::u16string::npos) continue;
    if (i > start) {
      sq_pushstring(v, text.data() + start, static_cast<SQInteger>(i - start));
      sq_arrayappend(v, -2);
    }
    start = i + 1;
  }
  return 1;
}

// Counts include this: 2 means exactly one argument, -2 at least one. In the masks a dot accepts
// any type and s a string.
const SQRegFunction kString[] = {{u"format", str_format, -2, u".s"},
                                 {u"strip", str_strip, 2, u".s"},
                                 {u"lstrip", str_lstrip, 2, u".s"},
                                 {u"rstrip", str_rstrip, 2, u".s"},
                                 {u"split", str_split, 3, u".ss"},
                                 {nullptr, nullptr, 0, nullptr}};

}  // namespace

SQRESULT sqstd_register_stringlib(HSQUIRRELVM v) {
  for (const SQRegFunction* r = kString; r->name; r++) {
    sq_pushstring(v, r->name, -1);
    sq_newclosure(v, r->f, 0);
    sq_setparamscheck(v, r->nparamscheck, r->typemask);
    sq_setnativeclosurename(v, -1, r->name);
    // Name and closure lie above the target table, which is therefore at -3; both are popped, so
    // the next row finds the table on top again.
    sq_newslot(v, -3, SQFalse);
  }
  return sqstd_register_regexp(v);
}
