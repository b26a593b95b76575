// One 1280 x 720 frame of each transition at progress 0.5 on the software 3D device, beside
// memcpy of the frame and pixman doing the nearest equivalent work:
// - the cross-fade (EFFECT_overlap without a mask) and pixman OVER through a 50% solid mask;
// - the mask dissolve (EFFECT_overlap with a mask);
// - the wipes' cross-fade and mask dissolve (EFFECT_wipe without a wipe, and "mask");
// - the stripe wipe (EFFECT_wipe, type1 with 16 stripes turned 45 degrees);
// - a shade frame (EFFECT_shade: one blur step into the other target, then the faded draw) and
//   pixman's convolution filter with the same 5 x 5 kernel;
// - a break frame (EFFECT_break: the 1200 pieces moved and uploaded, then drawn).
// The effects run as the program runs them (the layer classes through Effect_start), on a fake
// clock: a frame of the shade and the break restarts their timer and moves the clock to half
// their time, so each iteration steps and draws one frame at progress 0.5.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/tweener.h"
#include "effects/effects.h"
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
#include "main/program.h"
#include "shell/adv_services.h"

namespace {

constexpr int W = 1280, H = 720;

uint32_t CardA(int x, int y) { return 0xFF000000 | uint32_t(x * 255 / (W - 1)) << 16 | uint32_t(y * 255 / (H - 1)) << 8 | 40; }
uint32_t CardB(int x, int) { return 0xFF000000 | uint32_t(30 + x * 200 / (W - 1)) << 16 | ((x / 40) & 1 ? 220u : 60u) << 8; }

FakeClock g_clock{1000};

IDirect3DTexture9* MakeTexture(uint32_t (*colour)(int, int)) {
  IDirect3DTexture9* t = nullptr;
  Direct3D_device()->CreateTexture(W, H, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
  D3DLOCKED_RECT lr;
  t->LockRect(0, &lr, nullptr, 0);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = colour(x, y);
  t->UnlockRect(0);
  return t;
}

// The device, the resource manager, the layer tree with two cards and the effect classes, and
// a mask picture in a temporary game folder.
struct Stage {
  FrameLayer* a = nullptr;
  FrameLayer* b = nullptr;
  std::filesystem::path dir;

  Stage() {
    DebugLog_setEnabled(false);
    dir = std::filesystem::temp_directory_path() / ("varne-bench-effects-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "data/picture/mask");
    writeMask((dir / "data/picture/mask/centre.png").string());
    PathResolver_SetBase(dir);
    StreamIOMan_Setup();
    Timer_SetSource(FakeClock_Source, &g_clock);
    Clock_setSource(FakeClock_Source, &g_clock, [](uint32_t ms, void*) { g_clock.now += ms; });
    Program_setTables();
    AdvServices adv = AdvServices_get();
    adv.MediaPath_resolveMask = [](void*, ScenarioProcessor*, const char16_t* name, std::u16string* path) {
      *path = u"data\\picture\\mask\\" + std::u16string(name) + u".png";
      return File_Exists(path->c_str());
    };
    AdvServices_set(&adv);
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
    FrameLayerClass card{};
    std::memcpy(card.name, u"BENCHCARD", sizeof(u"BENCHCARD"));
    card.onDraw = [](FrameLayer* l, FrameLayerDrawContext* context) {
      Render_setTransform(D3DTS_WORLD, &context->world);
      RectF whole = {0, 0, float(W), float(H)};
      Render_drawQuad(&whole, &whole, static_cast<IDirect3DTexture9*>(l->data), 0xFFFFFFFF, BLEND_NORMAL);
    };
    FrameLayer_registerClass(&card);
    a = makeCard(1, MakeTexture(CardA));
    b = makeCard(2, MakeTexture(CardB));
    ScreenEffectLayer_create();
    Effect_registerClasses();
  }
  ~Stage() { std::filesystem::remove_all(dir); }

  static FrameLayer* makeCard(int id, IDirect3DTexture9* texture) {
    FrameLayer* layer = FrameLayer_create(u"BENCHCARD", id, FrameLayer_getRoot());
    layer->data = texture;
    FrameLayer_setCamera(layer, 4);
    FrameLayer_SetVisible(layer, 1);
    return layer;
  }
  static void writeMask(const std::string& path) {
    std::vector<uint8_t> px(320 * 180 * 3);
    for (int y = 0; y < 180; y++)
      for (int x = 0; x < 320; x++)
        for (int c = 0; c < 3; c++) px[(y * 320 + x) * 3 + c] = uint8_t(255 - std::min(255, (std::abs(x - 160) + std::abs(y - 90)) * 255 / 250));
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 320;
    image.height = 180;
    image.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr);
  }

  // The effect of the tag made over card A, with card B shown beneath it.
  FrameLayer* start(const char16_t* tag) {
    Effect_end();
    FrameLayer_SetVisible(a, 1);
    FrameLayer_SetVisible(b, 0);
    Effect_start(tag);
    FrameLayer_SetVisible(a, 0);
    FrameLayer_SetVisible(b, 1);
    FrameLayer* container = FrameLayer_GetItem(FrameLayer_getRoot(), 12347);
    return FrameLayer_childAt(container, FrameLayer_childCount(container) - 1);
  }
};

Stage& stage() {
  static Stage s;
  return s;
}

// Timer 1 of the effect (re)started and the clock moved on by ms: its progress and step.
void Step(FrameLayer* effect, uint32_t ms) {
  FrameLayer_setTimer(effect, 1);
  g_clock.now += ms;
  Clock_setTick(Clock_adjusted(Clock_realTime()));
  Clock_update();
}

// The effect layer alone drawn over what the back buffer holds.
void DrawEffect(FrameLayer* effect) {
  Direct3D_beginScene();
  FrameLayer_drawSubtree(effect);
  Direct3D_endScene();
}

void BM_Memcpy(benchmark::State& st) {
  std::vector<uint32_t> a(W * H, 1), b(W * H);
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
  }
}

void RunStill(benchmark::State& st, const char16_t* tag) {
  FrameLayer* effect = stage().start(tag);
  Step(effect, 500);
  for (auto _ : st) DrawEffect(effect);
}

void BM_Overlap(benchmark::State& st) { RunStill(st, u"<effect class='overlap' type='system' time='1'>"); }
void BM_MaskDissolve(benchmark::State& st) { RunStill(st, u"<effect class='overlap' mask='centre' type='system' time='1'>"); }
void BM_WipeCrossFade(benchmark::State& st) { RunStill(st, u"<effect class='wipe' type='system' time='1'>"); }
void BM_WipeMask(benchmark::State& st) {
  RunStill(st, u"<effect class='wipe' wipe='mask?src=centre' type='system' time='1'>");
}
void BM_Type1_16Stripes45(benchmark::State& st) {
  RunStill(st, u"<effect class='wipe' wipe='type1?count=16&rotate=45' type='system' time='1'>");
}

void RunStepped(benchmark::State& st, const char16_t* tag) {
  FrameLayer* effect = stage().start(tag);
  for (auto _ : st) {
    Step(effect, 500);
    DrawEffect(effect);
  }
}

void BM_ShadeFrame(benchmark::State& st) { RunStepped(st, u"<effect class='shade' type='system' time='1'>"); }
void BM_BreakFrame(benchmark::State& st) { RunStepped(st, u"<effect class='break' time='1'>"); }

struct PixmanImages {
  std::vector<uint32_t> src, dst;
  pixman_image_t* source;
  pixman_image_t* target;
  PixmanImages() : src(W * H), dst(W * H) {
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        src[size_t(y) * W + x] = CardA(x, y);
        dst[size_t(y) * W + x] = CardB(x, y);
      }
    source = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, src.data(), W * 4);
    target = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, dst.data(), W * 4);
  }
  ~PixmanImages() {
    pixman_image_unref(source);
    pixman_image_unref(target);
  }
};

void BM_Pixman_OverHalfMask(benchmark::State& st) {
  PixmanImages p;
  pixman_color_t half = {0, 0, 0, 0x8000};
  pixman_image_t* mask = pixman_image_create_solid_fill(&half);
  for (auto _ : st) pixman_image_composite32(PIXMAN_OP_OVER, p.source, mask, p.target, 0, 0, 0, 0, 0, 0, W, H);
  pixman_image_unref(mask);
}

// The shade's step as a 5 x 5 kernel: each diagonal sample at 1.5 texels is the mean of a 2 x 2
// box, the main diagonal pair weighted 191/255, the other 64/255.
void BM_Pixman_Convolution5x5(benchmark::State& st) {
  PixmanImages p;
  double k[5][5] = {};
  auto box = [&](int x0, int y0, double w) {
    for (int y = y0; y < y0 + 2; y++)
      for (int x = x0; x < x0 + 2; x++) k[y][x] += w / 4;
  };
  box(0, 0, 191.0 / 255 / 2);
  box(3, 3, 191.0 / 255 / 2);
  box(3, 0, 64.0 / 255 / 2);
  box(0, 3, 64.0 / 255 / 2);
  std::vector<pixman_fixed_t> params = {pixman_int_to_fixed(5), pixman_int_to_fixed(5)};
  for (auto& row : k)
    for (double v : row) params.push_back(pixman_double_to_fixed(v));
  pixman_image_set_filter(p.source, PIXMAN_FILTER_CONVOLUTION, params.data(), int(params.size()));
  for (auto _ : st) pixman_image_composite32(PIXMAN_OP_SRC, p.source, nullptr, p.target, 0, 0, 0, 0, 0, 0, W, H);
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Overlap);
BENCHMARK(BM_Pixman_OverHalfMask);
BENCHMARK(BM_MaskDissolve);
BENCHMARK(BM_WipeCrossFade);
BENCHMARK(BM_WipeMask);
BENCHMARK(BM_Type1_16Stripes45);
BENCHMARK(BM_ShadeFrame);
BENCHMARK(BM_Pixman_Convolution5x5);
BENCHMARK(BM_BreakFrame);
