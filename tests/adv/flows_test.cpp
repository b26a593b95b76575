// The game flows over the presentation's own modules and the screen transitions, with recording
// stand-ins for the screens above them: the objects and cursors, the new-game reset, the return
// to the title up to the main loop's restart point, the title and end questions, the dialog
// dispatcher and the script's OpenDialog.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "adv/flow/message_flow.h"
#include "adv/flow/screen_openers.h"
#include "adv/flow/varne_flows.h"
#include "adv/flow/adv_command.h"
#include "adv/flow/adv_fill.h"
#include "adv/stage/chara.h"
#include "adv/message/message_window.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/message/select.h"
#include "adv/message/varne_message.h"
#include "adv/flow/varne_system_layer.h"
#include "effects/effects.h"
#include "scene/layer_events.h"
#include "scene/screen_ids.h"
#include "common/sound_world.h"
#include "mixer/background_voice.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_mixer.h"
#include "mixer/system_sound.h"
#include "base/registry.h"
#include "format/xml.h"
#include "platform/exits.h"
#include "platform/text.h"
#include "script/script_memory.h"
#include "adv/screen_fixture.h"

namespace {

class FlowsTest : public ScreenTest {
private:
  std::function<void()> watch_;
  bool watchRunning_ = false;

protected:
  // A context of that kind above the main one, made current, with the test's program.
  ScenarioProcessor* Push(int kind) {
    ScenarioProcessor* p = ScenarioProcessor_New(kind);
    std::vector<uint8_t> image = CompileImage(kProgram);
    EXPECT_TRUE(ScenarioProcessor_LoadImage(p, image.data(), image.size()));
    p->parent = VarneSystem_getMainContext();
    VarneSystem_setCurrentContext(p);
    return p;
  }
  static void SetProgress(int32_t value) {
    uint32_t size = 0;
    uint8_t* pro = VarneSystem_findMainVar(u"g_pro", &size);
    ASSERT_NE(pro, nullptr);
    std::memcpy(pro, &value, 4);
  }
  // The presentation as the program has it: its own table of services and the scene root under
  // the game screen, where the stand-ins made a probe in its place.
  void UseRealPresentation() {
    AdvServices adv;
    Adv_fillServices(&adv);
    AdvServices_set(&adv);
    auto real = [](FrameLayer* layer, const char16_t* cls) { return layer && std::u16string(layer->cls->name) == cls; };
    FrameLayer* game = Game();
    if (FrameLayer* scene = FrameLayer_GetItem(game, CUTIN2_ID); !real(scene, u"CUTIN2")) {
      if (scene) FrameLayer_delete(scene);
      Cutin2_resetForTests();
      ASSERT_NE(Cutin2_create(CUTIN2_ID, game), nullptr);
    }
    ASSERT_NE(Cutin2_get(), nullptr);
  }
  // A picture in each container of the scene ("" the default one); how many each holds.
  static constexpr const char16_t* kContainers[] = {u"back", u"chara", u"cutin", u"front", u""};
  static void FillScene() {
    for (const char16_t* container : kContainers)
      ScenarioTag_issue((u"<layer parent='" + std::u16string(container) + u"' id='probe' src='black'>").c_str());
  }
  static std::vector<int> SceneCounts() {
    std::vector<int> counts;
    for (const char16_t* container : kContainers) counts.push_back(FrameLayer_childCount(Cutin2_find(container)));
    return counts;
  }
  // The game's message box stands in for the system's: it answers yes and notes whether the ADV
  // menu was off while it asked.
  static inline std::vector<bool> menuOffWhileAsked;
  static void AnswerInTheGamesBox() {
    menuOffWhileAsked.clear();
    ScreensServices screens = ScreensServices_get();
    screens.MessageBox_show = [](void*, FrameLayer*, const char16_t*, const char16_t*) {
      menuOffWhileAsked.push_back(VarneSystem_Menu_isDisabled());
      return 6;
    };
    ScreensServices_set(&screens);
  }

  // The screen transitions that run, seen by a probe's timer in every frame: how many began, and
  // onTransition(k) in the first frame of the k-th (from 0), the transition on screen.
  int transitionsSeen = 0;
  std::function<void(int)> onTransition;
  void WatchTransitions() {
    Effect_registerClasses();
    FrameLayer_setTimer(Probe(76, FrameLayer_getRootLayer()), 1);
    watch_ = [this] {
      onProbeTimer = watch_;
      bool running = Effect_isRunning();
      if (running && !watchRunning_) {
        if (onTransition) onTransition(transitionsSeen);
        ++transitionsSeen;
      }
      watchRunning_ = running;
    };
    onProbeTimer = watch_;
  }

  // Runs a flow that may leave through one of the exits; which one it took.
  static std::string Run(const std::function<void()>& flow) {
    try {
      flow();
    } catch (const ExitToMainLoop&) {
      return "restart";
    } catch (const ExitToShutdown&) {
      return "exit";
    }
    return "returned";
  }
};

TEST_F(FlowsTest, NewGameResetSetsTheFieldsAndClearsInOrder) {
  SystemState& s = VarneSystem_state();
  VarneSystem_setGameInProgress(1);
  VarneSystem_setChapter(u"第一章");
  VarneSystem_setForceAutoMessage(1);
  MessageFlow_state().waitingClick = 1;
  VarneSystem_setSavePoint(1);
  VarneSystem_setActiveScreenId(451);
  VarneSystem_setFrameType(FRAME_BOARD);
  VarneSystem_setVerticalText(1);
  VarneSystem_setWindowAlphaOverride(0.5f);
  VarneSystem_setCGFilter(u"sepia");
  SkipMode_enter(1);
  Display_setExitEnabled(0);
  MessageFlow_state().frameName = u"bbs";
  UseRealPresentation();
  FillScene();
  ASSERT_EQ(SceneCounts(), (std::vector<int>{1, 1, 1, 1, 1}));
  VarneMessage_setText(Cutin2_getMessage(), u"こんにちは");
  MessageWindow_setShown(1);
  MessageWindow_setHideAmount(0.5f);
  VarneSystem_Menu_disable();
  Calls();

  SoundWorld sound(dir_, &clock);
  sound.systemSounds();
  Bgv_Set(u"v_bg");
  for (int channel : {0, 1, 2, 3}) SoundChannel_SetLoop(channel, channel == 1);
  VarneSystem_resetForNewGame();

  EXPECT_TRUE(Display_isExitEnabled());
  EXPECT_FALSE(s.gameInProgress);
  EXPECT_EQ(VarneSystem_getChapter(), u"");
  EXPECT_EQ(s.forcedAutoMessage, 0);
  EXPECT_FALSE(VarneSystem_isWaitingClick());
  EXPECT_FALSE(VarneSystem_isSavePoint());
  EXPECT_EQ(VarneSystem_getActiveScreenId(), 300);
  EXPECT_EQ(VarneSystem_getFrameType(), FRAME_NORMAL);
  EXPECT_FALSE(VarneSystem_isVerticalText());
  EXPECT_EQ(VarneSystem_getMessageFrameName(), u"normal");
  EXPECT_EQ(MessageFlow_state().windowAlphaOverride, -1.0f);
  EXPECT_EQ(VarneSystem_getCGFilter(), u"");
  EXPECT_FALSE(VarneSystem_isSkipMode());
  // The message cleared and its window hidden and shown whole again; the scene's containers
  // emptied but the default one; the ADV menu on.
  EXPECT_EQ(std::u16string(VarneMessage_getText(Cutin2_getMessage())), u"");
  EXPECT_FALSE(MessageWindow_isShown());
  EXPECT_EQ(MessageWindow_getHideAmount(), 0.0f);
  EXPECT_EQ(SceneCounts(), (std::vector<int>{0, 0, 0, 0, 1}));
  EXPECT_FALSE(VarneSystem_Menu_isDisabled());
  EXPECT_EQ(SoundWorld::files(), std::vector<std::string>{"data\\se\\CHECK.ogg"}) << "skip mode off";
  EXPECT_EQ(Bgv_Name(), u"");
  EXPECT_EQ(SoundChannel_Get(0).loop, 1);
  for (int channel : {1, 2, 3}) EXPECT_EQ(SoundChannel_Get(channel).loop, 0) << channel;
}

TEST_F(FlowsTest, ReturnToTitleFromTheAdditionalScenarioGoesOnInTheMainContextAtTitle) {
  ScenarioProcessor* main = VarneSystem_getMainContext();
  ScenarioProcessor_SetMark(main, u"title", 1);
  ScenarioProcessor* append = ScenarioProcessor_New(3);
  std::vector<uint8_t> image = CompileImage(kProgram);
  ASSERT_TRUE(ScenarioProcessor_LoadImage(append, image.data(), image.size()));
  VarneSystem_setAppendContext(append);
  VarneSystem_setCurrentContext(append);
  VarneSystem_setAutoSaveAllowed(0);
  VarneSystem_setShortcutListShown(1);
  FrameLayer_SetVisible(Game(), 0);
  SoundWorld sound(dir_, &clock);
  sound.playMusicAndLoop(3, 4);
  UseRealPresentation();
  FillScene();
  PrevSelect_capture();
  ASSERT_TRUE(PrevSelect_hasPending());
  // What stands when the first transition has covered the screen.
  bool ringCleared = false;
  bool background = false;
  float hideAmount = 0;
  std::vector<int> covered;
  onTransition = [&](int k) {
    if (k != 0) return;
    ringCleared = !PrevSelect_hasPending();
    hideAmount = MessageWindow_getHideAmount();
    covered = SceneCounts();
    XmlNode* bg = VarneSystem_queryLayer(u"<layer parent='back' id='bg'>");
    background = bg != nullptr;
    XmlNode_delete(bg);
  };
  WatchTransitions();
  events.clear();

  EXPECT_EQ(Run(VarneSystem_returnToTitle), "restart");
  onProbeTimer = nullptr;

  // The music and the looping effect fade out over half a second.
  for (const SoundMixerEntry& e : SoundMixer_Entries()) EXPECT_EQ(e.fadeDuration, 500);
  EXPECT_EQ(SoundMixer_Count(), 2);
  EXPECT_FALSE(SoundChannel_IsBgmOn());
  EXPECT_FALSE(SoundChannel_Get(1).active);
  EXPECT_FALSE(SystemSound_IsSuppressed());
  // Two transitions ran, one after the other.
  EXPECT_EQ(transitionsSeen, 2);
  EXPECT_FALSE(Effect_isRunning());
  // Under the first transition: the choice ring forgotten, the message window hidden, the scene
  // emptied but for a black background (the front container is left).
  EXPECT_TRUE(ringCleared);
  EXPECT_EQ(hideAmount, 1.0f);
  EXPECT_EQ(covered, (std::vector<int>{1, 0, 0, 1, 0}));
  EXPECT_TRUE(background);
  EXPECT_TRUE(VarneSystem_isAutoSaveAllowed());
  EXPECT_FALSE(VarneSystem_isShortcutListShown());
  EXPECT_TRUE(Game()->flags & FL_VISIBLE);  // event 5 went through the tree
  bool reset = false;
  for (auto [id, code] : events) reset |= id == 12346 && code == LAYER_EVENT_RESET;
  EXPECT_TRUE(reset);
  EXPECT_EQ(VarneSystem_currentContext(), main);
  EXPECT_EQ(main->result, 1);
  EXPECT_TRUE(main->status & PROC_SIGNAL);  // resumed
}

TEST_F(FlowsTest, TitleQuestionTable) {
  struct Case {
    const char* name;
    int kind;  // the current context's kind
    bool storyRunning;  // an another story runs (its own flag then tells whether a game runs)
    bool inProgress, replay;
    int progress;  // g_pro
    bool titleMark;
    int answer;
    std::u16string box;  // the question asked ("" none)
    const char* outcome;
    bool inProgressAfter;
  } cases[] = {
      {"no game", 0, false, false, false, 1, true, IDYES, u"", "returned", false},
      {"g_pro 0", 0, false, true, false, 0, true, IDYES, u"", "returned", true},
      {"g_pro 0, story running", 0, true, true, false, 0, true, IDNO, u"終了します。\nよろしいですか？", "returned", true},
      {"no title mark", 0, false, true, false, 1, false, IDNO, u"終了します。\nよろしいですか？", "returned", true},
      {"main, no", 0, false, true, false, 1, true, IDNO, u"タイトルに戻ります。\nよろしいですか？", "returned", true},
      {"main, yes", 0, false, true, false, 1, true, IDYES, u"タイトルに戻ります。\nよろしいですか？", "restart", false},
      {"scene replay", 0, false, true, true, 1, true, IDNO, u"シーン鑑賞を中断します。\nよろしいですか？", "returned", true},
      {"another story", 2, true, true, false, 1, true, IDNO, u"アナザーストーリーを中断します。\nよろしいですか？", "returned", true},
      {"additional scenario", 3, false, true, false, 1, true, IDNO, u"タイトルに戻ります。\nよろしいですか？", "returned", true},
  };
  SoundWorld sound(dir_, &clock);
  sound.systemSounds();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VarneSystem_setCurrentContext(VarneSystem_getMainContext());
    ScenarioProcessor* context = c.kind ? Push(c.kind) : VarneSystem_getMainContext();
    if (c.titleMark) ScenarioProcessor_SetMark(context, u"title", 1);
    else ScenarioProcessor_SetMark(context, u"title", 0);
    answers.replaying = c.replay;
    answers.anotherStory = c.storyRunning;
    SetProgress(c.progress);
    VarneSystem_setGameInProgress(c.inProgress ? 1 : 0);
    Headless_ClearBoxes();
    Headless_SetBoxAnswer(c.answer);
    Calls();
    SoundWorld::silence();
    EXPECT_EQ(Run(VarneSystem_confirmTitle), c.outcome);
    std::vector<HeadlessBox> boxes = Headless_Boxes();
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_TRUE(Calls().empty());
      EXPECT_EQ(SoundWorld::files(), std::vector<std::string>{"data\\se\\ERROR.ogg"});
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.box);
      EXPECT_EQ(boxes[0].caption, u"花子の庭");
    }
    if (c.replay) { EXPECT_TRUE(SoundWorld::played("OK")); }
    if (c.outcome == std::string("returned")) { EXPECT_EQ(VarneSystem_state().gameInProgress != 0, c.inProgressAfter); }
    EXPECT_TRUE(Display_isExitEnabled());  // an end question answered no enables exit again
    if (c.outcome == std::string("returned")) { EXPECT_FALSE(VarneSystem_Menu_isDisabled()); }  // off only while asked
    if (c.kind) {
      VarneSystem_setCurrentContext(VarneSystem_getMainContext());
      ScenarioProcessor_Free(context);
    }
  }
}

TEST_F(FlowsTest, TheEndQuestionAnsweredYesSavesTheConfigurationAndExits) {
  OpenWindows();
  FreeVarne_LoadSetup();
  Config_init();
  Headless_SetBoxAnswer(IDNO);
  VarneSystem_Menu_disable();
  EXPECT_EQ(Run(VarneSystem_confirmEnd), "returned");
  EXPECT_TRUE(Display_isExitEnabled());
  EXPECT_FALSE(VarneSystem_Menu_isDisabled());
  // While the question is open exit is off, and a second end question asks nothing.
  Headless_ClearBoxes();
  Display_setExitEnabled(0);
  EXPECT_EQ(Run(VarneSystem_confirmEnd), "returned");
  EXPECT_TRUE(Headless_Boxes().empty());
  Display_setExitEnabled(1);

  Headless_SetBoxAnswer(IDYES);
  SoundWorld sound(dir_, &clock);
  sound.ogg("data/bgm/03.ogg", 3000);
  sound.ogg("data/voice/end_1.ogg", 3000);
  sound.ogg("data/voice/end_2.ogg", 3000);
  writeFile("data/system/systemvoice.csv", "key,a\nend1,end_1\nend2,end_2\n");
  SoundChannel_PlayBgm(3);
  UseRealPresentation();
  AnswerInTheGamesBox();
  // The sounds play on while the end's frames run; what the mixer holds in the first of them.
  std::vector<std::string> playing;
  std::function<void()> pump = [&] {
    if (playing.empty()) playing = SoundWorld::files();
    sound.run(50);
    onProbeTimer = pump;
  };
  onProbeTimer = pump;
  FrameLayer_setTimer(Probe(77, FrameLayer_getRootLayer()), 1);
  uint32_t asked = clock.now();
  EXPECT_EQ(Run(VarneSystem_confirmEnd), "exit");
  onProbeTimer = nullptr;
  EXPECT_TRUE(App_isQuitting());
  EXPECT_FALSE(Window_IsVisible(AppWnd_getMain()));
  EXPECT_EQ(menuOffWhileAsked, std::vector<bool>{true});
  EXPECT_TRUE(VarneSystem_isFadedOut());
  // The music fading out, the first voice cut by the second, which the end waited for.
  EXPECT_EQ(playing, (std::vector<std::string>{"data\\bgm\\03.ogg", "data\\voice\\end_1.ogg",
                                                           "data\\voice\\end_2.ogg"}));
  EXPECT_FALSE(SoundChannel_IsBgmOn());
  EXPECT_FALSE(SoundChannel_IsPlaying(9));
  EXPECT_GE(clock.now() - asked, 3000u);
  char16_t* speed = Registry_ReadUserString(Setup_identity().registryKey.c_str(), u"MessageSpeed");
  EXPECT_NE(speed, nullptr);  // the configuration was saved
  free(speed);
}

// The read counts and the global data are on their way to disk while the screen fades; what the
// fade's frames change meanwhile (a document script's flag, a label read) must be in the files
// the program leaves, and so must what stood before it.
TEST_F(FlowsTest, TheDataFilesLeftAtTheEndHoldWhatChangedDuringTheFade) {
  OpenWindows();
  FreeVarne_LoadSetup();
  Config_init();
  struct Case {
    const char* name;
    int32_t seen;        // the static g_seen set during the fade, or -1 for no change
    bool markRead;       // label "done" read during the fade
  } cases[] = {{"nothing changes", -1, false}, {"a flag changes", 7, false}, {"a label is read", -1, true},
               {"both", 12, true}};
  static const Case* during = nullptr;
  static auto SetSeen = [](int32_t value) {
    uint32_t size = 0;
    uint8_t* bytes = VarneSystem_findMainVar(u"g_seen", &size);
    ASSERT_NE(bytes, nullptr);
    std::memcpy(bytes, &value, 4);
  };
  UseRealPresentation();
  // A layer whose timer changes the data in the first frame it sees, which is one of the fade's.
  FrameLayer_setTimer(Probe(77, FrameLayer_getRootLayer()), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    during = &c;
    App_resetForTests();  // the program may end again
    VarneSystem_fade(0, 0);
    bool changedInTheFade = false;
    onProbeTimer = [&changedInTheFade] {
      changedInTheFade = VarneSystem_isFadedOut();
      if (during->seen >= 0) SetSeen(during->seen);
      if (during->markRead) ScenarioProcessor_MarkLabelRead(VarneSystem_getMainContext(), u"done");
    };
    ScenarioProcessor* main = VarneSystem_getMainContext();
    ScenarioProcessor_GetLabel(main, u"done")->readCount = 0;
    SetSeen(3);
    EXPECT_EQ(Run(VarneSystem_endGame), "exit");
    EXPECT_TRUE(changedInTheFade);

    ScenarioProcessor* after = ScenarioProcessor_New(0);
    std::vector<uint8_t> image = CompileImage(kProgram);
    ASSERT_TRUE(ScenarioProcessor_LoadImage(after, image.data(), image.size()));
    EXPECT_EQ(ScenarioProcessor_LoadGlobalsFile(after, Setup_systemFilePath(u"global.dat")), 1);
    EXPECT_EQ(ScenarioProcessor_LoadReadLabels(after, Setup_systemFilePath(u"read.dat")), 1);
    int32_t seen = -1;
    if (uint8_t* bytes = ProcessorMemory_GetAddress(after->memory, u"g_seen")) std::memcpy(&seen, bytes, 4);
    EXPECT_EQ(seen, c.seen >= 0 ? c.seen : 3);
    EXPECT_EQ(ScenarioProcessor_IsLabelRead(after, u"done"), c.markRead ? 1 : 0);
    ScenarioProcessor_Free(after);
  }
}

// A quit that arrives while the end's screen fade runs (the fade's frame loop leaves through the
// program's exit) still leaves the read counts and the global data on disk as they stood when
// the end was asked for.
TEST_F(FlowsTest, AQuitDuringTheEndsFadeStillLeavesTheDataFilesWritten) {
  OpenWindows();
  FreeVarne_LoadSetup();
  Config_init();
  const std::u16string global = Setup_systemFilePath(u"global.dat"), read = Setup_systemFilePath(u"read.dat");
  for (const std::u16string& path : {global, read}) std::filesystem::remove(Text_ToUtf8(path));
  UseRealPresentation();
  FrameLayer_setTimer(Probe(77, FrameLayer_getRootLayer()), 1);
  bool quitInTheFade = false;
  onProbeTimer = [&quitInTheFade] {
    quitInTheFade = VarneSystem_isFadedOut();
    App_exit();
  };
  ScenarioProcessor* main = VarneSystem_getMainContext();
  ScenarioProcessor_GetLabel(main, u"done")->readCount = 0;
  ScenarioProcessor_MarkLabelRead(main, u"done");
  uint32_t size = 0;
  uint8_t* bytes = VarneSystem_findMainVar(u"g_seen", &size);
  ASSERT_NE(bytes, nullptr);
  const int32_t value = 41;
  std::memcpy(bytes, &value, 4);
  EXPECT_EQ(Run(VarneSystem_endGame), "exit");
  EXPECT_TRUE(quitInTheFade);

  ScenarioProcessor* after = ScenarioProcessor_New(0);
  std::vector<uint8_t> image = CompileImage(kProgram);
  ASSERT_TRUE(ScenarioProcessor_LoadImage(after, image.data(), image.size()));
  EXPECT_EQ(ScenarioProcessor_LoadGlobalsFile(after, global), 1);
  EXPECT_EQ(ScenarioProcessor_LoadReadLabels(after, read), 1);
  int32_t seen = -1;
  if (uint8_t* saved = ProcessorMemory_GetAddress(after->memory, u"g_seen")) std::memcpy(&seen, saved, 4);
  EXPECT_EQ(seen, value);
  EXPECT_EQ(ScenarioProcessor_IsLabelRead(after, u"done"), 1);
  ScenarioProcessor_Free(after);
}

TEST_F(FlowsTest, TheDispatcherOpensScreensByNameInAnyCase) {
  FrameLayer* parent = Game();
  struct Case {
    const char16_t* name;
    const char* note;  // "" none
    int32_t result;
  } cases[] = {
      {u"Config", "config 300", 2},           {u"CONFIG", "config 300", 2},        {u"config", "config 300", 2},
      {u"TextConfig", "textconfig 300", 2},
      {u"soundconfig", "soundconfig 300", 2}, {u"voiceconfig", "voiceconfig 300", 2}, {u"shortcut", "shortcut 300", 2},
      {u"backlog", "backlog 300", 2},         {u"keyconfig", "keyconfig 300", 2},  {u"wiki", "wiki 300", 2},
      {u"skill", "skill 300", 2},             {u"save", "save 300", 2},            {u"LOAD", "load 300", 2},
      {u"title", "title 300", 2},             {u"award", "award 300", 2},          {u"extra", "extra 300", 2},
      {u"extra2", "extra2 300", 2},           {u"SceneRestore", "scenerestore 300", 2}, {u"cg", "cg 300", 2},
      {u"route", "route 300", 2},             {u"as", "as 300", 2},                {u"story", "story 300", 2},
      {u"menu", "menu 300", 2},               {u"nothing", "", -1},                {u"", "", -1},
      {u"ends", "", -1},
  };
  for (const Case& c : cases) {
    Calls();
    EXPECT_EQ(VarneSystem_openDialogByName(c.name, parent), c.result) << FakePresentation::text(c.name);
    std::vector<std::string> calls = Calls();
    if (*c.note) EXPECT_EQ(calls, std::vector<std::string>{c.note}) << FakePresentation::text(c.name);
    else EXPECT_TRUE(calls.empty());
  }
  answers.results["menu 300"] = 1029;
  EXPECT_EQ(VarneSystem_openDialogByName(u"Menu", parent), 1029);
  // A screen the dispatcher knows that has no opener closes at once without a choice; an opener
  // under a name the dispatcher does not know is never run.
  Calls();
  ScreenOpeners_register(u"ROUTE", {});
  EXPECT_EQ(VarneSystem_openDialogByName(u"route", parent), 2);
  ScreenOpeners_register(u"nothing", {[](void*, FrameLayer*) { return int32_t(5); }, nullptr});
  EXPECT_EQ(VarneSystem_openDialogByName(u"nothing", parent), -1);
  EXPECT_TRUE(Calls().empty());
  // "end" asks the main window to close (the close box's way to the end question).
  OpenWindows();
  Drain();
  EXPECT_EQ(VarneSystem_openDialogByName(u"end", nullptr), 0);
  WinMsg msg;
  bool close = false;
  while (Window_PeekMessage(&msg, true)) close |= msg.message == WM_CLOSE && msg.hwnd == AppWnd_getMain();
  EXPECT_TRUE(close);
}

TEST_F(FlowsTest, OpenDialogOfTheTitleResumesTheScriptWithItsResult) {
  ScenarioProcessor* main = VarneSystem_getMainContext();
  System_Await();
  answers.results["title null"] = 5;
  VarneSystem_OpenDialog(441);
  EXPECT_TRUE(Noted("title null"));
  EXPECT_EQ(main->result, 5);
  EXPECT_TRUE(VarneSystem_state().gameInProgress);
  EXPECT_TRUE(main->status & PROC_SIGNAL);
}

TEST_F(FlowsTest, OpenDialogOfAnotherScreenShowsItUnderATransitionAndReturnsAtOnce) {
  System_ChangeScreen(SCREEN_GAME);
  FrameLayer* effect = System_GetScreen(SCREEN_EFFECT);
  FrameLayer_SetEnable(effect, 1);
  bool disabledMeanwhile = false, clockPaused = false;
  onTransition = [&](int) { disabledMeanwhile = !(System_GetScreen(SCREEN_EFFECT)->flags & FL_ENABLED); };
  UseRealPresentation();
  WatchTransitions();
  events.clear();
  VarneSystem_OpenDialog(12346);
  onProbeTimer = nullptr;
  EXPECT_EQ(transitionsSeen, 1);
  EXPECT_FALSE(SystemSound_IsSuppressed());
  EXPECT_EQ(System_getCurrentScreenId(), 12346);
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_TRUE(effect->flags & FL_ENABLED);  // enabled again afterwards
  EXPECT_FALSE(Clock_isPaused() || clockPaused);
  EXPECT_EQ(events.front(), (std::pair<int, int>{12346, 13}));
  EXPECT_FALSE(Noted("title null"));

  // An id that names no screen does nothing at all.
  LogCapture log;
  Calls();
  VarneSystem_OpenDialog(777);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(System_getCurrentScreenId(), 12346);
  EXPECT_TRUE(log.contains(u"no screen 777"));
}

TEST_F(FlowsTest, TheBackdropCoversTheDesignSpaceWithBlack) {
  FrameLayer* host = VarneSystem_dialogLayer();
  FrameLayer* backdrop = VarneSystem_addBackdrop(host);
  ASSERT_NE(backdrop, nullptr);
  EXPECT_EQ(backdrop->id, 99);
  EXPECT_EQ(backdrop->parent, host);
  EXPECT_TRUE(backdrop->flags & FL_VISIBLE);
  FrameLayerBounds bounds;
  D3DXMatrixIdentity(&bounds.world);
  bounds.rect[0] = bounds.rect[1] = 1e9f;
  bounds.rect[2] = bounds.rect[3] = -1e9f;
  backdrop->cls->onBounds(backdrop, &bounds);
  // (0, -96) to (1024, 672) in the design space, seen on the back buffer's scale.
  float scale = bounds.rect[2] / 1024.0f;
  EXPECT_GT(scale, 0.0f);
  EXPECT_EQ(std::vector<float>(bounds.rect, bounds.rect + 4), (std::vector<float>{0, -96 * scale, 1024 * scale, 672 * scale}));
}

TEST_F(FlowsTest, ObjectsComeAndGoInOrderWithTheArrowCursorOfTheEngineIni) {
  std::ifstream in(std::string(VARNE_SOURCE_DIR) + "/game/data/image/cursor/arrow.cur", std::ios::binary);
  std::string cursor((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(cursor.empty());
  writeFile("data/cursor/arrow.cur", cursor);
  writeEngineIni(u"[SYSTEM]\r\nTITLE=花子の庭\r\n[CURSOR]\r\nARROW=data\\cursor\\arrow.cur\r\n");
  Setup_resetForTests();
  OpenWindows();
  ScreensServices screens = ScreensServices_get();
  screens.AnotherStory_enumerate = [](void* u) { FakePresentation::self(u)->note("stories"); };
  screens.SceneMode_load = [](void* u) { FakePresentation::self(u)->note("scenes"); };
  screens.MovieMode_load = [](void* u) { FakePresentation::self(u)->note("movies"); };
  screens.CGMode_load = [](void* u) { FakePresentation::self(u)->note("cgs"); };
  screens.MusicMode_load = [](void* u) { FakePresentation::self(u)->note("music"); };
  screens.AnotherStory_clear = [](void* u) { FakePresentation::self(u)->note("~stories"); };
  screens.CGMode_unload = [](void* u) { FakePresentation::self(u)->note("~cgs"); };
  screens.SceneMode_unload = [](void* u) { FakePresentation::self(u)->note("~scenes"); };
  screens.MusicMode_unload = [](void* u) { FakePresentation::self(u)->note("~music"); };
  screens.MovieMode_unload = [](void* u) { FakePresentation::self(u)->note("~movies"); };
  ScreensServices_set(&screens);
  // What a game left in the presentation's registries: a character and a choice.
  auto leaveAGame = [] {
    ASSERT_GE(Chara_find(u"花子"), 0);
    Select_add(1, u"はい");
    ASSERT_EQ(Select_count(), 1);
  };
  leaveAGame();
  Calls();
  VarneSystem_createObjects();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"stories", "scenes", "movies", "cgs", "music"}));
  // The characters and choices start empty.
  EXPECT_EQ(Chara_count(), 0);
  EXPECT_EQ(Select_count(), 0);
  ASSERT_NE(VarneSystem_getArrowCursor(), nullptr);
  CfgIni_setGDICursor(true);
  VarneSystem_showCursor();
  EXPECT_EQ(Headless_Native().cursor.rfind("picture 32x32", 0), 0u) << Headless_Native().cursor;
  VarneSystem_hideCursor();
  EXPECT_EQ(Headless_Native().cursor, "blank");
  leaveAGame();
  VarneSystem_release();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"~stories", "~cgs", "~scenes", "~music", "~movies"}));
  EXPECT_EQ(Chara_count(), 0);
  EXPECT_EQ(Select_count(), 0);
  EXPECT_EQ(VarneSystem_getArrowCursor(), nullptr);
  // Without the key, or with a file that is not a cursor, the arrow is the system's.
  writeFile("data/cursor/arrow.cur", "not a cursor");
  VarneSystem_createObjects();
  EXPECT_EQ(VarneSystem_getArrowCursor(), nullptr);
  VarneSystem_showCursor();
  EXPECT_EQ(Headless_Native().cursor, "arrow");
  VarneSystem_release();
}

TEST_F(FlowsTest, TheShortcutListOpensItsTabOrEndsTheModalLoopShowingIt) {
  VarneSystem_toggleShortcutList();
  EXPECT_TRUE(Noted("shortcut null"));
  Calls();
  VarneSystem_setShortcutListShown(1);
  VarneSystem_toggleShortcutList();
  EXPECT_FALSE(Noted("shortcut null"));
  EXPECT_EQ(App_ModalLoop(), 1);  // the request ends the next modal loop
  VarneSystem_lockShortcuts(0);
  VarneSystem_setShortcutListShown(0);
  VarneSystem_toggleShortcutList();
  EXPECT_FALSE(Noted("shortcut null"));  // locked
}

}  // namespace
