// The scenario's sound tags. Times are seconds (document time values), volumes factors.
//   <sound src=N ...>      BGM number N (or "name" when "src" is blank) on channel 0:
//                          "fade-time" fade-in, "begin-time" start, "loop" ("false" plays once),
//                          "volume", "loop-begin"/"loop-end" in samples; without a number, a
//                          "volume" fades the music to it over "fade-time" (0.5 s when empty);
//                          type="system": the [SYSTEMBGM] music of that name.
//   <soundwait>            waits for the rest of the BGM (a "wait" tag).
//   <soundstop time=S>     fades the BGM out (at once while skipping).
//   <se src=... loop=...>  a sound effect by number (looping on channel 1, or once as kind 1) or
//                          by name (".\data\se\NAME.ogg"); without a number, "volume" fades the
//                          looping effect; neither logs "SE error".
#pragma once

struct XmlNode;

void SoundTag_Dispatch(const XmlNode* node);  // "sound", "soundwait", "soundstop" (any case)
void SoundTag_Sound(const XmlNode* node);
void SoundTag_SoundWait(const XmlNode* node);
void SoundTag_SoundStop(const XmlNode* node);
void SoundTag_Se(const XmlNode* node);
