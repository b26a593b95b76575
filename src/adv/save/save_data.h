// Save data: the save slots with their names and files, the rings of quick-save and autosave
// slots, saving and loading a slot, quick save and autosave, and the data files of the system
// save folder ("global.dat", "read.dat", "appendread.dat").
//
// Slots are 0 .. SaveFileMax - 1 (section SYSTEM of the engine ini, system/setup.h). Two rings
// of SaveFileParPage slots lie inside: quick saves from QuickSave, autosaves from AutoSave;
// membership is tested quick ring first. Numbers shown count from 1 within each kind:
//
//   text         normal slot    quick-ring slot     autosave-ring slot
//   name         "Save %s"      "Quick Save %s"     "Auto Save %s"      (file name and header)
//   label        "No.%s"        "Quick No.%s"       "Auto No.%s"
//   title        "   No."       "Quick."            " Auto."            (prefix of the list title)
//
// where "%s" stands for SaveNumFormat. SaveNumFormat comes from the ini and becomes a printf
// pattern: only one integer conversion "%[0][width]d" (width up to two digits) with text that
// holds no other '%', at most 15 characters, is accepted; anything else is replaced by "%d"
// with a debug line. A slot outside 0 .. SaveFileMax - 1 has an empty name and label.
//
// A slot's file is "NAME.EXT" in the save folder, EXT being PRODUCT + "Save". A ring is
// written in turn: the slot after the newest existing file of the ring (by last-write time,
// the lower slot of equal times counting as newer), wrapping; the first slot when none exists.
//
// Saving a slot reports whether the file was written: a quick save says "セーブしました。" only
// then, and plays system sound 5 ("ERROR") instead when it failed.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/files.h"

struct FrameLayer;
struct ScenarioProcessor;
struct StreamIO;

// Slots and their texts.
bool SaveData_isQuickSlot(int slot);
bool SaveData_isAutoSlot(int slot);
// The accepted number format (see above).
std::u16string SaveData_numberFormat();
void SaveData_formatSlotName(int slot, std::u16string* out);
void SaveData_formatSlotLabel(int slot, std::u16string* out);
// The title prefix, the number, then "  %02d/%02d/%4d %02d:%02d" (month, day, year, hour and
// minute of the file's last write, local time) or "  ----/--/-- --:--"; true when the file
// exists.
bool SaveData_formatSlotTitle(int slot, std::u16string* out);
// "%02d/%02d/%4d %02d:%02d" of the file's time, or "" (false) when it is missing.
bool SaveData_formatSlotDate(int slot, std::u16string* out);
bool SaveData_slotTime(int slot, SYSTEMTIME* out);
bool SaveData_slotExists(int slot);
// The slot of first .. last whose file is newest (the first of equal times); -1 when none.
int SaveData_findNewestSlot(int first, int last);
// The slot a ring save writes (first slot of the ring given).
int SaveData_nextRingSlot(int first);
int SaveData_deleteSlot(int slot);  // 1
void SaveData_deleteSlots(int first, int last);
void SaveData_clearAutoSlots();
void SaveData_clearQuickSlots();

// Saving and loading.
// "read.dat" (and "appendread.dat"), "global.dat", then the slot; the slot's result. When a
// data file could not be written (its old file kept), the player is told once, in a "mb_yes"
// box, that the game's progress was not saved; again only after they were written once more.
int SaveData_save(int slot);
// Tells the player that the save did not happen (the slot keeps what it held): the error sound
// and "セーブできませんでした。" in a "mb_yes" box over the parent (null: over everything), which
// waits for the player's answer. The save screens and quick save call it when SaveData_save
// gives 0.
void SaveData_tellNotSaved(FrameLayer* parent);
// Composes the slot's file in memory and writes it once (FILE_O, folders created when the first
// open fails); then the cached thumbnail of that path is reloaded. 1 when the file was written.
int SaveData_saveSlot(int slot);
int SaveData_loadSlot(int slot);  // SaveFile_load of the slot's file
// Leaves auto mode and skip mode, then restarts the game from the slot through the system
// layer (screen 1000).
void SaveData_loadSlotFromMenu(int slot);
// The chapter (length-prefixed), then the game-state record.
void SaveData_writeState(StreamIO* stream);

// The data files of the system save folder.
// The writers give false when a file could not be written; true when written or when there is
// nothing to write (no context, or one without a program).
bool SaveData_saveGlobal();  // the saved context's static variables into "global.dat"
void SaveData_loadGlobal();
bool SaveData_saveRead();  // "read.dat" from the main context, "appendread.dat" from the additional one
bool SaveData_saveReadFile(ScenarioProcessor* context, const char16_t* name);  // nothing for null
void SaveData_loadRead();  // "read.dat" into the saved context
// The context whose state a save holds: the current context's parent, else the current one.
ScenarioProcessor* SaveData_savedContext();
// The data files as SaveData_saveRead and SaveData_saveGlobal write them, composed in memory
// (main thread): "read.dat", "appendread.dat" while an additional scenario exists, and
// "global.dat" when the saved context has a program; each with its path. Writing them
// (ScriptFile_Write) touches nothing else, so it may run on another thread.
struct SaveDataFile {
  std::u16string path;
  std::vector<uint8_t> bytes;
};
std::vector<SaveDataFile> SaveData_composeDataFiles();

// Quick save and autosave.
bool SaveData_isAutoSaveEnabled();  // [SYSTEM] EnableAutoSave is "TRUE" (any case); default TRUE
// Not on screens 443, 444 and 1002, under a modal layer, during a scene replay or when the
// script does not allow autosave; then the save point and a game in progress when a choice is
// open, else VarneSystem_canSave.
bool VarneSystem_canQuickSave();
// The game screen's quick-save command: when allowed and none is pending, a quick save becomes
// pending, the ADV menu is disabled and SaveData_quickSave runs.
void VarneSystem_requestQuickSave();
// The pending quick save, when one is pending and allowed now: the next slot of the quick ring,
// then the notice (or, when it failed, SaveData_tellNotSaved), the request cleared and the ADV
// menu enabled.
void SaveData_quickSave();
bool SaveData_isQuickSavePending();
// Once per message: with the AutoSave setting on and autosave allowed, the next slot of the
// autosave ring, when saving is possible now.
void VarneSystem_autoSave();

// Tests: the quick-save request forgotten, and the stream class a slot is written through
// (FILE_O unless a test names another).
void SaveData_setWriteClassForTests(const char16_t* streamClass);
void SaveData_resetForTests();
