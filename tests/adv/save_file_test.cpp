// Save files: the layout of a file written from a known state, the round trip of the system
// unit's state, the presentation's and the quick-jump lists with the record's parts in their
// order, damaged files, and a write that fails part-way.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "adv/flow/adv_command.h"
#include "adv/flow/message_flow.h"
#include "adv/flow/varne_flows.h"
#include "base/files.h"
#include "format/xml.h"
#include "common/sound_world.h"
#include "mixer/sound_channel.h"
#include "mixer/system_sound.h"
#include "platform/exits.h"
#include "scene/screen_ids.h"
#include "script/script_memory.h"
#include "adv/flow/adv_command.h"
#include "adv/stage/layer_camera.h"
#include "adv/message/message_log.h"
#include "adv/save_fixture.h"
#include "adv/message/select.h"
#include "adv/tag/tag_parser.h"
#include "adv/tag/tag_queue.h"
#include "adv/message/text_state.h"
#include "system/system_internal.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kThumbnailBytes = 54 + 640 * 160;  // 213 x 160 at 24 bits

class SaveFileTest : public SaveTest {
protected:
  // Steps to the position, taking the snapshots on the way.
  static void stepTo(int32_t position) {
    while (QuickJump_getPosition() < position) QuickJump_step();
  }
  static std::vector<int32_t> snapshotPositions() {
    std::vector<int32_t> positions;
    for (const QuickJumpSnapshot& s : QuickJump_snapshots()) positions.push_back(s.position);
    return positions;
  }
};

TEST_F(SaveFileTest, ASaveFromAKnownStateHasTheHeaderChunksAndThumbnailWhereTheyBelong) {
  struct Case {
    const char16_t* gameId;
    uint8_t guid[16];
  } cases[] = {
      {u"{12345678-9ABC-DEF0-1122-334455667788}",
       {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
      {u"12345678-9ABC-DEF0-1122-334455667788", {}},  // no braces: zeros
  };
  VarneSystem_setVar(u"route", 3);
  VarneSystem_setSaveValue(42);
  VarneSystem_setChapter(u"第一章 庭");
  SaveFile_setComment(u"a comment that is longer than twenty-seven characters");
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.gameId));
    SaveFile_setGameId(c.gameId);
    ASSERT_EQ(SaveData_save(0), 1);
    std::string path = (user_ / "home/Documents/My Games/ヴァルネ/花子の庭/save/Save 1.HANAKOSave").string();
    EXPECT_EQ(slotFile(0), path);
    std::string bytes = readHost(path);
    ASSERT_GT(bytes.size(), 8232u + kThumbnailBytes);
    EXPECT_EQ(bytes.substr(0, 4), "RGMH");
    EXPECT_EQ(SaveU32(bytes, 4), 1u);
    EXPECT_EQ(SaveU32(bytes, 8), 8232u);
    uint32_t data = SaveU32(bytes, 12);
    EXPECT_EQ(SaveU32(bytes, 16), 0u);
    EXPECT_EQ(SaveU32(bytes, 20), kThumbnailBytes);
    EXPECT_EQ(bytes.size(), 8232u + data + kThumbnailBytes);
    EXPECT_EQ(bytes.substr(24, 16), std::string(reinterpret_cast<const char*>(c.guid), 16));
    EXPECT_EQ(SaveText(bytes, 40), u"花子の庭");
    EXPECT_EQ(SaveText(bytes, 2088), u"Save 1");
    EXPECT_EQ(SaveText(bytes, 4136), u"第一章 庭");
    EXPECT_EQ(SaveText(bytes, 6184), u"a comment that is longer th");  // 27 characters
    // "ROU1" with the route, then the record.
    EXPECT_EQ(bytes.substr(8232, 4), "ROU1");
    EXPECT_EQ(SaveU32(bytes, 8236), 4u);
    EXPECT_EQ(SaveU32(bytes, 8240), 3u);
    EXPECT_EQ(bytes.substr(8244, 16), std::string("VARNESYSTEM\0\0\0\0\0", 16));
    EXPECT_EQ(SaveU32(bytes, 8260), 42u);
    EXPECT_EQ(SaveU32(bytes, 8264), 0u);  // the main context's kind
    EXPECT_EQ(bytes.substr(8268, 4), "SPST");
    // "QJI1" ends the data: position 0, no snapshot, no value.
    size_t end = 8232 + data;
    EXPECT_EQ(bytes.substr(end - 20, 4), "QJI1");
    EXPECT_EQ(SaveU32(bytes, end - 16), 12u);
    // The thumbnail as a BMP file of 213 x 160 at 24 bits.
    EXPECT_EQ(bytes.substr(end, 2), "BM");
    EXPECT_EQ(SaveU32(bytes, end + 2), kThumbnailBytes);
    EXPECT_EQ(SaveU32(bytes, end + 10), 54u);
    EXPECT_EQ(SaveU32(bytes, end + 18), 213u);
    EXPECT_EQ(SaveU32(bytes, end + 22), 160u);
    EXPECT_EQ(uint8_t(bytes[end + 28]), 24);
  }
  // The script's files go to the system save folder.
  fs::path system = user_ / "data/ヴァルネ/花子の庭/save";
  EXPECT_TRUE(fs::exists(system / "global.dat"));
  EXPECT_TRUE(fs::exists(system / "read.dat"));
  EXPECT_FALSE(fs::exists(system / "appendread.dat"));  // no additional scenario
}

TEST_F(SaveFileTest, ARoundTripRestoresTheSystemUnitThePresentationAndTheQuickJumpListsInTheRecordsOrder) {
  SystemState& s = VarneSystem_state();
  VarneSystem_setVar(u"route", 3);
  VarneSystem_setVar(u"plain", 9);
  VarneSystem_setSaveValue(42);
  VarneSystem_setGameInProgress(1);
  VarneSystem_setChapter(u"第二章");
  stepTo(101);
  qj_flag(5);
  qj_flag(7);
  // The presentation's parts of the record: a choice list open on the screen (its position is
  // one of the steps), the text's mode and speed, the current message's speaker and voice, a
  // scene camera and a delayed tag.
  Select_add(5, u"庭へ");
  Select_add(6, u"家へ");
  Select_begin(1);
  ASSERT_NE(Select_window(), nullptr);
  stepTo(150);
  ASSERT_EQ(snapshotPositions(), (std::vector<int32_t>{1, 101}));
  TextState_setTextMode(2);
  TextState_setCharMs(1, 37);
  MessageLog_setCurrentName(u"花子");
  MessageLog_setCurrentVoice(u"hk0001");
  CameraList_reset();
  int camera = CameraList_add(u"close");
  XmlNode* delayed = TagParser_parse(u"<layer id='sun' src='sun' delay='30'>");
  ASSERT_TRUE(TagQueue_add(delayed));
  XmlNode_delete(delayed);

  VarneSystem_setAnotherStoryIndex(2);
  s.currentCG = u"ev01a";
  s.currentCGFolder = u"HANAKO";
  VarneSystem_setCGFilter(u"sepia");
  VarneSystem_setCharFilter(u"mono");
  VarneSystem_setMessageFrame(u"Board?x=1");
  VarneSystem_setFrameType(FRAME_BOARD);
  VarneSystem_setVerticalText(1);
  VarneSystem_setAutoFrameType(1);
  s.autoSaved = 1;
  MessageFlow_state().waitingClick = 1;
  VarneSystem_setGameScreenId(300);
  VarneSystem_setWindowAlphaOverride(0.25f);
  // The music and a looping effect go into the save and start again after the load.
  SoundWorld sound(dir_, nullptr);
  sound.playMusicAndLoop(3, 12);
  VarneSystem_enterLabel(u"title");
  VarneSystem_nextText();
  VarneSystem_nextText();
  const SystemState saved = s;

  fake.calls.clear();
  fake.serial = 0;
  ASSERT_EQ(SaveData_save(0), 1);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"event 15(1) to 77", "event 15(0) to 77",
                                                  "Another save", "event 4"}));
  SaveFile_freeThumbnail();

  // Everything changes, then the slot comes back.
  VarneSystem_resetStateForTests();
  MessageFlow_resetForTests();
  VarneSystem_setActiveScreenId(SCREEN_GAME);
  VarneSystem_setVar(u"route", 0);
  VarneSystem_setVar(u"plain", 0);
  VarneSystem_setSaveValue(0);
  VarneSystem_setChapter(u"");
  QuickJump_clear();
  Select_clear();
  TextState_reset();
  MessageLog_setCurrentName(u"");
  MessageLog_setCurrentVoice(u"");
  CameraList_reset();
  TagQueue_clear();
  PrevSelect_capture();  // a choice made in the game left behind
  PrevSelect_push();
  ASSERT_EQ(PrevSelect_count(), 1);
  fake.calls.clear();
  VarneSystem_Menu_disable();
  ASSERT_EQ(SaveData_loadSlot(0), 1);
  EXPECT_FALSE(VarneSystem_Menu_isDisabled());  // the load's new-game reset enables the ADV menu
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"AnotherStory_enumerate", "Another load Another#1", "MusicPage_stop",
                                                  "event 3", "ConfigScreen_refresh", "event 11(1) to 300",
                                                  "event 11(1) to 77"}));
  // Each part read back what its writer wrote: a part out of its place would read another's bytes.
  EXPECT_EQ(TextState_getTextMode(), 2);
  EXPECT_EQ(TextState_getCharMs(), 37);
  EXPECT_EQ(std::u16string(MessageLog_getCurrentName()), u"花子");
  EXPECT_EQ(std::u16string(MessageLog_getCurrentVoice()), u"hk0001");
  EXPECT_TRUE(Select_isActive());
  ASSERT_EQ(Select_count(), 2);
  EXPECT_EQ(Select_getId(1), 6);
  EXPECT_EQ(Select_getText(1), u"家へ");
  EXPECT_NE(Select_window(), nullptr);  // the open list is shown again
  EXPECT_EQ(CameraList_find(u"close"), camera);
  EXPECT_EQ(TagQueue_count(), 1);
  EXPECT_EQ(PrevSelect_count(), 0);  // the ring of the game left behind is gone
  EXPECT_FALSE(SystemSound_IsSuppressed());
  EXPECT_EQ(SoundChannel_GetBgm(), 3);
  EXPECT_TRUE(SoundChannel_IsPlaying(0));
  EXPECT_EQ(SoundChannel_Get(1).number, 12);
  EXPECT_TRUE(SoundChannel_IsPlaying(1));

  EXPECT_EQ(VarneSystem_getVar(u"plain"), 9);
  EXPECT_EQ(VarneSystem_getSaveValue(), 42);
  EXPECT_EQ(SaveFile_getRoute(), 3);
  EXPECT_EQ(VarneSystem_getChapter(), u"第二章");
  const MessageFlowState& m = MessageFlow_state();
  EXPECT_EQ(s.anotherStoryIndex, saved.anotherStoryIndex);
  EXPECT_EQ(s.currentCG, saved.currentCG);
  EXPECT_EQ(s.currentCGFolder, saved.currentCGFolder);
  EXPECT_EQ(s.cgFilter, saved.cgFilter);
  EXPECT_EQ(s.charFilter, saved.charFilter);
  EXPECT_EQ(m.frameName, u"board?x=1");
  EXPECT_EQ(m.frameType, FRAME_BOARD);
  EXPECT_EQ(m.verticalText, 1);
  EXPECT_EQ(m.autoFrameType, 1);
  EXPECT_EQ(s.autoSaved, 1);
  EXPECT_EQ(s.activeScreenId, 300);
  EXPECT_EQ(m.waitingClick, 1);
  EXPECT_EQ(s.gameInProgress, 1);
  EXPECT_EQ(s.gameScreenId, 300);
  EXPECT_EQ(m.windowAlphaOverride, 0.25f);
  EXPECT_EQ(s.readLabelName, u"title");
  EXPECT_EQ(s.readIndex, 2);
  EXPECT_EQ(s.savePoint, 1);
  EXPECT_EQ(QuickJump_getPosition(), 150);
  EXPECT_EQ(snapshotPositions(), (std::vector<int32_t>{1, 101}));
  EXPECT_EQ(QuickJump_values(), (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(QuickJump_valueIndex(), 2);
}

TEST_F(SaveFileTest, AnAdditionalScenarioIsSavedWithItsKindAndComesBackAsTheCurrentContext) {
  ScenarioProcessor* main = VarneSystem_getMainContext();
  ScenarioProcessor* append = addAppendContext();
  VarneSystem_setCurrentContext(append);
  VarneSystem_setVar(u"plain", 31);
  ASSERT_EQ(SaveData_saveSlot(0), 1);
  std::string bytes = readHost(slotFile(0));
  EXPECT_EQ(SaveU32(bytes, 8264), 3u);  // the kind of the saved context

  VarneSystem_setVar(u"plain", 0);
  VarneSystem_setCurrentContext(main);
  ProcessorMemory_GetAddress(main->memory, u"plain")[0] = 12;
  ASSERT_EQ(SaveData_saveSlot(1), 1);  // a save of the main story
  ASSERT_EQ(SaveData_loadSlot(0), 1);
  EXPECT_EQ(VarneSystem_currentContext(), append);
  EXPECT_EQ(VarneSystem_getVar(u"plain"), 31);
  EXPECT_EQ(ProcessorMemory_GetAddress(main->memory, u"plain")[0], 0);  // the left context's variables go

  // Loaded while the additional scenario runs, the main story's save goes back into the main
  // context, not into the additional scenario's.
  ASSERT_EQ(SaveData_loadSlot(1), 1);
  EXPECT_EQ(VarneSystem_currentContext(), main);
  EXPECT_EQ(ProcessorMemory_GetAddress(main->memory, u"plain")[0], 12);
  EXPECT_EQ(ProcessorMemory_GetAddress(append->memory, u"plain")[0], 0);
}

TEST_F(SaveFileTest, SystemOnLoadRunsWhenTheAnotherStoryStateAsksForIt) {
  VarneSystem_runMain();  // started, as after start-up: its subroutines can run
  ASSERT_EQ(SaveData_saveSlot(0), 1);
  for (int asks : {0, 1}) {
    SCOPED_TRACE(asks);
    fake.anotherReads = asks;
    VarneSystem_setVar(u"g_seen", 1);
    ASSERT_EQ(SaveData_loadSlot(0), 1);
    EXPECT_EQ(VarneSystem_getVar(u"g_seen"), asks ? 55 : 1);
  }
}

TEST_F(SaveFileTest, ThePreviousChoiceStreamHoldsTheChapterAndTheRecord) {
  VarneSystem_setVar(u"plain", 4);
  VarneSystem_setChapter(u"");
  StreamIO* stream = savePrevSelect();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(StreamIO_Tell(stream), 0);
  VarneSystem_setVar(u"plain", 8);
  VarneSystem_setChapter(u"later");
  EXPECT_EQ(loadStreamIO(stream), 1);
  EXPECT_EQ(StreamIO_Tell(stream), 0);
  EXPECT_EQ(VarneSystem_getVar(u"plain"), 4);
  EXPECT_EQ(VarneSystem_getChapter(), u"");  // an empty chapter is set too
  StreamIO_Close(stream);
}

TEST_F(SaveFileTest, HeaderTextsAreWrittenCutAt1023UnitsAndReadUpTo1024) {
  SaveFileHeader h;
  h.title = std::u16string(2000, u'a');
  h.slotName = std::u16string(1022, u'b') + u"\U0001F600";  // the pair would not fit: it goes whole
  std::vector<uint8_t> bytes(kSaveHeaderSize);
  SaveFile_formatHeader(h, bytes.data());
  SaveFileHeader back;
  SaveFile_parseHeader(bytes.data(), &back);
  EXPECT_EQ(back.title, std::u16string(1023, u'a'));
  EXPECT_EQ(back.slotName, std::u16string(1022, u'b'));
  // A field without its terminator is read to its end and no further.
  for (size_t i = 0; i < 2048; i += 2) bytes[kSaveChapterOffset + i] = 'c';
  SaveFile_parseHeader(bytes.data(), &back);
  EXPECT_EQ(back.chapter, std::u16string(1024, u'c'));
  EXPECT_EQ(back.comment, u"");
}

class DamagedSaveTest : public SaveFileTest {
protected:
  void SetUp() override {
    SaveFileTest::SetUp();
    VarneSystem_setVar(u"route", 3);
    VarneSystem_setVar(u"plain", 9);
    VarneSystem_setSaveValue(42);
    VarneSystem_setChapter(u"saved");
    stepTo(101);
    qj_flag(5);
    qj_flag(7);
    stepTo(120);
    ASSERT_EQ(SaveData_saveSlot(0), 1);
    SaveFile_freeThumbnail();
    good = readHost(slotFile(0));
    data = SaveU32(good, 12);
    quickJumpAt = findQuickJump();
    ASSERT_NE(quickJumpAt, 0u);
  }

  // The "QJI1" chunk is the one that ends the data.
  size_t findQuickJump() const {
    size_t end = 8232 + data;
    for (size_t at = good.find("QJI1", 8232); at != std::string::npos; at = good.find("QJI1", at + 1))
      if (at + 8 + SaveU32(good, at + 4) == end) return at;
    return 0;
  }
  // The file with a new "QJI1" body.
  std::string withBody(const std::string& body) const {
    std::string file = good.substr(0, quickJumpAt + 4);
    std::string size(4, '\0');
    SavePutU32(&size, 0, uint32_t(body.size()));
    file += size + body + good.substr(8232 + data);
    SavePutU32(&file, 12, uint32_t(quickJumpAt + 8 + body.size() - 8232));
    return file;
  }
  // Moves the game away from what the file holds.
  void changeEverything() {
    VarneSystem_setVar(u"plain", 77);
    VarneSystem_setSaveValue(55);
    VarneSystem_setChapter(u"before");
    VarneSystem_setGameInProgress(0);
    QuickJump_clear();
    stepTo(2);
    qj_flag(1);
    fake.sceneReplay = true;  // a load ends it; a refused one leaves it running
    fake.calls.clear();
  }
  bool untouched() const {
    return VarneSystem_getVar(u"plain") == 77 && VarneSystem_getSaveValue() == 55 &&
           VarneSystem_getChapter() == u"before" && !VarneSystem_state().gameInProgress &&
           QuickJump_getPosition() == 2 && QuickJump_snapshots().size() == 1 && QuickJump_values().size() == 1 &&
           fake.calls.empty();
  }

  std::string good;
  uint32_t data = 0;
  size_t quickJumpAt = 0;
};

TEST_F(DamagedSaveTest, DamagedHeadersAndRefusedStatesLeaveTheGameAloneAndBadQuickJumpDataEmptiesTheLists) {
  std::string packed = SaveZlib(std::string(size_t(80) << 20, '\0'));
  ASSERT_FALSE(packed.empty());
  auto u32 = [](uint32_t v) {
    std::string b(4, '\0');
    SavePutU32(&b, 0, v);
    return b;
  };
  size_t processorAt = good.find("SPST", 8232);
  ASSERT_NE(processorAt, std::string::npos);
  size_t valueCountAt = 8232 + data - 12;  // two values follow it
  size_t firstLengthAt = quickJumpAt + 8 + 4 + 4 + 4 + 4;

  enum Outcome { REFUSED, LOADED_EMPTY_LISTS, LOADED };
  struct Case {
    const char* name;
    std::function<std::string(std::string)> damage;
    Outcome outcome;
  } cases[] = {
      {"empty file", [](std::string) { return std::string(); }, REFUSED},
      {"cut at 100", [](std::string f) { return f.substr(0, 100); }, REFUSED},
      {"cut at 8231", [](std::string f) { return f.substr(0, 8231); }, REFUSED},
      {"cut at 8240", [](std::string f) { return f.substr(0, 8240); }, REFUSED},
      {"cut in the record", [&](std::string f) { return f.substr(0, processorAt + 20); }, REFUSED},
      {"cut after the data", [&](std::string f) { return f.substr(0, 8232 + data); }, REFUSED},
      {"cut one byte short", [](std::string f) { return f.substr(0, f.size() - 1); }, REFUSED},
      {"wrong magic", [](std::string f) { return f.replace(0, 4, "RGMX"); }, REFUSED},
      {"version 2", [&](std::string f) { SavePutU32(&f, 4, 2); return f; }, REFUSED},
      {"header size 8000", [&](std::string f) { SavePutU32(&f, 8, 8000); return f; }, REFUSED},
      {"data size past the end", [&](std::string f) { SavePutU32(&f, 12, uint32_t(f.size())); return f; }, REFUSED},
      {"huge data size", [&](std::string f) { SavePutU32(&f, 12, 0xFFFFFFF0u); return f; }, REFUSED},
      {"processor state cut short", [&](std::string f) { SavePutU32(&f, processorAt + 4, 10); return f; }, REFUSED},
      {"processor state past the data", [&](std::string f) { SavePutU32(&f, processorAt + 4, 0x7FFFFFFF); return f; }, REFUSED},
      {"no processor state", [&](std::string f) { return f.replace(processorAt, 4, "SPXT"); }, REFUSED},
      {"kind of a missing context", [&](std::string f) { SavePutU32(&f, processorAt - 4, 3); return f; }, REFUSED},
      {"huge snapshot count", [&](std::string f) { SavePutU32(&f, quickJumpAt + 12, 0x7FFFFFFF); return f; }, LOADED_EMPTY_LISTS},
      {"huge block length", [&](std::string f) { SavePutU32(&f, firstLengthAt, 0xFFFFFFF0u); return f; }, LOADED_EMPTY_LISTS},
      {"huge value count", [&](std::string f) { SavePutU32(&f, valueCountAt, 0x40000000); return f; }, LOADED_EMPTY_LISTS},
      {"quick-jump body cut", [&](std::string) { return withBody(u32(120) + u32(1)); }, LOADED_EMPTY_LISTS},
      // The lists in memory belong to the game left behind, not to the one loaded.
      {"no quick-jump chunk", [&](std::string f) { return f.replace(quickJumpAt, 4, "QJX1"); }, LOADED_EMPTY_LISTS},
      {"a deflate bomb", [&](std::string) { return withBody(u32(120) + u32(1) + u32(1) + u32(0) + u32(uint32_t(packed.size())) + packed + u32(0)); }, LOADED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeHost(slotFile(0), c.damage(good));
    changeEverything();
    int result = SaveData_loadSlot(0);
    if (c.outcome == REFUSED) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(untouched());
      continue;
    }
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(fake.called("SceneMode_endReplay"));
    EXPECT_EQ(VarneSystem_getVar(u"plain"), 9);
    EXPECT_EQ(VarneSystem_getChapter(), u"saved");
    EXPECT_FALSE(fake.called("SystemSound_Suppress(1)") && !fake.called("SystemSound_Suppress(0)"));
    if (c.outcome == LOADED_EMPTY_LISTS) {
      EXPECT_EQ(QuickJump_getPosition(), 0);
      EXPECT_TRUE(QuickJump_snapshots().empty());
      EXPECT_TRUE(QuickJump_values().empty());
      continue;
    }
    // The bomb is kept compressed; a jump to it stops before anything is loaded.
    ASSERT_EQ(QuickJump_snapshots().size(), 1u);
    fake.calls.clear();
    clearLog();
    QuickJump_jump(5);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(logged(u"decompress error 4"));
    EXPECT_EQ(QuickJump_snapshots().size(), 1u);
    EXPECT_FALSE(QuickJump_isReplaying());
  }
}

// A file class whose writes fail once a budget of bytes is used up. Like FILE_O it keeps the old
// file unless every write went through: the bytes are written with FILE_O at the close.
struct FailingFile {
  std::u16string path;
  std::string bytes;
  bool failed = false;
};
size_t g_budget = 0;

void RegisterFailingClass() {
  StreamIOClass c{};
  StreamIOClass_setName(c, u"FAILING_O");
  c.open = [](const StreamArg& arg, const char16_t*) -> void* { return new FailingFile{arg.path, {}, false}; };
  c.write = [](void* object, const void* buffer, int count) {
    auto* f = static_cast<FailingFile*>(object);
    size_t room = g_budget > f->bytes.size() ? g_budget - f->bytes.size() : 0;
    size_t n = std::min(size_t(count), room);
    f->bytes.append(static_cast<const char*>(buffer), n);
    if (n < size_t(count)) f->failed = true;
    return int(n);
  };
  c.close = [](void* object) {
    auto* f = static_cast<FailingFile*>(object);
    int result = -1;
    if (!f->failed) {
      StreamIO* out = StreamIO_Open(f->path.c_str(), u"FILE_O");
      StreamIO_Write(out, f->bytes.data(), int(f->bytes.size()));
      result = StreamIO_Close(out);
    }
    delete f;
    return result;
  };
  StreamIO_RegisterClass(c);
}

TEST_F(SaveFileTest, AWriteThatFailsPartWayKeepsTheOldFileAndAQuickSaveSaysSo) {
  VarneSystem_setChapter(u"old");
  ASSERT_EQ(SaveData_saveSlot(48), 1);
  std::string old = readHost(slotFile(48));
  RegisterFailingClass();
  SaveData_setWriteClassForTests(u"FAILING_O");
  VarneSystem_setChapter(u"new");
  for (size_t budget : {size_t(0), size_t(100), size_t(8232), old.size() - 1}) {
    SCOPED_TRACE(budget);
    g_budget = budget;
    EXPECT_EQ(SaveData_saveSlot(48), 0);
    EXPECT_EQ(readHost(slotFile(48)), old);
  }
  // The failing quick save (into 49, after 48) plays the error sound and says it failed, with no
  // notice of success.
  VarneSystem_setGameInProgress(1);
  SoundWorld sound(dir_, nullptr);
  sound.systemSounds();
  sound.ogg("data/voice/qs.ogg", 500);
  writeFile("data/system/systemvoice.csv", "key,a\nqsave,qs\n");
  fake.calls.clear();
  VarneSystem_requestQuickSave();
  EXPECT_EQ(SoundWorld::files(), std::vector<std::string>{"data\\se\\ERROR.ogg"}) << "no \"qsave\" voice";
  EXPECT_EQ(fake.since("box"), std::vector<std::string>{"box mb_yes セーブできませんでした。"});
  EXPECT_EQ(fake.since("timed box").size(), 0u);
  EXPECT_FALSE(fs::exists(slotFile(49)));
  EXPECT_FALSE(SaveData_isQuickSavePending());
  // With room enough, the same class writes the file.
  g_budget = SIZE_MAX;
  EXPECT_EQ(SaveData_saveSlot(48), 1);
  EXPECT_EQ(SaveText(readHost(slotFile(48)), 4136), u"new");
}

// A part of the record that cannot be written (the system layer's, the another-story state)
// fails the save: the slot keeps its old file, and the next save that writes it whole succeeds.
TEST_F(SaveFileTest, APartOfTheRecordThatCannotBeWrittenFailsTheSaveAndKeepsTheOldFile) {
  for (bool* fails : {&fake.systemPartFails, &fake.anotherPartFails}) {
    SCOPED_TRACE(fails == &fake.systemPartFails ? "system layer" : "another story");
    fs::remove(slotFile(6));
    VarneSystem_setChapter(u"old");
    ASSERT_EQ(SaveData_saveSlot(5), 1);
    const std::string old = readHost(slotFile(5));
    VarneSystem_setChapter(u"new");
    *fails = true;
    EXPECT_EQ(SaveData_saveSlot(5), 0);
    EXPECT_TRUE(readHost(slotFile(5)) == old) << "the old file is kept";
    EXPECT_EQ(SaveData_saveSlot(6), 0);
    EXPECT_FALSE(fs::exists(slotFile(6)));
    *fails = false;
    EXPECT_EQ(SaveData_saveSlot(5), 1);
    EXPECT_EQ(SaveText(readHost(slotFile(5)), 4136), u"new");
  }
}

}  // namespace
