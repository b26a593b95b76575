// One tween of a layer's animation properties, built in the shared parameter map under the
// tween lock: the keys go to their values over `time` seconds (0: at the tweener's next step)
// after `delay`, eased by `curve` (the tweener's default when null), and `done` is called with
// the target and `params` when it ends. Main thread.
#pragma once
#include <initializer_list>
#include <utility>

#include "anim/tweener.h"
#include "anim/value.h"
#include "scene/layer_anim.h"

using ScreenTweenKeys = std::initializer_list<std::pair<const char16_t*, float>>;

inline void Screen_tween(LayerAnimProps* target, ScreenTweenKeys keys, float time, const char16_t* curve = nullptr,
                         float delay = 0, ValueCallback done = nullptr, ValueArray* params = nullptr) {
  if (!target) return;
  TweenLock lock;
  ValueMap& p = TweenParams();
  for (const auto& [key, value] : keys) ValueMap_setNumber(&p, key, value);
  if (time > 0) ValueMap_setNumber(&p, u"time", time);
  if (delay > 0) ValueMap_setNumber(&p, u"delay", delay);
  if (curve) ValueMap_setString(&p, u"transition", curve);
  if (done) ValueMap_setFunction(&p, u"onComplete", done);
  if (params) ValueMap_setObject(&p, u"onCompleteParams", params);
  Tweener_addTween(target, &p);
  p.clear();
}
