// The message flow on the real scene (the sample game's message frame, the message log, word
// balloons, the board, a fake clock): message commands in sequence and what the window, the log,
// the balloons and the script context hold afterwards; the message frame's choice and loading;
// read tracking; auto mode on the engine clock.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "adv/flow/adv_command.h"
#include "adv/message/board.h"
#include "adv/stage/chara.h"
#include "adv/flow/message_flow.h"
#include "adv/message/message_log.h"
#include "adv/message/message_window.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/message/text_state.h"
#include "adv/flow/varne_flows.h"
#include "adv/message/varne_message.h"
#include "adv/message/word_balloon.h"
#include "common/sound_world.h"
#include "format/xml.h"
#include "message_fixture.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_mixer.h"
#include "platform/window/headless.h"
#include "script/processor.h"
#include "script/program.h"
#include "scene/frame_layer.h"
#include "scene/rich_text3d.h"
#include "shell/clock.h"
#include "stream/stream_forms.h"
#include "stream/stream_io.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "svg/svg_template.h"
#include "system/config.h"
#include "system/presentation_fake.h"
#include "system/varne_system.h"

namespace {

// Message 0 "first", message 1 of twenty characters; the label "scene" for read tracking.
constexpr const char16_t* kProgram =
    u"int __stdcall _vx_message(int n) { return 0; }\n"
    u"main:\n"
    u"\t$\"first\" $$\n"
    u"\t$\"ABCDEFGHIJKLMNOPQRST\" $$\n"
    u"\tgoto done;\n"
    u"scene:\n"
    u"\tgoto done;\n"
    u"done:\n";
constexpr const char16_t* kSecond = u"ABCDEFGHIJKLMNOPQRST";

std::string sampleFrame(const char* name) {
  std::ifstream in(std::string(VARNE_SOURCE_DIR) + "/game/data/screen/messageframe/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A frame document whose only mark is an element of that id, fading in over ten seconds.
std::string markedFrame(const std::string& id) {
  return "<svg width='1024' height='600'><rect id='" + id +
         "' width='10' height='10'><animate attributeName='opacity' from='0' to='1' dur='10s'/></rect></svg>";
}

class MessageFlowTest : public MessageSceneTest {
protected:
  void SetUp() override {
    MessageSceneTest::SetUp();
    useDefaultFont();
    writeFile("data/screen/messageframe/normal.svg", sampleFrame("normal.svg"));
    writeFile("data/screen/messageframe/normal_bg.svg", sampleFrame("normal_bg.svg"));
    std::vector<uint8_t> image = CompileImage(kProgram);
    ASSERT_TRUE(ScenarioProcessor_LoadImage(VarneSystem_getMainContext(), image.data(), image.size()));
    VarneSystem_runMain();  // running, so that a signal reaches it
    VarneSystem_setMessageFrame(u"normal");
    VarneSystem_applyMessageFrame();  // the first frame is loaded before the messages
    window = Cutin2_getMessage();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(frameHas(u"message"));
  }
  void TearDown() override {
    BBS_resetForTests();
    MessageSceneTest::TearDown();
  }

  static void run(const std::string& command) {
    static const std::map<std::string, std::function<void()>> commands = {
        {"begin", [] { VarneSystem_messageBegin(1); }}, {"show", VarneSystem_messageShow},
        {"pageEnd", VarneSystem_pageEnd},                {"click", VarneSystem_advanceMessage},
        {"end", VarneSystem_messageEnd},                 {"openBlock", VarneSystem_beginBalloonBlock},
    };
    commands.at(command)();
    // A context that was suspended and resumed goes on, as the script's next step takes it.
    uint32_t& st = VarneSystem_getMainContext()->status;
    if ((st & PROC_AWAIT) && (st & PROC_SIGNAL)) st &= ~(PROC_AWAIT | PROC_SIGNAL);
  }
  static ScriptLabel* label() { return ScenarioProcessor_GetLabel(VarneSystem_getMainContext(), u"scene"); }
  // The script context awaits and was not signalled.
  static bool suspended() { return (status() & PROC_AWAIT) && !(status() & PROC_SIGNAL); }
  // The text the window shows: its text layer in the frame's element "message".
  std::u16string windowText() const {
    SVGNode* node = SVGNode_fromElement(SVGLayer2_find(VarneMessage_getFrame(window), u"message"));
    return RichText3D_getText(node ? FrameLayer_GetItem(node->layer, VARNEMESSAGE_TEXT_ID) : nullptr);
  }
  // Whether the window's frame document or the second message layer's holds an element of that id.
  bool frameHas(const char16_t* id) const { return SVGLayer2_find(VarneMessage_getFrame(window), id) != nullptr; }
  static bool secondHas(const char16_t* id) { return SVGLayer2_find(Cutin2_getMessage2(), id) != nullptr; }

  FrameLayer* window = nullptr;
};

struct FlowCase {
  const char* name;
  int textMode;
  bool voiceCut;
  std::vector<std::string> commands;
  const char16_t* text;  // the text the window shows afterwards
  int revealEnd;         // characters the window revealed
  int segment;           // the log's segment afterwards
  int committed;         // entries the log gained
  bool requestKept;      // a full-text request made before each page end is still there
  bool waiting;          // waiting for a click afterwards
  bool suspended;        // the script context awaits and was not signalled
};

TEST_F(MessageFlowTest, CommandSequencesLeaveTheWindowTheLogAndTheScriptAsAPlayerMeetsThem) {
  const FlowCase cases[] = {
      {"a page end waits for a click", 0, true, {"begin", "show", "pageEnd"}, kSecond, 20, 0, 0, false, true,
       true},
      {"a click while waiting advances and the end clears the window", 0, true,
       {"begin", "show", "pageEnd", "click", "end"}, u"", 0, -1, 1, false, false, false},
      {"a click without a wait does nothing", 0, true, {"begin", "show", "click"}, kSecond, 20, 0, 0, false,
       false, false},
      {"text mode sync skips the page end", 1, true, {"begin", "show", "pageEnd"}, kSecond, 20, 0, 0, true,
       false, false},
      {"voice cut only in text mode 0", 2, true, {"begin", "show", "pageEnd", "click"}, kSecond, 20, 0, 0,
       false, false, false},
      {"voice cut off keeps the voice", 0, false, {"begin", "show", "pageEnd", "click"}, kSecond, 20, 0, 0,
       false, false, false},
      // (a reveal ends the block and waits by itself: the block opens after it)
      {"two page ends in a balloon block never wait and the end keeps the text", 0, true,
       {"begin", "show", "openBlock", "pageEnd", "pageEnd", "end"}, kSecond, 20, -1, 1, true, false, false},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    VarneSystem_runMain();
    ScenarioProcessor_ClearSignal(VarneSystem_getMainContext());
    VarneSystem_setFrameType(FRAME_NORMAL);
    TextState_setTextMode(c.textMode);
    VarneSystem_endBalloonBlock();
    Config_setVoiceCut(c.voiceCut);
    VarneMessage_clearText();
    TextState_clearFullTextRequest();
    int entries = MessageLog_count();
    for (const std::string& command : c.commands) {
      if (command == "pageEnd") TextState_requestFullText();
      run(command);
      if (command == "begin") { EXPECT_EQ(std::u16string(MessageLog_getCurrentText()), kSecond); }
    }
    EXPECT_EQ(windowText(), c.text);
    EXPECT_EQ(VarneMessage_getRevealEnd(window), c.revealEnd);
    EXPECT_EQ(MessageLog_getSegment(), c.segment);
    ASSERT_EQ(MessageLog_count(), entries + c.committed);
    if (c.committed) {
      EXPECT_EQ(std::u16string(MessageLog_getText(MessageLog_count() - 1)), kSecond);
      EXPECT_EQ(std::u16string(MessageLog_getCurrentText()), u"");
    }
    EXPECT_EQ(TextState_isFullTextRequested(), c.requestKept);
    EXPECT_EQ(VarneSystem_isWaitingClick(), c.waiting);
    EXPECT_EQ(suspended(), c.suspended);
    if (VarneSystem_isWaitingClick()) VarneSystem_advanceMessage();
    if (!c.committed) run("end");
  }
}

TEST_F(MessageFlowTest, ABalloonFrameShowsTheMessageInATemporaryBalloonThatGoesAtTheEnd) {
  VarneSystem_setFrameType(FRAME_BALLOON);
  run("begin");
  ASSERT_EQ(WordBalloonList_count(), 1);
  WordballoonState* balloon = Wordballoon_state(WordBalloonList_layerAt(0));
  ASSERT_NE(balloon, nullptr);
  EXPECT_EQ(balloon->text, kSecond);
  EXPECT_EQ(windowText(), u"") << "the window is not given the text";
  run("show");
  EXPECT_EQ(MessageLog_getSegment(), 0);
  EXPECT_NE(balloon->state, WB_INIT) << "the newest balloon plays";
  EXPECT_EQ(VarneMessage_getRevealEnd(window), 0);
  run("end");
  EXPECT_EQ(WordBalloonList_count(), 0);
  EXPECT_EQ(std::u16string(MessageLog_getText(MessageLog_count() - 1)), kSecond);

  // A message begun over a temporary balloon that is still there gets a fresh one.
  run("begin");
  ASSERT_EQ(WordBalloonList_count(), 1);
  FrameLayer* first = WordBalloonList_layerAt(0);
  VarneSystem_messageBegin(0);
  ASSERT_EQ(WordBalloonList_count(), 1);
  EXPECT_NE(WordBalloonList_layerAt(0), first);
  EXPECT_EQ(Wordballoon_state(WordBalloonList_layerAt(0))->text, u"first");
  run("end");

  SceneSkip_start();  // a fast-forward makes no balloon
  run("begin");
  run("show");
  EXPECT_EQ(WordBalloonList_count(), 0);
  EXPECT_EQ(VarneSystem_playMessage(), 0);
  SceneSkip_end();
}

TEST_F(MessageFlowTest, ABoardFramePostsTheMessageAndShowsTheWindowWithoutText) {
  writeFile("data/screen/messageframe/bbs.svg",
            "<svg width='1024' height='600'><rect id='bbs' x='100' y='50' width='400' height='1000' fill='none'/>"
            "<rect id='threadtitle_w' width='10' height='10'/><rect id='title' width='10' height='10'/>"
            "<rect id='top_u' width='10' height='10'/><rect id='top_d' width='10' height='10'/></svg>");
  VarneSystem_setFrameType(FRAME_BOARD);
  VarneSystem_markFrameDirty();
  VarneSystem_applyMessageFrame();
  ASSERT_TRUE(BBS_isActive());
  TextState_setFrameVisible(false);
  MessageWindow_updateShown();
  ASSERT_FALSE(MessageWindow_isShown());

  run("begin");
  EXPECT_TRUE(TextState_isFrameVisible());
  EXPECT_TRUE(MessageWindow_isShown());
  EXPECT_EQ(BBS_postCount(), 1);
  EXPECT_TRUE(BBS_isOpened());
  run("show");
  EXPECT_EQ(VarneMessage_getRevealEnd(window), 0) << "the window plays nothing";
  EXPECT_EQ(VarneSystem_playMessage(), 0);
  run("end");
  EXPECT_EQ(BBS_postCount(), 1);
  EXPECT_EQ(std::u16string(MessageLog_getText(MessageLog_count() - 1)), kSecond);
  VarneSystem_resetFrameContent();
  EXPECT_FALSE(BBS_isOpened());
}

// A page end asks the fast-forward whether it may go on: one that is no longer allowed stops.
TEST_F(MessageFlowTest, APageEndStopsAFastForwardThatIsNoLongerAllowed) {
  const struct {
    bool gameInProgress;
    bool runs;  // afterwards
  } cases[] = {{false, false}, {true, true}};
  Config_setSkipMode(SKIP_ALL);
  for (const auto& c : cases) {
    VarneSystem_setGameInProgress(c.gameInProgress ? 1 : 0);
    for (const char* command : {"begin", "show"}) run(command);
    SceneSkip_start();
    ASSERT_TRUE(SceneSkip_isActive());
    run("pageEnd");
    EXPECT_EQ(SceneSkip_isActive(), c.runs) << c.gameInProgress;
    SceneSkip_end();
    for (const char* command : {"click", "end"}) run(command);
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
  SceneSkip_start();  // a scene skip reads everything
  EXPECT_TRUE(VarneSystem_isCurrentTextRead());
  SceneSkip_end();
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
  ASSERT_EQ(Config_getAutoWaitMs(20), 2800);  // the twenty characters of message 1
  // Entering auto mode brings the window to its wanted visibility.
  for (const char* command : {"begin", "show"}) run(command);
  ASSERT_TRUE(MessageWindow_isShown());
  TextState_setFrameVisible(false);
  ASSERT_EQ(VarneSystem_enterAutoMode(), 1);
  EXPECT_EQ(VarneSystem_enterAutoMode(), 0);
  EXPECT_FALSE(MessageWindow_isShown());
  run("end");
  uint32_t start = 0;
  auto after = [&start](uint32_t ms) {
    Clock_setTick(start + ms);
    Clock_advance();
  };

  for (const char* command : {"begin", "show", "pageEnd"}) run(command);
  start = Clock_now();
  ASSERT_TRUE(VarneSystem_isWaitingClick());
  after(2799);
  EXPECT_EQ(VarneSystem_checkAutoAdvance(), 0);
  EXPECT_TRUE(VarneSystem_isWaitingClick());
  after(2800);
  EXPECT_EQ(VarneSystem_checkAutoAdvance(), 1);
  EXPECT_FALSE(VarneSystem_isWaitingClick());
  run("end");

  SoundWorld sound(dir_, clock.get());
  sound.ogg("data/voice/hanako_001.ogg", 500);
  ASSERT_TRUE(SoundChannel_PlayVoiceVolume(u"hanako_001", 1.0f));
  for (const char* command : {"begin", "show", "pageEnd"}) run(command);
  start = Clock_now();
  after(60000);
  EXPECT_EQ(VarneSystem_checkAutoAdvance(), 0);  // no wait of its own: the voice decides
  EXPECT_TRUE(VarneSystem_isWaitingClick());
  SoundChannel_StopVoice(0);
  EXPECT_EQ(VarneSystem_checkAutoAdvance(), 1);
  EXPECT_FALSE(VarneSystem_isWaitingClick());
  run("end");

  EXPECT_EQ(VarneSystem_leaveAutoMode(), 1);
  for (const char* command : {"begin", "show", "pageEnd"}) run(command);
  start = Clock_now();
  after(100000);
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

// The timeline is found by the system unit, which asks the presentation's table for the
// character and the timeline: the recording table shows what it asked.
TEST_F(MessageFlowTest, TheVoiceTimelineOfTheCurrentVoiceGoesToItsCharacter) {
  FakePresentation fake;
  fake.install();
  fake.voice = u"v_abc001";
  writeFile("data/voicetimeline/abc/v_abc001.txtz", "x");
  for (const char* command : {"begin", "show", "pageEnd"}) run(command);
  fake.take();
  run("click");
  EXPECT_EQ(fake.take(), (std::vector<std::string>{"charaOf(abc)",
                                                   "timeline(.\\data\\voicetimeline\\abc\\v_abc001.txtz)",
                                                   "applyTimeline(4,vars)", "release(vars)", "release(timeline)"}));
  EXPECT_FALSE(VarneSystem_isWaitingClick());
}

// A click at a page end cuts the voice that still plays with a 300 ms fade, in text mode 0 with
// the voice-cut setting only.
TEST_F(MessageFlowTest, AClickCutsThePlayingVoiceWhenTheSettingsSaySo) {
  SoundWorld sound(dir_, clock.get());
  sound.ogg("data/voice/hanako_001.ogg", 2000);
  const struct {
    int textMode;
    bool voiceCut;
    bool cut;
  } cases[] = {{0, true, true}, {2, true, false}, {0, false, false}};
  for (const auto& c : cases) {
    VarneSystem_runMain();
    ScenarioProcessor_ClearSignal(VarneSystem_getMainContext());
    TextState_setTextMode(c.textMode);
    Config_setVoiceCut(c.voiceCut);
    ASSERT_TRUE(SoundChannel_PlayVoiceVolume(u"hanako_001", 1.0f));
    Resource* voice = SoundChannel_Get(9).resource;
    for (const char* command : {"begin", "show", "pageEnd", "click"}) run(command);
    EXPECT_EQ(SoundChannel_IsPlaying(9), !c.cut) << c.textMode << c.voiceCut;
    SoundMixerEntry e{};
    ASSERT_TRUE(SoundMixer_GetEntry(voice, &e));
    EXPECT_EQ(e.fadeMode, c.cut ? SOUND_FADE_STOP : SOUND_FADE_NONE);
    if (c.cut) { EXPECT_EQ(e.fadeDuration, 300); }
    SoundChannel_StopVoice(0);
    run("end");
  }
}

// ---- the message frame ----

TEST_F(MessageFlowTest, FrameNamesAreLowerCasedWithTheirQueryAndReloadOnlyOnAChange) {
  writeFile("data/screen/messageframe/big.svg", markedFrame("big"));
  writeFile("data/screen/messageframe/big_bg.svg", markedFrame("bigbg"));
  FrameLayer* second = Cutin2_getMessage2();
  VarneSystem_setMessageFrame(u"BiG");
  EXPECT_EQ(VarneSystem_getMessageFrameName(), u"big");
  VarneSystem_applyMessageFrame();
  ASSERT_TRUE(frameHas(u"big"));
  EXPECT_TRUE(secondHas(u"bigbg")) << "the second layer shows the frame's companion";
  EXPECT_EQ(SVGLayer2_getTime(second), 0) << "its clock starts over";
  runFor(300);
  EXPECT_GT(SVGLayer2_getTime(second), 0);

  // The loaded frame document is marked: a reload brings a fresh one without the mark.
  auto reloaded = [this] {
    if (XmlNode* mark = SVGLayer2_find(VarneMessage_getFrame(window), u"big")) XmlNode_setAttr(mark, u"class", u"seen");
    VarneSystem_applyMessageFrame();
    XmlNode* mark = SVGLayer2_find(VarneMessage_getFrame(window), u"big");
    return !mark || std::u16string(XmlNode_getAttr(mark, u"class")) != u"seen";
  };
  VarneSystem_setMessageFrame(u"BIG");  // the same name in other case
  EXPECT_FALSE(reloaded());
  EXPECT_GT(SVGLayer2_getTime(second), 0) << "the companion's clock runs on";
  Config_setWindowColor(0xFF102030);  // a changed colour reloads the frame
  EXPECT_TRUE(reloaded());
  EXPECT_EQ(SVGLayer2_getTime(second), 0);
  VarneSystem_setMessageFrame(u"BiG?Mode=Night");
  EXPECT_EQ(VarneSystem_getMessageFrameName(), u"big?Mode=Night");
  EXPECT_TRUE(reloaded());

  VarneSystem_setMessageFrame(u"");  // "normal" is looked up for an empty name
  EXPECT_EQ(VarneSystem_getMessageFrameName(), u"");
  VarneSystem_setMessageFrame(u"Normal");
  SceneSkip_start();  // a fast-forward leaves the frame dirty for later
  VarneSystem_applyMessageFrame();
  EXPECT_FALSE(frameHas(u"message"));
  SceneSkip_end();
  VarneSystem_applyMessageFrame();
  EXPECT_TRUE(frameHas(u"message"));
  EXPECT_TRUE(Headless_Boxes().empty());
}

// The frame and its companion are page templates fed the query, as the program opens them.
TEST_F(MessageFlowTest, AFrameNameWithAQueryLoadsTheFrameAndItsCompanionWithThatQuery) {
  SVGTemplate_install();
  auto page = [](const std::string& id) { return markedFrame(id + "{$Mode}"); };
  writeFile("data/screen/messageframe/big.svg", page("big"));
  writeFile("data/screen/messageframe/big_bg.svg", page("bigbg"));
  VarneSystem_setMessageFrame(u"BiG?Mode=Night");
  ASSERT_EQ(VarneSystem_getMessageFrameName(), u"big?Mode=Night");
  VarneSystem_applyMessageFrame();
  EXPECT_TRUE(frameHas(u"bigNight"));
  EXPECT_TRUE(secondHas(u"bigbgNight")) << "the second layer shows the companion with the query";
  EXPECT_FALSE(secondHas(u"bigNight_bg")) << "not the frame again with the query spoilt";
  EXPECT_TRUE(Headless_Boxes().empty());
}

TEST_F(MessageFlowTest, TheAutoFrameTypeFollowsTheSpeaker) {
  struct Case {
    const char16_t* speaker;
    int mode;  // the character's message type; -1: no character has that balloon name
    int before, after;
    bool windowHidden;  // the shown window was hidden
  } cases[] = {
      {u" ", 0, FRAME_BALLOON, FRAME_NORMAL, false},    // blank speaker
      {u"太郎", -1, FRAME_BALLOON, FRAME_NORMAL, false},  // no balloon setting
      {u"花子", 0, FRAME_NORMAL, FRAME_BALLOON, true},   // mode 0: balloon
      {u"花子", 1, FRAME_BALLOON, FRAME_NORMAL, false},  // mode 1: window
      {u"花子", 7, FRAME_BALLOON, FRAME_BALLOON, false},  // other: kept
      {u"花子", 7, FRAME_NORMAL, FRAME_NORMAL, false},
  };
  tag(u"<char src='hanako' wb-name='花子'>");
  int hanako = Chara_findExisting(u"hanako");
  ASSERT_GE(hanako, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.speaker) + " mode " + std::to_string(c.mode));
    VarneSystem_setFrameType(FRAME_NORMAL);
    VarneSystem_setAutoFrameType(c.before);
    VarneSystem_setFrameType(FRAME_AUTO);
    VarneSystem_setAutoFrameType(c.before);
    Chara_setMessageType(hanako, c.mode < 0 ? 0 : c.mode);
    Chara_setWordBalloonChara(u"");
    WordBalloon_removeTemporary();
    VarneMessage_clearText();
    TextState_setFrameVisible(true);
    MessageWindow_setShown(1);
    MessageLog_setCurrentName(c.speaker);
    MessageLog_begin(0);
    VarneSystem_prepareMessageFrame();
    EXPECT_EQ(VarneSystem_getAutoFrameType(), c.after);
    EXPECT_EQ(VarneSystem_getEffectiveFrameType(), c.after);
    bool balloon = c.after == FRAME_BALLOON;
    EXPECT_EQ(WordBalloonList_count(), balloon ? 1 : 0);
    EXPECT_EQ(windowText(), balloon ? u"" : u"first") << "the window takes the text";
    EXPECT_EQ(Chara_getWordBalloonChara(), balloon ? u"花子" : u"") << "the speaker's balloon";
    EXPECT_EQ(MessageWindow_isShown(), !c.windowHidden);
    MessageLog_commit();
  }
  WordBalloon_removeTemporary();
  VarneSystem_setFrameType(FRAME_BOARD);
  VarneSystem_setFrameType(FRAME_AUTO);  // entering auto takes the current type first
  EXPECT_EQ(VarneSystem_getAutoFrameType(), FRAME_BOARD);
}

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
