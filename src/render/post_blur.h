// The Gaussian blur post-process of the 3D overlay layers: an effect (".\data\shader\blurcolor.fx")
// that blurs a texture into a square render target in one direction per pass, 8 taps either side
// weighted by a Gaussian of the tap index. The caller makes its targets (PostBlur_CreateTarget),
// calls PostBlur_SetupPass once, then one vertical and one horizontal pass with the same sigma.
//
// The effect transforms the clip-space quad of a pass by "wvp" (the device's world x view x
// projection at PostBlur_SetupPass), so the caller sets transforms that leave clip space as it
// is. Without the effect (a missing file) every call does nothing. The device's reset sequence
// reaches PostBlur_OnLostDevice and PostBlur_OnResetDevice through the listener PostBlur_Load
// registers. Main thread only.
//
// Also here, shared with the YUV shader: loading an effect file and the quad both draw with.
#pragma once
#include "base/rect.h"
#include "platform/gfx/gfx_effect.h"

// Reads the effect file whole through the stream class "FILE" and creates its effect on the
// device. D3DXERR_INVALIDDATA when the file cannot be opened or read (or is larger than an effect
// file can sensibly be); a compile failure gives the compiler's result, its text logged.
GfxResult PostBlur_loadEffectFile(const char16_t* path, ID3DXEffect** effect);
// The quad vertex of both shaders: FLOAT3 position at 0, FLOAT2 texture coordinate 0 at 12.
GfxResult PostBlur_createQuadDeclaration(IDirect3DVertexDeclaration9** decl);
// A dynamic, write-only vertex buffer of four quad vertices (80 bytes) in the default pool.
GfxResult PostBlur_createQuadBuffer(IDirect3DVertexBuffer9** buffer);
// Writes the quad (locked with discard): corners (left, top), (right, top), (right, bottom),
// (left, bottom) of pos at z = 0 with the same corners of uv; false when it cannot be locked.
bool PostBlur_writeQuad(IDirect3DVertexBuffer9* buffer, const RectF& pos, const RectF& uv);
// The device's world x view x projection.
void PostBlur_worldViewProjection(D3DXMATRIX* out);
// Runs every pass of the effect's technique over the quad (a triangle fan from stream 0), then
// unbinds stream 0.
void PostBlur_drawQuad(ID3DXEffect* effect, IDirect3DVertexBuffer9* buffer);

// An effect of the blur's form (technique "PostProcess"; parameters "colorTex", "blurWeights",
// "texelKernel", "wvp") with its declaration and quad: the post-process's own, and any other
// blur drawn the same way (the motion players').
struct PostBlurEffect {
  ID3DXEffect* effect = nullptr;
  D3DXHANDLE technique = nullptr, colorTex = nullptr, weights = nullptr, kernel = nullptr, wvp = nullptr;
  IDirect3DVertexDeclaration9* decl = nullptr;
  IDirect3DVertexBuffer9* quad = nullptr;
};
// Loads the effect file, its handles, the declaration and the quad buffer, as PostBlur_Load does
// (no listener); the effect stays null when the file does not load.
GfxResult PostBlurEffect_load(PostBlurEffect* effect, const char16_t* path);
void PostBlurEffect_release(PostBlurEffect* effect);
void PostBlurEffect_onLost(PostBlurEffect* effect);   // the effect's OnLostDevice; the quad released
void PostBlurEffect_onReset(PostBlurEffect* effect);  // the effect's OnResetDevice; the quad made again
// PostBlur_SetupPass and PostBlur_Pass with that effect.
void PostBlurEffect_setupPass(PostBlurEffect* effect);
void PostBlurEffect_pass(PostBlurEffect* effect, IDirect3DTexture9* target, IDirect3DTexture9* source, int vertical,
                         float sigma);

// Loads the effect, its handles, the declaration and the quad buffer. Returns the effect
// loader's failure as it is, else the result of creating the declaration.
GfxResult PostBlur_Load();
// A square A8R8G8B8 render texture in the default pool, its side the smallest power of two
// above the screen height, at most the device's maximum texture width; null without a device.
IDirect3DTexture9* PostBlur_CreateTarget();
// The same with half that side, at most 512.
IDirect3DTexture9* PostBlur_CreateHalfTarget();
// The technique, "wvp" = world x view x projection, and the declaration; before the passes.
void PostBlur_SetupPass();
// One pass from source into target (its level 0, cleared first): vertical when the flag is set,
// else horizontal. A sigma above 8 spreads the taps by (sigma - 8) / 10 + 1.
void PostBlur_Pass(IDirect3DTexture9* target, IDirect3DTexture9* source, int vertical, float sigma);
void PostBlur_OnLostDevice();   // the effect's OnLostDevice; the quad buffer released
void PostBlur_OnResetDevice();  // the effect's OnResetDevice; the quad buffer made again

// The side PostBlur_CreateTarget (half: PostBlur_CreateHalfTarget) gives for a screen height
// and a maximum texture width (0: no limit known).
int PostBlur_targetSide(int screenHeight, int maxTextureWidth, bool half);

// What one pass hands the effect: "blurWeights" and "texelKernel" in texture units of a source
// of the given size. The weights of tap i are exp(-i^2 / (2 sigma^2)), normalised so that
// weight 0 once and weights 1 to 7 twice sum to 1; a sigma that is not above 0 keeps the
// source as it is (weight 0 alone). Horizontal offsets are shortened by 0.5625, the aspect of a
// 16:9 picture drawn into a square target.
struct PostBlurKernel {
  float weights[8];
  float offsets[16];  // u, v per tap
};
PostBlurKernel PostBlur_kernel(float sigma, int vertical, int sourceWidth, int sourceHeight);

bool PostBlur_isLoaded();
// Tests: the effect, declaration and buffer released, the listener removed, the kept maximum
// texture width forgotten.
void PostBlur_resetForTests();
