// The ADV commands: their predicates, their questions, the fast-forward with its overlay, the
// chapter tag's end of a scene skip and the ring of previous choices.
#include "adv/adv_command_fixture.h"

#include "adv/message/adv_overlays.h"
#include "adv/flow/message_flow.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/message/select.h"
#include "adv/flow/varne_flows.h"
#include "common/sound_world.h"
#include "mixer/sound_channel.h"
#include "platform/exits.h"
#include "scene/layer_anim.h"
#include "scene/screen_ids.h"
#include "adv/save/save_data.h"
#include "system/setup.h"
#include "system/system_internal.h"

namespace {

// Each row changes one piece of state from the ready game, and the end of the loop undoes it, so a
// row's expectations can be read alone.
TEST_F(AdvCommandTest, PredicatesFollowTheMenuTheInputTheGameAndTheFastForward) {
  struct Case {
    const char* state;
    void (*set)();
    bool enabled, use, quickSave, backlog, menu, nextSelect;
  } cases[] = {
      {"ready", [] {}, true, true, true, true, true, true},
      {"menu disabled", [] { VarneSystem_Menu_disable(); }, false, false, false, false, false, false},
      {"input off", [] { Input_setEnabled(false); }, false, false, false, false, false, false},
      {"fast-forward", [] { SceneSkip_start(); }, false, false, false, false, false, false},  // input off
      {"no game", [] { VarneSystem_setGameInProgress(0); }, true, true, false, false, true, false},
      {"no autosave", [] { VarneSystem_setAutoSaveAllowed(0); }, true, true, true, false, true, true},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(AdvCommand_isEnabled(), c.enabled) << c.state;
    EXPECT_EQ(AdvCommand_canUse(), c.use) << c.state;
    EXPECT_EQ(AdvCommand_canUseAlias(), c.use) << c.state;
    EXPECT_EQ(AdvCommand_canQuickSave(), c.quickSave) << c.state;
    EXPECT_EQ(AdvCommand_canBacklog(), c.backlog) << c.state;
    // The expected value is derived, not a column: in the "no autosave" row use is true and the
    // flag is 0, so saving is refused while quick saving stays allowed.
    EXPECT_EQ(AdvCommand_canSave(), c.use && VarneSystem_isAutoSaveAllowed()) << c.state;
    EXPECT_EQ(AdvCommand_canMenu(), c.menu) << c.state;
    EXPECT_EQ(AdvCommand_canNextSelect(), c.nextSelect) << c.state;
    // Nothing in this test captures a choice or writes a save, so these two stay false in every
    // row, including those where the menu can be used.
    EXPECT_FALSE(AdvCommand_canPrevSelect()) << c.state << ": no choice made yet";
    EXPECT_FALSE(AdvCommand_canQuickLoad()) << c.state << ": no quick save";
    // The full reset runs after every row, whatever it changed. Without it "menu disabled" would
    // leak into the rows below and make their false columns pass for the wrong reason.
    SceneSkip_stop();
    VarneSystem_Menu_enable();
    Input_setEnabled(true);
    VarneSystem_setGameInProgress(1);
    VarneSystem_setAutoSaveAllowed(1);
  }
}

TEST_F(AdvCommandTest, EveryQuestionAnsweredNoEnablesTheMenuAgainAndDoesNothing) {
  SoundWorld sound(dir_, &clock);
  sound.systemSounds();
  // Capture makes a choice pending and push moves it into the ring, so the command for the
  // previous choice has something to go back to and gets as far as its question.
  PrevSelect_capture();
  PrevSelect_push();
  answer = 7;
  struct Case {
    void (*command)();
    const char* question;
  } cases[] = {
      {AdvCommand_nextSelect, "mb_yesno 次の選択肢へ進みます。\nよろしいでしょうか？"},
      {AdvCommand_prevSelect, "mb_yesno 前の選択肢へ戻ります。\nよろしいでしょうか？"},
      {AdvCommand_nextScene, "mb_yesno 次のシーンへ進みます。\nよろしいでしょうか？"},
      {AdvCommand_resetAutoSave, "mb_yesno オートセーブデータを初期化します。\nよろしいでしょうか？"},
      {AdvCommand_resetQuickSave, "mb_yesno クイックセーブデータを初期化します。\nよろしいでしょうか？"},
  };
  for (const Case& c : cases) {
    // The box appends to the list, so it is emptied for each command; comparing the whole list
    // then proves exactly one question. Silencing the sounds likewise ties "OK" to this command.
    questions.clear();
    SoundWorld::silence();
    c.command();
    EXPECT_EQ(questions, std::vector<std::string>{c.question});
    EXPECT_TRUE(SoundWorld::played("OK")) << c.question;
    EXPECT_FALSE(VarneSystem_Menu_isDisabled()) << c.question;
    EXPECT_FALSE(SceneSkip_isActive()) << c.question;
    EXPECT_FALSE(SceneSkip_isSceneSkip()) << c.question;
  }
  // A "yes" to the previous choice would have taken the count from 1 to 0.
  EXPECT_EQ(PrevSelect_count(), 1) << "the ring kept its choice";
}

TEST_F(AdvCommandTest, TheNextChoiceWithAChoiceOpenPlaysTheErrorSoundAndAsksNothing) {
  SoundWorld sound(dir_, &clock);
  sound.systemSounds();
  Select_add(0, u"tea");
  Select_add(1, u"coffee");
  Select_begin(1);
  ASSERT_TRUE(Select_isActive());
  AdvCommand_nextSelect();
  EXPECT_TRUE(questions.empty());
  EXPECT_TRUE(SoundWorld::played("ERROR"));
  // This start bypasses the command and its question, so it shows that the fast-forward itself
  // refuses an open choice.
  SceneSkip_start();
  EXPECT_FALSE(SceneSkip_isActive()) << "no fast-forward starts while a choice is open";
  Select_clear();
}

TEST_F(AdvCommandTest, TheFastForwardRunsBehindTheOverlayWithInputOffAndStopsWithEverythingBack) {
  SoundWorld sound(dir_, &clock);
  // Music is playing before the first round so that its return can be checked on channel 0 after
  // each stop.
  sound.playMusicAndLoop(3, 4);
  FrameLayer* game = System_GetScreen(SCREEN_GAME);
  // The second round proves that a stop leaves nothing behind that would block another start, and
  // that the deleted overlay is made anew.
  for (int round = 0; round < 2; ++round) {
    AdvCommand_nextSelect();  // answered yes
    ASSERT_TRUE(SceneSkip_isActive()) << round;
    EXPECT_TRUE(System_IsSkipping()) << round;
    EXPECT_FALSE(Input_isEnabled()) << round;
    EXPECT_TRUE(VarneSystem_Menu_isDisabled()) << round << ": until the fast-forward ends";
    FrameLayer* overlay = NowLoading_getLayer();
    ASSERT_NE(overlay, nullptr) << round << ": the overlay shows again";
    EXPECT_EQ(overlay->parent, VarneSystem_dialogLayer());
    EXPECT_EQ(game->alpha, 0.0f);

    SceneSkip_checkStop();
    EXPECT_TRUE(SceneSkip_isActive()) << "still allowed";
    Select_add(0, u"tea");
    // No clock step follows: opening the choice must stop the fast-forward and restore input, menu
    // and screen within this call.
    Select_begin(1);  // a choice ends it
    EXPECT_FALSE(SceneSkip_isActive()) << round;
    EXPECT_TRUE(Input_isEnabled()) << round;
    EXPECT_FALSE(VarneSystem_Menu_isDisabled()) << round;
    EXPECT_EQ(NowLoading_getLayer(), nullptr) << round << ": the overlay was deleted";
    EXPECT_EQ(game->alpha, 1.0f);
    EXPECT_TRUE(SoundChannel_IsPlaying(0)) << round << ": the music resumed";
    // The choice that ended the skip is still open; left so, the next round's command would play
    // the error sound and start nothing.
    Select_clear();
  }
}

// Showing the overlay leaves the player's input as its caller had it: a load that switched it
// off keeps it off behind the overlay.
TEST_F(AdvCommandTest, TheOverlayLeavesInputAsItFoundIt) {
  // Both values are needed, since an overlay that forced input one way would still pass with the
  // other.
  for (bool input : {false, true}) {
    Input_setEnabled(input);
    NowLoading_begin();
    ASSERT_TRUE(NowLoading_isShown());
    EXPECT_EQ(Input_isEnabled(), input);
    NowLoading_end();
  }
}

TEST_F(AdvCommandTest, TheChapterTagEndsASceneSkipButNotAFastForwardToTheNextChoice) {
  // A skip started directly is not a scene skip, so the chapter tag lets it run on; it is stopped
  // by hand before the second half.
  SceneSkip_start();
  tag(u"<chapter name='one'>");
  EXPECT_TRUE(SceneSkip_isActive());
  SceneSkip_stop();

  answer = 6;
  AdvCommand_nextScene();
  ASSERT_TRUE(SceneSkip_isActive());
  EXPECT_TRUE(SceneSkip_isSceneSkip());
  // The mode is mirrored in a script variable, which the fixture's program has to declare, and it
  // must fall back to 0 together with the flag.
  EXPECT_EQ(VarneSystem_getVar(u"s_sceneskip"), 1);
  tag(u"<chapter name='two'>");
  EXPECT_FALSE(SceneSkip_isActive());
  EXPECT_FALSE(SceneSkip_isSceneSkip());
  EXPECT_EQ(VarneSystem_getVar(u"s_sceneskip"), 0);
}

TEST_F(AdvCommandTest, TheRingKeepsTheLastTenChoicesAndGoingBackKeepsTheChoiceForAgain) {
  // A push without a capture before it adds nothing.
  PrevSelect_push();
  EXPECT_EQ(PrevSelect_count(), 0) << "nothing pending";
  // Eleven choices are one more than the ring holds, so the count stops at the maximum instead of
  // growing.
  for (int choice = 0; choice < 11; ++choice) {
    PrevSelect_capture();
    PrevSelect_push();
  }
  EXPECT_EQ(PrevSelect_count(), PREV_SELECT_MAX);
  EXPECT_FALSE(PrevSelect_hasPending());
  for (int back = 0; back < PREV_SELECT_MAX; ++back) {
    ASSERT_TRUE(AdvCommand_canPrevSelect()) << back;
    AdvCommand_prevSelect();
    // Each step back takes one entry: the first leaves the maximum less 1, the last leaves 0.
    EXPECT_EQ(PrevSelect_count(), PREV_SELECT_MAX - 1 - back);
    EXPECT_TRUE(PrevSelect_hasPending()) << "the restored choice can be pushed again";
    EXPECT_FALSE(VarneSystem_Menu_isDisabled());
  }
  EXPECT_FALSE(AdvCommand_canPrevSelect());
  // No capture comes before this push: it stores the choice left pending by the last step back,
  // taking the count from 0 to 1.
  PrevSelect_push();
  EXPECT_EQ(PrevSelect_count(), 1);
  PrevSelect_clear();
  EXPECT_EQ(PrevSelect_count(), 0);
  EXPECT_FALSE(PrevSelect_hasPending());
}

TEST_F(AdvCommandTest, QuickLoadWithoutAQuickSaveDoesNothing) {
  // The same argument does ask in the next test, once the quick save slot is filled, so it is the
  // absent save that ends the call here.
  AdvCommand_quickLoad(-1);
  EXPECT_TRUE(questions.empty());
  EXPECT_FALSE(VarneSystem_Menu_isDisabled());
}

// A "no" leaves the game as it was; a "yes" whose load does not take place (the file went while
// the box was open) still restarts the main loop, and the menu must not stay disabled after it.
TEST_F(AdvCommandTest, AQuickLoadAnsweredNoOrWhoseLoadFailsLeavesTheMenuEnabled) {
  // The slot comes from the settings, so the save lands where the quick load looks for it.
  const int slot = Setup_saveSlotSettings().quickSave;
  ASSERT_EQ(SaveData_save(slot), 1);
  ASSERT_TRUE(AdvCommand_canQuickLoad());
  answer = 7;
  AdvCommand_quickLoad(-1);
  EXPECT_EQ(questions, std::vector<std::string>{"mb_yesno クイックロードしますか？"});
  EXPECT_FALSE(VarneSystem_Menu_isDisabled()) << "no";

  // The box callback is a plain function pointer and cannot capture the slot, hence the static. It
  // is assigned separately so that a repeated run of the test takes the new value.
  static int g_slot;
  g_slot = slot;
  ScreensServices screens = ScreensServices_get();
  screens.MessageBox_show = [](void*, FrameLayer*, const char16_t*, const char16_t*) {
    // The save exists when the command checks for it and is gone once the question is answered
    // "yes".
    SaveData_deleteSlot(g_slot);
    return 6;
  };
  ScreensServices_set(&screens);
  // The restart of the main loop leaves the command as an exception; catching it here lets the
  // state left behind be examined.
  EXPECT_THROW(AdvCommand_quickLoad(slot), ExitToMainLoop);
  EXPECT_FALSE(SaveData_slotExists(slot));
  EXPECT_FALSE(VarneSystem_Menu_isDisabled()) << "yes, and nothing loaded";
  EXPECT_TRUE(AdvCommand_isEnabled());
}

TEST_F(AdvCommandTest, TheIndicatorFadesInOnlyWhenAutoModeTurnsOn) {
  FrameLayer* indicator = Cutin2_getAutomode();
  ASSERT_NE(indicator, nullptr);
  AutoMode_loadIndicator();
  step(10);
  EXPECT_EQ(LayerAnim_get(LayerAnim_props(indicator), u"alpha"), 0.0f);
  VarneSystem_enterAutoMode();
  // The indicator is synced after each change of mode, and the clock then runs 40 steps of 10 ms,
  // so each fade has 400 ms to finish. The limits 0.99 and 0.01 leave room for rounding.
  AutoMode_syncIndicator();
  for (int i = 0; i < 40; ++i) step(10);
  EXPECT_GT(LayerAnim_get(LayerAnim_props(indicator), u"alpha"), 0.99f);
  VarneSystem_leaveAutoMode();
  AutoMode_syncIndicator();
  for (int i = 0; i < 40; ++i) step(10);
  EXPECT_LT(LayerAnim_get(LayerAnim_props(indicator), u"alpha"), 0.01f);
}

TEST_F(AdvCommandTest, TheWaitCursorFollowsTheClickWaitAndVanishesWithTheWindow) {
  WaitCursor_show();
  FrameLayer* cursor = WaitCursor_getLayer();
  ASSERT_NE(cursor, nullptr);
  MessageWindow_setShown(1);
  for (int i = 0; i < 40; ++i) step(10);
  // The click wait is set directly in the flow's state, so no message has to run; the window was
  // given 400 ms to appear first.
  MessageFlow_state().waitingClick = 1;
  for (int i = 0; i < 40; ++i) {
    step(10);
    WaitCursor_update();
  }
  EXPECT_GT(cursor->alpha, 0.99f);
  // Hiding the window takes the cursor from full to exactly 0 in one update with no time passing,
  // unlike the gradual change in the loop above.
  MessageWindow_setHideAmount(1);
  WaitCursor_update();
  EXPECT_EQ(cursor->alpha, 0.0f);
  MessageWindow_setHideAmount(0);
  // The wait ends before the next update, so the cursor, already at 0, must stay away although the
  // window is back.
  MessageFlow_state().waitingClick = 0;
  for (int i = 0; i < 40; ++i) {
    step(10);
    WaitCursor_update();
  }
  EXPECT_LT(cursor->alpha, 0.01f);
  WaitCursor_free();
}

}  // namespace
