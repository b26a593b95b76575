// Wide kernels of the effects' draws (see gfx_simd_fx.h). Like gfx_simd.cpp, each function
// carries its own target attribute.
#include "platform/gfx/gfx_simd_fx.h"

#include <immintrin.h>

// Groups whose alpha is all 0 add nothing and at most take the OR mask.
__attribute__((target("avx2"))) void GfxSimd_BlendAddSrcAlphaAVX2(const uint32_t* src, uint32_t* dst, int n,
                                                                  uint32_t orMask, bool skipZero) {
  // Sources with alpha are added as min(d + round(s a / 255), 255) in each channel. The alpha byte
  // is multiplied by itself too: an alpha of 128 adds (16512 + 64) >> 8 = 64 to the destination's
  // alpha.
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
    // A lane is live while its index is below the pixels left: with n = 11 the second group has 3
    // left, so lanes 0 to 2 are set. Masked loads and stores leave memory past the span alone, and
    // the dead lanes load as 0, so they never hide that a short group has no alpha.
    __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), laneIndex);
    __m256i s = partial ? _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), lanes)
                        : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i a = _mm256_and_si256(s, alphaMask);
    bool noAlpha = _mm256_testz_si256(a, a);
    // Nothing in such a group can change: it adds 0, and the OR mask is either empty or withheld
    // from alpha-0 pixels. Leaving before dst is loaded saves both the read and the write.
    if ((orMask == 0 || skipZero) && noAlpha) continue;
    __m256i d = partial ? _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + i), lanes)
                        : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i r;
    if (noAlpha) {
      // Reached only with a nonzero orMask and skipZero off, so the mask is all that the group
      // takes.
      r = _mm256_or_si256(d, orv);
    } else {
      // Alpha-0 pixels add nothing; they take the OR mask unless skipped.
      __m256i take = skipZero ? _mm256_andnot_si256(_mm256_cmpeq_epi32(a, zero), orv) : orv;
      // Byte products as words: s a + 128 lies in 128 .. 65153, and the high word of that times
      // 257 is GfxMul255's (t + (t >> 8)) >> 8.
      __m256i w = _mm256_shuffle_epi8(s, spread);
      // The unpacks split each 128-bit half into its low and high bytes, and the pack below joins
      // the halves the same way, so the bytes return to pixel order without a permute.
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
// a x 256 + (b - a) x f lying in 0 .. 65280, so the wrapping word arithmetic is exact. Half way
// (f 128 in every word) that is (a + b) >> 1: the rounded-up average less the bit it added.
__attribute__((target("avx2"))) inline __m256i mixHalf(__m256i a, __m256i b) {
  // The average is (a + b + 1) >> 1, one too high just when a + b is odd, which the lowest bit of
  // a ^ b tells. For 10 and 13: 12 - 1 = 11, the truncated 23 >> 1.
  return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

// f holds a weight of 0 .. 256 in every 16-bit word, so a weight per pixel must stand in both
// words of its pixel. For a = 200, b = 100, f = 64: 51200 - 6400 = 44800, and 44800 >> 8 = 175.
__attribute__((target("avx2"))) inline __m256i mix8(__m256i a, __m256i b, __m256i f) {
  const __m256i even = _mm256_set1_epi16(0x00FF);
  __m256i aLo = _mm256_and_si256(a, even), bLo = _mm256_and_si256(b, even);
  __m256i aHi = _mm256_srli_epi16(a, 8), bHi = _mm256_srli_epi16(b, 8);
  __m256i lo = _mm256_add_epi16(_mm256_slli_epi16(aLo, 8), _mm256_mullo_epi16(_mm256_sub_epi16(bLo, aLo), f));
  __m256i hi = _mm256_add_epi16(_mm256_slli_epi16(aHi, 8), _mm256_mullo_epi16(_mm256_sub_epi16(bHi, aHi), f));
  // The odd bytes' results already lie in the high byte of their words, where they belong, so
  // those are masked instead of shifted; only the even ones move down.
  return _mm256_or_si256(_mm256_srli_epi16(lo, 8), _mm256_andnot_si256(even, hi));
}

__attribute__((target("avx2"))) inline __m256i load(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// One pixel's mix8, for the tails. Two channels share each 32-bit product, 16 bits apart; since a
// g + b f is at most 255 x 256 = 65280, neither carries into its neighbour. It equals a x 256 + (b
// - a) x f, so both forms truncate alike.
inline uint32_t mix1(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t g = 256 - f;
  uint32_t rb = (((a & 0xFF00FF) * g + (b & 0xFF00FF) * f) >> 8) & 0xFF00FF;
  uint32_t ag = (((a >> 8) & 0xFF00FF) * g + ((b >> 8) & 0xFF00FF) * f) & 0xFF00FF00;
  return rb | ag;
}

}  // namespace

// Bilinear samples at a separate position for each pixel, x8[i] and y8[i] in 1/256 texel. Bit g of
// the result marks a group of 8 left unwritten because one of its pixels needs texels outside the
// texture; with 32 such bits, n may be at most 256. The rows are stepped in whole texels, so pitch
// must be a multiple of 4.
__attribute__((target("avx2"))) uint32_t GfxSimd_BilinearPointsAVX2(const uint8_t* texels, int32_t pitch,
                                                                    int32_t width, int32_t height, const int32_t* x8,
                                                                    const int32_t* y8, int n, uint32_t orMask,
                                                                    uint32_t* out) {
  const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i c255 = _mm256_set1_epi32(255), zero = _mm256_setzero_si256();
  // The last texel that still has a right or lower neighbour. A texture one texel wide gives -1,
  // which no position satisfies, so all its groups are reported back.
  const __m256i xMax = _mm256_set1_epi32(width - 2), yMax = _mm256_set1_epi32(height - 2);
  const __m256i rowStep = _mm256_set1_epi32(pitch / 4);
  const __m256i orv = _mm256_set1_epi32(static_cast<int>(orMask));
  const int* base = reinterpret_cast<const int*>(texels);
  uint32_t general = 0;
  for (int g = 0; g * 8 < n; g++) {
    const int i = g * 8;
    const bool partial = n - i < 8;
    __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), laneIndex);
    // Lanes past the span read texel (0, 0) and are not stored.
    __m256i x = partial ? _mm256_maskload_epi32(x8 + i, lanes) : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x8 + i));
    __m256i y = partial ? _mm256_maskload_epi32(y8 + i, lanes) : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y8 + i));
    // The arithmetic shift rounds down, so a position of -1 gives texel -1 and counts as outside;
    // rounding toward zero would take it for texel 0.
    __m256i x0 = _mm256_srai_epi32(x, 8), y0 = _mm256_srai_epi32(y, 8);
    __m256i outside = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(x0, xMax), _mm256_cmpgt_epi32(y0, yMax)),
                                      _mm256_or_si256(_mm256_cmpgt_epi32(zero, x0), _mm256_cmpgt_epi32(zero, y0)));
    // Only live lanes count. A single one outside gives up the whole group, with out untouched
    // there, so the caller has to draw all of the group's pixels.
    if (!_mm256_testz_si256(outside, lanes)) {
      general |= 1u << g;
      continue;
    }
    // The gathers read every lane, dead ones included, at index 0. That is within bounds: a live
    // lane has passed the test above, so the texture has at least 2 x 2 texels.
    __m256i index = _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(y0, rowStep), x0), lanes);
    __m256i c00 = _mm256_i32gather_epi32(base, index, 4);
    __m256i c10 = _mm256_i32gather_epi32(base + 1, index, 4);
    __m256i c01 = _mm256_i32gather_epi32(base + pitch / 4, index, 4);
    __m256i c11 = _mm256_i32gather_epi32(base + pitch / 4 + 1, index, 4);
    // Each pixel's weight in both of its words.
    __m256i fx = _mm256_and_si256(x, c255), fy = _mm256_and_si256(y, c255);
    fx = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
    fy = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
    // The horizontal pairs are mixed first, then the two results vertically. Each mix truncates,
    // so swapping the order could change the lowest bit of a channel.
    __m256i r = _mm256_or_si256(mix8(mix8(c00, c10, fx), mix8(c01, c11, fx), fy), orv);
    if (partial)
      _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), lanes, r);
    else
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), r);
  }
  return general;
}

// Mixes two texel rows at one fixed offset: pixel i reads texels i and i + 1 of each row. With fx
// nonzero the rows must therefore hold n + 1 pixels; with fx 0, n are enough. Where fy is 0,
// bottom is never read.
__attribute__((target("avx2"))) void GfxSimd_MixRowAVX2(const uint32_t* top, const uint32_t* bottom, uint32_t fx,
                                                        uint32_t fy, int n, uint32_t* out) {
  const __m256i wx = _mm256_set1_epi16(static_cast<short>(fx)), wy = _mm256_set1_epi16(static_cast<short>(fy));
  int i = 0;
  // At exact halves mixHalf gives the same bytes as mix8 without multiplying. This loop takes all
  // whole groups when it runs, so the next one then finds fewer than 8 pixels and leaves them to
  // the tail.
  for (; fx == 128 && (fy == 0 || fy == 128) && i + 8 <= n; i += 8) {
    __m256i t = mixHalf(load(top + i), load(top + i + 1));
    if (fy) t = mixHalf(t, mixHalf(load(bottom + i), load(bottom + i + 1)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), t);
  }
  for (; i + 8 <= n; i += 8) {
    // A zero weight would return its first operand unchanged, so the mix is skipped, and with it
    // the read of the neighbouring texel.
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
  // Adding a half and truncating turns 127.5 into 128, while the upper limit of 255 becomes 255.5
  // and still gives 255.
  return _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
}

// Pixels i and i + 1's channels as floats.
__attribute__((target("avx2"))) inline __m256 twoPixels(const uint32_t* p) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

}  // namespace

// Each channel of out[i], alpha included, is the sum of weights[j] times that channel of
// taps[j][i]. Only the finished sum is clamped, so negative weights and partial sums above 255
// keep their effect. With no taps the output is 0.
__attribute__((target("avx2"))) void GfxSimd_WeightedSumAVX2(const uint32_t* const* taps, const float* weights,
                                                             int count, int n, uint32_t* out) {
  int i = 0;
  // Eight pixels at a time, their sums kept in registers over all the taps.
  for (; i + 8 <= n; i += 8) {
    // Each register sums the eight channels of two pixels: a has pixels 0 and 1, b 2 and 3, c 4
    // and 5, d 6 and 7.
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
        // Product and sum are separate steps in tap order, as in the wide loop, because float
        // rounding depends on the order of the additions.
        float product = weights[j] * static_cast<float>((taps[j][i] >> (8 * ch)) & 255);
        sum = sum + product;
      }
      // The negated test sends not-a-number to 0 along with negative sums, as toChannels does. The
      // upper limit is tested before the conversion, since converting a float too large for the
      // integer type is undefined.
      uint32_t v = !(sum > 0.0f) ? 0u : sum >= 255.0f ? 255u : static_cast<uint32_t>(sum + 0.5f);
      r |= v << (8 * ch);
    }
    out[i] = r;
  }
}

namespace {

// Four positions: (c x size - 0.5) x 256, not-finite to 0, clamped, rounded in the current mode.
__attribute__((target("avx2"))) inline __m128i positions4(__m128 c, __m256d size) {
  // Texel centres lie at half positions, hence the 0.5 taken off. For c = 0.5 and a size of 64:
  // (32 - 0.5) x 256 = 8064, which is texel 31 with weight 128.
  const __m256d sign = _mm256_set1_pd(-0.0), infinity = _mm256_set1_pd(__builtin_inf());
  __m256d t = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_cvtps_pd(c), size), _mm256_set1_pd(0.5)),
                            _mm256_set1_pd(256.0));
  // Clearing the sign bit gives |t|, and the ordered comparison fails for infinities and
  // not-a-number alike, so the mask turns both into 0.
  __m256d finite = _mm256_cmp_pd(_mm256_andnot_pd(sign, t), infinity, _CMP_LT_OQ);
  t = _mm256_and_pd(t, finite);
  // Keeps the value within 32 bits; the conversion would otherwise return its out-of-range
  // pattern, a large negative position.
  t = _mm256_min_pd(_mm256_max_pd(t, _mm256_set1_pd(-1e9)), _mm256_set1_pd(1e9));
  return _mm256_cvtpd_epi32(t);
}

}  // namespace

// Turns normalised coordinates into the 1/256 texel positions that GfxSimd_BilinearPointsAVX2
// reads, w and h being the scale of each axis.
__attribute__((target("avx2"))) void GfxSimd_TexelPositionsAVX2(const float* u, const float* v, int n, double w,
                                                                double h, int32_t* x8, int32_t* y8) {
  const __m256d width = _mm256_set1_pd(w), height = _mm256_set1_pd(h);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(x8 + i), positions4(_mm_loadu_ps(u + i), width));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y8 + i), positions4(_mm_loadu_ps(v + i), height));
  }
  for (; i < n; i++) {
    // The tail sends its u and v through positions4 as well, in lanes 0 and 1, so these pixels get
    // the same clamping and rounding as the rest. The aligned load needs the 16-byte alignment.
    alignas(16) float one[4] = {u[i], v[i], 0, 0};
    __m128 c = _mm_load_ps(one);
    x8[i] = _mm_cvtsi128_si32(positions4(c, width));
    // The shuffle brings v from lane 1 down to lane 0, the one that is read out.
    y8[i] = _mm_cvtsi128_si32(positions4(_mm_shuffle_ps(c, c, 1), height));
  }
}

// Pixel i gets u = (u0 + du i) / (q0 + dq i), and v likewise. The work is done in double and
// narrowed to float only at the end.
__attribute__((target("avx2"))) void GfxSimd_PerspectiveCoordsAVX2(double q0, double dq, double u0, double du,
                                                                   double v0, double dv, int n, float* u, float* v) {
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d q0v = _mm256_set1_pd(q0), dqv = _mm256_set1_pd(dq), u0v = _mm256_set1_pd(u0),
                duv = _mm256_set1_pd(du), v0v = _mm256_set1_pd(v0), dvv = _mm256_set1_pd(dv);
  __m256d index = _mm256_setr_pd(0, 1, 2, 3);
  const __m256d four = _mm256_set1_pd(4.0);
  int i = 0;
  for (; i + 4 <= n; i += 4, index = _mm256_add_pd(index, four)) {
    // Computed from the pixel's index instead of by adding dq repeatedly, so no rounding error
    // builds up along the span and the tail's formula agrees.
    __m256d q = _mm256_add_pd(q0v, _mm256_mul_pd(dqv, index));
    // Where q is 0 the infinite quotient is masked to a weight of 0: with q0 = 1 and dq = -0.5,
    // pixel 2 gets u = v = 0. The unordered comparison lets a not-a-number q through, as the
    // tail's q != 0.0 does.
    __m256d weight = _mm256_and_pd(_mm256_div_pd(one, q), _mm256_cmp_pd(q, zero, _CMP_NEQ_UQ));
    _mm_storeu_ps(u + i, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(u0v, _mm256_mul_pd(duv, index)), weight)));
    _mm_storeu_ps(v + i, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(v0v, _mm256_mul_pd(dvv, index)), weight)));
  }
  for (; i < n; i++) {
    double q = q0 + dq * i;
    double weight = q != 0.0 ? 1.0 / q : 0.0;
    u[i] = static_cast<float>((u0 + du * i) * weight);
    v[i] = static_cast<float>((v0 + dv * i) * weight);
  }
}

namespace {

// Eight bytes as floats.
__attribute__((target("avx2"))) inline __m256 bytes(const uint8_t* p) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

}  // namespace

__attribute__((target("avx2"))) void GfxSimd_YuvToRgbAVX2(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                                          int n, const GfxYuvFactors& k, uint32_t* out) {
  // Takes one u and one v sample per pixel, so subsampled chroma must be widened beforehand.
  const __m256 c16 = _mm256_set1_ps(16.0f), c128 = _mm256_set1_ps(128.0f), luma = _mm256_set1_ps(k.luma),
               rv = _mm256_set1_ps(k.rv), gu = _mm256_set1_ps(k.gu), gv = _mm256_set1_ps(k.gv),
               bu = _mm256_set1_ps(k.bu);
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256i alpha = _mm256_set1_epi32(255);
  // Gathers the four planar runs of a lane into b g r a pixels. Each lane holds four consecutive
  // pixels from the start, so no permute across lanes is needed.
  const __m256i interleave = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                              0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  // Only whole groups of 8 are converted: n = 20 writes 16 pixels and leaves the last 4 of out as
  // they were.
  for (int i = 0; i + 8 <= n; i += 8) {
    // Luma counts from 16 and chroma from 128, so y = 16 with u = v = 128 gives 0 in all three
    // colours, written as 0xFF000000.
    __m256 l = _mm256_mul_ps(_mm256_sub_ps(bytes(y + i), c16), luma);
    __m256 cb = _mm256_sub_ps(bytes(u + i), c128), cr = _mm256_sub_ps(bytes(v + i), c128);
    __m256 r = _mm256_add_ps(l, _mm256_mul_ps(rv, cr));
    __m256 g = _mm256_sub_ps(_mm256_sub_ps(l, _mm256_mul_ps(gu, cb)), _mm256_mul_ps(gv, cr));
    __m256 b = _mm256_add_ps(l, _mm256_mul_ps(bu, cb));
    // v + 0.5 truncated, then saturated into 0..255 by the packs: what clamping v to 0..255 first
    // gives (|v| stays far below 2^15). Each lane's bytes come out as b0..b3 g0..g3 r0..r3 a0..a3.
    __m256i bg = _mm256_packs_epi32(_mm256_cvttps_epi32(_mm256_add_ps(b, half)), _mm256_cvttps_epi32(_mm256_add_ps(g, half)));
    __m256i ra = _mm256_packs_epi32(_mm256_cvttps_epi32(_mm256_add_ps(r, half)), alpha);
    __m256i px = _mm256_shuffle_epi8(_mm256_packus_epi16(bg, ra), interleave);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), px);
  }
}

// In words: a x 256 + (b - a) x f lies in 0 .. 65280, so the wrapping word arithmetic is exact.
__attribute__((target("avx2"))) void GfxSimd_MixPairsL8AVX2(const uint8_t* row, const int32_t* at, const uint16_t* f,
                                                            int n, uint16_t* out) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    // Each gather reads four bytes from row + at[i] though only the first two are used, so two
    // more bytes must be readable after every pair. The tail reads just the pair.
    __m256i pair = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + i)), 1);
    __m256i a = _mm256_and_si256(pair, low), b = _mm256_and_si256(_mm256_srli_epi32(pair, 8), low);
    __m256i w = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i)));
    __m256i t = _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), w));
    t = _mm256_and_si256(_mm256_srli_epi16(t, 8), low);
    // The results stay 8-bit values, each in a 16-bit word: the form in which
    // GfxSimd_MixRowsL8AVX2 takes its rows.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi32(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1)));
  }
  // For texels 10 and 20 with f = 128: (1280 + 2560) >> 8 = 15.
  for (; i < n; i++) out[i] = static_cast<uint16_t>((row[at[i]] * (256u - f[i]) + row[at[i] + 1] * uint32_t(f[i])) >> 8);
}

// Mixes two rows of 0 .. 255 values held in words down to bytes. fy = 0 gives top and fy = 256
// gives bottom exactly, but both rows are read whatever the weight.
__attribute__((target("avx2"))) void GfxSimd_MixRowsL8AVX2(const uint16_t* top, const uint16_t* bottom, uint32_t fy,
                                                           int n, uint8_t* out) {
  const __m256i w = _mm256_set1_epi16(static_cast<short>(fy));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
    __m256i t = _mm256_srli_epi16(_mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), w)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1)));
  }
  for (; i < n; i++) out[i] = static_cast<uint8_t>((top[i] * (256u - fy) + bottom[i] * fy) >> 8);
}

// Makes the same pair mixes as GfxSimd_MixPairsL8AVX2, with byte shuffles in place of gathers. All
// the texels of a block must lie within the 16 bytes from row + blockAt[k], and all 16 must be
// readable, even if the shuffle picks only some.
__attribute__((target("avx2"))) void GfxSimd_MixBlocksL8AVX2(const uint8_t* row, const int32_t* blockAt,
                                                             const uint8_t* shuffles, const uint16_t* f, int blocks,
                                                             int size, uint16_t* out) {
  if (size == 8) {  // each block's left and right bytes from one shuffle
    for (int k = 0; k < blocks; k++) {
      __m128i texels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + blockAt[k]));
      __m128i pairs = _mm_shuffle_epi8(texels, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles + 16 * k)));
      // The first 8 shuffled bytes are the left texels and the last 8 the right ones, so one
      // 16-byte entry of shuffles serves the whole block.
      __m128i a = _mm_cvtepu8_epi16(pairs), b = _mm_cvtepu8_epi16(_mm_srli_si128(pairs, 8));
      __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 8 * k));
      __m128i t = _mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_sub_epi16(b, a), w));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * k), _mm_srli_epi16(t, 8));
    }
    return;
  }
  // Any size other than 8 is treated as 16: each block then uses two shuffle entries, left then
  // right, 32 bytes in all, and 16 weights and outputs.
  for (int k = 0; k < blocks; k++) {
    __m128i texels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + blockAt[k]));
    __m128i left = _mm_shuffle_epi8(texels, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles + 32 * k)));
    __m128i right = _mm_shuffle_epi8(texels, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles + 32 * k + 16)));
    __m256i a = _mm256_cvtepu8_epi16(left), b = _mm256_cvtepu8_epi16(right);
    __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + 16 * k));
    __m256i t = _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), w));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * k), _mm256_srli_epi16(t, 8));
  }
}
