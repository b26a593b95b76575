// The blur post-process and the YUV shader on the headless device: kernels and target sizes,
// loading from the game folder, a two-pass blur against a reference computed here, YUV frames
// drawn to the back buffer, the frame list, and the device-reset sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/game_folder.h"
#include "render/direct3d.h"
#include "render/post_blur.h"
#include "render/render_fixture.h"
#include "render/yuv_shader.h"

namespace {

class ShaderTest : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    writeFile("data/shader/blurcolor.fx", "// the engine's blur\n");
    writeFile("data/shader/yuv.fx", "// the engine's YUV conversion\n");
    Device(128, 72);
  }
  void TearDown() override {
    PostBlur_resetForTests();
    YUVShader_resetForTests();
    Direct3D_release();
    GameFolderTest::TearDown();
  }
  void Device(int w, int h) {
    Direct3D_release();
    Direct3DSettings s;
    s.backBufferWidth = w;
    s.backBufferHeight = h;
    Direct3D_setSettings(s);
    ASSERT_TRUE(Direct3D_init(nullptr));
    ASSERT_TRUE(Direct3D_beginScene());
  }
  // The pixels of a texture's first level, rows top-down.
  static std::vector<uint32_t> Texels(IDirect3DTexture9* t, uint32_t* w, uint32_t* h) {
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    *w = d.Width;
    *h = d.Height;
    std::vector<uint32_t> px(size_t(d.Width) * d.Height);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (uint32_t y = 0; y < d.Height; y++)
      std::memcpy(&px[size_t(y) * d.Width], static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch,
                  d.Width * 4u);
    t->UnlockRect(0);
    return px;
  }
  static uint32_t BackBufferPixel(int x, int y) {
    IDirect3DSurface9* bb = Render_getBackBuffer();
    uint32_t v;
    std::memcpy(&v, bb->data().row(y) + 4 * x, 4);
    bb->Release();
    return v & 0xFFFFFF;
  }
  // Fills every texel of a texture's first level with f(x, y) in the texture's format.
  template <class F>
  static void Fill(IDirect3DTexture9* t, F f) {
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (uint32_t y = 0; y < d.Height; y++)
      for (uint32_t x = 0; x < d.Width; x++)
        Gfx_WritePixel(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch + x * Gfx_BytesPerPixel(d.Format),
                       d.Format, f(int(x), int(y)));
    t->UnlockRect(0);
  }
};

// ---- the blur ----------------------------------------------------------------------------------

TEST(PostBlurKernel, WeightsAndOffsets) {
  struct Case {
    float sigma;
    int vertical;
    double spread;  // how far apart the taps are, in kernel steps
  } cases[] = {{2, 0, 1}, {2, 1, 1}, {8, 0, 1}, {13, 1, 1.5}, {18, 0, 2}, {18, 1, 2}};
  const int w = 1024, h = 512;
  for (const Case& c : cases) {
    PostBlurKernel k = PostBlur_kernel(c.sigma, c.vertical, w, h);
    double sum = 0, raw[8];
    for (int i = 0; i < 8; i++) {
      raw[i] = std::exp(-i * i / (2.0 * c.sigma * c.sigma));
      sum += i ? 2 * raw[i] : raw[i];
    }
    double total = 0;
    for (int i = 0; i < 8; i++) {
      EXPECT_NEAR(k.weights[i], raw[i] / sum, 1e-6) << c.sigma << " tap " << i;
      total += i ? 2 * k.weights[i] : k.weights[i];
      // Horizontal steps are 0.5625 of a texel, vertical ones whole texels.
      double u = c.vertical ? 0 : i * 0.5625 / w * c.spread, v = c.vertical ? i / double(h) * c.spread : 0;
      EXPECT_NEAR(k.offsets[2 * i], u, 1e-7) << c.sigma << " tap " << i;
      EXPECT_NEAR(k.offsets[2 * i + 1], v, 1e-7) << c.sigma << " tap " << i;
    }
    EXPECT_NEAR(total, 1.0, 1e-6);
  }
  // Sigma 2: exp(-i^2 / 8) normalised.
  PostBlurKernel k2 = PostBlur_kernel(2, 0, w, h);
  EXPECT_NEAR(k2.weights[1] / k2.weights[0], std::exp(-1.0 / 8), 1e-6);
  EXPECT_NEAR(k2.weights[0], 0.19947, 1e-4);
  // No sigma: the source as it is, not a division by zero.
  for (float sigma : {0.0f, -1.0f, NAN}) {
    PostBlurKernel k = PostBlur_kernel(sigma, 0, w, h);
    EXPECT_EQ(k.weights[0], 1.0f);
    for (int i = 1; i < 8; i++) EXPECT_EQ(k.weights[i], 0.0f);
  }
}

TEST(PostBlurTargets, SidesFollowTheScreenHeight) {
  struct Case {
    int height, maxWidth;
    int side, half;
  } cases[] = {
      {720, 16384, 1024, 512}, {512, 16384, 1024, 512}, {480, 16384, 512, 256},
      {2160, 16384, 4096, 512}, {2160, 2048, 2048, 512},  {1080, 1024, 1024, 512},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PostBlur_targetSide(c.height, c.maxWidth, false), c.side) << c.height << " " << c.maxWidth;
    EXPECT_EQ(PostBlur_targetSide(c.height, c.maxWidth, true), c.half) << c.height << " " << c.maxWidth;
  }
}

TEST_F(ShaderTest, TargetsOfA720Screen) {
  Device(1280, 720);
  struct Case {
    IDirect3DTexture9* (*create)();
    uint32_t side;
  } cases[] = {{PostBlur_CreateTarget, 1024}, {PostBlur_CreateHalfTarget, 512}};
  for (const Case& c : cases) {
    IDirect3DTexture9* t = c.create();
    ASSERT_NE(t, nullptr);
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, c.side);
    EXPECT_EQ(d.Height, c.side);
    EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(d.Pool, D3DPOOL_DEFAULT);
    EXPECT_TRUE(d.Usage & D3DUSAGE_RENDERTARGET);
    t->Release();
  }
  Direct3D_release();
  EXPECT_EQ(PostBlur_CreateTarget(), nullptr);
}

// The reference blur: the same taps, filtered bilinearly in double precision with clamped
// addressing, each pass rounded to 8 bits.
struct Image {
  int w, h;
  std::vector<uint32_t> px;
  double at(int x, int y, int shift) const {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return double((px[size_t(y) * w + x] >> shift) & 255);
  }
  double bilinear(double tx, double ty, int shift) const {
    int x = int(std::floor(tx)), y = int(std::floor(ty));
    double fx = tx - x, fy = ty - y;
    return (1 - fy) * ((1 - fx) * at(x, y, shift) + fx * at(x + 1, y, shift)) +
           fy * ((1 - fx) * at(x, y + 1, shift) + fx * at(x + 1, y + 1, shift));
  }
};

Image ReferencePass(const Image& src, bool vertical, double sigma) {
  double w[8], sum = 0;
  for (int i = 0; i < 8; i++) {
    w[i] = std::exp(-i * i / (2 * sigma * sigma));
    sum += i ? 2 * w[i] : w[i];
  }
  double spread = sigma > 8 ? (sigma - 8) / 10 + 1 : 1;
  Image out{src.w, src.h, std::vector<uint32_t>(src.px.size())};
  for (int y = 0; y < src.h; y++)
    for (int x = 0; x < src.w; x++) {
      uint32_t c = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        double v = 0;
        for (int i = 0; i < 8; i++) {
          double dx = vertical ? 0 : i * 0.5625 * spread, dy = vertical ? i * spread : 0;
          v += w[i] / sum * src.bilinear(x + dx, y + dy, shift);
          if (i) v += w[i] / sum * src.bilinear(x - dx, y - dy, shift);
        }
        c |= uint32_t(std::lround(std::clamp(v, 0.0, 255.0))) << shift;
      }
      out.px[size_t(y) * src.w + x] = c;
    }
  return out;
}

// A vertical pass from the first texture into the second, then a horizontal pass into the
// third, as the overlay layers run it: every channel of every pixel within 1 of the reference.
TEST_F(ShaderTest, TwoPassesBlurLikeTheReference) {
  ASSERT_EQ(PostBlur_Load(), D3D_OK);
  // Transforms that keep the pass's clip-space quad where it is.
  D3DXMATRIX id;
  D3DXMatrixIdentity(&id);
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) Render_setTransform(t, &id);
  IDirect3DTexture9* tex[3] = {PostBlur_CreateTarget(), PostBlur_CreateTarget(), PostBlur_CreateTarget()};
  for (IDirect3DTexture9* t : tex) ASSERT_NE(t, nullptr);
  uint32_t side = 0, side2 = 0;
  Texels(tex[0], &side, &side2);
  ASSERT_EQ(side, 128u);  // above the 72-pixel screen
  // Bright dots, a soft gradient, and an alpha channel of its own.
  auto pattern = [](int x, int y) {
    uint32_t dot = (x % 29 == 7 && y % 23 == 5) ? 255u : 0u;
    uint32_t a = uint32_t(64 + (x * 3 + y) % 192);
    return a << 24 | dot << 16 | uint32_t(x * 2) << 8 | uint32_t((y * 5) & 255);
  };
  for (float sigma : {3.0f, 18.0f}) {
    Fill(tex[0], pattern);
    PostBlur_SetupPass();
    PostBlur_Pass(tex[1], tex[0], 1, sigma);
    PostBlur_Pass(tex[2], tex[1], 0, sigma);

    Image src{int(side), int(side), {}};
    for (int y = 0; y < int(side); y++)
      for (int x = 0; x < int(side); x++) src.px.push_back(pattern(x, y));
    Image want = ReferencePass(ReferencePass(src, true, sigma), false, sigma);
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> got = Texels(tex[2], &w, &h);
    int worst = 0;
    for (size_t i = 0; i < got.size(); i++)
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((got[i] >> shift) & 255) - int((want.px[i] >> shift) & 255)));
    EXPECT_LE(worst, 1) << "sigma " << sigma;
    // The blur spreads a dot: its centre loses most of its red to its neighbours.
    uint32_t centre = got[size_t(5) * side + 7];
    EXPECT_LT((centre >> 16) & 255, 128u) << "sigma " << sigma;
    EXPECT_GT((got[size_t(5) * side + 9] >> 16) & 255, 0u) << "sigma " << sigma;
  }
  // The pass leaves the device drawing into the back buffer with the states it had.
  IDirect3DSurface9 *rt = nullptr, *bb = Render_getBackBuffer();
  Direct3D_device()->GetRenderTarget(0, &rt);
  EXPECT_EQ(rt, bb);
  rt->Release();
  bb->Release();
  uint32_t blend = 0;
  Direct3D_device()->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
  EXPECT_EQ(blend, 1u);
  for (IDirect3DTexture9* t : tex) t->Release();
}

TEST_F(ShaderTest, MissingBlurFileLeavesTheBlurAbsentAndItsDrawsSkipped) {
  std::filesystem::remove(dir_ / "data/shader/blurcolor.fx");
  int listeners = Direct3D_resetListenerCount();
  EXPECT_EQ(PostBlur_Load(), D3DXERR_INVALIDDATA);
  EXPECT_FALSE(PostBlur_isLoaded());
  EXPECT_TRUE(logged(u"blurcolor.fx"));
  IDirect3DTexture9* a = PostBlur_CreateTarget();
  IDirect3DTexture9* b = PostBlur_CreateTarget();
  ASSERT_TRUE(a && b);
  Fill(b, [](int, int) { return 0xFF123456u; });
  PostBlur_SetupPass();
  PostBlur_Pass(b, a, 1, 4);  // nothing drawn, nothing cleared
  uint32_t w, h;
  EXPECT_EQ(Texels(b, &w, &h)[0], 0xFF123456u);
  EXPECT_EQ(Direct3D_resetListenerCount(), listeners);
  a->Release();
  b->Release();
}

// ---- YUV frames --------------------------------------------------------------------------------

TEST_F(ShaderTest, FramesHaveHalfSizeChromaPlanes) {
  struct Case {
    int w, h;
    int chromaW, chromaH;
  } cases[] = {{1280, 720, 640, 360}, {641, 361, 320, 180}, {2, 2, 1, 1}};
  for (const Case& c : cases) {
    YuvFrame* f = YuvFrame_create(c.w, c.h);
    ASSERT_NE(f, nullptr) << c.w;
    EXPECT_EQ(f->width, c.w);
    EXPECT_EQ(f->height, c.h);
    const int wantW[3] = {c.w, c.chromaW, c.chromaW}, wantH[3] = {c.h, c.chromaH, c.chromaH};
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(f->planeWidth[i], wantW[i]);
      EXPECT_EQ(f->planeHeight[i], wantH[i]);
      D3DSURFACE_DESC d;
      ASSERT_EQ(f->plane[i]->GetLevelDesc(0, &d), D3D_OK);
      EXPECT_EQ(int(d.Width), wantW[i]) << c.w << " plane " << i;
      EXPECT_EQ(int(d.Height), wantH[i]) << c.w << " plane " << i;
      EXPECT_EQ(d.Format, D3DFMT_L8);
      EXPECT_EQ(d.Pool, D3DPOOL_MANAGED);
      EXPECT_EQ(f->plane[i]->GetLevelCount(), 1u);
    }
    YuvFrame_destroy(f);
  }
  // Sizes without a chroma texel, or beyond the device, make no frame.
  for (int w : {1, 0, -4, 40000}) EXPECT_EQ(YuvFrame_create(w, 8), nullptr) << w;
  EXPECT_EQ(YuvFrame_count(), 0);
}

TEST_F(ShaderTest, DestroyingTwiceOrAStrangerDoesNothing) {
  YuvFrame* a = YuvFrame_create(64, 32);
  YuvFrame* b = YuvFrame_create(32, 16);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(YuvFrame_count(), 2);
  YuvFrame_destroy(a);
  EXPECT_EQ(YuvFrame_count(), 1);
  YuvFrame_destroy(a);  // already gone: not touched again
  YuvFrame_destroy(nullptr);
  YuvFrame stranger = {};
  YuvFrame_destroy(&stranger);
  EXPECT_EQ(YuvFrame_count(), 1);
  YuvFrame_destroy(b);
  EXPECT_EQ(YuvFrame_count(), 0);
}

// A 16 x 8 frame, white on the left and black on the right, drawn twice its size at (10, 10)
// under the screen camera.
TEST_F(ShaderTest, FrameDrawsWhiteAndBlackToTheBackBuffer) {
  YUVShader_init();
  EXPECT_TRUE(logged(u"YUVShader_init\r\n"));
  ASSERT_TRUE(YUVShader_hasEffect());
  SetScreenCamera(128, 72);
  Render_clearTarget(0xFF336699);
  YuvFrame* f = YuvFrame_create(16, 8);
  ASSERT_NE(f, nullptr);
  YUVShader_lock();
  Fill(f->plane[0], [](int x, int) { return (x < 8 ? 235u : 16u) * 0x010101u; });
  Fill(f->plane[1], [](int, int) { return 128u * 0x010101u; });
  Fill(f->plane[2], [](int, int) { return 128u * 0x010101u; });
  RectF dst = {10, 10, 42, 26}, src = {0, 0, 16, 8};
  YUVShader_setQuad(&dst, &src, f);
  YUVShader_setFrame(f);
  YUVShader_draw();
  YUVShader_setFrame(nullptr);
  YUVShader_unlock();
  struct Probe {
    int x, y;
    uint32_t rgb;
  } probes[] = {{11, 11, 0xFFFFFF}, {20, 20, 0xFFFFFF}, {36, 12, 0x000000}, {41, 25, 0x000000},
                {9, 9, 0x336699},   {42, 20, 0x336699}, {20, 26, 0x336699}};
  for (const Probe& p : probes) EXPECT_EQ(BackBufferPixel(p.x, p.y), p.rgb) << p.x << "," << p.y;
  // The effect let go of the device's texture stages.
  EXPECT_EQ(Direct3D_device()->drawState().shader.shade, nullptr);
  YuvFrame_destroy(f);
  YUVShader_release();
  EXPECT_TRUE(logged(u"YUVShader_release\r\n"));
}

TEST_F(ShaderTest, MissingYuvFileDrawsNothing) {
  std::filesystem::remove(dir_ / "data/shader/yuv.fx");
  YUVShader_init();
  EXPECT_FALSE(YUVShader_hasEffect());
  SetScreenCamera(128, 72);
  Render_clearTarget(0xFF336699);
  YuvFrame* f = YuvFrame_create(16, 8);
  ASSERT_NE(f, nullptr);  // the movie still gets its frame
  RectF dst = {0, 0, 128, 72}, src = {0, 0, 16, 8};
  YUVShader_setQuad(&dst, &src, f);
  YUVShader_setFrame(f);
  YUVShader_draw();
  EXPECT_EQ(BackBufferPixel(64, 36), 0x336699u);
  YuvFrame_destroy(f);
}

// ---- the device-reset sequence -----------------------------------------------------------------

TEST_F(ShaderTest, ResetReleasesAndRestoreRemakes) {
  ASSERT_EQ(PostBlur_Load(), D3D_OK);
  YUVShader_init();
  EXPECT_EQ(Direct3D_resetListenerCount(), 2);
  ASSERT_EQ(PostBlur_Load(), D3D_OK);  // loading again registers nothing more
  EXPECT_EQ(Direct3D_resetListenerCount(), 2);
  YuvFrame* f = YuvFrame_create(32, 16);
  ASSERT_NE(f, nullptr);
  Fill(f->plane[0], [](int, int) { return 0xFFFFFFFFu; });
  IDirect3DTexture9* before = f->plane[0];
  before->AddRef();

  clearLog();
  Direct3D_endScene();
  Direct3D_handleDeviceReset();
  EXPECT_TRUE(logged(u"YUVShader_reset\r\n"));
  EXPECT_TRUE(logged(u"YUVShader_restore\r\n"));
  // New planes, empty until the movie fills them.
  for (IDirect3DTexture9* p : f->plane) ASSERT_NE(p, nullptr);
  EXPECT_NE(f->plane[0], before);
  uint32_t w, h;
  IDirect3DTexture9* y = f->plane[0];
  D3DLOCKED_RECT lr;
  ASSERT_EQ(y->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(lr.pBits)[0], 0);
  y->UnlockRect(0);
  before->Release();

  // Both effects draw again after the restore.
  ASSERT_TRUE(Direct3D_beginScene());
  SetScreenCamera(128, 72);
  Fill(f->plane[0], [](int, int) { return 235u * 0x010101u; });
  Fill(f->plane[1], [](int, int) { return 128u * 0x010101u; });
  Fill(f->plane[2], [](int, int) { return 128u * 0x010101u; });
  Render_clearTarget(0xFF000000);
  RectF dst = {0, 0, 32, 16}, src = {0, 0, 32, 16};
  YUVShader_setQuad(&dst, &src, f);
  YUVShader_setFrame(f);
  YUVShader_draw();
  EXPECT_EQ(BackBufferPixel(5, 5), 0xFFFFFFu);

  D3DXMATRIX id;
  D3DXMatrixIdentity(&id);
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) Render_setTransform(t, &id);
  IDirect3DTexture9* a = PostBlur_CreateTarget();
  IDirect3DTexture9* b = PostBlur_CreateTarget();
  ASSERT_TRUE(a && b);
  Fill(a, [](int, int) { return 0xFF808080u; });
  Fill(b, [](int, int) { return 0xFF123456u; });
  PostBlur_SetupPass();
  PostBlur_Pass(b, a, 0, 2);  // a flat source blurs to itself
  uint32_t got = Texels(b, &w, &h)[size_t(20) * w + 20];
  for (int shift = 0; shift < 32; shift += 8)
    EXPECT_NEAR(int((got >> shift) & 255), int((0xFF808080u >> shift) & 255), 1) << std::hex << got;
  a->Release();
  b->Release();
  YuvFrame_destroy(f);
}

}  // namespace
