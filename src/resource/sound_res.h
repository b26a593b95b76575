// Sound resources: every user of a sound file shares one opened sound per name (compared
// without case), freed with the last release. SOUND_STATIC decodes the whole file into one
// buffer, SOUND_STREAM decodes while playing; both retry a name that cannot be opened with the
// extension ".ogg" (the object keeps the name it was asked for). Neither has a size, so
// released sounds are freed at once. Sounds load at once on the caller's thread.
#pragma once
#include <cstdint>

struct Resource;
struct Sound;

struct SoundResData {
  Sound* sound;  // first field: the payload of Resource_data
};

int SoundStatic_registerType();
int SoundStream_registerType();
// Loaded objects or null; LoadSound logs "LoadSound %s\n" when it loaded.
Resource* LoadSound(const char16_t* name);
Resource* SoundStream_open(const char16_t* name);

Sound* SoundRes_sound(Resource* object);  // null for null or unloaded objects
void SoundRes_playFromStart(Resource* object, bool loop);  // loads (waiting) first
void SoundRes_play(Resource* object, int32_t startSample, bool loop);
void SoundRes_stop(Resource* object);
void SoundRes_setLoop(Resource* object, bool loop, int32_t begin, int32_t end);
// Volume 0..100 (clamped) on a square law: 10000 - (100 - volume)^2.
void SoundRes_setVolume(Resource* object, int volume);
int SoundRes_isPlaying(Resource* object);
int32_t SoundRes_sampleCount(Resource* object);
int32_t SoundRes_sampleRate(Resource* object);
int32_t SoundRes_positionSamples(Resource* object);
// Samples x 1000 / rate, truncated; 0 for null and for a rate of 0 (a static sound).
int SoundRes_lengthMs(Resource* object);
int SoundRes_positionMs(Resource* object);
