/*
 * Keeps a mute flag and a volume for each sound kind in a hash table and carries them to and from
 * the registry as short text entries. Settings must be added first, since loading and saving walk
 * the entries already in the table and create none. Lookups by key go through one helper that
 * gives null for a missing holder or key, and its callers turn that into a default or do nothing.
 * Saving gathers the values into one batch before handing it to the registry store.
 */
#include "sound/sound_settings.h"

#include <cstdlib>
#include <new>

#include "base/hash.h"
#include "base/path.h"
#include "base/registry.h"
#include "format/decimal.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/registry_store.h"
#include "platform/text.h"

namespace {

constexpr int kBuckets = 32;
constexpr int kDefaultVolume = 80;
constexpr int kCharacterVoiceKind = 9;

// Value names of kinds 0..8.
constexpr const char16_t* kKindNames[] = {u"BGM",       u"SE",    u"Voice", u"SystemSE", u"MusicRoom",
                                          u"Movie",     u"BGV",   u"Env",   u"Chara"};

int hashKey(const void* key) { return SoundSettings_HashKey(*static_cast<const uint32_t*>(key)); }
// The key is read from the stored setting itself, so it must not change while the setting is in
// the table.
int equalKey(const void* value, const void* key) {
  return static_cast<const SoundSetting*>(value)->key == *static_cast<const uint32_t*>(key);
}
void freeSetting(void* value) { delete static_cast<SoundSetting*>(value); }

SoundSetting* find(const SoundSettings* holder, uint32_t key) {
  return holder ? static_cast<SoundSetting*>(Hash_Find(holder->table, &key)) : nullptr;
}

std::u16string soundKey(const char16_t* baseKey) {
  std::u16string path = baseKey ? baseKey : u"";
  Path_Append(&path, u"Sound");
  return path;
}

// Calls fn(setting) for every setting.
template <typename Fn>
void forEach(const SoundSettings* holder, Fn fn) {
  if (!holder) return;
  // A lambda without captures converts to a plain callback, so fn travels through the untyped
  // argument. Its address is good only until forEach returns.
  Hash_ForEach(holder->table, [](void* argument, void* value) {
    (*static_cast<Fn*>(argument))(static_cast<SoundSetting*>(value));
    return 1;
  }, &fn);
}

}  // namespace

SoundSettings* SoundSettings_New() {
  auto* holder = new (std::nothrow) SoundSettings{};
  if (!holder) return nullptr;
  holder->table = Hash_New(kBuckets, hashKey, equalKey, freeSetting);
  if (!holder->table) {
    delete holder;
    return nullptr;
  }
  return holder;
}

void SoundSettings_Free(SoundSettings* holder) {
  if (!holder) return;
  Hash_Free(holder->table);
  delete holder;
}

void SoundSettings_Add(SoundSettings* holder, uint32_t key) {
  if (!holder || find(holder, key)) return;
  SoundSetting* setting = SoundSetting_New(key);
  if (!setting || !Hash_Insert(holder->table, &key, setting)) {
    DebugLog(u"! SoundSettings_Add: no memory for key %x\n", key);
    // A setting that the table did not take still belongs to this function. Deleting null covers
    // the case where the allocation itself failed.
    delete setting;
  }
}

int SoundSettings_Volume(const SoundSettings* holder, uint32_t key) {
  // Tested apart from find, which gives null for a missing holder as well as for a missing key,
  // while the two need different answers: 0 and 80.
  if (!holder) return 0;
  const SoundSetting* setting = find(holder, key);
  return setting ? setting->volume : kDefaultVolume;
}

int SoundSettings_Muted(const SoundSettings* holder, uint32_t key) {
  const SoundSetting* setting = find(holder, key);
  return setting ? setting->muted : 0;
}

void SoundSettings_SetVolume(SoundSettings* holder, uint32_t key, int volume) {
  if (SoundSetting* setting = find(holder, key)) SoundSetting_SetVolume(setting, volume);
}

void SoundSettings_SetMuted(SoundSettings* holder, uint32_t key, int muted) {
  if (SoundSetting* setting = find(holder, key)) setting->muted = muted;
}

void SoundSettings_Load(SoundSettings* holder, const char16_t* baseKey) {
  std::u16string path = soundKey(baseKey);
  forEach(holder, [&](SoundSetting* setting) {
    std::u16string name = SoundSettings_ValueName(setting->key);
    if (name.empty()) return;
    char16_t* text = Registry_ReadUserString(path.c_str(), name.c_str());
    // Null text clears the mute flag but leaves the volume as it was. The parser keeps no pointer
    // into the text, so it can be freed right after.
    SoundSettings_ReadEntry(setting, text);
    free(text);
  });
}

void SoundSettings_collectWrites(const SoundSettings* holder, const char16_t* baseKey,
                                 std::vector<RegWrite>* batch) {
  std::u16string path = soundKey(baseKey);
  forEach(holder, [&](SoundSetting* setting) {
    std::u16string name = SoundSettings_ValueName(setting->key);
    if (!name.empty()) batch->push_back({path, name, RegStore_StringValue(SoundSettings_WriteEntry(setting))});
  });
}

bool SoundSettings_Save(const SoundSettings* holder, const char16_t* baseKey) {
  std::vector<RegWrite> batch;
  SoundSettings_collectWrites(holder, baseKey, &batch);
  if (RegStore_SetValues(batch)) return true;
  DebugLog(u"! SoundSettings_Save: the registry was not written\n");
  return false;
}

std::u16string SoundSettings_ValueName(uint32_t key) {
  uint32_t kind = key & 0xFFFF, group = key >> 16;
  // Key 0x00020009 is kind 9 of group 2 and gives "CV03". This kind is tested first because it is
  // the one that accepts a nonzero group.
  if (kind == kCharacterVoiceKind) return Fmt_String(u"CV%02d", static_cast<int>(group + 1));
  if (group == 0 && kind < sizeof kKindNames / sizeof kKindNames[0]) return kKindNames[kind];
  return {};
}

// Key 0x00020009 hashes to 2 + 9 = 11. Different keys can share a sum, such as group 1 kind 9 and
// group 2 kind 8, both 10, so equalKey has to compare whole keys.
int SoundSettings_HashKey(uint32_t key) { return static_cast<int>((key >> 16) + (key & 0xFFFF)); }

SoundSetting* SoundSetting_New(uint32_t key) { return new (std::nothrow) SoundSetting{key, 0, kDefaultVolume}; }

void SoundSetting_SetVolume(SoundSetting* setting, int volume) {
  setting->volume = volume < 0 ? 0 : volume > 100 ? 100 : volume;
}

void SoundSettings_ReadEntry(SoundSetting* setting, const char16_t* text) {
  setting->muted = 0;
  if (!text) return;
  std::u16string_view value(text);
  size_t comma = value.find(u',');
  if (comma == std::u16string_view::npos) return;
  // In "True,250" the comma is at index 4: the flag comes from the four characters before it, the
  // number from index 5 on, and 250 is stored as 100. Any other word before the comma means not
  // muted.
  setting->muted = U16_IEquals(value.substr(0, comma), u"True") ? 1 : 0;
  SoundSetting_SetVolume(setting, Text_ToInt(text + comma + 1));
}

std::u16string SoundSettings_WriteEntry(const SoundSetting* setting) {
  // Any nonzero flag is written as "True", so a flag of 5 comes back as 1 after a load.
  return Fmt_String(u"%s,%d", setting->muted ? u"True" : u"False", static_cast<int>(setting->volume));
}
