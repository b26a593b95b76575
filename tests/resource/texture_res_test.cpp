// Texture resources on the headless device: "$" targets, staging sizes and edge replication,
// the 60-frame purge, IMAGETEX tiles drawn, the 16-bit conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "common/game_folder.h"
#include "image_fixtures.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/render_fixture.h"
#include "render/textures.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"

namespace {

using namespace imgtest;

class TextureTest : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    device(false, 640, 360);
    ResourceTypes_setup();
  }
  void TearDown() override {
    ResMan_resetForTests();
    Direct3D_release();
    GameFolderTest::TearDown();
  }
  void device(bool hicolor, int w, int h, bool pow2 = true) {
    Direct3D_release();
    Direct3DSettings s;
    s.backBufferWidth = w;
    s.backBufferHeight = h;
    s.hicolor = hicolor;
    s.pow2 = pow2;
    Direct3D_setSettings(s);
    ASSERT_TRUE(Direct3D_init(nullptr));
  }
  // Reads texel (x, y) of a lockable texture's first level.
  static uint32_t Texel(IDirect3DTexture9* t, int x, int y) {
    D3DLOCKED_RECT lr;
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint8_t* row = static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch;
    uint32_t v = 0;
    std::memcpy(&v, row + size_t(x) * Gfx_BytesPerPixel(d.Format), Gfx_BytesPerPixel(d.Format));
    t->UnlockRect(0);
    return v;
  }
  static DibImage* Gradient(int w, int h) {
    DibImage* d = DibImage_create(32, w, h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint32_t v = 0xFF000000u | uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | uint32_t((x + y) & 255);
        std::memcpy(DibImage_rowFromTop(d, y) + 4 * x, &v, 4);
      }
    return d;
  }
};

TEST_F(TextureTest, DollarTargets) {
  struct Case {
    const char16_t* name;
    int w, h;
    bool target;
  } cases[] = {{u"rt$32,0,0", 640, 360, true}, {u"rt$32,640,480", 640, 480, true}, {u"rt$24,100,50", 100, 50, true}};
  for (const Case& c : cases) {
    Resource* r = Texture_open(c.name);
    ASSERT_NE(r, nullptr);
    int w, h;
    Texture_size(r, &w, &h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    D3DSURFACE_DESC d;
    Texture_d3d(r)->GetLevelDesc(0, &d);
    EXPECT_EQ((d.Usage & D3DUSAGE_RENDERTARGET) != 0, c.target);
    Resource_release(r);
  }
  writeFile("a.png", Png(PngSpec{}));
  Resource* p = Texture_open(u"a.png");
  ASSERT_NE(p, nullptr);
  int w, h;
  Texture_size(p, &w, &h);
  EXPECT_EQ(w, 4);
  Resource_release(p);
  EXPECT_EQ(Texture_open(u"missing.png"), nullptr);
}

TEST_F(TextureTest, StagingRepeatsTheLastColumnAndRow) {
  DibImage* pic = Gradient(300, 200);
  DibView v;
  DibImage_getView(pic, &v);
  IDirect3DTexture9* t = Texture_fromBitmap(&v);
  ASSERT_NE(t, nullptr);
  D3DSURFACE_DESC d;
  t->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Width, 512u);
  EXPECT_EQ(d.Height, 256u);
  EXPECT_EQ(d.Pool, D3DPOOL_SYSTEMMEM);
  for (int y : {0, 77, 199}) {
    uint32_t last = Texel(t, 299, y);
    EXPECT_EQ(last, 0xFF000000u | 299u << 16 | uint32_t(y) << 8 | uint32_t((299 + y) & 255));
    for (int x : {300, 400, 511}) EXPECT_EQ(Texel(t, x, y), last) << x << "," << y;
  }
  for (int y : {200, 255})
    for (int x : {0, 150, 299, 511}) EXPECT_EQ(Texel(t, x, y), Texel(t, x, 199)) << x << "," << y;
  t->Release();
  DibImage_free(pic);
}

// The texture drawn from is the staging texture cloned into the drawing pool: same size, format
// and pool, and every byte of every level the same, whatever the depth, device and padding
// (any size where sizes need not be powers of two: 400 x 205, which a clone widens, included).
TEST_F(TextureTest, APictureTextureIsItsStagingTextureCloned) {
  struct Case {
    bool hicolor;
    int bpp, width, height;
    bool pow2 = true;
  } cases[] = {{false, 32, 300, 200}, {false, 24, 33, 17}, {false, 8, 64, 64}, {true, 24, 50, 30},
               {true, 32, 16, 16}, {true, 8, 20, 9}, {false, 32, 1, 1}, {false, 32, 300, 200, false},
               {false, 32, 400, 205, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hicolor << " " << c.bpp << " " << c.width << "x" << c.height << " " << c.pow2);
    device(c.hicolor, 640, 360, c.pow2);
    DibImage* pic = c.bpp == 8 ? DibImage_createWithPalette(8, c.width, c.height, 200) : DibImage_create(c.bpp, c.width, c.height);
    uint8_t* bits = DibImage_pixels(pic);
    for (size_t i = 0; i < size_t(DibImage_stride(pic)) * c.height; i++) bits[i] = uint8_t(i * 37 + i / 7);
    if (c.bpp == 8)
      for (int i = 0; i < 200 * 4; i++) DibImage_palette(pic)[i] = uint8_t(i * 11);
    DibView v;
    DibImage_getView(pic, &v);
    IDirect3DTexture9* staging = Texture_fromBitmap(&v);
    ASSERT_NE(staging, nullptr);
    GfxRect all = {0, 0, c.width, c.height};
    IDirect3DTexture9* want = Render_cloneTexture(staging, &all, Direct3D_textureFormat(c.bpp),
                                                  Render_useManagedPool() ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT);
    staging->Release();
    IDirect3DTexture9* got = Texture_fromDib(pic);
    ASSERT_NE(want, nullptr);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->GetLevelCount(), want->GetLevelCount());
    for (uint32_t level = 0; level < want->GetLevelCount(); level++) {
      D3DSURFACE_DESC g, w;
      got->GetLevelDesc(level, &g);
      want->GetLevelDesc(level, &w);
      ASSERT_EQ(std::make_tuple(g.Width, g.Height, g.Format, g.Pool), std::make_tuple(w.Width, w.Height, w.Format, w.Pool));
      D3DLOCKED_RECT gl, wl;
      ASSERT_EQ(got->LockRect(level, &gl, nullptr, D3DLOCK_READONLY), D3D_OK);
      ASSERT_EQ(want->LockRect(level, &wl, nullptr, D3DLOCK_READONLY), D3D_OK);
      size_t row = size_t(w.Width) * Gfx_BytesPerPixel(w.Format);
      for (uint32_t y = 0; y < w.Height; y++)
        ASSERT_EQ(std::memcmp(static_cast<uint8_t*>(gl.pBits) + size_t(y) * gl.Pitch,
                              static_cast<uint8_t*>(wl.pBits) + size_t(y) * wl.Pitch, row),
                  0)
            << "level " << level << " row " << y;
      got->UnlockRect(level);
      want->UnlockRect(level);
    }
    got->Release();
    want->Release();
    DibImage_free(pic);
  }
}

TEST_F(TextureTest, PurgeAfterSixtyFrames) {
  writeFile("a.png", Png(PngSpec{}));
  Resource* r = Texture_open(u"a.png");
  ASSERT_NE(r, nullptr);
  int start = Render_frameCount();
  Texture_d3d(r);
  for (int i = 0; i < 60; i++) Render_countFrame();
  Texture_purgeUnused();
  EXPECT_FALSE(Resource_isUnloaded(r));
  Render_countFrame();
  ResourceHooks hooks{};
  hooks.isOffscreenRender = [](void*) { return true; };
  Resource_setHooks(&hooks);
  Texture_purgeUnused();  // an off-screen render: nothing purged
  EXPECT_FALSE(Resource_isUnloaded(r));
  Resource_setHooks(nullptr);
  EXPECT_EQ(Render_frameCount() - start, 61);
  Texture_purgeUnused();
  EXPECT_TRUE(Resource_isUnloaded(r));
  EXPECT_EQ(Texture_d3d(r), nullptr);
  EXPECT_TRUE(Resource_loadWait(r));  // reloads on its next use
  Resource_release(r);
}

// The purge runs after every drawn frame but walks the textures only when one can be due: a
// texture loaded, used again or taken back from the parked data between walks is still
// unloaded on the first frame it has gone more than 60 frames unused, never sooner.
TEST_F(TextureTest, PurgeUnloadsEachTextureOnTheFrameItGoesUnused) {
  writeFile("a.png", Png(PngSpec{}));
  writeFile("b.png", Png(PngSpec{}));
  ResMan_setBudget(ResMan_findType(u"TEXTURE"), 64 << 20);  // unloaded data is parked
  Texture_purgeUnused();  // nothing loaded: the next walk waits for a load
  int start = Render_frameCount();
  Resource* a = Texture_open(u"a.png");
  Resource* b = nullptr;
  ASSERT_NE(a, nullptr);
  int aGone = -1, bGone = -1, aBackGone = -1;
  for (int frame = 1; frame <= 120; frame++) {
    Render_countFrame();
    if (frame == 30) Texture_d3d(a);  // used again: 60 more frames
    if (frame == 50) b = Texture_open(u"b.png");
    if (frame == 100) {
      ASSERT_TRUE(Resource_isUnloaded(a));
      Resource_release(a);  // its parked data comes back with its old last use
      a = Texture_open(u"a.png");
      ASSERT_FALSE(Resource_isUnloaded(a));
    }
    Texture_purgeUnused();
    ASSERT_EQ(Render_frameCount() - start, frame);
    if (aGone < 0 && Resource_isUnloaded(a)) aGone = frame;
    if (b && bGone < 0 && Resource_isUnloaded(b)) bGone = frame;
    if (frame >= 100 && aBackGone < 0 && Resource_isUnloaded(a)) aBackGone = frame;
  }
  EXPECT_EQ(aGone, 91);
  EXPECT_EQ(bGone, 111);
  EXPECT_EQ(aBackGone, 100);
  Resource_release(a);
  Resource_release(b);
}

TEST_F(TextureTest, ImageTexTilesDraw) {
  device(false, 640, 360);
  PngSpec s;
  s.width = 600;
  s.height = 300;
  s.sample = [](int x, int y, int c) { return c == 3 ? 255 : c == 0 ? (x / 256) * 100 + 50 : c == 1 ? (y / 256) * 100 + 50 : 0; };
  writeFile("big.png", Png(s));
  Resource* r = ImageTex_open(u"big.png");
  ASSERT_TRUE(Resource_loadWait(r));
  auto* grid = static_cast<TileGrid*>(Resource_data(r));
  EXPECT_EQ(grid->columns, 3);
  EXPECT_EQ(grid->rows, 2);
  ASSERT_TRUE(Direct3D_beginScene());
  SetScreenCamera(640, 360);
  Render_clearTarget(0xFF000000);
  Render_setBlendMode(D3DTA_TEXTURE, 0xFFFFFFFF, 0);
  RectF src = {0, 0, 600, 300};
  ImageTex_draw(r, &src, &src);
  Direct3D_endScene();
  auto pixel = [](int x, int y) {
    IDirect3DSurface9* bb = Render_getBackBuffer();
    D3DLOCKED_RECT lr;
    bb->LockRect(&lr, nullptr, D3DLOCK_READONLY);
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch + 4 * x, 4);
    bb->UnlockRect();
    bb->Release();
    return v & 0xFFFFFF;
  };
  EXPECT_EQ(pixel(10, 10), 0x323200u);     // tile (0, 0)
  EXPECT_EQ(pixel(599, 299), 0xFA9600u);   // the corner of the 88 x 44 tile
  EXPECT_EQ(pixel(520, 260), 0xFA9600u);
  EXPECT_EQ(pixel(600, 150), 0u);          // nothing beyond the picture
  EXPECT_EQ(pixel(300, 300), 0u);
  int w, h;
  ImageTex_size(r, &w, &h);
  EXPECT_EQ(w, 600);
  Resource_release(r);
}

TEST_F(TextureTest, SixteenBitConversions) {
  device(true, 64, 36);
  // Ordered dither: a channel of 0x17 where the threshold is 7 becomes 2, where it is 8, 1.
  DibImage* flat = DibImage_create(32, 4, 4);
  std::memset(DibImage_pixels(flat), 0x17, 64);
  DibView v;
  DibImage_getView(flat, &v);
  IDirect3DTexture9* t = Texture_fromBitmap(&v);
  ASSERT_NE(t, nullptr);
  D3DSURFACE_DESC d;
  t->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Format, D3DFMT_A4R4G4B4);
  EXPECT_EQ(Texel(t, 0, 2), 0x2222u);  // threshold 7
  EXPECT_EQ(Texel(t, 1, 2), 0x1111u);  // threshold 8
  t->Release();
  DibImage_free(flat);
  // Error diffusion keeps the mean of a flat 24-bit grey that 5 and 6 bits cannot hold.
  DibImage* grey = DibImage_create(24, 32, 32);
  std::memset(DibImage_pixels(grey), 100, DibImage_stride(grey) * 32);
  DibImage_getView(grey, &v);
  t = Texture_fromBitmap(&v);
  ASSERT_NE(t, nullptr);
  t->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Format, D3DFMT_R5G6B5);
  double red = 0, green = 0;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      uint32_t p = Texel(t, x, y);
      int r5 = int(p >> 11), g6 = int((p >> 5) & 63);
      red += (r5 << 3 | r5 >> 2);
      green += (g6 << 2 | g6 >> 4);
    }
  EXPECT_NEAR(red / 1024, 100, 1.5);
  EXPECT_NEAR(green / 1024, 100, 1.0);
  t->Release();
  DibImage_free(grey);
  // An 8-bit image without palette is grey: white takes the top of the 16 levels per channel
  // (240 each, packed as 0xF000 | 0x0780 | 0x001E).
  DibImage* eight = DibImage_createWithPalette(8, 16, 16, 0);
  std::memset(DibImage_pixels(eight), 0xFF, DibImage_stride(eight) * 16);
  DibImage_getView(eight, &v);
  t = Texture_fromBitmap(&v);
  EXPECT_EQ(Texel(t, 5, 5), 0xF79Eu);
  t->Release();
  DibImage_free(eight);
}

}  // namespace
