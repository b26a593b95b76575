#include "effects/effect_onpa.h"

#include "effects/effects_internal.h"

void EffectOnpa_startTween(SharedValueMap* target, float time, float delay, float y) {
  Effects_addTween(target, {{u"y", y}}, time, delay, u"easeInOutSine");
}
