// Dispatch-loop speed with every bounds check on: a hand-emitted arithmetic loop and a
// call-heavy loop (a script function and a native per iteration).
#include <benchmark/benchmark.h>

#include "platform/debug_log.h"
#include "script/natives.h"
#include "script/processor.h"
#include "script/program.h"
#include "script/scope.h"
#include "script/script_memory.h"
#include "script/vm.h"

namespace {
// Returns its first cell so the call's result depends on its argument; with no cells it answers 0
// instead of reading past the list.
int32_t Identity(ScenarioProcessor*, const int32_t* cells, int32_t count) { return count ? cells[0] : 0; }

// Builds a processor by hand around raw bytecode, with no image to load. `function` is the byte
// offset in `code` where the script function "f" begins.
ScenarioProcessor* Make(const std::vector<uint8_t>& code, uint32_t function) {
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  p->program = Program_New(0, 0, 0);
  p->program->code = code;
  p->program->codeSize = int32_t(code.size());
  // Emitted code must start at offset 0, since Run enters it through this label.
  Program_AddLabel(p->program, u"main", 0);
  p->memory = ProcessorMemory_New(Scope_New(nullptr));
  p->memory->functions = FunctionTable_New();
  // The order matters: CallLoop's bytecode names these functions by number, "native" as 0 and "f"
  // as 1.
  FunctionTable_Add(p->memory->functions, u"native");
  FunctionTable_Add(p->memory->functions, u"f");
  FunctionTable_Link(p->memory->functions, u"native", CALL_CDECL, Identity);
  FunctionTable_Link(p->memory->functions, u"f", CALL_SCRIPT, nullptr, function);
  return p;
}

// i = N; do { x = (x * 3 + i) ^ (x >> 2); } while (--i);  globals x at 8192, i at 8196.
std::vector<uint8_t> ArithmeticLoop(int32_t n, uint32_t* instructionsPerIteration) {
  std::vector<uint8_t> b(256);
  VMEmitter e;
  VM_BeginEmit(&e, b.data(), 256);
  VM_EmitPushConst(&e, n); VM_EmitPushConst(&e, 8196); VM_EmitOp(&e, OP_STORE); VM_EmitOp(&e, OP_POP);
  // Taken after i is stored, so the jump back does not reset the counter.
  uint32_t top = e.position;
  VM_EmitPushConst(&e, 8192); VM_EmitOp(&e, OP_LOAD); VM_EmitPushConst(&e, 3); VM_EmitOp(&e, OP_MUL);
  VM_EmitPushConst(&e, 8196); VM_EmitOp(&e, OP_LOAD); VM_EmitOp(&e, OP_ADD);
  VM_EmitPushConst(&e, 8192); VM_EmitOp(&e, OP_LOAD); VM_EmitPushConst(&e, 2); VM_EmitOp(&e, OP_RSHIFT);
  VM_EmitOp(&e, OP_XOR); VM_EmitPushConst(&e, 8192); VM_EmitOp(&e, OP_STORE); VM_EmitOp(&e, OP_POP);
  VM_EmitPushConst(&e, 8196); VM_EmitOp(&e, OP_LOAD); VM_EmitOp(&e, OP_DEC);
  // No OP_POP follows this store, unlike the one to x: the decremented i stays on the stack for
  // OP_TJUMP to test. As the test comes after the decrement, n must be at least 1.
  VM_EmitPushConst(&e, 8196); VM_EmitOp(&e, OP_STORE);
  VM_EmitOp(&e, OP_TJUMP); VM_EmitU32(&e, top);
  VM_EmitOp(&e, OP_STOP);
  *instructionsPerIteration = 21;
  b.resize(e.position);
  return b;
}

// i = N; do { native(f(i)); } while (--i); with f(a) = a + 1 (cdecl).
std::vector<uint8_t> CallLoop(int32_t n, uint32_t* function, uint32_t* instructionsPerIteration) {
  std::vector<uint8_t> b(256);
  VMEmitter e;
  VM_BeginEmit(&e, b.data(), 256);
  VM_EmitPushConst(&e, n); VM_EmitPushConst(&e, 8196); VM_EmitOp(&e, OP_STORE); VM_EmitOp(&e, OP_POP);
  uint32_t top = e.position;
  VM_EmitPushConst(&e, 8196); VM_EmitOp(&e, OP_LOAD);
  VM_EmitOp(&e, OP_CALL); VM_EmitU32(&e, 1); VM_EmitU8(&e, 4);
  // The native takes f's result straight from the stack; its own result is then dropped, so the
  // stack does not grow with each pass.
  VM_EmitCallNative(&e, 0); VM_EmitU8(&e, 1); VM_EmitOp(&e, OP_POP);
  VM_EmitPushConst(&e, 8196); VM_EmitOp(&e, OP_LOAD); VM_EmitOp(&e, OP_DEC);
  VM_EmitPushConst(&e, 8196); VM_EmitOp(&e, OP_STORE);
  VM_EmitOp(&e, OP_TJUMP); VM_EmitU32(&e, top);
  VM_EmitOp(&e, OP_STOP);
  *function = e.position;
  // The body of f lies behind OP_STOP, so the main loop cannot fall into it. It loads its argument
  // from frame offset 8 and leaves a + 1: for i = 100000, 100001.
  VM_EmitOp(&e, OP_ENTER_FUNC); VM_EmitU32(&e, 0);
  VM_EmitPushConst(&e, 8); VM_EmitOp(&e, OP_LOAD_FP); VM_EmitOp(&e, OP_INC);
  VM_EmitOp(&e, OP_LEAVE_FUNC);
  *instructionsPerIteration = 16;
  b.resize(e.position);
  return b;
}

void Run(benchmark::State& state, const std::vector<uint8_t>& code, uint32_t function, uint32_t perIteration,
         int32_t n) {
  DebugLog_setEnabled(false);
  ScenarioProcessor* p = Make(code, function);
  uint64_t instructions = 0;
  for (auto _ : state) {
    // The last run ended at OP_STOP, so each run must go back to the start; the code sets i again
    // itself.
    ScenarioProcessor_Jump(p, u"main");
    instructions += VM_Run(&p->registers);
  }
  benchmark::DoNotOptimize(instructions);
  state.counters["instr/s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
  state.counters["per_iter"] = perIteration;
  (void)n;
  ScenarioProcessor_Free(p);
}

void BM_ArithmeticLoop(benchmark::State& state) {
  uint32_t per;
  // 100000 passes of 21 instructions make about 2.1 million per timed run.
  std::vector<uint8_t> code = ArithmeticLoop(100000, &per);
  // This code never calls "f", so offset 0 is only a filler.
  Run(state, code, 0, per, 100000);
}
BENCHMARK(BM_ArithmeticLoop);

void BM_CallLoop(benchmark::State& state) {
  uint32_t per, function;
  std::vector<uint8_t> code = CallLoop(100000, &function, &per);
  Run(state, code, function, per, 100000);
}
BENCHMARK(BM_CallLoop);
}  // namespace
