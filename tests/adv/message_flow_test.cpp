// The message flow of the system unit against a recording presentation: message commands in
// sequence and the calls and flags they leave; read tracking; auto mode on the engine clock.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "adv/varne_flows.h"
#include "common/sound_world.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_mixer.h"
#include "script/processor.h"
#include "script/program.h"
#include "shell/clock.h"
#include "stream/stream_forms.h"
#include "stream/stream_io.h"
#include "system/config.h"
#include "system/presentation_fake.h"
#include "system/system_fixture.h"
#include "system/varne_system.h"

namespace {

constexpr const char16_t* kProgram =
    u"main:\n"
    u"\tgoto done;\n"
    u"scene:\n"
    u"\tgoto done;\n"
    u"done:\n";

class MessageFlowTest : public SystemTest {
protected:
  void SetUp() override {
    SystemTest::SetUp();
    fake.install();
    VarneSystem_init();
    std::vector<uint8_t> image = CompileImage(kProgram);
    ASSERT_TRUE(ScenarioProcessor_LoadImage(VarneSystem_getMainContext(), image.data(), image.size()));
    VarneSystem_runMain();  // running, so that a signal reaches it
    VarneSystem_applyMessageFrame();  // the first frame is loaded before the messages
    fake.take();
  }
  void TearDown() override {
    VarneSystem_freeContexts();
    SystemTest::TearDown();
  }

  static void run(const std::string& command) {
    static const std::map<std::string, std::function<void()>> commands = {
        {"begin", [] { VarneSystem_messageBegin(7); }}, {"show", VarneSystem_messageShow},
        {"pageEnd", VarneSystem_pageEnd},                {"click", VarneSystem_advanceMessage},
        {"end", VarneSystem_messageEnd},
    };
    commands.at(command)();
  }
  static uint32_t status() { return VarneSystem_getMainContext()->status; }
  static ScriptLabel* label() { return ScenarioProcessor_GetLabel(VarneSystem_getMainContext(), u"scene"); }

  FakePresentation fake;
};

struct FlowCase {
  const char* name;
  int frameType;
  int textMode;
  bool balloonBlock;
  bool voiceCut;
  std::vector<std::string> commands;
  std::vector<std::string> calls;
  bool waiting;     // waiting for a click afterwards
  bool suspended;   // the script context awaits and was not signalled
};

TEST_F(MessageFlowTest, CommandSequencesGiveTheirCallsAndFlags) {
  const std::vector<std::string> page = {"logBegin(7)", "textFromState", "applyStyle", "logSegment", "play(0)"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<std::string> wait = {"clearFullText", "skipCheckStop"};
  const FlowCase cases[] = {
      {"a page end waits for a click", FRAME_NORMAL, 0, false, true, {"begin", "show", "pageEnd"},
       with(page, wait), true, true},
      {"a click while waiting advances and the end clears the window", FRAME_NORMAL, 0, false, true,
       {"begin", "show", "pageEnd", "click", "end"},
       with(with(page, wait), {"skipVoice(null)", "logClearName", "logCommit", "clearText"}),
       false, false},
      {"a click without a wait does nothing", FRAME_NORMAL, 0, false, true, {"begin", "show", "click"}, page, false,
       false},
      {"text mode sync skips the page end", FRAME_NORMAL, 1, false, true, {"begin", "show", "pageEnd"}, page, false,
       false},
      {"voice cut only in text mode 0", FRAME_NORMAL, 2, false, true, {"begin", "show", "pageEnd", "click"},
       with(page, wait), false, false},
      {"voice cut off keeps the voice", FRAME_NORMAL, 0, false, false, {"begin", "show", "pageEnd", "click"},
       with(page, wait), false, false},
      {"two page ends in a balloon block never wait", FRAME_NORMAL, 0, true, true,
       {"begin", "show", "pageEnd", "pageEnd", "end"}, with(page, {"logClearName", "logCommit"}), false, false},
      {"a balloon frame plays the newest balloon", FRAME_BALLOON, 0, false, true, {"begin", "show", "end"},
       {"logBegin(7)", "removeBalloons", "balloonText", "logSegment", "balloonPlay(0)", "logClearName", "logCommit",
        "removeBalloons"},
       false, false},
      {"a board frame posts and plays nothing", FRAME_BOARD, 0, false, true, {"begin", "show", "end"},
       {"logBegin(7)", "frameVisible(1)", "windowHidden", "boardPost", "logSegment", "logClearName", "logCommit"}, false,
       false},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    VarneSystem_runMain();
    ScenarioProcessor_ClearSignal(VarneSystem_getMainContext());
    VarneSystem_setFrameType(c.frameType);
    fake.textMode = c.textMode;
    if (c.balloonBlock) VarneSystem_beginBalloonBlock();
    else VarneSystem_endBalloonBlock();
    Config_setVoiceCut(c.voiceCut);
    fake.take();
    for (const std::string& command : c.commands) run(command);
    EXPECT_EQ(fake.take(), c.calls);
    EXPECT_EQ(VarneSystem_isWaitingClick(), c.waiting);
    EXPECT_EQ((status() & PROC_AWAIT) && !(status() & PROC_SIGNAL), c.suspended);
    if (VarneSystem_isWaitingClick()) VarneSystem_advanceMessage();
  }
}

TEST_F(MessageFlowTest, AnEmptyLabelMakesEveryTextReadElseAnIndexBelowTheReadCount) {
  struct Step {
    const char16_t* enter;  // null: a message end
    bool read;              // the current text afterwards
    int readCount;          // of the label "scene" afterwards
  };
  label()->readCount = 2;
  const Step steps[] = {
      {u"", true, 2},        {nullptr, true, 2},    {nullptr, true, 2},  // tracking off
      {u"scene", true, 2},   {nullptr, true, 2},    {nullptr, false, 2},  // index 0, 1, 2
      {nullptr, false, 3},                                                 // the count follows
      {u"missing", true, 4}, {nullptr, true, 4},                           // leaving counted one more
      {u"scene", true, 4},                                                 // read again from 0
  };
  for (const Step& step : steps) {
    if (step.enter) VarneSystem_enterLabel(step.enter);
    else VarneSystem_messageEnd();
    EXPECT_EQ(VarneSystem_isCurrentTextRead(), step.read) << (step.enter ? Text_ToUtf8(step.enter) : "end");
    EXPECT_EQ(label()->readCount, step.readCount);
  }
  for (int i = 0; i < 5; ++i) VarneSystem_messageEnd();
  ASSERT_FALSE(VarneSystem_isCurrentTextRead());
  fake.sceneSkip = true;  // a scene skip reads everything
  EXPECT_TRUE(VarneSystem_isCurrentTextRead());
}

TEST_F(MessageFlowTest, ReadTrackingLetsTheLabelOfAFreedContextGo) {
  writeFile("story.vx", "main:\n\tgoto end;\nstory:\n\tgoto end;\nend:\n");
  ASSERT_EQ(VarneSystem_pushContext(2, u"story.vx"), 1);
  VarneSystem_enterLabel(u"story");
  VarneSystem_popContext();  // the story's program goes with its context
  EXPECT_EQ(VarneSystem_nextText(), 0);
  EXPECT_TRUE(VarneSystem_isCurrentTextRead());
}

TEST_F(MessageFlowTest, AutoModeWaitsForTheVoiceWhenOnePlaysElseTheSegmentsWait) {
  fake.voiceLength = Config_getAutoWaitMs(20);
  ASSERT_EQ(fake.voiceLength, 2800);
  ASSERT_EQ(VarneSystem_enterAutoMode(), 1);
  EXPECT_EQ(VarneSystem_enterAutoMode(), 0);
  EXPECT_EQ(fake.take(), std::vector<std::string>{"windowHidden"});
  auto at = [](uint32_t ms) {
    Clock_setTick(ms);
    Clock_advance();
  };

  at(1000);
  for (const char* command : {"begin", "show", "pageEnd"}) run(command);
  ASSERT_TRUE(VarneSystem_isWaitingClick());
  at(3799);
  EXPECT_EQ(VarneSystem_checkAutoAdvance(), 0);
  EXPECT_TRUE(VarneSystem_isWaitingClick());
  at(3800);
  EXPECT_EQ(VarneSystem_checkAutoAdvance(), 1);
  EXPECT_FALSE(VarneSystem_isWaitingClick());

  SoundWorld sound(dir_, nullptr);
  sound.ogg("data/voice/hanako_001.ogg", 500);
  ASSERT_TRUE(SoundChannel_PlayVoiceVolume(u"hanako_001", 1.0f));
  for (const char* command : {"begin", "show", "pageEnd"}) run(command);
  at(60000);
  EXPECT_EQ(VarneSystem_checkAutoAdvance(), 0);  // no wait of its own: the voice decides
  EXPECT_TRUE(VarneSystem_isWaitingClick());
  SoundChannel_StopVoice(0);
  EXPECT_EQ(VarneSystem_checkAutoAdvance(), 1);
  EXPECT_FALSE(VarneSystem_isWaitingClick());

  EXPECT_EQ(VarneSystem_leaveAutoMode(), 1);
  for (const char* command : {"begin", "show", "pageEnd"}) run(command);
  at(100000);
  EXPECT_EQ(VarneSystem_checkAutoAdvance(), 0);  // auto mode off: only a click advances
  EXPECT_TRUE(VarneSystem_isWaitingClick());
}

TEST_F(MessageFlowTest, SystemWaitSuspendsOnceAndResumesOnce) {
  VarneSystem_beginSystemWait();
  VarneSystem_beginSystemWait();
  EXPECT_TRUE(VarneSystem_isSystemWait());
  EXPECT_TRUE(status() & PROC_AWAIT);
  VarneSystem_endSystemWait();
  EXPECT_FALSE(VarneSystem_isSystemWait());
  EXPECT_TRUE(status() & PROC_SIGNAL);
}

TEST_F(MessageFlowTest, TheVoiceTimelineOfTheCurrentVoiceGoesToItsCharacter) {
  fake.voice = u"v_abc001";
  writeFile("data/voicetimeline/abc/v_abc001.txtz", "x");
  for (const char* command : {"begin", "show", "pageEnd"}) run(command);
  fake.take();
  run("click");
  EXPECT_EQ(fake.take(), (std::vector<std::string>{
                             "charaOf(abc)", "timeline(.\\data\\voicetimeline\\abc\\v_abc001.txtz)",
                             "applyTimeline(4,vars)", "release(vars)", "release(timeline)", "skipVoice(v_abc001)"}));
}

// A click at a page end cuts the voice that still plays with a 300 ms fade, in text mode 0 with
// the voice-cut setting only.
TEST_F(MessageFlowTest, AClickCutsThePlayingVoiceWhenTheSettingsSaySo) {
  SoundWorld sound(dir_, nullptr);
  sound.ogg("data/voice/hanako_001.ogg", 2000);
  const struct {
    int textMode;
    bool voiceCut;
    bool cut;
  } cases[] = {{0, true, true}, {2, true, false}, {0, false, false}};
  for (const auto& c : cases) {
    VarneSystem_runMain();
    ScenarioProcessor_ClearSignal(VarneSystem_getMainContext());
    fake.textMode = c.textMode;
    Config_setVoiceCut(c.voiceCut);
    ASSERT_TRUE(SoundChannel_PlayVoiceVolume(u"hanako_001", 1.0f));
    Resource* voice = SoundChannel_Get(9).resource;
    for (const char* command : {"begin", "show", "pageEnd", "click"}) run(command);
    EXPECT_EQ(SoundChannel_IsPlaying(9), !c.cut) << c.textMode << c.voiceCut;
    SoundMixerEntry e{};
    ASSERT_TRUE(SoundMixer_GetEntry(voice, &e));
    EXPECT_EQ(e.fadeMode, c.cut ? SOUND_FADE_STOP : SOUND_FADE_NONE);
    if (c.cut) EXPECT_EQ(e.fadeDuration, 300);
    SoundChannel_StopVoice(0);
  }
}

}  // namespace

namespace {

TEST_F(MessageFlowTest, TheReadPositionAndTheFrameComeBackFromAStream) {
  writeFile("data/screen/messageframe/wide.svg", "<svg/>");
  label()->readCount = 3;
  VarneSystem_enterLabel(u"scene");
  VarneSystem_nextText();
  StreamIO* stream = StreamIO_Open(nullptr, u"MEM_IO");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(VarneSystem_writeReadPosition(stream), 1);
  WStr_Write(u"WIDE", stream);
  for (int32_t value : {int32_t(FRAME_AUTO), int32_t(1), int32_t(FRAME_BALLOON)}) StreamIO_Write(stream, &value, 4);
  VarneSystem_resetReadTracking();
  EXPECT_EQ(VarneSystem_nextText(), 0);

  StreamIO_Seek(stream, 0, 0);
  ASSERT_EQ(VarneSystem_readReadPosition(stream), 1);
  EXPECT_EQ(VarneSystem_nextText(), 2);  // index 1 came back, in the label of the same name
  ASSERT_EQ(VarneSystem_readMessageFrame(stream), 1);
  EXPECT_EQ(VarneSystem_getMessageFrameName(), u"wide");
  EXPECT_EQ(VarneSystem_getFrameType(), FRAME_AUTO);
  EXPECT_TRUE(VarneSystem_isVerticalText());
  EXPECT_EQ(VarneSystem_getEffectiveFrameType(), FRAME_BALLOON);
  EXPECT_EQ(VarneSystem_readMessageFrame(stream), 0);  // the stream has ended
  EXPECT_TRUE(logged(u"the stream ends early"));
  StreamIO_Close(stream);
}

}  // namespace
