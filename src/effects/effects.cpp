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

int Effect_start(const char16_t* tag) {
  report("Effect_start", tag);
  const EffectsStandIn& s = standIn();
  return s.started ? s.started(s.user, tag) : 0;
}

void Effect_wait() { report("Effect_wait"); }
void SceneEffect_start(const char16_t* tag) { report("SceneEffect_start", tag); }
void SceneEffect_finish() { report("SceneEffect_finish"); }
void EffectScreen_loadMask(FrameLayer*, const char16_t* path) { report("EffectScreen_loadMask", path); }

void Effects_setStandInForTests(const EffectsStandIn* s) { standIn() = s ? *s : EffectsStandIn{}; }
