// Fuzzes the readers of registry values: one sound setting's text (SoundSettings_ReadEntry)
// and the configuration's boolean, number and colour readers. A sound setting always ends
// with a volume in 0..100 and a mute flag of 0 or 1, and its written form reads back the same;
// a colour written back as "#RRGGBB" reads back as the same opaque colour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "main/program.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "sound/sound_settings.h"
#include "system/config.h"
#include "system/varne_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    DebugLog_setEnabled(false);
    Program_setTables();  // the document colour parser among them
    return true;
  }();
  (void)ready;
  std::u16string text = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));

  SoundSetting setting{8, 1, 55};
  SoundSettings_ReadEntry(&setting, text.c_str());
  if (setting.volume < 0 || setting.volume > 100 || (setting.muted != 0 && setting.muted != 1)) abort();
  SoundSetting back{8, 1, 13};
  SoundSettings_ReadEntry(&back, SoundSettings_WriteEntry(&setting).c_str());
  if (back.volume != setting.volume || back.muted != setting.muted) abort();

  bool empty = text.c_str()[0] == 0;  // the readers see the text up to its first zero
  bool flag = Config_parseBool(text.c_str(), true);
  if (!empty && flag != Config_parseBool(text.c_str(), false)) abort();  // only the text decides
  if (empty && (!flag || Config_parseInt(text.c_str(), 7) != 7)) abort();

  uint32_t argb = 0x12345678;
  if (Config_parseColor(text.c_str(), &argb)) {
    uint32_t again = 0;
    if (!Config_parseColor(Config_formatColor(argb).c_str(), &again) || again != (argb | 0xFF000000u)) abort();
  } else if (argb != 0x12345678) {
    abort();
  }
  return 0;
}
