// The YUV effect's colour conversion and its rectangle function (see gfx_yuv.h).
//
// What the rectangle function reproduces: the effect's pixel function samples each plane along
// the span's affine walk in fixed point (the sampler's: the first pixel's texel position rounded
// to 1/65536 texel, the step per pixel likewise, each pixel's position rounded to 1/256 texel),
// bilinear with 8-bit weights, horizontal mixes first, each truncating, the texels outside the
// texture brought in by the sampler's addressing. Across a rectangle whose u runs along the rows
// and v down the columns, every row of a span reads the same columns with the same weights, and
// every pixel of a row the same two texture rows with one vertical weight: so each plane's column
// table is worked out once, each texture row mixed along it once for the screen rows that read
// it, and each screen row is then a vertical mix of two such rows (or the texture row itself for
// a plane drawn 1:1) and the conversion.
#include "platform/gfx/gfx_yuv.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gfx/gfx_simd.h"
#include "platform/gfx/gfx_simd_fx.h"

namespace {

constexpr float kLuma = 255.0f / 219.0f, kChroma = 255.0f / 224.0f;
constexpr float kRV = 1.402f * kChroma, kGU = 0.344136f * kChroma, kGV = 0.714136f * kChroma,
                kBU = 1.772f * kChroma;

// Rounds a channel to 0..255; anything not a number reads as 0.
inline uint32_t channel(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint32_t>(v + 0.5f);
}

// Four pixels with SSE2, as channel() rounds (max gives its second operand, 0, for not-a-number).
inline __m128i toChannels4(__m128 v) {
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  return _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
}

inline __m128 fourBytes(const uint8_t* p) {
  int32_t word;
  std::memcpy(&word, p, 4);
  __m128i zero = _mm_setzero_si128();
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero));
}

}  // namespace

uint32_t GfxYuv_toRgb(uint32_t y, uint32_t u, uint32_t v) {
  float l = (static_cast<float>(y & 255) - 16.0f) * kLuma;
  float cb = static_cast<float>(u & 255) - 128.0f;
  float cr = static_cast<float>(v & 255) - 128.0f;
  return 0xFF000000u | channel(l + kRV * cr) << 16 | channel(l - kGU * cb - kGV * cr) << 8 | channel(l + kBU * cb);
}

void GfxYuv_toRgbRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, int n, uint32_t* out) {
  if (!GfxSimd_HasAVX2()) {
    GfxYuv_toRgbRowSSE2(y, u, v, n, out);
    return;
  }
  GfxSimd_YuvToRgbAVX2(y, u, v, n, GfxYuvFactors{kLuma, kRV, kGU, kGV, kBU}, out);
  for (int i = n - n % 8; i < n; i++) out[i] = GfxYuv_toRgb(y[i], u[i], v[i]);
}

void GfxYuv_toRgbRowSSE2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int n, uint32_t* out) {
  const __m128 c16 = _mm_set1_ps(16.0f), c128 = _mm_set1_ps(128.0f), luma = _mm_set1_ps(kLuma),
               rv = _mm_set1_ps(kRV), gu = _mm_set1_ps(kGU), gv = _mm_set1_ps(kGV), bu = _mm_set1_ps(kBU);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128 l = _mm_mul_ps(_mm_sub_ps(fourBytes(y + i), c16), luma);
    __m128 cb = _mm_sub_ps(fourBytes(u + i), c128), cr = _mm_sub_ps(fourBytes(v + i), c128);
    __m128 r = _mm_add_ps(l, _mm_mul_ps(rv, cr));
    __m128 g = _mm_sub_ps(_mm_sub_ps(l, _mm_mul_ps(gu, cb)), _mm_mul_ps(gv, cr));
    __m128 b = _mm_add_ps(l, _mm_mul_ps(bu, cb));
    __m128i px = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(toChannels4(r), 16), _mm_slli_epi32(toChannels4(g), 8)),
                              _mm_or_si128(toChannels4(b), alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), px);
  }
  for (; i < n; i++) out[i] = GfxYuv_toRgb(y[i], u[i], v[i]);
}

// ---- the rectangle function ----------------------------------------------------------------------

namespace {

// One plane across the rectangle.
struct Plane {
  const GfxSurfaceData* t = nullptr;
  uint32_t addressV = D3DTADDRESS_CLAMP;
  // The column table: pixel i mixes texels at[i] and at[i] + 1 of a row with the weight f[i]
  // (0..256) for the second; where the sampler's two columns are not neighbours (wrapped) it
  // mixes left[i] and right[i] with f[i], and pairs is false.
  std::vector<int32_t> at, left, right;
  std::vector<uint16_t> f;
  bool pairs = true;
  bool identity = false;  // at[i] = at[0] + i, all weights 0: the row read 1:1
  // With AVX2, the table as blocks of 16 pixels each reading within 16 bytes (a plane scaled up),
  // else of 8 (scaled down to three quarters or so), when every block does: where each starts
  // and its byte shuffles (left, then right).
  bool blocks = false;
  int blockSize = 16;
  std::vector<int32_t> blockAt;
  std::vector<uint8_t> shuffles;
  std::vector<int32_t> rowY8;  // each screen row's texel row in 1/256 texel
  // The texture rows mixed along the table, kept for the next screen rows (two slots).
  std::vector<uint16_t> mixed[2];
  int32_t mixedRow[2] = {-1, -1};
  uint32_t used[2] = {0, 0}, clock = 0;
  std::vector<uint8_t> padded;  // a row with room to read past its end
  std::vector<uint8_t> value;   // the screen row's samples
};

struct Scratch {
  Plane plane[3];
  std::vector<uint32_t> rgb;
};

// A fixed-point position the sampler's walk keeps within 32 bits after its rounding.
constexpr int64_t kWalkLimit = int64_t(1) << 36;

// The row's mixes along the plane's column table, from the kept ones or mixed now.
const uint16_t* mixedRow(Plane& p, int32_t row, int n) {
  ++p.clock;
  for (int s = 0; s < 2; s++)
    if (p.mixedRow[s] == row) {
      p.used[s] = p.clock;
      return p.mixed[s].data();
    }
  int s = p.used[0] <= p.used[1] ? 0 : 1;  // the one used longer ago
  p.mixedRow[s] = row;
  p.used[s] = p.clock;
  uint16_t* out = p.mixed[s].data();
  const uint8_t* texels = p.t->row(static_cast<uint32_t>(row));
  if (p.pairs) {
    std::memcpy(p.padded.data(), texels, p.t->width);
    if (p.blocks) {
      int done = n - n % p.blockSize;
      GfxSimd_MixBlocksL8AVX2(p.padded.data(), p.blockAt.data(), p.shuffles.data(), p.f.data(), n / p.blockSize,
                              p.blockSize, out);
      const uint8_t* r = p.padded.data();
      for (int i = done; i < n; i++) out[i] = static_cast<uint16_t>((r[p.at[i]] * (256u - p.f[i]) + r[p.at[i] + 1] * uint32_t(p.f[i])) >> 8);
    } else if (GfxSimd_HasAVX2()) {
      GfxSimd_MixPairsL8AVX2(p.padded.data(), p.at.data(), p.f.data(), n, out);
    } else {
      const uint8_t* r = p.padded.data();
      for (int i = 0; i < n; i++) out[i] = static_cast<uint16_t>((r[p.at[i]] * (256u - p.f[i]) + r[p.at[i] + 1] * uint32_t(p.f[i])) >> 8);
    }
  } else {
    for (int i = 0; i < n; i++)
      out[i] = static_cast<uint16_t>((texels[p.left[i]] * (256u - p.f[i]) + texels[p.right[i]] * uint32_t(p.f[i])) >> 8);
  }
  return out;
}

// The plane's samples of screen row r (n pixels).
const uint8_t* planeRow(Plane& p, size_t r, int n) {
  int32_t y8 = p.rowY8[r];
  int32_t y0 = y8 >> 8;
  uint32_t fy = static_cast<uint32_t>(y8) & 255;
  int h = static_cast<int>(p.t->height);
  int32_t ya = GfxPixel_addressCoord(y0, h, p.addressV);
  if (fy == 0 && p.identity) return p.t->row(static_cast<uint32_t>(ya)) + p.at[0];
  const uint16_t* top = mixedRow(p, ya, n);
  uint8_t* out = p.value.data();
  if (fy == 0) {
    for (int i = 0; i < n; i++) out[i] = static_cast<uint8_t>(top[i]);
    return out;
  }
  // The top row was used last: the bottom one takes the other slot.
  const uint16_t* bottom = mixedRow(p, GfxPixel_addressCoord(y0 + 1, h, p.addressV), n);
  if (GfxSimd_HasAVX2()) {
    GfxSimd_MixRowsL8AVX2(top, bottom, fy, n, out);
  } else {
    for (int i = 0; i < n; i++) out[i] = static_cast<uint8_t>((top[i] * (256u - fy) + bottom[i] * fy) >> 8);
  }
  return out;
}

// Works out the plane's column table and rows as the sampler would walk them; false where the
// sampler would not walk them so (a texture of another kind, point sampling, coordinates out of
// its fixed-point range).
bool setUpPlane(Plane& p, const GfxSampler& s, const GfxRectSpans& r, int n) {
  if (!s.surf || s.surf->format != D3DFMT_L8 || s.surf->width == 0 || s.surf->height == 0) return false;
  const GfxSurfaceData& t = *s.surf;
  p.t = &t;
  p.addressV = s.addressV;
  const double w = t.width, h = t.height;
  GfxSpanCoords c;
  c.du = r.ddx[0];
  c.dv = r.ddx[1];
  c.footU = r.footU;
  c.footV = r.footV;
  GfxWalkSteps steps;
  GfxPixel_WalkSteps(s, c, &steps);
  if (!steps.linear || steps.bad || steps.dy16 != 0 || std::llabs(steps.dx16) * GFX_SPAN_MAX > kWalkLimit) return false;
  p.at.resize(n);
  p.left.resize(n);
  p.right.resize(n);
  p.f.resize(n);
  p.pairs = true;
  p.identity = true;
  const int width = static_cast<int>(t.width);
  for (int64_t xs = r.x0; xs <= r.x1; xs += GFX_SPAN_MAX) {
    double u0, v0;
    GfxRectSpans_start(r, xs, r.y0, &u0, &v0);
    double tx = (u0 * w - 0.5) * 65536.0;
    if (!(std::fabs(tx) <= 1e15)) return false;
    int64_t x16 = GfxRoundHalfAway(tx);
    if (std::llabs(x16) > kWalkLimit) return false;
    int count = static_cast<int>(std::min<int64_t>(GFX_SPAN_MAX, r.x1 - xs + 1));
    for (int k = 0; k < count; k++) {
      int i = static_cast<int>(xs - r.x0) + k;
      int32_t x8 = static_cast<int32_t>((x16 + steps.dx16 * k + 128) >> 8);
      int x0 = x8 >> 8;
      uint32_t fx = static_cast<uint32_t>(x8) & 255;
      int a = GfxPixel_addressCoord(x0, width, s.addressU), b = GfxPixel_addressCoord(x0 + 1, width, s.addressU);
      p.left[i] = a;
      p.right[i] = b;
      p.at[i] = a;
      p.f[i] = static_cast<uint16_t>(b == a ? 0 : fx);  // one texel twice: that texel
      if (b != a && b != a + 1) p.pairs = false;
      if (p.f[i] != 0 || a != p.at[0] + i) p.identity = false;
    }
  }
  p.blocks = false;
  for (int size : {16, 8}) {
    if (!p.pairs || !GfxSimd_HasAVX2() || n < size || p.blocks) break;
    p.blocks = true;
    p.blockSize = size;
    p.blockAt.resize(static_cast<size_t>(n / size));
    p.shuffles.resize(static_cast<size_t>(n / size) * 2 * size);
    for (int k = 0; k < n / size && p.blocks; k++) {
      int32_t first = p.at[size * k];
      for (int j = 0; j < size; j++) {
        int32_t offset = p.at[size * k + j] - first;
        if (offset < 0 || offset > 14) p.blocks = false;
        p.shuffles[2 * size * k + j] = static_cast<uint8_t>(offset);
        p.shuffles[2 * size * k + size + j] = static_cast<uint8_t>(offset + 1);
      }
      p.blockAt[k] = first;
    }
  }
  // The rows: the span's first pixel's v, the same along the row (its ddx is 0).
  p.rowY8.resize(static_cast<size_t>(r.y1 - r.y0 + 1));
  for (int64_t y = r.y0; y <= r.y1; y++) {
    double u0, v0;
    GfxRectSpans_start(r, r.x0, y, &u0, &v0);
    double ty = (v0 * h - 0.5) * 65536.0;
    if (!(std::fabs(ty) <= 1e15)) return false;
    int64_t y16 = GfxRoundHalfAway(ty);
    if (std::llabs(y16) > kWalkLimit) return false;
    p.rowY8[static_cast<size_t>(y - r.y0)] = static_cast<int32_t>((y16 + 128) >> 8);
  }
  p.padded.assign(t.width + 16, 0);
  for (std::vector<uint16_t>& m : p.mixed) m.resize(n);
  p.mixedRow[0] = p.mixedRow[1] = -1;
  p.used[0] = p.used[1] = p.clock = 0;
  p.value.resize(n);
  return true;
}

}  // namespace

bool GfxYuv_shadeRect(const GfxPixelPipeline& pipe, const GfxRectSpans& r) {
  if (r.x1 < r.x0) return true;
  if (r.y1 < r.y0) return true;
  if (r.x1 - r.x0 >= (int64_t(1) << 20)) return false;
  const int n = static_cast<int>(r.x1 - r.x0 + 1);
  thread_local Scratch scratch;
  for (int i = 0; i < 3; i++)
    if (!setUpPlane(scratch.plane[i], pipe.sampler[i], r, n)) return false;
  scratch.rgb.resize(n);
  GfxPixel_countFastPath(GfxFastPath::YuvRectangle);
  // The converted pixels are opaque: where writing them is storing them, they go straight into
  // the target.
  const bool store = GfxPixel_opaqueWritesStore(pipe);
  GfxSpan span;
  span.diffuse = nullptr;
  span.diffuseConst = r.diffuse;
  for (int64_t y = r.y0; y <= r.y1; y++) {
    size_t row = static_cast<size_t>(y - r.y0);
    const uint8_t* luma = planeRow(scratch.plane[0], row, n);
    const uint8_t* blue = planeRow(scratch.plane[1], row, n);
    const uint8_t* red = planeRow(scratch.plane[2], row, n);
    if (store) {
      GfxYuv_toRgbRow(luma, blue, red, n, reinterpret_cast<uint32_t*>(pipe.target->row(static_cast<uint32_t>(y))) + r.x0);
      continue;
    }
    GfxYuv_toRgbRow(luma, blue, red, n, scratch.rgb.data());
    span.y = static_cast<int>(y);
    for (int64_t xs = r.x0; xs <= r.x1; xs += GFX_SPAN_MAX) {
      span.x = static_cast<int>(xs);
      span.n = static_cast<int>(std::min<int64_t>(GFX_SPAN_MAX, r.x1 - xs + 1));
      GfxPixel_WriteSpan(pipe, span, scratch.rgb.data() + (xs - r.x0));
    }
  }
  return true;
}
