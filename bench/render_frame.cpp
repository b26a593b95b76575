// A 1280 x 720 frame on the software 3D device, piece by piece: (a) a full-screen unscaled
// opaque copy, (b) a full-screen unscaled alpha-blended sprite, (c) the same sprite scaled 1.3x
// and rotated 5 degrees with bilinear filtering, (d) 200 small text-sized quads; each beside
// memcpy of the frame and pixman compositing the same images (OVER, bilinear transform).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/direct3d.h"
#include "render/draw.h"

namespace {

constexpr int W = 1280, H = 720;

// Straight alpha, not premultiplied. The translucent form varies alpha from pixel to pixel: (10,
// 20) gives (30 + 100) % 256 = 130, so 0x820A141E.
uint32_t SpritePixel(int x, int y, bool opaque) {
  uint32_t a = opaque ? 255 : static_cast<uint32_t>((x * 3 + y * 5) % 256);
  return a << 24 | static_cast<uint32_t>(x & 255) << 16 | static_cast<uint32_t>(y & 255) << 8 |
         static_cast<uint32_t>((x ^ y) & 255);
}

// The scene begun in the constructor is left open, and the device benchmarks draw into it. View
// and projection are set once here; the world transform is left to each benchmark.
struct Device {
  IDirect3DTexture9* opaque = nullptr;
  IDirect3DTexture9* sprite = nullptr;
  IDirect3DTexture9* glyph = nullptr;
  Device() {
    Direct3DSettings s;
    s.backBufferWidth = W;
    s.backBufferHeight = H;
    Direct3D_setSettings(s);
    Direct3D_init(nullptr);
    opaque = make(W, H, true);
    sprite = make(W, H, false);
    glyph = make(24, 24, false);
    Direct3D_beginScene();
    D3DXMATRIX flip, look, view, proj;
    // The flip turns y-down pixel positions into y-up ones, so the frame's centre (640, 360) lands
    // on (640, -360), where the camera looks. The orthographic volume is W x H, one unit per
    // pixel, and the quads at z = 0 lie 300 from the eye, between the planes at 1 and 1000.
    D3DXVECTOR3 eye = {W / 2.0f, -H / 2.0f, -300}, at = {W / 2.0f, -H / 2.0f, 0}, up = {0, 1, 0};
    D3DXMatrixScaling(&flip, 1, -1, 1);
    D3DXMatrixLookAtLH(&look, &eye, &at, &up);
    D3DXMatrixMultiply(&view, &flip, &look);
    D3DXMatrixOrthoLH(&proj, W, H, 1, 1000);
    Render_setTransform(D3DTS_VIEW, &view);
    Render_setTransform(D3DTS_PROJECTION, &proj);
  }
  // Rows are stepped by the locked Pitch, which may be more than w * 4.
  static IDirect3DTexture9* make(int w, int h, bool op) {
    IDirect3DTexture9* t = nullptr;
    Direct3D_device()->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = SpritePixel(x, y, op);
    t->UnlockRect(0);
    return t;
  }
};

// Built at the first call, which the benchmarks make ahead of their timed loop, so the set-up is
// not measured.
Device& dev() {
  static Device d;
  return d;
}

// Row vectors, so the leftmost matrix applies first: centre to the origin, rotate, scale, move
// back. The centre (640, 360) stays in place.
void SetWorldScaledRotated() {
  D3DXMATRIX t1, r, s, t2, world;
  D3DXMatrixTranslation(&t1, -W / 2.0f, -H / 2.0f, 0);
  D3DXMatrixRotationZ(&r, 5.0f * 3.14159265f / 180);
  D3DXMatrixScaling(&s, 1.3f, 1.3f, 1);
  D3DXMatrixTranslation(&t2, W / 2.0f, H / 2.0f, 0);
  D3DXMatrixMultiply(&world, &t1, &r);
  D3DXMatrixMultiply(&world, &world, &s);
  D3DXMatrixMultiply(&world, &world, &t2);
  Render_setTransform(D3DTS_WORLD, &world);
}

void SetWorldIdentity() {
  D3DXMATRIX id;
  D3DXMatrixIdentity(&id);
  Render_setTransform(D3DTS_WORLD, &id);
}

void BM_Memcpy(benchmark::State& st) {
  std::vector<uint32_t> a(W * H, 1), b(W * H);
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
  }
}

void BM_Device_A_OpaqueCopy(benchmark::State& st) {
  Device& d = dev();
  SetWorldIdentity();
  RectF r = {0, 0, W, H};
  for (auto _ : st) Render_drawQuad(&r, &r, d.opaque, 0xFFFFFFFF, 0);
}

void BM_Device_B_AlphaSprite(benchmark::State& st) {
  Device& d = dev();
  SetWorldIdentity();
  RectF r = {0, 0, W, H};
  for (auto _ : st) Render_drawQuad(&r, &r, d.sprite, 0xFFFFFFFF, 0);
}

void BM_Device_C_ScaledRotated(benchmark::State& st) {
  Device& d = dev();
  SetWorldScaledRotated();
  RectF r = {0, 0, W, H};
  for (auto _ : st) Render_drawQuad(&r, &r, d.sprite, 0xFFFFFFFF, 0);
  // The world transform outlives this benchmark on the shared device, so it is put back.
  SetWorldIdentity();
}

void BM_Device_D_200Glyphs(benchmark::State& st) {
  Device& d = dev();
  SetWorldIdentity();
  RectF src = {0, 0, 24, 24};
  for (auto _ : st)
    for (int i = 0; i < 200; i++) {
      // 40 columns by 5 rows. The steps of 28 and 30 exceed the 24-pixel quads, so none overlap;
      // the last, i = 199, starts at (1132, 220), well inside the frame.
      float x = 40.0f + (i % 40) * 28, y = 100.0f + (i / 40) * 30;
      RectF dst = {x, y, x + 24, y + 24};
      Render_drawQuad(&dst, &src, d.glyph, 0xFFFFFFFF, 0);
    }
}

// The device's pictures again, premultiplied because pixman's OVER expects that. The images use
// the vectors' memory directly, so the vectors must not be resized while the images are in use.
struct Pixman {
  std::vector<uint32_t> dstBits, opaqueBits, spriteBits, glyphBits;
  pixman_image_t *dst, *opaque, *sprite, *glyph;
  Pixman() : dstBits(W * H, 0xFF202020), opaqueBits(W * H), spriteBits(W * H), glyphBits(24 * 24) {
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        opaqueBits[y * W + x] = SpritePixel(x, y, true);
        spriteBits[y * W + x] = premultiply(SpritePixel(x, y, false));
      }
    for (int y = 0; y < 24; y++)
      for (int x = 0; x < 24; x++) glyphBits[y * 24 + x] = premultiply(SpritePixel(x, y, false));
    dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, dstBits.data(), W * 4);
    opaque = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, opaqueBits.data(), W * 4);
    sprite = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, spriteBits.data(), W * 4);
    glyph = pixman_image_create_bits(PIXMAN_a8r8g8b8, 24, 24, glyphBits.data(), 24 * 4);
  }
  // Rounds down: 0x80FF4000 becomes 0x80802000, as 255 * 128 / 255 = 128 and 64 * 128 / 255 = 32.
  static uint32_t premultiply(uint32_t c) {
    uint32_t a = c >> 24;
    auto m = [&](int sh) { return (((c >> sh) & 255) * a / 255) << sh; };
    return a << 24 | m(16) | m(8) | m(0);
  }
};

Pixman& pix() {
  static Pixman p;
  return p;
}

// With alpha 255 throughout, OVER leaves just the source, the same result as a copy.
void BM_Pixman_A_OpaqueOver(benchmark::State& st) {
  Pixman& p = pix();
  for (auto _ : st)
    pixman_image_composite32(PIXMAN_OP_OVER, p.opaque, nullptr, p.dst, 0, 0, 0, 0, 0, 0, W, H);
}

void BM_Pixman_B_AlphaOver(benchmark::State& st) {
  Pixman& p = pix();
  for (auto _ : st)
    pixman_image_composite32(PIXMAN_OP_OVER, p.sprite, nullptr, p.dst, 0, 0, 0, 0, 0, 0, W, H);
}

void BM_Pixman_C_ScaledRotatedBilinear(benchmark::State& st) {
  Pixman& p = pix();
  // Destination -> source: the inverse of scale 1.3 and rotation 5 degrees about the centre.
  double a = -5.0 * 3.14159265358979 / 180, s = 1 / 1.3;
  double c = std::cos(a) * s, n = std::sin(a) * s;
  double cx = W / 2.0, cy = H / 2.0;
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = pixman_double_to_fixed(c);
  t.matrix[0][1] = pixman_double_to_fixed(-n);
  // The offsets keep the centre fixed: c * cx - n * cy plus this term is cx. Here c is about 0.766
  // and n about -0.067, so destination (0, 0) reads the source near (125.4, 127.0). The other
  // corners also fall inside the source, so the whole frame gets blended.
  t.matrix[0][2] = pixman_double_to_fixed(cx - c * cx + n * cy);
  t.matrix[1][0] = pixman_double_to_fixed(n);
  t.matrix[1][1] = pixman_double_to_fixed(c);
  t.matrix[1][2] = pixman_double_to_fixed(cy - n * cx - c * cy);
  pixman_image_set_transform(p.sprite, &t);
  pixman_image_set_filter(p.sprite, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : st)
    pixman_image_composite32(PIXMAN_OP_OVER, p.sprite, nullptr, p.dst, 0, 0, 0, 0, 0, 0, W, H);
  // The sprite is shared through pix(), so the transform and filter are undone; otherwise a later
  // run of the unscaled benchmark would measure this one's work.
  pixman_image_set_transform(p.sprite, nullptr);
  pixman_image_set_filter(p.sprite, PIXMAN_FILTER_NEAREST, nullptr, 0);
}

// The same positions as the device's quads, so both sides touch the same pixels.
void BM_Pixman_D_200Glyphs(benchmark::State& st) {
  Pixman& p = pix();
  for (auto _ : st)
    for (int i = 0; i < 200; i++)
      pixman_image_composite32(PIXMAN_OP_OVER, p.glyph, nullptr, p.dst, 0, 0, 0, 0,
                               40 + (i % 40) * 28, 100 + (i / 40) * 30, 24, 24);
}

// Benchmarks run in the order registered, which puts each device case just before its pixman
// counterpart in the results.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Device_A_OpaqueCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_A_OpaqueOver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Device_B_AlphaSprite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_B_AlphaOver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Device_C_ScaledRotated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_C_ScaledRotatedBilinear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Device_D_200Glyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_D_200Glyphs)->Unit(benchmark::kMicrosecond);

}  // namespace
