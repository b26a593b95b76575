// A stand-in script context for fuzz targets that read saved context state: a short program
// (a "main" label) and two globals, an integer and an array of four.
#pragma once
#include <cstdint>

#include "script/processor.h"
#include "script/program.h"
#include "script/scope.h"
#include "script/script_memory.h"
#include "script/type_chain.h"

inline void FuzzProgram_furnish(ScenarioProcessor* p) {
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
}
