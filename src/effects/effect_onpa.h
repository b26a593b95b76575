// effect_onpa, the sound-wave overlay. Built so far: its step tween, which EFFECT_ef's second
// recipe shares.
#pragma once

struct SharedValueMap;

// A tween of the target's "y" to y over time seconds after delay seconds, curve
// "easeInOutSine".
void EffectOnpa_startTween(SharedValueMap* target, float time, float delay, float y);
