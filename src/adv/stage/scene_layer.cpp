/*
 * Keeps the list of scene records behind a "CUTIN" layer and moves their pictures from it. A frame
 * timer turns tracks and shake into picture parameters, releases records whose picture has
 * finished, then sorts the list by depth and brings the layer's children into the same order.
 * Where both locks are needed here, the layer lock is taken first and the frame tree's lock inside
 * it. Saving writes named records only; loading empties the container and makes each picture
 * before reading its state, so writer and readers have to agree on fields and order.
 */
#include "adv/stage/scene_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "adv/stage/chara.h"
#include "adv/stage/layer_tags.h"
#include "adv/stage/ol3d.h"
#include "adv/tag/tag_parser.h"
#include "effects/quake.h"
#include "base/array.h"
#include "format/bin_io.h"
#include "format/format_io.h"
#include "format/xml.h"
#include "mixer/sound_mixer.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "svg/svg_float.h"
#include "svg/svg_opener.h"
#include "svg/value_parse.h"

namespace {

// The id onTimer compares with, so other timers on the container do not run an update.
constexpr int kFrameTimer = 0;
// Both sides of a comparison are cut at this length, so longer runs that agree in their first 15
// letters count as equal.
constexpr int kLetterRun = 15;
// A saved container holds at most this many records (far more than any scene shows).
constexpr uint32_t kMaxSavedLayers = 4096;

// Made in onCreate and freed in onDestroy. The list owns one reference to each record, the one
// SceneLayer_new starts with. Its indices are short-lived, since sorting reorders it and released
// records leave it. The counter gives the next order number and does not go down when a single
// record leaves.
struct LayerContainerData {
  uint32_t reserved[2] = {0, 0};
  std::vector<SceneLayer*> list;
  uint32_t counter = 0;
};

// Recursive because functions that hold it call others that take it again, as
// LayerContainer_update does with SceneLayer_release. As a local static it is made on first use,
// whatever order globals start in.
std::recursive_mutex& layerLock() {
  static std::recursive_mutex lock;
  return lock;
}

bool& registered() {
  static bool done = false;
  return done;
}

// The class is checked before the cast, so the data of another kind of layer is not taken for a
// list.
LayerContainerData* dataOf(FrameLayer* container) {
  if (!LayerContainer_is(container)) return nullptr;
  return static_cast<LayerContainerData*>(container->data);
}

// Without a shake state the matrix keeps its last value, which is identity from SceneLayer_new or
// SceneLayer_resetShake.
void readShake(SceneLayer* layer) {
  if (!layer->quake) return;
  Quake_getMatrix(layer->quake, &layer->shake);
}

// Runs under the layer lock, from SceneLayer_release. A record that was never put in the list, or
// was taken out by LayerContainer_releaseAll, is simply not found there.
void destroy(SceneLayer* layer) {
  if (LayerContainerData* d = dataOf(layer->container)) {
    auto it = std::find(d->list.begin(), d->list.end(), layer);
    if (it != d->list.end()) d->list.erase(it);
  }
  SceneLayer_releaseSource(layer);
  SceneLayer_resetShake(layer);
  if (layer->sound) {
    // Stopped before the record gives up its reference to the sound.
    SoundMixer_Stop(layer->sound);
    Resource_release(layer->sound);
    layer->sound = nullptr;
  }
  Quake_delete(layer->quake);
  delete layer;
}

// The run of letters a source starts with, lower-cased (at most 15).
std::u16string letterRun(const char16_t* text) {
  // "BG_01" gives "bg", and "01bg" or null gives an empty run.
  std::u16string run;
  for (; text && *text && run.size() < kLetterRun; ++text) {
    char16_t c = *text;
    bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (!letter) break;
    run.push_back(c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c);
  }
  return run;
}

// The depth is the z translation of the picture's matrix; a record without a picture sorts as if
// at 0.
float depthOf(const SceneLayer* layer) { return layer->picture ? layer->picture->matrix._43 : 0.0f; }

// ---- the class ----------------------------------------------------------------------------

int onCreate(FrameLayer* container) {
  container->data = new LayerContainerData();
  FrameLayer_setTimer(container, kFrameTimer);
  return 1;
}

void onDestroy(FrameLayer* container) {
  LayerContainerData* d = dataOf(container);
  if (!d) return;
  // Has to come before data is cleared, because it finds the list through dataOf.
  LayerContainer_releaseAll(container);
  container->data = nullptr;
  delete d;
}

void onTimer(FrameLayer* container, FrameLayerTimer* timer) {
  if (timer->id == kFrameTimer) LayerContainer_update(container);
}

// What the frame timer reads and writes: each record's tracks, shake, order and picture, the
// picture's matrix and opacity, and the order of the container's children; 0 while a track runs
// or a picture waits to be dropped.
uint64_t timerState(FrameLayer* container, const FrameLayerTimer*) {
  LayerContainerData* d = dataOf(container);
  // A constant that is not 0, so a layer without data counts as unchanging.
  if (!d) return 1;
  SceneLayerLock lock;
  FrameLayerStateDigest digest;
  for (const SceneLayer* layer : d->list) {
    const FrameLayer* picture = layer->picture;
    if (picture && OL3D_isFinished(layer->picture)) return 0;
    for (int i = 0; i < TRACK_SPARE; ++i)
      if (layer->tracks[i].active) return 0;
    // Read into a copy: the record itself takes the new shake only in SceneLayer_evaluate, and
    // this function must leave it as it is.
    D3DXMATRIX shake = layer->shake;
    if (layer->quake) Quake_getMatrix(layer->quake, &shake);
    digest.add(layer), digest.add(picture), digest.add(layer->tracks), digest.add(shake), digest.add(layer->order);
    if (picture) digest.add(picture->matrix), digest.add(picture->alpha);
  }
  FrameLayerLock tree;
  const int children = FrameLayer_childCount(container);
  digest.add(children);
  for (int i = 0; i < children; ++i) digest.add(FrameLayer_childAt(container, i));
  return digest.result();
}

}  // namespace

// Each call needs one SceneLayer_unlock from the same thread; SceneLayerLock pairs them even on an
// early return.
void SceneLayer_lock() { layerLock().lock(); }
void SceneLayer_unlock() { layerLock().unlock(); }

// ---- records ------------------------------------------------------------------------------

SceneLayer* SceneLayer_new(const char16_t* id, FrameLayer* container) {
  auto* layer = new SceneLayer();
  layer->container = container;
  layer->id = id ? id : u"";
  // Scale and opacity start and end at 1, so a record whose tracks were never set shows at full
  // size and opaque instead of vanishing.
  layer->tracks[TRACK_SCALE].to[0] = layer->tracks[TRACK_SCALE].to[1] = 1;
  layer->tracks[TRACK_SCALE].from[0] = layer->tracks[TRACK_SCALE].from[1] = 1;
  layer->tracks[TRACK_OPACITY].to[0] = layer->tracks[TRACK_OPACITY].from[0] = 1;
  D3DXMatrixIdentity(&layer->shake);
  layer->quake = Quake_create();
  return layer;
}

void SceneLayer_addRef(SceneLayer* layer) {
  if (!layer) return;
  SceneLayerLock lock;
  ++layer->refCount;
}

// At 0 the record is erased from its container's list, so a caller that walks the list must allow
// for it shrinking and must not touch the pointer again.
int SceneLayer_release(SceneLayer* layer) {
  if (!layer) return 0;
  SceneLayerLock lock;
  int count = --layer->refCount;
  if (count <= 0) destroy(layer);
  return count;
}

// Tracks first, then the shake matrix on the resulting position; scale, rotation and opacity are
// left as the tracks give them.
void SceneLayer_evaluate(SceneLayer* layer, uint32_t time, LayerParams* params) {
  readShake(layer);
  LayerTransform_evaluate(layer->tracks, time, params);
  D3DXVECTOR3 p{params->position[0], params->position[1], params->position[2]};
  D3DXVec3TransformCoord(&p, &p, &layer->shake);
  params->position[0] = p.x, params->position[1] = p.y, params->position[2] = p.z;
}

void SceneLayer_update(SceneLayer* layer, uint32_t time) {
  LayerParams params;
  SceneLayer_evaluate(layer, time, &params);
  OL3D_setLayerParams(layer->picture, &params);
}

XmlNode* SceneLayer_toTag(SceneLayer* layer) {
  if (!layer) return nullptr;
  XmlNode* node = XmlNode_create(u"layer", nullptr);
  XmlNode_setAttr(node, u"id", layer->id.c_str());
  XmlNode_setAttr(node, u"src", layer->source.c_str());
  float p[3];
  // The position is written as it stands now, even midway through a move, while the tracks below
  // are written by their targets: a scale on its way from 1 to 2 is saved as 2.
  Tween3_evaluate(&layer->tracks[TRACK_POSITION], Camera_now(), &p[0], &p[1], &p[2]);
  std::u16string position;
  for (int i = 0; i < 3; ++i) {
    char16_t number[64];
    SVG_formatFloat(number, 64, p[i]);
    if (i) position += u' ';
    position += number;
  }
  XmlNode_setAttr(node, u"position", position.c_str());
  char16_t text[200];
  const Tween3* t = layer->tracks;
  ValueFormat_pair(text, 200, t[TRACK_CENTER].to[0], t[TRACK_CENTER].to[1]);
  XmlNode_setAttr(node, u"center", text);
  ValueFormat_vec2(text, 200, t[TRACK_SCALE].to[0], t[TRACK_SCALE].to[1]);
  XmlNode_setAttr(node, u"scale", text);
  // Only the first rotation component is kept; the other two are written as 0.
  ValueFormat_vec3(text, 200, t[TRACK_ROTATION].to[0], 0, 0);
  XmlNode_setAttr(node, u"rotate", text);
  ValueFormat_unit(text, 200, t[TRACK_OPACITY].to[0]);
  XmlNode_setAttr(node, u"opacity", text);
  return node;
}

int SceneLayer_charaIndex(const SceneLayer* layer) {
  if (!layer || layer->kind != LAYER_KIND_CHARA) return -1;
  char16_t name[TAG_WORD_UNITS];
  // The source of a character holds several words, and only the name is needed for the look-up.
  TagParser_splitWords(layer->source.c_str(), name, nullptr, nullptr);
  return Chara_find(name);
}

// The matrix is reset by hand as well, because a blank command alone changes it only at the next
// evaluation.
void SceneLayer_resetShake(SceneLayer* layer) {
  if (layer->quake) Quake_set(layer->quake, u"");
  D3DXMatrixIdentity(&layer->shake);
}

// Null counts as a blank command, the one SceneLayer_resetShake gives. The matrix follows at the
// next evaluation.
void SceneLayer_setShake(SceneLayer* layer, const char16_t* command) {
  if (layer->quake) Quake_set(layer->quake, command ? command : u"");
}

void SceneLayer_releaseSource(SceneLayer* layer) {
  // From here the record is unnamed: searches by id pass over it and LayerContainer_save leaves it
  // out.
  layer->id.clear();
  if (FrameLayer* picture = layer->picture) {
    // Cleared first, so nothing reached while the picture is deleted finds it through the record.
    // The record's own reference goes last, since the picture is still used until then.
    layer->picture = nullptr;
    OL3D_setFinished(picture);
    FrameLayer_delete(picture);
    FrameLayer_release(picture);
  }
  layer->folder.clear();
  layer->source.clear();
}

// The latest of all the ends: with a stored end of 5000, tracks ending by 6200 and a picture of
// 3000 ms at time 4000, the result is 7000.
uint32_t SceneLayer_getEndTime(SceneLayer* layer) {
  uint32_t end = layer->endTime;
  for (int i = 0; i < TRACK_SPARE; ++i) end = std::max(end, Tween3_endTime(&layer->tracks[i]));
  if (layer->picture) end = std::max(end, Camera_now() + OL3D_getDurationMs(layer->picture));
  return end;
}

bool SceneLayer_isClearing(const SceneLayer* layer) { return layer->id.empty(); }

// ---- containers ---------------------------------------------------------------------------

void LayerContainer_registerClass() {
  // The flag alone is not enough: if the class can no longer be found, it is registered again.
  if (registered() && FrameLayer_findClass(u"CUTIN")) return;
  FrameLayerClass cls{};
  // The size of the literal includes its terminating zero, so the name is copied complete.
  std::memcpy(cls.name, u"CUTIN", sizeof(u"CUTIN"));
  cls.onCreate = onCreate;
  cls.onDestroy = onDestroy;
  cls.onTimer = onTimer;
  cls.timerState = timerState;
  cls.timerRestsWhenSettled = true;
  FrameLayer_registerClass(&cls);
  registered() = true;
}

// Registers the class on demand, so no set-up call is needed before the first container.
FrameLayer* LayerContainer_create(FrameLayer* parent, int32_t id) {
  LayerContainer_registerClass();
  return FrameLayer_create(u"CUTIN", id, parent);
}

bool LayerContainer_is(const FrameLayer* layer) {
  return FrameLayer_classData(layer, u"CUTIN") != nullptr;
}

int LayerContainer_findLayer(FrameLayer* container, const char16_t* id) {
  LayerContainerData* d = dataOf(container);
  if (!d || !id) return -1;
  std::u16string_view want(id);
  SceneLayerLock lock;
  // Blank ids are passed over, so a record that is fading out for good is not found and a new one
  // may take its old id beside it.
  for (size_t i = 0; i < d->list.size(); ++i)
    if (!d->list[i]->id.empty() && U16_IEquals(d->list[i]->id, want)) return int(i);
  return -1;
}

int SceneLayer_findOrCreate(FrameLayer* container, const char16_t* id) {
  LayerContainerData* d = dataOf(container);
  if (!d || !id || !*id) return -1;
  // Held over both search and insertion, so two callers cannot add the same id twice.
  SceneLayerLock lock;
  int found = LayerContainer_findLayer(container, id);
  if (found >= 0) return found;
  SceneLayer* layer = SceneLayer_new(id, container);
  // The third record made after the counter was 0 gets order 2; this number decides between equal
  // depths.
  layer->order = int32_t(d->counter++);
  d->list.push_back(layer);
  return int(d->list.size()) - 1;
}

// Adds no reference: the pointer is good only as long as the list or the caller holds one.
SceneLayer* LayerContainer_getLayer(FrameLayer* container, int index) {
  LayerContainerData* d = dataOf(container);
  SceneLayerLock lock;
  return d && index >= 0 && size_t(index) < d->list.size() ? d->list[size_t(index)] : nullptr;
}

int LayerContainer_count(FrameLayer* container) {
  LayerContainerData* d = dataOf(container);
  SceneLayerLock lock;
  return d ? int(d->list.size()) : 0;
}

int LayerContainer_countNamed(FrameLayer* container) {
  LayerContainerData* d = dataOf(container);
  if (!d) return 0;
  SceneLayerLock lock;
  return int(std::count_if(d->list.begin(), d->list.end(), [](const SceneLayer* l) { return !l->id.empty(); }));
}

XmlNode* LayerContainer_layerToTag(FrameLayer* container, int index) {
  SceneLayerLock lock;
  // The lock spans look-up and writing, so the record cannot go in between. An index outside the
  // list gives null.
  return SceneLayer_toTag(LayerContainer_getLayer(container, index));
}

int LayerContainer_findBySource(FrameLayer* container, const char16_t* name) {
  LayerContainerData* d = dataOf(container);
  if (!d || !name) return -1;
  // Whole runs are compared, not prefixes: "bg_night" finds "BG01" but not "bgm01". A name that
  // starts with no letter matches the first source that does the same, a blank one included.
  std::u16string want = letterRun(name);
  SceneLayerLock lock;
  for (size_t i = 0; i < d->list.size(); ++i)
    if (letterRun(d->list[i]->source.c_str()) == want) return int(i);
  return -1;
}

uint32_t LayerContainer_counter(FrameLayer* container) {
  LayerContainerData* d = dataOf(container);
  return d ? d->counter : 0;
}

void LayerContainer_update(FrameLayer* container) {
  LayerContainerData* d = dataOf(container);
  if (!d) return;
  {
    SceneLayerLock lock;
    // Read once, so all records are evaluated for the same moment.
    uint32_t now = Camera_now();
    // From the end, because a release erases the record and moves only those already visited. The
    // check below covers a release that shortens the list by more than one.
    for (size_t i = d->list.size(); i-- > 0;) {
      if (i >= d->list.size()) continue;
      SceneLayer* layer = d->list[i];
      if (layer->picture && OL3D_isFinished(layer->picture)) SceneLayer_release(layer);
      else SceneLayer_update(layer, now);
    }
  }
  // After the updates, as the depths come from the matrices they set.
  LayerContainer_sortByDepth(container);
}

void LayerContainer_sortByDepth(FrameLayer* container) {
  LayerContainerData* d = dataOf(container);
  if (!d) return;
  SceneLayerLock lock;
  // Larger depth first, then the older order number: depths 5, 0, 5 with orders 0, 1, 2 end up as
  // orders 0, 2, 1.
  auto before = [](const SceneLayer* a, const SceneLayer* b) {
    float da = depthOf(a), db = depthOf(b);
    if (da != db) return da > db;
    return a->order < b->order;
  };
  // Most frames find the list in order already; the stable sort (and its buffer) would leave it
  // as it is. A depth that is not a number orders nothing, so such a list is always sorted.
  bool ordered = true;
  for (size_t i = 0; ordered && i < d->list.size(); ++i)
    ordered = !std::isnan(depthOf(d->list[i])) && (i == 0 || !before(d->list[i], d->list[i - 1]));
  if (!ordered) std::stable_sort(d->list.begin(), d->list.end(), before);
  // The pictures into the child array in that order, deepest first (drawn first).
  FrameLayerLock tree;
  Array* children = container->children;
  if (!children) return;
  // The child position the next picture should take; everything before it is already placed, so
  // each search starts here.
  int slot = 0;
  bool moved = false;
  for (SceneLayer* layer : d->list) {
    if (!layer->picture) continue;
    int count = FrameLayer_childCount(container);
    int at = -1;
    for (int i = slot; i < count; ++i)
      if (FrameLayer_childAt(container, i) == layer->picture) {
        at = i;
        break;
      }
    // A picture that is not among the container's children takes up no position.
    if (at < 0) continue;
    if (at != slot) {
      // With children X, A, B and a list of B, A, the first move gives B, X, A and the second B,
      // A, X. Children that belong to no record so end up behind the pictures.
      Array_Move(children, at, at, slot);
      moved = true;
    }
    ++slot;
  }
  // A redraw is asked for only when a child really changed its place.
  if (moved) Render_invalidate();
}

void LayerContainer_releaseAll(FrameLayer* container) {
  LayerContainerData* d = dataOf(container);
  if (!d) return;
  SceneLayerLock lock;
  while (!d->list.empty()) {
    SceneLayer* layer = d->list.back();
    d->list.pop_back();
    // With no container, destroy has no list to search. A record someone else still holds lives on
    // without one.
    layer->container = nullptr;  // out of the list already
    SceneLayer_release(layer);
  }
  // Numbering starts again at 0, so LayerContainer_load sets its saved counter only after this has
  // run.
  d->counter = 0;
}

void LayerContainer_clearAll(FrameLayer* container) { LayerContainer_releaseAll(container); }

void LayerContainer_dropFinished(FrameLayer* container) {
  LayerContainerData* d = dataOf(container);
  if (!d) return;
  SceneLayerLock lock;
  for (size_t i = d->list.size(); i-- > 0;) {
    if (i >= d->list.size()) continue;
    SceneLayer* layer = d->list[i];
    if (!layer->picture) continue;
    // Called before the question below, so that the answer takes into account what has just been
    // settled.
    OL3D_settleLoaded(layer->picture);
    if (OL3D_isFinished(layer->picture)) SceneLayer_release(layer);
  }
}

// Any flag but 0 pauses. Only pictures are affected; the records' sounds are not touched here.
void LayerContainer_pause(FrameLayer* container, int flag) {
  LayerContainerData* d = dataOf(container);
  if (!d) return;
  SceneLayerLock lock;
  for (SceneLayer* layer : d->list) {
    if (!layer->picture) continue;
    if (flag) OL3D_pause(layer->picture);
    else OL3D_resume(layer->picture);
  }
}

void LayerContainer_reloadSources(FrameLayer* container, int kind) {
  LayerContainerData* d = dataOf(container);
  if (!d) return;
  // Finished pictures go first, so none of them is loaded again.
  LayerContainer_dropFinished(container);
  // Records to reload, each with a reference of its own. The lock is let go before the reloading
  // starts, and the reference keeps a record alive even if it leaves the list meanwhile.
  std::vector<SceneLayer*> held;
  {
    SceneLayerLock lock;
    for (SceneLayer* layer : d->list)
      if (layer->picture && OL3D_hasContent(layer->picture)) {
        SceneLayer_addRef(layer);
        held.push_back(layer);
      }
  }
  for (SceneLayer* layer : held)
    if ((kind != 1 && kind != 2) || layer->kind == kind) SceneLayer_reloadSource(container, layer);
  for (SceneLayer* layer : held) SceneLayer_release(layer);
}

void LayerContainer_restartSounds(FrameLayer* container) {
  LayerContainerData* d = dataOf(container);
  if (!d) return;
  SceneLayerLock lock;
  // Walks a copy of the list, so a change made to the list while a sound starts does not upset the
  // loop.
  for (SceneLayer* layer : std::vector<SceneLayer*>(d->list))
    if (!SceneLayer_isClearing(layer)) SceneLayer_playSound(container, layer, 0);
}

void LayerContainer_save(FrameLayer* container, StreamIO* stream) {
  LayerContainerData* d = dataOf(container);
  StreamBinSink sink(stream);
  // Two zeros read back as an empty container, so the stream keeps its shape when there is none to
  // save.
  if (!d) {
    Bin_WriteU32(&sink, 0);
    Bin_WriteU32(&sink, 0);
    return;
  }
  SceneLayerLock lock;
  Bin_WriteU32(&sink, d->counter);
  // Has to equal the number of records the loop writes, so both use the same test for a blank id
  // under one lock.
  Bin_WriteU32(&sink, uint32_t(LayerContainer_countNamed(container)));
  for (SceneLayer* layer : d->list) {
    if (layer->id.empty()) continue;
    LpStr_Write(&sink, layer->id);
    LpStr_Write(&sink, layer->folder);
    LpStr_Write(&sink, layer->source);
    Bin_WriteU32(&sink, uint32_t(layer->kind));
    Bin_WriteU32(&sink, uint32_t(layer->loadType));
    Bin_WriteU32(&sink, uint32_t(layer->fliph));
    Bin_WriteU32(&sink, uint32_t(layer->order));
    float seek = layer->picture ? OL3D_getSeekTime(layer->picture) : 0;
    // Kept in whole milliseconds; loading divides by 1000, so 1500 comes back as 1.5.
    Bin_WriteU32(&sink, Tween3_milliseconds(seek));
    // Present for these two kinds only; readSavedLayer decides by the same test on the kind it has
    // just read.
    if (layer->kind == LAYER_KIND_ENV || layer->kind == LAYER_KIND_SE) Bin_WriteF32(&sink, layer->volume);
    LayerTransform_write(layer->tracks, &sink);
    OL3D_save(layer->picture, stream);
    Quake_writeState(layer->quake, stream);
  }
}

namespace {

// The fixed part of a saved record; the picture's state and the shake's follow it.
struct SavedLayer {
  std::u16string id, folder, source;
  uint32_t kind = 0, loadType = 0, fliph = 0, order = 0, seekMs = 0;
  float volume = 1;
  Tween3 tracks[TRACK_COUNT];
};

// The counter and the number of records, refused when that many records cannot fit what is left.
bool readSavedHeader(StreamBinSource* source, uint32_t* counter, uint32_t* count) {
  if (!Bin_ReadU32(source, counter) || !Bin_ReadU32(source, count)) return false;
  // Each record takes at least three strings, five numbers and six tracks.
  constexpr int64_t kSmallestRecord = 3 * 4 + 5 * 4 + TRACK_COUNT * TWEEN3_BYTES;
  // A negative value means the rest is not known, and then only the fixed limit applies.
  int64_t left = source->Remaining();
  return *count <= kMaxSavedLayers && (left < 0 || int64_t(*count) * kSmallestRecord <= left);
}

// False when the record is cut short or has no id.
bool readSavedLayer(StreamBinSource* source, SavedLayer* r) {
  // Stops at the first read that fails, so nothing after a cut is taken from the stream.
  bool ok = LpStr_Read(source, &r->id) && LpStr_Read(source, &r->folder) && LpStr_Read(source, &r->source) &&
            Bin_ReadU32(source, &r->kind) && Bin_ReadU32(source, &r->loadType) && Bin_ReadU32(source, &r->fliph) &&
            Bin_ReadU32(source, &r->order) && Bin_ReadU32(source, &r->seekMs);
  if (ok && (r->kind == LAYER_KIND_ENV || r->kind == LAYER_KIND_SE)) ok = Bin_ReadF32(source, &r->volume);
  ok = ok && LayerTransform_read(r->tracks, source);
  // A blank id is refused because LayerContainer_save never writes one.
  return ok && !r->id.empty();
}

}  // namespace

bool LayerContainer_load(FrameLayer* container, StreamIO* stream) {
  LayerContainerData* d = dataOf(container);
  if (!d) return false;
  SceneLayerLock lock;
  // Emptied before the header is read, so a refused header also leaves no old records behind.
  LayerContainer_releaseAll(container);
  StreamBinSource source(stream);
  uint32_t counter = 0, count = 0;
  if (!readSavedHeader(&source, &counter, &count)) return false;
  d->counter = counter;
  for (uint32_t i = 0; i < count; ++i) {
    SavedLayer r;
    if (!readSavedLayer(&source, &r)) {
      // Drops the records already made, so a damaged stream does not leave half a scene.
      LayerContainer_releaseAll(container);
      return false;
    }
    XmlNode* node = XmlNode_create(u"layer", nullptr);
    char16_t seek[64];
    SVG_formatFloat(seek, 64, float(r.seekMs) / 1000.0f);
    XmlNode_setAttr(node, u"seek-time", seek);
    // Passes load type 3 on to the source loaders as the attribute they are given for it.
    if (r.loadType == 3) XmlNode_setAttr(node, u"type", u"none");
    SceneLayer* layer = SceneLayer_new(r.id.c_str(), container);
    layer->order = int32_t(r.order);
    layer->fliph = int32_t(r.fliph);
    layer->loadType = int32_t(r.loadType);
    for (int t = 0; t < TRACK_COUNT; ++t) layer->tracks[t] = r.tracks[t];
    layer->kind = int32_t(r.kind);
    // In the list before its source is loaded, so the list owns it and a later damaged record
    // frees it too.
    d->list.push_back(layer);
    switch (r.kind) {
      case LAYER_KIND_IMAGE: SceneLayer_loadImageSource(container, layer, r.folder.c_str(), r.source.c_str(), node); break;
      case LAYER_KIND_CHARA: SceneLayer_loadCharaSource(container, layer, r.folder.c_str(), r.source.c_str(), node); break;
      case LAYER_KIND_EFFECT: SceneLayer_loadEffectSource(container, layer, r.folder.c_str(), r.source.c_str(), node); break;
      case LAYER_KIND_ENV:
      case LAYER_KIND_SE:
        layer->source = r.source;
        layer->volume = r.volume;
        SceneLayer_playSound(container, layer, 0);
        break;
      // Other kinds keep their source text but get no picture or sound here.
      default: layer->source = r.source; break;
    }
    // Only now, as the switch above makes the picture this state belongs to.
    OL3D_load(layer->picture, stream);
    if (layer->quake) Quake_readState(layer->quake, stream);
    XmlNode_delete(node);
  }
  return true;
}

// Uses the same header and record readers as LayerContainer_load, so a change to the format
// reaches both. After false the stream stands somewhere inside the record.
bool LayerContainer_skip(StreamIO* stream) {
  StreamBinSource source(stream);
  uint32_t counter = 0, count = 0;
  if (!readSavedHeader(&source, &counter, &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    SavedLayer r;
    if (!readSavedLayer(&source, &r)) return false;
    // No picture is made, so none reads a state, as for a record whose picture could not be made.
    Quake_readState(nullptr, stream);
  }
  return true;
}

// Opens the document only to measure it and frees it again before returning. A size of 640.9 by
// 480.5 gives 640 x 480.
bool Layer_getImageSize(const char16_t* name, int* width, int* height) {
  *width = *height = 0;
  XmlDocument* doc = SVGDocument_open(name);
  if (!doc) return false;
  float w = 0, h = 0;
  SVGDocument_getSize(doc, &w, &h);
  XmlDocument_free(doc);
  *width = int(w), *height = int(h);
  return true;
}
