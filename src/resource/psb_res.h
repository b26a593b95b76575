// Motion-model resources ("PSB"): a picture name ending in ".psb" or ".psbz" (optionally
// followed by '@' and filter options) opens one, whose data is a model around the player the
// motion device makes from the file. Without a device the load fails and the callers fall back to
// pictures. The operations below are what the item layer and the sprite drawing call; each
// locks the module around its calls into the player, and on a model without a player does
// nothing and answers 0.
#pragma once
#include <cstdint>

#include "format/json.h"

struct Resource;
struct Timeline;

struct PsbModel {
  void* player = nullptr;
  // Engine-side variables: "realize", "parts_scale", "hair_scale", "bust_scale" (numbers) and
  // "pixelate" (a string).
  tagVariables variables;
  int started = 0;
  uint32_t startTime = 0;
  Timeline* textTimeline = nullptr;
  Timeline* appliedTimeline = nullptr;
  Timeline* attachment = nullptr;
  struct RealizeParticles* realize = nullptr;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  char16_t folder[260] = {};  // the motion file's folder, for text timelines
};

int PsbRes_registerType();
// The PSB object of the key {0, name}, opened without loading.
Resource* PsbRes_open(const char16_t* name);
// A loaded PSB object's model, else null.
PsbModel* PsbRes_model(Resource* resource);

// Model construction and release, as the resource type's load and free do (tests build models
// around recorded players with them).
PsbModel* PsbModel_create(void* player, const char16_t* path);
void PsbModel_free(PsbModel* model);

int Psb_start(PsbModel* model);
int Psb_isStarted(PsbModel* model);
int Psb_playTimeline(PsbModel* model, const char16_t* name);
int Psb_playLoop(PsbModel* model, const char16_t* name);
int Psb_selectTimeline(PsbModel* model, const char16_t* name);
int Psb_isTimelinePlaying(PsbModel* model, const char16_t* name);
int Psb_playTextTimeline(PsbModel* model, const char16_t* name);
int Psb_setTimeline(PsbModel* model, const Timeline* timeline);
int Psb_applyTimeline(PsbModel* model);
int Psb_setAttachment(PsbModel* model, const Timeline* timeline);
float Psb_getVariable(PsbModel* model, const char16_t* name);
int Psb_setRealizeScale(PsbModel* model, const char16_t* name, float value, float seconds, float easing);
std::u16string Psb_getString(PsbModel* model, const char16_t* name);
int Psb_setString(PsbModel* model, const char16_t* name, const char16_t* text);
int Psb_setWind(PsbModel* model, const json::ObjectValue* properties, float seconds, float easing);
int Psb_setAlpha(PsbModel* model, float alpha);
int Psb_setPair(PsbModel* model, float a, float b);
int Psb_setMode(PsbModel* model, int mode);

// A string value of a property map; "" when missing or not a string.
std::u16string PropertyMap_getString(const json::ObjectValue* map, const char16_t* key);

// The engine variable of a resource's player (0 without one); hands two values to it.
float Motion_getVariable(Resource* resource, const char16_t* name);
void Motion_setPlayerValues(Resource* resource, float a, float b);
