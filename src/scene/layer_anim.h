// Layer animation properties: any layer can be animated without its class knowing. The
// property object (`LayerAnimProps`, a SharedValueMap and so a tween target) holds fourteen
// numbers that the render list reads when it draws the layer:
//
//   "alpha" 1, "blink" 1 (multiplied with alpha), "red" "green" "blue" 1 (colour factors),
//   "x" "y" 0 (translation), "ox" "oy" 0 (offset added to it), "cx" "cy" 0 (pivot of scale and
//   rotation), "sx" "sy" 1 (scale), "rotation" 0 (radians about z).
//
// The object is made by the first animation of a layer; it installs an empty frame hook in
// the layer's class when the class has none and starts the layer's timer -2, which keeps a
// reference on the layer until the object is released (by the layer's delete).
//
// On top: fades and slide-ins that honour the user's animation setting, fades that wait until
// they finish, the blink and pulse styles of selection frames, and the flick detector of paged
// lists.
//
// Waits: an animation that can be waited for gives its tween a wait token of its own (held by
// the tween as its onComplete parameter). A wait ends when that tween completes or when it is
// removed without completing (the layer's delete, an overwriting tween, a removal), since the
// tweener then drops the token; another layer's tween never ends it. A layer keeps the token
// of its latest such animation.
#pragma once
#include <cstdint>

#include "anim/value.h"
#include "platform/gfx/gfx_math.h"

struct FrameLayer;

struct LayerAnimProps : SharedValueMap {
  FrameLayer* layer = nullptr;  // the owner (its timer -2 holds the reference)
  ValueArray* waitToken = nullptr;  // the latest waitable animation's token, or null
  // The entries of the fourteen numbers as the render list last found them, in their order
  // above, while the map's generation holds (a missing one is looked up again on each read).
  // With them the matrix last made and the seven numbers it was made from (bit for bit). A copy
  // starts empty: the entries found belong to the map they were found in.
  struct Slots {
    const Value* entries[14] = {};
    uint64_t generation = ~uint64_t{0};
    bool made = false;
    float inputs[7] = {};
    D3DXMATRIX matrix;
    Slots() = default;
    Slots(const Slots&) {}
    Slots& operator=(const Slots&) {
      generation = ~uint64_t{0};
      made = false;
      return *this;
    }
  };
  mutable Slots slots;
  ~LayerAnimProps() override;
};

// Property object ---------------------------------------------------------------------------
// The animation hook installed in classes that have none: it does nothing.
bool LayerAnim_isEmptyFrameHook(void (*hook)(FrameLayer*));
LayerAnimProps* LayerAnim_props(FrameLayer* layer);
void LayerAnim_release(FrameLayer* layer);
float LayerAnim_blinkAlpha(const FrameLayer* layer);
uint32_t LayerAnim_color(const FrameLayer* layer);
bool LayerAnim_matrix(const FrameLayer* layer, D3DXMATRIX* out);
// The number stored under a key (0 when missing).
float LayerAnim_get(const LayerAnimProps* props, const char16_t* key);

// Ready-made animations (time in seconds) -----------------------------------------------------
void LayerAnim_fadeIn(FrameLayer* layer, float time);
void LayerAnim_fadeOut(FrameLayer* layer, float time);
void LayerAnim_slideIn(FrameLayer* layer, float time);
void LayerAnim_fadeInNotify(FrameLayer* layer, float time);
void LayerAnim_slideOutWait(FrameLayer* layer, float time);
void LayerAnim_fadeOutWait(FrameLayer* layer, float time);

// Waits (through the scene host's wait loop) until the latest waitable animation of the layer
// ended, then forgets its token. Returns at once when there is none.
void LayerAnim_wait(FrameLayer* layer);
void LayerAnim_waitComplete(LayerAnimProps* props);
// True while the props' latest waitable tween neither completed nor was removed (false once a
// wait has taken its token).
bool LayerAnim_isRunning(const LayerAnimProps* props);
// Puts "onComplete" (LayerAnim_onCompleteFlag) and "onCompleteParams" (a new token) into a
// tween parameter map and makes that token the props' latest; for callers that build their
// own tween and then wait with LayerAnim_wait.
void LayerAnim_armCompletion(LayerAnimProps* props, ValueMap* params);
// The onComplete callback of waitable tweens: marks the token passed as its parameter.
void LayerAnim_onCompleteFlag(SharedValueMap* target, ValueArray* params);

// Blink styles ------------------------------------------------------------------------------------
void LayerAnim_setBlinkType(LayerAnimProps* props, int type);
void LayerAnim_blinkByType(LayerAnimProps* props);
void LayerAnim_pulseByType(LayerAnimProps* props);
void LayerAnim_hideNow(LayerAnimProps* props);
void LayerAnim_stopBlink(LayerAnimProps* props);
void LayerAnim_blinkHide(LayerAnimProps* props);
void LayerAnim_blinkShow(LayerAnimProps* props);
void LayerAnim_blinkPulse(LayerAnimProps* props);
void LayerAnim_blinkPulseB(LayerAnimProps* props);
void LayerAnim_blinkPulseStep(SharedValueMap* target, ValueArray* params);
void LayerAnim_blinkPulseStepB(SharedValueMap* target, ValueArray* params);

// Flick: one gesture at a time. Directions: 0 none, 1 left, 2 right, 3 up, 4 down ---------------
enum : int { FLICK_NONE = 0, FLICK_LEFT = 1, FLICK_RIGHT = 2, FLICK_UP = 3, FLICK_DOWN = 4 };
enum : int { FLICK_AXIS_X = 1, FLICK_AXIS_Y = 2 };
void ListFlick_begin(int pointerId, int x, int y, int axes);
void ListFlick_update(int pointerId, int x, int y);
int ListFlick_end(int pointerId, int x, int y);  // -1 when not tracking
bool ListFlick_isTracking();
void ListFlick_getStart(int* x, int* y);
void ListFlick_getDelta(int* dx, int* dy);
int ListFlick_classify(int x0, int y0, int x1, int y1);
// The direction of a movement: the larger of the allowed axes decides, and a flick needs 20
// pixels along it. Shared by the list flick and the right-button gesture of the process services.
int ListFlick_direction(long long dx, long long dy, int axes);
