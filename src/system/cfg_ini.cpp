// The local cfg ini "varnecfg.ini": read and written through the private-profile functions, so
// each read sees the file as it is now and a write keeps every other section. The display
// settings read from it at start-up are kept by the device's settings (render/direct3d.h), the
// one place the renderer reads them; the getters and setters here go there.
#include <string>

#include "platform/format.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "system/setup.h"
#include "system/system_internal.h"

namespace {

// The leading ".\" matters: Windows' private-profile functions look for a bare file name in the
// Windows directory instead of the current one.
constexpr const char16_t* kDefaultPath = u".\\varnecfg.ini";
// Capacity in UTF-16 units of the buffer in cfgString below, terminator included; it bounds the
// string settings handed to the device.
constexpr int kValueUnits = 1024;

struct CfgState {
  std::u16string path = kDefaultPath;
};

CfgState& cfg() {
  static CfgState s;  // main thread only
  return s;
}

// Changes one field of the kept display settings.
template <typename Field, typename Value>
void setSetting(Field Direct3DSettings::*field, Value value) {
  // Works on a copy and stores the whole record again, so the other fields keep their values. The
  // ini file is not written, so a change made this way is not saved by itself.
  Direct3DSettings settings = Direct3D_settings();
  settings.*field = value;
  Direct3D_setSettings(settings);
}

void saveWindow(HWND window, const char16_t* name, bool withSize) {
  if (!window || !name) return;
  WndRect rc;
  if (!Window_GetWindowRect(window, &rc)) return;
  // The last field is empty for a visible window, but its comma is still written. A visible window
  // from (100, 50) to (740, 530) gives "100,50,640,480,"; a hidden one saved by position gives
  // "100,50,HIDE".
  const char16_t* hidden = Window_IsVisible(window) ? u"" : u"HIDE";
  // Ample room: four ints of at most 11 characters, four commas, "HIDE" and the terminator need 53
  // units.
  char16_t text[128];
  if (withSize)
    Fmt_Print(text, 128, u"%d,%d,%d,%d,%s", rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, hidden);
  else
    Fmt_Print(text, 128, u"%d,%d,%s", rc.left, rc.top, hidden);
  CfgIni_writeString(u"WINDOW", name, text);
}

}  // namespace

// Refers to the live string, so a held reference shows later changes of the path; copy it to keep
// the old one.
const std::u16string& CfgIni_getPath() { return cfg().path; }
void CfgIni_setPath(const std::u16string& path) { cfg().path = path; }

// The default travels as text and goes through the same comparison as a stored value. Only TRUE
// counts as true: a stored "1" or "yes" reads as false even when def is true.
bool CfgIni_readBool(const char16_t* section, const char16_t* key, bool def, const char16_t* file) {
  char16_t text[16];
  Profile_GetString(file, section, key, def ? u"TRUE" : u"FALSE", text, 16);
  return U16_IEquals(text, u"TRUE");
}

bool CfgIni_getBool(const char16_t* section, const char16_t* key, bool def) {
  return CfgIni_readBool(section, key, def, cfg().path.c_str());
}

int CfgIni_getInt(const char16_t* section, const char16_t* key, int def) {
  return Profile_GetInt(cfg().path.c_str(), section, key, def);
}

void CfgIni_getString(const char16_t* section, const char16_t* key, const char16_t* def,
                      char16_t* out, int outSize) {
  Profile_GetString(cfg().path.c_str(), section, key, def, out, outSize);
}

bool CfgIni_writeString(const char16_t* section, const char16_t* key, const char16_t* value) {
  return Profile_WriteString(cfg().path.c_str(), section, key, value);
}

void CfgIni_saveWindowPos(HWND window, const char16_t* name) { saveWindow(window, name, false); }
void CfgIni_saveWindowRect(HWND window, const char16_t* name) { saveWindow(window, name, true); }

// The callbacks capture nothing and ignore their first argument, so user can stay null. engineInt
// asks the setup ini, the other three this file's ini, whose path they look up at each call: a
// later CfgIni_setPath still affects them.
void CfgIni_fillDisplayConfig(Direct3DConfigSource* source) {
  source->engineInt = [](void*, const char16_t* section, const char16_t* key, int def) {
    return Setup_getIniInt(section, key, def);
  };
  source->cfgInt = [](void*, const char16_t* section, const char16_t* key, int def) {
    return CfgIni_getInt(section, key, def);
  };
  source->cfgBool = [](void*, const char16_t* section, const char16_t* key, bool def) {
    return CfgIni_getBool(section, key, def);
  };
  source->cfgString = [](void*, const char16_t* section, const char16_t* key, const char16_t* def) {
    char16_t text[kValueUnits];
    CfgIni_getString(section, key, def, text, kValueUnits);
    // Copies the text into an owned string before the stack buffer goes away.
    return std::u16string(text);
  };
  source->user = nullptr;
}

// These accessors work on the device's kept settings, so neither CfgIni_writeString nor a new path
// changes what the getters return.
int CfgIni_getAspectMode() { return Direct3D_settings().aspectMode; }
void CfgIni_setAspectMode(int mode) { setSetting(&Direct3DSettings::aspectMode, mode); }
int CfgIni_getTextureLOD() { return Direct3D_settings().textureLOD; }
void CfgIni_setTextureLOD(int lod) { setSetting(&Direct3DSettings::textureLOD, lod); }
bool CfgIni_getChangeResolution() { return Direct3D_settings().changeResolution; }
void CfgIni_setChangeResolution(bool on) { setSetting(&Direct3DSettings::changeResolution, on); }
void CfgIni_setFixedAspectRatio(bool on) { setSetting(&Direct3DSettings::fixedAspectRatio, on); }
bool CfgIni_getGDICursor() { return Direct3D_settings().gdiCursor; }
void CfgIni_setGDICursor(bool on) { setSetting(&Direct3DSettings::gdiCursor, on); }
bool CfgIni_getHicolor() { return Direct3D_settings().hicolor; }
void CfgIni_setHicolor(bool on) { setSetting(&Direct3DSettings::hicolor, on); }
bool CfgIni_getManaged() { return Direct3D_settings().managed; }
void CfgIni_setManaged(bool on) { setSetting(&Direct3DSettings::managed, on); }
bool CfgIni_getPow2() { return Direct3D_settings().pow2; }
void CfgIni_setPow2(bool on) { setSetting(&Direct3DSettings::pow2, on); }

// Restores the default path only; display settings changed through the setters stay as they are.
void CfgIni_resetForTests() { cfg() = CfgState{}; }
