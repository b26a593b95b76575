// The two effects of the software device at a 1280 x 720 screen: the overlay layers' blur
// (a vertical and a horizontal pass over 1024 x 1024 targets, and over the 512 x 512 half
// targets) and one 1280 x 720 YUV movie frame drawn to the back buffer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "render/direct3d.h"
#include "render/post_blur.h"
#include "render/yuv_shader.h"
#include "stream/stream_io.h"

namespace {

// A game folder holding the two effect files, a 1280 x 720 device, the effects loaded.
struct Setup {
  std::filesystem::path dir;
  Setup() {
    char pattern[] = "/tmp/varne_bench_XXXXXX";
    dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir / "data/shader");
    std::ofstream(dir / "data/shader/blurcolor.fx") << "// blur\n";
    std::ofstream(dir / "data/shader/yuv.fx") << "// yuv\n";
    PathResolver_SetBase(dir);
    StreamIOMan_Setup();
    Direct3DSettings s;
    s.backBufferWidth = 1280;
    s.backBufferHeight = 720;
    Direct3D_setSettings(s);
    Direct3D_init(nullptr);
    // Neither benchmark loop opens or closes a scene; all their draws fall inside this one.
    Direct3D_beginScene();
    PostBlur_Load();
    YUVShader_init();
  }
  // The effects go before the device and the folder goes last. Both benchmarks free their own
  // textures in the body, before this destructor runs.
  ~Setup() {
    YUVShader_release();
    PostBlur_resetForTests();
    Direct3D_release();
    StreamIOMan_Release();
    std::filesystem::remove_all(dir);
  }
};

// Steps from row to row by Pitch, which can be larger than the row's pixels, and fills Width times
// the format's bytes per pixel. Values wrap at 256: x = 30, y = 20 gives 270, stored as 14.
void fillGradient(IDirect3DTexture9* t) {
  D3DSURFACE_DESC d;
  D3DLOCKED_RECT lr;
  t->GetLevelDesc(0, &d);
  t->LockRect(0, &lr, nullptr, 0);
  for (uint32_t y = 0; y < d.Height; y++) {
    uint8_t* row = static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch;
    for (uint32_t x = 0; x < d.Width * Gfx_BytesPerPixel(d.Format); x++)
      row[x] = static_cast<uint8_t>(x * 7 + y * 3);
  }
  t->UnlockRect(0);
}

void BM_PostBlurTwoPasses(benchmark::State& state) {
  Setup setup;
  bool half = state.range(0) != 0;
  IDirect3DTexture9* tex[3];
  for (IDirect3DTexture9*& t : tex) t = half ? PostBlur_CreateHalfTarget() : PostBlur_CreateTarget();
  fillGradient(tex[0]);
  D3DXMATRIX id;
  D3DXMatrixIdentity(&id);
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) Direct3D_device()->SetTransform(t, &id);
  for (auto _ : state) {
    // The gradient in tex[0] is blurred into tex[1], and that into tex[2]. tex[0] is never a
    // target, so each round starts from the same input.
    PostBlur_SetupPass();
    PostBlur_Pass(tex[1], tex[0], 1, 4.0f);
    PostBlur_Pass(tex[2], tex[1], 0, 4.0f);
  }
  D3DSURFACE_DESC d;
  tex[0]->GetLevelDesc(0, &d);
  // The factor 2 counts both passes: 1024 x 1024 x 2 = 2,097,152 pixels a round, or 524,288 with
  // half targets.
  state.SetItemsProcessed(state.iterations() * int64_t(d.Width) * d.Height * 2);
  state.SetLabel(std::to_string(d.Width) + " x " + std::to_string(d.Height) + ", pixels = both passes");
  for (IDirect3DTexture9* t : tex) t->Release();
}
BENCHMARK(BM_PostBlurTwoPasses)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_YuvFrame720p(benchmark::State& state) {
  Setup setup;
  YuvFrame* f = YuvFrame_create(1280, 720);
  for (IDirect3DTexture9* p : f->plane) fillGradient(p);
  D3DXMATRIX flip, look, view, proj;
  // With y flipped first, quads can use screen coordinates with y growing downwards. The corner
  // (0, 0) lies 640 left of and 360 above the eye, which the projection maps to (-1, 1), the top
  // left; (1280, 720) becomes (1280, -720) and lands on (1, -1). The plane z = 0 is 300 from the
  // eye, inside the 1 to 1000 depth range.
  D3DXVECTOR3 eye = {640, -360, -300}, at = {640, -360, 0}, up = {0, 1, 0};
  D3DXMatrixScaling(&flip, 1, -1, 1);
  D3DXMatrixLookAtLH(&look, &eye, &at, &up);
  D3DXMatrixMultiply(&view, &flip, &look);
  D3DXMatrixOrthoLH(&proj, 1280, 720, 1, 1000);
  Direct3D_device()->SetTransform(D3DTS_VIEW, &view);
  Direct3D_device()->SetTransform(D3DTS_PROJECTION, &proj);
  RectF dst = {0, 0, 1280, 720}, src = {0, 0, 1280, 720};
  for (auto _ : state) {
    YUVShader_lock();
    YUVShader_setQuad(&dst, &src, f);
    YUVShader_setFrame(f);
    YUVShader_draw();
    // Each round ends with no frame set, so f is not the current frame when YuvFrame_destroy frees
    // it after the loop.
    YUVShader_setFrame(nullptr);
    YUVShader_unlock();
  }
  state.SetItemsProcessed(state.iterations() * 1280 * 720);
  YuvFrame_destroy(f);
}
BENCHMARK(BM_YuvFrame720p)->Unit(benchmark::kMillisecond);

}  // namespace
