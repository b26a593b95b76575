// The flows' slots of the spine's game table and of the resource group's hooks.

#include <algorithm>
#include <string>

#include "adv/flow/message_flow.h"
#include "adv/flow/varne_flows.h"
#include "resource/res_man.h"
#include "script/processor.h"
#include "shell/shell_game.h"
#include "system/config.h"
#include "adv/save/save_data.h"
#include "adv/save/save_file.h"
#include "system/setup.h"
#include "system/varne_system.h"

// Fills the table with lambdas that capture nothing and so convert to plain function pointers.
// Their first argument is the table's user pointer, ignored here because the targets are free
// functions. The table is reset first, so a slot not assigned below holds its default value. A new
// slot must be given the exact signature declared in ShellGame.
void VarneSystem_fillShellGame(ShellGame* g) {
  *g = ShellGame{};
  g->Setup_getIniString = [](void*, const char16_t* section, const char16_t* key, const char16_t* def,
                             char16_t* out, int outSize) { Setup_getIniString(section, key, def, out, outSize); };
  g->Setup_getIniInt = [](void*, const char16_t* section, const char16_t* key, int def) {
    return Setup_getIniInt(section, key, def);
  };
  g->Setup_getTitle = [](void*) { return Setup_getTitle(); };
  g->CfgIni_getString = [](void*, const char16_t* section, const char16_t* key, const char16_t* def,
                           char16_t* out, int outSize) { CfgIni_getString(section, key, def, out, outSize); };
  g->CfgIni_getGDICursor = [](void*) { return CfgIni_getGDICursor(); };
  g->CfgIni_getAspectMode = [](void*) { return CfgIni_getAspectMode(); };
  g->CfgIni_setAspectMode = [](void*, int mode) { CfgIni_setAspectMode(mode); };
  g->CfgIni_getChangeResolution = [](void*) { return CfgIni_getChangeResolution(); };
  g->CfgIni_getHicolor = [](void*) { return CfgIni_getHicolor(); };
  g->Scenario_load = [](void*, const char16_t* path) { return Scenario_load(path); };
  g->VarneSystem_runMain = [](void*) { VarneSystem_runMain(); };
  g->ScenarioProcessor_CallLabel = [](void*, const char16_t* label) {
    // Without a running context or a label the call does nothing, so the shell may ask for a label
    // before a script runs.
    if (ScenarioProcessor* current = VarneSystem_currentContext(); current && label)
      ScenarioProcessor_CallLabel(current, label);
  };
  g->Setup_findVar = [](void*, const char16_t* name, uint32_t* size) { return Setup_findVar(name, size); };
  g->VarneSystem_stepScript = [](void*) { VarneSystem_stepScript(); };
  g->System_Await = [](void*) { System_Await(); };
  g->VarneSystem_resumeContext = [](void*) { VarneSystem_resumeContext(); };
  g->VarneSystem_currentContextKind = [](void*) { return VarneSystem_currentContextKind(); };
  g->VarneSystem_loadAppend = [](void*, const char16_t* path) { VarneSystem_loadAppend(path); };
  g->VarneSystem_confirmEnd = [](void*) { VarneSystem_confirmEnd(); };
  // The loader's result is a number, and 1 alone counts as loaded; other values reach the shell as
  // false.
  g->SaveFile_load = [](void*, const char16_t* path) { return SaveFile_loadStartFile(path) == 1; };
  g->VarneSystem_confirmTitle = [](void*) { VarneSystem_confirmTitle(); };
  g->VarneSystem_toggleShortcutList = [](void*) { VarneSystem_toggleShortcutList(); };
  g->VarneSystem_shortcutsEnabled = [](void*) { return VarneSystem_shortcutsEnabled(); };

  // State: the frame step's UI pass, the game screen's hook, the cursor, auto and skip.
  g->VarneSystem_updateFrameUI = [](void*) { VarneSystem_updateFrameUI(); };
  g->VarneSystem_callSystemHook = [](void*, int hook) { VarneSystem_callSystemHook(hook); };
  g->VarneSystem_showCursor = [](void*) { VarneSystem_showCursor(); };
  g->VarneSystem_setArrowCursor = [](void*) { VarneSystem_setArrowCursor(); };
  g->VarneSystem_isAutoMode = [](void*) { return VarneSystem_isAutoMode(); };
  g->VarneSystem_enterAutoMode = [](void*) { VarneSystem_enterAutoMode(); };
  g->VarneSystem_leaveAutoMode = [](void*) { VarneSystem_leaveAutoMode(); };
  g->VarneSystem_isWaitingClick = [](void*) { return VarneSystem_isWaitingClick(); };
  g->VarneSystem_isEffectSkip = [](void*) { return VarneSystem_isEffectSkip(); };
  g->VarneSystem_nextText = [](void*) { VarneSystem_nextText(); };
  g->VarneSystem_canSkipText = [](void*) { return VarneSystem_canSkipText(); };
  g->VarneSystem_isSkipModeActive = [](void*) { return VarneSystem_isSkipModeActive(); };
  g->VarneSystem_isAutoSaveAllowed = [](void*) { return VarneSystem_isAutoSaveAllowed(); };

  // The user configuration and the menu's toggles.
  g->Config_load = [](void*) { Config_load(); };
  g->saveConfig = [](void*) { saveConfig(); };
  g->Config_getSkipSpeedHigh = [](void*) { return Config_getSkipSpeedHigh(); };
  // The slot and the function behind it have different names: the getter ends in Config_isAutoMSG.
  g->Config_getAutoMSG = [](void*) { return Config_isAutoMSG(); };
  // The shell passes switches as integers. Anything but 0 means on, so 1 and 2 both become true
  // here and in the two setters below.
  g->Config_setAutoMSG = [](void*, int on) { Config_setAutoMSG(on != 0); };
  g->Config_setAutoSave = [](void*, int on) { Config_setAutoSave(on != 0); };
  g->Config_setSkipReadOnly = [](void*, int on) { Config_setSkipReadOnly(on != 0); };

  // Save slots of the menu bar.
  g->SaveData_slotsPerPage = [](void*) { return Setup_saveSlotSettings().saveFileParPage; };
  g->SaveData_firstQuickSlot = [](void*) { return Setup_saveSlotSettings().quickSave; };
  g->SaveData_firstAutoSlot = [](void*) { return Setup_saveSlotSettings().autoSave; };
  g->SaveData_slotExists = [](void*, int slot) { return SaveData_slotExists(slot); };
  g->SaveData_loadSlotFromMenu = [](void*, int slot) { SaveData_loadSlotFromMenu(slot); };
  g->SaveData_formatSlotTitle = [](void*, int slot, std::u16string* out) { return SaveData_formatSlotTitle(slot, out); };
  g->SaveData_slotTime = [](void*, int slot) {
    // A place for SaveData_slotTime to write to; it is dropped, and the returned value is all the
    // caller gets.
    SYSTEMTIME time{};
    return SaveData_slotTime(slot, &time);
  };
  g->SaveData_findNewestSlot = [](void*, int first, int last) { return SaveData_findNewestSlot(first, last); };
  g->SaveData_isAutoSaveEnabled = [](void*) { return SaveData_isAutoSaveEnabled(); };
  g->Config_isSkipReadOnly = [](void*) { return Config_isSkipReadOnly(); };
}

// Sets three hooks and leaves the other members of the structure as the caller had them, unlike
// the game table above, which is reset first.
void VarneSystem_fillResourceHooks(ResourceHooks* hooks) {
  hooks->loadThumbnail = [](void*, const char16_t* path) { return SaveFile_loadThumbnail(path); };
  hooks->isVerticalText = [](void*) { return VarneSystem_isVerticalText(); };
  hooks->screenFileExists = [](void*, const char16_t* name, char16_t* path, int pathSize) {
    // The lookup writes to an owned string, so the caller's buffer size plays no part in whether
    // the file is found.
    std::u16string found;
    bool exists = VarneSystem_screenFileExists(name, &found);
    // A caller that wants just the answer may pass a null path or a size of 0. The size check also
    // keeps the subtraction below from going negative, which the cast would turn into a huge
    // count.
    if (path && pathSize > 0) {
      // One unit is kept for the terminator: with a size of 8 and a path of 12 units, 7 are copied
      // and the zero goes to index 7. A size of 1 gives an empty string.
      size_t n = std::min(found.size(), static_cast<size_t>(pathSize - 1));
      std::copy_n(found.begin(), n, path);
      path[n] = 0;
    }
    // The result speaks of the file alone; a path cut to fit the buffer still comes with true.
    return exists;
  };
}
