// Value texts of documents and tags: lists of up to three numbers ("x y z", "sx,sy"), SMIL clock
// values ("1.5s", "250ms", "00:01:30.5") and the formatters that write numbers back into
// attribute texts.
//
// The value-parser lock: one recursive lock for the whole process. Every parser here, the
// colour parser and the transform-list parser take it for their whole run, so callers that
// need several parses to see one another's effects in order (or that drive the lexer below
// themselves) can hold it across them. The lexers keep their state in a record owned by each
// parse, never in shared variables, so the lock is not what keeps them apart.
//
// Sections: the lock; the number lexer; number lists; formatters; clock values.
#pragma once
#include <cstddef>
#include <cstdint>

struct PooledString;

// --- The lock ---------------------------------------------------------------------------
// Makes the lock exist (start-up calls it once; the lock also comes into being on first use
// and is never deleted).
void ValueParse_init();
// Enter and leave the lock; prefer the guard below, which leaves it on every exit path.
void ValueParse_lock();
void ValueParse_unlock();

class ValueParseLock {
public:
  ValueParseLock() { ValueParse_lock(); }
  ~ValueParseLock() { ValueParse_unlock(); }
  ValueParseLock(const ValueParseLock&) = delete;
  ValueParseLock& operator=(const ValueParseLock&) = delete;
};

// --- The number lexer -------------------------------------------------------------------
enum NumberToken : int {
  NUMTOK_OTHER = 0,   // not consumed: the list stops there
  NUMTOK_NUMBER = 1,
  NUMTOK_COMMA = 2,
  NUMTOK_END = 3,
};

struct NumberLexer {
  const char16_t* pos = nullptr;    // next unread unit
  int token = NUMTOK_END;           // kind of the current token
  const char16_t* start = nullptr;  // the current token's text
  size_t length = 0;                // and its length in units
  float value = 0;                  // a number token's value
};

// Skips blanks (tab, line feed, carriage return, space). A number starts at a digit, '-' or
// '.' and runs over digits, at most one '.' and at most one '-' anywhere ("1-2" is one token
// that reads as 1; "1.5.5" is 1.5 then .5); its value is WStr_ToFloat of its text.
void ValueParse_begin(NumberLexer* lexer, const char16_t* text);  // and reads the first token
int ValueParse_nextNumber(NumberLexer* lexer);                    // the next token's kind

// --- Number lists -------------------------------------------------------------------------
// Numbers separated by blanks and/or one comma; anything else ends the list, and the outputs
// not reached keep their defaults. Null text reads as "".
void ValueParse_vec3(const char16_t* text, float* x, float* y, float* z);     // default 0
void ValueParse_vec2(const char16_t* text, float* x, float* y);               // default 0
// Default 1; a lone number is a uniform scale (sy = sx).
void ValueParse_scale2(const char16_t* text, float* sx, float* sy);
// Like ValueParse_vec3, but the outputs not reached keep what they held.
void ValueParse_vec3Keep(const char16_t* text, float* x, float* y, float* z);

// --- Formatters ---------------------------------------------------------------------------
// Numbers are written as SVG_formatFloat does ("1.5", "2"), separated by one blank, into the
// caller's buffer of cap units (terminator included). Each returns the length written, or -1
// with out = "" when the text does not fit.
int ValueFormat_unit(char16_t* out, size_t cap, float v);  // v clamped to [0, 1]
// x; then " y z" unless y and z are both 0.
int ValueFormat_vec3(char16_t* out, size_t cap, float x, float y, float z);
// x; then " y" when y differs from x (a lone number is a uniform scale).
int ValueFormat_vec2(char16_t* out, size_t cap, float x, float y);
int ValueFormat_pair(char16_t* out, size_t cap, float x, float y);  // "x y"

// --- Clock values -------------------------------------------------------------------------
// Seconds of a SMIL clock value: a plain number ("2", ".5"), a number with a metric "h",
// "min", "s" or "ms" (case-sensitive, written directly after the number; a metric alone is 0;
// text after the metric is not examined), minutes:seconds or hours:minutes:seconds with an
// optional fraction ("01:30", "00:01:30.5", no range check); an optional leading '-' or '+';
// no blanks. False with *seconds = 0 when the text is not a clock value, which includes a
// number of more than 31 characters and a clock fraction of more than 33 digits.
bool ValueParse_time(const char16_t* text, float* seconds);

// A time attribute: its seconds (0 when the text is not a clock value) and the text itself.
struct TimeValue {
  float seconds = 0;
  PooledString* text = nullptr;  // interned copy of the source text
};

TimeValue* TimeValue_new(const char16_t* text);  // null when memory runs out
void TimeValue_free(TimeValue* value);           // null accepted
const char16_t* TimeValue_text(const TimeValue* value);  // "" for null

// The clock lexer and the three clock forms underneath ValueParse_time.
enum ClockToken : int {
  CLKTOK_OTHER = 0,  // blanks and anything unknown: not consumed
  CLKTOK_DIGITS = 1,
  CLKTOK_POINT = 2,
  CLKTOK_COLON = 3,
  CLKTOK_END = 4,
  CLKTOK_MINUS = 5,
  CLKTOK_PLUS = 6,
  CLKTOK_HOURS = 7,    // "h"
  CLKTOK_MINUTES = 8,  // "min"
  CLKTOK_SECONDS = 9,  // "s"
  CLKTOK_MILLIS = 10,  // "ms"
};

struct ClockLexer {
  const char16_t* pos = nullptr;
  int token = CLKTOK_END;
  const char16_t* start = nullptr;  // the current token's text
  size_t length = 0;
  float hours = 0, minutes = 0, seconds = 0, fraction = 0;  // parts of the form that matched
};

int ValueParse_timeToken(ClockLexer* lexer);
// Each tries its form from `from` and, on a match, stores the parts in the lexer.
bool ValueParse_fullClock(ClockLexer* lexer, const char16_t* from);
bool ValueParse_partialClock(ClockLexer* lexer, const char16_t* from);
bool ValueParse_timecount(ClockLexer* lexer, const char16_t* from);
