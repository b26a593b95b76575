/*
 * Registers a layer class whose layers start visible and enabled, and creates layers of it.
 */
#include <cstring>

#include "scene/frame_layer.h"
#include "svg/svg_element_layers.h"

namespace {

int onCreate(FrameLayer* layer) {
  FrameLayer_SetVisible(layer, 1);
  FrameLayer_SetEnable(layer, 1);
  return 1;
}

void onDestroy(FrameLayer*) {}

}  // namespace

void SVGGroup_registerClass() {
  if (FrameLayer_findClass(u"SVGGroup")) return;
  FrameLayerClass c{};
  std::memcpy(c.name, u"SVGGroup", sizeof(u"SVGGroup"));
  c.onCreate = onCreate;
  c.onDestroy = onDestroy;
  FrameLayer_registerClass(&c);
}

FrameLayer* SVGGroup_create(int32_t id, FrameLayer* parent) {
  // Creation needs no earlier registration call; once the class is found by name, registering
  // again does nothing.
  SVGGroup_registerClass();
  return FrameLayer_create(u"SVGGroup", id, parent);
}
