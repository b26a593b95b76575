// Sound resources.
#include "resource/sound_res.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/path.h"
#include "platform/debug_log.h"
#include "resource/res_man.h"
#include "sound/sound.h"

namespace {

using OpenFn = Sound* (*)(int32_t id, uint32_t user, const char16_t* path, int tag);

// Opens the name, else the name with the extension "ogg".
SoundResData* openSound(OpenFn open, const char16_t* name) {
  Sound* sound = open(0, 0, name, 0);
  if (!sound) {
    // The extension is changed on a copy, because name is the resource's key and must stay as it
    // was asked for.
    std::u16string ogg = name;
    Path_SetExtension(&ogg, u"ogg");
    sound = open(0, 0, ogg.c_str(), 0);
  }
  // A failed open allocates nothing and reports null, so a record made here holds an opened sound
  // and freeSound need not test for one.
  return sound ? new SoundResData{sound} : nullptr;
}

void* loadStatic(const void* key) { return openSound(Sound_OpenStatic, static_cast<const char16_t*>(key)); }
void* loadStream(const void* key) { return openSound(Sound_OpenStream, static_cast<const char16_t*>(key)); }

void freeSound(void* data) {
  auto* d = static_cast<SoundResData*>(data);
  Sound_Free(d->sound);
  delete d;
}

int registerSoundType(const char16_t* name, void* (*load)(const void*)) {
  // Key handling comes ready from ResourceType_nameKeyed; the two sound types differ only in their
  // name and load function.
  ResourceType t = ResourceType_nameKeyed(name);
  t.load = load;
  t.free = freeSound;
  return ResMan_registerType(&t);
}

int toMs(int32_t samples, int32_t rate) {
  if (rate <= 0) return 0;
  // Double arithmetic keeps the product in range: 3,000,000 samples x 1000 would overflow 32 bits.
  // 66150 samples at a rate of 44100 give 1500 ms.
  return int(double(samples) * 1000.0 / double(rate));
}

}  // namespace

int SoundStatic_registerType() { return registerSoundType(u"SOUND_STATIC", loadStatic); }
int SoundStream_registerType() { return registerSoundType(u"SOUND_STREAM", loadStream); }

Resource* LoadSound(const char16_t* name) {
  if (!name) return nullptr;
  Resource* object = Resource_openLoad(name, u"SOUND_STATIC");
  if (object) DebugLog(u"LoadSound %s\n", name);
  return object;
}

Resource* SoundStream_open(const char16_t* name) { return name ? Resource_openLoad(name, u"SOUND_STREAM") : nullptr; }

Sound* SoundRes_sound(Resource* object) {
  // The unloaded test comes before the data is read. SoundRes_play, SoundRes_stop and the queries
  // rely on the null result to do nothing or return 0.
  return object && !Resource_isUnloaded(object) ? static_cast<Sound*>(Resource_data(object)) : nullptr;
}

void SoundRes_playFromStart(Resource* object, bool loop) {
  // The wait must come before SoundRes_sound, which yields null while the object is unloaded.
  if (!Resource_loadWait(object)) return;
  Sound* s = SoundRes_sound(object);
  Sound_Stop(s);
  Sound_PlayFromStart(s, loop);
}

void SoundRes_play(Resource* object, int32_t startSample, bool loop) {
  // Nothing is loaded here, unlike SoundRes_playFromStart: an unloaded object stays silent.
  if (Sound* s = SoundRes_sound(object)) {
    Sound_Stop(s);
    Sound_Play(s, startSample, loop);
  }
}

void SoundRes_stop(Resource* object) {
  if (Sound* s = SoundRes_sound(object)) Sound_Stop(s);
}

void SoundRes_setLoop(Resource* object, bool loop, int32_t begin, int32_t end) {
  if (Sound* s = SoundRes_sound(object)) Sound_SetLoop(s, loop, begin, end);
}

void SoundRes_setVolume(Resource* object, int volume) {
  Sound* s = SoundRes_sound(object);
  if (!s) return;
  // Clamping must precede the squaring, or 110 would come out as loud as 90 (both 9900). Volume
  // 100 gives 10000, 50 gives 7500 and 0 gives 0.
  int v = std::clamp(volume, 0, 100);
  Sound_SetVolume(s, 10000 - (100 - v) * (100 - v));
}

int SoundRes_isPlaying(Resource* object) {
  Sound* s = SoundRes_sound(object);
  return s && Sound_IsPlaying(s) ? 1 : 0;
}

int32_t SoundRes_sampleCount(Resource* object) {
  Sound* s = SoundRes_sound(object);
  return s ? Sound_SampleCount(s) : 0;
}

int32_t SoundRes_sampleRate(Resource* object) {
  Sound* s = SoundRes_sound(object);
  return s ? Sound_SampleRate(s) : 0;
}

int32_t SoundRes_positionSamples(Resource* object) {
  Sound* s = SoundRes_sound(object);
  return s ? Sound_Position(s) : 0;
}

// With a null object both queries return 0, and toMs answers a rate of 0 before it divides.
int SoundRes_lengthMs(Resource* object) { return toMs(SoundRes_sampleCount(object), SoundRes_sampleRate(object)); }
int SoundRes_positionMs(Resource* object) { return toMs(SoundRes_positionSamples(object), SoundRes_sampleRate(object)); }
