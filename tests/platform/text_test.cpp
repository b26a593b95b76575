/*
 * Checks the conversions between UTF-16 and CP932, UTF-8 or narrow text, then the caseless UTF-16
 * comparisons. CP932 conversion reports failure through its return value, while UTF-8 conversion
 * replaces malformed input with U+FFFD. The tests share no state.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

TEST(Text, Cp932RoundTrip) {
  const std::string bytes = "\x83\x54\x83\x93\x83\x76\x83\x8B";
  std::u16string wide;
  ASSERT_TRUE(Text_FromCp932(bytes, &wide));
  EXPECT_EQ(wide, u"サンプル");
  std::string back;
  ASSERT_TRUE(Text_ToCp932(wide, &back));
  EXPECT_EQ(back, bytes);
  // ASCII, half-width katakana and the CP932 extensions (NEC row 13, IBM kanji).
  const std::u16string mixed = u"abc ｱｲｳ ①髙";
  // Both strings still hold the earlier text, so the final equality also needs each call to
  // replace its output rather than append.
  ASSERT_TRUE(Text_ToCp932(mixed, &back));
  ASSERT_TRUE(Text_FromCp932(back, &wide));
  EXPECT_EQ(wide, mixed);
}

TEST(Text, Cp932InvalidFails) {
  struct Case {
    std::string bytes;
    std::u16string prefix;
  } cases[] = {
      {"ab\x83", u"ab"},       // lead byte without trail
      {"a\x83\x20z", u"a"},     // lead byte with an invalid trail
      {"\xA0", u""},            // unused single byte
  };
  for (const Case& c : cases) {
    std::u16string out;
    EXPECT_FALSE(Text_FromCp932(c.bytes, &out));
    // Text decoded before the bad byte stays in the output, and nothing after it is added: the z
    // of the second case is absent.
    EXPECT_EQ(out, c.prefix);
  }
  std::string narrow;
  EXPECT_FALSE(Text_ToCp932(u"a\U0001F600", &narrow));  // no CP932 form
  EXPECT_FALSE(Text_ToCp932(u"한", &narrow));
}

TEST(Text, Utf8) {
  EXPECT_EQ(Text_FromUtf8("a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80"), u"aéあ\U0001F600");
  EXPECT_EQ(Text_ToUtf8(u"aéあ\U0001F600"), "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80");
  // Malformed: stray continuation, overlong, encoded surrogate, truncated sequence.
  EXPECT_EQ(Text_FromUtf8("\x80x\xC0\xAFy\xED\xA0\x80z\xE3\x81"), u"\uFFFDx\uFFFD\uFFFDy\uFFFD\uFFFD\uFFFDz\uFFFD");
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  // The literal is split because b is a hex digit and would extend the \xBD escape.
  EXPECT_EQ(Text_ToUtf8(lone), "a\xEF\xBF\xBD" "b");
  EXPECT_TRUE(Text_IsUtf8("日本"));
  EXPECT_FALSE(Text_IsUtf8("\x83\x54"));
  // These bytes are not valid UTF-8, so they are read as CP932; the next input is valid and stays
  // UTF-8.
  EXPECT_EQ(Text_FromNarrow("\x83\x54\x83\x93"), u"サン");
  EXPECT_EQ(Text_FromNarrow("サン"), u"サン");
}

TEST(Text, CaseFolding) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool equal;
  } cases[] = {
      {u"Data\\System", u"dATA\\sYSTEM", true},
      {u"ÀÉÎ", u"àéî", true},
      {u"ΣΑΣ", u"σας", true},        // final sigma folds to sigma
      {u"ＡＢＣ", u"ａｂｃ", true},  // full-width letters
      {u"Привет", u"пРИВЕТ", true},
      {u"ß", u"ss", false},          // simple folding only
      {u"abc", u"abd", false},
      {u"ab", u"abc", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(U16_IEquals(c.a, c.b), c.equal) << Text_ToUtf8(c.a);
    EXPECT_EQ(U16_ICmp(c.a, c.b) == 0, c.equal) << Text_ToUtf8(c.a);
  }
  EXPECT_EQ(U16_Upper(u'ä'), u'Ä');
  EXPECT_EQ(U16_Upper(u'ｚ'), u'Ｚ');
  EXPECT_EQ(U16_Fold(u'İ'), u'İ');  // no simple folding
  // Unfolded, 'a' (0x61) would sort after 'B' (0x42).
  EXPECT_LT(U16_ICmp(u"apple", u"BANANA"), 0);
  // The limit of 3 stops before x and y, which differ.
  EXPECT_EQ(U16_NICmp(u"ABCx", u"abcy", 3), 0);
  // Null sorts before the empty string.
  EXPECT_LT(U16_Cmp(nullptr, u""), 0);
  EXPECT_EQ(U16_Len(nullptr), 0u);
}
