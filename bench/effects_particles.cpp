// Particle effects on the software 3D device at 1280 x 720, beside memcpy of the frame:
// - effect_hana with 1000 live particles: a frame (the emitter's step, then its 1000 petals drawn
//   in one call) and the step alone, against cairo drawing the same 1000 rotated, faded cells
//   from one image surface (the petal texture) into a 1280 x 720 image surface;
// - effect_kik_site (the tunnel over the whole screen): a frame;
// - effect_run2 at count 500: a frame.
// The classes run as the program runs them (commands 1124 and 1125, then timer 0 each frame) on
// a fake clock moved on by a 60 Hz frame per iteration; their textures are the sample game's.
// The petals are topped up to 1000 outside the timed part of each iteration (in a steady state
// about three quarters of them are alive).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/tweener.h"
#include "effects/effects.h"
#include "effects/particle_emitters.h"
#include "format/xml.h"
#include "main/program.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "render/direct3d.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "shell/clock.h"
#include "stream/stream_io.h"

namespace {

constexpr int W = 1280, H = 720;
constexpr uint32_t kFrameMs = 16;
constexpr float kPi = 3.14159265f;

FakeClock g_clock{1000};

struct Stage {
  Stage() {
    DebugLog_setEnabled(false);
    PathResolver_SetBase(std::string(VARNE_SOURCE_DIR) + "/game");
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
    Effect_registerClasses();
    Random_Seed(1);
  }

  // The layer of class "effect_" + name with the query's parameters, started, drawn with camera 6
  // as the sample game's scenario layers are.
  FrameLayer* make(const char16_t* cls, const char16_t* query) {
    FrameLayer* layer = FrameLayer_create(cls, 0, FrameLayer_getRoot());
    XmlNode* param = XmlNode_create(u"param", nullptr);
    for (const char16_t* p = query; p && *p;) {
      const char16_t* eq = std::char_traits<char16_t>::find(p, std::char_traits<char16_t>::length(p), u'=');
      const char16_t* amp = std::char_traits<char16_t>::find(p, std::char_traits<char16_t>::length(p), u'&');
      if (!eq) break;
      std::u16string key(p, eq), value = amp ? std::u16string(eq + 1, amp) : std::u16string(eq + 1);
      XmlNode_setAttr(param, key.c_str(), value.c_str());
      p = amp ? amp + 1 : nullptr;
    }
    FrameLayer_SendMessage(layer, 1124, 0, reinterpret_cast<LPARAM>(param));
    XmlNode_delete(param);
    FrameLayer_SendMessage(layer, 1125, 0, 0);
    FrameLayer_setCamera(layer, 6);
    FrameLayer_SetVisible(layer, 1);
    return layer;
  }
};

Stage& stage() {
  static Stage s;
  return s;
}

// One 60 Hz frame of the clock, then the class's step (its timer).
void Step(FrameLayer* layer) {
  g_clock.now += kFrameMs;
  Clock_setTick(Clock_adjusted(Clock_realTime()));
  Clock_update();
  layer->cls->onTimer(layer, nullptr);
}

void Draw(FrameLayer* layer) {
  Direct3D_beginScene();
  FrameLayer_drawSubtree(layer);
  Direct3D_endScene();
}

using Hana = EmitterState<HanaParticle>;

FrameLayer* HanaLayer() {
  static FrameLayer* layer = [] {
    FrameLayer* l = stage().make(u"effect_hana", u"count=1000");
    Step(l);
    return l;
  }();
  return layer;
}

// Young copies of live petals until 1000 are alive.
void TopUp(Hana* s) {
  size_t live = s->particles.size();
  for (size_t i = 0; s->particles.size() < size_t(PARTICLE_MAX_LIVE) && live > 0; ++i) {
    HanaParticle p = s->particles[i % live];
    p.birth = s->clock - 0.05f * p.life;
    s->particles.push_back(p);
  }
}

void BM_Memcpy(benchmark::State& st) {
  std::vector<uint32_t> a(W * H, 1), b(W * H);
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
  }
}

void BM_HanaFrame1000(benchmark::State& st) {
  FrameLayer* layer = HanaLayer();
  auto* s = static_cast<Hana*>(layer->data);
  for (auto _ : st) {
    Step(layer);
    st.PauseTiming();
    TopUp(s);
    st.ResumeTiming();
    Draw(layer);
  }
  st.counters["live"] = double(s->particles.size());
}

void BM_HanaStep1000(benchmark::State& st) {
  FrameLayer* layer = HanaLayer();
  auto* s = static_cast<Hana*>(layer->data);
  for (auto _ : st) {
    st.PauseTiming();
    TopUp(s);
    st.ResumeTiming();
    Step(layer);
  }
}

// The same petals drawn by cairo: each a quarter cell of the texture, rotated about its centre,
// scaled to its size and painted with its opacity.
void BM_Cairo1000Petals(benchmark::State& st) {
  FrameLayer* layer = HanaLayer();
  auto* s = static_cast<Hana*>(layer->data);
  TopUp(s);
  std::vector<HanaParticle> petals = s->particles;
  float clock = s->clock;
  cairo_surface_t* texture =
      cairo_image_surface_create_from_png((std::string(VARNE_SOURCE_DIR) + "/game/data/picture/effect/tex/hanabira.png").c_str());
  if (cairo_surface_status(texture) != CAIRO_STATUS_SUCCESS) {
    st.SkipWithError("hanabira.png");
    return;
  }
  double cw = cairo_image_surface_get_width(texture) / 2.0, ch = cairo_image_surface_get_height(texture) / 2.0;
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* cr = cairo_create(target);
  for (auto _ : st) {
    for (const HanaParticle& p : petals) {
      float age = clock - p.birth, u = age / p.life;
      double o = std::sin(kPi * u);
      cairo_save(cr);
      cairo_translate(cr, (p.x + p.driftX * u) * W / 1024.0, (p.y + p.driftY * u) * H / 600.0);
      cairo_rotate(cr, kPi * std::sin(kPi * age) + p.phase);
      cairo_scale(cr, p.size / cw * W / 1024.0, p.size / ch * H / 600.0);
      int cell = p.cell & 3;
      cairo_set_source_surface(cr, texture, -cw / 2 - (cell & 1) * cw, -ch / 2 - (cell >> 1) * ch);
      cairo_rectangle(cr, -cw / 2, -ch / 2, cw, ch);
      cairo_clip(cr);
      cairo_paint_with_alpha(cr, o > 0 ? o : 0);
      cairo_restore(cr);
    }
    cairo_surface_flush(target);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(target);
  cairo_surface_destroy(texture);
}

void RunFrames(benchmark::State& st, const char16_t* cls, const char16_t* query) {
  FrameLayer* layer = stage().make(cls, query);
  Step(layer);
  for (auto _ : st) {
    Step(layer);
    Draw(layer);
  }
  FrameLayer_delete(layer);
}

void BM_KikSiteFrame(benchmark::State& st) { RunFrames(st, u"effect_kik_site", u""); }
void BM_Run2Count500Frame(benchmark::State& st) { RunFrames(st, u"effect_run2", u"count=500"); }

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_HanaFrame1000);
BENCHMARK(BM_HanaStep1000);
BENCHMARK(BM_Cairo1000Petals);
BENCHMARK(BM_KikSiteFrame);
BENCHMARK(BM_Run2Count500Frame);
