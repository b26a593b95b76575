// The machine on random code: whatever the bytes, it must never read or write outside its
// segments (the sanitizers watch), and natives only see resolvable or refused addresses. The
// code runs twice, on the decoded form of the installed program and on its bytes, through the
// same runs, awaits, nested subroutine calls and relinks of the script function (one native
// with a quick form, which the decoded form may run instead of it); the two must
// end with the same registers, status, step counts and variable area.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/debug_log.h"
#include "script/processor.h"
#include "script/program.h"
#include "script/scope.h"
#include "script/script_address.h"
#include "script/script_memory.h"
#include "script/vm_code.h"

// Probe's quick form: the sum where every text resolves and no cell names a cell of a data
// area or asks for an await.
static bool QuickProbe(const int32_t* cells, int32_t count, int32_t* result) {
  int32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t address = uint32_t(cells[i]);
    size_t length = 0;
    if (ScriptAddr_Segment(address) == SEG_STRINGS) {
      const char16_t* text = Script_ResolveTextQuiet(address, &length);
      if (!text) return false;
      sum += length ? text[length - 1] : 0;
    }
    if (ScriptAddr_Segment(address) == SEG_DATA && ScriptAddr_Offset(address) <= PROCESSOR_MEMORY_SIZE - 4) return false;
  }
  if (count == 1 && cells[0] == 7) return false;
  *result = sum;
  return true;
}

static int32_t Probe(ScenarioProcessor* p, const int32_t* cells, int32_t count) {
  int32_t quick;
  if (QuickProbe(cells, count, &quick)) return quick;
  int32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Both runs make addresses of one context slot (the first processor's): texts are read
    // from the string pool alone, which both programs share, and writes go to the caller's
    // own area.
    uint32_t address = uint32_t(cells[i]);
    size_t length = 0;
    if (ScriptAddr_Segment(address) == SEG_STRINGS)
      if (const char16_t* text = Script_ResolveText(address, &length)) sum += length ? text[length - 1] : 0;
    if (ScriptAddr_Segment(address) == SEG_DATA && ScriptAddr_Offset(address) <= PROCESSOR_MEMORY_SIZE - 4)
      memset(p->memory->area.get() + ScriptAddr_Offset(address), 0x5A, 4);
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

// A native that links the script function to the code offset its argument names where the
// function lies elsewhere, and back to where it started where it lies there: the calls of one
// site reach the two in turn.
static int32_t Relink(ScenarioProcessor* p, const int32_t* cells, int32_t count) {
  FunctionTable* table = p->memory->functions;
  uint32_t size = uint32_t(p->program->codeSize);
  uint32_t home = size / 2;
  uint32_t to = count ? uint32_t(cells[0]) % (size + 1) : home;
  FunctionTable_Link(table, u"script", CALL_SCRIPT, nullptr, FunctionTable_Find(table, u"script")->address == to ? home : to);
  return 0;
}

static ScenarioProcessor* Make(const uint8_t* data, size_t size, bool decoded) {
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  Program* program = Program_New(0, 0, 0);
  program->code.assign(data, data + size);
  program->codeSize = int32_t(size);
  for (int i = 0; i < 4; ++i) Program_AddLabel(program, u"l", int32_t((size * size_t(i)) / 4));
  const char16_t pool[] = u"ab\0cd";
  program->stringPool.assign(reinterpret_cast<const uint8_t*>(pool), reinterpret_cast<const uint8_t*>(pool) + sizeof pool);
  program->stringPoolSize = int32_t(sizeof pool);
  FunctionTable* functions = FunctionTable_New();
  FunctionTable_Add(functions, u"probe");
  FunctionTable_Add(functions, u"script");
  FunctionTable_Add(functions, u"call");
  FunctionTable_Add(functions, u"relink");
  Native_SetQuick(Probe, QuickProbe);
  FunctionTable_Link(functions, u"probe", CALL_CDECL, Probe);
  FunctionTable_Link(functions, u"relink", CALL_CDECL, Relink);
  FunctionTable_Link(functions, u"script", CALL_SCRIPT, nullptr, uint32_t(size / 2));
  FunctionTable_Link(functions, u"call", CALL_CDECL, CallBack);
  ScenarioProcessor_Install(p, program, Scope_New(nullptr), functions);
  if (!decoded) {
    VMCode_Free(p->program->decoded);
    p->program->decoded = nullptr;
  }
  p->runStepLimit = 5000;
  p->callStepLimit = 2000;
  return p;
}

// The runs of one input; the steps of each run are added up. Both runs make the script
// addresses of one slot (the first processor's), so their variable areas compare.
static uint64_t Drive(ScenarioProcessor* p, int slot) {
  g_callsLeft = 20;
  uint64_t steps = 0;
  int own = p->slot;
  p->slot = slot;
  ScenarioProcessor_JumpIndex(p, 0);
  for (int round = 0; round < 3; ++round) {
    steps += VM_Run(&p->registers, 5000);
    if (p->status & PROC_AWAIT) {
      ScenarioProcessor_Signal(p);
      ScenarioProcessor_Update(p);
    }
  }
  ScenarioProcessor_CallIndex(p, 1);
  p->slot = own;
  return steps;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  if (size < 1) return 0;
  ScenarioProcessor* bytes = Make(data, size, false);
  ScenarioProcessor* decoded = Make(data, size, true);
  int slot = bytes->slot;
  uint64_t bytesSteps = Drive(bytes, slot);
  uint64_t decodedSteps = Drive(decoded, slot);
  const RegisterBlock& a = bytes->registers;
  const RegisterBlock& b = decoded->registers;
  if (bytesSteps != decodedSteps || a.ip != b.ip || a.sp != b.sp || a.fp != b.fp || a.flags != b.flags ||
      bytes->status != decoded->status ||
      memcmp(bytes->memory->area.get(), decoded->memory->area.get(), PROCESSOR_MEMORY_SIZE) != 0)
    abort();  // the decoded form ran differently from the bytes
  ScenarioProcessor_Free(bytes);
  ScenarioProcessor_Free(decoded);
  return 0;
}
