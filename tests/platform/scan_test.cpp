#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/format.h"

TEST(Scan, IntegersAndFloats) {
  int a = 0, b = 0, c = 0;
  unsigned u = 0;
  long long big = 0;
  short h = 0;
  EXPECT_EQ(Fmt_ScanS(u"  -12 0x1F 017 4294967295 -9000000000 70000", u"%d %x %i %u %lld %hd",
                      &a, &b, &c, &u, &big, &h), 6);
  EXPECT_EQ(a, -12);
  EXPECT_EQ(b, 31);
  EXPECT_EQ(c, 15);
  EXPECT_EQ(u, 4294967295u);
  EXPECT_EQ(big, -9000000000LL);
  EXPECT_EQ(h, static_cast<short>(70000));
  float f = 0;
  double d = 0, e = 0;
  EXPECT_EQ(Fmt_ScanS(u"3.25 -1.5e3 2e", u"%f %lf %lf", &f, &d, &e), 3);
  EXPECT_EQ(f, 3.25f);
  EXPECT_EQ(d, -1500.0);
  EXPECT_EQ(e, 2.0);  // an 'e' without digits is not part of the number
  EXPECT_EQ(Fmt_ScanS(u"1e999 inf", u"%lf %lf", &d, &e), 2);
  EXPECT_TRUE(std::isinf(d));
  EXPECT_TRUE(std::isinf(e));
  // Width limits, %n, literal text and a suppressed field.
  int n = -1;
  EXPECT_EQ(Fmt_ScanS(u"12345x=7", u"%3d%*d x=%d%n", &a, &b, &n), 2);
  EXPECT_EQ(a, 123);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(n, 8);
}

TEST(Scan, StringsWithSizes) {
  char16_t word[8], rest[16], ch[2];
  EXPECT_EQ(Fmt_ScanS(u"hello  world!", u"%s %[a-z]%c", word, size_t{8}, rest, size_t{16}, ch,
                      size_t{2}), 3);
  EXPECT_EQ(std::u16string(word), u"hello");
  EXPECT_EQ(std::u16string(rest), u"world");
  EXPECT_EQ(ch[0], u'!');
  EXPECT_EQ(Fmt_ScanS(u"日本語,abc", u"%[^,],%3s", word, size_t{8}, rest, size_t{16}), 2);
  EXPECT_EQ(std::u16string(word), u"日本語");
  EXPECT_EQ(std::u16string(rest), u"abc");
  // A field that does not fit with its terminator fails the scan there.
  int after = 0;
  EXPECT_EQ(Fmt_ScanS(u"12345678 9", u"%s %d", word, size_t{8}, &after), 0);
  EXPECT_EQ(word[0], 0);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(Fmt_ScanS(u"1 abcd", u"%d %s", &after, rest, size_t{4}), 1);
  EXPECT_EQ(after, 1);
  char narrow[8];
  EXPECT_EQ(Fmt_ScanS(u"サン", u"%hs", narrow, size_t{8}), 1);
  EXPECT_EQ(std::string(narrow), "\x83\x54\x83\x93");
}

TEST(Scan, EndOfInputAndMismatch) {
  int a = 0, b = 0;
  struct Case {
    const char16_t* input;
    const char16_t* format;
    int result;
  } cases[] = {
      {u"", u"%d", -1},        // input ended before the first conversion
      {u"   ", u"%d", -1},
      {u"x", u"%d", 0},        // mismatch is not end of input
      {u"5", u"%d %d", 1},     // ended after one conversion
      {u"5,", u"%d,%d", 1},
      {u"ab", u"ac%d", 0},
      {u"a", u"a%d", -1},
      {u"%7", u"%%%d", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Fmt_ScanS(c.input, c.format, &a, &b), c.result);
}
