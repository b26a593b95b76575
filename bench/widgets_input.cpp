// The input step of a widget screen under a moving pointer: a 1024 x 600 document with 200
// buttons (each with its off and over pictures), 4 scroll bars and a list of 1,000 items, the
// pointer moved to the next point of a path over all of them every frame, then the frame's
// input work: the layer timers (the buttons', bars' and list's hover polls) and the tree's hover
// step (hit tests down the tree, the pointer's move to the layer under it: button over and out
// with their state pictures, scroll-bar parts, list picking). Reported as the share of a 60 Hz
// frame (16.7 ms) it takes (frame_share_pct; the library prints it with a unit of seconds, as the
// inverse of a rate), and the share of steps that found a widget under the pointer. Aim: at
// most 1.2 % of the frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"
#include "shell/app.h"
#include "shell/process.h"
#include "svg/svg_element_layers.h"
#include "svg/svg_layer_state.h"
#include "svg/svg_node.h"
#include "svg/widgets_services.h"
#include "widgets/widgets.h"

namespace {

int cursorX = 0, cursorY = 0;
uint32_t engineTime = 1000;

std::string Screen() {
  std::string s = "<svg width='1024' height='600'>";
  for (int i = 0; i < 200; ++i) {
    int x = (i % 20) * 50, y = (i / 20) * 24;
    std::string n = std::to_string(i), at = " x='" + std::to_string(x) + "' y='" + std::to_string(y) +
                                             "' width='44' height='20'";
    s += "<rect id='off" + n + "'" + at + " fill='#305080'/><rect id='over" + n + "'" + at +
         " fill='#e0b040' opacity='0'/><ui:button id='b" + n + "'" + at + " off='#off" + n + "' off_over='#over" + n + "'/>";
  }
  const char* bars[] = {"x='0' y='250' width='16' height='340' align='vertical'",
                        "x='1008' y='250' width='16' height='340' align='vertical'",
                        "x='20' y='250' width='980' height='12' align='horizontal'",
                        "x='20' y='584' width='980' height='12' align='horizontal'"};
  for (const char* bar : bars) {
    s += std::string("<rect id='thumb' x='-6' y='-6' width='12' height='12'/><ui:scrollbar ") + bar +
         " bar='30' min='0' max='1000' slider-normal='#thumb'/>";
  }
  s += "<g id='cur' opacity='0'/><g id='hov' opacity='0'/>"
       "<ui:listbox id='list' x='20' y='266' width='980' height='310' row='20' cursor='#cur' over='#hov'>";
  for (int i = 0; i < 1000; ++i)
    s += "<ui:item x='" + std::to_string((i / 20) * 19) + "' y='" + std::to_string((i % 20) * 15) +
         "' width='18' height='14'/>";
  return s + "</ui:listbox></svg>";
}

struct Scene {
  Scene() {
    DebugLog_setEnabled(false);
    App_setMainThread();
    Direct3DSettings settings;
    settings.screenWidth = settings.backBufferWidth = 1024;
    settings.screenHeight = settings.backBufferHeight = 600;
    Direct3D_setSettings(settings);
    SceneHooks scene{};
    scene.engineTime = [](void*) { return engineTime; };
    scene.getCursorPos = [](void*, int* x, int* y) { *x = cursorX, *y = cursorY; };
    Scene_setHooks(&scene);
    System_setCursorShown(true);
    WidgetsServices widgets;
    Widgets_fillServices(&widgets);
    WidgetsServices_set(&widgets);
    FrameLayer_init();
    FrameLayer_setupCameras();
    FrameLayer* owner = SVGGroup_create(0, FrameLayer_getRoot());
    FrameLayer_setCamera(owner, 4);
    state = SVGLayerState_new(owner);
    SVGLayerState_attach(state, XmlDocument_parseUtf8(Screen(), u"screen.svg"));
    state->running = 1;
    XmlDocument_notifyAll(state->document, SVG_EVENT_START, 0, 0);
    if (SVGNode_getListCount(SVGNode_fromElement(XmlDocument_findByUrl(state->document, u"list"))) != 1000) std::abort();
    // A path that crosses every kind of widget: the button rows, the bars, the list's items.
    for (int i = 0; i < 240; ++i) path.push_back({(i * 37) % 1024, (i * 53) % 600});
  }
  ~Scene() {
    SVGLayerState_free(state);
    FrameLayer_shutdown();
    WidgetsServices_set(nullptr);
    Scene_setHooks(nullptr);
  }
  SVGLayerState* state = nullptr;
  std::vector<std::pair<int, int>> path;
};

void BM_WidgetInputStep(benchmark::State& st) {
  static Scene scene;
  size_t step = 0;
  int hovered = 0;
  for (auto _ : st) {
    const auto& [x, y] = scene.path[step++ % scene.path.size()];
    cursorX = x, cursorY = y;
    Window_SetCursorPos(x, y);
    engineTime += 16;
    FrameLayer_tickTimers();
    FrameLayer_frameUpdate();
    hovered += FrameLayer_getHover() != nullptr;
  }
  st.counters["steps_over_a_widget_pct"] = 100.0 * hovered / double(st.iterations());
  // (seconds per step) / 16.7 ms x 100, as the inverse of a rate.
  st.counters["frame_share_pct"] = benchmark::Counter(double(st.iterations()) * 16.7e-3 / 100.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WidgetInputStep)->Unit(benchmark::kMicrosecond);

}  // namespace
