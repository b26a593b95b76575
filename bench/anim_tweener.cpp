// One tweener step with 10,000 live tweens animating 4 keys each of their own target (a map
// shaped like a layer's animation properties), the clock advancing one 60 Hz frame per step.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "anim/tweener.h"
#include "platform/clock.h"

namespace {

const char16_t* const kLayerKeys[] = {u"alpha", u"blink", u"red", u"green", u"blue", u"x", u"y",
                                      u"ox", u"oy", u"cx", u"cy", u"sx", u"sy", u"rotation"};
// Picked by i % 5, so with 10,000 tweens each curve drives 2,000 of them and the step time is a
// mix of all five.
const char16_t* const kTransitions[] = {u"easeoutexpo", u"easeinoutquad", u"easeoutback",
                                        u"easeinoutsine", u"linear"};

void BM_TweenerStep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  FakeClock clock{1000};
  Timer_SetSource(FakeClock_Source, &clock);
  Tweener_startup();

  std::vector<SharedValueMap*> targets;
  for (int i = 0; i < count; ++i) {
    SharedValueMap* target = SharedValueMap_new();
    // All 14 keys start at 0, but only x, y, alpha and rotation get a tween below.
    for (const char16_t* key : kLayerKeys) ValueMap_setNumber(target, key, 0);
    TweenLock lock;
    ValueMap& params = TweenParams();
    ValueMap_setNumber(&params, u"x", 640);
    ValueMap_setNumber(&params, u"y", 360);
    ValueMap_setNumber(&params, u"alpha", 1);
    ValueMap_setNumber(&params, u"rotation", 90);
    ValueMap_setNumber(&params, u"time", 1e6f);  // runs for the whole benchmark
    ValueMap_setString(&params, u"transition", kTransitions[i % 5]);
    Tweener_addTween(target, &params);
    // The parameter map is reached by reference and filled again on the next pass, so it is
    // emptied while the lock is still held.
    params.clear();
    targets.push_back(target);
  }

  for (auto _ : state) {
    // Time moves only here, 16 ms a step, so the tweens' progress does not depend on how fast the
    // machine runs.
    clock.now += 16;
    Tweener_tick();
  }
  // Read before the teardown below removes the tweens.
  state.counters["tweens"] = static_cast<double>(Tweener_count());

  for (SharedValueMap* target : targets) {
    Tweener_removeAll(target);
    SharedValueMap_release(target);
  }
  Tweener_tick();
  Tweener_tick();
  Tweener_cleanup();
  // The source points at the local clock, so it must be unset before this function returns.
  Timer_SetSource(nullptr, nullptr);
}

BENCHMARK(BM_TweenerStep)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
