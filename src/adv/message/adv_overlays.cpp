/*
 * Drives three faded pictures from one static state: a loading screen, an auto-mode mark and a
 * cursor shown while the script waits for a click. The loading screen is built on demand, and a
 * shown flag pairs its begin and end calls so that repeats do nothing. The mark follows a poll
 * that acts when the mode has changed. The cursor's opacity lives in a value map that the tweener
 * writes to; WaitCursor_show makes the map, WaitCursor_update blends it with the message window's
 * values each time, and WaitCursor_free gives it back.
 */
#include "adv/message/adv_overlays.h"

#include <string>

#include "adv/message/adv_frame.h"
#include "adv/message/message_state.h"
#include "adv/message/message_window.h"
#include "adv/message/scene_root.h"
#include "adv/flow/varne_flows.h"
#include "anim/tweener.h"
#include "anim/value.h"
#include "platform/debug_log.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/screen_ids.h"
#include "shell/process.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"

namespace {

constexpr int kFrameScreen = 4, kNowLoadingId = 10;
constexpr float kFadeSeconds = 0.3f;

struct OverlayState {
  int nowLoadingShown = 0;
  FrameLayer* nowLoading = nullptr;  // one reference of ours
  int indicatorState = 0;            // auto mode as last shown
  SharedValueMap* cursorMap = nullptr;
  int cursorTarget = -1;  // the "alpha" the cursor's tween goes to
};

OverlayState& overlays() {
  static OverlayState s;  // main thread
  return s;
}

// The overlay while it lives; a layer deleted meanwhile is forgotten.
FrameLayer* liveNowLoading() {
  // Our reference keeps a deleted layer's memory readable, which is what makes this flag test
  // possible; the reference is given up once the flag is seen.
  OverlayState& s = overlays();
  if (s.nowLoading && (s.nowLoading->flags & FL_DELETED)) {
    FrameLayer_release(s.nowLoading);
    s.nowLoading = nullptr;
  }
  return s.nowLoading;
}

FrameLayer* makeNowLoading() {
  if (FrameLayer* layer = liveNowLoading()) return layer;
  FrameLayer* parent = VarneSystem_dialogLayer();
  if (!parent) return nullptr;
  FrameLayer* layer = SVGLayer2_create(kNowLoadingId, parent);
  if (!layer) return nullptr;
  std::u16string path;
  if (VarneSystem_screenFileExists(u"messageframe\\nowloading.svg", &path)) SVGLayer2_loadDocument(layer, path.c_str());
  else DebugLog(u"! now loading: messageframe\\nowloading.svg is missing\n");
  SVGLayer2_play(layer);
  FrameLayer_SetVisible(layer, 1);
  // A fade of zero seconds sets the starting point, so the fade-in of NowLoading_begin rises from
  // nothing.
  LayerAnim_fadeOut(layer, 0);
  FrameLayer_addRef(layer);
  overlays().nowLoading = layer;
  return layer;
}

void setGameScreenAlpha(float alpha) {
  if (FrameLayer* screen = System_GetScreen(SCREEN_GAME)) FrameLayer_setAlpha(screen, alpha);
}

void tweenCursorAlpha(float alpha) {
  OverlayState& s = overlays();
  if (!s.cursorMap) return;
  // The parameter map comes by reference and is filled, handed over and emptied under this lock,
  // so no value of one tween leaks into the next.
  TweenLock lock;
  ValueMap& params = TweenParams();
  ValueMap_setNumber(&params, u"alpha", alpha);
  ValueMap_setNumber(&params, u"time", kFadeSeconds);
  Tweener_addTween(s.cursorMap, &params);
  params.clear();
}

void releaseCursorMap() {
  OverlayState& s = overlays();
  if (!s.cursorMap) return;
  // The tweener lets go of the map before our reference does, so no running tween writes to a map
  // that may be gone.
  Tweener_removeTarget(s.cursorMap, nullptr);
  SharedValueMap_release(s.cursorMap);
  s.cursorMap = nullptr;
}

}  // namespace

// ---- now loading ----

void NowLoading_begin() {
  OverlayState& s = overlays();
  if (s.nowLoadingShown) return;
  s.nowLoadingShown = 1;
  // Input is off while the overlay comes up and then as the caller had it: a load or a quick
  // jump that switched it off keeps it off until it ends.
  bool input = Input_isEnabled();
  Input_setEnabled(false);
  if (FrameLayer* layer = makeNowLoading()) {
    // Rewinds a layer that was already there; a new one is at its start anyway.
    SVGLayer2_seek(layer, 0);
    SVGLayer2_play(layer);
    LayerAnim_fadeInNotify(layer, kFadeSeconds);
  }
  setGameScreenAlpha(0);
  Input_setEnabled(input);
}

// Input ends up on whatever it was before the call, whereas NowLoading_begin puts back the
// caller's setting.
void NowLoading_end() {
  OverlayState& s = overlays();
  if (!s.nowLoadingShown) return;
  s.nowLoadingShown = 0;
  Input_setEnabled(false);
  // The game screen is opaque again before the overlay fades, so the fade uncovers the game and
  // not an empty screen.
  setGameScreenAlpha(1);
  if (FrameLayer* layer = liveNowLoading()) {
    LayerAnim_fadeOutWait(layer, kFadeSeconds);
    FrameLayer_delete(layer);
    liveNowLoading();  // forgets it
  }
  Input_setEnabled(true);
}

FrameLayer* NowLoading_getLayer() { return liveNowLoading(); }
bool NowLoading_isShown() { return overlays().nowLoadingShown != 0; }

// ---- auto-mode indicator ----

void AutoMode_loadIndicator() {
  FrameLayer* layer = Cutin2_getAutomode();
  if (!layer) return;
  std::u16string path;
  if (VarneSystem_screenFileExists(u"messageframe\\auto.svg", &path)) SVGLayer2_load(layer, path.c_str());
  SVGLayer2_play(layer);
  FrameLayer_SetVisible(layer, 1);
  LayerAnim_fadeOut(layer, 0);
}

void AutoMode_syncIndicator() {
  OverlayState& s = overlays();
  int on = VarneSystem_isAutoMode() ? 1 : 0;
  // Acting on a change alone keeps the per-frame call from restarting the fade and the animation.
  if (on == s.indicatorState) return;
  s.indicatorState = on;
  if (on) AutoMode_showIndicator();
  else AutoMode_hideIndicator();
}

void AutoMode_showIndicator() {
  FrameLayer* layer = Cutin2_getAutomode();
  if (!layer) return;
  SVGLayer2_seek(layer, 0);
  SVGLayer2_play(layer);
  LayerAnim_fadeIn(layer, kFadeSeconds);
}

void AutoMode_hideIndicator() {
  if (FrameLayer* layer = Cutin2_getAutomode()) LayerAnim_fadeOut(layer, kFadeSeconds);
}

// ---- wait cursor ----

FrameLayer* WaitCursor_getLayer() {
  return FrameLayer_GetItem(FrameLayer_GetItem(System_GetScreen(SCREEN_GAME), ADV_FRAME_ID), kFrameScreen);
}

void WaitCursor_show() {
  FrameLayer* layer = WaitCursor_getLayer();
  if (!layer) return;
  std::u16string path;
  if (VarneSystem_screenFileExists(u"adv\\wait.svg", &path)) SVGLayer2_load(layer, path.c_str());
  SVGLayer2_play(layer);
  FrameLayer_SetVisible(layer, 1);
  releaseCursorMap();
  OverlayState& s = overlays();
  // A new map starts at 0 with the target at 0 too, so a click wait already under way makes the
  // next WaitCursor_update start the fade to 1.
  s.cursorMap = SharedValueMap_new();
  if (s.cursorMap) ValueMap_setNumber(s.cursorMap, u"alpha", 0.0f);
  s.cursorTarget = 0;
  tweenCursorAlpha(0);
}

float WaitCursor_getAlpha() {
  const SharedValueMap* map = overlays().cursorMap;
  return map ? ValueMap_getNumber(map, u"alpha") : 0.0f;
}

void WaitCursor_update() {
  OverlayState& s = overlays();
  int target = VarneSystem_isWaitingClick() ? 1 : 0;
  // The tween starts once per change of target; started every frame, it would keep beginning
  // again.
  if (s.cursorMap && target != s.cursorTarget) {
    s.cursorTarget = target;
    tweenCursorAlpha(float(target));
  }
  FrameLayer* layer = WaitCursor_getLayer();
  if (!layer) return;
  // The factors multiply: a cursor at 1, a window hidden by 0.25 and a window alpha of 0.8 give 1
  // * 0.75 * 0.8 = 0.6.
  float alpha = WaitCursor_getAlpha() * (1.0f - MessageWindow_getHideAmount()) * MessageWindow_getAlpha();
  FrameLayer_setAlpha(layer, alpha);
}

void WaitCursor_addState(FrameLayerStateDigest* digest) {
  const OverlayState& s = overlays();
  digest->add(VarneSystem_isWaitingClick()), digest->add(s.cursorMap), digest->add(s.cursorTarget);
  digest->add(WaitCursor_getAlpha()), digest->add(MessageWindow_getHideAmount()), digest->add(MessageWindow_getAlpha());
  FrameLayer* layer = WaitCursor_getLayer();
  digest->add(layer);
  if (layer) digest->add(layer->alpha);
}

void WaitCursor_free() { releaseCursorMap(); }

void AdvOverlays_resetForTests() {
  // The tree is gone by now (the engine reset frees it first); the overlay our reference kept
  // alive goes with it.
  OverlayState& s = overlays();
  if (s.nowLoading) FrameLayer_release(s.nowLoading);
  releaseCursorMap();
  s = OverlayState{};
}
