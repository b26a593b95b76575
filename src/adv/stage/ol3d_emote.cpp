// The picture layer's motion models: the "PSB" picture behind the element "emote" of each item's
// document, its set-up when a character's document opens, and the timelines and variables the
// characters hand to them.
#include <memory>
#include <string>

#include "adv/stage/chara.h"
#include "adv/stage/motion.h"
#include "adv/stage/ol3d.h"
#include "base/wstr.h"
#include "format/xml.h"
#include "mixer/sound_path.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "resource/dib_res.h"
#include "resource/motion_device.h"
#include "resource/motion_timeline.h"
#include "resource/psb_res.h"
#include "resource/realize_particles.h"
#include "resource/res_man.h"
#include "stream/stream_io.h"
#include "svg/svg_layer.h"
#include "svg/svg_node.h"
#include "svg/transform.h"
#include "system/varne_system.h"

namespace {

// Item 0's model, else item 1's.
PsbModel* firstModel(FrameLayer* layer) {
  // Null when neither item has a model.
  PsbModel* model = OL3D_emoteModel(layer, 0);
  return model ? model : OL3D_emoteModel(layer, 1);
}

// Looks both items up anew on each call and runs apply once for each model found, so it runs
// twice, once or not at all. Both models get the very same arguments, so a timeline given to them
// has to live until both calls are done.
template <typename F>
void onBothModels(FrameLayer* layer, F apply) {
  for (int item : {0, 1})
    if (PsbModel* model = OL3D_emoteModel(layer, item)) apply(model);
}

bool isMotionFile(const std::u16string& path) {
  // Only the last dot counts, and a path separator after it means that it belongs to a folder:
  // "cg.v2/face" has its dot at 2 and a slash at 5, so it is no motion file.
  size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos || path.find_first_of(u"\\/", dot) != std::u16string::npos) return false;
  std::u16string_view ext = std::u16string_view(path).substr(dot + 1);
  return U16_IEquals(ext, u"psb") || U16_IEquals(ext, u"psbz");
}

// The model file the element names (its href against the document), loaded and handed to the
// element's picture; null when it names none or no player is made of it.
PsbModel* loadElementModel(XmlDocument* document, XmlNode* element) {
  SVGNode* node = SVGNode_fromElement(element);
  if (!node) return nullptr;
  std::u16string path = XmlDocument_resolvePath(document, XmlNode_getAttr(element, u"xlink:href"));
  if (!isMotionFile(path)) return nullptr;
  Resource* resource = ImageRes_open(path.c_str());
  if (!resource) return nullptr;
  // The model is read from the resource on the next line, so the load has to be over by then.
  Resource_loadWait(resource);
  PsbModel* model = PsbRes_model(resource);
  // The picture is set only when a model came out; otherwise the element stays as it was.
  if (model) SVGNode_setImage(node, resource, nullptr);
  Resource_release(resource);  // the element keeps its own
  return model;
}

// The character's wind (its state word as the model's command) and its neutral timeline, for a
// model that has no wind yet.
void applyCharacterWind(PsbModel* model, int chara) {
  {
    // The lock covers only the look-up and ends with this block, before the model is changed
    // below. A model that already has a "wind" variable leaves here and so does not get the
    // neutral timeline either.
    std::lock_guard<std::recursive_mutex> hold(model->variables.lock);
    if (model->variables.find(u"wind")) return;
  }
  tagVariables own;
  Chara_copyMotionParams(chara, &own);
  json::ObjectValue wind;
  // Only values that are numbers are taken; a missing or differently typed one is left out. They
  // are cloned because own, which holds the originals, ends with this function.
  for (const char16_t* key : {u"windStart", u"windGoal", u"windSpeed", u"windPowMin", u"windPowMax"})
    if (const json::Value* v = own.find(key); v && v->type == json::kNumber) wind.insert(key, v->clone());
  std::u16string state = Chara_getMotionString(chara, u"wind");
  // Any other state word adds no command, but the numbers above are still handed over.
  if (state == u"started") wind.insert(u"wind", new json::StringValue(u"start"));
  else if (state == u"stopped") wind.insert(u"wind", new json::StringValue(u"stop"));
  Psb_setWind(model, &wind, 0, 0);
  std::u16string neutral = Chara_getMotionString(chara, u"emote-neutral");
  // A blank name or "stop" plays nothing. The character's text files are searched only when the
  // model itself has no loop of that name to play.
  if (neutral.empty() || U16_IEquals(neutral, u"stop") || Psb_playLoop(model, neutral.c_str())) return;
  std::u16string path;
  if (Chara_hasTextFile(Chara_getName(chara).c_str(), neutral.c_str(), &path)) {
    Timeline* timeline = Timeline_load(path.c_str());
    Psb_setAttachment(model, timeline);
    Timeline_delete(timeline);
  }
}

// The expression: the model's own timeline of that name, else the wind of the expression's
// motion text, kept for the character and eased in over 0.3 seconds.
void applyExpression(PsbModel* model, int chara, const char16_t* expression, const char16_t* motionText) {
  // The motion text is not even opened when the model has a timeline for the expression.
  if (Psb_selectTimeline(model, expression)) return;
  StreamIO* stream = StreamIO_OpenFile(motionText);
  std::unique_ptr<MotionVariables> wind(VariablesText_load(stream));
  if (stream) StreamIO_Close(stream);
  // Without values neither the character nor the model changes, so the wind set up before stays.
  if (!wind) return;
  Chara_applyMotion(chara, &wind->values);
  Psb_setWind(model, &wind->values, 0.3f, 0);
}

// "realize:src" (a mesh beside the document) placed by "realize:transform".
void applyRealize(PsbModel* model, XmlDocument* document, XmlNode* element) {
  const char16_t* src = XmlNode_getAttr(element, u"realize:src");
  if (!*src) return;
  RealizeParticles* particles = RealizeParticles_fromMesh(XmlDocument_resolvePath(document, src).c_str());
  if (!particles) return;
  Affine placed;
  // Identity first, so a blank or unreadable transform places the mesh just where it is.
  Affine_identity(&placed);
  if (Array* list = TransformList_parse(XmlNode_getAttr(element, u"realize:transform"))) {
    TransformList_compose(list, &placed);
    TransformList_free(list);
  }
  D3DXMATRIX matrix;
  Affine_toMatrix4(&matrix, &placed);
  // The address of the first element stands for the whole matrix, sixteen floats in a row.
  Psb_setRealize(model, particles, &matrix._11);
}

}  // namespace

// Finds the element by the same "#emote" address that OL3D_setupMotion uses and reads the model
// back from the picture that loadElementModel put there. A missing layer, document or element
// gives null.
PsbModel* OL3D_documentModel(FrameLayer* documentLayer) {
  XmlDocument* document = documentLayer ? SVGLayer_getDocument(documentLayer) : nullptr;
  SVGNode* node = document ? SVGNode_fromElement(XmlDocument_findByUrl(document, u"#emote")) : nullptr;
  return node ? PsbRes_model(node->picture) : nullptr;
}

PsbModel* OL3D_emoteModel(FrameLayer* layer, int item) { return OL3D_documentModel(OL3D_documentLayer(layer, item)); }

// Goes to one model only, item 0's if it has one, as do the two queries of play below; stopping
// and setting a timeline reach both items.
void OL3D_emotePlay(FrameLayer* layer, const char16_t* name) { Psb_playTimeline(firstModel(layer), name); }

bool OL3D_emoteIsPlaying(FrameLayer* layer, const char16_t* name) {
  return Psb_isTimelinePlaying(firstModel(layer), name) != 0;
}

// True when the model accepts the name as a loop, unlike OL3D_emotePlay, which reports nothing.
bool OL3D_playEmoteTimeline(FrameLayer* layer, const char16_t* name) { return Psb_playLoop(firstModel(layer), name) != 0; }

void OL3D_setEmoteAttachment(FrameLayer* layer, const Timeline* timeline) {
  onBothModels(layer, [&](PsbModel* model) { Psb_setAttachment(model, timeline); });
}

// Also what the name "skip" does in OL3D_emoteCommand.
void OL3D_emoteStop(FrameLayer* layer) {
  onBothModels(layer, [](PsbModel* model) { Psb_applyTimeline(model); });
}

void OL3D_emoteSetTimeline(FrameLayer* layer, const Timeline* timeline) {
  onBothModels(layer, [&](PsbModel* model) { Psb_setTimeline(model, timeline); });
}

// Item 1 alone is addressed, without falling back to item 0; nothing happens when it has no model.
void OL3D_setEmoteRealize(FrameLayer* layer, const char16_t* name, const char16_t* text) {
  if (PsbModel* model = OL3D_emoteModel(layer, 1)) Psb_setRealizeScale(model, name, WStr_ToFloat(text), 0, 0);
}

// Tries a ready timeline for the voice first and lip movement made from the voice's sound second.
// When neither is found, a null timeline still goes to both models.
void OL3D_emoteCommand(FrameLayer* layer, const char16_t* name) {
  if (!Motion_device() || !name) return;
  if (U16_IEquals(name, u"skip")) {
    OL3D_emoteStop(layer);
    return;
  }
  std::u16string path;
  Timeline* timeline = VarneSystem_findVoiceTimeline(name, &path) ? Timeline_load(path.c_str()) : nullptr;
  // Reached also when a timeline file was found but gave no timeline; path is then written over
  // with that of the sound.
  if (!timeline && VoicePath_Find(name, &path)) timeline = LipSync_fromVoice(path.c_str());
  OL3D_emoteSetTimeline(layer, timeline);
  // Freed here, and only after both models have had it.
  Timeline_delete(timeline);
}

// The model has to be in its element before anything can be set on it, and Psb_start comes last,
// when wind, expression, scale, pixelation and mesh are all in place. Without a motion device, a
// document or a model the whole set-up is skipped.
void OL3D_setupMotion(FrameLayer* documentLayer, const char16_t* chara, const char16_t* expression,
                      const char16_t* motionText) {
  if (!Motion_device() || !documentLayer) return;
  XmlDocument* document = SVGLayer_getDocument(documentLayer);
  XmlNode* element = document ? XmlDocument_findByUrl(document, u"#emote") : nullptr;
  PsbModel* model = element ? loadElementModel(document, element) : nullptr;
  if (!model) return;
  int index = Chara_findExisting(chara);
  // The character's wind goes before the expression, so a wind from the expression's motion text
  // is set after it and not the other way round.
  applyCharacterWind(model, index);
  applyExpression(model, index, expression ? expression : u"", motionText ? motionText : u"");
  const char16_t* scale = XmlNode_getAttr(element, u"emote:scale");
  // The scale is set even when the attribute is blank, as 1.0, while pixelation below is touched
  // only when it is given.
  Psb_setRealizeScale(model, u"scale", *scale ? WStr_ToFloat(scale) : 1.0f, 0, 0);
  if (const char16_t* pixelate = XmlNode_getAttr(element, u"emote:pixelate"); *pixelate)
    Psb_setString(model, u"pixelate", pixelate);
  applyRealize(model, document, element);
  Psb_start(model);
}
