// The message log: the ring of 32, what is not logged, the saved record (and how a damaged one
// is refused), and measuring for the backlog with its line rectangles and cache.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adv/message/message_log.h"
#include "adv/message/text_state.h"
#include "message_fixture.h"
#include "platform/text.h"
#include "resource/font_list.h"
#include "resource/rich_string.h"

namespace {

// Drives the message log through its free functions: texts are loaded as a program, committed one
// at a time and read back by index, with 0 the oldest entry. The current message, the ring and the
// font settings are state shared by these calls, so commit() sets the name, begins the message and
// only then commits it. Saves and loads use memory streams, which lets a record be held as a
// string, altered and offered again.
class MessageLogTest : public MessageTest {
protected:
  // Commits message n of the loaded program with that speaker.
  static void commit(int n, const char16_t* name = u"") {
    MessageLog_setCurrentName(name);
    MessageLog_begin(n);
    MessageLog_commit();
  }
  static std::u16string text(int i) { return MessageLog_getText(i); }
  static std::string saved() {
    StreamIO* stream = memoryStream();
    EXPECT_EQ(MessageLog_saveCurrent(stream), 1);
    std::string bytes = streamBytes(stream);
    StreamIO_Close(stream);
    return bytes;
  }
  static int load(const std::string& bytes) {
    StreamIO* stream = memoryStream(bytes);
    int result = MessageLog_loadCurrent(stream);
    StreamIO_Close(stream);
    return result;
  }
};

std::u16string numbered(int k) { return u"m" + Text_FromUtf8(std::to_string(k)); }

TEST_F(MessageLogTest, The33rdCommitDropsTheOldest) {
  std::vector<std::u16string> texts;
  // 33 texts are one more than the ring holds, so the last commit pushes out m0 and the rest move
  // down by one: m1 answers at index 0 and m32 at 31.
  for (int k = 0; k < 33; k++) texts.push_back(numbered(k));
  loadMessages(texts);
  for (int k = 0; k < 32; k++) commit(k);
  EXPECT_EQ(MessageLog_count(), 32);
  EXPECT_EQ(text(0), u"m0");
  EXPECT_EQ(text(31), u"m31");
  commit(32);
  EXPECT_EQ(MessageLog_count(), 32);
  EXPECT_EQ(text(0), u"m1");
  EXPECT_EQ(text(31), u"m32");
  EXPECT_EQ(MessageLog_getName(40), std::u16string());
}

TEST_F(MessageLogTest, ANameWithoutTextIsNotLoggedAndTheCommitClearsTheCurrentMessage) {
  loadMessages({u"", u"hello"});
  TextState_setFontSize(26);
  TextState_setFontPosition(4);
  MessageLog_setCurrentVoice(u"hanako_001");
  commit(0, u"Hanako");
  EXPECT_EQ(MessageLog_count(), 0);
  commit(1, u"Hanako");
  ASSERT_EQ(MessageLog_count(), 1);
  EXPECT_EQ(std::u16string(MessageLog_getName(0)), u"Hanako");
  EXPECT_EQ(MessageLog_getFontSize(0), 26);
  EXPECT_EQ(MessageLog_getFontPosition(0), 4);
  EXPECT_EQ(std::u16string(MessageLog_getCurrentName()), u"");
  EXPECT_EQ(std::u16string(MessageLog_getCurrentText()), u"");
  EXPECT_EQ(std::u16string(MessageLog_getCurrentVoice()), u"");
  EXPECT_EQ(MessageLog_getSegment(), -1);
}

TEST_F(MessageLogTest, AFiveEntrySaveComesBackInOrderWithTheCurrentMessage) {
  loadMessages({u"a", u"b", u"c", u"d", u"e", u"current"});
  for (int k = 0; k < 5; k++) commit(k, k == 2 ? u"Taro" : u"");
  MessageLog_setCurrentName(u"Hanako");
  MessageLog_setCurrentVoice(u"hanako_001");
  TextState_setFontSize(30);
  // Message 5 is begun but not committed, so the record has to carry it as the current message,
  // apart from the five ring entries.
  MessageLog_begin(5);
  // Takes the segment to 0, which differs from the -1 a commit leaves, so the value read back
  // shows that it was stored.
  MessageLog_nextSegment();
  std::string bytes = saved();

  MessageLog_reset();
  TextState_setFontSize(12);
  ASSERT_EQ(load(bytes), 1);
  ASSERT_EQ(MessageLog_count(), 5);
  for (int k = 0; k < 5; k++) EXPECT_EQ(text(k), std::u16string(1, char16_t(u'a' + k)));
  EXPECT_EQ(std::u16string(MessageLog_getName(2)), u"Taro");
  EXPECT_EQ(std::u16string(MessageLog_getCurrentName()), u"Hanako");
  EXPECT_EQ(std::u16string(MessageLog_getCurrentText()), u"current");
  EXPECT_EQ(std::u16string(MessageLog_getCurrentVoice()), u"hanako_001");
  EXPECT_EQ(MessageLog_getSegment(), 0);
  EXPECT_EQ(TextState_getFontSize(), 30);
}

// A record with no current message: empty name and text, no voice, four words, then the ring.
std::string recordWith(const std::vector<const MessageLogEntry*>& entries) {
  // Two zero byte counts stand for the empty name and text. The record is put together by hand
  // because a commit would not log the empty text that the loading test needs.
  std::string bytes(4 + 4, '\0');
  // Little-endian 0x80000002, whose low part counts the 2 bytes after it: the UTF-16 terminator of
  // an empty string.
  const char voice[6] = {2, 0, 0, char(0x80), 0, 0};
  bytes.append(voice, 6);
  bytes.append(16, '\0');
  uint32_t count = uint32_t(entries.size());
  bytes.append(reinterpret_cast<const char*>(&count), 4);
  for (const MessageLogEntry* entry : entries) {
    StreamIO* stream = MessageTest::memoryStream();
    MessageLog_writeEntry(entry, stream);
    bytes += MessageTest::streamBytes(stream);
    StreamIO_Close(stream);
  }
  return bytes;
}

// The record counts three entries, but the one with only a name is skipped while reading, so the
// load succeeds with two and b moves up to index 1.
TEST_F(MessageLogTest, LoadingDropsEmptyTexts) {
  MessageLogEntry a, empty, b;
  a.text = u"a";
  empty.name = u"only a name";
  b.text = u"b";
  ASSERT_EQ(load(recordWith({&a, &empty, &b})), 1);
  ASSERT_EQ(MessageLog_count(), 2);
  EXPECT_EQ(text(0), u"a");
  EXPECT_EQ(text(1), u"b");
}

TEST_F(MessageLogTest, DamagedRecordsAreRefusedAndTheLogStays) {
  loadMessages({u"kept", u"other"});
  commit(0);
  std::string bytes = saved();
  // Committing after the save makes the log differ from the record, which holds one entry: a count
  // still at 2 shows that a refused load replaced nothing.
  commit(1);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string oddBlob = bytes;
  oddBlob[0] = 3;  // the name blob's byte count made odd
  std::string hugeCount = bytes;
  // The ring count sits after the two empty blobs, the empty voice string and four words.
  const size_t ringAt = 4 + 4 + 6 + 16;
  uint32_t one = 0;
  std::memcpy(&one, bytes.data() + ringAt, 4);
  // Guards the offset 4 + 4 + 6 + 16 = 30. The save held one entry, so another value here means
  // the layout has moved and the patch below would hit the wrong bytes.
  ASSERT_EQ(one, 1u);
  uint32_t big = 0x7FFFFFFF;
  std::memcpy(hugeCount.data() + ringAt, &big, 4);
  const Case cases[] = {
      {"short", bytes.substr(0, bytes.size() - 3)},
      {"odd blob", oddBlob},
      {"count beyond the bytes", hugeCount},
      {"empty", std::string()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load(c.bytes), 0) << c.what;
    EXPECT_EQ(MessageLog_count(), 2) << c.what;
  }
  EXPECT_TRUE(logged(u"MessageLog_loadCurrent: damaged record"));
}

class MessageLogMeasureTest : public MessageLogTest {
protected:
  void SetUp() override {
    MessageLogTest::SetUp();
    useDefaultFont();
  }
};

// Segments are the paragraphs between line breaks; at this width the second one wraps into
// three lines.
TEST_F(MessageLogMeasureTest, SegmentOneOfAThreeLineTextGivesThreeLineRectangles) {
  // The doubled backslash puts a backslash and an n into the text, which count as a line break.
  // Segment 0 is "first", 1 the long line and 2 "last".
  loadMessages({u"first\\nabc def ghi jkl mno pqr\\nlast"});
  commit(0);
  RECT r{};
  MessageLog_measure(140, 0, 1, &r);
  ASSERT_EQ(MessageLog_getLineRectCount(), 3);
  RECT lines[3];
  for (int k = 1; k <= 3; k++) MessageLog_getLineRect(k, &lines[k - 1]);
  EXPECT_LE(lines[0].bottom, lines[1].top);
  EXPECT_LE(lines[1].bottom, lines[2].top);
  EXPECT_EQ(lines[0].left, 0);
  EXPECT_GT(lines[0].right, lines[2].right);  // the last line holds the rest
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 140);
  EXPECT_EQ(r.top, lines[0].top);
  EXPECT_EQ(r.bottom, lines[2].bottom);

  // Measuring another segment replaces the line rectangles of the previous one: "last" fits on one
  // line, so the count falls from 3 to 1.
  MessageLog_measure(140, 0, 2, &r);
  EXPECT_EQ(MessageLog_getLineRectCount(), 1);
}

TEST_F(MessageLogMeasureTest, TheWholeTextIsLaidOutOnceAndItsHeightKept) {
  loadMessages({u"one\\ntwo"});
  commit(0);
  RECT first{};
  MessageLog_measure(500, 0, -1, &first);
  EXPECT_GT(first.bottom - first.top, 0);
  // A rectangle planted in the cache is what the second measure answers: no new layout.
  RECT planted{0, 0, 500, 1234};
  // Stored under entry 0 and segment -1, the whole text, to match the measure calls; two short
  // lines would not come out 1234 high.
  TextRectCache_Store(0, -1, &planted, 1);
  RECT second{};
  MessageLog_measure(500, 0, -1, &second);
  EXPECT_EQ(second.bottom, 1234);
  EXPECT_EQ(MessageLog_measureHeight(500, 0, -1), 1234);
  TextRectCache_Clear();
  EXPECT_EQ(MessageLog_measureHeight(500, 0, -1), 1234);  // kept in the entry
}

}  // namespace

