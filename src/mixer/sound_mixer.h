// The sound mixer: the one place that starts, fades and stops sound resources (SOUND_STATIC or
// SOUND_STREAM). It keeps one entry per playing sound, and its thread's passes apply every
// entry: a pass advances the fade, scales the entry's volume by the user volume of the entry's
// sound kind (the kind-volume function) and hands the result to the sound, and it drops the
// entries of sounds that have ended.
//
// A pass runs when it has something to apply, to the millisecond: at once after a change (an
// entry made, a sound started, a fade set, a volume set during a fade, a kind volume changed,
// a sound that stopped), and at the next millisecond at which a fade's volume moves or a
// fade-out ends. Between them the thread sleeps, at most 500 ms of real time while anything is
// listed (a pass then picks up what changed without a word). While nothing is listed, or no
// kind-volume function is set, it sleeps until that changes. So a fade lands on the volume of
// each millisecond as a pass every millisecond would give, and a sound that ended leaves the
// list at once; a steady sound costs a pass every 500 ms.
//
// Volumes are percent. A kind key holds the kind in its low 16 bits (0 BGM, 1 sound effect,
// 2 voice, 3 system sound, 4 music room, 5 movie, 6 background voice, 7 ambient, 9 character
// voice) and a voice group in its high 16 bits (kinds 6 and 9).
//
// References: while a sound has an entry the mixer holds two references on its resource, one
// from SoundMixer_Add and one from SoundMixer_PlayAt; SoundMixer_Stop releases both. So a
// caller may start a sound, release its own reference at once and let the mixer keep it alive
// until it ends. SoundMixer_Shutdown releases what the entries still hold.
//
// Threads: every operation takes the mixer's lock (it nests) and may be called from the main
// thread while the mixer thread runs; the thread holds the lock for a whole pass, so a call
// waits one pass at most. The kind-volume function runs on the mixer thread inside the lock.
// Tests run single passes with SoundMixer_RunPass and no thread.
// Wakes: the mixer's operations wake the thread themselves; whoever changes what the kind-volume
// function answers calls SoundMixer_kindVolumesChanged, and the sound device's stops reach
// SoundMixer_soundsStopped (the composition root sets the device's hook). Both may be called
// from any thread, with or without the mixer's lock.
#pragma once
#include <cstdint>
#include <vector>

struct Resource;

using SoundKindVolumeFunc = int (*)(uint32_t kindKey);  // percent

enum SoundFadeMode : int32_t { SOUND_FADE_NONE = 0, SOUND_FADE = 1, SOUND_FADE_STOP = 2 };

struct SoundMixerEntry {
  Resource* resource = nullptr;
  int32_t volume = 100;  // percent; above 100 is kept as given (the resource clamps)
  int32_t fadeMode = SOUND_FADE_NONE;
  int32_t fadeStart = 0;
  int32_t fadeTarget = 0;
  uint32_t fadeStartTick = 0;  // Timer_GetTime
  int32_t fadeDuration = 0;    // milliseconds
  uint32_t kindKey = 0;
  int32_t held = 0;  // references the entry holds on the resource (released when it goes)
  int32_t applied = -1;  // the percent the sound was last given; -1 before the first
};

// Starts the thread (the list is ready without it). Starting a running mixer does nothing.
void SoundMixer_Start();
// Stops the thread and waits for it, then stops every listed sound and releases the references
// its entries hold.
void SoundMixer_Shutdown();
// The kind-volume function; the passes apply nothing while it is null.
void SoundMixer_SetKindVolumeFunc(SoundKindVolumeFunc func);

// Stops and removes the sound's entry, makes a new one (volume, or 0 rising to volume over
// fadeInMs when that is 1 or more) and plays it from startMs. All of it under the lock, so the
// thread never sees the entry before the sound plays at its first volume.
void SoundMixer_Play(Resource* resource, uint32_t kindKey, int startMs, int volume, int fadeInMs,
                     bool loop);
void SoundMixer_PlayFull(Resource* resource, uint32_t kindKey, int startMs, bool loop);  // 100, no fade
// Lists the sound (once) and takes one reference in either case.
void SoundMixer_Add(Resource* resource, uint32_t kindKey);
// When listed: takes one reference and plays from the sample at startMs (a static sound from
// its start), kept within the sound: from its end when startMs lies past it, from its start
// when startMs is negative.
void SoundMixer_PlayAt(Resource* resource, int startMs, bool loop);
// Sets a listed sound's volume and applies it at once, without the fade step: during a fade it
// is heard until the next pass.
void SoundMixer_SetVolume(Resource* resource, int volume);
// When listed: fades from the current volume to target over durationMs (replacing a running
// fade). Mode SOUND_FADE holds the target; SOUND_FADE_STOP stops the sound at the end.
void SoundMixer_Fade(Resource* resource, int mode, int target, int durationMs);
void SoundMixer_FadeOut(Resource* resource, int durationMs);
// Fades out every entry whose kind key equals kindKey in all 32 bits; 0.
int SoundMixer_FadeOutKind(uint32_t kindKey, int durationMs);
void SoundMixer_Stop(Resource* resource);       // StopSound then Remove
// When listed: stops the sound and releases one reference, keeping the one its entry needs.
void SoundMixer_StopSound(Resource* resource);
// When listed: drops the entry and releases every reference it still holds.
void SoundMixer_Remove(Resource* resource);
// Applies one entry (fade, kind volume); 0 when a finished fade-out stopped and removed it.
// The sound is given the result when it differs from what it was last given (the device keeps
// a volume until it changes). Call with the lock held (inside a pass or an operation).
int SoundMixer_ApplyEntry(SoundMixerEntry* entry);

// A volume factor (1.0 = 100) as percent, and seconds as milliseconds: truncated, saturating
// at the int range, 0 for NaN.
int SoundMixer_percent(float factor);
int SoundMixer_milliseconds(float seconds);

// Holds the mixer's lock, so no pass runs meanwhile: for a caller that frees the sounds of
// listed resources (unloading the sound types). Nests with the operations.
class SoundMixerLock {
public:
  SoundMixerLock();
  ~SoundMixerLock();
  SoundMixerLock(const SoundMixerLock&) = delete;
  SoundMixerLock& operator=(const SoundMixerLock&) = delete;
};

// One pass of the thread: applies every entry and drops the ones whose sounds have ended.
void SoundMixer_RunPass();
// The answers of the kind-volume function may have changed, or a sound may have stopped: the
// thread's next pass runs at once (when anything is listed).
void SoundMixer_kindVolumesChanged();
void SoundMixer_soundsStopped();
// Tests and diagnostics: the number of entries, and a copy of a sound's entry (false when it
// is not listed).
int SoundMixer_Count();
bool SoundMixer_GetEntry(Resource* resource, SoundMixerEntry* out);
std::vector<SoundMixerEntry> SoundMixer_Entries();  // copies, in list order
bool SoundMixer_IsRunning();  // the thread runs
bool SoundMixer_IsAsleep();   // the thread sleeps until an entry is made
uint64_t SoundMixer_passCount();  // passes that applied the entries, the thread's and RunPass's
// Whether the thread waits, having run every pass due by the engine clock's time; false while a
// pass is due or under way, or while it sleeps with nothing listed.
bool SoundMixer_isWaiting();
// The thread's recheck (500 ms of real time), for tests that count passes on a fake clock.
void SoundMixer_setRecheckForTests(uint32_t ms);
void SoundMixer_resetForTests();
