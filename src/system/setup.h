// Set-up: the engine ini ".\data\system\varne.ini" with the program's identity, the registry key
// of the user settings, the folders (documents, application data, saves), the local cfg ini
// "varnecfg.ini", the data-folder sets of linked installations listed in ".\as.ini", the
// save-slot settings, and the loading of the scenario program.
//
// Folders (XDG, platform/folders.h): the documents root is the documents folder + "My Games" +
// BRAND + TITLE, the application-data root is $XDG_DATA_HOME + BRAND + TITLE; the save folder
// is documents root + "save" (there is no Game Explorer here), the system save folder
// application-data root + "save", the another-story folder documents root + "アナザーストーリー".
// BRAND and TITLE each become one folder name: separators, ':' and control characters are
// replaced by '_'; an empty name, "." and ".." are refused and the roots then fall back to the
// game folder. Both roots, the game folder and every linked InstallDir are roots of the path
// resolver; the write overlay for names inside the game folder is application-data root +
// "overlay".
//
// The cipher key of the enciphered streams comes from [SYSTEM] "CipherKey" of the engine ini:
// exactly 16 printable ASCII characters, else the built-in default (with a debug line that
// never shows the value). The key is never logged.
//
// The program icon and the Game Explorer have no counterpart here (the game definition and
// Setup_getKnownFolder give 0); the mask paths of Setup_loadScenarioImage come from the
// presentation's media paths. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win_msg.h"

struct Direct3DConfigSource;
struct Resource;
struct StreamIO;

// The engine ini -------------------------------------------------------------------------------

// The engine ini's readers (its cache is the set-up's own, read once).
void Setup_getIniString(const char16_t* section, const char16_t* key, const char16_t* def,
                        char16_t* out, int outSize);
int Setup_getIniInt(const char16_t* section, const char16_t* key, int def);

// Identity: [SYSTEM] COMPANY, BRAND, TITLE, VERSION, PRODUCT (at most 127 characters each) and
// the registry key "Software\BRAND\TITLE" under HKEY_CURRENT_USER.
struct SetupIdentity {
  std::u16string company, brand, title, version, product;
  std::u16string registryKey;
};
void Setup_loadBrand();
const SetupIdentity& Setup_identity();  // read on first use
const char16_t* Setup_getTitle();
const char16_t* Setup_getRegistryKey();

// The start-up reading: text state, identity, the program's own folder set, the user names,
// the caption, the cipher key, and "InstallDir" written into the registry key (an unwritable
// registry shows the warning box; start-up goes on).
void FreeVarne_LoadSetup();
// True when the engine ini configures a valid cipher key (never shows the key itself).
bool Setup_cipherKeyConfigured();

// Data-folder sets of linked installations (".\as.ini") ------------------------------------

// Media kinds 1..9: bg, event, chara, mask, bgm, se, voice, face, env.
// Selects a set: a name selects that product's folders (0 when as.ini gives it no REG); null
// means PRODUCT; an empty name the program's own folders.
int Setup(const char16_t* name);
// The folder of a media kind of a linked installation: ".\" for PRODUCT itself, else the
// InstallDir of its REG key, joined with the section's folder of the kind (or the default).
// 0 and an empty out when as.ini has no REG for it or the InstallDir is empty.
int Setup_productFolder(const char16_t* name, int kind, std::u16string* out);
// The default relative folder of the kind (empty outside 1..9); 1.
int Setup_defaultFolder(const char16_t* name, int kind, std::u16string* out);
const char16_t* Setup_currentFolder();  // the selected set's name
// The selected set's name in the 32 bytes of the game-state record. Reading stops at 16 units
// (a stored name may lack its terminator), then selects that set.
int Setup_readProduct(StreamIO* stream);
int Setup_writeProduct(StreamIO* stream);
// The list of linked product names: nothing adds to it, so it stays empty.
void Setup_initProducts();
void Setup_freeProducts();
int Setup_getProductCount();
const char16_t* Setup_getProductName(int index);  // "" outside the list
int Setup_findProduct(const char16_t* name);      // -1

// Folders -------------------------------------------------------------------------------------

struct SetupFolders {
  std::u16string documentsRoot, appDataRoot, saveFolder, systemSaveFolder, anotherStoryFolder;
  std::u16string cfgIni;  // application-data root + "varnecfg.ini"
};
// The folders as initAppDataFolder sets them, computed without touching the disk.
SetupFolders Setup_computeFolders();
// Computes the folders, registers them with the path resolver, creates the save folders and
// points the cfg ini there.
void initAppDataFolder();
int Setup_readGameDefinition();  // no Game Explorer here: 0
int Setup_getKnownFolder(const char16_t* folderId, char16_t* out, int size);  // 0
std::u16string Setup_getAppDataRoot();
std::u16string Setup_getDocumentsRoot();
std::u16string Setup_getSaveFolder();
std::u16string Setup_getSystemSaveFolder();
std::u16string Setup_anotherStoryFolder();
std::u16string Setup_saveFilePath(const char16_t* name);
std::u16string Setup_systemFilePath(const char16_t* name);
const char16_t* Setup_saveExtension();  // "%sSave" with PRODUCT

// Save-slot settings of section SYSTEM.
struct SaveSlotSettings {
  int saveFileMax = 60, saveFileParPage = 6, autoSave = 54, quickSave = 48;
  std::u16string saveNumFormat = u"%d";
};
void loadSystemSettings();
const SaveSlotSettings& Setup_saveSlotSettings();

// Programs -----------------------------------------------------------------------------------

// The program into the main context (the module resource, else the file when its extension is
// "dat"), variables zeroed, natives linked, global.dat and read.dat loaded (unless the context
// has a parent or seeks). False when there is no program.
bool Scenario_load(const char16_t* path);
// A script variable of the current context, else of the additional-scenario context; null
// (size 0) when there is none.
uint8_t* Setup_findVar(const char16_t* name, uint32_t* size);
// A mask picture named by the script, resolved by the presentation's media paths for the current
// context, as a loaded texture resource the caller releases; null when the name does not resolve
// or the picture does not load.
Resource* Setup_loadScenarioImage(const char16_t* name);

// The local cfg ini ---------------------------------------------------------------------------
//
// Read and written through the private-profile functions (platform/profile.h), so every read
// sees the file as it is now. Its path is ".\varnecfg.ini" until the folders are set.

const std::u16string& CfgIni_getPath();
void CfgIni_setPath(const std::u16string& path);
bool CfgIni_getBool(const char16_t* section, const char16_t* key, bool def);
int CfgIni_getInt(const char16_t* section, const char16_t* key, int def);
void CfgIni_getString(const char16_t* section, const char16_t* key, const char16_t* def,
                      char16_t* out, int outSize);
bool CfgIni_writeString(const char16_t* section, const char16_t* key, const char16_t* value);
// True when the text (default "TRUE" or "FALSE") equals "TRUE" without regard to case.
bool CfgIni_readBool(const char16_t* section, const char16_t* key, bool def, const char16_t* file);
// Section WINDOW: "left,top,HIDE" or "left,top," (hidden or not), the rect form with width and
// height before the flag. A null window writes nothing.
void CfgIni_saveWindowPos(HWND window, const char16_t* name);
void CfgIni_saveWindowRect(HWND window, const char16_t* name);
// The readers the display settings take (Direct3D_loadConfig).
void CfgIni_fillDisplayConfig(Direct3DConfigSource* source);
// The kept display settings (those the display settings read at start-up).
int CfgIni_getAspectMode();
void CfgIni_setAspectMode(int mode);
int CfgIni_getTextureLOD();
void CfgIni_setTextureLOD(int lod);
bool CfgIni_getChangeResolution();
void CfgIni_setChangeResolution(bool on);
void CfgIni_setFixedAspectRatio(bool on);
bool CfgIni_getGDICursor();
void CfgIni_setGDICursor(bool on);
bool CfgIni_getHicolor();
void CfgIni_setHicolor(bool on);
bool CfgIni_getManaged();
void CfgIni_setManaged(bool on);
bool CfgIni_getPow2();
void CfgIni_setPow2(bool on);
