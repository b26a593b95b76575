// The software 3D device: our stand-in for the Direct3D 9 device, its surfaces, textures and
// vertex buffers, with the interface the renderer calls (method names of Direct3D 9, so the
// drawing code reads as it was written). Everything is drawn by the CPU into 32-bit render
// targets; see gfx_raster.cpp for the rasterisation rules (pixel centres at integer
// coordinates, top-left fill rule, so a source rectangle taken half a texel in maps texels
// 1:1) and gfx_pixel.cpp for the texture stages and blending (8-bit results).
//
// Objects are reference counted (AddRef/Release, the last Release frees). A surface that is a
// level of a texture shares the texture's count. Creation, locking and filling of resources are
// safe from any thread (the resource loaders create and fill textures while the main thread
// draws); state changes, drawing, present and reset belong to one thread.
//
// The device never loses itself. Reset recreates the back buffer with the new parameters.
// Present hands the back buffer to a present target (the window layer); without one the
// presented frame is kept so tests can read it.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gfx/gfx_math.h"
#include "platform/gfx/gfx_types.h"

class GfxDevice;
class GfxTexture;

class GfxUnknown {
public:
  virtual ~GfxUnknown() = default;
  virtual uint32_t AddRef();
  virtual uint32_t Release();  // returns the remaining count

protected:
  std::atomic<uint32_t> refs_{1};
};

// Pixel storage of one surface (a texture level, an offscreen plain surface, the back buffer).
struct GfxSurfaceData {
  uint32_t width = 0, height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  uint32_t usage = 0;
  int32_t pitch = 0;           // bytes per row (a multiple of 16)
  std::vector<uint8_t> bytes;  // pitch x height
  uint8_t* row(uint32_t y) { return bytes.data() + static_cast<size_t>(y) * pitch; }
  const uint8_t* row(uint32_t y) const { return bytes.data() + static_cast<size_t>(y) * pitch; }
};

class GfxSurface : public GfxUnknown {
public:
  uint32_t AddRef() override;
  uint32_t Release() override;
  GfxResult GetDesc(D3DSURFACE_DESC* desc);
  // Locks the rectangle (null: the whole surface). Flags: D3DLOCK_READONLY, D3DLOCK_DISCARD.
  GfxResult LockRect(D3DLOCKED_RECT* locked, const GfxRect* rect, uint32_t flags);
  GfxResult UnlockRect();

  // Not part of the device's interface: the storage, for the device's own copies and draws.
  GfxSurfaceData& data() { return data_; }
  GfxTexture* container() { return container_; }
  // Locks and copies that read or wrote the pixels so far (the device's own draws and clears
  // not counted): the frame pass learns from it whether the back buffer was read while only a
  // part of it was drawn, or written behind its back between two frames.
  uint32_t accessCount() const { return accesses_.load(std::memory_order_relaxed); }
  void noteAccess() { accesses_.fetch_add(1, std::memory_order_relaxed); }
  // Different for every surface the process makes (an address may be used again).
  uint64_t serial() const { return serial_; }

private:
  friend class GfxTexture;
  friend class GfxDevice;
  friend GfxResult Gfx_CreateSurface(uint32_t, uint32_t, D3DFORMAT, D3DPOOL, uint32_t,
                                     GfxTexture*, GfxSurface**);
  GfxSurface() = default;
  GfxSurfaceData data_;
  GfxTexture* container_ = nullptr;  // the texture this is a level of, or null
  std::atomic<bool> locked_{false};
  std::atomic<uint32_t> accesses_{0};
  uint64_t serial_ = nextSerial();
  static uint64_t nextSerial();
};

class GfxTexture : public GfxUnknown {
public:
  ~GfxTexture() override;
  uint32_t GetLevelCount() { return static_cast<uint32_t>(levels_.size()); }
  GfxResult GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc);
  GfxResult GetSurfaceLevel(uint32_t level, GfxSurface** surface);  // adds a reference
  GfxResult LockRect(uint32_t level, D3DLOCKED_RECT* locked, const GfxRect* rect, uint32_t flags);
  GfxResult UnlockRect(uint32_t level);

  GfxSurface* level(uint32_t i) { return i < levels_.size() ? levels_[i] : nullptr; }

private:
  friend class GfxDevice;
  GfxTexture() = default;
  std::vector<GfxSurface*> levels_;
};

class GfxVertexBuffer : public GfxUnknown {
public:
  GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
  GfxResult Unlock();
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  const uint8_t* bytes() const { return bytes_.data(); }

private:
  friend class GfxDevice;
  GfxVertexBuffer() = default;
  std::vector<uint8_t> bytes_;
  uint32_t fvf_ = 0;
};

class GfxVertexDeclaration : public GfxUnknown {
private:
  friend class GfxDevice;
  GfxVertexDeclaration() = default;
  std::vector<D3DVERTEXELEMENT9> elements_;
};

// Where presented frames go. The window layer fills one in; pixels are X8R8G8B8 rows top-down.
// `presentRects`, when given, shows only the rectangles of the frame that changed since the last
// present (the rest of the window keeps what it shows); false sends the whole frame instead.
struct GfxPresentTarget {
  void* context = nullptr;
  bool (*present)(void* context, const uint32_t* pixels, uint32_t width, uint32_t height,
                  int32_t pitchBytes) = nullptr;
  bool (*presentRects)(void* context, const uint32_t* pixels, uint32_t width, uint32_t height,
                       int32_t pitchBytes, const GfxRect* rects, uint32_t count) = nullptr;
};

// The dirty region Present takes as its last argument: the rectangles of the back buffer that
// changed since the last present (count 0 or null rects: the whole back buffer).
struct GfxDirtyRegion {
  uint32_t count = 0;
  const GfxRect* rects = nullptr;
};

// Texture-stage and sampler state (three stages, three samplers).
inline constexpr uint32_t GFX_MAX_STAGES = 3;
struct GfxStageState {
  uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2, texCoordIndex;
  uint32_t colorArg0, alphaArg0;  // read by D3DTOP_LERP only
};
struct GfxSamplerState {
  uint32_t addressU, addressV, magFilter, minFilter, mipFilter;
};

// A programmable pass, set by an effect (gfx_effect.h) between its BeginPass and End: positions
// go to clip space through its matrix instead of the world, view and projection transforms, and
// its pixel function replaces the texture stages (alpha test and blending still follow). The
// function reads the textures bound to the device's stages through the samplers' states, and
// the pass's constants.
struct GfxPixelPipeline;
struct GfxSpan;
struct GfxRectSpans;
using GfxPixelShadeFn = void (*)(const GfxPixelPipeline& pipe, const GfxSpan& span, uint32_t* out);
// The same function over a whole axis-aligned rectangle (gfx_pixel.h), where it has one: it
// writes what the pixel function over the rasteriser's spans would, or returns false having
// written nothing.
using GfxPixelRectFn = bool (*)(const GfxPixelPipeline& pipe, const GfxRectSpans& rect);
inline constexpr int GFX_SHADER_CONSTANTS = 32;
struct GfxShaderState {
  GfxPixelShadeFn shade = nullptr;  // null: the fixed-function stages
  GfxPixelRectFn shadeRect = nullptr;
  D3DXMATRIX wvp;                   // object space to clip space
  float constants[GFX_SHADER_CONSTANTS] = {};
};

// Everything a draw reads; kept in one record so the rasteriser takes it whole.
struct GfxDrawState {
  uint32_t rs[GFX_RENDER_STATE_COUNT] = {};
  GfxStageState stage[GFX_MAX_STAGES] = {};
  GfxSamplerState sampler[GFX_MAX_STAGES] = {};
  GfxTexture* texture[GFX_MAX_STAGES] = {};
  D3DXMATRIX world, view, projection;
  D3DXPLANE clipPlane = {0, 0, 0, 0};
  D3DVIEWPORT9 viewport = {};
  GfxSurface* renderTarget = nullptr;
  uint32_t fvf = 0;
  GfxVertexDeclaration* decl = nullptr;
  GfxShaderState shader;
};

class GfxDevice : public GfxUnknown {
public:
  ~GfxDevice() override;

  // Frame.
  GfxResult TestCooperativeLevel();
  GfxResult Reset(D3DPRESENT_PARAMETERS* params);
  GfxResult BeginScene();
  GfxResult EndScene();
  // The first three arguments must be null; `dirty`, a GfxDirtyRegion or null, names the
  // rectangles that changed (null: the whole back buffer to the device's present target).
  GfxResult Present(const GfxRect* src, const GfxRect* dst, void* window, const void* dirty);
  GfxResult Clear(uint32_t count, const GfxRect* rects, uint32_t flags, D3DCOLOR color, float z,
                  uint32_t stencil);
  GfxResult GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, GfxSurface** out);
  GfxResult GetDeviceCaps(D3DCAPS9* caps);
  GfxResult GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params);
  GfxResult GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode);

  // Resources.
  GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          D3DFORMAT format, D3DPOOL pool, GfxTexture** out, void* shared);
  GfxResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                        D3DPOOL pool, GfxSurface** out, void* shared);
  GfxResult CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                               uint32_t multiSample, uint32_t quality, int32_t lockable,
                               GfxSurface** out, void* shared);
  GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                               GfxVertexBuffer** out, void* shared);
  GfxResult CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    GfxVertexDeclaration** out);

  // Copies. UpdateSurface: system memory to default pool, same format, no scaling.
  GfxResult UpdateSurface(GfxSurface* src, const GfxRect* srcRect, GfxSurface* dst,
                          const GfxPoint* dstPoint);
  // StretchRect: point filter (D3DTEXF_NONE / D3DTEXF_POINT) or bilinear (D3DTEXF_LINEAR).
  GfxResult StretchRect(GfxSurface* src, const GfxRect* srcRect, GfxSurface* dst,
                        const GfxRect* dstRect, uint32_t filter);
  GfxResult GetRenderTargetData(GfxSurface* renderTarget, GfxSurface* dst);

  // State.
  GfxResult SetRenderTarget(uint32_t index, GfxSurface* surface);  // resets the viewport
  GfxResult GetRenderTarget(uint32_t index, GfxSurface** out);     // adds a reference
  GfxResult SetViewport(const D3DVIEWPORT9* vp);
  GfxResult GetViewport(D3DVIEWPORT9* vp);
  // The two setters every draw calls several times are inline.
  GfxResult SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    if (state >= GFX_RENDER_STATE_COUNT) return D3DERR_INVALIDCALL;
    if (state_.rs[state] != value) pipelineStale_ = true;
    state_.rs[state] = value;
    return D3D_OK;
  }
  GfxResult GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value);
  GfxResult SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    uint32_t* f = stage < GFX_MAX_STAGES ? stageField(state_.stage[stage], type) : nullptr;
    if (!f) return D3DERR_INVALIDCALL;
    if (*f != value) pipelineStale_ = true;
    *f = value;
    return D3D_OK;
  }
  GfxResult GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value);
  GfxResult SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value);
  GfxResult GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* value);
  GfxResult SetTexture(uint32_t stage, GfxTexture* texture);
  GfxResult GetTexture(uint32_t stage, GfxTexture** out);  // adds a reference
  GfxResult SetTransform(D3DTRANSFORMSTATETYPE type, const D3DXMATRIX* m);
  GfxResult GetTransform(D3DTRANSFORMSTATETYPE type, D3DXMATRIX* m);
  GfxResult SetClipPlane(uint32_t index, const float* plane);  // world space, a x + b y + c z + d >= 0 kept
  GfxResult SetFVF(uint32_t fvf);
  GfxResult GetFVF(uint32_t* fvf);
  GfxResult SetVertexDeclaration(GfxVertexDeclaration* decl);
  GfxResult SetStreamSource(uint32_t stream, GfxVertexBuffer* vb, uint32_t offset, uint32_t stride);

  // Drawing.
  GfxResult DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride);
  GfxResult DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                   uint32_t primitiveCount, const void* indices,
                                   D3DFORMAT indexFormat, const void* vertices, uint32_t stride);
  GfxResult DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount);

  // Our own: the programmable pass of an effect (copied; null returns to the fixed-function
  // pipeline). Effects call it; nothing else should.
  void SetShaderPass(const GfxShaderState* pass);
  // Our own: where Present sends frames (null: keep them for tests), and the kept frame.
  void SetPresentTarget(const GfxPresentTarget* target);
  // Copies the last frame presented without a target; false when none was presented.
  bool GetLastPresentedFrame(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height);
  uint32_t presentCount() const { return presentCount_; }
  const GfxDrawState& drawState() const { return state_; }
  // Our own: the frame clip. While set, draws and clears into the back buffer touch only this
  // rectangle (other render targets are not clipped by it); null lifts it. The frame pass sets
  // it to draw the part of the frame that changed over the last frame, which the back buffer
  // still holds.
  void SetFrameClip(const GfxRect* rect);
  // Draws and clears into the back buffer so far, and its locks and copies (accessCount).
  uint32_t backBufferDraws() const { return backBufferDraws_; }
  uint32_t backBufferAccesses() const { return backBuffer_ ? backBuffer_->accessCount() : 0; }
  bool renderingToBackBuffer() const { return state_.renderTarget == backBuffer_; }

private:
  friend class GfxDirect3D;
  GfxDevice() = default;
  GfxResult createBackBuffer(const D3DPRESENT_PARAMETERS& params);
  void resetStates();
  static uint32_t* stageField(GfxStageState& s, D3DTEXTURESTAGESTATETYPE t) {
    switch (t) {
      case D3DTSS_COLOROP: return &s.colorOp;
      case D3DTSS_COLORARG1: return &s.colorArg1;
      case D3DTSS_COLORARG2: return &s.colorArg2;
      case D3DTSS_ALPHAOP: return &s.alphaOp;
      case D3DTSS_ALPHAARG1: return &s.alphaArg1;
      case D3DTSS_ALPHAARG2: return &s.alphaArg2;
      case D3DTSS_TEXCOORDINDEX: return &s.texCoordIndex;
      case D3DTSS_COLORARG0: return &s.colorArg0;
      case D3DTSS_ALPHAARG0: return &s.alphaArg0;
      default: return nullptr;
    }
  }
  void clipToFrame(GfxRect* area);
  GfxResult drawVertices(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const uint8_t* vertices,
                         uint32_t vertexCount, uint32_t stride, const uint16_t* indices);

  GfxDrawState state_;
  // The pipeline the last draw prepared and what of the state it was prepared from.
  struct PipelineCache;
  std::unique_ptr<PipelineCache> pipeline_;
  bool pipelineStale_ = true;  // a state the pipeline is prepared from may have changed since
  // A texture was set since the last draw: the pipeline stays where the stages still hold the
  // textures it was prepared with (a draw that binds its texture and lets it go again).
  bool texturesStale_ = true;
  bool wvpStale_ = true;       // a transform changed since their product was made
  D3DPRESENT_PARAMETERS params_ = {};
  D3DDEVICE_CREATION_PARAMETERS creation_ = {};
  GfxSurface* backBuffer_ = nullptr;
  bool inScene_ = false;
  GfxVertexBuffer* stream_ = nullptr;
  uint32_t streamOffset_ = 0, streamStride_ = 0;
  GfxPresentTarget presentTarget_;
  std::mutex frameLock_;                 // guards the kept frame
  std::vector<uint32_t> lastFrame_;
  uint32_t lastWidth_ = 0, lastHeight_ = 0;
  uint32_t presentCount_ = 0;
  bool frameClipped_ = false;
  GfxRect frameClip_ = {};
  uint32_t backBufferDraws_ = 0;
};

// The Direct3D object: adapter queries and device creation.
class GfxDirect3D : public GfxUnknown {
public:
  GfxResult GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode);
  GfxResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* id);
  GfxResult CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                              uint32_t usage, D3DRESOURCETYPE rtype, D3DFORMAT format);
  GfxResult GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps);
  GfxResult CreateDevice(uint32_t adapter, D3DDEVTYPE type, void* focusWindow, uint32_t flags,
                         D3DPRESENT_PARAMETERS* params, GfxDevice** out);

private:
  friend GfxDirect3D* Direct3DCreate9(uint32_t);
  friend class GfxDevice;
  GfxDirect3D() = default;
};

// Null unless sdkVersion is D3D_SDK_VERSION.
GfxDirect3D* Direct3DCreate9(uint32_t sdkVersion);

// The surface loader: copies srcRect of src into dstRect of dst, converting formats; with
// D3DX_FILTER_NONE or POINT a size change samples the nearest pixel, with BOX (and LINEAR) the
// source is averaged over each destination pixel's area. Null rectangles mean whole surfaces.
GfxResult Gfx_LoadSurfaceFromSurface(GfxSurface* dst, const GfxRect* dstRect, GfxSurface* src,
                                     const GfxRect* srcRect, uint32_t filter, D3DCOLOR colorKey);

// Pixel conversion between the device's formats and 0xAARRGGBB (5- and 4-bit channels widened
// by repeating their top bits; formats without alpha read as opaque).
uint32_t Gfx_ReadPixel(const uint8_t* p, D3DFORMAT format);
void Gfx_WritePixel(uint8_t* p, D3DFORMAT format, uint32_t argb);

// The names the renderer's code uses for these types.
using IDirect3D9 = GfxDirect3D;
using IDirect3DDevice9 = GfxDevice;
using IDirect3DTexture9 = GfxTexture;
using IDirect3DSurface9 = GfxSurface;
using IDirect3DVertexBuffer9 = GfxVertexBuffer;
using IDirect3DVertexDeclaration9 = GfxVertexDeclaration;
