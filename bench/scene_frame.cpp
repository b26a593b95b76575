// One frame's timer and animation pass over a tree of 5,000 layers (50 screens of 99 children)
// of which 2,000 run an animation property tween (x, y and alpha), the clock advancing one
// 60 Hz frame per step: the layer timer pass (the animation hooks) and the tweener step.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "anim/tweener.h"
#include "platform/clock.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"

namespace {

void BM_SceneFrame(benchmark::State& state) {
  const int animated = static_cast<int>(state.range(0));
  FakeClock clock{1000};
  Timer_SetSource(FakeClock_Source, &clock);
  Tweener_startup();
  FrameLayer_init();
  FrameLayerClass cls{};
  std::memcpy(cls.name, u"BENCH", sizeof(u"BENCH"));
  FrameLayer_registerClass(&cls);

  std::vector<FrameLayer*> leaves;
  for (int s = 0; s < 50; ++s) {
    FrameLayer* screen = FrameLayer_create(u"BENCH", s, FrameLayer_getRoot());
    for (int i = 0; i < 99; ++i) leaves.push_back(FrameLayer_create(u"BENCH", i, screen));
  }
  for (int i = 0; i < animated; ++i) {
    FrameLayer* layer = leaves[static_cast<size_t>(i) * leaves.size() / static_cast<size_t>(animated)];
    LayerAnimProps* props = LayerAnim_props(layer);
    TweenLock lock;
    ValueMap& params = TweenParams();
    ValueMap_setNumber(&params, u"x", 640);
    ValueMap_setNumber(&params, u"y", 360);
    ValueMap_setNumber(&params, u"alpha", 0.5f);
    ValueMap_setNumber(&params, u"time", 1e6f);  // runs for the whole benchmark
    ValueMap_setString(&params, u"transition", u"easeInOutSine");
    Tweener_addTween(props, &params);
    params.clear();
  }

  for (auto _ : state) {
    clock.now += 16;
    FrameLayer_tickTimers();
    Tweener_tick();
  }
  state.counters["layers"] = static_cast<double>(50 + leaves.size());
  state.counters["tweens"] = static_cast<double>(Tweener_count());

  FrameLayer_shutdown();
  Tweener_tick();
  Tweener_tick();
  Tweener_cleanup();
  Timer_SetSource(nullptr, nullptr);
}

BENCHMARK(BM_SceneFrame)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
