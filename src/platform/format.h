// Our UTF-16 printf and scanf, with the rules of the original's C library:
//   %s takes a UTF-16 string, %S (and %hs) a narrow one, %ls a UTF-16 one;
//   %d %i %u %x %X %o %c %f %e %E %g %G %p %%, flags "-+ #0", width, precision, '*',
//   length modifiers h, l, ll, I64; exponents have at least two digits (C99); the C locale.
// Output is always bounded by its capacity (in units, terminator included) and terminated.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// Where the formatter takes its arguments from: a va_list, or the script machine's cells.
class FmtArgs {
public:
  virtual ~FmtArgs() = default;
  virtual int64_t Int(int bytes) = 0;          // integer conversions, %c and '*'; bytes is 4 or 8
  virtual double Double() = 0;                 // %f %e %g
  virtual const char16_t* WStr() = 0;          // %s, %ls (null prints "(null)")
  virtual const char* Str() = 0;               // %S, %hs
  virtual const void* Ptr() { return reinterpret_cast<const void*>(static_cast<uintptr_t>(Int(8))); }
};

// Formats into out[0..cap). Returns the number of units written without the terminator, or -1
// when the output was cut at the capacity (out still holds the terminated prefix).
int Fmt_Format(char16_t* out, size_t cap, const char16_t* fmt, FmtArgs& args);
int Fmt_VFormat(char16_t* out, size_t cap, const char16_t* fmt, va_list ap);
int Fmt_Print(char16_t* out, size_t cap, const char16_t* fmt, ...);
// Unbounded convenience form for engine code (no truncation).
std::u16string Fmt_String(const char16_t* fmt, ...);
std::u16string Fmt_VString(const char16_t* fmt, va_list ap);
// Narrow form with the same rules for narrow strings (%s narrow); used by DebugLogA.
int Fmt_VFormatA(char* out, size_t cap, const char* fmt, va_list ap);

// Where the scanner stores what it reads. The secure variant: every string destination
// (%s, %c, %[) has a capacity in units; a field that does not fit fails the scan there.
class ScanArgs {
public:
  virtual ~ScanArgs() = default;
  virtual bool StoreInt(int64_t value, int bytes) = 0;        // %d %i %u %x %o %n
  virtual bool StoreDouble(double value, bool isDouble) = 0;  // %f %e %g (l: double)
  // %s %c %[: the text read (no terminator); the store adds a terminator for %s and %[.
  virtual bool StoreText(const char16_t* text, size_t len, bool terminate) = 0;
  // %S %hs %hc %[ with h: narrow destinations; the text is already converted to CP932.
  // Destinations that hold only wide text keep the default, which fails the field.
  virtual bool StoreTextA(const char* text, size_t len, bool terminate) {
    (void)text, (void)len, (void)terminate;
    return false;
  }
};

// Returns the number of fields assigned, or -1 (EOF) when the input ended before the first
// conversion.
int Fmt_Scan(const char16_t* input, const char16_t* fmt, ScanArgs& args);
// va_list form: pointers as the C library's swscanf_s takes them, a size_t capacity (in
// units) following each %s, %c and %[ destination.
int Fmt_VScan(const char16_t* input, const char16_t* fmt, va_list ap);
int Fmt_ScanS(const char16_t* input, const char16_t* fmt, ...);
