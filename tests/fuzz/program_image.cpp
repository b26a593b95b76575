// Program image reader: any bytes either load or are refused; a loaded image runs briefly, on
// the decoded form its install made and, as a check of that form, once more on its bytes, with
// the same registers, step count and variable area at the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/debug_log.h"
#include "script/processor.h"
#include "script/program.h"
#include "script/script_memory.h"
#include "script/vm_code.h"

namespace {
// Runs label 0 for a while; the script addresses it makes are those of the given slot.
uint64_t RunBriefly(ScenarioProcessor* p, int slot) {
  int own = p->slot;
  p->slot = slot;
  p->callStepLimit = 2000;
  ScenarioProcessor_JumpIndex(p, 0);
  uint64_t steps = VM_Run(&p->registers, 2000);
  p->slot = own;
  return steps;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  if (ScenarioProcessor_LoadImage(p, data, size) && p->program->labels.size()) {
    if (!p->program->decoded) abort();  // every installed program has its decoded form
    uint64_t steps = RunBriefly(p, p->slot);
    char16_t buffer[64];
    ScenarioProcessor_GetMessage(p, 0, buffer, sizeof buffer);
    ScenarioProcessor* bytes = ScenarioProcessor_New(0);
    if (bytes && ScenarioProcessor_LoadImage(bytes, data, size)) {
      VMCode_Free(bytes->program->decoded);
      bytes->program->decoded = nullptr;
      uint64_t byteSteps = RunBriefly(bytes, p->slot);
      const RegisterBlock& a = p->registers;
      const RegisterBlock& b = bytes->registers;
      if (steps != byteSteps || a.ip != b.ip || a.sp != b.sp || a.fp != b.fp || a.flags != b.flags ||
          memcmp(p->memory->area.get(), bytes->memory->area.get(), PROCESSOR_MEMORY_SIZE) != 0)
        abort();  // the decoded form ran differently from the bytes
    }
    ScenarioProcessor_Free(bytes);
  }
  ScenarioProcessor_Free(p);
  return 0;
}
