// Builds small programs in memory for the script tests.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "script/natives.h"
#include "script/processor.h"
#include "script/program.h"
#include "script/scope.h"
#include "script/script_memory.h"
#include "script/type_chain.h"
#include "script/vm.h"

// Byte code written through the emitter.
struct Code {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 16);
  VMEmitter e;
  Code() { VM_BeginEmit(&e, bytes.data(), uint32_t(bytes.size())); }
  Code& op(uint8_t o) { VM_EmitOp(&e, o); return *this; }
  Code& u8(uint32_t v) { VM_EmitU8(&e, v); return *this; }
  Code& u16(uint32_t v) { VM_EmitU16(&e, v); return *this; }
  Code& u32(uint32_t v) { VM_EmitU32(&e, v); return *this; }
  Code& push(int32_t v) { VM_EmitOp(&e, OP_PUSH); VM_EmitU32(&e, uint32_t(v)); return *this; }
  Code& native(int32_t index, int argc) { VM_EmitCallNative(&e, index); VM_EmitU8(&e, uint32_t(argc)); return *this; }
  uint32_t pos() const { return e.position; }
  std::vector<uint8_t> done() { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + e.position); }
};

// A processor over the given code, with label "main" at 0 (plus any others), globals and
// functions named in order (natives unlinked until the test links them). Installed, it runs
// the decoded form of its code; otherwise its bytes.
inline ScenarioProcessor* MakeProcessor(const std::vector<uint8_t>& code,
                                        const std::vector<std::u16string>& functions = {},
                                        Scope* globals = nullptr,
                                        const std::vector<std::pair<std::u16string, int32_t>>& labels = {{u"main", 0}},
                                        const std::u16string& strings = u"", bool installed = false) {
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  Program* program = Program_New(0, 0, 0);
  program->code = code;
  program->codeSize = int32_t(code.size());
  for (auto& [name, offset] : labels) Program_AddLabel(program, name, offset);
  program->stringPool.resize(strings.size() * 2);
  if (!strings.empty()) memcpy(program->stringPool.data(), strings.data(), strings.size() * 2);
  program->stringPoolSize = int32_t(program->stringPool.size());
  FunctionTable* table = FunctionTable_New();
  for (auto& name : functions) FunctionTable_Add(table, name);
  if (installed) {
    ScenarioProcessor_Install(p, program, globals ? globals : Scope_New(nullptr), table);
    return p;
  }
  p->program = program;
  p->memory = ProcessorMemory_New(globals ? globals : Scope_New(nullptr));
  p->memory->functions = table;
  ScenarioProcessor_BindRegisters(p);
  return p;
}
inline ScenarioProcessor* MakeInstalled(const std::vector<uint8_t>& code,
                                        const std::vector<std::u16string>& functions = {}) {
  return MakeProcessor(code, functions, nullptr, {{u"main", 0}}, u"", true);
}

// For tests that run many short programs and compare whole variable areas: a new processor's
// area is a fresh 256 KB mapping under the sanitizers' allocator, and touching all of it costs a
// page fault a page, most of such a test's time. The pool lends each new processor a zeroed area
// kept from round to round (its own area, never touched, goes) and takes it back when the
// processor is freed.
class AreaPool {
public:
  void lend(ScenarioProcessor* p) {
    if (areas_.empty()) return;
    p->memory->area.swap(areas_.back());
    areas_.pop_back();
    ScenarioProcessor_BindRegisters(p);
  }
  void free(ScenarioProcessor* p) {
    if (areas_.size() < 4) {
      memset(p->memory->area.get(), 0, PROCESSOR_MEMORY_SIZE);
      areas_.push_back(std::move(p->memory->area));
    }
    ScenarioProcessor_Free(p);
  }

private:
  std::vector<std::unique_ptr<uint8_t[], ProcessorAreaFree>> areas_;
};

inline int32_t Cell(ScenarioProcessor* p, int32_t offset) {
  int32_t v;
  memcpy(&v, p->memory->area.get() + offset, 4);
  return v;
}
inline int32_t Top(ScenarioProcessor* p) { return Cell(p, p->registers.sp); }

// Global int variables (and arrays) for flag tests.
inline Symbol* DefineInt(Scope* scope, const std::u16string& name, int storage, int count = 1) {
  TypeChain* type = TypeChain_Basic(TYPE_INT);
  if (count > 1) type = TypeChain_New(TYPE_ARRAY, count, type);
  return Scope_Define(scope, name, type, storage, 0, 0);
}
