// Fuzz target: arbitrary documents built into render nodes and layers headless (no device, no
// resources), evaluated at several times, sent the element events, queried and freed. The node
// count must come back to zero and no layer may stay behind.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/xml.h"
#include "platform/debug_log.h"
#include "scene/frame_layer.h"
#include "svg/svg_element_layers.h"
#include "svg/svg_layer_state.h"
#include "svg/svg_node.h"

namespace {
FrameLayer* owner = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  FrameLayer_init();
  owner = SVGGroup_create(0, FrameLayer_getRoot());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SVGLayerState* state = SVGLayerState_new(owner);
  XmlDocument* doc = XmlDocument_parseUtf8(std::string_view(reinterpret_cast<const char*>(data), size), u"f.svg");
  SVGLayerState_attach(state, doc);
  state->running = 1;
  SVGNode* root = SVGNode_fromElement(doc->root);
  for (float t : {0.0f, 0.4f, 1.0f, 2.5f, 10.0f}) SVGLayerState_evaluate(state, t);
  XmlDocument_notifyAll(doc, SVG_EVENT_BEGIN, 0, 500);
  SVGNode_restartAt(root, 0.25f);
  SVGLayerState_evaluate(state, 0.7f);
  SVGNode_end(root);
  XmlDocument_notifyAll(doc, SVG_EVENT_RESET, 0, 0);
  XmlDocument_notifyAll(doc, SVG_EVENT_REFRESH, 0, 0);
  SVGLayerState_evaluate(state, 1.5f);
  SVGNode_getDuration(root);
  XmlDocument_notifyAll(doc, SVG_EVENT_WRITE_BACK, 0, 0);
  XmlDocument_free(SVGLayerState_detach(state));
  if (state->nodeCount != 0 || FrameLayer_childCount(owner) != 0) __builtin_trap();
  SVGLayerState_free(state);
  // No frame is drawn here: let go of the layers that changed since the last one, as a frame would.
  FrameLayer_forgetFrameRecord();
  return 0;
}
