// effect_blur: a bloom over everything drawn before the layer in the frame. Drawing the layer
// copies the current render target (the back buffer, or the capture a picture layer's
// cross-fade draws its incoming source into) into a square render target (the largest power of two not above the
// back buffer's height, at most 512), blurs it in two passes of the effect
// ".\data\shader\blurcolor.fx" along the two diagonals (the horizontal step shortened by 9/16 for
// the wide screen in a square target), and blends the result over the whole render target with
// the layer's alpha. "bloom" (default 1) scales the blurred image's brightness: the weights of one
// pass sum to it. Command 1125 restarts timer 0 (Effect_restartTimer), which does nothing else.
//
// The bloom machinery is one per process, shared by every effect_blur layer: the effect (loaded
// when the class is registered, last of the effect classes), its vertex declaration, the two
// targets and a quad buffer. The targets and the buffer are made at the first render and again
// after a device reset; device loss releases them. Without the effect file the layer draws
// nothing (one debug line). Main thread only.
#pragma once
#include "platform/gfx/gfx_device.h"
#include "platform/gfx/gfx_effect.h"

void EffectBlur_registerClass();

// The bloom operations.
GfxResult Bloom_loadShader(const char16_t* path);
void Bloom_createTargets();
// The bloom of the current render target blended over it (bloom: brightness,
// alpha: the blend's opacity). Nothing without the effect.
void Bloom_render(float bloom, float alpha);
// One pass from source into destination (cleared first): direction 1 along the down-right
// diagonal, 0 along the up-right one.
void Bloom_setupKernel(IDirect3DTexture9* destination, IDirect3DTexture9* source, int direction, float bloom);
void Bloom_releaseTargets();  // the targets and the buffer released; the effect told of the loss
void Bloom_resetDevice();     // the effect told of the reset
void Bloom_onLostDevice();
void Bloom_onResetDevice();
// Everything released, the reset listener removed and the class's registration forgotten.
void Bloom_shutdown();

// What a pass hands the effect, for a source of W x H texels: "blurWeights" (8) and
// "texelKernel" (u, v per tap).
struct BloomKernel {
  float weights[8];
  float offsets[16];
};
BloomKernel Bloom_kernel(float bloom, int direction, int sourceWidth, int sourceHeight);
// The side of the targets for a back buffer of that height.
int Bloom_targetSide(int backBufferHeight);
bool Bloom_isLoaded();
// The first target (null before the first render or after a loss), for tests.
IDirect3DTexture9* Bloom_target(int i);
