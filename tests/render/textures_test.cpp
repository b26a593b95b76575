// Textures and captures: legal sizes, clones, copies, DIB conversion.
#include <cstring>

#include "render/textures.h"
#include "render_fixture.h"

namespace {

// Checks texture creation sizes, cloning, copying between surfaces and conversion to bottom-up
// DIBs. The tests fill a texture or the render target with known colours, run one conversion or
// copy, then lock the result and compare raw bytes or pixels. Pixel values are written as ARGB
// numbers, while DIB bytes are read in the order blue, green, red and, at 32 bits, alpha.
// Surfaces, textures and DIBs obtained on the way are released by the test that asked for them.
TEST_F(RenderTest, LegalTextureSizes) {
  // With pow2 set, each side is handled on its own: it is rounded up to a power of two of at least
  // 16, but a side above 1024 is kept. So 1025 x 20 becomes 1025 x 32. Without pow2 the size
  // passes through, even a height of 3.
  struct Case {
    bool pow2;
    int w, h, ew, eh;
  } cases[] = {{true, 1, 1, 16, 16},        {true, 17, 16, 32, 16},     {true, 1024, 600, 1024, 1024},
               {true, 1025, 20, 1025, 32},  {true, 400, 205, 512, 256}, {true, 1500, 1500, 1500, 1500},
               {false, 400, 205, 400, 205}, {false, 1500, 3, 1500, 3}};
  for (const Case& c : cases) {
    // Copies the current settings and changes one field, so the others keep their values when the
    // whole struct is set again.
    Direct3DSettings s = Direct3D_settings();
    s.pow2 = c.pow2;
    Direct3D_setSettings(s);
    int w, h;
    Render_textureSize(c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.ew) << c.w << "x" << c.h << " pow2 " << c.pow2;
    EXPECT_EQ(h, c.eh) << c.w << "x" << c.h << " pow2 " << c.pow2;
  }
  EXPECT_FALSE(Render_requireSquare());
  EXPECT_TRUE(Render_canStretchFromTextures());
  // Rows are counted without padding: 10 x 3 pixels at 2 bytes are 60, at 1 byte 30.
  EXPECT_EQ(Texture_byteSize(10, 3, D3DFMT_R5G6B5), 60);
  EXPECT_EQ(Texture_byteSize(10, 3, D3DFMT_L8), 30);
}

TEST_F(RenderTest, CloneOf400x205IsCreated402WideAndScaled) {
  Direct3DSettings s = Direct3D_settings();
  s.pow2 = false;
  Direct3D_setSettings(s);
  // The left half is blue and the right half red, so the first and last columns of the clone show
  // whether both ends of the picture arrived.
  IDirect3DTexture9* src = MakeTexture(400, 205, [](int x, int) {
    return x < 200 ? 0xFF0000FFu : 0xFFFF0000u;
  });
  GfxRect r = {0, 0, 400, 205};
  IDirect3DTexture9* c = Render_cloneTexture(src, &r, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  ASSERT_NE(c, nullptr);
  D3DSURFACE_DESC d;
  c->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Width, 402u);
  EXPECT_EQ(d.Height, 205u);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(c->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Only the first row is read, so the pitch is not needed. Column 401 does not exist in the
  // 400-wide source; red there means the picture was stretched over the full width.
  const uint32_t* row = static_cast<const uint32_t*>(lr.pBits);
  EXPECT_EQ(row[0], 0xFF0000FFu);
  EXPECT_EQ(row[401], 0xFFFF0000u);  // the last column is filled too
  c->UnlockRect(0);
  c->Release();
  IDirect3DTexture9* dflt = Render_cloneTextureDefault(src, &r);
  ASSERT_NE(dflt, nullptr);
  dflt->GetLevelDesc(0, &d);
  // Despite the name of the call, the clone is expected in the managed pool.
  EXPECT_EQ(d.Pool, D3DPOOL_MANAGED);
  dflt->Release();
  src->Release();
}

// Each capture format to its DIB layout, rows bottom-up.
TEST_F(RenderTest, TextureToDibPerFormat) {
  // The 16-bit channels are widened by shifting, with the low bits left zero: in 0xF81F red and
  // blue are 31, giving 31 x 8 = 0xF8, and the 6-bit green 63 of 0x07E0 gives 63 x 4 = 0xFC. The
  // 4-bit digits of 0x8F3C become 0x80, 0xF0, 0x30 and 0xC0. X8R8G8B8 has no alpha, so its 0x7F is
  // dropped and the DIB has 24 bits.
  struct Case {
    D3DFORMAT fmt;
    uint16_t raw;    // 16-bit formats: the stored value of the top-left pixel
    uint32_t argb;   // 32-bit formats
    int bits;
    uint8_t b, g, r, a;
  } cases[] = {
      {D3DFMT_X8R8G8B8, 0, 0x7F102030, 24, 0x30, 0x20, 0x10, 0},
      {D3DFMT_A8R8G8B8, 0, 0x7F102030, 32, 0x30, 0x20, 0x10, 0x7F},
      {D3DFMT_R5G6B5, 0xF81F, 0, 24, 0xF8, 0x00, 0xF8, 0},
      {D3DFMT_R5G6B5, 0x07E0, 0, 24, 0x00, 0xFC, 0x00, 0},
      {D3DFMT_A4R4G4B4, 0x8F3C, 0, 32, 0xC0, 0x30, 0xF0, 0x80},
  };
  for (const Case& c : cases) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(Direct3D_device()->CreateTexture(3, 2, 1, 0, c.fmt, D3DPOOL_SYSTEMMEM, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    uint8_t* p = static_cast<uint8_t*>(lr.pBits);
    // The pixel size decides which field of the case holds the stored value: argb for 4 bytes, raw
    // for 2.
    if (Gfx_BytesPerPixel(c.fmt) == 4)
      std::memcpy(p, &c.argb, 4);
    else
      std::memcpy(p, &c.raw, 2);
    t->UnlockRect(0);
    DibImage* dib = Render_copyTextureToDib(t, 3, 2);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->header.biBitCount, c.bits);
    EXPECT_EQ(dib->header.biHeight, 2);
    // Top-left pixel lives in the last stored row.
    const uint8_t* top = DibImage_pixels(dib) + DibImage_stride(dib);
    EXPECT_EQ(top[0], c.b) << c.fmt;
    EXPECT_EQ(top[1], c.g) << c.fmt;
    EXPECT_EQ(top[2], c.r) << c.fmt;
    // At 24 bits the fourth byte is already the blue of the next pixel, so alpha is compared only
    // at 32.
    if (c.bits == 32) { EXPECT_EQ(top[3], c.a) << c.fmt; }
    EXPECT_EQ(DibImage_pixels(dib)[0], 0);  // the bottom row is still zero
    DibImage_free(dib);
    t->Release();
  }
  EXPECT_EQ(Render_copyTextureToDib(nullptr, 3, 2), nullptr);
}

TEST_F(RenderTest, CaptureScreenIsBottomUp) {
  Render_clearTarget(0xFF0000FF);
  // One red row at the top of a blue screen makes the row order visible: stored bottom-up, the
  // first row must be blue and the last one red.
  RectF top = {0, 0, static_cast<float>(w_), 1};
  Render_fillRect(&top, 0xFFFF0000);
  DibImage* dib = Render_captureScreen();
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->header.biBitCount, 24);
  EXPECT_EQ(dib->header.biWidth, w_);
  EXPECT_EQ(dib->header.biHeight, h_);
  const uint8_t* first = DibImage_pixels(dib);  // the bottom row of the screen
  EXPECT_EQ(first[0], 0xFF);
  EXPECT_EQ(first[2], 0x00);
  const uint8_t* last = DibImage_rowFromTop(dib, 0);
  EXPECT_EQ(last[0], 0x00);
  EXPECT_EQ(last[2], 0xFF);
  DibImage_free(dib);
}

TEST_F(RenderTest, CopyTargetToTexture) {
  Render_clearTarget(0xFF336699);
  IDirect3DTexture9* t = nullptr;
  // Same size and format as the back buffer, which the copy needs to succeed.
  ASSERT_EQ(Direct3D_device()->CreateTexture(w_, h_, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                             D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
  EXPECT_TRUE(Render_copyTargetToTexture(t, nullptr));
  D3DLOCKED_RECT lr;
  t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY);
  const uint32_t* last = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.pBits) +
                                                           static_cast<size_t>(h_ - 1) * lr.Pitch);
  // The last pixel of the last row shows that a null rectangle copies the whole target. The top
  // byte is masked off because X8 carries no meaning.
  EXPECT_EQ(last[w_ - 1] & 0xFFFFFF, 0x336699u);
  t->UnlockRect(0);
  t->Release();
  // A texture of another format cannot take the copy: reported, not claimed.
  IDirect3DTexture9* other = MakeTexture(16, 16, [](int, int) { return 0u; }, D3DFMT_R5G6B5);
  EXPECT_FALSE(Render_copyTargetToTexture(other, nullptr));
  EXPECT_FALSE(Render_copyTargetToTexture(nullptr, nullptr));
  other->Release();
  // A rectangle beyond the smaller surface is clipped to it.
  IDirect3DTexture9* small = MakeTexture(8, 8, [](int, int) { return 0u; });
  IDirect3DSurface9 *dst, *src = Render_getBackBuffer();
  small->GetSurfaceLevel(0, &dst);
  // Clipped to the 8 x 8 destination this leaves 4..8 on both axes, so pixel 7,7 is copied and
  // pixel 0,0 stays zero.
  GfxRect big = {4, 4, 100, 100};
  D3DSURFACE_DESC sd;
  src->GetDesc(&sd);
  EXPECT_FALSE(Render_blitSurface(dst, src, &big));  // A8R8G8B8 from X8R8G8B8: refused
  IDirect3DSurface9* plain = nullptr;
  // Has the back buffer's format, so the same rectangle that was refused above is now accepted.
  ASSERT_EQ(Direct3D_device()->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr), D3D_OK);
  EXPECT_TRUE(Render_blitSurface(plain, src, &big));
  D3DLOCKED_RECT pl;
  plain->LockRect(&pl, nullptr, 0);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(pl.pBits) + 7 * pl.Pitch)[7] & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(static_cast<const uint32_t*>(pl.pBits)[0], 0u);
  plain->UnlockRect();
  plain->Release();
  dst->Release();
  src->Release();
  small->Release();
}

TEST_F(RenderTest, RenderTargetRoundTripAndReadBack) {
  IDirect3DDevice9* d = Direct3D_device();
  IDirect3DTexture9* rt = Render_createTexture(32, 32, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  ASSERT_NE(rt, nullptr);
  IDirect3DSurface9 *old, *level;
  // GetRenderTarget adds a reference to the old target; it is kept to restore the target and
  // released at the end.
  d->GetRenderTarget(0, &old);
  rt->GetSurfaceLevel(0, &level);
  ASSERT_EQ(d->SetRenderTarget(0, level), D3D_OK);
  // The camera must match the 32 x 32 target, or the rectangle's units would not fall on its
  // pixels.
  SetScreenCamera(32, 32);
  Render_clearTarget(0x00000000);
  RectF r = {8, 8, 24, 24};
  Render_fillRect(&r, 0x80FF0000);
  // The back buffer is made the target again before the texture is read back.
  d->SetRenderTarget(0, old);
  IDirect3DSurface9* sys = nullptr;
  // GetRenderTargetData copies only into a system-memory surface of the same size and format.
  ASSERT_EQ(d->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  ASSERT_EQ(d->GetRenderTargetData(level, sys), D3D_OK);
  DibImage* dib = Render_copySurfaceToDib(sys);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->header.biBitCount, 32);
  // Pixel 10,10 lies inside the filled square 8..24; at 32 bits each pixel takes 4 bytes.
  const uint8_t* p = DibImage_rowFromTop(dib, 10) + 4 * 10;
  EXPECT_EQ(p[2], 0x80);  // red blended over transparent black at alpha 128
  EXPECT_EQ(p[3], 0x40);  // alpha 128 x 128 / 255
  DibImage_free(dib);
  sys->Release();
  level->Release();
  old->Release();
  rt->Release();
}

}  // namespace
