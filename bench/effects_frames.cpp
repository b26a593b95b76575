// The frame-copy and overlay effects at 1280 x 720 on the software 3D device, beside memcpy of
// the frame:
// - one blur pass of the bloom (512 x 512, 15 taps along a diagonal) and pixman's convolution
//   filter with a 15 x 1 kernel on a 512 x 512 picture;
// - a whole bloom frame (the back buffer copied, two passes, the blend over the screen);
// - an effect_onpa frame ("effect2": the frame copied and drawn twice);
// - an effect_particle "smoke" frame with 60 live puffs (the update and the draw).
// The layers draw over a test card as the program draws them, on a fake clock; the card's frame
// alone is measured too.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "anim/tweener.h"
#include "effects/effect_blur.h"
#include "effects/effect_particle.h"
#include "effects/effects.h"
#include "format/xml.h"
#include "main/program.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "shell/clock.h"
#include "stream/stream_forms.h"
#include "stream/stream_io.h"

namespace {

constexpr int W = 1280, H = 720, kSide = 512;

FakeClock g_clock{1000};

uint32_t Card(int x, int y) {
  return 0xFF000000 | uint32_t(30 + x * 200 / (W - 1)) << 16 | ((x / 40) & 1 ? 220u : 60u) << 8 | uint32_t(y * 255 / (H - 1));
}

// A temporary game folder (the blur effect file and a smoke texture), the device, the layer tree
// with a card and the effect classes.
struct Stage {
  std::filesystem::path dir;
  FrameLayer* card = nullptr;

  Stage() {
    DebugLog_setEnabled(false);
    dir = std::filesystem::temp_directory_path() / ("varne-bench-frames-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "data/shader");
    std::filesystem::create_directories(dir / "data/picture/effect/tex");
    std::ofstream(dir / "data/shader/blurcolor.fx") << "technique PostProcess { pass P0 {} }\n";
    writeSmoke((dir / "data/picture/effect/tex/smoke.png").string());
    PathResolver_SetBase(dir);
    StreamIOMan_Setup();
    Timer_SetSource(FakeClock_Source, &g_clock);
    Clock_setSource(FakeClock_Source, &g_clock, [](uint32_t ms, void*) { g_clock.now += ms; });
    Program_setTables();
    Direct3DSettings s;
    s.backBufferWidth = W;
    s.backBufferHeight = H;
    Direct3D_setSettings(s);
    Direct3D_init(nullptr);
    ResourceTypes_setup();
    Tweener_startup();
    FrameLayer_init();
    FrameLayer_setupCameras();
    Clock_setTick(Clock_adjusted(Clock_realTime()));
    Clock_update();
    FrameLayerClass cls{};
    std::memcpy(cls.name, u"BENCHCARD", sizeof(u"BENCHCARD"));
    cls.onDraw = [](FrameLayer* l, FrameLayerDrawContext* context) {
      Render_setTransform(D3DTS_WORLD, &context->world);
      RectF whole = {0, 0, float(W), float(H)};
      Render_drawQuad(&whole, &whole, static_cast<IDirect3DTexture9*>(l->data), 0xFFFFFFFF, BLEND_NORMAL);
    };
    FrameLayer_registerClass(&cls);
    IDirect3DTexture9* t = nullptr;
    Direct3D_device()->CreateTexture(W, H, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = Card(x, y);
    t->UnlockRect(0);
    card = FrameLayer_create(u"BENCHCARD", 1, FrameLayer_getRoot());
    card->data = t;
    FrameLayer_setCamera(card, 4);
    FrameLayer_SetVisible(card, 1);
    Effect_registerClasses();
  }
  ~Stage() { std::filesystem::remove_all(dir); }

  static void writeSmoke(const std::string& path) {
    std::vector<uint8_t> px(128 * 128 * 4);
    for (int y = 0; y < 128; y++)
      for (int x = 0; x < 128; x++) {
        int dx = x % 64 - 32, dy = y % 64 - 32;
        uint8_t* p = &px[size_t(y * 128 + x) * 4];
        p[0] = p[1] = p[2] = 235;
        p[3] = uint8_t(std::max(0, 200 - (dx * dx + dy * dy) * 200 / 1024));
      }
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 128;
    image.height = 128;
    image.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr);
  }

  // A layer of the class over the card, given "k=v" parameters, started.
  static FrameLayer* effect(const char16_t* name, const char16_t* key, const char16_t* value) {
    FrameLayer* layer = FrameLayer_create(name, 0, FrameLayer_getRoot());
    FrameLayer_setCamera(layer, 4);
    XmlNode* node = XmlNode_create(u"param", nullptr);
    XmlNode_addAttr(node, key, value);
    FrameLayer_SendMessage(layer, 1124, 0, reinterpret_cast<LPARAM>(node));
    XmlNode_delete(node);
    FrameLayer_SendMessage(layer, 1125, 0, 0);
    FrameLayer_SetVisible(layer, 1);
    return layer;
  }
};

Stage& stage() {
  static Stage s;
  return s;
}

void Advance(uint32_t ms) {
  g_clock.now += ms;
  Clock_setTick(Clock_adjusted(Clock_realTime()));
  while (Clock_update()) {
  }
  Tweener_tick();
}

// The card and the layer drawn as one frame.
void DrawFrame(FrameLayer* layer) {
  Direct3D_beginScene();
  Render_clear();
  FrameLayer_drawSubtree(stage().card);
  if (layer) FrameLayer_drawSubtree(layer);
  Direct3D_endScene();
}

void BM_Memcpy(benchmark::State& st) {
  std::vector<uint32_t> a(W * H, 1), b(W * H);
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
  }
}

void BM_BloomPass(benchmark::State& st) {
  stage();
  if (!Bloom_isLoaded()) {
    st.SkipWithError("no blur effect");
    return;
  }
  Direct3D_beginScene();
  Bloom_render(1, 1);  // the targets made and the effect set up
  for (auto _ : st) Bloom_setupKernel(Bloom_target(1), Bloom_target(0), 1, 1);
  Direct3D_endScene();
}

void BM_Pixman_Convolution15x1(benchmark::State& st) {
  std::vector<uint32_t> src(kSide * kSide), dst(kSide * kSide);
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++) src[size_t(y) * kSide + x] = Card(x * 2, y);
  pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, src.data(), kSide * 4);
  pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dst.data(), kSide * 4);
  std::vector<pixman_fixed_t> params = {pixman_int_to_fixed(15), pixman_int_to_fixed(1)};
  for (int i = 0; i < 15; i++) params.push_back(pixman_double_to_fixed(1.0 / 15));
  pixman_image_set_filter(source, PIXMAN_FILTER_CONVOLUTION, params.data(), int(params.size()));
  for (auto _ : st) pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, kSide, kSide);
  pixman_image_unref(source);
  pixman_image_unref(target);
}

// The card alone: the part of each frame below that is not the effect's.
void BM_CardFrame(benchmark::State& st) {
  stage();
  for (auto _ : st) DrawFrame(nullptr);
}

void BM_BloomFrame(benchmark::State& st) {
  FrameLayer* layer = stage().effect(u"effect_blur", u"bloom", u"1.2");
  for (auto _ : st) DrawFrame(layer);
  FrameLayer_delete(layer);
}

void BM_OnpaFrame(benchmark::State& st) {
  FrameLayer* layer = stage().effect(u"effect_onpa", u"src", u"effect2");
  Advance(100);
  for (auto _ : st) DrawFrame(layer);
  FrameLayer_delete(layer);
}

void BM_SmokeFrame60Puffs(benchmark::State& st) {
  FrameLayer* layer = stage().effect(u"effect_particle", u"src", u"smoke");
  XmlNode* node = XmlNode_create(u"param", nullptr);
  XmlNode_addAttr(node, u"src", u"smoke");
  FrameLayer_SendMessage(layer, 1124, 0, reinterpret_cast<LPARAM>(node));  // 80 puffs
  XmlNode_delete(node);
  for (int i = 0; i < 200 && EffectParticle_particles(layer).size() > 60; i++) Advance(500);
  st.counters["puffs"] = double(EffectParticle_particles(layer).size());
  for (auto _ : st) {
    Advance(16);
    DrawFrame(layer);
  }
  FrameLayer_delete(layer);
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_BloomPass);
BENCHMARK(BM_Pixman_Convolution15x1);
BENCHMARK(BM_CardFrame);
BENCHMARK(BM_BloomFrame);
BENCHMARK(BM_OnpaFrame);
BENCHMARK(BM_SmokeFrame60Puffs);
