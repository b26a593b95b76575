// The dispatch loop works on local copies of the registers and syncs them with the live
// registers around every native call, so natives see (and may replace) the live state.
#include "script/vm.h"

#include <climits>
#include <cstring>

#include "platform/debug_log.h"
#include "script/natives.h"
#include "script/script_address.h"
#include "script/vm_code.h"

namespace {
// The machine's live registers: one set for the process (main thread only).
// The machine's live registers while a run is in progress (main thread).
struct LiveRegisters {
  RegisterBlock registers;
  RegisterBlock* block = nullptr;  // the block the live registers belong to
  int runDepth = 0;                // runs in progress (natives may nest VM_Call)
  uint32_t replaced = 0;           // counts replacements of the live registers
  int32_t currentNative = -1;
};

LiveRegisters& live() {
  static LiveRegisters l;
  return l;
}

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

struct CallExit {
  int32_t retSlot = -1;  // stack offset of the return address pushed by VM_Call
  bool returned = false;
  int32_t value = 0;
};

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

// The dispatch loop. Threaded: every handler ends by fetching and jumping to the next one
// (computed goto), with the registers in locals. Each instruction is checked as before: the
// opcode byte and its operands against the code, stack moves against the stack, memory
// accesses against their segment. A constant push followed by a frame or data access, a
// store, or a two-operand operation, and a comparison followed by a conditional jump, run as
// one handler when every check of both instructions passes up front; the result (registers,
// memory, step count) is exactly what the two instructions give one after the other, and when
// a check fails the instructions run one at a time, so faults are reported as before.
int ExecBytes(uint64_t maxSteps, CallExit* call, uint64_t* stepsOut) {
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
  if (!data || dataSize < uint32_t(VM_STACK_SIZE) || sp < 0 || sp > VM_STACK_SIZE || fp < 0 ||
      fp > VM_STACK_SIZE) {
    if (flags & VM_RUNNING) FAULT(u"registers outside the stack");
  }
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
  if (index >= uint32_t(FunctionTable_Count(functions))) FAULT(u"native index outside the table");
  if (argc) NEED(int32_t(argc));
  int32_t newSp = sp + 4 * int32_t(argc) - 4;
  if (newSp < 0) FAULT(u"stack overflow");
  int32_t cells[256];
  memcpy(cells, data + sp, 4 * argc);
  L.sp = newSp; L.ip = ip; L.fp = fp; L.flags = flags;
  uint32_t replacedBefore = live().replaced;
  live().currentNative = int32_t(index);
  int32_t got = FunctionTable_CallNative(functions, L.processor, int32_t(index), cells, int32_t(argc));
  live().currentNative = -1;
  bool replaced = live().replaced != replacedBefore;
  sp = L.sp; ip = L.ip; fp = L.fp; flags = L.flags;
  code = L.code; codeSize = L.codeSize; data = L.data; dataSize = L.dataSize;
  stringSize = L.stringSize; functions = L.functions; slot = L.slot;
  if (!data || dataSize < uint32_t(VM_STACK_SIZE) || sp < 0 || sp > VM_STACK_SIZE || fp < 0 ||
      fp > VM_STACK_SIZE)
    FAULT(u"registers outside the stack after a native");
  if (!replaced) Wr(data + newSp, got);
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
  bool div = code[ip - 1] == OP_DIV;
  int32_t b = TOP(); sp += 4;
  int32_t a = TOP(), q;
  if (b == 0) {
    DebugLog(u"! VM: %s by zero at IP %08X\n", div ? u"DIV" : u"MOD", faultIp);
    q = 0;
  } else if (a == INT32_MIN && b == -1) {
    q = div ? INT32_MIN : 0;
  } else {
    q = div ? a / b : a % b;
  }
  SET_TOP(q);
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
  NEED(1);
  int32_t value = TOP();
  sp = fp;
  NEED(2);
  int32_t savedFp = Rd(data + sp);
  int32_t savedIp = Rd(data + sp + 4);
  bool leavesCall = call && sp + 4 == call->retSlot;
  sp += 8;
  if (savedFp < 0 || savedFp > VM_STACK_SIZE) FAULT(u"frame pointer outside the stack");
  fp = savedFp;
  if (leavesCall) {
    // The frame VM_Call made: its "caller" has no argument-count byte to read.
    ip = savedIp;
    call->returned = true;
    call->value = value;
    result = 0;
    goto done;
  }
  if (uint32_t(savedIp) >= codeSize) FAULT(u"return outside the code");
  ip = savedIp;
  if (!std) k = FETCH8();
  if (int64_t(sp) + k > VM_STACK_SIZE) FAULT(u"stack underflow");
  sp += int32_t(k);
  PUSH(value);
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

// The operation of a fused entry by its index (VMCode_binaryIndex).
inline int32_t Binary(int32_t index, int32_t a, int32_t b) {
  switch (index) {
    case 0: return Wrap(int64_t(a) + b);
    case 1: return Wrap(int64_t(a) - b);
    case 2: return Wrap(int64_t(a) * b);
    case 3: return a & b;
    case 4: return a | b;
    case 5: return a ^ b;
    case 6: return a < b;
    case 7: return a <= b;
    case 8: return a > b;
    case 9: return a >= b;
    case 10: return a == b;
    case 11: return a != b;
    case 12: return int32_t(uint32_t(a) << (b & 31));
    default: return a >> (b & 31);
  }
}

// The dispatch loop over the decoded form (script/vm_code.h). Entries carry their operands,
// their length and the entries they continue at, so nothing is fetched or bounds-checked
// against the code while running: an entry is found by its byte offset only where an IP comes
// from outside the decoded code (a run's start, a call, a return, a native that moved the IP),
// and decoded then if it was not yet. Each plain handler does what the byte interpreter's
// handler of its opcode does, faults and their reports included; a fused handler runs its
// whole sequence after checking up front what the sequence needs, and otherwise hands over to
// the entries of its instructions, so that the result is always that of single steps.
int ExecDecoded(uint64_t maxSteps, CallExit* call, uint64_t* stepsOut) {
  RegisterBlock& L = live().registers;
  VMCode* dec = L.decoded;
  int32_t sp = L.sp, ip = L.ip, fp = L.fp;
  uint32_t flags = L.flags;
  uint32_t codeSize = L.codeSize;
  uint8_t* data = L.data;
  uint32_t dataSize = L.dataSize;
  uint32_t stringSize = L.stringSize;
  FunctionTable* functions = L.functions;
  uint32_t slot = L.slot;
  const char16_t* fault = nullptr;
  int32_t faultIp = ip;
  int result = 1;
  uint64_t remaining = maxSteps;
  VMInstr* base = dec->ops.data();
  const VMInstr* e = base;

#define BINARY_LABELS(prefix) &&prefix##_0, &&prefix##_1, &&prefix##_2, &&prefix##_3, &&prefix##_4, \
    &&prefix##_5, &&prefix##_6, &&prefix##_7, &&prefix##_8, &&prefix##_9, &&prefix##_10, \
    &&prefix##_11, &&prefix##_12, &&prefix##_13
#define COMPARE_LABELS(prefix) &&prefix##_6, &&prefix##_7, &&prefix##_8, &&prefix##_9, \
    &&prefix##_10, &&prefix##_11
  static const void* const kKinds[] = {
      &&d_jump, &&d_tjump, &&d_fjump, &&d_native, &&d_native, &&d_stop, &&d_load, &&d_store,
      &&d_push, &&d_ls, &&d_ls, &&d_nop, &&d_ls, &&d_push, &&d_pop, &&d_push,
      &&d_nop, &&d_push, &&d_pushc, &&d_invsign, &&d_add, &&d_sub, &&d_mul, &&d_divmod,
      &&d_divmod, &&d_band, &&d_bor, &&d_bxor, &&d_bnot, &&d_bool, &&d_land, &&d_lor,
      &&d_lnot, &&d_lt, &&d_le, &&d_gt, &&d_ge, &&d_eq, &&d_ne, &&d_lshift,
      &&d_rshift, &&d_inc, &&d_dec, &&d_address, &&d_dump, &&d_call, &&d_load_fp, &&d_store_fp,
      &&d_address_fp, &&d_enter, &&d_leave, &&d_leave,
      &&d_nop, &&d_truncated, &&d_fall_off, &&d_goto,
      &&f_k_loadfp, &&f_k_load, &&f_k_storefp, &&f_k_storefp_pop, &&f_k_store, &&f_k_store_pop,
      &&f_k_k_storefp, &&f_store_pop, &&f_storefp_pop, &&f_l_step, &&f_l_index_load, &&f_l_index_store,
      BINARY_LABELS(f_k_binary), BINARY_LABELS(f_l_binary), BINARY_LABELS(f_l_l_binary),
      BINARY_LABELS(f_l_l_binary2), BINARY_LABELS(f_l_l_store),
      COMPARE_LABELS(f_k_cmp_jump), COMPARE_LABELS(f_cmp_jump), COMPARE_LABELS(f_l_k_cmp_jump),
      BINARY_LABELS(f_binary_store), BINARY_LABELS(f_k_binary_store), BINARY_LABELS(f_l_l_l_binary2),
      // Proven: past the underflow check (opcodes without one keep their handler).
      &&d_jump, &&p_cjump, &&p_cjump, &&d_native, &&d_native, &&d_stop, &&p_load, &&p_store,
      &&d_push, &&d_ls, &&d_ls, &&d_nop, &&d_ls, &&d_push, &&p_pop, &&d_push,
      &&d_nop, &&d_push, &&p_pushc, &&p_invsign, &&p_add, &&p_sub, &&p_mul, &&p_divmod,
      &&p_divmod, &&p_band, &&p_bor, &&p_bxor, &&p_bnot, &&p_bool, &&p_land, &&p_lor,
      &&p_lnot, &&p_lt, &&p_le, &&p_gt, &&p_ge, &&p_eq, &&p_ne, &&p_lshift,
      &&p_rshift, &&p_inc, &&p_dec, &&p_address, &&d_dump, &&d_call, &&p_load_fp, &&p_store_fp,
      &&p_address_fp, &&d_enter, &&d_leave, &&d_leave};
#undef BINARY_LABELS
#undef COMPARE_LABELS
  static_assert(sizeof(kKinds) / sizeof(kKinds[0]) == VMK_COUNT);

  // An entry runs when the budget holds all its steps; else its first instruction alone.
#define DISPATCH() do { if (remaining < e->steps) goto short_budget; remaining -= e->steps; \
                        goto *kKinds[e->kind]; } while (0)
  // The next entry is found by adding, not by loading, wherever the code falls through.
#define NEXT_FALL() do { ++e; DISPATCH(); } while (0)
#define NEXT_FUSED(n) do { if (e->next >= 0) e = base + e->next; else e += (n); DISPATCH(); } while (0)
  // A fused entry whose checks fail runs its first instruction alone; one that fails after j
  // instructions goes on at the entry of instruction j (its instructions' own entries follow it).
#define BAIL0() do { remaining += e->steps - 1u; goto *kKinds[e->plain]; } while (0)
#define BAIL(j) do { remaining += e->steps - (j); e += (j); DISPATCH(); } while (0)
  // Faults of a plain handler: reported at the entry's IP, with the IP past its operands.
#define FAULT(text) do { fault = text; faultIp = int32_t(e->ip); ip = int32_t(e->end); goto halt; } while (0)
#define FAULT_HERE(text) do { fault = text; faultIp = int32_t(e->ip); goto halt; } while (0)
#define NEED(cells) if (sp > VM_STACK_SIZE - 4 * (cells)) FAULT(u"stack underflow")
#define ROOM(cells) if (sp < 4 * (cells)) FAULT(u"stack overflow")
#define PUSH(v) do { ROOM(1); sp -= 4; Wr(data + sp, (v)); } while (0)
#define TOP() Rd(data + sp)
#define SET_TOP(v) Wr(data + sp, (v))
#define CELL(offset) Rd(data + (offset))
#define SET_CELL(offset, v) Wr(data + (offset), (v))
  // A handler and its proven form (past the check).
#define BINARY(name, expr) d_##name: NEED(2); p_##name: { int32_t b = Rd(data + sp); sp += 4; \
    int32_t a = Rd(data + sp); (void)a; (void)b; Wr(data + sp, (expr)); } NEXT_FALL()
#define UNARY(name, expr) d_##name: NEED(1); p_##name: SET_TOP(expr); NEXT_FALL()
  // The frame cell at FP + c lies inside the stack.
#define IN_FRAME(c) (int64_t(fp) + (c) >= 0 && int64_t(fp) + (c) <= VM_STACK_SIZE - 4)

  int32_t index = 0, argc = 0;
  if (!data || dataSize < uint32_t(VM_STACK_SIZE) || sp < 0 || sp > VM_STACK_SIZE || fp < 0 ||
      fp > VM_STACK_SIZE) {
    if (flags & VM_RUNNING) {
      fault = u"registers outside the stack";
      goto halt;
    }
  }
  if (remaining == 0) goto done;
  if (!(flags & VM_RUNNING) || (flags & VM_SUSPENDED)) {
    result = 0;
    goto done;
  }
enter:
  // Continues at the IP: the step budget, then the IP against the code, as a fetch does.
  if (remaining == 0) goto done;
  if (uint32_t(ip) >= codeSize) {
    fault = u"IP outside the code";
    faultIp = ip;
    goto halt;
  }
  {
    int32_t i = dec->at[uint32_t(ip)];
    if (i < 0) {
      i = VMCode_Enter(dec, uint32_t(ip));
      base = dec->ops.data();
    }
    e = base + i;
  }
  // The entry's proofs count on stack bytes in use; with fewer, the bytes run until they hold.
  if (VM_STACK_SIZE - sp < e->guard) goto unproven;
  DISPATCH();

unproven:
  while (true) {
    L.sp = sp; L.ip = ip; L.fp = fp; L.flags = flags;
    uint64_t steps = 0;
    int stepped = ExecBytes(1, call, &steps);
    remaining -= steps;
    sp = L.sp; ip = L.ip; fp = L.fp; flags = L.flags;
    codeSize = L.codeSize; data = L.data; dataSize = L.dataSize;
    stringSize = L.stringSize; functions = L.functions; slot = L.slot;
    if (!stepped || !steps || remaining == 0) {
      // Stopped, awaiting, halted, returned from the subroutine or out of steps: the bytes
      // left the registers as they end.
      if (stepsOut) *stepsOut = maxSteps - remaining;
      return stepped;
    }
    if (L.decoded != dec) {
      if (!L.decoded) goto bytes;
      dec = L.decoded;
    }
    if (uint32_t(ip) >= codeSize) continue;  // the next step faults
    int32_t i = VMCode_Enter(dec, uint32_t(ip));
    base = dec->ops.data();
    e = base + i;
    if (VM_STACK_SIZE - sp >= e->guard) DISPATCH();
  }

short_budget:
  if (remaining == 0) {
    ip = int32_t(e->ip);
    goto done;
  }
  --remaining;
  goto *kKinds[e->plain];

d_fall_off:
  ++remaining;  // a fetch outside the code is not a step
  fault = u"IP outside the code";
  faultIp = ip = int32_t(e->ip);
  goto halt;
d_truncated:
  fault = u"operand outside the code";
  faultIp = int32_t(e->ip);
  ip = faultIp + 1;
  goto halt;
d_nop:
  NEXT_FALL();
d_goto:
  e = base + e->target;
  DISPATCH();
d_jump:
  if (e->target < 0) FAULT(u"jump outside the code");
  e = base + e->target;
  DISPATCH();
d_tjump:
d_fjump:
  NEED(1);
p_cjump: {
  int32_t c = TOP();
  sp += 4;
  if ((c != 0) == (e->plain == OP_TJUMP)) {
    if (e->target < 0) FAULT(u"jump outside the code");
    e = base + e->target;
    DISPATCH();
  }
  NEXT_FALL();
}
d_native: {
  index = e->a;
  argc = e->b;
  ip = int32_t(e->end);
  faultIp = int32_t(e->ip);
  if (uint32_t(index) >= uint32_t(FunctionTable_Count(functions))) FAULT(u"native index outside the table");
  if (argc) NEED(argc);
  int32_t newSp = sp + 4 * argc - 4;
  if (newSp < 0) FAULT(u"stack overflow");
  int32_t cells[256];
  memcpy(cells, data + sp, 4 * size_t(argc));
  int32_t at = int32_t(e - base);
  L.sp = newSp; L.ip = ip; L.fp = fp; L.flags = flags;
  uint32_t replacedBefore = live().replaced;
  live().currentNative = index;
  int32_t got = FunctionTable_CallNative(functions, L.processor, index, cells, argc);
  live().currentNative = -1;
  bool replaced = live().replaced != replacedBefore;
  sp = L.sp; fp = L.fp; flags = L.flags;
  bool moved = L.ip != ip || L.sp != newSp || L.decoded != dec;
  ip = L.ip;
  codeSize = L.codeSize; data = L.data; dataSize = L.dataSize;
  stringSize = L.stringSize; functions = L.functions; slot = L.slot;
  if (!data || dataSize < uint32_t(VM_STACK_SIZE) || sp < 0 || sp > VM_STACK_SIZE || fp < 0 ||
      fp > VM_STACK_SIZE) {
    fault = u"registers outside the stack after a native";
    goto halt;
  }
  if (!replaced) Wr(data + newSp, got);
  // The native may have stopped, suspended or moved the machine, or decoded more code.
  if (remaining == 0) goto done;
  if (!(flags & VM_RUNNING) || (flags & VM_SUSPENDED)) {
    result = 0;
    goto done;
  }
  if (L.decoded != dec) {
    if (!L.decoded) goto bytes;
    dec = L.decoded;
  }
  base = dec->ops.data();
  if (moved) goto enter;
  e = base + at + 1;
  DISPATCH();
}
d_stop:
  flags &= ~VM_RUNNING;
  result = 0;
  ip = int32_t(e->end);
  goto done;
d_load:
  NEED(1);
p_load: {
  uint32_t a = uint32_t(TOP());
  if (a > dataSize - 4) FAULT(u"LOAD outside the data area");
  SET_TOP(Rd(data + a));
  NEXT_FALL();
}
d_store:
  NEED(2);
p_store: {
  uint32_t a = uint32_t(TOP());
  sp += 4;
  if (a > dataSize - 4) FAULT(u"STORE outside the data area");
  Wr(data + a, TOP());
  NEXT_FALL();
}
d_push:
  PUSH(e->a);
  NEXT_FALL();
d_ls:
  if (uint32_t(e->a) >= stringSize) FAULT(u"string offset outside the pool");
  PUSH(int32_t(ScriptAddr_Make(SEG_STRINGS, slot, uint32_t(e->a))));
  NEXT_FALL();
d_pop: NEED(1);
p_pop: sp += 4; NEXT_FALL();
d_pushc: NEED(1);
p_pushc: { int32_t c = TOP(); PUSH(c); NEXT_FALL(); }
UNARY(invsign, Wrap(-int64_t(TOP())));
BINARY(add, Wrap(int64_t(a) + b));
BINARY(sub, Wrap(int64_t(a) - b));
BINARY(mul, Wrap(int64_t(a) * b));
d_divmod:
  NEED(2);
p_divmod: {
  bool div = e->plain == OP_DIV;
  int32_t b = TOP(); sp += 4;
  int32_t a = TOP(), q;
  if (b == 0) {
    DebugLog(u"! VM: %s by zero at IP %08X\n", div ? u"DIV" : u"MOD", int32_t(e->ip));
    q = 0;
  } else if (a == INT32_MIN && b == -1) {
    q = div ? INT32_MIN : 0;
  } else {
    q = div ? a / b : a % b;
  }
  SET_TOP(q);
  NEXT_FALL();
}
BINARY(band, a & b);
BINARY(bor, a | b);
BINARY(bxor, a ^ b);
UNARY(bnot, ~TOP());
UNARY(bool, TOP() != 0);
BINARY(land, a != 0 && b != 0);
BINARY(lor, a != 0 || b != 0);
UNARY(lnot, TOP() == 0);
BINARY(lt, a < b);
BINARY(le, a <= b);
BINARY(gt, a > b);
BINARY(ge, a >= b);
BINARY(eq, a == b);
BINARY(ne, a != b);
BINARY(lshift, int32_t(uint32_t(a) << (b & 31)));
BINARY(rshift, a >> (b & 31));
UNARY(inc, Wrap(int64_t(TOP()) + 1));
UNARY(dec, Wrap(int64_t(TOP()) - 1));
UNARY(address, int32_t(ScriptAddr_Make(SEG_DATA, slot, 0) + uint32_t(TOP())));
d_dump:
  L.sp = sp; L.ip = int32_t(e->end); L.fp = fp; L.flags = flags;
  VM_Dump();
  NEXT_FALL();
d_call: {
  const FunctionEntry* entry = FunctionTable_Get(functions, e->a);
  if (!entry) FAULT(u"CALL index outside the table");
  if (entry->address >= codeSize) FAULT(u"CALL of a function without code");
  PUSH(int32_t(e->end));
  ip = int32_t(entry->address);
  goto enter;
}
d_load_fp:
  NEED(1);
p_load_fp: {
  int64_t at = int64_t(fp) + TOP();
  if (at < 0 || at > VM_STACK_SIZE - 4) FAULT(u"frame access outside the stack");
  SET_TOP(Rd(data + at));
  NEXT_FALL();
}
d_store_fp:
  NEED(2);
p_store_fp: {
  int64_t at = int64_t(fp) + TOP();
  if (at < 0 || at > VM_STACK_SIZE - 4) FAULT(u"frame access outside the stack");
  sp += 4;
  Wr(data + at, TOP());
  NEXT_FALL();
}
UNARY(address_fp, int32_t(ScriptAddr_Make(SEG_DATA, slot, 0) + uint32_t(fp) + uint32_t(TOP())));
d_enter: {
  uint32_t n = uint32_t(e->a);
  PUSH(fp);
  fp = sp;
  if (n > uint32_t(sp)) FAULT(u"stack overflow");
  sp -= int32_t(n);
  NEXT_FALL();
}
d_leave: {
  bool std = e->plain == OP_LEAVE_FUNC_STD;
  uint32_t k = std ? uint32_t(e->a) : 0;
  NEED(1);
  int32_t value = TOP();
  sp = fp;
  NEED(2);
  int32_t savedFp = Rd(data + sp);
  int32_t savedIp = Rd(data + sp + 4);
  bool leavesCall = call && sp + 4 == call->retSlot;
  sp += 8;
  if (savedFp < 0 || savedFp > VM_STACK_SIZE) FAULT(u"frame pointer outside the stack");
  fp = savedFp;
  if (leavesCall) {
    // The frame VM_Call made: its "caller" has no argument-count byte to read.
    ip = savedIp;
    call->returned = true;
    call->value = value;
    result = 0;
    goto done;
  }
  if (uint32_t(savedIp) >= codeSize) FAULT(u"return outside the code");
  ip = savedIp;
  if (!std) k = dec->code[ip++];
  if (int64_t(sp) + k > VM_STACK_SIZE) FAULT_HERE(u"stack underflow");
  sp += int32_t(k);
  if (sp < 4) FAULT_HERE(u"stack overflow");
  sp -= 4;
  Wr(data + sp, value);
  goto enter;
}

  // Fused entries. Component i's operand is e[i].a.
f_k_loadfp: {
  int32_t c = e->a;
  if (sp < 4 || !IN_FRAME(c)) BAIL0();
  sp -= 4;
  SET_CELL(sp, c);  // the load may read the pushed cell itself
  SET_CELL(sp, CELL(fp + c));
  NEXT_FUSED(2);
}
f_k_load: {
  int32_t g = e->a;
  if (sp < 4 || uint32_t(g) > dataSize - 4) BAIL0();
  sp -= 4;
  SET_CELL(sp, g);
  SET_CELL(sp, CELL(uint32_t(g)));
  NEXT_FUSED(2);
}
f_k_storefp:
f_k_storefp_pop: {
  int32_t c = e->a;
  if (sp < 4 || sp > VM_STACK_SIZE - 4 || !IN_FRAME(c)) BAIL0();
  SET_CELL(sp - 4, c);  // the popped cell, as the push left it
  SET_CELL(fp + c, CELL(sp));
  if (e->count == 3) {
    sp += 4;
    NEXT_FUSED(3);
  }
  NEXT_FUSED(2);
}
f_k_store:
f_k_store_pop: {
  int32_t g = e->a;
  if (sp < 4 || sp > VM_STACK_SIZE - 4 || uint32_t(g) > dataSize - 4) BAIL0();
  SET_CELL(sp - 4, g);
  SET_CELL(uint32_t(g), CELL(sp));
  if (e->count == 3) {
    sp += 4;
    NEXT_FUSED(3);
  }
  NEXT_FUSED(2);
}
f_k_k_storefp: {
  int32_t v = e->a, c = e[1].a;
  if (sp < 8 || !IN_FRAME(c)) BAIL0();
  SET_CELL(sp - 4, v);
  SET_CELL(sp - 8, c);
  SET_CELL(fp + c, CELL(sp - 4));
  NEXT_FUSED(4);
}
f_store_pop: {
  if (sp > VM_STACK_SIZE - 8) BAIL0();
  uint32_t a = uint32_t(TOP());
  if (a > dataSize - 4) BAIL0();
  SET_CELL(a, CELL(sp + 4));
  sp += 8;
  NEXT_FUSED(2);
}
f_storefp_pop: {
  if (sp > VM_STACK_SIZE - 8) BAIL0();
  int32_t c = TOP();
  if (!IN_FRAME(c)) BAIL0();
  SET_CELL(fp + c, CELL(sp + 4));
  sp += 8;
  NEXT_FUSED(2);
}
f_l_step: {
  int32_t c = e->a, d = e[4].a;
  if (sp < 12 || !IN_FRAME(c) || !IN_FRAME(d)) BAIL0();
  SET_CELL(sp - 4, c);
  int32_t v = CELL(fp + c);
  SET_CELL(sp - 4, v);
  int32_t w = e->b == OP_INC ? Wrap(int64_t(v) + 1) : Wrap(int64_t(v) - 1);
  SET_CELL(sp - 8, w);
  SET_CELL(sp - 12, d);
  SET_CELL(fp + d, w);
  NEXT_FUSED(8);
}
f_l_index_load:
f_l_index_store: {
  // The address of an element: base + local * size, computed as its six instructions do.
  int32_t c = e->a;
  bool store = e->kind == VMK_L_INDEX_STORE;
  if (sp < 8 || (store && sp > VM_STACK_SIZE - 4) || !IN_FRAME(c)) BAIL0();
  SET_CELL(sp - 4, c);
  int32_t x = CELL(fp + c);
  SET_CELL(sp - 4, x);
  SET_CELL(sp - 8, e[2].a);
  int32_t p = Wrap(int64_t(x) * e[2].a);
  SET_CELL(sp - 4, p);
  SET_CELL(sp - 8, e[4].a);
  uint32_t a = uint32_t(Wrap(int64_t(p) + e[4].a));
  SET_CELL(sp - 4, int32_t(a));
  if (a > dataSize - 4) {
    sp -= 4;
    BAIL(6);
  }
  if (store) {
    SET_CELL(a, CELL(sp));
    sp += 4;
    NEXT_FUSED(8);
  }
  SET_CELL(sp - 4, CELL(a));
  sp -= 4;
  NEXT_FUSED(7);
}

  // Fused entries with an operation, one handler per operation.
#define VM_BINARY_OPS(X)                                                           \
  X(0, Wrap(int64_t(a) + b)) X(1, Wrap(int64_t(a) - b)) X(2, Wrap(int64_t(a) * b)) \
  X(3, a & b) X(4, a | b) X(5, a ^ b) X(6, a < b) X(7, a <= b) X(8, a > b)         \
  X(9, a >= b) X(10, a == b) X(11, a != b) X(12, int32_t(uint32_t(a) << (b & 31))) \
  X(13, a >> (b & 31))
#define VM_COMPARE_OPS(X) X(6, a < b) X(7, a <= b) X(8, a > b) X(9, a >= b) X(10, a == b) X(11, a != b)

#define K_BINARY(i, expr)                                   \
  f_k_binary_##i: {                                         \
    if (sp < 4 || sp > VM_STACK_SIZE - 4) BAIL0();          \
    int32_t b = e->a;                                       \
    SET_CELL(sp - 4, b);                                    \
    int32_t a = TOP();                                      \
    SET_TOP(int32_t(expr));                                 \
    NEXT_FUSED(2);                                           \
  }
  VM_BINARY_OPS(K_BINARY)
#undef K_BINARY

#define L_BINARY(i, expr)                                             \
  f_l_binary_##i: {                                                   \
    int32_t c = e->a;                                                 \
    if (sp < 4 || sp > VM_STACK_SIZE - 4 || !IN_FRAME(c)) BAIL0();    \
    SET_CELL(sp - 4, c);                                              \
    int32_t b = CELL(fp + c);                                         \
    SET_CELL(sp - 4, b);                                              \
    int32_t a = TOP();                                                \
    SET_TOP(int32_t(expr));                                           \
    NEXT_FUSED(3);                                                     \
  }
  VM_BINARY_OPS(L_BINARY)
#undef L_BINARY

  // Two locals: x = local c, y = local d, on the cells below SP as their loads leave them.
#define TWO_LOCALS()                           \
  SET_CELL(sp - 4, c);                         \
  int32_t x = CELL(fp + c);                    \
  SET_CELL(sp - 4, x);                         \
  SET_CELL(sp - 8, d);                         \
  int32_t y = CELL(fp + d);                    \
  SET_CELL(sp - 8, y)

#define L_L_BINARY(i, expr)                                            \
  f_l_l_binary_##i: {                                                  \
    int32_t c = e->a, d = e[2].a;                                      \
    if (sp < 8 || !IN_FRAME(c) || !IN_FRAME(d)) BAIL0();               \
    TWO_LOCALS();                                                      \
    int32_t a = x, b = y;                                              \
    sp -= 4;                                                           \
    SET_TOP(int32_t(expr));                                            \
    NEXT_FUSED(5);                                                      \
  }
  VM_BINARY_OPS(L_L_BINARY)
#undef L_L_BINARY

#define L_L_BINARY2(i, expr)                                                       \
  f_l_l_binary2_##i: {                                                             \
    int32_t c = e->a, d = e[2].a;                                                  \
    if (sp < 8 || sp > VM_STACK_SIZE - 4 || !IN_FRAME(c) || !IN_FRAME(d)) BAIL0(); \
    TWO_LOCALS();                                                                  \
    int32_t b = Binary(e->b, x, y);                                                \
    SET_CELL(sp - 4, b);                                                           \
    int32_t a = TOP();                                                             \
    SET_TOP(int32_t(expr));                                                        \
    NEXT_FUSED(6);                                                                  \
  }
  VM_BINARY_OPS(L_L_BINARY2)
#undef L_L_BINARY2

#define L_L_STORE(i, expr)                                                            \
  f_l_l_store_##i: {                                                                  \
    int32_t c = e->a, d = e[2].a, s = e[5].a;                                         \
    if (sp < 8 || !IN_FRAME(c) || !IN_FRAME(d) || !IN_FRAME(s)) BAIL0();              \
    TWO_LOCALS();                                                                     \
    int32_t a = x, b = y;                                                             \
    int32_t r = int32_t(expr);                                                        \
    SET_CELL(sp - 4, r);                                                              \
    SET_CELL(sp - 8, s);                                                              \
    SET_CELL(fp + s, CELL(sp - 4));                                                   \
    NEXT_FUSED(8);                                                                     \
  }
  VM_BINARY_OPS(L_L_STORE)
#undef L_L_STORE

  // A comparison's result r feeds the branch: taken to e->target, else on past the branch.
#define BRANCH(r, n)                                              \
  if (((r) != 0) == (e->b == OP_TJUMP)) e = base + e->target;     \
  else e += (n);                                                  \
  DISPATCH()

#define K_CMP_JUMP(i, expr)                                  \
  f_k_cmp_jump_##i: {                                        \
    if (sp < 4 || sp > VM_STACK_SIZE - 4) BAIL0();           \
    int32_t b = e->a;                                        \
    SET_CELL(sp - 4, b);                                     \
    int32_t a = TOP();                                       \
    int32_t r = (expr);                                      \
    SET_TOP(r);                                              \
    sp += 4;                                                 \
    BRANCH(r, 3);                                               \
  }
  VM_COMPARE_OPS(K_CMP_JUMP)
#undef K_CMP_JUMP

#define CMP_JUMP(i, expr)                                    \
  f_cmp_jump_##i: {                                          \
    if (sp > VM_STACK_SIZE - 8) BAIL0();                     \
    int32_t b = TOP();                                       \
    int32_t a = CELL(sp + 4);                                \
    int32_t r = (expr);                                      \
    SET_CELL(sp + 4, r);                                     \
    sp += 8;                                                 \
    BRANCH(r, 2);                                               \
  }
  VM_COMPARE_OPS(CMP_JUMP)
#undef CMP_JUMP

#define L_K_CMP_JUMP(i, expr)                                \
  f_l_k_cmp_jump_##i: {                                      \
    int32_t c = e->a, b = e[2].a;                            \
    if (sp < 8 || !IN_FRAME(c)) BAIL0();                     \
    SET_CELL(sp - 4, c);                                     \
    int32_t a = CELL(fp + c);                                \
    SET_CELL(sp - 4, a);                                     \
    SET_CELL(sp - 8, b);                                     \
    int32_t r = (expr);                                      \
    SET_CELL(sp - 4, r);                                     \
    BRANCH(r, 5);                                               \
  }
  VM_COMPARE_OPS(L_K_CMP_JUMP)
#undef L_K_CMP_JUMP
#define BINARY_STORE(i, expr)                                        \
  f_binary_store_##i: {                                              \
    int32_t c = e[1].a;                                              \
    if (sp > VM_STACK_SIZE - 8 || !IN_FRAME(c)) BAIL0();             \
    int32_t b = TOP();                                               \
    int32_t a = CELL(sp + 4);                                        \
    int32_t r = int32_t(expr);                                       \
    SET_CELL(sp + 4, r);                                             \
    SET_CELL(sp, c);                                                 \
    SET_CELL(fp + c, r);                                             \
    sp += 8;                                                         \
    NEXT_FUSED(4);                                                   \
  }
  VM_BINARY_OPS(BINARY_STORE)
#undef BINARY_STORE

#define K_BINARY_STORE(i, expr)                                          \
  f_k_binary_store_##i: {                                                \
    int32_t b = e->a, c = e[2].a;                                        \
    if (sp < 4 || sp > VM_STACK_SIZE - 4 || !IN_FRAME(c)) BAIL0();       \
    SET_CELL(sp - 4, b);                                                 \
    int32_t a = TOP();                                                   \
    int32_t r = int32_t(expr);                                           \
    SET_TOP(r);                                                          \
    SET_CELL(sp - 4, c);                                                 \
    SET_CELL(fp + c, r);                                                 \
    sp += 4;                                                             \
    NEXT_FUSED(5);                                                       \
  }
  VM_BINARY_OPS(K_BINARY_STORE)
#undef K_BINARY_STORE

  // Three locals: x, then y op z below it, then x op2 (y op z).
#define L_L_L_BINARY2(i, expr)                                                        \
  f_l_l_l_binary2_##i: {                                                              \
    int32_t c0 = e->a, c = e[2].a, d = e[4].a;                                        \
    if (sp < 12 || !IN_FRAME(c0) || !IN_FRAME(c) || !IN_FRAME(d)) BAIL0();            \
    SET_CELL(sp - 4, c0);                                                             \
    int32_t a = CELL(fp + c0);                                                        \
    SET_CELL(sp - 4, a);                                                              \
    sp -= 4;                                                                          \
    TWO_LOCALS();                                                                     \
    int32_t b = Binary(e->b, x, y);                                                   \
    SET_CELL(sp - 4, b);                                                              \
    SET_TOP(int32_t(expr));                                                           \
    NEXT_FUSED(8);                                                                    \
  }
  VM_BINARY_OPS(L_L_L_BINARY2)
#undef L_L_L_BINARY2
#undef TWO_LOCALS
#undef BRANCH
#undef VM_BINARY_OPS
#undef VM_COMPARE_OPS

bytes: {
  // The program's decoded form went away under a native: the bytes run the rest.
  L.sp = sp; L.ip = ip; L.fp = fp; L.flags = flags;
  uint64_t steps = 0;
  result = ExecBytes(remaining, call, &steps);
  if (stepsOut) *stepsOut = maxSteps - remaining + steps;
  return result;
}

halt:
  DebugLog(u"! VM halted: %s (IP %08X SP %08X FP %08X)\n", fault, faultIp, sp, fp);
  flags = (flags & ~VM_RUNNING) | VM_FAULTED;
  result = 0;

done:
  L.sp = sp; L.ip = ip; L.fp = fp; L.flags = flags;
  if (stepsOut) *stepsOut = maxSteps - remaining;
  return result;
#undef DISPATCH
#undef NEXT_FALL
#undef NEXT_FUSED
#undef BAIL0
#undef BAIL
#undef FAULT
#undef FAULT_HERE
#undef NEED
#undef ROOM
#undef PUSH
#undef TOP
#undef SET_TOP
#undef CELL
#undef SET_CELL
#undef BINARY
#undef UNARY
#undef IN_FRAME
}

int Exec(uint64_t maxSteps, CallExit* call, uint64_t* stepsOut) {
  return live().registers.decoded ? ExecDecoded(maxSteps, call, stepsOut) : ExecBytes(maxSteps, call, stepsOut);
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
    CallExit exit;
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
