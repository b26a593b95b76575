// VM state record reader: any bytes are restored or refused; a restored state runs briefly.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/debug_log.h"
#include "script/processor.h"
#include "script/program.h"
#include "script/scope.h"
#include "script/script_io.h"
#include "script/script_memory.h"
#include "script/type_chain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  p->program = Program_New(0, 0, 0);
  p->program->code = {OP_PUSHB, 1, OP_LEAVE_FUNC, OP_PUSHZ, OP_STORE, OP_STOP};
  p->program->codeSize = int32_t(p->program->code.size());
  Program_AddLabel(p->program, u"main", 0);
  Scope* globals = Scope_New(nullptr);
  Scope_Define(globals, u"route", TypeChain_Basic(TYPE_INT), STORAGE_DEFAULT, 0, 0);
  Scope_Define(globals, u"arr", TypeChain_New(TYPE_ARRAY, 4, TypeChain_Basic(TYPE_INT)), STORAGE_DEFAULT, 0, 0);
  p->memory = ProcessorMemory_New(globals);
  p->memory->functions = FunctionTable_New();
  ScenarioProcessor_BindRegisters(p);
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
