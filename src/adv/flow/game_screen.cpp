// The game screen "GAME_SCREEN" (layer 300): the screen of the running scenario. Sections: the
// class and its children; commands; clicks, cancel and the menu; mouse, timer, events and the
// system hook.
#include <cstring>

#include "adv/flow/message_flow.h"
#include "adv/flow/varne_flows.h"
#include "adv/flow/adv_command.h"
#include "adv/message/adv_frame.h"
#include "adv/message/message_log.h"
#include "adv/save/save_data.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/message/select.h"
#include "adv/message/text_state.h"
#include "adv/message/varne_message.h"
#include "adv/flow/varne_system_layer.h"
#include "base/hooks.h"
#include "platform/format.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "scene/screen_ids.h"
#include "shell/clock.h"
#include "shell/game_commands.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "shell/windows.h"
#include "mixer/system_sound.h"
#include "system/config.h"
#include "system/game_state.h"
#include "system/varne_system.h"

namespace {

// OnTimer and TimerState act on this id alone. Timer 0, which GameScreen_onHook sets, passes
// through both without effect.
constexpr int kIdleTimer = 9;
// Measured from the timer's startTime, so a timer started at 10000 hides the cursor from 12001 on.
// The same sum is the time of the wake-up asked for.
constexpr uint32_t kIdleHideMs = 2001;
constexpr int kSceneCamera = 3;

// Virtual key -> command, installed while the game screen is the active screen.
const FrameLayerAccel kKeys[] = {
    {0, VK_LEFT, GAME_CMD_CURSOR_UP}, {0, VK_RIGHT, GAME_CMD_CURSOR_DOWN}, {0, VK_UP, GAME_CMD_CURSOR_UP},
    {0, VK_DOWN, GAME_CMD_CURSOR_DOWN}, {0, 'B', GAME_CMD_BACKLOG}, {0, VK_PRIOR, GAME_CMD_BACKLOG},
    {0, VK_NEXT, GAME_CMD_CLICK}, {0, 'H', GAME_CMD_HIDE_WINDOW}, {0, 'X', GAME_CMD_ESCAPE},
    {0, VK_NUMPAD0, GAME_CMD_ESCAPE}, {0, VK_ESCAPE, GAME_CMD_ESCAPE}, {0, VK_BACK, GAME_CMD_ESCAPE},
    {0, VK_SPACE, GAME_CMD_HIDE_WINDOW}, {0, VK_RETURN, GAME_CMD_CLICK}, {0, 'Z', GAME_CMD_CLICK},
    {0, 'T', GAME_CMD_TITLE}, {0, 'E', GAME_CMD_TITLE}, {0, VK_F8, GAME_CMD_SKIP},
    {0, 'V', GAME_CMD_REPLAY_VOICE}, {0, VK_F9, GAME_CMD_QUICK_SAVE}, {0, VK_F10, GAME_CMD_QUICK_LOAD},
    {0, 'L', GAME_CMD_LOAD_SCREEN}, {0, 'S', GAME_CMD_SAVE_SCREEN}, {0, 'C', GAME_CMD_CONFIG},
    {0, 'A', GAME_CMD_AUTO}, {0, 'M', GAME_CMD_AUTO_MESSAGE},
};

// The last pointer position the idle timer saw (logical coordinates).
struct GameScreenState {
  // Both start at 0, so the first tick with the pointer anywhere else counts as a move: it shows
  // the cursor and sets the timer again.
  int lastX = 0, lastY = 0;
  // Kept so that one deadline is asked for once. Another startTime gives another sum and with it a
  // new request.
  uint32_t hideWakeup = 0;  // the wake-up asked for the cursor's hiding
};

// Handed out by reference: OnTimer writes through it and GameScreen_resetForTests replaces the
// whole value.
GameScreenState& gameScreen() {
  static GameScreenState s;  // main thread
  return s;
}

// A null layer has no flags, so a screen lookup can be tested here without a null check of its
// own.
bool Flag(const FrameLayer* layer, uint32_t flag) { return layer && (layer->flags & flag); }

// Both the script's click wait and an open choice list make the menu and auto mode available.
bool WaitingForPlayer() { return VarneSystem_isWaitingClick() || Select_isActive(); }

// The commands that leave auto mode and open a screen while the game screen is visible.
void OpenScreen(FrameLayer* layer, const char16_t* name, FrameLayer* parent) {
  // On a hidden screen the command is dropped before anything changes, so auto mode stays as it
  // was. The dialog's answer is not used, unlike the menu's in GameScreen_openMenu.
  if (!Flag(layer, FL_VISIBLE)) return;
  VarneSystem_leaveAutoMode();
  VarneSystem_openDialogByName(name, parent);
}

// The frame is looked up by id on each call, so no pointer to it has to be kept valid. Its answer
// is passed back for the callers that return it.
intptr_t ToAdvFrame(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam) {
  return FrameLayer_SendMessage(FrameLayer_GetItem(layer, ADV_FRAME_ID), command, wparam, lparam);
}

// ---------------------------------------------------------------------------------------------
// The class and its children

FrameLayer* ShowChild(FrameLayer* child, const char16_t* text) {
  // A child that could not be created gives null, which lets OnCreate skip further settings and go
  // on with the next child.
  if (!child) return nullptr;
  FrameLayer_setText(child, text);
  FrameLayer_SetVisible(child, 1);
  FrameLayer_SetEnable(child, 1);
  return child;  // the creator's reference stays with the tree: deleting the screen releases it
}

int OnCreate(FrameLayer* layer) {
  if (FrameLayer* scene = ShowChild(Cutin2_create(CUTIN2_ID, layer), u"Layer")) FrameLayer_setAlpha(scene, 1.0f);
  ShowChild(AdvFrame_create(layer, ADV_FRAME_ID), u"AdvFrame");
  FrameLayer_setCamera(layer, kSceneCamera);
  layer->flags |= FL_FOCUS_GROUP;
  FrameLayer_SetEnable(layer, 1);
  // The layer's address travels as the hook's integer argument and GameScreen_onHook casts it
  // back, so both ends must agree on the type.
  VarneSystem_setSystemHook(GameScreen_onHook, reinterpret_cast<intptr_t>(layer));
  // The first start of the idle count. Later ones come from OnTimer, on a move or a held pointer,
  // and from GameScreen_armIdleTimer.
  FrameLayer_setTimer(layer, kIdleTimer);
  return 1;
}

void OnDelete(FrameLayer*) {}

// ---------------------------------------------------------------------------------------------
// Commands

intptr_t OnCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam) {
  // Where a case tests wparam, only 0 runs the command. The messages this screen sends to itself
  // pass 0 for that reason, the menu's choice included.
  switch (command) {
    case GAME_CMD_CANCEL:
    case GAME_CMD_ESCAPE:
      GameScreen_onCancel(layer);
      return 0;
    case GAME_CMD_MESSAGE:
      // Enter and leave form a pair: entering makes the script wait, leaving lets it run on. A
      // leave with no message open must not resume the context, hence the second test.
      if (wparam == GAME_MESSAGE_ENTER) {
        TextState_enterMessage();
        System_Await();
      } else if (wparam == GAME_MESSAGE_LEAVE && TextState_inMessage()) {
        TextState_leaveMessage();
        VarneSystem_resumeContext();
      }
      return 0;
    case GAME_CMD_LOAD_BACKGROUND:
      Layer_LoadBG(layer, nullptr);
      return 1;
    case GAME_CMD_ADVANCE:
      GameScreen_advanceIfIdle(layer);
      return 0;
    case GAME_CMD_BACKLOG:
      return GameScreen_openBacklog(layer);
    case GAME_CMD_HIDE_WINDOW:
      GameScreen_hideWindow(layer);
      return 0;
    case GAME_CMD_AWAIT_TEXT:
      if (TextState_getTextMode() == 0) System_Await();
      return 0;
    case GAME_CMD_FRAME_VISIBILITY:
      // During a scene skip the request never reaches the frame. GAME_CMD_FRAME_5003 is held back
      // in the same way.
      if (!SceneSkip_isActive()) ToAdvFrame(layer, GAME_CMD_FRAME_VISIBILITY, wparam, lparam);
      return 0;
    case GAME_CMD_CLICK:
      GameScreen_onClick(layer);
      return 0;
    case GAME_CMD_QUICK_LOAD:
      // The screen must also be enabled. VarneSystem_showScreenWithEffect disables it during its
      // fade, so a quick load pressed then is ignored.
      if (wparam == 0 && AdvCommand_canQuickLoad() && Flag(layer, FL_ENABLED))
        AdvCommand_quickLoad(-1);
      return 0;
    case GAME_CMD_QUICK_SAVE:
      if (wparam == 0 && AdvCommand_canSkip()) {
        VarneSystem_PlaySystemSE(SYSTEM_SE_OK);
        VarneSystem_requestQuickSave();
      }
      return 0;
    case GAME_CMD_SKIP:
      // A toggle: 0 leaves skip mode, 1 enters it.
      if (wparam == 0 && AdvCommand_canUseAlias()) SkipMode_enter(VarneSystem_isSkipMode() ? 0 : 1);
      return 0;
    case GAME_CMD_MENU:
    case GAME_CMD_MENU_ALIAS:
      if (WaitingForPlayer()) GameScreen_openMenu(layer);
      return 0;
    case GAME_CMD_LOAD_SCREEN:
      if (wparam == 0 && AdvCommand_canSave()) OpenScreen(layer, u"load", layer);
      return 0;
    case GAME_CMD_SAVE_SCREEN:
      if (wparam == 0 && AdvCommand_canBacklog()) OpenScreen(layer, u"save", layer);
      return 0;
    case GAME_CMD_CONFIG:
      if (wparam == 0 && AdvCommand_canUseAlias()) OpenScreen(layer, u"config", nullptr);
      return 0;
    case GAME_CMD_TITLE:
      // No guard is needed here, as VarneSystem_confirmTitle answers with the error sound when no
      // game is in progress.
      if (wparam == 0) VarneSystem_confirmTitle();
      return 0;
    case GAME_CMD_SKILL:
      if (wparam == 0) OpenScreen(layer, u"skill", nullptr);
      return 0;
    case GAME_CMD_WIKI:
      // Opened without OpenScreen, so a hidden screen does not stop it and auto mode keeps
      // running.
      Hook_callOr(ScreensServices_get(), 2, &ScreensServices::Wiki_open, nullptr);
      return 0;
    case GAME_CMD_REPLAY_VOICE:
      if (wparam == 0 && MessageLog_hasVoice()) MessageLog_replayVoice();
      return 0;
    case GAME_CMD_AUTO:
      if (wparam != 0 || !AdvCommand_canUseAlias()) return 0;
      // Auto mode can be left at any moment the guard allows, but entered only while the script
      // waits for a click or a choice. Otherwise the key does nothing and makes no sound.
      if (VarneSystem_isAutoMode()) {
        VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
        VarneSystem_leaveAutoMode();
      } else if (WaitingForPlayer()) {
        SystemSound_PlayByName(u"auto");
        VarneSystem_enterAutoMode();
      }
      return 0;
    case GAME_CMD_AUTO_MESSAGE:
      VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
      Config_setAutoMSG(!Config_isAutoMSG());
      return 0;
    case GAME_CMD_END:
      VarneSystem_confirmEnd();
      return 0;
    case GAME_CMD_TEXT_CONFIG:
    case GAME_CMD_SOUND_CONFIG:
    case GAME_CMD_KEY_CONFIG:
    case GAME_CMD_VOICE_CONFIG: {
      static const char16_t* const names[] = {u"textconfig", u"soundconfig", u"keyconfig", u"voiceconfig"};
      // The name is picked by distance from GAME_CMD_TEXT_CONFIG, so the four ids must stay
      // consecutive and in the order of the names. GAME_CMD_KEY_CONFIG, two further on, gives
      // "keyconfig".
      if (wparam == 0) OpenScreen(layer, names[command - GAME_CMD_TEXT_CONFIG], nullptr);
      return 0;
    }
    case GAME_CMD_PREV_CHOICE:
      if (wparam == 0 && AdvCommand_canPrevSelect()) AdvCommand_prevSelect();
      return 0;
    case GAME_CMD_NEXT_CHOICE:
      if (wparam == 0 && AdvCommand_canNextSelect()) AdvCommand_nextSelect();
      return 0;
    case GAME_CMD_NEXT_SCENE:
      if (wparam == 0 && AdvCommand_canMenu() && Flag(layer, FL_ENABLED))
        AdvCommand_nextScene();
      return 0;
    case GAME_CMD_FRAME_1014:
    case GAME_CMD_FRAME_1015:
    case GAME_CMD_FRAME_CHOICE:
    case GAME_CMD_FRAME_1024:
    case GAME_CMD_FRAME_5001:
    case GAME_CMD_FRAME_5002:
    case GAME_CMD_FRAME_5004:
    case GAME_CMD_FRAME_5005:
    case GAME_CMD_FRAME_5007:
    case GAME_CMD_FRAME_5008:
    case GAME_CMD_FRAME_5010:
    case GAME_CMD_TEXT_COLOR:
    case GAME_CMD_FRAME_5013:
      return ToAdvFrame(layer, command, wparam, lparam);
    case GAME_CMD_FRAME_5003:
      return SceneSkip_isActive() ? 0 : ToAdvFrame(layer, command, wparam, lparam);
    // Sent back to this screen, so it runs the case above, with both parameters cleared.
    case GAME_CMD_AWAIT_TEXT_ALIAS:
      return FrameLayer_SendMessage(layer, GAME_CMD_AWAIT_TEXT, 0, 0);
    case GAME_CMD_CURSOR_UP:
    case GAME_CMD_CURSOR_DOWN:
      // Up is -1 and down is 1 in an open choice list. Without one, either key counts as a click,
      // so the arrow keys also advance the text.
      if (Select_isActive()) Select_moveCursor(command == GAME_CMD_CURSOR_UP ? -1 : 1);
      else GameScreen_onClick(layer);
      return 0;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Mouse, timer, events

intptr_t OnMouse(FrameLayer* layer, int kind, WPARAM wparam) {
  int x = 0, y = 0;
  Input_getCursorPos(&x, &y);
  switch (kind) {
    case MOUSE_LDOWN:
      // With a choice list open the press is not a click on the text. The answer is 1, the same as
      // for kinds not handled here.
      if (Select_isActive()) return 1;
      GameScreen_onClick(layer);
      return 0;
    case MOUSE_RDOWN:
      if (GameTimer_isPaused()) return 0;
      Flick_begin(x, y, 3);
      return 0;
    case MOUSE_RUP: {
      // Tested here because GameScreen_onRightClick does not look at the pause itself.
      if (GameTimer_isPaused()) return 0;
      if (Flick_isActive()) {
        int direction = Flick_end(x, y);
        // A release without a recognised direction falls through and counts as a plain right
        // click.
        if (direction > 0) {
          // Direction 1 gives KEY_INPUT_GESTURE_LEFT itself, 2 the code after it, so the gesture
          // codes must follow the numbering of Flick_end.
          Hook_call(ScreensServices_get(), &ScreensServices::KeyConfig_dispatch, KEY_INPUT_GESTURE_LEFT - 1 + direction);
          return 0;
        }
      }
      GameScreen_onRightClick(layer);
      return 0;
    }
    case MOUSE_WHEEL:
      // The high word is the signed wheel delta. 0xFF88 must be read as -120, which is towards the
      // user and a click; without the cast it would be 65416 and open the backlog.
      FrameLayer_SendMessage(layer, static_cast<int16_t>(HiWord(wparam)) < 0 ? GAME_CMD_CLICK : GAME_CMD_BACKLOG, 0, 0);
      return 0;
    default:
      return 1;
  }
}

// The window under the pointer is the render window.
bool PointerOverRenderWindow() {
  int x = 0, y = 0;
  Window_GetCursorPos(&x, &y);
  WndRect rc;
  // The rectangle is read only after the call that fills it succeeded. Right and bottom edges lie
  // outside.
  return Window_GetWindowRect(ImageWnd_get(), &rc) && Window_IsVisible(ImageWnd_get()) && x >= rc.left &&
         x < rc.right && y >= rc.top && y < rc.bottom;
}

void OnTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  if (timer->id != kIdleTimer || !PointerOverRenderWindow()) return;
  // While a layer holds the pointer the count starts again, so the cursor does not vanish during a
  // drag.
  if (FrameLayer_getCapture()) {
    FrameLayer_setTimer(layer, kIdleTimer);
    return;
  }
  int x = 0, y = 0, width = 0, height = 0;
  Input_getCursorPos(&x, &y);
  Screen_getSize(&width, &height);
  // The pointer can be over the window and still outside the logical screen; then neither the
  // position nor the cursor is touched.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  GameScreenState& s = gameScreen();
  if (x == s.lastX && y == s.lastY) {
    // With a start at 10000, a tick at 11000 asks for a wake-up at 12001 and remembers it, a tick
    // at 11500 finds it already asked for, and a tick at 12001 hides the cursor.
    if (System_isCursorShown() && Clock_now() - timer->startTime >= kIdleHideMs) VarneSystem_hideCursor();
    else if (System_isCursorShown() && s.hideWakeup != timer->startTime + kIdleHideMs)
      Clock_addWakeup(s.hideWakeup = timer->startTime + kIdleHideMs);  // a resting loop wakes for it
    return;
  }
  // A move shows the cursor and sets the timer again, so the hiding time runs from the latest
  // move.
  s.lastX = x;
  s.lastY = y;
  VarneSystem_showCursor();
  FrameLayer_setTimer(layer, kIdleTimer);
}

// 0 while the idle timer has something to do (the pointer held or moved, the cursor's hiding
// due), else where the pointer rests, whether the cursor shows and the wake-up asked for its
// hiding: all the timer reads and writes, so that a timer left as it was rests (the class's
// timerRestsWhenSettled) until one of them changes. Timer 0 does nothing.
uint64_t TimerState(FrameLayer*, const FrameLayerTimer* timer) {
  // A constant other than 0 means nothing to do and nothing changed, so other timers rest.
  if (timer->id != kIdleTimer) return 1;
  FrameLayerStateDigest digest;
  int x = 0, y = 0, width = 0, height = 0;
  const bool over = PointerOverRenderWindow();
  if (over) Input_getCursorPos(&x, &y), Screen_getSize(&width, &height);
  // Added before the first exit, so that entering or leaving the window, or a new screen size,
  // changes the result even when the rest is skipped.
  digest.add(over), digest.add(x), digest.add(y), digest.add(width), digest.add(height);
  if (over && FrameLayer_getCapture()) return 0;
  if (!over || x < 0 || y < 0 || x >= width || y >= height) return digest.result();
  const GameScreenState& s = gameScreen();
  const bool shown = System_isCursorShown();
  // These tests mirror OnTimer's. A condition added there and not here could leave the timer
  // resting while it has work.
  if (x != s.lastX || y != s.lastY || (shown && Clock_now() - timer->startTime >= kIdleHideMs)) return 0;
  // The first tick at rest stores hideWakeup and so changes the digest; the next one leaves it
  // alone and the timer settles. When the hiding is due, the test above gives 0 and OnTimer runs
  // again.
  digest.add(shown), digest.add(s.hideWakeup), digest.add(timer->startTime);
  return digest.result();
}

void OnEvent(FrameLayer* layer, int code, intptr_t argument, void*) {
  switch (code) {
    case LAYER_EVENT_LOAD_STATE:
      FrameLayer_SetVisible(layer, 1);
      FrameLayer_SetEnable(layer, 1);
      break;
    // Unlike a loaded state, a reset leaves the enabled flag as it is.
    case LAYER_EVENT_RESET:
      FrameLayer_SetVisible(layer, 1);
      break;
    case LAYER_EVENT_ACTIVATE: {
      if (argument == 1) {
        FrameLayer_setAccelerators(layer, kKeys, static_cast<int>(sizeof kKeys / sizeof kKeys[0]));
      } else {
        FrameLayerAccelSet current;
        FrameLayer_getAccelerators(&current);
        // Another screen may have installed its own keys by now; only a table this layer still
        // owns is removed.
        if (current.owner == layer) FrameLayer_setAccelerators(nullptr, nullptr, 0);
      }
      break;
    }
    default:
      break;
  }
}

int OnShow(FrameLayer* layer, int show) {
  // Only showing records the id. Hiding leaves it in place and tells the layers instead.
  if (show) VarneSystem_setGameScreenId(layer->id);
  else FrameLayer_broadcast(layer, LAYER_EVENT_SCREEN_HIDDEN, 0, nullptr);
  return 1;
}

}  // namespace

void GameScreen_registerClass() {
  // GameScreen_create comes here on each call, so a second registration must do nothing.
  if (FrameLayer_findClass(u"GAME_SCREEN")) return;
  FrameLayerClass c{};
  // The size of the literal includes its terminator: 12 units, 24 bytes.
  std::memcpy(c.name, u"GAME_SCREEN", sizeof(u"GAME_SCREEN"));
  c.onCreate = OnCreate;
  c.onDestroy = OnDelete;
  c.onEvent = OnEvent;
  c.onCommand = OnCommand;
  c.onMouse = OnMouse;
  c.onTimer = OnTimer;
  c.timerState = TimerState;
  c.timerRestsWhenSettled = true;
  c.onShow = OnShow;
  FrameLayer_registerClass(&c);
}

FrameLayer* GameScreen_create(int id, FrameLayer* parent) {
  GameScreen_registerClass();
  return FrameLayer_create(u"GAME_SCREEN", id, parent);
}

// The count is written without a test, so the pointer must be valid. The table is static and stays
// this unit's own.
const FrameLayerAccel* GameScreen_keyTable(int* count) {
  *count = static_cast<int>(sizeof kKeys / sizeof kKeys[0]);
  return kKeys;
}

// ---------------------------------------------------------------------------------------------
// Clicks, cancel and the menu

void GameScreen_onClick(FrameLayer* layer) {
  // One click does one thing, and the order decides which: an open choice first, then text still
  // being revealed, then the script's click wait, then any other wait.
  if (GameTimer_isPaused()) return;
  if (Select_isActive()) {
    // The list is confirmed as if Enter were pressed, and the key goes to the layer with the
    // focus, not to this screen.
    FrameLayer_callKey(FrameLayer_getFocus(), KEY_DOWN, VK_RETURN, 0);
  } else if (VarneMessage_getPlayFlag() && !VarneSystem_isRevealDone()) {
    VarneSystem_playMessage();
  } else if (VarneSystem_isWaitingClick()) {
    // Goes through OnCommand to GameScreen_advanceIfIdle, which may still refuse.
    FrameLayer_SendMessage(layer, GAME_CMD_ADVANCE, 0, reinterpret_cast<LPARAM>(layer));
  } else {
    TextState_requestFullText();
    if (VarneSystem_isSystemWait()) VarneSystem_endSystemWait();
  }
}

void GameScreen_advanceIfIdle(FrameLayer*) {
  // The message must not move on under a running screen effect or a timed wait. A missing effect
  // screen counts as not visible.
  if (Flag(System_GetScreen(SCREEN_EFFECT), FL_VISIBLE) || System_isTimerWait() || VarneSystem_isEffectSkip()) return;
  VarneSystem_advanceMessage();
}

// The cancel and the right click share all but the paused test and what replaces the menu.
static void Cancel(FrameLayer* layer, bool rightButton) {
  // Each press undoes one state only: skip mode first, then auto mode, and only with neither on
  // does the menu or the key binding follow.
  if (VarneSystem_isSkipMode()) {
    VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
    SkipMode_enter(0);
    return;
  }
  if (!GameTimer_isWaiting()) {
    VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
    if (VarneSystem_isAutoMode()) VarneSystem_leaveAutoMode();
    else if (rightButton) Hook_call(ScreensServices_get(), &ScreensServices::KeyConfig_dispatch, KEY_INPUT_RIGHT_CLICK);
    else GameScreen_openMenu(layer);
    return;
  }
  // During a timed wait the press opens nothing and leaves auto mode on; it only cuts the wait
  // short, where the script allows skipping.
  if (VarneSystem_canSkipText()) GameTimer_finishWait();
}

void GameScreen_onCancel(FrameLayer* layer) {
  if (GameTimer_isPaused()) return;
  Cancel(layer, false);
}

void GameScreen_onRightClick(FrameLayer* layer) { Cancel(layer, true); }

void GameScreen_openMenu(FrameLayer* layer) {
  // Returns once the menu is closed, so the chosen command runs afterwards and not beneath it.
  int32_t result = VarneSystem_openDialogByName(u"menu", layer);
  // The menu answers the game command chosen; GAME_CMD_CANCEL when cancelled (it would reopen the menu).
  if (result != GAME_CMD_CANCEL) FrameLayer_SendMessage(layer, result, 0, 0);
}

intptr_t GameScreen_openBacklog(FrameLayer* layer) {
  if (!AdvCommand_canUse()) return 0;
  // The answer 1 marks the faded-out window alone. Both a refusal and an opened backlog give 0.
  if (VarneSystem_isFadedOut()) return 1;
  if (!WaitingForPlayer() || MessageLog_count() <= 0) return 0;
  VarneSystem_openDialogByName(u"backlog", layer);
  return 0;
}

void GameScreen_hideWindow(FrameLayer* layer) {
  PspHide_run(layer);
  // Setting the cursor to its present value keeps the choice and runs the list's setter again once
  // the hiding has ended.
  if (Select_isActive())
    Select_setCursor(Select_getCursor());
}

// The path is not used: the background is always the current CG.
void Layer_LoadBG(FrameLayer*, const char16_t*) {
  // A scene skip issues no background tag at all, so the layer keeps what it shows.
  if (SceneSkip_isActive()) return;
  std::u16string tag = Fmt_String(u"<layer parent='back' id='bg' src='%s' opacity='1' time='0'>",
                                  VarneSystem_getCurrentCG().c_str());
  ScenarioTag_issue(tag.c_str());
}

void GameScreen_armIdleTimer() { FrameLayer_setTimer(System_GetScreen(SCREEN_GAME), kIdleTimer); }

int32_t GameScreen_onHook(int32_t code, intptr_t argument) {
  FrameLayer* layer = reinterpret_cast<FrameLayer*>(argument);
  switch (code) {
    case SYSHOOK_RESTART_TIMER:
    case SYSHOOK_RESTART_TIMER2:
      // Timer 0 and not the idle timer: the count towards hiding the cursor goes on undisturbed.
      FrameLayer_setTimer(layer, 0);
      break;
    case SYSHOOK_CHOICE:
      FrameLayer_SendMessage(layer, GAME_CMD_FRAME_CHOICE, 0, 0);
      break;
    case SYSHOOK_FRAME_REFRESH:
      FrameLayer_SendMessage(layer, GAME_CMD_FRAME_1024, 0, 0);
      break;
    default:
      break;
  }
  return 0;
}

// For callers without the layer at hand. Before the game screen exists the code is dropped and the
// answer is 0.
int32_t GameScreen_hook(int32_t code) {
  FrameLayer* layer = System_GetScreen(SCREEN_GAME);
  return layer ? GameScreen_onHook(code, reinterpret_cast<intptr_t>(layer)) : 0;
}

void GameScreen_resetForTests() { gameScreen() = GameScreenState{}; }
