// The layer tags of the scenario containers ("layer", "layerwait", "layerclear", "layercamera",
// "layercmd"), the three source loaders that turn a layer's source into a param node for its
// picture, the environment and sound-effect layers, the property setter other modules use to
// change one value of a layer, and the voice functions that drive a speaking character's layer.
//
// Tag attributes are read as a scenario writer gives them: a missing one is blank, values
// outside their lists are ignored without a message. Param nodes are built attribute by
// attribute, so quotes and '<' in a source reach the picture as they stand. Main thread only.
#pragma once
#include <cstdint>

struct FrameLayer;
struct SceneLayer;
struct XmlNode;

inline constexpr int LAYER_SOURCE_SOUND = 11;  // the source kind of sound-file layers

// By the tag's name, any case: the five handlers below; other names are ignored.
void Layer_dispatchTag(FrameLayer* container, const XmlNode* tag);
void Layer_applyLayerTag(FrameLayer* container, const XmlNode* tag);
void Layer_wait(FrameLayer* container, const XmlNode* tag);
void Layer_clear(FrameLayer* container, const XmlNode* tag);
void Layer_applyCameraTag(FrameLayer* container, const XmlNode* tag);
void Layer_applyCmdTag(FrameLayer* container, const XmlNode* tag);

// "accel" 1, 2, 3, 4, -1, -3, -4 give their curves; anything else the curve "transition" names.
int Layer_easingFromTag(const XmlNode* tag);
// The tag's "time" in seconds; 0 while skipping, while scene effects complete at once, and under
// the character (type "char") or CG effect-skip settings.
float Layer_timeFromTag(const XmlNode* tag);
int Layer_loadTypeFromName(const char16_t* type);  // "char" 2, "none" 3, else 1
// The end of the layer's transitions: now + seconds, never lowered; a wake-up of the clock.
void Layer_extendEndTime(SceneLayer* layer, float seconds);
void Layer_applyTransform(SceneLayer* layer, const XmlNode* tag, float time);

// Sources: the record keeps the source; the picture (made on the first) loads it unless a scene
// skip runs. The tag gives the transition ("time", wipes, "seek-time", "type", ...).
void SceneLayer_loadImageSource(FrameLayer* container, SceneLayer* layer, const char16_t* folder, const char16_t* src,
                                const XmlNode* tag);
void SceneLayer_loadCharaSource(FrameLayer* container, SceneLayer* layer, const char16_t* folder,
                                const char16_t* charSrc, const XmlNode* tag);
void SceneLayer_loadEffectSource(FrameLayer* container, SceneLayer* layer, const char16_t* folder,
                                 const char16_t* scriptSrc, const XmlNode* tag);
void SceneLayer_reloadSource(FrameLayer* container, SceneLayer* layer);
// The param node a source loader hands its picture (a new node; null when it does not parse).
XmlNode* SceneLayer_buildImageParam(SceneLayer* layer, const char16_t* src, const XmlNode* tag);

// "env-src" or "se-src" make the layer a looping sound at "volume" (fading over "time").
void SceneLayer_applySound(FrameLayer* container, SceneLayer* layer, const XmlNode* tag);
void SceneLayer_playSound(FrameLayer* container, SceneLayer* layer, float fadeSeconds);

void SceneLayer_beginClear(FrameLayer* container, SceneLayer* layer, const XmlNode* tag);
void SceneLayer_clearOrRemove(FrameLayer* container, SceneLayer* layer, const XmlNode* tag, float time);
// Clears the container's layers of a source kind as the tag says (its "time" and the rest).
void LayerContainer_clearKind(FrameLayer* container, int kind, const XmlNode* tag);

// One value of a layer, without a tween ("position", "camera-position", "opacity", "center",
// "rotate", "scale", "fliph", "filter", "shake-src", "src", and the character properties).
void SceneLayer_setProperty(SceneLayer* layer, const char16_t* name, const char16_t* value);
void SceneLayer_setPropertyAt(FrameLayer* container, int index, const char16_t* name, const char16_t* value);

// The character index of the speaker's layer in the container "chara" (-1 when none).
int CharaLayer_findCharaIndex(const char16_t* name);
// The speaker's layer in the container "chara" gets the voice (start) or "skip" (stop) as its
// "voice" property; names not beginning "v_" or without a speaker do nothing.
void CharaLayer_voiceStart(const char16_t* name);
void CharaLayer_voiceStop(const char16_t* name);
