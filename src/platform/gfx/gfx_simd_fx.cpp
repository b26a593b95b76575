// Wide kernels of the effects' draws (see gfx_simd_fx.h). Like gfx_simd.cpp, each function
// carries its own target attribute.
#include "platform/gfx/gfx_simd_fx.h"

#include <immintrin.h>

// Groups whose alpha is all 0 add nothing and at most take the OR mask.
__attribute__((target("avx2"))) void GfxSimd_BlendAddSrcAlphaAVX2(const uint32_t* src, uint32_t* dst, int n,
                                                                  uint32_t orMask, bool skipZero) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c128 = _mm256_set1_epi16(128);
  const __m256i c257 = _mm256_set1_epi16(257);
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i orv = _mm256_set1_epi32(static_cast<int>(orMask));
  const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // Each pixel's alpha byte over its four bytes.
  const __m256i spread = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,
                                          3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
  for (int i = 0; i < n; i += 8) {
    bool partial = n - i < 8;
    __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), laneIndex);
    __m256i s = partial ? _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), lanes)
                        : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i a = _mm256_and_si256(s, alphaMask);
    bool noAlpha = _mm256_testz_si256(a, a);
    if ((orMask == 0 || skipZero) && noAlpha) continue;
    __m256i d = partial ? _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + i), lanes)
                        : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i r;
    if (noAlpha) {
      r = _mm256_or_si256(d, orv);
    } else {
      // Alpha-0 pixels add nothing; they take the OR mask unless skipped.
      __m256i take = skipZero ? _mm256_andnot_si256(_mm256_cmpeq_epi32(a, zero), orv) : orv;
      // Byte products as words: s a + 128 lies in 128 .. 65153, and the high word of that times
      // 257 is GfxMul255's (t + (t >> 8)) >> 8.
      __m256i w = _mm256_shuffle_epi8(s, spread);
      __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(w, zero)), c128);
      __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(w, zero)), c128);
      __m256i product = _mm256_packus_epi16(_mm256_mulhi_epu16(lo, c257), _mm256_mulhi_epu16(hi, c257));
      r = _mm256_or_si256(_mm256_adds_epu8(d, product), take);
    }
    if (partial)
      _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), lanes, r);
    else
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
  }
}

namespace {

// a + (b - a) f / 256 per channel, truncating, for 8 pixels: the even and odd bytes as words,
// a x 256 + (b - a) x f lying in 0 .. 65280, so the wrapping word arithmetic is exact.
__attribute__((target("avx2"))) inline __m256i mix8(__m256i a, __m256i b, __m256i f) {
  const __m256i even = _mm256_set1_epi16(0x00FF);
  __m256i aLo = _mm256_and_si256(a, even), bLo = _mm256_and_si256(b, even);
  __m256i aHi = _mm256_srli_epi16(a, 8), bHi = _mm256_srli_epi16(b, 8);
  __m256i lo = _mm256_add_epi16(_mm256_slli_epi16(aLo, 8), _mm256_mullo_epi16(_mm256_sub_epi16(bLo, aLo), f));
  __m256i hi = _mm256_add_epi16(_mm256_slli_epi16(aHi, 8), _mm256_mullo_epi16(_mm256_sub_epi16(bHi, aHi), f));
  return _mm256_or_si256(_mm256_srli_epi16(lo, 8), _mm256_andnot_si256(even, hi));
}

__attribute__((target("avx2"))) inline __m256i load(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline uint32_t mix1(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t g = 256 - f;
  uint32_t rb = (((a & 0xFF00FF) * g + (b & 0xFF00FF) * f) >> 8) & 0xFF00FF;
  uint32_t ag = (((a >> 8) & 0xFF00FF) * g + ((b >> 8) & 0xFF00FF) * f) & 0xFF00FF00;
  return rb | ag;
}

}  // namespace

__attribute__((target("avx2"))) void GfxSimd_MixRowAVX2(const uint32_t* top, const uint32_t* bottom, uint32_t fx,
                                                        uint32_t fy, int n, uint32_t* out) {
  const __m256i wx = _mm256_set1_epi16(static_cast<short>(fx)), wy = _mm256_set1_epi16(static_cast<short>(fy));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i t = fx ? mix8(load(top + i), load(top + i + 1), wx) : load(top + i);
    if (fy) t = mix8(t, fx ? mix8(load(bottom + i), load(bottom + i + 1), wx) : load(bottom + i), wy);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), t);
  }
  for (; i < n; i++) {
    uint32_t t = fx ? mix1(top[i], top[i + 1], fx) : top[i];
    if (fy) t = mix1(t, fx ? mix1(bottom[i], bottom[i + 1], fx) : bottom[i], fy);
    out[i] = t;
  }
}

namespace {

// Clamped to 0..255 (not-a-number to 0: max gives its second operand then), rounded half up.
__attribute__((target("avx2"))) inline __m256i toChannels(__m256 v) {
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  return _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
}

// Pixels i and i + 1's channels as floats.
__attribute__((target("avx2"))) inline __m256 twoPixels(const uint32_t* p) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

}  // namespace

__attribute__((target("avx2"))) void GfxSimd_WeightedSumAVX2(const uint32_t* const* taps, const float* weights,
                                                             int count, int n, uint32_t* out) {
  int i = 0;
  // Eight pixels at a time, their sums kept in registers over all the taps.
  for (; i + 8 <= n; i += 8) {
    __m256 a = _mm256_setzero_ps(), b = a, c = a, d = a;
    for (int j = 0; j < count; j++) {
      const __m256 w = _mm256_set1_ps(weights[j]);
      const uint32_t* t = taps[j] + i;
      a = _mm256_add_ps(a, _mm256_mul_ps(w, twoPixels(t)));
      b = _mm256_add_ps(b, _mm256_mul_ps(w, twoPixels(t + 2)));
      c = _mm256_add_ps(c, _mm256_mul_ps(w, twoPixels(t + 4)));
      d = _mm256_add_ps(d, _mm256_mul_ps(w, twoPixels(t + 6)));
    }
    // Words 0 2 | 1 3 and 4 6 | 5 7, bytes 0 2 4 6 | 1 3 5 7, put in order.
    __m256i ab = _mm256_packs_epi32(toChannels(a), toChannels(b));
    __m256i cd = _mm256_packs_epi32(toChannels(c), toChannels(d));
    __m256i bytes = _mm256_packus_epi16(ab, cd);
    bytes = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), bytes);
  }
  for (; i < n; i++) {
    uint32_t r = 0;
    for (int ch = 0; ch < 4; ch++) {
      float sum = 0.0f;
      for (int j = 0; j < count; j++) {
        float product = weights[j] * static_cast<float>((taps[j][i] >> (8 * ch)) & 255);
        sum = sum + product;
      }
      uint32_t v = !(sum > 0.0f) ? 0u : sum >= 255.0f ? 255u : static_cast<uint32_t>(sum + 0.5f);
      r |= v << (8 * ch);
    }
    out[i] = r;
  }
}
