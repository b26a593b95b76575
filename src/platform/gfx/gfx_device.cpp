// The software device: state, frame, present and reset, copies, vertex fetch and draws; the
// Direct3D object.
#include "platform/gfx/gfx_device.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gfx/gfx_raster.h"

// Implements a Direct3D 9 device in software. Setters record state in state_ and mark what depends
// on it as stale. A draw then works out the vertex layout, reuses or rebuilds the cached pixel
// pipeline, transforms the vertices to clip space and hands lines and triangles to the rasterizer,
// which draws into the bound render target. Present passes the back buffer to the present target's
// callbacks or keeps a copy for GetLastPresentedFrame. The back buffer must exist before
// resetStates runs, since that binds it and takes the viewport from its size; CreateDevice and
// Reset keep this order.
GfxResult Gfx_CreateSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                            uint32_t usage, GfxTexture* container, GfxSurface** out);

// The new object gains its reference before the old one loses its own, so storing the object a
// slot already holds cannot drop its count to zero in between. Either side may be null.
static void setRef(GfxUnknown** slot, GfxUnknown* obj) {
  if (obj) obj->AddRef();
  if (*slot) (*slot)->Release();
  *slot = obj;
}

// A T** does not convert to a GfxUnknown**, so the pointer goes through a base-typed local and is
// cast back. Callers clear a slot with a typed null because T is deduced from both arguments and a
// bare nullptr would not compile.
template <class T>
static void setRefT(T** slot, T* obj) {
  GfxUnknown* u = *slot;
  setRef(&u, obj);
  *slot = static_cast<T*>(u);
}

// ---- the Direct3D object ---------------------------------------------------------------------

GfxDirect3D* Direct3DCreate9(uint32_t sdkVersion) {
  // A caller built against another SDK version gets null, the same answer as when memory runs out.
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  return new (std::nothrow) GfxDirect3D();
}

GfxResult GfxDirect3D::GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) {
  if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
  *mode = {1920, 1080, 60, D3DFMT_X8R8G8B8};
  return D3D_OK;
}

GfxResult GfxDirect3D::GetAdapterIdentifier(uint32_t adapter, uint32_t,
                                            D3DADAPTER_IDENTIFIER9* id) {
  if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
  // Fields not filled below must read as zero or as empty strings.
  std::memset(id, 0, sizeof *id);
  std::strcpy(id->Driver, "varne-gfx");
  std::strcpy(id->Description, "varne software 3D device");
  std::strcpy(id->DeviceName, "software");
  // Direct3D keeps the product number in the top 16 bits of this value, so this reads as version
  // 1.0.0.0.
  id->DriverVersion = (uint64_t(1) << 48);
  return D3D_OK;
}

GfxResult GfxDirect3D::CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE, D3DFORMAT, uint32_t usage,
                                         D3DRESOURCETYPE rtype, D3DFORMAT format) {
  if (adapter != 0) return D3DERR_INVALIDCALL;
  if (rtype != D3DRTYPE_TEXTURE && rtype != D3DRTYPE_SURFACE) return D3DERR_NOTAVAILABLE;
  if (!Gfx_IsTextureFormat(format)) return D3DERR_NOTAVAILABLE;
  // Only the two 32-bit formats can be drawn to. Clear and Present address target pixels as
  // uint32_t and depend on this.
  if ((usage & D3DUSAGE_RENDERTARGET) && format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)
    return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

GfxResult GfxDirect3D::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
  if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
  // A capability not set below reads as zero, which tells the caller it is not supported.
  std::memset(caps, 0, sizeof *caps);
  caps->DeviceType = type;
  // The two flags together mean that textures with sides that are not powers of two are accepted
  // under Direct3D's conditional rules.
  caps->TextureCaps = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
  caps->DevCaps2 = D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
  caps->MaxTextureWidth = 16384;
  caps->MaxTextureHeight = 16384;
  caps->MaxTextureBlendStages = GFX_MAX_STAGES;
  caps->MaxSimultaneousTextures = GFX_MAX_STAGES;
  caps->MaxUserClipPlanes = 1;
  // This is 1048575, the same limit drawVertices enforces; change both together.
  caps->MaxPrimitiveCount = 0xFFFFF;
  return D3D_OK;
}

GfxResult GfxDirect3D::CreateDevice(uint32_t adapter, D3DDEVTYPE type, void* focusWindow,
                                    uint32_t flags, D3DPRESENT_PARAMETERS* params,
                                    GfxDevice** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (adapter != 0 || !params || type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  GfxDevice* dev = new (std::nothrow) GfxDevice();
  if (!dev) return E_GFX_OUTOFMEMORY;
  dev->creation_ = {adapter, type, focusWindow, flags};
  // The back buffer comes first because resetStates binds it as render target and reads its size.
  // On failure the half-made device is released and the caller's pointer stays null.
  GfxResult r = dev->createBackBuffer(*params);
  if (Gfx_Failed(r)) {
    dev->Release();
    return r;
  }
  dev->resetStates();
  *out = dev;
  return D3D_OK;
}

// ---- device life cycle ------------------------------------------------------------------------

GfxDevice::~GfxDevice() {
  // The render target slot may hold the back buffer too. That is a reference of its own, separate
  // from the one backBuffer_ gives up last.
  for (auto& t : state_.texture) setRefT(&t, static_cast<GfxTexture*>(nullptr));
  setRefT(&state_.renderTarget, static_cast<GfxSurface*>(nullptr));
  setRefT(&state_.decl, static_cast<GfxVertexDeclaration*>(nullptr));
  setRefT(&stream_, static_cast<GfxVertexBuffer*>(nullptr));
  if (backBuffer_) backBuffer_->Release();
}

GfxResult GfxDevice::createBackBuffer(const D3DPRESENT_PARAMETERS& params) {
  // Defaults are filled into a copy, so the caller's structure is left alone; the completed values
  // end up in params_, where GetDisplayMode reads them.
  D3DPRESENT_PARAMETERS p = params;
  if (p.BackBufferWidth == 0) p.BackBufferWidth = 640;
  if (p.BackBufferHeight == 0) p.BackBufferHeight = 480;
  if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = D3DFMT_X8R8G8B8;
  if (p.BackBufferFormat != D3DFMT_X8R8G8B8 && p.BackBufferFormat != D3DFMT_A8R8G8B8)
    return D3DERR_INVALIDCALL;
  GfxSurface* bb = nullptr;
  // The new surface is made before the old one is let go. When this fails, backBuffer_ and params_
  // are unchanged, which Reset relies on to carry on with the old buffer.
  GfxResult r = Gfx_CreateSurface(p.BackBufferWidth, p.BackBufferHeight, p.BackBufferFormat,
                                  D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, nullptr, &bb);
  if (Gfx_Failed(r)) return r;
  if (backBuffer_) backBuffer_->Release();
  backBuffer_ = bb;
  params_ = p;
  return D3D_OK;
}

// The initial state of a Direct3D 9 device (for the states this device knows).
void GfxDevice::resetStates() {
  // Both marks make the next draw compare its pipeline key and multiply the transforms again.
  pipelineStale_ = wvpStale_ = true;
  for (auto& t : state_.texture) setRefT(&t, static_cast<GfxTexture*>(nullptr));
  setRefT(&state_.decl, static_cast<GfxVertexDeclaration*>(nullptr));
  setRefT(&stream_, static_cast<GfxVertexBuffer*>(nullptr));
  // States not listed below start at zero, so alpha blending, alpha testing and the clip plane are
  // off.
  std::memset(state_.rs, 0, sizeof state_.rs);
  state_.rs[D3DRS_ZENABLE] = 0;
  state_.rs[D3DRS_ZWRITEENABLE] = 1;
  state_.rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  state_.rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  state_.rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  state_.rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  state_.rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  state_.rs[D3DRS_LIGHTING] = 1;
  state_.rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  // Stage 0 starts by modulating colour and taking alpha from its first argument, while the other
  // stages start disabled. Each stage starts with the texture coordinate set of its own number.
  for (uint32_t i = 0; i < GFX_MAX_STAGES; i++) {
    state_.stage[i] = {i == 0 ? uint32_t(D3DTOP_MODULATE) : uint32_t(D3DTOP_DISABLE),
                       D3DTA_TEXTURE, D3DTA_CURRENT,
                       i == 0 ? uint32_t(D3DTOP_SELECTARG1) : uint32_t(D3DTOP_DISABLE),
                       D3DTA_TEXTURE, D3DTA_CURRENT, i, D3DTA_CURRENT, D3DTA_CURRENT};
    state_.sampler[i] = {D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTEXF_POINT, D3DTEXF_POINT,
                         D3DTEXF_NONE};
  }
  D3DXMatrixIdentity(&state_.world);
  D3DXMatrixIdentity(&state_.view);
  D3DXMatrixIdentity(&state_.projection);
  state_.clipPlane = {0, 0, 0, 0};
  state_.fvf = 0;
  // A shader state without a shade function means fixed-function drawing. Its matrix is set to
  // identity separately, as SetShaderPass also does when a pass is removed.
  state_.shader = GfxShaderState();
  D3DXMatrixIdentity(&state_.shader.wvp);
  // Needs a back buffer. Clear, SetViewport and the draws use the render target without testing
  // for null, so this binding is what makes them usable after creation or a reset.
  setRefT(&state_.renderTarget, backBuffer_);
  state_.viewport = {0, 0, backBuffer_->data().width, backBuffer_->data().height, 0.0f, 1.0f};
  inScene_ = false;
}

// Our device is never lost.
GfxResult GfxDevice::TestCooperativeLevel() { return D3D_OK; }

GfxResult GfxDevice::Reset(D3DPRESENT_PARAMETERS* params) {
  // A reset between BeginScene and EndScene is refused.
  if (!params || inScene_) return D3DERR_INVALIDCALL;
  pipelineStale_ = true;
  // Drops the state's hold on the target, so that an old back buffer bound there can be freed once
  // createBackBuffer replaces it.
  setRefT(&state_.renderTarget, static_cast<GfxSurface*>(nullptr));
  GfxResult r = createBackBuffer(*params);
  if (Gfx_Failed(r)) {
    // The old back buffer survived the failure. Binding it again means the device is never left
    // without a target.
    setRefT(&state_.renderTarget, backBuffer_);
    return r;
  }
  resetStates();
  return D3D_OK;
}

GfxResult GfxDevice::BeginScene() {
  // Scenes do not nest. The flag gates Present and Reset; Clear and the draws do not look at it.
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

GfxResult GfxDevice::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

GfxResult GfxDevice::Present(const GfxRect* src, const GfxRect* dst, void* window,
                             const void* dirty) {
  // Only whole frames, outside a scene and to the default window, can be presented. The changed
  // parts of a frame come in through dirty instead.
  if (src || dst || window || inScene_) return D3DERR_INVALIDCALL;
  const GfxSurfaceData& bb = backBuffer_->data();
  const auto* region = static_cast<const GfxDirtyRegion*>(dirty);
  // Counted before a destination is chosen, so each accepted call counts whichever path takes the
  // frame.
  presentCount_++;
  const uint32_t* pixels = reinterpret_cast<const uint32_t*>(bb.row(0));
  // The rectangle callback is tried only when there are rectangles to give it. If it returns
  // false, control falls through and the whole frame is presented instead.
  if (region && region->count > 0 && region->rects && presentTarget_.presentRects &&
      presentTarget_.presentRects(presentTarget_.context, pixels, bb.width, bb.height, bb.pitch, region->rects,
                                  region->count))
    return D3D_OK;
  if (presentTarget_.present) {
    presentTarget_.present(presentTarget_.context, pixels, bb.width, bb.height, bb.pitch);
    return D3D_OK;
  }
  // Reached only when no present callback is set. The lock pairs with the one in
  // GetLastPresentedFrame, so a reader on another thread does not see a half-copied frame.
  std::lock_guard<std::mutex> guard(frameLock_);
  lastFrame_.resize(static_cast<size_t>(bb.width) * bb.height);
  // Copied row by row because surface rows may be spaced wider than their pixels, while the kept
  // frame is packed at exactly width pixels a row.
  for (uint32_t y = 0; y < bb.height; y++)
    std::memcpy(&lastFrame_[static_cast<size_t>(y) * bb.width], bb.row(y), bb.width * 4u);
  lastWidth_ = bb.width;
  lastHeight_ = bb.height;
  return D3D_OK;
}

void GfxDevice::SetFrameClip(const GfxRect* rect) {
  // The rectangle is copied, and null turns clipping off. It takes effect in clipToFrame, for
  // later clears and draws.
  frameClipped_ = rect != nullptr;
  frameClip_ = rect ? *rect : GfxRect{};
}

void GfxDevice::SetShaderPass(const GfxShaderState* pass) {
  // The shade function and its constants are part of the pipeline key, so the next draw has to
  // compare the key again.
  pipelineStale_ = true;
  if (pass) {
    state_.shader = *pass;
  } else {
    state_.shader = GfxShaderState();
    D3DXMatrixIdentity(&state_.shader.wvp);
  }
}

void GfxDevice::SetPresentTarget(const GfxPresentTarget* target) {
  // The structure is copied. Null leaves both callbacks empty, which sends later frames to the
  // copy kept by Present.
  presentTarget_ = target ? *target : GfxPresentTarget();
}

bool GfxDevice::GetLastPresentedFrame(std::vector<uint32_t>* pixels, uint32_t* width,
                                      uint32_t* height) {
  std::lock_guard<std::mutex> guard(frameLock_);
  // A width of zero means no frame has been kept yet. Frames taken by a present callback do not
  // count, as they are not copied.
  if (lastWidth_ == 0) return false;
  // The caller gets its own copy, made under the lock, so later presents do not alter it. Each
  // output pointer may be null.
  if (pixels) *pixels = lastFrame_;
  if (width) *width = lastWidth_;
  if (height) *height = lastHeight_;
  return true;
}

// Within the frame clip when drawing into the back buffer (an empty rectangle may result); any
// draw or clear there is counted.
void GfxDevice::clipToFrame(GfxRect* area) {
  // Drawing into other render targets is neither clipped nor counted.
  if (state_.renderTarget != backBuffer_) return;
  ++backBufferDraws_;
  if (!frameClipped_) return;
  area->left = std::max(area->left, frameClip_.left);
  area->top = std::max(area->top, frameClip_.top);
  // Uses the left edge just raised above, so the result may be empty but never reversed. With an
  // area of 0 to 100 and a clip of 200 to 300, left becomes 200 and right becomes max(200,
  // min(100, 300)) = 200.
  area->right = std::max(area->left, std::min(area->right, frameClip_.right));
  area->bottom = std::max(area->top, std::min(area->bottom, frameClip_.bottom));
}

GfxResult GfxDevice::Clear(uint32_t count, const GfxRect* rects, uint32_t flags, D3DCOLOR color,
                           float, uint32_t) {
  // Depth and stencil are not kept by this device, so a clear of only those succeeds and changes
  // nothing.
  if (!(flags & D3DCLEAR_TARGET)) return D3D_OK;
  GfxPixel_dropCarried();
  GfxSurfaceData& t = state_.renderTarget->data();
  const D3DVIEWPORT9& vp = state_.viewport;
  GfxRect area = {static_cast<int32_t>(vp.X), static_cast<int32_t>(vp.Y),
                  static_cast<int32_t>(std::min(vp.X + vp.Width, t.width)),
                  static_cast<int32_t>(std::min(vp.Y + vp.Height, t.height))};
  clipToFrame(&area);
  // The unused alpha byte of an RGB target is kept at 255: clearing with 0x00102030 stores
  // 0xFF102030.
  if (t.format == D3DFMT_X8R8G8B8) color |= 0xFF000000u;
  // Without rectangles the whole clipped viewport is filled once and count is ignored. With a
  // rectangle array and a count of zero, nothing is filled.
  uint32_t n = rects ? count : 1;
  for (uint32_t i = 0; i < n; i++) {
    GfxRect r = area;
    if (rects) {
      r.left = std::max(r.left, rects[i].left);
      r.top = std::max(r.top, rects[i].top);
      r.right = std::min(r.right, rects[i].right);
      r.bottom = std::min(r.bottom, rects[i].bottom);
    }
    for (int32_t y = r.top; y < r.bottom; y++) {
      uint32_t* row = reinterpret_cast<uint32_t*>(t.row(y));
      // A rectangle that lies outside the area ends up with right below left. Taking the larger of
      // the two makes the range empty rather than running backwards.
      std::fill(row + r.left, row + std::max(r.left, r.right), color);
    }
  }
  return D3D_OK;
}

GfxResult GfxDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type,
                                   GfxSurface** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
  // The caller receives a reference of its own and must release it.
  backBuffer_->AddRef();
  *out = backBuffer_;
  return D3D_OK;
}

GfxResult GfxDevice::GetDeviceCaps(D3DCAPS9* caps) {
  return GfxDirect3D().GetDeviceCaps(0, creation_.DeviceType, caps);
}

GfxResult GfxDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) {
  if (!params) return D3DERR_INVALIDCALL;
  *params = creation_;
  return D3D_OK;
}

GfxResult GfxDevice::GetDisplayMode(uint32_t, D3DDISPLAYMODE* mode) {
  // Reports the back buffer's size and format, unlike GfxDirect3D::GetAdapterDisplayMode, which
  // gives a fixed desktop mode.
  if (!mode) return D3DERR_INVALIDCALL;
  *mode = {params_.BackBufferWidth, params_.BackBufferHeight, 60, params_.BackBufferFormat};
  return D3D_OK;
}

// ---- copies ----------------------------------------------------------------------------------

static bool validRect(const GfxRect& r, const GfxSurfaceData& d) {
  // Right and bottom are exclusive, and empty rectangles are refused. On a surface 64 pixels wide,
  // 0 to 64 passes, while 0 to 65 and 10 to 10 fail.
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         r.right <= static_cast<int32_t>(d.width) && r.bottom <= static_cast<int32_t>(d.height);
}

GfxResult GfxDevice::UpdateSurface(GfxSurface* src, const GfxRect* srcRect, GfxSurface* dst,
                                   const GfxPoint* dstPoint) {
  if (!src || !dst) return D3DERR_INVALIDCALL;
  const GfxSurfaceData& s = src->data();
  GfxSurfaceData& d = dst->data();
  // This copy goes one way, from system memory to the default pool, without converting formats.
  // The pools differ, so source and destination cannot be the same surface.
  if (s.format != d.format || s.pool != D3DPOOL_SYSTEMMEM || d.pool != D3DPOOL_DEFAULT)
    return D3DERR_INVALIDCALL;
  GfxRect sr = srcRect ? *srcRect
                       : GfxRect{0, 0, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)};
  GfxPoint p = dstPoint ? *dstPoint : GfxPoint{0, 0};
  // The copy never scales: the destination takes the source rectangle's size. A source of (8, 0)
  // to (24, 16) placed at (4, 4) covers (4, 4) to (20, 20).
  GfxRect dr = {p.x, p.y, p.x + sr.right - sr.left, p.y + sr.bottom - sr.top};
  // Both rectangles are checked before a byte moves, since the row copies below do no clipping of
  // their own.
  if (!validRect(sr, s) || !validRect(dr, d)) return D3DERR_INVALIDCALL;
  src->noteAccess();
  dst->noteAccess();
  int bpp = Gfx_BytesPerPixel(s.format);
  for (int32_t y = 0; y < sr.bottom - sr.top; y++)
    std::memmove(d.row(dr.top + y) + dr.left * bpp, s.row(sr.top + y) + sr.left * bpp,
                 static_cast<size_t>(sr.right - sr.left) * bpp);
  return D3D_OK;
}

GfxResult GfxDevice::StretchRect(GfxSurface* src, const GfxRect* srcRect, GfxSurface* dst,
                                 const GfxRect* dstRect, uint32_t filter) {
  if (!src || !dst || src == dst) return D3DERR_INVALIDCALL;
  if (src->data().pool == D3DPOOL_SYSTEMMEM || dst->data().pool == D3DPOOL_SYSTEMMEM)
    return D3DERR_INVALIDCALL;
  // A linear request is carried out with the box filter, and any other filter value with point
  // sampling.
  return Gfx_LoadSurfaceFromSurface(dst, dstRect, src, srcRect,
                                    filter == D3DTEXF_LINEAR ? D3DX_FILTER_BOX : D3DX_FILTER_POINT,
                                    0);
}

GfxResult GfxDevice::GetRenderTargetData(GfxSurface* renderTarget, GfxSurface* dst) {
  if (!renderTarget || !dst) return D3DERR_INVALIDCALL;
  const GfxSurfaceData& s = renderTarget->data();
  const GfxSurfaceData& d = dst->data();
  // Reading back neither scales nor converts, so size and format must match exactly and the
  // destination must be in system memory.
  if (s.width != d.width || s.height != d.height || s.format != d.format ||
      d.pool != D3DPOOL_SYSTEMMEM)
    return D3DERR_INVALIDCALL;
  return Gfx_LoadSurfaceFromSurface(dst, nullptr, renderTarget, nullptr, D3DX_FILTER_NONE, 0);
}

// ---- state -----------------------------------------------------------------------------------

GfxResult GfxDevice::SetRenderTarget(uint32_t index, GfxSurface* surface) {
  // Null is refused, which keeps the bound target non-null for the functions that use it
  // unchecked.
  if (index != 0 || !surface) return D3DERR_INVALIDCALL;
  const GfxSurfaceData& d = surface->data();
  if (!(d.usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  setRefT(&state_.renderTarget, surface);
  pipelineStale_ = true;
  // As in Direct3D 9, a new target resets the viewport to its full size, so a caller wanting a
  // smaller one must set it after this call.
  state_.viewport = {0, 0, d.width, d.height, 0.0f, 1.0f};
  return D3D_OK;
}

GfxResult GfxDevice::GetRenderTarget(uint32_t index, GfxSurface** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (index != 0 || !state_.renderTarget) return D3DERR_NOTAVAILABLE;
  state_.renderTarget->AddRef();
  *out = state_.renderTarget;
  return D3D_OK;
}

GfxResult GfxDevice::SetViewport(const D3DVIEWPORT9* vp) {
  if (!vp) return D3DERR_INVALIDCALL;
  const GfxSurfaceData& t = state_.renderTarget->data();
  // The viewport must have an area and fit the bound target: on a target 640 wide, X 600 with
  // width 40 passes and with width 41 fails. No stale mark is needed, because clears and draws
  // read the viewport directly.
  if (vp->Width == 0 || vp->Height == 0 || vp->X + vp->Width > t.width ||
      vp->Y + vp->Height > t.height)
    return D3DERR_INVALIDCALL;
  state_.viewport = *vp;
  return D3D_OK;
}

GfxResult GfxDevice::GetViewport(D3DVIEWPORT9* vp) {
  if (!vp) return D3DERR_INVALIDCALL;
  *vp = state_.viewport;
  return D3D_OK;
}

GfxResult GfxDevice::GetRenderState(D3DRENDERSTATETYPE st, uint32_t* value) {
  if (st >= GFX_RENDER_STATE_COUNT || !value) return D3DERR_INVALIDCALL;
  *value = state_.rs[st];
  return D3D_OK;
}

GfxResult GfxDevice::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                          uint32_t* value) {
  if (stage >= GFX_MAX_STAGES || !value) return D3DERR_INVALIDCALL;
  // The field lookup gives null for a state type this device does not hold.
  uint32_t* f = stageField(state_.stage[stage], type);
  if (!f) return D3DERR_INVALIDCALL;
  *value = *f;
  return D3D_OK;
}

// Shared by the setter and the getter, so both accept the same state types; null marks one that is
// not held.
static uint32_t* samplerField(GfxSamplerState& s, D3DSAMPLERSTATETYPE t) {
  switch (t) {
    case D3DSAMP_ADDRESSU: return &s.addressU;
    case D3DSAMP_ADDRESSV: return &s.addressV;
    case D3DSAMP_MAGFILTER: return &s.magFilter;
    case D3DSAMP_MINFILTER: return &s.minFilter;
    case D3DSAMP_MIPFILTER: return &s.mipFilter;
    default: return nullptr;
  }
}

GfxResult GfxDevice::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) {
  if (sampler >= GFX_MAX_STAGES) return D3DERR_INVALIDCALL;
  uint32_t* f = samplerField(state_.sampler[sampler], type);
  if (!f) return D3DERR_INVALIDCALL;
  // Addressing runs from wrap to clamp, and the test after it stops filters at linear. Other
  // values are refused here and do not reach the pipeline.
  if ((type == D3DSAMP_ADDRESSU || type == D3DSAMP_ADDRESSV) &&
      (value < D3DTADDRESS_WRAP || value > D3DTADDRESS_CLAMP))
    return D3DERR_INVALIDCALL;
  if (type != D3DSAMP_ADDRESSU && type != D3DSAMP_ADDRESSV && value > D3DTEXF_LINEAR)
    return D3DERR_INVALIDCALL;
  // Writing the value already held leaves the prepared pipeline in use.
  if (*f != value) pipelineStale_ = true;
  *f = value;
  return D3D_OK;
}

GfxResult GfxDevice::GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* value) {
  if (sampler >= GFX_MAX_STAGES || !value) return D3DERR_INVALIDCALL;
  uint32_t* f = samplerField(state_.sampler[sampler], type);
  if (!f) return D3DERR_INVALIDCALL;
  *value = *f;
  return D3D_OK;
}

GfxResult GfxDevice::SetTexture(uint32_t stage, GfxTexture* texture) {
  if (stage >= GFX_MAX_STAGES) return D3DERR_INVALIDCALL;
  // Textures have a lighter mark than other state. At the next draw the bound surfaces are
  // compared with the pipeline's key, so switching from one texture to another and back between
  // draws causes no rebuild.
  if (state_.texture[stage] != texture) texturesStale_ = true;
  setRefT(&state_.texture[stage], texture);
  return D3D_OK;
}

GfxResult GfxDevice::GetTexture(uint32_t stage, GfxTexture** out) {
  if (stage >= GFX_MAX_STAGES || !out) return D3DERR_INVALIDCALL;
  *out = state_.texture[stage];
  if (*out) (*out)->AddRef();
  return D3D_OK;
}

GfxResult GfxDevice::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DXMATRIX* m) {
  if (!m) return D3DERR_INVALIDCALL;
  D3DXMATRIX* to = type == D3DTS_WORLD ? &state_.world
                   : type == D3DTS_VIEW ? &state_.view
                   : type == D3DTS_PROJECTION ? &state_.projection
                                              : nullptr;
  if (!to) return D3DERR_INVALIDCALL;
  // Setting an identical matrix keeps the cached transform product. Transforms are not part of the
  // pipeline key, so only wvpStale_ is marked.
  if (std::memcmp(to, m, sizeof *m) != 0) {
    *to = *m;
    wvpStale_ = true;
  }
  return D3D_OK;
}

GfxResult GfxDevice::GetTransform(D3DTRANSFORMSTATETYPE type, D3DXMATRIX* m) {
  if (!m) return D3DERR_INVALIDCALL;
  switch (type) {
    case D3DTS_WORLD: *m = state_.world; return D3D_OK;
    case D3DTS_VIEW: *m = state_.view; return D3D_OK;
    case D3DTS_PROJECTION: *m = state_.projection; return D3D_OK;
    default: return D3DERR_INVALIDCALL;
  }
}

GfxResult GfxDevice::SetClipPlane(uint32_t index, const float* plane) {
  if (index != 0 || !plane) return D3DERR_INVALIDCALL;
  // The plane is copied and read at each draw, where it counts only if bit 0 of
  // D3DRS_CLIPPLANEENABLE is set. Fixed-function draws measure it in world space, programmable
  // ones in clip space.
  state_.clipPlane = {plane[0], plane[1], plane[2], plane[3]};
  return D3D_OK;
}

// An exact list rather than a test of flags: an untransformed position, an optional diffuse
// colour, and up to two coordinate sets. layoutOf relies on nothing else getting through, so a new
// format needs its offsets added there.
static bool validFVF(uint32_t fvf) {
  switch (fvf) {
    case D3DFVF_XYZ:
    case D3DFVF_XYZ | D3DFVF_DIFFUSE:
    case D3DFVF_XYZ | D3DFVF_TEX1:
    case D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1:
    case D3DFVF_XYZ | D3DFVF_TEX2:
    case D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2:
      return true;
    default:
      return false;
  }
}

GfxResult GfxDevice::SetFVF(uint32_t fvf) {
  if (!validFVF(fvf)) return D3DERR_INVALIDCALL;
  state_.fvf = fvf;
  // A vertex format and a declaration replace each other, so setting one clears the other.
  setRefT(&state_.decl, static_cast<GfxVertexDeclaration*>(nullptr));
  return D3D_OK;
}

GfxResult GfxDevice::GetFVF(uint32_t* fvf) {
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = state_.decl ? 0 : state_.fvf;
  return D3D_OK;
}

GfxResult GfxDevice::SetVertexDeclaration(GfxVertexDeclaration* decl) {
  setRefT(&state_.decl, decl);
  // Passing null removes the declaration but does not bring back an earlier format. A draw then
  // fails until SetFVF is called, because a format of zero is not valid.
  if (decl) state_.fvf = 0;
  return D3D_OK;
}

GfxResult GfxDevice::SetStreamSource(uint32_t stream, GfxVertexBuffer* vb, uint32_t offset,
                                     uint32_t stride) {
  if (stream != 0) return D3DERR_INVALIDCALL;
  // Null unbinds the buffer. Offset and stride are not checked against the buffer here;
  // DrawPrimitive and drawVertices do that when drawing.
  setRefT(&stream_, vb);
  streamOffset_ = offset;
  streamStride_ = stride;
  return D3D_OK;
}

// ---- drawing ---------------------------------------------------------------------------------

namespace {

// Byte offsets of each part within one vertex, with -1 for a part that is absent.
struct VertexLayout {
  int pos = -1, colour = -1, tex[2] = {-1, -1};
  uint32_t size = 0;  // bytes the layout reads from each vertex
};

bool layoutOf(const GfxDrawState& s, VertexLayout* l) {
  if (s.decl) {
    return false;  // filled by the caller from the declaration
  }
  if (!validFVF(s.fvf)) return false;
  uint32_t off = 0;
  // Parts follow each other in Direct3D's fixed order. Position, diffuse and one coordinate set
  // give position at 0, colour at 12, coordinates at 16 and a size of 24.
  l->pos = 0;
  off = 12;
  if (s.fvf & D3DFVF_DIFFUSE) {
    l->colour = static_cast<int>(off);
    off += 4;
  }
  int sets = (s.fvf & D3DFVF_TEX2) ? 2 : (s.fvf & D3DFVF_TEX1) ? 1 : 0;
  for (int i = 0; i < sets; i++) {
    l->tex[i] = static_cast<int>(off);
    off += 8;
  }
  l->size = off;
  return true;
}

// Vertices (or indices) the primitives consume: two triangles take 6 as a list but 4 as a strip or
// fan. An unknown type gives 0, which drawVertices refuses. DrawPrimitiveUP calls this before the
// primitive count is limited, but a count large enough to wrap the result is refused by
// drawVertices anyway.
uint32_t primitiveVertexCount(D3DPRIMITIVETYPE type, uint32_t count) {
  switch (type) {
    case D3DPT_LINELIST: return count * 2;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
    default: return 0;
  }
}

}  // namespace

// Everything of the draw state GfxPixel_Prepare reads, the surfaces by their data (which the
// pipeline points at) and the target's format: a draw whose key equals the last draw's reuses
// the pipeline prepared then. Zeroed first, so the padding compares too.
namespace {
// Compared byte by byte, so any further state that GfxPixel_Prepare comes to read must be added
// here; otherwise a draw would reuse a pipeline made for different state.
struct PipelineKey {
  const GfxSurfaceData* target;
  uint32_t targetFormat;
  uint32_t rs[8];
  GfxStageState stage[GFX_MAX_STAGES];
  GfxSamplerState sampler[GFX_MAX_STAGES];
  const GfxSurfaceData* texture[GFX_MAX_STAGES];
  GfxPixelShadeFn shade;
  float constants[GFX_SHADER_CONSTANTS];
};

// Only the top level counts. A missing texture and one without a level 0 look the same to the key.
const GfxSurfaceData* keyTexture(GfxTexture* tex) { return tex && tex->level(0) ? &tex->level(0)->data() : nullptr; }

void pipelineKeyOf(const GfxDrawState& s, PipelineKey* k) {
  std::memset(static_cast<void*>(k), 0, sizeof *k);
  k->target = s.renderTarget ? &s.renderTarget->data() : nullptr;
  k->targetFormat = s.renderTarget ? static_cast<uint32_t>(s.renderTarget->data().format) : 0;
  // The order here fixes only which slot of rs holds which state, but the length must match the
  // array in PipelineKey.
  static constexpr uint32_t kStates[8] = {D3DRS_TEXTUREFACTOR, D3DRS_ALPHATESTENABLE, D3DRS_ALPHAFUNC,
                                          D3DRS_ALPHAREF,      D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,
                                          D3DRS_DESTBLEND,     D3DRS_BLENDOP};
  for (int i = 0; i < 8; i++) k->rs[i] = s.rs[kStates[i]];
  for (uint32_t i = 0; i < GFX_MAX_STAGES; i++) {
    k->stage[i] = s.stage[i];
    k->sampler[i] = s.sampler[i];
    k->texture[i] = keyTexture(s.texture[i]);
  }
  k->shade = s.shader.shade;
  // Constants left over while no shade function is set stay out of the key, so they cannot force a
  // rebuild for fixed-function draws.
  if (k->shade) std::memcpy(k->constants, s.shader.constants, sizeof k->constants);
}
}  // namespace

// Holds two independent caches: the pipeline with the key it was prepared from, and the transform
// product. Moving an object between draws therefore renews the product without preparing the
// pipeline again.
struct GfxDevice::PipelineCache {
  PipelineKey key;
  GfxPixelPipeline pipe;
  bool valid = false;
  // The product of the transforms as the last fixed-function draw found them.
  D3DXMATRIX wvp;
  bool haveWvp = false;
};

// Common end of the draw calls. vertexCount is how many vertices may be read from the array, and
// each of them is transformed; indices is null when vertices are taken in order. The caller's
// memory must hold vertexCount times stride bytes and, with indices, as many entries as the
// primitives consume.
GfxResult GfxDevice::drawVertices(D3DPRIMITIVETYPE type, uint32_t primitiveCount,
                                  const uint8_t* vertices, uint32_t vertexCount, uint32_t stride,
                                  const uint16_t* indices) {
  // Drawing nothing succeeds before the other arguments are looked at, so a null vertex pointer is
  // fine here.
  if (primitiveCount == 0) return D3D_OK;
  if (!vertices || primitiveCount > 0xFFFFF) return D3DERR_INVALIDCALL;
  VertexLayout lay;
  if (state_.decl) {
    for (const D3DVERTEXELEMENT9& e : state_.decl->elements_) {
      if (e.Usage == D3DDECLUSAGE_POSITION) lay.pos = e.Offset;
      if (e.Usage == D3DDECLUSAGE_COLOR) lay.colour = e.Offset;
      if (e.Usage == D3DDECLUSAGE_TEXCOORD) lay.tex[e.UsageIndex] = e.Offset;
      // The layout's size is the furthest byte any element reaches. A FLOAT3 at 0, a colour at 12
      // and a FLOAT2 at 16 end at 12, 16 and 24, giving 24.
      uint32_t end = e.Offset + (e.Type == D3DDECLTYPE_FLOAT3 ? 12u : e.Type == D3DDECLTYPE_FLOAT2 ? 8u : 4u);
      lay.size = std::max(lay.size, end);
    }
    if (lay.pos < 0) return D3DERR_INVALIDCALL;
  } else if (!layoutOf(state_, &lay)) {
    return D3DERR_INVALIDCALL;
  }
  // With a stride at least this large, reading the last vertex stays inside vertexCount times
  // stride bytes.
  if (stride < lay.size) return D3DERR_INVALIDCALL;
  uint32_t used = primitiveVertexCount(type, primitiveCount);
  if (used == 0) return D3DERR_INVALIDCALL;
  // Indexed draws skip this test because several indices may name one vertex; each index is
  // checked as it is used instead.
  if (!indices && used > vertexCount) return D3DERR_INVALIDCALL;

  if (!pipeline_) pipeline_ = std::make_unique<PipelineCache>();
  // The key is looked at again only after a setter changed some state (to the same values
  // again, the pipeline stays).
  if (texturesStale_ && !pipelineStale_ && pipeline_->valid) {
    for (uint32_t i = 0; i < GFX_MAX_STAGES; i++)
      if (keyTexture(state_.texture[i]) != pipeline_->key.texture[i]) pipelineStale_ = true;
  }
  texturesStale_ = false;
  if (pipelineStale_ || !pipeline_->valid) {
    PipelineKey key;
    pipelineKeyOf(state_, &key);
    // A stale mark only says that a setter changed something. If the state has since returned to
    // what the key holds, the pipeline is kept.
    if (!pipeline_->valid || std::memcmp(&key, &pipeline_->key, sizeof key) != 0) {
      pipeline_->valid = GfxPixel_Prepare(&pipeline_->pipe, state_);
      // The key is stored even when preparing fails. As valid is then false, the next draw tries
      // again rather than trusting the match.
      pipeline_->key = key;
    }
    pipelineStale_ = false;
  }
  if (!pipeline_->valid) return D3DERR_INVALIDCALL;
  const GfxPixelPipeline& pipe = pipeline_->pipe;
  // Ties GfxPixel_endDraw to leaving the function, so each return below, errors included, ends
  // what GfxPixel_beginDraw started.
  struct DrawBracket {
    explicit DrawBracket(const GfxPixelPipeline& p) { GfxPixel_beginDraw(p); }
    ~DrawBracket() { GfxPixel_endDraw(); }
  } bracket(pipe);

  // A programmable pass brings its own transform; its user clip plane, as Direct3D 9 defines it
  // for vertex shaders, is in clip space.
  bool programmable = state_.shader.shade != nullptr;
  D3DXMATRIX wv, wvp;
  if (programmable) {
    // The cached product and its stale mark are left alone here, ready for the next fixed-function
    // draw.
    wvp = state_.shader.wvp;
  } else if (pipeline_->haveWvp && !wvpStale_) {
    wvp = pipeline_->wvp;
  } else {
    // Direct3D multiplies row vectors from the left, so the order is world, then view, then
    // projection.
    D3DXMatrixMultiply(&wv, &state_.world, &state_.view);
    D3DXMatrixMultiply(&wvp, &wv, &state_.projection);
    pipeline_->wvp = wvp;
    pipeline_->haveWvp = true;
    wvpStale_ = false;
  }
  bool clipPlane = (state_.rs[D3DRS_CLIPPLANEENABLE] & 1) != 0;

  // Transform every vertex once; small draws (quads, glyphs) keep them on the stack.
  constexpr uint32_t kStackVertices = 64;
  GfxClipVertex stackVertices[kStackVertices];
  std::vector<GfxClipVertex> heapVertices;
  GfxClipVertex* cv = stackVertices;
  if (vertexCount > kStackVertices) {
    heapVertices.resize(vertexCount);
    cv = heapVertices.data();
  }
  // Stays true while every vertex in the array has the first one's colour, whether or not an index
  // uses it. Vertices without a colour are all white and so count as constant.
  bool constColour = true;
  uint32_t firstColour = 0;
  for (uint32_t i = 0; i < vertexCount; i++) {
    const uint8_t* v = vertices + static_cast<size_t>(i) * stride;
    float p[3];
    // Copied rather than read through a float pointer, because offset and stride need not keep the
    // data aligned.
    std::memcpy(p, v + lay.pos, 12);
    GfxClipVertex& o = cv[i];
    D3DXVECTOR3 in = {p[0], p[1], p[2]};
    D3DXVECTOR4 out;
    D3DXVec3Transform(&out, &in, &wvp);
    o.pos[0] = out.x;
    o.pos[1] = out.y;
    o.pos[2] = out.z;
    o.pos[3] = out.w;
    o.dist = 0;
    if (clipPlane) {
      D3DXVECTOR4 w = out;
      if (!programmable) D3DXVec3Transform(&w, &in, &state_.world);
      const D3DXPLANE& pl = state_.clipPlane;
      // The plane equation applied to the point. The plane (0, 1, 0, -2) and a point at height 5
      // with w of 1 give 3.
      o.dist = pl.a * w.x + pl.b * w.y + pl.c * w.z + pl.d * w.w;
    }
    uint32_t c = 0xFFFFFFFF;
    if (lay.colour >= 0) std::memcpy(&c, v + lay.colour, 4);
    if (i == 0) firstColour = c;
    if (c != firstColour) constColour = false;
    // Channels are stored blue, green, red, alpha, as floats from 0 to 255: the colour 0x80FF4020
    // becomes 32, 64, 255, 128.
    o.col[0] = static_cast<float>(c & 255);
    o.col[1] = static_cast<float>((c >> 8) & 255);
    o.col[2] = static_cast<float>((c >> 16) & 255);
    o.col[3] = static_cast<float>(c >> 24);
    for (int k = 0; k < 2; k++) {
      if (lay.tex[k] >= 0) {
        std::memcpy(o.tex[k], v + lay.tex[k], 8);
      } else {
        o.tex[k][0] = o.tex[k][1] = 0.0f;
      }
    }
  }

  GfxRasterContext ctx;
  ctx.pipe = &pipe;
  const GfxSurfaceData& t = state_.renderTarget->data();
  const D3DVIEWPORT9& vp = state_.viewport;
  ctx.scissor = {static_cast<int32_t>(vp.X), static_cast<int32_t>(vp.Y),
                 static_cast<int32_t>(std::min(vp.X + vp.Width, t.width)),
                 static_cast<int32_t>(std::min(vp.Y + vp.Height, t.height))};
  // Also counts this draw when it goes to the back buffer.
  clipToFrame(&ctx.scissor);
  // The viewport is passed on whole, not cut to the scissor, so a frame clip hides pixels without
  // moving or scaling the picture.
  ctx.vpX = vp.X;
  ctx.vpY = vp.Y;
  ctx.vpW = vp.Width;
  ctx.vpH = vp.Height;
  ctx.cullCCW = state_.rs[D3DRS_CULLMODE] == D3DCULL_CCW;
  ctx.clipPlane = clipPlane;
  ctx.constColour = constColour;

  // Turns a position in the primitive sequence into a transformed vertex, through the index array
  // if there is one. An index beyond the vertices gives null, and the draw returns
  // D3DERR_INVALIDCALL when it reaches that primitive.
  auto at = [&](uint32_t i) -> const GfxClipVertex* {
    uint32_t k = indices ? indices[i] : i;
    return k < vertexCount ? &cv[k] : nullptr;
  };
  // Declared after the bracket and the context, so it is destroyed before both: its clean-up still
  // finds the context alive and GfxPixel_endDraw not yet called.
  GfxTriangleBatch batch(ctx);
  // A quad as a fan (sprites, glyphs): drawn as a rectangle where it is one.
  if (type == D3DPT_TRIANGLEFAN && primitiveCount == 2 && at(0) && at(1) && at(2) && at(3) &&
      batch.addRectangle(*at(0), *at(1), *at(2), *at(3)))
    return D3D_OK;
  for (uint32_t p = 0; p < primitiveCount; p++) {
    // Two triangles of a list making a quad (glyphs and their outline copies, nine-patches):
    // drawn as a rectangle where they are one.
    if (type == D3DPT_TRIANGLELIST && p + 1 < primitiveCount) {
      const GfxClipVertex* const first[3] = {at(3 * p), at(3 * p + 1), at(3 * p + 2)};
      const GfxClipVertex* const second[3] = {at(3 * p + 3), at(3 * p + 4), at(3 * p + 5)};
      // If a vertex is missing or the pair is not a rectangle, the first triangle takes the
      // ordinary path below and the second is looked at again as the start of the next pair.
      if (first[0] && first[1] && first[2] && second[0] && second[1] && second[2] &&
          batch.addRectangle(first, second)) {
        // Steps over the second triangle of the pair; the loop's own increment steps over the
        // first.
        p++;
        continue;
      }
    }
    const GfxClipVertex *a, *b, *c = nullptr;
    switch (type) {
      case D3DPT_LINELIST: a = at(2 * p); b = at(2 * p + 1); break;
      case D3DPT_LINESTRIP: a = at(p); b = at(p + 1); break;
      case D3DPT_TRIANGLELIST: a = at(3 * p); b = at(3 * p + 1); c = at(3 * p + 2); break;
      case D3DPT_TRIANGLESTRIP:
        // Odd triangles swap two vertices so every triangle keeps the strip's winding.
        if (p & 1) {
          // Triangle 1 of a strip takes vertices 2, 1, 3 where triangle 0 takes 0, 1, 2.
          a = at(p + 1); b = at(p); c = at(p + 2);
        } else {
          a = at(p); b = at(p + 1); c = at(p + 2);
        }
        break;
      // Only a fan can get here, since unknown types were refused by their vertex count. Its
      // triangles share vertex 0: triangle 1 takes 0, 2, 3.
      default: a = at(0); b = at(p + 1); c = at(p + 2); break;
    }
    if (!a || !b) return D3DERR_INVALIDCALL;
    if (type == D3DPT_LINELIST || type == D3DPT_LINESTRIP) {
      // Lines go straight to the rasterizer, while triangles go through the batch.
      GfxRaster_Line(ctx, *a, *b);
    } else {
      if (!c) return D3DERR_INVALIDCALL;
      batch.add(*a, *b, *c);
    }
  }
  return D3D_OK;
}

GfxResult GfxDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount,
                                     const void* vertices, uint32_t stride) {
  // No vertex count is passed in, so the caller's array is taken to hold exactly what the
  // primitives need.
  uint32_t n = primitiveVertexCount(type, primitiveCount);
  return drawVertices(type, primitiveCount, static_cast<const uint8_t*>(vertices), n, stride,
                      nullptr);
}

GfxResult GfxDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minIndex,
                                            uint32_t vertexCount, uint32_t primitiveCount,
                                            const void* indices, D3DFORMAT indexFormat,
                                            const void* vertices, uint32_t stride) {
  // Only 16-bit indices are supported; drawVertices reads them as uint16_t.
  if (indexFormat != D3DFMT_INDEX16 || !indices) return D3DERR_INVALIDCALL;
  // Indices count from the start of the array, not from minIndex, so the vertices before minIndex
  // are included. With minIndex 4 and 4 vertices, indices 0 to 7 are accepted.
  return drawVertices(type, primitiveCount, static_cast<const uint8_t*>(vertices),
                      minIndex + vertexCount, stride, static_cast<const uint16_t*>(indices));
}

GfxResult GfxDevice::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex,
                                   uint32_t primitiveCount) {
  if (!stream_ || streamStride_ == 0) return D3DERR_INVALIDCALL;
  // Worked out in 64 bits so that a large start vertex cannot wrap round and pass the size test
  // below.
  uint64_t start = streamOffset_ + static_cast<uint64_t>(startVertex) * streamStride_;
  if (start > stream_->size()) return D3DERR_INVALIDCALL;
  // Whole vertices left after the start: a 1000-byte buffer read from byte 100 with a stride of 24
  // has 37. Starting exactly at the end leaves none, and drawVertices refuses a draw that needs
  // more than are left.
  uint32_t avail = static_cast<uint32_t>((stream_->size() - start) / streamStride_);
  return drawVertices(type, primitiveCount, stream_->bytes() + start, avail, streamStride_, nullptr);
}
