// Quick jump: snapshots every hundred positions, jumps with and without replay, the recorded
// branch values, a save during a replay, and the compression of states.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "adv/flow/adv_command.h"
#include "adv/message/adv_overlays.h"
#include "platform/exits.h"
#include "scene/layer_events.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "adv/save_fixture.h"

namespace {

// What stood while a game-state record was written or read, as a layer of the tree hears it.
struct RecordWitness {
  std::vector<bool> timerHeldAtSave;
  struct Load {
    bool overlay, autoSave, input;
  };
  std::vector<Load> loads;
  static RecordWitness*& current() {
    static RecordWitness* witness = nullptr;
    return witness;
  }
};

class QuickJumpTest : public SaveTest {
protected:
  void SetUp() override {
    SaveTest::SetUp();
    RecordWitness::current() = &witness;
    FrameLayerClass c{};
    std::memcpy(c.name, u"QJWITNESS", sizeof(u"QJWITNESS"));
    c.onCreate = [](FrameLayer*) { return 1; };
    c.onEvent = [](FrameLayer*, int code, intptr_t, void*) {
      RecordWitness* w = RecordWitness::current();
      if (code == LAYER_EVENT_SAVE_STATE) w->timerHeldAtSave.push_back(GameTimer_isPaused());
      if (code == LAYER_EVENT_LOAD_STATE)
        w->loads.push_back({NowLoading_isShown(), VarneSystem_isAutoSaveAllowed(), Input_isEnabled()});
    };
    FrameLayer_registerClass(&c);
    ASSERT_NE(FrameLayer_create(u"QJWITNESS", 78, FrameLayer_getRoot()), nullptr);
  }
  void TearDown() override {
    SaveTest::TearDown();
    RecordWitness::current() = nullptr;
  }

  // A load in progress leaves marks a player meets afterwards: the focus taken from the screen,
  // and the game screen made transparent under the now-loading overlay (opaque again when it
  // goes). The marks are set up here to see whether a jump loaded at all.
  void markBeforeLoad() {
    FrameLayer_SetFocus(gameScreen);
    FrameLayer_setAlpha(gameScreen, 0.5f);
    VarneSystem_setAutoSaveAllowed(0);
    witness.loads.clear();
  }
  // The end of a load that reached no replay: the overlay gone, the screen opaque, input and the
  // script's autosave back, no fast-forward; the load began (the focus was taken).
  void expectLoadEnded() const {
    EXPECT_EQ(FrameLayer_getFocus(), nullptr);
    EXPECT_FALSE(NowLoading_isShown());
    EXPECT_EQ(gameScreen->alpha, 1.0f);
    EXPECT_TRUE(Input_isEnabled());
    EXPECT_TRUE(VarneSystem_isAutoSaveAllowed());
    EXPECT_FALSE(SceneSkip_isActive());
  }

  RecordWitness witness;

  static void stepTo(int32_t position) {
    while (QuickJump_getPosition() < position) QuickJump_step();
  }
  // Snapshots at 1 (plain = 1) and 101 (plain = 101); values 10, 11 recorded after the first,
  // 20, 21, 22 after the second; the play-through at 200.
  static void play() {
    QuickJump_clear();
    VarneSystem_setVar(u"plain", 1);
    stepTo(1);
    qj_flag(10);
    qj_flag(11);
    stepTo(100);
    VarneSystem_setVar(u"plain", 101);
    stepTo(101);
    qj_flag(20);
    qj_flag(21);
    qj_flag(22);
    stepTo(200);
    VarneSystem_setVar(u"plain", 200);
  }
  static std::vector<int32_t> positions() {
    std::vector<int32_t> out;
    for (const QuickJumpSnapshot& s : QuickJump_snapshots()) out.push_back(s.position);
    return out;
  }
  // A jump that restores a snapshot leaves for the main loop.
  static void jump(int32_t target) { EXPECT_THROW(QuickJump_jump(target), ExitToMainLoop); }
};

TEST_F(QuickJumpTest, SnapshotsAreTakenAtOneAndEveryHundredPositionsWithTheGameTimerHeld) {
  VarneSystem_setChapter(u"第三章");
  stepTo(250);
  EXPECT_EQ(positions(), (std::vector<int32_t>{1, 101, 201}));
  EXPECT_EQ(witness.timerHeldAtSave, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(GameTimer_isPaused());
  // A timer held by someone else stays held.
  GameTimer_pause();
  stepTo(301);
  EXPECT_TRUE(GameTimer_isPaused());
  GameTimer_resume();

  // A snapshot's state is the state stream, compressed.
  const std::vector<uint8_t>& packed = QuickJump_snapshots()[0].state;
  StreamIO* in = SaveFile_memoryStream(packed.data(), packed.size());
  StreamIO* state = QuickJump_decompress(in);
  ASSERT_NE(state, nullptr);
  char16_t* chapter = WStr_Read(state);
  ASSERT_NE(chapter, nullptr);
  EXPECT_EQ(std::u16string(chapter), u"第三章");
  free(chapter);
  char name[16];
  ASSERT_EQ(StreamIO_Read(state, name, 16), 16);
  EXPECT_EQ(std::string(name, 16), std::string("VARNESYSTEM\0\0\0\0\0", 16));
  StreamIO_Close(state);
  StreamIO_Close(in);
}

TEST_F(QuickJumpTest, AJumpRestoresTheNearestSnapshotAndReplaysOnlyWhenItLiesBeforeTheTarget) {
  struct Case {
    int32_t target;
    int32_t plain;     // restored with the snapshot
    int32_t position;  // the snapshot's
    bool replay;
    std::vector<int32_t> values;  // kept after the jump
    int32_t index;
  } cases[] = {
      {150, 101, 101, true, {10, 11, 20, 21, 22}, 2},
      {101, 101, 101, false, {10, 11}, 2},
      {100, 1, 1, true, {10, 11, 20, 21, 22}, 0},
      {1, 1, 1, false, {}, 0},
      {0, 1, 1, false, {}, 0},
      {-5, 1, 1, false, {}, 0},
      {1000, 101, 101, true, {10, 11, 20, 21, 22}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    play();
    markBeforeLoad();
    clearLog();
    jump(c.target);
    EXPECT_TRUE(logged(u"quickJump jump " + Text_FromUtf8(std::to_string(c.target)) + u"\r\n"));
    EXPECT_EQ(VarneSystem_getVar(u"plain"), c.plain);
    EXPECT_EQ(QuickJump_getPosition(), c.position);
    EXPECT_EQ(QuickJump_isReplaying(), c.replay);
    EXPECT_EQ(QuickJump_replayTarget(), c.replay ? c.target : 0);
    EXPECT_EQ(QuickJump_values(), c.values);
    EXPECT_EQ(QuickJump_valueIndex(), c.index);
    EXPECT_EQ(positions().back(), c.position);  // later snapshots are gone
    // The state was read behind the overlay, with the script's autosave and the player's input off.
    ASSERT_EQ(witness.loads.size(), 1u);
    EXPECT_TRUE(witness.loads[0].overlay);
    EXPECT_FALSE(witness.loads[0].autoSave);
    EXPECT_FALSE(witness.loads[0].input);
    if (c.replay) {
      // The fast-forward to the target runs behind the overlay, without input.
      EXPECT_EQ(FrameLayer_getFocus(), nullptr);
      EXPECT_TRUE(SceneSkip_isActive());
      EXPECT_TRUE(NowLoading_isShown());
      EXPECT_EQ(gameScreen->alpha, 0.0f);
      EXPECT_FALSE(Input_isEnabled());
      EXPECT_TRUE(VarneSystem_isAutoSaveAllowed());
    } else {
      expectLoadEnded();
    }
    SceneSkip_stop();
  }
}

TEST_F(QuickJumpTest, AReplayHandsOutTheRecordedValuesUntilItReachesItsTarget) {
  play();
  jump(150);
  EXPECT_EQ(qj_flag(0), 20);  // whatever the script passes
  EXPECT_EQ(qj_flag(0), 21);
  stepTo(149);
  EXPECT_TRUE(QuickJump_isReplaying());
  EXPECT_TRUE(SceneSkip_isActive());
  QuickJump_step();  // 150: the replay ends, the future it abandoned goes
  EXPECT_FALSE(QuickJump_isReplaying());
  // The fast-forward stops there: the overlay goes and the player has input again.
  EXPECT_FALSE(SceneSkip_isActive());
  EXPECT_FALSE(NowLoading_isShown());
  EXPECT_TRUE(Input_isEnabled());
  EXPECT_EQ(QuickJump_values(), (std::vector<int32_t>{10, 11, 20, 21}));
  EXPECT_EQ(qj_flag(40), 40);  // recorded again
  EXPECT_EQ(QuickJump_values(), (std::vector<int32_t>{10, 11, 20, 21, 40}));
  EXPECT_EQ(QuickJump_valueIndex(), 5);

  // A replay that asks for more values than were recorded gets its own and records them.
  play();
  jump(100);
  for (int32_t recorded : {10, 11, 20, 21, 22}) EXPECT_EQ(qj_flag(-1), recorded);
  EXPECT_EQ(qj_flag(77), 77);
  EXPECT_EQ(QuickJump_values(), (std::vector<int32_t>{10, 11, 20, 21, 22, 77}));
  EXPECT_TRUE(QuickJump_isReplaying());
}

TEST_F(QuickJumpTest, ASaveDuringAReplayKeepsTheWholeListOfValues) {
  play();
  jump(150);
  EXPECT_EQ(qj_flag(0), 20);
  ASSERT_EQ(SaveData_saveSlot(0), 1);
  QuickJump_clear();
  ASSERT_EQ(SaveData_loadSlot(0), 1);
  EXPECT_EQ(QuickJump_values(), (std::vector<int32_t>{10, 11, 20, 21, 22}));
  EXPECT_EQ(positions(), (std::vector<int32_t>{1, 101}));
  EXPECT_EQ(QuickJump_getPosition(), 101);
  EXPECT_FALSE(QuickJump_isReplaying());
  EXPECT_EQ(QuickJump_valueIndex(), 5);  // recording goes on after the values read
}

TEST_F(QuickJumpTest, WithoutASnapshotAJumpDoesNothing) {
  markBeforeLoad();
  QuickJump_jump(20);  // returns
  EXPECT_TRUE(logged(u"no snapshot"));
  // No load began: the focus, the screen and the script's autosave stand as they were.
  EXPECT_EQ(FrameLayer_getFocus(), gameScreen);
  EXPECT_EQ(gameScreen->alpha, 0.5f);
  EXPECT_FALSE(VarneSystem_isAutoSaveAllowed());
  EXPECT_FALSE(NowLoading_isShown());
  EXPECT_FALSE(QuickJump_isReplaying());
}

TEST_F(QuickJumpTest, ASnapshotWhoseRecordIsRefusedOrMissingEndsTheLoadItBeganAndChangesNothing) {
  // A state stream whose processor state is cut to four bytes.
  std::string record = std::string("VARNESYSTEM\0\0\0\0\0", 16) + std::string(8, '\0') + "SPST" +
                       std::string("\4\0\0\0", 4) + std::string(4, '\0');
  const std::string emptyChapter("\x02\0\0\x80\0\0", 6);
  struct Case {
    const char* name;
    std::string state;
  } cases[] = {
      {"processor state refused", emptyChapter + record},
      {"nothing at all", ""},
      {"a chapter and no record", emptyChapter + std::string("NOT A RECORD AT ALL", 19)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string packed = SaveZlib(c.state);
    std::string body = std::string("\x07\0\0\0\x01\0\0\0\x01\0\0\0\0\0\0\0", 16);
    body += std::string(1, char(packed.size())) + std::string(1, char(packed.size() >> 8)) + std::string(2, '\0') + packed;
    body += std::string("\x01\0\0\0\x09\0\0\0", 8);  // one value: 9
    StreamIO* stream = SaveFile_memoryStream(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    QuickJump_readState(stream);
    StreamIO_Close(stream);
    ASSERT_EQ(positions(), std::vector<int32_t>{1});
    VarneSystem_setVar(u"plain", 3);
    markBeforeLoad();
    QuickJump_jump(50);  // returns
    expectLoadEnded();
    EXPECT_TRUE(witness.loads.empty());
    EXPECT_EQ(VarneSystem_getVar(u"plain"), 3);
    EXPECT_EQ(QuickJump_getPosition(), 7);
    EXPECT_FALSE(QuickJump_isReplaying());
    EXPECT_EQ(QuickJump_values(), std::vector<int32_t>{9});
  }
}

// Bytes with runs and noise, so that deflate has something to do either way.
std::string Sample(size_t size) {
  std::string bytes(size, '\0');
  uint32_t seed = 12345;
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = (i / 64) % 2 ? char(seed >> 16) : char('a' + i % 7);
  }
  return bytes;
}

std::string Drain(StreamIO* stream) {
  std::string out;
  char piece[4096];
  for (int got; (got = StreamIO_Read(stream, piece, sizeof piece)) > 0;) out.append(piece, size_t(got));
  return out;
}

TEST_F(QuickJumpTest, CompressionRoundTripsEveryLengthAroundItsPieces) {
  for (size_t size : {size_t(0), size_t(1), size_t(1023), size_t(1024), size_t(1025), size_t(2048), size_t(1) << 20}) {
    SCOPED_TRACE(size);
    std::string plain = Sample(size);
    StreamIO* source = SaveFile_memoryStream(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
    StreamIO* packed = QuickJump_compress(source);
    ASSERT_NE(packed, nullptr);
    std::string zlibBytes = Drain(packed);
    // One zlib stream, as zlib itself reads it.
    std::string back(size + 1, '\0');
    uLongf backSize = uLongf(back.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &backSize,
                         reinterpret_cast<const Bytef*>(zlibBytes.data()), uLong(zlibBytes.size())),
              Z_OK);
    EXPECT_EQ(back.substr(0, backSize), plain);
    StreamIO_Seek(packed, 0, SEEK_SET);
    StreamIO* unpacked = QuickJump_decompress(packed);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(Drain(unpacked), plain);
    for (StreamIO* s : {source, packed, unpacked}) StreamIO_Close(s);
  }
}

TEST_F(QuickJumpTest, StatesThatCannotBeInflatedGiveNothing) {
  std::string packed = SaveZlib(Sample(5000));
  std::string bomb = SaveZlib(std::string((size_t(64) << 20) + 1, '\0'));
  ASSERT_FALSE(packed.empty());
  ASSERT_FALSE(bomb.empty());
  std::string damaged = packed;
  damaged[damaged.size() / 2] ^= 0x55;
  struct Case {
    const char* name;
    std::string bytes;
    const char16_t* error;
  } cases[] = {
      {"not zlib", "plain text that is no zlib stream", u"decompress error 0"},
      {"damaged", damaged, u"decompress error 0"},
      {"cut short", packed.substr(0, packed.size() / 2), u"decompress error 4"},
      {"empty", "", u"decompress error 4"},
      {"one byte more than 64 MiB", bomb, u"decompress error 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearLog();
    StreamIO* in = SaveFile_memoryStream(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(QuickJump_decompress(in), nullptr);
    EXPECT_TRUE(logged(c.error));
    StreamIO_Close(in);
  }
}

}  // namespace
