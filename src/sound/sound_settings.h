// The user's sound settings: a table from sound-kind key to a mute flag and a volume 0..100,
// kept in the registry under the user-settings key in the subkey "Sound". The configuration
// (system/config.h) owns the one table of the process and is its only caller.
//
// A kind key is the kind in its low 16 bits and, for the per-character kinds, the voice-group
// index in its high 16 bits. Registry value names: kind 0 "BGM", 1 "SE", 2 "Voice", 3
// "SystemSE", 4 "MusicRoom", 5 "Movie", 6 "BGV", 7 "Env", 8 "Chara" (the master volume),
// kind 9 of group i "CV%02d" with i + 1; other keys have no value name and are neither read nor
// written. A value is "True," or "False," (muted or not) followed by the volume in decimal.
//
// Written on the main thread; the mixer reads single 32-bit fields.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Hash;
struct RegWrite;

struct SoundSetting {
  uint32_t key;
  int32_t muted;   // nonzero: the kind is silent
  int32_t volume;  // 0..100, 80 when made
};

struct SoundSettings {
  Hash* table;  // 32 buckets, hashed by SoundSettings_HashKey, values SoundSetting
};

constexpr uint32_t SoundKind_Key(int group, int kind) {
  return static_cast<uint32_t>(group) << 16 | (static_cast<uint32_t>(kind) & 0xFFFF);
}

SoundSettings* SoundSettings_New();  // null when memory runs out
void SoundSettings_Free(SoundSettings* holder);  // null ignored
// Makes a setting (not muted, volume 80) when the key has none; otherwise nothing.
void SoundSettings_Add(SoundSettings* holder, uint32_t key);
int SoundSettings_Volume(const SoundSettings* holder, uint32_t key);  // 80 without setting, 0 without holder
int SoundSettings_Muted(const SoundSettings* holder, uint32_t key);   // 0 without setting
// Both do nothing for a key without setting; the volume is clamped to 0..100.
void SoundSettings_SetVolume(SoundSettings* holder, uint32_t key, int volume);
void SoundSettings_SetMuted(SoundSettings* holder, uint32_t key, int muted);

// Every setting read from, or written to, the subkey "Sound" of the base key. The save is one
// write of the registry store; false when it failed.
void SoundSettings_Load(SoundSettings* holder, const char16_t* baseKey);
bool SoundSettings_Save(const SoundSettings* holder, const char16_t* baseKey);
// The values of SoundSettings_Save appended to a batch that the caller writes.
void SoundSettings_collectWrites(const SoundSettings* holder, const char16_t* baseKey,
                                 std::vector<RegWrite>* batch);

// The registry value name of a key; empty when the key has none.
std::u16string SoundSettings_ValueName(uint32_t key);
int SoundSettings_HashKey(uint32_t key);  // (key >> 16) + (key & 0xFFFF)
SoundSetting* SoundSetting_New(uint32_t key);  // not muted, volume 80; null when memory runs out
void SoundSetting_SetVolume(SoundSetting* setting, int volume);  // clamped to 0..100
// One setting from its registry text (null: the value is missing): the mute flag is cleared;
// then, when the text holds a ",", muted is whether the part before it is "True" in any letter
// case and the volume is the integer after it, clamped. Without a "," the volume stays.
void SoundSettings_ReadEntry(SoundSetting* setting, const char16_t* text);
std::u16string SoundSettings_WriteEntry(const SoundSetting* setting);
