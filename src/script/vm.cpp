// The machine's live registers, its entry points and the byte interpreter; the loop over the
// decoded form of installed programs is in vm_fast.cpp. Both loops work on local copies of the
// registers and sync them with the live registers around every native call, so natives see
// (and may replace) the live state.
#include "script/vm.h"

#include <climits>
#include <cstring>

#include "platform/debug_log.h"
#include "script/natives.h"
#include "script/script_address.h"
#include "script/vm_code.h"
#include "script/vm_loop.h"

VMLiveState VMLoop_live;

namespace {
VMLiveState& live() { return VMLoop_live; }

constexpr int kMaxRunDepth = 32;  // nested runs through natives, so the host stack holds

inline int32_t Rd(const uint8_t* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}
// A little-endian operand (one load on a little-endian host).
inline uint32_t Rd32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Wr(uint8_t* p, int32_t v) { memcpy(p, &v, 4); }
inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Restores the live registers when a non-local exit leaves a native.
struct LiveGuard {
  RegisterBlock saved;
  RegisterBlock* savedBlock;
  int depth;
  bool done = false;
  LiveGuard() : saved(live().registers), savedBlock(live().block), depth(live().runDepth) {}
  ~LiveGuard() {
    if (!done) {
      live().registers = saved;
      live().block = savedBlock;
      live().runDepth = depth;
      live().currentNative = -1;
    }
  }
};

}  // namespace

int32_t VMLoop_divMod(bool div, int32_t a, int32_t b, int32_t ip) {
  if (b == 0) {
    DebugLog(u"! VM: %s by zero at IP %08X\n", div ? u"DIV" : u"MOD", ip);
    return 0;
  }
  if (a == INT32_MIN && b == -1) return div ? INT32_MIN : 0;
  return div ? a / b : a % b;
}

// The byte interpreter, the reference of every result. Threaded: every handler ends by
// fetching and jumping to the next one (computed goto), with the registers in locals. Each instruction is checked as before: the
// opcode byte and its operands against the code, stack moves against the stack, memory
// accesses against their segment. A constant push followed by a frame or data access, a
// store, or a two-operand operation, and a comparison followed by a conditional jump, run as
// one handler when every check of both instructions passes up front; the result (registers,
// memory, step count) is exactly what the two instructions give one after the other, and when
// a check fails the instructions run one at a time, so faults are reported as before.
int VMLoop_runBytes(uint64_t maxSteps, VMCallExit* call, uint64_t* stepsOut) {
  RegisterBlock& L = live().registers;
  int32_t sp = L.sp, ip = L.ip, fp = L.fp;
  uint32_t flags = L.flags;
  const uint8_t* code = L.code;
  uint32_t codeSize = L.codeSize;
  uint8_t* data = L.data;
  uint32_t dataSize = L.dataSize;
  uint32_t stringSize = L.stringSize;
  FunctionTable* functions = L.functions;
  uint32_t slot = L.slot;
  const char16_t* fault = nullptr;
  int32_t faultIp = ip;
  int result = 1;
  uint64_t remaining = maxSteps;  // instructions this call may still execute

  // Handler of each opcode byte; bytes without an instruction are skipped.
#define NOP4 &&op_nop, &&op_nop, &&op_nop, &&op_nop
#define NOP16 NOP4, NOP4, NOP4, NOP4
#define NOP64 NOP16, NOP16, NOP16, NOP16
  static const void* const kOps[256] = {
      &&op_jump, &&op_tjump, &&op_fjump, &&op_call_c, &&op_call_cb, &&op_stop, &&op_load, &&op_store,
      &&op_push, &&op_ls1, &&op_ls2, &&op_nop, &&op_ls4, &&op_push, &&op_pop, &&op_pushz,
      &&op_nop, &&op_pushb, &&op_pushc, &&op_invsign, &&op_add, &&op_sub, &&op_mul, &&op_div,
      &&op_mod, &&op_and, &&op_or, &&op_xor, &&op_not, &&op_bool, &&op_land, &&op_lor,
      &&op_lnot, &&op_lt, &&op_le, &&op_gt, &&op_ge, &&op_eq, &&op_ne, &&op_lshift,
      &&op_rshift, &&op_inc, &&op_dec, &&op_address, &&op_dump, &&op_call, &&op_load_fp, &&op_store_fp,
      &&op_address_fp, &&op_enter, &&op_leave, &&op_leave_std,
      NOP4, NOP64, NOP64, NOP64, NOP4, NOP4};
  static_assert(sizeof(kOps) / sizeof(kOps[0]) == 256);
#undef NOP4
#undef NOP16
#undef NOP64
#define PLAIN4 &&const_plain, &&const_plain, &&const_plain, &&const_plain
#define PLAIN16 PLAIN4, PLAIN4, PLAIN4, PLAIN4
#define PLAIN64 PLAIN16, PLAIN16, PLAIN16, PLAIN16
  // After a constant: the handler running the constant and the next instruction together.
  static const void* const kAfterConst[256] = {
      &&const_plain, &&const_plain, &&const_plain, &&const_plain, &&const_plain, &&const_plain,
      &&const_load, &&const_store, PLAIN4, PLAIN4, PLAIN4, &&const_add, &&const_sub, &&const_mul,
      &&const_plain, &&const_plain, &&const_and, &&const_or, &&const_xor, &&const_plain, &&const_plain,
      &&const_plain, &&const_plain, &&const_plain, &&const_lt, &&const_le, &&const_gt, &&const_ge,
      &&const_eq, &&const_ne, &&const_lshift, &&const_rshift, PLAIN4, &&const_plain,
      &&const_load_fp, &&const_store_fp, PLAIN64, PLAIN64, PLAIN64, PLAIN16};
  static_assert(sizeof(kAfterConst) / sizeof(kAfterConst[0]) == 256);
#undef PLAIN4
#undef PLAIN16
#undef PLAIN64

#define FAULT(text) do { fault = text; goto halt; } while (0)
#define NEED_CODE(n) if (uint32_t(ip) + (n) > codeSize) FAULT(u"operand outside the code")
#define FETCH8() (code[ip++])
#define FETCH16() (ip += 2, uint32_t(code[ip - 2]) | uint32_t(code[ip - 1]) << 8)
#define FETCH32() (ip += 4, Rd32(code + ip - 4))
#define NEED(cells) if (sp > VM_STACK_SIZE - 4 * (cells)) FAULT(u"stack underflow")
#define ROOM(cells) if (sp < 4 * (cells)) FAULT(u"stack overflow")
#define PUSH(v) do { ROOM(1); sp -= 4; Wr(data + sp, (v)); } while (0)
#define TOP() Rd(data + sp)
#define SET_TOP(v) Wr(data + sp, (v))
#define JUMP_TO(t) do { uint32_t t_ = (t); if (t_ >= codeSize) FAULT(u"jump outside the code"); \
                        ip = int32_t(t_); } while (0)
  // Fetches the next instruction: the step budget, then the IP against the code.
#define NEXT() do { if (remaining == 0) goto done; faultIp = ip; \
                    if (uint32_t(ip) >= codeSize) FAULT(u"IP outside the code"); \
                    --remaining; goto *kOps[code[ip++]]; } while (0)
  // The next instruction is `op` and the budget allows it: it is consumed by the caller.
#define NEXT_IS(op) (remaining != 0 && uint32_t(ip) < codeSize && code[ip] == (op))
#define BINARY(expr) do { NEED(2); int32_t b = Rd(data + sp); sp += 4; int32_t a = Rd(data + sp); \
                          (void)a; (void)b; Wr(data + sp, (expr)); } while (0); NEXT()
#define COMPARE(expr) do { NEED(2); int32_t b = Rd(data + sp); sp += 4; int32_t a = Rd(data + sp); \
                           r = (expr); } while (0); goto compare_done

  int32_t v = 0, r = 0;
  uint32_t index = 0, argc = 0, k = 0;
  if (fault) goto halt;
  if (!VMLoop_stackUsable(data, dataSize, sp, fp) && (flags & VM_RUNNING)) FAULT(u"registers outside the stack");
resume:
  if (remaining == 0) goto done;
  if (!(flags & VM_RUNNING) || (flags & VM_SUSPENDED)) {
    result = 0;
    goto done;
  }
  NEXT();

op_nop:  // LOADSTRING3, PUSHW and the bytes without an instruction
  NEXT();
op_jump: { NEED_CODE(4); uint32_t t = FETCH32(); JUMP_TO(t); NEXT(); }
op_tjump: {
  NEED_CODE(4); uint32_t t = FETCH32(); NEED(1);
  int32_t c = TOP(); sp += 4;
  if (c != 0) JUMP_TO(t);
  NEXT();
}
op_fjump: {
  NEED_CODE(4); uint32_t t = FETCH32(); NEED(1);
  int32_t c = TOP(); sp += 4;
  if (c == 0) JUMP_TO(t);
  NEXT();
}
op_call_c: NEED_CODE(5); index = FETCH32(); argc = FETCH8(); goto native;
op_call_cb: NEED_CODE(2); index = FETCH8(); argc = FETCH8(); goto native;
native: {
  VMNativeOutcome outcome = VMLoop_callNative(L, functions, data, sp, ip, fp, flags, index, argc);
  if (outcome.fault && !outcome.after) FAULT(outcome.fault);
  sp = L.sp; ip = L.ip; fp = L.fp; flags = L.flags;
  code = L.code; codeSize = L.codeSize; data = L.data; dataSize = L.dataSize;
  stringSize = L.stringSize; functions = L.functions; slot = L.slot;
  if (outcome.fault) FAULT(outcome.fault);
  goto resume;  // the native may have stopped or suspended the machine
}
op_stop:
  flags &= ~VM_RUNNING;
  result = 0;
  goto done;
op_load: {
  NEED(1);
  uint32_t a = uint32_t(TOP());
  if (a > dataSize - 4) FAULT(u"LOAD outside the data area");
  SET_TOP(Rd(data + a));
  NEXT();
}
op_store: {
  NEED(2);
  uint32_t a = uint32_t(TOP());
  sp += 4;
  if (a > dataSize - 4) FAULT(u"STORE outside the data area");
  Wr(data + a, TOP());
  goto maybe_pop;
}
op_push: NEED_CODE(4); v = int32_t(FETCH32()); goto push_const;
op_pushb: NEED_CODE(1); v = FETCH8(); goto push_const;
op_pushz: v = 0; goto push_const;
push_const:
  // A constant is mostly an offset or an operand for the next instruction.
  if (remaining != 0 && uint32_t(ip) < codeSize && sp >= 4) goto *kAfterConst[code[ip]];
const_plain:
  PUSH(v);
  NEXT();
  {
      const_load_fp: {
        int64_t at = int64_t(fp) + v;
        if (at < 0 || at > VM_STACK_SIZE - 4) goto const_plain;
        ++ip; --remaining;
        sp -= 4;
        Wr(data + sp, v);  // the load may read the pushed cell itself
        Wr(data + sp, Rd(data + at));
        NEXT();
      }
      const_load: {
        if (uint32_t(v) > dataSize - 4) goto const_plain;
        ++ip; --remaining;
        sp -= 4;
        Wr(data + sp, v);
        Wr(data + sp, Rd(data + uint32_t(v)));
        NEXT();
      }
      const_store_fp: {
        int64_t at = int64_t(fp) + v;
        if (sp > VM_STACK_SIZE - 4 || at < 0 || at > VM_STACK_SIZE - 4) goto const_plain;
        ++ip; --remaining;
        Wr(data + sp - 4, v);  // the popped cell, as the push left it
        Wr(data + at, TOP());
        goto maybe_pop;
      }
      const_store: {
        if (sp > VM_STACK_SIZE - 4 || uint32_t(v) > dataSize - 4) goto const_plain;
        ++ip; --remaining;
        Wr(data + sp - 4, v);
        Wr(data + uint32_t(v), TOP());
        goto maybe_pop;
      }
#define CONST_BINARY(OPC, LABEL, expr) \
      LABEL: { \
        if (sp > VM_STACK_SIZE - 4) goto const_plain; \
        ++ip; --remaining; \
        Wr(data + sp - 4, v); \
        int32_t a = TOP(), b = v; \
        (void)a; (void)b; \
        r = (expr); \
        if (OPC >= OP_LT && OPC <= OP_NE) goto compare_done; \
        SET_TOP(r); \
        NEXT(); \
      }
      CONST_BINARY(OP_ADD, const_add, Wrap(int64_t(a) + b))
      CONST_BINARY(OP_SUB, const_sub, Wrap(int64_t(a) - b))
      CONST_BINARY(OP_MUL, const_mul, Wrap(int64_t(a) * b))
      CONST_BINARY(OP_AND, const_and, a & b)
      CONST_BINARY(OP_OR, const_or, a | b)
      CONST_BINARY(OP_XOR, const_xor, a ^ b)
      CONST_BINARY(OP_LT, const_lt, a < b)
      CONST_BINARY(OP_LE, const_le, a <= b)
      CONST_BINARY(OP_GT, const_gt, a > b)
      CONST_BINARY(OP_GE, const_ge, a >= b)
      CONST_BINARY(OP_EQ, const_eq, a == b)
      CONST_BINARY(OP_NE, const_ne, a != b)
      CONST_BINARY(OP_LSHIFT, const_lshift, int32_t(uint32_t(a) << (b & 31)))
      CONST_BINARY(OP_RSHIFT, const_rshift, a >> (b & 31))
#undef CONST_BINARY
  }
maybe_pop:
  // A store is mostly followed by the POP of an expression statement.
  if (NEXT_IS(OP_POP) && sp <= VM_STACK_SIZE - 4) {
    ++ip; --remaining;
    sp += 4;
  }
  NEXT();
compare_done:
  // The comparison's result (r, for the cell at SP) mostly feeds a conditional jump.
  if (remaining != 0 && uint32_t(ip) + 5 <= codeSize && (code[ip] == OP_FJUMP || code[ip] == OP_TJUMP)) {
    uint32_t t = Rd32(code + ip + 1);
    bool taken = (code[ip] == OP_TJUMP) == (r != 0);
    if (!taken || t < codeSize) {
      --remaining;
      SET_TOP(r);  // the cell the jump pops
      sp += 4;
      ip = taken ? int32_t(t) : ip + 5;
      NEXT();
    }
  }
  SET_TOP(r);
  NEXT();
op_ls1: NEED_CODE(1); index = FETCH8(); goto load_string;
op_ls2: NEED_CODE(2); index = FETCH16(); goto load_string;
op_ls4: NEED_CODE(4); index = FETCH32(); goto load_string;
load_string:
  if (index >= stringSize) FAULT(u"string offset outside the pool");
  PUSH(int32_t(ScriptAddr_Make(SEG_STRINGS, slot, index)));
  NEXT();
op_pop: NEED(1); sp += 4; NEXT();
op_pushc: { NEED(1); int32_t c = TOP(); PUSH(c); NEXT(); }
op_invsign: NEED(1); SET_TOP(Wrap(-int64_t(TOP()))); NEXT();
op_add: BINARY(Wrap(int64_t(a) + b));
op_sub: BINARY(Wrap(int64_t(a) - b));
op_mul: BINARY(Wrap(int64_t(a) * b));
op_div:
op_mod: {
  NEED(2);
  int32_t b = TOP(); sp += 4;
  SET_TOP(VMLoop_divMod(code[ip - 1] == OP_DIV, TOP(), b, faultIp));
  NEXT();
}
op_and: BINARY(a & b);
op_or: BINARY(a | b);
op_xor: BINARY(a ^ b);
op_not: NEED(1); SET_TOP(~TOP()); NEXT();
op_bool: NEED(1); SET_TOP(TOP() != 0); NEXT();
op_land: BINARY(a != 0 && b != 0);
op_lor: BINARY(a != 0 || b != 0);
op_lnot: NEED(1); SET_TOP(TOP() == 0); NEXT();
op_lt: COMPARE(a < b);
op_le: COMPARE(a <= b);
op_gt: COMPARE(a > b);
op_ge: COMPARE(a >= b);
op_eq: COMPARE(a == b);
op_ne: COMPARE(a != b);
op_lshift: BINARY(int32_t(uint32_t(a) << (b & 31)));
op_rshift: BINARY(a >> (b & 31));
op_inc: NEED(1); SET_TOP(Wrap(int64_t(TOP()) + 1)); NEXT();
op_dec: NEED(1); SET_TOP(Wrap(int64_t(TOP()) - 1)); NEXT();
op_address:
  NEED(1);
  SET_TOP(int32_t(ScriptAddr_Make(SEG_DATA, slot, 0) + uint32_t(TOP())));
  NEXT();
op_dump:
  L.sp = sp; L.ip = ip; L.fp = fp; L.flags = flags;
  VM_Dump();
  NEXT();
op_call: {
  NEED_CODE(4);
  index = FETCH32();
  const FunctionEntry* entry = FunctionTable_Get(functions, int32_t(index));
  if (!entry) FAULT(u"CALL index outside the table");
  if (entry->address >= codeSize) FAULT(u"CALL of a function without code");
  PUSH(ip);
  ip = int32_t(entry->address);
  NEXT();
}
op_load_fp: {
  NEED(1);
  int64_t at = int64_t(fp) + TOP();
  if (at < 0 || at > VM_STACK_SIZE - 4) FAULT(u"frame access outside the stack");
  SET_TOP(Rd(data + at));
  NEXT();
}
op_store_fp: {
  NEED(2);
  int64_t at = int64_t(fp) + TOP();
  if (at < 0 || at > VM_STACK_SIZE - 4) FAULT(u"frame access outside the stack");
  sp += 4;
  Wr(data + at, TOP());
  goto maybe_pop;
}
op_address_fp:
  NEED(1);
  SET_TOP(int32_t(ScriptAddr_Make(SEG_DATA, slot, 0) + uint32_t(fp) + uint32_t(TOP())));
  NEXT();
op_enter: {
  NEED_CODE(4);
  uint32_t n = FETCH32();
  PUSH(fp);
  fp = sp;
  if (n > uint32_t(sp)) FAULT(u"stack overflow");
  sp -= int32_t(n);
  NEXT();
}
op_leave_std: NEED_CODE(1); k = FETCH8(); goto leave;
op_leave: k = 0; goto leave;
leave: {
  bool std = code[faultIp] == OP_LEAVE_FUNC_STD;
  VMPoppedFrame frame = VMLoop_popFrame(data, sp, fp, call);
  sp = frame.sp;
  fp = frame.fp;
  if (frame.fault) FAULT(frame.fault);
  if (frame.leavesCall) {
    // The frame VM_Call made: its "caller" has no argument-count byte to read.
    ip = frame.ip;
    call->returned = true;
    call->value = frame.value;
    result = 0;
    goto done;
  }
  if (uint32_t(frame.ip) >= codeSize) FAULT(u"return outside the code");
  ip = frame.ip;
  if (!std) k = FETCH8();
  if (int64_t(sp) + k > VM_STACK_SIZE) FAULT(u"stack underflow");
  sp += int32_t(k);
  PUSH(frame.value);
  NEXT();
}

halt:
  DebugLog(u"! VM halted: %s (IP %08X SP %08X FP %08X)\n", fault, faultIp, sp, fp);
  flags = (flags & ~VM_RUNNING) | VM_FAULTED;
  result = 0;

done:
  L.sp = sp; L.ip = ip; L.fp = fp; L.flags = flags;
  if (stepsOut) *stepsOut = maxSteps - remaining;
  return result;
#undef FAULT
#undef NEED_CODE
#undef FETCH8
#undef FETCH16
#undef FETCH32
#undef NEED
#undef ROOM
#undef PUSH
#undef TOP
#undef SET_TOP
#undef JUMP_TO
#undef NEXT
#undef NEXT_IS
#undef BINARY
#undef COMPARE
}

namespace {
int Exec(uint64_t maxSteps, VMCallExit* call, uint64_t* stepsOut) {
  if (!live().registers.decoded) return VMLoop_runBytes(maxSteps, call, stepsOut);
  // The run's VM_Call frame, as the run sees it (a native's nested run sets its own, then this
  // one's again).
  intptr_t outer = live().callFrame;
  live().callFrame = call ? intptr_t(call->retSlot) - 4 : -1;
  int result = VMLoop_runDecoded(maxSteps, call, stepsOut);
  live().callFrame = outer;
  return result;
}

void LoadLive(RegisterBlock* block) {
  live().registers = *block;
  live().block = block;
  ++live().replaced;
}

void StoreBack(RegisterBlock* block) {
  block->sp = live().registers.sp;
  block->ip = live().registers.ip;
  block->fp = live().registers.fp;
  block->flags = live().registers.flags;
}
}  // namespace

int VM_Step() { return Exec(1, nullptr, nullptr); }

uint64_t VM_Run(RegisterBlock* block, uint64_t maxSteps) {
  if (!block) return 0;
  if (VM_IsLive(block)) {
    DebugLog(u"! VM_Run: this program is already running\n");
    return 0;
  }
  if (live().runDepth >= kMaxRunDepth) {
    DebugLog(u"! VM_Run: runs nested too deeply\n");
    return 0;
  }
  LiveGuard guard;
  uint32_t replaced = live().replaced;
  bool nested = live().runDepth > 0;
  LoadLive(block);
  ++live().runDepth;
  uint64_t steps = 0;
  Exec(maxSteps, nullptr, &steps);
  --live().runDepth;
  // A native may have replaced the live registers (a jump of its own processor reloads the
  // same block); the registers go back to the block that owns them.
  if (live().block) StoreBack(live().block);
  if (nested) {
    // A run started by a native of another run: that run continues with its own registers.
    live().registers = guard.saved;
    live().block = guard.savedBlock;
    live().replaced = replaced;
  }
  guard.done = true;
  return steps;
}

int32_t VM_Call(RegisterBlock* block, int32_t target, uint64_t maxSteps) {
  if (!block) return 0;
  if (live().runDepth >= kMaxRunDepth) {
    DebugLog(u"! VM_Call: subroutines nested too deeply\n");
    return 0;
  }
  LiveGuard guard;
  uint32_t replaced = live().replaced;
  bool nested = live().runDepth > 0 && live().block == block;
  if (!nested) LoadLive(block);
  int32_t sp0 = live().registers.sp;
  int32_t value = 0;
  if (!live().registers.data || live().registers.dataSize < uint32_t(VM_STACK_SIZE) || sp0 < 4 || sp0 > VM_STACK_SIZE) {
    DebugLog(u"! VM_Call: no stack room for a call\n");
  } else {
    sp0 -= 4;
    Wr(live().registers.data + sp0, live().registers.ip);
    live().registers.sp = sp0;
    live().registers.ip = target;
    live().registers.flags = (live().registers.flags | VM_RUNNING) & ~(VM_SUSPENDED | VM_FAULTED);
    VMCallExit exit;
    exit.retSlot = sp0;
    ++live().runDepth;
    uint64_t steps = 0;
    Exec(maxSteps, &exit, &steps);
    --live().runDepth;
    if (exit.returned) {
      value = exit.value;
    } else if (live().registers.flags & VM_SUSPENDED) {
      DebugLog(u"! VM_Call: the subroutine at %08X awaited; stopped\n", target);
    } else if (live().registers.flags & VM_RUNNING) {
      DebugLog(u"! VM_Call: the subroutine at %08X ran past %llu steps; stopped\n", target,
               (unsigned long long)maxSteps);
    } else {
      DebugLog(u"! VM_Call: the subroutine at %08X stopped before returning\n", target);
    }
  }
  live().registers = guard.saved;
  live().block = guard.savedBlock;
  live().runDepth = guard.depth;
  live().replaced = replaced;  // the live registers are back as they were
  guard.done = true;
  return value;
}

bool VM_PushCall(RegisterBlock* block, int32_t target) {
  if (!block) return false;
  bool isLive = VM_IsLive(block);
  RegisterBlock& r = isLive ? live().registers : *block;
  if (!r.data || r.dataSize < uint32_t(VM_STACK_SIZE) || r.sp < 8 || r.sp > VM_STACK_SIZE) {
    DebugLog(u"! VM_PushCall: no stack room\n");
    return false;
  }
  Wr(r.data + r.sp - 4, r.ip);
  Wr(r.data + r.sp - 8, r.fp);
  r.sp -= 8;
  r.fp = r.sp;
  r.ip = target;
  r.flags = (r.flags | VM_RUNNING) & ~(VM_SUSPENDED | VM_FAULTED);
  if (isLive) {
    StoreBack(block);
    ++live().replaced;
  } else if (live().runDepth == 0) {
    LoadLive(block);
  }
  return true;
}

void VM_JumpTo(RegisterBlock* block, int32_t target) {
  if (!block) return;
  bool isLive = VM_IsLive(block);
  RegisterBlock& r = isLive ? live().registers : *block;
  r.ip = target;
  r.flags = (r.flags | VM_RUNNING) & ~(VM_SUSPENDED | VM_FAULTED);
  if (isLive) {
    StoreBack(block);
    ++live().replaced;
  } else if (live().runDepth == 0) {
    LoadLive(block);
  }
}

void VM_StoreRegisters(RegisterBlock* block) {
  if (block) StoreBack(block);
}

void VM_Reload(RegisterBlock* block) {
  if (!block) return;
  if (live().runDepth == 0 || live().block == block) LoadLive(block);
}

bool VM_IsLive(const RegisterBlock* block) { return live().runDepth > 0 && block && live().block == block; }
RegisterBlock* VM_Live() { return &live().registers; }
void VM_SetRunning() { live().registers.flags |= VM_RUNNING; }
void VM_ClearSuspend() { live().registers.flags &= ~VM_SUSPENDED; }
void VM_Suspend() { live().registers.flags |= VM_SUSPENDED; }
void VM_Stop() { live().registers.flags &= ~VM_RUNNING; }
int32_t VM_CurrentNative() { return live().currentNative; }

void VM_Dump() {
  const RegisterBlock& L = live().registers;
  DebugLog(u"-----------------------------------------\n");
  DebugLog(u"IP = %08X SP = %08X FP = %08X\n", L.ip, L.sp, L.fp);
  DebugLog(u"STACK : \n");
  if (L.data && L.dataSize >= uint32_t(VM_STACK_SIZE))
    for (int32_t i = L.sp < 0 ? 0 : L.sp; i < VM_STACK_SIZE; ++i)
      DebugLog(u"\t%08X : %08X\n", i, L.data[i]);
  DebugLog(u"DATA : \n");
  for (int i = 0; i < 5 && L.data && L.dataSize >= 40; ++i)
    DebugLog(u"\t%08X : %08X    %08X : %08X\n", i * 4, Rd(L.data + i * 4), 20 + i * 4,
             Rd(L.data + 20 + i * 4));
}

static uint32_t Fetch(int bytes) {
  RegisterBlock& L = live().registers;
  if (L.ip < 0 || uint64_t(L.ip) + bytes > L.codeSize || !L.code) {
    DebugLog(u"! VM: operand outside the code at %08X\n", L.ip);
    L.flags = (L.flags & ~VM_RUNNING) | VM_FAULTED;
    return 0;
  }
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(L.code[L.ip + i]) << (8 * i);
  L.ip += bytes;
  return v;
}
uint32_t VM_FetchU8() { return Fetch(1); }
uint32_t VM_FetchU16() { return Fetch(2); }
uint32_t VM_FetchU32() { return Fetch(4); }

// Emission.
static void Put(VMEmitter* e, uint32_t v, int bytes) {
  if (uint64_t(e->position) + bytes > e->capacity || !e->base) {
    e->overflow = true;
    return;
  }
  for (int i = 0; i < bytes; ++i) e->base[e->position + i] = uint8_t(v >> (8 * i));
  e->position += bytes;
}

void VM_BeginEmit(VMEmitter* e, uint8_t* base, uint32_t capacity, uint32_t position) {
  e->base = base;
  e->capacity = capacity;
  e->position = position;
  e->previousOp = -1;
  e->overflow = false;
}

uint32_t VM_EndEmit(VMEmitter* e) {
  e->previousOp = -1;
  return e->position;
}

void VM_EmitOp(VMEmitter* e, uint8_t op) {
  if (op == OP_BOOL && e->previousOp == OP_BOOL) return;
  Put(e, op, 1);
  e->previousOp = op;
}

void VM_EmitU8(VMEmitter* e, uint32_t v) { Put(e, v, 1); }
void VM_EmitU16(VMEmitter* e, uint32_t v) { Put(e, v, 2); }
uint32_t VM_EmitU32(VMEmitter* e, uint32_t v) {
  uint32_t at = e->position;
  Put(e, v, 4);
  return at;
}

void VM_PatchU32(VMEmitter* e, uint32_t position, uint32_t v) {
  if (uint64_t(position) + 4 > e->capacity || !e->base) {
    e->overflow = true;
    return;
  }
  for (int i = 0; i < 4; ++i) e->base[position + i] = uint8_t(v >> (8 * i));
}

void VM_EmitPushConst(VMEmitter* e, int32_t v) {
  if (v == 0) {
    VM_EmitOp(e, OP_PUSHZ);
  } else if (v >= 1 && v <= 255) {
    VM_EmitOp(e, OP_PUSHB);
    VM_EmitU8(e, uint32_t(v));
  } else {
    VM_EmitOp(e, OP_PUSH);
    VM_EmitU32(e, uint32_t(v));
  }
}

void VM_EmitCallNative(VMEmitter* e, int32_t index) {
  if (index >= 256) {
    VM_EmitOp(e, OP_CALL_C);
    VM_EmitU32(e, uint32_t(index));
  } else {
    VM_EmitOp(e, OP_CALL_CB);
    VM_EmitU8(e, uint32_t(index));
  }
}

void VM_EmitLoadString(VMEmitter* e, int32_t poolOffset) {
  if (poolOffset <= 255) {
    VM_EmitOp(e, OP_LOADSTRING1);
    VM_EmitU8(e, uint32_t(poolOffset));
  } else if (poolOffset <= 65535) {
    VM_EmitOp(e, OP_LOADSTRING2);
    VM_EmitU16(e, uint32_t(poolOffset));
  } else {
    VM_EmitOp(e, OP_LOADSTRING4);
    VM_EmitU32(e, uint32_t(poolOffset));
  }
}
