/*
 * Checks the UTF-16 string helpers, from allocation, conversion and case mapping to number parsing
 * and the record form in which strings are stored in files. Records are compared byte by byte and
 * read back, and damaged ones are fed in through temporary files and a pipe. Strings the library
 * allocates are held in WPtr, which releases them with free.
 */
#include "base/wstr.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};
using WPtr = std::unique_ptr<char16_t, FreeDeleter>;

std::u16string WstrStr(const char16_t* s) { return s ? std::u16string(s) : u"<null>"; }
std::string WstrU8(const char16_t* s) { return Text_ToUtf8(WstrStr(s)); }

// A temporary file holding the given bytes, positioned at its start.
FILE* FileWith(const std::vector<uint8_t>& bytes) {
  FILE* f = tmpfile();
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  return f;
}

std::vector<uint8_t> FileBytes(FILE* f) {
  std::vector<uint8_t> out;
  rewind(f);
  // An int, because a char couldn't tell the end of the file from a 0xFF byte, and the record of a
  // null string holds three of those.
  for (int c; (c = fgetc(f)) != EOF;) out.push_back(static_cast<uint8_t>(c));
  return out;
}

TEST(WStr, AllocDupConcat) {
  WPtr a(WStr_Alloc(10));
  ASSERT_TRUE(a);
  EXPECT_EQ(WstrStr(a.get()), u"");
  EXPECT_EQ(WStr_Dup(nullptr), nullptr);
  EXPECT_EQ(WStr_Concat(nullptr, nullptr), nullptr);
  EXPECT_EQ(WstrStr(WPtr(WStr_Concat(u"a", nullptr)).get()), u"a");
  EXPECT_EQ(WstrStr(WPtr(WStr_Concat(nullptr, u"b")).get()), u"b");
  EXPECT_EQ(WstrStr(WPtr(WStr_Concat(u"ab", u"cd")).get()), u"abcd");
  // The length leaves the terminator out and the size includes it: 3 * 2 = 6 against 4 * 2 = 8.
  EXPECT_EQ(WStr_ByteLength(u"abc"), 6u);
  EXPECT_EQ(WStr_ByteSize(u"abc"), 8u);
  EXPECT_EQ(WStr_ByteLength(nullptr), 0u);
}

TEST(WStr, FromAnsiConvertsCp932) {
  WPtr s(WStr_FromAnsi("\x83\x54\x83\x93\x83\x76\x83\x8b"));
  EXPECT_EQ(WstrStr(s.get()), u"サンプル");
  EXPECT_EQ(WStr_FromAnsi(nullptr), nullptr);
}

TEST(WStr, BlankHashReplaceLower) {
  EXPECT_TRUE(WStr_IsBlank(nullptr));
  EXPECT_TRUE(WStr_IsBlank(u""));
  EXPECT_TRUE(WStr_IsBlank(u" \t\n"));
  EXPECT_FALSE(WStr_IsBlank(u"\r"));
  EXPECT_FALSE(WStr_IsBlank(u" x "));

  EXPECT_EQ(WStr_HashSum(u"ab"), 'a' + 'b');
  EXPECT_EQ(WStr_HashSumNoCase(u"NaMe"), WStr_HashSumNoCase(u"name"));
  EXPECT_NE(WStr_HashSum(u"NaMe"), WStr_HashSum(u"name"));
  EXPECT_EQ(WStr_HashSumNoCase(u"Ä"), 0xC4);  // only ASCII letters fold

  char16_t text[] = u"a\\b\\c";
  EXPECT_EQ(WStr_ReplaceCharCount(text, u'\\', u'/'), 2);
  EXPECT_EQ(WstrStr(text), u"a/b/c");
  EXPECT_EQ(WStr_ReplaceCharCount(nullptr, u'a', u'b'), 0);
  // Unlike the hash, which folds only ASCII letters, lowering also turns Ä into ä.
  char16_t upper[] = u"ABC Äz";
  WStr_ToLower(upper);
  EXPECT_EQ(WstrStr(upper), u"abc äz");
}

// Printable ASCII moves up by 0xFEE0, as '0' (0x30) to 0xFF10, except space, the quotes, the
// backslash and the backtick, which have their own targets. Inputs outside that range, negative
// ones included, give 0x30FB.
TEST(WStr, FullWidth) {
  struct Case {
    int in;
    char16_t out;
  } cases[] = {{'0', 0xFF10}, {'~', 0xFF5E}, {0x100, 0x30FB}, {' ', 0x3000}, {'"', 0x201D},
               {'\'', 0x2019}, {'\\', 0xFFE5}, {'`', 0x30FB}, {'A', 0xFF21}, {0x1F, 0x30FB},
               {0x7F, 0x30FB}, {-1, 0x30FB}};
  for (const Case& c : cases) EXPECT_EQ(Char_ToFullWidth(c.in), c.out) << c.in;

  // Room for one character and the terminator. Both units start as 'x' so that a missing
  // terminator shows. Only the first character of the source is used, and one that is already wide
  // stays as it is.
  char16_t out[2] = {u'x', u'x'};
  WStr_FullWidthChar(out, u"5x");
  EXPECT_EQ(WstrStr(out), u"\uFF15");
  WStr_FullWidthChar(out, u"あ");
  EXPECT_EQ(WstrStr(out), u"あ");
  WStr_FullWidthChar(out, u"");
  EXPECT_EQ(WstrStr(out), u"");
}

// A record starts with four little-endian bytes: the top bit marks UTF-16 and the rest is the byte
// count with the terminator, so "abc" gives 4 * 2 = 8 and 0x80000008. A null string is 0x7FFFFFFF
// alone, which keeps it apart from an empty one.
TEST(WStr, WriteToFileBytes) {
  struct Case {
    const char16_t* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {u"abc", {0x08, 0x00, 0x00, 0x80, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00, 0x00, 0x00}},
      {u"", {0x02, 0x00, 0x00, 0x80, 0x00, 0x00}},
      {nullptr, {0xFF, 0xFF, 0xFF, 0x7F}},
      {u"あ", {0x04, 0x00, 0x00, 0x80, 0x42, 0x30, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    FILE* f = tmpfile();
    ASSERT_TRUE(WStr_WriteToFile(c.text, f));
    EXPECT_EQ(FileBytes(f), c.bytes) << WstrU8(c.text);
    // And back.
    rewind(f);
    bool ok = false;
    WPtr back(WStr_ReadFromFile(f, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(WstrStr(back.get()), WstrStr(c.text));
    EXPECT_EQ(ftell(f), static_cast<long>(c.bytes.size()));
    fclose(f);
  }
}

// With the top bit clear the text is code page 932, and the count is again in bytes: "ansi" ends
// at 4 + 4 = 8 and leaves the 0xEE behind it unread. A count that is zero, odd for UTF-16, longer
// than the data or not ending on a terminator is refused.
TEST(WStr, ReadFromFileForms) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    const char16_t* text;  // null: the null string or a failure
    long endsAt;           // file position afterwards (successes)
  } cases[] = {
      {"ansi", {0x04, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x00, 0xEE}, true, u"abc", 8},
      {"ansi cp932", {0x03, 0x00, 0x00, 0x00, 0x83, 0x54, 0x00}, true, u"サ", 7},
      {"null sign", {0xFF, 0xFF, 0xFF, 0x7F, 0x61, 0x00}, true, nullptr, 4},
      {"two strings, first", {0x04, 0x00, 0x00, 0x80, 'x', 0, 0, 0, 0x02, 0, 0, 0x80, 0, 0}, true, u"x", 8},
      {"no count", {0x04, 0x00}, false, nullptr, 0},
      {"truncated utf16", {0x08, 0x00, 0x00, 0x80, 0x61, 0x00, 0x62, 0x00}, false, nullptr, 0},
      {"truncated ansi", {0x10, 0x00, 0x00, 0x00, 'a', 'b'}, false, nullptr, 0},
      {"huge count", {0xFE, 0xFF, 0xFF, 0xFF, 0x61, 0x00, 0x00, 0x00}, false, nullptr, 0},
      {"unterminated utf16", {0x04, 0x00, 0x00, 0x80, 0x61, 0x00, 0x62, 0x00}, false, nullptr, 0},
      {"unterminated ansi", {0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c'}, false, nullptr, 0},
      {"odd utf16 length", {0x03, 0x00, 0x00, 0x80, 0x61, 0x00, 0x00}, false, nullptr, 0},
      {"zero utf16 length", {0x00, 0x00, 0x00, 0x80}, false, nullptr, 0},
      {"zero ansi length", {0x00, 0x00, 0x00, 0x00}, false, nullptr, 0},
      {"bad cp932", {0x03, 0x00, 0x00, 0x00, 0x83, 0xFF, 0x00}, false, nullptr, 0},
  };
  for (const Case& c : cases) {
    FILE* f = FileWith(c.bytes);
    // Starts as the opposite of the expected result, so the call has to set it either way.
    bool ok = !c.ok;
    WPtr s(WStr_ReadFromFile(f, &ok));
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(WstrStr(s.get()), WstrStr(c.text)) << c.what;
    if (c.ok) { EXPECT_EQ(ftell(f), c.endsAt) << c.what; }
    fclose(f);
  }
}

// On a pipe the bytes left are unknown: a damaged count must end in a short read, not in an
// allocation of the whole count.
TEST(WStr, ReadFromPipeStopsAtTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const uint8_t bytes[] = {0xFE, 0xFF, 0xFF, 0xFF, 0x61, 0x00, 0x62, 0x00};
  ASSERT_EQ(write(fds[1], bytes, sizeof bytes), static_cast<ssize_t>(sizeof bytes));
  // With the write end still open, the reader would wait for more bytes instead of meeting the
  // end.
  close(fds[1]);
  FILE* f = fdopen(fds[0], "rb");
  bool ok = true;
  EXPECT_EQ(WStr_ReadFromFile(f, &ok), nullptr);
  EXPECT_FALSE(ok);
  fclose(f);
}

// Leading spaces are skipped, also after a minus, but a leading tab or plus gives 0, and there is
// no exponent, so "1e5" reads as 1. The comparison is exact: 16777217 lies between two floats and
// takes the even one, 16777216.
TEST(WStr, ToFloat) {
  struct Case {
    const char16_t* text;
    float value;
  } cases[] = {
      {u"  - 12.5", -12.5f}, {u"+3", 0.0f},      {u"12", 12.0f},  {u"3.25xyz", 3.25f},
      {u".5", 0.5f},         {u"7.", 7.0f},      {u"1e5", 1.0f},  {u"abc", 0.0f},
      {u"", 0.0f},           {u"-", 0.0f},       {u"\t5", 0.0f},  {u"0.1", 0.1f},
      {u"16777217", 16777216.0f}, {u"0.30000001192092896", 0.3f},
      {u"1000000000000000000000000000000000000000000", HUGE_VALF},
      {u"0.000000000000000000000000000000000000000000000000001", 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(WStr_ToFloat(c.text), c.value) << WstrU8(c.text);
  EXPECT_EQ(WStr_ToFloat(nullptr), 0.0f);
}

TEST(WStr, CopyBoundedCutsAndTerminates) {
  struct Case {
    const char16_t* text;
    int size;
    std::u16string want;
  } cases[] = {{u"abc", 4, u"abc"}, {u"abcd", 4, u"abc"}, {u"abc", 1, u""}, {nullptr, 4, u""}};
  for (const Case& c : cases) {
    // The size counts the terminator, so 4 leaves room for three characters. The buffer is filled
    // with 'x' so that a terminator that wasn't written would show.
    char16_t out[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', 0};
    WStr_CopyBounded(out, c.size, c.text);
    EXPECT_EQ(std::u16string(out), c.want) << c.size;
  }
  WStr_CopyBounded(nullptr, 4, u"abc");  // nothing to write into
  char16_t untouched[2] = {u'y', 0};
  WStr_CopyBounded(untouched, 0, u"abc");
  EXPECT_EQ(untouched[0], u'y');
}

}  // namespace
