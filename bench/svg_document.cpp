// One evaluation of a shown document (the time walk and the apply walk over the whole tree) as
// the document clock runs it every frame: 1,000 elements (100 groups of 6 rects) of which 300
// are animations (rect x, fill colours, group rotations and opacities), the time advancing one
// 60 Hz frame per step. Also the build of that document.
#include <benchmark/benchmark.h>

#include <string>

#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "scene/frame_layer.h"
#include "svg/svg_element_layers.h"
#include "svg/svg_layer_state.h"
#include "svg/svg_node.h"

namespace {

std::u16string MakeDocument() {
  std::u16string doc = u"<svg width='1024' height='600'>";
  for (int g = 0; g < 100; ++g) {
    doc += Fmt_String(u"<g transform='translate(%d %d)'>", (g % 10) * 100, (g / 10) * 60);
    if (g % 2 == 0)
      doc += u"<animateTransform type='rotate' values='0 50 30;360 50 30' dur='4s' repeatCount='indefinite'/>";
    else
      doc += u"<animate attributeName='opacity' values='1;0.2;1' dur='3s' repeatCount='indefinite'/>";
    for (int r = 0; r < 6; ++r) {
      doc += Fmt_String(u"<rect x='%d' y='%d' width='12' height='12' fill='red'>", r * 15, r * 8);
      if (r == 0) doc += u"<animate attributeName='x' values='0;40;0' keyTimes='0;0.3;1' dur='2s' repeatCount='indefinite'/>";
      if (r == 1)
        doc += u"<animate attributeName='fill' values='red;lime;blue' calcMode='spline' keySplines='0.4 0 0.6 1;0 0 1 1' "
               u"dur='1.5s' repeatCount='indefinite'/>";
      doc += u"</rect>";
    }
    doc += u"</g>";
  }
  return doc + u"</svg>";
}

struct Scene {
  Scene() {
    DebugLog_setEnabled(false);
    FrameLayer_init();
    owner = SVGGroup_create(0, FrameLayer_getRoot());
    state = SVGLayerState_new(owner);
  }
  ~Scene() {
    SVGLayerState_free(state);
    FrameLayer_shutdown();
  }
  FrameLayer* owner;
  SVGLayerState* state;
};

int CountElements(XmlNode* e) {
  int n = XmlNode_name(e)[0] ? 1 : 0;
  for (XmlNode* c : e->children) n += CountElements(c);
  return n;
}

void BM_EvaluateDocument(benchmark::State& state) {
  Scene scene;
  XmlDocument* doc = XmlDocument_parseText(MakeDocument(), u"bench.svg");
  SVGLayerState_attach(scene.state, doc);
  scene.state->running = 1;
  float t = 0;
  for (auto _ : state) {
    t += 1.0f / 60.0f;
    SVGLayerState_evaluate(scene.state, t);
  }
  state.counters["elements"] = CountElements(doc->root) - 1;  // without the document's top node
  state.counters["nodes"] = scene.state->nodeCount;
}
BENCHMARK(BM_EvaluateDocument)->Unit(benchmark::kMicrosecond);

void BM_BuildDocument(benchmark::State& state) {
  Scene scene;
  std::u16string text = MakeDocument();
  for (auto _ : state) {
    SVGLayerState_attach(scene.state, XmlDocument_parseText(text, u"bench.svg"));
    XmlDocument_free(SVGLayerState_detach(scene.state));
  }
}
BENCHMARK(BM_BuildDocument)->Unit(benchmark::kMillisecond);

}  // namespace
