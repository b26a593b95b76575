// A sound: one decoded sound file played from a buffer of the sound device, either a static
// buffer holding the whole decoded file or a two-second streaming ring that a timer refills
// from the file (sound/wave_source.h), with a volume from 0 to 10000. The timer runs every
// 200 ms for a stream that plays once (its end is seen within that), every 500 ms for one
// that loops, which has no end to see: its ring stays at least 1.5 s ahead of what is heard
// and its thread wakes twice a second instead of five times.
//
// Threads: a streaming sound's refill runs on its timer's thread without a lock; the owner
// (main or mixer thread) plays, stops, sets the volume and loop points and reads positions.
// Play and free stop the refill timer and wait until its callback is idle before touching the
// source, so the source is never read by two threads at once.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/audio/audio_device.h"
#include "sound/mmtimer.h"
#include "sound/wave_source.h"

struct SoundBuffer {
  AudioBuffer* buffer = nullptr;
  uint32_t size = 0;      // bytes of a streaming ring; 0 marks a static buffer
  uint32_t writePos = 0;  // where the next refill writes
};

struct Sound {
  int32_t id = -1;
  uint32_t user = 0;
  // Bytes of real audio still to be played after the play cursor once the source has run out
  // (streaming only), and the play cursor when it was last counted.
  int32_t tail = 0;
  uint32_t tailCursor = 0;
  // Set by the refill that stops the stream at its end, before it stops the buffer: from then
  // on the sound counts as ended though that refill's callback has not returned yet.
  std::atomic<bool> ranOut{false};
  WaveSource source;
  SoundBuffer buffer;
  int32_t volume = 10000;
  MMTimer timer;
};

constexpr uint32_t kSoundRefillMs = 200;
constexpr uint32_t kSoundLoopRefillMs = 500;
constexpr uint32_t kSoundRefillMargin = 1024;  // bytes left free behind the play cursor

Sound* Sound_OpenStream(int32_t id, uint32_t user, const char16_t* path, int tag);
Sound* Sound_OpenStatic(int32_t id, uint32_t user, const char16_t* path, int tag);
void Sound_Free(Sound* sound);
void Sound_Play(Sound* sound, int32_t startSample, bool loop);
void Sound_PlayFromStart(Sound* sound, bool loop);
void Sound_Stop(Sound* sound);
void Sound_SetVolume(Sound* sound, int32_t volume);
void Sound_SetLoop(Sound* sound, bool enabled, int32_t begin, int32_t end);
// The buffer plays, or a refill runs (but for the one that stopped the stream at its end).
bool Sound_IsPlaying(Sound* sound);
int32_t Sound_SampleCount(const Sound* sound);
int32_t Sound_SampleRate(const Sound* sound);
int32_t Sound_Position(const Sound* sound);
// The buffer attenuation, in hundredths of a decibel, for a volume of 0..10000.
int32_t Sound_VolumeToAttenuation(int32_t volume);

void SoundBuffer_Init(SoundBuffer* buffer);
bool SoundBuffer_CreateStream(SoundBuffer* buffer, const WaveFormat& format);
bool SoundBuffer_CreateStatic(SoundBuffer* buffer, const WaveFormat& format, uint32_t bytes);
uint32_t SoundBuffer_Fill(SoundBuffer* buffer, WaveSource* source, uint32_t bytes);
bool SoundBuffer_Clear(SoundBuffer* buffer);
void SoundBuffer_Release(SoundBuffer* buffer);

// The refill step of a streaming sound and its timer callback.
void Sound_Refill(Sound* sound);
void Sound_TimerProc(uint32_t id, uint32_t message, void* user, uintptr_t reserved1,
                     uintptr_t reserved2);
