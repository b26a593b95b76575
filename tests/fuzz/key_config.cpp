// Fuzzes the loading of the key assignment: the input's first line is the registry's "Key1"
// value, the rest the engine ini's [Shortcut] section. Whatever they hold, each of the 15 inputs
// holds one of the 21 actions, the right click holds "Menu", and the assignment saved and loaded
// again is the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/registry.h"
#include "fuzz_folder.h"
#include "platform/debug_log.h"
#include "platform/registry_store.h"
#include "platform/text.h"
#include "screens/key_config.h"
#include "system/setup.h"
#include "system/system_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    DebugLog_setEnabled(false);
    FuzzFolder_create("fuzz_key_config");
    RegStore_SetFile(FuzzFolder() / "registry");
    return true;
  }();
  (void)ready;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t eol = bytes.find('\n');
  std::string first = bytes.substr(0, eol);
  std::string rest = eol == std::string::npos ? "" : bytes.substr(eol + 1);
  FuzzFolder_put("data/system/varne.ini", "[Shortcut]\r\n" + rest);
  Setup_resetForTests();  // the ini is read afresh
  std::u16string key = std::u16string(Setup_getRegistryKey()) + u"\\Key";
  RegStore_DeleteValue(key, u"Key1");
  std::u16string value = Text_FromUtf8(first);
  if (!first.empty()) Registry_WriteUserString(key.c_str(), u"Key1", value.c_str());

  KeyConfig_load();
  std::vector<std::u16string> names;
  for (int slot = 0; slot < KeyConfig_slotCount(); ++slot) {
    const char16_t* action = KeyConfig_actionNameOfSlot(KeyConfig_slotName(slot));
    if (KeyConfig_findAction(action) < 0) abort();
    names.push_back(action);
  }
  if (names.size() != KEYCONFIG_SLOT_COUNT || names[10] != u"Menu") abort();

  std::vector<RegWrite> batch;
  KeyConfig_save(&batch);
  if (batch.size() != KEYCONFIG_SLOT_COUNT || !RegStore_SetValues(batch)) abort();
  KeyConfig_load();
  for (int slot = 0; slot < KeyConfig_slotCount(); ++slot)
    if (names[size_t(slot)] != KeyConfig_actionNameOfSlot(KeyConfig_slotName(slot))) abort();
  return 0;
}
