// Scenario layers and their containers. A container is a layer of the class "CUTIN" whose list
// holds `SceneLayer` records: named entries (a background, a character, a cut-in, an effect
// document, a looping sound), each with six tweened transform tracks in game time, an "OL3D"
// picture (adv/stage/ol3d.h) made on its first picture source, a shake state and at most one looping
// sound. Every frame the container evaluates its records (dropping those whose picture finished
// fading out for good) and writes their pictures into its child array deepest first.
//
// One re-entrant lock (the layer lock) guards every list, every reference count and every walk;
// the main thread takes it, and holds it in nested fashion. Lists are walked from the end where
// records may leave during the walk.
#pragma once
#include <cstdint>
#include <string>

#include "adv/stage/tween3.h"
#include "platform/gfx/gfx_math.h"

struct FrameLayer;
struct QuakeState;
struct Resource;
struct StreamIO;
struct XmlNode;

enum SceneLayerKind : int {
  LAYER_KIND_NONE = 0, LAYER_KIND_IMAGE = 1, LAYER_KIND_CHARA = 2, LAYER_KIND_EFFECT = 3,
  LAYER_KIND_ENV = 5, LAYER_KIND_SE = 11
};

struct SceneLayer {
  int32_t refCount = 1;
  FrameLayer* container = nullptr;
  std::u16string id;  // "" once it fades out for good (or for a blank record)
  int32_t order = 0;
  std::u16string folder;  // the CG folder in effect when the source was set
  int32_t kind = LAYER_KIND_NONE;
  std::u16string source;
  Tween3 tracks[TRACK_COUNT];
  D3DXMATRIX shake;
  uint32_t endTime = 0;  // game milliseconds
  int32_t fliph = 0;
  int32_t loadType = 0;  // 1 CG filter, 2 character filter, 3 none
  FrameLayer* picture = nullptr;  // "OL3D", with a reference of the record's
  QuakeState* quake = nullptr;    // the shake state
  Resource* sound = nullptr;
  float volume = 1;
};

// The layer lock (re-entrant).
void SceneLayer_lock();
void SceneLayer_unlock();
class SceneLayerLock {
public:
  SceneLayerLock() { SceneLayer_lock(); }
  ~SceneLayerLock() { SceneLayer_unlock(); }
  SceneLayerLock(const SceneLayerLock&) = delete;
  SceneLayerLock& operator=(const SceneLayerLock&) = delete;
};

// ---- records ------------------------------------------------------------------------------

SceneLayer* SceneLayer_new(const char16_t* id, FrameLayer* container);  // not in a list yet
void SceneLayer_addRef(SceneLayer* layer);
int SceneLayer_release(SceneLayer* layer);  // the new count; at 0 out of its list and freed
void SceneLayer_update(SceneLayer* layer, uint32_t time);
void SceneLayer_evaluate(SceneLayer* layer, uint32_t time, LayerParams* params);
XmlNode* SceneLayer_toTag(SceneLayer* layer);  // a new "layer" node the caller deletes
int SceneLayer_charaIndex(const SceneLayer* layer);  // -1 unless a known character
void SceneLayer_resetShake(SceneLayer* layer);
void SceneLayer_setShake(SceneLayer* layer, const char16_t* command);
void SceneLayer_releaseSource(SceneLayer* layer);
// The stored end time raised to the end of every active track and to now + the picture's
// document duration.
uint32_t SceneLayer_getEndTime(SceneLayer* layer);
bool SceneLayer_isClearing(const SceneLayer* layer);  // its id is blank

// ---- containers ---------------------------------------------------------------------------

void LayerContainer_registerClass();
FrameLayer* LayerContainer_create(FrameLayer* parent, int32_t id);
bool LayerContainer_is(const FrameLayer* layer);  // a "CUTIN" layer
int LayerContainer_findLayer(FrameLayer* container, const char16_t* id);  // -1 when none
// The index of the layer with that id, or of a new record appended; -1 for a blank id.
int SceneLayer_findOrCreate(FrameLayer* container, const char16_t* id);
SceneLayer* LayerContainer_getLayer(FrameLayer* container, int index);  // null outside
int LayerContainer_count(FrameLayer* container);       // every record
int LayerContainer_countNamed(FrameLayer* container);  // records whose id is not blank
XmlNode* LayerContainer_layerToTag(FrameLayer* container, int index);
// The first record whose source starts with the same run of letters (up to 15) as the name.
int LayerContainer_findBySource(FrameLayer* container, const char16_t* name);
uint32_t LayerContainer_counter(FrameLayer* container);
void LayerContainer_update(FrameLayer* container);
void LayerContainer_sortByDepth(FrameLayer* container);
void LayerContainer_releaseAll(FrameLayer* container);  // also the counter to 0
void LayerContainer_clearAll(FrameLayer* container);
void LayerContainer_dropFinished(FrameLayer* container);
void LayerContainer_pause(FrameLayer* container, int flag);
// Rebuilds the sources of the pictures of a kind (1 images, 2 characters, other: all).
void LayerContainer_reloadSources(FrameLayer* container, int kind);
// Restarts the sounds of the sound layers (not those fading out for good) without fade.
void LayerContainer_restartSounds(FrameLayer* container);
void LayerContainer_save(FrameLayer* container, StreamIO* stream);
// False (with the container emptied) when the record is damaged: the load is refused.
bool LayerContainer_load(FrameLayer* container, StreamIO* stream);
// Reads past a container's record without making its layers (no container to hold them); false
// when the record is damaged.
bool LayerContainer_skip(StreamIO* stream);

// The size of an image's document, truncated; false with 0 x 0 when it cannot be opened.
bool Layer_getImageSize(const char16_t* name, int* width, int* height);
