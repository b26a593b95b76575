// varnetool shader-demo GAME_DIR OUT.png: the two effects of the device headless, with the
// effect files of GAME_DIR/data/shader: a checker board as it is (left) and through the two
// blur passes (right) in the top half; colour bars as a YUV movie frame below. 320 x 180.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "commands.h"
#include "platform/paths.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/post_blur.h"
#include "render/yuv_shader.h"
#include "stream/stream_io.h"

namespace {

// Eight 100% bars in BT.601 limited range: white, yellow, cyan, green, magenta, red, blue, black.
constexpr uint8_t kBars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                                 {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};

// Fills a texture's first level: f(x, y) gives one byte per texel for L8, else an ARGB colour.
template <class F>
bool fill(IDirect3DTexture9* t, F f) {
  // A null texture, or a failed description or lock, returns false with no texel written. Rows
  // advance by lr.Pitch, since a locked row may be longer than its texels.
  D3DSURFACE_DESC d;
  D3DLOCKED_RECT lr;
  if (!t || Gfx_Failed(t->GetLevelDesc(0, &d)) || Gfx_Failed(t->LockRect(0, &lr, nullptr, 0))) return false;
  for (uint32_t y = 0; y < d.Height; y++)
    for (uint32_t x = 0; x < d.Width; x++)
      Gfx_WritePixel(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * Gfx_BytesPerPixel(d.Format),
                     d.Format, f(static_cast<int>(x), static_cast<int>(y)));
  t->UnlockRect(0);
  return true;
}

}  // namespace

// On success the caller owns both textures and must release them. On failure the two outputs are
// left unwritten and whatever was created is released here.
bool Tool_BlurCheckerBoard(IDirect3DTexture9** plain, IDirect3DTexture9** blurred) {
  IDirect3DTexture9* tex[3] = {PostBlur_CreateTarget(), PostBlur_CreateTarget(), PostBlur_CreateTarget()};
  // Cells are 12 texels wide: texel (0, 0) sums to 0 and is dark, (12, 0) sums to 1 and is light,
  // (12, 12) sums to 2 and is dark again.
  bool ok = tex[0] && tex[1] && tex[2] &&
            fill(tex[0], [](int x, int y) { return ((x / 12 + y / 12) & 1) ? 0xFFF0F0F0u : 0xFF203080u; });
  if (ok) {
    // The passes run under identity transforms, so the caller's view and projection are kept and
    // put back afterwards.
    D3DXMATRIX view, projection, id;
    Render_getTransform(D3DTS_VIEW, &view);
    Render_getTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixIdentity(&id);
    Render_setTransform(D3DTS_VIEW, &id);
    Render_setTransform(D3DTS_PROJECTION, &id);
    PostBlur_SetupPass();
    // The target comes first, then the source. The second pass reads what the first wrote, so
    // their order matters, and tex[0] stays unblurred for the comparison.
    PostBlur_Pass(tex[1], tex[0], 1, 4.0f);
    PostBlur_Pass(tex[2], tex[1], 0, 4.0f);
    Render_setTransform(D3DTS_VIEW, &view);
    Render_setTransform(D3DTS_PROJECTION, &projection);
  }
  // The intermediate texture is needed by neither outcome.
  if (tex[1]) tex[1]->Release();
  if (!ok) {
    if (tex[0]) tex[0]->Release();
    if (tex[2]) tex[2]->Release();
    return false;
  }
  *plain = tex[0];
  *blurred = tex[2];
  return true;
}

bool Tool_DrawYuvBars(const RectF& dst) {
  YuvFrame* frame = YuvFrame_create(64, 8);
  if (!frame) return false;
  YUVShader_lock();
  for (int i = 0; i < 3; i++)
    fill(frame->plane[i], [&](int x, int) {
      // Luma column 40 gives bar 5. The chroma planes reach the same bar at column 20, because
      // their x is doubled to match half the width.
      int bar = (i == 0 ? x : 2 * x) / 8;
      // The multiplication repeats the byte in all three colour channels: 235 (0xEB) becomes
      // 0xEBEBEB.
      return kBars[bar][i] * 0x010101u;
    });
  RectF src = {0, 0, 64, 8};
  YUVShader_setQuad(&dst, &src, frame);
  YUVShader_setFrame(frame);
  YUVShader_draw();
  // The frame is detached from the shader before it is destroyed.
  YUVShader_setFrame(nullptr);
  YUVShader_unlock();
  YuvFrame_destroy(frame);
  return true;
}

namespace {

bool drawBlur() {
  IDirect3DTexture9 *plain = nullptr, *blurred = nullptr;
  if (!Tool_BlurCheckerBoard(&plain, &blurred)) return false;
  // The camera is set after the blur, which restores the transforms it found.
  Tool_ScreenCamera(320, 180);
  // Source and destinations are all 96 x 96, so texels map one to one and blurring comes from the
  // passes alone.
  RectF src = {0, 0, 96, 96}, left = {8, 8, 104, 104}, right = {216, 8, 312, 104};
  Render_drawQuad(&left, &src, plain, 0xFFFFFFFF, 0);
  Render_drawQuad(&right, &src, blurred, 0xFFFFFFFF, 0);
  plain->Release();
  blurred->Release();
  return true;
}

bool drawBars() { return Tool_DrawYuvBars({8, 120, 312, 172}); }

int ShaderDemoCommand(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: varnetool shader-demo GAME_DIR OUT.png\n");
    return 2;
  }
  std::error_code ec;
  PathResolver_SetBase(std::filesystem::absolute(argv[1], ec));
  StreamIOMan_Setup();
  Direct3DSettings s;
  s.backBufferWidth = 320;
  s.backBufferHeight = 180;
  Direct3D_setSettings(s);
  // The scene is ended and presented only if it was begun; a later drawing failure still reaches
  // both calls.
  bool ok = Direct3D_init(nullptr) && Direct3D_beginScene();
  if (ok) {
    Render_clearTarget(0xFF202020);
    ok = !Gfx_Failed(PostBlur_Load());
    YUVShader_init();
    ok = ok && YUVShader_hasEffect() && drawBlur() && drawBars();
    Direct3D_endScene();
    Direct3D_present();
  }
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  // The frame is read back after presenting, and the device is touched only if everything before
  // succeeded.
  ok = ok && Direct3D_device()->GetLastPresentedFrame(&px, &w, &h) && Tool_WriteFramePng(argv[2], px, w, h);
  YUVShader_release();
  Direct3D_release();
  StreamIOMan_Release();
  if (!ok) {
    std::fprintf(stderr, "shader-demo: the effects of %s/data/shader could not draw into %s\n", argv[1], argv[2]);
    return 1;
  }
  std::printf("%s: %ux%u\n", argv[2], w, h);
  return 0;
}

}  // namespace

// Initialising this constant registers the command during static initialisation.
static const bool varnetool_registered_shader_demo = ToolCommand_Register(
    {"shader-demo", "shader-demo GAME_DIR OUT.png   draw the blur and YUV effects headless", ShaderDemoCommand});
