// File lookups of the system unit (screens, effect pictures, extra files, voice timelines) and the
// variable text of messages. Paths are joined with Path_Append and tested with File_Exists,
// which also finds archive members.
#include <cstring>

#include "base/hooks.h"
#include "base/path.h"
#include "format/decimal.h"
#include "platform/format.h"
#include "platform/text.h"
#include "shell/adv_services.h"
#include "shell/process.h"
#include "mixer/sound_path.h"
#include "stream/stream_forms.h"
#include "system/setup.h"
#include "system/system_internal.h"
#include "system/varne_system.h"

namespace {

// A null name is joined as an empty one, so callers get a path without checking the name first.
std::u16string joined(const char16_t* folder, const char16_t* name) {
  std::u16string path = folder;
  Path_Append(&path, name ? name : u"");
  return path;
}

// The name with the extension that stands in for a missing one ("png" as "mgf", "svg" as
// "svgb"); false for any other extension.
bool alternative(const char16_t* name, std::u16string* out) {
  const char16_t* ext = name ? Path_GetExtension(name) : nullptr;
  if (!ext) return false;
  const char16_t* other = U16_IEquals(ext, u"png") ? u"mgf" : U16_IEquals(ext, u"svg") ? u"svgb" : nullptr;
  if (!other) return false;
  *out = name;
  Path_SetExtension(out, other);
  return true;
}

// The first of the two places that has the file; the path holds the last one tried.
bool firstOf(const char16_t* archive, const char16_t* folder, const char16_t* name, std::u16string* path) {
  *path = joined(archive, name);
  // The archive is asked first, so its file wins over one of the same name in the folder.
  if (File_Exists(path->c_str())) return true;
  *path = joined(folder, name);
  return File_Exists(path->c_str());
}

}  // namespace

// The path is filled in even when the result is false, so a caller can still name the file that
// was missing.
bool VarneSystem_screenFilePath(const char16_t* name, std::u16string* path) {
  *path = joined(u".\\data\\screen\\", name);
  return File_Exists(path->c_str());
}

bool VarneSystem_screenFileExists(const char16_t* name, std::u16string* path) {
  return VarneSystem_screenFilePath(name, path);
}

bool VarneSystem_effectFilePath(const char16_t* name, std::u16string* path) {
  return firstOf(u".\\data\\picture.lib|effect", u".\\data\\picture\\effect\\", name, path);
}

bool VarneSystem_findEffectFile(const char16_t* name, std::u16string* path) {
  if (VarneSystem_effectFilePath(name, path)) return true;
  std::u16string other;
  return alternative(name, &other) && VarneSystem_effectFilePath(other.c_str(), path);
}

bool VarneSystem_extraFilePath(const char16_t* name, std::u16string* path) {
  return firstOf(u".\\data\\extra.lib|", u".\\data\\extra\\", name, path);
}

bool VarneSystem_findExtraFile(const char16_t* name, std::u16string* path) {
  if (VarneSystem_extraFilePath(name, path)) return true;
  std::u16string other;
  return alternative(name, &other) && VarneSystem_screenFilePath(other.c_str(), path);
}

// With key K and voice V the file is .\data\voicetimeline\K\V.txtz. The path stays empty when the
// voice yields no key, but holds the tried path when only the file is missing.
bool VarneSystem_findVoiceTimeline(const char16_t* voice, std::u16string* path) {
  path->clear();
  std::u16string key;
  if (!VoiceName_Character(voice, &key)) return false;
  *path = Fmt_String(u".\\data\\voicetimeline\\%s\\%s.txtz", key.c_str(), voice);
  return File_Exists(path->c_str());
}

void VarneSystem_playVoiceTimeline() {
  const char16_t* voice = Hook_call(AdvServices_get(), &AdvServices::MessageLog_getCurrentVoice);
  std::u16string key, path;
  // The key is worked out here as well because the character lookup below needs it, and
  // VarneSystem_findVoiceTimeline returns only the path.
  if (!VoiceName_Character(voice, &key) || !VarneSystem_findVoiceTimeline(voice, &path)) return;
  // Without a hook the index is -1, and the call below still receives it.
  int chara = Hook_callOr(AdvServices_get(), -1, &AdvServices::Chara_indexOfVoice, static_cast<const char16_t*>(key.c_str()));
  void* timeline = Hook_call(AdvServices_get(), &AdvServices::Timeline_load, static_cast<const char16_t*>(path.c_str()));
  if (!timeline) return;
  // The variables may be null: they are passed on even so, but only a real object is released.
  // Both objects are released here, the variables before the timeline they came from.
  void* variables = Hook_call(AdvServices_get(), &AdvServices::Timeline_getVariables, timeline);
  Hook_call(AdvServices_get(), &AdvServices::Chara_applyTimeline, chara, variables);
  if (variables) Hook_call(AdvServices_get(), &AdvServices::Object_release, variables);
  Hook_call(AdvServices_get(), &AdvServices::Object_release, timeline);
}

// A script variable of that name comes first and gives its value in decimal. Otherwise the name is
// read as a slot number, so "3" gives the name of slot 3, and null that of slot 0.
std::u16string VarneSystem_getVarText(const char16_t* name) {
  uint32_t size = 0;
  if (const uint8_t* bytes = name ? Setup_findVar(name, &size) : nullptr) {
    int32_t value = 0;
    // At most four bytes are copied over the zero, so a two-byte 0xFFFF becomes "65535" and a
    // variable of size 0 becomes "0".
    std::memcpy(&value, bytes, size < sizeof value ? size : sizeof value);
    return Fmt_String(u"%d", static_cast<int>(value));
  }
  return System_getSlotName(name ? Text_ToInt(name) : 0);
}
