/*
 * Turns a BGM, sound effect or ambient number, or a voice name, into the path of an existing .ogg
 * file. The finders try places in a fixed order and stop at the first hit: the running additional
 * story's folder, then its archive, then folders obtained through the mixer hooks. Voices differ
 * at both ends, as the name is first tried as a path itself and the last resort is a fixed
 * relative folder. A search that finds nothing writes a debug line and returns false.
 */
#include "mixer/sound_path.h"

#include "base/hooks.h"
#include "base/path.h"
#include "mixer/mixer_hooks.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "stream/stream_forms.h"

namespace {

// Two users share this limit: the voice search refuses a longer run of letters, while
// VoiceName_Character cuts it to this length.
constexpr size_t kCharacterKeyMax = 15;

bool asciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// What differs between the numbered searches. The archive strings end in "|" because the file name
// follows directly as the member name.
struct NumberedKind {
  int media;
  const char16_t* folder;   // inside an additional story's folder
  const char16_t* archive;
  const char16_t* error;
};

constexpr NumberedKind kBgm{kMediaBgm, u"data\\bgm\\", u"data\\bgm.lib|", u"BGM error: %d\r\n"};
constexpr NumberedKind kSe{kMediaSe, u"data\\se\\", u"data\\se.lib|", u"SE error: %d\r\n"};
constexpr NumberedKind kEnv{kMediaEnv, u"data\\env\\", u"data\\env.lib|", u"ENV error: %d\r\n"};

// The running additional story's folder; false outside one.
bool storyFolder(std::u16string* folder) {
  const MixerHooks& h = Mixer_hooks();
  folder->clear();
  return Hook_call(h, &MixerHooks::VarneSystem_inAnotherStory) &&
         Hook_call(h, &MixerHooks::AnotherStory_getFolder, folder);
}

// On failure the path keeps the last candidate built, so callers must go by the result and not by
// whether the path is empty. For a number below 1 it does stay empty, since SoundPath_TryNumber
// returns before writing to it.
bool findNumbered(const NumberedKind& kind, const char16_t* product, int number, std::u16string* path) {
  const MixerHooks& h = Mixer_hooks();
  path->clear();
  std::u16string folder;
  if (storyFolder(&folder)) {
    for (const char16_t* sub : {kind.folder, kind.archive}) {
      std::u16string candidate = folder;
      Path_Append(&candidate, sub);
      if (SoundPath_TryNumber(candidate.c_str(), number, path)) return true;
    }
  }
  if (Hook_call(h, &MixerHooks::Setup_productFolder, product, kind.media, &folder) &&
      SoundPath_TryNumber(folder.c_str(), number, path))
    return true;
  if (Hook_call(h, &MixerHooks::Setup_defaultFolder, product, kind.media, &folder) &&
      SoundPath_TryNumber(folder.c_str(), number, path))
    return true;
  DebugLog(kind.error, number);
  return false;
}

const char16_t* currentProduct() {
  const char16_t* name = Hook_call(Mixer_hooks(), &MixerHooks::Setup_currentFolder);
  return name ? name : u"";
}

// The run of letters after "v_" is longer than a character key may be.
bool keyTooLong(const char16_t* name) {
  if (name[0] != u'v' || name[1] != u'_') return false;
  size_t n = 0;
  for (const char16_t* p = name + 2; asciiLetter(*p); ++p) ++n;
  return n > kCharacterKeyMax;
}

}  // namespace

// Numbers are padded to two digits: 7 gives "07.ogg", 123 gives "123.ogg". The path is overwritten
// even when the file does not exist.
bool SoundPath_TryNumber(const char16_t* folder, int number, std::u16string* path) {
  if (number < 1) return false;
  *path = folder ? folder : u"";
  Path_Append(path, Fmt_String(number < 100 ? u"%02d.ogg" : u"%d.ogg", number).c_str());
  return File_Exists(path->c_str());
}

bool BgmPath_Find(const char16_t* product, int number, std::u16string* path) {
  return findNumbered(kBgm, product ? product : u"", number, path);
}

// A null product means the current one here, whereas the BGM and ambient searches take it as an
// empty name.
bool SePath_Find(const char16_t* product, int number, std::u16string* path) {
  return findNumbered(kSe, product ? product : currentProduct(), number, path);
}

bool EnvPath_Find(const char16_t* product, int number, std::u16string* path) {
  return findNumbered(kEnv, product ? product : u"", number, path);
}

// With the folder "data\voice\", "v_abc001" becomes "data\voice\abc\v_abc001.ogg"; a name without
// a key goes directly into the folder. The name must not be null, as it is appended unchecked.
bool VoicePath_Try(const char16_t* folder, const char16_t* name, std::u16string* path) {
  std::u16string key;
  VoiceName_Character(name, &key);
  *path = folder ? folder : u"";
  if (path->find(u'|') != std::u16string::npos) {
    // Inside an archive the key is a member folder: "voice.lib|abc|v_abc001".
    if (!key.empty()) *path += key + u"|";
  } else {
    Path_Append(path, u"");
    if (!key.empty()) *path += key + u"\\";
  }
  *path += name;
  *path += u".ogg";
  return File_Exists(path->c_str());
}

bool VoicePath_Find(const char16_t* name, std::u16string* path) {
  path->clear();
  if (!name || !*name) return false;
  if (File_Exists(name)) {
    *path = name;
    return true;
  }
  // An overlong key skips every folder, because its cut form would name a different character's
  // folder; the path then stays empty.
  if (!keyTooLong(name)) {
    std::u16string folder;
    if (storyFolder(&folder)) {
      for (const char16_t* sub : {u"data\\voice\\", u"data\\voice.lib|"}) {
        std::u16string candidate = folder;
        Path_Append(&candidate, sub);
        if (VoicePath_Try(candidate.c_str(), name, path)) return true;
      }
    }
    if (Hook_call(Mixer_hooks(), &MixerHooks::Setup_productFolder, currentProduct(), kMediaVoice, &folder) &&
        VoicePath_Try(folder.c_str(), name, path))
      return true;
    if (VoicePath_Try(u"data\\voice\\", name, path)) return true;
  }
  DebugLog(u"VOICE error: %s\r\n", name);
  return false;
}

bool VoiceName_Character(const char16_t* name, std::u16string* key) {
  key->clear();
  if (!name || name[0] != u'v' || name[1] != u'_') return false;
  // Stops at the first character that is not an ASCII letter, so "v_abc001" gives "abc" and
  // "v_001" gives an empty key and false.
  for (const char16_t* p = name + 2; asciiLetter(*p) && key->size() < kCharacterKeyMax; ++p) *key += *p;
  return !key->empty();
}
