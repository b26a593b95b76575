// The seen registry's file over any bytes: loaded into a registry of known names, saved and
// loaded again into a fresh one; the flags must come back the same. The first byte chooses
// whether the bytes follow this installation's stamp (odd) or stand as they are (even).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_folder.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "screens/gallery_mode.h"
#include "shell/process.h"

namespace {

constexpr uint32_t kStamp = 0x11223344;
const char16_t* const kNames[] = {u"A", u"b", u"c", u"ev_01", u"ev_02a", u"\u82b1"};

CGModeInfo* Registry() {
  CGModeInfo* registry = CGModeInfo_create();
  for (const char16_t* name : kNames) CGModeInfo_add(registry, name);
  return registry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (DebugLog_setEnabled(false), FuzzFolder_create("fuzz_cgmode"), System_setSaveDataCode(kStamp), true);
  (void)ready;
  if (size == 0 || size > (1u << 20)) return 0;
  std::string bytes;
  if (data[0] & 1) bytes.append(reinterpret_cast<const char*>(&kStamp), 4);
  bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  FuzzFolder_put("in.dat", bytes);
  std::u16string in = Text_FromUtf8((FuzzFolder() / "in.dat").string());
  std::u16string out = Text_FromUtf8((FuzzFolder() / "out.dat").string());

  CGModeInfo* first = Registry();
  CGModeInfo_Load(first, in.c_str());
  if (!CGModeInfo_Save(first, out.c_str())) __builtin_trap();
  CGModeInfo* second = Registry();
  CGModeInfo_Load(second, out.c_str());
  for (const char16_t* name : kNames)
    if (CGModeInfo_isSeen(first, name) != CGModeInfo_isSeen(second, name)) __builtin_trap();
  if (CGModeInfo_count(first) != CGModeInfo_count(second)) __builtin_trap();
  CGModeInfo_destroy(second);
  CGModeInfo_destroy(first);
  return 0;
}
