#include "adv/layer_tags.h"

#include "adv/adv_trace.h"

// STAND-IN(layer containers): nothing is cleared; the trace sees the call.
void LayerContainer_clearKind(FrameLayer*, int kind, const XmlNode* node) {
  AdvTrace_called("LayerContainer_clearKind", AdvTrace_args(kind, node));
}

// STAND-IN(character layers): no lip movement starts; the trace sees the call.
void CharaLayer_voiceStart(const char16_t* name) { AdvTrace_called("CharaLayer_voiceStart", AdvTrace_args(name)); }
