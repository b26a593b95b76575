// The YUV shader. Sections: state; frames; start-up, shut-down and device loss; the draw.
#include "render/yuv_shader.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/debug_log.h"
#include "platform/sync.h"
#include "render/direct3d.h"
#include "render/post_blur.h"

// ---- state --------------------------------------------------------------------------------------

namespace {

// Keeps one shared state, the effect, a quad and the list of frames, and draws a frame's three
// planes through the effect. A draw takes three calls in a row: YUVShader_setQuad writes the
// corners, YUVShader_setFrame binds the planes, and YUVShader_draw uses whatever those two left
// behind. Around a device reset the listener drops the planes and the quad, then makes only the
// planes again; the quad waits for the next YUVShader_setQuad. The state is guarded by one
// recursive lock, which a caller can hold across several calls to keep them together.
struct YuvState {
  RecursiveLock lock;  // the YUV lock: the frame list and every frame's planes
  ID3DXEffect* effect = nullptr;
  D3DXHANDLE technique = nullptr, samplers[3] = {}, wvp = nullptr;
  IDirect3DVertexDeclaration9* decl = nullptr;
  IDirect3DVertexBuffer9* quad = nullptr;  // made by the first YUVShader_setQuad
  std::vector<YuvFrame*> frames;
};

YuvState& yuv() {
  static YuvState s;
  return s;
}

template <class T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Leaves each pointer null, which is how createPlanes later knows what to make.
void releasePlanes(YuvFrame* f) {
  for (IDirect3DTexture9*& p : f->plane) release(p);
}

// Makes the planes a frame lacks; false when one cannot be made.
bool createPlanes(YuvFrame* f) {
  IDirect3DDevice9* device = Direct3D_device();
  if (!device) return false;
  bool all = true;
  for (int i = 0; i < 3; i++) {
    // Planes already present are kept, and a failure does not end the loop, so a frame gets as
    // many planes as can be made.
    if (f->plane[i]) continue;
    if (Gfx_Failed(device->CreateTexture(static_cast<uint32_t>(f->planeWidth[i]),
                                         static_cast<uint32_t>(f->planeHeight[i]), 1, 0, D3DFMT_L8,
                                         D3DPOOL_MANAGED, &f->plane[i], nullptr)))
      all = false;
  }
  return all;
}

void onLost(void*) { YUVShader_reset(); }
void onRestore(void*) { YUVShader_restore(); }

// The effect, its declaration and quad, and the listener.
void releaseEffect() {
  YuvState& s = yuv();
  LockGuard g(s.lock);
  release(s.quad);
  release(s.effect);
  release(s.decl);
  // These handles belong to the effect just released and mean nothing without it.
  s.technique = s.wvp = nullptr;
  std::fill(std::begin(s.samplers), std::end(s.samplers), nullptr);
  Direct3D_removeResetListener(onLost, onRestore, nullptr);
}

}  // namespace

void YUVShader_lock() { yuv().lock.lock(); }
void YUVShader_unlock() { yuv().lock.unlock(); }

bool YUVShader_hasEffect() {
  LockGuard g(yuv().lock);
  return yuv().effect != nullptr;
}

int YuvFrame_count() {
  LockGuard g(yuv().lock);
  return static_cast<int>(yuv().frames.size());
}

// ---- frames ---------------------------------------------------------------------------------------

YuvFrame* YuvFrame_create(int width, int height) {
  YuvState& s = yuv();
  LockGuard g(s.lock);
  if (width < 2 || height < 2) {
    DebugLog(u"! YuvFrame_create: no planes for %d x %d\n", width, height);
    return nullptr;
  }
  // The braces zero the record: createPlanes must see three null planes, and releasePlanes must be
  // able to run after only some were made.
  YuvFrame* f = new (std::nothrow) YuvFrame{};
  if (!f) return nullptr;
  f->width = width;
  f->height = height;
  f->planeWidth[0] = width;
  f->planeHeight[0] = height;
  for (int i = 1; i < 3; i++) {
    // Integer division drops an odd column or row: 1279 x 719 gives 639 x 359.
    f->planeWidth[i] = width / 2;
    f->planeHeight[i] = height / 2;
  }
  // Also fails when there is no device. The frame is not listed yet, so it can be freed here
  // directly.
  if (!createPlanes(f)) {
    DebugLog(u"! YuvFrame_create: cannot make the planes of %d x %d\n", width, height);
    releasePlanes(f);
    delete f;
    return nullptr;
  }
  s.frames.push_back(f);
  return f;
}

void YuvFrame_destroy(YuvFrame* frame) {
  YuvState& s = yuv();
  LockGuard g(s.lock);
  // The pointer is only compared until it is found in the list, so a second destroy of the same
  // frame never reads the freed record.
  auto it = std::find(s.frames.begin(), s.frames.end(), frame);
  if (!frame || it == s.frames.end()) return;
  s.frames.erase(it);
  releasePlanes(frame);
  delete frame;
}

// ---- start-up, shut-down and device loss --------------------------------------------------------

void YUVShader_init() {
  DebugLog(u"YUVShader_init\r\n");
  YuvState& s = yuv();
  LockGuard g(s.lock);
  // A repeated start would otherwise overwrite these pointers and leak the objects.
  release(s.effect);
  release(s.decl);
  if (Gfx_Failed(PostBlur_loadEffectFile(u".\\data\\shader\\yuv.fx", &s.effect))) {
    DebugLog(u"! YUVShader_init: no YUV effect; movies draw nothing\n");
  } else {
    s.technique = s.effect->GetTechniqueByName("PostProcess");
    s.samplers[0] = s.effect->GetParameterByName(nullptr, "SamplerY");
    s.samplers[1] = s.effect->GetParameterByName(nullptr, "SamplerU");
    s.samplers[2] = s.effect->GetParameterByName(nullptr, "SamplerV");
    s.wvp = s.effect->GetParameterByName(nullptr, "wvp");
    PostBlur_createQuadDeclaration(&s.decl);
  }
  // Registered once however often the shader starts.
  Direct3D_removeResetListener(onLost, onRestore, nullptr);
  // Registered even when the effect failed to load, because listed frames still have planes to
  // drop and remake.
  Direct3D_addResetListener(RESET_PHASE_TARGETS, onLost, onRestore, nullptr);
}

void YUVShader_release() {
  DebugLog(u"YUVShader_release\r\n");
  // Runs first, while the effect still exists to be told of the loss. The frames stay listed
  // without planes, and YUVShader_setQuad returns early for them.
  YUVShader_reset();
  releaseEffect();
}

void YUVShader_reset() {
  DebugLog(u"YUVShader_reset\r\n");
  YuvState& s = yuv();
  LockGuard g(s.lock);
  for (YuvFrame* f : s.frames) releasePlanes(f);
  // D3DX requires this before the device is reset, and OnResetDevice after it.
  if (s.effect) s.effect->OnLostDevice();
  release(s.quad);
}

void YUVShader_restore() {
  DebugLog(u"YUVShader_restore\r\n");
  YuvState& s = yuv();
  LockGuard g(s.lock);
  for (YuvFrame* f : s.frames)
    if (!createPlanes(f)) DebugLog(u"! YUVShader_restore: a plane of %d x %d is missing\n", f->width, f->height);
  if (s.effect) s.effect->OnResetDevice();
}

void YUVShader_resetForTests() {
  releaseEffect();
  YuvState& s = yuv();
  LockGuard g(s.lock);
  // Frees the records themselves, so frame pointers held by callers dangle afterwards.
  for (YuvFrame* f : s.frames) {
    releasePlanes(f);
    delete f;
  }
  s.frames.clear();
}

// ---- the draw -----------------------------------------------------------------------------------

void YUVShader_setQuad(const RectF* dst, const RectF* src, YuvFrame* frame) {
  YuvState& s = yuv();
  LockGuard g(s.lock);
  // An early return leaves the previous corners in the buffer, and a later draw would use them.
  if (!dst || !src || !frame || !frame->plane[0]) return;
  if (!s.quad && Gfx_Failed(PostBlur_createQuadBuffer(&s.quad))) return;
  D3DSURFACE_DESC d;
  if (Gfx_Failed(frame->plane[0]->GetLevelDesc(0, &d))) return;
  float w = static_cast<float>(d.Width), h = static_cast<float>(d.Height);
  // Both edges move half a texel the same way, so the span is unchanged: with a plane 1280 wide,
  // src 0 to 1280 gives 0.5 / 1280 = 0.00039 to 1280.5 / 1280 = 1.00039. Direct3D 9 puts pixel
  // centres at whole coordinates and texel centres at halves, and the shift lines them up at 1:1.
  PostBlur_writeQuad(s.quad, *dst,
                     RectF{(src->left + 0.5f) / w, (src->top + 0.5f) / h, (src->right + 0.5f) / w,
                           (src->bottom + 0.5f) / h});
}

void YUVShader_setFrame(YuvFrame* frame) {
  YuvState& s = yuv();
  LockGuard g(s.lock);
  if (!s.effect) return;
  for (int i = 0; i < 3; i++) s.effect->SetTexture(s.samplers[i], frame ? frame->plane[i] : nullptr);
}

void YUVShader_draw() {
  YuvState& s = yuv();
  LockGuard g(s.lock);
  IDirect3DDevice9* device = Direct3D_device();
  // The quad is null before the first YUVShader_setQuad and again after a reset.
  if (!s.effect || !s.quad || !device) return;
  s.effect->SetTechnique(s.technique);
  D3DXMATRIX m;
  PostBlur_worldViewProjection(&m);
  s.effect->SetMatrix(s.wvp, &m);
  device->SetVertexDeclaration(s.decl);
  PostBlur_drawQuad(s.effect, s.quad);
}
