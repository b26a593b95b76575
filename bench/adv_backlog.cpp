// The backlog over a full log (32 entries of 200 characters, two paragraphs each) on the
// software device, 1024 x 600, with the sample game's fonts:
// - opening it: `BacklogLayer_UpdateLog` then `Backlog_updateVisibleRows` on a freshly loaded
//   log (nothing measured, no row built), against the rich-string layout of the same 32 texts
//   alone (aim: within 1.5x);
// - one step of an animated scroll (8 units, a frame at 500 units a second: the offset, the
//   notification and the rows for the new offset), against one draw of the visible rows
//   (aim: under 0.1x).
#include <benchmark/benchmark.h>

#include <string>

#include "adv/message/backlog.h"
#include "adv/message/message_log.h"
#include "adv/message/text_state.h"
#include "platform/gfx/gfx_math.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/font_list.h"
#include "resource/res_cache.h"
#include "sample_game_services.h"
#include "scene/frame_layer.h"

namespace {

constexpr int kEntries = 32, kCharacters = 200;
constexpr int kViewWidth = 864, kViewHeight = 480, kMargin = 140;
constexpr float kBacklogScale = 1.25f;  // the scale the log measures its entries at

struct Scene {
  bool ready = false, ok = false;
  FrameLayer* layer = nullptr;
};

Scene& scene() {
  static Scene s;
  return s;
}

std::u16string Text(int k) {
  std::u16string text;
  for (int i = 0; i < kCharacters; ++i) {
    if (i == kCharacters / 2) text += u'\n';
    text += i % 3 ? char16_t(u'あ' + (i + k) % 40) : char16_t(u'a' + (i + k) % 26);
  }
  return text;
}

void LoadLog() {
  MessageLogRing* ring = MessageLog_newRing();
  for (int k = 0; k < kEntries; ++k) {
    MessageLogEntry entry;
    entry.name = k % 2 ? u"花子" : u"";
    entry.text = Text(k);
    entry.fontSize = 24;
    MessageLog_push(ring, &entry);
  }
  MessageLog_adoptRing(ring);
}

FrameLayer* MakeBacklog() {
  FrameLayer* layer = VarneSystem_Backlog_create(3, FrameLayer_getRoot());
  FrameLayer_setCamera(layer, 4);
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 80, 60, 0);
  FrameLayer_setMatrix(layer, &m);
  FrameLayer_SetVisible(layer, 1);
  FrameLayer_SetEnable(layer, 1);
  Backlog_setView(layer, kViewWidth, kViewHeight);
  Backlog_setMargin(layer, kMargin);
  Backlog_initButtons(layer, nullptr);
  return layer;
}

// The sample game's folder from the source tree and the services the backlog needs.
bool StartScene() {
  Scene& s = scene();
  if (s.ready) return s.ok;
  s.ready = true;
  if (!Bench_StartSampleGameServices()) return false;
  LoadLog();
  s.layer = MakeBacklog();
  s.ok = s.layer != nullptr;
  return s.ok;
}

// The backlog opened over a log just loaded: the old layer goes first (its rows hold the old
// entries' text layers), then the log and a new layer; only the layout and the rows are timed.
void BM_BacklogOpen(benchmark::State& state) {
  if (!StartScene()) {
    state.SkipWithError("no scene");
    return;
  }
  Scene& s = scene();
  for (auto _ : state) {
    state.PauseTiming();
    FrameLayer_delete(s.layer);
    LoadLog();
    s.layer = MakeBacklog();
    state.ResumeTiming();
    BacklogLayer_UpdateLog(s.layer);
    Backlog_updateVisibleRows(s.layer);
  }
  state.counters["rows"] = Backlog_visibleRowCount();
}
BENCHMARK(BM_BacklogOpen)->Unit(benchmark::kMillisecond);

// The same 32 texts laid out as the log measures them, nothing else.
void BM_RichStringLayoutAlone(benchmark::State& state) {
  if (!StartScene()) {
    state.SkipWithError("no scene");
    return;
  }
  std::u16string texts[kEntries];
  for (int k = 0; k < kEntries; ++k) texts[k] = Text(k);
  for (auto _ : state) {
    for (const std::u16string& text : texts) {
      TextMeasureItem item{text.c_str(), FontList_getSystemFont(), 24, 0, 0};
      RECT box{0, 0, kViewWidth - kMargin - 2, 600}, out{};
      TextState_layout(&item, &box, kBacklogScale, nullptr, &out);
      benchmark::DoNotOptimize(out);
    }
  }
}
BENCHMARK(BM_RichStringLayoutAlone)->Unit(benchmark::kMillisecond);

void Opened() {
  Scene& s = scene();
  if (Backlog_visibleRowCount() > 0) return;
  BacklogLayer_UpdateLog(s.layer);
  Backlog_updateVisibleRows(s.layer);
  ResourceCache_wait();  // the rows' glyphs
  ResourceCache_releaseDone();
}

// One frame of an animated scroll down the list (back to the top at its end).
void BM_ScrollStep(benchmark::State& state) {
  if (!StartScene()) {
    state.SkipWithError("no scene");
    return;
  }
  Opened();
  FrameLayer* layer = scene().layer;
  int end = Backlog_getTotalHeight(layer) - kViewHeight;
  int offset = 0;
  for (auto _ : state) {
    offset = offset + 8 > end ? 0 : offset + 8;
    Backlog_scrollTo(layer, offset);
  }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMicrosecond);

// One draw of the backlog's visible rows (mid-list).
void BM_DrawVisibleRows(benchmark::State& state) {
  if (!StartScene()) {
    state.SkipWithError("no scene");
    return;
  }
  Opened();
  FrameLayer* layer = scene().layer;
  Backlog_scrollTo(layer, Backlog_getTotalHeight(layer) / 2);
  ResourceCache_wait();
  ResourceCache_releaseDone();
  for (auto _ : state) {
    Direct3D_beginScene();
    Render_clearTarget(0xFF000000);
    FrameLayer_drawSubtree(layer);
    Direct3D_endScene();
  }
  state.counters["rows"] = Backlog_visibleRowCount();
}
BENCHMARK(BM_DrawVisibleRows)->Unit(benchmark::kMicrosecond);

}  // namespace
