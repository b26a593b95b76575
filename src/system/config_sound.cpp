// The user configuration's sound settings: the one sound-settings table of the process (the
// kinds and the voice groups), the default volumes of the engine ini, and the voice groups with
// their list parser.
#include <mutex>
#include <string>
#include <vector>

#include "base/wstr.h"
#include "mixer/sound_mixer.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/registry_store.h"
#include "platform/text.h"
#include "sound/sound_settings.h"
#include "system/config.h"
#include "system/setup.h"
#include "system/system_internal.h"

namespace {

constexpr int kCharacterVoiceKind = 9;
constexpr int kMaxGroups = 99;       // keys CHARA01 .. CHARA99
constexpr size_t kNameUnits = 31;    // a name of a voice-group list
constexpr int kListUnits = 1024;     // a list read from the engine ini

struct VoiceGroup {
  std::vector<std::u16string> names;
  std::u16string display;
};

struct SoundConfig {
  // The mixer thread reads volumes and mutes (MixerHooks) while the main thread changes them or
  // makes the table anew: every use of the table holds the lock.
  std::recursive_mutex lock;
  SoundSettings* table = nullptr;
  std::vector<VoiceGroup> groups;
};

SoundConfig& sound() {
  static SoundConfig s;  // main thread, but for the table under its lock
  return s;
}

// The mixer's passes read the volumes and mutes through the kind volumes: a change is applied
// by a pass at once.
void tellMixer() { SoundMixer_kindVolumesChanged(); }

using TableGuard = std::lock_guard<std::recursive_mutex>;

uint32_t groupKey(int index) { return SoundKind_Key(index, kCharacterVoiceKind); }

// ---- the list parser ----

enum class Token { Name, Comma, Bar, End, Error };

class Lexer {
public:
  explicit Lexer(const char16_t* text) : p_(text) {}
  // The next token; a name's text in *name.
  Token next(std::u16string* name) {
    while (*p_ == u' ') ++p_;
    char16_t c = *p_;
    if (!c) return Token::End;
    ++p_;
    if (c == u',') return Token::Comma;
    if (c == u'|') return Token::Bar;
    if (!isNameStart(c)) return Token::Error;
    name->assign(1, c);
    while (isNamePart(*p_)) name->push_back(*p_++);
    return name->size() <= kNameUnits ? Token::Name : Token::Error;
  }

private:
  static bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
  static bool isNameStart(char16_t c) { return isLetter(c) || c == u'_'; }
  static bool isNamePart(char16_t c) { return isNameStart(c) || (c >= u'0' && c <= u'9'); }
  const char16_t* p_;
};

}  // namespace

// names ("|" or blanks between them, one "|" after the last allowed), then optionally ","
// and an optional display name, then the end.
bool Config_splitVoiceGroup(const char16_t* list, std::vector<std::u16string>* names, std::u16string* display) {
  names->clear();
  display->clear();
  if (!list) return false;
  Lexer lexer(list);
  std::u16string text;
  Token token = lexer.next(&text);
  if (token != Token::Name) return false;
  for (;;) {
    names->push_back(text);
    token = lexer.next(&text);
    if (token == Token::Bar) token = lexer.next(&text);
    if (token != Token::Name) break;
  }
  if (token == Token::Comma) {
    token = lexer.next(&text);
    if (token == Token::Name) {
      *display = text;
      token = lexer.next(&text);
    }
  }
  if (token == Token::End) return true;
  names->clear();
  display->clear();
  return false;
}

int Config_parseVoiceGroup(const char16_t* list) {
  VoiceGroup group;
  if (!Config_splitVoiceGroup(list, &group.names, &group.display)) {
    DebugLog(u"! voice group: syntax error in \"%s\"\n", list ? list : u"");
    return -1;
  }
  SoundConfig& s = sound();
  TableGuard guard(s.lock);
  int index = static_cast<int>(s.groups.size());
  s.groups.push_back(std::move(group));
  SoundSettings_Add(s.table, groupKey(index));
  return index;
}

int Config_addVoiceGroup(const char16_t* list) {
  return WStr_IsBlank(list) ? -1 : Config_parseVoiceGroup(list);
}

int Config_findVoiceGroup(const char16_t* name) {
  const std::vector<VoiceGroup>& groups = sound().groups;
  for (size_t i = 0; name && i < groups.size(); ++i)
    for (const std::u16string& member : groups[i].names)
      if (U16_IEquals(member, name)) return static_cast<int>(i);
  return -1;
}

uint32_t Config_getVoiceChannel(const char16_t* name) {
  int group = Config_findVoiceGroup(name);
  if (group < 0) group = Config_findVoiceGroup(u"others");
  return groupKey(group);  // -1 gives 0xFFFF0009, a key without setting
}

int Config_getVoiceGroupCount() { return static_cast<int>(sound().groups.size()); }

const char16_t* Config_getVoiceGroupName(int index) {
  const std::vector<VoiceGroup>& groups = sound().groups;
  return index >= 0 && static_cast<size_t>(index) < groups.size() ? groups[static_cast<size_t>(index)].display.c_str() : u"";
}

int Config_getVoiceGroupVolume(int index) { return Config_getVolume(groupKey(index)); }
void Config_setVoiceGroupVolume(int index, int volume) { Config_setVolume(groupKey(index), volume); }
bool Config_isVoiceGroupMuted(int index) { return Config_isMuted(groupKey(index)); }
void Config_setVoiceGroupMute(int index, bool muted) { Config_setMute(groupKey(index), muted); }
bool Config_isVoiceMutedFor(const char16_t* name) { return Config_isMuted(Config_getVoiceChannel(name)); }

// ---- the table ----

void Config_init() {
  SoundConfig& s = sound();
  TableGuard guard(s.lock);
  Config_freeSoundChannels();
  s.table = SoundSettings_New();
  for (int kind = 0; kind <= 8; ++kind) SoundSettings_Add(s.table, SoundKind_Key(0, kind));
  Config_loadDefaultVolumes();
  for (int i = 1; i <= kMaxGroups; ++i) {
    char16_t list[kListUnits];
    Setup_getIniString(u"CONFIG", Fmt_String(u"CHARA%02d", i).c_str(), u"", list, kListUnits);
    if (!list[0]) break;
    Config_addVoiceGroup(list);
  }
  Config_loadVoiceGroupVolumes();
}

void Config_loadDefaultVolumes() {
  static const struct {
    const char16_t* key;
    int kind;
  } defaults[] = {{u"MASTER", 8}, {u"BGM", 0}, {u"Voice", 2}, {u"SE", 1},
                  {u"SystemSE", 3}, {u"Movie", 5}, {u"Env", 7}, {u"BGV", 6}};
  TableGuard guard(sound().lock);
  SoundSettings* table = sound().table;
  for (const auto& d : defaults) {
    uint32_t key = SoundKind_Key(0, d.kind);
    SoundSettings_SetVolume(table, key, Setup_getIniInt(u"SOUNDDEFAULTVOLUME", d.key, 100));
    SoundSettings_SetMuted(table, key, 0);
  }
  tellMixer();
}

void Config_loadVoiceGroupVolumes() {
  TableGuard guard(sound().lock);
  SoundSettings* table = sound().table;
  for (int i = 0; i < Config_getVoiceGroupCount(); ++i) {
    int volume = Setup_getIniInt(u"SOUNDDEFAULTVOLUME", Fmt_String(u"CHARA%02d", i + 1).c_str(), 80);
    SoundSettings_SetVolume(table, groupKey(i), volume);
    SoundSettings_SetMuted(table, groupKey(i), 0);
  }
  tellMixer();
}

void Config_freeSoundChannels() {
  SoundConfig& s = sound();
  TableGuard guard(s.lock);
  SoundSettings_Free(s.table);
  s.table = nullptr;
  s.groups.clear();
  tellMixer();
}

int Config_getVolume(uint32_t key) {
  TableGuard guard(sound().lock);
  return SoundSettings_Volume(sound().table, key);
}
void Config_setVolume(uint32_t key, int volume) {
  TableGuard guard(sound().lock);
  SoundSettings_SetVolume(sound().table, key, volume);
  tellMixer();
}
bool Config_isMuted(uint32_t key) {
  TableGuard guard(sound().lock);
  return SoundSettings_Muted(sound().table, key) != 0;
}
void Config_setMute(uint32_t key, bool muted) {
  TableGuard guard(sound().lock);
  SoundSettings_SetMuted(sound().table, key, muted ? 1 : 0);
  tellMixer();
}
void Config_loadSound() {
  TableGuard guard(sound().lock);
  SoundSettings_Load(sound().table, Setup_getRegistryKey());
  tellMixer();
}
bool Config_saveSound() {
  TableGuard guard(sound().lock);
  return SoundSettings_Save(sound().table, Setup_getRegistryKey());
}

void Config_collectSoundWrites(const char16_t* baseKey, std::vector<RegWrite>* batch) {
  TableGuard guard(sound().lock);
  SoundSettings_collectWrites(sound().table, baseKey, batch);
}

void Config_resetSoundForTests() { Config_freeSoundChannels(); }
