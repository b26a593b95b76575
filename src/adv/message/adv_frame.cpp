/*
 * Handles the commands of the in-game message frame and runs the mode that hides the message
 * window. The frame is mostly a switchboard: a command is passed down to a child layer, up to the
 * parent or game screen, or over to the choice list, while a small static state remembers a
 * waiting click and the last visibility. The hide mode is a nested modal loop around one layer and
 * one shared value map. A tween moves the map's "hide" number, a layer timer copies it to the
 * message window, and the end of the closing tween sets the modal result that ends the loop.
 */
#include "adv/message/adv_frame.h"

#include <cstring>

#include "adv/message/adv_overlays.h"
#include "adv/message/message_state.h"
#include "adv/message/message_window.h"
#include "adv/message/select.h"
#include "adv/flow/varne_flows.h"
#include "anim/tweener.h"
#include "anim/value.h"
#include "base/hooks.h"
#include "mixer/system_sound.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "scene/rich_text3d.h"
#include "shell/app.h"
#include "scene/scene_hooks.h"
#include "scene/screen_ids.h"
#include "shell/game_commands.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "shell/windows.h"
#include "svg/svg_layer2.h"
#include "system/config.h"
#include "system/varne_system.h"

namespace {

// Child 9 of the game screen is the choice window's, so the frame makes none of that id.
constexpr int kFrameScreen = 4, kDelayed = 7, kBalloons = 3, kName = 1, kText = 2;
constexpr int kCursorTimer = 9, kDelayedTimer = 7;
// The timer compares with "greater than", so 1199 ms is still too early and 1200 ms is the first
// whole millisecond that passes.
constexpr uint32_t kDelayedMs = 1199;
constexpr int kDelayedFocus = 1033;
constexpr float kHideSeconds = 0.3f;

struct FrameState {
  int pending = 0;     // a click on the frame waits for the script
  int visibility = 0;  // the last index of command 1007
};

// One static instance serves the hide mode, so only one can run at a time; PspHide_run refuses to
// start while layer is set.
struct HideState {
  FrameLayer* layer = nullptr;  // the running mode's layer (the tree holds it)
  SharedValueMap* map = nullptr;  // "hide"
};

FrameState& frame() {
  static FrameState s;  // main thread
  return s;
}

// The tween callbacks receive no layer, so they reach the running mode through this state.
HideState& hide() {
  static HideState s;  // main thread
  return s;
}

// The alpha goes back to full in both directions, so a layer left half faded does not come back
// translucent when it is next shown.
void setShownAndOpaque(FrameLayer* layer, bool shown) {
  if (!layer) return;
  FrameLayer_SetVisible(layer, shown ? 1 : 0);
  FrameLayer_setAlpha(layer, 1.0f);
}

// The choice cursor shown again without the focus sound.
void resendChoiceCursor() {
  SystemSound_Suppress(true);
  Select_setCursor(Select_getCursor());
  SystemSound_Suppress(false);
}

// ---- ADV_FRAME ----

int onCreate(FrameLayer* layer) {
  if (FrameLayer* screen = SVGLayer2_create(kFrameScreen, layer)) FrameLayer_setCamera(screen, 0);
  // This timer drives the wait cursor, and onTimer never kills it, unlike the delayed timer, which
  // ends after firing once.
  FrameLayer_setTimer(layer, kCursorTimer);
  // Child 9 is the choice window the choice list makes when a choice opens.
  SVGLayer2_create(kDelayed, layer);
  return 1;
}

void onDestroy(FrameLayer*) {}

// Loading a state drops a click that was still waiting, so it is not reported to the script after
// the load. A configuration change goes through the frame's own command, which ends in
// AdvFrame_resyncChoice.
void onEvent(FrameLayer* layer, int code, intptr_t, void*) {
  if (code == LAYER_EVENT_LOAD_STATE) frame().pending = 0;
  else if (code == LAYER_EVENT_CONFIG_CHANGED) FrameLayer_SendMessage(layer, ADV_FRAME_CMD_RESYNC_CHOICE, 0, 0);
}

void onTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  if (timer->id == kCursorTimer) {
    WaitCursor_update();
  } else if (timer->id == kDelayedTimer && Scene_now() - timer->startTime > kDelayedMs) {
    // The child is enabled before it gets the focus, and the timer is killed so that this step
    // happens once per start of the timer.
    FrameLayer* child = FrameLayer_GetItem(layer, kDelayed);
    FrameLayer_SetEnable(child, 1);
    FrameLayer_killTimer(layer, kDelayedTimer);
    if (child) SVGLayer2_setFocus(child, kDelayedFocus);
  }
}

// What the cursor timer reads and sets (the cursor's opacity among it); 0 for the delayed timer,
// which waits out its time.
uint64_t timerState(FrameLayer*, const FrameLayerTimer* timer) {
  if (timer->id != kCursorTimer) return 0;
  FrameLayerStateDigest digest;
  WaitCursor_addState(&digest);
  return digest.result();
}

int onShow(FrameLayer*, int) { return 1; }

// The class lookup makes repeated calls harmless, so AdvFrame_create can call this each time. The
// copied size includes the terminating zero.
void registerFrame() {
  if (FrameLayer_findClass(u"ADV_FRAME")) return;
  FrameLayerClass c{};
  std::memcpy(c.name, u"ADV_FRAME", sizeof(u"ADV_FRAME"));
  c.onCreate = onCreate;
  c.onDestroy = onDestroy;
  c.onEvent = onEvent;
  c.onCommand = AdvFrame_onCommand;
  c.onTimer = onTimer;
  c.timerState = timerState;
  c.timerRestsWhenSettled = true;
  c.onShow = onShow;
  FrameLayer_registerClass(&c);
}

// ---- PSP_HIDE ----

bool animated() { return !System_IsSkipping() && Config_getShowAnimation(); }

// Without a map the amount is 0, which means the message window is not hidden at all.
float hideValue() { return hide().map ? ValueMap_getNumber(hide().map, u"hide") : 0.0f; }

void applyHide() { MessageWindow_setHideAmount(hideValue()); }

// Runs when the closing tween completes, or directly from tweenHide when nothing is animated.
// Setting the result is what lets the loop in PspHide_run finish.
void onShownAgain(SharedValueMap*, ValueArray*) {
  if (hide().layer) FrameLayer_setModalResult(hide().layer, 0);
}

// Moves "hide" to the target, replacing a tween still running on the map, so a close during the
// opening starts from the value reached so far. Without animation the value is set and applied at
// once and the callback runs before this returns. Without a map nothing happens and the callback
// is not called.
void tweenHide(float to, const char16_t* curve, ValueCallback complete) {
  HideState& h = hide();
  if (!h.map) return;
  TweenLock lock;
  Tweener_removeTarget(h.map, nullptr);
  if (!animated()) {
    ValueMap_setNumber(h.map, u"hide", to);
    applyHide();
    if (complete) complete(h.map, nullptr);
    return;
  }
  ValueMap& params = TweenParams();
  ValueMap_setNumber(&params, u"hide", to);
  ValueMap_setNumber(&params, u"time", kHideSeconds);
  ValueMap_setString(&params, u"transition", curve);
  if (complete) ValueMap_setFunction(&params, u"onComplete", complete);
  Tweener_addTween(h.map, &params);
  // The parameters are borrowed by reference, so they are emptied after use; otherwise a
  // completion callback set here could stay behind for a later tween that gives none.
  params.clear();
}

// The tween is removed before the reference is released, so the tweener does not keep working on a
// map this mode has given up. Calling it again with no map does nothing.
void releaseHideMap() {
  HideState& h = hide();
  if (!h.map) return;
  Tweener_removeTarget(h.map, nullptr);
  SharedValueMap_release(h.map);
  h.map = nullptr;
}

int hideCreate(FrameLayer*) { return 1; }

void hideDestroy(FrameLayer* layer) {
  // Only the running mode's own layer clears the state; after that a new hide mode can start.
  if (hide().layer == layer) {
    releaseHideMap();
    hide().layer = nullptr;
  }
}

intptr_t hideCommand(FrameLayer* layer, int command, WPARAM, LPARAM) {
  // Command 2 is IDCANCEL, the one way to close: the accelerators, the mouse and the loop in
  // PspHide_run all use it. Disabling the layer below makes a second close request during the
  // closing tween fall out here.
  if (command != 2 || !(layer->flags & FL_ENABLED)) return 0;
  VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
  FrameLayer_SetEnable(layer, 0);
  tweenHide(0.0f, u"easeOutSine", onShownAgain);
  return 0;
}

intptr_t hideMouse(FrameLayer* layer, int kind, WPARAM) {
  if (kind == MOUSE_HITTEST) return 1;  // the whole screen
  // The release posts the command instead of running it, so the closing starts after the mouse
  // handling has returned.
  if (kind == MOUSE_LUP) FrameLayer_postCommand(layer, 2, 0, 0);
  return 0;
}

// Carries the tweened value to the message window while the mode runs; the tween itself only
// changes the map.
void hideTimer(FrameLayer*, FrameLayerTimer* timer) {
  if (timer->id == 0) applyHide();
}

void registerHide() {
  if (FrameLayer_findClass(u"PSP_HIDE")) return;
  FrameLayerClass c{};
  std::memcpy(c.name, u"PSP_HIDE", sizeof(u"PSP_HIDE"));
  c.onCreate = hideCreate;
  c.onDestroy = hideDestroy;
  c.onCommand = hideCommand;
  c.onMouse = hideMouse;
  c.onTimer = hideTimer;
  FrameLayer_registerClass(&c);
}

// The key the key configuration gives the hide command (the layer's own keys close it too).
bool assignedToHide(uint32_t key) {
  return Hook_call(ScreensServices_get(), &ScreensServices::KeyConfig_isAssigned, int(key), GAME_CMD_HIDE_WINDOW);
}

const FrameLayerAccel kHideKeys[] = {{0, VK_RETURN, 2}, {0, VK_SPACE, 2}, {0, 'H', 2}};

}  // namespace

// ---- the frame ----

FrameLayer* AdvFrame_create(FrameLayer* parent, int id) {
  registerFrame();
  return FrameLayer_create(u"ADV_FRAME", id, parent);
}

FrameLayer* AdvFrame_getFrame() { return FrameLayer_GetItem(System_GetScreen(SCREEN_GAME), ADV_FRAME_ID); }

FrameLayer* AdvFrame_get(int id) { return FrameLayer_GetItem(AdvFrame_getFrame(), id); }

bool AdvFrame_isPending() { return frame().pending != 0; }

// Codes that the switch does not name are treated as choice buttons if they lie in that range, and
// are otherwise ignored with result 0.
intptr_t AdvFrame_onCommand(FrameLayer* layer, int command, WPARAM index, LPARAM value) {
  FrameState& s = frame();
  auto child = [layer](int id) { return FrameLayer_GetItem(layer, id); };
  switch (command) {
    case ADV_FRAME_CMD_OK:
    case ADV_FRAME_CMD_CANCEL:
      FrameLayer_SendMessage(System_GetScreen(SCREEN_GAME), command == ADV_FRAME_CMD_OK ? GAME_CMD_CLICK : GAME_CMD_ESCAPE,
                             0, 0);
      return 0;
    case ADV_FRAME_CMD_BALLOON_NOTICE:
      if (index == GAME_MESSAGE_ENTER || index == GAME_MESSAGE_LEAVE) {
        return FrameLayer_SendMessage(layer->parent, layer->id, index, value);
      } else if (index == GAME_MESSAGE_PENDING) {
        // The waiting click travels above the low 16 bits: with pending 1 and value 5 the parent
        // gets 0x10005. The flag is cleared before sending, so one click is reported once.
        LPARAM reported = LPARAM(uint32_t(s.pending) << 16) | value;
        s.pending = 0;
        return FrameLayer_SendMessage(layer->parent, layer->id, index, reported);
      }
      return 0;
    case ADV_FRAME_CMD_CHOOSE:
      if (index == 0) Select_choose();
      return 0;
    case ADV_FRAME_CMD_BALLOONS_500:
    case ADV_FRAME_CMD_BALLOONS_5001:
    case ADV_FRAME_CMD_BALLOONS_5002:
    case ADV_FRAME_CMD_BALLOONS_5008:
    case ADV_FRAME_CMD_BALLOONS_5010:
    case ADV_FRAME_CMD_BALLOONS_5012:
    case ADV_FRAME_CMD_BALLOONS_5013:
      return FrameLayer_SendMessage(child(kBalloons), command, index, value);
    case ADV_FRAME_CMD_VISIBILITY:
      // Acts only when the index differs from the last one. The state starts at 0, so a first
      // command with index 0 changes nothing.
      if (int(index) != s.visibility) {
        s.visibility = int(index);
        for (int id : {kText, kName, kBalloons}) setShownAndOpaque(child(id), index != 0);
      }
      return 0;
    case ADV_FRAME_CMD_CHOICE:
      // With choices open the click only restores the choice cursor. Otherwise pending is set
      // before the balloons are told, so a pending notice they send back in response already
      // carries it.
      if (Select_count() > 0) {
        resendChoiceCursor();
      } else {
        s.pending = 1;
        System_Await();
        FrameLayer_SendMessage(child(kBalloons), ADV_FRAME_CMD_CHOICE, index, value);
      }
      return 0;
    case ADV_FRAME_CMD_TEXT_COLOR:
      RichText3D_setTextColor(child(kText), uint32_t(value));  // the script's text colour
      for (int id = ADV_FRAME_CMD_CHOICE_BUTTON; id <= ADV_FRAME_CMD_CHOICE_BUTTON_LAST; ++id)
        FrameLayer_SendMessage(child(id), ADV_FRAME_CMD_TEXT_COLOR, index, value);
      FrameLayer_SendMessage(child(kBalloons), ADV_FRAME_CMD_TEXT_COLOR, index, value);
      return 0;
    case ADV_FRAME_CMD_RESYNC_CHOICE:
      AdvFrame_resyncChoice();
      return 0;
    case ADV_FRAME_CMD_NAME_0:
    case ADV_FRAME_CMD_NAME_1:
      return FrameLayer_SendMessage(child(kName), command, index, value);
    default:
      if (command >= ADV_FRAME_CMD_CHOICE_BUTTON && command <= ADV_FRAME_CMD_CHOICE_BUTTON_LAST) {
        // Index 0 and index 1 play different sounds, and only 1 moves the choice cursor. The
        // position is the distance from the first button code, so the first code plus 2 selects
        // index 2.
        if (index == 0) {
          VarneSystem_playUiSE(0);
        } else if (index == 1) {
          VarneSystem_playUiSE(1);
          Select_setCursorIndex(command - ADV_FRAME_CMD_CHOICE_BUTTON);
        }
      }
      return 0;
  }
}

void AdvFrame_resyncChoice() {
  if (!Select_isActive()) return;
  if (FrameLayer* window = Select_window()) {
    for (int i = 0, n = FrameLayer_childCount(window); i < n; ++i) {
      FrameLayer* page = FrameLayer_childAt(window, i);
      if (!SVGLayer2_hasDocument(page)) continue;
      // Seeking to the page's own current time keeps its position while setting it anew, and play
      // then continues from there. Children without a document are skipped.
      SVGLayer2_seek(page, SVGLayer2_getTime(page));
      SVGLayer2_play(page);
    }
  }
  resendChoiceCursor();
}

// ---- the hide mode ----

int PspHide_run(FrameLayer* parent) {
  if (!parent) parent = VarneSystem_dialogLayer();
  // Returns 0 without a sound or a layer when there is no parent or a hide mode is already
  // running.
  if (!parent || hide().layer) return 0;
  VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
  registerHide();
  FrameLayer* layer = FrameLayer_create(u"PSP_HIDE", 0, parent);
  if (!layer) return 0;
  HideState& h = hide();
  h.layer = layer;
  FrameLayer_pushModal(layer);
  FrameLayer_SetFocus(layer);
  FrameLayer_setCamera(layer, 4);
  layer->flags |= FL_FOCUS_GROUP;
  if (FrameLayer* document = SVGLayer2_create(100, layer)) {
    FrameLayer_SetEnable(document, 1);
    FrameLayer_setAlpha(document, 1.0f);
    FrameLayer_SetVisible(document, 1);
    SVGLayer2_play(document);
  }
  releaseHideMap();
  h.map = SharedValueMap_new();
  // The map must exist with its start value before the opening tween below, since tweenHide does
  // nothing without a map.
  if (h.map) ValueMap_setNumber(h.map, u"hide", 0.0f);
  FrameLayer_setTimer(layer, 0);
  FrameLayer_SetVisible(layer, 1);
  FrameLayer_SetEnable(layer, 1);
  tweenHide(1.0f, u"easeInSine", nullptr);
  FrameLayer_setAccelerators(layer, kHideKeys, int(sizeof kHideKeys / sizeof kHideKeys[0]));

  int32_t result = 0;
  while (FrameLayer_getModalResult(&result) != 0) {
    WinMsg msg;
    // A frame is run only when no message is waiting, so input is handled before the next step of
    // the animation.
    if (!Window_PeekMessage(&msg, true)) {
      App_frameStep();
      continue;
    }
    if (msg.message == WM_QUIT) {
      Window_PostQuit(int(msg.wparam));  // for the main loop
      break;
    }
    // The configured hide key is taken before translation and dispatch, so the same key press does
    // not also reach a window. It counts only when aimed at the main or image window.
    if (msg.message == WM_KEYDOWN && (msg.hwnd == AppWnd_getMain() || msg.hwnd == ImageWnd_get()) &&
        assignedToHide(uint32_t(msg.wparam))) {
      FrameLayer_SendMessage(layer, IDCANCEL, 0, 0);
      continue;
    }
    Window_Translate(&msg);
    Window_Dispatch(&msg);
  }
  // Leaving through WM_QUIT skips the closing tween, so the amount is set to 0 here for every way
  // out of the loop.
  MessageWindow_setHideAmount(0);
  FrameLayer_popModal(layer);
  return result;
}

FrameLayer* PspHide_getLayer() { return hide().layer; }
float PspHide_getHide() { return hideValue(); }

// Forgets the layer without destroying it; the map is released first, together with its tween.
void AdvFrame_resetForTests() {
  frame() = FrameState{};
  releaseHideMap();
  hide().layer = nullptr;
}
