/*
 * Keeps one alpha for the message window and one for its name window, and moves them between 0 and
 * 1 through the tweener. MessageWindow_setShown compares the wanted state with a stored flag,
 * starts the fade and, when animated, blocks until the completion callback sets tweenDone or
 * skipping begins; the name window fades without a wait. All functions share one static
 * WindowState. MessageWindow_initTweens has to run first, because without the maps fadeTo does
 * nothing and both alphas read as 0.
 */
#include "adv/message/message_window.h"

#include "adv/message/scene_root.h"
#include "adv/message/varne_message.h"
#include "anim/tweener.h"
#include "anim/value.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/process.h"
#include "system/config.h"
#include "system/varne_system.h"

namespace {

constexpr float kFadeSeconds = 0.3f;

struct WindowState {
  SharedValueMap* window = nullptr;  // "alpha" of the message window
  SharedValueMap* name = nullptr;    // "alpha" of the name window
  int shown = 0;
  int nameShown = 0;
  int tweenDone = 0;
  float hideAmount = 0;
};

WindowState& windowState() {
  static WindowState s;
  return s;
}

bool animated() { return !System_IsSkipping() && Config_getShowAnimation(); }

SharedValueMap* newAlphaMap() {
  SharedValueMap* map = SharedValueMap_new();
  if (map) ValueMap_setNumber(map, u"alpha", 0.0f);
  return map;
}

float alphaOf(const SharedValueMap* map) { return map ? ValueMap_getNumber(map, u"alpha") : 0.0f; }

void onComplete(SharedValueMap*, ValueArray*) { MessageWindow_onTweenComplete(); }

// A tween of "alpha" to the value: over 0.3 s when animated (with the curve, and the callback
// when given), else at once.
bool fadeTo(SharedValueMap* map, float alpha, bool animate, const char16_t* curve, ValueCallback complete) {
  // False tells the caller that no tween was added, so the completion callback will not come.
  if (!map) return false;
  TweenLock lock;
  ValueMap& params = TweenParams();
  ValueMap_setNumber(&params, u"alpha", alpha);
  if (animate) {
    ValueMap_setNumber(&params, u"time", kFadeSeconds);
    if (curve) ValueMap_setString(&params, u"transition", curve);
    if (complete) ValueMap_setFunction(&params, u"onComplete", complete);
  }
  Tweener_addTween(map, &params);
  // The parameter map is shared, so a time or onComplete left in it would carry over into the next
  // tween.
  params.clear();
  return true;
}

int tweenRunning(void*) { return MessageWindow_isTweenRunning() ? 1 : 0; }

void releaseMaps() {
  WindowState& s = windowState();
  for (SharedValueMap** map : {&s.window, &s.name}) {
    if (*map) {
      // Tweens on the map go before the reference does, so that none is left working on a released
      // map.
      Tweener_removeTarget(*map, nullptr);
      SharedValueMap_release(*map);
      *map = nullptr;
    }
  }
}

}  // namespace

void MessageWindow_initTweens() {
  releaseMaps();
  WindowState& s = windowState();
  s.window = newAlphaMap();
  s.name = newAlphaMap();
  s.shown = 0;
  s.nameShown = 0;
}

void MessageWindow_freeTweens() { releaseMaps(); }

float MessageWindow_getAlpha() { return alphaOf(windowState().window); }
float MessageWindow_getNameAlpha() { return alphaOf(windowState().name); }
float MessageWindow_getHideAmount() { return windowState().hideAmount; }
void MessageWindow_setHideAmount(float amount) { windowState().hideAmount = amount; }
bool MessageWindow_isShown() { return windowState().shown != 0; }

void MessageWindow_setShown(int shown) {
  WindowState& s = windowState();
  // Any nonzero value becomes 1, since the number is compared with the stored flag and also serves
  // as the target alpha.
  shown = shown ? 1 : 0;
  if (shown == s.shown) {
    // The name window has a flag of its own and may still be shown while the window is already
    // hidden.
    if (!shown) MessageWindow_setNameShown(0);
    return;
  }
  // Stored before the wait, so a call with the same value made during the fade returns early.
  s.shown = shown;
  FrameLayer* message = Cutin2_getMessage();
  if (shown) VarneSystem_applyMessageFrame();
  else if (message) FrameLayer_SetEnable(message, 0);  // its buttons take no input while it fades
  if (animated()) {
    // Without a map there is no fade to wait for.
    s.tweenDone = fadeTo(s.window, float(shown), true, u"easeOutSine", onComplete) ? 0 : 1;
    MessageWindow_waitTween();
  } else {
    fadeTo(s.window, float(shown), false, nullptr, nullptr);
  }
  if (shown) {
    // Looked up again because the wait lies between; input comes back only once the fade is over.
    if (FrameLayer* layer = Cutin2_getMessage()) FrameLayer_SetEnable(layer, 1);
  } else {
    MessageWindow_setNameShown(0);
  }
}

void MessageWindow_hide() {
  MessageWindow_setShown(0);
}

void MessageWindow_setNameShown(int shown) {
  WindowState& s = windowState();
  shown = shown ? 1 : 0;
  if (shown == s.nameShown) return;
  s.nameShown = shown;
  fadeTo(s.name, float(shown), animated(), nullptr, nullptr);
}

void MessageWindow_updateShown() {
  MessageWindow_setShown(VarneMessage_isVisible() ? 1 : 0);
  MessageWindow_updateName();
}

void MessageWindow_updateName() { MessageWindow_setNameShown(VarneMessage_isNameVisible() ? 1 : 0); }

// A skip ends the wait even though tweenDone is still 0; the tween itself is not removed here.
bool MessageWindow_isTweenRunning() { return windowState().tweenDone == 0 && !System_IsSkipping(); }
void MessageWindow_onTweenComplete() { windowState().tweenDone = 1; }
void MessageWindow_waitTween() { App_waitWhile(tweenRunning, nullptr); }

void MessageWindow_resetForTests() {
  releaseMaps();
  windowState() = WindowState{};
}
