#include "effects/effects.h"

namespace {

EffectsStandIn& standIn() {
  static EffectsStandIn s{};  // set by tests on the main thread
  return s;
}

void report(const char* function, const char16_t* text = nullptr) {
  const EffectsStandIn& s = standIn();
  if (s.called) s.called(s.user, function, text);
}

}  // namespace

// STAND-IN(effects: transitions): nothing is captured or prepared (the effects stand-in may answer);
// the stand-in sees the call.
int Effect_start(const char16_t* tag) {
  report("Effect_start", tag);
  const EffectsStandIn& s = standIn();
  return s.started ? s.started(s.user, tag) : 0;
}

// STAND-IN(effects: transitions): nothing plays.
void Effect_wait() { report("Effect_wait"); }
// STAND-IN(effects: scene effects): no effect layer is made.
void SceneEffect_start(const char16_t* tag) { report("SceneEffect_start", tag); }
// STAND-IN(effects: scene effects): nothing runs.
void SceneEffect_finish() { report("SceneEffect_finish"); }
// STAND-IN(effects: effect screen): no mask is kept.
void EffectScreen_loadMask(FrameLayer*, const char16_t* path) { report("EffectScreen_loadMask", path); }

void Effects_setStandInForTests(const EffectsStandIn* s) { standIn() = s ? *s : EffectsStandIn{}; }
