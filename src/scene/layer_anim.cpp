// Sections: property object; ready-made animations and waits; blink styles; flick.
#include "scene/layer_anim.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "anim/tweener.h"
#include "base/hooks.h"
#include "platform/debug_log.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"

// ---------------------------------------------------------------------------------------------
// Property object

namespace {

struct Default {
  const char16_t* key;
  float value;
};
// The rows stand in the order of the enum below, since Number uses a Key as index here. Swapping
// two rows without the enum would make it read another key.
constexpr Default kDefaults[] = {
    {u"alpha", 1}, {u"blink", 1}, {u"red", 1}, {u"green", 1}, {u"blue", 1},
    {u"x", 0},     {u"y", 0},     {u"ox", 0},  {u"oy", 0},    {u"cx", 0},
    {u"cy", 0},    {u"sx", 1},    {u"sy", 1},  {u"rotation", 0},
};

// Indices into kDefaults and LayerAnimProps::slots.
enum Key { kAlpha, kBlink, kRed, kGreen, kBlue, kX, kY, kOx, kOy, kCx, kCy, kSx, kSy, kRotation, kKeyCount };
// Compares only the three counts (fourteen each), not the order, so a new number needs a row, a
// Key and a larger entries array together.
static_assert(std::size(kDefaults) == kKeyCount && sizeof(LayerAnimProps::Slots::entries) / sizeof(const Value*) == kKeyCount);

// The number under one of the fourteen keys, as LayerAnim_get gives it, without a search of the
// map while the entry found last is still its own.
float Number(const LayerAnimProps* props, Key key) {
  // The slots are mutable, so reading through const props still fills them.
  LayerAnimProps::Slots& slots = props->slots;
  // The entries point at values inside the map, so once its generation differs all of them are
  // dropped before any is read.
  if (slots.generation != props->generation()) {
    std::fill(std::begin(slots.entries), std::end(slots.entries), nullptr);
    slots.generation = props->generation();
  }
  const Value*& slot = slots.entries[key];
  // A missing key leaves the slot null; it then reads as 0, not as its default from the table, and
  // is searched again next time.
  if (!slot) slot = props->find(kDefaults[key].key);
  return slot ? Value_toNumber(*slot) : 0.0f;
}

// Does nothing; its address is what LayerAnim_isEmptyFrameHook compares with.
void EmptyFrameHook(FrameLayer*) {}

const LayerAnimProps* PropsOf(const FrameLayer* layer) { return layer ? layer->anim : nullptr; }

// Null for a target that is null or of another type; Animate and PulseStep then do nothing.
LayerAnimProps* PropsOfTarget(SharedValueMap* target) { return dynamic_cast<LayerAnimProps*>(target); }

// Starts a tween of the props from the shared parameter map filled by `fill`.
template <typename Fill>
void Animate(LayerAnimProps* props, Fill fill) {
  if (!props) return;
  // The parameter map is shared, so the lock is held from filling it until it is empty again.
  TweenLock lock;
  ValueMap& params = TweenParams();
  fill(params);
  Tweener_addTween(props, &params);
  // Without this, a key such as "delay" or "onComplete" would carry over into the next tween
  // started.
  params.clear();
}

void SetNumber(ValueMap& params, const char16_t* key, float value) { ValueMap_setNumber(&params, key, value); }

}  // namespace

// Takes any key and searches the map each time, where Number keeps the entries it found.
float LayerAnim_get(const LayerAnimProps* props, const char16_t* key) {
  return props ? ValueMap_getNumber(props, key) : 0.0f;
}

bool LayerAnim_isEmptyFrameHook(void (*hook)(FrameLayer*)) { return hook == EmptyFrameHook; }

LayerAnimProps* LayerAnim_props(FrameLayer* layer) {
  if (!layer) return nullptr;
  if (layer->anim) return layer->anim;
  auto* props = new LayerAnimProps();
  props->layer = layer;
  // All numbers are in place before the layer can reach the object; a missing "alpha" or "sx"
  // would read as 0 and make the layer vanish.
  for (const Default& d : kDefaults) ValueMap_setNumber(props, d.key, d.value);
  layer->anim = props;
  if (!layer->cls->onFrame) layer->cls->onFrame = EmptyFrameHook;  // every layer of the class
  FrameLayer_setTimer(layer, -2);
  return props;
}

void LayerAnim_release(FrameLayer* layer) {
  if (!layer || !layer->anim) return;
  LayerAnimProps* props = layer->anim;
  // Unhooked first, so that anything looking at the layer from here on finds no props and a second
  // release returns at once.
  layer->anim = nullptr;
  Tweener_removeAll(props);
  // Others may still hold a reference on the object after this; they find no owner instead of a
  // stale pointer.
  props->layer = nullptr;
  if (props->waitToken) {
    ValueArray_release(props->waitToken);
    // Cleared because the destructor releases the token too.
    props->waitToken = nullptr;
  }
  SharedValueMap_release(props);
  // Comes last: the timer holds a reference on the layer, so the layer is not used after it.
  FrameLayer_killTimer(layer, -2);
}

// A layer without props is opaque. The product is not clamped: alpha 0.5 with blink 0.5 gives
// 0.25.
float LayerAnim_blinkAlpha(const FrameLayer* layer) {
  const LayerAnimProps* props = PropsOf(layer);
  if (!props) return 1.0f;
  return Number(props, kAlpha) * Number(props, kBlink);
}

// The top byte stays 0xFF, as transparency is left to LayerAnim_blinkAlpha; a layer without props
// is plain white.
uint32_t LayerAnim_color(const FrameLayer* layer) {
  const LayerAnimProps* props = PropsOf(layer);
  if (!props) return 0xFFFFFFFFu;
  auto channel = [&](Key key) -> uint32_t {
    float v = Number(props, key) * 255.0f;
    // Converting a NaN or a float beyond the range of int32_t is undefined in C++, so such a
    // channel becomes 0.
    if (!std::isfinite(v) || std::fabs(v) > 2147483000.0f) return 0;
    // Truncates and keeps the low byte rather than clamping: 0.5 gives 127, while 1.5 gives 382
    // and so 126.
    return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFFu;
  };
  return 0xFF000000u | (channel(kRed) << 16) | (channel(kGreen) << 8) | channel(kBlue);
}

// The result tells whether the layer has props; with a null `out` that is all the call does.
// Without props the matrix is the identity.
bool LayerAnim_matrix(const FrameLayer* layer, D3DXMATRIX* out) {
  const LayerAnimProps* props = PropsOf(layer);
  if (!props) {
    if (out) D3DXMatrixIdentity(out);
    return false;
  }
  if (!out) return true;
  auto get = [&](Key key) { return Number(props, key); };
  // The pivot is moved to the origin and not moved back, so the point (cx, cy) lands on (x + ox, y
  // + oy). With cx 10, sx 2, x 5 and no rotation, 10 goes to 5, and 12 goes to 2, then 4, then 9.
  const float inputs[7] = {-get(kCx), -get(kCy), get(kSx), get(kSy), get(kRotation), get(kX) + get(kOx),
                           get(kY) + get(kOy)};
  // The same numbers make the same matrix: the one made last stands while they stay.
  LayerAnimProps::Slots& slots = props->slots;
  // `made` stays false until a matrix has been stored, so an unfilled one is not handed out.
  // Comparing bits can at worst rebuild an equal matrix, as for 0 and -0.
  if (slots.made && std::memcmp(inputs, slots.inputs, sizeof inputs) == 0) {
    *out = slots.matrix;
    return true;
  }
  D3DXMATRIX pivot, scale, rotate, move;
  D3DXMatrixTranslation(&pivot, inputs[0], inputs[1], 0.0f);
  D3DXMatrixScaling(&scale, inputs[2], inputs[3], 1.0f);
  D3DXMatrixRotationZ(&rotate, inputs[4]);
  D3DXMatrixTranslation(&move, inputs[5], inputs[6], 0.0f);
  // The left factor acts first on a point: pivot, scale, rotation, then translation. Another order
  // would scale or turn the translation as well.
  D3DXMatrixMultiply(out, &pivot, &scale);
  D3DXMatrixMultiply(out, out, &rotate);
  D3DXMatrixMultiply(out, out, &move);
  std::memcpy(slots.inputs, inputs, sizeof inputs);
  slots.matrix = *out;
  slots.made = true;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Ready-made animations and waits

void LayerAnim_onCompleteFlag(SharedValueMap* target, ValueArray* params) {
  (void)target;
  // The mark that TokenRunning looks for: the first item goes from 0 to 1.
  if (params && !params->items.empty()) Value_setInt(&params->items[0], 1);
}

// Must run while the parameters are being filled, before the tween is added. From then on the
// props hold one reference on the token and the parameters another, which is what makes it count
// as running.
void LayerAnim_armCompletion(LayerAnimProps* props, ValueMap* params) {
  if (!props || !params) return;
  ValueArray* token = ValueArray_new();
  token->items.emplace_back();
  Value_setInt(&token->items[0], 0);
  Value_setCallback(&params->slot(u"onComplete"), LayerAnim_onCompleteFlag);
  Value_setArray(&params->slot(u"onCompleteParams"), token);
  // An older waitable tween keeps marking its own token, but the props no longer follow it.
  if (props->waitToken) ValueArray_release(props->waitToken);
  props->waitToken = token;  // the creation reference
}

LayerAnimProps::~LayerAnimProps() {
  // LayerAnim_release has normally cleared the token; this covers one that is still there when the
  // object dies.
  if (waitToken) ValueArray_release(waitToken);
}

namespace {
// Running while the token is not marked and someone besides its one waiting holder (the tween,
// or the parameter map about to start it) still holds it.
bool TokenRunning(const ValueArray* token) {
  if (!token) return false;
  bool completed = !token->items.empty() && token->items[0].type == VT_INT && token->items[0].integer != 0;
  // With the tween and the waiting side both holding it the count is 2, so it runs. A tween
  // removed without completing leaves 1, which ends the wait although the mark is still 0.
  return !completed && token->refCount > 1;
}

// Has the shape the wait loop asks for, and takes the lock on each call so that mark and count are
// read together.
bool StillRunning(void* context) {
  TweenLock lock;
  return TokenRunning(static_cast<const ValueArray*>(context));
}
}  // namespace

bool LayerAnim_isRunning(const LayerAnimProps* props) {
  TweenLock lock;
  return props && TokenRunning(props->waitToken);
}

// The wait takes the props' token over, so an animation armed while it waits gets a token of
// its own and the wait still ends with its own tween.
void LayerAnim_waitComplete(LayerAnimProps* props) {
  if (!props || !props->waitToken) return;
  ValueArray* token = props->waitToken;
  props->waitToken = nullptr;
  // Drops the token on every way out: the early returns, the normal end and an exception passing
  // through the wait loop.
  struct Release {
    ValueArray* token;
    ~Release() { ValueArray_release(token); }
  } release{token};
  if (!StillRunning(token)) return;
  // Without a wait loop the caller goes on at once while the tween is still running.
  if (!Scene_hooks().waitWhile) {
    DebugLog(u"! LayerAnim_waitComplete: no wait loop; not waiting\n");
    return;
  }
  // The loop gets the token and not the props, which are not touched again from here, so they may
  // be released during the wait.
  Hook_call(Scene_hooks(), &SceneHooks::waitWhile, StillRunning, static_cast<void*>(token));
}

void LayerAnim_wait(FrameLayer* layer) {
  if (layer) LayerAnim_waitComplete(layer->anim);
}

// Starts from the current alpha, ignores the animation setting and arms no token, so
// LayerAnim_wait does not wait for it.
void LayerAnim_fadeIn(FrameLayer* layer, float time) {
  Animate(LayerAnim_props(layer), [&](ValueMap& p) {
    SetNumber(p, u"alpha", 1);
    SetNumber(p, u"time", time);
    ValueMap_setString(&p, u"transition", u"easeOutCubic");
  });
}

void LayerAnim_fadeOut(FrameLayer* layer, float time) {
  Animate(LayerAnim_props(layer), [&](ValueMap& p) {
    SetNumber(p, u"alpha", 0);
    SetNumber(p, u"time", time);
    ValueMap_setString(&p, u"transition", u"easeOutCubic");
  });
}

void LayerAnim_slideIn(FrameLayer* layer, float time) {
  LayerAnimProps* props = LayerAnim_props(layer);
  if (!props) return;
  // With animations off the end state is set by a tween without "time", and no token is armed.
  if (!Scene_showAnimation()) {
    Animate(props, [](ValueMap& p) {
      SetNumber(p, u"alpha", 1);
      SetNumber(p, u"y", 0);
    });
    return;
  }
  // Gives the start state, transparent and 10 units lower, and so must come before the timed tween
  // that leads to alpha 1 and y 0.
  Animate(props, [](ValueMap& p) {
    SetNumber(p, u"alpha", 0);
    SetNumber(p, u"y", 10);
  });
  Animate(props, [&](ValueMap& p) {
    SetNumber(p, u"alpha", 1);
    SetNumber(p, u"y", 0);
    SetNumber(p, u"time", time);
    ValueMap_setString(&p, u"transition", u"easeOutCubic");
    LayerAnim_armCompletion(props, &p);
  });
}

// Like LayerAnim_fadeIn, but it honours the animation setting and arms a token, so a caller can
// follow it with LayerAnim_isRunning or LayerAnim_wait.
void LayerAnim_fadeInNotify(FrameLayer* layer, float time) {
  LayerAnimProps* props = LayerAnim_props(layer);
  if (!props) return;
  if (!Scene_showAnimation()) {
    Animate(props, [](ValueMap& p) { SetNumber(p, u"alpha", 1); });
    return;
  }
  Animate(props, [&](ValueMap& p) {
    SetNumber(p, u"alpha", 1);
    SetNumber(p, u"time", time);
    ValueMap_setString(&p, u"transition", u"easeOutCubic");
    LayerAnim_armCompletion(props, &p);
  });
}

// The reverse of LayerAnim_slideIn, with no transition named; it returns only when the tween has
// completed or was removed.
void LayerAnim_slideOutWait(FrameLayer* layer, float time) {
  LayerAnimProps* props = LayerAnim_props(layer);
  if (!props) return;
  if (!Scene_showAnimation()) {
    Animate(props, [](ValueMap& p) {
      SetNumber(p, u"alpha", 0);
      SetNumber(p, u"y", 10);
    });
    return;
  }
  Animate(props, [&](ValueMap& p) {
    SetNumber(p, u"alpha", 0);
    SetNumber(p, u"y", 10);
    SetNumber(p, u"time", time);
    LayerAnim_armCompletion(props, &p);
  });
  LayerAnim_waitComplete(props);
}

// Changes alpha alone and leaves the position as it is.
void LayerAnim_fadeOutWait(FrameLayer* layer, float time) {
  LayerAnimProps* props = LayerAnim_props(layer);
  if (!props) return;
  if (!Scene_showAnimation()) {
    Animate(props, [](ValueMap& p) { SetNumber(p, u"alpha", 0); });
    return;
  }
  Animate(props, [&](ValueMap& p) {
    SetNumber(p, u"alpha", 0);
    SetNumber(p, u"time", time);
    LayerAnim_armCompletion(props, &p);
  });
  LayerAnim_waitComplete(props);
}

// ---------------------------------------------------------------------------------------------
// Blink styles

void LayerAnim_setBlinkType(LayerAnimProps* props, int type) {
  if (!props) return;
  // The type is stored in the props beside the fourteen numbers; LayerAnim_blinkByType and
  // LayerAnim_pulseByType read it back. Types other than 0 and 1 are stored with no further
  // effect.
  Animate(props, [&](ValueMap& p) { ValueMap_setInt(&p, u"blinkType", type); });
  if (type == 0) LayerAnim_stopBlink(props);
  else if (type == 1) LayerAnim_hideNow(props);
}

// Sets both factors, so raising "blink" alone does not bring the layer back.
void LayerAnim_hideNow(LayerAnimProps* props) {
  Animate(props, [](ValueMap& p) {
    SetNumber(p, u"alpha", 0);
    SetNumber(p, u"blink", 0);
  });
}

// Resets only "blink"; alpha keeps its value.
void LayerAnim_stopBlink(LayerAnimProps* props) {
  Animate(props, [](ValueMap& p) { SetNumber(p, u"blink", 1); });
}

namespace {
void BlinkTo(LayerAnimProps* props, float value) {
  if (!props) return;
  {
    TweenLock lock;
    // Ends a running pulse: the loop lives on the completion of its "blink" tween, which would
    // otherwise start the next swing against this one.
    Tweener_removeProperty(props, u"blink");
  }
  Animate(props, [&](ValueMap& p) {
    SetNumber(p, u"blink", value);
    SetNumber(p, u"time", 1);
  });
}

void PulseTo(SharedValueMap* target, float value, float delay, ValueCallback step) {
  LayerAnimProps* props = PropsOfTarget(target);
  Animate(props, [&](ValueMap& p) {
    SetNumber(p, u"blink", value);
    SetNumber(p, u"time", 1);
    if (delay > 0) SetNumber(p, u"delay", delay);
    ValueMap_setString(&p, u"transition", u"easeInOutSine");
    // Only a tween given a step continues the loop.
    if (step) Value_setCallback(&p.slot(u"onComplete"), step);
  });
}

// One swing of the loop: down to `low` now, back to 0.5 after a second, then again.
void PulseStep(SharedValueMap* target, float low, ValueCallback step) {
  if (!PropsOfTarget(target)) return;
  PulseTo(target, low, 0, nullptr);
  // Waits one second for the first half and then takes one itself, so a round lasts two seconds.
  // With `low` 0 the value goes 0.5, 0, 0.5; the B style passes 1 and swings 0.5, 1, 0.5.
  PulseTo(target, 0.5f, 1, step);
}
}  // namespace

void LayerAnim_blinkHide(LayerAnimProps* props) { BlinkTo(props, 0); }
void LayerAnim_blinkShow(LayerAnimProps* props) { BlinkTo(props, 1); }

// Brings "blink" to 0.5 from wherever it is within a second; the step then keeps the loop going
// until its tween is removed.
void LayerAnim_blinkPulse(LayerAnimProps* props) { PulseTo(props, 0.5f, 0, LayerAnim_blinkPulseStep); }
void LayerAnim_blinkPulseB(LayerAnimProps* props) { PulseTo(props, 0.5f, 0, LayerAnim_blinkPulseStepB); }

void LayerAnim_blinkPulseStep(SharedValueMap* target, ValueArray* params) {
  (void)params;
  PulseStep(target, 0, LayerAnim_blinkPulseStep);
}

void LayerAnim_blinkPulseStepB(SharedValueMap* target, ValueArray* params) {
  (void)params;
  PulseStep(target, 1, LayerAnim_blinkPulseStepB);
}

// Type 0 ends fully shown and type 1 fully hidden, each over one second.
void LayerAnim_blinkByType(LayerAnimProps* props) {
  if (!props) return;
  switch (ValueMap_getInt(props, u"blinkType")) {
    case 0: LayerAnim_blinkShow(props); break;
    case 1: LayerAnim_blinkHide(props); break;
    default: break;
  }
}

// Type 0 pulses between 0.5 and 1, type 1 between 0.5 and 0, so each swings towards the end state
// that LayerAnim_blinkByType gives it.
void LayerAnim_pulseByType(LayerAnimProps* props) {
  if (!props) return;
  switch (ValueMap_getInt(props, u"blinkType")) {
    case 0: LayerAnim_blinkPulseB(props); break;
    case 1: LayerAnim_blinkPulse(props); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// Flick

namespace {

struct FlickState {
  bool tracking = false;
  int pointerId = -1;
  int axes = FLICK_AXIS_X | FLICK_AXIS_Y;
  int startX = 0, startY = 0;
  int last = 0;
  int dx = 0, dy = 0;  // dominant-axis movement of the last flick
};

FlickState& flickState() {
  static FlickState state;  // one gesture at a time, main thread only
  return state;
}

constexpr int kFlickDistance = 20;

}  // namespace

// An axis not allowed counts as no movement. Equal distances go to the vertical: (30, 30) is down,
// (-25, 10) is left, and (19, 0) is none as it is one pixel short.
int ListFlick_direction(long long dx, long long dy, int axes) {
  if (!(axes & FLICK_AXIS_X)) dx = 0;
  if (!(axes & FLICK_AXIS_Y)) dy = 0;
  if (std::llabs(dx) > std::llabs(dy))
    return std::llabs(dx) < kFlickDistance ? FLICK_NONE : dx < 0 ? FLICK_LEFT : FLICK_RIGHT;
  return std::llabs(dy) < kFlickDistance ? FLICK_NONE : dy < 0 ? FLICK_UP : FLICK_DOWN;
}

int ListFlick_classify(int x0, int y0, int x1, int y1) {
  FlickState& f = flickState();
  // Widened first, since the difference of two ints may not fit in an int.
  long long dx = static_cast<long long>(x1) - x0, dy = static_cast<long long>(y1) - y0;
  int direction = ListFlick_direction(dx, dy, f.axes);
  // Too short a movement leaves the delta of the flick before it in place.
  if (direction == FLICK_NONE) return direction;
  bool horizontal = direction == FLICK_LEFT || direction == FLICK_RIGHT;
  f.dx = horizontal ? static_cast<int>(dx) : 0;
  f.dy = horizontal ? 0 : static_cast<int>(dy);
  return direction;
}

// Replaces any gesture still in progress; the axes given here hold for each later classification.
void ListFlick_begin(int pointerId, int x, int y, int axes) {
  FlickState& f = flickState();
  f.tracking = true;
  f.pointerId = pointerId;
  f.axes = axes;
  f.startX = x;
  f.startY = y;
  f.last = FLICK_NONE;
  f.dx = f.dy = 0;
}

void ListFlick_update(int pointerId, int x, int y) {
  FlickState& f = flickState();
  if (!f.tracking || pointerId != f.pointerId) return;
  f.last = ListFlick_classify(f.startX, f.startY, x, y);
}

int ListFlick_end(int pointerId, int x, int y) {
  FlickState& f = flickState();
  if (!f.tracking) return -1;
  // The end of another pointer closes the gesture too, but without a direction.
  int result = pointerId == f.pointerId ? ListFlick_classify(f.startX, f.startY, x, y) : FLICK_NONE;
  f.last = result;
  f.tracking = false;
  f.pointerId = -1;
  return result;
}

bool ListFlick_isTracking() { return flickState().tracking; }

// The start stays readable after the gesture has ended, until the next begin.
void ListFlick_getStart(int* x, int* y) {
  if (x) *x = flickState().startX;
  if (y) *y = flickState().startY;
}

// Only the deciding axis is non-zero: a flick by (-25, 10) gives (-25, 0). Both are 0 after a
// begin until a flick is recognised.
void ListFlick_getDelta(int* dx, int* dy) {
  if (dx) *dx = flickState().dx;
  if (dy) *dy = flickState().dy;
}
