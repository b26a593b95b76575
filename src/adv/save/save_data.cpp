// Save data. Sections: state; slots and their texts; files of slots and rings; saving and
// loading; the system save folder's files; quick save and autosave.
#include "adv/save/save_data.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "adv/flow/adv_command.h"
#include "adv/save/save_file.h"
#include "adv/message/select.h"
#include "adv/flow/varne_system_layer.h"
#include "base/hooks.h"
#include "base/path.h"
#include "format/translation.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/window/window.h"
#include "platform/text.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "script/processor.h"
#include "script/script_io.h"
#include "shell/display.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "shell/shell_game.h"
#include "shell/windows.h"
#include "mixer/system_sound.h"
#include "stream/stream_io.h"
#include "system/config.h"
#include "system/setup.h"
#include "system/game_state.h"
#include "system/varne_system.h"

namespace {

// ---- state ----

constexpr size_t kNumberFormatMax = 15;
constexpr int kErrorSound = 5;  // "ERROR" of [SYSTEMSE]
constexpr int kCopyPiece = 1 << 20;
constexpr const char16_t* kSavedNotice = u"セーブしました。";
constexpr const char16_t* kProgressNotSaved = u"ゲームの進行状況を保存できませんでした。";
constexpr const char16_t* kNotSaved = u"セーブできませんでした。";

struct SaveDataState {
  // Set by VarneSystem_requestQuickSave and required by SaveData_quickSave, which clears it at its
  // end. While it is set, further requests are ignored.
  bool quickSavePending = false;
  bool progressFailureTold = false;  // since the data files were last written
  std::u16string writeClass = u"FILE_O";
};

SaveDataState& state() {
  static SaveDataState s;  // main thread only
  return s;
}

const SaveSlotSettings& slots() { return Setup_saveSlotSettings(); }

// The end is exclusive: with a ring starting at 100 and 10 files per page, slots 100 to 109 belong
// to it.
bool inRing(int slot, int first) { return slot >= first && slot < first + slots().saveFileParPage; }

// "%[0][width]d" with a width of at most two digits, and no other '%'.
bool isNumberFormat(const std::u16string& format) {
  // The accepted format is later given exactly one integer, so a second conversion would read an
  // argument that was never passed. "%03d" passes, while "%s", "%d%d" and "%123d" are refused.
  // Text around the conversion is allowed within the length limit.
  if (format.size() > kNumberFormatMax) return false;
  size_t percent = format.find(u'%');
  if (percent == std::u16string::npos || format.find(u'%', percent + 1) != std::u16string::npos) return false;
  size_t i = percent + 1;
  // The zero flag is stepped over before counting, so "%010d" has the two-digit width 10 and is
  // accepted.
  if (i < format.size() && format[i] == u'0') ++i;
  size_t digits = 0;
  while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') ++i, ++digits;
  return digits <= 2 && i < format.size() && format[i] == u'd';
}

struct SlotTexts {
  const char16_t* name;
  const char16_t* label;
  const char16_t* title;
};
constexpr SlotTexts kNormal{u"Save %s", u"No.%s", u"   No."};
constexpr SlotTexts kQuick{u"Quick Save %s", u"Quick No.%s", u"Quick."};
constexpr SlotTexts kAuto{u"Auto Save %s", u"Auto No.%s", u" Auto."};

// The texts of the slot's kind and the number shown; false for a normal slot outside the slots.
bool slotKind(int slot, const SlotTexts** texts, int* number) {
  // The rings are tested before the normal range, quick before auto, so a slot inside a ring is
  // never numbered as a normal one. Shown numbers start at 1: with the quick ring at 100, slot 102
  // is number 3.
  const SaveSlotSettings& s = slots();
  if (inRing(slot, s.quickSave)) {
    *texts = &kQuick;
    *number = slot - s.quickSave + 1;
  } else if (inRing(slot, s.autoSave)) {
    *texts = &kAuto;
    *number = slot - s.autoSave + 1;
  } else {
    *texts = &kNormal;
    *number = slot + 1;
    // The texts and number are filled in even when this is false; SaveData_formatSlotTitle relies
    // on that.
    return slot >= 0 && slot < s.saveFileMax;
  }
  return true;
}

// The pattern with "%s" replaced by the number format, formatted with the number.
std::u16string withNumber(const char16_t* pattern, int number) {
  // Formatting happens in two stages. With the number format "%03d", "Save %s" first becomes "Save
  // %03d", and the number 7 then gives "Save 007". The "%s" therefore never reaches the formatter
  // with an integer argument.
  std::u16string text = pattern;
  size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, SaveData_numberFormat());
  return Fmt_String(text.c_str(), number);
}

std::u16string slotPath(int slot) {
  std::u16string path;
  SaveFile_slotPath(slot, &path);
  return path;
}

}  // namespace

// ---- slots and their texts ----

bool SaveData_isQuickSlot(int slot) { return inRing(slot, slots().quickSave); }
// Quick is ruled out first so that overlapping rings are decided the same way as in slotKind.
bool SaveData_isAutoSlot(int slot) { return !SaveData_isQuickSlot(slot) && inRing(slot, slots().autoSave); }

// Every number shown for a slot passes through this check, so a bad setting costs only the padding
// and a debug line.
std::u16string SaveData_numberFormat() {
  const std::u16string& format = slots().saveNumFormat;
  if (isNumberFormat(format)) return format;
  DebugLog(u"! SaveNumFormat \"%s\" is not one integer conversion: \"%%d\" is used\n", format.c_str());
  return u"%d";
}

void SaveData_formatSlotName(int slot, std::u16string* out) {
  const SlotTexts* texts;
  int number;
  *out = slotKind(slot, &texts, &number) ? withNumber(texts->name, number) : u"";
}

void SaveData_formatSlotLabel(int slot, std::u16string* out) {
  const SlotTexts* texts;
  int number;
  *out = slotKind(slot, &texts, &number) ? withNumber(texts->label, number) : u"";
}

// The kind's result is ignored on purpose of the layout: a slot outside the range still gets a
// title. Slot -1 gives "   No.0" followed by the dashes, because SaveData_slotTime finds no file
// for it.
bool SaveData_formatSlotTitle(int slot, std::u16string* out) {
  const SlotTexts* texts;
  int number;
  slotKind(slot, &texts, &number);
  *out = texts->title + Fmt_String(SaveData_numberFormat().c_str(), number);
  SYSTEMTIME t;
  bool exists = SaveData_slotTime(slot, &t);
  *out += exists ? Fmt_String(u"  %02d/%02d/%4d %02d:%02d", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute)
                 : std::u16string(u"  ----/--/-- --:--");
  return exists;
}

// Unlike the title, the text is left empty when the slot has no file, and the return value tells
// the two cases apart.
bool SaveData_formatSlotDate(int slot, std::u16string* out) {
  SYSTEMTIME t;
  bool exists = SaveData_slotTime(slot, &t);
  *out = exists ? Fmt_String(u"%02d/%02d/%4d %02d:%02d", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute) : u"";
  return exists;
}

// ---- files of slots and rings ----

bool SaveData_slotTime(int slot, SYSTEMTIME* out) {
  std::u16string name;
  SaveData_formatSlotName(slot, &name);
  // An empty name marks a number that is no slot, so no path is built for it and it counts as
  // having no file.
  return !name.empty() && File_GetTime(slotPath(slot).c_str(), out);
}

bool SaveData_slotExists(int slot) {
  SYSTEMTIME t;
  return SaveData_slotTime(slot, &t);
}

// Both ends are included. The comparison is strict, so of files with equal times the lowest slot
// wins. The result is -1 when no slot in the range has a file, or when the range is empty.
int SaveData_findNewestSlot(int first, int last) {
  int newest = -1;
  SYSTEMTIME best{}, t;
  for (int slot = first; slot <= last; ++slot) {
    if (!SaveData_slotTime(slot, &t)) continue;
    if (newest < 0 || SysTime_Compare(&t, &best) > 0) {
      newest = slot;
      best = t;
    }
  }
  return newest;
}

// The slot after the newest file is next, wrapping at the end. With a ring of 100 to 109, newest
// 104 gives 105, newest 109 gives 100, and an empty ring gives 100. Gaps are not searched for: the
// file times alone decide, so the choice needs no stored counter.
int SaveData_nextRingSlot(int first) {
  int last = first + slots().saveFileParPage - 1;
  int newest = SaveData_findNewestSlot(first, last);
  return newest < 0 || newest >= last ? first : newest + 1;
}

// The result is 1 in every case, so it does not tell whether a file was removed. A file that is
// already gone is no error for the removal; a real failure is only logged.
int SaveData_deleteSlot(int slot) {
  std::u16string name;
  SaveData_formatSlotName(slot, &name);
  std::filesystem::path host;
  if (!name.empty() && PathResolver_Resolve(slotPath(slot), PathAccess::Read, &host)) {
    std::error_code ec;
    std::filesystem::remove(host, ec);
    if (ec) DebugLog(u"! %s cannot be deleted\n", slotPath(slot).c_str());
  }
  return 1;
}

void SaveData_deleteSlots(int first, int last) {
  for (int slot = first; slot <= last; ++slot) SaveData_deleteSlot(slot);
}

// SaveData_deleteSlots includes its last slot, hence the minus one.
void SaveData_clearAutoSlots() { SaveData_deleteSlots(slots().autoSave, slots().autoSave + slots().saveFileParPage - 1); }
void SaveData_clearQuickSlots() { SaveData_deleteSlots(slots().quickSave, slots().quickSave + slots().saveFileParPage - 1); }

// ---- saving and loading ----

namespace {

// The folder is created only after a first open fails, and the open is then tried once more. Null
// means that the second try failed too.
StreamIO* openForWrite(const std::u16string& path) {
  const char16_t* streamClass = state().writeClass.c_str();
  StreamIO* file = StreamIO_Open(path.c_str(), streamClass);
  if (!file) {
    std::u16string folder;
    Path_GetDirectory(path.c_str(), &folder);
    Dir_CreatePath(folder.c_str());
    file = StreamIO_Open(path.c_str(), streamClass);
  }
  return file;
}

// The composed file in one pass; true only when every byte and the close went through (the
// file class keeps the old file otherwise).
bool writeOut(const std::u16string& path, StreamIO* composed) {
  StreamIO* file = openForWrite(path);
  if (!file) {
    DebugLog(u"! %s cannot be created\n", path.c_str());
    return false;
  }
  // Composing leaves the stream position wherever its last write ended, so the copy must start by
  // going back to the first byte.
  StreamIO_Seek(composed, 0, SEEK_SET);
  std::unique_ptr<uint8_t[]> piece(new uint8_t[kCopyPiece]);  // not cleared: every byte is read into
  bool ok = true;
  for (int got; ok && (got = StreamIO_Read(composed, piece.get(), kCopyPiece)) > 0;)
    ok = StreamIO_Write(file, piece.get(), got) == got;
  // The close runs even after a short write, since the stream must be released either way. Its
  // result counts towards success because the new file has not replaced the old one until the
  // close went through.
  bool closed = StreamIO_Close(file) == 0;
  if (!ok || !closed) DebugLog(u"! %s was not written; the old file is kept\n", path.c_str());
  return ok && closed;
}

// A cached thumbnail of the path is replaced by the new one.
void reloadThumbnail(const std::u16string& path) {
  if (Resource* object = Resource_open(path.c_str(), u"DIB")) {
    Resource_reload(object);
    Resource_release(object);
  }
}

}  // namespace

// The data files that could not be written (the old ones kept) are not the slot's business:
// its result stays its own, and the player is told once, until they are written again, that the
// game's progress was not saved.
int SaveData_save(int slot) {
  bool progress = SaveData_saveRead();
  // The call stands before the "&&" so that the global file is written even when the read labels
  // failed; swapped, the short circuit would skip it.
  progress = SaveData_saveGlobal() && progress;
  int saved = SaveData_saveSlot(slot);
  SaveDataState& s = state();
  if (progress) {
    // A success arms the message again, so a later run of failures is told once more.
    s.progressFailureTold = false;
  } else if (!s.progressFailureTold) {
    s.progressFailureTold = true;
    const char16_t* text = Translation_get(kProgressNotSaved);
    const ScreensServices& screens = ScreensServices_get();
    // The game's own message box is used when the screens provide one, else the window's plain
    // box, so the player is told in either case.
    if (screens.MessageBox_show) screens.MessageBox_show(screens.user, nullptr, u"mb_yes", text);
    else AppWnd_messageBox(text, MB_OK);
  }
  return saved;
}

void SaveData_tellNotSaved(FrameLayer* parent) {
  VarneSystem_PlaySystemSE(kErrorSound);
  const char16_t* text = Translation_get(kNotSaved);
  const ScreensServices& screens = ScreensServices_get();
  if (screens.MessageBox_show) screens.MessageBox_show(screens.user, parent, u"mb_yes", text);
  else AppWnd_messageBox(text, MB_OK);
}

// The whole file is composed in memory before the disk is touched, so a failure while composing
// leaves an existing save alone. Returns 1 when written, 0 for a number that is no slot or any
// failure.
int SaveData_saveSlot(int slot) {
  std::u16string name;
  SaveData_formatSlotName(slot, &name);
  if (name.empty()) {
    DebugLog(u"! slot %d is not a save slot\n", slot);
    return 0;
  }
  std::u16string path = slotPath(slot);
  StreamIO* composed = SaveFile_memoryStream(nullptr, 0);
  if (!composed) return 0;
  bool ok = SaveFile_write(composed, name.c_str()) == 1 && writeOut(path, composed);
  StreamIO_Close(composed);
  // Only after a successful write is there a new picture to show; otherwise the cached thumbnail
  // still matches the old file.
  if (ok) reloadThumbnail(path);
  return ok ? 1 : 0;
}

int SaveData_loadSlot(int slot) {
  std::u16string name;
  SaveData_formatSlotName(slot, &name);
  return name.empty() ? 0 : SaveFile_load(slotPath(slot).c_str());
}

void SaveData_loadSlotFromMenu(int slot) {
  // Auto and skip mode are left before the restart, so that the loaded scene does not begin by
  // running on by itself.
  VarneSystem_leaveAutoMode();
  if (VarneSystem_isSkipMode()) SkipMode_enter(0);
  VarneSystem_restartGame(System_GetScreen(SCREEN_SYSTEM_LAYER), slot);
}

// ---- the system save folder's files ----

bool SaveData_saveGlobal() {
  ScenarioProcessor* context = SaveData_savedContext();
  // Without a running program there is nothing to write, which counts as success. SaveData_save
  // would otherwise tell the player that progress was lost. SaveData_saveReadFile follows the same
  // rule.
  if (!context || !context->program) return true;
  return ScenarioProcessor_SaveGlobalsFile(context, Setup_systemFilePath(u"global.dat")) != 0;
}

void SaveData_loadGlobal() {
  std::u16string path = Setup_systemFilePath(u"global.dat");
  DebugLog(u"load: %s\r\n", path.c_str());
  if (ScenarioProcessor* context = SaveData_savedContext()) ScenarioProcessor_LoadGlobalsFile(context, path);
}

bool SaveData_saveRead() {
  bool ok = SaveData_saveReadFile(VarneSystem_getMainContext(), u"read.dat");
  // As in SaveData_save, the call precedes "&& ok", so the append file is written even when the
  // main one failed.
  if (ScenarioProcessor* append = VarneSystem_getAppendContext()) ok = SaveData_saveReadFile(append, u"appendread.dat") && ok;
  return ok;
}

bool SaveData_saveReadFile(ScenarioProcessor* context, const char16_t* name) {
  if (!context || !context->program || !name) return true;
  return ScenarioProcessor_SaveReadLabel(context, Setup_systemFilePath(name)) != 0;
}

// Builds the contents of the data files in memory, paired with their paths, and writes nothing. A
// context that is absent or cannot be serialised adds no entry, so callers must go by the paths
// and not by position.
std::vector<SaveDataFile> SaveData_composeDataFiles() {
  std::vector<SaveDataFile> files;
  auto read = [&](ScenarioProcessor* context, const char16_t* name) {
    MemoryOut out;
    if (context && ScenarioProcessor_SaveReadLabelTo(context, out)) files.push_back({Setup_systemFilePath(name), out.bytes()});
  };
  read(VarneSystem_getMainContext(), u"read.dat");
  if (ScenarioProcessor* append = VarneSystem_getAppendContext()) read(append, u"appendread.dat");
  MemoryOut globals;
  if (ScenarioProcessor* context = SaveData_savedContext(); context && ScenarioProcessor_SaveGlobals(context, globals))
    files.push_back({Setup_systemFilePath(u"global.dat"), globals.bytes()});
  return files;
}

void SaveData_loadRead() {
  std::u16string path = Setup_systemFilePath(u"read.dat");
  DebugLog(u"load: %s\r\n", path.c_str());
  if (ScenarioProcessor* context = SaveData_savedContext()) ScenarioProcessor_LoadReadLabels(context, path);
}

// ---- quick save and autosave ----

bool SaveData_isAutoSaveEnabled() {
  char16_t value[16] = {};
  // A missing key counts as "TRUE". Any other value than "TRUE", compared without regard to case,
  // turns autosave off.
  Setup_getIniString(u"SYSTEM", u"EnableAutoSave", u"TRUE", value, 16);
  return U16_IEquals(value, u"TRUE");
}

bool VarneSystem_canQuickSave() {
  int active = VarneSystem_getActiveScreenId();
  if (active == 443 || active == 444 || active == 1002) return false;
  if (FrameLayer_modalTop() || Hook_call(ScreensServices_get(), &ScreensServices::SceneMode_isReplaying)) return false;
  if (!VarneSystem_isAutoSaveAllowed()) return false;
  // While a choice is open, VarneSystem_canSave is not asked; being at a save point with a game in
  // progress is enough then.
  if (!Select_isActive()) return VarneSystem_canSave();
  return VarneSystem_isSavePoint() && VarneSystem_isGameInProgress();
}

void VarneSystem_requestQuickSave() {
  SaveDataState& s = state();
  if (s.quickSavePending || !VarneSystem_canQuickSave()) return;
  // Must be set before SaveData_quickSave, which returns at once without it. The menu stays
  // disabled until that function ends.
  s.quickSavePending = true;
  VarneSystem_Menu_disable();
  SaveData_quickSave();
}

void SaveData_quickSave() {
  SaveDataState& s = state();
  if (!s.quickSavePending || !VarneSystem_canQuickSave()) return;
  SaveFile_clearComment();
  // The slot is chosen before anything is written, because the new file's time would change which
  // slot is the newest.
  int slot = SaveData_nextRingSlot(slots().quickSave);
  // The thumbnail has to exist before SaveData_save composes the file, and it is freed afterwards
  // whether or not the save worked.
  SaveFile_makeThumbnailOnce();
  int saved = SaveData_save(slot);
  SaveFile_freeThumbnail();
  if (saved) {
    SystemSound_PlayByName(u"qsave");
    Hook_call(ScreensServices_get(), &ScreensServices::MessageBox_show2, static_cast<FrameLayer*>(nullptr), u"mb_yes",
              Translation_get(kSavedNotice));
  } else {
    DebugLog(u"! quick save into slot %d failed\n", slot);
    SaveData_tellNotSaved(nullptr);
  }
  // Cleared only after the player was told the outcome, so a request made during the save or the
  // notice is ignored.
  s.quickSavePending = false;
  VarneSystem_Menu_enable();
}

bool SaveData_isQuickSavePending() { return state().quickSavePending; }

void VarneSystem_autoSave() {
  SystemState& system = VarneSystem_state();
  if (!Config_isAutoSave() || !VarneSystem_isAutoSaveAllowed() || system.autoSaved) return;
  // Marked before the check below, so a moment at which saving is not possible uses up this
  // autosave too: later calls return early for as long as the mark stands.
  system.autoSaved = 1;
  if (!VarneSystem_canSave()) return;
  SaveFile_clearComment();
  int first = slots().autoSave;
  int slot = SaveData_nextRingSlot(first);
  SaveFile_makeThumbnailOnce();
  // The logged index counts from 0, while the slot's texts count from 1: with the ring at 200,
  // slot 203 is logged as 3 and titled 4.
  DebugLog(u"[AutoSave %d]\n", slot - first);
  // A failed slot is only logged here, without the error sound and message of a quick save.
  if (!SaveData_save(slot)) DebugLog(u"! autosave into slot %d failed\n", slot);
  SaveFile_freeThumbnail();
  System_configChanged(0);
}

void SaveData_setWriteClassForTests(const char16_t* streamClass) {
  // Null restores the default class, the same one a fresh state starts with.
  state().writeClass = streamClass ? streamClass : u"FILE_O";
}

void SaveData_resetForTests() { state() = SaveDataState{}; }
