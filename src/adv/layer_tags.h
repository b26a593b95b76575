// The layer tags of the scenario containers and the character layers' voice property. Not built
// yet: nothing is cleared and no lip movement starts. Every placeholder reports its call to the
// trace (adv/adv_trace.h).
#pragma once

struct FrameLayer;
struct XmlNode;

inline constexpr int LAYER_SOURCE_SOUND = 11;  // the source kind of sound-file layers

// Clears the container's layers of a source kind as the tag says (its "time" and the rest).
void LayerContainer_clearKind(FrameLayer* container, int kind, const XmlNode* node);
// The speaker's layer in the container "chara" gets the voice as its "voice" property (a name
// beginning "v_" whose character key is found; other names do nothing).
void CharaLayer_voiceStart(const char16_t* name);
