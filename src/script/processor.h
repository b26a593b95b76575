// Scenario processors: one running script program each, with its program, variable memory,
// registers, status flags, resume marks and label read counts. Processors form the context
// stack of the system unit (main scenario, add-on program, children compiled on demand).
//
// Status: Run 1, Sync 2, Pause 4, System 0x10, Signal 0x100, Await 0x200, Seek 0x8000. A
// native that must wait calls ScenarioProcessor_Await; the run ends after that native; the
// host signals the event with ScenarioProcessor_Signal and the next Update runs on.
//
// VM state record (inside save files): u32 id, status, result, reserved; the non-static
// variables (flag format, mode 0); u32 IP, SP, FP, VM flags; the stack bytes from SP up to
// 4096; u32 mark count and per mark a name and u32 IP, SP, FP. The reader checks the whole
// record (0 <= SP <= FP <= 4096, IP inside the code, the same for every set mark) before it
// changes anything, and refuses a record that fails.
//
// Read-label file (read.dat, appendread.dat): u32 n, then n records {name, u32 read count}.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/natives.h"
#include "script/script_address.h"
#include "script/vm.h"

struct FunctionTable;
struct Program;
struct ProcessorMemory;
struct ScriptLabel;
struct Scope;
class ScriptIn;
class ScriptOut;

enum ProcessorStatus : uint32_t {
  PROC_RUN = 0x1, PROC_SYNC = 0x2, PROC_PAUSE = 0x4, PROC_SYSTEM = 0x10, PROC_SIGNAL = 0x100,
  PROC_AWAIT = 0x200, PROC_SEEK = 0x8000,
};

// Called by ScenarioProcessor_CallLabel with code 7 after the label ran (the system unit's
// main context registers one).
using ProcessorCallback = void (*)(struct ScenarioProcessor* processor, int code, void* argument);

struct ResumeMark {
  std::u16string name;
  int32_t ip = -1;  // -1: cleared
  int32_t sp = 0;
  int32_t fp = 0;
};

struct ScenarioProcessor {
  ScenarioProcessor* parent = nullptr;
  int32_t id = 0;                 // 0 main scenario, 3 add-on program; children as compiled
  Program* program = nullptr;
  ProcessorMemory* memory = nullptr;
  int32_t reserved = 0;
  int32_t labelStart = 0;         // code offset of the label last jumped to
  uint32_t status = 0;
  int32_t result = 0;             // read back by the native System_GetResult
  RegisterBlock registers;
  int32_t currentLabel = -1;
  int32_t labelPosition = 0;
  std::vector<ResumeMark> marks;  // in creation order
  int slot = -1;                  // context slot of its script addresses
  HostTextArena hostText;
  ProcessorCallback callback = nullptr;
  void* callbackArgument = nullptr;
  uint64_t runStepLimit = UINT64_MAX;          // instructions per ScenarioProcessor_Run
  uint64_t callStepLimit = VM_CALL_STEP_LIMIT;  // instructions per label subroutine
};

ScenarioProcessor* ScenarioProcessor_New(int32_t id, ProcessorCallback callback = nullptr,
                                         void* callbackArgument = nullptr);
void ScenarioProcessor_Free(ScenarioProcessor* processor);
void ScenarioProcessor_Unload(ScenarioProcessor* processor);
void ScenarioProcessor_BindRegisters(ScenarioProcessor* processor);
bool ScenarioProcessor_RegisterFunction(ScenarioProcessor* processor, const std::u16string& name,
                                        int32_t callType, NativeFn function);
// Installs a program with its global scope and function table (all three taken over): the old
// program, memory and functions are freed, new memory is made for the scope and the registers
// are bound. The loader and the compile below both end here.
void ScenarioProcessor_Install(ScenarioProcessor* processor, Program* program, Scope* globals,
                               FunctionTable* functions);
// Compiling script source: a new processor, or the processor's program, memory and functions
// replaced; null with the errors logged.
ScenarioProcessor* ScenarioProcessor_Compile(int32_t id, const std::u16string& path, ScenarioProcessor* parent);
Program* ScenarioProcessor_CompileSource(ScenarioProcessor* processor, const std::u16string& path);

// Loading images: from memory, from a file (stream class "FILE"), from the module resource
// "/EXEC/EXEC" (stream class "RES_I"). 1 on success.
int ScenarioProcessor_LoadImage(ScenarioProcessor* processor, const void* bytes, size_t size);
int ScenarioProcessor_LoadFile(ScenarioProcessor* processor, const std::u16string& path);
int ScenarioProcessor_LoadResource(ScenarioProcessor* processor);
bool ScenarioProcessor_WriteImage(const ScenarioProcessor* processor, ScriptOut& out);
// Copies message n into buffer (bufferBytes bytes), cut at a unit boundary and terminated.
// Returns the bytes copied without the terminator; an unknown n gives an empty text.
int ScenarioProcessor_GetMessage(ScenarioProcessor* processor, int32_t n, char16_t* buffer, size_t bufferBytes);

void ScenarioProcessor_JumpIndex(ScenarioProcessor* processor, int32_t labelIndex);
void ScenarioProcessor_Jump(ScenarioProcessor* processor, const std::u16string& name);
int ScenarioProcessor_Run(ScenarioProcessor* processor);
void ScenarioProcessor_Await(ScenarioProcessor* processor);
int ScenarioProcessor_Signal(ScenarioProcessor* processor);
void ScenarioProcessor_ClearSignal(ScenarioProcessor* processor);
int ScenarioProcessor_Update(ScenarioProcessor* processor);
int32_t ScenarioProcessor_CallIndex(ScenarioProcessor* processor, int32_t labelIndex);
int32_t ScenarioProcessor_CallLabel(ScenarioProcessor* processor, const std::u16string& name);
void ScenarioProcessor_SaveRegisters(ScenarioProcessor* processor);

int ScenarioProcessor_SetMark(ScenarioProcessor* processor, const std::u16string& name, int store);
int ScenarioProcessor_HasMark(ScenarioProcessor* processor, const std::u16string& name);
void ScenarioProcessor_ReturnToMark(ScenarioProcessor* processor, const std::u16string& name);

ScriptLabel* ScenarioProcessor_GetLabel(ScenarioProcessor* processor, const std::u16string& name);
ScriptLabel* ScenarioProcessor_LabelAt(ScenarioProcessor* processor, int32_t index);
int ScenarioProcessor_IsLabelRead(ScenarioProcessor* processor, const std::u16string& name);
int32_t ScenarioProcessor_MarkLabelRead(ScenarioProcessor* processor, const std::u16string& name);
int ScenarioProcessor_LoadReadLabelsFrom(ScenarioProcessor* processor, ScriptIn& in);
int ScenarioProcessor_SaveReadLabelTo(ScenarioProcessor* processor, ScriptOut& out);
int ScenarioProcessor_LoadReadLabels(ScenarioProcessor* processor, const std::u16string& path);
int ScenarioProcessor_SaveReadLabel(ScenarioProcessor* processor, const std::u16string& path);
int ScenarioProcessor_LoadGlobals(ScenarioProcessor* processor, ScriptIn& in);
int ScenarioProcessor_SaveGlobals(ScenarioProcessor* processor, ScriptOut& out);
int ScenarioProcessor_LoadGlobalsFile(ScenarioProcessor* processor, const std::u16string& path);
int ScenarioProcessor_SaveGlobalsFile(ScenarioProcessor* processor, const std::u16string& path);

int ScenarioProcessor_WriteState(ScenarioProcessor* processor, ScriptOut& out);
// 1 when restored; 0 (processor unchanged) for a damaged or inconsistent record.
int ScenarioProcessor_ReadState(ScenarioProcessor* processor, ScriptIn& in);
void ScenarioProcessor_Dump(ScenarioProcessor* processor);
