// The wide pixel kernels against the plain per-pixel arithmetic they replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/gfx_pixel.h"
#include "platform/gfx/gfx_simd.h"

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

// Every byte pair, through both forms of the second operand and lengths with a tail.
TEST(PixelKernels, ModulateAVX2MatchesMul255) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  std::vector<uint32_t> a(256), b(256), out(256);
  for (uint32_t x = 0; x < 256; x++) {
    for (uint32_t y = 0; y < 256; y++) {
      a[y] = x << 24 | y << 16 | (255 - x) << 8 | (x ^ y);
      b[y] = y << 24 | x << 16 | y << 8 | 255 - y;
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
      GfxSimd_AddSatAVX2(a.data(), x & 1 ? b.data() : nullptr, b[x], n, subtract, out.data());
      for (int j = 0; j < n; j++)
        for (int sh = 0; sh < 32; sh += 8) {
          int u = int((a[j] >> sh) & 255), v = int(((x & 1 ? b[j] : b[x]) >> sh) & 255);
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

TEST(PixelKernels, BilinearAVX2MatchesPerPixelFilter) {
  if (!GfxSimd_HasAVX2()) GTEST_SKIP() << "no AVX2";
  const int32_t w = 37, h = 23, pitch = 160;  // rows padded past the texels
  std::vector<uint8_t> tex(static_cast<size_t>(pitch) * h);
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<uint32_t>(seed);
  };
  for (uint8_t& b : tex) b = static_cast<uint8_t>(next());
  auto texel = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, &tex[static_cast<size_t>(y) * pitch + 4 * x], 4);
    return v;
  };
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

}  // namespace
