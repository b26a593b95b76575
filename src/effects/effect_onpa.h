// effect_onpa: the picture below the layer pulsing like a sound wave hitting the screen. Every
// frame the layer copies what has been drawn so far into the render target "OL3D$" and draws that
// copy twice as EFFECT_ef's sprites (effects/effect_ef.h: the same camera and drawing, the alpha
// times the layer's opacity): copy A, then copy B over it, each moved, scaled and faded by its
// tween target. One of four looping recipes drives the targets, chosen by "src" (any letter
// case; another name draws nothing but still copies the screen):
// - "effect1": a ghost that grows by 5 percent as it fades (A unseen);
// - "effect2": a jolt of A (eight steps of 1/16 s whatever the speed) under an additive ghost
//   growing threefold;
// - "effect3" and "effect4": a bob of A up or down under a fading ghost.
// A loop lasts T = 1 / "speed" seconds (default 1; 0 is taken as 0.001, a speed that is not a
// finite number at least 0 as 1), and the recipe is built again as each loop ends.
//
// Command 1124 opens the target, reads the parameters, starts the recipe and shows the layer;
// 1125 starts timer 1 (idle). Event 101 (device loss) drops the target, opened again at the next
// draw. Main thread only.
#pragma once
#include <string>

#include "platform/gfx/gfx_device.h"

struct FrameLayer;
struct SharedValueMap;

// A tween of the target's "y" to y over time seconds after delay seconds, curve
// "easeInOutSine".
void EffectOnpa_startTween(SharedValueMap* target, float time, float delay, float y);

void EffectOnpa_registerClass();

// The layer's state, for tests: its targets, recipe name and speed; false for another class.
struct EffectOnpaView {
  SharedValueMap* a;
  SharedValueMap* b;
  std::u16string src;
  float speed;
  bool imageOpen;
  IDirect3DTexture9* copy;  // the copy's texture, null when none is loaded
};
bool EffectOnpa_view(FrameLayer* layer, EffectOnpaView* out);
