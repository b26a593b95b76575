// Frames drawn through the render list on the software device at 1280 x 720:
// - an ADV frame: a background, three alpha-blended character sprites, a nine-patch message
//   window, 120 outlined glyphs (eight outline copies and the glyph each) and a fading layer,
//   from the clear to the present;
// - the build of the render list of 1,000 sprites (no drawing);
// beside memcpy of one frame. Ren'Py 8's median idle text redraw measured on this machine was
// 10.7 ms per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/direct3d.h"
#include "render/draw.h"
#include "render/special_draws.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "scene/resource_draws.h"
#include "scene/scene_hooks.h"
#include "scene/sprite3d.h"

namespace {

// Each drawing benchmark builds a Scene, which brings up the device, resources and layer tree, and
// hangs its layers on the root before the timed loop, so setup stays out of the figures. Picture
// computes textures pixel by pixel and Sprite wraps them in layers; the text layer instead draws
// through the DrawText callback, which takes its texture from GlyphPicture. The memcpy benchmark
// needs no Scene and gives the cost of moving one frame's bytes.
constexpr int W = 1280, H = 720;

template <class F>
Resource* Picture(const char* name, int w, int h, F f) {
  std::string key = std::string(name) + "$32," + std::to_string(w) + "," + std::to_string(h);
  std::u16string wide(key.begin(), key.end());
  Resource* r = Texture_open(wide.c_str());
  IDirect3DTexture9* t = Texture_d3d(r);
  D3DLOCKED_RECT lr;
  if (t && t->LockRect(0, &lr, nullptr, 0) == D3D_OK) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t v = f(x, y);
        // Rows are stepped by Pitch, in bytes, since it may exceed 4 * w: pixel (3, 2) lies at 2 *
        // Pitch + 12.
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch + 4 * x, &v, 4);
      }
    t->UnlockRect(0);
  }
  return r;
}

FrameLayer* Sprite(FrameLayer* parent, Resource* texture, RectF dst, RectF src) {
  FrameLayer* l = Sprite3D_create(1, parent);
  FrameLayer_SetVisible(l, 1);
  FrameLayer_setCamera(l, 4);
  Sprite3D_setTexture(l, texture);
  Sprite3D_setDestRect(l, &dst);
  Sprite3D_setSrcRect(l, &src);
  return l;
}

// Static storage because DrawText is a plain function pointer and cannot capture the texture; it
// must be set before the first draw.
Resource*& GlyphPicture() {
  static Resource* glyph = nullptr;
  return glyph;
}

// 120 glyphs in four lines of 30, as a message window's text layer draws them.
void DrawText(FrameLayer*, FrameLayerDrawContext* context) {
  Render_setTransform(D3DTS_WORLD, &context->world);
  Render_setDefaultStates();
  RectF src = {0, 0, 24, 24};
  for (int i = 0; i < 120; ++i) {
    // Glyph 31 is column 1 of row 1, at (174, 556); the last, 119, ends at (1150, 652), inside the
    // message window.
    float x = 140.0f + (i % 30) * 34, y = 520.0f + (i / 30) * 36;
    RectF dst = {x, y, x + 24, y + 24};
    Render_drawTextRes(&dst, &src, GlyphPicture());
  }
}

struct Scene {
  Scene() {
    Direct3DSettings s;
    s.backBufferWidth = W;
    s.backBufferHeight = H;
    s.screenWidth = W;
    s.screenHeight = H;
    Direct3D_setSettings(s);
    Direct3D_init(nullptr);
    ResourceTypes_setup();
    FrameLayer_init();
  }
  // Runs after the benchmark's body, so pictures must be released there, before the resource
  // manager and then the device go.
  ~Scene() {
    FrameLayer_shutdown();
    ResMan_shutdown();
    Direct3D_release();
  }
};

void BM_AdvFrame(benchmark::State& state) {
  Scene scene;
  FrameLayer* root = FrameLayer_getRoot();
  Resource* background = Picture("bg", 1024, 576, [](int x, int y) {
    return 0xFF000000u | uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | uint32_t((x + y) & 255);
  });
  Resource* chara = Picture("chara", 400, 600, [](int x, int y) {
    double dx = (x - 200) / 200.0, dy = (y - 300) / 300.0;
    // Opaque inside the ellipse that touches the picture's edges, clear outside: the centre gives
    // 0 and alpha 255, the corner (0, 0) gives 2 and alpha 0.
    uint32_t a = dx * dx + dy * dy < 1 ? 255 : 0;
    return a << 24 | 0xC08060u;
  });
  Resource* frame = Picture("window", 48, 48, [](int x, int y) {
    bool border = x < 12 || y < 12 || x >= 36 || y >= 36;
    return border ? 0xFF806040u : 0xC0202040u;
  });
  GlyphPicture() = Picture("glyph", 24, 24, [](int x, int y) {
    return uint32_t((x * 7 + y * 11) % 256) << 24 | 0xFFFFFFu;
  });
  Sprite(root, background, {0, 0, W, H}, {0, 0, 1024, 576});
  for (int i = 0; i < 3; ++i) Sprite(root, chara, {100.0f + i * 380, 60, 500.0f + i * 380, 660}, {0, 0, 400, 600});
  FrameLayer* window = Sprite(root, frame, {100, 500, 1180, 700}, {0, 0, 48, 48});
  // Matches the 12-pixel border painted into the 48 x 48 picture; change both together.
  RectF centre = {12, 12, 36, 36};
  Sprite3D_setNinePatch(window, &centre);
  FrameLayerClass text{};
  std::memcpy(text.name, u"BENCH_TEXT", sizeof(u"BENCH_TEXT"));
  text.onCreate = [](FrameLayer*) { return 1; };
  text.onDraw = DrawText;
  FrameLayer_registerClass(&text);
  FrameLayer* textLayer = FrameLayer_create(u"BENCH_TEXT", 2, root);
  FrameLayer_SetVisible(textLayer, 1);
  FrameLayer_setCamera(textLayer, 4);
  FrameLayer* fading = Sprite(root, chara, {800, 100, 1000, 400}, {0, 0, 400, 600});
  FrameLayer_setAlpha(fading, 0.5f);

  for (auto _ : state) {
    Direct3D_beginScene();
    Render_clearTarget(0xFF000000);
    FrameLayer_drawSubtree(root);
    Direct3D_endScene();
    Direct3D_present();
  }
  // Written by hand: background, three characters, window, text layer and fading sprite.
  state.counters["drawables"] = 7;
  for (Resource* r : {background, chara, frame, GlyphPicture()}) Resource_release(r);
}
BENCHMARK(BM_AdvFrame)->Unit(benchmark::kMillisecond);

void BM_RenderListBuild1000(benchmark::State& state) {
  Scene scene;
  FrameLayer* root = FrameLayer_getRoot();
  for (int i = 0; i < 1000; ++i) {
    FrameLayer* l = Sprite(root, nullptr, {0, 0, 10, 10}, {0, 0, 10, 10});
    D3DXMATRIX m;
    // Spreads the sprites over a grid 100 wide: sprite 345 goes to (45, 3).
    D3DXMatrixTranslation(&m, float(i % 100), float(i / 100), 0);
    FrameLayer_setMatrix(l, &m);
  }
  for (auto _ : state) {
    int from = 0, to = 0;
    FrameLayer_collectRenderList(root, nullptr, &from, &to);
    benchmark::DoNotOptimize(to);
    // Puts the count back to where this pass began, so the list does not grow from one iteration
    // to the next.
    FrameLayer_setRenderCount(from);
  }
}
BENCHMARK(BM_RenderListBuild1000)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame(benchmark::State& state) {
  // 1280 * 720 pixels of 4 bytes, 3,686,400 bytes a copy; both vectors are filled beforehand, so
  // first-touch page faults stay out of the loop.
  std::vector<uint32_t> a(size_t(W) * H, 1), b(size_t(W) * H);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
