// The blur post-process. Sections: effect files and the quad; state; loading and device loss;
// targets; the kernel; the passes.
#include "render/post_blur.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/textures.h"
#include "stream/stream_io.h"

// ---- effect files and the quad ------------------------------------------------------------------

namespace {

// An effect file is source text of a few kilobytes; anything past this is not one.
constexpr int kMaxEffectFileBytes = 1 << 24;

// Takes the pointer by reference and clears it, so releasing the same member again does nothing.
template <class T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

GfxResult PostBlur_loadEffectFile(const char16_t* path, ID3DXEffect** effect) {
  *effect = nullptr;
  StreamIO* s = StreamIO_Open(path, u"FILE");
  if (!s) {
    DebugLog(u"! effect file %s: cannot open\n", path);
    return D3DXERR_INVALIDDATA;
  }
  // The size is the position after seeking to the end; a failed seek becomes -1 and is rejected
  // together with a failed tell.
  int size = StreamIO_Seek(s, 0, 2) == 0 ? StreamIO_Tell(s) : -1;
  // The upper limit bounds the allocation below, and the last seek goes back to the start for
  // reading.
  if (size < 0 || size > kMaxEffectFileBytes || StreamIO_Seek(s, 0, 0) != 0) {
    StreamIO_Close(s);
    DebugLog(u"! effect file %s: cannot read its size\n", path);
    return D3DXERR_INVALIDDATA;
  }
  // The extra byte stays zero, which ends the text and gives even an empty file a buffer. It is
  // not counted in the size passed to the compiler.
  std::vector<char> bytes(static_cast<size_t>(size) + 1);
  int got = StreamIO_ReadFull(s, bytes.data(), size);
  StreamIO_Close(s);
  if (got != size) {
    DebugLog(u"! effect file %s: read %d of %d bytes\n", path, got, size);
    return D3DXERR_INVALIDDATA;
  }
  IDirect3DDevice9* device = Direct3D_device();
  if (!device) return D3DERR_INVALIDCALL;
  ID3DXBuffer* errors = nullptr;
  std::string name = Text_ToUtf8(path);
  GfxResult r = D3DXCreateEffect(device, bytes.data(), static_cast<uint32_t>(size), name.c_str(), 0,
                                 effect, &errors);
  // Messages can accompany a successful compile too, so they are logged whatever r is. The buffer
  // is ours to release.
  if (errors) {
    std::u16string text = Text_FromUtf8(static_cast<const char*>(errors->GetBufferPointer()));
    DebugLog(u"! effect file %s: %s\n", path, text.c_str());
    errors->Release();
  }
  return r;
}

GfxResult PostBlur_createQuadDeclaration(IDirect3DVertexDeclaration9** decl) {
  // Must match VertexTex: the position takes three floats, so u and v start at byte 12.
  static const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END,
  };
  *decl = nullptr;
  IDirect3DDevice9* device = Direct3D_device();
  if (!device) return D3DERR_INVALIDCALL;
  return device->CreateVertexDeclaration(elements, decl);
}

GfxResult PostBlur_createQuadBuffer(IDirect3DVertexBuffer9** buffer) {
  *buffer = nullptr;
  IDirect3DDevice9* device = Direct3D_device();
  if (!device) return D3DERR_INVALIDCALL;
  // A buffer in the default pool has to be released before the device can be reset, which
  // PostBlurEffect_onLost does. The dynamic usage is what permits the discarding lock in
  // PostBlur_writeQuad.
  return device->CreateVertexBuffer(4 * sizeof(VertexTex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                    D3DPOOL_DEFAULT, buffer, nullptr);
}

bool PostBlur_writeQuad(IDirect3DVertexBuffer9* buffer, const RectF& pos, const RectF& uv) {
  void* bytes = nullptr;
  // Discarding hands over fresh memory, so a draw still using the old contents need not finish
  // first. All four vertices must then be written again.
  if (!buffer || Gfx_Failed(buffer->Lock(0, 0, &bytes, D3DLOCK_DISCARD))) return false;
  VertexTex* q = static_cast<VertexTex*>(bytes);
  // The corners go round the rectangle, as the triangle fan in PostBlur_drawQuad needs: triangles
  // 0,1,2 and 0,2,3.
  q[0] = {pos.left, pos.top, 0, uv.left, uv.top};
  q[1] = {pos.right, pos.top, 0, uv.right, uv.top};
  q[2] = {pos.right, pos.bottom, 0, uv.right, uv.bottom};
  q[3] = {pos.left, pos.bottom, 0, uv.left, uv.bottom};
  buffer->Unlock();
  return true;
}

void PostBlur_worldViewProjection(D3DXMATRIX* out) {
  IDirect3DDevice9* device = Direct3D_device();
  // Without a device the caller still gets a usable matrix, the identity.
  D3DXMatrixIdentity(out);
  if (!device) return;
  D3DXMATRIX world, view, projection;
  device->GetTransform(D3DTS_WORLD, &world);
  device->GetTransform(D3DTS_VIEW, &view);
  device->GetTransform(D3DTS_PROJECTION, &projection);
  // Row vectors meet the world matrix first, then view, then projection.
  D3DXMatrixMultiply(out, &world, &view);
  D3DXMatrixMultiply(out, out, &projection);
}

// Expects the vertex declaration to be set already, as PostBlurEffect_setupPass does, and the
// buffer to hold the four corners.
void PostBlur_drawQuad(ID3DXEffect* effect, IDirect3DVertexBuffer9* buffer) {
  IDirect3DDevice9* device = Direct3D_device();
  uint32_t passes = 0;
  if (!device || !effect || Gfx_Failed(effect->Begin(&passes, 0))) return;
  for (uint32_t i = 0; i < passes; i++) {
    effect->BeginPass(i);
    device->SetStreamSource(0, buffer, 0, sizeof(VertexTex));
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    effect->EndPass();
  }
  effect->End();
  // The device holds a reference to a bound vertex buffer. Unbinding lets the buffer really go
  // away when it is released on device loss.
  device->SetStreamSource(0, nullptr, 0, 0);
}

// ---- state ------------------------------------------------------------------------------------------

namespace {

// One instance is shared by the PostBlur_ functions that take no PostBlurEffect. The
// PostBlurEffect_ functions work on whichever effect they are given.
struct PostBlurState {
  PostBlurEffect fx;
  int maxTextureWidth = 0;  // read from the caps on first use, then kept
};

// Main thread only: the blur has no lock.
PostBlurState& blur() {
  static PostBlurState s;
  return s;
}

void onLost(void*) { PostBlur_OnLostDevice(); }
void onRestore(void*) { PostBlur_OnResetDevice(); }

}  // namespace

void PostBlurEffect_release(PostBlurEffect* e) {
  release(e->quad);
  release(e->decl);
  release(e->effect);
  // The handles belong to the effect and mean nothing once it is gone, so they are cleared rather
  // than released.
  e->technique = e->colorTex = e->weights = e->kernel = e->wvp = nullptr;
}

// Tells only that the effect exists. Between device loss and reset this stays true while the quad
// is gone.
bool PostBlur_isLoaded() { return blur().fx.effect != nullptr; }

void PostBlur_resetForTests() {
  PostBlurEffect_release(&blur().fx);
  Direct3D_removeResetListener(onLost, onRestore, nullptr);
  // Zero makes the next createTarget read the caps again.
  blur().maxTextureWidth = 0;
}

// ---- loading and device loss --------------------------------------------------------------------

GfxResult PostBlurEffect_load(PostBlurEffect* e, const char16_t* path) {
  // Loading over an earlier effect first drops its objects, so a failed reload leaves nothing
  // loaded.
  PostBlurEffect_release(e);
  GfxResult r = PostBlur_loadEffectFile(path, &e->effect);
  if (Gfx_Failed(r)) return r;
  e->technique = e->effect->GetTechniqueByName("PostProcess");
  e->colorTex = e->effect->GetParameterByName(nullptr, "colorTex");
  e->weights = e->effect->GetParameterByName(nullptr, "blurWeights");
  e->kernel = e->effect->GetParameterByName(nullptr, "texelKernel");
  e->wvp = e->effect->GetParameterByName(nullptr, "wvp");
  r = PostBlur_createQuadDeclaration(&e->decl);
  // A missing quad does not fail the load: PostBlurEffect_pass draws nothing without it, and
  // PostBlurEffect_onReset tries to make it again.
  PostBlur_createQuadBuffer(&e->quad);
  return r;
}

GfxResult PostBlur_Load() {
  GfxResult r = PostBlurEffect_load(&blur().fx, u".\\data\\shader\\blurcolor.fx");
  // Gives up only when there is no effect. If just the declaration failed, the listeners are still
  // registered and the failure code is returned.
  if (Gfx_Failed(r) && !blur().fx.effect) {
    DebugLog(u"! PostBlur_Load: no blur effect (0x%08x)\n", static_cast<unsigned>(r));
    return r;
  }
  // Registered once however often the blur is loaded.
  Direct3D_removeResetListener(onLost, onRestore, nullptr);
  Direct3D_addResetListener(RESET_PHASE_TARGETS, onLost, onRestore, nullptr);
  return r;
}

// The effect lets go of its own device resources and the quad is released. The effect and its
// handles stay, so no file is read again after the reset.
void PostBlurEffect_onLost(PostBlurEffect* e) {
  if (e->effect) e->effect->OnLostDevice();
  release(e->quad);
}

void PostBlurEffect_onReset(PostBlurEffect* e) {
  if (!e->effect) return;
  e->effect->OnResetDevice();
  // A reset without a preceding loss finds the quad still there and must not overwrite the
  // pointer.
  if (!e->quad) PostBlur_createQuadBuffer(&e->quad);
}

void PostBlur_OnLostDevice() { PostBlurEffect_onLost(&blur().fx); }
void PostBlur_OnResetDevice() { PostBlurEffect_onReset(&blur().fx); }

// ---- targets --------------------------------------------------------------------------------------

int PostBlur_targetSide(int screenHeight, int maxTextureWidth, bool half) {
  // Finds the first power of two above the height: 1080 gives 2048, and 1024 also gives 2048
  // because equality keeps doubling. The bound of 1 << 30 keeps the doubling from overflowing an
  // int.
  int side = 1;
  while (side <= screenHeight && side < (1 << 30)) side *= 2;
  if (maxTextureWidth > 0) side = std::min(side, maxTextureWidth);
  // The half size stops at 512: a height of 480 gives 512 and then 256, while 1080 gives 2048,
  // 1024 and then 512.
  return half ? std::min(side / 2, 512) : side;
}

static IDirect3DTexture9* createTarget(bool half) {
  PostBlurState& s = blur();
  if (!Direct3D_device()) return nullptr;
  // Zero means not read yet.
  if (s.maxTextureWidth == 0) s.maxTextureWidth = static_cast<int>(Direct3D_caps().MaxTextureWidth);
  int width = 0, height = 0;
  Screen_getSize(&width, &height);
  int side = PostBlur_targetSide(height, s.maxTextureWidth, half);
  // Targets are square and sized from the screen height alone. The blur keeps no pointer to them
  // and its loss handler does not release them, so that falls to the caller.
  return Render_createTexture(side, side, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
}

IDirect3DTexture9* PostBlur_CreateTarget() { return createTarget(false); }
IDirect3DTexture9* PostBlur_CreateHalfTarget() { return createTarget(true); }

// ---- the kernel -----------------------------------------------------------------------------------

PostBlurKernel PostBlur_kernel(float sigma, int vertical, int sourceWidth, int sourceHeight) {
  // Starts from zeros, so the offsets along the axis not blurred stay 0.
  PostBlurKernel k = {};
  // Written as a negated comparison so that NaN lands here too. The centre sample then carries the
  // whole weight.
  if (!(sigma > 0.0f) || !std::isfinite(sigma)) {
    k.weights[0] = 1.0f;
  } else {
    double w[8], sum = 0;
    for (int i = 0; i < 8; i++) {
      w[i] = std::exp(-double(i) * i / (2.0 * sigma * sigma));
      // Samples 1 to 7 count twice, for both sides of the centre, so that w[0] plus twice the
      // others comes to 1 after the division. For sigma 1 the sum is about 2.507 and the centre
      // weight about 0.399.
      sum += i == 0 ? w[i] : 2 * w[i];
    }
    for (int i = 0; i < 8; i++) k.weights[i] = static_cast<float>(w[i] / sum);
  }
  // Eight samples cover too little of a wide curve, so above sigma 8 they move apart. The factor
  // starts at 1 without a jump and reaches 2 at sigma 18.
  double spread = sigma > 8.0f ? (sigma - 8.0) / 10.0 + 1.0 : 1.0;
  // Offsets are u, v pairs in texture coordinates: vertical fills the odd entries, horizontal the
  // even ones. For i = 4 and sigma 18 on a source 512 high, the vertical offset is 4 / 512 * 2 =
  // 0.015625.
  for (int i = 0; i < 8; i++) {
    if (vertical)
      k.offsets[2 * i + 1] = sourceHeight > 0 ? static_cast<float>(i / double(sourceHeight) * spread) : 0;
    else
      k.offsets[2 * i] = sourceWidth > 0 ? static_cast<float>(i * 0.5625 / sourceWidth * spread) : 0;
  }
  return k;
}

// ---- the passes -----------------------------------------------------------------------------------

void PostBlurEffect_setupPass(PostBlurEffect* e) {
  // Has to run before PostBlurEffect_pass, which sets neither technique, matrix nor declaration.
  // The transforms are read here, so changing them later needs another call.
  PostBlurEffect& s = *e;
  IDirect3DDevice9* device = Direct3D_device();
  if (!s.effect || !device) return;
  s.effect->SetTechnique(s.technique);
  D3DXMATRIX m;
  PostBlur_worldViewProjection(&m);
  s.effect->SetMatrix(s.wvp, &m);
  device->SetVertexDeclaration(s.decl);
}

void PostBlurEffect_pass(PostBlurEffect* e, IDirect3DTexture9* target, IDirect3DTexture9* source, int vertical,
                        float sigma) {
  PostBlurEffect& s = *e;
  IDirect3DDevice9* device = Direct3D_device();
  if (!s.effect || !s.quad || !device || !target || !source) return;
  D3DSURFACE_DESC src, dst;
  // The source size sets the sample spacing and texture coordinates, the target size the viewport.
  if (Gfx_Failed(source->GetLevelDesc(0, &src)) || Gfx_Failed(target->GetLevelDesc(0, &dst))) return;
  PostBlurKernel k = PostBlur_kernel(sigma, vertical, static_cast<int>(src.Width),
                                     static_cast<int>(src.Height));
  s.effect->SetFloatArray(s.weights, k.weights, 8);
  s.effect->SetFloatArray(s.kernel, k.offsets, 16);

  IDirect3DSurface9 *previous = nullptr, *level = nullptr;
  // This call and GetSurfaceLevel each add a reference, so both surfaces are released on the
  // failing path as well as at the end.
  device->GetRenderTarget(0, &previous);
  target->GetSurfaceLevel(0, &level);
  if (!previous || !level || Gfx_Failed(device->SetRenderTarget(0, level))) {
    DebugLog(u"! PostBlur_Pass: the target cannot be drawn into\n");
    release(level);
    release(previous);
    return;
  }
  s.effect->SetTexture(s.colorTex, source);
  // Setting the render target has reset the viewport to the whole target, so the clear covers all
  // of it.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  D3DVIEWPORT9 vp = {0, 0, dst.Width, dst.Height, 0.0f, 1.0f};
  device->SetViewport(&vp);

  // Clip space, texels mapped 1:1 from a source of the target's size.
  float w = static_cast<float>(src.Width), h = static_cast<float>(src.Height);
  // Top is 1 because clip-space y points up. Direct3D 9 puts pixel centres on whole coordinates,
  // so the half texel is needed to hit texel centres: with both sizes 256, pixel 3 gets u = 3 /
  // 256 + 0.5 / 256, the middle of texel 3. Without it, filtering would mix neighbouring texels.
  PostBlur_writeQuad(s.quad, RectF{-1, 1, 1, -1},
                     RectF{0.5f / w, 0.5f / h, (w + 0.5f) / w, (h + 0.5f) / h});
  PostBlur_drawQuad(s.effect, s.quad);
  // The effect lets go of the source, so a caller's release frees it.
  s.effect->SetTexture(s.colorTex, nullptr);
  // This also resets the viewport to the whole of the previous target, so a caller using a smaller
  // one must set it again.
  device->SetRenderTarget(0, previous);
  release(level);
  release(previous);
}

void PostBlur_SetupPass() { PostBlurEffect_setupPass(&blur().fx); }

// Blurs along one axis per call. For both axes, the first call's target becomes the second call's
// source; the two must differ within a call, since a texture cannot be read while it is drawn
// into.
void PostBlur_Pass(IDirect3DTexture9* target, IDirect3DTexture9* source, int vertical, float sigma) {
  PostBlurEffect_pass(&blur().fx, target, source, vertical, sigma);
}
