// The CG gallery page inside the running sample game (headless, at its first click wait), its
// table replaced by 100 groups of one character with two variations each, every variation seen,
// and a thumbnail for each group, loaded before the timed parts and held:
// - binding the CG page (its list, page 0's 20 items with their thumbnails and variation signs,
//   the 5 page dots, slider, numbers and completion), the page's document already in the extra
//   screen's include as the screen puts it there, against the 60 Hz frame period (16.7 ms): aim
//   below 1x;
// - one frame of the slide from page 1 to page 2 (the 40 items of both pages on the list, the
//   slide half way): the thumbnail element that frame builds (an item's "t%02d" and its signs
//   "d%02d", made again each time) against drawing that frame: aim below 0.25x.
// Times are medians of the main thread's processor time (a loaded machine changes it less than
// the wall clock), also given in wall milliseconds.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adv/stage/media_path.h"
#include "format/xml.h"
#include "platform/format.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "screens/cg_page.h"
#include "screens/extra_screen.h"
#include "screens/gallery_list.h"
#include "screens/gallery_mode.h"
#include "screens/scroll_list.h"
#include "shell/app.h"
#include "svg/svg_layer2.h"
#include "sample_game_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kGroups = 100;
constexpr int kRuns = 30;

std::u16string Name(int group, char variation) {
  char name[16];
  std::snprintf(name, sizeof name, "bx_%03d%c", group + 1, variation);
  return Text_FromUtf8(name);
}

// The copied game's table: 100 groups of "ch01" with the variations "bx_NNNa" and "bx_NNNb";
// each group's thumbnail a copy of the sample's first one.
void Prepare(const fs::path& game) {
  fs::path thumbnails = game / "data" / "picture" / "event" / "thumbnl";
  std::ofstream table(game / "data" / "extra" / "cg.csv", std::ios::binary);
  char line[64];
  for (int g = 0; g < kGroups; ++g) {
    std::snprintf(line, sizeof line, "ch01,bx_%03da,bx_%03db\r\n", g + 1, g + 1);
    table << line;
    std::snprintf(line, sizeof line, "bx_%03da.png", g + 1);
    fs::copy_file(thumbnails / "ev_01a.png", thumbnails / line, fs::copy_options::overwrite_existing);
  }
}

double ThreadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// A timed call: its processor and wall milliseconds added to the samples.
struct Samples {
  std::vector<double> cpu, wall;
  template <typename F>
  void time(F&& f) {
    auto start = std::chrono::steady_clock::now();
    double cpuStart = ThreadCpuMs();
    f();
    cpu.push_back(ThreadCpuMs() - cpuStart);
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  static double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

// Every group's thumbnail loaded and held (released by the caller).
std::vector<Resource*> LoadThumbnails() {
  std::vector<Resource*> held;
  for (int g = 0; g < kGroups; ++g) {
    std::u16string path;
    MediaPath_resolveThumbnail(Name(g, 'a').c_str(), &path);
    if (Resource* texture = path.empty() ? nullptr : Texture_open(path.c_str())) held.push_back(texture);
  }
  return held;
}

// The held thumbnails loaded again where the frame loop unloaded them (it unloads a texture not
// drawn for a while), and marked used now.
void KeepLoaded(const std::vector<Resource*>& held) {
  for (Resource* texture : held) {
    if (Resource_isUnloaded(texture)) Resource_load(texture, 1);
    Texture_d3d(texture);
  }
}

bool Has(const char16_t* path) { return SVGLayer2_find(ExtraScreen_document(), path) != nullptr; }

void RemoveElement(const char16_t* path) {
  XmlNode* element = SVGLayer2_find(ExtraScreen_document(), path);
  if (!element) return;
  FrameLayerLock tree;
  XmlNode_fireUnload(element);
  XmlNode_delete(element);
}

void DrawFrame() {
  Direct3D_beginScene();
  Render_clearTarget(0xFF000000);
  FrameLayer_drawSubtree(FrameLayer_getRoot());
  Direct3D_endScene();
}

// The bind timed kRuns times, each on a fresh extra screen opened on the scene page with the CG
// page's document then put into its include (as the screen does when it switches to it).
void TimeBind(benchmark::State& s, const std::vector<Resource*>& held) {
  Samples bind;
  bool complete = true;
  for (int i = 0; i < kRuns; ++i) {
    ExtraScreen_setMode(2);
    FrameLayer* screen = ExtraScreen_show(nullptr, 1);
    if (!screen) {
      s.SkipWithError("the extra screen did not open");
      return;
    }
    SVGLayer2_setAttr(ExtraScreen_document(), 1010, u"xlink:href", u"./cg.svg");
    KeepLoaded(held);
    bind.time([&] { CGModePage_bind(screen); });
    complete = complete && Has(u"cg#t20") && Has(u"cg#d20") && Has(u"cg#p5_btn") && !Has(u"cg#p6_btn");
    ExtraScreen_close(screen);
  }
  if (!complete) s.SkipWithError("the bind did not build 20 items with signs and 5 dots");
  double cpu = Samples::median(bind.cpu);
  s.counters["bind_cpu_ms"] = cpu;
  s.counters["bind_wall_ms"] = Samples::median(bind.wall);
  s.counters["bind_x_frame"] = cpu / (1000.0 / 60);
}

// Page 1 to page 2 half way, then the thumbnail of item 21 made again kRuns times and the frame
// drawn kRuns times.
void TimeSlideFrame(benchmark::State& s, const std::vector<Resource*>& held) {
  ExtraScreen_setMode(0);
  KeepLoaded(held);
  FrameLayer* screen = ExtraScreen_show(nullptr, 1);
  ScrollList* list = screen ? ScrollList_of(CGModePage_list()) : nullptr;
  if (!list || !list->containerAnim) {
    s.SkipWithError("no CG list");
    return;
  }
  KeepLoaded(held);
  ScrollList_scrollToPage(list, 1, 0);
  for (int i = 0; i < 200 && LayerAnim_get(list->containerAnim, u"x") > -500.0f; ++i) App_frameStep();
  float x = LayerAnim_get(list->containerAnim, u"x");
  bool forty = true;
  for (int n = 1; n <= 40; ++n) forty = forty && Has(Fmt_String(u"cg#t%02d", n).c_str());
  if (!forty || x >= -100.0f || x <= -1180.0f) s.SkipWithError("the slide is not under way with 40 thumbnails");
  Samples build, draw;
  for (int i = 0; i < kRuns; ++i) {
    RemoveElement(u"cg#d21");
    RemoveElement(u"cg#t21");
    KeepLoaded(held);
    build.time([] { GalleryPage_insertThumbnail(CGModePage_gallery(), 20); });
  }
  bool built = Has(u"cg#t21") && Has(u"cg#d21");
  for (int i = 0; i < kRuns; ++i) draw.time(DrawFrame);
  if (!built) s.SkipWithError("the thumbnail was not built");
  double b = Samples::median(build.cpu), d = Samples::median(draw.cpu);
  s.counters["slide_x"] = x;
  s.counters["thumb_cpu_ms"] = b;
  s.counters["thumb_wall_ms"] = Samples::median(build.wall);
  s.counters["draw_cpu_ms"] = d;
  s.counters["draw_wall_ms"] = Samples::median(draw.wall);
  s.counters["thumb_x_draw"] = d > 0 ? b / d : 0;
  ExtraScreen_close(screen);
}

void BM_CgPage(benchmark::State& st) {
  bool ran = Bench_RunSampleGame(
      st,
      [](benchmark::State& s) {
        for (int g = 0; g < kGroups; ++g)
          for (char v : {'a', 'b'}) CGMode_markSeen(Name(g, v).c_str());
        std::vector<Resource*> held = LoadThumbnails();
        for (auto _ : s) {
          TimeBind(s, held);
          TimeSlideFrame(s, held);
        }
        s.counters["groups"] = CGMode_groupCount();
        s.counters["thumbnails"] = double(held.size());
        for (Resource* r : held) Resource_release(r);
      },
      Prepare);
  if (!ran) st.SkipWithError("the sample game did not reach its first click wait");
}

}  // namespace

BENCHMARK(BM_CgPage)->Unit(benchmark::kMillisecond)->Iterations(1);
