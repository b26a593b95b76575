#include "system/setup.h"

#include <string>

#include "base/path.h"
#include "base/wstr.h"
#include "format/ini.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "script/processor.h"
#include "script/scope.h"
#include "script/script_memory.h"
#include "script/type_chain.h"
#include "system/system_internal.h"
#include "system/varne_system.h"

namespace {

constexpr const char16_t* kEngineIni = u".\\data\\system\\varne.ini";
constexpr const char16_t* kDefaultTitle = u"サンプル";
constexpr int kTitleMax = 127;

struct SetupState {
  std::u16string title;
  bool titleRead = false;
};

SetupState& state() {
  static SetupState s;  // main thread only
  return s;
}


}  // namespace

void Setup_getIniString(const char16_t* section, const char16_t* key, const char16_t* def,
                        char16_t* out, int outSize) {
  Ini_getString(section, key, def, out, outSize, kEngineIni);
}

int Setup_getIniInt(const char16_t* section, const char16_t* key, int def) {
  return Ini_getInt(section, key, def, kEngineIni);
}

const char16_t* Setup_getTitle() {
  SetupState& s = state();
  if (!s.titleRead) {
    s.titleRead = true;
    char16_t title[kTitleMax + 1];
    Setup_getIniString(u"SYSTEM", u"TITLE", kDefaultTitle, title, kTitleMax + 1);
    s.title = title;
  }
  return s.title.c_str();
}

void FreeVarne_LoadSetup() {
  out_debug(u"FreeVarne_LoadSetup : %s\n", kEngineIni);
  Setup_getTitle();
}

// The local configuration file is not read yet: every value is its default.
void CfgIni_getString(const char16_t*, const char16_t*, const char16_t* def, char16_t* out, int outSize) {
  WStr_CopyBounded(out, outSize, def);
}
bool CfgIni_getGDICursor() { return true; }
int CfgIni_getAspectMode() { return 0; }
void CfgIni_setAspectMode(int) {}

bool Scenario_load(const char16_t* path) {
  out_debug(u"Scenario load\r\n");
  ScenarioProcessor* main = VarneSystem_mainContext();
  if (!main || !path) return false;
  int loaded = ScenarioProcessor_LoadResource(main);
  if (!loaded) {
    const char16_t* ext = Path_GetExtension(path);
    if (!ext || !U16_IEquals(ext, u"dat")) return false;
    loaded = ScenarioProcessor_LoadFile(main, path);
  }
  if (!loaded || !main->program) return false;
  if (main->memory) ProcessorMemory_ClearAll(main->memory);
  VarneSystem_linkNatives(main);
  // The global and read data files live in the save folders, which are not set up yet.
  return true;
}

uint8_t* Setup_findVar(const char16_t* name, uint32_t* size) {
  *size = 0;
  ScenarioProcessor* current = VarneSystem_currentContext();
  if (!current || !current->memory || !name) return nullptr;
  Symbol* symbol = nullptr;
  uint8_t* bytes = ProcessorMemory_Find(current->memory, name, &symbol);
  if (!bytes || !symbol) return nullptr;
  int32_t bytesOf = TypeChain_Size(symbol->type);
  *size = bytesOf > 0 ? static_cast<uint32_t>(bytesOf) : 0;
  return bytes;
}

void Setup_resetForTests() { state() = SetupState{}; }
