// The spine's table of calls up into the game flows (adv): set-up, configuration, script contexts,
// save data, auto and skip state. The flows fill it whole (VarneSystem_fillShellGame) and
// the composition root sets it; tests fill it with fakes. The other groups above the spine
// answer through their own tables (shell/adv_services.h, shell/effects_services.h,
// shell/screens_services.h); services of the groups below the spine (streams, resources, the
// layer tree, the device, the tweener, sound) are called directly.
//
// Every slot receives the table's user pointer first; an empty slot gives the neutral answer
// noted beside it (ShellGame_call). Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "base/hooks.h"
#include "platform/win_msg.h"

struct ShellGame {
  // Set-up: the engine ini and the local configuration file ----------------------------------
  // Copies the value, else def, into out (outSize units with the terminator). Empty: def.
  void (*Setup_getIniString)(void* user, const char16_t* section, const char16_t* key,
                             const char16_t* def, char16_t* out, int outSize);
  int (*Setup_getIniInt)(void* user, const char16_t* section, const char16_t* key, int def);  // def
  const char16_t* (*Setup_getTitle)(void* user);  // empty: ""
  void (*CfgIni_getString)(void* user, const char16_t* section, const char16_t* key,
                           const char16_t* def, char16_t* out, int outSize);  // empty: def
  bool (*CfgIni_getGDICursor)(void* user);                                    // empty: true
  int (*CfgIni_getAspectMode)(void* user);
  void (*CfgIni_setAspectMode)(void* user, int mode);
  bool (*CfgIni_getChangeResolution)(void* user);
  bool (*CfgIni_getHicolor)(void* user);

  // The scenario program and the current script context --------------------------------------
  bool (*Scenario_load)(void* user, const char16_t* path);  // empty: false (nothing to run)
  void (*VarneSystem_runMain)(void* user);
  void (*ScenarioProcessor_CallLabel)(void* user, const char16_t* label);  // current context
  // The first bytes of the script variable of that name; null (size 0) when there is none.
  uint8_t* (*Setup_findVar)(void* user, const char16_t* name, uint32_t* size);
  void (*VarneSystem_stepScript)(void* user);  // resumes and runs the current context
  void (*System_Await)(void* user);             // suspends the current context
  void (*VarneSystem_resumeContext)(void* user);  // resumes it when it awaits
  int (*VarneSystem_currentContextKind)(void* user);  // empty: -1
  void (*VarneSystem_loadAppend)(void* user, const char16_t* path);
  bool (*SaveFile_load)(void* user, const char16_t* path);

  // The flows' state -------------------------------------------------------------------------
  void (*VarneSystem_updateFrameUI)(void* user);
  void (*VarneSystem_callSystemHook)(void* user, int hook);
  void (*VarneSystem_showCursor)(void* user);
  void (*VarneSystem_setArrowCursor)(void* user);
  bool (*VarneSystem_isAutoMode)(void* user);
  void (*VarneSystem_enterAutoMode)(void* user);
  void (*VarneSystem_leaveAutoMode)(void* user);
  bool (*VarneSystem_isWaitingClick)(void* user);
  bool (*VarneSystem_isEffectSkip)(void* user);
  void (*VarneSystem_nextText)(void* user);
  bool (*VarneSystem_canSkipText)(void* user);
  bool (*VarneSystem_isSkipModeActive)(void* user);
  bool (*VarneSystem_isAutoSaveAllowed)(void* user);
  bool (*VarneSystem_shortcutsEnabled)(void* user);
  void (*VarneSystem_toggleShortcutList)(void* user);
  void (*VarneSystem_confirmEnd)(void* user);
  void (*VarneSystem_confirmTitle)(void* user);

  // User configuration ------------------------------------------------------------------------
  void (*Config_load)(void* user);
  bool (*Config_getSkipSpeedHigh)(void* user);
  bool (*Config_getAutoMSG)(void* user);
  void (*Config_setAutoMSG)(void* user, int on);
  void (*Config_setAutoSave)(void* user, int on);
  void (*Config_setSkipReadOnly)(void* user, int on);
  bool (*Config_isSkipReadOnly)(void* user);
  void (*saveConfig)(void* user);

  // Save slots of the menu bar ----------------------------------------------------------------
  int (*SaveData_slotsPerPage)(void* user);
  int (*SaveData_firstQuickSlot)(void* user);
  int (*SaveData_firstAutoSlot)(void* user);
  bool (*SaveData_slotExists)(void* user, int slot);
  void (*SaveData_loadSlotFromMenu)(void* user, int slot);
  // The slot's title in the slot lists (true when its file exists); empty: nothing written.
  bool (*SaveData_formatSlotTitle)(void* user, int slot, std::u16string* out);
  bool (*SaveData_slotTime)(void* user, int slot);  // the slot's file exists (it has a time)
  int (*SaveData_findNewestSlot)(void* user, int first, int last);  // empty: -1
  bool (*SaveData_isAutoSaveEnabled)(void* user);  // the engine ini's EnableAutoSave

  void* user;
};

// Copies the table; null empties every slot.
void ShellGame_set(const ShellGame* game);
const ShellGame& ShellGame_get();

// Calls a slot of the table in use; the neutral answer when it is empty.
template <typename R, typename... P, typename... A>
R ShellGame_call(R (*ShellGame::*slot)(void*, P...), A&&... args) {
  return Hook_call(ShellGame_get(), slot, std::forward<A>(args)...);
}
template <typename R, typename... P, typename... A>
R ShellGame_callOr(std::type_identity_t<R> fallback, R (*ShellGame::*slot)(void*, P...),
                   A&&... args) {
  return Hook_callOr(ShellGame_get(), fallback, slot, std::forward<A>(args)...);
}

// The string readers with their neutral answer (def copied) built in.
void ShellGame_getIniString(const char16_t* section, const char16_t* key, const char16_t* def,
                            char16_t* out, int outSize);
void ShellGame_getCfgString(const char16_t* section, const char16_t* key, const char16_t* def,
                            char16_t* out, int outSize);
