// Program image reader: any bytes either load or are refused; a loaded image runs briefly.
#include <cstddef>
#include <cstdint>

#include "platform/debug_log.h"
#include "script/processor.h"
#include "script/program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  if (ScenarioProcessor_LoadImage(p, data, size) && p->program->labels.size()) {
    p->callStepLimit = 2000;
    ScenarioProcessor_JumpIndex(p, 0);
    VM_Run(&p->registers, 2000);
    char16_t buffer[64];
    ScenarioProcessor_GetMessage(p, 0, buffer, sizeof buffer);
  }
  ScenarioProcessor_Free(p);
  return 0;
}
