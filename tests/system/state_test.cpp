// The system unit's state: message frame names that cannot be used, skip and auto skip, the
// shortcut lock, filters, file lookups, the cursor, widget sounds, variable text, and the
// answers the spine's skip test gets through the game table. (The frames' loading and the auto
// frame type are the message flow's, tested with it on the real scene.)
#include <gtest/gtest.h>

#include <cstring>

#include "adv/flow/message_flow.h"
#include "adv/flow/varne_flows.h"
#include "common/sound_world.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_mixer.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "script/processor.h"
#include "script/program.h"
#include "shell/app.h"
#include "shell/process.h"
#include "shell/shell_game.h"
#include "shell/windows.h"
#include "system/config.h"
#include "system/presentation_fake.h"
#include "system/setup.h"
#include "system/system_fixture.h"
#include "system/varne_system.h"

namespace {

// A minimal script for the main context. The tests use g_pro and count as script variables and
// "scene" as the label whose read count decides between read and unread text.
constexpr const char16_t* kStateProgram =
    u"int g_pro;\n"
    u"int count;\n"
    u"main:\n"
    u"\tgoto done;\n"
    u"scene:\n"
    u"\tgoto done;\n"
    u"done:\n";

// Runs the system unit on headless windows with a compiled script in its main context, while a
// fake stands in for the presentation. The tests steer the unit through its own functions and the
// fake's fields, and read the results from boxes, log, mixer entries and message queue.
class StateTest : public SystemTest {
protected:
  void SetUp() override {
    SystemTest::SetUp();
    writeEngineIni(u"[SYSTEM]\r\nTITLE=花子の庭\r\n");
    fake.install();
    // The unit fills this table with its functions and the shell is given it. That is how
    // System_IsSkipping, which belongs to the shell, reaches this unit's answers.
    ShellGame game{};
    VarneSystem_fillShellGame(&game);
    ShellGame_set(&game);
    ASSERT_TRUE(Window_Init("headless"));
    Headless_ClearBoxes();
    App_setMainThread();
    FrameLayer_init();
    FrameLayerClass cls{};
    // The size of the literal includes its terminator, so the copied class name is complete: 11
    // units.
    std::memcpy(cls.name, u"STATEPROBE", sizeof(u"STATEPROBE"));
    cls.onCreate = [](FrameLayer*) { return 1; };
    FrameLayer_registerClass(&cls);
    VarneSystem_init();
    std::vector<uint8_t> image = CompileImage(kStateProgram);
    ASSERT_TRUE(ScenarioProcessor_LoadImage(VarneSystem_getMainContext(), image.data(), image.size()));
  }
  // Takes down in the opposite order of the set-up: contexts first, then the layers, then the
  // window, and the temporary folders last.
  void TearDown() override {
    VarneSystem_freeContexts();
    FrameLayer_shutdown();
    Window_Shutdown();
    SystemTest::TearDown();
  }

  static FrameLayer* screen(int id) { return FrameLayer_create(u"STATEPROBE", id, FrameLayer_getRoot()); }
  // Every WM_COMMAND 40041 waiting for the render window, taken from the queue.
  static int nextChoicePosts() {
    // Removes every waiting message and not just the counted ones, so each call starts from an
    // empty queue and counts what was posted since the last call.
    int posts = 0;
    WinMsg msg;
    while (Window_PeekMessage(&msg, true))
      if (msg.message == WM_COMMAND && msg.wparam == CMD_NEXT_CHOICE) ++posts;
    return posts;
  }
  static ScriptLabel* label() { return ScenarioProcessor_GetLabel(VarneSystem_getMainContext(), u"scene"); }

  FakePresentation fake;
};

TEST_F(StateTest, AMissingOrTooLongFrameChangesNothing) {
  writeFile("data/screen/messageframe/normal.svg", "<svg/>");
  // One character over the limit of 28. A file of that name exists, so the refusal further down is
  // due to the length and not to a missing picture.
  std::string name29(29, 'a');
  writeFile("data/screen/messageframe/" + name29 + ".svg", "<svg/>");
  writeFile("data/screen/messageframe/" + name29.substr(1) + ".svg", "<svg/>");
  // The part from the question mark on is dropped and the rest is put in lower case, so the box
  // names "nope".
  VarneSystem_setMessageFrame(u"Nope?x");
  ASSERT_EQ(Headless_Boxes().size(), 1u);
  EXPECT_EQ(Headless_Boxes()[0].text, u"メッセージフレーム指定エラー (nope)");
  EXPECT_EQ(Headless_Boxes()[0].caption, u"花子の庭");
  VarneSystem_setMessageFrame(Text_FromUtf8(name29).c_str());
  EXPECT_TRUE(logged(u"longer than 28"));
  // Neither failure has set a name. The missing frame is told in a box, while the overlong one
  // goes to the log and leaves the box count at 1.
  EXPECT_EQ(VarneSystem_getMessageFrameName(), u"");
  EXPECT_EQ(Headless_Boxes().size(), 1u);
  VarneSystem_setMessageFrame(Text_FromUtf8(name29.substr(1)).c_str());  // 28 fit
  EXPECT_EQ(VarneSystem_getMessageFrameName().size(), 28u);
}

// Entering skip mode ends the looping effect with a fade and says "skip" (beside the voice
// channel); leaving it plays CHECK. A second call of either changes nothing.
TEST_F(StateTest, SkipModeSoundsOncePerChange) {
  SoundWorld sound(dir_, nullptr);
  sound.systemSounds();
  sound.ogg("data/se/07.ogg", 3000);
  sound.ogg("data/voice/skip_a.ogg", 500);
  // The table leads from the key "skip" to the voice file skip_a, which has to be played on
  // entering.
  writeFile("data/system/systemvoice.csv", "key,a\nskip,skip_a\n");
  // The looping effect is started first, so that entering skip mode has something to end.
  SoundChannel_SetSeLoop(1);
  SoundChannel_SetSe(7);
  SoundChannel_RestartSe(0);
  SkipMode_enter(1);
  SkipMode_enter(1);
  EXPECT_EQ(SoundWorld::files(), (std::vector<std::string>{"data\\se\\07.ogg", "data\\voice\\skip_a.ogg"}));
  // The effect's channel is already empty, although its sound is still in the mixer: that entry
  // runs on through its 500 fade and is therefore still in the file list above.
  EXPECT_EQ(SoundChannel_Get(1).number, 0);
  EXPECT_EQ(SoundMixer_Entries().front().fadeDuration, 500);
  EXPECT_EQ(SoundMixer_Entries().back().kindKey, 2u);
  EXPECT_TRUE(VarneSystem_isSkipMode());
  // Clears what is still playing, so that the list below holds just the sound of leaving.
  SoundWorld::silence();
  SkipMode_enter(0);
  SkipMode_enter(0);
  EXPECT_EQ(SoundWorld::files(), std::vector<std::string>{"data\\se\\CHECK.ogg"});
}

TEST_F(StateTest, AutoSkipPostsTheNextChoiceOnlyWhenUnreadTextTurnsRead) {
  // The command is posted to a window, so the main and render windows must exist. The messages
  // their creation may have queued are drained before counting starts.
  ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
  ASSERT_TRUE(ImageWnd_create(AppWnd_getMain()));
  nextChoicePosts();
  // One message of the label counts as read. Entering starts at index 0, which is below 1 and so
  // read; once that message has ended, the next show finds index 1, which is not below 1 and so
  // unread.
  label()->readCount = 1;
  Config_setSkipMode(SKIP_AUTO);
  struct Step {
    void (*run)();
    int posts;
  } steps[] = {
      {[] { VarneSystem_enterLabel(u"scene"); }, 1},  // index 0 of 1 read: unread to read
      {VarneSystem_messageShow, 0},                   // read to read
      {VarneSystem_messageEnd, 0},
      {VarneSystem_messageShow, 0},                   // read to unread
      {VarneSystem_messageShow, 0},                   // unread to unread
      {[] { VarneSystem_enterLabel(u"scene"); }, 1},  // unread to read again
  };
  for (const Step& step : steps) {
    step.run();
    EXPECT_EQ(nextChoicePosts(), step.posts);
  }
  Config_setSkipMode(SKIP_ALL);  // only the "auto" setting posts
  VarneSystem_enterLabel(u"");
  EXPECT_EQ(nextChoicePosts(), 0);
}

TEST_F(StateTest, TheSpinesSkipTestGetsTheUnitsAnswers) {
  VarneSystem_enterLabel(u"scene");  // read count 0: the text is unread
  SkipMode_enter(1);
  EXPECT_FALSE(System_IsSkipping());  // read text only
  Config_setSkipMode(SKIP_ALL);
  EXPECT_TRUE(System_IsSkipping());
  // An open choice suspends skipping without ending the mode: as soon as it is gone, the answer is
  // true again with no second SkipMode_enter. The modal layer below works in the same way.
  fake.selectActive = true;
  EXPECT_FALSE(System_IsSkipping());
  fake.selectActive = false;
  FrameLayer* modal = screen(451);
  FrameLayer_pushModal(modal);
  EXPECT_FALSE(System_IsSkipping());
  FrameLayer_popModal(modal);
  EXPECT_TRUE(System_IsSkipping());
  SkipMode_enter(0);
  EXPECT_FALSE(System_IsSkipping());
}

TEST_F(StateTest, AnUnmatchedShortcutReleaseLeavesTheCountAtZero) {
  // The argument 0 takes the lock and 1 releases it. Locks are counted, so two takes need two
  // releases before the shortcuts work again.
  VarneSystem_lockShortcuts(0);
  VarneSystem_lockShortcuts(0);
  VarneSystem_lockShortcuts(1);
  EXPECT_FALSE(VarneSystem_shortcutsEnabled());
  VarneSystem_lockShortcuts(1);
  EXPECT_TRUE(VarneSystem_shortcutsEnabled());
  VarneSystem_lockShortcuts(1);
  EXPECT_TRUE(logged(u"a release without a lock is ignored"));
  EXPECT_TRUE(VarneSystem_shortcutsEnabled());
  // Had the extra release taken the count to -1, this take would bring it back to 0 and the
  // shortcuts would stay enabled.
  VarneSystem_lockShortcuts(0);  // one take locks again: the count did not go below zero
  EXPECT_FALSE(VarneSystem_shortcutsEnabled());
}

TEST_F(StateTest, FiltersCgAndChapterKeepTheirTexts) {
  // The result is 1 for a change and 0 when the same filter is already set. The comparison ignores
  // case, and the spelling given first is kept.
  EXPECT_EQ(VarneSystem_setCGFilter(u"Sepia"), 1);
  EXPECT_EQ(VarneSystem_setCGFilter(u"SEPIA"), 0);
  EXPECT_EQ(VarneSystem_getCGFilter(), u"Sepia");
  EXPECT_EQ(VarneSystem_setCGFilter(u"mono"), 1);
  VarneSystem_setCurrentCG(u"ev01");
  EXPECT_EQ(fake.take(), std::vector<std::string>{"cgSeen(ev01)"});
  // A 259-unit limit that would fall between the halves of a pair keeps the pair out.
  std::u16string chapter = std::u16string(258, u'x') + u"\U0001F600";
  VarneSystem_setChapter(chapter.c_str());
  EXPECT_EQ(VarneSystem_getChapter(), std::u16string(258, u'x'));
  EXPECT_TRUE(logged(u"chapter : xxx"));
  // User names have a shorter limit, 63 units, and a slot number outside the range gives an empty
  // text, not null.
  VarneSystem_setUserName(2, (std::u16string(70, u'n')).c_str());
  EXPECT_EQ(std::u16string(VarneSystem_getUserName(2)), std::u16string(63, u'n'));
  EXPECT_EQ(std::u16string(VarneSystem_getUserName(10)), u"");
}

TEST_F(StateTest, FileLookupsRetryTheStandInExtensions) {
  writeFile("data/picture/effect/flash.mgf", "x");
  writeFile("data/picture/effect/ring.svgb", "x");
  writeFile("data/screen/map.mgf", "x");
  writeFile("data/extra/list.csv", "x");
  // The path is filled in on failure too: it then holds the place where the name was first looked
  // for, which callers can show in a message. The voice timeline is the exception when the name
  // has no fitting form, as with bgm01, and leaves the path empty.
  struct Case {
    bool (*find)(const char16_t*, std::u16string*);
    const char16_t* name;
    bool found;
    const char16_t* path;
  } cases[] = {
      {VarneSystem_findEffectFile, u"flash.png", true, u".\\data\\picture\\effect\\flash.mgf"},
      {VarneSystem_findEffectFile, u"FLASH.PNG", true, u".\\data\\picture\\effect\\FLASH.mgf"},
      {VarneSystem_findEffectFile, u"ring.svg", true, u".\\data\\picture\\effect\\ring.svgb"},
      {VarneSystem_findEffectFile, u"flash.jpg", false, u".\\data\\picture\\effect\\flash.jpg"},
      {VarneSystem_findExtraFile, u"list.csv", true, u".\\data\\extra\\list.csv"},
      {VarneSystem_findExtraFile, u"map.png", true, u".\\data\\screen\\map.mgf"},
      {VarneSystem_findExtraFile, u"none.csv", false, u".\\data\\extra\\none.csv"},
      {VarneSystem_findVoiceTimeline, u"bgm01", false, u""},
  };
  for (const Case& c : cases) {
    std::u16string path;
    EXPECT_EQ(c.find(c.name, &path), c.found) << Text_ToUtf8(c.name);
    EXPECT_EQ(path, c.path) << Text_ToUtf8(c.name);
  }
  std::u16string path;
  // The folder abc is taken from the name v_abc001. The path is the same before and after the file
  // exists; just the result changes.
  EXPECT_FALSE(VarneSystem_findVoiceTimeline(u"v_abc001", &path));
  EXPECT_EQ(path, u".\\data\\voicetimeline\\abc\\v_abc001.txtz");
  writeFile("data/voicetimeline/abc/v_abc001.txtz", "x");
  EXPECT_TRUE(VarneSystem_findVoiceTimeline(u"v_abc001", &path));
}

TEST_F(StateTest, TheCursorIsTheSystemArrowOrTheCursorLayer) {
  // The unit finds the cursor layer by this number, so the layer made here is the one that it
  // shows and hides.
  FrameLayer* layer = screen(452);
  CfgIni_setGDICursor(true);
  for (int i = 0; i < 3; ++i) VarneSystem_showCursor();  // as often as the window asks
  EXPECT_TRUE(Headless_Native().cursorShown);
  EXPECT_TRUE(System_isCursorShown());
  VarneSystem_hideCursor();  // one hide is enough however often it was shown
  EXPECT_FALSE(Headless_Native().cursorShown);
  EXPECT_FALSE(System_isCursorShown());
  VarneSystem_showCursor();
  EXPECT_TRUE(Headless_Native().cursorShown);

  CfgIni_setGDICursor(false);
  // The arrow was visible until now. With the setting off, showing the cursor has to hide the
  // arrow and show the layer, or two cursors would be seen.
  VarneSystem_showCursor();
  EXPECT_FALSE(Headless_Native().cursorShown);
  EXPECT_TRUE(layer->flags & FL_VISIBLE);
  VarneSystem_hideCursor();
  EXPECT_FALSE(layer->flags & FL_VISIBLE);
  VarneSystem_setArrowCursor();  // outside the picture the arrow shows
  EXPECT_TRUE(Headless_Native().cursorShown);
}

TEST_F(StateTest, WidgetEventsPlayTheirSystemSounds) {
  struct Case {
    // All players share this two-argument form. Those that take just an event are wrapped in
    // lambdas that drop the argument.
    void (*play)(int event, int argument);
    // The sound is an index into the names below: event 1 of VarneSystem_playUiSE has 2, which is
    // FOCUS, so data\se\FOCUS.ogg is expected. The argument matters for event 10, which sounds
    // with 1 and is silent with 0.
    int event, argument, sound;  // -1: none
  } cases[] = {
      {[](int e, int) { VarneSystem_playUiSE(e); }, 0, 0, 0},   {[](int e, int) { VarneSystem_playUiSE(e); }, 1, 0, 2},
      {[](int e, int) { VarneSystem_playUiSE(e); }, 5, 0, 3},   {[](int e, int) { VarneSystem_playUiSE(e); }, 2, 0, -1},
      {[](int e, int) { VarneSystem_playUiSE2(e); }, 0, 0, 7},  {[](int e, int) { VarneSystem_playUiSE2(e); }, 1, 0, 2},
      {[](int e, int) { VarneSystem_playUiSE2(e); }, 5, 0, 3},  {VarneSystem_playUiNotifySE, 6, 0, 2},
      {VarneSystem_playUiNotifySE, 10, 1, 3},                    {VarneSystem_playUiNotifySE, 10, 0, -1},
      {VarneSystem_playUiNotifySE, 0, 0, -1},
  };
  SoundWorld sound(dir_, nullptr);
  sound.systemSounds();
  const char* names[] = {"OK", "CANCEL", "FOCUS", "MOUSEOVER", "SETFOCUS", "ERROR", "CHECK", "PAGE"};
  for (const Case& c : cases) {
    // Stops the sound of the case before, which would otherwise still be in the list.
    SoundWorld::silence();
    c.play(c.event, c.argument);
    std::vector<std::string> expected;
    if (c.sound >= 0) expected.push_back(std::string("data\\se\\") + names[c.sound] + ".ogg");
    EXPECT_EQ(SoundWorld::files(), expected) << c.event << "," << c.argument;
  }
}

TEST_F(StateTest, VariableTextIsAScriptVariableElseANumberedSlot) {
  VarneSystem_setVar(u"count", -12);
  System_setSlotName(3, u"花子");
  // A script variable is looked up first and its number is given as decimal text, sign included.
  // "3" is no variable and so means slot 3; "name" is neither a variable nor a number and ends at
  // slot 0.
  EXPECT_EQ(VarneSystem_getVarText(u"count"), u"-12");
  EXPECT_EQ(VarneSystem_getVarText(u"3"), u"花子");
  EXPECT_EQ(VarneSystem_getVarText(u"name"), std::u16string(System_getSlotName(0)));
}

TEST_F(StateTest, AGameIsInProgressByItsFlagAndTheScriptsVariable) {
  EXPECT_FALSE(VarneSystem_isGameInProgress());
  // The flag alone is not enough: the script's g_pro must be set as well.
  VarneSystem_setGameInProgress(1);
  EXPECT_FALSE(VarneSystem_isGameInProgress());  // g_pro is 0
  VarneSystem_setVar(u"g_pro", 1);
  EXPECT_TRUE(VarneSystem_isGameInProgress());
  EXPECT_TRUE(VarneSystem_canSave());
  VarneSystem_setSavePoint(0);  // a message advanced
  EXPECT_FALSE(VarneSystem_canSave());
  // With the save point given back and g_pro still 1, the cleared flag is the one thing left that
  // can refuse the save.
  VarneSystem_setSavePoint(1);
  VarneSystem_setGameInProgress(0);
  EXPECT_FALSE(VarneSystem_canSave());
}

}  // namespace
