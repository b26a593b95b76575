// Set-up. Sections: state; the engine ini and the identity; the start-up reading; data-folder
// sets; folders; save-slot settings; programs.
#include "system/setup.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "base/files.h"
#include "base/hooks.h"
#include "base/path.h"
#include "base/registry.h"
#include "format/ini.h"
#include "platform/debug_log.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "resource/texture_res.h"
#include "script/processor.h"
#include "script/script_memory.h"
#include "shell/adv_services.h"
#include "shell/process.h"
#include "shell/windows.h"
#include "stream/cipher.h"
#include "stream/stream_io.h"
#include "system/system_internal.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

namespace {

// ---- state ----

constexpr const char16_t* kEngineIni = u".\\data\\system\\varne.ini";
constexpr const char16_t* kAsIni = u".\\as.ini";
constexpr int kIdentityUnits = 128;  // 127 characters and the terminator
constexpr int kPathUnits = 260;
constexpr size_t kSetNameMax = 15;  // 32 bytes with the terminator in the game-state record
// Slots are indexed by media kind, so ten of them hold kinds 1 to 9 plus slot 0, which Setup does
// not fill.
constexpr int kFolderSlots = 10;
constexpr const char16_t* kRegistryWarning =
    u"レジストリにアクセスできません。\n※コンフィグ設定が保存されません。\n※ＡＳ機能が正常に動作しません。";
constexpr const char16_t* kAnotherStory = u"アナザーストーリー";
// Told once when a save folder cannot be made: the game then runs without saving.
constexpr const char16_t* kFolderWarning = u"セーブデータのフォルダを作成できません。\n%s\n※セーブデータが保存されません。";
// The longest file name, in UTF-8 bytes, the file systems of Linux accept (NAME_MAX).
constexpr size_t kFolderNameBytes = 255;

// Everything the set-up remembers sits in this one object. The getters that return const char16_t*
// point straight into its strings, so such a pointer lasts only until the string behind it is
// assigned again.
struct SetupState {
  IniCache ini;  // the engine ini and as.ini, each read once
  bool identityRead = false;
  SetupIdentity identity;
  // Setup cuts the name to kSetNameMax characters, which keeps the last unit of the game-state
  // record free for a terminator.
  std::u16string selectedSet;
  std::u16string folderSlots[kFolderSlots];
  SetupFolders folders;  // empty until initAppDataFolder
  std::u16string saveExtension;
  SaveSlotSettings saveSlots;
  std::vector<std::u16string> products;
  bool folderWarned = false;  // the player was told that a save folder cannot be made
};

// The object is built on the first call, so there is no start-up order to respect.
// Setup_resetForTests rebuilds it in the same storage.
SetupState& state() {
  static SetupState s;  // main thread only
  return s;
}

// units counts the terminator, so kIdentityUnits leaves room for 127 characters. It must be at
// least 1, because the result is read from the buffer as a terminated string. The buffer starts as
// zeros and therefore reads as empty if nothing is written to it.
std::u16string iniString(const char16_t* file, const char16_t* section, const char16_t* key,
                         const char16_t* def, int units = kPathUnits) {
  std::vector<char16_t> buffer(static_cast<size_t>(units));
  IniCache_getString(&state().ini, section, key, def, buffer.data(), units, file);
  return buffer.data();
}

std::u16string hostText(const fs::path& p) { return Text_FromUtf8(p.string()); }
// Only the encoding changes here, not the separators: a backslash stays part of a name. Use it for
// paths already in host form, such as those in SetupFolders, and not for engine paths like
// ".\data\".
fs::path hostPath(const std::u16string& p) { return fs::path(Text_ToUtf8(p)); }

// The game folder as a host path.
fs::path gameFolder() {
  // The error_code form of current_path does not throw; if the working directory cannot be read,
  // the result is an empty path.
  fs::path base = PathResolver_Base();
  std::error_code ec;
  return base.empty() ? fs::current_path(ec) : base;
}

// An absolute InstallDir of another installation becomes a root of the path resolver.
void addInstallRoot(const std::u16string& dir) {
  // Empty and relative values, such as the ".\" that Setup_productFolder uses for PRODUCT, add no
  // root. The same directory can be passed on many times, once for each selection or folder query.
  if (!dir.empty() && dir[0] == u'/') PathResolver_AddRoot(hostPath(dir));
}

// ---- the media kinds ----

struct MediaKind {
  const char16_t* key;     // as.ini key
  const char16_t* folder;  // default relative folder
};
// The index is the media kind, so the order must match the kind numbers listed in setup.h and
// those used in Setup. Entry 0 holds null pointers: a kind must be checked to be 1 to 9 before it
// reaches kindFolder.
const MediaKind kKinds[10] = {
    {nullptr, nullptr},
    {u"bg", u"data\\picture\\bg\\"},
    {u"event", u"data\\picture\\event\\"},
    {u"chara", u"data\\picture\\chara\\"},
    {u"mask", u"data\\picture\\mask\\"},
    {u"bgm", u"data\\bgm\\"},
    {u"se", u"data\\se\\"},
    {u"voice", u"data\\voice\\"},
    {u"face", u"data\\picture\\face\\"},
    {u"env", u"data\\env\\"},
};

// The section's folder of the kind, else the default.
std::u16string kindFolder(const std::u16string& set, int kind) {
  // An empty set skips as.ini altogether and so gives the default. For kind 5, a section without a
  // "bgm" key gives "data\bgm\", the same as no section at all.
  std::u16string folder = set.empty() ? u"" : iniString(kAsIni, set.c_str(), kKinds[kind].key, u"");
  return folder.empty() ? kKinds[kind].folder : folder;
}

// dir is taken by value, so the append works on a copy and the caller's folder stays as it was.
std::u16string joined(std::u16string dir, const std::u16string& name) {
  Path_Append(&dir, name.c_str());
  return dir;
}

// reg is a key path below HKEY_CURRENT_USER, as given by REG in as.ini. The buffer is zeroed
// first, so a read that writes nothing yields an empty string, which Setup_productFolder answers
// with 0.
std::u16string installDirOf(const std::u16string& reg) {
  char16_t dir[kPathUnits] = {};
  Registry_ReadString(HKEY_CURRENT_USER, reg.c_str(), u"InstallDir", dir, kPathUnits);
  return dir;
}

// ---- folder names ----

// BRAND or TITLE as one folder name: what the resolver would split on or refuse becomes '_';
// an empty name, "." and ".." are refused (empty result). A name longer than the file system
// takes (kFolderNameBytes in UTF-8) is cut after its last whole character that fits, so one
// name always gives one folder.
std::u16string folderName(const std::u16string& name) {
  std::u16string out = name;
  for (char16_t& c : out)
    if (c == u'/' || c == u'\\' || c == u':' || c < 0x20 || c == 0x7F) c = u'_';
  size_t bytes = 0, keep = 0;
  while (keep < out.size()) {
    char16_t c = out[keep];
    // A surrogate pair is measured and kept as one character, so the cut cannot fall between its
    // halves.
    bool pair = c >= 0xD800 && c <= 0xDBFF && keep + 1 < out.size() && out[keep + 1] >= 0xDC00 && out[keep + 1] <= 0xDFFF;
    size_t size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;  // a lone surrogate becomes U+FFFD
    // Stops before the first character that would pass the limit. For example, 85 kana of 3 bytes
    // each make exactly 255 and fit; an 86th would make 258 and is dropped with all that follows
    // it.
    if (bytes + size > kFolderNameBytes) break;
    bytes += size;
    keep += pair ? 2 : 1;
  }
  out.resize(keep);
  // Tested after the replacement above, so "/" has already become the usable name "_", while ".."
  // is unchanged by it and is refused.
  if (out.empty() || out == u"." || out == u"..") return {};
  return out;
}

// ---- the cipher key ----

// The configured key when it is exactly 16 printable ASCII characters.
bool configuredKey(uint8_t key[kCipherKeySize]) {
  // The buffer is well over 16 units so that an overlong value is recognised as such: 17
  // characters give n = 17 and are refused, instead of being cut to a key that looks valid.
  char16_t text[64] = {};
  Setup_getIniString(u"SYSTEM", u"CipherKey", u"", text, 64);
  size_t n = U16_Len(text);
  bool valid = n == kCipherKeySize;
  for (size_t i = 0; valid && i < n; ++i) valid = text[i] >= 0x20 && text[i] <= 0x7E;
  // Copying waits until every character has passed the test, so key is either filled completely or
  // not touched. Callers must not use it after a false result.
  for (size_t i = 0; valid && i < n; ++i) key[i] = static_cast<uint8_t>(text[i]);
  // An absent or empty CipherKey falls back silently; only a non-empty value of the wrong form
  // produces the debug line.
  bool given = n > 0;
  std::memset(text, 0, sizeof text);
  if (!valid && given) DebugLog(u"! [SYSTEM] CipherKey is not 16 ASCII characters: the default key is used\n");
  return valid;
}

void applyCipherKey() {
  uint8_t key[kCipherKeySize];
  if (configuredKey(key)) CipherStream_setKey(key);
  else CipherStream_setKey(CipherStream_defaultKey());
  std::memset(key, 0, sizeof key);
}

}  // namespace

// ---- the engine ini and the identity ----

void Setup_getIniString(const char16_t* section, const char16_t* key, const char16_t* def,
                        char16_t* out, int outSize) {
  IniCache_getString(&state().ini, section, key, def, out, outSize, kEngineIni);
}

int Setup_getIniInt(const char16_t* section, const char16_t* key, int def) {
  return IniCache_getInt(&state().ini, section, key, def, kEngineIni);
}

// Fills the identity through a table of keys, defaults and target strings, then derives the
// registry key from BRAND and TITLE. A second call assigns the strings again, so pointers taken
// earlier from Setup_getTitle or Setup_getRegistryKey must not be kept across it.
void Setup_loadBrand() {
  SetupState& s = state();
  SetupIdentity& id = s.identity;
  struct Field {
    const char16_t* key;
    const char16_t* def;
    std::u16string* value;
  } fields[] = {
      {u"COMPANY", u"会社名", &id.company}, {u"BRAND", u"ブランド名", &id.brand},
      {u"TITLE", u"サンプル", &id.title},   {u"VERSION", u"バージョン情報", &id.version},
      {u"PRODUCT", u"", &id.product},
  };
  for (const Field& f : fields) {
    *f.value = iniString(kEngineIni, u"SYSTEM", f.key, f.def, kIdentityUnits);
    out_debug(u"%s = %s\n", f.key, f.value->c_str());
  }
  // The names go in as read, without the replacements folderName makes for folders: BRAND "B" and
  // TITLE "T" give "Software\B\T".
  id.registryKey = u"Software\\" + id.brand + u"\\" + id.title;
  s.identityRead = true;
  DebugLog(u"Brand: %s\r\n", id.brand.c_str());
  DebugLog(u"Title: %s\r\n", id.title.c_str());
  DebugLog(u"Product: %s\r\n", id.product.c_str());
  DebugLog(u"Registry: %s\r\n", id.registryKey.c_str());
}

// Loads on demand, so callers need not wait for FreeVarne_LoadSetup. The reference stays bound to
// the stored identity and shows new values after a reload.
const SetupIdentity& Setup_identity() {
  if (!state().identityRead) Setup_loadBrand();
  return state().identity;
}

const char16_t* Setup_getTitle() { return Setup_identity().title.c_str(); }
const char16_t* Setup_getRegistryKey() { return Setup_identity().registryKey.c_str(); }

// Only tests the ini value, using a local copy of the key; the key in use by the cipher stream is
// not changed.
bool Setup_cipherKeyConfigured() {
  uint8_t key[kCipherKeySize];
  bool configured = configuredKey(key);
  std::memset(key, 0, sizeof key);
  return configured;
}

// ---- the start-up reading ----

void FreeVarne_LoadSetup() {
  // First, so that nothing can open an enciphered stream under the wrong key.
  applyCipherKey();
  // Only "true", in any letter case, passes true to the hook; a value such as "1" passes false.
  std::u16string ruby = iniString(kEngineIni, u"SYSTEM", u"Ruby", u"true");
  Hook_call(AdvServices_get(), &AdvServices::TextState_setRuby, U16_IEquals(ruby, u"true"));
  std::u16string readColor = iniString(kEngineIni, u"SYSTEM", u"ReadColor", u"red");
  Hook_call(AdvServices_get(), &AdvServices::TextState_setReadColor, static_cast<const char16_t*>(readColor.c_str()));
  std::u16string current = hostText(gameFolder());
  out_debug(u"%s\n", current.c_str());
  out_debug(u"FreeVarne_LoadSetup : %s\n", kEngineIni);
  Setup_loadBrand();
  // Null selects PRODUCT. The result is not checked: when as.ini has no REG for it, the folder
  // slots keep what they held and start-up goes on.
  Setup(nullptr);
  for (int i = 0; i < SYSTEM_SLOT_COUNT; ++i) {
    char16_t key[16];
    // Keys run from NAME00 upward with two digits, so i = 3 reads NAME03.
    Fmt_Print(key, 16, u"NAME%02d", i);
    std::u16string name = iniString(kEngineIni, u"CONFIG", key, u"");
    VarneSystem_setUserName(i, name.c_str());
    out_debug(u"%s = %s\n", key, VarneSystem_getUserName(i));
    // The slot name is read back from VarneSystem and not taken from the ini text, so both hold
    // the same name.
    System_setSlotName(i, VarneSystem_getUserName(i));
  }
  const SetupIdentity& id = Setup_identity();
  if (HWND main = AppWnd_getMain()) Window_SetText(main, id.title.c_str());
  // This is the value installDirOf reads when the as.ini of another installation names this
  // registry key as its REG.
  if (!Registry_WriteUserString(id.registryKey.c_str(), u"InstallDir", current.c_str()))
    Window_MessageBox(nullptr, kRegistryWarning, id.title.c_str(), MB_OK);
}

// ---- data-folder sets ----

int Setup(const char16_t* name) {
  SetupState& s = state();
  // Null and an empty name differ here: null is replaced by PRODUCT, while "" stays empty and
  // selects the program's own folders. An empty PRODUCT makes null behave like "".
  std::u16string set = name ? name : Setup_identity().product;
  std::u16string title, install;
  bool overridden = !set.empty();
  if (overridden) {
    std::u16string reg = iniString(kAsIni, set.c_str(), u"REG", u"");
    // Leaves before anything is stored, so a refused set keeps the earlier selection and folder
    // slots.
    if (reg.empty()) return 0;
    // Only the remembered name is cut; the as.ini lookups in this call go on using the full one.
    s.selectedSet = set.substr(0, kSetNameMax);
    install = installDirOf(reg);
    addInstallRoot(install);
    // The title serves the debug trace only; the window caption comes from the identity.
    title = iniString(kAsIni, set.c_str(), u"TITLE", u"");
  } else {
    title = u"FreeVarne";
    install = u".\\";
  }
  out_debug(u"title   = %s\n", title.c_str());
  out_debug(u"install = %s\n", install.c_str());
  // Pairs each kind with its trace line. Kinds 4, 8 and 9 (mask, face, env) are not listed, so
  // their slots are left alone here; Setup_productFolder can still resolve them.
  struct Traced {
    int kind;
    const char16_t* line;
  } traced[] = {{2, u"event   = %s\n"}, {1, u"bg      = %s\n"}, {3, u"chara   = %s\n"},
                {5, u"bgm     = %s\n"}, {6, u"se      = %s\n"}, {7, u"voice   = %s\n"}};
  for (const Traced& t : traced) {
    // For the program's own folders the empty set makes kindFolder return the default, so bgm is
    // ".\" joined with "data\bgm\".
    std::u16string folder = joined(install, kindFolder(overridden ? set : u"", t.kind));
    out_debug(t.line, folder.c_str());
    VarneSystem_SetFolder(t.kind, folder.c_str());
  }
  return 1;
}

void VarneSystem_SetFolder(int slot, const char16_t* path) {
  out_debug(u"VarneSystem_SetFolder : %d : %s\n", slot, path ? path : u"");
  // An index outside 0 to 9 is traced and then ignored. A null path is stored as an empty one.
  if (slot < 0 || slot >= kFolderSlots) return;
  std::u16string value = path ? path : u"";
  // 259 characters at most, so the value fits a kPathUnits buffer with its terminator.
  state().folderSlots[slot] = value.substr(0, kPathUnits - 1);
}

// Resolves one folder without changing the selected set or the folder slots. A kind outside 1 to 9
// gives the installation folder itself.
int Setup_productFolder(const char16_t* name, int kind, std::u16string* out) {
  // Cleared first, so each return of 0 leaves an empty result behind.
  out->clear();
  const SetupIdentity& id = Setup_identity();
  std::u16string set = name ? name : id.product;
  std::u16string reg = iniString(kAsIni, set.c_str(), u"REG", u"");
  if (set.empty() || reg.empty()) return 0;
  // PRODUCT is compared without regard to case and needs no registry read, but its section must
  // still have a REG to get this far.
  std::u16string install = U16_IEquals(set, id.product) ? u".\\" : installDirOf(reg);
  if (install.empty()) return 0;
  addInstallRoot(install);
  *out = kind >= 1 && kind <= 9 ? joined(install, kindFolder(set, kind)) : install;
  return 1;
}

int Setup_defaultFolder(const char16_t*, int kind, std::u16string* out) {
  *out = kind >= 1 && kind <= 9 ? kKinds[kind].folder : u"";
  return 1;
}

const char16_t* Setup_currentFolder() { return state().selectedSet.c_str(); }

int Setup_readProduct(StreamIO* stream) {
  uint8_t bytes[32];
  // A short record changes nothing: the current selection stays and 0 is returned.
  if (StreamIO_ReadFull(stream, bytes, 32) != 32) return 0;
  std::u16string name;
  for (int i = 0; i < 16; ++i) {
    // Units are stored low byte first, so the bytes 0x41 0x00 give "A". Setup_writeProduct must
    // keep the same order.
    char16_t c = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    if (!c) break;
    name += c;
  }
  // The result of Setup is not passed on: 1 means that the record was read, even when as.ini does
  // not know the set. An empty name selects the program's own folders.
  Setup(name.c_str());
  return 1;
}

int Setup_writeProduct(StreamIO* stream) {
  // Zeroed, so the units after the name are terminators. At most 15 units are copied, which leaves
  // bytes 30 and 31 at zero.
  uint8_t bytes[32] = {};
  const std::u16string& name = state().selectedSet;
  for (size_t i = 0; i < name.size() && i < kSetNameMax; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(name[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
  }
  return StreamIO_Write(stream, bytes, 32) == 32 ? 1 : 0;
}

void Setup_initProducts() { state().products.clear(); }
void Setup_freeProducts() { state().products.clear(); }
int Setup_getProductCount() { return static_cast<int>(state().products.size()); }

const char16_t* Setup_getProductName(int index) {
  const std::vector<std::u16string>& products = state().products;
  return index >= 0 && size_t(index) < products.size() ? products[size_t(index)].c_str() : u"";
}

int Setup_findProduct(const char16_t* name) {
  const std::vector<std::u16string>& products = state().products;
  // A null name ends the loop at once and gives -1. Names are compared without regard to case.
  for (size_t i = 0; name && i < products.size(); ++i)
    if (U16_IEquals(products[i], name)) return static_cast<int>(i);
  return -1;
}

// ---- folders ----

SetupFolders Setup_computeFolders() {
  const SetupIdentity& id = Setup_identity();
  std::u16string brand = folderName(id.brand), title = folderName(id.title);
  // Both roots start as the game folder and are replaced together: one unusable name, BRAND or
  // TITLE, keeps both there. The save folder and the system save folder are then the same "save"
  // folder.
  fs::path documents = gameFolder(), appData = gameFolder();
  if (!brand.empty() && !title.empty()) {
    // With BRAND "B" and TITLE "T" this gives "My Games/B/T" below the documents folder, and the
    // next line gives "B/T" below the application data.
    documents = KnownFolder_Get(KnownFolder::Documents) / "My Games" / Text_ToUtf8(brand) / Text_ToUtf8(title);
    appData = KnownFolder_Get(KnownFolder::AppData) / Text_ToUtf8(brand) / Text_ToUtf8(title);
  } else {
    DebugLog(u"! BRAND or TITLE cannot name a folder: the folders are the game folder\n");
  }
  SetupFolders f;
  f.documentsRoot = hostText(documents);
  f.appDataRoot = hostText(appData);
  f.saveFolder = hostText(documents / "save");
  f.systemSaveFolder = hostText(appData / "save");
  f.anotherStoryFolder = hostText(documents / Text_ToUtf8(kAnotherStory));
  f.cfgIni = hostText(appData / "varnecfg.ini");
  return f;
}

void initAppDataFolder() {
  SetupState& s = state();
  Setup_readGameDefinition();
  out_debug(u"GameID : %s\n", u"");
  out_debug(u"folder : %s\n", u"");
  // Must run before the folder getters and the path builders are used, since they read these
  // stored strings and compute nothing themselves.
  s.folders = Setup_computeFolders();
  const SetupFolders& f = s.folders;
  fs::path game = gameFolder();
  for (const std::u16string* root : {&f.documentsRoot, &f.appDataRoot}) {
    fs::path host = hostPath(*root);
    // In the fallback case the root is the game folder itself, which needs neither creating nor
    // adding.
    if (host == game) continue;
    std::error_code ec;
    fs::create_directories(host, ec);
    // A failure is only logged here and the root is still added; the player hears of it through
    // the save folders below.
    if (ec) DebugLog(u"[error] CreateDirectory %s\n", root->c_str());
    PathResolver_AddRoot(host);
  }
  for (const std::u16string* folder : {&f.saveFolder, &f.systemSaveFolder}) {
    // The creation is tried for each folder, but the box appears once: after the first failure
    // folderWarned silences the later ones, also across repeated calls.
    if (Dir_CreatePath(folder->c_str()) || s.folderWarned) continue;
    s.folderWarned = true;
    Window_MessageBox(nullptr, Fmt_String(kFolderWarning, folder->c_str()).c_str(), Setup_identity().title.c_str(), MB_OK);
  }
  // The overlay is set only when the application-data root lies apart from the game folder.
  if (hostPath(f.appDataRoot) != game) {
    fs::path overlay = hostPath(f.appDataRoot) / "overlay";
    std::error_code ec;
    fs::create_directories(overlay, ec);
    PathResolver_SetOverlay(overlay);
  }
  out_debug(u"AppData : %s\n", f.appDataRoot.c_str());
  // PRODUCT "X" gives "XSave"; an empty PRODUCT gives plain "Save".
  s.saveExtension = Setup_identity().product + u"Save";
  // Settings read before this point come from the default path ".\varnecfg.ini", so code that
  // needs the user's own settings must run afterwards.
  CfgIni_setPath(f.cfgIni);
  DebugLog(u"-- initAppDataFolder\r\n");
  DebugLog(u"System Save Data Folder: %s\r\n", f.systemSaveFolder.c_str());
  DebugLog(u"Save Data Folder: %s\r\n", f.saveFolder.c_str());
  DebugLog(u"varnecfg.ini: %s\r\n", f.cfgIni.c_str());
}

int Setup_readGameDefinition() { return 0; }

int Setup_getKnownFolder(const char16_t*, char16_t* out, int size) {
  // Gives the caller a terminated empty string whenever there is room for one.
  if (out && size > 0) out[0] = 0;
  return 0;
}

std::u16string Setup_getAppDataRoot() { return state().folders.appDataRoot; }
std::u16string Setup_getDocumentsRoot() { return state().folders.documentsRoot; }
std::u16string Setup_getSaveFolder() { return state().folders.saveFolder; }
std::u16string Setup_getSystemSaveFolder() { return state().folders.systemSaveFolder; }
std::u16string Setup_anotherStoryFolder() { return state().folders.anotherStoryFolder; }
std::u16string Setup_saveFilePath(const char16_t* name) { return joined(state().folders.saveFolder, name); }
std::u16string Setup_systemFilePath(const char16_t* name) {
  return joined(state().folders.systemSaveFolder, name);
}
const char16_t* Setup_saveExtension() { return state().saveExtension.c_str(); }

// ---- save-slot settings ----

void loadSystemSettings() {
  SaveSlotSettings& slots = state().saveSlots;
  // The defaults here repeat the initialisers of SaveSlotSettings, which hold until this runs;
  // change both together.
  slots.saveFileMax = Setup_getIniInt(u"SYSTEM", u"SaveFileMax", 60);
  slots.saveFileParPage = Setup_getIniInt(u"SYSTEM", u"SaveFileParPage", 6);
  slots.autoSave = Setup_getIniInt(u"SYSTEM", u"AutoSave", 54);
  slots.quickSave = Setup_getIniInt(u"SYSTEM", u"QuickSave", 48);
  slots.saveNumFormat = iniString(kEngineIni, u"SYSTEM", u"SaveNumFormat", u"%d", 64);
  DebugLog(u"-- loadSystemSettings\r\n");
  DebugLog(u"saveFileMax    :%d\r\n", slots.saveFileMax);
  DebugLog(u"saveFileParPage:%d\r\n", slots.saveFileParPage);
  DebugLog(u"autoSave       :%d\r\n", slots.autoSave);
  DebugLog(u"quickSave      :%d\r\n", slots.quickSave);
  DebugLog(u"saveNumFormat  :%s\r\n", slots.saveNumFormat.c_str());
}

const SaveSlotSettings& Setup_saveSlotSettings() { return state().saveSlots; }

// ---- programs ----

bool Scenario_load(const char16_t* path) {
  DebugLog(u"Scenario load\r\n");
  ScenarioProcessor* main = VarneSystem_getMainContext();
  if (!main || !path) return false;
  VarneSystem_forgetContext(main);  // its program is about to be replaced
  // The module resource goes first, and path is used only when that gives nothing. Even so, a null
  // path has already been refused above.
  int loaded = ScenarioProcessor_LoadResource(main);
  if (!loaded) {
    const char16_t* ext = Path_GetExtension(path);
    if (!ext || !U16_IEquals(ext, u"dat")) return false;
    loaded = ScenarioProcessor_LoadFile(main, path);
  }
  if (!loaded || !main->program) return false;
  // The variables are zeroed before global.dat is loaded, so that the clear cannot wipe restored
  // values.
  if (main->memory) ProcessorMemory_ClearAll(main->memory);
  VarneSystem_registerNatives(main);
  if (!main->parent && !(main->status & PROC_SEEK)) {
    // Both paths lie in the system save folder, so initAppDataFolder has to come first. No result
    // is checked here: Scenario_load returns true whatever the two files hold.
    ScenarioProcessor_LoadGlobalsFile(main, Setup_systemFilePath(u"global.dat"));
    ScenarioProcessor_LoadReadLabels(main, Setup_systemFilePath(u"read.dat"));
  }
  return true;
}

int VarneSystem_loadAppend(const char16_t* path) {
  if (!path) return 0;
  // This function owns the context until the end: a failed load frees it, and success hands it to
  // VarneSystem_setAppendContext.
  ScenarioProcessor* context = ScenarioProcessor_New(3);
  if (!context) return 0;
  if (!ScenarioProcessor_LoadFile(context, path) || !context->program) {
    ScenarioProcessor_Free(context);
    return 0;
  }
  if (context->memory) ProcessorMemory_ClearAll(context->memory);
  VarneSystem_registerNatives(context);
  // Read labels of an appended program have a file of their own, apart from the read.dat of the
  // main one.
  ScenarioProcessor_LoadReadLabels(context, Setup_systemFilePath(u"appendread.dat"));
  // The new context is current only while its main part and then "system_onLoad" run. The earlier
  // one is put back afterwards, so the caller continues in the context it had.
  ScenarioProcessor* previous = VarneSystem_currentContext();
  VarneSystem_setCurrentContext(context);
  VarneSystem_runMain();
  ScenarioProcessor_CallLabel(context, u"system_onLoad");
  VarneSystem_setCurrentContext(previous);
  // Registered last, so while the program's main part runs it is not yet the append context.
  VarneSystem_setAppendContext(context);
  return 1;
}

Resource* Setup_loadScenarioImage(const char16_t* name) {
  std::u16string path;
  // The null test comes first, so the resolver is not asked about a null name. False is the
  // fallback answer and leads to a null result.
  if (!name || !Hook_callOr(AdvServices_get(), false, &AdvServices::MediaPath_resolveMask,
                            VarneSystem_currentContext(), name, &path))
    return nullptr;
  return Texture_open(path.c_str());
}

void Setup_resetForTests() {
  // Destroys the state and builds it anew in place, so the inis are read again on next use.
  // Pointers taken from the getters are invalid afterwards. Resolver roots, the overlay and the
  // cipher key live elsewhere and are not reset.
  state().~SetupState();
  new (&state()) SetupState();
}
