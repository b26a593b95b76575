// Fuzzes the reading of the arrow cursor's file (the file the engine ini names): the header,
// the choice of the deepest entry, its hot spot and its picture. A cursor made must be one the
// window layer can take.
#include <cstddef>
#include <cstdint>

#include "adv/flow/varne_flows.h"
#include "platform/debug_log.h"
#include "platform/window/window.h"
#include "system/varne_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (DebugLog_setEnabled(false), Window_Init("headless"));
  if (!ready || size > (1u << 20)) return 0;
  WindowCursor* cursor = VarneSystem_cursorFromBytes(data, size);
  if (cursor) {
    Window_SetCursor(cursor);
    Window_DestroyCursor(cursor);
    if (Window_GetCursor() != nullptr) __builtin_trap();  // the arrow took its place
  }
  return 0;
}
