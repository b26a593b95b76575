// The text edit against a 60 Hz frame (16.7 ms): a character typed at the end of a wrapped
// document of 10,000 lines (the replace with its undo record, the wrap of the changed line and
// the scroll to the caret, then the redraw pass that lays out the visible lines again), and a
// paste of 1 MB of text (lines of 63 characters) into an empty multi-line edit. Text is measured
// with equal advances (the fonts' own measuring is cached per character, so layout costs the
// same). Reported as the share of a frame a keystroke takes (frame_share_pct, printed with a unit
// of seconds as the inverse of a rate; aim: at most 6 %) and the frames a paste takes
// (paste_frames; aim: at most 12).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/debug_log.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"
#include "shell/app.h"
#include "widgets/edit_font.h"
#include "widgets/edit_view.h"
#include "widgets/text_edit3d.h"

namespace {

uint32_t engineTime = 1000;

int EightPixels(void*, char16_t) { return 8; }

struct Edits {
  Edits() {
    DebugLog_setEnabled(false);
    App_setMainThread();
    Direct3DSettings settings;
    settings.screenWidth = settings.backBufferWidth = 1024;
    settings.screenHeight = settings.backBufferHeight = 600;
    Direct3D_setSettings(settings);
    SceneHooks scene{};
    scene.engineTime = [](void*) { return engineTime; };
    Scene_setHooks(&scene);
    Window_Init("headless");
    measure.advance = EightPixels;
    measure.averageWidth = 8;
    measure.tabWidth = 32;
    EditFont_setMeasureForTests(&measure);
    FrameLayer_init();
  }
  ~Edits() {
    FrameLayer_shutdown();
    EditFont_setMeasureForTests(nullptr);
    Window_Shutdown();
    Scene_setHooks(nullptr);
  }
  FrameLayer* Edit(uint32_t options) {
    FrameLayer* edit = TextEdit3D_create(0, FrameLayer_getRoot());
    FrameLayer_SetVisible(edit, 1);
    FrameLayer_SetEnable(edit, 1);
    TextEdit3D_setFontSize(edit, 20);
    TextEdit3D_setOptions(edit, options);
    RECT r{0, 0, 800, 600};
    TextEdit3D_setRect(edit, &r);
    FrameLayer_SetFocus(edit);
    return edit;
  }
  static void Draw(FrameLayer* edit) {
    FrameLayerDrawContext context{};
    D3DXMatrixIdentity(&context.world);
    context.alpha = 1;
    edit->cls->onDraw(edit, &context);
  }
  EditMeasure measure;
};

Edits& edits() {
  static Edits e;
  return e;
}

void BM_TypeAtTheEndOfAWrappedDocument(benchmark::State& st) {
  FrameLayer* edit = edits().Edit(EDIT_MULTILINE | EDIT_WRAP | EDIT_VSCROLL);
  std::u16string text;
  for (int i = 0; i < 10000; ++i) {
    std::string number = std::to_string(i);
    text += u"Line " + std::u16string(number.begin(), number.end()) +
                                         u" of a long story that wraps once at the edge of the edit, for sure, and then it goes on a little further to the end\n";
  }
  TextEdit3D_setText(edit, text.c_str());
  FrameLayer_callKey(edit, KEY_DOWN, VK_END, 0);  // Ctrl is not held: the end of the first line
  EditView* v = TextEdit3D_view(edit);
  EditPos end = EditView_endPos(v);
  TextEdit3D_select(edit, end, end, false);
  edits().Draw(edit);
  if (EditView_lineCount(v) < 20000) {
    std::fprintf(stderr, "only %d view lines\n", EditView_lineCount(v));
    std::abort();
  }
  int typed = 0;
  for (auto _ : st) {
    FrameLayer_callKey(edit, KEY_CHAR, typed++ % 40 == 39 ? u' ' : u'x', 0);
    edits().Draw(edit);
  }
  st.counters["view_lines"] = double(EditView_lineCount(v));
  st.counters["frame_share_pct"] = benchmark::Counter(double(st.iterations()) * 16.7e-3 / 100.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  FrameLayer_delete(edit);
}
BENCHMARK(BM_TypeAtTheEndOfAWrappedDocument)->Unit(benchmark::kMicrosecond);

void BM_PasteAMegabyte(benchmark::State& st) {
  std::u16string text;
  while (text.size() < 1024 * 1024 / 2) text += u"A line of pasted text, sixty-three characters long, and then: \r\n";
  Window_SetClipboardText(text);
  for (auto _ : st) {
    FrameLayer* edit = edits().Edit(EDIT_MULTILINE | EDIT_VSCROLL);
    auto start = std::chrono::steady_clock::now();
    FrameLayer_callKey(edit, KEY_CHAR, 22, 0);
    edits().Draw(edit);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    st.counters["paste_frames"] = ms / 16.7;
    if (TextEdit3D_getTextLength(edit) != static_cast<int32_t>(text.size())) std::abort();
    FrameLayer_delete(edit);
  }
}
BENCHMARK(BM_PasteAMegabyte)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
