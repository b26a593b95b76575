// Characters on the real scene root: the record's saved form, the registry and its shown list,
// the picture lookup, the char and charclear tags (read back from the tags they issue), the
// move commands of the character layer, and the registry's saved form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adv/stage/chara.h"
#include "adv/tag/chara_commands.h"
#include "adv/stage/chara_record.h"
#include "adv/tag/scenario_tag.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/scene_root.h"
#include "format/bin_io.h"
#include "format/xml.h"
#include "message_fixture.h"
#include "platform/format.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "story_folder.h"

namespace {

// Exercises the character registry through tags, layer messages and direct calls, and checks the
// records, the shown list and the tags that come out. Characters are addressed by an index given
// in order of creation, so the first name a test uses is 0. The tag tests clear the log, act and
// then read the log by position: a tag sent by the test stands at t[0] itself and what it issues
// starts at t[1], while after layer messages the issued tags start at t[0].
class CharaTest : public MessageSceneTest {
protected:
  void SetUp() override {
    MessageSceneTest::SetUp();
    Screen_getLogicalSize(&width, &height);
  }
  static std::string saved() { return savedBy(Chara_save); }
  // Returns what Chara_load answers and closes the stream in either case, so it serves good and
  // damaged bytes alike.
  static bool load(const std::string& bytes) {
    StreamIO* stream = memoryStream(bytes);
    bool ok = Chara_load(stream);
    StreamIO_Close(stream);
    return ok;
  }
  // The tags issued since the last clearLog(), as text.
  std::vector<std::string> tags() const {
    std::vector<std::string> out;
    for (const std::u16string& t : loggedTags()) out.push_back(Text_ToUtf8(t));
    return out;
  }
  // Filled in by SetUp once the base fixture is ready; the expected default position is worked out
  // from these and not from fixed numbers.
  int width = 0, height = 0;
};

// Lets two records be compared as a whole by their saved bytes. A failed write marks the test as
// failed but still returns whatever was written.
std::string recordBytes(const CharaRecord* record) {
  MemBinSink sink;
  EXPECT_TRUE(CharaRecord_write(record, &sink));
  return sink.bytes;
}

TEST_F(CharaTest, ANewRecordHasItsDefaultsAndReadsBackFieldByField) {
  // The record comes back as a raw pointer that the caller owns, hence the unique_ptr here and
  // around CharaRecord_read.
  std::unique_ptr<CharaRecord> record(CharaRecord_new(u"", u"Hanako"));
  ASSERT_TRUE(record);
  EXPECT_FLOAT_EQ(record->position[0], float(width) / 2);
  EXPECT_FLOAT_EQ(record->position[1], float(height));
  // No place is held yet; the places themselves are numbered, with 1 for L and 2 for C in the
  // tests below.
  EXPECT_EQ(record->place, -1);
  EXPECT_EQ(record->balloonArt, u"none");
  ASSERT_NE(record->motion->find(u"wind"), nullptr);
  EXPECT_EQ(record->motion->find(u"wind")->type, uint32_t(json::kString));
  EXPECT_EQ(record->motion->find(u"face_talk")->type, uint32_t(json::kNull)) << "declared without a value";
  EXPECT_EQ(record->motion->find(u"fade_k"), nullptr) << "fade_a..j and fade_q..z only";
  // Values other than the defaults, so that a field dropped or swapped on the way through the
  // bytes shows up.
  record->dress = u"uniform";
  record->expression = u"smile";
  record->balloonOffset[0] = -120;
  record->emotionMode = 1;
  std::string bytes = recordBytes(record.get());
  // Text is stored as little-endian UTF-16, so "uni" begins u, 0, n, 0, i. The explicit length of
  // 5 is needed because the zeros would otherwise end the string.
  EXPECT_LT(bytes.find(std::string("u\0n\0i", 5)), bytes.find(std::string("s\0m\0i", 5))) << "dress before expression";
  MemBinSource source(bytes);
  std::unique_ptr<CharaRecord> back(CharaRecord_read(&source));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->index, 0);
  EXPECT_EQ(recordBytes(back.get()), bytes) << "every field, the motion variables included";
  // Stops inside the first four bytes, halfway and one byte before the end. Each must give null
  // and not a partly filled record.
  for (size_t cut : {size_t(3), bytes.size() / 2, bytes.size() - 1}) {
    MemBinSource shortSource(bytes.data(), cut);
    EXPECT_EQ(CharaRecord_read(&shortSource), nullptr) << cut;
  }
}

TEST_F(CharaTest, NamesDifferingInCaseAreOneCharacterAndIndicesFollowCreation) {
  EXPECT_EQ(Chara_find(u""), -1);
  EXPECT_EQ(Chara_find(nullptr), -1);
  // Chara_find registers a name it doesn't know, so these calls create records 0 and 1, and the
  // upper-case spelling below finds 0 again.
  EXPECT_EQ(Chara_find(u"hanako"), 0);
  EXPECT_EQ(Chara_find(u"taro"), 1);
  EXPECT_EQ(Chara_find(u"HANAKO"), 0);
  // This lookup doesn't register anything: jiro stays unknown and the count is still 2.
  EXPECT_EQ(Chara_findExisting(u"jiro"), -1);
  EXPECT_EQ(Chara_count(), 2);
  Chara_setExpression(0, u"smile_f");
  EXPECT_EQ(Chara_getExpression(0), u"smile") << "stored without the face suffix";
  Chara_setExpression(0, u"");
  EXPECT_EQ(Chara_getExpression(0), u"smile") << "blank values are ignored";
}

TEST_F(CharaTest, TheShownListKeepsTheSixteenMostRecent) {
  // Makes c0 to c16 with the indices 0 to 16 and shows each once. With room for sixteen, c0 falls
  // out and c16 ends in the last slot, 15.
  for (int i = 0; i < 17; ++i) Chara_touch(Chara_find(Text_FromUtf8("c" + std::to_string(i)).c_str()));
  EXPECT_EQ(Chara_shownCount(), 16);
  EXPECT_EQ(Chara_shownIndex(0), -1) << "the least recently shown is dropped";
  EXPECT_EQ(Chara_shownIndex(16), 15);
  Chara_touch(1);
  EXPECT_EQ(Chara_shownIndex(1), 15) << "a shown character moves to the end";
  // An index of -1 stands for every character and empties the list.
  Chara_unshow(-1);
  EXPECT_EQ(Chara_shownCount(), 0);
}

TEST_F(CharaTest, PicturesAreFoundByTheFirstExtensionElseTheTemplatePage) {
  writeFile("data/picture/chara/hanako/school/smile.png", "png");
  // Smile exists as both png and svg, and the svg must win; angry has only a jpg, so the search
  // has to go on to a later extension.
  writeFile("data/picture/chara/hanako/school/smile.svg", "<svg width='1' height='1'/>");
  writeFile("data/picture/chara/hanako/school/angry.jpg", "jpg");
  struct Case {
    const char16_t *dress, *expression;
    bool found;
    std::u16string path;
  } cases[] = {
      {u"school", u"smile", true, u"data\\picture\\chara\\hanako\\school\\smile.svg"},
      {u"school", u"angry", true, u"data\\picture\\chara\\hanako\\school\\angry.jpg"},
      {u"casual", u"smile", false, u"varne:///data/picture/chara/hanako/template.svg?dress=casual&exp=smile"},
  };
  for (const Case& c : cases) {
    std::u16string out;
    // A result of false means that no picture file was found, yet the output is still filled with
    // the template address, which carries the dress and expression as its query.
    EXPECT_EQ(Chara_resolvePicture(nullptr, u"hanako", c.dress, c.expression, &out), c.found) << Text_ToUtf8(c.path);
    EXPECT_EQ(out, c.path);
  }
}

TEST_F(CharaTest, AnAdditionalStorysOwnCharactersComeFromItsFolder) {
  // Hanako has the same picture in both folders, so only the path tells which one was used; taro
  // has one in the main data alone and shows the fallback.
  writeFile("as/walk/data/picture/chara/hanako/school/smile.png", "png");
  writeFile("data/picture/chara/hanako/school/smile.png", "png");
  writeFile("data/picture/chara/taro/school/smile.png", "png");
  StoryFolder folder;
  struct Case {
    bool inStory;
    const char16_t* name;
    std::u16string path;
  } cases[] = {
      {true, u"hanako", u"as\\walk\\data\\picture\\chara\\hanako\\school\\smile.png"},
      {true, u"taro", u"data\\picture\\chara\\taro\\school\\smile.png"},  // the story lacks him
      {false, u"hanako", u"data\\picture\\chara\\hanako\\school\\smile.png"},
  };
  for (const Case& c : cases) {
    folder.enter(c.inStory);
    std::u16string out;
    EXPECT_TRUE(Chara_resolvePicture(nullptr, c.name, u"school", u"smile", &out)) << Text_ToUtf8(c.path);
    EXPECT_EQ(out, c.path);
  }
  // The last case left the story, so it is entered again before the record is checked.
  folder.enter(true);
  EXPECT_EQ(Chara_get(Chara_find(u"hanako"))->folder, u"AS") << "the story's own character";
}

TEST_F(CharaTest, ANameAloneShowsTheCharacterWithoutAPicturePart) {
  clearLog();
  tag(u"<char src='hanako'>");
  ASSERT_EQ(Chara_findExisting(u"hanako"), 0);
  EXPECT_EQ(Chara_shownIndex(0), 0);
  std::vector<std::string> t = tags();
  // Stops the test here when too few tags were issued, since the lines below index up to t[2].
  ASSERT_GE(t.size(), 3u);
  // The logical screen's bottom centre, and no picture: the screen's size gives the centre.
  std::string at = Text_ToUtf8(Fmt_String(u"position='%f %f 0.000000' center='%f %f'", width / 2.0, double(height),
                                          width / 2.0, double(height)));
  EXPECT_NE(t[1].find("<layer parent='chara' id='hanako' " + at), std::string::npos) << t[1];
  // Without an expression and dress the char-src attribute is left out altogether, whereas the
  // wipe-src checked next is written with a blank value.
  EXPECT_EQ(t[2].find("char-src"), std::string::npos) << t[2];
  EXPECT_NE(t[2].find("type='char' id='hanako' wipe-src=''"), std::string::npos) << t[2];
  EXPECT_NE(Cutin2_find(u"chara"), nullptr);
  EXPECT_EQ(LayerContainer_findLayer(Cutin2_find(u"chara"), u"hanako"), 0) << "the layer is made in the chara container";
}

TEST_F(CharaTest, APlaceHeldByAnotherMakesItLeaveWithTheSameTime) {
  tag(u"<char src='hanako smile school' place='C'>");
  clearLog();
  // The place is given in lower case and still counts as the C that hanako holds. The time of 0.8
  // s must reach her charclear and the wait as well.
  tag(u"<char src='taro grin casual' place='c' time='0.8'>");
  std::vector<std::string> t = tags();
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[1], "<charclear src='hanako' time='0.800000'>");
  // The issued charclear is carried out straight away, so its own layerclear follows it directly
  // in the log.
  EXPECT_NE(t[2].find("<layerclear parent='chara' id='hanako'"), std::string::npos) << t[2];
  bool waited = false;
  // The wait is looked for in the whole log because its position among the issued tags isn't part
  // of what is checked.
  for (const std::string& s : t) waited |= s == "<wait time='0.800000'>";
  EXPECT_TRUE(waited);
  EXPECT_EQ(Chara_shownIndex(Chara_findExisting(u"hanako")), -1);
  EXPECT_EQ(Chara_atPlace(2), Chara_findExisting(u"taro"));
  float p[3];
  Chara_getPosition(Chara_findExisting(u"taro"), p);
  EXPECT_FLOAT_EQ(p[0], 400);
  EXPECT_FLOAT_EQ(p[1], float(height));
  // The words of src are the name, the expression and the dress, in that order.
  EXPECT_EQ(Chara_getDress(Chara_findExisting(u"taro")), u"casual");
}

TEST_F(CharaTest, EnteringAndLeavingMoveAHundredUnitsAgainstTheDirection) {
  // The expected positions below are written out as text for a height of 600, so they hold at that
  // height only.
  ASSERT_EQ(height, 600);
  // An entering character starts 100 units back from its place and a leaving one goes 100 on. For
  // "left" at x = 200 it enters from 300 and leaves to 100. The y axis points down, so for "up" it
  // enters from 700 and leaves to 500.
  struct Case {
    const char16_t* dir;
    const char* enter;
    const char* leave;
  } cases[] = {  // place L: (200, the logical height 600, 2)
      {u"left", "position='300.000000 600.000000 2.000000'", "position='100.000000 600.000000 2.000000'"},
      {u"r", "position='100.000000 600.000000 2.000000'", "position='300.000000 600.000000 2.000000'"},
      {u"up", "position='200.000000 700.000000 2.000000'", "position='200.000000 500.000000 2.000000'"},
  };
  for (const Case& c : cases) {
    clearLog();
    tag(Fmt_String(u"<char src='hanako smile school' place='L' dir='%s'>", c.dir).c_str());
    std::vector<std::string> t = tags();
    ASSERT_GE(t.size(), 3u);
    EXPECT_NE(t[1].find(c.enter), std::string::npos) << t[1];
    // The way in runs with accel -1 and the way out, checked below, with accel 1.
    EXPECT_NE(t[2].find("accel='-1'"), std::string::npos) << t[2];
    clearLog();
    // Also frees place L, so that the next direction starts with a character who enters anew.
    tag(Fmt_String(u"<charclear src='hanako' dir='%s'>", c.dir).c_str());
    t = tags();
    ASSERT_GE(t.size(), 2u);
    EXPECT_NE(t[1].find(c.leave), std::string::npos) << t[1];
    EXPECT_NE(t[1].find("accel='1'"), std::string::npos) << t[1];
  }
}

TEST_F(CharaTest, CharclearWithoutANameClearsEveryShownCharacter) {
  tag(u"<char src='hanako' place='L'>");
  tag(u"<char src='taro' place='R'>");
  Chara_find(u"jiro");  // registered, never shown
  clearLog();
  tag(u"<charclear>");
  std::vector<std::string> t = tags();
  int clears = 0;
  // Calling rfind from position 0 and comparing with 0 tests for a prefix; each match adds 1. Jiro
  // was never shown, so the count must be 2 and not 3.
  for (const std::string& s : t) clears += s.rfind("<layerclear parent='chara' id=", 0) == 0;
  EXPECT_EQ(clears, 2);
  EXPECT_EQ(Chara_shownCount(), 0);
}

TEST_F(CharaTest, TheMoveCommandsTakeAHeldPlace) {
  tag(u"<char src='hanako' place='L'>");
  tag(u"<char src='taro' place='R'>");
  FrameLayer* layer = Cutin2_getCharaSystem();
  ASSERT_NE(layer, nullptr);
  clearLog();
  FrameLayer_SendMessage(layer, CHARA_CMD_MOVE_GO, 0, 0);  // no character chosen yet: nothing
  EXPECT_TRUE(tags().empty());
  // Each message stores one part of the move and MOVE_GO uses them together. The character travels
  // as an index in WPARAM, and the time is in milliseconds: 500 becomes 0.5 s in the tag.
  FrameLayer_SendMessage(layer, CHARA_CMD_MOVE_CHARA, WPARAM(Chara_findExisting(u"taro")), 0);
  FrameLayer_SendMessage(layer, CHARA_CMD_MOVE_PLACE, 1, 0);  // "L"
  FrameLayer_SendMessage(layer, CHARA_CMD_MOVE_ACCEL, 2, 0);
  FrameLayer_SendMessage(layer, CHARA_CMD_MOVE_TIME, 500, 0);
  FrameLayer_SendMessage(layer, CHARA_CMD_MOVE_GO, 0, 0);
  std::vector<std::string> t = tags();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_NE(t[0].find("<layerclear parent='chara' id='hanako'"), std::string::npos) << t[0];
  // The character who gives up the place fades in 0.35 s, less than the 0.5 s of the move.
  EXPECT_NE(t[0].find("time='0.350000s'"), std::string::npos) << t[0];
  // The place number 1 has become the coordinates of L, (200, 600, 2), and the accel argument 2
  // has become -1.
  EXPECT_EQ(t[1], "<layer parent='chara' id='taro' position='200 600 2' scale='1.000000' accel='-1' time='0.500000'>");
  EXPECT_EQ(t[2], "<layerwait parent='chara'>");
  EXPECT_EQ(Chara_atPlace(1), Chara_findExisting(u"taro"));
  EXPECT_EQ(Chara_shownIndex(Chara_findExisting(u"hanako")), -1);
}

TEST_F(CharaTest, TheRegistrySavesLoadsAndRefusesDamagedRecords) {
  tag(u"<char src='hanako smile school' place='L' wb-name='Hana' msg-type='normal'>");
  tag(u"<char src='taro'>");
  std::string bytes = saved();
  Chara_clearAll();
  ASSERT_TRUE(load(bytes));
  EXPECT_EQ(Chara_count(), 2);
  EXPECT_EQ(Chara_get(1)->index, 1) << "the index is given again";
  // The balloon name "Hana" is found whatever its case, as the character names are.
  EXPECT_EQ(Chara_findByBalloonName(u"HANA"), 0);
  EXPECT_EQ(Chara_getMessageType(0), 1);
  EXPECT_EQ(saved(), bytes);
  std::string many = bytes;
  // Counted from the end: 4 bytes for the icon count, which is all the icons take as there are
  // none, 8 for the two shown indices and 4 for the shown count itself. The field therefore starts
  // 16 bytes before the end.
  size_t shownAt = bytes.size() - 4 - 8 - 4;  // before two indices and the icon count
  std::memcpy(&many[shownAt], "\x11\0\0\0", 4);  // 17 shown
  EXPECT_FALSE(load(many));
  // A refused load leaves the registry empty; the two characters loaded before are gone too.
  EXPECT_EQ(Chara_count(), 0);
  std::string huge = bytes;
  // The bytes start with the number of records; this makes it 268435455, far more than the data
  // can hold.
  std::memcpy(&huge[0], "\xff\xff\xff\x0f", 4);
  EXPECT_FALSE(load(huge));
  EXPECT_FALSE(load(bytes.substr(0, bytes.size() / 2)));
}

}  // namespace
