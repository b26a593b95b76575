// The machine on random code: whatever the bytes, it must never read or write outside its
// segments (the sanitizers watch), and natives only see resolvable or refused addresses.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/debug_log.h"
#include "script/processor.h"
#include "script/program.h"
#include "script/scope.h"
#include "script/script_address.h"
#include "script/script_memory.h"

static int32_t Probe(ScenarioProcessor* p, const int32_t* cells, int32_t count) {
  int32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    size_t length = 0;
    if (const char16_t* text = Script_ResolveText(uint32_t(cells[i]), &length))
      sum += length ? text[length - 1] : 0;
    if (void* at = Script_Resolve(uint32_t(cells[i]), 4, true)) memset(at, 0x5A, 4);
  }
  if (count == 1 && cells[0] == 7) ScenarioProcessor_Await(p);
  return sum;
}

static int g_callsLeft = 0;

static int32_t CallBack(ScenarioProcessor* p, const int32_t* cells, int32_t count) {
  // A native that runs a label as a subroutine while its own run is in progress (a few per
  // input: nested subroutines multiply their step limits).
  if (!count || g_callsLeft <= 0) return 0;
  --g_callsLeft;
  return ScenarioProcessor_CallIndex(p, cells[0] & 3);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  if (size < 1) return 0;
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  p->program = Program_New(0, 0, 0);
  p->program->code.assign(data, data + size);
  p->program->codeSize = int32_t(size);
  for (int i = 0; i < 4; ++i)
    Program_AddLabel(p->program, u"l", int32_t((size * size_t(i)) / 4));
  const char16_t pool[] = u"ab\0cd";
  p->program->stringPool.assign(reinterpret_cast<const uint8_t*>(pool),
                                reinterpret_cast<const uint8_t*>(pool) + sizeof pool);
  p->program->stringPoolSize = int32_t(sizeof pool);
  p->memory = ProcessorMemory_New(Scope_New(nullptr));
  p->memory->functions = FunctionTable_New();
  FunctionTable_Add(p->memory->functions, u"probe");
  FunctionTable_Add(p->memory->functions, u"script");
  FunctionTable_Add(p->memory->functions, u"call");
  FunctionTable_Link(p->memory->functions, u"probe", CALL_CDECL, Probe);
  FunctionTable_Link(p->memory->functions, u"script", CALL_SCRIPT, nullptr, uint32_t(size / 2));
  FunctionTable_Link(p->memory->functions, u"call", CALL_CDECL, CallBack);
  g_callsLeft = 20;
  p->runStepLimit = 5000;
  p->callStepLimit = 2000;
  ScenarioProcessor_JumpIndex(p, 0);
  for (int round = 0; round < 3; ++round) {
    VM_Run(&p->registers, 5000);
    if (p->status & PROC_AWAIT) {
      ScenarioProcessor_Signal(p);
      ScenarioProcessor_Update(p);
    }
  }
  ScenarioProcessor_CallIndex(p, 1);
  ScenarioProcessor_Free(p);
  return 0;
}
