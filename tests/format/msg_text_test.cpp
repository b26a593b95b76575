/*
 * Checks the functions that measure, split, expand, save and validate message texts, and the
 * line-breaking lookups for Japanese punctuation. A message is a run of UTF-16 units in which
 * small values are control codes, and some codes carry operands that may be zero. A zero therefore
 * ends the text only outside such operands, so the tests build texts from unit lists and compare
 * them by full length.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "format/bin_io.h"
#include "format/msg_text.h"

namespace {

using U = std::u16string;
// Keeps embedded zeros, which a conversion from a plain pointer would stop at. Each list has to
// spell out its own final zero.
U S(std::initializer_list<char16_t> units) { return U(units); }

TEST(MsgText, LengthsAndSegments) {
  struct Case {
    U text;
    // bytes leaves out the final zero. The first row has 9 units, so 8 * 2 = 16, and only a, b and
    // c are visible.
    int visible, bytes;
    // Pairs of first and limit, counted in visible characters with the limit excluded. A stretch
    // holding only the wide space 0x3000 gives no segment but still takes up a position, hence {0,
    // 1} and {2, 3} in the fourth row.
    std::vector<std::pair<int, int>> segments;
  };
  Case cases[] = {
      {S({'a', 1, 255, 0, 0, 'b', 10, 'c', 0}), 3, 16, {{0, 2}, {2, 3}}},
      {S({7, 1, u'漢', u'字', 10, u'か', u'ん', u'じ', 0, 0}), 5, 18, {{0, 5}}},
      {S({10, 0x3000, 10, 0}), 1, 6, {}},
      {S({'a', 10, 0x3000, 10, 'b', 0}), 3, 10, {{0, 1}, {2, 3}}},
      {S({'a', 7, 4, 'b', 7, 10, 'c', 0}), 3, 14, {{0, 2}, {2, 3}}},  // 7,10 acts as 10
      {S({6, 3, 'x', 3, 20, 'y', 4, 0}), 3, 14, {{0, 3}}},
      {S({'a', 7, 8, 'v', 0, 'b', 7, 9, 0}), 2, 16, {{0, 1}, {1, 2}}},  // voice start ends a segment
      {S({0}), 0, 0, {}},
  };
  for (const auto& c : cases) {
    const char16_t* t = c.text.c_str();
    EXPECT_EQ(MsgText_VisibleLength(t), c.visible);
    EXPECT_EQ(MsgText_ByteLength(t), c.bytes);
    EXPECT_TRUE(MsgText_Validate(t, c.text.size()));
    ASSERT_EQ(MsgText_SegmentCount(t), int(c.segments.size()));
    for (size_t i = 0; i < c.segments.size(); i++) {
      int f, l;
      EXPECT_EQ(MsgText_SegmentRange(t, int(i), &f, &l), 1);
      EXPECT_EQ(std::make_pair(f, l), c.segments[i]);
    }
    int f, l;
    // Asking for one segment past the last must set the limit to -1.
    MsgText_SegmentRange(t, int(c.segments.size()), &f, &l);
    EXPECT_EQ(l, -1);
  }
}

TEST(MsgText, VoicesAndMarks) {
  U v = S({7, 8, 'x', 'y', 'z', 0, 'a', 'b', 7, 9, 0});
  EXPECT_EQ(MsgText_VoiceCount(v.c_str()), 1);
  int f, l;
  // The result is the unit index of the voice name, here 2, just after the codes 7 and 8. The span
  // itself counts visible characters.
  EXPECT_EQ(MsgText_VoiceSpan(v.c_str(), 0, &f, &l), 2);
  EXPECT_EQ(std::make_pair(f, l), std::make_pair(0, 2));
  EXPECT_EQ(MsgText_VoiceSpan(v.c_str(), 1, &f, &l), -1);
  EXPECT_EQ(std::make_pair(f, l), std::make_pair(-1, -1));
  EXPECT_EQ(MsgText_VoiceOfSegment(v.c_str(), 0), 2);
  U open = S({'q', 7, 8, 'n', 0, 'a', 0});  // a span that never ends
  // VoiceSpan still finds an unclosed voice, with -1 as its end, but it isn't counted and no
  // segment belongs to it.
  EXPECT_EQ(MsgText_VoiceSpan(open.c_str(), 0, &f, &l), 3);
  EXPECT_EQ(std::make_pair(f, l), std::make_pair(1, -1));
  EXPECT_EQ(MsgText_VoiceCount(open.c_str()), 0);
  EXPECT_EQ(MsgText_VoiceOfSegment(open.c_str(), 0), -1);

  U m = S({'a', 'b', 7, 6, 'c', 0});
  EXPECT_EQ(MsgText_MarkPosition(m.c_str(), 0), 2);
  EXPECT_EQ(MsgText_MarkPosition(m.c_str(), 5), 2);  // fewer marks: the last one
  EXPECT_EQ(MsgText_MarkPosition(u"abc", 0), 0);
  int count;
  // Stops just after the mark, at unit 4, with a and b counted. The next call starts there and
  // ends at 6, one past the final zero; starting on that zero moves nowhere.
  EXPECT_EQ(MsgText_NextStop(m.c_str(), 0, &count), 4);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(MsgText_NextStop(m.c_str(), 4, &count), 6);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(MsgText_NextStop(m.c_str(), 5, &count), 5);
  EXPECT_EQ(count, 0);
}

TEST(MsgText, InlineTagsAndRubyInRevealStops) {
  U tagFirst = S({7, '<', 'w', 0, 'a', 0});
  int count;
  EXPECT_EQ(MsgText_NextStop(tagFirst.c_str(), 0, &count), 6);
  EXPECT_EQ(count, 1);
  U tagAfter = S({'a', 7, '<', 'w', 0, 'b', 0});
  EXPECT_EQ(MsgText_NextStop(tagAfter.c_str(), 0, &count), 1);
  EXPECT_EQ(count, 1);
  // A tag is a stop only after something visible. Starting on the tag must pass over it, or a
  // caller feeding each result back in would never get further.
  EXPECT_EQ(MsgText_NextStop(tagAfter.c_str(), 1, &count), 7);
  EXPECT_EQ(count, 1);
  U ruby = S({7, 1, 'A', 'B', 10, 'a', 6, 3, 0, 7, 6, 0});
  // The separator 10 and the zero that closes the group are no stops; the stop is the mark 7, 6,
  // which ends at unit 11.
  EXPECT_EQ(MsgText_NextStop(ruby.c_str(), 0, &count), 11);
  EXPECT_EQ(count, 4);
}

TEST(MsgText, ExpandAndNormalize) {
  U src = S({'a', 7, 12, 'n', 0, 7, 4, 'b', 0});
  // With a null output the function only measures, and the count includes the final zero.
  EXPECT_EQ(MsgText_Normalize(nullptr, src.c_str()), 3);
  char16_t out[32];
  EXPECT_EQ(MsgText_Normalize(out, src.c_str()), 3);
  EXPECT_EQ(U(out, 3), S({'a', 'b', 0}));
  auto subst = [](const char16_t*) -> const char16_t* { return u"XY"; };
  EXPECT_EQ(MsgText_Expand(nullptr, src.c_str(), subst), 7);
  EXPECT_EQ(MsgText_Expand(out, src.c_str(), subst), 7);
  EXPECT_EQ(U(out, 7), S({'a', 'X', 'Y', 7, 4, 'b', 0}));
  // Without a callback the placeholder vanishes, leaving a, 7, 4, b and the zero.
  EXPECT_EQ(MsgText_Expand(out, src.c_str(), nullptr), 5);
  // Full of zeros that belong to groups or to the operands of code 1. A copy that stopped at the
  // first zero would end after r.
  U groups = S({7, 1, 'k', 10, 'r', 0, 7, 7, 't', 0, 's', 0, 1, 0, 0, 0, 0});
  EXPECT_EQ(MsgText_Expand(out, groups.c_str(), nullptr), int(groups.size()));
  EXPECT_EQ(U(out, groups.size()), groups);
  char16_t* dup = WStr_DupLocked(groups.c_str());
  EXPECT_EQ(U(dup, groups.size()), groups);
  free(dup);
  EXPECT_EQ(WStr_DupLocked(nullptr), nullptr);
}

TEST(MsgText, SavedForm) {
  MemBinSink sink;
  MsgText_Write(u"", &sink);
  EXPECT_EQ(sink.bytes, std::string("\x02\x00\x00\x00\x00\x00", 6));
  MemBinSink nul;
  MsgText_Write(nullptr, &nul);
  // Null is saved as a bare count of 0, unlike the empty text with its 2 bytes. Reading it back
  // gives an empty string, so the difference is lost.
  EXPECT_EQ(nul.bytes, std::string(4, '\0'));
  MemBinSource empty(nul.bytes);
  char16_t* e = Stream_ReadBlob(&empty);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e[0], 0);
  free(e);

  U text = S({'a', 1, 0, 0, 0, 7, 1, 'k', 10, 'r', 0, 'b', 0});
  MemBinSink s2;
  MsgText_Write(text.c_str(), &s2);
  MemBinSource src(s2.bytes);
  char16_t* back = Stream_ReadBlob(&src);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(U(back, text.size()), text);
  free(back);

  // Some literals are split before a letter because a, b and c are hex digits and would otherwise
  // join the escape.
  struct { std::string bytes; } bad[] = {
      {std::string("\x03\x00\x00\x00" "abc", 7)},                    // odd length
      {std::string("\x04\x00\x00\x00" "a\x00", 6)},                  // shorter than its count
      {std::string("\x04\x00\x00\x00" "a\x00" "b\x00", 8)},          // no terminator
      {std::string("\x04\x00\x00\x00\x01\x00\x00\x00", 8)},          // colour operands run out
      {std::string("\x06\x00\x00\x00\x07\x00\x01\x00\x00\x00", 10)},  // ruby group without the outer zero
      {std::string("\xfe\xff\xff\xff", 4)},                          // huge count
  };
  for (const auto& b : bad) {
    MemBinSource s(b.bytes);
    EXPECT_EQ(Stream_ReadBlob(&s), nullptr);
  }
  // Deeply nested groups are refused.
  U deep;
  // The 1001 zeros give one to each group and one to the text, so the refusal isn't for lack of
  // zeros.
  for (int i = 0; i < 1000; i++) deep += S({7, 1});
  deep += U(1001, u'\0');
  EXPECT_FALSE(MsgText_Validate(deep.c_str(), deep.size()));
}

TEST(Kinsoku, Lookups) {
  for (char16_t c : U(u"」ッ、。）ー!?")) EXPECT_EQ(Kinsoku_mayStartLine(c), 0) << int(c);
  for (char16_t c : U(u"「（$\\【")) EXPECT_EQ(Kinsoku_mayEndLine(c), 0) << int(c);
  EXPECT_EQ(Kinsoku_mayEndLine(u'」'), 1);
  EXPECT_EQ(Kinsoku_mayStartLine(u'「'), 1);
  for (char16_t c : U(u"A漢あ ")) {
    EXPECT_EQ(Kinsoku_mayStartLine(c), 1);
    EXPECT_EQ(Kinsoku_mayEndLine(c), 1);
    EXPECT_EQ(Kinsoku_find(c), -1);
  }
  int found = 0;
  // The counter is an int because a char16_t would wrap to 0 and never reach 0x10000. The total
  // changes whenever a character is added to the tables or removed.
  for (int u = 1; u < 0x10000; u++) found += Kinsoku_find(char16_t(u)) >= 0;
  EXPECT_EQ(found, 104);
}

}  // namespace
