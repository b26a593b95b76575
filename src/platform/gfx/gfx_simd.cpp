// Wide kernels of the pixel pipeline (see gfx_simd.h). The AVX2 functions carry their own target
// attribute, so the rest of the program keeps the baseline instruction set and runs anywhere.
#include "platform/gfx/gfx_simd.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>

#include <cstddef>
#include <cstring>

namespace gfx_simd_detail {
std::atomic<int> g_wide{-1};

static bool cpuHasAVX2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

int checkWide() {
  int wide = cpuHasAVX2() ? 1 : 0;
  int unchecked = -1;
  g_wide.compare_exchange_strong(unchecked, wide, std::memory_order_relaxed);
  return g_wide.load(std::memory_order_relaxed);
}
}  // namespace gfx_simd_detail

void GfxSimd_setBaselineOnly(bool on) {
  gfx_simd_detail::g_wide.store(on ? 0 : (gfx_simd_detail::cpuHasAVX2() ? 1 : 0), std::memory_order_relaxed);
}

// round((s a + d (255 - a)) / 255) per channel, as GfxMul255 rounds.
static inline uint32_t lerpScalar(uint32_t s, uint32_t d, uint32_t a) {
  uint32_t r = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t t = ((s >> sh) & 255) * a + ((d >> sh) & 255) * (255 - a) + 128;
    r |= ((t + (t >> 8)) >> 8) << sh;
  }
  return r;
}

static inline void blendTail(const uint32_t* src, uint32_t* dst, int i, int n, uint32_t orMask) {
  for (; i < n; i++) {
    uint32_t a = src[i] >> 24;
    if (a == 0) continue;
    dst[i] = (a == 255 ? src[i] : lerpScalar(src[i], dst[i], a)) | orMask;
  }
}

void GfxSimd_BlendSrcAlphaSSE2(const uint32_t* src, uint32_t* dst, int n, uint32_t orMask) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c255 = _mm_set1_epi16(255);
  const __m128i c128 = _mm_set1_epi16(128);
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i orv = _mm_set1_epi32(static_cast<int>(orMask));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i a = _mm_and_si128(s, alphaMask);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alphaMask)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(s, orv));
      continue;
    }
    __m128i isZero = _mm_cmpeq_epi32(a, zero);
    if (_mm_movemask_epi8(isZero) == 0xFFFF) continue;
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
    __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
    __m128i al = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sl, 0xFF), 0xFF);
    __m128i ah = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sh, 0xFF), 0xFF);
    __m128i tl = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(sl, al),
                                             _mm_mullo_epi16(dl, _mm_sub_epi16(c255, al))), c128);
    __m128i th = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(sh, ah),
                                             _mm_mullo_epi16(dh, _mm_sub_epi16(c255, ah))), c128);
    tl = _mm_srli_epi16(_mm_add_epi16(tl, _mm_srli_epi16(tl, 8)), 8);
    th = _mm_srli_epi16(_mm_add_epi16(th, _mm_srli_epi16(th, 8)), 8);
    // Alpha-0 pixels come out of the mix unchanged; they only must not take the OR mask.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_packus_epi16(tl, th), _mm_andnot_si128(isZero, orv)));
  }
  blendTail(src, dst, i, n, orMask);
}

// A group's first `count` pixels (0 .. 7) copied in pieces of four, two and one: copies of fixed
// sizes, done in place, where a copy of a counted length would be a call.
static inline void copyFew(uint32_t* to, const uint32_t* from, int count) {
  int k = 0;
  if (count & 4) {
    std::memcpy(to, from, 16);
    k = 4;
  }
  if (count & 2) {
    std::memcpy(to + k, from + k, 8);
    k += 2;
  }
  if (count & 1) to[k] = from[k];
}

// The AVX2 blend works on bytes taken as signed (value - 128): s a + d (255 - a) - 128 x 255 is
// one multiply-add of the interleaved source and destination bytes with the byte pairs
// (a, 255 - a), and lies in -32640 .. 32385, so it neither saturates nor overflows. Adding
// 128 x 255 + 128 = 0x8000 gives t = s a + d (255 - a) + 128 (0 .. 65153), and
// (t + (t >> 8)) >> 8, the rounding of GfxMul255, equals the high word of t x 257.
//
// A group's first `count` pixels (all 8 when count >= 8) stored: a short group through a copy
// (masked stores are slow on some processors).
__attribute__((target("avx2"))) static inline void storeGroup(uint32_t* out, int count, __m256i pixels) {
  if (count >= 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pixels);
    return;
  }
  alignas(32) uint32_t group[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(group), pixels);
  copyFew(out, group, count);
}

// One group of 8 pixels blended (s over d by the alpha of s); alpha-0 pixels keep d and do not
// take the OR mask.
__attribute__((target("avx2"))) static inline __m256i blendGroup(__m256i s, __m256i d, __m256i isZero, __m256i orv) {
  const __m256i bias8 = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i bias16 = _mm256_set1_epi16(static_cast<short>(0x8000));
  const __m256i c257 = _mm256_set1_epi16(257);
  const __m256i invertOdd = _mm256_set1_epi16(static_cast<short>(0xFF00));
  // The alpha bytes of pixels 0 and 1 (low) or 2 and 3 (high) of each lane, eight times each.
  const __m256i alphaLo = _mm256_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7,
                                           3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7);
  const __m256i alphaHi = _mm256_setr_epi8(11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15,
                                           11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15);
  __m256i sb = _mm256_xor_si256(s, bias8), db = _mm256_xor_si256(d, bias8);
  __m256i pl = _mm256_unpacklo_epi8(sb, db), ph = _mm256_unpackhi_epi8(sb, db);
  __m256i wl = _mm256_xor_si256(_mm256_shuffle_epi8(s, alphaLo), invertOdd);
  __m256i wh = _mm256_xor_si256(_mm256_shuffle_epi8(s, alphaHi), invertOdd);
  __m256i tl = _mm256_add_epi16(_mm256_maddubs_epi16(wl, pl), bias16);
  __m256i th = _mm256_add_epi16(_mm256_maddubs_epi16(wh, ph), bias16);
  tl = _mm256_mulhi_epu16(tl, c257);
  th = _mm256_mulhi_epu16(th, c257);
  return _mm256_or_si256(_mm256_packus_epi16(tl, th), _mm256_andnot_si256(isZero, orv));
}

// The source of a group with srcOr applied and its alpha multiplied by scale (GfxMul255).
__attribute__((target("avx2"))) static inline __m256i scaleAlpha(__m256i s, __m256i srcOr, __m256i scale) {
  const __m256i c128 = _mm256_set1_epi32(128);
  s = _mm256_or_si256(s, srcOr);
  __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(s, 24), scale), c128);
  __m256i a = _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 8)), 8);
  return _mm256_or_si256(_mm256_and_si256(s, _mm256_set1_epi32(0x00FFFFFF)), _mm256_slli_epi32(a, 24));
}

// Per channel GfxMul255 of x and y. Byte products as words: a x b + 128 lies in 128 .. 65153,
// and the high word of that times 257 is GfxMul255's (t + (t >> 8)) >> 8.
__attribute__((target("avx2"))) static inline __m256i modulateGroup(__m256i x, __m256i y) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c128 = _mm256_set1_epi16(128);
  const __m256i c257 = _mm256_set1_epi16(257);
  __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), _mm256_unpacklo_epi8(y, zero)), c128);
  __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), _mm256_unpackhi_epi8(y, zero)), c128);
  return _mm256_packus_epi16(_mm256_mulhi_epu16(lo, c257), _mm256_mulhi_epu16(hi, c257));
}

// What the blends do to the sources first: nothing, srcOr and the alpha scale, or srcOr and a
// modulating colour.
enum class SourceOp { kAsIs, kScaled, kModulated };

// The blends; `factor` is the alpha scale or the modulating colour.
template <SourceOp op>
__attribute__((target("avx2"))) static inline void blendSpan(const uint32_t* src, uint32_t* dst, int n,
                                                             uint32_t orMask, uint32_t srcOr, uint32_t factor) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i orv = _mm256_set1_epi32(static_cast<int>(orMask));
  const __m256i srcOrv = _mm256_set1_epi32(static_cast<int>(srcOr));
  const __m256i factorv = _mm256_set1_epi32(static_cast<int>(factor));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if constexpr (op == SourceOp::kScaled) s = scaleAlpha(s, srcOrv, factorv);
    if constexpr (op == SourceOp::kModulated) s = modulateGroup(_mm256_or_si256(s, srcOrv), factorv);
    if (_mm256_testc_si256(s, alphaMask)) {  // every alpha 255
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(s, orv));
      continue;
    }
    if (_mm256_testz_si256(s, alphaMask)) continue;  // every alpha 0
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i isZero = _mm256_cmpeq_epi32(_mm256_and_si256(s, alphaMask), zero);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), blendGroup(s, d, isZero, orv));
  }
  if (i < n) {
    // One or two pixels left (a line's pixel, the last column of a fill): mixed one by one, with
    // the group's rounding, for less than the copies of a group cost.
    if constexpr (op == SourceOp::kAsIs) {
      if (n - i <= 2) {
        blendTail(src, dst, i, n, orMask);
        return;
      }
    }
    // The last group of fewer than 8 pixels goes through copies of its own lanes (masked loads
    // and stores are slow on some processors), through the general mix (which copies alpha 255
    // and keeps alpha 0 as the shortcuts do).
    alignas(32) uint32_t from[8] = {}, to[8] = {};
    copyFew(from, src + i, n - i);
    copyFew(to, dst + i, n - i);
    __m256i s = _mm256_load_si256(reinterpret_cast<const __m256i*>(from));
    __m256i d = _mm256_load_si256(reinterpret_cast<const __m256i*>(to));
    if constexpr (op == SourceOp::kScaled) s = scaleAlpha(s, srcOrv, factorv);
    if constexpr (op == SourceOp::kModulated) s = modulateGroup(_mm256_or_si256(s, srcOrv), factorv);
    __m256i isZero = _mm256_cmpeq_epi32(_mm256_and_si256(s, alphaMask), zero);
    _mm256_store_si256(reinterpret_cast<__m256i*>(to), blendGroup(s, d, isZero, orv));
    copyFew(dst + i, to, n - i);
  }
}

__attribute__((target("avx2"))) void GfxSimd_BlendSrcAlphaAVX2(const uint32_t* src, uint32_t* dst, int n,
                                                               uint32_t orMask) {
  blendSpan<SourceOp::kAsIs>(src, dst, n, orMask, 0, 255);
}

// Opaque sources at one opacity a (1 .. 254): every source's alpha is a, so the blend's weights
// are the same for every pixel (blendGroup's, made once).
__attribute__((target("avx2"))) static void blendConstantAlpha(const uint32_t* src, uint32_t* dst, int n,
                                                               uint32_t orMask, uint32_t a) {
  const __m256i bias8 = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i bias16 = _mm256_set1_epi16(static_cast<short>(0x8000));
  const __m256i c257 = _mm256_set1_epi16(257);
  const __m256i weights = _mm256_set1_epi16(static_cast<short>(a | (255 - a) << 8));
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF), alpha = _mm256_set1_epi32(static_cast<int>(a << 24));
  const __m256i orv = _mm256_set1_epi32(static_cast<int>(orMask));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), colour), alpha);
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i sb = _mm256_xor_si256(s, bias8), db = _mm256_xor_si256(d, bias8);
    __m256i tl = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(sb, db)), bias16);
    __m256i th = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(sb, db)), bias16);
    __m256i r = _mm256_packus_epi16(_mm256_mulhi_epu16(tl, c257), _mm256_mulhi_epu16(th, c257));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(r, orv));
  }
  if (i < n) {  // the last few pixels as a group, through copies
    alignas(32) uint32_t from[8] = {}, to[8] = {};
    copyFew(from, src + i, n - i);
    copyFew(to, dst + i, n - i);
    __m256i s = _mm256_or_si256(_mm256_and_si256(_mm256_load_si256(reinterpret_cast<const __m256i*>(from)), colour), alpha);
    __m256i d = _mm256_load_si256(reinterpret_cast<const __m256i*>(to));
    __m256i sb = _mm256_xor_si256(s, bias8), db = _mm256_xor_si256(d, bias8);
    __m256i tl = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(sb, db)), bias16);
    __m256i th = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(sb, db)), bias16);
    __m256i r = _mm256_packus_epi16(_mm256_mulhi_epu16(tl, c257), _mm256_mulhi_epu16(th, c257));
    _mm256_store_si256(reinterpret_cast<__m256i*>(to), _mm256_or_si256(r, orv));
    copyFew(dst + i, to, n - i);
  }
}

__attribute__((target("avx2"))) void GfxSimd_BlendScaledAVX2(const uint32_t* src, uint32_t* dst, int n,
                                                             uint32_t orMask, uint32_t srcOr, uint32_t scale) {
  if (srcOr == 0xFF000000u && scale == 0) return;  // every source's alpha 0
  if (srcOr == 0xFF000000u && scale != 255) {
    blendConstantAlpha(src, dst, n, orMask, scale);
    return;
  }
  if (scale == 255 && srcOr == 0xFF000000u) {  // opaque texels drawn whole: a copy
    const __m256i orv = _mm256_set1_epi32(static_cast<int>(0xFF000000u | orMask));
    int i = 0;
    for (; i + 8 <= n; i += 8)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                          _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), orv));
    for (; i < n; i++) dst[i] = src[i] | 0xFF000000u | orMask;
    return;
  }
  blendSpan<SourceOp::kScaled>(src, dst, n, orMask, srcOr, scale);
}

__attribute__((target("avx2"))) void GfxSimd_BlendModulatedAVX2(const uint32_t* src, uint32_t* dst, int n,
                                                                uint32_t orMask, uint32_t srcOr, uint32_t colour) {
  if (colour == 0xFFFFFFFFu && srcOr == 0) {
    blendSpan<SourceOp::kAsIs>(src, dst, n, orMask, 0, 255);
    return;
  }
  if ((colour & 0x00FFFFFFu) == 0x00FFFFFFu) {
    GfxSimd_BlendScaledAVX2(src, dst, n, orMask, srcOr, colour >> 24);
    return;
  }
  blendSpan<SourceOp::kModulated>(src, dst, n, orMask, srcOr, colour);
}

// The blends over the rows of a rectangle: row r's sources src[r] (skipped when null) over the n
// pixels from dst + r x pitch bytes, with one set-up for them all.
template <SourceOp op>
__attribute__((target("avx2"))) static inline void blendRows(const uint32_t* const* src, uint8_t* dst, int32_t pitch,
                                                             int rows, int n, uint32_t orMask, uint32_t srcOr,
                                                             uint32_t factor) {
  for (int r = 0; r < rows; r++)
    if (src[r]) blendSpan<op>(src[r], reinterpret_cast<uint32_t*>(dst + static_cast<std::ptrdiff_t>(r) * pitch), n, orMask, srcOr, factor);
}

__attribute__((target("avx2"))) void GfxSimd_BlendRowsAVX2(const uint32_t* const* src, uint8_t* dst, int32_t pitch,
                                                           int rows, int n, uint32_t orMask, uint32_t srcOr,
                                                           uint32_t scale) {
  if (scale == 255 && srcOr == 0)
    blendRows<SourceOp::kAsIs>(src, dst, pitch, rows, n, orMask, 0, 255);
  else if (scale == 255 && srcOr == 0xFF000000u)
    for (int r = 0; r < rows; r++) {
      if (src[r])
        GfxSimd_BlendScaledAVX2(src[r], reinterpret_cast<uint32_t*>(dst + static_cast<std::ptrdiff_t>(r) * pitch), n, orMask,
                                srcOr, scale);
    }
  else
    blendRows<SourceOp::kScaled>(src, dst, pitch, rows, n, orMask, srcOr, scale);
}

__attribute__((target("avx2"))) void GfxSimd_BlendModulatedRowsAVX2(const uint32_t* const* src, uint8_t* dst,
                                                                    int32_t pitch, int rows, int n, uint32_t orMask,
                                                                    uint32_t srcOr, uint32_t colour) {
  if ((colour & 0x00FFFFFFu) == 0x00FFFFFFu) {
    GfxSimd_BlendRowsAVX2(src, dst, pitch, rows, n, orMask, srcOr, colour >> 24);
    return;
  }
  blendRows<SourceOp::kModulated>(src, dst, pitch, rows, n, orMask, srcOr, colour);
}

// Per channel saturating a + b (or a - b), as the ADD and SUBTRACT stage operations give.
__attribute__((target("avx2"))) void GfxSimd_AddSatAVX2(const uint32_t* a, uint32_t aConst, const uint32_t* b,
                                                        uint32_t bConst, int n, bool subtract, uint32_t* out) {
  const __m256i aC = _mm256_set1_epi32(static_cast<int>(aConst)), bC = _mm256_set1_epi32(static_cast<int>(bConst));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i x = a ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)) : aC;
    __m256i y = b ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)) : bC;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), subtract ? _mm256_subs_epu8(x, y) : _mm256_adds_epu8(x, y));
  }
  for (; i < n; i++) {
    uint32_t x = a ? a[i] : aConst, y = b ? b[i] : bConst, r = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      int v = int((x >> sh) & 255) + (subtract ? -int((y >> sh) & 255) : int((y >> sh) & 255));
      r |= uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << sh;
    }
    out[i] = r;
  }
}

__attribute__((target("avx2"))) void GfxSimd_ModulateAVX2(const uint32_t* a, const uint32_t* b, uint32_t bConst,
                                                          int n, uint32_t* out) {
  const __m256i constant = _mm256_set1_epi32(static_cast<int>(bConst));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    __m256i y = b ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)) : constant;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), modulateGroup(x, y));
  }
  for (; i < n; i++) {
    uint32_t x = a[i], y = b ? b[i] : bConst, r = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      uint32_t t = ((x >> sh) & 255) * ((y >> sh) & 255) + 128;
      r |= ((t + (t >> 8)) >> 8) << sh;
    }
    out[i] = r;
  }
}

// Four pixels' texel pairs (two adjacent texels each, 64 bits) at byte offsets off[0..3] from p.
__attribute__((target("avx2"))) static inline __m256i loadPairs(const uint8_t* p, const uint32_t* off) {
  // Each second pair loaded straight into the high half of its register (no unpacking).
  auto pair = [p](uint32_t at) { return _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at))); };
  __m128d ab = _mm_loadh_pd(pair(off[0]), reinterpret_cast<const double*>(p + off[1]));
  __m128d cd = _mm_loadh_pd(pair(off[2]), reinterpret_cast<const double*>(p + off[3]));
  return _mm256_set_m128i(_mm_castpd_si128(cd), _mm_castpd_si128(ab));
}

// Horizontal mixes of four pixels' pairs with their weights w (one word per channel); the
// results come as words, pixels 0 and 1 in the low lane and 2 and 3 in the high lane.
// left x 256 + (right - left) x f lies in 0 .. 65280, so the wrapping word arithmetic is exact.
__attribute__((target("avx2"))) static inline __m256i mixPairs(__m256i pairs, __m256i w) {
  __m256i lr = _mm256_shuffle_epi32(pairs, 0xD8);  // left0 left1 right0 right1 per lane
  __m256i zero = _mm256_setzero_si256();
  __m256i left = _mm256_unpacklo_epi8(lr, zero), right = _mm256_unpackhi_epi8(lr, zero);
  __m256i t = _mm256_add_epi16(_mm256_slli_epi16(left, 8),
                               _mm256_mullo_epi16(_mm256_sub_epi16(right, left), w));
  return _mm256_srli_epi16(t, 8);
}

__attribute__((target("avx2"))) static inline __m256i mixWords(__m256i a, __m256i b, __m256i w) {
  __m256i t = _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), w));
  return _mm256_srli_epi16(t, 8);
}

// The mixes of a group's texel pairs (byte offsets off[i] in the top row, + pitch in the bottom
// one) with its weights spread over each pixel's channel words: wx and wy for pixels 0 1 | 2 3
// (A) and 4 5 | 6 7 (B).
__attribute__((target("avx2"))) static inline __m256i mixGroup(const uint8_t* texels, int32_t pitch,
                                                               const uint32_t* off, __m256i wxA, __m256i wxB,
                                                               __m256i wyA, __m256i wyB) {
  __m256i topA = mixPairs(loadPairs(texels, off), wxA);
  __m256i botA = mixPairs(loadPairs(texels + pitch, off), wxA);
  __m256i topB = mixPairs(loadPairs(texels, off + 4), wxB);
  __m256i botB = mixPairs(loadPairs(texels + pitch, off + 4), wxB);
  __m256i resA = mixWords(topA, botA, wyA);  // pixels 0 1 | 2 3
  __m256i resB = mixWords(topB, botB, wyB);  // pixels 4 5 | 6 7
  __m256i packed = _mm256_packus_epi16(resA, resB);  // 0 1 4 5 | 2 3 6 7
  return _mm256_permute4x64_epi64(packed, 0xD8);
}

// The eight bilinear samples of a group: pixel i mixes the texel pairs at byte offsets off[i]
// (top row) and off[i] + pitch (bottom row) with the weights in lane i of fx and fy (0 .. 256).
__attribute__((target("avx2"))) static inline __m256i bilinearGroup(const uint8_t* texels, int32_t pitch,
                                                                     const uint32_t* off, __m256i fx, __m256i fy) {
  // Weights as one quadword per pixel, in the order the pair mixes produce pixels: the lanes of
  // pixels 0 1 | 2 3 (and 4 5 | 6 7) side by side, then each weight's low word over its quadword.
  const __m256i pixelsA = _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 2, 3), pixelsB = _mm256_setr_epi32(4, 5, 4, 5, 6, 7, 6, 7);
  const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5,
                                          0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5);
  __m256i wxA = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(fx, pixelsA), spread);
  __m256i wxB = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(fx, pixelsB), spread);
  __m256i wyA = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(fy, pixelsA), spread);
  __m256i wyB = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(fy, pixelsB), spread);
  return mixGroup(texels, pitch, off, wxA, wxB, wyA, wyB);
}

__attribute__((target("avx2"))) uint32_t GfxSimd_BilinearAVX2(const uint8_t* texels, int32_t pitch,
                                                              int32_t width, int32_t height,
                                                              int32_t x, int32_t y, int32_t dx,
                                                              int32_t dy, int n, bool clampU, bool clampV,
                                                              uint32_t orMask, uint32_t* out) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // Wrapping 32-bit arithmetic: each lane's value is exact because the true value fits.
  __m256i xv = _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_mullo_epi32(_mm256_set1_epi32(dx), lanes));
  __m256i yv = _mm256_add_epi32(_mm256_set1_epi32(y), _mm256_mullo_epi32(_mm256_set1_epi32(dy), lanes));
  const __m256i xStep = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(dx) * 8u));
  const __m256i yStep = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(dy) * 8u));
  const __m256i xMax = _mm256_set1_epi32(width - 2), yMax = _mm256_set1_epi32(height - 2);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c255 = _mm256_set1_epi32(255), c256 = _mm256_set1_epi32(256);
  const __m256i pitchV = _mm256_set1_epi32(pitch);
  const __m256i orv = _mm256_set1_epi32(static_cast<int>(orMask));
  // Clamped addressing needs two texels in the clamped direction.
  clampU = clampU && width >= 2;
  clampV = clampV && height >= 2;
  alignas(32) uint32_t off[8];
  uint32_t general = 0;
  for (int g = 0; g * 8 < n; g++) {
    __m256i x8 = _mm256_srai_epi32(xv, 8), y8 = _mm256_srai_epi32(yv, 8);
    xv = _mm256_add_epi32(xv, xStep);
    yv = _mm256_add_epi32(yv, yStep);
    // Lanes past the span read texel (0, 0) and are not stored.
    __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - g * 8), lanes);
    x8 = _mm256_and_si256(x8, valid);
    y8 = _mm256_and_si256(y8, valid);
    __m256i x0 = _mm256_srai_epi32(x8, 8), y0 = _mm256_srai_epi32(y8, 8);
    __m256i fx = _mm256_and_si256(x8, c255), fy = _mm256_and_si256(y8, c255);
    // A clamped coordinate left of the texture reads the first texel alone (pair 0, weight 0),
    // one right of it the last texel alone (pair width - 2, weight 256): the mixes of equal
    // texels the clamped fetch makes.
    __m256i xLow = _mm256_cmpgt_epi32(zero, x0), xHigh = _mm256_cmpgt_epi32(x0, xMax);
    __m256i yLow = _mm256_cmpgt_epi32(zero, y0), yHigh = _mm256_cmpgt_epi32(y0, yMax);
    __m256i outside = _mm256_or_si256(_mm256_or_si256(xLow, xHigh), _mm256_or_si256(yLow, yHigh));
    if (!_mm256_testz_si256(outside, outside)) {  // the group reaches past an edge
      if (clampU) {
        x0 = _mm256_blendv_epi8(_mm256_blendv_epi8(x0, zero, xLow), xMax, xHigh);
        fx = _mm256_blendv_epi8(_mm256_blendv_epi8(fx, zero, xLow), c256, xHigh);
        xLow = xHigh = zero;
      }
      if (clampV) {
        y0 = _mm256_blendv_epi8(_mm256_blendv_epi8(y0, zero, yLow), yMax, yHigh);
        fy = _mm256_blendv_epi8(_mm256_blendv_epi8(fy, zero, yLow), c256, yHigh);
        yLow = yHigh = zero;
      }
      outside = _mm256_or_si256(_mm256_or_si256(xLow, xHigh), _mm256_or_si256(yLow, yHigh));
      if (!_mm256_testz_si256(outside, outside)) {
        general |= 1u << g;
        continue;
      }
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(off),
                       _mm256_add_epi32(_mm256_mullo_epi32(y0, pitchV), _mm256_slli_epi32(x0, 2)));
    storeGroup(out + g * 8, n - g * 8, _mm256_or_si256(bilinearGroup(texels, pitch, off, fx, fy), orv));
  }
  return general;
}

// The opacity of a walk's blend, with what blendOpaqueAt needs of it (at alpha 255 the samples
// are copied, made opaque), and the constants of walkGroup and blendOpaqueAt: made once for all
// the walks of a call, where the compiler would otherwise make some of them anew for each walk.
struct OpaqueOver {
  __m256i weights, alphaOver, orv;
  __m256i c255, low24, bias8, bias16, c257;
};

// The bilinear samples of a group of eight pixels at the texel positions x8, y8 (1/256 texel):
// bilinearGroup's mixes, with both weights of a pixel carried in one lane (x in the low word, y
// in the high word), so each half of the group spreads them with one move across the lanes.
__attribute__((target("avx2"))) static inline __m256i walkGroup(const uint8_t* texels, int32_t pitch, __m256i x8,
                                                                __m256i y8, const OpaqueOver& o) {
  const __m256i c255 = o.c255;
  const __m256i pixelsA = _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 2, 3), pixelsB = _mm256_setr_epi32(4, 5, 4, 5, 6, 7, 6, 7);
  const __m256i spreadX = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5,
                                           0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5);
  const __m256i spreadY = _mm256_setr_epi8(2, 3, 2, 3, 2, 3, 2, 3, 6, 7, 6, 7, 6, 7, 6, 7,
                                           2, 3, 2, 3, 2, 3, 2, 3, 6, 7, 6, 7, 6, 7, 6, 7);
  alignas(32) uint32_t off[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(off),
                     _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(y8, 8), _mm256_set1_epi32(pitch)),
                                      _mm256_slli_epi32(_mm256_srai_epi32(x8, 8), 2)));
  __m256i f = _mm256_or_si256(_mm256_and_si256(x8, c255), _mm256_slli_epi32(_mm256_and_si256(y8, c255), 16));
  __m256i fA = _mm256_permutevar8x32_epi32(f, pixelsA), fB = _mm256_permutevar8x32_epi32(f, pixelsB);
  __m256i wxA = _mm256_shuffle_epi8(fA, spreadX), wyA = _mm256_shuffle_epi8(fA, spreadY);
  __m256i wxB = _mm256_shuffle_epi8(fB, spreadX), wyB = _mm256_shuffle_epi8(fB, spreadY);
  return mixGroup(texels, pitch, off, wxA, wxB, wyA, wyB);
}

// Opaque samples s over d at the opacity alpha (1 .. 254; weights holds alpha and 255 - alpha
// in the bytes of each word): blendConstantAlpha's arithmetic.
__attribute__((target("avx2"))) static inline __m256i blendOpaqueAt(__m256i s, __m256i d, const OpaqueOver& o) {
  const __m256i weights = o.weights, orv = o.orv, bias8 = o.bias8, bias16 = o.bias16, c257 = o.c257;
  s = _mm256_or_si256(_mm256_and_si256(s, o.low24), o.alphaOver);
  __m256i sb = _mm256_xor_si256(s, bias8), db = _mm256_xor_si256(d, bias8);
  __m256i tl = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(sb, db)), bias16);
  __m256i th = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(sb, db)), bias16);
  __m256i r = _mm256_packus_epi16(_mm256_mulhi_epu16(tl, c257), _mm256_mulhi_epu16(th, c257));
  return _mm256_or_si256(r, orv);
}

// The texel positions (1/256 texel) of pixels first .. first + 7 of a walk from (x, y) by (dx, dy)
// (1/65536 texel; dxLanes and dyLanes the steps times the lane numbers).
__attribute__((target("avx2"))) static inline void walkAt(int32_t x, int32_t y, int32_t dx, int32_t dy, __m256i dxLanes,
                                                          __m256i dyLanes, int first, __m256i* x8, __m256i* y8) {
  const uint32_t step = static_cast<uint32_t>(first);
  const __m256i xFirst = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(dx) * step));
  const __m256i yFirst = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(dy) * step));
  *x8 = _mm256_srai_epi32(_mm256_add_epi32(xFirst, dxLanes), 8);
  *y8 = _mm256_srai_epi32(_mm256_add_epi32(yFirst, dyLanes), 8);
}

template <bool kCopy>
__attribute__((target("avx2"))) static inline __m256i blendOver(__m256i s, __m256i d, const OpaqueOver& o) {
  if constexpr (kCopy) return _mm256_or_si256(s, o.orv);
  return blendOpaqueAt(s, d, o);
}

// The walks of one texture at one step and opacity, one after another: the constants of the
// blend and the steps are made once for all of them.
template <bool kCopy>
__attribute__((target("avx2"))) static inline void walkBlend(const uint8_t* texels, int32_t pitch, int32_t dx,
                                                             int32_t dy, uint32_t alpha, uint32_t orMask,
                                                             const GfxSimdWalk* walks, int count) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  OpaqueOver o;
  o.weights = _mm256_set1_epi16(static_cast<short>(alpha | (255 - alpha) << 8));
  o.alphaOver = _mm256_set1_epi32(static_cast<int>(alpha << 24));
  o.orv = _mm256_set1_epi32(static_cast<int>(kCopy ? 0xFF000000u | orMask : orMask));
  o.c255 = _mm256_set1_epi32(255);
  o.low24 = _mm256_set1_epi32(0x00FFFFFF);
  o.bias8 = _mm256_set1_epi8(static_cast<char>(0x80));
  o.bias16 = _mm256_set1_epi16(static_cast<short>(0x8000));
  o.c257 = _mm256_set1_epi16(257);
  // Values the compiler cannot make from immediates again: it keeps them, in registers or once
  // on the stack.
  asm("" : "+x"(o.c255), "+x"(o.low24), "+x"(o.bias8), "+x"(o.bias16), "+x"(o.c257));
  // Wrapping 32-bit arithmetic: each lane's value is exact because the true value fits.
  const __m256i dxLanes = _mm256_mullo_epi32(_mm256_set1_epi32(dx), lanes);
  const __m256i dyLanes = _mm256_mullo_epi32(_mm256_set1_epi32(dy), lanes);
  const __m256i xStep = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(dx) * 8u));
  const __m256i yStep = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(dy) * 8u));
  for (int k = 0; k < count; k++) {
    const int32_t x = walks[k].x, y = walks[k].y;
    const int n = walks[k].n;
    uint32_t* dst = walks[k].dst;
    if (n <= 0) continue;
    __m256i x8, y8;
    if (n < 8) {  // lanes past the span read texel (0, 0), and dst only under the span's lanes
      const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lanes);
      walkAt(x, y, dx, dy, dxLanes, dyLanes, 0, &x8, &y8);
      __m256i s = walkGroup(texels, pitch, _mm256_and_si256(x8, valid), _mm256_and_si256(y8, valid), o);
      __m256i d = kCopy ? s : _mm256_maskload_epi32(reinterpret_cast<const int*>(dst), valid);
      _mm256_maskstore_epi32(reinterpret_cast<int*>(dst), valid, blendOver<kCopy>(s, d, o));
      continue;
    }
    // The last eight pixels, read before any is written: where they overlap the last whole group,
    // both give the same pixels from the same destination, so the tail needs no copies.
    const int last = n - 8;
    const __m256i dLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + last));
    if (last <= 8) {  // the most common walks (a piece's rows), without a loop to set up
      if (last > 0) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
        walkAt(x, y, dx, dy, dxLanes, dyLanes, 0, &x8, &y8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), blendOver<kCopy>(walkGroup(texels, pitch, x8, y8, o), d, o));
      }
      walkAt(x, y, dx, dy, dxLanes, dyLanes, last, &x8, &y8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + last),
                          blendOver<kCopy>(walkGroup(texels, pitch, x8, y8, o), dLast, o));
      continue;
    }
    __m256i xv = _mm256_add_epi32(_mm256_set1_epi32(x), dxLanes), yv = _mm256_add_epi32(_mm256_set1_epi32(y), dyLanes);
    for (int i = 0; i < last; i += 8) {
      __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
      __m256i s = walkGroup(texels, pitch, _mm256_srai_epi32(xv, 8), _mm256_srai_epi32(yv, 8), o);
      xv = _mm256_add_epi32(xv, xStep);
      yv = _mm256_add_epi32(yv, yStep);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), blendOver<kCopy>(s, d, o));
    }
    walkAt(x, y, dx, dy, dxLanes, dyLanes, last, &x8, &y8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + last),
                        blendOver<kCopy>(walkGroup(texels, pitch, x8, y8, o), dLast, o));
  }
}

__attribute__((target("avx2"))) void GfxSimd_BilinearBlendOpaqueWalksAVX2(const uint8_t* texels, int32_t pitch,
                                                                          int32_t dx, int32_t dy, uint32_t alpha,
                                                                          uint32_t orMask, const GfxSimdWalk* walks,
                                                                          int count) {
  if (count <= 0 || alpha == 0) return;
  if (alpha == 255)
    walkBlend<true>(texels, pitch, dx, dy, alpha, orMask, walks, count);
  else
    walkBlend<false>(texels, pitch, dx, dy, alpha, orMask, walks, count);
}

__attribute__((target("avx2"))) void GfxSimd_BilinearBlendOpaqueAVX2(const uint8_t* texels, int32_t pitch, int32_t x,
                                                                     int32_t y, int32_t dx, int32_t dy, int n,
                                                                     uint32_t alpha, uint32_t orMask, uint32_t* dst) {
  const GfxSimdWalk walk{x, y, n, dst};
  GfxSimd_BilinearBlendOpaqueWalksAVX2(texels, pitch, dx, dy, alpha, orMask, &walk, 1);
}

__attribute__((target("avx2"))) uint32_t GfxSimd_BilinearRowAVX2(const uint8_t* row, int32_t width, int32_t x,
                                                                 int32_t dx, int n, bool clampU, uint32_t* out) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i xv = _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_mullo_epi32(_mm256_set1_epi32(dx), lanes));
  const __m256i xStep = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(dx) * 8u));
  const __m256i xMax = _mm256_set1_epi32(width - 2);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c255 = _mm256_set1_epi32(255), c256 = _mm256_set1_epi32(256);
  clampU = clampU && width >= 2;
  const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9,
                                          0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9);
  // The weight of each pixel over its four channel words, for the pixels unpacking the low and
  // the high half of each lane gives.
  const __m256i weightsLo = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5,
                                             0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5);
  const __m256i weightsHi = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13,
                                             8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13);
  const bool forward = dx >= 0;
  alignas(32) uint32_t off[8];
  uint32_t general = 0;
  for (int g = 0; g * 8 < n; g++) {
    __m256i x8 = _mm256_srai_epi32(xv, 8);
    xv = _mm256_add_epi32(xv, xStep);
    __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - g * 8), lanes);
    x8 = _mm256_and_si256(x8, valid);
    __m256i x0 = _mm256_srai_epi32(x8, 8);
    __m256i fx = _mm256_and_si256(x8, c255);
    // A whole group whose pairs lie within nine texels of the row, none clamped (a walk of at
    // most a texel a pixel): both texels of every pair picked from two loads of the row.
    if (forward && g * 8 + 8 <= n) {
      int32_t first = _mm256_cvtsi256_si32(x0), last = _mm256_extract_epi32(x0, 7);
      if (first >= 0 && last - first <= 7 && first + 9 <= width) {
        const uint32_t* at = reinterpret_cast<const uint32_t*>(row) + first;
        __m256i index = _mm256_sub_epi32(x0, _mm256_set1_epi32(first));
        __m256i left = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), index);
        __m256i right =
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1)), index);
        __m256i lo = mixWords(_mm256_unpacklo_epi8(left, zero), _mm256_unpacklo_epi8(right, zero),
                              _mm256_shuffle_epi8(fx, weightsLo));
        __m256i hi = mixWords(_mm256_unpackhi_epi8(left, zero), _mm256_unpackhi_epi8(right, zero),
                              _mm256_shuffle_epi8(fx, weightsHi));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + g * 8), _mm256_packus_epi16(lo, hi));
        continue;
      }
    }
    __m256i xLow = _mm256_cmpgt_epi32(zero, x0), xHigh = _mm256_cmpgt_epi32(x0, xMax);
    if (clampU) {
      x0 = _mm256_blendv_epi8(_mm256_blendv_epi8(x0, zero, xLow), xMax, xHigh);
      fx = _mm256_blendv_epi8(_mm256_blendv_epi8(fx, zero, xLow), c256, xHigh);
    } else {
      __m256i outside = _mm256_or_si256(xLow, xHigh);
      if (!_mm256_testz_si256(outside, outside)) {
        general |= 1u << g;
        continue;
      }
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(off), _mm256_slli_epi32(x0, 2));
    __m256i fx16 = _mm256_packus_epi32(fx, fx);
    __m256i wxA = _mm256_shuffle_epi8(_mm256_cvtepu16_epi64(_mm256_castsi256_si128(fx16)), spread);
    __m256i wxB = _mm256_shuffle_epi8(_mm256_cvtepu16_epi64(_mm256_extracti128_si256(fx16, 1)), spread);
    __m256i a = mixPairs(loadPairs(row, off), wxA);      // pixels 0 1 | 2 3
    __m256i b = mixPairs(loadPairs(row, off + 4), wxB);  // pixels 4 5 | 6 7
    __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    storeGroup(out + g * 8, n - g * 8, packed);
  }
  return general;
}

__attribute__((target("avx2"))) void GfxSimd_MixRowsAVX2(const uint32_t* top, const uint32_t* bottom, uint32_t fy,
                                                         int n, uint32_t orMask, uint32_t* out) {
  const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(fy));
  const __m256i orv = _mm256_set1_epi32(static_cast<int>(orMask));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lowBits = _mm256_set1_epi8(1);
  int i = 0;
  // Half way: (a + b) >> 1 per byte, the rounded-up average less the bit it added.
  for (; fy == 128 && i + 8 <= n; i += 8) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
    __m256i half = _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), lowBits));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(half, orv));
  }
  for (; i + 8 <= n; i += 8) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
    __m256i lo = mixWords(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), w);
    __m256i hi = mixWords(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), w);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(_mm256_packus_epi16(lo, hi), orv));
  }
  for (; i < n; i++) {
    uint32_t r = 0;
    for (int sh = 0; sh < 32; sh += 8)
      r |= ((((top[i] >> sh) & 255) * (256 - fy) + ((bottom[i] >> sh) & 255) * fy) >> 8) << sh;
    out[i] = r | orMask;
  }
}

// a x w + b x (255 - w) + 128 lies in 128 .. 65153: words, and the high word of that times 257.
__attribute__((target("avx2"))) void GfxSimd_LerpAVX2(const uint32_t* a, uint32_t aConst, const uint32_t* b,
                                                      uint32_t bConst, const uint32_t* w, uint32_t wConst, int n,
                                                      uint32_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c128 = _mm256_set1_epi16(128), c255 = _mm256_set1_epi16(255), c257 = _mm256_set1_epi16(257);
  const __m256i aC = _mm256_set1_epi32(static_cast<int>(aConst)), bC = _mm256_set1_epi32(static_cast<int>(bConst)),
                wC = _mm256_set1_epi32(static_cast<int>(wConst));
  int i = 0;
  if (a && b && !w) {
    // One weight a channel (the texture factor): each channel's two products summed by one
    // multiply-add of the bytes made signed (less 128), which takes 128 x 255 off the sum; the
    // bias adds it back with the rounding's 128.
    uint64_t pairs = 0;
    for (int c = 0; c < 4; c++) {
      uint64_t wc = (wConst >> (8 * c)) & 255;
      pairs |= (wc | (255 - wc) << 8) << (16 * c);
    }
    const __m256i weights = _mm256_set1_epi64x(static_cast<long long>(pairs));
    const __m256i bias8 = _mm256_set1_epi8(static_cast<char>(0x80)), bias16 = _mm256_set1_epi16(static_cast<short>(0x8000));
    for (; i + 8 <= n; i += 8) {
      __m256i x = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)), bias8);
      __m256i y = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)), bias8);
      __m256i tl = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(x, y)), bias16);
      __m256i th = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(x, y)), bias16);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                          _mm256_packus_epi16(_mm256_mulhi_epu16(tl, c257), _mm256_mulhi_epu16(th, c257)));
    }
  }
  for (; i + 8 <= n; i += 8) {
    __m256i x = a ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)) : aC;
    __m256i y = b ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)) : bC;
    __m256i v = w ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i)) : wC;
    __m256i xl = _mm256_unpacklo_epi8(x, zero), yl = _mm256_unpacklo_epi8(y, zero), vl = _mm256_unpacklo_epi8(v, zero);
    __m256i xh = _mm256_unpackhi_epi8(x, zero), yh = _mm256_unpackhi_epi8(y, zero), vh = _mm256_unpackhi_epi8(v, zero);
    __m256i lo = _mm256_mulhi_epu16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(xl, vl), _mm256_mullo_epi16(yl, _mm256_sub_epi16(c255, vl))), c128),
        c257);
    __m256i hi = _mm256_mulhi_epu16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(xh, vh), _mm256_mullo_epi16(yh, _mm256_sub_epi16(c255, vh))), c128),
        c257);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
  }
  for (; i < n; i++) {
    uint32_t x = a ? a[i] : aConst, y = b ? b[i] : bConst, v = w ? w[i] : wConst, r = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      uint32_t wc = (v >> sh) & 255;
      uint32_t t = ((x >> sh) & 255) * wc + ((y >> sh) & 255) * (255 - wc) + 128;
      r |= ((t + (t >> 8)) >> 8) << sh;
    }
    out[i] = r;
  }
}

__attribute__((target("avx2"))) void GfxSimd_DarkenAVX2(const uint32_t* src, uint32_t* dst, int n, uint32_t orMask) {
  const __m256i ones = _mm256_set1_epi32(-1), orv = _mm256_set1_epi32(static_cast<int>(orMask));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), ones);
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(modulateGroup(d, s), orv));
  }
  for (; i < n; i++) {
    uint32_t s = ~src[i], d = dst[i], r = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      uint32_t t = ((d >> sh) & 255) * ((s >> sh) & 255) + 128;
      r |= ((t + (t >> 8)) >> 8) << sh;
    }
    dst[i] = r | orMask;
  }
}

__attribute__((target("avx2"))) void GfxSimd_OrPixelsAVX2(const uint32_t* in, uint32_t* out, int n, uint32_t bits) {
  const __m256i b = _mm256_set1_epi32(static_cast<int>(bits));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(x, b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8), _mm256_or_si256(y, b));
  }
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)), b));
  for (; i < n; i++) out[i] = in[i] | bits;
}

__attribute__((target("avx2"))) void GfxSimd_AddIntoAVX2(const uint32_t* src, uint32_t* dst, int n, uint32_t orMask) {
  const __m256i orv = _mm256_set1_epi32(static_cast<int>(orMask));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(_mm256_adds_epu8(d, s), orv));
  }
  for (; i < n; i++) {
    uint32_t s = src[i], d = dst[i], r = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      uint32_t v = ((d >> sh) & 255) + ((s >> sh) & 255);
      r |= (v > 255 ? 255 : v) << sh;
    }
    dst[i] = r | orMask;
  }
}

__attribute__((target("avx2"))) void GfxSimd_MergeAlphaAVX2(const uint32_t* colour, const uint32_t* alpha,
                                                            uint32_t alphaConst, int n, uint32_t* out) {
  const __m256i colourBits = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i constant = _mm256_set1_epi32(static_cast<int>(alphaConst));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colour + i));
    __m256i a = alpha ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha + i)) : constant;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_or_si256(_mm256_and_si256(c, colourBits), _mm256_andnot_si256(colourBits, a)));
  }
  for (; i < n; i++) out[i] = (colour[i] & 0x00FFFFFFu) | ((alpha ? alpha[i] : alphaConst) & 0xFF000000u);
}

__attribute__((target("avx2"))) bool GfxSimd_AlphaRangeAVX2(const uint32_t* src, int n, int32_t lo, int32_t hi,
                                                            bool outside, uint32_t* passes, bool* all) {
  const __m256i below = _mm256_set1_epi32(lo - 1), above = _mm256_set1_epi32(hi + 1);
  const __m256i flip = _mm256_set1_epi32(outside ? -1 : 0);
  const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // The span's least and greatest alpha first (alpha is a pixel's top byte, so the least and
  // greatest pixels carry them): where the range holds both, or neither holds any, every source
  // passes or none does, and the passes are all bits or none.
  __m256i least = _mm256_set1_epi32(-1), most = _mm256_setzero_si256();
  int whole = n & ~7;
  for (int i = 0; i < whole; i += 8) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    least = _mm256_min_epu32(least, v);
    most = _mm256_max_epu32(most, v);
  }
  alignas(32) uint32_t lows[8], highs[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lows), least);
  _mm256_store_si256(reinterpret_cast<__m256i*>(highs), most);
  uint32_t low = 0xFFFFFFFFu, high = 0;
  for (int k = 0; k < 8; k++) low = std::min(low, lows[k]), high = std::max(high, highs[k]);
  for (int i = whole; i < n; i++) low = std::min(low, src[i]), high = std::max(high, src[i]);
  const int32_t lowAlpha = static_cast<int32_t>(low >> 24), highAlpha = static_cast<int32_t>(high >> 24);
  const bool allIn = lowAlpha >= lo && highAlpha <= hi, noneIn = highAlpha < lo || lowAlpha > hi;
  if (n > 0 && (allIn || noneIn)) {
    const bool pass = allIn != outside;
    for (int w = 0; w * 32 < n; w++)
      passes[w] = !pass ? 0u : n - w * 32 >= 32 ? 0xFFFFFFFFu : (1u << (n - w * 32)) - 1;
    *all = pass;
    return pass;
  }
  bool every = true;
  uint32_t any = 0;
  // A word of passes (four groups) at a time, each written once.
  for (int i = 0; i < n;) {
    uint32_t word = 0;
    for (int shift = 0; shift < 32 && i < n; shift += 8, i += 8) {
      __m256i v;
      uint32_t valid = 0xFF;
      if (i + 8 <= n) {
        v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      } else {  // the last few sources, through a masked load
        __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), laneIndex);
        v = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), lanes);
        valid = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(lanes)));
      }
      __m256i a = _mm256_srli_epi32(v, 24);
      __m256i in = _mm256_and_si256(_mm256_cmpgt_epi32(a, below), _mm256_cmpgt_epi32(above, a));
      uint32_t bits = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_xor_si256(in, flip)))) & valid;
      every &= bits == valid;
      word |= bits << shift;
    }
    passes[(i - 1) / 32] = word;
    any |= word;
  }
  *all = every;
  return any != 0;
}
