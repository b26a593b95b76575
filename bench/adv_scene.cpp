// Scene objects: one frame's update and depth sort of a container of 100 animating scenario
// layers (each with its picture layer) against the bare work it stands on (600 track
// evaluations and a stable sort of 100 depths); a 1280 x 720 frame of a picture layer during its
// cross-fade (two full-screen pictures through the capture) against one opaque
// full-screen draw of a texture.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "adv/stage/ol3d.h"
#include "adv/stage/scene_layer.h"
#include "adv/stage/tween3.h"
#include "anim/tweener.h"
#include "format/xml.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/textures.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "stream/stream_io.h"
#include "adv/tag/tag_parser.h"

namespace {

FakeClock g_clock;

// The layer tree (headless) and the software device at 1280 x 720; once.
void startScene() {
  const int w = 1280, h = 720;
  static bool started = false;
  if (started) return;
  started = true;
  DebugLog_setEnabled(false);
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "varne_bench_adv_scene";
  std::filesystem::create_directories(dir / "data/image");
  for (auto [name, colour] : {std::pair{"a.png", 0xFFC8503Cu}, std::pair{"b.png", 0xFF3C78DCu}}) {
    std::vector<uint32_t> pixels(size_t(w) * h, colour);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    image.format = PNG_FORMAT_BGRA;
    png_image_write_to_file(&image, (dir / "data/image" / name).c_str(), 0, pixels.data(), 0, nullptr);
  }
  PathResolver_SetBase(dir);
  StreamIOMan_Setup();
  g_clock.now = 10000;
  Timer_SetSource(FakeClock_Source, &g_clock);
  Window_Init("headless");
  App_setMainThread();
  App_installHooks();
  Direct3DSettings settings;
  settings.screenWidth = settings.backBufferWidth = w;
  settings.screenHeight = settings.backBufferHeight = h;
  Direct3D_setSettings(settings);
  Direct3D_init(nullptr);
  ResourceTypes_setup();
  FrameLayer_init();
  FrameLayer_setupCameras();
  GameTimer_init();
  Tweener_startup();
}

// 100 layers, each with a picture and its position, rotation, scale, opacity and centre
// tracks running for a long time, at depths that the animation keeps reordering.
FrameLayer* animatedContainer() {
  static FrameLayer* container = nullptr;
  if (container) return container;
  container = LayerContainer_create(FrameLayer_getRoot(), 50);
  for (int i = 0; i < 100; ++i) {
    std::u16string id = u"l" + std::u16string(1, char16_t(u'A' + i / 26)) + std::u16string(1, char16_t(u'a' + i % 26));
    SceneLayer* layer = LayerContainer_getLayer(container, SceneLayer_findOrCreate(container, id.c_str()));
    FrameLayer* picture = OL3D_create(0, container);
    FrameLayer_addRef(picture);
    layer->picture = picture;
    float z = float((i * 37) % 100);
    Tween3_set(&layer->tracks[0], float(i * 10), float(i * 5), z, 0, 0);
    Tween3_set(&layer->tracks[0], float(i * 12), float(i * 3), 100 - z, 1000.0f, 0);
    Tween3_set(&layer->tracks[1], 10, 10, 0, 1000.0f, 3);
    Tween3_set(&layer->tracks[2], 90, 0, 0, 1000.0f, 5);
    Tween3_set(&layer->tracks[3], 2, 2, 0, 1000.0f, 7);
    Tween3_set(&layer->tracks[4], 0.5f, 0, 0, 1000.0f, 9);
    for (int t = 0; t < 5; ++t) Tween3_start(&layer->tracks[t]);
  }
  LayerContainer_update(container);
  return container;
}

void BM_ContainerUpdateAndSort100(benchmark::State& state) {
  startScene();
  FrameLayer* container = animatedContainer();
  for (auto _ : state) {
    g_clock.now += 16;
    LayerContainer_update(container);
  }
  benchmark::DoNotOptimize(container);
}
BENCHMARK(BM_ContainerUpdateAndSort100);

// The bare work: six tracks of 100 layers evaluated (the sixth inactive, as in a layer) and
// 100 depths sorted stably.
void BM_BareEvaluateAndSort100(benchmark::State& state) {
  startScene();
  std::vector<Tween3> tracks(600);
  for (size_t i = 0; i < tracks.size(); ++i) {
    Tween3_set(&tracks[i], 0, 0, float(i % 100), 0, 0);
    if (i % 6 != 5) {
      Tween3_set(&tracks[i], float(i), 1, 100 - float(i % 100), 1000.0f, int(i % 30));
      Tween3_start(&tracks[i]);
    }
  }
  struct Depth {
    float z;
    int order;
  };
  std::vector<Depth> depths(100);
  for (auto _ : state) {
    g_clock.now += 16;
    uint32_t now = Camera_now();
    for (size_t i = 0; i < tracks.size(); ++i) {
      float x = 0, y = 0, z = 0;
      Tween3_evaluate(&tracks[i], now, &x, &y, &z);
      if (i % 6 == 0) depths[i / 6] = {z, int(i / 6)};
    }
    std::stable_sort(depths.begin(), depths.end(), [](const Depth& a, const Depth& b) { return a.z > b.z; });
    benchmark::DoNotOptimize(depths.data());
  }
}
BENCHMARK(BM_BareEvaluateAndSort100);

// A picture layer over the screen, cross-fading from a to b (the clock stands still, so every
// frame composes both pictures through the capture).
FrameLayer* crossFading() {
  static FrameLayer* picture = nullptr;
  if (picture) return picture;
  picture = OL3D_create(0, FrameLayer_getRoot());
  FrameLayer_setCamera(picture, 4);
  FrameLayer_SetVisible(picture, 1);
  XmlNode* a = TagParser_parse(u"<param src-type='image' src='data/image/a.png'>");
  XmlNode* b = TagParser_parse(u"<param src-type='image' src='data/image/b.png' time='1000'>");
  OL3D_loadSource(picture, a);
  OL3D_loadSource(picture, b);
  XmlNode_delete(a);
  XmlNode_delete(b);
  return picture;
}

void drawFrame(FrameLayer* layer) {
  Direct3D_beginScene();
  Render_clearTarget(0xFF000000);
  FrameLayer_drawSubtree(layer);
  Direct3D_endScene();
}

void BM_CrossFadeFrame1280x720(benchmark::State& state) {
  startScene();
  FrameLayer* picture = crossFading();
  for (auto _ : state) drawFrame(FrameLayer_getRoot());
  state.counters["state"] = float(OL3D_getState(picture));
}
BENCHMARK(BM_CrossFadeFrame1280x720)->Unit(benchmark::kMillisecond);

void BM_OpaqueFullScreenDraw1280x720(benchmark::State& state) {
  startScene();
  IDirect3DTexture9* texture = Render_createTexture(1280, 720, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED);
  RectF whole{0, 0, 1280, 720};
  for (auto _ : state) {
    Direct3D_beginScene();
    Render_clearTarget(0xFF000000);
    FrameLayer_applyCamera(4);
    Render_drawQuad(&whole, &whole, texture, 0xFFFFFFFF, BLEND_NORMAL);
    Direct3D_endScene();
  }
  texture->Release();
}
BENCHMARK(BM_OpaqueFullScreenDraw1280x720)->Unit(benchmark::kMillisecond);

}  // namespace
