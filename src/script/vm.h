// The script stack machine: 32-bit cells, one opcode byte followed by little-endian operands.
//
// A processor keeps its registers in a RegisterBlock; a run loads them into the machine's live
// registers (one set for the process, main thread only) and stores them back at its end, so a
// native called from byte code sees the live registers of the program that called it.
//
// Every memory access of the byte code is checked against its segment: LOAD/STORE against the
// data area, frame accesses, pushes and pops against the 4096-byte stack at the start of that
// area, CALL and native indices against the function table, string offsets against the pool,
// jump targets and operand fetches against the code. A violation halts that processor (the
// running bit is cleared and VM_FAULTED set) with a debug line; other processors run on.
// DIV and MOD by zero give 0, INT_MIN / -1 gives INT_MIN; arithmetic wraps.
//
// A program installed in a processor runs on the decoded form its install made
// (script/vm_code.h), which checks the code once and fuses common sequences; any other code
// runs as bytes. Both give the same registers, memory, step counts and faults.
#pragma once
#include <cstdint>

struct FunctionTable;
struct ScenarioProcessor;
struct VMCode;

constexpr int32_t VM_STACK_SIZE = 4096;
constexpr uint32_t VM_RUNNING = 1, VM_SUSPENDED = 2, VM_FAULTED = 4;
// Steps a subroutine run by VM_Call may take before it is stopped.
constexpr uint64_t VM_CALL_STEP_LIMIT = 100000000;

enum Opcode : uint8_t {
  OP_JUMP = 0, OP_TJUMP, OP_FJUMP, OP_CALL_C, OP_CALL_CB, OP_STOP, OP_LOAD, OP_STORE,
  OP_LOADCONST, OP_LOADSTRING1, OP_LOADSTRING2, OP_LOADSTRING3, OP_LOADSTRING4, OP_PUSH, OP_POP,
  OP_PUSHZ, OP_PUSHW, OP_PUSHB, OP_PUSHC, OP_INVSIGN, OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD,
  OP_AND, OP_OR, OP_XOR, OP_NOT, OP_BOOL, OP_LAND, OP_LOR, OP_LNOT, OP_LT, OP_LE, OP_GT, OP_GE,
  OP_EQ, OP_NE, OP_LSHIFT, OP_RSHIFT, OP_INC, OP_DEC, OP_ADDRESS, OP_DUMP, OP_CALL, OP_LOAD_FP,
  OP_STORE_FP, OP_ADDRESS_FP, OP_ENTER_FUNC, OP_LEAVE_FUNC, OP_LEAVE_FUNC_STD,
};

struct RegisterBlock {
  int32_t sp = 0;                     // byte offset of the top cell from the stack base
  int32_t ip = 0;                     // byte offset from the code base
  int32_t fp = 0;                     // frame pointer, from the stack base
  uint32_t flags = 0;                 // VM_RUNNING, VM_SUSPENDED, VM_FAULTED
  const uint8_t* code = nullptr;
  uint32_t codeSize = 0;
  uint8_t* data = nullptr;            // variable area; the stack base is the same address
  uint32_t dataSize = 0;
  const uint8_t* strings = nullptr;   // string pool
  uint32_t stringSize = 0;
  FunctionTable* functions = nullptr;
  ScenarioProcessor* processor = nullptr;  // handed to natives
  uint32_t slot = 0;                       // context slot of the script addresses
  VMCode* decoded = nullptr;               // the decoded code (script/vm_code.h); null: run the bytes
};

// One instruction on the live registers; 0 when stopped, suspended or halted.
int VM_Step();
// Runs until the program stops, awaits or halts (or maxSteps instructions were executed).
// Returns the number of instructions executed.
uint64_t VM_Run(RegisterBlock* block, uint64_t maxSteps = UINT64_MAX);
// Runs code as a subroutine until it returns from the frame this call made, and returns its
// result cell. Code that stops, awaits, halts or runs past the step limit is stopped there
// with a debug line and gives 0. Afterwards the live registers are those before the call; the
// block is not written. Called for the block whose run is in progress (from a native), it
// starts below the live stack top.
int32_t VM_Call(RegisterBlock* block, int32_t target, uint64_t maxSteps = VM_CALL_STEP_LIMIT);
// Prepares a call frame (as CALL then ENTER_FUNC 0) for the next run. False when the stack
// has no room.
bool VM_PushCall(RegisterBlock* block, int32_t target);
void VM_JumpTo(RegisterBlock* block, int32_t target);
void VM_StoreRegisters(RegisterBlock* block);
// Replaces the live registers by the block when no run is in progress or the block is the one
// running (a native jumping its own processor).
void VM_Reload(RegisterBlock* block);
bool VM_IsLive(const RegisterBlock* block);
RegisterBlock* VM_Live();            // the live registers (natives read IP, SP, FP)
void VM_SetRunning();
void VM_ClearSuspend();
void VM_Suspend();
void VM_Stop();
void VM_Dump();
// Index of the native being called (for logging natives), -1 outside a native call.
int32_t VM_CurrentNative();
uint32_t VM_FetchU8();
uint32_t VM_FetchU16();
uint32_t VM_FetchU32();

// Code emission for the compiler: a cursor over a code buffer. Writes past the capacity are
// dropped and set `overflow`.
struct VMEmitter {
  uint8_t* base = nullptr;
  uint32_t capacity = 0;
  uint32_t position = 0;
  int previousOp = -1;
  bool overflow = false;
};
void VM_BeginEmit(VMEmitter* e, uint8_t* base, uint32_t capacity, uint32_t position = 0);
uint32_t VM_EndEmit(VMEmitter* e);
void VM_EmitOp(VMEmitter* e, uint8_t op);  // a BOOL right after a BOOL op is dropped
void VM_EmitU8(VMEmitter* e, uint32_t v);
void VM_EmitU16(VMEmitter* e, uint32_t v);
uint32_t VM_EmitU32(VMEmitter* e, uint32_t v);  // returns the operand's position, for patching
void VM_PatchU32(VMEmitter* e, uint32_t position, uint32_t v);
void VM_EmitPushConst(VMEmitter* e, int32_t v);
void VM_EmitCallNative(VMEmitter* e, int32_t index);  // the caller appends the count byte
// LOADSTRING1/2/4 by the size of a string-pool offset (interning is the compiler's).
void VM_EmitLoadString(VMEmitter* e, int32_t poolOffset);
