#include "adv/scene_root.h"

#include "adv/adv_trace.h"

FrameLayer* Cutin2_get() { return AdvTrace_layer("Cutin2_get"); }

void Cutin2_dispatchLayerTag(FrameLayer*, const XmlNode* node) {
  AdvTrace_called("Cutin2_dispatchLayerTag", AdvTrace_args(node));
}

XmlNode* Cutin2_getLayerOfTag(FrameLayer*, const XmlNode* node) {
  AdvTrace_called("Cutin2_getLayerOfTag", AdvTrace_args(node));
  return nullptr;
}

FrameLayer* Cutin2_getContainer(FrameLayer*, const char16_t* name) {
  AdvTrace_called("Cutin2_getContainer", AdvTrace_args(name));
  return AdvTrace_layer("Cutin2_getContainer");
}

FrameLayer* Cutin2_getChara(FrameLayer*) { return AdvTrace_layer("Cutin2_getChara"); }
void Cutin2_clearItemFlag() { AdvTrace_called("Cutin2_clearItemFlag"); }
void Cutin2_refreshCgLayers() { AdvTrace_called("Cutin2_refreshCgLayers"); }
void Cutin2_refreshCharaLayers() { AdvTrace_called("Cutin2_refreshCharaLayers"); }
