#include "adv/layer_tags.h"

#include "adv/adv_trace.h"

void LayerContainer_clearKind(FrameLayer*, int kind, const XmlNode* node) {
  AdvTrace_called("LayerContainer_clearKind", AdvTrace_args(kind, node));
}

void CharaLayer_voiceStart(const char16_t* name) { AdvTrace_called("CharaLayer_voiceStart", AdvTrace_args(name)); }
