/*
 * Drives the tweener with a fake clock and checks the values left in the target maps, the callback
 * counts and the number of live tweens. A test describes a tween with Props, Add hands it over
 * through the shared parameter map, and Tick moves the clock and runs one update. Callbacks find
 * their Calls record through a pointer in the parameter array, so that record must outlive the
 * tween. The fixture installs clock and hooks before starting the tweener, and removes leftover
 * tweens before it releases their targets.
 */
#include "anim/tweener.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/clock.h"

namespace {

// A target that reports when it is freed.
struct TrackedMap : SharedValueMap {
  // The flag is borrowed and written in the destructor, so it must outlive the last reference to
  // the map.
  explicit TrackedMap(bool* f) : freed(f) {}
  ~TrackedMap() override { *freed = true; }
  bool* freed;
};

// Counts callback calls; reached through the first item of the parameter array.
struct Calls {
  int update = 0;
  int complete = 0;
  // These run after the counter has gone up, so a callback that throws or removes its own tween is
  // still counted.
  std::function<void(SharedValueMap*)> onUpdate;    // extra work inside the callback
  std::function<void(SharedValueMap*)> onComplete;
};

// Needs a parameter array whose first item is a Calls pointer, as SetCallbacks supplies; there is
// no check for null here.
void CountUpdate(SharedValueMap* target, ValueArray* params) {
  Calls* calls = static_cast<Calls*>(params->items[0].pointer);
  ++calls->update;
  if (calls->onUpdate) calls->onUpdate(target);
}

void CountComplete(SharedValueMap* target, ValueArray* params) {
  Calls* calls = static_cast<Calls*>(params->items[0].pointer);
  ++calls->complete;
  if (calls->onComplete) calls->onComplete(target);
}

// Both entries share one array. The release at the end drops only this function's own reference,
// and the map keeps the array alive. The Calls record is merely pointed at, never owned.
void SetCallbacks(ValueMap* p, Calls* calls) {
  ValueMap_setFunction(p, u"onUpdate", CountUpdate);
  ValueMap_setFunction(p, u"onComplete", CountComplete);
  ValueArray* array = ValueArray_newWithPointer(calls);
  ValueMap_setObject(p, u"onUpdateParams", array);
  ValueMap_setObject(p, u"onCompleteParams", array);
  ValueArray_release(array);
}

// Starts a tween by the callers' protocol: lock, fill the shared map, add, empty, unlock.
bool Add(SharedValueMap* target, const std::function<void(ValueMap*)>& fill) {
  TweenLock lock;
  ValueMap& params = TweenParams();
  fill(&params);
  bool ok = Tweener_addTween(target, &params);
  // The map is shared by all callers, so a key left behind would become part of the next tween.
  // Clearing also drops the map's hold on callback arrays and closures, leaving them to the tween.
  params.clear();
  return ok;
}

// x (and more) toward `to` over `time` seconds after `delay`, linear unless named.
std::function<void(ValueMap*)> Props(std::initializer_list<std::pair<const char16_t*, float>> props,
                                     float time, float delay = 0, Calls* calls = nullptr,
                                     const char16_t* transition = u"linear") {
  // The list's backing array dies with the call to Props, while the returned function runs later,
  // so the pairs are copied first and captured by value.
  std::vector<std::pair<const char16_t*, float>> list(props);
  return [=](ValueMap* p) {
    for (auto& [key, value] : list) ValueMap_setNumber(p, key, value);
    // Zero time or delay is left out rather than stored, so those tests also cover the absent key.
    // A null transition is left out in the same way, while an empty one is stored.
    if (time != 0) ValueMap_setNumber(p, u"time", time);
    if (delay != 0) ValueMap_setNumber(p, u"delay", delay);
    if (transition) ValueMap_setString(p, u"transition", transition);
    if (calls) SetCallbacks(p, calls);
  };
}

// Kept at namespace scope so that the hook, a lambda without captures, can read it; SetUp resets
// it for each test.
bool g_skipping = false;

// Owns the clock and one reference to each map made by Target. Tests that watch a map being freed
// create it themselves and release it, since the tear-down would otherwise release it a second
// time.
class TweenerTest : public ::testing::Test {
protected:
  void SetUp() override {
    clock_.now = 50000;
    Timer_SetSource(FakeClock_Source, &clock_);
    g_skipping = false;
    TweenerHooks hooks{};
    hooks.isSkipping = [](void*) { return g_skipping; };
    Tweener_setHooks(&hooks);
    Tweener_startup();
  }
  void TearDown() override {
    // Removal comes before the next update because the test's local Calls are already gone. A
    // tween left halfway, such as the chained one at 500 of 1000 ms, would otherwise call back
    // into a dead record.
    for (SharedValueMap* t : targets_) Tweener_removeAll(t);
    Tick(0);
    Tick(0);  // the second update finds the list empty and stops the clock
    EXPECT_EQ(Tweener_count(), 0u);
    for (SharedValueMap* t : targets_) SharedValueMap_release(t);
    Tweener_setHooks(nullptr);
    Tweener_cleanup();
    // The source points at clock_, a member of this fixture, so it is taken away before the
    // fixture is destroyed.
    Timer_SetSource(nullptr, nullptr);
  }
  SharedValueMap* Target() {
    targets_.push_back(SharedValueMap_new());
    return targets_.back();
  }
  // The clock moves before the update, so the update sees the new time. Tick(0) still runs an
  // update, with no time passed.
  void Tick(uint32_t ms) {
    clock_.now += ms;
    Tweener_tick();
  }
  static float Num(SharedValueMap* t, const char16_t* key) { return ValueMap_getNumber(t, key); }

  FakeClock clock_;
  std::vector<SharedValueMap*> targets_;
};

// With 1000 ms from 0 to 100, the updates fall at 250, 750 and 1000 ms and give 25, 75 and 100.
// The end counts as reached at exactly 1000 ms, and a later update must not complete the tween
// again.
TEST_F(TweenerTest, LinearTweenStepsAndCompletesOnce) {
  SharedValueMap* t = Target();
  ValueMap_setNumber(t, u"x", 0);
  Calls calls;
  ASSERT_TRUE(Add(t, Props({{u"x", 100}}, 1.0f, 0, &calls)));
  Tick(250);
  EXPECT_FLOAT_EQ(Num(t, u"x"), 25);
  EXPECT_EQ(calls.update, 1);
  Tick(500);
  EXPECT_FLOAT_EQ(Num(t, u"x"), 75);
  Tick(250);
  EXPECT_FLOAT_EQ(Num(t, u"x"), 100);
  EXPECT_EQ(calls.update, 2);  // never on the final step
  EXPECT_EQ(calls.complete, 1);
  Tick(1000);
  EXPECT_EQ(calls.complete, 1);
  EXPECT_EQ(Tweener_count(), 0u);
}

// No Tick comes before the checks: the values are written and onComplete is called before Add
// returns, and nothing stays in the list for the later update to complete again.
TEST_F(TweenerTest, ZeroTimeAndDelayCompletesInsideAdd) {
  SharedValueMap* t = Target();
  Calls calls;
  ASSERT_TRUE(Add(t, Props({{u"x", 7}, {u"y", -2}}, 0, 0, &calls)));
  EXPECT_FLOAT_EQ(Num(t, u"x"), 7);
  EXPECT_FLOAT_EQ(Num(t, u"y"), -2);
  EXPECT_EQ(calls.complete, 1);
  EXPECT_EQ(calls.update, 0);
  EXPECT_EQ(Tweener_count(), 0u);
  Tick(16);
  EXPECT_EQ(calls.complete, 1);
}

// The delay ends at exactly 500 ms: at 499 the old value 1 still stands, one millisecond later the
// end value is there.
TEST_F(TweenerTest, ZeroTimeWithDelayWritesAtTheFirstUpdateAfterTheDelay) {
  SharedValueMap* t = Target();
  ValueMap_setNumber(t, u"x", 1);
  Calls calls;
  Add(t, Props({{u"x", 9}}, 0, 0.5f, &calls));
  Tick(499);
  EXPECT_FLOAT_EQ(Num(t, u"x"), 1);
  EXPECT_EQ(calls.complete, 0);
  Tick(1);
  EXPECT_FLOAT_EQ(Num(t, u"x"), 9);
  EXPECT_EQ(calls.complete, 1);
}

// Halfway from 50 to 100 is 75. Had the start value been read when the tween was added, the last
// check would see 50 instead.
TEST_F(TweenerTest, StartValuesAreReadWhenTheDelayHasPassed) {
  SharedValueMap* t = Target();
  ValueMap_setNumber(t, u"x", 0);
  Add(t, Props({{u"x", 100}}, 1.0f, 1.0f));
  Tick(500);
  EXPECT_FLOAT_EQ(Num(t, u"x"), 0);
  ValueMap_setNumber(t, u"x", 50);
  Tick(500);  // the tween starts here, from 50
  EXPECT_FLOAT_EQ(Num(t, u"x"), 50);
  Tick(500);
  EXPECT_FLOAT_EQ(Num(t, u"x"), 75);
}

// Halfway from 10 to 20 is 15, which an integer could hold too, so the change of type is checked
// on its own. The missing entry runs from 0 to 8 and stands at 4.
TEST_F(TweenerTest, MissingEntriesStartFromZeroAndIntegersBecomeNumbers) {
  SharedValueMap* t = Target();
  ValueMap_setInt(t, u"i", 10);
  Add(t, Props({{u"i", 20}, {u"new", 8}}, 1.0f));
  Tick(500);
  EXPECT_EQ(t->find(u"i")->type, VT_NUMBER);
  EXPECT_FLOAT_EQ(Num(t, u"i"), 15);
  EXPECT_FLOAT_EQ(Num(t, u"new"), 4);
}

// Only 10 of 1000 ms have passed, yet the end text is already in place: text is switched, not
// blended.
TEST_F(TweenerTest, TextEntrySwitchesToTheEndTextAtTheStart) {
  SharedValueMap* t = Target();
  ValueMap_setString(t, u"label", u"before");
  Add(t, [](ValueMap* p) {
    ValueMap_setString(p, u"label", u"after");
    ValueMap_setNumber(p, u"time", 1.0f);
  });
  Tick(10);
  EXPECT_EQ(PropertyMap_getOrEmpty(t, u"label"), u"after");
}

TEST_F(TweenerTest, ParameterKeysMatchExactly) {
  // "Time" is a property, so the duration is 0; "overshoot" is a property too.
  SharedValueMap* t = Target();
  Calls calls;
  Add(t, [&](ValueMap* p) {
    ValueMap_setNumber(p, u"Time", 2.0f);
    ValueMap_setNumber(p, u"overshoot", 3.0f);
    ValueMap_setNumber(p, u"rounded", 1.0f);  // reserved: never animated
    SetCallbacks(p, &calls);
  });
  // No Tick has run, so a completed tween here shows that "Time" did not set a duration.
  EXPECT_EQ(calls.complete, 1);
  EXPECT_FLOAT_EQ(Num(t, u"Time"), 2);
  EXPECT_FLOAT_EQ(Num(t, u"overshoot"), 3);
  EXPECT_EQ(t->find(u"rounded"), nullptr);
  EXPECT_EQ(t->find(u"onUpdate"), nullptr);
}

TEST_F(TweenerTest, TransitionNamesIgnoreCaseAndUnknownNamesUseEaseOutExpo) {
  struct Case {
    const char16_t* transition;
    const char16_t* curve;
  } cases[] = {
      {u"easeOutQuad", u"easeoutquad"}, {u"EASEOUTQUAD", u"easeoutquad"},
      {u"easeoutquad", u"easeoutquad"}, {u"noSuchCurve", u"easeoutexpo"},
      {u"", u"easeoutexpo"},            {nullptr, u"easeoutexpo"},
  };
  // At 300 of 1000 ms the quad curve stands at 51 and the expo curve at about 87.6, far enough
  // apart to show which one was chosen. Each case gets its own target and ends its tween, so none
  // affects the next.
  for (const Case& c : cases) {
    SharedValueMap* t = Target();
    ValueMap_setNumber(t, u"x", 0);
    Add(t, Props({{u"x", 100}}, 1.0f, 0, nullptr, c.transition));
    Tick(300);
    float want = Easing_tweenerCurve(c.curve)(300, 0, 100, 1000);
    EXPECT_FLOAT_EQ(Num(t, u"x"), want) << (c.transition ? "named" : "no transition");
    Tweener_removeAll(t);
  }
}

// A second tween B of the same target and key, added while A (x and y, 0..1000 ms) runs.
TEST_F(TweenerTest, OverwriteTakesKeysOnlyFromOverlappingWindows) {
  // A's window is 0 to 1000 ms. B starting at 500 overlaps it and takes x, while B starting at
  // 1000 only touches it and leaves x to A. A zero-length window inside A's, at 500 ms or at its
  // very start, still takes the key.
  struct Case {
    const char* name;
    uint32_t addAt;      // ms after A was added
    float delay, time;   // of B
    bool aKeepsX;
  } cases[] = {
      {"same window", 0, 0, 1.0f, false},
      {"starts inside", 0, 0.5f, 1.0f, false},
      {"set while running", 500, 0, 0, false},
      {"starts when A ends", 0, 1.0f, 1.0f, true},
      {"starts after A", 0, 2.0f, 0.5f, true},
      {"set at A's start", 0, 0, 0.0f, false},  // a zero window in A's first tick
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedValueMap* t = Target();
    ValueMap_setNumber(t, u"x", 0);
    Calls a, b;
    Add(t, Props({{u"x", 100}, {u"y", 100}}, 1.0f, 0, &a));
    // With addAt 0 this still runs an update, so A has been stepped once at time zero before B
    // arrives.
    Tick(c.addAt);
    Add(t, Props({{u"x", 1000}}, c.time, c.delay, &b));
    float beforeA = Num(t, u"x");
    // Run to the end of A.
    Tick(1000 - c.addAt);
    EXPECT_EQ(a.complete, 1);  // A keeps y, so it always completes
    EXPECT_FLOAT_EQ(Num(t, u"y"), 100);
    // When B starts just as A ends, it begins from A's final 100 and has not moved yet, so x reads
    // 100 in both of these cases.
    if (c.aKeepsX && c.delay >= 1.0f) { EXPECT_FLOAT_EQ(Num(t, u"x"), 100); }
    if (!c.aKeepsX && c.delay == 0 && c.time == 1.0f) { EXPECT_FLOAT_EQ(Num(t, u"x"), 1000); }
    // The latest B runs from 2000 to 2500 ms, so going on to 4000 ms finishes every case.
    Tick(3000);
    EXPECT_EQ(b.complete, 1);
    EXPECT_FLOAT_EQ(Num(t, u"x"), c.aKeepsX && c.delay == 0 ? 100 : 1000) << beforeA;
    Tweener_removeAll(t);
  }
}

TEST_F(TweenerTest, TweenEmptiedByOverwriteEndsWithoutOnComplete) {
  SharedValueMap* t = Target();
  SharedValueMap* other = Target();
  Calls a, b, c;
  Add(t, Props({{u"x", 100}}, 1.0f, 0, &a));
  Add(other, Props({{u"x", 5}}, 1.0f, 0, &c));  // another target: untouched
  Add(t, Props({{u"x", 50}}, 1.0f, 0, &b));
  // A lost its only key when B was added and is already gone before any update; B and the other
  // target's tween remain.
  EXPECT_EQ(Tweener_count(), 2u);
  Tick(2000);
  EXPECT_EQ(a.complete, 0);
  EXPECT_EQ(b.complete, 1);
  EXPECT_EQ(c.complete, 1);
  EXPECT_FLOAT_EQ(Num(t, u"x"), 50);
}

// At 1000 ms the first tween must write 100 before the second reads its start value. Reading first
// would start the second from 50 and give 125 instead of 150 at 1500 ms.
TEST_F(TweenerTest, TouchingWindowsRunOneAfterTheOther) {
  SharedValueMap* t = Target();
  ValueMap_setNumber(t, u"x", 0);
  Add(t, Props({{u"x", 100}}, 1.0f));
  Add(t, Props({{u"x", 200}}, 1.0f, 1.0f));
  float expected[] = {50, 100, 150, 200};
  for (float want : expected) {
    Tick(500);
    EXPECT_FLOAT_EQ(Num(t, u"x"), want);
  }
}

// At the second update the first tween is 32 ms into its 2000 and the other is still inside its
// delay of 5000 ms. Both must jump to their end values and complete in that one update.
TEST_F(TweenerTest, SkippingCompletesEveryTweenDelayedOnesIncluded) {
  SharedValueMap* t = Target();
  Calls a, b;
  Add(t, Props({{u"x", 100}}, 2.0f, 0, &a));
  Add(t, Props({{u"y", 30}}, 1.0f, 5.0f, &b));
  Tick(16);
  EXPECT_EQ(a.update, 1);
  g_skipping = true;
  Tick(16);
  EXPECT_FLOAT_EQ(Num(t, u"x"), 100);
  EXPECT_FLOAT_EQ(Num(t, u"y"), 30);
  EXPECT_EQ(a.complete, 1);
  EXPECT_EQ(b.complete, 1);
  EXPECT_EQ(Tweener_count(), 0u);
}

TEST_F(TweenerTest, RemovalOperations) {
  SharedValueMap* t = Target();
  SharedValueMap* idle = Target();
  EXPECT_FALSE(Tweener_removeAll(t));  // no tween at all
  Calls calls;
  ValueMap_setNumber(t, u"x", 0);
  Add(t, Props({{u"x", 100}, {u"y", 100}}, 1.0f, 0, &calls));
  EXPECT_TRUE(Tweener_removeAll(idle));  // true whenever any tween exists

  ValueArray* names = ValueArray_new();
  ValueArray_pushString(names, u"z");
  // A number among the names matches no key and does not disturb the call.
  ValueArray_pushNumber(names, 1);
  EXPECT_FALSE(Tweener_removeTarget(t, names));  // not animated: unchanged
  ValueArray_release(names);

  Tick(500);
  // At 500 ms both values are 50. Only y goes on, to 75 and then 100, and the tween still
  // completes because it has a key left.
  Tweener_removeProperty(t, u"x");  // keeps y and the callbacks; x keeps its last value
  Tick(250);
  EXPECT_FLOAT_EQ(Num(t, u"x"), 50);
  EXPECT_FLOAT_EQ(Num(t, u"y"), 75);
  Tick(250);
  EXPECT_EQ(calls.complete, 1);

  // A names array naming one key twice removes only that key.
  Calls twice;
  // The tween has two keys and the array two entries, so a removal that compared mere counts would
  // end the whole tween. One live tween afterwards shows that y is still running.
  Add(t, Props({{u"x", 0}, {u"y", 0}}, 1.0f, 0, &twice));
  names = ValueArray_new();
  ValueArray_pushString(names, u"x");
  ValueArray_pushString(names, u"x");
  EXPECT_TRUE(Tweener_removeTarget(t, names));
  ValueArray_release(names);
  EXPECT_EQ(Tweener_count(), 1u);
  // Naming every key ends the tween silently; so does an empty array.
  names = ValueArray_new();
  ValueArray_pushString(names, u"y");
  EXPECT_TRUE(Tweener_removeTarget(t, names));
  ValueArray_release(names);
  EXPECT_EQ(Tweener_count(), 0u);
  Add(t, Props({{u"x", 0}}, 1.0f, 0, &twice));
  names = ValueArray_new();
  EXPECT_TRUE(Tweener_removeTarget(t, names));
  ValueArray_release(names);
  EXPECT_EQ(Tweener_count(), 0u);
  // Goes well past the end of both removed tweens, so a late onComplete would show up in the
  // count.
  Tick(2000);
  EXPECT_EQ(twice.complete, 0);
}

TEST_F(TweenerTest, TargetLivesWhileATweenHoldsIt) {
  bool freed = false;
  TrackedMap* t = new TrackedMap(&freed);
  ValueArray* held = ValueArray_new();  // a value of the target, released with it
  ValueMap_setObject(t, u"array", held);
  ValueArray_release(held);
  Add(t, Props({{u"x", 1}}, 1.0f));
  // From here on the pointer is usable only because the tween holds a reference. After the final
  // update it dangles, so the test then reads the flag and not the map.
  SharedValueMap_release(t);  // the creator lets go
  Tick(500);
  EXPECT_FALSE(freed);
  EXPECT_FLOAT_EQ(ValueMap_getNumber(t, u"x"), 0.5f);
  Tick(500);
  EXPECT_TRUE(freed);
}

// A tween of 60 seconds is still far from its end at 100 ms, so the target can only be freed by
// the clean-up itself. The count of zero completions shows it did not finish the tween on the way.
TEST_F(TweenerTest, CleanupEndsTheTweensStillRunningWithoutCallbacks) {
  bool freed = false;
  TrackedMap* t = new TrackedMap(&freed);
  Calls calls;
  Add(t, Props({{u"x", 1}}, 60.0f, 0, &calls));
  SharedValueMap_release(t);  // only the tween holds the target now
  Tick(100);
  Tweener_cleanup();  // the shut-down: nothing may be left behind
  EXPECT_TRUE(freed);
  EXPECT_EQ(Tweener_count(), 0u);
  EXPECT_EQ(calls.complete, 0);
  Tweener_startup();  // for the tear-down
}

TEST_F(TweenerTest, CallbackMayRemoveItsOwnTween) {
  bool freed = false;
  TrackedMap* t = new TrackedMap(&freed);
  Calls calls;
  // The tween holds the last reference to the target, so removing it here could free the map under
  // the running callback. The write below needs the map alive, and the release is expected by the
  // time Tick returns.
  calls.onUpdate = [&](SharedValueMap* target) {
    EXPECT_TRUE(Tweener_removeAll(target));
    // The target and the parameter array stay alive until the callback returns.
    EXPECT_FALSE(freed);
    ValueMap_setNumber(target, u"touched", 1);
  };
  Add(t, Props({{u"x", 1}}, 1.0f, 0, &calls));
  SharedValueMap_release(t);
  Tick(100);
  EXPECT_EQ(calls.update, 1);
  EXPECT_TRUE(freed);
  Tick(100);
  EXPECT_EQ(Tweener_count(), 0u);
}

// The chained tween starts in the middle of an update at 100 ms. It stays at 0 until the next
// update, then stands at 50 after 500 of its 1000 ms. The one without time or delay completes
// inside the nested Add.
TEST_F(TweenerTest, CallbacksMayAddTweensThatWaitForTheNextUpdate) {
  SharedValueMap* t = Target();
  SharedValueMap* u = Target();
  ValueMap_setNumber(u, u"x", 0);
  Calls first, chained, instant;
  first.onComplete = [&](SharedValueMap*) {
    Add(u, Props({{u"x", 100}}, 1.0f, 0, &chained));
    Add(u, Props({{u"z", 3}}, 0, 0, &instant));  // runs at once
    EXPECT_EQ(instant.complete, 1);
  };
  Add(t, Props({{u"x", 1}}, 0.1f, 0, &first));
  Tick(100);
  EXPECT_EQ(first.complete, 1);
  EXPECT_EQ(chained.update, 0);  // not stepped in the update that added it
  EXPECT_FLOAT_EQ(Num(u, u"x"), 0);
  EXPECT_FLOAT_EQ(Num(u, u"z"), 3);
  Tick(500);
  EXPECT_EQ(chained.update, 1);
  EXPECT_FLOAT_EQ(Num(u, u"x"), 50);
}

// Without properties a tween still keeps its duration and so works as a plain timer: nothing at
// 299 ms, onComplete at 300.
TEST_F(TweenerTest, TweenWithoutPropertiesWaitsItsTimeThenCompletes) {
  SharedValueMap* t = Target();
  Calls calls;
  Add(t, Props({}, 0.3f, 0, &calls));
  Tick(299);
  EXPECT_EQ(calls.complete, 0);
  Tick(1);
  EXPECT_EQ(calls.complete, 1);
}

// The exception passes through Tweener_tick to the caller. The tween must count as finished all
// the same, or the next update would call onComplete and throw again.
TEST_F(TweenerTest, OnCompleteRunsOnceEvenWhenItLeavesByException) {
  SharedValueMap* t = Target();
  Calls calls;
  calls.onComplete = [](SharedValueMap*) { throw std::runtime_error("exit to main loop"); };
  Add(t, Props({{u"x", 1}}, 0.1f, 0, &calls));
  EXPECT_THROW(Tick(100), std::runtime_error);
  EXPECT_EQ(calls.complete, 1);
  Tick(16);
  EXPECT_EQ(calls.complete, 1);
  EXPECT_EQ(Tweener_count(), 0u);
}

TEST_F(TweenerTest, NativeCallbackGetsNullWithoutAnArray) {
  SharedValueMap* t = Target();
  static ValueArray* seen;
  static SharedValueMap* seenTarget;
  // Starts as a non-null marker, so finding null later proves that the callback ran and was given
  // null.
  seen = reinterpret_cast<ValueArray*>(1);
  Add(t, [](ValueMap* p) {
    ValueMap_setFunction(p, u"onComplete", [](SharedValueMap* target, ValueArray* params) {
      seen = params;
      seenTarget = target;
    });
    // A number stands where an array is expected, so the callback gets null. With no time or delay
    // set, it runs inside Add.
    ValueMap_setNumber(p, u"onCompleteParams", 4);
  });
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(seenTarget, t);
}

struct ScriptLog {
  std::vector<std::pair<uint64_t, uint64_t>> calls;  // closure, args (0 = none)
  std::vector<uint64_t> released;
};
// The hooks are lambdas without captures and reach the current test's log through this pointer.
ScriptLog* g_script = nullptr;

TEST_F(TweenerTest, ScriptClosuresAreCalledThroughTheHooks) {
  ScriptLog log;
  g_script = &log;
  ScriptFunctionHooks hooks{};
  hooks.releaseObject = [](void*, ScriptFunction* fn) { g_script->released.push_back(fn->objectValue); };
  // A closure called without arguments is logged with 0, which is why the argument object in this
  // test has the non-zero value 2.
  hooks.callClosure = [](void*, ScriptFunction* fn) { g_script->calls.push_back({fn->objectValue, 0}); };
  hooks.callClosureWithArgs = [](void*, ScriptFunction* fn, ScriptFunction* args) {
    g_script->calls.push_back({fn->objectValue, args->objectValue});
  };
  ScriptFunction_setHooks(&hooks);

  SharedValueMap* t = Target();
  ScriptFunction* update = ScriptFunction_new(nullptr, 0, 1);
  ScriptFunction* updateArgs = ScriptFunction_new(nullptr, 0, 2);
  ScriptFunction* complete = ScriptFunction_new(nullptr, 0, 3);
  Add(t, [&](ValueMap* p) {
    ValueMap_setNumber(p, u"x", 1);
    ValueMap_setNumber(p, u"time", 1);
    Value_setScript(&p->slot(u"onUpdate"), update);
    Value_setScript(&p->slot(u"onUpdateParams"), updateArgs);
    Value_setScript(&p->slot(u"onComplete"), complete);
  });
  // The test gives up its own references here. The empty release log that follows shows that the
  // tween holds references of its own.
  ScriptFunction_release(update);
  ScriptFunction_release(updateArgs);
  ScriptFunction_release(complete);
  EXPECT_TRUE(log.released.empty());
  Tick(500);
  Tick(500);
  using Call = std::pair<uint64_t, uint64_t>;
  // The update at 500 ms calls closure 1 with arguments 2, and the final step calls only closure
  // 3. An onUpdate on the final step would add a second {1, 2}.
  EXPECT_EQ(log.calls, (std::vector<Call>{{1, 2}, {3, 0}}));
  EXPECT_EQ(log.released.size(), 3u);  // the ended tween let go of all three

  // Unhooked before the log leaves scope, since the hooks write into it.
  ScriptFunction_setHooks(nullptr);
  g_script = nullptr;
}

// The start value lies 65536 ms before the wrap, so the first hour already crosses it. Six hours
// make 21,600,000 ms, beyond 2^24 = 16,777,216, where a float no longer holds every whole
// millisecond; single steps of 1, 2 and 3 would then be lost.
TEST_F(TweenerTest, ClockStaysExactAfterHoursAndAcrossTimerWrap) {
  clock_.now = 0xFFFF0000u;  // the 32-bit timer wraps during the run
  SharedValueMap* perpetual = Target();
  SharedValueMap* t = Target();
  // This tween lasts 1e6 seconds and keeps the list from running empty, which would stop the
  // tweener's clock and hide any drift.
  Add(perpetual, Props({{u"p", 1}}, 1e6f));
  for (int hour = 0; hour < 6; ++hour) Tick(3600u * 1000u);
  ValueMap_setNumber(t, u"x", 0);
  Add(t, Props({{u"x", 1000}}, 1.0f));
  for (float want : {1.0f, 2.0f, 3.0f}) {
    Tick(1);
    EXPECT_FLOAT_EQ(Num(t, u"x"), want);
  }
}

// Each null is tried with the other argument valid, and the count shows that a refused call leaves
// no tween behind.
TEST_F(TweenerTest, NullTargetOrMapIsRefused) {
  ValueMap params;
  EXPECT_FALSE(Tweener_addTween(nullptr, &params));
  EXPECT_FALSE(Tweener_addTween(Target(), nullptr));
  EXPECT_EQ(Tweener_count(), 0u);
}

}  // namespace
