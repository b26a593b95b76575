// EFFECT_ef: one of four fixed one-second animations over a snapshot of the screen, chosen by
// the effect tag's "src" (any letter case): two copies of the captured frame (sprites A and B,
// B drawn over A) moved, scaled and faded by tweens. "effect1" a ghost that grows by 5 percent
// as it fades; "effect2" a jolt of the snapshot under an additive ghost growing threefold;
// "effect3" and "effect4" a bob of the snapshot up or down under a fading ghost. Any other
// name ends the effect at its first tick. The scenario's "ef" tag plays it as a scene effect.
//
// The sprites are seen through EffectEf_camera: at depth 0 the screen is 600 units tall (and
// 600 x width / height wide), x to the right and y downwards, the origin at the centre.
//
// Main thread only.
#pragma once

#include "platform/gfx/gfx_device.h"

struct SharedValueMap;

// The sprites' camera: a perspective of 90 degrees from 300 units in front of depth 0 (near
// 300, far 1000) with y growing downwards.
void EffectEf_camera(D3DXMATRIX* view, D3DXMATRIX* projection);
// The two copies of the texture as the sprites of targets a, then b: the whole screen's quad seen
// through the camera, scaled by the target's "scale" and moved by its "x" and "y", with its
// "alpha" times opacity (nothing drawn at 0), added to the screen when its "blend" is "add" (any
// case). Afterwards blending is back to source alpha, no texture is bound and the layer's camera
// is applied again.
void EffectEf_drawCopies(SharedValueMap* a, SharedValueMap* b, IDirect3DTexture9* texture, float opacity, int camera);
// Adds the tweens of the recipe of that name (any case: "effect1" to "effect4") to the targets,
// for a run of T seconds (the jolt's steps of "effect2" and the settling of "effect4" keep their
// own lengths); false, adding nothing, for another name.
bool EffectEf_addRecipe(SharedValueMap* a, SharedValueMap* b, const char16_t* name, float T);
// Stops the tweens of both targets and drops them (null ones skipped); both become null.
void EffectEf_freeTargets(SharedValueMap** a, SharedValueMap** b);
