// The sound channels: ten records indexed by the low 16 bits of a kind key, each holding its
// own reference to the sound it last started (a SOUND_STREAM resource played through the
// mixer). In use: 0 the background music (BGM) by number, 1 the looping sound effect by number
// or name, 7 the ambient sound (only stopped here), 9 the voice of every character, one at a
// time. Channels 0 and 1 are saved with the game.
//
// A channel is active from SoundChannel_Play (even when the file does not open) until
// SoundChannel_Stop; a finished sound leaves the mixer but the channel stays active. During a
// fast-forward channels 0 and 1 are silent but stay active, so that SoundChannel_Resume
// restarts them from their beginning with a one-second fade-in (after a load too: positions
// and volumes are not restored).
//
// Volumes here are factors (1.0 = 100 percent), times milliseconds. Main thread only.
#pragma once
#include <cstdint>
#include <string>

struct Resource;
struct StreamIO;

constexpr int kSoundChannels = 10;
constexpr int kProductNameMax = 31;  // units of a product folder name kept by a channel

struct SoundChannel {
  Resource* resource = nullptr;  // owned reference, null when nothing was started
  int32_t active = 0;
  int32_t loop = 0;
  int32_t number = 0;   // the file number of channel 0 or 1; 0 when none
  float volume = 1.0f;  // the last volume factor given
  uint32_t reserved[2] = {0, 0};
  std::u16string product;  // Setup_currentFolder when the number was set
};

// Stops the channel (key & 0xFFFF) with a 300 ms fade, then, unless a scene skip runs, opens the
// path and plays it through the mixer with the full key at volume x 100 percent, from startMs,
// fading in over fadeInMs, looping as the channel's loop flag says. The channel becomes active.
void SoundChannel_Play(uint32_t key, int startMs, float volume, int fadeInMs, const char16_t* path);
// Stops the channel's sound at once (milliseconds below 1) or with a fade of that length and
// drops the channel's reference (the mixer keeps its own until the fade ends); inactive.
void SoundChannel_Stop(uint32_t key, int milliseconds);
void SoundChannel_FadeStop(int channel, int milliseconds);  // SoundChannel_Stop
// Fades the channel's sound to volume over milliseconds (holding it there).
void SoundChannel_SetVolume(uint32_t key, float volume, int milliseconds);
void SoundChannel_SetLoop(int channel, int loop);
bool SoundChannel_IsPlaying(int channel);  // its sound exists and plays
void SoundChannel_StopAll();               // channels 0 to 9 at once (end of the program)
// The system BGM, the looping sound effect and the voice, with that fade (the game ends).
void SoundChannel_StopMusic(int milliseconds);
const SoundChannel& SoundChannel_Get(int channel);  // a copy's source for tests; 0..9

// BGM (channel 0).
void SoundChannel_SetBgm(int number);  // keeps the number and the current product's name
void SoundChannel_SetBgmLoop(int loop);
// Plays the kept number, looked up in the kept product's folders (whatever path the lookup
// leaves is played, found or not).
void SoundChannel_PlayBgmFile(int startMs, float volume, int fadeInMs);
void SoundChannel_RestartBgm(int fadeInMs);  // from the start at volume 1.0
void SoundChannel_PlayBgm(int number);       // number, loop on, restart without fade-in
void SoundChannel_StopBgm(int milliseconds);  // number 0, channel 0 stopped
// Loop points in samples of the channel's sound (an end below 1 means the length).
void SoundChannel_SetBgmLoopPoints(int32_t begin, int32_t end);
int SoundChannel_GetBgm();  // the kept number; 0 for none
bool SoundChannel_IsBgmOn();  // the active flag
const std::u16string& SoundChannel_BgmFolder();

// The looping sound effect (channel 1).
void SoundChannel_SetSe(int number);
void SoundChannel_SetSeLoop(int loop);  // clearing it also stops channel 1 at once
// Plays the kept number from the kept product's folders; nothing when it is not found.
void SoundChannel_PlaySeFile(int startMs, float volume, int fadeInMs);
void SoundChannel_RestartSe(int fadeInMs = 0);  // from the start at volume 1.0
// ".\data\se\NAME.ogg" on channel 1 (its number and product stay as they were).
void SoundChannel_PlaySeName(const char16_t* name, int startMs, float volume, int fadeInMs);
void SoundChannel_StopSe(int milliseconds);  // number 0, channel 1 stopped

// The voice (channel 9): the file found by VoicePath_Find, on the kind key of the character's
// voice group, from its start; the previous voice fades out over 300 ms. Nothing for a blank
// name, a missing file or while skipping. True when a voice was started (the caller then ducks
// the music).
bool SoundChannel_PlayVoiceVolume(const char16_t* name, float volume);
void SoundChannel_PlayVoice(const char16_t* name);  // at volume 1.0
void SoundChannel_StopVoice(int milliseconds);

// Fast-forward: FadeAllKeep silences the voice, the ambient sound, the music and a looping
// effect (keeping the last two active) and suspends the background voice; Resume (after the
// fast-forward and after a load; not during a quick-jump replay) restarts the active music and
// looping effect, the background voice and the scenario's sound layers.
void SoundChannel_FadeAllKeep();
void SoundChannel_Resume();

// The channels' part of a saved game: the records of channels 0 and 1 (u32 1, active, loop,
// number, f32 volume, two u32 0, the product as a length-prefixed string; little-endian),
// then the background voice's name. Reading takes the records (the first word is ignored, the
// sound resources stay as they are) and the name, then resumes. A short or damaged record
// stops the reading there with a debug line; what was read stays.
void SoundChannel_WriteState(StreamIO* stream);
void SoundChannel_ReadState(StreamIO* stream);
void SoundChannel_WriteRecord(StreamIO* stream, int channel);
bool SoundChannel_ReadRecord(StreamIO* stream, int channel);

// The remaining time of the BGM in milliseconds: its length less the decoder's position (which
// runs up to 2 s ahead of what is heard while streaming); 0 without music.
uint32_t getbgmtime();

void SoundChannel_resetForTests();  // every channel released and cleared
