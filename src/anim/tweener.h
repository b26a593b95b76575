// The tweener: animates entries of target maps over time on the main thread.
//
// A caller starts a tween under the tweener lock with the shared parameter map:
//
//   {
//     TweenLock lock;                      // or Tween_lock() ... Tween_unlock()
//     ValueMap& params = TweenParams();
//     ValueMap_setNumber(&params, u"alpha", 1.0f);
//     ValueMap_setNumber(&params, u"time", 0.5f);          // seconds
//     ValueMap_setString(&params, u"transition", u"easeOutQuad");
//     Tweener_addTween(target, &params);
//     params.clear();
//   }
//
// Parameter keys (matched exactly): "time" and "delay" in seconds (missing = 0), "transition"
// (a curve name of anim/easing.h, any ASCII case; missing or unknown = "easeoutexpo"),
// "onUpdate"/"onUpdateParams" and "onComplete"/"onCompleteParams" (a VT_CALLBACK with a
// VT_ARRAY, or a VT_SCRIPT closure with a VT_SCRIPT argument array). Twenty-two reserved names
// are never animated; every other key is a property whose Value is the end value of the
// target's entry of the same key.
//
// Each frame `Tweener_tick` reads the system millisecond timer (platform/clock.h), steps every
// tween in order of addition, writes eased numbers into the targets and calls onUpdate, or,
// on the final step, the end values and onComplete (once). A new tween takes its keys from
// earlier tweens of the same target whose time windows overlap it (a tween without length, from
// those under way at its instant, a tween that starts then included); a tween left with no keys
// that way ends silently. While the skip test is true every tween completes at the next step.
//
// The clock counts 64-bit milliseconds from unsigned 32-bit timer differences, from the first
// tween added until the first update that finds no tween, so it stays exact for any run time.
//
// Choices of this implementation: a "time" or "delay" that is not a number counts as 0 (a NaN
// duration would keep a tween alive forever); unknown transition names are not remembered;
// onComplete runs at most once even when it leaves by an exception; `Tweener_tick` called from
// inside a tween callback does nothing; a names array that names one key twice removes that
// key only.
//
// Lock: one recursive lock, held by callers while they build a tween and by the update and
// removal operations; callbacks run inside it and may add or remove tweens (a callback may
// also remove its own tween). Only the main thread uses the tweener.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "anim/easing.h"
#include "anim/value.h"

void Tweener_startup();
void Tweener_cleanup();  // tweens still in the list end without their callbacks

// Starts a tween of `target` (which gains one reference) from `params`; the caller holds the
// tweener lock and empties `params` afterwards. A tween with time and delay both 0 completes
// before this returns. Returns false (and logs) only for a null target or map.
bool Tweener_addTween(SharedValueMap* target, ValueMap* params);

// The per-frame step.
void Tweener_tick();

// Without names (null array): ends every tween of `target` silently; true when any tween
// exists. With names: removes those properties from the target's tweens (a tween left with
// none ends silently; an empty array ends them all); true when any tween changed.
bool Tweener_removeTarget(SharedValueMap* target, ValueArray* names);
void Tweener_removeProperty(SharedValueMap* target, std::u16string_view name);
bool Tweener_removeAll(SharedValueMap* target);

// Stores `fn` under `name` as given (lookups lower the requested name, so only lower-case
// names can be found), replacing an earlier one.
void Tweener_registerEasing(std::u16string_view name, TweenEasing fn);

// The lock around building tweens. Prefer the guard: the engine's non-local exits are
// exceptions.
void Tween_lock();
void Tween_unlock();
class TweenLock {
public:
  TweenLock() { Tween_lock(); }
  ~TweenLock() { Tween_unlock(); }
  TweenLock(const TweenLock&) = delete;
  TweenLock& operator=(const TweenLock&) = delete;
};

// The one shared parameter map; empty whenever the tweener lock is free.
ValueMap& TweenParams();

// What the tweener reads from and tells the program (the spine fills it).
struct TweenerHooks {
  // Whether the game skips (the text's fast-forward or a scene skip): the one answer every
  // group from here up asks through Tweener_isSkipping. Empty: never skipping.
  bool (*isSkipping)(void* user);
  // A step wrote new values into this target (before the tween's callback runs); empty:
  // nothing. Lets the program tell the targets that only move or fade a layer from the rest.
  void (*targetChanged)(void* user, SharedValueMap* target);
  void* user;
};
void Tweener_setHooks(const TweenerHooks* hooks);  // copied; null empties it
TweenerHooks Tweener_getHooks();                   // a copy of the table in use
bool Tweener_isSkipping();                         // the isSkipping slot's answer

// Number of live tweens (diagnostics and tests).
size_t Tweener_count();
// Milliseconds of the system timer until a tween next writes a value: 0 when one writes at the
// next step, the time to the earliest start while every tween waits out its delay, -1 with no
// tween.
int64_t Tweener_msUntilNextStep();
