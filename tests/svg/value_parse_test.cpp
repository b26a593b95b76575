/*
 * Checks the readers that turn attribute text into seconds and number lists, and the writers that
 * turn floats back into text. Most tests walk a table of text and expected values, presetting the
 * outputs to numbers no row expects, so a result the parser failed to write shows up as a
 * mismatch. The readers share one process-wide recursive lock, which the later tests hold, contend
 * for and hammer from several threads. The last test covers the heap object that keeps a time
 * together with its source text.
 */
#include "svg/value_parse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "svg/svg_float.h"

namespace {

// Makes text printable in failure messages; the tables include null rows, shown as "(null)".
std::string ValueParseU8(const char16_t* s) { return Text_ToUtf8(s ? s : u"(null)"); }

// One row for the time reader. Refused text still has an expected value: seconds is 0 there,
// because a failed parse writes 0 rather than leaving the output alone.
struct TimeCase {
  const char16_t* text;
  bool ok;
  float seconds;
};

TEST(ValueParseTime, Table) {
  const TimeCase cases[] = {
      {u"2", true, 2},
      {u"2s", true, 2},
      {u"1.5s", true, 1.5f},
      {u"250ms", true, 0.25f},
      {u"1.5min", true, 90},
      {u"2h", true, 7200},
      {u"01:30", true, 90},
      {u"00:01:30.5", true, 90.5f},
      {u"1:99:99", true, 3600 + 99 * 60 + 99},  // no range check
      {u"02:30.25", true, 150.25f},
      {u"-0.5s", true, -0.5f},
      {u"-01:00", true, -60},
      {u"+3", true, 3},
      {u".5", true, 0.5f},
      {u".5s", true, 0.5f},
      {u"s", true, 0},    // a metric alone is 0 seconds
      {u"-ms", true, 0},
      {u"2s and more", true, 2},  // nothing after the metric is examined
      {u"2sxyz", false, 0},       // but the metric is the whole run of letters
      {u"", false, 0},
      {nullptr, false, 0},
      {u" 2", false, 0},
      {u"2 ", false, 0},
      {u"2 s", false, 0},
      {u"2sec", false, 0},
      {u"2S", false, 0},
      {u"2H", false, 0},
      {u"indefinite", false, 0},
      {u"2.", false, 0},
      {u"2.s", false, 0},
      {u".", false, 0},
      {u"-", false, 0},
      {u"--2", false, 0},
      {u"+-2", false, 0},
      {u"1:2:3:4", false, 0},
      {u"1:", false, 0},
      {u"1:30.", false, 0},
      {u"1:30.5s", false, 0},
      {u"1.5:30", false, 0},
      {u"2e3", false, 0},
  };
  for (const TimeCase& c : cases) {
    // No row expects -99, so refused rows also prove that the parser overwrites the output.
    float seconds = -99;
    EXPECT_EQ(ValueParse_time(c.text, &seconds), c.ok) << ValueParseU8(c.text);
    EXPECT_FLOAT_EQ(seconds, c.seconds) << ValueParseU8(c.text);
  }
}

TEST(ValueParseTime, OverLongNumbersAreRefusedNotOverrun) {
  // A time count of 31 characters is read; 32 is not a clock value.
  std::u16string count31(31, u'1'), count32(32, u'1');
  // Thirty-one ones read as about 1.11e30, which is why the check below can ask for more than
  // 1e30.
  float seconds = -1;
  EXPECT_TRUE(ValueParse_time(count31.c_str(), &seconds));
  EXPECT_GT(seconds, 1e30f);
  EXPECT_FALSE(ValueParse_time(count32.c_str(), &seconds));
  // The successful parse before left a huge value here, so 0 shows that the refusal reset it.
  EXPECT_EQ(seconds, 0);
  // The length limit counts the digits alone and holds with a metric behind them too.
  EXPECT_FALSE(ValueParse_time((count32 + u"ms").c_str(), &seconds));
  // 15 digits, a point and 15 digits: 31 characters.
  std::u16string mixed = std::u16string(15, u'0') + u"." + std::u16string(14, u'0') + u"5";
  EXPECT_TRUE(ValueParse_time((mixed + u"s").c_str(), &seconds));
  EXPECT_NEAR(seconds, 5e-15, 1e-20);

  // A clock fraction of 33 digits is read; 34 is not a clock value.
  std::u16string f33 = u"00:01." + std::u16string(32, u'0') + u"5";
  std::u16string f34 = u"00:01." + std::u16string(33, u'0') + u"5";
  // The fraction adds only 5e-33, far below float precision at 1, so the sum is exactly the one
  // second.
  EXPECT_TRUE(ValueParse_time(f33.c_str(), &seconds));
  EXPECT_FLOAT_EQ(seconds, 1);
  EXPECT_FALSE(ValueParse_time(f34.c_str(), &seconds));
  EXPECT_FALSE(ValueParse_time((u"1:02:03." + std::u16string(40, u'9')).c_str(), &seconds));

  // Long digit groups of a clock have no buffer: huge values read as infinity, no overflow.
  std::u16string huge = std::u16string(400, u'9') + u":00";
  EXPECT_TRUE(ValueParse_time(huge.c_str(), &seconds));
  EXPECT_TRUE(std::isinf(seconds));
}

// One row for the list readers. The two-component tables leave z at 0 and never compare it.
struct ListCase {
  const char16_t* text;
  float x, y, z;
};

// Components without a number become 0, and reading stops at the first token that doesn't fit:
// "1,,2" gives 1, 0, 0, and "10px 20px" gives 10, 0 because the "p" ends the list. Numbers beyond
// the wanted count are ignored. A leading "+" is no number here, although the time reader accepts
// it.
TEST(ValueParseNumbers, Vec3AndVec2) {
  const ListCase vec3[] = {
      {u"10", 10, 0, 0},
      {u"1 2 3", 1, 2, 3},
      {u"1,2,3", 1, 2, 3},
      {u" 1 , 2 ,3 4", 1, 2, 3},
      {u"\t1\r\n2", 1, 2, 0},
      {u"1,,2", 1, 0, 0},   // the second comma is no number
      {u"1.5.5", 1.5f, 0.5f, 0},
      {u"1-2 3", 1, 3, 0},  // one token reading 1
      {u"-.5 -2", -0.5f, -2, 0},
      {u"- 5", 0, 5, 0},    // a lone '-' is a number token reading 0
      {u"", 0, 0, 0},
      {nullptr, 0, 0, 0},
      {u"x1", 0, 0, 0},
  };
  for (const ListCase& c : vec3) {
    float x = -9, y = -9, z = -9;
    ValueParse_vec3(c.text, &x, &y, &z);
    EXPECT_EQ(x, c.x) << ValueParseU8(c.text);
    EXPECT_EQ(y, c.y) << ValueParseU8(c.text);
    EXPECT_EQ(z, c.z) << ValueParseU8(c.text);
  }
  const ListCase vec2[] = {
      {u"1-2", 1, 0, 0},      {u"10px 20px", 10, 0, 0}, {u"+5", 0, 0, 0},
      {u"10,20", 10, 20, 0},  {u"10 20", 10, 20, 0},    {u"10 , 20", 10, 20, 0},
      {u"1 2 3", 1, 2, 0},
  };
  for (const ListCase& c : vec2) {
    float x = -9, y = -9;
    ValueParse_vec2(c.text, &x, &y);
    EXPECT_EQ(x, c.x) << ValueParseU8(c.text);
    EXPECT_EQ(y, c.y) << ValueParseU8(c.text);
  }
}

// A single number serves both axes and text without a number gives 1, 1, so a missing scale leaves
// sizes unchanged. A written "0" stays 0, 0 and is not taken as missing.
TEST(ValueParseNumbers, Scale2AndKeep) {
  const ListCase scale[] = {
      {u"1.5", 1.5f, 1.5f, 0}, {u"", 1, 1, 0}, {u"2,3", 2, 3, 0}, {u"abc", 1, 1, 0},
      {u"0", 0, 0, 0},
  };
  for (const ListCase& c : scale) {
    float sx = -9, sy = -9;
    ValueParse_scale2(c.text, &sx, &sy);
    EXPECT_EQ(sx, c.x) << ValueParseU8(c.text);
    EXPECT_EQ(sy, c.y) << ValueParseU8(c.text);
  }
  // The Keep variant leaves components without a number at the caller's values: "10" replaces x,
  // while y and z stay 8 and 9.
  float x = 7, y = 8, z = 9;
  ValueParse_vec3Keep(u"10", &x, &y, &z);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 8);
  EXPECT_EQ(z, 9);
  ValueParse_vec3Keep(u"1 2 3", &x, &y, &z);
  EXPECT_EQ(z, 3);
}

TEST(ValueParseNumbers, LexerTokens) {
  ValueParseLock lock;
  NumberLexer lexer;
  // Beginning already reads the first token, so the number 4 is there before any call for the next
  // one. Blanks around tokens are skipped.
  ValueParse_begin(&lexer, u" 4 , x");
  EXPECT_EQ(lexer.token, NUMTOK_NUMBER);
  EXPECT_EQ(lexer.value, 4);
  EXPECT_EQ(ValueParse_nextNumber(&lexer), NUMTOK_COMMA);
  EXPECT_EQ(ValueParse_nextNumber(&lexer), NUMTOK_OTHER);
  EXPECT_EQ(ValueParse_nextNumber(&lexer), NUMTOK_OTHER);  // not consumed
  ValueParse_begin(&lexer, u"");
  EXPECT_EQ(lexer.token, NUMTOK_END);
}

struct FloatCase {
  float value;
  const char16_t* text;
};

// Output has no exponent and no trailing zeros: 1e-7 becomes "0", and 1e20 is written with all the
// digits of its nearest float. The return value is the length without the terminator.
TEST(ValueFormat, FloatAndLists) {
  const FloatCase floats[] = {
      {1.5f, u"1.5"}, {2, u"2"},       {0, u"0"},           {-0.25f, u"-0.25"},
      {100, u"100"},  {0.1f, u"0.1"},  {1e-7f, u"0"},        {123456.5f, u"123456.5"},
      {-3, u"-3"},    {1e20f, u"100000002004087734272"},
  };
  char16_t out[64];
  for (const FloatCase& c : floats) {
    int n = SVG_formatFloat(out, 64, c.value);
    EXPECT_EQ(std::u16string(out), c.text) << c.value;
    EXPECT_EQ(n, static_cast<int>(std::u16string(c.text).size()));
  }
  // Largest float: 39 digits, nothing lost.
  EXPECT_EQ(SVG_formatFloat(out, 64, 3.4028235e38f), 39);

  // The vec2 writer merges equal components, so 2, 2 becomes "2", which the scale reader turns
  // back into 2, 2 but the vec2 reader into 2, 0. The pair writer keeps both. The vec3 writer
  // shortens to x only when y and z are both 0, and the unit writer clamps to 0..1.
  struct {
    int (*format)(char16_t*, size_t);
    const char16_t* text;
  } lists[] = {
      {[](char16_t* o, size_t n) { return ValueFormat_vec2(o, n, 2, 2); }, u"2"},
      {[](char16_t* o, size_t n) { return ValueFormat_vec2(o, n, 2, 3); }, u"2 3"},
      {[](char16_t* o, size_t n) { return ValueFormat_vec3(o, n, 45, 0, 0); }, u"45"},
      {[](char16_t* o, size_t n) { return ValueFormat_vec3(o, n, 1, 0, 2.5f); }, u"1 0 2.5"},
      {[](char16_t* o, size_t n) { return ValueFormat_vec3(o, n, 0, 1, 0); }, u"0 1 0"},
      {[](char16_t* o, size_t n) { return ValueFormat_unit(o, n, 1.7f); }, u"1"},
      {[](char16_t* o, size_t n) { return ValueFormat_unit(o, n, -2); }, u"0"},
      {[](char16_t* o, size_t n) { return ValueFormat_unit(o, n, 0.25f); }, u"0.25"},
      {[](char16_t* o, size_t n) { return ValueFormat_pair(o, n, 3, 3); }, u"3 3"},
  };
  for (const auto& c : lists) {
    int n = c.format(out, 64);
    EXPECT_EQ(std::u16string(out), c.text);
    EXPECT_EQ(n, static_cast<int>(std::u16string(c.text).size()));
  }
}

// The size includes the terminator: "123" just fits four units, "1234" doesn't. On failure the
// result is -1 and the buffer holds empty text, not a cut-off number.
TEST(ValueFormat, TooSmallBufferGivesEmptyText) {
  char16_t out[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(SVG_formatFloat(out, 4, 1234), -1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(SVG_formatFloat(out, 4, 123), 3);
  EXPECT_EQ(ValueFormat_pair(out, 4, 1, 23), -1);  // "1 23" needs 5
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(ValueFormat_pair(out, 4, 1, 2), 3);
}

TEST(ValueParseLock, IsRecursiveAndShared) {
  // A parser may run while its caller holds the lock; other threads wait for it.
  std::atomic<bool> done{false};
  // Declared outside the block so that it is joined after the lock is released; joining inside
  // would wait forever on a thread that waits for the lock.
  std::thread other;
  {
    ValueParseLock outer;
    float seconds = 0;
    EXPECT_TRUE(ValueParse_time(u"1s", &seconds));
    other = std::thread([&] {
      float s = 0;
      ValueParse_time(u"2s", &s);
      done = true;
    });
    // Gives the thread time to reach the lock. If it starts late, done is still false, so slow
    // scheduling can't fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done.load());
  }
  other.join();
  EXPECT_TRUE(done.load());
}

TEST(ValueParseLock, ParsesFromManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Odd and even threads parse different texts, so state mixed between threads would show as
      // the wrong value. Both 90.5 and 0.25 are exact in a float, which allows plain comparison.
      for (int i = 0; i < 2000; ++i) {
        float s = 0, x = 0, y = 0;
        ValueParse_time(t % 2 ? u"00:01:30.5" : u"250ms", &s);
        if (s != (t % 2 ? 90.5f : 0.25f)) ++wrong;
        ValueParse_vec2(u"3,4", &x, &y);
        if (x != 3 || y != 4) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(TimeValue, KeepsSecondsAndText) {
  TimeValue* v = TimeValue_new(u"1.5s");
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v->seconds, 1.5f);
  EXPECT_EQ(std::u16string(TimeValue_text(v)), u"1.5s");
  // Text that is no clock value still makes an object, with 0 seconds and the text kept as
  // written, so callers can recognise words such as "indefinite".
  TimeValue* w = TimeValue_new(u"indefinite");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->seconds, 0);
  EXPECT_EQ(std::u16string(TimeValue_text(w)), u"indefinite");
  TimeValue_free(v);
  TimeValue_free(w);
  // Null is accepted by both functions; the text of null is an empty string, not a null pointer.
  TimeValue_free(nullptr);
  EXPECT_EQ(std::u16string(TimeValue_text(nullptr)), u"");
}

}  // namespace
