/*
 * Registers the "PSB" resource type and turns calls on a motion model into calls on the player the
 * motion device made for it. Loading creates the player and wraps it in a model; PsbRes_model
 * hands that model out, and the Psb_ functions take it from there. Names declared in the model's
 * own variable table are answered on the engine side, while other names go to the player.
 * Timelines given to a model are copied into slots it owns, and PsbModel_free releases them with
 * the player and the particles.
 */
#include "resource/psb_res.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "resource/deep_zoom.h"
#include "resource/motion_device.h"
#include "resource/motion_timeline.h"
#include "resource/realize_particles.h"
#include "resource/res_man.h"

namespace {

// Guards every call into a player.
std::recursive_mutex& moduleLock() {
  // Recursive because operations call one another with the lock held: Psb_applyTimeline and
  // Psb_setWind both go through Psb_setRealizeScale, which locks again.
  static std::recursive_mutex lock;
  return lock;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// The device and the model's player, both present, else null (the operation does nothing).
const MotionDevice* deviceFor(const PsbModel* model) {
  // A non-null result covers only the device and the player. Single callbacks of the device may
  // still be null, so callers test the one they are about to use.
  return model && model->player ? Motion_device() : nullptr;
}

// Compares lengths first, so the loop can index both strings without a bounds check; a null
// candidate matches nothing. The casts matter because tolower is undefined for negative char
// values, which UTF-8 bytes above 127 can be.
bool sameNoCase(const char* a, const std::string& b) {
  if (!a || std::strlen(a) != b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The player's own spelling of a timeline in a list, or empty when it has none of that name.
std::string findTimeline(const MotionDevice* d, void* player, int list, const char16_t* name) {
  if (!name || !d->timelineCount || !d->timelineName) return {};
  std::string wanted = Text_ToUtf8(name);
  int n = d->timelineCount(d->user, player, list);
  for (int i = 0; i < n; ++i) {
    const char* candidate = d->timelineName(d->user, player, list, i);
    // Returns the player's spelling, not the caller's: asking for "SMILE" when the list holds
    // "smile" gives "smile", which later calls can pass on as it is.
    if (sameNoCase(candidate, wanted)) return candidate;
  }
  return {};
}

// Decides which side owns a name: a declared one lives in the model's table, and the getters and
// setters below send the rest to the player.
bool isDeclared(const PsbModel* model, const char16_t* name) {
  return name && model->variables.find(name) != nullptr;
}

// Holds the table's lock while reading so that setVariable cannot replace the value in between. A
// missing name or a value that is not a number reads as 0.
float numberVariable(PsbModel* model, const char16_t* name) {
  std::lock_guard<std::recursive_mutex> hold(model->variables.lock);
  const json::Value* v = model->variables.find(name);
  return v && v->type == json::kNumber ? static_cast<const json::NumberValue*>(v)->value : 0;
}

// Takes ownership of the value whether or not it is stored: an undeclared name deletes it and adds
// nothing. Storing replaces the whole value object, so the kind of a variable can change too.
void setVariable(PsbModel* model, const char16_t* name, json::Value* value) {
  std::lock_guard<std::recursive_mutex> hold(model->variables.lock);
  auto it = model->variables.members.find(std::u16string_view(name));
  if (it == model->variables.members.end()) {
    delete value;
    return;
  }
  it->second.reset(value);
}

// The slot receives its own copy and the caller keeps the original; null leaves the slot empty.
// The old timeline is deleted before the copy is made, so the argument must not be the one in the
// slot.
void replaceTimeline(Timeline** slot, const Timeline* with) {
  Timeline_stop(*slot);
  Timeline_delete(*slot);
  *slot = Timeline_copy(with);
  Timeline_start(*slot);
}

// ---- the resource type ----------------------------------------------------------------------

void* loadModel(const void* key) {
  const char16_t* name = static_cast<const DziKey*>(key)->name;
  void* player = Motion_createPlayer(name);
  if (!player) {
    DebugLog(u"! PSB: %s has no player\n", name);
    return nullptr;
  }
  std::u16string path(name);
  // The player was created from the full name, but the model's path stops at the '@':
  // "motion\a.psb@x" becomes "motion\a.psb". Without an '@' find gives npos and substr keeps the
  // whole name.
  return PsbModel_create(player, path.substr(0, path.find(u'@')).c_str());
}

void freeModel(void* data) { PsbModel_free(static_cast<PsbModel*>(data)); }

}  // namespace

// Takes over the player and declares the five engine variables. Declaring them here matters, since
// the setters refuse to add names or send unknown ones to the player.
PsbModel* PsbModel_create(void* player, const char16_t* path) {
  auto* m = new PsbModel;
  m->player = player;
  for (const char16_t* n : {u"realize", u"parts_scale", u"hair_scale", u"bust_scale"})
    m->variables.members[n] = std::make_unique<json::NumberValue>(std::u16string_view(n) == u"realize" ? 0.0f : 1.0f);
  m->variables.members[u"pixelate"] = std::make_unique<json::StringValue>(u"false");
  if (path) {
    std::u16string p(path);
    size_t slash = p.find_last_of(u"\\/");
    // Keeps the trailing separator so a file name can be appended directly: "motion\a.psb" gives
    // "motion\", and a path without a separator gives an empty folder.
    p = slash == std::u16string::npos ? std::u16string() : p.substr(0, slash + 1);
    // At most 259 characters are copied, which leaves the last element of the zero-filled array as
    // the terminator.
    size_t n = std::min(p.size(), std::size(m->folder) - 1);
    std::copy_n(p.begin(), n, m->folder);
  }
  return m;
}

// The model owns its player, three timelines and particles, so they all go with it. Only the
// player's release needs the module lock; the rest is plain data.
void PsbModel_free(PsbModel* model) {
  if (!model) return;
  {
    Lock hold(moduleLock());
    Motion_releasePlayer(model->player);
  }
  Timeline_delete(model->textTimeline);
  Timeline_delete(model->appliedTimeline);
  Timeline_delete(model->attachment);
  delete model->realize;
  delete model;
}

// Starts from the numbered type of the deep-zoom images and replaces just its load and free, so
// loadModel can read its key as a DziKey.
int PsbRes_registerType() {
  Lock hold(moduleLock());
  // PSB objects share the key form of deep-zoom images: a number and a name.
  ResourceType t = DZI_numberedType(u"PSB");
  t.load = loadModel;
  t.free = freeModel;
  return ResMan_registerType(&t);
}

Resource* PsbRes_open(const char16_t* name) {
  if (!name) return nullptr;
  DziKey key{0, name};
  return Resource_open(&key, u"PSB");
}

PsbModel* PsbRes_model(Resource* resource) {
  // The type test must come before the cast, because the record is untyped and another type's data
  // would be read as a model.
  if (!resource || Resource_typeId(resource) != ResourceTypeIds().psb) return nullptr;
  return static_cast<PsbModel*>(Resource_record(resource));
}

// ---- control --------------------------------------------------------------------------------

int Psb_start(PsbModel* model) {
  Lock hold(moduleLock());
  const MotionDevice* d = deviceFor(model);
  // A model starts once: a second call answers 0 and leaves the start time as it was.
  if (!d || model->started) return 0;
  if (d->startPlayer) d->startPlayer(d->user, model->player);
  model->started = 1;
  model->startTime = Timer_GetTime();
  return 1;
}

int Psb_isStarted(PsbModel* model) { return model ? model->started : 0; }

// Looks in list 0 only and blends the timeline without a play call, unlike Psb_playLoop. Answers 0
// when the name is not in the list or the device cannot blend.
int Psb_playTimeline(PsbModel* model, const char16_t* name) {
  Lock hold(moduleLock());
  const MotionDevice* d = deviceFor(model);
  if (!d) return 0;
  std::string found = findTimeline(d, model->player, 0, name);
  if (found.empty() || !d->blendTimeline) return 0;
  d->blendTimeline(d->user, model->player, found.c_str(), 18);
  return 1;
}

// Plays the timeline first and then blends it. A missing callback is skipped and the answer is
// still 1, as the timeline was found.
int Psb_playLoop(PsbModel* model, const char16_t* name) {
  Lock hold(moduleLock());
  const MotionDevice* d = deviceFor(model);
  if (!d) return 0;
  std::string found = findTimeline(d, model->player, 0, name);
  if (found.empty()) return 0;
  if (d->playTimeline) d->playTimeline(d->user, model->player, found.c_str(), 3);
  if (d->blendTimeline) d->blendTimeline(d->user, model->player, found.c_str(), 18);
  return 1;
}

int Psb_selectTimeline(PsbModel* model, const char16_t* name) {
  Lock hold(moduleLock());
  const MotionDevice* d = deviceFor(model);
  if (!d) return 0;
  // List 1 is searched before list 0. The play call gets only the name, so the list decides
  // whether the name is accepted and in which spelling.
  std::string found = findTimeline(d, model->player, 1, name);
  if (found.empty()) found = findTimeline(d, model->player, 0, name);
  if (found.empty()) return 0;
  if (d->playTimeline) d->playTimeline(d->user, model->player, found.c_str(), 0);
  return 1;
}

int Psb_isTimelinePlaying(PsbModel* model, const char16_t* name) {
  Lock hold(moduleLock());
  const MotionDevice* d = deviceFor(model);
  if (!d || !name || !d->isTimelinePlaying) return 0;
  // The name goes to the player as written, without findTimeline, so its letter case is not
  // adapted to the player's list.
  return d->isTimelinePlaying(d->user, model->player, Text_ToUtf8(name).c_str()) ? 1 : 0;
}

// A timeline of the player wins over a text file of the same name. Otherwise the file is looked
// for beside the model: folder "motion\" and name "talk" give "motion\talk.txt".
int Psb_playTextTimeline(PsbModel* model, const char16_t* name) {
  Lock hold(moduleLock());
  const MotionDevice* d = deviceFor(model);
  if (!d || !name) return 0;
  if (!findTimeline(d, model->player, 1, name).empty() || !findTimeline(d, model->player, 0, name).empty())
    return Psb_selectTimeline(model, name);
  Timeline_delete(model->textTimeline);
  std::u16string path = std::u16string(model->folder) + name + u".txt";
  // The previous text timeline is already gone here, so a failed load leaves the slot null and the
  // answer is 0.
  model->textTimeline = Timeline_load(path.c_str());
  Timeline_start(model->textTimeline);
  return model->textTimeline ? 1 : 0;
}

// A null timeline empties the slot and still answers 1; 0 means only that the device or the player
// is absent.
int Psb_setTimeline(PsbModel* model, const Timeline* timeline) {
  Lock hold(moduleLock());
  if (!deviceFor(model)) return 0;
  replaceTimeline(&model->appliedTimeline, timeline);
  return 1;
}

// Sends the applied timeline's final values to the variables and then drops it, so a second call
// answers 0 until Psb_setTimeline fills the slot again.
int Psb_applyTimeline(PsbModel* model) {
  Lock hold(moduleLock());
  if (!deviceFor(model) || !model->appliedTimeline) return 0;
  std::unique_ptr<MotionVariables> values(Timeline_finalValues(model->appliedTimeline));
  for (const auto& [name, value] : values->values.members) {
    // The cast is unchecked: it relies on Timeline_finalValues producing numbers only.
    float v = static_cast<const json::NumberValue*>(value.get())->value;
    // Player variables get 0.3 seconds to reach the value, passed on as 18 sixtieths; declared
    // ones change at once.
    Psb_setRealizeScale(model, name.c_str(), v, 0.3f, 0);
    DebugLog(u"%s : %f\r\n", name.c_str(), double(v));
  }
  Timeline_delete(model->appliedTimeline);
  model->appliedTimeline = nullptr;
  return 1;
}

// Works like Psb_setTimeline but on its own slot, so an attachment and an applied timeline can
// exist together.
int Psb_setAttachment(PsbModel* model, const Timeline* timeline) {
  Lock hold(moduleLock());
  if (!deviceFor(model)) return 0;
  replaceTimeline(&model->attachment, timeline);
  return 1;
}

float Psb_getVariable(PsbModel* model, const char16_t* name) {
  Lock hold(moduleLock());
  const MotionDevice* d = deviceFor(model);
  if (!d || !name) return 0;
  // The engine's table comes first, so a player variable with a declared name cannot be read
  // through here.
  if (isDeclared(model, name)) return numberVariable(model, name);
  return d->getVariable ? d->getVariable(d->user, model->player, Text_ToUtf8(name).c_str()) : 0;
}

// A declared variable takes its value immediately, and seconds and easing are ignored. Other names
// go to the player with both. The answer is 1 even when the device lacks the callback.
int Psb_setRealizeScale(PsbModel* model, const char16_t* name, float value, float seconds, float easing) {
  Lock hold(moduleLock());
  const MotionDevice* d = deviceFor(model);
  if (!d || !name) return 0;
  std::string utf8 = Text_ToUtf8(name);
  if (isDeclared(model, name)) {
    setVariable(model, name, new json::NumberValue(value));
    std::u16string_view n(name);
    if ((n == u"hair_scale" || n == u"parts_scale" || n == u"bust_scale") && d->setScale)
      d->setScale(d->user, model->player, utf8.c_str(), value);
  } else if (d->setVariable) {
    // The device counts time in sixtieths of a second: 0.5 seconds is passed as 30.
    d->setVariable(d->user, model->player, utf8.c_str(), value, seconds * 60, easing);
  }
  return 1;
}

// Makes no call into the player, so the table's lock is enough. The text is returned as a copy and
// stays valid after the variable is replaced.
std::u16string Psb_getString(PsbModel* model, const char16_t* name) {
  if (!deviceFor(model) || !name) return {};
  std::lock_guard<std::recursive_mutex> hold(model->variables.lock);
  const json::Value* v = model->variables.find(name);
  return v && v->type == json::kString ? static_cast<const json::StringValue*>(v)->value : std::u16string();
}

int Psb_setString(PsbModel* model, const char16_t* name, const char16_t* text) {
  if (!deviceFor(model) || !name || !text || !isDeclared(model, name)) return 0;
  setVariable(model, name, new json::StringValue(text));
  return 1;
}

// A null map or key also gives the empty string.
std::u16string PropertyMap_getString(const json::ObjectValue* map, const char16_t* key) {
  const json::Value* v = map && key ? map->find(key) : nullptr;
  return v && v->type == json::kString ? static_cast<const json::StringValue*>(v)->value : std::u16string();
}

// Numbers are applied before the "wind" command is looked at, so a map holding both new wind
// settings and "start" starts with those settings. Any other "wind" text changes no state, and the
// answer is still 1.
int Psb_setWind(PsbModel* model, const json::ObjectValue* properties, float seconds, float easing) {
  Lock hold(moduleLock());
  const MotionDevice* d = deviceFor(model);
  if (!d || !properties) return 0;
  for (const auto& [name, value] : properties->members)
    if (value->type == json::kNumber)
      Psb_setRealizeScale(model, name.c_str(), static_cast<const json::NumberValue*>(value.get())->value, seconds, easing);
  std::u16string wind = PropertyMap_getString(properties, u"wind");
  // The wind's state is an engine string variable from its first use on.
  auto setWindState = [&](const char16_t* state) {
    std::lock_guard<std::recursive_mutex> lock(model->variables.lock);
    // Written through members directly because setVariable would refuse a name that is not
    // declared yet.
    model->variables.members[u"wind"] = std::make_unique<json::StringValue>(state);
  };
  if (wind == u"start") {
    float settings[5];
    const char16_t* names[5] = {u"windStart", u"windGoal", u"windSpeed", u"windPowMin", u"windPowMax"};
    // Read back through Psb_getVariable rather than from the map, so a setting the map leaves out
    // keeps its current value.
    for (int i = 0; i < 5; ++i) settings[i] = Psb_getVariable(model, names[i]);
    if (d->startWind) d->startWind(d->user, model->player, settings);
    setWindState(u"started");
  } else if (wind == u"stop") {
    if (d->stopWind) d->stopWind(d->user, model->player);
    setWindState(u"stopped");
  }
  return 1;
}

int Psb_setAlpha(PsbModel* model, float alpha) {
  Lock hold(moduleLock());
  const MotionDevice* d = deviceFor(model);
  if (!d || !d->setColour) return 0;
  // Clamping keeps the product within a byte. An alpha of 0.5 gives 127.5, cut to 127, and the
  // colour 0x7F808080.
  float a = std::clamp(alpha, 0.0f, 1.0f) * 255;
  d->setColour(d->user, model->player, uint32_t(a) << 24 | 0x808080u);
  return 1;
}

int Psb_setPair(PsbModel* model, float a, float b) {
  Lock hold(moduleLock());
  const MotionDevice* d = deviceFor(model);
  if (!d || !d->setPair) return 0;
  d->setPair(d->user, model->player, a, b);
  return 1;
}

int Psb_setMode(PsbModel* model, int mode) {
  Lock hold(moduleLock());
  const MotionDevice* d = deviceFor(model);
  if (!d || !d->setMode) return 0;
  d->setMode(d->user, model->player, mode);
  return 1;
}

float Motion_getVariable(Resource* resource, const char16_t* name) { return Psb_getVariable(PsbRes_model(resource), name); }

// Does nothing for a null resource or one of another type, because PsbRes_model then gives null
// and deviceFor passes that on.
void Motion_setPlayerValues(Resource* resource, float a, float b) {
  PsbModel* model = PsbRes_model(resource);
  Lock hold(moduleLock());
  const MotionDevice* d = deviceFor(model);
  if (d && d->setValues) d->setValues(d->user, model->player, a, b);
}
