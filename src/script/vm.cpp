// The dispatch loop works on local copies of the registers and syncs them with the live
// registers around every native call, so natives see (and may replace) the live state.
#include "script/vm.h"

#include <climits>
#include <cstring>

#include "base/debug_log.h"
#include "script/natives.h"
#include "script/script_address.h"

namespace {
// The machine's live registers: one set for the process (main thread only).
RegisterBlock g_live;
RegisterBlock* g_liveBlock = nullptr;  // the block the live registers belong to
int g_runDepth = 0;                    // runs in progress (natives may nest VM_Call)
constexpr int kMaxRunDepth = 32;       // nested runs through natives, so the host stack holds
uint32_t g_replaced = 0;               // counts replacements of the live registers
int32_t g_currentNative = -1;

inline int32_t Rd(const uint8_t* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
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
  LiveGuard() : saved(g_live), savedBlock(g_liveBlock), depth(g_runDepth) {}
  ~LiveGuard() {
    if (!done) {
      g_live = saved;
      g_liveBlock = savedBlock;
      g_runDepth = depth;
      g_currentNative = -1;
    }
  }
};

int Exec(uint64_t maxSteps, CallExit* call, uint64_t* stepsOut) {
  RegisterBlock& L = g_live;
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
  uint64_t steps = 0;

  if (!data || dataSize < uint32_t(VM_STACK_SIZE) || sp < 0 || sp > VM_STACK_SIZE || fp < 0 ||
      fp > VM_STACK_SIZE) {
    if (flags & VM_RUNNING) fault = u"registers outside the stack";
  }

// Operand fetches and stack moves, each checked against its segment.
#define FAULT(text) do { fault = text; goto halt; } while (0)
#define NEED_CODE(n) if (uint32_t(ip) + (n) > codeSize) FAULT(u"operand outside the code")
#define FETCH8() (code[ip++])
#define FETCH16() (ip += 2, uint32_t(code[ip - 2]) | uint32_t(code[ip - 1]) << 8)
#define FETCH32() (ip += 4, uint32_t(code[ip - 4]) | uint32_t(code[ip - 3]) << 8 | \
                   uint32_t(code[ip - 2]) << 16 | uint32_t(code[ip - 1]) << 24)
#define NEED(cells) if (sp > VM_STACK_SIZE - 4 * (cells)) FAULT(u"stack underflow")
#define ROOM(cells) if (sp < 4 * (cells)) FAULT(u"stack overflow")
#define PUSH(v) do { ROOM(1); sp -= 4; Wr(data + sp, (v)); } while (0)
#define TOP() Rd(data + sp)
#define SET_TOP(v) Wr(data + sp, (v))
#define BINARY(expr) do { NEED(2); int32_t b = Rd(data + sp); sp += 4; int32_t a = Rd(data + sp); \
                          (void)a; (void)b; Wr(data + sp, (expr)); } while (0)
#define JUMP_TO(t) do { uint32_t t_ = (t); if (t_ >= codeSize) FAULT(u"jump outside the code"); \
                        ip = int32_t(t_); } while (0)

  if (fault) goto halt;
  while (steps < maxSteps) {
    if (!(flags & VM_RUNNING) || (flags & VM_SUSPENDED)) {
      result = 0;
      break;
    }
    faultIp = ip;
    if (uint32_t(ip) >= codeSize) FAULT(u"IP outside the code");
    ++steps;
    switch (code[ip++]) {
      case OP_JUMP: { NEED_CODE(4); uint32_t t = FETCH32(); JUMP_TO(t); break; }
      case OP_TJUMP: {
        NEED_CODE(4); uint32_t t = FETCH32(); NEED(1);
        int32_t v = TOP(); sp += 4;
        if (v != 0) JUMP_TO(t);
        break;
      }
      case OP_FJUMP: {
        NEED_CODE(4); uint32_t t = FETCH32(); NEED(1);
        int32_t v = TOP(); sp += 4;
        if (v == 0) JUMP_TO(t);
        break;
      }
      case OP_CALL_C:
      case OP_CALL_CB: {
        uint32_t index, argc;
        if (code[ip - 1] == OP_CALL_C) { NEED_CODE(5); index = FETCH32(); }
        else { NEED_CODE(2); index = FETCH8(); }
        argc = FETCH8();
        if (index >= uint32_t(FunctionTable_Count(functions))) FAULT(u"native index outside the table");
        if (argc) NEED(int32_t(argc));
        int32_t newSp = sp + 4 * int32_t(argc) - 4;
        if (newSp < 0) FAULT(u"stack overflow");
        int32_t cells[256];
        memcpy(cells, data + sp, 4 * argc);
        L.sp = newSp; L.ip = ip; L.fp = fp; L.flags = flags;
        uint32_t replacedBefore = g_replaced;
        g_currentNative = int32_t(index);
        int32_t r = FunctionTable_CallNative(functions, L.processor, int32_t(index), cells, int32_t(argc));
        g_currentNative = -1;
        bool replaced = g_replaced != replacedBefore;
        sp = L.sp; ip = L.ip; fp = L.fp; flags = L.flags;
        code = L.code; codeSize = L.codeSize; data = L.data; dataSize = L.dataSize;
        stringSize = L.stringSize; functions = L.functions; slot = L.slot;
        if (!data || dataSize < uint32_t(VM_STACK_SIZE) || sp < 0 || sp > VM_STACK_SIZE || fp < 0 ||
            fp > VM_STACK_SIZE)
          FAULT(u"registers outside the stack after a native");
        if (!replaced) Wr(data + newSp, r);
        break;
      }
      case OP_STOP:
        flags &= ~VM_RUNNING;
        result = 0;
        goto done;
      case OP_LOAD: {
        NEED(1);
        uint32_t a = uint32_t(TOP());
        if (a > dataSize - 4) FAULT(u"LOAD outside the data area");
        SET_TOP(Rd(data + a));
        break;
      }
      case OP_STORE: {
        NEED(2);
        uint32_t a = uint32_t(TOP());
        sp += 4;
        if (a > dataSize - 4) FAULT(u"STORE outside the data area");
        Wr(data + a, TOP());
        break;
      }
      case OP_LOADCONST:
      case OP_PUSH: { NEED_CODE(4); int32_t v = int32_t(FETCH32()); PUSH(v); break; }
      case OP_LOADSTRING1: case OP_LOADSTRING2: case OP_LOADSTRING4: {
        uint8_t op = code[ip - 1];
        uint32_t o;
        if (op == OP_LOADSTRING1) { NEED_CODE(1); o = FETCH8(); }
        else if (op == OP_LOADSTRING2) { NEED_CODE(2); o = FETCH16(); }
        else { NEED_CODE(4); o = FETCH32(); }
        if (o >= stringSize) FAULT(u"string offset outside the pool");
        PUSH(int32_t(ScriptAddr_Make(SEG_STRINGS, slot, o)));
        break;
      }
      case OP_POP: NEED(1); sp += 4; break;
      case OP_PUSHZ: PUSH(0); break;
      case OP_PUSHB: { NEED_CODE(1); int32_t v = FETCH8(); PUSH(v); break; }
      case OP_PUSHC: { NEED(1); int32_t v = TOP(); PUSH(v); break; }
      case OP_INVSIGN: NEED(1); SET_TOP(Wrap(-int64_t(TOP()))); break;
      case OP_ADD: BINARY(Wrap(int64_t(a) + b)); break;
      case OP_SUB: BINARY(Wrap(int64_t(a) - b)); break;
      case OP_MUL: BINARY(Wrap(int64_t(a) * b)); break;
      case OP_DIV:
      case OP_MOD: {
        NEED(2);
        bool div = code[ip - 1] == OP_DIV;
        int32_t b = TOP(); sp += 4;
        int32_t a = TOP(), r;
        if (b == 0) {
          DebugLog(u"! VM: %s by zero at IP %08X\n", div ? u"DIV" : u"MOD", faultIp);
          r = 0;
        } else if (a == INT32_MIN && b == -1) {
          r = div ? INT32_MIN : 0;
        } else {
          r = div ? a / b : a % b;
        }
        SET_TOP(r);
        break;
      }
      case OP_AND: BINARY(a & b); break;
      case OP_OR: BINARY(a | b); break;
      case OP_XOR: BINARY(a ^ b); break;
      case OP_NOT: NEED(1); SET_TOP(~TOP()); break;
      case OP_BOOL: NEED(1); SET_TOP(TOP() != 0); break;
      case OP_LAND: BINARY(a != 0 && b != 0); break;
      case OP_LOR: BINARY(a != 0 || b != 0); break;
      case OP_LNOT: NEED(1); SET_TOP(TOP() == 0); break;
      case OP_LT: BINARY(a < b); break;
      case OP_LE: BINARY(a <= b); break;
      case OP_GT: BINARY(a > b); break;
      case OP_GE: BINARY(a >= b); break;
      case OP_EQ: BINARY(a == b); break;
      case OP_NE: BINARY(a != b); break;
      case OP_LSHIFT: BINARY(int32_t(uint32_t(a) << (b & 31))); break;
      case OP_RSHIFT: BINARY(a >> (b & 31)); break;
      case OP_INC: NEED(1); SET_TOP(Wrap(int64_t(TOP()) + 1)); break;
      case OP_DEC: NEED(1); SET_TOP(Wrap(int64_t(TOP()) - 1)); break;
      case OP_ADDRESS:
        NEED(1);
        SET_TOP(int32_t(ScriptAddr_Make(SEG_DATA, slot, 0) + uint32_t(TOP())));
        break;
      case OP_DUMP:
        L.sp = sp; L.ip = ip; L.fp = fp; L.flags = flags;
        VM_Dump();
        break;
      case OP_CALL: {
        NEED_CODE(4);
        uint32_t index = FETCH32();
        const FunctionEntry* entry = FunctionTable_Get(functions, int32_t(index));
        if (!entry) FAULT(u"CALL index outside the table");
        if (entry->address >= codeSize) FAULT(u"CALL of a function without code");
        PUSH(ip);
        ip = int32_t(entry->address);
        break;
      }
      case OP_LOAD_FP:
      case OP_STORE_FP: {
        bool load = code[ip - 1] == OP_LOAD_FP;
        NEED(load ? 1 : 2);
        int64_t at = int64_t(fp) + TOP();
        if (at < 0 || at > VM_STACK_SIZE - 4) FAULT(u"frame access outside the stack");
        if (load) {
          SET_TOP(Rd(data + at));
        } else {
          sp += 4;
          Wr(data + at, TOP());
        }
        break;
      }
      case OP_ADDRESS_FP:
        NEED(1);
        SET_TOP(int32_t(ScriptAddr_Make(SEG_DATA, slot, 0) + uint32_t(fp) + uint32_t(TOP())));
        break;
      case OP_ENTER_FUNC: {
        NEED_CODE(4);
        uint32_t n = FETCH32();
        PUSH(fp);
        fp = sp;
        if (n > uint32_t(sp)) FAULT(u"stack overflow");
        sp -= int32_t(n);
        break;
      }
      case OP_LEAVE_FUNC:
      case OP_LEAVE_FUNC_STD: {
        bool std = code[ip - 1] == OP_LEAVE_FUNC_STD;
        uint32_t k = 0;
        if (std) { NEED_CODE(1); k = FETCH8(); }
        NEED(1);
        int32_t r = TOP();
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
          call->value = r;
          result = 0;
          goto done;
        }
        if (uint32_t(savedIp) >= codeSize) FAULT(u"return outside the code");
        ip = savedIp;
        if (!std) k = FETCH8();
        if (int64_t(sp) + k > VM_STACK_SIZE) FAULT(u"stack underflow");
        sp += int32_t(k);
        PUSH(r);
        break;
      }
      default:  // LOADSTRING3, PUSHW and the bytes without an instruction
        break;
    }
  }
  goto done;

halt:
  DebugLog(u"! VM halted: %s (IP %08X SP %08X FP %08X)\n", fault, faultIp, sp, fp);
  flags = (flags & ~VM_RUNNING) | VM_FAULTED;
  result = 0;

done:
  L.sp = sp; L.ip = ip; L.fp = fp; L.flags = flags;
  if (stepsOut) *stepsOut = steps;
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
#undef BINARY
#undef JUMP_TO
}

void LoadLive(RegisterBlock* block) {
  g_live = *block;
  g_liveBlock = block;
  ++g_replaced;
}

void StoreBack(RegisterBlock* block) {
  block->sp = g_live.sp;
  block->ip = g_live.ip;
  block->fp = g_live.fp;
  block->flags = g_live.flags;
}
}  // namespace

int VM_Step() { return Exec(1, nullptr, nullptr); }

uint64_t VM_Run(RegisterBlock* block, uint64_t maxSteps) {
  if (!block) return 0;
  if (VM_IsLive(block)) {
    DebugLog(u"! VM_Run: this program is already running\n");
    return 0;
  }
  if (g_runDepth >= kMaxRunDepth) {
    DebugLog(u"! VM_Run: runs nested too deeply\n");
    return 0;
  }
  LiveGuard guard;
  uint32_t replaced = g_replaced;
  bool nested = g_runDepth > 0;
  LoadLive(block);
  ++g_runDepth;
  uint64_t steps = 0;
  Exec(maxSteps, nullptr, &steps);
  --g_runDepth;
  // A native may have replaced the live registers (a jump of its own processor reloads the
  // same block); the registers go back to the block that owns them.
  if (g_liveBlock) StoreBack(g_liveBlock);
  if (nested) {
    // A run started by a native of another run: that run continues with its own registers.
    g_live = guard.saved;
    g_liveBlock = guard.savedBlock;
    g_replaced = replaced;
  }
  guard.done = true;
  return steps;
}

int32_t VM_Call(RegisterBlock* block, int32_t target, uint64_t maxSteps) {
  if (!block) return 0;
  if (g_runDepth >= kMaxRunDepth) {
    DebugLog(u"! VM_Call: subroutines nested too deeply\n");
    return 0;
  }
  LiveGuard guard;
  uint32_t replaced = g_replaced;
  bool nested = g_runDepth > 0 && g_liveBlock == block;
  if (!nested) LoadLive(block);
  int32_t sp0 = g_live.sp;
  int32_t value = 0;
  if (!g_live.data || g_live.dataSize < uint32_t(VM_STACK_SIZE) || sp0 < 4 || sp0 > VM_STACK_SIZE) {
    DebugLog(u"! VM_Call: no stack room for a call\n");
  } else {
    sp0 -= 4;
    Wr(g_live.data + sp0, g_live.ip);
    g_live.sp = sp0;
    g_live.ip = target;
    g_live.flags = (g_live.flags | VM_RUNNING) & ~(VM_SUSPENDED | VM_FAULTED);
    CallExit exit;
    exit.retSlot = sp0;
    ++g_runDepth;
    uint64_t steps = 0;
    Exec(maxSteps, &exit, &steps);
    --g_runDepth;
    if (exit.returned) {
      value = exit.value;
    } else if (g_live.flags & VM_SUSPENDED) {
      DebugLog(u"! VM_Call: the subroutine at %08X awaited; stopped\n", target);
    } else if (g_live.flags & VM_RUNNING) {
      DebugLog(u"! VM_Call: the subroutine at %08X ran past %llu steps; stopped\n", target,
               (unsigned long long)maxSteps);
    } else {
      DebugLog(u"! VM_Call: the subroutine at %08X stopped before returning\n", target);
    }
  }
  g_live = guard.saved;
  g_liveBlock = guard.savedBlock;
  g_runDepth = guard.depth;
  g_replaced = replaced;  // the live registers are back as they were
  guard.done = true;
  return value;
}

bool VM_PushCall(RegisterBlock* block, int32_t target) {
  if (!block) return false;
  bool live = VM_IsLive(block);
  RegisterBlock& r = live ? g_live : *block;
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
  if (live) {
    StoreBack(block);
    ++g_replaced;
  } else if (g_runDepth == 0) {
    LoadLive(block);
  }
  return true;
}

void VM_JumpTo(RegisterBlock* block, int32_t target) {
  if (!block) return;
  bool live = VM_IsLive(block);
  RegisterBlock& r = live ? g_live : *block;
  r.ip = target;
  r.flags = (r.flags | VM_RUNNING) & ~(VM_SUSPENDED | VM_FAULTED);
  if (live) {
    StoreBack(block);
    ++g_replaced;
  } else if (g_runDepth == 0) {
    LoadLive(block);
  }
}

void VM_StoreRegisters(RegisterBlock* block) {
  if (block) StoreBack(block);
}

void VM_Reload(RegisterBlock* block) {
  if (!block) return;
  if (g_runDepth == 0 || g_liveBlock == block) LoadLive(block);
}

bool VM_IsLive(const RegisterBlock* block) { return g_runDepth > 0 && block && g_liveBlock == block; }
RegisterBlock* VM_Live() { return &g_live; }
void VM_SetRunning() { g_live.flags |= VM_RUNNING; }
void VM_ClearSuspend() { g_live.flags &= ~VM_SUSPENDED; }
void VM_Suspend() { g_live.flags |= VM_SUSPENDED; }
void VM_Stop() { g_live.flags &= ~VM_RUNNING; }
int32_t VM_CurrentNative() { return g_currentNative; }

void VM_Dump() {
  const RegisterBlock& L = g_live;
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
  RegisterBlock& L = g_live;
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
