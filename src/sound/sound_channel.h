// The sound channels, the system sounds and their suppression, and the name lookups of voices
// and system voices.
//
// Built: the character key of a voice name and the column count of the system-voice table.
// Not built yet: no channel plays, system sounds are silent, stopping has nothing to stop, and
// the channels add nothing to a saved game.
#pragma once
#include <cstdint>
#include <string>

struct StreamIO;
struct XmlNode;

void SoundChannel_StopAll();  // channels 0 to 9 without fade (end of the program)
// Whether the channel's sound plays (9 is the voice). Not built yet: false.
bool SoundChannel_IsPlaying(int channel);
// Plays the voice of that name (a file name without extension, "" or null: nothing) on channel
// 9 from its start. Not built yet: the request goes to the stand-in only, nothing is heard.
void SoundChannel_PlayVoice(const char16_t* name);
// Stops channel 9 (the voice) / channel 1 (the sound effects) with a fade of that length.
void SoundChannel_StopVoice(int milliseconds);
void SoundChannel_StopSe(int milliseconds);
// Stops channel 0 (the BGM) / the BGM, looping sound effects and the voice together with a fade
// of that length.
void SoundChannel_StopBgm(int milliseconds);
void SoundChannel_StopMusic(int milliseconds);
void SoundChannel_SetLoop(int channel, int loop);  // the channel's loop flag

// The scenario's sound tags and the channel services they use. Not built yet: nothing plays,
// the BGM number stays -1, and the voice is never started (PlayVoiceVolume gives false).
void SoundTag_Dispatch(const XmlNode* node);  // "sound", "soundwait", "soundstop"
void SoundTag_Se(const XmlNode* node);        // an "se" tag: "src", "loop", "volume", "fade-time"
void SoundMixer_FadeOutKind(int kind, int milliseconds);  // every sound of the kind (1 effects)
void SystemSound_PlaySystemBgm(const char16_t* name);
// Plays the voice on channel 9 at that volume (1 full); true when it started (the voice
// ducking of the system layer then begins).
bool SoundChannel_PlayVoiceVolume(const char16_t* name, float volume);
void SoundChannel_FadeStop(int channel, int milliseconds);
int SoundChannel_GetBgm();  // the current BGM number; -1 for none
void SoundChannel_SetBgm(int number);
void SoundChannel_RestartBgm(int fadeInMs);  // the current BGM from its start
void SoundChannel_SetBgmLoop(int loop);
void SoundChannel_SetSe(int number);  // the looping sound effect
void SoundChannel_RestartSe();        // replays it with a fade-in
void SoundChannel_SetSeLoop(int loop);

// Plays system sound index (0..11, the keys of [SYSTEMSE]) or, for another value, a system voice
// by name. Nothing while suppressed.
void VarneSystem_PlaySystemSE(int index);
// The system voice of that name (VarneSystem_PlaySystemSE with a name); 1. Not built yet: 0.
int SystemSound_PlayByName(const char16_t* name);
// Nesting counter: true adds one, false removes one (not below 0); above 0 system sounds are
// silent.
void SystemSound_Suppress(bool on);
// Sets the suppression counter to 0.
void SystemSound_ResetSuppress();
// The channels' part of a saved game: the BGM and SE channel records and the background voice;
// reading restarts them. Not built yet: nothing is written or read (so the two stay in step).
void SoundChannel_WriteState(StreamIO* stream);
void SoundChannel_ReadState(StreamIO* stream);
// Fades the BGM out over 300 ms and forgets the system BGM.
void SystemSound_StopBgm();
// Remaining play time of the current BGM in milliseconds. Not built yet: 0 (nothing plays).
uint32_t getbgmtime();

// The columns of ".\data\system\systemvoice.csv" (read on every call): 1 for the key column
// plus one per non-blank header cell from column 1 on; 1 when the table is missing or empty.
int SystemVoice_ColumnCount();
// The character key of a voice name: the ASCII letters after a leading "v_" up to the first
// other character, at most 15 of them. False (key empty) when the name has none.
bool VoiceName_Character(const char16_t* name, std::u16string* key);

// Tests: until the channels and system sounds exist, a test may stand in for them. Every
// placeholder above passes its call to the stand-in (the function's name with its number or
// text), and SoundChannel_IsPlaying answers from it. Copied; null removes it.
struct SoundChannelStandIn {
  void (*called)(void* user, const char* function, int number, const char16_t* text);
  bool (*isPlaying)(void* user, int channel);
  void* user;
};
void SoundChannel_setStandInForTests(const SoundChannelStandIn* standIn);
