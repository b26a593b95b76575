// Set-up: the engine ini ".\data\system\varne.ini", the local configuration file and the
// scenario program.
//
// Built so far: the engine ini readers and the title; the program loaded into the main context
// (the module resource first, else the file, which must have the extension "dat"), its variables
// zeroed and its natives linked. Not built yet: the local configuration file (its readers give
// their defaults, the system cursor is used, the aspect mode is 0), the folders, the linked
// installations, the global and read-state files. Main thread only.
#pragma once
#include <cstdint>

void Setup_getIniString(const char16_t* section, const char16_t* key, const char16_t* def,
                        char16_t* out, int outSize);
int Setup_getIniInt(const char16_t* section, const char16_t* key, int def);
const char16_t* Setup_getTitle();  // [SYSTEM] TITLE, read once (default "サンプル")
// The engine ini set-up of the start-up order: logs the ini's path and reads the title.
void FreeVarne_LoadSetup();

void CfgIni_getString(const char16_t* section, const char16_t* key, const char16_t* def,
                      char16_t* out, int outSize);
bool CfgIni_getGDICursor();
int CfgIni_getAspectMode();
void CfgIni_setAspectMode(int mode);

// False when the program is missing or unreadable.
bool Scenario_load(const char16_t* path);
// The first bytes of the current context's script variable of that name (size in *size); null
// and 0 when there is none.
uint8_t* Setup_findVar(const char16_t* name, uint32_t* size);
