// The script compiler on arbitrary source: it never crashes, and a program it accepts holds
// only code the machine's segment checks accept: every instruction inside the code, jumps to
// instruction starts, calls and natives inside the function table, strings inside the pool.
// An accepted program then runs briefly from its first labels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/compiler/compiler.h"
#include "platform/debug_log.h"
#include "script/natives.h"
#include "script/processor.h"
#include "script/program.h"
#include "script/scope.h"
#include "script/script_memory.h"
#include "script/type_chain.h"
#include "stream/stream_io.h"

namespace {
// Looks in the scope itself before its children, depth first, and gives up below the second level
// under the starting scope. A symbol of the same name that isn't a function doesn't end the
// search. Null means no function was found.
const Symbol* FindFunction(const Scope* scope, const std::u16string& name, int depth = 0) {
  if (!scope || depth > 2) return nullptr;
  if (const Symbol* s = Scope_FindLocal(scope, name))
    if (TypeChain_IsFunction(s->type)) return s;
  for (const Scope* child : scope->children)
    if (const Symbol* s = FindFunction(child, name, depth + 1)) return s;
  return nullptr;
}

void Check(bool ok) {
  if (!ok) abort();
}

// Walks the code once from offset 0, marking where each instruction starts, and only then tests
// jumps and labels against those marks, since a forward jump's target hasn't been reached when the
// jump is read.
void Verify(const Program* program, const Scope* globals, const FunctionTable* functions) {
  const std::vector<uint8_t>& code = program->code;
  uint32_t size = uint32_t(program->codeSize);
  Check(size == code.size() && size > 0 && code[size - 1] == OP_STOP);
  // The extra slot stands for the offset just past the code. The walk never marks it, so a label
  // placed there is refused.
  std::vector<bool> start(size + 1, false);
  std::vector<uint32_t> targets;
  uint32_t count = uint32_t(FunctionTable_Count(functions));
  // Reads a little-endian operand after checking that all four bytes exist. It leaves ip alone, so
  // the caller must step over them.
  auto u32 = [&](uint32_t at) {
    Check(at + 4 <= size);
    return uint32_t(code[at]) | uint32_t(code[at + 1]) << 8 | uint32_t(code[at + 2]) << 16 | uint32_t(code[at + 3]) << 24;
  };
  for (uint32_t ip = 0; ip < size;) {
    start[ip] = true;
    uint8_t op = code[ip++];
    switch (op) {
      case OP_JUMP: case OP_TJUMP: case OP_FJUMP: targets.push_back(u32(ip)); ip += 4; break;
      // Any operand value is accepted here; u32 is called only for its bounds check.
      case OP_PUSH: case OP_ENTER_FUNC: u32(ip); ip += 4; break;
      case OP_PUSHB: Check(ip < size); ip += 1; break;
      case OP_LEAVE_FUNC_STD: Check(ip < size); ip += 1; break;
      case OP_CALL_CB: Check(ip + 2 <= size && code[ip] < count); ip += 2; break;
      // u32 covers the four index bytes, and the second test covers the one byte that follows
      // them.
      case OP_CALL_C: Check(u32(ip) < count && ip + 5 <= size); ip += 5; break;
      case OP_LOADSTRING1: Check(ip < size && code[ip] < uint32_t(program->stringPoolSize)); ip += 1; break;
      case OP_LOADSTRING2:
        Check(ip + 2 <= size && (code[ip] | code[ip + 1] << 8) < program->stringPoolSize);
        ip += 2;
        break;
      case OP_LOADSTRING4: Check(u32(ip) < uint32_t(program->stringPoolSize)); ip += 4; break;
      // The length depends on the callee: with the opcode at 10 and its index at 11 to 14, the
      // next instruction starts at 15 for a CALL_STDCALL function and at 16 for others. A wrong
      // length would shift every later start.
      case OP_CALL: {
        uint32_t index = u32(ip);
        ip += 4;
        const FunctionEntry* entry = FunctionTable_Get(functions, int32_t(index));
        Check(entry && entry->callType == CALL_SCRIPT && entry->address < size);
        const Symbol* s = FindFunction(globals, entry->name);
        Check(s != nullptr);
        if (s->callType != CALL_STDCALL) {
          Check(ip < size);
          ip += 1;
        }
        break;
      }
      case OP_STOP: case OP_LOAD: case OP_STORE: case OP_POP: case OP_PUSHZ: case OP_PUSHC:
      case OP_INVSIGN: case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_MOD: case OP_AND:
      case OP_OR: case OP_XOR: case OP_NOT: case OP_LAND: case OP_LOR: case OP_LNOT: case OP_LT:
      case OP_LE: case OP_GT: case OP_GE: case OP_EQ: case OP_NE: case OP_LSHIFT: case OP_RSHIFT:
      case OP_INC: case OP_DEC: case OP_ADDRESS: case OP_LOAD_FP: case OP_STORE_FP: case OP_LEAVE_FUNC:
        break;
      default:
        Check(false);  // an opcode the compiler never emits
    }
  }
  for (uint32_t t : targets) Check(t < size && start[t]);
  for (const ScriptLabel* label : program->labels) Check(label->codeOffset >= 0 && start[label->codeOffset]);
  // Widening before the addition keeps the sum from wrapping: in 32 bits, 0xFFFFFFFF + 2 would
  // give 1 and pass.
  for (const MessageIndexItem& item : program->messageIndex)
    Check(uint64_t(item.offset) + item.length <= uint64_t(program->messageTextSize));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (DebugLog_setEnabled(false), StreamIOMan_Setup(), true);
  (void)ready;
  std::u16string text;
  for (size_t i = 0; i < size; ++i) {
    // ASCII bytes stay single characters, so keywords are easy to form; a higher byte joins the
    // next one, as 0x82 0xA0 gives U+82A0. A last byte without a partner is taken alone.
    if (data[i] < 0x80 || i + 1 == size) {
      text += char16_t(data[i]);
    } else {
      text += char16_t(data[i] << 8 | data[i + 1]);
      ++i;
    }
  }
  std::vector<CompileError> errors;
  CompileOptions options;
  options.errors = &errors;
  options.globalScope = Compiler_NewGlobalScope();
  options.functions = FunctionTable_New();
  options.codeCapacity = options.messageCapacity = options.stringCapacity = 1 << 16;
  Program* program = Compiler_CompileText(u"fuzz.vx", text, &options);
  if (!program) {
    // A refused source must have reported at least one error.
    Check(!errors.empty());
    Scope_Free(options.globalScope);
    FunctionTable_Free(options.functions);
    return 0;
  }
  Verify(program, options.globalScope, options.functions);
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  p->program = program;
  // From here the scope and function table hang from the processor's memory, so this path, unlike
  // the refusal above, doesn't free them itself.
  p->memory = ProcessorMemory_New(options.globalScope);
  p->memory->functions = options.functions;
  ScenarioProcessor_BindRegisters(p);
  // Fuzzed source may loop forever; the step limits end such runs.
  p->runStepLimit = 2000;
  p->callStepLimit = 2000;
  // Up to three labels run in turn on the same processor, without a reset in between.
  for (int i = 0; i < 3 && i < int(program->labels.size()); ++i) {
    ScenarioProcessor_JumpIndex(p, i);
    ScenarioProcessor_Run(p);
  }
  ScenarioProcessor_Free(p);
  return 0;
}
