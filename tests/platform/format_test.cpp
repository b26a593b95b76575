/*
 * Tests a printf-style formatter that writes UTF-16 or narrow text into a bounded buffer or
 * returns a string. Numbers are formatted both by it and by the C library, and text and returned
 * length must agree. Starred arguments, strings, pointers, unknown conversions and truncation are
 * checked against written-out text instead.
 */
#include "platform/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

// Formats one value with our printer and with glibc's narrow snprintf and compares.
template <typename T>
void ExpectLikeLibc(const char* fmt, T value) {
  char expected[512];
  snprintf(expected, sizeof expected, fmt, value);
  std::u16string wfmt = Text_FromUtf8(fmt);
  char16_t out[512];
  int n = Fmt_Print(out, 512, wfmt.c_str(), value);
  EXPECT_EQ(Text_ToUtf8(out), expected) << "format " << fmt;
  EXPECT_EQ(n, static_cast<int>(strlen(expected))) << "format " << fmt;
}

}  // namespace

TEST(Format, IntegersLikeLibc) {
  // With precision 0 a zero value prints no digits: %.0d gives nothing and %+.0i just a plus sign,
  // while %#.0o still gives 0.
  const char* formats[] = {"%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%8.3d", "%-+8.3d|",
                           "%u", "%x", "%X", "%#x", "%#X", "%08x", "%#010x", "%o", "%#o", "%.0d",
                           "%i", "%+.0i", "%#.0o", "[%3c]", "%-3c|"};
  const int values[] = {0, 1, -1, 42, -42, 65, 0x7FFFFFFF, INT32_MIN, 123456};
  for (const char* f : formats)
    for (int v : values) {
      // %c is limited to printable ASCII, here 42 and 65; a 0 would put a terminator inside the
      // text, and strlen would stop short of the returned count.
      if (strchr(f, 'c') && (v < 32 || v > 126)) continue;
      ExpectLikeLibc(f, v);
    }
  const char* longFormats[] = {"%lld", "%llu", "%llx", "%20lld", "%-+20lld|"};
  const long long longValues[] = {0, -1, INT64_MIN, INT64_MAX, 1234567890123LL};
  for (const char* f : longFormats)
    for (long long v : longValues) ExpectLikeLibc(f, v);
  // The argument is cut to the named size first: 70000 becomes 4464, -1 becomes 65535 and 300
  // becomes 44.
  ExpectLikeLibc("%hd", 70000);
  ExpectLikeLibc("%hu", -1);
  ExpectLikeLibc("%hhd", 300);
}

TEST(Format, FloatsLikeLibc) {
  const char* formats[] = {"%f", "%.0f", "%#.0f", "%.3f", "%10.2f", "%-10.2f|", "%+010.2f", "% f",
                           "%e", "%E", "%.0e", "%#.0e", "%12.4e", "%g", "%G", "%.3g", "%#g", "%10g",
                           "%-+12.5g|", "%.0g", "%g"};
  // Ties round to even, so %.0f turns 0.5 into 0 and 2.5 into 2; %g changes notation between 1e-4,
  // printed 0.0001, and 1e-5, printed 1e-05.
  const double values[] = {0.0, -0.0, 1.0, -1.5, 0.1, 123.456, 1e-5, 1e-4, 123456.0, 1234567.0,
                           1e100, -2.5e-300, 0.5, 2.5, 1e21, 99999.95, INFINITY, -INFINITY, NAN};
  for (const char* f : formats)
    for (double v : values) ExpectLikeLibc(f, v);
  ExpectLikeLibc("%.20f", 0.1);
  ExpectLikeLibc("%.200f", 1e100);
  ExpectLikeLibc("%.40e", 1e-300);
  ExpectLikeLibc("%05f", INFINITY);
}

TEST(Format, StarsPercentAndStrings) {
  char16_t out[64];
  EXPECT_EQ(Fmt_Print(out, 64, u"[%*d][%-*d][%.*f][%*.*s]", 5, 42, 4, 7, 2, 3.14159, 6, 2, u"abc"),
            int(std::u16string(u"[   42][7   ][3.14][    ab]").size()));
  EXPECT_EQ(std::u16string(out), u"[   42][7   ][3.14][    ab]");
  Fmt_Print(out, 64, u"%*d|%.*d", -4, 1, -3, 5);  // negative width: left; negative precision: none
  EXPECT_EQ(std::u16string(out), u"1   |5");
  Fmt_Print(out, 64, u"100%% %s %S %ls %hs", u"ワイド", "narrow", u"w", "n");
  EXPECT_EQ(std::u16string(out), u"100% ワイド narrow w n");
  Fmt_Print(out, 64, u"%S|%S", "\x83\x54\x83\x93", "サン");  // CP932 and UTF-8 narrow text
  EXPECT_EQ(std::u16string(out), u"サン|サン");
  Fmt_Print(out, 64, u"%s %S %.3s", static_cast<const char16_t*>(nullptr),
            static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr));
  EXPECT_EQ(std::u16string(out), u"(null) (null) (nu");
  Fmt_Print(out, 64, u"%c%c%C", u'あ', u'b', 'c');
  EXPECT_EQ(std::u16string(out), u"あbc");
  // A pointer that fits in 32 bits takes 8 hex digits, a larger one 16.
  Fmt_Print(out, 64, u"%p %p", reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0x123456789ULL));
  EXPECT_EQ(std::u16string(out), u"00001234 0000000123456789");
  // Unknown conversions and a trailing percent sign are copied through; the three arguments go to
  // the first three conversions.
  Fmt_Print(out, 64, u"%I64d %I64x %ld %n %k %", 1LL << 40, 255LL, 7);
  EXPECT_EQ(std::u16string(out), u"1099511627776 ff 7 %n %k %");
}

TEST(Format, TruncatesAtCapacity) {
  char16_t out[8];
  for (char16_t& c : out) c = u'#';
  // Capacity counts the terminator, so 8 units hold 7 characters; on overflow the result is -1,
  // not the needed length that snprintf returns.
  EXPECT_EQ(Fmt_Print(out, 8, u"%s", u"0123456789"), -1);
  EXPECT_EQ(std::u16string(out), u"0123456");
  EXPECT_EQ(Fmt_Print(out, 8, u"%d", 1234567), 7);  // exactly fits
  EXPECT_EQ(std::u16string(out), u"1234567");
  EXPECT_EQ(Fmt_Print(out, 8, u"%d", 12345678), -1);
  EXPECT_EQ(std::u16string(out), u"1234567");
  EXPECT_EQ(Fmt_Print(out, 1, u"abc"), -1);
  EXPECT_EQ(out[0], 0);
  out[0] = u'#';
  EXPECT_EQ(Fmt_Print(out, 0, u"abc"), -1);
  EXPECT_EQ(out[0], u'#');  // nothing written with no room at all
  // The cut never leaves half a surrogate pair.
  EXPECT_EQ(Fmt_Print(out, 5, u"abc\U0001F600"), -1);
  // Four units are free before the terminator, but the emoji needs two after abc, so it is dropped
  // whole.
  EXPECT_EQ(std::u16string(out), u"abc");
  // A huge width stops at the capacity instead of running on.
  EXPECT_EQ(Fmt_Print(out, 8, u"%999999999d", 1), -1);
  EXPECT_EQ(std::u16string(out), u"       ");
}

TEST(Format, StringAndNarrowForms) {
  EXPECT_EQ(Fmt_String(u"%s=%d %.2f", u"x", 5, 0.125), u"x=5 0.12");
  std::u16string big(2000, u'z');
  EXPECT_EQ(Fmt_String(u"<%s>", big.c_str()).size(), 2002u);
  char narrow[16];
  auto formatA = [&](const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = Fmt_VFormatA(narrow, sizeof narrow, fmt, ap);
    va_end(ap);
    return n;
  };
  // In the narrow form %s takes narrow text and %S wide, the reverse of the wide form; the count
  // is in bytes, 2 for サ, so 2+1+2+1+3 is 9.
  EXPECT_EQ(formatA("%s %S %03d", "ab", u"サ", 7), 9);
  EXPECT_EQ(std::string(narrow), "ab \x83\x54 007");
  EXPECT_EQ(formatA("%s", "0123456789abcdefXYZ"), -1);
  EXPECT_EQ(std::string(narrow), "0123456789abcde");
}
