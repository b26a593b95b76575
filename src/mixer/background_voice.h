// The kind volumes of the mixer and the background voice.
//
// SoundVolume_ForKind is the mixer's kind-volume function: the user volume of a kind key scaled
// by the master volume, with the music ducked under voices (when the user's FadeBGM option is
// on), character voices scaled by the general voice volume, and a character's background voice
// scaled by the background-voice volume and its own ducking. A muted key gives 0; only the key
// itself is looked at (a muted master or voice setting does not silence a character's voice).
//
// The background voice: one looping voice file ("v_" + character key + ...) of kind 6 of its
// character's voice group, started by the scenario's "bgv" tag, ducked to silence within 0.3 s
// while a voice plays on the voice channel and brought back within 1 s after it ends. A
// fast-forward suspends it (its name stays); the channels' resume starts it again. Its name is
// saved with the game. Names longer than 31 characters are refused with a debug line.
//
// Threads: everything here runs on the main thread except SoundVolume_ForKind and
// Bgv_DuckFactor, which run on the mixer thread and read only atomics and the owners' guarded
// values (through MixerHooks).
#pragma once
#include <cstdint>
#include <string>

struct StreamIO;

int SoundVolume_ForKind(uint32_t kindKey);  // percent

void Bgv_Init();           // the duck target, at full volume
void Bgv_UpdateDucking();  // every frame: follows the voice channel
void Bgv_Set(const char16_t* name);  // stops the current one, keeps the name, starts it unless suspended
void Bgv_Start();          // starts the kept name
void Bgv_Stop();           // forgets the name, fades the running voice out over 300 ms
void Bgv_Suspend();        // a fast-forward starts: fades out over 300 ms, keeps the name
float Bgv_DuckFactor();    // 1 with no voice, tweened to 0 under one; 0 before Bgv_Init
const std::u16string& Bgv_Name();
bool Bgv_IsRunning();      // a background voice has been started and not stopped

// The name as a length-prefixed string, after the channel records of a saved game. Reading a
// name does not start it (the channels' resume does).
void Bgv_WriteState(StreamIO* stream);
void Bgv_ReadState(StreamIO* stream);

void Bgv_resetForTests();
