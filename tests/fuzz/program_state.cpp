// VM state record reader: any bytes are restored or refused; a restored state runs briefly.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_program.h"
#include "platform/debug_log.h"
#include "script/processor.h"
#include "script/script_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  FuzzProgram_furnish(p);
  MemoryIn in(data, size);
  if (ScenarioProcessor_ReadState(p, in)) {
    VM_Run(&p->registers, 1000);
    ScenarioProcessor_ReturnToMark(p, u"title");
    VM_Run(&p->registers, 1000);
    MemoryOut out;
    ScenarioProcessor_WriteState(p, out);
  }
  ScenarioProcessor_Free(p);
  return 0;
}
