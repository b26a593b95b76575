// Process services: screen list, flick, game pad, skip test, input and cursor flags, slots,
// sound switch, timer wait.
#include <cstring>

#include "scene/scene_hooks.h"
#include "shell_fixture.h"

namespace {

// Drives the process services directly and checks their answers through what the shell fixture
// records: layer shows, noted game calls and keys that reach the probe layer. Each case runs on a
// fresh layer tree with the probe as layer 300 and a fake clock starting at 1000 ms, so time moves
// only where a test or a sleep moves it. Tests that need keys or window activity open the windows
// first, then drain the message queue after each simulated input, because the input takes effect
// when its messages are dispatched.
class ProcessTest : public ShellTest {};

TEST_F(ProcessTest, ScreenListAndChangeScreen) {
  // Making the layer visible already records a show, so the record is cleared before the list is
  // used.
  FrameLayer* movie = makeScreen(301);
  shows.clear();
  System_initScreenList();
  System_addScreen(300, u"game");
  System_addScreen(301, u"movie");
  EXPECT_EQ(System_getCurrentScreenId(), -1);
  EXPECT_EQ(System_getScreenIdAt(1), 301);
  EXPECT_EQ(System_getScreenIdAt(2), -1);

  System_ChangeScreen(301);
  EXPECT_EQ(System_getCurrentScreenId(), 301);
  // Every screen hidden, then the chosen one shown, while the engine clock is paused.
  EXPECT_EQ(shows, (std::vector<std::pair<int, bool>>{{300, false}, {301, false}, {301, true}}));
  // The probe class notes this from its show callback when it finds the clock paused.
  EXPECT_TRUE(game.called("shownWhilePaused"));
  EXPECT_FALSE(Clock_isPaused());
  EXPECT_EQ(FrameLayer_getActiveScreen(), movie);

  // Both records are emptied so that a single show or pause caused by the two ignored calls would
  // be seen.
  game.calls.clear();
  shows.clear();
  System_ChangeScreen(301);  // current: nothing
  System_ChangeScreen(999);  // not in the list: nothing
  EXPECT_TRUE(game.calls.empty());
  EXPECT_TRUE(shows.empty());

  EXPECT_EQ(System_GetScreen(300), probe);
  EXPECT_EQ(System_GetScreen(12), nullptr);
  System_selectScreen(-1);
  EXPECT_EQ(System_getCurrentScreenId(), -1);
  System_freeScreenList();
  EXPECT_EQ(System_getScreenCount(), 0);
}

// Results are 0 for no flick, 1 left, 2 right, 3 up and 4 down. Bit 1 of the axes admits
// horizontal movement and bit 2 vertical. From (100, 100), a move of 19 to x 119 is too short
// while 21 to x 121 counts as right; (80, 140) moves 20 left and 40 down, so the longer vertical
// part gives 4.
TEST_F(ProcessTest, FlickDirections) {
  struct Case {
    int axes, x, y, expected;
  } cases[] = {
      {3, 80, 140, 4}, {3, 119, 100, 0}, {3, 121, 100, 2}, {3, 79, 100, 1},
      {3, 100, 60, 3}, {3, 130, 130, 4},  // equal lengths: vertical decides
      {1, 100, 160, 0},                   // horizontal only: the vertical move does not count
      {2, 40, 100, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Flick_end(c.x, c.y), -1);  // none in progress
    Flick_begin(100, 100, c.axes);
    EXPECT_TRUE(Flick_isActive());
    EXPECT_EQ(Flick_end(c.x, c.y), c.expected) << c.axes << " " << c.x << "," << c.y;
    EXPECT_FALSE(Flick_isActive());
  }
}

TEST_F(ProcessTest, GamePadRepeatsAfterTheKeyboardDelayThenAtTheRepeatRate) {
  OpenWindows();
  std::vector<std::pair<uint32_t, uint32_t>> keys;  // engine time, key
  game.onKey = [&](FrameLayer*, int kind, uint32_t key) -> LRESULT {
    if (kind == KEY_DOWN) keys.push_back({Clock_now(), key});
    return 0;
  };
  PadState pressed;
  pressed.buttons[0] = 0x80;  // button 0: Enter
  Headless_SetPad(true, pressed);
  ASSERT_EQ(GamePad_init(AppWnd_getMain()), 1);
  // The engine clock is advanced before the poll, so the repeat timing and the recorded time both
  // see t.
  auto frameAt = [&](uint32_t t) {
    Clock_setTick(t);
    Clock_advance();
    GamePad_poll();
    GamePad_dispatchKeys();
  };
  // The press at 1000 sends at once, the first repeat waits 500 ms, and later ones come every 33
  // ms. The frames at 1499, 1532 and 1565 are each one millisecond early and must send nothing.
  for (uint32_t t : {1000u, 1499u, 1500u, 1532u, 1533u, 1565u, 1566u}) frameAt(t);
  EXPECT_EQ(keys, (std::vector<std::pair<uint32_t, uint32_t>>{
                      {1000, VK_RETURN}, {1500, VK_RETURN}, {1533, VK_RETURN}, {1566, VK_RETURN}}));
  keys.clear();
  Headless_SetPad(true, PadState{});
  // A frame has to see the button up, or the next press would count as the same hold. After it,
  // the press at 2000 sends at once and waits the full 500 ms again.
  frameAt(1600);
  Headless_SetPad(true, pressed);
  frameAt(2000);
  frameAt(2499);
  frameAt(2500);
  EXPECT_EQ(keys, (std::vector<std::pair<uint32_t, uint32_t>>{{2000, VK_RETURN}, {2500, VK_RETURN}}));
  // The stick: up past -800 is the up arrow.
  keys.clear();
  PadState up;
  up.y = -900;
  Headless_SetPad(true, up);
  frameAt(3000);
  EXPECT_EQ(keys, (std::vector<std::pair<uint32_t, uint32_t>>{{3000, VK_UP}}));
  // Inactive main window: nothing is sent, the entry is no longer held.
  keys.clear();
  Headless_SetForeground(false);
  Drain();
  // The stick is still up and a repeat would be long due, so the silence comes from the inactive
  // window alone.
  frameAt(4000);
  EXPECT_TRUE(keys.empty());
}

TEST_F(ProcessTest, SkipTestAndKeyStateFollowTheActiveWindow) {
  OpenWindows();
  game.canSkipText = true;
  Headless_KeyDown(VK_CONTROL);
  Drain();
  EXPECT_NE(Input_getKeyState(VK_CONTROL) & 0x8000, 0);
  EXPECT_TRUE(System_IsSkipping());
  // Control is still held here; pausing the game timer is enough to stop skipping.
  GameTimer_pause();
  EXPECT_FALSE(System_IsSkipping());
  GameTimer_resume();
  game.canSkipText = false;
  EXPECT_FALSE(System_IsSkipping());
  Headless_KeyDown(VK_SHIFT);  // Shift allows skipping any text
  Drain();
  EXPECT_TRUE(System_IsSkipping());
  Headless_SetForeground(false);
  Drain();
  EXPECT_EQ(Input_getKeyState(VK_CONTROL), 0);
  EXPECT_FALSE(System_IsSkipping());
}

TEST_F(ProcessTest, TheInputFlagDropsKeysBeforeTheyReachLayers) {
  OpenWindows();
  std::vector<uint32_t> keys;
  game.onKey = [&](FrameLayer*, int kind, uint32_t key) -> LRESULT {
    if (kind == KEY_DOWN) keys.push_back(key);
    return 1;
  };
  EXPECT_TRUE(Input_isEnabled());
  Input_setEnabled(false);
  Headless_KeyDown('A');
  // The key is dispatched while the flag is off, so it is dropped rather than kept for later; only
  // B arrives after input is enabled again.
  Drain();
  EXPECT_TRUE(keys.empty());
  Input_setEnabled(true);
  Headless_KeyDown('B');
  Drain();
  EXPECT_EQ(keys, std::vector<uint32_t>{'B'});

  // The cursor flag starts off and is what the layer tree asks before its hover step.
  EXPECT_FALSE(System_isCursorShown());
  // The fallback passed is the opposite of the expected answer, here and below, so a hook that was
  // not installed would fail the check.
  EXPECT_FALSE(Hook_callOr(Scene_hooks(), true, &SceneHooks::cursorShown));
  System_setCursorShown(true);
  EXPECT_TRUE(Hook_callOr(Scene_hooks(), false, &SceneHooks::cursorShown));
}

// Slots 0 to 9 exist. Writes outside them are ignored and reads outside them give an empty name, a
// null name is stored as empty, and a long name is cut to 63 characters.
TEST_F(ProcessTest, SlotNamesAreBounded) {
  System_setSlotName(0, u"Alice");
  System_setSlotName(9, nullptr);
  System_setSlotName(10, u"ignored");
  System_setSlotName(-1, u"ignored");
  std::u16string longName(100, u'x');
  System_setSlotName(1, longName.c_str());
  EXPECT_EQ(std::u16string(System_getSlotName(0)), u"Alice");
  EXPECT_EQ(std::u16string(System_getSlotName(9)), u"");
  EXPECT_EQ(std::u16string(System_getSlotName(1)), std::u16string(63, u'x'));
  EXPECT_EQ(std::u16string(System_getSlotName(10)), u"");
  EXPECT_EQ(std::u16string(System_getSlotName(-5)), u"");
}

TEST_F(ProcessTest, SoundSwitchBroadcastsOncePerChange) {
  // The layer class takes plain function pointers, so its callback cannot capture a local; the
  // static list is cleared because it outlives a run of the test.
  static std::vector<int> events;
  events.clear();
  FrameLayerClass listener{};
  std::memcpy(listener.name, u"LISTENER", sizeof(u"LISTENER"));
  listener.onCreate = [](FrameLayer*) { return 1; };
  listener.onEvent = [](FrameLayer*, int code, intptr_t, void*) {
    if (code == 7 || code == 8) events.push_back(code);
  };
  FrameLayer_registerClass(&listener);
  FrameLayer_create(u"LISTENER", 5, FrameLayer_getRoot());
  System_setSoundEnabled(1);
  EXPECT_EQ(System_isSoundEnabled(), 1);
  System_setSoundEnabled(0);
  System_setSoundEnabled(0);
  // Switching on sends 8 and switching off sends 7; the repeated switch off sends nothing.
  EXPECT_EQ(events, (std::vector<int>{8, 7}));
}

TEST_F(ProcessTest, TimerWaitFlagFallsWhenItsTimeIsReached) {
  GameTimer_init();
  GameTimer_set(500);
  // The wait counts from this start, not from the current game time of 500: 400 + 300 ends it at
  // 700.
  System_setTimerWaitStart(400);
  System_TimerWait(300);
  EXPECT_TRUE(game.called("await"));
  EXPECT_EQ(System_isTimerWait(), 1);
  clock.advance(150);
  GameTimer_update();
  System_updateTimerWait();
  EXPECT_EQ(System_isTimerWait(), 1);  // 650 < 700
  clock.advance(50);
  // The game timer must be updated first, since the wait is compared with its time; it now reads
  // exactly 700, which already ends the wait.
  GameTimer_update();
  System_updateTimerWait();
  EXPECT_EQ(System_isTimerWait(), 0);
  EXPECT_TRUE(game.called("signal"));
}

TEST_F(ProcessTest, SaveStamps) {
  System_setSaveDataCode(0x1234);
  EXPECT_TRUE(System_isOwnSaveStamp(0x1234));
  EXPECT_TRUE(System_isOwnSaveStamp(SAVE_STAMP_UNIVERSAL));
  EXPECT_FALSE(System_isOwnSaveStamp(0x1235));
}

}  // namespace
