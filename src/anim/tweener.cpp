#include "anim/tweener.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/hooks.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/sync.h"

// Sections: records and the process-wide state; lifecycle and lock; clock; tween records;
// callbacks; stepping; adding and overwriting; removal.

namespace {

// ---------------------------------------------------------------------------------------------
// Records

struct TweenProperty {
  std::u16string key;
  Value start;               // captured from the target on the first step
  Value end;
  float startNumber = 0;     // Value_toNumber of start and end, kept for the steps
  float endNumber = 0;
  Value* slot = nullptr;     // the target's entry, valid while the map's generation holds
  uint64_t slotGeneration = 0;
};

struct Tween {
  SharedValueMap* target = nullptr;       // one reference
  std::vector<TweenProperty> properties;  // in key order
  double startTime = 0;                   // milliseconds on the tweener clock
  double endTime = 0;
  TweenEasing easing = nullptr;
  bool started = false;
  bool finished = false;  // the final step ran; onComplete never runs twice
  Value onComplete, onCompleteParams, onUpdate, onUpdateParams;
};

constexpr std::u16string_view kReservedNames[] = {
    u"time",          u"delay",          u"useFrames",       u"skipUpdates",
    u"transition",    u"transitionParams", u"onStart",       u"onUpdate",
    u"onComplete",    u"onOverwrite",    u"onError",         u"rounded",
    u"onStartParams", u"onUpdateParams", u"onCompleteParams", u"onOverwriteParams",
    u"onStartScope",  u"onUpdateScope",  u"onCompleteScope", u"onOverwriteScope",
    u"onErrorScope",  u"quickAdd",
};
static_assert(sizeof(kReservedNames) / sizeof(kReservedNames[0]) == 22);

constexpr std::u16string_view kDefaultEasing = u"easeoutexpo";

// The tweener of the process. Everything but `running` is guarded by `lock`.
struct TweenerState {
  RecursiveLock lock;
  bool initialised = false;
  std::map<std::u16string, TweenEasing, std::less<>> easings;
  std::set<std::u16string, std::less<>> reserved;
  std::vector<Tween*> tweens;  // order of addition; null slots are dropped by the next update
  bool updating = false;       // a step walk is running

  // Clock: milliseconds since it started, accumulated from unsigned 32-bit timer differences.
  std::atomic<bool> running{false};
  uint32_t lastTimer = 0;
  uint64_t elapsedMs = 0;
  double now = 0;

  TweenerHooks hooks{};

  ValueMap params;  // TweenParams
};

TweenerState& state() {
  static TweenerState instance;
  return instance;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void Tweener_init(TweenerState& s) {
  if (s.initialised) return;
  s.initialised = true;
  s.easings.clear();
  Tweener_registerEasings();
  s.reserved.clear();
  for (std::u16string_view name : kReservedNames) s.reserved.emplace(name);
}

void Tweener_dropTweenAt(TweenerState& s, size_t index);
void Clock_stop(TweenerState& s);

// Tweens still running end silently (no callback), so nothing they hold outlives the tweener.
void Tweener_shutdown(TweenerState& s) {
  if (!s.initialised) return;
  s.initialised = false;
  for (size_t i = 0; i < s.tweens.size(); ++i) Tweener_dropTweenAt(s, i);
  s.tweens.clear();
  Clock_stop(s);
  s.easings.clear();
  s.reserved.clear();
}

// ---------------------------------------------------------------------------------------------
// Clock

void Clock_start(TweenerState& s) {
  s.lastTimer = Timer_GetTime();
  s.elapsedMs = 0;
  s.now = 0;
  s.running.store(true, std::memory_order_release);
}

void Clock_read(TweenerState& s) {
  uint32_t timer = Timer_GetTime();
  s.elapsedMs += static_cast<uint32_t>(timer - s.lastTimer);
  s.lastTimer = timer;
  s.now = static_cast<double>(s.elapsedMs);
}

void Clock_stop(TweenerState& s) {
  s.running.store(false, std::memory_order_release);
  s.lastTimer = 0;
  s.elapsedMs = 0;
  s.now = 0;
}

// ---------------------------------------------------------------------------------------------
// Tween records

// The curve of a transition name: ASCII capitals lowered; missing, empty or unknown names give
// "easeoutexpo". Unknown names are not entered in the table, so script input cannot grow it.
TweenEasing Tweener_easingSlot(TweenerState& s, std::u16string_view name) {
  std::u16string lowered(name);
  for (char16_t& c : lowered)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  auto it = s.easings.find(lowered);
  if (it != s.easings.end() && it->second) return it->second;
  auto fallback = s.easings.find(kDefaultEasing);
  if (fallback != s.easings.end() && fallback->second) return fallback->second;
  return Easing_tweenerCurve(kDefaultEasing);  // the table's default was replaced by null
}

// Ends a tween without calling any callback.
void Tween_destroy(Tween* tween) {
  Value_clear(&tween->onComplete);
  Value_clear(&tween->onCompleteParams);
  Value_clear(&tween->onUpdate);
  Value_clear(&tween->onUpdateParams);
  SharedValueMap* target = tween->target;
  tween->target = nullptr;
  if (target) SharedValueMap_release(target);
  delete tween;  // releases the property Values
}

void Tweener_dropTweenAt(TweenerState& s, size_t index) {
  Tween* tween = s.tweens[index];
  s.tweens[index] = nullptr;  // empty the slot first: the release below may reach back here
  if (tween) Tween_destroy(tween);
}

// The target's entry of a property, inserted as VT_NONE when missing. The pointer is cached
// while the target map has freed no entry since.
Value* TargetSlot(SharedValueMap* target, TweenProperty& p) {
  uint64_t generation = target->generation();
  if (!p.slot || p.slotGeneration != generation) {
    p.slot = &target->slot(p.key);
    p.slotGeneration = generation;
  }
  return p.slot;
}

// ---------------------------------------------------------------------------------------------
// Callbacks

// Holds a reference to a target for the length of a callback.
struct TargetHold {
  explicit TargetHold(SharedValueMap* m) : map(m) { if (map) SharedValueMap_retain(map); }
  ~TargetHold() { if (map) SharedValueMap_release(map); }
  SharedValueMap* map;
};

// Calls a callback Value with its argument Value. Both are copied first (so the callback,
// its arguments and the target stay alive even when the callback removes its own tween).
void Tween_invokeCallback(SharedValueMap* target, const Value& callbackValue,
                          const Value& argumentValue) {
  if (callbackValue.type != VT_CALLBACK && callbackValue.type != VT_SCRIPT) return;
  Value callback(callbackValue);
  Value argument(argumentValue);
  TargetHold hold(target);
  if (callback.type == VT_CALLBACK) {
    if (!callback.callback) return;
    ValueArray* params = argument.type == VT_ARRAY ? argument.array : nullptr;
    callback.callback(target, params);
    return;
  }
  if (!callback.script) return;
  const ScriptFunctionHooks& hooks = ScriptFunction_hooks();
  bool withArgs = argument.type == VT_SCRIPT && argument.script;
  if (withArgs ? !hooks.callClosureWithArgs : !hooks.callClosure)
    DebugLog(u"! tweener: no script call hook for a closure callback\n");
  else if (withArgs)
    Hook_call(hooks, &ScriptFunctionHooks::callClosureWithArgs, callback.script, argument.script);
  else
    Hook_call(hooks, &ScriptFunctionHooks::callClosure, callback.script);
}

// ---------------------------------------------------------------------------------------------
// Stepping

bool Skipping(const TweenerState& s) { return Hook_call(s.hooks, &TweenerHooks::isSkipping); }

// Steps the tween in slot `index`; false when it is finished (or the slot is empty). The
// tween is not touched after its callback returns.
bool Tweener_stepTween(TweenerState& s, size_t index) {
  Tween* tween = s.tweens[index];
  if (!tween || !tween->target || tween->finished) return false;
  double t = Skipping(s) ? tween->endTime : s.now;
  if (t < tween->startTime) return true;  // waiting
  bool done = t >= tween->endTime;
  SharedValueMap* target = tween->target;

  if (!tween->started) {
    for (TweenProperty& p : tween->properties) {
      Value_assign(&p.start, *TargetSlot(target, p));
      p.startNumber = Value_toNumber(p.start);
      p.endNumber = Value_toNumber(p.end);
    }
    tween->started = true;
  }

  float elapsed = static_cast<float>(t - tween->startTime);
  float duration = static_cast<float>(tween->endTime - tween->startTime);
  for (TweenProperty& p : tween->properties) {
    Value* entry = TargetSlot(target, p);
    if (entry->type == VT_STRING) {
      // A text entry switches to the end text on the first step.
      std::u16string text = PropertyValue_toString(p.end);
      if (!entry->string || *entry->string != text) Value_setString(entry, text);
      continue;
    }
    float v = done ? p.endNumber
                   : tween->easing(elapsed, p.startNumber, p.endNumber - p.startNumber, duration);
    Value_setNumber(entry, v);
  }
  Hook_call(s.hooks, &TweenerHooks::targetChanged, target);

  if (done) {
    tween->finished = true;
    Tween_invokeCallback(target, tween->onComplete, tween->onCompleteParams);
  } else Tween_invokeCallback(target, tween->onUpdate, tween->onUpdateParams);
  return !done;
}

// The step of a tween mostly waits for its target's entries to arrive from memory; asking for
// those of a tween a few places ahead overlaps the waits when many tweens run.
constexpr size_t kLookahead = 4;

void Prefetch(const Tween* tween) {
  if (!tween || !tween->target) return;
  __builtin_prefetch(tween->target);
  for (const TweenProperty& p : tween->properties)
    if (p.slot) __builtin_prefetch(p.slot);
}

// Marks a step walk for its length (also when a callback leaves by an exception).
struct UpdatingFlag {
  explicit UpdatingFlag(bool& f) : flag(f) { flag = true; }
  ~UpdatingFlag() { flag = false; }
  bool& flag;
};

// Steps every tween present at entry, in order of addition, and packs the list: finished
// tweens are destroyed, empty slots dropped. Tweens added meanwhile wait for the next update.
// Live tweens move down as the walk passes, and the slots they leave are set empty, so the
// list holds each tween once at every moment a callback can see it.
void Tweener_stepAll(TweenerState& s) {
  if (s.tweens.empty()) {
    Clock_stop(s);
    return;
  }
  UpdatingFlag updating(s.updating);
  const size_t bound = s.tweens.size();
  size_t kept = 0;
  for (size_t i = 0; i < bound; ++i) {
    if (i + kLookahead < bound) Prefetch(s.tweens[i + kLookahead]);
    if (!s.tweens[i]) continue;
    if (kept != i) {
      s.tweens[kept] = s.tweens[i];
      s.tweens[i] = nullptr;
    }
    bool alive = Tweener_stepTween(s, kept);
    if (!alive && s.tweens[kept]) Tweener_dropTweenAt(s, kept);
    if (s.tweens[kept]) ++kept;
  }
  for (size_t i = bound; i < s.tweens.size(); ++i) {
    Tween* added = s.tweens[i];
    s.tweens[i] = nullptr;
    if (added) s.tweens[kept++] = added;
  }
  s.tweens.resize(kept);
}

void Tweener_update(TweenerState& s) {
  if (!s.running.load(std::memory_order_acquire)) return;
  LockGuard guard(s.lock);
  if (!s.initialised || !s.running.load(std::memory_order_relaxed)) return;
  if (s.updating) {
    DebugLog(u"! tweener: update called from a tween callback, ignored\n");
    return;
  }
  Clock_read(s);
  Tweener_stepAll(s);
}

// ---------------------------------------------------------------------------------------------
// Adding and overwriting

// Whether an earlier tween's window overlaps the new one's, compared strictly. A new tween
// without length is an instant: it overlaps a tween under way then (started at or before it,
// ending after it), so that a value set at once is not undone by a tween that started in the
// same tick and has not stepped yet.
bool Tweener_overlaps(const Tween& other, const Tween& fresh) {
  if (fresh.endTime == fresh.startTime) return other.startTime <= fresh.startTime && other.endTime > fresh.startTime;
  return other.startTime < fresh.endTime && other.endTime > fresh.startTime;
}

// Takes the keys of `fresh` from earlier tweens of the same target whose windows overlap it;
// a tween that loses its last property that way ends silently.
void Tweener_overwrite(TweenerState& s, const Tween& fresh) {
  if (fresh.properties.empty()) return;
  for (size_t i = 0; i < s.tweens.size(); ++i) {
    Tween* other = s.tweens[i];
    if (!other || other->target != fresh.target) continue;
    if (!Tweener_overlaps(*other, fresh)) continue;
    size_t before = other->properties.size();
    auto& props = other->properties;
    props.erase(std::remove_if(props.begin(), props.end(),
                               [&](const TweenProperty& p) {
                                 for (const TweenProperty& q : fresh.properties)
                                   if (q.key == p.key) return true;
                                 return false;
                               }),
                props.end());
    if (props.size() != before && props.empty()) Tweener_dropTweenAt(s, i);
  }
}

// Reads a duration or delay in seconds; a value that is not a number counts as 0.
float ReadSeconds(const ValueMap* params, std::u16string_view key) {
  float seconds = ValueMap_getNumber(params, key);
  if (std::isnan(seconds)) {
    DebugLog(u"! tweener: \"%s\" is not a number, taken as 0\n", std::u16string(key).c_str());
    return 0;
  }
  return seconds;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Interface

void Tweener_startup() {
  TweenerState& s = state();
  LockGuard guard(s.lock);
  Tweener_init(s);
}

void Tweener_cleanup() {
  TweenerState& s = state();
  LockGuard guard(s.lock);
  Tweener_shutdown(s);
}

void Tween_lock() { state().lock.lock(); }
void Tween_unlock() { state().lock.unlock(); }

ValueMap& TweenParams() { return state().params; }

TweenerHooks Tweener_getHooks() {
  TweenerState& s = state();
  LockGuard guard(s.lock);
  return s.hooks;
}

bool Tweener_isSkipping() { return Hook_call(Tweener_getHooks(), &TweenerHooks::isSkipping); }

void Tweener_setHooks(const TweenerHooks* hooks) {
  TweenerState& s = state();
  LockGuard guard(s.lock);
  s.hooks = hooks ? *hooks : TweenerHooks{};
}

void Tweener_registerEasing(std::u16string_view name, TweenEasing fn) {
  TweenerState& s = state();
  LockGuard guard(s.lock);
  Tweener_init(s);
  s.easings.insert_or_assign(std::u16string(name), fn);
}

bool Tweener_addTween(SharedValueMap* target, ValueMap* params) {
  if (!target || !params) {
    DebugLog(u"! Tweener_addTween: no target or parameter map\n");
    return false;
  }
  TweenerState& s = state();
  LockGuard guard(s.lock);  // callers hold it already; the lock is recursive
  Tweener_init(s);
  if (!s.running.load(std::memory_order_relaxed)) Clock_start(s);

  float time = ReadSeconds(params, u"time");
  float delay = ReadSeconds(params, u"delay");
  std::u16string transition = PropertyMap_getOrEmpty(params, u"transition");

  Tween* tween = new Tween();
  SharedValueMap_retain(target);
  tween->target = target;
  tween->startTime = s.now + static_cast<double>(delay * 1000.0f);
  tween->endTime = s.now + static_cast<double>(time * 1000.0f) + static_cast<double>(delay * 1000.0f);
  tween->easing = Tweener_easingSlot(s, transition);
  for (const auto& [key, value] : *params) {
    if (s.reserved.count(key)) continue;
    TweenProperty p;
    p.key = key;
    p.start = value;
    p.end = value;
    tween->properties.push_back(std::move(p));
  }
  tween->onComplete = ValueMap_getValue(params, u"onComplete");
  tween->onCompleteParams = ValueMap_getValue(params, u"onCompleteParams");
  tween->onUpdate = ValueMap_getValue(params, u"onUpdate");
  tween->onUpdateParams = ValueMap_getValue(params, u"onUpdateParams");

  Tweener_overwrite(s, *tween);
  s.tweens.push_back(tween);

  if (time == 0 && delay == 0) {
    size_t index = s.tweens.size() - 1;
    Tweener_stepTween(s, index);
    // The callback may have added tweens (the index still holds) or removed this one.
    if (s.tweens[index]) Tweener_dropTweenAt(s, index);
  }
  return true;
}

void Tweener_tick() { Tweener_update(state()); }

bool Tweener_removeTarget(SharedValueMap* target, ValueArray* names) {
  TweenerState& s = state();
  LockGuard guard(s.lock);
  bool any = std::any_of(s.tweens.begin(), s.tweens.end(), [](Tween* t) { return t; });
  if (!any) return false;

  if (!names) {
    for (size_t i = 0; i < s.tweens.size(); ++i)
      if (s.tweens[i] && s.tweens[i]->target == target) Tweener_dropTweenAt(s, i);
    return true;
  }

  // Tweener_removeProperties: the named properties leave each tween of the target; a tween
  // left with none (or named by an empty array) ends.
  bool changed = false;
  for (size_t i = 0; i < s.tweens.size(); ++i) {
    Tween* tween = s.tweens[i];
    if (!tween || tween->target != target) continue;
    if (names->items.empty()) {
      Tweener_dropTweenAt(s, i);
      changed = true;
      continue;
    }
    size_t before = tween->properties.size();
    for (const Value& name : names->items) {
      if (name.type != VT_STRING || !name.string) continue;
      auto& props = tween->properties;
      auto it = std::find_if(props.begin(), props.end(),
                             [&](const TweenProperty& p) { return p.key == *name.string; });
      if (it != props.end()) props.erase(it);
    }
    if (tween->properties.size() == before) continue;
    changed = true;
    if (tween->properties.empty()) Tweener_dropTweenAt(s, i);
  }
  return changed;
}

void Tweener_removeProperty(SharedValueMap* target, std::u16string_view name) {
  ValueArray* names = ValueArray_new();
  ValueArray_pushString(names, name);
  Tweener_removeTarget(target, names);
  ValueArray_release(names);
}

bool Tweener_removeAll(SharedValueMap* target) { return Tweener_removeTarget(target, nullptr); }

int64_t Tweener_msUntilNextStep() {
  TweenerState& s = state();
  LockGuard guard(s.lock);
  if (!s.running.load(std::memory_order_relaxed)) return s.tweens.empty() ? -1 : 0;
  // The tweener's clock as the next step would read it now.
  double now = static_cast<double>(s.elapsedMs + static_cast<uint32_t>(Timer_GetTime() - s.lastTimer));
  int64_t next = -1;
  for (const Tween* t : s.tweens) {
    if (!t) continue;
    if (t->startTime <= now || Skipping(s)) return 0;
    int64_t wait = static_cast<int64_t>(std::ceil(t->startTime - now));
    if (next < 0 || wait < next) next = wait;
  }
  return next;
}

size_t Tweener_count() {
  TweenerState& s = state();
  LockGuard guard(s.lock);
  return static_cast<size_t>(std::count_if(s.tweens.begin(), s.tweens.end(), [](Tween* t) { return t; }));
}
