// The picture layer's motion models: the "PSB" picture behind the element "emote" of each item's
// document, and the timelines and variables the characters hand to them.
#include <string>

#include "adv/ol3d.h"
#include "base/wstr.h"
#include "format/xml.h"
#include "mixer/sound_path.h"
#include "platform/text.h"
#include "resource/motion_device.h"
#include "resource/motion_timeline.h"
#include "resource/psb_res.h"
#include "svg/svg_layer.h"
#include "svg/svg_node.h"
#include "system/varne_system.h"

namespace {

// Item 0's model, else item 1's.
PsbModel* firstModel(FrameLayer* layer) {
  PsbModel* model = OL3D_emoteModel(layer, 0);
  return model ? model : OL3D_emoteModel(layer, 1);
}

// Applies an action to item 0's model, then item 1's, skipping an item that has none. Actions that
// must reach both models, such as stopping, go through here, while starting or querying a timeline
// by name uses firstModel alone.
template <typename F>
void onBothModels(FrameLayer* layer, F apply) {
  for (int item : {0, 1})
    if (PsbModel* model = OL3D_emoteModel(layer, item)) apply(model);
}

}  // namespace

// Walks from the layer to its document, to the element "emote", to its node and that node's
// picture. A missing link at any step gives null, so callers test only the result.
PsbModel* OL3D_documentModel(FrameLayer* documentLayer) {
  XmlDocument* document = documentLayer ? SVGLayer_getDocument(documentLayer) : nullptr;
  SVGNode* node = document ? SVGNode_fromElement(XmlDocument_findByUrl(document, u"#emote")) : nullptr;
  return node ? PsbRes_model(node->picture) : nullptr;
}

PsbModel* OL3D_emoteModel(FrameLayer* layer, int item) { return OL3D_documentModel(OL3D_documentLayer(layer, item)); }

void OL3D_emotePlay(FrameLayer* layer, const char16_t* name) { Psb_playTimeline(firstModel(layer), name); }

bool OL3D_emoteIsPlaying(FrameLayer* layer, const char16_t* name) {
  return Psb_isTimelinePlaying(firstModel(layer), name) != 0;
}

bool OL3D_playEmoteTimeline(FrameLayer* layer, const char16_t* name) { return Psb_playLoop(firstModel(layer), name) != 0; }

void OL3D_setEmoteAttachment(FrameLayer* layer, const Timeline* timeline) {
  onBothModels(layer, [&](PsbModel* model) { Psb_setAttachment(model, timeline); });
}

void OL3D_emoteStop(FrameLayer* layer) {
  onBothModels(layer, [](PsbModel* model) { Psb_applyTimeline(model); });
}

void OL3D_emoteSetTimeline(FrameLayer* layer, const Timeline* timeline) {
  onBothModels(layer, [&](PsbModel* model) { Psb_setTimeline(model, timeline); });
}

// Touches item 1's model only, unlike its neighbours; without one the text is not even converted.
void OL3D_setEmoteRealize(FrameLayer* layer, const char16_t* name, const char16_t* text) {
  if (PsbModel* model = OL3D_emoteModel(layer, 1)) Psb_setRealizeScale(model, name, WStr_ToFloat(text), 0, 0);
}

// "skip" is a reserved name that stops both models. Any other name is looked up as a prepared
// timeline first, and only when none is found or it does not load is one generated from the voice
// file itself.
void OL3D_emoteCommand(FrameLayer* layer, const char16_t* name) {
  if (!Motion_device() || !name) return;
  if (U16_IEquals(name, u"skip")) {
    OL3D_emoteStop(layer);
    return;
  }
  std::u16string path;
  Timeline* timeline = VarneSystem_findVoiceTimeline(name, &path) ? Timeline_load(path.c_str()) : nullptr;
  if (!timeline && VoicePath_Find(name, &path)) timeline = LipSync_fromVoice(path.c_str());
  // A null timeline is handed on as well when both sources fail. This function owns the timeline
  // and deletes it once both models have been given it.
  OL3D_emoteSetTimeline(layer, timeline);
  Timeline_delete(timeline);
}
