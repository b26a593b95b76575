// The wide pixel kernels against the plain per-pixel arithmetic they replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/gfx_pixel.h"
#include "platform/gfx/gfx_simd.h"
#include "platform/gfx/gfx_simd_fx.h"

namespace {

// Source-alpha blending of one pixel as the general path computes it.
uint32_t BlendReference(uint32_t s, uint32_t d, uint32_t orMask) {
  uint32_t a = s >> 24;
  if (a == 0) return d;
  uint32_t r = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t t = ((s >> sh) & 255) * a + ((d >> sh) & 255) * (255 - a) + 128;
    r |= ((t + (t >> 8)) >> 8) << sh;
  }
  return r | orMask;
}

using BlendFn = void (*)(const uint32_t*, uint32_t*, int, uint32_t);

// Every (alpha, source, destination) channel triple: the three colour channels of a span carry
// source values s, s + 85 and s + 170 against destinations 0 .. 255; spans of every length from
// 1 to 32 and of 256, with and without the OR mask.
void CheckBlend(BlendFn blend) {
  std::vector<uint32_t> src(256), dst(256), want(256);
  auto dest = [](uint32_t j) { return j << 24 | j << 16 | (255 - j) << 8 | ((j * 13) & 255); };
  for (uint32_t a = 0; a < 256; a++) {
    for (uint32_t s = 0; s < 86; s++) {
      uint32_t orMask = (a + s) & 1 ? 0xFF000000u : 0u;
      for (uint32_t j = 0; j < 256; j++) {
        src[j] = a << 24 | s << 16 | (s + 85) << 8 | (s + 170);
        dst[j] = dest(j);
        want[j] = BlendReference(src[j], dst[j], orMask);
      }
      int n = (a + s) % 33 ? static_cast<int>((a + s) % 33) : 256;
      blend(src.data(), dst.data(), n, orMask);
      for (int j = 0; j < 256; j++)
        ASSERT_EQ(dst[j], j < n ? want[j] : dest(j)) << "alpha " << a << " source " << s << " pixel " << j << " of " << n;
    }
  }
}

TEST(PixelKernels, BlendSSE2MatchesPerPixelRounding) { CheckBlend(GfxSimd_BlendSrcAlphaSSE2); }

TEST(PixelKernels, BlendAVX2MatchesPerPixelRounding) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  CheckBlend(GfxSimd_BlendSrcAlphaAVX2);
}

// Short spans inside a row (a steep line's pixel, the last columns of a fill) whose pixels do
// not share one alpha: transparent, opaque and half-covering pixels side by side in the last
// few, after zero to two whole groups, at offsets within the row; the row's pixels outside the
// span are left as they were. Both kernels, with and without the OR mask.
TEST(PixelKernels, ShortSpansOfMixedAlphasBlendEachPixelByItsOwn) {
  const uint32_t kAlphas[] = {0x00, 0xFF, 0x80, 0x01, 0xFE, 0x40, 0x00, 0xC3, 0xFF};
  std::vector<BlendFn> kernels = {GfxSimd_BlendSrcAlphaSSE2};
  if (GfxSimd_HasAVX2()) kernels.push_back(GfxSimd_BlendSrcAlphaAVX2);
  auto before = [](int j) { return static_cast<uint32_t>(j) * 0x01030507u ^ 0x5A3C96F0u; };
  for (BlendFn blend : kernels)
    for (int groups = 0; groups <= 2; groups++)
      for (int tail = 1; tail <= 3; tail++)
        for (int at : {0, 1, 5})
          for (int first = 0; first < 9; first++)
            for (uint32_t orMask : {0u, 0xFF000000u}) {
              const int n = groups * 8 + tail;
              std::vector<uint32_t> src(static_cast<size_t>(n)), row(48), want(48);
              for (int j = 0; j < 48; j++) row[static_cast<size_t>(j)] = want[static_cast<size_t>(j)] = before(j);
              for (int k = 0; k < n; k++) {
                const uint32_t a = kAlphas[(first + k) % 9];
                src[static_cast<size_t>(k)] = a << 24 | static_cast<uint32_t>(k * 37 + first * 11) % 256 << 16 |
                                              static_cast<uint32_t>(255 - k * 3) << 8 | static_cast<uint32_t>(first * 29);
                want[static_cast<size_t>(at + k)] = BlendReference(src[static_cast<size_t>(k)], before(at + k), orMask);
              }
              blend(src.data(), row.data() + at, n, orMask);
              for (int j = 0; j < 48; j++)
                ASSERT_EQ(row[static_cast<size_t>(j)], want[static_cast<size_t>(j)])
                    << "span of " << n << " at " << at << ", alphas from " << first << ", or " << orMask << ": pixel " << j;
            }
}

// Every byte pair, through both forms of the second operand and lengths with a tail.
TEST(PixelKernels, ModulateAVX2MatchesMul255) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  std::vector<uint32_t> a(256), b(256), out(256);
  for (uint32_t x = 0; x < 256; x++) {
    for (uint32_t y = 0; y < 256; y++) {
      a[y] = x << 24 | y << 16 | (255 - x) << 8 | (x ^ y);
      b[y] = y << 24 | x << 16 | y << 8 | (255 - y);
    }
    int n = 256 - static_cast<int>(x % 9);
    GfxSimd_ModulateAVX2(a.data(), b.data(), 0, n, out.data());
    for (int j = 0; j < n; j++)
      for (int sh = 0; sh < 32; sh += 8)
        ASSERT_EQ((out[j] >> sh) & 255, GfxMul255((a[j] >> sh) & 255, (b[j] >> sh) & 255)) << x << " " << j;
    GfxSimd_ModulateAVX2(a.data(), nullptr, b[x], n, out.data());
    for (int j = 0; j < n; j++)
      for (int sh = 0; sh < 32; sh += 8)
        ASSERT_EQ((out[j] >> sh) & 255, GfxMul255((a[j] >> sh) & 255, (b[x] >> sh) & 255)) << x << " " << j;
  }
}

// The scaled blend is the plain one over sources ORed with srcOr whose alpha was multiplied by
// the scale: every scale, both kinds of source, spans with a tail.
TEST(PixelKernels, BlendScaledAVX2IsTheBlendOfScaledSources) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  std::vector<uint32_t> src(256), dst(256), want(256);
  for (uint32_t scale = 0; scale < 256; scale++)
    for (uint32_t srcOr : {0u, 0xFF000000u}) {
      for (uint32_t j = 0; j < 256; j++) {
        src[j] = j << 24 | (j * 7 & 255) << 16 | scale << 8 | (255 - j);
        dst[j] = (j * 13 & 255) << 24 | j << 16 | (255 - scale) << 8 | (j ^ scale);
        uint32_t s = src[j] | srcOr;
        uint32_t scaled = (s & 0x00FFFFFF) | GfxMul255(s >> 24, scale) << 24;
        want[j] = scaled >> 24 ? BlendReference(scaled, dst[j], 0xFF000000u) : dst[j];
      }
      int n = 256 - static_cast<int>(scale % 11);
      GfxSimd_BlendScaledAVX2(src.data(), dst.data(), n, 0xFF000000u, srcOr, scale);
      for (int j = 0; j < n; j++) ASSERT_EQ(dst[j], want[j]) << "scale " << scale << " or " << srcOr << " pixel " << j;
    }
}

// The modulated blend is the plain one over sources ORed with srcOr and then multiplied by the
// colour channel by channel: colours with every channel value, white ones (the plain and the
// scaled blends), both kinds of source, spans with a tail.
TEST(PixelKernels, BlendModulatedAVX2IsTheBlendOfModulatedSources) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  std::vector<uint32_t> src(256), dst(256), want(256);
  for (uint32_t k = 0; k < 256 + 8; k++)
    for (uint32_t srcOr : {0u, 0xFF000000u}) {
      uint32_t colour = k < 256 ? k << 24 | (255 - k) << 16 | (k * 29 & 255) << 8 | (k ^ 0x5A)
                                : (k - 256) * 36 << 24 | 0x00FFFFFFu;  // white, alpha 0 .. 252
      if (k == 263) colour = 0xFFFFFFFFu;
      for (uint32_t j = 0; j < 256; j++) {
        src[j] = j << 24 | (j * 7 & 255) << 16 | k % 256 << 8 | (255 - j);
        dst[j] = (j * 13 & 255) << 24 | j << 16 | (255 - k % 256) << 8 | (j ^ k);
        uint32_t s = src[j] | srcOr, m = 0;
        for (int sh = 0; sh < 32; sh += 8) m |= GfxMul255((s >> sh) & 255, (colour >> sh) & 255) << sh;
        want[j] = m >> 24 ? BlendReference(m, dst[j], 0xFF000000u) : dst[j];
      }
      int n = 256 - static_cast<int>(k % 13);
      GfxSimd_BlendModulatedAVX2(src.data(), dst.data(), n, 0xFF000000u, srcOr, colour);
      for (int j = 0; j < n; j++)
        ASSERT_EQ(dst[j], want[j]) << "colour " << std::hex << colour << " or " << srcOr << std::dec << " pixel " << j;
    }
}

// Additive blending by source alpha against the per-channel rule: every alpha with sources
// and destinations that saturate and that do not, spans with a tail, with and without the OR
// mask, alpha-0 pixels taking it or (skipped, as an alpha test rejects them) left alone.
TEST(PixelKernels, BlendAddSrcAlphaAVX2AddsTheSourceTimesItsAlpha) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  std::vector<uint32_t> src(256), dst(256), want(256);
  auto dest = [](uint32_t j, uint32_t a) { return (j * 13 & 255) << 24 | j << 16 | (255 - a) << 8 | (j ^ a); };
  for (uint32_t a = 0; a < 256; a++)
    for (uint32_t orMask : {0u, 0xFF000000u})
      for (bool skipZero : {false, true}) {
        for (uint32_t j = 0; j < 256; j++) {
          src[j] = (j < 128 ? a : (a + j) & 255) << 24 | (j * 7 & 255) << 16 | a << 8 | (255 - j);
          dst[j] = dest(j, a);
          uint32_t sa = src[j] >> 24, r = 0;
          for (int sh = 0; sh < 32; sh += 8)
            r |= std::min<uint32_t>(((dst[j] >> sh) & 255) + GfxMul255((src[j] >> sh) & 255, sa), 255) << sh;
          want[j] = skipZero && sa == 0 ? dst[j] : r | orMask;
        }
        int n = 256 - static_cast<int>(a % 11);
        GfxSimd_BlendAddSrcAlphaAVX2(src.data(), dst.data(), n, orMask, skipZero);
        for (int j = 0; j < 256; j++)
          ASSERT_EQ(dst[j], j < n ? want[j] : dest(j, a))
              << "alpha " << a << " or " << orMask << " skip " << skipZero << " pixel " << j;
      }
}

// The weighted sum of taps against scalar float arithmetic in the same order: lengths with
// and without a tail, weights that push channels past 255 and below 0, and a NaN weight.
TEST(PixelKernels, WeightedSumAVX2AddsTheTapsInOrder) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  std::vector<std::vector<uint32_t>> taps(5, std::vector<uint32_t>(40));
  for (int j = 0; j < 5; j++)
    for (int i = 0; i < 40; i++) taps[j][i] = static_cast<uint32_t>((i + 1) * 2654435761u * (j + 3)) ^ (i * 977u);
  const uint32_t* rows[5] = {taps[0].data(), taps[1].data(), taps[2].data(), taps[3].data(), taps[4].data()};
  const float sets[][5] = {{0.3f, 0.1f, 0.2f, 0.15f, 0.25f}, {1.7f, 0.9f, 0.6f, 0.01f, 0.33f},
                           {0.5f, -0.9f, 0.2f, 0.1f, 0.1f}, {0.2f, NAN, 0.2f, 0.2f, 0.2f}};
  for (const auto& weights : sets)
    for (int n : {1, 7, 8, 13, 40}) {
      std::vector<uint32_t> out(40, 0xDEADBEEFu);
      GfxSimd_WeightedSumAVX2(rows, weights, 5, n, out.data());
      for (int i = 0; i < 40; i++) {
        uint32_t want = 0xDEADBEEFu;
        if (i < n) {
          want = 0;
          for (int ch = 0; ch < 4; ch++) {
            float sum = 0;
            for (int j = 0; j < 5; j++) sum = sum + weights[j] * static_cast<float>((rows[j][i] >> (8 * ch)) & 255);
            want |= static_cast<uint32_t>(std::isnan(sum) ? 0.5f : std::min(std::max(sum, 0.0f), 255.0f) + 0.5f)
                    << (8 * ch);
          }
        }
        ASSERT_EQ(out[i], want) << "weights " << weights[0] << " length " << n << " pixel " << i;
      }
    }
}

TEST(PixelKernels, AddSatAVX2SaturatesEachChannel) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  std::vector<uint32_t> a(256), b(256), out(256);
  for (uint32_t x = 0; x < 256; x++)
    for (bool subtract : {false, true}) {
      for (uint32_t y = 0; y < 256; y++) {
        a[y] = x << 24 | y << 16 | (255 - x) << 8 | (x ^ y);
        b[y] = y << 24 | x << 16 | y << 8 | (255 - y);
      }
      int n = 256 - static_cast<int>(x % 9);
      // b from its array on odd x, a its constant a[x] every third x.
      bool aConst = x % 3 == 2;
      GfxSimd_AddSatAVX2(aConst ? nullptr : a.data(), a[x], x & 1 ? b.data() : nullptr, b[x], n, subtract, out.data());
      for (int j = 0; j < n; j++)
        for (int sh = 0; sh < 32; sh += 8) {
          int u = int(((aConst ? a[x] : a[j]) >> sh) & 255), v = int(((x & 1 ? b[j] : b[x]) >> sh) & 255);
          int r = subtract ? std::max(u - v, 0) : std::min(u + v, 255);
          ASSERT_EQ(int((out[j] >> sh) & 255), r) << x << " " << j;
        }
    }
}

uint32_t Mix256(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t r = 0;
  for (int sh = 0; sh < 32; sh += 8)
    r |= ((((a >> sh) & 255) * (256 - f) + ((b >> sh) & 255) * f) >> 8) << sh;
  return r;
}

// A texture of random bytes with padded rows, and the generator that filled it (the walks and
// positions of a test draw on it too).
struct NoiseTexture {
  int32_t w, h, pitch;
  uint64_t seed;
  std::vector<uint8_t> bytes;
  NoiseTexture(int32_t width, int32_t height, int32_t rowBytes, uint64_t start)
      : w(width), h(height), pitch(rowBytes), seed(start), bytes(static_cast<size_t>(rowBytes) * height) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(next());
  }
  uint32_t next() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<uint32_t>(seed);
  }
  uint32_t texel(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, &bytes[static_cast<size_t>(y) * pitch + 4 * x], 4);
    return v;
  }
};

TEST(PixelKernels, BilinearAVX2MatchesPerPixelFilter) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  NoiseTexture noise(37, 23, 160, 0x9E3779B97F4A7C15ull);  // rows padded past the texels
  const int32_t w = noise.w, h = noise.h, pitch = noise.pitch;
  const std::vector<uint8_t>& tex = noise.bytes;
  auto next = [&] { return noise.next(); };
  auto texel = [&](int x, int y) { return noise.texel(x, y); };
  int written = 0, general = 0, clamped = 0;
  std::vector<uint32_t> out(256);
  for (int walk = 0; walk < 4000; walk++) {
    int n = 1 + static_cast<int>(next() % 256);
    // Start anywhere from a little outside to a little past the texture, steps from -2 to +2
    // texels per pixel in 1/65536 texel, mostly small so walks stay inside.
    int32_t x = static_cast<int32_t>(next() % ((w + 8) << 16)) - (4 << 16) + 128;
    int32_t y = static_cast<int32_t>(next() % ((h + 8) << 16)) - (4 << 16) + 128;
    int32_t range = walk % 4 == 0 ? (4 << 16) : (1 << 13);
    int32_t dx = static_cast<int32_t>(next() % range) - range / 2;
    int32_t dy = static_cast<int32_t>(next() % range) - range / 2;
    uint32_t orMask = walk % 3 == 0 ? 0xFF000000u : 0u;
    bool clampU = walk % 5 == 1 || walk % 5 == 3, clampV = walk % 5 == 2 || walk % 5 == 3;
    std::fill(out.begin(), out.end(), 0xDEADBEEFu);
    uint32_t groups =
        GfxSimd_BilinearAVX2(tex.data(), pitch, w, h, x, y, dx, dy, n, clampU, clampV, orMask, out.data());
    auto clampTo = [](int v, int size) { return v < 0 ? 0 : v >= size ? size - 1 : v; };
    for (int g = 0; g * 8 < n; g++) {
      bool inside = true, anyClamped = false;
      for (int i = g * 8; i < g * 8 + 8 && i < n; i++) {
        int32_t x8 = (x + dx * i) >> 8, y8 = (y + dy * i) >> 8;
        int x0 = x8 >> 8, y0 = y8 >> 8;
        bool xIn = x0 >= 0 && x0 + 1 < w, yIn = y0 >= 0 && y0 + 1 < h;
        anyClamped |= (!xIn && clampU) || (!yIn && clampV);
        inside = inside && (xIn || clampU) && (yIn || clampV);
      }
      ASSERT_EQ((groups >> g) & 1, inside ? 0u : 1u) << "walk " << walk << " group " << g;
      if (!inside) {
        general++;
        continue;
      }
      written++;
      clamped += anyClamped;
      for (int i = g * 8; i < g * 8 + 8; i++) {
        if (i >= n) {
          ASSERT_EQ(out[i], 0xDEADBEEFu) << "walk " << walk << ": pixel " << i << " past the span";
          continue;
        }
        int32_t x8 = (x + dx * i) >> 8, y8 = (y + dy * i) >> 8;
        int x0 = x8 >> 8, y0 = y8 >> 8;
        int xa = clampU ? clampTo(x0, w) : x0, xb = clampU ? clampTo(x0 + 1, w) : x0 + 1;
        int ya = clampV ? clampTo(y0, h) : y0, yb = clampV ? clampTo(y0 + 1, h) : y0 + 1;
        uint32_t fx = x8 & 255, fy = y8 & 255;
        uint32_t top = Mix256(texel(xa, ya), texel(xb, ya), fx);
        uint32_t bottom = Mix256(texel(xa, yb), texel(xb, yb), fx);
        ASSERT_EQ(out[i], Mix256(top, bottom, fy) | orMask) << "walk " << walk << " pixel " << i;
      }
    }
  }
  EXPECT_GT(clamped, 500);
  EXPECT_GT(written, 1000);
  EXPECT_GT(general, 1000);
}

// Sampling and blending in one pass against the two kernels it stands for: walks turned every
// way at up to two texels a pixel, every span length to 64 and the longest, opacities from none
// to whole, over targets with and without alpha; pixels either side of the span untouched.
TEST(PixelKernels, BilinearBlendOpaqueAVX2IsTheBlendOfTheBilinearSamples) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  NoiseTexture noise(53, 41, 53 * 4 + 12, 0xD1B54A32D192ED03ull);
  const int32_t w = noise.w, h = noise.h, pitch = noise.pitch;
  auto next = [&] { return noise.next(); };
  const uint32_t alphas[] = {0, 1, 77, 128, 254, 255};
  std::vector<uint32_t> samples(256), want(258), got(258);
  int spans = 0;
  for (int walk = 0; walk < 6000; walk++) {
    int n = walk % 5 == 0 ? 256 : 1 + walk % 64;
    // A direction and a step of up to two texels a pixel, from a start that keeps every texel
    // inside the texture when the walk fits at all.
    int32_t range = walk % 3 == 0 ? (2 << 16) : (1 << 16);
    int32_t dx = static_cast<int32_t>(next() % (2 * range + 1)) - range;
    int32_t dy = static_cast<int32_t>(next() % (2 * range + 1)) - range;
    if (n > 1 && (std::abs(dx) * int64_t(n - 1) > int64_t(w - 3) << 16 || std::abs(dy) * int64_t(n - 1) > int64_t(h - 3) << 16)) {
      dx /= n;
      dy /= n;
    }
    int64_t spanX = int64_t(dx) * (n - 1), spanY = int64_t(dy) * (n - 1);
    int64_t loX = std::max<int64_t>(0, -spanX), hiX = ((w - 2) << 16) - 1 - std::max<int64_t>(0, spanX) - 256;
    int64_t loY = std::max<int64_t>(0, -spanY), hiY = ((h - 2) << 16) - 1 - std::max<int64_t>(0, spanY) - 256;
    if (hiX < loX || hiY < loY) continue;
    int32_t x = static_cast<int32_t>(loX + next() % (hiX - loX + 1)) + 128;
    int32_t y = static_cast<int32_t>(loY + next() % (hiY - loY + 1)) + 128;
    uint32_t alpha = alphas[walk % 6];
    uint32_t orMask = walk % 4 < 2 ? 0xFF000000u : 0u;
    ASSERT_EQ(GfxSimd_BilinearAVX2(noise.bytes.data(), pitch, w, h, x, y, dx, dy, n, false, false, 0xFF000000u,
                                   samples.data()),
              0u)
        << "walk " << walk << " reaches past the texture";
    for (int i = 0; i < 258; i++) want[i] = got[i] = next();
    GfxSimd_BlendScaledAVX2(samples.data(), want.data() + 1, n, orMask, 0xFF000000u, alpha);
    GfxSimd_BilinearBlendOpaqueAVX2(noise.bytes.data(), pitch, x, y, dx, dy, n, alpha, orMask, got.data() + 1);
    for (int i = 0; i < 258; i++)
      ASSERT_EQ(got[i], want[i]) << "walk " << walk << " of " << n << " pixels at opacity " << alpha << ": pixel "
                                 << i - 1;
    spans++;
  }
  EXPECT_GT(spans, 4000);
}

// Walks drawn in batches (a piece's rows, one call) against each walk's samples blended alone:
// batches of up to 40 walks of 0 to 40 pixels (none, under a group, one or two groups, longer)
// at one step and opacity, each into its own row between untouched guard pixels, so nothing of
// one walk (position, length, destination, tail) carries into the next.
TEST(PixelKernels, BilinearBlendOpaqueWalksAVX2DrawsEachWalkAsIfAlone) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  NoiseTexture noise(47, 39, 47 * 4 + 4, 0x94D049BB133111EBull);
  const int32_t w = noise.w, h = noise.h, pitch = noise.pitch;
  const uint32_t alphas[] = {1, 128, 200, 255};
  constexpr int kRow = 44, kMaxWalks = 40;
  std::vector<uint32_t> samples(64), want(kRow * kMaxWalks), got(kRow * kMaxWalks);
  int drawn = 0;
  for (int batch = 0; batch < 400; batch++) {
    const int count = 1 + static_cast<int>(noise.next() % kMaxWalks);
    // Steps of under a texel a pixel in any direction keep a 40-pixel walk inside the texture.
    const int32_t dx = static_cast<int32_t>(noise.next() % (2 * 1500 + 1)) - 1500;
    const int32_t dy = static_cast<int32_t>(noise.next() % (2 * 1500 + 1)) - 1500;
    const uint32_t alpha = alphas[batch % 4];
    const uint32_t orMask = batch % 3 == 0 ? 0xFF000000u : 0u;
    for (size_t i = 0; i < want.size(); i++) want[i] = got[i] = noise.next();
    std::vector<GfxSimdWalk> walks(count);
    for (int k = 0; k < count; k++) {
      const int n = batch % 7 == 0 ? 8 * (1 + k % 5) : static_cast<int>(noise.next() % 41);
      const int64_t spanX = int64_t(dx) * std::max(n - 1, 0), spanY = int64_t(dy) * std::max(n - 1, 0);
      const int64_t loX = std::max<int64_t>(0, -spanX), hiX = ((w - 2) << 16) - 1 - std::max<int64_t>(0, spanX) - 256;
      const int64_t loY = std::max<int64_t>(0, -spanY), hiY = ((h - 2) << 16) - 1 - std::max<int64_t>(0, spanY) - 256;
      ASSERT_LE(loX, hiX);
      ASSERT_LE(loY, hiY);
      const int32_t x = static_cast<int32_t>(loX + noise.next() % (hiX - loX + 1)) + 128;
      const int32_t y = static_cast<int32_t>(loY + noise.next() % (hiY - loY + 1)) + 128;
      const int at = k * kRow + 2 + static_cast<int>(noise.next() % 2);
      walks[k] = GfxSimdWalk{x, y, n, got.data() + at};
      if (n == 0 || alpha == 0) continue;
      ASSERT_EQ(GfxSimd_BilinearAVX2(noise.bytes.data(), pitch, w, h, x, y, dx, dy, n, false, false, 0xFF000000u,
                                     samples.data()),
                0u);
      GfxSimd_BlendScaledAVX2(samples.data(), want.data() + at, n, orMask, 0xFF000000u, alpha);
      drawn += n;
    }
    GfxSimd_BilinearBlendOpaqueWalksAVX2(noise.bytes.data(), pitch, dx, dy, alpha, orMask, walks.data(), count);
    for (size_t i = 0; i < got.size(); i++)
      ASSERT_EQ(got[i], want[i]) << "batch " << batch << " of " << count << " walks at opacity " << alpha
                                 << ": walk " << i / kRow << " pixel " << static_cast<int>(i % kRow);
  }
  EXPECT_GT(drawn, 50000);
}

// The horizontal mixes along one row against the per-pixel mix: walks forwards and backwards,
// of at most a texel a pixel (pairs picked from a few texels) and longer, ending at the row's
// last pair, clamped and not; pixels past the span untouched.
TEST(PixelKernels, BilinearRowAVX2MatchesPerPixelMix) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  NoiseTexture noise(61, 1, 61 * 4, 0x2545F4914F6CDD1Dull);
  const int32_t w = noise.w;
  auto next = [&] { return noise.next(); };
  std::vector<uint32_t> out(256);
  int written = 0;
  for (int walk = 0; walk < 6000; walk++) {
    int n = 1 + static_cast<int>(next() % 256);
    int32_t range = walk % 3 == 0 ? (3 << 16) : (1 << 16);
    int32_t dx = walk % 7 == 0 ? 65536 : static_cast<int32_t>(next() % (range + 1)) - (walk % 2 ? 0 : range / 2);
    int32_t x = static_cast<int32_t>(next() % ((w + 4) << 16)) - (2 << 16) + 128;
    if (walk % 11 == 0) x = ((w - 9) << 16) + 128 - dx * 7;  // the last group reaches the end of the row
    bool clampU = walk % 4 == 1;
    std::fill(out.begin(), out.end(), 0xDEADBEEFu);
    uint32_t groups = GfxSimd_BilinearRowAVX2(noise.bytes.data(), w, x, dx, n, clampU, out.data());
    auto clampTo = [](int v, int size) { return v < 0 ? 0 : v >= size ? size - 1 : v; };
    for (int g = 0; g * 8 < n; g++) {
      bool inside = true;
      for (int i = g * 8; i < g * 8 + 8 && i < n; i++) {
        int x0 = ((x + dx * i) >> 8) >> 8;
        inside = inside && (clampU || (x0 >= 0 && x0 + 1 < w));
      }
      ASSERT_EQ((groups >> g) & 1, inside ? 0u : 1u) << "walk " << walk << " group " << g;
      if (!inside) continue;
      for (int i = g * 8; i < g * 8 + 8; i++) {
        if (i >= n) {
          ASSERT_EQ(out[i], 0xDEADBEEFu) << "walk " << walk << ": pixel " << i << " past the span";
          continue;
        }
        int32_t x8 = (x + dx * i) >> 8;
        int x0 = x8 >> 8;
        int xa = clampU ? clampTo(x0, w) : x0, xb = clampU ? clampTo(x0 + 1, w) : x0 + 1;
        ASSERT_EQ(out[i], Mix256(noise.texel(xa, 0), noise.texel(xb, 0), static_cast<uint32_t>(x8 & 255)))
            << "walk " << walk << " pixel " << i;
        written++;
      }
    }
  }
  EXPECT_GT(written, 100000);
}

// Bilinear samples at one position a pixel: groups with every pixel's four texels inside are
// written as the per-pixel filter gives them, the others left to the general path, untouched.
TEST(PixelKernels, BilinearPointsAVX2MatchesPerPixelFilter) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  NoiseTexture noise(29, 17, 128, 0x2545F4914F6CDD1Dull);
  const int32_t w = noise.w, h = noise.h, pitch = noise.pitch;
  auto next = [&] { return noise.next(); };
  auto texel = [&](int x, int y) { return noise.texel(x, y); };
  int written = 0, general = 0;
  std::vector<int32_t> xs(256), ys(256);
  std::vector<uint32_t> out(256);
  for (int round = 0; round < 2000; round++) {
    int n = 1 + static_cast<int>(next() % 256);
    // Mostly inside; a round in four strays up to two texels past every edge.
    int spread = round % 4 == 0 ? 4 : 1;
    for (int i = 0; i < n; i++) {
      xs[i] = static_cast<int32_t>(next() % ((w - 1 + spread) << 8)) - (spread - 1) * 256;
      ys[i] = static_cast<int32_t>(next() % ((h - 1 + spread) << 8)) - (spread - 1) * 256;
      if (round % 5 == 0) xs[i] &= ~255;  // on texel columns
    }
    uint32_t orMask = round % 3 == 0 ? 0xFF000000u : 0u;
    std::fill(out.begin(), out.end(), 0xDEADBEEFu);
    uint32_t groups = GfxSimd_BilinearPointsAVX2(noise.bytes.data(), pitch, w, h, xs.data(), ys.data(), n, orMask, out.data());
    for (int g = 0; g * 8 < n; g++) {
      bool inside = true;
      for (int i = g * 8; i < g * 8 + 8 && i < n; i++) {
        int x0 = xs[i] >> 8, y0 = ys[i] >> 8;
        inside = inside && x0 >= 0 && x0 + 1 < w && y0 >= 0 && y0 + 1 < h;
      }
      ASSERT_EQ((groups >> g) & 1, inside ? 0u : 1u) << "round " << round << " group " << g;
      (inside ? written : general)++;
      for (int i = g * 8; i < g * 8 + 8; i++) {
        if (i >= n || !inside) {
          ASSERT_EQ(out[i], 0xDEADBEEFu) << "round " << round << ": pixel " << i << " not to be written";
          continue;
        }
        int x0 = xs[i] >> 8, y0 = ys[i] >> 8;
        uint32_t fx = xs[i] & 255, fy = ys[i] & 255;
        uint32_t top = Mix256(texel(x0, y0), texel(x0 + 1, y0), fx);
        uint32_t bottom = Mix256(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), fx);
        ASSERT_EQ(out[i], Mix256(top, bottom, fy) | orMask) << "round " << round << " pixel " << i;
      }
    }
  }
  EXPECT_GT(written, 1000);
  EXPECT_GT(general, 500);
}

// Per-pixel coordinates and texel positions of perspective spans against the scalar double
// arithmetic they stand for: ordinary spans, q crossing 0, and coordinates that overflow, are
// not finite or lie far outside (clamped), over lengths with and without a tail.
TEST(PixelKernels, PerspectiveCoordinatesAndPositionsMatchScalar) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  struct Case {
    double q0, dq, u0, du, v0, dv;
  };
  const Case cases[] = {{0.0031, 1.7e-6, 0.4, 0.0013, 0.21, -0.0007},
                        {-0.02, 0.004, 1.0, -0.3, 2.0, 0.01},  // q passes through 0 at pixel 5
                        {1e-300, 0, 1e10, 3e9, -1e10, 0},      // positions far past the clamp
                        {NAN, 0, 0.5, 0, 0.5, 0},
                        {2.0, 0, INFINITY, 0, -INFINITY, 1}};
  for (const Case& c : cases)
    for (int n : {3, 4, 29}) {
      float u[32], v[32];
      GfxSimd_PerspectiveCoordsAVX2(c.q0, c.dq, c.u0, c.du, c.v0, c.dv, n, u, v);
      int32_t x8[32], y8[32];
      GfxSimd_TexelPositionsAVX2(u, v, n, 256.0, 64.0, x8, y8);
      for (int i = 0; i < n; i++) {
        double q = c.q0 + c.dq * i;
        double w = q != 0.0 ? 1.0 / q : 0.0;
        float wantU = static_cast<float>((c.u0 + c.du * i) * w), wantV = static_cast<float>((c.v0 + c.dv * i) * w);
        EXPECT_EQ(std::memcmp(&u[i], &wantU, 4), 0) << "case q0 " << c.q0 << " pixel " << i << ": " << u[i] << " vs " << wantU;
        EXPECT_EQ(std::memcmp(&v[i], &wantV, 4), 0) << "case q0 " << c.q0 << " pixel " << i << ": " << v[i] << " vs " << wantV;
        auto position = [](float coord, double size) {
          double t = (static_cast<double>(coord) * size - 0.5) * 256.0;
          if (!std::isfinite(t)) t = 0;
          return static_cast<int32_t>(std::clamp(std::nearbyint(t), -1e9, 1e9));
        };
        EXPECT_EQ(x8[i], position(u[i], 256.0)) << "case q0 " << c.q0 << " pixel " << i;
        EXPECT_EQ(y8[i], position(v[i], 64.0)) << "case q0 " << c.q0 << " pixel " << i;
      }
    }
}

// The single-channel bilinear fetch of L8 textures against the four-channel one over the same
// levels as grey A8R8G8B8 texels: equal for walks inside, across the edges (clamped and
// wrapped) and on texel centres.
TEST(PixelKernels, L8BilinearMatchesFourChannels) {
  const int w = 13, h = 7;
  GfxSurfaceData grey, wide;
  grey.width = wide.width = w;
  grey.height = wide.height = h;
  grey.format = D3DFMT_L8;
  wide.format = D3DFMT_A8R8G8B8;
  grey.pitch = 16;
  wide.pitch = 64;
  grey.bytes.assign(size_t(grey.pitch) * h, 0);
  wide.bytes.assign(size_t(wide.pitch) * h, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t v = static_cast<uint8_t>((x * 37 + y * 91 + x * y * 13) & 255);
      grey.row(y)[x] = v;
      uint32_t c = 0xFF000000u | v * 0x010101u;
      std::memcpy(wide.row(y) + 4 * x, &c, 4);
    }
  for (uint32_t address : {uint32_t(D3DTADDRESS_CLAMP), uint32_t(D3DTADDRESS_WRAP)}) {
    GfxSampler a, b;
    a.surf = &grey;
    b.surf = &wide;
    a.addressU = a.addressV = b.addressU = b.addressV = address;
    a.linearMag = a.linearMin = b.linearMag = b.linearMin = true;
    for (int walk = 0; walk < 200; walk++) {
      GfxSpanCoords c;
      c.u0 = -0.3 + walk * 0.0071;
      c.v0 = -0.2 + walk * 0.0063;
      c.du = walk % 3 == 0 ? 1.0 / w : 0.37 / w;  // texel steps, and fractions of one
      c.dv = walk % 5 == 0 ? 0 : 0.21 / h;
      c.footU = std::abs(c.du);
      c.footV = std::abs(c.dv);
      uint32_t got[40], want[40];
      GfxPixel_Sample(a, c, 40, got);
      GfxPixel_Sample(b, c, 40, want);
      for (int i = 0; i < 40; i++) ASSERT_EQ(got[i], want[i]) << "walk " << walk << " pixel " << i;
    }
  }
}

// A scaled draw's rows sampled from kept row mixes give the pixels each row gets sampled on its
// own: walks down the rows of a texture with 20 spans to a row (more than are kept, so mixes are
// dropped and made again), starting inside, left of and past the texture, under every pair of
// clamped and wrapped addressing, from opaque-less texels too.
TEST(PixelKernels, KeptRowMixesSampleAsEachRowAlone) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  const int w = 53, h = 29;
  GfxSurfaceData tex;
  tex.width = w;
  tex.height = h;
  tex.pitch = 4 * w + 12;
  tex.bytes.resize(size_t(tex.pitch) * h);
  uint32_t seed = 12345;
  for (uint8_t& b : tex.bytes) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
  int kept = 0;
  for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8})
    for (uint32_t u : {uint32_t(D3DTADDRESS_CLAMP), uint32_t(D3DTADDRESS_WRAP)})
      for (uint32_t v : {uint32_t(D3DTADDRESS_CLAMP), uint32_t(D3DTADDRESS_WRAP)}) {
        tex.format = format;
        GfxSampler sampler;
        sampler.surf = &tex;
        sampler.addressU = u;
        sampler.addressV = v;
        sampler.linearMag = sampler.linearMin = true;
        GfxRowMixes* mixes = GfxPixel_beginRowMixes();
        const double rowStep = 0.83 / h;  // screen rows a little under a texel apart
        for (int row = 0; row < 45; row++)
          for (int walk = 0; walk < 20; walk++) {
            GfxSpanCoords c;
            c.u0 = -0.15 + walk * 0.061;
            c.v0 = -0.1 + row * rowStep;
            c.du = (0.2 + 0.05 * (walk % 7)) / w;
            c.dv = 0;
            c.footU = c.du;
            c.footV = rowStep;
            int n = 64 + (walk * 37) % 193;
            uint32_t alone[GFX_SPAN_MAX], fromKept[GFX_SPAN_MAX];
            GfxPixel_Sample(sampler, c, n, alone);
            c.rowMixes = mixes;
            GfxPixel_Sample(sampler, c, n, fromKept);
            for (int i = 0; i < n; i++)
              ASSERT_EQ(fromKept[i], alone[i]) << "row " << row << " walk " << walk << " pixel " << i;
          }
        for (const GfxRowMixes::Key& key : mixes->key) kept += key.row != nullptr && !key.general;
      }
  EXPECT_GT(kept, 40);  // the kept mixes were used, not only the general path
}

// The LERP kernel: per channel round((a w + b (255 - w)) / 255) with each channel of w its own
// weight, every operand from an array or a constant, spans with a tail.
TEST(PixelKernels, LerpAVX2MixesEachChannelByItsWeight) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  std::vector<uint32_t> a(256), b(256), w(256), out(256);
  for (uint32_t k = 0; k < 256; k++) {
    for (uint32_t j = 0; j < 256; j++) {
      a[j] = j << 24 | k << 16 | (255 - j) << 8 | (j ^ k);
      b[j] = k << 24 | (j * 7 & 255) << 16 | j << 8 | (255 - k);
      w[j] = (j + k) % 256 << 24 | j << 16 | k << 8 | (j * 13 & 255);
    }
    const uint32_t* arrays[3] = {a.data(), b.data(), w.data()};
    int n = 256 - static_cast<int>(k % 11);
    for (int constants = 0; constants < 8; constants++) {
      // Bit i: operand i is its array's entry k on every pixel.
      auto arg = [&](int i) { return constants >> i & 1 ? nullptr : arrays[i]; };
      GfxSimd_LerpAVX2(arg(0), a[k], arg(1), b[k], arg(2), w[k], n, out.data());
      for (int j = 0; j < n; j++) {
        uint32_t x = arg(0) ? a[j] : a[k], y = arg(1) ? b[j] : b[k], v = arg(2) ? w[j] : w[k];
        for (int sh = 0; sh < 32; sh += 8) {
          uint32_t wc = (v >> sh) & 255;
          uint32_t t = ((x >> sh) & 255) * wc + ((y >> sh) & 255) * (255 - wc) + 128;
          uint32_t want = (t + (t >> 8)) >> 8;
          ASSERT_EQ((out[j] >> sh) & 255, want) << k << " " << constants << " " << j << " " << sh;
        }
      }
    }
  }
}

// The rule transitions' two blends and the stages' alpha merge against their per-channel
// definitions, every byte pair, spans with a tail, with and without the OR mask.
TEST(PixelKernels, DarkenAddIntoAndMergeAlphaAVX2MatchPerChannel) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  std::vector<uint32_t> src(256), dst(256), out(256);
  for (uint32_t k = 0; k < 256; k++) {
    auto dest = [k](uint32_t j) { return (j * 11 & 255) << 24 | k << 16 | j << 8 | (255 - k); };
    for (uint32_t j = 0; j < 256; j++) src[j] = j << 24 | (255 - j) << 16 | k << 8 | (j ^ k);
    int n = 256 - static_cast<int>(k % 13);
    uint32_t orMask = k & 1 ? 0xFF000000u : 0u;
    for (uint32_t j = 0; j < 256; j++) dst[j] = dest(j);
    GfxSimd_DarkenAVX2(src.data(), dst.data(), n, orMask);
    for (int j = 0; j < 256; j++) {
      uint32_t want = 0;
      for (int sh = 0; sh < 32; sh += 8) want |= GfxMul255((dest(j) >> sh) & 255, 255 - ((src[j] >> sh) & 255)) << sh;
      ASSERT_EQ(dst[j], j < n ? want | orMask : dest(j)) << k << " " << j;
    }
    for (uint32_t j = 0; j < 256; j++) dst[j] = dest(j);
    GfxSimd_AddIntoAVX2(src.data(), dst.data(), n, orMask);
    for (int j = 0; j < 256; j++) {
      uint32_t want = 0;
      for (int sh = 0; sh < 32; sh += 8) want |= std::min(255u, ((dest(j) >> sh) & 255) + ((src[j] >> sh) & 255)) << sh;
      ASSERT_EQ(dst[j], j < n ? want | orMask : dest(j)) << k << " " << j;
    }
    for (uint32_t j = 0; j < 256; j++) dst[j] = dest(j);
    GfxSimd_MergeAlphaAVX2(src.data(), dst.data(), 0, n, out.data());
    for (int j = 0; j < n; j++) ASSERT_EQ(out[j], (src[j] & 0xFFFFFF) | (dest(j) & 0xFF000000u)) << k << " " << j;
    GfxSimd_MergeAlphaAVX2(src.data(), nullptr, dest(k), n, out.data());
    for (int j = 0; j < n; j++) ASSERT_EQ(out[j], (src[j] & 0xFFFFFF) | (dest(k) & 0xFF000000u)) << k << " " << j;
  }
}

// The OR of a span's pixels with one value, spans of every length to 40 (groups of 16 and 8 and
// a tail), into another array (whose pixels past the span stay) and in place.
TEST(PixelKernels, OrPixelsAVX2OrsEveryPixelOfTheSpan) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  std::vector<uint32_t> in(48), out(48), same(48);
  for (uint32_t j = 0; j < 48; j++) in[j] = j * 0x01030507u ^ 0x5A00A5u;
  for (int n = 0; n <= 40; n++)
    for (uint32_t bits : {0xFF000000u, 0x00F00F01u}) {
      std::fill(out.begin(), out.end(), 7u);
      same = in;
      GfxSimd_OrPixelsAVX2(in.data(), out.data(), n, bits);
      GfxSimd_OrPixelsAVX2(same.data(), same.data(), n, bits);
      for (int j = 0; j < 48; j++) {
        ASSERT_EQ(out[j], j < n ? in[j] | bits : 7u) << n << " " << j;
        ASSERT_EQ(same[j], j < n ? in[j] | bits : in[j]) << n << " " << j;
      }
    }
}

// The alpha test's range against each source's own comparison: spans of every length from 1 to
// 72 and of 256 (a word of passes and a tail), ranges inside and outside, alphas that all pass,
// none, or all but one.
TEST(PixelKernels, AlphaRangeAVX2PassesTheAlphasInItsRange) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  struct Range {
    int32_t lo, hi;
  };
  const Range ranges[] = {{1, 255}, {0, 255}, {1, 0}, {77, 77}, {0, 76}, {200, 255}};
  std::vector<uint32_t> src(256);
  std::vector<int> lengths;
  for (int n = 1; n <= 72; n++) lengths.push_back(n);
  lengths.push_back(256);
  for (int n : lengths)
    for (const Range& r : ranges)
      for (bool outside : {false, true})
        for (int fill = 0; fill < 4; fill++) {
          // Mixed alphas; all 255; all 0; all 255 with one 0 somewhere along the span.
          for (int i = 0; i < 256; i++) {
            uint32_t a = fill == 0 ? static_cast<uint32_t>(i * 37 + n) & 255 : fill == 2 ? 0u : 255u;
            if (fill == 3 && i == n * 5 / 7) a = 0;
            src[static_cast<size_t>(i)] = a << 24 | static_cast<uint32_t>(i * 97 & 0xFFFFFF);
          }
          uint32_t passes[8] = {};
          bool all = false, any = GfxSimd_AlphaRangeAVX2(src.data(), n, r.lo, r.hi, outside, passes, &all);
          bool wantAny = false, wantAll = true;
          for (int i = 0; i < n; i++) {
            int32_t a = static_cast<int32_t>(src[static_cast<size_t>(i)] >> 24);
            bool pass = (a >= r.lo && a <= r.hi) != outside;
            wantAny |= pass;
            wantAll &= pass;
            ASSERT_EQ((passes[i / 32] >> (i % 32) & 1) != 0, pass) << n << " " << r.lo << ".." << r.hi << " " << i;
          }
          ASSERT_EQ(any, wantAny) << n << " " << r.lo << ".." << r.hi << " fill " << fill;
          if (wantAny) { ASSERT_EQ(all, wantAll) << n << " " << r.lo << ".." << r.hi << " fill " << fill; }
        }
}

// The row mixes against the device's bilinear mix of two texels (per channel
// (a (256 - f) + b f) >> 8, truncating): every weight (half way included, where the kernels
// average), spans with a tail.
TEST(PixelKernels, RowMixesMatchTheBilinearMix) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  auto mix = [](uint32_t a, uint32_t b, uint32_t f) {
    uint32_t r = 0;
    for (int sh = 0; sh < 32; sh += 8) r |= ((((a >> sh) & 255) * (256 - f) + ((b >> sh) & 255) * f) >> 8) << sh;
    return r;
  };
  std::vector<uint32_t> top(258), bottom(258), out(256);
  for (uint32_t j = 0; j < 258; j++) {
    top[j] = j * 0x9E3779B1u;
    bottom[j] = (j + 77) * 0x85EBCA77u;
  }
  for (uint32_t fx = 0; fx < 256; fx++) {
    int n = 256 - static_cast<int>(fx % 9);
    for (uint32_t fy : {0u, 128u, fx}) {
      GfxSimd_MixRowAVX2(top.data(), bottom.data(), fx, fy, n, out.data());
      for (int j = 0; j < n; j++) {
        uint32_t t = mix(top[j], top[j + 1], fx);
        if (fy) t = mix(t, mix(bottom[j], bottom[j + 1], fx), fy);
        ASSERT_EQ(out[j], t) << fx << " " << fy << " " << j;
      }
    }
    uint32_t fy = fx == 255 ? 256 : fx;
    for (uint32_t orMask : {0u, 0xFF000000u}) {
      GfxSimd_MixRowsAVX2(top.data(), bottom.data(), fy, n, orMask, out.data());
      for (int j = 0; j < n; j++) ASSERT_EQ(out[j], mix(top[j], bottom[j], fy) | orMask) << fy << " " << j;
    }
  }
}

}  // namespace
