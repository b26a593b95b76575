// Surfaces, textures, vertex buffers and declarations of the software device; pixel
// conversion; the surface loader.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/gfx/gfx_device.h"

// ---- reference counting ---------------------------------------------------------------------

uint32_t GfxUnknown::AddRef() { return ++refs_; }

// The count left is kept in a local because the object, and refs_ with it, is gone once the delete
// has run.
uint32_t GfxUnknown::Release() {
  uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

// A level shares its texture's count; a free-standing surface counts for itself.
uint32_t GfxSurface::AddRef() { return container_ ? container_->AddRef() : GfxUnknown::AddRef(); }
// Dropping a level's reference can take the texture's count to zero, and then the texture's
// destructor deletes this level along with the others.
uint32_t GfxSurface::Release() {
  return container_ ? container_->Release() : GfxUnknown::Release();
}

// ---- pixels ------------------------------------------------------------------------------------

uint32_t Gfx_ReadPixel(const uint8_t* p, D3DFORMAT format) {
  // Widens the formats handled here to 8-bit a, r, g, b packed as in A8R8G8B8. Formats without
  // alpha read as opaque, and an unhandled format reads as 0.
  switch (format) {
    case D3DFMT_A8R8G8B8: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case D3DFMT_X8R8G8B8: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v | 0xFF000000u;
    }
    case D3DFMT_R5G6B5: {
      // The 16-bit formats are put together from two bytes, low byte first, so p needs no
      // alignment.
      uint32_t v = p[0] | p[1] << 8;
      uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
      // The top bits are repeated in the low ones so that the range ends stay exact: 5-bit 31
      // gives 248 | 7 = 255, 16 gives 128 | 4 = 132, and 0 stays 0.
      return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
    }
    case D3DFMT_A4R4G4B4: {
      uint32_t v = p[0] | p[1] << 8;
      uint32_t a = (v >> 12) & 15, r = (v >> 8) & 15, g = (v >> 4) & 15, b = v & 15;
      // Times 17 repeats the four bits in both halves of the byte: 8 gives 136 (0x88) and 15 gives
      // 255.
      return (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
    }
    case D3DFMT_L8:
      return 0xFF000000u | p[0] * 0x010101u;
    default:
      return 0;
  }
}

// The inverse of Gfx_ReadPixel. Narrow channels are cut, not rounded, which returns exactly the
// bits the read expanded: 5-bit 16 reads as 132, and 132 >> 3 is 16 again.
void Gfx_WritePixel(uint8_t* p, D3DFORMAT format, uint32_t c) {
  uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  switch (format) {
    case D3DFMT_A8R8G8B8:
      std::memcpy(p, &c, 4);
      break;
    case D3DFMT_X8R8G8B8: {
      uint32_t v = c | 0xFF000000u;
      std::memcpy(p, &v, 4);
      break;
    }
    case D3DFMT_R5G6B5: {
      uint32_t v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    case D3DFMT_A4R4G4B4: {
      uint32_t v = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    case D3DFMT_L8:  // Rec. 601 luma
      // The weights add up to 256, so a grey keeps its value: white gives (255 * 256 + 128) >> 8 =
      // 255, while pure red gives 77.
      p[0] = static_cast<uint8_t>((r * 77 + g * 150 + b * 29 + 128) >> 8);
      break;
    default:
      break;
  }
}

// ---- surfaces ----------------------------------------------------------------------------------

static constexpr uint32_t kMaxSide = 16384;

// Makes a zero-filled surface. With a container it becomes a level whose AddRef and Release go to
// that texture; with null it counts for itself. Once out is known to be valid, a failure leaves
// *out null.
GfxResult Gfx_CreateSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                            uint32_t usage, GfxTexture* container, GfxSurface** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The side limit also keeps the pitch arithmetic below within 32 bits: 16384 pixels of 4 bytes
  // make 65536.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
      !Gfx_IsTextureFormat(format))
    return D3DERR_INVALIDCALL;
  GfxSurface* s = new (std::nothrow) GfxSurface();
  if (!s) return E_GFX_OUTOFMEMORY;
  GfxSurfaceData& d = s->data_;
  d.width = width;
  d.height = height;
  d.format = format;
  d.pool = pool;
  d.usage = usage;
  // Rows are padded to a multiple of 16 bytes: 5 pixels of 4 bytes take 20, and (20 + 15) & ~15
  // gives 32. Code that walks the rows must step by the pitch, not by width times pixel size.
  d.pitch = static_cast<int32_t>((width * Gfx_BytesPerPixel(format) + 15) & ~15u);
  try {
    d.bytes.assign(static_cast<size_t>(d.pitch) * height, 0);
  } catch (const std::bad_alloc&) {
    delete s;
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  s->container_ = container;
  *out = s;
  return D3D_OK;
}

// The two zeros are the multisample type and quality, so a surface reports no multisampling.
GfxResult GfxSurface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {data_.format, D3DRTYPE_SURFACE, data_.usage, data_.pool, 0, 0, data_.width,
           data_.height};
  return D3D_OK;
}

// The counter is shared by all surfaces and starts at 1. Relaxed order is enough because the
// atomic add alone makes the numbers distinct; no other memory is published through it.
uint64_t GfxSurface::nextSerial() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

GfxResult GfxSurface::LockRect(D3DLOCKED_RECT* locked, const GfxRect* rect, uint32_t) {
  if (!locked) return D3DERR_INVALIDCALL;
  GfxRect r = rect ? *rect
                   : GfxRect{0, 0, static_cast<int32_t>(data_.width),
                             static_cast<int32_t>(data_.height)};
  // Right and bottom are exclusive, and an empty or inverted rectangle is refused. This comes
  // before the lock is taken, so a refused call does not leave the surface locked.
  if (r.left < 0 || r.top < 0 || r.right > static_cast<int32_t>(data_.width) ||
      r.bottom > static_cast<int32_t>(data_.height) || r.left >= r.right || r.top >= r.bottom)
    return D3DERR_INVALIDCALL;
  bool expected = false;
  // Test and set in one atomic step: of two threads locking at once, one gets the surface and the
  // other gets an error. A second lock fails even when its rectangle does not overlap the first.
  if (!locked_.compare_exchange_strong(expected, true)) return D3DERR_INVALIDCALL;
  noteAccess();
  locked->Pitch = data_.pitch;
  // pBits points at the rectangle's own top left pixel while Pitch still spans a whole surface
  // row. A 4-byte format locked at left 3, top 2 starts 12 bytes into row 2.
  locked->pBits = data_.row(static_cast<uint32_t>(r.top)) + r.left * Gfx_BytesPerPixel(data_.format);
  return D3D_OK;
}

GfxResult GfxSurface::UnlockRect() {
  bool expected = true;
  // Succeeds only when the flag was set, so an unlock without a matching lock reports an error.
  return locked_.compare_exchange_strong(expected, false) ? D3D_OK : D3DERR_INVALIDCALL;
}

// ---- textures ----------------------------------------------------------------------------------

GfxTexture::~GfxTexture() {
  // The levels are deleted directly because their Release would be passed back to this texture's
  // count, which is what brought us here.
  for (GfxSurface* s : levels_) delete s;
}

GfxResult GfxTexture::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) {
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  return levels_[level]->GetDesc(desc);
}

GfxResult GfxTexture::GetSurfaceLevel(uint32_t level, GfxSurface** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  // The reference is taken on the texture, since a level shares its count. The caller gives it
  // back through the surface's Release, and until then the whole texture stays alive.
  AddRef();
  *surface = levels_[level];
  return D3D_OK;
}

GfxResult GfxTexture::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const GfxRect* rect,
                               uint32_t flags) {
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  // The lock flag belongs to the level, so different levels can be locked at the same time.
  return levels_[level]->LockRect(locked, rect, flags);
}

GfxResult GfxTexture::UnlockRect(uint32_t level) {
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  return levels_[level]->UnlockRect();
}

GfxResult GfxDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                   uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                   GfxTexture** out, void*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The pool is checked here because Gfx_CreateSurface stores it without a check.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
      !Gfx_IsTextureFormat(format) || pool > D3DPOOL_SYSTEMMEM)
    return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) &&
      ((format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) || pool != D3DPOOL_DEFAULT))
    return D3DERR_INVALIDCALL;
  // 0 levels: the whole chain down to 1 x 1.
  uint32_t full = 1;
  // Counts the sizes from the full one down to 1 x 1, halving with rounding down and holding a
  // side at 1: 5 x 3, 2 x 1, 1 x 1 gives 3, and 256 x 64 gives 9.
  for (uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
    full++;
  // Asking for more levels than the chain has is not an error; the count is cut to the full chain.
  if (levels == 0 || levels > full) levels = full;
  GfxTexture* t = new (std::nothrow) GfxTexture();
  if (!t) return E_GFX_OUTOFMEMORY;
  uint32_t w = width, h = height;
  for (uint32_t i = 0; i < levels; i++) {
    GfxSurface* s = nullptr;
    GfxResult r = Gfx_CreateSurface(w, h, format, pool, usage, t, &s);
    if (Gfx_Failed(r)) {
      // Releasing the unfinished texture runs its destructor, which deletes the levels already in
      // levels_. The level that failed was never added and has freed itself.
      t->Release();
      return r;
    }
    t->levels_.push_back(s);
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  *out = t;
  return D3D_OK;
}

GfxResult GfxDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height,
                                                 D3DFORMAT format, D3DPOOL pool, GfxSurface** out,
                                                 void*) {
  // Only the pool needs a check here; a null out, a bad size or a bad format is refused by
  // Gfx_CreateSurface.
  if (pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  return Gfx_CreateSurface(width, height, format, pool, 0, nullptr, out);
}

GfxResult GfxDevice::CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                                        uint32_t, uint32_t, int32_t, GfxSurface** out, void*) {
  // Render targets are limited to the two 32-bit formats, as in CreateTexture. The multisample and
  // lockable arguments are ignored.
  if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
  return Gfx_CreateSurface(width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, nullptr,
                           out);
}

// ---- vertex buffers and declarations -----------------------------------------------------------

GfxResult GfxVertexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t) {
  if (!data || offset > bytes_.size()) return D3DERR_INVALIDCALL;
  // Size 0 means everything from offset to the end. The size is compared with the bytes left
  // because offset + size could wrap in 32 bits: 40 + 4294967290 would come out as 34 and pass.
  if (size != 0 && size > bytes_.size() - offset) return D3DERR_INVALIDCALL;
  *data = bytes_.data() + offset;
  return D3D_OK;
}

// Lock hands out the buffer's own storage and records nothing, so there is nothing to copy back or
// to release.
GfxResult GfxVertexBuffer::Unlock() { return D3D_OK; }

GfxResult GfxDevice::CreateVertexBuffer(uint32_t length, uint32_t, uint32_t fvf, D3DPOOL pool,
                                        GfxVertexBuffer** out, void*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // A buffer may hold at most 64 MiB (67108864 bytes).
  if (length == 0 || length > (64u << 20) || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  GfxVertexBuffer* vb = new (std::nothrow) GfxVertexBuffer();
  if (!vb) return E_GFX_OUTOFMEMORY;
  vb->bytes_.assign(length, 0);
  vb->fvf_ = fvf;
  *out = vb;
  return D3D_OK;
}

GfxResult GfxDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                             GfxVertexDeclaration** out) {
  if (!out || !elements) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The elements are checked into a local list first, so a refused one returns before any
  // declaration has been allocated.
  std::vector<D3DVERTEXELEMENT9> list;
  // Stream 0xFF marks the end of the caller's array, which must therefore be terminated. At most
  // 16 elements are taken, and reading stops with an error if the entry after them is not the end
  // mark.
  for (int i = 0; elements[i].Stream != 0xFF; i++) {
    const D3DVERTEXELEMENT9& e = elements[i];
    if (i >= 16 || e.Stream != 0) return D3DERR_INVALIDCALL;
    bool ok = (e.Usage == D3DDECLUSAGE_POSITION && e.Type == D3DDECLTYPE_FLOAT3) ||
              (e.Usage == D3DDECLUSAGE_TEXCOORD && e.Type == D3DDECLTYPE_FLOAT2 && e.UsageIndex < 2) ||
              (e.Usage == D3DDECLUSAGE_COLOR && e.Type == D3DDECLTYPE_D3DCOLOR && e.UsageIndex == 0);
    if (!ok) return D3DERR_INVALIDCALL;
    list.push_back(e);
  }
  GfxVertexDeclaration* d = new (std::nothrow) GfxVertexDeclaration();
  if (!d) return E_GFX_OUTOFMEMORY;
  d->elements_ = std::move(list);
  *out = d;
  return D3D_OK;
}

// ---- the surface loader ------------------------------------------------------------------------

static bool rectIn(const GfxRect& r, const GfxSurfaceData& d) {
  // Edges are half open, so right may equal the width. Empty rectangles fail, which keeps the
  // divisions by destination width and height in the stretches away from zero.
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         r.right <= static_cast<int32_t>(d.width) && r.bottom <= static_cast<int32_t>(d.height);
}

static GfxRect wholeRect(const GfxSurfaceData& d) {
  return {0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
}

// Area weights of source positions [s0, s1) for each destination index along one axis.
struct AxisWeights {
  std::vector<int> first;     // first source index per destination index
  std::vector<int> count;     // number of source indices
  std::vector<float> weight;  // count[i] weights per destination index, flattened
  // Where each destination index's weights begin in weight; needed because the counts differ from
  // index to index.
  std::vector<int> offset;
};

// Destination index i covers the source stretch [i * scale, (i + 1) * scale), and a source pixel
// weighs the share of it that it fills. For 5 to 2 the scale is 2.5: index 0 takes pixels 0, 1, 2
// at 0.4, 0.4, 0.2, and index 1 takes pixels 2, 3, 4 at 0.2, 0.4, 0.4.
static AxisWeights boxAxis(int srcLen, int dstLen) {
  AxisWeights w;
  double scale = static_cast<double>(srcLen) / dstLen;
  for (int i = 0; i < dstLen; i++) {
    double a = i * scale, b = (i + 1) * scale;
    int s0 = static_cast<int>(std::floor(a));
    // The minimum guards against b landing a hair above srcLen through rounding, where ceil would
    // name a pixel past the end.
    int s1 = std::min(srcLen, static_cast<int>(std::ceil(b)));
    w.first.push_back(s0);
    w.count.push_back(s1 - s0);
    w.offset.push_back(static_cast<int>(w.weight.size()));
    for (int s = s0; s < s1; s++) {
      double lo = std::max(a, static_cast<double>(s)), hi = std::min(b, static_cast<double>(s + 1));
      w.weight.push_back(static_cast<float>((hi - lo) / scale));
    }
  }
  return w;
}

// The point-filtered stretch of 32-bit pixels (a frame copied into a smaller target): each row
// picks its source columns from one table. False for other formats.
static bool pointStretch32(GfxSurfaceData& d, const GfxRect& dr, const GfxSurfaceData& s, const GfxRect& sr) {
  auto wide = [](D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8; };
  if (!wide(s.format) || !wide(d.format)) return false;
  // Gives what the read and write pair would: an X8 source reads as opaque and an X8 destination
  // stores alpha 255. Between two A8 surfaces alpha passes unchanged.
  const uint32_t orMask = s.format == D3DFMT_X8R8G8B8 || d.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
  int dw = dr.right - dr.left, dh = dr.bottom - dr.top, sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  std::vector<int> column(static_cast<size_t>(dw));
  // Half a source length is added so that samples fall near the middle of each step: 8 to 4 picks
  // columns 1, 3, 5, 7, and 2 to 4 picks 0, 0, 1, 1. The entries already include sr.left, so they
  // index from the start of the surface row.
  for (int x = 0; x < dw; x++)
    column[x] = std::min(sr.right - 1, sr.left + static_cast<int>((static_cast<int64_t>(x) * sw + sw / 2) / dw));
  for (int y = 0; y < dh; y++) {
    int sy = std::min(sr.bottom - 1, sr.top + static_cast<int>((static_cast<int64_t>(y) * sh + sh / 2) / dh));
    const uint32_t* sp = reinterpret_cast<const uint32_t*>(s.row(sy));
    uint32_t* dp = reinterpret_cast<uint32_t*>(d.row(dr.top + y)) + dr.left;
    for (int x = 0; x < dw; x++) dp[x] = sp[column[x]] | orMask;
  }
  return true;
}

// Copies a rectangle with format conversion. Equal sizes are copied pixel for pixel whatever the
// filter; otherwise NONE and POINT take the nearest source pixel, and any other filter value
// averages by area. The colour argument is ignored.
GfxResult Gfx_LoadSurfaceFromSurface(GfxSurface* dst, const GfxRect* dstRect, GfxSurface* src,
                                     const GfxRect* srcRect, uint32_t filter, D3DCOLOR) {
  if (!dst || !src) return D3DERR_INVALIDCALL;
  GfxSurfaceData& d = dst->data();
  const GfxSurfaceData& s = src->data();
  GfxRect dr = dstRect ? *dstRect : wholeRect(d);
  GfxRect sr = srcRect ? *srcRect : wholeRect(s);
  if (!rectIn(dr, d) || !rectIn(sr, s)) return D3DERR_INVALIDCALL;
  src->noteAccess();
  dst->noteAccess();
  int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  int sb = Gfx_BytesPerPixel(s.format), db = Gfx_BytesPerPixel(d.format);
  if (dw == sw && dh == sh) {
    for (int y = 0; y < dh; y++) {
      const uint8_t* sp = s.row(sr.top + y) + sr.left * sb;
      uint8_t* dp = d.row(dr.top + y) + dr.left * db;
      // Rows of one format are moved as raw bytes, so the unused byte of an X8 pixel travels as it
      // is, whereas a conversion would make it 255. memmove allows the two ranges of a row to
      // overlap.
      if (s.format == d.format)
        std::memmove(dp, sp, static_cast<size_t>(dw) * db);
      else
        for (int x = 0; x < dw; x++) Gfx_WritePixel(dp + x * db, d.format, Gfx_ReadPixel(sp + x * sb, s.format));
    }
    return D3D_OK;
  }
  if (filter == D3DX_FILTER_NONE || filter == D3DX_FILTER_POINT) {
    if (pointStretch32(d, dr, s, sr)) return D3D_OK;
    for (int y = 0; y < dh; y++) {
      // The same choice of row and column as in pointStretch32, so both paths pick the same
      // pixels; this one also converts between formats.
      int sy = sr.top + static_cast<int>((static_cast<int64_t>(y) * sh + sh / 2) / dh);
      sy = std::min(sy, sr.bottom - 1);
      uint8_t* dp = d.row(dr.top + y) + dr.left * db;
      for (int x = 0; x < dw; x++) {
        int sx = std::min(sr.right - 1, sr.left + static_cast<int>((static_cast<int64_t>(x) * sw + sw / 2) / dw));
        Gfx_WritePixel(dp + x * db, d.format, Gfx_ReadPixel(s.row(sy) + sx * sb, s.format));
      }
    }
    return D3D_OK;
  }
  // Box filter: each destination pixel averages the source area it covers.
  AxisWeights wx = boxAxis(sw, dw), wy = boxAxis(sh, dh);
  // One a, r, g, b sum per column of the source rectangle. The filter runs in two passes for each
  // destination row: source rows are first mixed down into this buffer, then its columns are mixed
  // across.
  std::vector<float> rowAcc(static_cast<size_t>(sw) * 4);
  for (int y = 0; y < dh; y++) {
    std::fill(rowAcc.begin(), rowAcc.end(), 0.0f);
    for (int k = 0; k < wy.count[y]; k++) {
      // The weight tables count from the rectangle's edge, so sr.top is added here and sr.left to
      // the row pointer below.
      int syy = sr.top + wy.first[y] + k;
      float wgt = wy.weight[wy.offset[y] + k];
      const uint8_t* sp = s.row(syy) + sr.left * sb;
      for (int x = 0; x < sw; x++) {
        uint32_t c = Gfx_ReadPixel(sp + x * sb, s.format);
        float* acc = &rowAcc[static_cast<size_t>(x) * 4];
        // Channels are averaged independently in the order a, r, g, b; colour is not weighted by
        // alpha.
        acc[0] += wgt * (c >> 24);
        acc[1] += wgt * ((c >> 16) & 255);
        acc[2] += wgt * ((c >> 8) & 255);
        acc[3] += wgt * (c & 255);
      }
    }
    uint8_t* dp = d.row(dr.top + y) + dr.left * db;
    for (int x = 0; x < dw; x++) {
      float ch[4] = {0, 0, 0, 0};
      for (int k = 0; k < wx.count[x]; k++) {
        float wgt = wx.weight[wx.offset[x] + k];
        const float* acc = &rowAcc[static_cast<size_t>(wx.first[x] + k) * 4];
        for (int j = 0; j < 4; j++) ch[j] += wgt * acc[j];
      }
      uint32_t c = 0;
      for (int j = 0; j < 4; j++) {
        // Rounded to nearest, so two pixels of 0 and 255 at equal weight give 127.5 and then 128.
        // The clamp covers float weights whose sum is not exactly 1.
        long v = std::lround(ch[j]);
        // Shifting in a, r, g, b in turn leaves alpha in the top byte, the layout Gfx_WritePixel
        // takes.
        c = c << 8 | static_cast<uint32_t>(std::clamp(v, 0L, 255L));
      }
      Gfx_WritePixel(dp + x * db, d.format, c);
    }
  }
  return D3D_OK;
}
