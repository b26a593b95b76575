// The system screen tree and the game screen: the fixed layers under the root, the screen list,
// the key table following activation, and the game screen's commands, mouse, wheel, gestures and
// idle cursor, over the real presentation (the ADV commands' predicates, the log, the quick-save
// ring) and the stand-ins of the screens above.
#include <filesystem>
#include <fstream>

#include "adv/flow/adv_command.h"
#include "adv/message/adv_frame.h"
#include "adv/flow/message_flow.h"
#include "adv/message/message_log.h"
#include "adv/save/save_file.h"
#include "adv/message/scene_root.h"
#include "adv/screen_fixture.h"
#include "adv/flow/varne_flows.h"
#include "common/sound_world.h"
#include "platform/text.h"
#include "scene/layer_events.h"
#include "scene/screen_ids.h"
#include "shell/game_commands.h"

namespace {

class ScreenTreeTest : public ScreenTest {
protected:
  // One message of a program in the log.
  static void LogOneMessage() {
    std::vector<uint8_t> image =
        CompileImage(u"int __stdcall _vx_message(int n) { return 0; }\nmain:\n\tgoto done;\nsaid:\n\t$\"hello\" $$\ndone:\n");
    ASSERT_TRUE(ScenarioProcessor_LoadImage(VarneSystem_getMainContext(), image.data(), image.size()));
    MessageLog_begin(0);
    MessageLog_commit();
  }
  // A file in the first slot of the quick-save ring (of the save folder made for it).
  static void WriteQuickSave() {
    initAppDataFolder();
    std::u16string path;
    SaveFile_slotPath(Setup_saveSlotSettings().quickSave, &path);
    std::filesystem::path file(Text_ToUtf8(path));
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "RGMH";
  }
  static bool BoxShown(const std::string& text) {
    for (const HeadlessBox& box : Headless_Boxes())
      if (Text_ToUtf8(box.text) == text) return true;
    return false;
  }
};

TEST_F(ScreenTreeTest, TheRootHoldsTheSystemScreensInOrderWithTheirTextsAndSettings) {
  struct Expected {
    int id;
    const char16_t* text;
    bool visible;
  } expected[] = {{1000, u"VarneSystem", false}, {12346, u"EffectScreen", false},
                  {300, u"Game", true},  // the active screen since start-up
                  {451, u"MESSAGEBOX", true}, {12347, u"screenEffect", false}, {5, u"IME3D", true},
                  {302, u"FADE", false},      {310, u"GUID", false},           {452, u"CURSOR", false}};
  FrameLayer* root = FrameLayer_getRootLayer();
  ASSERT_EQ(FrameLayer_childCount(root), 9);
  for (int i = 0; i < 9; ++i) {
    FrameLayer* layer = FrameLayer_childAt(root, i);
    EXPECT_EQ(layer->id, expected[i].id);
    EXPECT_EQ(std::u16string(layer->text), expected[i].text);
    EXPECT_EQ((layer->flags & FL_VISIBLE) != 0, expected[i].visible) << layer->id;
  }
  // The screen list: three entries, the effect screen under the name the game's data use.
  ASSERT_EQ(System_getScreenCount(), 3);
  EXPECT_EQ(System_getScreenIdAt(0), 1000);
  EXPECT_EQ(System_getScreenIdAt(1), 12346);
  EXPECT_EQ(System_getScreenIdAt(2), 300);
  // The game screen: scene camera, a focus group, enabled, its idle timer, the two children.
  FrameLayer* game = Game();
  EXPECT_EQ(game->camera, 3);
  EXPECT_TRUE(game->flags & FL_FOCUS_GROUP);
  EXPECT_TRUE(game->flags & FL_ENABLED);
  EXPECT_EQ(FrameLayer_hasTimer(game, 9), 1);
  ASSERT_EQ(FrameLayer_childCount(game), 2);
  FrameLayer* scene = FrameLayer_childAt(game, 0);
  FrameLayer* frame = FrameLayer_childAt(game, 1);
  EXPECT_EQ(scene->id, 201);
  EXPECT_EQ(std::u16string(scene->text), u"Layer");
  EXPECT_EQ(frame->id, 4);
  EXPECT_EQ(std::u16string(frame->text), u"AdvFrame");
  for (FrameLayer* child : {scene, frame}) EXPECT_EQ(child->flags & (FL_VISIBLE | FL_ENABLED), FL_VISIBLE | FL_ENABLED);
  EXPECT_EQ(System_GetScreen(SCREEN_FADE)->camera, 0);
  EXPECT_EQ(System_GetScreen(SCREEN_GUIDE)->camera, 4);
  EXPECT_TRUE(System_GetScreen(SCREEN_MESSAGE_BOX_HOST)->flags & FL_ENABLED);
  EXPECT_EQ(VarneSystem_dialogLayer(), System_GetScreen(SCREEN_MESSAGE_BOX_HOST));
}

// The scene root and the message frame come back from their makers as created; deleting the
// game screen takes them down with it and leaves a reference someone else holds valid.
TEST_F(ScreenTreeTest, DeletingTheGameScreenReleasesItsChildrenOnceEach) {
  FrameLayer* game = Game();
  ASSERT_EQ(FrameLayer_childCount(game), 2);
  LayerRef scene(FrameLayer_childAt(game, 0)), frame(FrameLayer_childAt(game, 1));
  FrameLayer_delete(game);
  for (const LayerRef* held : {&scene, &frame}) {
    EXPECT_TRUE(held->get()->flags & FL_DELETED);
    EXPECT_EQ(held->get()->refCount, 1) << "only the test's reference is left";
  }
}

TEST_F(ScreenTreeTest, WithoutTheEffectScreenTheTreeKeepsItsOwn) {
  FrameLayer_shutdown();
  FrameLayer_init();
  System_freeScreenList();
  System_initScreenList();
  // The effect screen's class refuses to make a layer.
  FrameLayerClass refused{};
  std::u16string(u"EFFECT_SCREEN").copy(refused.name, 31);
  refused.onCreate = [](FrameLayer*) { return 0; };
  FrameLayer_registerClass(&refused);
  System_createScreens(FrameLayer_getRootLayer());
  std::vector<int> ids;
  for (int i = 0; i < FrameLayer_childCount(FrameLayer_getRootLayer()); ++i)
    ids.push_back(FrameLayer_childAt(FrameLayer_getRootLayer(), i)->id);
  // Every other layer stays: the system layer, the game screen, the message box, the screen
  // effect, the input method's layer, the fade, the guide and the cursor.
  EXPECT_EQ(ids, (std::vector<int>{1000, 300, 451, 12347, 5, 302, 310, 452}));
  EXPECT_EQ(FrameLayer_childCount(Game()), 2);
  EXPECT_EQ(System_getScreenCount(), 3);
}

TEST_F(ScreenTreeTest, TheKeyTableIsInstalledWhileTheGameScreenIsActive) {
  System_ChangeScreen(SCREEN_GAME);
  FrameLayerAccelSet set;
  FrameLayer_getAccelerators(&set);
  EXPECT_EQ(set.owner, Game());
  ASSERT_EQ(set.count, 26);
  int count = 0;
  const FrameLayerAccel* table = GameScreen_keyTable(&count);
  EXPECT_EQ(std::vector<FrameLayerAccel>(set.table, set.table + set.count).size(), static_cast<size_t>(count));
  // Esc, Enter and the wheel keys map as the table says.
  std::map<uint16_t, uint16_t> keys;
  for (int i = 0; i < count; ++i) keys[table[i].key] = table[i].command;
  EXPECT_EQ(keys[VK_ESCAPE], 1010);
  EXPECT_EQ(keys[VK_RETURN], 1009);
  EXPECT_EQ(keys[VK_F10], 1019);
  EXPECT_EQ(keys.count(VK_F12), 0u);  // no key for the shortcut list
  System_ChangeScreen(SCREEN_SYSTEM_LAYER);
  FrameLayer_getAccelerators(&set);
  EXPECT_EQ(set.owner, nullptr);
  EXPECT_EQ(set.count, 0);
}

// Esc in skip, auto and normal mode: leave skip mode, leave auto mode, or open the menu (whose
// answer comes back as a command).
TEST_F(ScreenTreeTest, EscapeLeavesSkipOrAutoModeElseOpensTheMenu) {
  struct Case {
    const char* name;
    bool skip, autoMode;
    bool menuOpened;
  } cases[] = {{"skip", true, false, false}, {"auto", false, true, false}, {"normal", false, false, true}};
  SoundWorld sound(dir_, &clock);
  sound.systemSounds();
  for (const Case& c : cases) {
    SkipMode_enter(c.skip ? 1 : 0);
    SoundWorld::silence();
    VarneSystem_state().autoMode = c.autoMode ? 1 : 0;
    answers.results["menu 300"] = GAME_CMD_AUTO_MESSAGE;  // the menu's answer: flip the auto-message setting
    bool autoMessage = Config_isAutoMSG();
    Calls();
    FrameLayer_SendMessage(Game(), GAME_CMD_ESCAPE, 0, 0);
    EXPECT_FALSE(VarneSystem_isSkipMode()) << c.name;
    EXPECT_FALSE(VarneSystem_isAutoMode()) << c.name;
    EXPECT_TRUE(SoundWorld::played("CHECK")) << c.name;
    EXPECT_EQ(Noted("menu 300"), c.menuOpened) << c.name;
    EXPECT_EQ(Config_isAutoMSG() != autoMessage, c.menuOpened) << c.name;
  }
}

TEST_F(ScreenTreeTest, ARightClickInATimedWaitOnReadTextEndsIt) {
  OpenWindows();
  PointAt(500, 300);
  FrameLayer* probe = Probe(77, FrameLayer_getRootLayer());
  FrameLayer_setTimer(probe, 1);
  onProbeTimer = [] {
    FrameLayer_callMouse(Game(), MOUSE_RDOWN, 0, 0, 0);
    FrameLayer_callMouse(Game(), MOUSE_RUP, 0, 0, 0);
  };
  uint32_t gameStart = GameTimer_now(), realStart = clock.now();
  GameTimer_waitMs(1000);  // read text: no read label, every text counts as read
  EXPECT_FALSE(GameTimer_isWaiting());
  EXPECT_EQ(GameTimer_now() - gameStart, 1000u);  // the game time moved to the wait's end
  EXPECT_LT(clock.now() - realStart, 500u);
  EXPECT_TRUE(answers.keyConfigCodes.empty());  // not the right button's action
}

TEST_F(ScreenTreeTest, ARightDragOfTwentyPixelsIsAGestureNineteenAClick) {
  OpenWindows();
  struct Case {
    int dx, dy;
    int code;
  } cases[] = {{-20, 0, 512}, {20, 0, 513}, {0, -20, 514}, {0, 20, 515}, {-19, 0, 516}, {0, 19, 516}};
  for (const Case& c : cases) {
    answers.keyConfigCodes.clear();
    PointAt(500, 300);
    FrameLayer_callMouse(Game(), MOUSE_RDOWN, 0, 0, 0);
    PointAt(500 + c.dx, 300 + c.dy);
    FrameLayer_callMouse(Game(), MOUSE_RUP, 0, 0, 0);
    EXPECT_EQ(answers.keyConfigCodes, std::vector<int>{c.code}) << c.dx << "," << c.dy;
  }
}

TEST_F(ScreenTreeTest, TheWheelTowardTheUserAdvancesAwayOpensTheBacklogUnlessTheLogIsEmpty) {
  auto wheel = [](int notches) {
    FrameLayer_callMouse(Game(), MOUSE_WHEEL, static_cast<WPARAM>(static_cast<uint16_t>(notches)) << 16, 0, 0);
  };
  VarneSystem_waitClick();
  ASSERT_TRUE(VarneSystem_isWaitingClick());
  wheel(-1);
  EXPECT_FALSE(VarneSystem_isWaitingClick());  // advanced

  VarneSystem_waitClick();
  Calls();
  ASSERT_EQ(MessageLog_count(), 0);
  wheel(1);
  EXPECT_FALSE(Noted("backlog 300"));
  LogOneMessage();
  ASSERT_EQ(MessageLog_count(), 1);
  wheel(1);
  EXPECT_TRUE(Noted("backlog 300"));
  EXPECT_TRUE(VarneSystem_isWaitingClick());
}

TEST_F(ScreenTreeTest, CommandsWithAnArgumentOrRefusedByTheGameDoNothing) {
  // The game refuses them while its ADV menu is off (a dialog of its own is up). The quick load
  // asks first (the question is declined here); the quick save plays its sound.
  struct Case {
    int command;
    WPARAM wparam;
    bool menuOff;
    const char* call;  // noted when the command acts ("sound X": the system sound X plays,
                       // "box X": the message box X is shown)
    bool acts;
  } cases[] = {
      {GAME_CMD_QUICK_LOAD, 0, false, "box クイックロードしますか？", true},
      {GAME_CMD_QUICK_LOAD, 1, false, "box クイックロードしますか？", false},
      {GAME_CMD_QUICK_LOAD, 0, true, "box クイックロードしますか？", false},
      {GAME_CMD_QUICK_SAVE, 0, false, "sound OK", true},
      {GAME_CMD_QUICK_SAVE, 0, true, "sound OK", false},
      {GAME_CMD_LOAD_SCREEN, 0, false, "load 300", true},
      {GAME_CMD_SAVE_SCREEN, 0, true, "save 300", false},
      {GAME_CMD_CONFIG, 0, false, "config null", true},
      {GAME_CMD_TEXT_CONFIG, 0, false, "textconfig null", true},
      {GAME_CMD_VOICE_CONFIG, 0, false, "voiceconfig null", true},
      {GAME_CMD_VOICE_CONFIG, 1, false, "voiceconfig null", false},
      {GAME_CMD_AUTO_MESSAGE, 0, false, "sound CHECK", true},
  };
  SoundWorld sound(dir_, &clock);
  sound.systemSounds();
  WriteQuickSave();
  Headless_SetBoxAnswer(IDNO);
  VarneSystem_setGameInProgress(1);
  FrameLayer_SetVisible(Game(), 1);
  for (const Case& c : cases) {
    answers = ScreenAnswers{};
    if (c.menuOff) VarneSystem_Menu_disable();
    else VarneSystem_Menu_enable();
    Calls();
    Headless_ClearBoxes();
    SoundWorld::silence();
    FrameLayer_SendMessage(Game(), c.command, c.wparam, 0);
    const std::string call = c.call;
    bool acted = Noted(c.call);
    if (call.rfind("sound ", 0) == 0) acted = SoundWorld::played(call.substr(6));
    if (call.rfind("box ", 0) == 0) acted = BoxShown(call.substr(4));
    EXPECT_EQ(acted, c.acts) << c.command << " " << c.wparam;
  }
  VarneSystem_Menu_enable();
}

TEST_F(ScreenTreeTest, TheCursorHidesAfter2001MillisecondsAtRestAndShowsOnTheNextMove) {
  CfgIni_setGDICursor(true);
  OpenWindows();
  PointAt(400, 200);
  Tick();  // the pointer moved: shown, the idle time starts now
  EXPECT_TRUE(Headless_Native().cursorShown);
  clock.advance(2000);
  Tick();
  EXPECT_TRUE(Headless_Native().cursorShown);
  clock.advance(1);
  Tick();
  EXPECT_FALSE(Headless_Native().cursorShown);
  EXPECT_FALSE(System_isCursorShown());
  PointAt(401, 200);
  Tick();
  EXPECT_TRUE(Headless_Native().cursorShown);
  // A click restarts the idle time.
  clock.advance(1500);
  Tick();
  FrameLayer_callMouse(Game(), MOUSE_LDOWN, 0, 0, 0);
  clock.advance(1000);
  Tick();
  EXPECT_TRUE(Headless_Native().cursorShown);
}

// While the pointer rests the idle timer has nothing to do but the cursor's hiding, for which a
// resting loop is to be woken: the wake-up is asked once the pointer stands, and again for the
// new idle time when a click restarts it.
TEST_F(ScreenTreeTest, ThePointerAtRestAsksAWakeUpForTheCursorsHiding) {
  CfgIni_setGDICursor(true);
  OpenWindows();
  PointAt(300, 100);
  Tick();  // moved: the idle time starts now
  const uint32_t start = Clock_now();
  for (int i = 0; i < 4; ++i) {
    clock.advance(16);
    Tick();
  }
  uint32_t wake = 0;
  ASSERT_TRUE(Clock_firstWakeup(&wake));
  EXPECT_EQ(wake, start + 2001);
  Clock_freeWakeups();
  FrameLayer_callMouse(Game(), MOUSE_LDOWN, 0, 0, 0);
  const uint32_t restart = Clock_now();
  for (int i = 0; i < 4; ++i) {
    clock.advance(16);
    Tick();
  }
  ASSERT_TRUE(Clock_firstWakeup(&wake));
  EXPECT_EQ(wake, restart + 2001);
  EXPECT_TRUE(Headless_Native().cursorShown);
}

TEST_F(ScreenTreeTest, TheSystemHookRestartsTheTimerAndPassesCommandsToTheFrame) {
  FrameLayer* frame = FrameLayer_GetItem(Game(), ADV_FRAME_ID);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(VarneSystem_callSystemHook(SYSHOOK_RESTART_TIMER), 0);
  EXPECT_EQ(FrameLayer_hasTimer(Game(), 0), 1);
  // Event 5 shows the game screen again; hiding it tells its subtree (a layer of the scene and
  // one of the frame hear it).
  Probe(71, FrameLayer_GetItem(Game(), CUTIN2_ID));
  Probe(72, frame);
  FrameLayer_SetVisible(Game(), 1);
  events.clear();
  FrameLayer_SetVisible(Game(), 0);
  EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{71, 2}, {72, 2}}));
  FrameLayer_broadcast(nullptr, LAYER_EVENT_RESET, 0, nullptr);
  EXPECT_TRUE(Game()->flags & FL_VISIBLE);
}

}  // namespace
