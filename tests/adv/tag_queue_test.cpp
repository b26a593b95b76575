// Tag submission: the supersede step, the delayed-tag queue on the engine clock, its saved form.
#include <algorithm>
#include <cstring>

#include "adv/stage/chara.h"
#include "adv/message/scene_root.h"
#include "adv_fixture.h"
#include "common/log_capture.h"
#include "common/sound_world.h"
#include "scene/screen_ids.h"
#include "shell/process.h"
#include "shell/shell_game.h"
#include "stream/stream_io.h"

namespace {

class TagQueueTest : public AdvTest {
protected:
  // The game screen 300 with the scene root under it, which the layer tags go to.
  void SetUp() override {
    // The order matters: the screen list has to exist before the screen is added to it, and the
    // scene root is created under that screen. The record is cleared last, so the tests see only
    // the calls they cause themselves.
    AdvTest::SetUp();
    System_initScreenList();
    FrameLayer* screen = Sprite3D_create(SCREEN_GAME, FrameLayer_getRoot());
    System_addScreen(SCREEN_GAME, u"ADV");
    ASSERT_NE(Cutin2_create(CUTIN2_ID, screen), nullptr);
    ASSERT_NE(Cutin2_get(), nullptr);
    rec.clear();
  }
  void TearDown() override {
    // Taken down in reverse, the screen list before the base fixture it was built on.
    System_freeScreenList();
    AdvTest::TearDown();
  }
  // The layer tags that reached their containers, in order (the containers log each tag).
  std::vector<std::string> Routed() const {
    // A recorded call reads "Layer_dispatchTag <layer id='a'>"; cutting after the first space
    // leaves the tag as the parser writes it, which the tests compare as text.
    std::vector<std::string> routed;
    for (const std::string& call : rec.only({"Layer_dispatchTag <"}))
      routed.push_back(call.substr(call.find(' ') + 1));
    return routed;
  }
  // Whether the tag reached its handler (an "se" tag's sound is in the mixer; a char tag
  // registers its character).
  bool Ran(const char16_t* text) const {
    // The text must parse, as the node is used without a null check.
    XmlNode* node = TagParser_parse(text);
    if (U16_IEquals(XmlNode_name(node), u"char")) {
      char16_t name[TAG_WORD_UNITS];
      // Characters are registered under the first word of src alone, so "hanako school" is looked
      // up as "hanako".
      TagParser_splitWords(XmlNode_getAttr(node, u"src"), name, nullptr, nullptr);
      XmlNode_delete(node);
      return Chara_findExisting(name) >= 0;
    }
    std::string written = u8(TagParser_write(node));
    // The leading backslash makes the whole file name match: "\bell.ogg" is not found at the end
    // of a path to "doorbell.ogg". Both strings are built here because the node is deleted before
    // they are used.
    std::string se = "\\" + u8(XmlNode_getAttr(node, u"src") ? XmlNode_getAttr(node, u"src") : u"") + ".ogg";
    bool isSe = U16_IEquals(XmlNode_name(node), u"se");
    XmlNode_delete(node);
    if (isSe) {
      std::vector<std::string> files = SoundWorld::files();
      return std::any_of(files.begin(), files.end(), [&](const std::string& f) { return f.ends_with(se); });
    }
    std::vector<std::string> routed = Routed();
    return std::find(routed.begin(), routed.end(), written) != routed.end();
  }
};

TEST_F(TagQueueTest, TagsWithoutAPositiveDelayRunAtOnce) {
  // Zero, negative, missing, empty and unreadable delays count as no delay: the tag is routed
  // inside the tag call, without a poll.
  for (const char16_t* text : {u"<layer id='a' delay='0'>", u"<layer id='a' delay='-1'>", u"<layer id='a'>",
                               u"<layer id='a' delay=''>", u"<layer id='a' delay='x'>"}) {
    rec.clear();
    EXPECT_EQ(tag(u"%s", text), 1);
    EXPECT_EQ(Routed().size(), 1u) << Text_ToUtf8(text);
    EXPECT_EQ(TagQueue_count(), 0);
  }
}

TEST_F(TagQueueTest, ADelayedTagRunsWhenItsTimeHasCome) {
  // 0.5 s is 500 ms. Nothing runs at 499, and the tag runs at exactly 500, so the due moment
  // itself counts. It arrives with its delay attribute still on it and is not queued again.
  tag(u"<layer id='a' delay='0.5' time='0'>");
  EXPECT_EQ(TagQueue_count(), 1);
  step(499);
  TagQueue_poll();
  EXPECT_TRUE(Routed().empty());
  step(1);
  TagQueue_poll();
  EXPECT_EQ(Routed(), (std::vector<std::string>{"<layer id='a' delay='0.5' time='0'>"}));
  EXPECT_EQ(TagQueue_count(), 0);
}

TEST_F(TagQueueTest, ALaterTagForTheSameLayerOrCharacterSupersedesAWaitingOne) {
  struct Case {
    const char16_t* first;
    const char16_t* later;
    bool firstRuns;
  };
  // Layer tags match on parent and id regardless of case, and without an id nothing is superseded.
  // Character tags match on the first word of src. A sestop cancels a waiting se, but a second se
  // does not. In the second row both tags are due at the poll and the layer was submitted first,
  // so it stays out only because the layerclear cancelled it on submission, before its own delay
  // ran out.
  const Case cases[] = {
      {u"<layer parent='back' id='bg' delay='2'>", u"<layer parent='BACK' id='BG'>", false},
      {u"<layer parent='back' id='bg' delay='2'>", u"<layerclear parent='back' id='bg' delay='1'>", false},
      {u"<layer parent='back' id='bg' delay='2'>", u"<layer parent='front' id='bg'>", true},
      {u"<layer parent='back' delay='2'>", u"<layer parent='back'>", true},
      {u"<char src='hanako school' delay='2'>", u"<charclear src='hanako'>", false},
      {u"<char src='hanako school' delay='2'>", u"<charclear src='taro'>", true},
      {u"<se src='bell' delay='2'>", u"<sestop>", false},
      {u"<layer parent='back' id='bg' delay='2'>", u"<sestop>", true},
      {u"<layerwait parent='back' id='bg' delay='2'>", u"<layerwait parent='back' id='bg'>", true},  // no key
      {u"<se src='bell' delay='2'>", u"<se src='rain'>", true},
  };
  SoundWorld sound(&clock);
  sound.ogg("data/se/bell.ogg", 60000);
  sound.ogg("data/se/rain.ogg", 60000);
  for (const Case& c : cases) {
    // Clears each place Ran looks at, along with the queue, so that no case passes or fails on
    // what an earlier one left behind.
    TagQueue_clear();
    Chara_clearAll();
    SoundWorld::silence();
    rec.clear();
    tag(u"%s", c.first);
    tag(u"%s", c.later);
    // 3000 ms is past the longest delay of 2 s, so a single poll settles the case. The first tag
    // still carries its delay in the text, which keeps Ran from mistaking the later one for it.
    step(3000);
    TagQueue_poll();
    EXPECT_EQ(Ran(c.first), c.firstRuns) << Text_ToUtf8(c.first) << " then " << Text_ToUtf8(c.later);
  }
}

TEST_F(TagQueueTest, TwoTagsDueOnOneFrameRunInSubmissionOrder) {
  tag(u"<layer id='late' delay='0.3'>");
  tag(u"<layer id='early' delay='0.2'>");
  // At 300 ms both are due, one of them since 200. The poll goes by submission, not by due time,
  // so "late" comes first.
  step(300);
  TagQueue_poll();
  EXPECT_EQ(Routed(), (std::vector<std::string>{"<layer id='late' delay='0.3'>", "<layer id='early' delay='0.2'>"}));
}

TEST_F(TagQueueTest, WaitsAcrossTheWrapOfTheMillisecondCounter) {
  // The counter starts at 0xFFFFFFF6, 10 ms before it wraps to 0, and the 100 ms delay ends at 90
  // on the far side. The two polls see 40 and 90, so the wait has to be measured in wrapping
  // arithmetic.
  clock.set(0xFFFFFFFFu - 9);
  Clock_setTick(0xFFFFFFFFu - 9);
  Clock_advance();
  tag(u"<layer id='a' delay='0.1'>");
  step(50);  // the counter wrapped 40 ms ago
  TagQueue_poll();
  EXPECT_TRUE(Routed().empty());
  step(50);
  TagQueue_poll();
  EXPECT_EQ(Routed().size(), 1u);
}

// The due "cg" runs first; its own layer tag for back/bg supersedes the queued one that was due
// in the same pass, which therefore never runs.
TEST_F(TagQueueTest, AHandlersTagCancelsAnEntryDueInTheSamePass) {
  tag(u"<cg src='room' delay='1'>");
  tag(u"<layer parent='back' id='bg' src='old' delay='1'>");
  // A handler can remove entries while the poll is under way, so the poll cannot rely on the
  // entries it saw when it began.
  step(1000);
  TagQueue_poll();
  EXPECT_EQ(u8(VarneSystem_getCurrentCG()), "room") << "the cg ran";
  std::vector<std::string> routed = Routed();
  // This is the layer tag the cg handler submits itself. It has no delay and therefore runs within
  // the same poll.
  EXPECT_NE(std::find(routed.begin(), routed.end(), "<layer parent='back' id='bg' src='room' opacity='1' time='0'>"),
            routed.end());
  for (const std::string& tagText : routed) EXPECT_EQ(tagText.find("src='old'"), std::string::npos) << tagText;
  EXPECT_EQ(TagQueue_count(), 0);
}

TEST_F(TagQueueTest, SkippingRunsEveryQueuedTagOnTheNextFrame) {
  ShellGame game{};
  game.VarneSystem_canSkipText = [](void*) { return true; };
  game.VarneSystem_isSkipModeActive = [](void*) { return true; };
  tag(u"<layer id='a' delay='10'>");
  tag(u"<layer id='b' delay='20'>");
  // The clock does not move in this test, so only skipping can release tags that wait 10 and 20 s.
  // The game is a local object and must be unset again before it goes out of scope.
  ShellGame_set(&game);
  TagQueue_poll();
  ShellGame_set(nullptr);
  EXPECT_EQ(Routed().size(), 2u);
}

TEST_F(TagQueueTest, ATextThatDoesNotParseIsLoggedAndDoesNothingElse) {
  LogCapture log;
  // Without quotes around the value the formatted text is no valid tag. The log shows it after
  // formatting, with "room" filled in.
  EXPECT_EQ(tag(u"<cg src=%s>", u"room"), 0);
  EXPECT_TRUE(log.contains(u"<cg src=room>\n"));
  EXPECT_TRUE(rec.calls().empty());
  EXPECT_EQ(TagQueue_count(), 0);
}

class TagQueueSaveTest : public TagQueueTest {
protected:
  void SetUp() override {
    // Save and Load open streams, so the stream manager is set up before them and released only
    // after the test body.
    TagQueueTest::SetUp();
    StreamIOMan_Setup();
  }
  void TearDown() override {
    StreamIOMan_Release();
    TagQueueTest::TearDown();
  }
  std::vector<uint8_t> Save() {
    StreamIO* stream = StreamIO_Open(nullptr, u"MEM_IO");
    EXPECT_EQ(TagQueue_save(stream), 1);
    std::vector<uint8_t> bytes(MemStream_Size(stream));
    // The bytes are copied out while the stream is still open.
    MemStream_CopyOut(stream, bytes.data(), bytes.size());
    StreamIO_Close(stream);
    return bytes;
  }
  int Load(const std::vector<uint8_t>& bytes) {
    StreamIO* stream = StreamIO_Open(nullptr, u"MEM_IO");
    StreamIO_Write(stream, bytes.data(), static_cast<int>(bytes.size()));
    // Writing leaves the position at the end, so without going back to the start the load would
    // find nothing to read.
    StreamIO_Seek(stream, 0, 0);
    int result = TagQueue_load(stream);
    StreamIO_Close(stream);
    return result;
  }
};

// A game saved 1.5 s into a 4 s delay runs the tag 2.5 s after loading; the order stays.
TEST_F(TagQueueSaveTest, SaveThenLoadKeepsTheOrderAndTheRemainingWaits) {
  tag(u"<layer id='a' delay='4'>");
  tag(u"<layer id='b' delay='3'>");
  step(1500);
  std::vector<uint8_t> saved = Save();
  TagQueue_clear();
  // The record has to hold remaining waits, not due times: 10 s later both original due times have
  // passed, yet 2500 ms for "a" and 1500 ms for "b" are still to come. Hence "b" runs at 1499 + 1
  // and "a" another 1000 ms later.
  step(10000);
  ASSERT_EQ(Load(saved), 1);
  EXPECT_EQ(TagQueue_count(), 2);
  step(1499);
  TagQueue_poll();
  EXPECT_TRUE(Routed().empty());
  step(1);
  TagQueue_poll();
  EXPECT_EQ(Routed(), (std::vector<std::string>{"<layer id='b' delay='3'>"}));
  step(999);
  TagQueue_poll();
  EXPECT_EQ(Routed().size(), 1u);
  step(1);
  TagQueue_poll();
  EXPECT_EQ(Routed().back(), "<layer id='a' delay='4'>");
}

TEST_F(TagQueueSaveTest, ALoadThatDoesNotReadWholeLeavesTheQueueEmpty) {
  tag(u"<layer id='a' delay='4'>");
  tag(u"<layer parent='back' id='bg' delay='3'>");
  std::vector<uint8_t> saved = Save();
  std::vector<uint8_t> bigCount = saved;
  // Makes the first four bytes, the entry count, read 0x7FFFFFFF in little-endian order, far more
  // than the record holds. The cut record breaks off inside its last entry, and the empty one
  // lacks even the count.
  bigCount[0] = 0xFF, bigCount[1] = 0xFF, bigCount[2] = 0xFF, bigCount[3] = 0x7F;
  std::vector<uint8_t> cut(saved.begin(), saved.end() - 3);
  std::vector<uint8_t> empty;
  for (const auto& bytes : {bigCount, cut, empty}) {
    // Something is waiting before each load, so a count of 0 shows that a failed load drops the
    // old entries as well as those it had already read.
    tag(u"<layer id='kept' delay='9'>");
    EXPECT_EQ(Load(bytes), 0);
    EXPECT_EQ(TagQueue_count(), 0);
  }
  step(100000);
  TagQueue_poll();
  EXPECT_TRUE(Routed().empty());
}

}  // namespace
