// varnetool gfx-demo OUT.png: draws the device's test scene into a 320 x 180 back buffer
// headless and writes the presented frame as a PNG.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "render/direct3d.h"
#include "render/draw.h"
#include "render/textures.h"
#include "commands.h"

// ---- the test scene: every blend mode over a gradient, scaled and rotated quads, lines and a
// render-target round trip, laid out for 320 x 180 ----

void Tool_ScreenCamera(float w, float h) {
  D3DXMATRIX flip, look, view, proj;
  D3DXVECTOR3 eye = {w / 2, -h / 2, -300}, at = {w / 2, -h / 2, 0}, up = {0, 1, 0};
  D3DXMatrixScaling(&flip, 1, -1, 1);
  D3DXMatrixLookAtLH(&look, &eye, &at, &up);
  D3DXMatrixMultiply(&view, &flip, &look);
  D3DXMatrixOrthoLH(&proj, w, h, 1, 1000);
  Render_setTransform(D3DTS_VIEW, &view);
  Render_setTransform(D3DTS_PROJECTION, &proj);
}

// A 32 x 32 disc: colour bands, alpha falling off towards the rim.
static IDirect3DTexture9* makeSprite() {
  IDirect3DTexture9* t = Render_createTexture(32, 32, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  if (!t) return nullptr;
  D3DLOCKED_RECT lr;
  if (Gfx_Failed(t->LockRect(0, &lr, nullptr, 0))) {
    t->Release();
    return nullptr;
  }
  for (int y = 0; y < 32; y++) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
    for (int x = 0; x < 32; x++) {
      double dx = x - 15.5, dy = y - 15.5, r = std::sqrt(dx * dx + dy * dy) / 16.0;
      uint32_t a = r >= 1 ? 0 : static_cast<uint32_t>(255 * (1 - r * r));
      uint32_t red = static_cast<uint32_t>(x * 8), green = static_cast<uint32_t>(y * 8);
      uint32_t blue = ((x / 4 + y / 4) & 1) ? 255 : 64;
      row[x] = a << 24 | red << 16 | green << 8 | blue;
    }
  }
  t->UnlockRect(0);
  return t;
}

// Draws the scene into the back buffer and presents it; false when there is no device or a
// resource could not be made.
static bool drawScene() {
  IDirect3DDevice9* d = Direct3D_device();
  if (!d || !Direct3D_beginScene()) return false;
  int w, h;
  Screen_getSize(&w, &h);
  Tool_ScreenCamera(static_cast<float>(w), static_cast<float>(h));
  Render_clearTarget(0xFF202020);

  // Gradient background (vertex colours).
  Render_setBlendMode(D3DTA_DIFFUSE, 0xFFFFFFFF, 0);
  d->SetTexture(0, nullptr);
  d->SetFVF(FVF_COLOUR);
  VertexColour bg[4] = {{0, 0, 0, 0xFF000000}, {320, 0, 0, 0xFFFF8000},
                        {320, 180, 0, 0xFF00FFFF}, {0, 180, 0, 0xFF8000FF}};
  Render_drawUP(D3DPT_TRIANGLEFAN, 2, bg, sizeof(VertexColour));

  IDirect3DTexture9* sprite = makeSprite();
  if (!sprite) return false;
  RectF src = {0, 0, 32, 32};
  // Every blend mode, with a tint colour.
  for (int mode = 0; mode <= 8; mode++) {
    RectF dst = {4.0f + mode * 35, 4, 36.0f + mode * 35, 36};
    Render_drawQuad(&dst, &src, sprite, 0xC0FFC080, mode);
  }
  // Scaled and rotated quads, bilinear.
  for (int i = 0; i < 4; i++) {
    D3DXMATRIX t1, r, s, t2, world;
    D3DXMatrixTranslation(&t1, -16, -16, 0);
    D3DXMatrixRotationZ(&r, 0.3f * (i + 1));
    D3DXMatrixScaling(&s, 0.75f + 0.5f * i, 0.75f + 0.5f * i, 1);
    D3DXMatrixTranslation(&t2, 40.0f + i * 60, 80, 0);
    D3DXMatrixMultiply(&world, &t1, &r);
    D3DXMatrixMultiply(&world, &world, &s);
    D3DXMatrixMultiply(&world, &world, &t2);
    Render_setTransform(D3DTS_WORLD, &world);
    RectF dst = {0, 0, 32, 32};
    Render_drawQuad(&dst, &src, sprite, 0xFFFFFFFF, 0);
  }
  D3DXMATRIX id;
  D3DXMatrixIdentity(&id);
  Render_setTransform(D3DTS_WORLD, &id);
  // Lines and outlines.
  for (int i = 0; i < 8; i++)
    Render_drawLine(10, 120 + i * 7.0f, 0, 150, 170 - i * 5.0f, 0, 0xFF000000u | (0x1F3F7F * (i + 1)));
  RectF box = {160.5f, 120.5f, 220.5f, 170.5f};
  Render_drawRectOutline(&box, 0xFFFFFFFF);
  Render_setDefaultStates();
  d->SetTexture(0, nullptr);
  Render_drawColorLine(160, 175, 0, 0xFFFF0000, 230, 115, 0, 0xFF0000FF);

  // Render-target round trip: draw into a texture, then draw the texture back.
  IDirect3DTexture9* rt = Render_createTexture(64, 64, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                               D3DPOOL_DEFAULT);
  if (rt) {
    IDirect3DSurface9 *old = nullptr, *level = nullptr;
    d->GetRenderTarget(0, &old);
    rt->GetSurfaceLevel(0, &level);
    d->SetRenderTarget(0, level);
    Tool_ScreenCamera(64, 64);
    Render_clearTarget(0x00000000);
    RectF fill = {0, 0, 64, 64};
    Render_fillRect(&fill, 0x8000FF00);
    RectF dst = {8, 8, 56, 56};
    Render_drawQuad(&dst, &src, sprite, 0xFFFFFFFF, 0);
    d->SetRenderTarget(0, old);
    Tool_ScreenCamera(static_cast<float>(w), static_cast<float>(h));
    RectF back = {240, 110, 304, 174}, all = {0, 0, 64, 64};
    Render_drawQuad(&back, &all, rt, 0xFFFFFFFF, 0);
    level->Release();
    old->Release();
    rt->Release();
  }
  sprite->Release();
  Direct3D_endScene();
  Direct3D_present();
  return true;
}

// X8R8G8B8 rows as an RGB PNG, one row at a time: the picture is not copied.
bool Tool_WriteRowsPng(const char* path, const uint8_t* rows, uint32_t w, uint32_t h, int32_t pitch) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  volatile bool ok = false;
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);                          // blue, green, red in memory
    png_set_filler(png, 0, PNG_FILLER_AFTER);  // then the unused byte, left out
    for (uint32_t y = 0; y < h; ++y) png_write_row(png, rows + size_t(y) * size_t(pitch));
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, info ? &info : nullptr);
  return std::fclose(f) == 0 && ok;
}

bool Tool_WriteFramePng(const char* path, const std::vector<uint32_t>& px, uint32_t w, uint32_t h) {
  if (px.size() < size_t(w) * h) return false;
  return Tool_WriteRowsPng(path, reinterpret_cast<const uint8_t*>(px.data()), w, h, int32_t(w * 4));
}

static int GfxDemoCommand(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: varnetool gfx-demo OUT.png\n");
    return 2;
  }
  Direct3DSettings s;
  s.backBufferWidth = 320;
  s.backBufferHeight = 180;
  Direct3D_setSettings(s);
  if (!Direct3D_init(nullptr) || !drawScene()) {
    std::fprintf(stderr, "gfx-demo: the device could not draw\n");
    Direct3D_release();
    return 1;
  }
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  bool ok = Direct3D_device()->GetLastPresentedFrame(&px, &w, &h) && Tool_WriteFramePng(argv[1], px, w, h);
  Direct3D_release();
  if (!ok) {
    std::fprintf(stderr, "gfx-demo: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %ux%u\n", argv[1], w, h);
  return 0;
}

#include "commands.h"
static const bool varnetool_registered_gfx_demo =
    ToolCommand_Register({"gfx-demo", "gfx-demo OUT.png   draw the 3D device's test scene headless", GfxDemoCommand});
