// effect_blur and the bloom operations (effect_blur.h). Sections: state; the kernel; loading
// and device loss; targets; rendering; the layer class.
#include "effects/effect_blur.h"

#include <cmath>

#include "base/rect.h"
#include "effects/effects.h"
#include "effects/effects_internal.h"
#include "effects/particle_fx.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/post_blur.h"
#include "render/textures.h"
#include "scene/frame_layer.h"

// ---- state ----------------------------------------------------------------------------------------

namespace {

constexpr int kMaxSide = 512;
// Distances along the diagonal for taps 0 to 7. Bloom_kernel turns them into texture coordinates,
// so the reach of the blur follows the size of the source.
constexpr float kOffsets[8] = {0, 2, 4, 6, 8, 10, 12, 14};  // texels

// The D3DXHANDLE fields belong to effect and mean nothing once it is released, so a reload has to
// fetch them again. The targets and the quad go on every device loss, while effect and decl stay.
struct BloomState {
  ID3DXEffect* effect = nullptr;
  D3DXHANDLE technique = nullptr, colorTex = nullptr, weights = nullptr, kernel = nullptr, wvp = nullptr;
  IDirect3DVertexDeclaration9* decl = nullptr;
  IDirect3DTexture9* targets[2] = {nullptr, nullptr};
  IDirect3DVertexBuffer9* quad = nullptr;
  bool registered = false;  // the class registered and the shader loaded
};

BloomState& bloom() {
  static BloomState s;
  return s;
}

// Nulling the pointer lets the release paths overlap or run twice, and shows Bloom_createTargets
// what it has to make again.
template <class T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

void onLost(void*) { Bloom_onLostDevice(); }
void onRestore(void*) { Bloom_onResetDevice(); }

// The camera of the passes and of the blend: clip space seen as it is.
void passCamera(D3DXMATRIX* view, D3DXMATRIX* projection) {
  // The eye looks from z = -1 at the origin through a 2 x 2 box, so x and y from -1 to 1 cover the
  // target exactly. Vertices at z = 0 lie at view distance 1, on the far plane.
  D3DXVECTOR3 eye{0, 0, -1}, at{0, 0, 0}, up{0, 1, 0};
  D3DXMatrixLookAtLH(view, &eye, &at, &up);
  D3DXMatrixOrthoLH(projection, 2, 2, 0.1f, 1);
}

}  // namespace

bool Bloom_isLoaded() { return bloom().effect != nullptr; }
IDirect3DTexture9* Bloom_target(int i) { return i == 0 || i == 1 ? bloom().targets[i] : nullptr; }

// ---- the kernel -------------------------------------------------------------------------------------

BloomKernel Bloom_kernel(float amount, int direction, int sourceWidth, int sourceHeight) {
  // The weights are a Gaussian over the tap index with sigma 15 (225 = 15 x 15). The sum counts
  // tap 0 once and the other seven twice, as for taps mirrored about the centre. For amount 1 the
  // sum is about 14.4, which gives 0.069 for tap 0 and 0.062 for tap 7, an almost flat blur.
  BloomKernel k{};
  double w[8], sum = 0;
  for (int i = 0; i < 8; i++) {
    w[i] = std::exp(-0.5 * i * i / 225.0);
    sum += i == 0 ? w[i] : 2 * w[i];
  }
  for (int i = 0; i < 8; i++) k.weights[i] = float(w[i] * amount / sum);
  // A size of zero or less counts as 1, which keeps the divisions below finite.
  float W = float(sourceWidth > 0 ? sourceWidth : 1), H = float(sourceHeight > 0 ? sourceHeight : 1);
  for (int i = 0; i < 8; i++) {
    // For a 512 x 512 source, tap 7 gets u = 14 x 0.5625 / 512 = 0.0154 and v = 14 / 512 = 0.0273,
    // with v negative for direction 0. As v grows downwards, the sign picks the diagonal.
    k.offsets[2 * i] = kOffsets[i] * 0.5625f / W;
    k.offsets[2 * i + 1] = (direction ? kOffsets[i] : -kOffsets[i]) / H;
  }
  return k;
}

// Doubles from 1, so a height of 480 gives 256, and 720 or 1080 gives 512. A height of 1 or less,
// zero included, gives 1.
int Bloom_targetSide(int height) {
  int side = 1;
  while (side * 2 <= height && side < kMaxSide) side *= 2;
  return side;
}

// ---- loading and device loss ----------------------------------------------------------------------

GfxResult Bloom_loadShader(const char16_t* path) {
  // The old declaration and effect go first, so a failed load returns without falling back on
  // them. In that case the lookups and the listener registration below are skipped too.
  BloomState& s = bloom();
  release(s.decl);
  release(s.effect);
  GfxResult r = PostBlur_loadEffectFile(path, &s.effect);
  if (Gfx_Failed(r)) return r;
  s.technique = s.effect->GetTechniqueByName("PostProcess");
  s.colorTex = s.effect->GetParameterByName(nullptr, "colorTex");
  s.weights = s.effect->GetParameterByName(nullptr, "blurWeights");
  s.kernel = s.effect->GetParameterByName(nullptr, "texelKernel");
  s.wvp = s.effect->GetParameterByName(nullptr, "wvp");
  // Lost before the other render targets and effects, restored after them.
  Direct3D_removeResetListener(onLost, onRestore, nullptr);
  // The removal just before keeps a second load from registering the same pair twice.
  Direct3D_addResetListener(RESET_PHASE_BLOOM, onLost, onRestore, nullptr);
  return PostBlur_createQuadDeclaration(&s.decl);
}

// Direct3D 9 refuses to reset a device while resources of the default pool exist, so the targets
// must be gone before the reset. The effect has to hear of the loss for the same reason.
void Bloom_releaseTargets() {
  BloomState& s = bloom();
  release(s.targets[0]);
  release(s.targets[1]);
  release(s.quad);
  if (s.effect) s.effect->OnLostDevice();
}

void Bloom_resetDevice() {
  if (bloom().effect) bloom().effect->OnResetDevice();
}

void Bloom_onLostDevice() { Bloom_releaseTargets(); }
void Bloom_onResetDevice() { Bloom_resetDevice(); }

void Bloom_shutdown() {
  BloomState& s = bloom();
  release(s.targets[0]);
  release(s.targets[1]);
  release(s.quad);
  release(s.decl);
  release(s.effect);
  // The handles died with the effect. Clearing registered makes the next EffectBlur_registerClass
  // register the class and load the shader again.
  s.technique = s.colorTex = s.weights = s.kernel = s.wvp = nullptr;
  s.registered = false;
  Direct3D_removeResetListener(onLost, onRestore, nullptr);
}

// ---- targets --------------------------------------------------------------------------------------

void Bloom_createTargets() {
  // If either target is missing both are remade, so the two have the same side. Creation may fail,
  // which is why Bloom_render tests the targets and the quad after this call.
  BloomState& s = bloom();
  if (!s.targets[0] || !s.targets[1]) {
    release(s.targets[0]);
    release(s.targets[1]);
    int side = Bloom_targetSide(Screen_getHeight());
    for (IDirect3DTexture9*& target : s.targets)
      target = Render_createTexture(side, side, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  }
  if (!s.quad && !Gfx_Failed(PostBlur_createQuadBuffer(&s.quad)))
    PostBlur_writeQuad(s.quad, RectF{-1, 1, 1, -1}, RectF{0, 0, 1, 1});
}

// ---- rendering ------------------------------------------------------------------------------------

void Bloom_setupKernel(IDirect3DTexture9* destination, IDirect3DTexture9* source, int direction, float amount) {
  // The caller must already have set the technique, the matrix, the vertex declaration and the
  // sampler states. The kernel is scaled by the source's size, the viewport by the destination's.
  BloomState& s = bloom();
  IDirect3DDevice9* device = Direct3D_device();
  if (!s.effect || !device || !destination || !source) return;
  D3DSURFACE_DESC src, dst;
  if (Gfx_Failed(source->GetLevelDesc(0, &src)) || Gfx_Failed(destination->GetLevelDesc(0, &dst))) return;
  BloomKernel k = Bloom_kernel(amount, direction, int(src.Width), int(src.Height));
  s.effect->SetFloatArray(s.weights, k.weights, 8);
  s.effect->SetFloatArray(s.kernel, k.offsets, 16);
  D3DVIEWPORT9 viewport = {0, 0, dst.Width, dst.Height, 0.0f, 1.0f};
  EffectTargetScope target(destination, &viewport);
  if (!target.ok()) return;
  s.effect->SetTexture(s.colorTex, source);
  // The destination still holds an older image; in the second pass that is the copied frame.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  // Direct3D 9 puts pixel centres half a texel away from texel centres, so the texture rectangle
  // is moved by half a texel: for 512 it runs from 0.00098 to 1.00098. Without this each pass
  // would shift the picture.
  float W = float(src.Width), H = float(src.Height);
  // A failed lock draws with the quad the buffer holds.
  PostBlur_writeQuad(s.quad, RectF{-1, 1, 1, -1}, RectF{0.5f / W, 0.5f / H, (W + 0.5f) / W, (H + 0.5f) / H});
  PostBlur_drawQuad(s.effect, s.quad);
  // This pass's source is the next one's destination, and a texture must not be read while it is
  // the render target.
  s.effect->SetTexture(s.colorTex, nullptr);
}

// Copies the frame into target 0, blurs it into target 1 and back, then blends target 0 over the
// frame. The three transforms are put back at the end; blend, sampler and stage states stay as set
// here.
void Bloom_render(float amount, float alpha) {
  BloomState& s = bloom();
  IDirect3DDevice9* device = Direct3D_device();
  if (!s.effect || !device) return;
  Bloom_createTargets();
  if (!s.targets[0] || !s.targets[1] || !s.quad) return;
  D3DXMATRIX world, view, projection;
  Render_getTransform(D3DTS_WORLD, &world);
  Render_getTransform(D3DTS_VIEW, &view);
  Render_getTransform(D3DTS_PROJECTION, &projection);

  // What was drawn before the layer is in the current render target: the back buffer, or a
  // capture texture when a picture layer's cross-fade draws its incoming source into one.
  IDirect3DSurface9 *drawn = nullptr, *level = nullptr;
  // GetRenderTarget adds a reference to the surface, given back by release(drawn) below. The copy
  // squeezes the whole surface into the square, 1280 x 720 into 512 x 512 for example.
  if (Gfx_Failed(device->GetRenderTarget(0, &drawn))) drawn = Render_getBackBuffer();
  if (drawn && !Gfx_Failed(s.targets[0]->GetSurfaceLevel(0, &level)))
    device->StretchRect(drawn, nullptr, level, nullptr, D3DTEXF_NONE);
  release(level);
  release(drawn);

  // Kept because the passes draw with viewports of the targets' size, while the final blend must
  // fill the frame's.
  D3DVIEWPORT9 viewport;
  device->GetViewport(&viewport);
  D3DXMATRIX passView, passProjection, identity, wvp;
  passCamera(&passView, &passProjection);
  D3DXMatrixIdentity(&identity);
  Render_setTransform(D3DTS_WORLD, &identity);
  Render_setTransform(D3DTS_VIEW, &passView);
  Render_setTransform(D3DTS_PROJECTION, &passProjection);
  ParticleFx_cameraChanged();
  Render_setRenderState(D3DRS_ALPHABLENDENABLE, 1);
  // Taps that fall outside the picture read its reflection, so the opposite edge does not bleed
  // in.
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
  device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
  s.effect->SetTechnique(s.technique);
  D3DXMatrixMultiply(&wvp, &identity, &passView);
  D3DXMatrixMultiply(&wvp, &wvp, &passProjection);
  s.effect->SetMatrix(s.wvp, &wvp);
  device->SetVertexDeclaration(s.decl);

  // The order matters: target 0 holds the copy and must be read before the second pass overwrites
  // it with the result. The amount applies in both passes, so the weight sums multiply to its
  // square, 0.25 for 0.5.
  Bloom_setupKernel(s.targets[1], s.targets[0], 1, amount);
  Bloom_setupKernel(s.targets[0], s.targets[1], 0, amount);

  device->SetViewport(&viewport);
  // The stage set up above multiplies the texture by this factor, which is how the layer's alpha
  // reaches the blend.
  Render_setRenderState(D3DRS_TEXTUREFACTOR, ParticleFx_white(alpha));
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Render_setTexture(0, s.targets[0]);
  // Setting an FVF replaces the vertex declaration the passes needed, so it has to wait until both
  // are done.
  Render_setFVF(FVF_TEX);
  // The pass camera is still in force, so these corners span the whole viewport.
  const VertexTex quad[4] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {1, -1, 0, 1, 1}, {-1, -1, 0, 0, 1}};
  Render_drawUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(VertexTex));
  Render_setTexture(0, nullptr);

  Render_setTransform(D3DTS_WORLD, &world);
  Render_setTransform(D3DTS_VIEW, &view);
  Render_setTransform(D3DTS_PROJECTION, &projection);
}

// ---- the layer class ------------------------------------------------------------------------------

namespace {

struct BlurLayer {
  float bloom = 1.0f;
  bool told = false;  // the missing effect was logged
};

BlurLayer* blurOf(FrameLayer* layer) { return static_cast<BlurLayer*>(layer->data); }

// lparam is read as an XML node for the prepare command only. Every command returns 0.
intptr_t blurCommand(FrameLayer* layer, int code, WPARAM, LPARAM lparam) {
  if (code == EFFECT_CMD_PREPARE)
    blurOf(layer)->bloom = XmlNode_getFloatDefault(reinterpret_cast<const XmlNode*>(lparam), u"bloom", 1.0f);
  else if (code == EFFECT_CMD_RUN)
    Effect_restartTimer(layer);
  return 0;
}

// told belongs to the layer, so each layer logs the missing effect once rather than at every draw.
void blurDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  BlurLayer* b = blurOf(layer);
  if (!Bloom_isLoaded()) {
    if (!b->told) DebugLog(u"effect_blur: no bloom effect, nothing drawn\n");
    b->told = true;
    return;
  }
  // This does not move the bloom: Bloom_render saves the world matrix, draws with the identity and
  // puts this one back.
  Render_setTransform(D3DTS_WORLD, &context->world);
  Bloom_render(b->bloom, context->alpha);
}

}  // namespace

void EffectBlur_registerClass() {
  BloomState& s = bloom();
  // Both tests are needed, as the flag alone would not notice that the class is gone from the
  // layer system.
  if (s.registered && FrameLayer_findClass(u"effect_blur")) return;
  FrameLayerClass cls{};
  cls.onCreate = Effects_createRecord<BlurLayer>;
  cls.onDestroy = [](FrameLayer* layer) {
    delete blurOf(layer);
    layer->data = nullptr;
  };
  cls.onEvent = [](FrameLayer*, int, intptr_t, void*) {};
  cls.onCommand = blurCommand;
  cls.onDraw = blurDraw;
  cls.onTimer = [](FrameLayer*, FrameLayerTimer*) {};
  Effects_registerClass(u"effect_blur", cls);
  // Set whatever the load below returns. After a failed load the layers exist but draw nothing,
  // and another call does not retry while the class is still found.
  s.registered = true;
  Bloom_loadShader(u".\\data\\shader\\blurcolor.fx");
}
