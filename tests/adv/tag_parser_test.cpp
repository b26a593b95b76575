// The tag grammar, its limits and the word splitter.
#include <gtest/gtest.h>

#include <string>

#include "adv/tag/tag_parser.h"
#include "common/log_capture.h"
#include "format/xml.h"
#include "platform/text.h"

namespace {

// The node written back ("<name a='v'>"), or "null".
std::string Parsed(const std::u16string& text) {
  // A failed parse reaches XmlNode_delete as null, so this helper relies on the delete accepting
  // it. The written form is converted into a string of its own before the node goes.
  XmlNode* node = TagParser_parse(text.c_str());
  std::string shown = node ? Text_ToUtf8(TagParser_write(node)) : "null";
  XmlNode_delete(node);
  return shown;
}

struct ParseCase {
  const char16_t* text;
  const char* node;
};

TEST(TagParser, ParsesTagsAsTheScenarioWritesThem) {
  // Expected texts are the normalised form, not the input: blanks around the slash and a trailing
  // slash are gone, and values come back in single quotes unless they contain one, as in "it's".
  // Whatever follows the first closing bracket is ignored. A line break is kept inside a quoted
  // value but fails the parse between attributes.
  const ParseCase cases[] = {
      {u"<layerclear parent='back'>", "<layerclear parent='back'>"},
      {u"</imgblk>", "</imgblk>"},
      {u"<  / imgblk >", "</imgblk>"},
      {u"<cg src='bg'/>", "<cg src='bg'>"},
      {u"<cg src='bg' / >", "<cg src='bg'>"},
      {u"  \t<cg src=\"bg\">", "<cg src='bg'>"},
      {u"<a v=\"it's\">", "<a v=\"it's\">"},
      {u"<a v='say \"hi\"'>", "<a v='say \"hi\"'>"},
      {u"<a v='x'> and then <b>", "<a v='x'>"},
      {u"<a v='line\nbreak'>", "<a v='line\nbreak'>"},
      {u"<a-b:c_d e-f:g_h='1'>", "<a-b:c_d e-f:g_h='1'>"},
      {u"<立ち絵 名前='花子'>", "<立ち絵 名前='花子'>"},
      {u"<LAYER ID='X'>", "<LAYER ID='X'>"},
      {u"<a v=''>", "<a v=''>"},
      // Failures.
      {u"<a v=x>", "null"},
      {u"<a v>", "null"},
      {u"<a v=>", "null"},
      {u"<a v='x'", "null"},
      {u"<a v='x", "null"},
      {u"a v='x'>", "null"},
      {u"", "null"},
      {u"<a\nv='x'>", "null"},
      {u"<a v='x'\nw='y'>", "null"},
      {u"<_a>", "null"},
      {u"<1a>", "null"},
      {u"<a _v='1'>", "null"},
      {u"<a / x>", "null"},
      {u"<>", "null"},
      {u"</>", "null"},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(Parsed(c.text), c.node) << Text_ToUtf8(c.text);
  // Null goes straight to the parser, since Parsed takes a std::u16string, which cannot be built
  // from a null pointer.
  EXPECT_EQ(TagParser_parse(nullptr), nullptr);
}

TEST(TagParser, ClosingTagKeepsItsAttributes) {
  EXPECT_EQ(Parsed(u"</textspeed time='0.1'>"), "</textspeed time='0.1'>");
}

TEST(TagParser, DuplicateAttributesStayInOrder) {
  XmlNode* node = TagParser_parse(u"<a x='1' y='2' x='3'>");
  ASSERT_NE(node, nullptr);
  // Duplicates are neither merged nor rejected. Access by index still reaches the second x with
  // its 3, while a lookup by name stops at the first and gives 1.
  ASSERT_EQ(XmlNode_attrCount(node), 3);
  EXPECT_EQ(std::u16string(XmlNode_attrName(node, 2)), u"x");
  EXPECT_EQ(std::u16string(XmlNode_attrValue(node, 2)), u"3");
  EXPECT_EQ(std::u16string(XmlNode_getAttr(node, u"x")), u"1");
  XmlNode_delete(node);
}

// Names of 63 units, values of 255 and formatted tags of 511 fit; one more unit fails the parse
// whole (with a debug line), never a cut tag.
TEST(TagParser, LimitsFailTheParseRatherThanCutIt) {
  // Has to exist before the failing parses, because the check for "longer than" below reads what
  // they logged.
  LogCapture log;
  std::u16string name63(63, u'n'), name64(64, u'n');
  EXPECT_EQ(Parsed(u"<" + name63 + u">"), "<" + std::string(63, 'n') + ">");
  EXPECT_EQ(Parsed(u"<" + name64 + u">"), "null");
  // The slash of a closing tag does not count towards the 63 units of its name.
  EXPECT_EQ(Parsed(u"</" + name63 + u">"), "</" + std::string(63, 'n') + ">");
  EXPECT_EQ(Parsed(u"<a " + name64 + u"='1'>"), "null");
  std::u16string value255(255, u'v'), value256(256, u'v');
  EXPECT_EQ(Parsed(u"<a v='" + value255 + u"'>"), "<a v='" + std::string(255, 'v') + "'>");
  EXPECT_EQ(Parsed(u"<a v='" + value256 + u"'>"), "null");
  EXPECT_TRUE(log.contains(u"longer than"));

  // "<a v='1'" and ">" are 9 units around the blanks.
  std::u16string pad511(511 - 9, u' '), pad512(512 - 9, u' ');
  // The padding is blanks before the closing bracket, which the parser skips, so only the
  // formatted length is tested: 502 + 9 = 511 units here and 503 + 9 = 512 below. Name and value
  // stay far from their own limits.
  XmlNode* node = Tag_format(u"<a v='1'%s>", pad511.c_str());
  EXPECT_NE(node, nullptr) << "511 units fit";
  XmlNode_delete(node);
  EXPECT_EQ(Tag_format(u"<a v='1'%s>", pad512.c_str()), nullptr) << "512 units do not";
}

struct SplitCase {
  const char16_t* text;
  int result;
  const char* words[3];
};

TEST(TagParser, SplitterTakesOneToThreeWords) {
  // A failing split still hands out the words it took before the fault: "hanako-school" returns 0
  // with "hanako" in the first output. Unlike a tag name, a word may begin with an underscore; a
  // leading digit fails in both.
  const SplitCase cases[] = {
      {u"hanako", 1, {"hanako", "", ""}},
      {u" hanako  school ", 1, {"hanako", "school", ""}},
      {u"hanako school\tsmile", 1, {"hanako", "school", "smile"}},
      {u"a b c d", 0, {"a", "b", "c"}},
      {u"", 0, {"", "", ""}},
      {u"  \t ", 0, {"", "", ""}},
      {u"hanako-school", 0, {"hanako", "", ""}},
      {u"a b -", 0, {"a", "b", ""}},
      {u"_x y2", 1, {"_x", "y2", ""}},
      {u"花子 制服", 1, {"花子", "制服", ""}},
      {u"2a", 0, {"", "", ""}},
  };
  for (const SplitCase& c : cases) {
    char16_t w[3][TAG_WORD_UNITS];
    // The marker exposes an output the splitter leaves untouched, since unused words are expected
    // to come back as empty strings, also when the result is 0.
    for (auto& word : w) word[0] = u'?';
    EXPECT_EQ(TagParser_splitWordsW(c.text, w[0], w[1], w[2]), c.result) << Text_ToUtf8(c.text);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Text_ToUtf8(w[i]), c.words[i]) << Text_ToUtf8(c.text) << " word " << i;
  }
}

TEST(TagParser, SplitterSkipsNullOutputsButConsumesTheirWords) {
  char16_t third[TAG_WORD_UNITS];
  // TagParser_splitWords takes null for words the caller does not want; they still use up their
  // place, so "c" lands in the third output. TagParser_splitWordsW returns 0 for a null output,
  // even though "a" alone is a valid text.
  EXPECT_EQ(TagParser_splitWords(u"a b c", nullptr, nullptr, third), 1);
  EXPECT_EQ(std::u16string(third), u"c");
  char16_t first[TAG_WORD_UNITS];
  EXPECT_EQ(TagParser_splitWordsW(u"a", first, nullptr, third), 0);
}

TEST(TagParser, SplitterWordsOfMoreThan63UnitsFail) {
  char16_t w[3][TAG_WORD_UNITS];
  EXPECT_EQ(TagParser_splitWordsW(std::u16string(63, u'a').c_str(), w[0], w[1], w[2]), 1);
  EXPECT_EQ(TagParser_splitWordsW(std::u16string(64, u'a').c_str(), w[0], w[1], w[2]), 0);
}

TEST(TagParser, AttributeReaders) {
  XmlNode* node = TagParser_parse(u"<a t='TRUE' f='no' b=' ' time='1.5s' ms='250ms' bad='x'>");
  ASSERT_NE(node, nullptr);
  // Each default differs from the expected result, so a reader that merely returned its default
  // would fail. A blank value counts as missing for the bool.
  EXPECT_EQ(Tag_getBool(node, u"t", 0), 1);
  EXPECT_EQ(Tag_getBool(node, u"f", 1), 0);
  EXPECT_EQ(Tag_getBool(node, u"b", 7), 7);
  EXPECT_EQ(Tag_getBool(node, u"missing", 7), 7);
  EXPECT_FLOAT_EQ(Tag_getFloat(node, u"time", 9), 1.5f);
  // Times come back in seconds, so 250ms gives 0.25. A value that is no number gives 0, not the
  // default 9, which is kept for a missing attribute.
  EXPECT_FLOAT_EQ(Tag_getFloat(node, u"ms", 9), 0.25f);
  EXPECT_FLOAT_EQ(Tag_getFloat(node, u"bad", 9), 0.0f);
  EXPECT_FLOAT_EQ(Tag_getFloat(node, u"missing", 9), 9.0f);
  XmlNode_delete(node);
}

}  // namespace
