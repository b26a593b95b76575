/*
 * Turns attribute text into floats and back, using two small lexers whose state lives in a record
 * on the caller's stack. The vector and scale parsers preload their defaults and let one shared
 * list reader overwrite as many as the text supplies. A clock value has its sign removed, then is
 * tried as three colon-joined groups, two groups or a single number with a metric, each attempt
 * restarting at the same position. The formatters share one writer that yields either the complete
 * list or an empty string.
 */
#include "svg/value_parse.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "base/wstr.h"
#include "platform/sync.h"
#include "svg/lex_chars.h"
#include "svg/svg_float.h"

namespace {

// The one value-parser lock of the process; never destroyed, so parses running while the
// process shuts down still find it.
RecursiveLock& parserLock() {
  // C++ initialises a local static once even when several threads arrive together, so they all get
  // the same lock.
  static RecursiveLock* lock = new RecursiveLock;
  return *lock;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

using svglex::IsDigit;
using svglex::IsLetter;

}  // namespace

void ValueParse_init() { (void)parserLock(); }
void ValueParse_lock() { parserLock().lock(); }
void ValueParse_unlock() { parserLock().unlock(); }

// --- Number lexer ---------------------------------------------------------------------------

int ValueParse_nextNumber(NumberLexer* lexer) {
  const char16_t* p = lexer->pos;
  while (IsBlank(*p)) ++p;
  lexer->start = p;
  lexer->length = 0;
  lexer->value = 0;
  if (*p == 0) {
    lexer->pos = p;
    return lexer->token = NUMTOK_END;
  }
  if (*p == u',') {
    lexer->pos = p + 1;
    lexer->length = 1;
    return lexer->token = NUMTOK_COMMA;
  }
  // A leading '+' is not accepted, so "+5" ends a list before it yields a number.
  if (!IsDigit(*p) && *p != u'-' && *p != u'.') {
    lexer->pos = p;  // left for the caller: the list ends here
    return lexer->token = NUMTOK_OTHER;
  }
  const char16_t* q = svglex::NumberEnd(p, true);
  lexer->pos = q;
  lexer->length = static_cast<size_t>(q - p);
  lexer->value = svglex::TokenToFloat(p, lexer->length);
  return lexer->token = NUMTOK_NUMBER;
}

// The first token is already loaded on return, so callers test lexer->token before asking for the
// next one. Null text gives NUMTOK_END at once.
void ValueParse_begin(NumberLexer* lexer, const char16_t* text) {
  lexer->pos = text ? text : u"";
  ValueParse_nextNumber(lexer);
}

// --- Number lists ---------------------------------------------------------------------------

namespace {

// Reads up to `count` numbers into out[0..count); returns how many were read.
int ReadNumbers(const char16_t* text, float* out, int count) {
  ValueParseLock lock;
  NumberLexer lexer;
  ValueParse_begin(&lexer, text);
  int read = 0;
  while (read < count && lexer.token == NUMTOK_NUMBER) {
    out[read++] = lexer.value;
    // Only one comma is skipped after a number: "1,,2" stops at the second comma with 1 read, and
    // ",5" reads nothing. A trailing comma does no harm.
    if (ValueParse_nextNumber(&lexer) == NUMTOK_COMMA) ValueParse_nextNumber(&lexer);
  }
  return read;
}

}  // namespace

void ValueParse_vec3(const char16_t* text, float* x, float* y, float* z) {
  float v[3] = {0, 0, 0};
  ReadNumbers(text, v, 3);
  *x = v[0], *y = v[1], *z = v[2];
}

void ValueParse_vec2(const char16_t* text, float* x, float* y) {
  float v[2] = {0, 0};
  ReadNumbers(text, v, 2);
  *x = v[0], *y = v[1];
}

void ValueParse_scale2(const char16_t* text, float* sx, float* sy) {
  float v[2] = {1, 1};
  int n = ReadNumbers(text, v, 2);
  // "2" gives 2, 2, while empty text keeps 1, 1; the count is needed because v[1] alone cannot
  // tell a default from a written 1.
  if (n == 1) v[1] = v[0];
  *sx = v[0], *sy = v[1];
}

void ValueParse_vec3Keep(const char16_t* text, float* x, float* y, float* z) {
  // The current values serve as defaults, so the outputs must be initialised: "5" over 1, 2, 3
  // leaves 5, 2, 3.
  float v[3] = {*x, *y, *z};
  ReadNumbers(text, v, 3);
  *x = v[0], *y = v[1], *z = v[2];
}

// --- Formatters -----------------------------------------------------------------------------

namespace {

// Writes the numbers separated by blanks; -1 with out = "" when they do not fit.
int FormatList(char16_t* out, size_t cap, const float* v, int count) {
  if (!out || cap == 0) return -1;
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // The blank needs a unit and the terminator another. After "1.5" used is 3, so a cap of 4
      // stops here.
      if (used + 1 >= cap) break;
      out[used++] = u' ';
    }
    int n = SVG_formatFloat(out + used, cap - used, v[i]);
    if (n < 0) break;
    used += static_cast<size_t>(n);
    if (i == count - 1) return static_cast<int>(used);
  }
  // Erases a partly written list, so a caller that ignores the -1 does not see a shortened one.
  out[0] = 0;
  return -1;
}

}  // namespace

int ValueFormat_unit(char16_t* out, size_t cap, float v) {
  float clamped = std::min(std::max(v, 0.0f), 1.0f);
  // NaN passes through both max and min, since its comparisons are false, and has to be replaced
  // separately.
  if (std::isnan(v)) clamped = 0;
  return FormatList(out, cap, &clamped, 1);
}

int ValueFormat_vec3(char16_t* out, size_t cap, float x, float y, float z) {
  float v[3] = {x, y, z};
  // A nonzero z forces all three numbers even when y is 0, because position alone tells the reader
  // which component it has.
  return FormatList(out, cap, v, y == 0 && z == 0 ? 1 : 3);
}

int ValueFormat_vec2(char16_t* out, size_t cap, float x, float y) {
  float v[2] = {x, y};
  // The short form suits ValueParse_scale2, which copies a lone number to y; ValueParse_vec2 would
  // read that y as 0. ValueFormat_pair always writes both.
  return FormatList(out, cap, v, y != x ? 2 : 1);
}

int ValueFormat_pair(char16_t* out, size_t cap, float x, float y) {
  float v[2] = {x, y};
  return FormatList(out, cap, v, 2);
}

// --- Clock values ---------------------------------------------------------------------------

namespace {

constexpr size_t kNumberMax = 31;    // units of a time count's number
constexpr size_t kFractionMax = 33;  // digits of a clock fraction

struct UnitName {
  const char16_t* name;
  size_t length;
  int token;
};
// Compared with a whole run of letters, so the order of entries is free and "mins" does not match
// "min".
const UnitName kUnits[] = {
    {u"h", 1, CLKTOK_HOURS},
    {u"min", 3, CLKTOK_MINUTES},
    {u"s", 1, CLKTOK_SECONDS},
    {u"ms", 2, CLKTOK_MILLIS},
};

// A digit group read as a whole number (no overflow: huge groups become infinity).
float DigitsValue(const char16_t* start, size_t length) {
  double v = 0;
  for (size_t i = 0; i < length; ++i) v = v * 10 + (start[i] - u'0');
  // Converting a double beyond float's range is undefined in C++, hence the test before the cast.
  return v > FLT_MAX ? INFINITY : static_cast<float>(v);
}

// "0." followed by the digits; false when there are more digits than the buffer holds.
bool FractionValue(const char16_t* digits, size_t length, float* out) {
  // Checked before the copy, which would otherwise overrun the buffer. Keeping the digits as text
  // preserves leading zeros: "05" becomes "0.05", not 0.5.
  if (length > kFractionMax) return false;
  char16_t buffer[2 + kFractionMax + 1] = {u'0', u'.'};
  for (size_t i = 0; i < length; ++i) buffer[2 + i] = digits[i];
  buffer[2 + length] = 0;
  *out = WStr_ToFloat(buffer);
  return true;
}

// Each clock form sets only its own parts, so the others must be zeroed for the sum in
// ValueParse_time.
void ClearParts(ClockLexer* lexer) {
  lexer->hours = lexer->minutes = lexer->seconds = lexer->fraction = 0;
}

// After the last digit group of a clock: the end, or '.' digits and the end.
bool ClockTail(ClockLexer* lexer, float* fraction) {
  *fraction = 0;
  int t = ValueParse_timeToken(lexer);
  if (t == CLKTOK_END) return true;
  if (t != CLKTOK_POINT || ValueParse_timeToken(lexer) != CLKTOK_DIGITS) return false;
  if (!FractionValue(lexer->start, lexer->length, fraction)) return false;
  return ValueParse_timeToken(lexer) == CLKTOK_END;
}

}  // namespace

int ValueParse_timeToken(ClockLexer* lexer) {
  const char16_t* p = lexer->pos;
  // Set for every token, even the end or an unknown character; ValueParse_timecount uses it to
  // find where its number stopped.
  lexer->start = p;
  lexer->length = 0;
  if (*p == 0) return lexer->token = CLKTOK_END;
  if (IsDigit(*p)) {
    const char16_t* q = p;
    while (IsDigit(*q)) ++q;
    lexer->length = static_cast<size_t>(q - p);
    lexer->pos = q;
    return lexer->token = CLKTOK_DIGITS;
  }
  if (IsLetter(*p)) {
    const char16_t* q = p;
    while (IsLetter(*q)) ++q;
    size_t n = static_cast<size_t>(q - p);
    lexer->length = n;
    lexer->pos = q;
    for (const UnitName& unit : kUnits)
      if (unit.length == n && std::char_traits<char16_t>::compare(p, unit.name, n) == 0)
        return lexer->token = unit.token;
    return lexer->token = CLKTOK_OTHER;
  }
  int kind = CLKTOK_OTHER;
  switch (*p) {
    case u'.': kind = CLKTOK_POINT; break;
    case u':': kind = CLKTOK_COLON; break;
    case u'-': kind = CLKTOK_MINUS; break;
    case u'+': kind = CLKTOK_PLUS; break;
    default: return lexer->token = CLKTOK_OTHER;  // blanks and the rest: not consumed
  }
  lexer->length = 1;
  lexer->pos = p + 1;
  return lexer->token = kind;
}

namespace {
// `count` digit groups joined by colons from `from`, then the clock's tail; on success the
// lexer's parts are cleared and the fraction is set, and the groups are in `parts`.
bool ClockGroups(ClockLexer* lexer, const char16_t* from, float* parts, int count) {
  // Rewinds whatever an earlier form consumed. For "01:30.5" the three-group form fails at the
  // point where it wants a colon; the two-group form starts over and gets 1, 30 and the fraction
  // 0.5.
  lexer->pos = from;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && ValueParse_timeToken(lexer) != CLKTOK_COLON) return false;
    if (ValueParse_timeToken(lexer) != CLKTOK_DIGITS) return false;
    parts[i] = DigitsValue(lexer->start, lexer->length);
  }
  float fraction;
  if (!ClockTail(lexer, &fraction)) return false;
  ClearParts(lexer);
  lexer->fraction = fraction;
  return true;
}
}  // namespace

bool ValueParse_fullClock(ClockLexer* lexer, const char16_t* from) {
  float parts[3];
  if (!ClockGroups(lexer, from, parts, 3)) return false;
  lexer->hours = parts[0], lexer->minutes = parts[1], lexer->seconds = parts[2];
  return true;
}

bool ValueParse_partialClock(ClockLexer* lexer, const char16_t* from) {
  float parts[2];
  if (!ClockGroups(lexer, from, parts, 2)) return false;
  lexer->minutes = parts[0], lexer->seconds = parts[1];
  return true;
}

bool ValueParse_timecount(ClockLexer* lexer, const char16_t* from) {
  lexer->pos = from;
  // The number: optional digits, then optionally '.' and digits.
  const char16_t* numberStart = from;
  bool digits = false;
  int t = ValueParse_timeToken(lexer);
  if (t == CLKTOK_DIGITS) {
    digits = true;
    t = ValueParse_timeToken(lexer);
  }
  if (t == CLKTOK_POINT) {
    if (ValueParse_timeToken(lexer) != CLKTOK_DIGITS) return false;
    digits = true;
    t = ValueParse_timeToken(lexer);
  }
  // The current token is the one after the number, so its start marks the number's end: in "1.5s"
  // it is the 's', giving length 3.
  size_t numberLength = static_cast<size_t>(lexer->start - numberStart);
  if (numberLength > kNumberMax) return false;
  float number = 0;
  if (digits) {
    // The copy ends the text right after the number, so the conversion never sees the metric. The
    // length check above leaves room for the terminator.
    char16_t buffer[kNumberMax + 1];
    std::char_traits<char16_t>::copy(buffer, numberStart, numberLength);
    buffer[numberLength] = 0;
    number = WStr_ToFloat(buffer);
  }
  ClearParts(lexer);
  switch (t) {
    case CLKTOK_END:
      // Without a metric some digits are required, which rejects empty text and a bare sign.
      if (!digits) return false;
      lexer->seconds = number;
      return true;
    case CLKTOK_HOURS: lexer->hours = number; return true;
    case CLKTOK_MINUTES: lexer->minutes = number; return true;
    case CLKTOK_SECONDS: lexer->seconds = number; return true;
    case CLKTOK_MILLIS: lexer->seconds = number / 1000; return true;
    default: return false;
  }
}

bool ValueParse_time(const char16_t* text, float* seconds) {
  ValueParseLock lock;
  *seconds = 0;
  ClockLexer lexer;
  lexer.pos = text ? text : u"";
  bool negative = false;
  const char16_t* rest = lexer.pos;
  int t = ValueParse_timeToken(&lexer);
  if (t == CLKTOK_MINUS || t == CLKTOK_PLUS) {
    negative = t == CLKTOK_MINUS;
    rest = lexer.pos;
  }
  // The forms exclude one another by their colons: two, one or none after the leading digits. A
  // second sign, as in "--5", fits none of them, and *seconds stays 0.
  if (!ValueParse_fullClock(&lexer, rest) && !ValueParse_partialClock(&lexer, rest) &&
      !ValueParse_timecount(&lexer, rest))
    return false;
  // For "00:01:30.5" this is 0 + 60 + 30 + 0.5 = 90.5. Parts the matching form does not use are 0.
  float value = lexer.hours * 3600 + lexer.minutes * 60 + lexer.seconds + lexer.fraction;
  *seconds = negative ? -value : value;
  return true;
}
