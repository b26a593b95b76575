// The pixel pipeline of the software device: sampling, texture stages, alpha test, blending.
//
// Sections: arithmetic helpers; sampling; stage preparation; stage operations; blending;
// the span entry point.
//
// Rounding: every 8-bit product of the stages and of blending is round(a x b / 255) (exact, see
// GfxMul255); saturating adds and subtracts clamp at 0 and 255; BLENDCURRENTALPHA rounds
// a x alpha + b x (255 - alpha) over 255, LERP the same with each channel of argument 0 as the
// weight of that channel. Bilinear filtering uses 8-bit weights (the texel coordinate is rounded
// to 1/256 texel) and truncates, so a coordinate on a texel centre returns that texel exactly. A stage that reads TEXTURE with no texture bound reads opaque white.
#include "platform/gfx/gfx_pixel.h"

#include <emmintrin.h>

#include "platform/gfx/gfx_simd.h"
#include "platform/gfx/gfx_simd_fx.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// ---- fast paths -------------------------------------------------------------------------------

static std::atomic<bool> g_fastPaths{true};

void GfxPixel_setFastPaths(bool on) { g_fastPaths.store(on, std::memory_order_relaxed); }
bool GfxPixel_fastPaths() { return g_fastPaths.load(std::memory_order_relaxed); }

static thread_local uint64_t t_fastPathUses[static_cast<int>(GfxFastPath::Count)];

uint64_t GfxPixel_fastPathUses(GfxFastPath path) { return t_fastPathUses[static_cast<int>(path)]; }
void GfxPixel_countFastPath(GfxFastPath path, uint64_t times) { t_fastPathUses[static_cast<int>(path)] += times; }

// ---- arithmetic helpers -----------------------------------------------------------------

static inline uint32_t mod4(uint32_t a, uint32_t b) {
  return GfxMul255(a >> 24, b >> 24) << 24 | GfxMul255((a >> 16) & 255, (b >> 16) & 255) << 16 |
         GfxMul255((a >> 8) & 255, (b >> 8) & 255) << 8 | GfxMul255(a & 255, b & 255);
}

static inline uint32_t addSat4(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t v = ((a >> sh) & 255) + ((b >> sh) & 255);
    r |= (v > 255 ? 255 : v) << sh;
  }
  return r;
}

static inline uint32_t subSat4(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    int v = static_cast<int>((a >> sh) & 255) - static_cast<int>((b >> sh) & 255);
    r |= static_cast<uint32_t>(v < 0 ? 0 : v) << sh;
  }
  return r;
}

// a x w + b x (255 - w), over 255, per channel.
static inline uint32_t lerp255(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t r = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t t = ((a >> sh) & 255) * w + ((b >> sh) & 255) * (255 - w) + 128;
    r |= ((t + (t >> 8)) >> 8) << sh;
  }
  return r;
}

// a x w + b x (255 - w), over 255, with a weight per channel (the channels of w).
static inline uint32_t lerpChannels(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t r = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t wc = (w >> sh) & 255;
    uint32_t t = ((a >> sh) & 255) * wc + ((b >> sh) & 255) * (255 - wc) + 128;
    r |= ((t + (t >> 8)) >> 8) << sh;
  }
  return r;
}

// Linear mix of two texels with an 8-bit weight f for b (truncating).
static inline uint32_t mix256(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t g = 256 - f;
  uint32_t rb = (((a & 0xFF00FF) * g + (b & 0xFF00FF) * f) >> 8) & 0xFF00FF;
  uint32_t ag = (((a >> 8) & 0xFF00FF) * g + ((b >> 8) & 0xFF00FF) * f) & 0xFF00FF00;
  return rb | ag;
}

// out[i] = in[i] | bits for n pixels, eight or four at a time (out may be in).
static void orPixels(const uint32_t* in, uint32_t* out, int n, uint32_t bits) {
  if (GfxSimd_HasAVX2()) {
    GfxSimd_OrPixelsAVX2(in, out, n, bits);
    return;
  }
  const __m128i b = _mm_set1_epi32(static_cast<int>(bits));
  int i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), b));
  for (; i < n; i++) out[i] = in[i] | bits;
}

// ---- sampling --------------------------------------------------------------------------------

static inline int64_t roundHalfAway(double v) { return GfxRoundHalfAway(v); }

static inline int addressCoord(int i, int size, uint32_t mode) { return GfxPixel_addressCoord(i, size, mode); }

template <D3DFORMAT F>
static inline uint32_t fetch(const GfxSurfaceData& t, int x, int y) {
  const uint8_t* row = t.row(static_cast<uint32_t>(y));
  if constexpr (F == D3DFMT_A8R8G8B8) {
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
  } else if constexpr (F == D3DFMT_X8R8G8B8) {
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v | 0xFF000000u;
  } else if constexpr (F == D3DFMT_L8) {
    return 0xFF000000u | row[x] * 0x010101u;
  } else {
    return Gfx_ReadPixel(row + Gfx_BytesPerPixel(F) * x, F);
  }
}

template <D3DFORMAT F>
static void fetchPoint(const GfxSampler& s, const int32_t* x8, const int32_t* y8, int n,
                       uint32_t* out) {
  const GfxSurfaceData& t = *s.surf;
  int w = static_cast<int>(t.width), h = static_cast<int>(t.height);
  for (int i = 0; i < n; i++) {
    int x = addressCoord((x8[i] + 128) >> 8, w, s.addressU);
    int y = addressCoord((y8[i] + 128) >> 8, h, s.addressV);
    out[i] = fetch<F>(t, x, y);
  }
}

template <D3DFORMAT F>
static void fetchLinear(const GfxSampler& s, const int32_t* x8, const int32_t* y8, int n,
                        uint32_t* out) {
  const GfxSurfaceData& t = *s.surf;
  int w = static_cast<int>(t.width), h = static_cast<int>(t.height);
  for (int i = 0; i < n; i++) {
    int x0 = x8[i] >> 8, y0 = y8[i] >> 8;
    uint32_t fx = static_cast<uint32_t>(x8[i]) & 255, fy = static_cast<uint32_t>(y8[i]) & 255;
    int xa, xb, ya, yb;
    if (x0 >= 0 && x0 + 1 < w && y0 >= 0 && y0 + 1 < h) {
      xa = x0; xb = x0 + 1; ya = y0; yb = y0 + 1;
    } else {
      xa = addressCoord(x0, w, s.addressU);
      xb = addressCoord(x0 + 1, w, s.addressU);
      ya = addressCoord(y0, h, s.addressV);
      yb = addressCoord(y0 + 1, h, s.addressV);
    }
    if constexpr (F == D3DFMT_L8) {
      // One channel mixed as mix256 mixes each: the same result, a quarter of the work.
      const uint8_t* ra = t.row(static_cast<uint32_t>(ya));
      const uint8_t* rb = t.row(static_cast<uint32_t>(yb));
      uint32_t top = (ra[xa] * (256 - fx) + ra[xb] * fx) >> 8;
      uint32_t bot = (rb[xa] * (256 - fx) + rb[xb] * fx) >> 8;
      out[i] = 0xFF000000u | ((top * (256 - fy) + bot * fy) >> 8) * 0x010101u;
      continue;
    }
    uint32_t c00 = fetch<F>(t, xa, ya);
    if ((fx | fy) == 0) {
      out[i] = c00;
      continue;
    }
    uint32_t top = mix256(c00, fetch<F>(t, xb, ya), fx);
    uint32_t bot = mix256(fetch<F>(t, xa, yb), fetch<F>(t, xb, yb), fx);
    out[i] = mix256(top, bot, fy);
  }
}

using FetchFn = void (*)(const GfxSampler&, const int32_t*, const int32_t*, int, uint32_t*);

template <D3DFORMAT F>
static FetchFn fetchFor(bool linear) {
  return linear ? fetchLinear<F> : fetchPoint<F>;
}

static FetchFn chooseFetch(D3DFORMAT f, bool linear) {
  switch (f) {
    case D3DFMT_A8R8G8B8: return fetchFor<D3DFMT_A8R8G8B8>(linear);
    case D3DFMT_X8R8G8B8: return fetchFor<D3DFMT_X8R8G8B8>(linear);
    case D3DFMT_R5G6B5: return fetchFor<D3DFMT_R5G6B5>(linear);
    case D3DFMT_A4R4G4B4: return fetchFor<D3DFMT_A4R4G4B4>(linear);
    default: return fetchFor<D3DFMT_L8>(linear);
  }
}

// Samples a span. When the span reads a row of an A8R8G8B8 texture one texel per pixel on texel
// centres (the unscaled, axis-aligned draw that dominates a frame), the texture row itself is
// returned instead of a copy.
void GfxPixel_WalkSteps(const GfxSampler& s, const GfxSpanCoords& c, GfxWalkSteps* out) {
  const GfxSurfaceData& t = *s.surf;
  double w = t.width, h = t.height;
  bool minify = c.footU * w > 1.0001 || c.footV * h > 1.0001;
  out->known = true;
  out->linear = minify ? s.linearMin : s.linearMag;
  out->bad = false;
  out->dx16 = out->dy16 = 0;
  if (!c.affine) return;
  double dtx = c.du * w * 65536.0, dty = c.dv * h * 65536.0;
  out->bad = std::fabs(dtx) > 1e12 || std::fabs(dty) > 1e12 || !std::isfinite(dtx + dty);
  if (out->bad) return;
  out->dx16 = roundHalfAway(dtx);
  out->dy16 = roundHalfAway(dty);
}

GfxRowMixes* GfxPixel_beginRowMixes() {
  thread_local GfxRowMixes mixes;
  for (GfxRowMixes::Key& key : mixes.key) key = GfxRowMixes::Key();
  for (GfxRowMixes::WholeKey& key : mixes.wholeKey) key = GfxRowMixes::WholeKey();
  for (GfxRowMixes::BoxKey& key : mixes.boxKey) key = GfxRowMixes::BoxKey();
  mixes.clock = 0;
  return &mixes;
}

// The horizontal mixes of texture row y along the walk x, dx over n pixels, from the kept ones
// or mixed now (in the slot used longest ago); null when the walk leaves the row unclamped.
static const uint32_t* mixedRow(GfxRowMixes& mixes, const GfxSurfaceData& t, uint32_t y, int32_t x, int32_t dx,
                                int n, bool clampU) {
  const uint8_t* row = t.row(y);
  int32_t width = static_cast<int32_t>(t.width);
  uint32_t now = ++mixes.clock;
  for (int i = 0; i < GfxRowMixes::kSlots; i++) {
    GfxRowMixes::Key& key = mixes.key[i];
    if (key.row == row && key.x == x && key.dx == dx && key.n == n && key.clampU == clampU && key.width == width) {
      key.used = now;
      return key.general ? nullptr : mixes.mix[i];
    }
  }
  int oldest = 0;
  uint32_t oldestUsed = mixes.key[0].used;
  for (int i = 1; i < GfxRowMixes::kSlots; i++)
    if (mixes.key[i].used < oldestUsed) {  // an empty slot's is 0
      oldest = i;
      oldestUsed = mixes.key[i].used;
    }
  GfxRowMixes::Key& key = mixes.key[oldest];
  key.row = row;
  key.width = width;
  key.x = x;
  key.dx = dx;
  key.n = n;
  key.clampU = clampU;
  key.used = now;
  key.general = GfxSimd_BilinearRowAVX2(row, width, x, dx, n, clampU, mixes.mix[oldest]) != 0;
  return key.general ? nullptr : mixes.mix[oldest];
}

// A bilinear walk along one texture row (x in 1/65536 texel with its +128 of rounding, y the
// same) sampled from the rows' kept horizontal mixes: what GfxSimd_BilinearAVX2 writes, or false
// when a pixel needs the general path.
static bool sampleMixedRows(GfxRowMixes& mixes, const GfxSampler& s, int32_t x, int32_t y, int32_t dx, int n,
                            uint32_t orMask, uint32_t* out) {
  const GfxSurfaceData& t = *s.surf;
  int32_t width = static_cast<int32_t>(t.width), height = static_cast<int32_t>(t.height);
  if (width < 2 || height < 2) return false;
  int32_t y8 = y >> 8, y0 = y8 >> 8;
  uint32_t fy = static_cast<uint32_t>(y8) & 255;
  bool clampV = s.addressV == D3DTADDRESS_CLAMP;
  if (y0 < 0 || y0 > height - 2) {
    if (!clampV) return false;
    fy = y0 < 0 ? 0 : 256;
    y0 = y0 < 0 ? 0 : height - 2;
  }
  bool clampU = s.addressU == D3DTADDRESS_CLAMP;
  const uint32_t* top = mixedRow(mixes, t, static_cast<uint32_t>(y0), x, dx, n, clampU);
  if (!top) return false;
  if (fy == 0) {
    if (!orMask) {
      std::memcpy(out, top, sizeof(uint32_t) * n);
      return true;
    }
    orPixels(top, out, n, orMask);
    return true;
  }
  const uint32_t* bottom = mixedRow(mixes, t, static_cast<uint32_t>(y0 + 1), x, dx, n, clampU);
  if (!bottom) return false;
  GfxSimd_MixRowsAVX2(top, bottom, fy, n, orMask, out);
  return true;
}

// Texture row y mixed whole at the fraction fx (see GfxRowMixes::whole), from the kept ones or
// mixed now (in the slot used longest ago).
static const uint32_t* wholeRow(GfxRowMixes& mixes, const GfxSampler& s, uint32_t y, uint32_t fx) {
  const GfxSurfaceData& t = *s.surf;
  const uint8_t* row = t.row(y);
  int32_t width = static_cast<int32_t>(t.width);
  uint32_t now = ++mixes.clock;
  for (int i = 0; i < GfxRowMixes::kWholeSlots; i++) {
    GfxRowMixes::WholeKey& key = mixes.wholeKey[i];
    if (key.row == row && key.fx == fx && key.width == width && key.addressU == s.addressU) {
      key.used = now;
      return mixes.whole[i].data();
    }
  }
  int oldest = 0;
  for (int i = 1; i < GfxRowMixes::kWholeSlots; i++)
    if (mixes.wholeKey[i].used < mixes.wholeKey[oldest].used) oldest = i;  // an empty slot's is 0
  mixes.wholeKey[oldest] = {row, width, fx, s.addressU, now};
  constexpr int margin = GfxRowMixes::kWholeMargin;
  std::vector<uint32_t>& out = mixes.whole[oldest];
  out.resize(static_cast<size_t>(width - 1 + 2 * margin));
  const uint32_t* texels = reinterpret_cast<const uint32_t*>(row);
  // Inside the row both texels are the row's own; at the margins, where the sampler addresses.
  if (width >= 2) GfxSimd_MixRowAVX2(texels, nullptr, fx, 0, width - 1, out.data() + margin);
  for (int x = -margin; x < width - 1 + margin; x++) {
    if (x >= 0 && x < width - 1) x = width - 1;
    out[static_cast<size_t>(x + margin)] =
        mix256(texels[addressCoord(x, width, s.addressU)], texels[addressCoord(x + 1, width, s.addressU)], fx);
  }
  return out.data();
}

// Texture rows ya and yb mixed whole at fx and mixed down at fy with orMask ORed in (see
// GfxRowMixes::box), from the kept ones or mixed now (in the slot used longest ago).
static const uint32_t* boxRow(GfxRowMixes& mixes, const GfxSampler& s, uint32_t ya, uint32_t yb, uint32_t fx,
                              uint32_t fy, uint32_t orMask) {
  static_assert(GfxRowMixes::kBoxSlots > static_cast<int>(GFX_MAX_STAGES));
  const GfxSurfaceData& t = *s.surf;
  const uint8_t* top = t.row(ya);
  const uint8_t* bottom = t.row(yb);
  int32_t width = static_cast<int32_t>(t.width);
  uint32_t now = ++mixes.clock;
  for (int i = 0; i < GfxRowMixes::kBoxSlots; i++) {
    GfxRowMixes::BoxKey& key = mixes.boxKey[i];
    if (key.top == top && key.bottom == bottom && key.fx == fx && key.fy == fy && key.width == width &&
        key.addressU == s.addressU && key.orMask == orMask) {
      key.used = now;
      return mixes.box[i].data();
    }
  }
  int oldest = 0;
  for (int i = 1; i < GfxRowMixes::kBoxSlots; i++)
    if (mixes.boxKey[i].used < mixes.boxKey[oldest].used) oldest = i;  // an empty slot's is 0
  // The top row was used last: the bottom one does not take its slot.
  const uint32_t* mixedTop = wholeRow(mixes, s, ya, fx);
  const uint32_t* mixedBottom = wholeRow(mixes, s, yb, fx);
  mixes.boxKey[oldest] = {top, bottom, width, fx, fy, s.addressU, orMask, ++mixes.clock};
  std::vector<uint32_t>& out = mixes.box[oldest];
  int n = width - 1 + 2 * GfxRowMixes::kWholeMargin;
  out.resize(static_cast<size_t>(n));
  GfxSimd_MixRowsAVX2(mixedTop, mixedBottom, fy, n, orMask, out.data());
  return out.data();
}

// One texel per pixel between texel centres, x16 and y16 the first pixel's texel position in
// 1/65536 texel, from rows mixed whole and kept (into out, or read in place where they are
// mixed down too): null where the span reaches past the kept margins or the texture is not
// 32-bit.
static const uint32_t* sampleWholeRows(GfxRowMixes& mixes, const GfxSampler& s, int64_t x16, int64_t y16, int n,
                                       uint32_t* out) {
  const GfxSurfaceData& t = *s.surf;
  if ((t.format != D3DFMT_A8R8G8B8 && t.format != D3DFMT_X8R8G8B8) || t.width < 2 || !GfxSimd_HasAVX2())
    return nullptr;
  int64_t x8 = (x16 + 128) >> 8, y8 = (y16 + 128) >> 8;
  int64_t x0 = x8 >> 8, y0 = y8 >> 8;
  constexpr int margin = GfxRowMixes::kWholeMargin;
  int64_t width = t.width, height = t.height;
  if (x0 < -margin || x0 + n - 1 > width - 2 + margin || y0 < INT32_MIN / 2 || y0 > INT32_MAX / 2) return nullptr;
  uint32_t fx = static_cast<uint32_t>(x8 & 255), fy = static_cast<uint32_t>(y8 & 255);
  int h = static_cast<int>(height);
  GfxPixel_countFastPath(GfxFastPath::WholeRows);
  int ya = addressCoord(static_cast<int>(y0), h, s.addressV);
  uint32_t orMask = t.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
  if (fy == 0) {
    orPixels(wholeRow(mixes, s, static_cast<uint32_t>(ya), fx) + (x0 + margin), out, n, orMask);
    return out;
  }
  int yb = addressCoord(static_cast<int>(y0) + 1, h, s.addressV);
  return boxRow(mixes, s, static_cast<uint32_t>(ya), static_cast<uint32_t>(yb), fx, fy, orMask) + (x0 + margin);
}

// One texel per pixel between texel centres (a sprite at its size moved by a fraction of a
// pixel), x16 and y16 the first pixel's texel position in 1/65536 texel: every pixel mixes the
// same neighbours with the same weights, read in place. False when the span is not inside the
// texture or the texture not 32-bit (the general path then samples it).
static bool mixBetweenCentres(const GfxSurfaceData& t, int64_t x16, int64_t y16, int n, uint32_t* out) {
  bool opaque = t.format == D3DFMT_X8R8G8B8 && GfxPixel_fastPaths();
  if ((t.format != D3DFMT_A8R8G8B8 && !opaque) || !GfxSimd_HasAVX2()) return false;
  int64_t x8 = (x16 + 128) >> 8, y8 = (y16 + 128) >> 8;
  int64_t x0 = x8 >> 8, y0 = y8 >> 8;
  if (x0 < 0 || x0 + n >= static_cast<int64_t>(t.width) || y0 < 0 || y0 + 1 >= static_cast<int64_t>(t.height))
    return false;
  const uint32_t* top = reinterpret_cast<const uint32_t*>(t.row(static_cast<uint32_t>(y0))) + x0;
  const uint32_t* bottom = reinterpret_cast<const uint32_t*>(t.row(static_cast<uint32_t>(y0 + 1))) + x0;
  GfxSimd_MixRowAVX2(top, bottom, static_cast<uint32_t>(x8 & 255), static_cast<uint32_t>(y8 & 255), n, out);
  // Texels without alpha read as opaque: the channels mix apart, so the stored alpha bytes,
  // mixed, are only replaced.
  if (opaque) {
    GfxPixel_countFastPath(GfxFastPath::OpaqueBetweenCentres);
    orPixels(out, out, n, 0xFF000000u);
  }
  return true;
}

const uint32_t* GfxPixel_unscaledMix(const GfxSampler& s, double u0, double v0, int n, const GfxWalkSteps& steps,
                                     uint32_t* out) {
  const GfxSurfaceData& t = *s.surf;
  if (!steps.linear || steps.bad || steps.dx16 != 65536 || steps.dy16 != 0) return nullptr;
  double tx = (u0 * t.width - 0.5) * 65536.0, ty = (v0 * t.height - 0.5) * 65536.0;
  if (std::fabs(tx) > 1e15 || std::fabs(ty) > 1e15 || !std::isfinite(tx + ty)) return nullptr;
  int64_t x16 = roundHalfAway(tx), y16 = roundHalfAway(ty);
  // Texels read in place come first, as the sampler takes them.
  int64_t xr8 = (x16 + 128) >> 8, yr8 = (y16 + 128) >> 8;
  if ((xr8 & 255) == 0 && (yr8 & 255) == 0) return nullptr;
  return mixBetweenCentres(t, x16, y16, n, out) ? out : nullptr;
}

// The body of sampleSpan (below): rawOr, when given, lets an unscaled row of an X8R8G8B8
// texture come back as it is stored; *zeros is set where the span cannot be walked and samples
// zeros.
static const uint32_t* sampleSpanBody(const GfxSampler& s, const GfxSpanCoords& c, int n, uint32_t* out,
                                      uint32_t* rawOr, bool* zeros) {
  if (c.texels) return c.texels;
  const GfxSurfaceData& t = *s.surf;
  double w = t.width, h = t.height;
  GfxWalkSteps own;
  const GfxWalkSteps* steps = &c.steps;
  if (!c.affine || !c.steps.known) {
    GfxPixel_WalkSteps(s, c, &own);
    steps = &own;
  }
  bool linear = steps->linear;
  int32_t x8[GFX_SPAN_MAX], y8[GFX_SPAN_MAX];
  if (c.affine) {
    double tx = (c.u0 * w - 0.5) * 65536.0, ty = (c.v0 * h - 0.5) * 65536.0;
    if (steps->bad || std::fabs(tx) > 1e15 || std::fabs(ty) > 1e15 || !std::isfinite(tx + ty)) {
      std::fill(out, out + n, 0u);
      *zeros = true;
      return out;
    }
    int64_t x16 = roundHalfAway(tx), y16 = roundHalfAway(ty);
    int64_t dx16 = steps->dx16, dy16 = steps->dy16;
    // Unscaled row: every pixel reads the next texel of one row.
    if (dx16 == 65536 && dy16 == 0) {
      int64_t xr8 = (x16 + 128) >> 8, yr8 = (y16 + 128) >> 8;
      bool onCentres = (xr8 & 255) == 0 && (yr8 & 255) == 0;
      if (onCentres || !linear) {
        int64_t x0 = onCentres ? xr8 >> 8 : (xr8 + 128) >> 8;
        int64_t y0 = onCentres ? yr8 >> 8 : (yr8 + 128) >> 8;
        if (x0 >= 0 && x0 + n <= static_cast<int64_t>(t.width) && y0 >= 0 &&
            y0 < static_cast<int64_t>(t.height)) {
          const uint8_t* row = t.row(static_cast<uint32_t>(y0));
          if (t.format == D3DFMT_A8R8G8B8)
            return reinterpret_cast<const uint32_t*>(row) + x0;
          if (t.format == D3DFMT_X8R8G8B8) {  // captures of the back buffer
            const uint32_t* texels = reinterpret_cast<const uint32_t*>(row) + x0;
            if (rawOr) {
              *rawOr = 0xFF000000u;
              return texels;
            }
            orPixels(texels, out, n, 0xFF000000u);
            return out;
          }
          if (t.format == D3DFMT_L8) {
            for (int i = 0; i < n; i++) out[i] = 0xFF000000u | row[x0 + i] * 0x010101u;
            return out;
          }
          int bpp = Gfx_BytesPerPixel(t.format);
          for (int i = 0; i < n; i++) out[i] = Gfx_ReadPixel(row + bpp * (x0 + i), t.format);
          return out;
        }
      }
    }
    if (dx16 == 65536 && dy16 == 0 && linear) {
      if (c.rowMixes && GfxPixel_fastPaths()) {
        if (const uint32_t* mixed = sampleWholeRows(*c.rowMixes, s, x16, y16, n, out)) return mixed;
      }
      if (mixBetweenCentres(t, x16, y16, n, out)) return out;
    }
    // Bilinear 32-bit texels along a walk that fits 32-bit arithmetic: the wide kernel takes
    // the groups of pixels inside the texture, the general path below the rest.
    uint32_t groups = ~0u;
    bool wideBilinear = linear && (t.format == D3DFMT_A8R8G8B8 || t.format == D3DFMT_X8R8G8B8) &&
                        GfxSimd_HasAVX2();
    if (wideBilinear) {
      const int64_t fit = int64_t(1) << 30;
      int64_t xEnd = x16 + dx16 * (n - 1), yEnd = y16 + dy16 * (n - 1);
      if (std::max({std::abs(x16), std::abs(y16), std::abs(xEnd), std::abs(yEnd)}) < fit &&
          static_cast<int64_t>(t.pitch) * t.height < fit) {
        uint32_t orMask = t.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
        // Rows of the texture read again by the next screen rows (at most a texel apart): from
        // the kept mixes, when the span is long enough to repay the look-up.
        if (c.rowMixes && dy16 == 0 && n >= 64 && c.footV * h <= 1.0 &&
            sampleMixedRows(*c.rowMixes, s, static_cast<int32_t>(x16 + 128), static_cast<int32_t>(y16 + 128),
                            static_cast<int32_t>(dx16), n, orMask, out))
          return out;
        groups = GfxSimd_BilinearAVX2(t.row(0), t.pitch, static_cast<int32_t>(t.width),
                                      static_cast<int32_t>(t.height),
                                      static_cast<int32_t>(x16 + 128), static_cast<int32_t>(y16 + 128),
                                      static_cast<int32_t>(dx16), static_cast<int32_t>(dy16), n,
                                      s.addressU == D3DTADDRESS_CLAMP, s.addressV == D3DTADDRESS_CLAMP,
                                      t.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u, out);
        if (groups == 0) return out;
      }
    }
    // Clamp the fixed-point walk to a range where 24.8 values cannot overflow; only the groups
    // the wide kernel left need it.
    const int64_t lim = int64_t(1) << 46;
    auto walk = [&](int from, int to) {
      for (int i = from; i < to; i++) {
        int64_t xv = std::clamp<int64_t>(x16 + dx16 * i, -lim, lim);
        int64_t yv = std::clamp<int64_t>(y16 + dy16 * i, -lim, lim);
        x8[i] = static_cast<int32_t>(std::clamp<int64_t>((xv + 128) >> 8, INT32_MIN / 2, INT32_MAX / 2));
        y8[i] = static_cast<int32_t>(std::clamp<int64_t>((yv + 128) >> 8, INT32_MIN / 2, INT32_MAX / 2));
      }
    };
    if (groups != ~0u) {
      FetchFn fetch = chooseFetch(t.format, linear);
      for (int g = 0; g * 8 < n; g++) {
        if (!(groups & (1u << g))) continue;
        int count = std::min(8, n - g * 8);
        walk(g * 8, g * 8 + count);
        fetch(s, x8 + g * 8, y8 + g * 8, count, out + g * 8);
      }
      return out;
    }
    walk(0, n);
  } else if (GfxSimd_HasAVX2()) {
    GfxSimd_TexelPositionsAVX2(c.u, c.v, n, w, h, x8, y8);
  } else {
    for (int i = 0; i < n; i++) {
      double tx = (static_cast<double>(c.u[i]) * w - 0.5) * 256.0;
      double ty = (static_cast<double>(c.v[i]) * h - 0.5) * 256.0;
      if (!std::isfinite(tx)) tx = 0;
      if (!std::isfinite(ty)) ty = 0;
      // Rounded in the current mode, as nearbyint rounds, without the library call.
      x8[i] = _mm_cvtsd_si32(_mm_set_sd(std::clamp(tx, -1e9, 1e9)));
      y8[i] = _mm_cvtsd_si32(_mm_set_sd(std::clamp(ty, -1e9, 1e9)));
    }
  }
  if (!c.affine) {
    // Bilinear 32-bit texels (a perspective draw): the groups inside the texture at once.
    if (linear && (t.format == D3DFMT_A8R8G8B8 || t.format == D3DFMT_X8R8G8B8) && t.pitch % 4 == 0 &&
        GfxSimd_HasAVX2()) {
      uint32_t groups = GfxSimd_BilinearPointsAVX2(t.row(0), static_cast<int32_t>(t.pitch), static_cast<int32_t>(t.width),
                                                   static_cast<int32_t>(t.height), x8, y8, n,
                                                   t.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u, out);
      FetchFn fetch = chooseFetch(t.format, true);
      for (int g = 0; g * 8 < n; g++)
        if (groups & (1u << g)) fetch(s, x8 + g * 8, y8 + g * 8, std::min(8, n - g * 8), out + g * 8);
      return out;
    }
  }
  chooseFetch(t.format, linear)(s, x8, y8, n, out);
  return out;
}

// The samples of a span. With rawOr, *rawOr tells the caller what to OR into them for their
// alpha: 0xFF000000 for a texture without alpha (whose samples are opaque, unless the span could
// not be walked and sampled zeros; a row read in place comes back as stored), else 0.
static const uint32_t* sampleSpan(const GfxSampler& s, const GfxSpanCoords& c, int n, uint32_t* out,
                                  uint32_t* rawOr = nullptr) {
  bool zeros = false;
  if (rawOr) *rawOr = 0;
  const uint32_t* texels = sampleSpanBody(s, c, n, out, rawOr, &zeros);
  if (rawOr && !zeros && s.surf->format == D3DFMT_X8R8G8B8) *rawOr = 0xFF000000u;
  return texels;
}

void GfxPixel_Sample(const GfxSampler& s, const GfxSpanCoords& c, int n, uint32_t* out) {
  const uint32_t* p = sampleSpan(s, c, n, out);
  if (p != out) std::memcpy(out, p, sizeof(uint32_t) * n);
}

// ---- stage preparation ---------------------------------------------------------------------

static bool validOp(uint32_t op) {
  switch (op) {
    case D3DTOP_DISABLE: case D3DTOP_SELECTARG1: case D3DTOP_SELECTARG2: case D3DTOP_MODULATE:
    case D3DTOP_ADD: case D3DTOP_SUBTRACT: case D3DTOP_BLENDCURRENTALPHA: case D3DTOP_LERP:
      return true;
    default:
      return false;
  }
}

static bool validArg(uint32_t a) { return a <= D3DTA_TFACTOR; }

// A stage whose alpha comes out of its colour operation.
static bool sameAlphaOf(const GfxStageState& st) {
  return st.alphaOp == st.colorOp && st.alphaArg1 == st.colorArg1 &&
         (st.alphaArg2 == st.colorArg2 || st.colorOp == D3DTOP_SELECTARG1) &&
         (st.colorOp != D3DTOP_LERP || st.alphaArg0 == st.colorArg0);
}

// A stage whose colour reads its arguments channel by channel and whose alpha is selected, so
// the current colour's alpha bytes reach it only as a known alpha.
static bool readsNoAlphaBytes(const GfxStageState& st) {
  return st.colorOp != D3DTOP_BLENDCURRENTALPHA && !sameAlphaOf(st) &&
         (st.alphaOp == D3DTOP_DISABLE || st.alphaOp == D3DTOP_SELECTARG1 || st.alphaOp == D3DTOP_SELECTARG2);
}

static bool opUsesArg1(uint32_t op) { return op != D3DTOP_DISABLE && op != D3DTOP_SELECTARG2; }
static bool opUsesArg2(uint32_t op) { return op != D3DTOP_DISABLE && op != D3DTOP_SELECTARG1; }

static bool validBlend(uint32_t f) {
  switch (f) {
    case D3DBLEND_ZERO: case D3DBLEND_ONE: case D3DBLEND_SRCCOLOR: case D3DBLEND_INVSRCCOLOR:
    case D3DBLEND_SRCALPHA: case D3DBLEND_INVSRCALPHA: case D3DBLEND_INVDESTCOLOR:
      return true;
    default:
      return false;
  }
}

// The samplers an effect's pixel function reads: one per stage with a texture bound.
static void prepareProgram(GfxPixelPipeline* p, const GfxDrawState& s) {
  p->shade = s.shader.shade;
  p->shadeRect = s.shader.shadeRect;
  std::memcpy(p->constants, s.shader.constants, sizeof p->constants);
  for (uint32_t i = 0; i < GFX_MAX_STAGES; i++) {
    GfxTexture* tex = s.texture[i];
    if (!tex || !tex->level(0)) continue;
    p->sampler[i].surf = &tex->level(0)->data();
    p->sampler[i].level = tex->level(0);
    p->sampler[i].addressU = s.sampler[i].addressU;
    p->sampler[i].addressV = s.sampler[i].addressV;
    p->sampler[i].linearMag = s.sampler[i].magFilter == D3DTEXF_LINEAR;
    p->sampler[i].linearMin = s.sampler[i].minFilter == D3DTEXF_LINEAR;
  }
}

bool GfxPixel_Prepare(GfxPixelPipeline* p, const GfxDrawState& s) {
  *p = GfxPixelPipeline();
  if (!s.renderTarget) return false;
  p->target = &s.renderTarget->data();
  p->targetOpaque = p->target->format == D3DFMT_X8R8G8B8;
  if (s.shader.shade) prepareProgram(p, s);
  for (uint32_t i = 0; i < GFX_MAX_STAGES && !p->shade; i++) {
    const GfxStageState& st = s.stage[i];
    if (st.colorOp == D3DTOP_DISABLE) break;
    if (!validOp(st.colorOp) || !validOp(st.alphaOp)) return false;
    bool usesTex = false;
    auto check = [&](uint32_t op, uint32_t a1, uint32_t a2, uint32_t a0) {
      if (op == D3DTOP_LERP) {
        if (!validArg(a0)) return false;
        usesTex |= a0 == D3DTA_TEXTURE;
        p->usesDiffuse |= a0 == D3DTA_DIFFUSE || (i == 0 && a0 == D3DTA_CURRENT);
      }
      if (opUsesArg1(op)) {
        if (!validArg(a1)) return false;
        usesTex |= a1 == D3DTA_TEXTURE;
        p->usesDiffuse |= a1 == D3DTA_DIFFUSE || (i == 0 && a1 == D3DTA_CURRENT);
      }
      if (opUsesArg2(op)) {
        if (!validArg(a2)) return false;
        usesTex |= a2 == D3DTA_TEXTURE;
        p->usesDiffuse |= a2 == D3DTA_DIFFUSE || (i == 0 && a2 == D3DTA_CURRENT);
      }
      return true;
    };
    if (!check(st.colorOp, st.colorArg1, st.colorArg2, st.colorArg0)) return false;
    if (!check(st.alphaOp, st.alphaArg1, st.alphaArg2, st.alphaArg0)) return false;
    if (i == 0 && (st.colorOp == D3DTOP_BLENDCURRENTALPHA || st.alphaOp == D3DTOP_DISABLE ||
                   st.alphaOp == D3DTOP_BLENDCURRENTALPHA))
      p->usesDiffuse = true;
    p->stage[i] = st;
    p->texSet[i] = (st.texCoordIndex & 0xFFFF) < 2 ? static_cast<int>(st.texCoordIndex & 0xFFFF) : 0;
    GfxTexture* tex = s.texture[i];
    if (usesTex && tex && tex->level(0)) {
      p->samples[i] = true;
      p->sampler[i].surf = &tex->level(0)->data();
      p->sampler[i].level = tex->level(0);
      p->sampler[i].addressU = s.sampler[i].addressU;
      p->sampler[i].addressV = s.sampler[i].addressV;
      p->sampler[i].linearMag = s.sampler[i].magFilter == D3DTEXF_LINEAR;
      p->sampler[i].linearMin = s.sampler[i].minFilter == D3DTEXF_LINEAR;
    }
    p->stageCount++;
  }
  p->tfactor = s.rs[D3DRS_TEXTUREFACTOR];
  p->alphaTest = s.rs[D3DRS_ALPHATESTENABLE] != 0;
  p->alphaFunc = s.rs[D3DRS_ALPHAFUNC];
  p->alphaRef = s.rs[D3DRS_ALPHAREF] & 255;
  if (p->alphaTest && (p->alphaFunc < D3DCMP_NEVER || p->alphaFunc > D3DCMP_ALWAYS)) return false;
  p->blend = s.rs[D3DRS_ALPHABLENDENABLE] != 0;
  p->srcBlend = s.rs[D3DRS_SRCBLEND];
  p->dstBlend = s.rs[D3DRS_DESTBLEND];
  p->blendOp = s.rs[D3DRS_BLENDOP];
  if (p->blend) {
    if (!validBlend(p->srcBlend) || !validBlend(p->dstBlend)) return false;
    if (p->blendOp != D3DBLENDOP_ADD && p->blendOp != D3DBLENDOP_REVSUBTRACT &&
        p->blendOp != D3DBLENDOP_MIN && p->blendOp != D3DBLENDOP_MAX)
      return false;
  }
  // One stage passing its texels through unchanged (or, with AVX2, their alpha scaled by the
  // texture factor's: a texture drawn at a constant opacity), blended over by source alpha with
  // no alpha test that could reject a pixel the blend does not already leave alone.
  bool scaledAlpha = false;
  auto passesTexture = [&](uint32_t op, uint32_t a1, uint32_t a2, bool alpha) {
    if (op == D3DTOP_SELECTARG1) return a1 == D3DTA_TEXTURE;
    if (op == D3DTOP_SELECTARG2) return a2 == D3DTA_TEXTURE;
    bool byFactor = (a1 == D3DTA_TEXTURE && a2 == D3DTA_TFACTOR) || (a1 == D3DTA_TFACTOR && a2 == D3DTA_TEXTURE);
    if (op != D3DTOP_MODULATE || !byFactor) return false;
    if (p->tfactor == 0xFFFFFFFF) return true;
    if (!alpha) return (p->tfactor & 0x00FFFFFF) == 0x00FFFFFF;
    scaledAlpha = GfxSimd_HasAVX2();
    return scaledAlpha;
  };
  const GfxStageState& st0 = p->stage[0];
  bool srcAlphaBlend = p->blend && p->srcBlend == D3DBLEND_SRCALPHA &&
                       p->dstBlend == D3DBLEND_INVSRCALPHA && p->blendOp == D3DBLENDOP_ADD;
  // Only a stage whose alpha can be one constant: selected from the texture factor, the diffuse
  // colour (constant in a span without per-pixel colours) or a current one that can.
  bool constantBefore = true;  // the diffuse colour, at stage 0
  for (int i = 0; i < p->stageCount; i++) {
    const GfxStageState& st = p->stage[i];
    bool selects = st.alphaOp == D3DTOP_SELECTARG1 || st.alphaOp == D3DTOP_SELECTARG2;
    uint32_t selected = st.alphaOp == D3DTOP_SELECTARG2 ? st.alphaArg2 : st.alphaArg1;
    bool constant = !sameAlphaOf(st) &&
                    (st.alphaOp == D3DTOP_DISABLE || (selects && selected == D3DTA_CURRENT)
                         ? constantBefore
                         : selects && (selected == D3DTA_TFACTOR || selected == D3DTA_DIFFUSE));
    p->alphaApart[i] = constant && (i + 1 < p->stageCount ? readsNoAlphaBytes(p->stage[i + 1]) : srcAlphaBlend);
    p->alphaApartAny = p->alphaApartAny || p->alphaApart[i];
    constantBefore = constant;
  }
  bool harmlessTest = !p->alphaTest || p->alphaFunc == D3DCMP_ALWAYS ||
                      (p->alphaFunc == D3DCMP_GREATEREQUAL && p->alphaRef <= 1) ||
                      (p->alphaFunc == D3DCMP_GREATER && p->alphaRef == 0);
  p->directTextureBlend = p->stageCount == 1 && p->samples[0] && srcAlphaBlend && harmlessTest &&
                          passesTexture(st0.colorOp, st0.colorArg1, st0.colorArg2, false) &&
                          passesTexture(st0.alphaOp, st0.alphaArg1, st0.alphaArg2, true);
  p->directAlphaScale = p->directTextureBlend && scaledAlpha ? p->tfactor >> 24 : 255;
  // The texels times a colour taken from the diffuse colour or the texture factor, channel by
  // channel (white where the stage passes the texel through).
  auto modulator = [&](uint32_t op, uint32_t a1, uint32_t a2, bool* fromDiffuse, uint32_t* constant) {
    *fromDiffuse = false;
    *constant = 0xFFFFFFFF;
    if (op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2) return (op == D3DTOP_SELECTARG1 ? a1 : a2) == D3DTA_TEXTURE;
    if (op != D3DTOP_MODULATE || (a1 == D3DTA_TEXTURE) == (a2 == D3DTA_TEXTURE)) return false;
    uint32_t other = a1 == D3DTA_TEXTURE ? a2 : a1;
    if (other == D3DTA_DIFFUSE || other == D3DTA_CURRENT) {  // CURRENT is the diffuse colour at stage 0
      *fromDiffuse = true;
      return true;
    }
    *constant = p->tfactor;
    return other == D3DTA_TFACTOR;
  };
  bool colourDiffuse = false, alphaDiffuse = false;
  uint32_t colourConst = 0, alphaConst = 0;
  if (!p->directTextureBlend && !p->shade && p->stageCount == 1 && p->samples[0] && srcAlphaBlend && harmlessTest &&
      GfxSimd_HasAVX2() && modulator(st0.colorOp, st0.colorArg1, st0.colorArg2, &colourDiffuse, &colourConst) &&
      modulator(st0.alphaOp, st0.alphaArg1, st0.alphaArg2, &alphaDiffuse, &alphaConst)) {
    p->directModulateBlend = true;
    p->modulateFromDiffuse = (colourDiffuse ? 0x00FFFFFFu : 0u) | (alphaDiffuse ? 0xFF000000u : 0u);
    p->modulateConst = (colourConst & 0x00FFFFFFu) | (alphaConst & 0xFF000000u);
  }
  p->constantStages = !p->shade;
  for (int i = 0; i < p->stageCount; i++) p->constantStages = p->constantStages && !p->samples[i];
  return true;
}

// ---- stage operations ------------------------------------------------------------------------

struct Arg {
  const uint32_t* p;  // per pixel, or null for the constant
  uint32_t c;
  uint32_t at(int i) const { return p ? p[i] : c; }
};

// A stage's argument: the diffuse colour, the current one, the texture's, or the factor.
static inline Arg stageArg(uint32_t a, const Arg& diffuse, const Arg& current, const Arg& texture, uint32_t factor) {
  switch (a) {
    case D3DTA_DIFFUSE: return diffuse;
    case D3DTA_CURRENT: return current;
    case D3DTA_TEXTURE: return texture;
    default: return Arg{nullptr, factor};
  }
}

// Applies one texture operation to all four channels; may return an argument's own array.
// w is the weight of LERP (argument 0).
static const uint32_t* applyOp(uint32_t op, const Arg& a, const Arg& b, const Arg& w, const uint32_t* current,
                               int n, uint32_t* out) {
  switch (op) {
    case D3DTOP_SELECTARG1:
    case D3DTOP_SELECTARG2: {
      const Arg& s = op == D3DTOP_SELECTARG1 ? a : b;
      if (s.p) return s.p;
      std::fill(out, out + n, s.c);
      return out;
    }
    case D3DTOP_MODULATE:
      if (!a.p && a.c == 0xFFFFFFFF && b.p) return b.p;
      if (!b.p && b.c == 0xFFFFFFFF && a.p) return a.p;
      if (GfxSimd_HasAVX2() && (a.p || b.p)) {
        const Arg& arr = a.p ? a : b;
        const Arg& other = a.p ? b : a;
        GfxSimd_ModulateAVX2(arr.p, other.p, other.c, n, out);
        return out;
      }
      if (!a.p && !b.p) {  // two constants (an untextured fill times a colour): one product
        std::fill(out, out + n, mod4(a.c, b.c));
        return out;
      }
      for (int i = 0; i < n; i++) out[i] = mod4(a.at(i), b.at(i));
      return out;
    case D3DTOP_ADD:
    case D3DTOP_SUBTRACT: {
      bool subtract = op == D3DTOP_SUBTRACT;
      if (!a.p && !b.p) {
        std::fill(out, out + n, subtract ? subSat4(a.c, b.c) : addSat4(a.c, b.c));
        return out;
      }
      if (GfxSimd_HasAVX2() && (a.p || b.p)) {
        GfxSimd_AddSatAVX2(a.p, a.c, b.p, b.c, n, subtract, out);
        return out;
      }
      for (int i = 0; i < n; i++) out[i] = subtract ? subSat4(a.at(i), b.at(i)) : addSat4(a.at(i), b.at(i));
      return out;
    }
    case D3DTOP_BLENDCURRENTALPHA:
      for (int i = 0; i < n; i++) out[i] = lerp255(a.at(i), b.at(i), current[i] >> 24);
      return out;
    case D3DTOP_LERP:
      if (!a.p && !b.p && !w.p) {
        std::fill(out, out + n, lerpChannels(a.c, b.c, w.c));
        return out;
      }
      if (GfxSimd_HasAVX2()) {
        GfxSimd_LerpAVX2(a.p, a.c, b.p, b.c, w.p, w.c, n, out);
        return out;
      }
      for (int i = 0; i < n; i++) out[i] = lerpChannels(a.at(i), b.at(i), w.at(i));
      return out;
    default:
      return current;
  }
}

// ---- blending ----------------------------------------------------------------------------------

static inline bool alphaPasses(uint32_t func, uint32_t a, uint32_t ref) {
  switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return a < ref;
    case D3DCMP_EQUAL: return a == ref;
    case D3DCMP_LESSEQUAL: return a <= ref;
    case D3DCMP_GREATER: return a > ref;
    case D3DCMP_NOTEQUAL: return a != ref;
    case D3DCMP_GREATEREQUAL: return a >= ref;
    default: return true;
  }
}

// The alpha test of n sources: mask[i] nonzero where source i passes; returns 0 when none
// passes, n when all do, and a number between otherwise. Four at a time: the comparisons of the
// alphas with the reference, chosen by the function.
static int alphaTestSpan(uint32_t func, uint32_t ref, const uint32_t* src, int n, uint8_t* mask) {
  // With AVX2: each function as the range of alphas it passes (or the one it does not).
  if (GfxSimd_HasAVX2() && func >= D3DCMP_NEVER && func <= D3DCMP_ALWAYS) {
    int32_t r = static_cast<int32_t>(ref), lo = 0, hi = 255;
    bool outside = false;
    switch (func) {
      case D3DCMP_NEVER: lo = 1, hi = 0; break;
      case D3DCMP_LESS: hi = r - 1; break;
      case D3DCMP_EQUAL: lo = hi = r; break;
      case D3DCMP_LESSEQUAL: hi = r; break;
      case D3DCMP_GREATER: lo = r + 1; break;
      case D3DCMP_NOTEQUAL: lo = hi = r, outside = true; break;
      case D3DCMP_GREATEREQUAL: lo = r; break;
      default: break;
    }
    uint32_t passes[GFX_SPAN_MAX / 32];
    bool all = false;
    if (!GfxSimd_AlphaRangeAVX2(src, n, lo, hi, outside, passes, &all)) return 0;
    if (all) return n;
    for (int i = 0; i < n; i++) mask[i] = static_cast<uint8_t>(passes[i / 32] >> (i % 32) & 1);
    return 1;
  }
  bool less = func == D3DCMP_LESS || func == D3DCMP_LESSEQUAL || func == D3DCMP_NOTEQUAL || func == D3DCMP_ALWAYS;
  bool equal = func == D3DCMP_EQUAL || func == D3DCMP_LESSEQUAL || func == D3DCMP_GREATEREQUAL || func == D3DCMP_ALWAYS;
  bool greater = func == D3DCMP_GREATER || func == D3DCMP_NOTEQUAL || func == D3DCMP_GREATEREQUAL || func == D3DCMP_ALWAYS;
  if (func < D3DCMP_NEVER || func > D3DCMP_ALWAYS) less = equal = greater = true;  // alphaPasses' default
  const __m128i refv = _mm_set1_epi32(static_cast<int>(ref));
  const __m128i lessMask = _mm_set1_epi32(less ? -1 : 0), equalMask = _mm_set1_epi32(equal ? -1 : 0),
                greaterMask = _mm_set1_epi32(greater ? -1 : 0);
  int any = 0, all = 0xF, i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i a = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), 24);
    __m128i pass = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_cmplt_epi32(a, refv), lessMask),
                                             _mm_and_si128(_mm_cmpeq_epi32(a, refv), equalMask)),
                                _mm_and_si128(_mm_cmpgt_epi32(a, refv), greaterMask));
    __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(pass, pass), _mm_setzero_si128());
    int word = _mm_cvtsi128_si32(bytes);
    std::memcpy(mask + i, &word, 4);
    int bits = _mm_movemask_ps(_mm_castsi128_ps(pass));
    any |= bits;
    all &= bits;
  }
  for (; i < n; i++) {
    mask[i] = alphaPasses(func, src[i] >> 24, ref);
    any |= mask[i] ? 1 : 0;
    all &= mask[i] ? 0xF : 0;
  }
  return !any ? 0 : all == 0xF ? n : 1;
}

static inline uint32_t blendFactor(uint32_t f, uint32_t s, uint32_t d) {
  switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 0xFFFFFFFF;
    case D3DBLEND_SRCCOLOR: return s;
    case D3DBLEND_INVSRCCOLOR: return ~s;
    case D3DBLEND_SRCALPHA: return (s >> 24) * 0x01010101u;
    case D3DBLEND_INVSRCALPHA: return (255 - (s >> 24)) * 0x01010101u;
    default: return ~d;  // INVDESTCOLOR
  }
}

static void blendGeneral(const GfxPixelPipeline& p, const uint32_t* src, const uint8_t* mask,
                         uint32_t* dst, int n) {
  uint32_t orMask = p.targetOpaque ? 0xFF000000u : 0;
  uint32_t fs[GFX_SPAN_MAX], fd[GFX_SPAN_MAX];
  for (int i = 0; i < n; i++) fs[i] = blendFactor(p.srcBlend, src[i], dst[i] | orMask);
  for (int i = 0; i < n; i++) fd[i] = blendFactor(p.dstBlend, src[i], dst[i] | orMask);
  for (int i = 0; i < n; i++) {
    if (mask && !mask[i]) continue;
    uint32_t s = src[i], d = dst[i] | orMask, r = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      uint32_t sc = (s >> sh) & 255, dc = (d >> sh) & 255, v;
      switch (p.blendOp) {
        case D3DBLENDOP_MIN: v = std::min(sc, dc); break;
        case D3DBLENDOP_MAX: v = std::max(sc, dc); break;
        case D3DBLENDOP_REVSUBTRACT: {
          int t = static_cast<int>(GfxMul255(dc, (fd[i] >> sh) & 255)) -
                  static_cast<int>(GfxMul255(sc, (fs[i] >> sh) & 255));
          v = t < 0 ? 0 : static_cast<uint32_t>(t);
          break;
        }
        default: {
          v = GfxMul255(sc, (fs[i] >> sh) & 255) + GfxMul255(dc, (fd[i] >> sh) & 255);
          if (v > 255) v = 255;
        }
      }
      r |= v << sh;
    }
    dst[i] = r | orMask;
  }
}

// ---- the span entry point --------------------------------------------------------------------

static void writeSpan(const GfxPixelPipeline& p, const GfxSpan& span, const uint32_t* src);

// The texels of a direct texture blend over n pixels of row y from column x; srcOr is what
// the sampler ORs into them (their alpha forced opaque), the wide kernels chosen by `wide`.
static inline void blendDirect(const GfxPixelPipeline& p, const uint32_t* src, uint32_t srcOr, bool wide, int x,
                               int y, int n) {
  uint32_t* dst = reinterpret_cast<uint32_t*>(p.target->row(static_cast<uint32_t>(y))) + x;
  uint32_t orMask = p.targetOpaque ? 0xFF000000u : 0;
  if (wide && (srcOr || p.directAlphaScale != 255))
    GfxSimd_BlendScaledAVX2(src, dst, n, orMask, srcOr, p.directAlphaScale);
  else if (wide)
    GfxSimd_BlendSrcAlphaAVX2(src, dst, n, orMask);
  else
    GfxSimd_BlendSrcAlphaSSE2(src, dst, n, orMask);
}

// The same for a direct modulated blend, with the span's constant diffuse colour.
static inline void blendModulated(const GfxPixelPipeline& p, const uint32_t* src, uint32_t srcOr, uint32_t diffuse,
                                  int x, int y, int n) {
  uint32_t* dst = reinterpret_cast<uint32_t*>(p.target->row(static_cast<uint32_t>(y))) + x;
  uint32_t colour = (diffuse & p.modulateFromDiffuse) | (p.modulateConst & ~p.modulateFromDiffuse);
  GfxSimd_BlendModulatedAVX2(src, dst, n, p.targetOpaque ? 0xFF000000u : 0u, srcOr, colour);
}

int GfxPixel_turnedOpaqueAlpha(const GfxPixelPipeline& p, uint32_t diffuse) {
  // A texture that is the target itself is read before a span is written, as the stages read it.
  if (p.shade || p.stageCount != 1 || !p.samples[0] || !p.sampler[0].surf || p.sampler[0].surf == p.target ||
      p.sampler[0].surf->format != D3DFMT_X8R8G8B8 || !GfxPixel_fastPaths() || !GfxSimd_HasAVX2())
    return -1;
  if (p.directTextureBlend) return static_cast<int>(p.directAlphaScale);
  if (!p.directModulateBlend) return -1;
  uint32_t colour = (diffuse & p.modulateFromDiffuse) | (p.modulateConst & ~p.modulateFromDiffuse);
  return (colour & 0x00FFFFFFu) == 0x00FFFFFFu ? static_cast<int>(colour >> 24) : -1;
}

bool GfxPixel_blendTurnedOpaque(const GfxPixelPipeline& p, double u0, double v0, const GfxWalkSteps& steps, int x,
                                int y, int n, uint32_t alpha) {
  const GfxSurfaceData& t = *p.sampler[0].surf;
  // Texel positions inside a texture of at most 2^14 texels a side, and byte offsets within it,
  // fit the pass's 32-bit arithmetic.
  constexpr uint32_t kSide = 1u << 14;
  if (!steps.known || !steps.linear || steps.bad || steps.dy16 == 0 || t.width < 2 || t.height < 2 ||
      t.width > kSide || t.height > kSide || static_cast<int64_t>(t.pitch) * t.height >= (int64_t(1) << 30))
    return false;
  const int64_t dx16 = steps.dx16, dy16 = steps.dy16;
  double tx = (u0 * t.width - 0.5) * 65536.0, ty = (v0 * t.height - 0.5) * 65536.0;
  if (!(std::fabs(tx) <= 1e15) || !(std::fabs(ty) <= 1e15)) return false;
  const int64_t x16 = roundHalfAway(tx), y16 = roundHalfAway(ty);
  const int64_t xEnd = x16 + dx16 * (n - 1), yEnd = y16 + dy16 * (n - 1);
  // The walk is affine: its first and last pixels bound the texels every pixel reads.
  auto inside = [](int64_t at16, int64_t size) {
    int64_t texel = ((at16 + 128) >> 8) >> 8;
    return texel >= 0 && texel <= size - 2;
  };
  if (!inside(x16, t.width) || !inside(xEnd, t.width) || !inside(y16, t.height) || !inside(yEnd, t.height))
    return false;
  GfxPixel_countFastPath(GfxFastPath::TurnedOpaqueBlend);
  uint32_t* dst = reinterpret_cast<uint32_t*>(p.target->row(static_cast<uint32_t>(y))) + x;
  GfxSimd_BilinearBlendOpaqueAVX2(t.row(0), static_cast<int32_t>(t.pitch), static_cast<int32_t>(x16 + 128),
                                  static_cast<int32_t>(y16 + 128), static_cast<int32_t>(dx16),
                                  static_cast<int32_t>(dy16), n, alpha, p.targetOpaque ? 0xFF000000u : 0u, dst);
  return true;
}

bool GfxPixel_prepareTurned(const GfxPixelPipeline& p, const GfxWalkSteps& steps, uint32_t alpha, GfxTurnedBlend* b) {
  const GfxSurfaceData& t = *p.sampler[0].surf;
  constexpr uint32_t kSide = 1u << 14;  // as GfxPixel_blendTurnedOpaque bounds the pass
  if (!steps.known || !steps.linear || steps.bad || steps.dy16 == 0 || t.width < 2 || t.height < 2 ||
      t.width > kSide || t.height > kSide || static_cast<int64_t>(t.pitch) * t.height >= (int64_t(1) << 30))
    return false;
  b->texels = t.row(0);
  b->pitch = t.pitch;
  b->target = p.target->row(0);
  b->targetPitch = p.target->pitch;
  b->width = t.width;
  b->height = t.height;
  b->xLimit = static_cast<uint64_t>(t.width - 1) << 16;
  b->yLimit = static_cast<uint64_t>(t.height - 1) << 16;
  b->dx16 = steps.dx16;
  b->dy16 = steps.dy16;
  b->alpha = alpha;
  b->orMask = p.targetOpaque ? 0xFF000000u : 0u;
  return true;
}

void GfxPixel_drawTurned(const GfxTurnedBlend& b, const GfxSimdWalk* walks, int count) {
  if (count <= 0) return;
  GfxPixel_countFastPath(GfxFastPath::TurnedOpaqueBlend, static_cast<uint64_t>(count));
  GfxSimd_BilinearBlendOpaqueWalksAVX2(b.texels, b.pitch, static_cast<int32_t>(b.dx16), static_cast<int32_t>(b.dy16),
                                       b.alpha, b.orMask, walks, count);
}

// A span of a pipeline that blends an opaque texture at one opacity, walking it turned: drawn
// by GfxPixel_blendTurnedOpaque where it can (false, having drawn nothing, otherwise).
static bool blendTurnedSpan(const GfxPixelPipeline& p, const GfxSpan& span) {
  const GfxSpanCoords& c = span.coords[p.texSet[0]];
  if (c.texels || !c.affine || span.diffuse) return false;
  if (c.steps.known && (c.steps.dy16 == 0 || !c.steps.linear)) return false;  // the common case first
  int alpha = GfxPixel_turnedOpaqueAlpha(p, span.diffuseConst);
  if (alpha < 0) return false;
  GfxWalkSteps own;
  const GfxWalkSteps* steps = &c.steps;
  if (!c.steps.known) {
    GfxPixel_WalkSteps(p.sampler[0], c, &own);
    steps = &own;
  }
  return GfxPixel_blendTurnedOpaque(p, c.u0, c.v0, *steps, span.x, span.y, span.n, static_cast<uint32_t>(alpha));
}

// A span's colours whose alpha is a (1 .. 255) for every pixel, source-alpha blended into the
// target where the alpha test passes that alpha: what writeSpan does with the alpha merged in.
// False, having drawn nothing, for any other pipeline. Kept out of the stage loop, which stays
// as small as it was for the pipelines that never come here.
__attribute__((noinline)) static bool blendAtConstantAlpha(const GfxPixelPipeline& p, const GfxSpan& span,
                                                           const uint32_t* colour, uint32_t a) {
  if (a == 0 || !p.blend || p.srcBlend != D3DBLEND_SRCALPHA || p.dstBlend != D3DBLEND_INVSRCALPHA ||
      p.blendOp != D3DBLENDOP_ADD || (p.alphaTest && !alphaPasses(p.alphaFunc, a, p.alphaRef)) ||
      !GfxPixel_fastPaths() || !GfxSimd_HasAVX2())
    return false;
  GfxPixel_countFastPath(GfxFastPath::ConstantAlphaBlend);
  uint32_t* dst = reinterpret_cast<uint32_t*>(p.target->row(static_cast<uint32_t>(span.y))) + span.x;
  // Opaque sources scaled by a: the colour's own alpha is not read.
  GfxSimd_BlendScaledAVX2(colour, dst, span.n, p.targetOpaque ? 0xFF000000u : 0u, 0xFF000000u, a);
  return true;
}


// ---- stage colours carried to the next draw -------------------------------------------------

namespace {

// A kept span: where it lies, its constant colour and the coordinates its stages sampled at.
struct CarriedSpan {
  int32_t x = 0, n = 0;
  uint32_t diffuse = 0;
  double coords[2][6] = {};
};

struct StageCarry {
  enum Mode { kNone, kStore, kUse };
  Mode mode = kNone;
  const GfxPixelPipeline* pipe = nullptr;  // the pipeline of the draw under way
  uint64_t draws = 0;                      // draws begun on this thread
  // What the last darkening draw kept, valid for the draw after it.
  bool valid = false;
  uint64_t draw = 0;
  int stages = 0;
  GfxStageState stage[GFX_MAX_STAGES] = {};
  bool samples[GFX_MAX_STAGES] = {};
  int texSet[GFX_MAX_STAGES] = {};
  GfxSampler sampler[GFX_MAX_STAGES];
  uint64_t serial[GFX_MAX_STAGES] = {};
  uint32_t accesses[GFX_MAX_STAGES] = {};
  uint32_t tfactor = 0;
  bool sets[2] = {};
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> colours;  // width x height, row by row
  static constexpr int kPerRow = 8;
  std::vector<CarriedSpan> spans;  // kPerRow a row
  std::vector<uint8_t> rowCount;
};

thread_local StageCarry t_carry;

bool sameStage(const GfxStageState& a, const GfxStageState& b) {
  return a.colorOp == b.colorOp && a.colorArg1 == b.colorArg1 && a.colorArg2 == b.colorArg2 &&
         a.alphaOp == b.alphaOp && a.alphaArg1 == b.alphaArg1 && a.alphaArg2 == b.alphaArg2 &&
         a.texCoordIndex == b.texCoordIndex && a.colorArg0 == b.colorArg0 && a.alphaArg0 == b.alphaArg0;
}

bool sameSampler(const GfxSampler& a, const GfxSampler& b) {
  return a.surf == b.surf && a.level == b.level && a.addressU == b.addressU && a.addressV == b.addressV &&
         a.linearMag == b.linearMag && a.linearMin == b.linearMin;
}

// Whether the draw of p keeps its stages' colours: a darkening draw whose sampled textures are
// not its target.
bool keepsStages(const GfxPixelPipeline& p) {
  if (p.shade || p.stageCount == 0 || !p.blend || p.srcBlend != D3DBLEND_ZERO ||
      p.dstBlend != D3DBLEND_INVSRCCOLOR || p.blendOp != D3DBLENDOP_ADD)
    return false;
  bool any = false;
  for (int i = 0; i < p.stageCount; i++) {
    if (!p.samples[i]) continue;
    if (!p.sampler[i].level || p.sampler[i].surf == p.target) return false;
    any = true;
  }
  return any;
}

// Whether p's first stages are the kept ones, over the same textures unchanged since.
bool startsWithKept(const GfxPixelPipeline& p, const StageCarry& c) {
  if (p.shade || p.stageCount < c.stages || p.tfactor != c.tfactor) return false;
  for (int i = 0; i < c.stages; i++) {
    if (!sameStage(p.stage[i], c.stage[i]) || p.samples[i] != c.samples[i]) return false;
    if (!p.samples[i]) continue;
    const GfxSampler& s = p.sampler[i];
    if (p.texSet[i] != c.texSet[i] || !sameSampler(s, c.sampler[i]) || s.surf == p.target ||
        s.level->serial() != c.serial[i] || s.level->accessCount() != c.accesses[i])
      return false;
  }
  return true;
}

void coordsOf(const GfxSpanCoords& c, double* out) {
  out[0] = c.u0, out[1] = c.v0, out[2] = c.du, out[3] = c.dv, out[4] = c.footU, out[5] = c.footV;
}

// Whether the span's coordinates can be kept: affine, not looked up beforehand.
bool keepableSpan(const StageCarry& c, const GfxSpan& span) {
  if (span.diffuse || span.y < 0 || static_cast<uint32_t>(span.y) >= c.height || span.x < 0 ||
      static_cast<uint32_t>(span.x) + static_cast<uint32_t>(span.n) > c.width)
    return false;
  for (int k = 0; k < 2; k++)
    if (c.sets[k] && (!span.coords[k].affine || span.coords[k].texels)) return false;
  return true;
}

void keepSpan(StageCarry& c, const GfxSpan& span, const uint32_t* colours) {
  if (!keepableSpan(c, span)) return;
  size_t row = static_cast<size_t>(span.y);
  CarriedSpan* kept = &c.spans[row * StageCarry::kPerRow];
  uint8_t& count = c.rowCount[row];
  // A span over pixels kept before takes their place.
  int w = 0;
  for (int i = 0; i < count; i++)
    if (kept[i].x + kept[i].n <= span.x || span.x + span.n <= kept[i].x) kept[w++] = kept[i];
  count = static_cast<uint8_t>(w);
  if (count == StageCarry::kPerRow) return;
  CarriedSpan& k = kept[count++];
  k.x = span.x;
  k.n = span.n;
  k.diffuse = span.diffuseConst;
  for (int set = 0; set < 2; set++)
    if (c.sets[set]) coordsOf(span.coords[set], k.coords[set]);
  std::memcpy(&c.colours[row * c.width + static_cast<size_t>(span.x)], colours, sizeof(uint32_t) * span.n);
}

const uint32_t* keptColours(const StageCarry& c, const GfxSpan& span) {
  if (!keepableSpan(c, span)) return nullptr;
  size_t row = static_cast<size_t>(span.y);
  const CarriedSpan* kept = &c.spans[row * StageCarry::kPerRow];
  for (int i = 0; i < c.rowCount[row]; i++) {
    const CarriedSpan& k = kept[i];
    if (k.x != span.x || k.n != span.n || k.diffuse != span.diffuseConst) continue;
    bool same = true;
    for (int set = 0; set < 2 && same; set++) {
      if (!c.sets[set]) continue;
      double at[6];
      coordsOf(span.coords[set], at);
      for (int j = 0; j < 6; j++) same = same && at[j] == k.coords[set][j];
    }
    if (same) return &c.colours[row * c.width + static_cast<size_t>(span.x)];
  }
  return nullptr;
}

}  // namespace

void GfxPixel_beginDraw(const GfxPixelPipeline& p) {
  StageCarry& c = t_carry;
  c.draws++;
  c.mode = StageCarry::kNone;
  c.pipe = &p;
  if (!GfxPixel_fastPaths()) {
    c.valid = false;
    return;
  }
  if (c.valid && c.draw + 1 == c.draws && startsWithKept(p, c)) {
    c.mode = StageCarry::kUse;
    return;
  }
  c.valid = false;
  if (!keepsStages(p) || !p.target) return;
  c.mode = StageCarry::kStore;
  c.draw = c.draws;
  c.stages = p.stageCount;
  c.tfactor = p.tfactor;
  c.sets[0] = c.sets[1] = false;
  for (int i = 0; i < static_cast<int>(GFX_MAX_STAGES); i++) {
    c.stage[i] = p.stage[i];
    c.samples[i] = i < p.stageCount && p.samples[i];
    c.texSet[i] = p.texSet[i];
    c.sampler[i] = p.sampler[i];
    c.serial[i] = c.samples[i] ? p.sampler[i].level->serial() : 0;
    c.accesses[i] = c.samples[i] ? p.sampler[i].level->accessCount() : 0;
    if (c.samples[i]) c.sets[p.texSet[i]] = true;
  }
  c.width = p.target->width;
  c.height = p.target->height;
  c.colours.resize(static_cast<size_t>(c.width) * c.height);
  c.spans.resize(static_cast<size_t>(c.height) * StageCarry::kPerRow);
  c.rowCount.assign(c.height, 0);
}

void GfxPixel_endDraw() {
  StageCarry& c = t_carry;
  c.valid = c.mode == StageCarry::kStore;
  c.mode = StageCarry::kNone;
  c.pipe = nullptr;
}

void GfxPixel_dropCarried() { t_carry.valid = false; }

template <bool kApart>
__attribute__((noinline)) static void shadeStages(const GfxPixelPipeline& p, const GfxSpan& span);

// What the stages (as shadeStages<false> takes them) make of one pixel of the diffuse colour
// where no stage samples a texture: every pixel of a span without per-pixel colours is that.
static uint32_t constantStagesColour(const GfxPixelPipeline& p, uint32_t diffuseColour) {
  uint32_t colBuf[GFX_MAX_STAGES][1], alphaBuf[1], currentFill[1];
  const Arg diffuse = {nullptr, diffuseColour};
  const Arg tex = {nullptr, 0xFFFFFFFF};
  const uint32_t* current = nullptr;
  Arg cur = diffuse;
  for (int s = 0; s < p.stageCount; s++) {
    const GfxStageState& st = p.stage[s];
    auto arg = [&](uint32_t a) { return stageArg(a, diffuse, cur, tex, p.tfactor); };
    const uint32_t* curArr = cur.p;
    if (!curArr && (st.colorOp == D3DTOP_BLENDCURRENTALPHA || st.alphaOp == D3DTOP_BLENDCURRENTALPHA)) {
      currentFill[0] = cur.c;
      curArr = currentFill;
    }
    const uint32_t* colour =
        applyOp(st.colorOp, arg(st.colorArg1), arg(st.colorArg2), arg(st.colorArg0), curArr, 1, colBuf[s]);
    const uint32_t* result = colour;
    if (!sameAlphaOf(st)) {
      Arg alpha = cur;
      if (st.alphaOp == D3DTOP_SELECTARG1 || st.alphaOp == D3DTOP_SELECTARG2)
        alpha = arg(st.alphaOp == D3DTOP_SELECTARG1 ? st.alphaArg1 : st.alphaArg2);
      else if (st.alphaOp != D3DTOP_DISABLE)
        alpha = Arg{applyOp(st.alphaOp, arg(st.alphaArg1), arg(st.alphaArg2), arg(st.alphaArg0), curArr, 1, alphaBuf), 0};
      const uint32_t merged = (colour[0] & 0x00FFFFFF) | (alpha.at(0) & 0xFF000000);
      colBuf[s][0] = merged;
      result = colBuf[s];
    }
    current = result;
    cur = Arg{current, 0};
  }
  return current ? current[0] : diffuseColour;
}

void GfxPixel_ShadeSpan(const GfxPixelPipeline& p, const GfxSpan& span) {
  int n = span.n;
  if (n <= 0) return;
  if (p.shade) {
    uint32_t shaded[GFX_SPAN_MAX];
    p.shade(p, span, shaded);
    writeSpan(p, span, shaded);
    return;
  }
  if (p.directTextureBlend) {
    if (blendTurnedSpan(p, span)) return;
    uint32_t texels[GFX_SPAN_MAX];
    bool wide = GfxSimd_HasAVX2();
    uint32_t srcOr = 0;
    const uint32_t* src = sampleSpan(p.sampler[0], span.coords[p.texSet[0]], n, texels, wide ? &srcOr : nullptr);
    blendDirect(p, src, srcOr, wide, span.x, span.y, n);
    return;
  }
  if (p.directModulateBlend && !span.diffuse) {
    if (blendTurnedSpan(p, span)) return;
    uint32_t texels[GFX_SPAN_MAX];
    uint32_t srcOr = 0;
    const uint32_t* src = sampleSpan(p.sampler[0], span.coords[p.texSet[0]], n, texels, &srcOr);
    blendModulated(p, src, srcOr, span.diffuseConst, span.x, span.y, n);
    return;
  }
  // One colour out of the stages (an untextured fill or line): worked out once, then blended.
  if (p.constantStages && !span.diffuse && !p.alphaApartAny && GfxPixel_fastPaths() &&
      !(t_carry.mode != StageCarry::kNone && t_carry.pipe == &p)) {
    if (!p.constantKnown || p.constantDiffuse != span.diffuseConst) {
      p.constantColour = constantStagesColour(p, span.diffuseConst);
      p.constantDiffuse = span.diffuseConst;
      p.constantKnown = true;
    }
    uint32_t src[GFX_SPAN_MAX];
    std::fill(src, src + n, p.constantColour);
    GfxPixel_countFastPath(GfxFastPath::ConstantStages);
    writeSpan(p, span, src);
    return;
  }
  if (p.alphaApartAny && GfxPixel_fastPaths())
    shadeStages<true>(p, span);
  else
    shadeStages<false>(p, span);
}

// The stages of a span, then its blend; with kApart, a colour whose alpha is one constant goes
// on without it where the pipeline's alphaApart allows.
template <bool kApart>
__attribute__((noinline)) static void shadeStages(const GfxPixelPipeline& p, const GfxSpan& span) {
  int n = span.n;
  uint32_t texBuf[GFX_MAX_STAGES][GFX_SPAN_MAX];
  uint32_t currentFill[GFX_SPAN_MAX];
  uint32_t colBuf[GFX_MAX_STAGES][GFX_SPAN_MAX], alphaBuf[GFX_SPAN_MAX];
  Arg diffuse = {span.diffuse, span.diffuseConst};

  const uint32_t* current = nullptr;  // null: the diffuse colour
  Arg cur = diffuse;
  // Where every pixel of the current colour has one alpha: that alpha (merged into the colour
  // unless the next stage reads none of the colour's alpha bytes).
  [[maybe_unused]] bool curAlphaKnown = !diffuse.p;
  [[maybe_unused]] uint32_t curAlpha = diffuse.c & 0xFF000000u;
  StageCarry& carry = t_carry;
  const bool keep = carry.mode == StageCarry::kStore && carry.pipe == &p;
  int first = 0;
  if (carry.mode == StageCarry::kUse && carry.pipe == &p) {
    // The first stages' colours as the draw before left them (their alpha merged in).
    if (const uint32_t* kept = keptColours(carry, span)) {
      GfxPixel_countFastPath(GfxFastPath::CarriedStages);
      current = kept;
      cur = Arg{current, 0};
      curAlphaKnown = false;
      first = carry.stages;
    }
  }
  for (int s = first; s < p.stageCount; s++) {
    const GfxStageState& st = p.stage[s];
    Arg tex = {nullptr, 0xFFFFFFFF};
    if (p.samples[s]) tex.p = sampleSpan(p.sampler[s], span.coords[p.texSet[s]], n, texBuf[s]);
    auto arg = [&](uint32_t a) { return stageArg(a, diffuse, cur, tex, p.tfactor); };
    // BLENDCURRENTALPHA reads the current alpha per pixel.
    const uint32_t* curArr = cur.p;
    if (!curArr && (st.colorOp == D3DTOP_BLENDCURRENTALPHA || st.alphaOp == D3DTOP_BLENDCURRENTALPHA)) {
      std::fill(currentFill, currentFill + n, cur.c);
      curArr = currentFill;
    }
    const uint32_t* colour = applyOp(st.colorOp, arg(st.colorArg1), arg(st.colorArg2), arg(st.colorArg0), curArr,
                                     n, colBuf[s]);
    const uint32_t* result = colour;
    bool sameAlpha = sameAlphaOf(st);
    if (!sameAlpha) {
      // The alpha: the current one, a selected argument (a constant stays one) or the operation's.
      Arg alpha = cur;
      if (st.alphaOp == D3DTOP_SELECTARG1 || st.alphaOp == D3DTOP_SELECTARG2)
        alpha = arg(st.alphaOp == D3DTOP_SELECTARG1 ? st.alphaArg1 : st.alphaArg2);
      else if (st.alphaOp != D3DTOP_DISABLE)
        alpha = Arg{applyOp(st.alphaOp, arg(st.alphaArg1), arg(st.alphaArg2), arg(st.alphaArg0), curArr, n, alphaBuf), 0};
      if constexpr (kApart) {
        bool fromCurrent = st.alphaOp == D3DTOP_DISABLE ||
                           ((st.alphaOp == D3DTOP_SELECTARG1 || st.alphaOp == D3DTOP_SELECTARG2) &&
                            (st.alphaOp == D3DTOP_SELECTARG1 ? st.alphaArg1 : st.alphaArg2) == D3DTA_CURRENT);
        if (fromCurrent && curAlphaKnown) alpha = Arg{nullptr, curAlpha};
        curAlphaKnown = !alpha.p;
        curAlpha = alpha.c & 0xFF000000u;
        if (curAlphaKnown && p.alphaApart[s]) {
          // The last stage's colour at one alpha, blended by that alpha over the target: the
          // blend reads the colour and the alpha apart, without merging them first.
          if (s == p.stageCount - 1) {
            if (blendAtConstantAlpha(p, span, colour, curAlpha >> 24)) return;
          } else {
            // The next stage reads only this colour's channels: it takes the colour as it is.
            GfxPixel_countFastPath(GfxFastPath::ConstantAlphaBlend);
            current = colour;
            cur = Arg{current, 0};
            continue;
          }
        }
      }
      // Merged pixel by pixel into the stage's own scratch, which the colour may already be.
      uint32_t* merged = colBuf[s];
      if (GfxSimd_HasAVX2()) {
        GfxSimd_MergeAlphaAVX2(colour, alpha.p, alpha.c, n, merged);
      } else if (alpha.p) {
        for (int i = 0; i < n; i++) merged[i] = (colour[i] & 0x00FFFFFF) | (alpha.p[i] & 0xFF000000);
      } else {
        const uint32_t a = alpha.c & 0xFF000000;
        for (int i = 0; i < n; i++) merged[i] = (colour[i] & 0x00FFFFFF) | a;
      }
      result = merged;
    } else if constexpr (kApart) {
      curAlphaKnown = false;
    }
    current = result;
    cur = Arg{current, 0};
  }
  uint32_t srcBuf[GFX_SPAN_MAX];
  const uint32_t* src = current;
  if (!src) {
    if (diffuse.p) {
      src = diffuse.p;
    } else {
      std::fill(srcBuf, srcBuf + n, diffuse.c);
      src = srcBuf;
    }
  }
  if (keep) keepSpan(carry, span, src);
  writeSpan(p, span, src);
}

void GfxPixel_ShadeTexelRows(const GfxPixelPipeline& p, GfxSpan& span, int set, int y,
                             const uint32_t* const* texels, int count) {
  int n = span.n;
  if (n <= 0) return;
  uint8_t* target = p.target->row(static_cast<uint32_t>(y)) + 4 * static_cast<std::ptrdiff_t>(span.x);
  uint32_t orMask = p.targetOpaque ? 0xFF000000u : 0u;
  if (p.directTextureBlend && !p.shade && p.texSet[0] == set) {
    // What GfxPixel_ShadeSpan does for such a span (looked-up texels bring no OR of their own).
    bool wide = GfxSimd_HasAVX2();
    if (wide) {
      GfxSimd_BlendRowsAVX2(texels, target, p.target->pitch, count, n, orMask, 0, p.directAlphaScale);
      return;
    }
    for (int r = 0; r < count; r++)
      if (texels[r]) blendDirect(p, texels[r], 0, wide, span.x, y + r, n);
    return;
  }
  if (p.directModulateBlend && !p.shade && p.texSet[0] == set && !span.diffuse) {
    uint32_t colour = (span.diffuseConst & p.modulateFromDiffuse) | (p.modulateConst & ~p.modulateFromDiffuse);
    GfxSimd_BlendModulatedRowsAVX2(texels, target, p.target->pitch, count, n, orMask, 0, colour);
    return;
  }
  for (int r = 0; r < count; r++) {
    if (!texels[r]) continue;
    span.y = y + r;
    span.coords[set].texels = texels[r];
    GfxPixel_ShadeSpan(p, span);
  }
  span.coords[set].texels = nullptr;
}

bool GfxPixel_opaqueWritesStore(const GfxPixelPipeline& p) {
  if (p.alphaTest && !alphaPasses(p.alphaFunc, 255, p.alphaRef)) return false;
  return !p.blend || (p.srcBlend == D3DBLEND_SRCALPHA && p.dstBlend == D3DBLEND_INVSRCALPHA &&
                      p.blendOp == D3DBLENDOP_ADD);
}

void GfxPixel_WriteSpan(const GfxPixelPipeline& p, const GfxSpan& span, const uint32_t* src) {
  if (span.n > 0) writeSpan(p, span, src);
}

// Alpha test and blending of a span's source colours into the target.
static void writeSpan(const GfxPixelPipeline& p, const GfxSpan& span, const uint32_t* src) {
  int n = span.n;
  GfxSurfaceData& t = *p.target;
  uint32_t* dst = reinterpret_cast<uint32_t*>(t.row(static_cast<uint32_t>(span.y))) + span.x;
  uint32_t orMask = p.targetOpaque ? 0xFF000000u : 0;

  // Light added by the source's alpha (glows, particles, the ghost of a frame copy): an alpha
  // test that rejects alpha 0 alone only leaves out pixels that add nothing.
  if (p.blend && p.srcBlend == D3DBLEND_SRCALPHA && p.dstBlend == D3DBLEND_ONE && p.blendOp == D3DBLENDOP_ADD &&
      GfxSimd_HasAVX2()) {
    bool rejectsZero = p.alphaTest && ((p.alphaFunc == D3DCMP_GREATEREQUAL && p.alphaRef == 1) ||
                                       (p.alphaFunc == D3DCMP_GREATER && p.alphaRef == 0));
    bool passesAll = !p.alphaTest || p.alphaFunc == D3DCMP_ALWAYS ||
                     (p.alphaFunc == D3DCMP_GREATEREQUAL && p.alphaRef == 0);
    if (rejectsZero || passesAll) {
      GfxSimd_BlendAddSrcAlphaAVX2(src, dst, n, orMask, rejectsZero);
      return;
    }
  }
  // Alpha test: skipped where it cannot change the result of source-alpha blending.
  uint8_t maskBuf[GFX_SPAN_MAX];
  const uint8_t* mask = nullptr;
  bool srcAlphaBlend = p.blend && p.srcBlend == D3DBLEND_SRCALPHA &&
                       p.dstBlend == D3DBLEND_INVSRCALPHA && p.blendOp == D3DBLENDOP_ADD;
  if (p.alphaTest) {
    bool harmless = srcAlphaBlend && ((p.alphaFunc == D3DCMP_GREATEREQUAL && p.alphaRef <= 1) ||
                                      (p.alphaFunc == D3DCMP_GREATER && p.alphaRef == 0) ||
                                      p.alphaFunc == D3DCMP_ALWAYS);
    if (!harmless) {
      int passed = alphaTestSpan(p.alphaFunc, p.alphaRef, src, n, maskBuf);
      if (passed == 0) return;
      if (passed < n) mask = maskBuf;
    }
  }

  if (!p.blend) {
    if (!mask) {
      orPixels(src, dst, n, orMask);
      return;
    }
    for (int i = 0; i < n; i++)
      if (mask[i]) dst[i] = src[i] | orMask;
    return;
  }
  if (srcAlphaBlend && !mask) {
    if (GfxSimd_HasAVX2())
      GfxSimd_BlendSrcAlphaAVX2(src, dst, n, orMask);
    else
      GfxSimd_BlendSrcAlphaSSE2(src, dst, n, orMask);
    return;
  }
  // The two passes of a rule transition: the target darkened by the source (ZERO, INVSRCCOLOR),
  // then the source added (ONE, ONE).
  if (!mask && p.blendOp == D3DBLENDOP_ADD && GfxSimd_HasAVX2()) {
    if (p.srcBlend == D3DBLEND_ZERO && p.dstBlend == D3DBLEND_INVSRCCOLOR) {
      GfxSimd_DarkenAVX2(src, dst, n, orMask);
      return;
    }
    if (p.srcBlend == D3DBLEND_ONE && p.dstBlend == D3DBLEND_ONE) {
      GfxSimd_AddIntoAVX2(src, dst, n, orMask);
      return;
    }
  }
  blendGeneral(p, src, mask, dst, n);
}
