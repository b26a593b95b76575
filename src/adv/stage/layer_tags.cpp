/*
 * Carries out the scenario's layer tags: dispatch picks a handler by tag name, and the handler
 * finds or makes the layer, updates its record, and passes a parameter node to the picture or a
 * sound to the mixer. The record keeps kind, folder, source and flags, so a source can be loaded
 * again when a property changes, and during a scene skip the record alone is updated. Motion goes
 * through the layer's tracks, whose latest end time is what the waiting tag waits for. Lookups by
 * index need the layer lock, and work done after it is released needs a held reference.
 */
#include "adv/stage/layer_tags.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "adv/stage/chara.h"
#include "adv/stage/layer_camera.h"
#include "adv/stage/ol3d.h"
#include "adv/stage/scene_layer.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/stage/scene_skip.h"
#include "adv/tag/tag_parser.h"
#include "adv/message/text_state.h"
#include "anim/easing.h"
#include "base/hooks.h"
#include "base/wstr.h"
#include "format/xml.h"
#include "mixer/sound_mixer.h"
#include "mixer/sound_path.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "stream/stream_forms.h"
#include "svg/value_parse.h"
#include "system/config.h"
#include "system/varne_system.h"

namespace {

constexpr uint32_t kSoundKindSe = 1, kSoundKindEnv = 7;
constexpr int kSceneCamera = 3;
constexpr int kMovieWaiting = 3;

const char16_t* attr(const XmlNode* tag, const char16_t* name) { return XmlNode_getAttr(tag, name); }
bool blank(const char16_t* text) { return !text || !*text; }
bool is(const char16_t* a, const char16_t* b) { return U16_IEquals(a ? a : u"", b); }

// Six decimals, so 0.25 becomes "0.250000". Even the largest float takes under 50 characters, so
// the buffer cannot truncate it, and the digits are plain ASCII that widen one to one.
std::u16string formatF(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", double(value));
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Reads a number list into the track's current target and tweens it there.
void setTrack(Tween3* track, const float v[3], float time, int easing) {
  // A time of zero sets the values and leaves the track unstarted.
  Tween3_set(track, v[0], v[1], v[2], time, easing);
  if (time > 0) Tween3_start(track);
}

float seekTimeFromTag(const XmlNode* tag) {
  float seconds = 0;
  const char16_t* text = attr(tag, u"seek-time");
  if (!blank(text)) ValueParse_time(text, &seconds);
  // Negative, infinite or NaN times all become 0, the start of the source.
  return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// The wipe of a transition: "wipe-src", else a mask picture's wipe.
std::u16string wipeFromTag(const XmlNode* tag) {
  // "wipe-src" wins when both are given. A mask of "a.png" alone gives "mask?src=a.png".
  const char16_t* wipe = attr(tag, u"wipe-src");
  if (!blank(wipe)) return wipe;
  const char16_t* mask = attr(tag, u"mask-src");
  if (!blank(mask)) return std::u16string(u"mask?src=") + mask;
  return u"";
}

// The picture of the record, made on the first source.
FrameLayer* ensurePicture(FrameLayer* container, SceneLayer* layer) {
  if (layer->picture) return layer->picture;
  FrameLayer* picture = OL3D_create(0, container);
  // On failure the record stays without a picture, and the loaders stop before building a
  // parameter.
  if (!picture) return nullptr;
  FrameLayer_SetEnable(picture, 1);
  FrameLayer_setText(picture, layer->id.c_str());
  FrameLayer_addRef(picture);  // the record's, released with its source
  layer->picture = picture;
  return picture;
}

// Hands the param to the picture: loaded, shown, paused while scene effects complete at once.
void loadParam(SceneLayer* layer, XmlNode* param) {
  // Takes ownership of the param and deletes it at the end, even when the layer has no picture to
  // receive it.
  if (!param) return;
  DebugLog(u"loadSrc : %s\n", TagParser_write(param).c_str());
  if (FrameLayer* picture = layer->picture) {
    // Holds the picture through the load, in case the record drops its own reference meanwhile.
    LayerRef hold(picture);
    OL3D_loadSource(picture, param);
    FrameLayer_SetVisible(picture, 1);
    if (VarneSystem_isEffectSkip()) OL3D_pause(picture);
    else OL3D_resume(picture);
  }
  XmlNode_delete(param);
}

XmlNode* newParam(const char16_t* type) {
  XmlNode* param = XmlNode_create(u"param", nullptr);
  XmlNode_setAttr(param, u"src-type", type);
  return param;
}

// The param is the tag text the loaders write, parsed: every attribute stands in it, a blank one
// with a blank value.
void setParam(XmlNode* param, const char16_t* name, const std::u16string& value) {
  XmlNode_addAttr(param, name, value.c_str());
}

// An index is good only while the lock is held, so the layer gets a reference before the lock
// goes. The caller owes one release, which HeldLayer pays; null comes back when there is no such
// layer.
SceneLayer* findHeld(FrameLayer* container, const char16_t* id, bool create) {
  SceneLayerLock lock;
  int index = create ? SceneLayer_findOrCreate(container, id) : LayerContainer_findLayer(container, id);
  SceneLayer* layer = LayerContainer_getLayer(container, index);
  if (layer) SceneLayer_addRef(layer);
  return layer;
}

// Takes over a reference already counted and does not add one. Copying is barred because two
// copies would release it twice.
struct HeldLayer {
  SceneLayer* layer;
  explicit HeldLayer(SceneLayer* l) : layer(l) {}
  ~HeldLayer() { SceneLayer_release(layer); }
  HeldLayer(const HeldLayer&) = delete;
  HeldLayer& operator=(const HeldLayer&) = delete;
};

// The speaker's layer in the container "chara" for a character key.
SceneLayer* speakerLayer(const char16_t* key) {
  // Returns a pointer without a reference, so callers hold SceneLayerLock for as long as they use
  // it.
  FrameLayer* container = Cutin2_find(u"chara");
  return LayerContainer_getLayer(container, LayerContainer_findBySource(container, key));
}

void voiceProperty(const char16_t* name, const char16_t* value) {
  // Only names that start with exactly "v_" count as voices; the comparison is case-sensitive.
  if (!name || std::u16string_view(name).substr(0, 2) != u"v_") return;
  std::u16string key;
  if (!VoiceName_Character(name, &key)) return;
  SceneLayerLock lock;
  // The lock spans both the lookup and the change, so the layer cannot go away between them.
  if (SceneLayer* layer = speakerLayer(key.c_str())) SceneLayer_setProperty(layer, u"voice", value);
}

// The registered character a character layer shows, -1 for none or another kind of layer.
int charaOf(const SceneLayer* layer) {
  if (layer->kind != LAYER_KIND_CHARA) return -1;
  char16_t word[TAG_WORD_UNITS];
  // A character source reads "name expression dress", and only the first word identifies the
  // character.
  TagParser_splitWords(layer->source.c_str(), word, nullptr, nullptr);
  return Chara_findExisting(word);
}

int waitMovieState(void* argument) {
  int32_t state = 0;
  // When the state cannot be read the condition is false, so a picture without a movie ends the
  // wait at once.
  return OL3D_getMovieState(static_cast<FrameLayer*>(argument), &state) && state == kMovieWaiting;
}

int waitMoviePlaying(void* argument) {
  // Skipping ends the wait even though the movie is still playing.
  return OL3D_isPlaying(static_cast<FrameLayer*>(argument)) && !System_IsSkipping();
}

}  // namespace

// ---- tag attributes -----------------------------------------------------------------------

int Layer_easingFromTag(const XmlNode* tag) {
  // A listed "accel" number wins over "transition". Accel 1 gives easing 31 whatever the
  // transition says, while 0, -2 or any other unlisted number falls through to the name.
  int accel = 0;
  const char16_t* text = attr(tag, u"accel");
  if (!blank(text) && Xml_parseInt(text, &accel)) {
    switch (accel) {
      case 1: return 31;
      case 2: return 33;
      case 3: return 0;
      case 4: return 13;
      case -1: return 32;
      case -3: return 1;
      case -4: return 4;
      default: break;
    }
  }
  return Easing_byName(attr(tag, u"transition"));
}

// The effective duration and not simply the written one: skipping, the effect skip or the player's
// setting for this type turns it into 0, and the callers then change things at once. Type "char"
// obeys the character setting, every other type the CG one.
float Layer_timeFromTag(const XmlNode* tag) {
  float seconds = 0;
  ValueParse_time(attr(tag, u"time"), &seconds);
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  if (System_IsSkipping() || VarneSystem_isEffectSkip()) return 0;
  bool chara = is(attr(tag, u"type"), u"char");
  if (chara ? Config_getCharaEffectSkip() : Config_getCGEffectSkip()) return 0;
  return seconds;
}

// Chooses the filter in SceneLayer_buildImageParam: 2 the character filter, 3 none, 1 the CG
// filter. A missing or unknown type counts as 1.
int Layer_loadTypeFromName(const char16_t* type) {
  if (is(type, u"char")) return 2;
  if (is(type, u"none")) return 3;
  return 1;
}

// The end time only grows. With the end at 5000 and now at 4000, half a second gives 4500 and the
// end stays 5000, so a short change does not cut a longer one out of Layer_wait.
void Layer_extendEndTime(SceneLayer* layer, float seconds) {
  uint32_t end = Camera_now() + Tween3_milliseconds(seconds);
  if (end > layer->endTime) layer->endTime = end;
  Clock_addWakeup(layer->endTime);
}

void Layer_applyTransform(SceneLayer* layer, const XmlNode* tag, float time) {
  int easing = Layer_easingFromTag(tag);
  Tween3* t = layer->tracks;
  float v[3];
  // Starts from the target and not from the moving value, so a tag that arrives in mid-motion
  // builds on where the layer is heading.
  std::copy(t[TRACK_POSITION].to, t[TRACK_POSITION].to + 3, v);
  if (Chara_parsePosition(tag, v)) setTrack(&t[TRACK_POSITION], v, time, easing);
  struct Vec3Attr {
    const char16_t* name;
    LayerTrack track;
  };
  for (Vec3Attr a : {Vec3Attr{u"center", TRACK_CENTER}, {u"rotate", TRACK_ROTATION}, {u"opacity", TRACK_OPACITY}}) {
    const char16_t* text = attr(tag, a.name);
    if (blank(text)) continue;
    std::copy(t[a.track].to, t[a.track].to + 3, v);
    ValueParse_vec3Keep(text, &v[0], &v[1], &v[2]);
    setTrack(&t[a.track], v, time, easing);
  }
  const char16_t* scale = attr(tag, u"scale");
  if (!blank(scale)) {
    // Scale has its own parser that fills two components, so the third keeps its target.
    std::copy(t[TRACK_SCALE].to, t[TRACK_SCALE].to + 3, v);
    ValueParse_scale2(scale, &v[0], &v[1]);
    setTrack(&t[TRACK_SCALE], v, time, easing);
  }
}

// ---- sources ------------------------------------------------------------------------------

XmlNode* SceneLayer_buildImageParam(SceneLayer* layer, const char16_t* src, const XmlNode* tag) {
  // A source that begins with '<' is already a complete parameter in tag form. It is used as
  // written, so filter, wipe, flip and time from the layer and tag are not added.
  if (src && src[0] == u'<') return TagParser_parse(src);
  const char16_t* filter = layer->loadType == 3   ? u""
                           : layer->loadType == 2 ? VarneSystem_getCharFilter().c_str()
                                                  : VarneSystem_getCGFilter().c_str();
  XmlNode* param = newParam(u"image");
  setParam(param, u"src", src ? src : u"");
  setParam(param, u"wipe-src", wipeFromTag(tag));
  setParam(param, u"filter", filter);
  setParam(param, u"begin", formatF(seekTimeFromTag(tag)));
  setParam(param, u"fliph", layer->fliph ? u"true" : u"false");
  setParam(param, u"time", formatF(Layer_timeFromTag(tag)));
  return param;
}

void SceneLayer_loadImageSource(FrameLayer* container, SceneLayer* layer, const char16_t* folder, const char16_t* src,
                                const XmlNode* tag) {
  layer->kind = LAYER_KIND_IMAGE;
  layer->folder = folder ? folder : u"";
  layer->source = src ? src : u"";
  layer->loadType = Layer_loadTypeFromName(attr(tag, u"type"));
  // The record above is already complete, so during a scene skip the picture exists but nothing is
  // loaded into it; SceneLayer_reloadSource can load it later from those fields.
  if (!ensurePicture(container, layer) || SceneSkip_isActive()) return;
  loadParam(layer, SceneLayer_buildImageParam(layer, layer->source.c_str(), tag));
}

void SceneLayer_loadCharaSource(FrameLayer* container, SceneLayer* layer, const char16_t* folder,
                                const char16_t* charSrc, const XmlNode* tag) {
  char16_t name[TAG_WORD_UNITS], expression[TAG_WORD_UNITS], dress[TAG_WORD_UNITS];
  // Text that cannot be split or an unknown character returns here, before the layer is touched,
  // so it keeps its earlier source.
  if (!TagParser_splitWordsW(charSrc ? charSrc : u"", name, expression, dress)) return;
  int chara = Chara_find(name);
  if (chara < 0) return;
  // Words given in the tag are stored with the character, so later sources that leave them out
  // pick them up.
  if (*expression) Chara_setExpression(chara, expression);
  if (*dress) Chara_setDress(chara, dress);
  layer->kind = LAYER_KIND_CHARA;
  layer->loadType = 2;
  layer->folder = folder ? folder : u"";
  layer->source = charSrc;
  if (!ensurePicture(container, layer) || SceneSkip_isActive()) return;
  // Missing words come from the character: "hero smile" for a character whose dress is "coat"
  // loads "hero smile coat". The layer's source keeps the text as given, so a reload fills the
  // gaps with whatever is current then.
  std::u16string e = *expression ? expression : Chara_getExpression(chara);
  std::u16string d = *dress ? dress : Chara_getDress(chara);
  XmlNode* param = newParam(u"char");
  setParam(param, u"src", std::u16string(name) + u" " + e + u" " + d);
  std::u16string filter = Chara_getFilter(chara);  // the character's own, else the system's
  setParam(param, u"filter", filter.empty() ? VarneSystem_getCharFilter() : filter);
  setParam(param, u"wipe-src", wipeFromTag(tag));
  setParam(param, u"begin", formatF(seekTimeFromTag(tag)));
  setParam(param, u"fliph", layer->fliph ? u"true" : u"false");
  setParam(param, u"time", formatF(Layer_timeFromTag(tag)));
  setParam(param, u"transition-style", attr(tag, u"transition-style"));
  loadParam(layer, param);
}

void SceneLayer_loadEffectSource(FrameLayer* container, SceneLayer* layer, const char16_t* folder,
                                 const char16_t* scriptSrc, const XmlNode* tag) {
  layer->kind = LAYER_KIND_EFFECT;
  layer->folder = folder ? folder : u"";
  layer->source = scriptSrc ? scriptSrc : u"";
  if (!ensurePicture(container, layer) || SceneSkip_isActive()) return;
  XmlNode* param = newParam(u"effect");
  setParam(param, u"src", layer->source);
  setParam(param, u"begin", formatF(seekTimeFromTag(tag)));
  setParam(param, u"fliph", layer->fliph ? u"true" : u"false");
  // Effects take the CG filter regardless of the tag's type, and loadType is left as it was.
  setParam(param, u"filter", VarneSystem_getCGFilter());
  setParam(param, u"time", formatF(Layer_timeFromTag(tag)));
  loadParam(layer, param);
}

// Loads the recorded source again through the loader for its kind, using a made-up tag. Its seek
// time is the picture's present one, so playback carries on from there, and it has no wipe or time
// of its own.
void SceneLayer_reloadSource(FrameLayer* container, SceneLayer* layer) {
  if (!layer || !layer->picture) return;
  XmlNode* node = XmlNode_create(u"layer", nullptr);
  XmlNode_setAttr(node, u"seek-time", formatF(OL3D_getSeekTime(layer->picture)).c_str());
  // The image loader works out loadType from the tag again; without this an unfiltered picture
  // would come back with the CG filter.
  if (layer->loadType == 3) XmlNode_setAttr(node, u"type", u"none");
  // Copied first, because the loaders assign to the layer's folder and source from the very
  // pointers they are given.
  std::u16string folder = layer->folder, source = layer->source;
  switch (layer->kind) {
    case LAYER_KIND_IMAGE: SceneLayer_loadImageSource(container, layer, folder.c_str(), source.c_str(), node); break;
    case LAYER_KIND_CHARA: SceneLayer_loadCharaSource(container, layer, folder.c_str(), source.c_str(), node); break;
    case LAYER_KIND_EFFECT: SceneLayer_loadEffectSource(container, layer, folder.c_str(), source.c_str(), node); break;
    // Sound kinds have nothing to load into a picture.
    default: break;
  }
  XmlNode_delete(node);
}

// ---- sound layers -------------------------------------------------------------------------

void SceneLayer_applySound(FrameLayer* container, SceneLayer* layer, const XmlNode* tag) {
  float time = 0;
  ValueParse_time(attr(tag, u"time"), &time);
  const char16_t* volumeText = attr(tag, u"volume");
  // No volume means full volume, 1.0.
  float volume = blank(volumeText) ? 1.0f : WStr_ToFloat(volumeText);
  const char16_t* env = attr(tag, u"env-src");
  const char16_t* se = attr(tag, u"se-src");
  // With both attributes present the environment sound wins and "se-src" is ignored. With neither,
  // the layer stays as it was.
  if (!blank(env)) {
    layer->kind = LAYER_KIND_ENV;
    layer->source = env;
  } else if (!blank(se)) {
    layer->kind = LAYER_KIND_SE;
    layer->source = se;
  } else {
    return;
  }
  layer->volume = volume;
  // In a scene skip the source and volume are recorded but nothing is heard.
  if (!SceneSkip_isActive()) SceneLayer_playSound(container, layer, time);
}

void SceneLayer_playSound(FrameLayer*, SceneLayer* layer, float fadeSeconds) {
  std::u16string path;
  uint32_t kind = 0;
  if (layer->kind == LAYER_KIND_ENV) {
    int number = 0;
    // An environment source is a number that is looked up for its path, while a sound effect
    // source is a bare file name: "door" becomes ".\data\se\door.ogg". If no file is found, the
    // sound already playing goes on.
    Xml_parseInt(layer->source.c_str(), &number);
    if (!EnvPath_Find(nullptr, number, &path)) return;
    kind = kSoundKindEnv;
  } else if (layer->kind == LAYER_KIND_SE) {
    path = u".\\data\\se\\" + layer->source + u".ogg";
    if (!File_Exists(path.c_str())) return;
    kind = kSoundKindSe;
  } else {
    return;
  }
  Resource* sound = LoadSound(path.c_str());
  if (!sound) return;
  int volume = SoundMixer_percent(layer->volume);
  int fade = SoundMixer_milliseconds(fadeSeconds);
  // The layer already holds this sound, so the reference just gained from loading is given back
  // and the volume glides to its new value without a restart.
  if (sound == layer->sound) {
    Resource_release(sound);
    SoundMixer_Fade(sound, 1, volume, fade);
    return;
  }
  // The old sound fades over the same time in which the new one rises, which gives a crossfade.
  // The layer gives up its reference to the old sound and takes over the one gained from loading.
  if (layer->sound) {
    SoundMixer_FadeOut(layer->sound, fade);
    Resource_release(layer->sound);
  }
  layer->sound = sound;
  SoundMixer_Play(sound, kind, 0, volume, fade, true);
}

// ---- clearing -----------------------------------------------------------------------------

void SceneLayer_beginClear(FrameLayer*, SceneLayer* layer, const XmlNode* tag) {
  // The tag is read-only, so a copy receives the wipe worked out from "wipe-src" or "mask-src".
  XmlNode* copy = XmlNode_clone(tag);
  std::u16string wipe = wipeFromTag(tag);
  if (!wipe.empty()) XmlNode_setAttr(copy, u"wipe-src", wipe.c_str());
  // The id is given up before the fade is over, which frees the name for a new layer while this
  // one is still leaving.
  layer->id.clear();
  if (layer->picture) OL3D_beginTransition(layer->picture, copy);
  float time = Layer_timeFromTag(tag);
  // Keeps the end time at least as late as the fade, so a wait covers the layer's departure.
  Layer_extendEndTime(layer, time);
  if (layer->sound) {
    // The milliseconds are unsigned and the mixer takes an int, so they are capped at the largest
    // int to keep a huge time from turning negative.
    SoundMixer_FadeOut(layer->sound, int(std::min<uint32_t>(Tween3_milliseconds(time), 0x7FFFFFFF)));
    Resource_release(layer->sound);
    layer->sound = nullptr;
  }
  XmlNode_delete(copy);
}

// With a duration the layer fades away through its transition; without one it is released on the
// spot, and the caller must not use the pointer afterwards.
void SceneLayer_clearOrRemove(FrameLayer* container, SceneLayer* layer, const XmlNode* tag, float time) {
  if (time > 0) SceneLayer_beginClear(container, layer, tag);
  else SceneLayer_release(layer);
}

void Layer_clear(FrameLayer* container, const XmlNode* tag) {
  if (!LayerContainer_is(container)) return;
  float time = Layer_timeFromTag(tag);
  const char16_t* id = attr(tag, u"id");
  SceneLayerLock lock;
  if (blank(id)) {
    // With no duration there is nothing to animate, so the whole container is emptied in one call.
    if (!(time > 0)) {
      LayerContainer_releaseAll(container);
      return;
    }
    for (int i = LayerContainer_count(container); i-- > 0;) {
      SceneLayer* layer = LayerContainer_getLayer(container, i);
      // Layers already on their way out are left alone, so their fade is not started a second
      // time.
      if (!layer || SceneLayer_isClearing(layer)) continue;
      // Applied before the clearing starts, so the same tag can also move or scale the layer as it
      // disappears.
      Layer_applyTransform(layer, tag, time);
      SceneLayer_clearOrRemove(container, layer, tag, time);
    }
    return;
  }
  if (SceneLayer* layer = LayerContainer_getLayer(container, LayerContainer_findLayer(container, id))) {
    Layer_applyTransform(layer, tag, time);
    SceneLayer_clearOrRemove(container, layer, tag, time);
  }
}

void LayerContainer_clearKind(FrameLayer* container, int kind, const XmlNode* tag) {
  if (!LayerContainer_is(container)) return;
  float time = Layer_timeFromTag(tag);
  SceneLayerLock lock;
  // Backward, since at time zero each match is released and may leave the container during the
  // walk.
  for (int i = LayerContainer_count(container); i-- > 0;) {
    SceneLayer* layer = LayerContainer_getLayer(container, i);
    if (!layer || layer->kind != kind || SceneLayer_isClearing(layer)) continue;
    Layer_applyTransform(layer, tag, time);
    SceneLayer_clearOrRemove(container, layer, tag, time);
  }
}

// ---- the tags -----------------------------------------------------------------------------

void Layer_applyLayerTag(FrameLayer* container, const XmlNode* tag) {
  // Makes the layer if the id is new. The order matters: source first, so that there is a picture
  // to focus; then the transform; then an immediate update and sort, so the new state holds
  // without waiting for a frame.
  SceneLayer* layer = findHeld(container, attr(tag, u"id"), true);
  if (!layer) return;
  HeldLayer hold(layer);
  float time = Layer_timeFromTag(tag);
  // A copy, because the flip handling below may add a source attribute.
  XmlNode* work = XmlNode_clone(tag);
  const char16_t* fliph = attr(work, u"fliph");
  if (!blank(fliph)) {
    int flag = is(fliph, u"true") ? 1 : 0;
    if (flag != layer->fliph) {
      layer->fliph = flag;
      // The flip reaches the picture only as part of a load. A tag that changes just "fliph"
      // therefore gets the layer's present source filled in, which makes the code below load it
      // again mirrored.
      if (blank(attr(work, u"src")) && blank(attr(work, u"char-src"))) {
        if (layer->kind == LAYER_KIND_IMAGE) XmlNode_setAttr(work, u"src", layer->source.c_str());
        else if (layer->kind == LAYER_KIND_CHARA) XmlNode_setAttr(work, u"char-src", layer->source.c_str());
      }
    }
  }
  const char16_t* folder = VarneSystem_getCurrentCGFolder().c_str();
  std::u16string src = attr(work, u"src"), charSrc = attr(work, u"char-src"), script = attr(work, u"script-src");
  if (!src.empty()) {
    Hook_call(ScreensServices_get(), &ScreensServices::CGMode_markSeen, src.c_str());
    SceneLayer_loadImageSource(container, layer, folder, src.c_str(), work);
  } else if (!charSrc.empty() || (layer->kind == LAYER_KIND_CHARA && layer->source != charSrc)) {
    SceneLayer_loadCharaSource(container, layer, folder, charSrc.c_str(), work);
  } else if (!script.empty() && layer->kind != LAYER_KIND_CHARA) {
    SceneLayer_loadEffectSource(container, layer, folder, script.c_str(), work);
  }
  if (!blank(attr(work, u"env-src")) || !blank(attr(work, u"se-src"))) SceneLayer_applySound(container, layer, work);
  const char16_t* shake = attr(work, u"shake-src");
  // "stop" is turned into an empty source.
  if (!blank(shake)) SceneLayer_setShake(layer, is(shake, u"stop") ? u"" : shake);
  const char16_t* focus = attr(work, u"focus");
  if (!blank(focus)) OL3D_focus(layer->picture, focus);
  Layer_applyTransform(layer, work, time);
  Layer_extendEndTime(layer, time);
  SceneLayer_update(layer, Camera_now());
  // The transform may have changed the depth, so the drawing order is renewed.
  LayerContainer_sortByDepth(container);
  XmlNode_delete(work);
}

void Layer_wait(FrameLayer* container, const XmlNode* tag) {
  const char16_t* id = attr(tag, u"id");
  // A movie wait needs an id that names an existing layer with a picture; otherwise it returns at
  // once and does not fall back on the timed wait.
  if (is(attr(tag, u"type"), u"movie")) {
    SceneLayer* layer = blank(id) ? nullptr : findHeld(container, id, false);
    if (!layer) return;
    HeldLayer hold(layer);
    FrameLayer* picture = layer->picture;
    if (!picture) return;
    // Waiting lets the program run on, so both the layer and its picture are held until the movie
    // ends.
    LayerRef pictureHold(picture);
    bool cancelAllowed = !is(attr(tag, u"cancel"), u"disable");
    // For text read before, unless the tag has cancel="disable", this first waits out the state
    // kMovieWaiting and then drops any pending full-text request. The wait for playback follows in
    // either case.
    if (cancelAllowed && VarneSystem_isCurrentTextRead()) {
      App_waitWhile(waitMovieState, picture);
      TextState_clearFullTextRequest();
    }
    App_waitWhile(waitMoviePlaying, picture);
    return;
  }
  // Starting the target at now means finished layers add nothing. With now at 1000 and ends at
  // 1200 and 1800, the wait is 800 ms.
  uint32_t now = Camera_now(), target = now;
  {
    // The lock covers only the reading of end times and is gone before the wait below, which would
    // otherwise hold it the whole time.
    SceneLayerLock lock;
    if (!blank(id)) {
      if (SceneLayer* layer = LayerContainer_getLayer(container, LayerContainer_findLayer(container, id)))
        target = std::max(target, SceneLayer_getEndTime(layer));
    } else {
      for (int i = 0; i < LayerContainer_count(container); ++i)
        target = std::max(target, SceneLayer_getEndTime(LayerContainer_getLayer(container, i)));
      // Without an id the wait is for everything in motion, and that includes the current camera.
      target = std::max(target, Camera_getEndTime());
    }
  }
  if (target > now) GameTimer_waitMs(target - now);
}

void Layer_applyCameraTag(FrameLayer* container, const XmlNode* tag) {
  Camera_applyTag(tag);
  // Follows the camera change, so the layers are updated against the new camera.
  LayerContainer_update(container);
  Cutin2_applyCameraMode();
}

void Layer_applyCmdTag(FrameLayer* container, const XmlNode* tag) {
  SceneLayer* layer = findHeld(container, attr(tag, u"id"), true);
  if (!layer) return;
  HeldLayer hold(layer);
  // A layer just made for this tag has no picture yet, and the command is then dropped.
  if (layer->picture) OL3D_command(layer->picture, tag);
}

void Layer_dispatchTag(FrameLayer* container, const XmlNode* tag) {
  // Tags for anything that is not a layer container stop here, before they are logged or noted. A
  // tag name that matches no handler below is noted and otherwise ignored.
  if (!tag || !LayerContainer_is(container)) return;
  DebugLog(u"Layer_dispatchTag %s\n", TagParser_write(tag).c_str());
  ScenarioTag_noteRoute(tag, true);
  const char16_t* name = XmlNode_name(tag);
  if (is(name, u"layer")) Layer_applyLayerTag(container, tag);
  else if (is(name, u"layerwait")) Layer_wait(container, tag);
  else if (is(name, u"layerclear")) Layer_clear(container, tag);
  else if (is(name, u"layercamera")) Layer_applyCameraTag(container, tag);
  else if (is(name, u"layercmd")) Layer_applyCmdTag(container, tag);
}

// ---- properties ---------------------------------------------------------------------------

void SceneLayer_setProperty(SceneLayer* layer, const char16_t* name, const char16_t* value) {
  if (!layer || !name) return;
  if (!value) value = u"";
  Tween3* t = layer->tracks;
  // Properties take effect at once: time 0, with the track's own easing kept.
  auto jump = [](Tween3* track, const float v[3]) { Tween3_set(track, v[0], v[1], v[2], 0, track->easing); };
  float v[3];
  struct Vec3Prop {
    const char16_t* name;
    LayerTrack track;
  };
  for (Vec3Prop p : {Vec3Prop{u"position", TRACK_POSITION}, {u"opacity", TRACK_OPACITY}, {u"center", TRACK_CENTER},
                     {u"rotate", TRACK_ROTATION}}) {
    if (!is(name, p.name)) continue;
    std::copy(t[p.track].to, t[p.track].to + 3, v);
    ValueParse_vec3Keep(value, &v[0], &v[1], &v[2]);
    jump(&t[p.track], v);
    // A character's position is also passed to the characters. charaOf gives -1 for other layers,
    // and that value is handed on as it is.
    if (p.track == TRACK_POSITION) Chara_setPosition(charaOf(layer), v);
    return;
  }
  if (is(name, u"camera-position")) {
    // The value is relative to the camera's target. With the camera at x 400 and the layer at 500
    // the relative x is 100, and setting 50 moves the layer to 450; components not given return to
    // where they were. For a picture not on the scene camera the base is zero, so this equals
    // "position".
    float base[3] = {0, 0, 0};
    if (layer->picture && layer->picture->camera == kSceneCamera) Camera_getPosition(base);
    for (int i = 0; i < 3; ++i) v[i] = t[TRACK_POSITION].to[i] - base[i];
    ValueParse_vec3Keep(value, &v[0], &v[1], &v[2]);
    for (int i = 0; i < 3; ++i) v[i] += base[i];
    jump(&t[TRACK_POSITION], v);
  } else if (is(name, u"scale")) {
    std::copy(t[TRACK_SCALE].to, t[TRACK_SCALE].to + 3, v);
    ValueParse_scale2(value, &v[0], &v[1]);
    jump(&t[TRACK_SCALE], v);
  } else if (is(name, u"fliph")) {
    layer->fliph = is(value, u"true") ? 1 : 0;
    // The flip is part of the load parameter, so the source has to be loaded again for it to show.
    SceneLayer_reloadSource(layer->container, layer);
  } else if (is(name, u"shake-src")) {
    SceneLayer_setShake(layer, value);
  } else if (is(name, u"src")) {
    layer->source = value;
    // The kind is unchanged, so the new text is read by the loader of the present kind: on a
    // character layer it must be a character source.
    SceneLayer_reloadSource(layer->container, layer);
  } else if (int chara = charaOf(layer); chara >= 0) {
    // The properties of a registered character go to the characters, which own its record and
    // hand the motion ones to the picture's model.
    if (is(name, u"filter")) {
      Chara_setFilter(chara, value);
      // The filter too is fixed when the source is loaded, hence the reload.
      SceneLayer_reloadSource(layer->container, layer);
    } else if (!Chara_setLayerProperty(chara, name, value)) {
      // Reached only when the character does not take the name as one of its layer properties.
      Chara_setMotionProperty(chara, layer->picture, name, value);
    }
  }
}

void SceneLayer_setPropertyAt(FrameLayer* container, int index, const char16_t* name, const char16_t* value) {
  // Taken before the index is resolved, so it cannot come to mean another layer before the
  // property is set.
  SceneLayerLock lock;
  SceneLayer_setProperty(LayerContainer_getLayer(container, index), name, value);
}

// ---- the speaking character ---------------------------------------------------------------

int CharaLayer_findCharaIndex(const char16_t* name) {
  if (!name || !*name) return -1;
  SceneLayerLock lock;
  SceneLayer* layer = speakerLayer(name);
  if (!layer) return -1;
  char16_t word[TAG_WORD_UNITS];
  TagParser_splitWords(layer->source.c_str(), word, nullptr, nullptr);
  // The index comes from the first word of what the layer shows now, not from the name passed in,
  // which only served to find the layer.
  return Chara_find(word);
}

// The whole voice name becomes the layer's "voice" property, while the character it belongs to is
// derived from that name.
void CharaLayer_voiceStart(const char16_t* name) { voiceProperty(name, name); }
// Stopping uses the same property with the value "skip", and the name serves only to find the
// layer.
void CharaLayer_voiceStop(const char16_t* name) { voiceProperty(name, u"skip"); }
