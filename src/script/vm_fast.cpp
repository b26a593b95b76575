// The loop over the decoded form of installed programs (script/vm_code.h). Sections: the
// operation of a fused entry; the loop (entering an IP, the plain handlers, the fused
// handlers, handing over to the bytes).
#include <climits>
#include <cstring>

#include "platform/debug_log.h"
#include "script/natives.h"
#include "script/script_address.h"
#include "script/vm.h"
#include "script/vm_code.h"
#include "script/vm_loop.h"

namespace {
inline int32_t Rd(const uint8_t* p) { return VMLoop_read(p); }
inline void Wr(uint8_t* p, int32_t v) { memcpy(p, &v, 4); }
inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// An element's address from its index x, as [const m][MUL][const b][ADD] leave it: the cells
// they leave at `top` (the index's cell) and below it, and the address.
inline uint32_t ElementAddress(uint8_t* data, uint32_t top, int32_t x, int32_t m, int32_t b) {
  uint32_t a = uint32_t(Wrap(int64_t(Wrap(int64_t(x) * m)) + b));
  Wr(data + top, int32_t(a));
  Wr(data + top - 4, b);
  return a;
}

// The offsets past the stack at which a whole cell lies inside a data area of this size.
inline uint32_t HeapCells(uint32_t dataSize) {
  return dataSize >= VM_STACK_SIZE + 4 ? dataSize - (VM_STACK_SIZE + 3) : 0;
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

// A comparison by its index (6..11) without a jump on the index: which of a < b, a == b and
// a > b holds picks the bit of the comparison's mask.
inline int32_t Compare(int32_t index, int32_t a, int32_t b) {
  static constexpr uint8_t kHolds[6] = {0b001, 0b011, 0b100, 0b110, 0b010, 0b101};  // LT LE GT GE EQ NE
  return (kHolds[index - 6] >> ((a > b) * 2 + (a == b))) & 1;
}

// The dispatch loop over the decoded form (script/vm_code.h). Entries carry their operands,
// their length and the entries they continue at, so nothing is fetched or bounds-checked
// against the code while running: an entry is found by its byte offset only where an IP comes
// from outside the decoded code (a run's start, a call, a return, a native that moved the IP),
// and decoded then if it was not yet. Each plain handler does what the byte interpreter's
// handler of its opcode does, faults and their reports included; a fused handler runs its
// whole sequence after checking up front what the sequence needs, and otherwise hands over to
// the entries of its instructions, so that the result is always that of single steps.
}  // namespace

int VMLoop_runDecoded(uint64_t maxSteps, VMCallExit* call, uint64_t* stepsOut) {
  RegisterBlock& L = VMLoop_live.registers;
  VMCode* dec = L.decoded;
  // SP, IP and FP hold 32-bit values; kept pointer-wide they index the data area as they are.
  intptr_t sp = L.sp, ip = L.ip, fp = L.fp;
  uint32_t flags = L.flags;
  uint32_t codeSize = L.codeSize;
  uint8_t* data = L.data;
  uint32_t dataSize = L.dataSize;
  uint32_t heapCells = HeapCells(dataSize);
  uint32_t stringSize = L.stringSize;
  FunctionTable* functions = L.functions;
  uint32_t slot = L.slot;
  const char16_t* fault = nullptr;
  int32_t faultIp = int32_t(ip);
  int result = 1;
  uint64_t remaining = maxSteps;
  VMInstr* base = dec->ops.data();
  const VMInstr* e = base;

#define BINARY_LABELS(prefix) &&prefix##_0, &&prefix##_1, &&prefix##_2, &&prefix##_3, &&prefix##_4, \
    &&prefix##_5, &&prefix##_6, &&prefix##_7, &&prefix##_8, &&prefix##_9, &&prefix##_10,            \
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
      &&p_address_fp, &&d_enter, &&d_leave, &&d_leave,
      BINARY_LABELS(f_g_binary), COMPARE_LABELS(f_g_k_cmp_jump), &&f_g_step, &&f_g_index_load, &&f_g_index_store, &&f_k_divmod,
      BINARY_LABELS(f_g_g_binary), &&f_g_copy, BINARY_LABELS(f_g_g_store), &&f_k_g_index_store,
      BINARY_LABELS(f_binary_gstore), &&f_k_divmod_gstore, COMPARE_LABELS(f_g_step_cmp_jump),
      COMPARE_LABELS(f_l_step_cmp_jump),
      BINARY_LABELS(f_g_g_divmod_gstore), &&f_g_copy2, &&f_g_index_load_jump,
      COMPARE_LABELS(f_g_g_step_cmp_jump),
      BINARY_LABELS(f_g_k_binary), &&f_g_k_divmod, &&f_g_k_divmod_gstore, &&f_k_index_load, &&f_k_index_store,
      &&f_g_field_load, COMPARE_LABELS(f_g_cmp_jump), &&f_and_jump, &&f_g_index_update,
      &&f_g_index_load_gstore, BINARY_LABELS(f_g_k_binary_gstore), &&f_k_address, &&f_k_address_call,
      BINARY_LABELS(f_l_k_binary), COMPARE_LABELS(f_l_cmp_jump), COMPARE_LABELS(f_l_l_cmp_jump), &&f_l_not_jump,
      &&f_logic_jump, &&f_l_field_load, &&f_l_copy, &&f_l_index_load_lstore,
      &&f_k_call, &&f_g_call, &&f_l_call, &&f_k_leave, &&f_l_leave,
      COMPARE_LABELS(f_l_k_cmp_logic), COMPARE_LABELS(f_l_k_cmp_logic_jump),
      &&f_l_l_index2_load, &&f_l_l_index2_lstore, &&f_l_l_index2_store,
      COMPARE_LABELS(f_g_g_cmp_jump), COMPARE_LABELS(f_g_step_var_cmp_jump), COMPARE_LABELS(f_l_step_var_cmp_jump),
      BINARY_LABELS(f_l_k_binary2), &&f_k_k_load, BINARY_LABELS(f_k_k_load_binary),
      BINARY_LABELS(f_g_k_binary_divmod_gstore), &&f_g_g_push,
      BINARY_LABELS(f_l_k_store), BINARY_LABELS(f_l_l_divmod_lstore), COMPARE_LABELS(f_l_k_cmp2_logic_jump),
      COMPARE_LABELS(f_l_field_k_cmp), COMPARE_LABELS(f_k_k_cmp), COMPARE_LABELS(f_g_k_cmp_logic), &&f_g_logic,
      &&f_k_k_store, &&f_k_k_store, COMPARE_LABELS(f_l_g_cmp_jump), COMPARE_LABELS(f_l_step_gvar_cmp_jump)};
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
  // The frame cell at FP + c lies inside the stack (one unsigned comparison for both ends).
#define IN_FRAME(c) (uint64_t(int64_t(fp) + (c)) <= uint64_t(VM_STACK_SIZE - 4))
  // The frame cell at FP + c lies at or above SP, as the locals and arguments of a function do.
  // The fused forms that load locals take such cells (others run as single instructions):
  // loading one cannot read a cell the sequence pushed, so of those cells only what they hold
  // at its end is written.
#define ABOVE_SP(c) (int64_t(fp) + (c) >= sp && int64_t(fp) + (c) <= VM_STACK_SIZE - 4)
  // SP leaves room for `below` bytes of pushes and holds `above` bytes for pops.
#define SP_FITS(below, above) (uint32_t(sp - (below)) <= uint32_t(VM_STACK_SIZE - (above) - (below)))
  // A global's cell lies past the stack, inside the data area. The fused forms of label code
  // take such globals (others run as single instructions): loading one cannot read a cell the
  // sequence pushed, so of those cells only what they hold at its end is written.
#define IN_HEAP(g) (uint32_t(g) - uint32_t(VM_STACK_SIZE) < heapCells)

  if (!VMLoop_stackUsable(data, dataSize, sp, fp) && (flags & VM_RUNNING)) {
    fault = u"registers outside the stack";
    goto halt;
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
    faultIp = int32_t(ip);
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
    L.sp = int32_t(sp); L.ip = int32_t(ip); L.fp = int32_t(fp); L.flags = flags;
    uint64_t steps = 0;
    int stepped = VMLoop_runBytes(1, call, &steps);
    remaining -= steps;
    sp = L.sp; ip = L.ip; fp = L.fp; flags = L.flags;
    codeSize = L.codeSize; data = L.data; dataSize = L.dataSize; heapCells = HeapCells(dataSize);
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
  ip = int32_t(e->end);
  // The entry's place as a byte offset (entries may move while the native decodes more code).
  size_t at = size_t(reinterpret_cast<const char*>(e) - reinterpret_cast<const char*>(base));
  intptr_t newSp = sp + 4 * e->b - 4;
  faultIp = int32_t(e->ip);
  VMNativeOutcome outcome = VMLoop_callNative(L, functions, data, int32_t(sp), int32_t(ip), int32_t(fp), flags, uint32_t(e->a), uint32_t(e->b));
  if (outcome.kept && L.decoded == dec) {
    // The common return: the machine goes on after the call.
    sp = newSp;
    if (remaining == 0) goto done;
    base = dec->ops.data();  // more code may have been decoded
    e = reinterpret_cast<const VMInstr*>(reinterpret_cast<const char*>(base) + at) + 1;
    DISPATCH();
  }
  if (outcome.fault && !outcome.after) FAULT(outcome.fault);  // nothing ran: the entry is as it was
  sp = L.sp; fp = L.fp; flags = L.flags;
  // The native may have stopped, suspended or moved the machine, or decoded more code.
  bool moved = L.ip != ip || L.sp != newSp || L.decoded != dec;
  ip = L.ip;
  // Only a replacement of the live registers changes the program's areas.
  if (outcome.replaced) {
    codeSize = L.codeSize; data = L.data; dataSize = L.dataSize; heapCells = HeapCells(dataSize);
    stringSize = L.stringSize; functions = L.functions; slot = L.slot;
  }
  if (outcome.fault) {
    fault = outcome.fault;
    goto halt;
  }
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
  e = reinterpret_cast<const VMInstr*>(reinterpret_cast<const char*>(base) + at) + 1;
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
  int32_t b = TOP(); sp += 4;
  SET_TOP(VMLoop_divMod(e->plain == OP_DIV, TOP(), b, int32_t(e->ip)));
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
  L.sp = int32_t(sp); L.ip = int32_t(e->end); L.fp = int32_t(fp); L.flags = flags;
  VM_Dump();
  NEXT_FALL();
d_call: {
  // FunctionTable_Get, inline: a call is the hottest way into a function.
  const FunctionEntry* entry =
      functions && uint32_t(e->a) < functions->entries.size() ? functions->entries[uint32_t(e->a)] : nullptr;
  if (!entry) FAULT(u"CALL index outside the table");
  if (entry->address >= codeSize) FAULT(u"CALL of a function without code");
  PUSH(int32_t(e->end));
  ip = int32_t(entry->address);
  if (remaining == 0) goto done;
  // The entry this call reached last time, while the table names the same code (the CALL
  // entry keeps it in its otherwise unused jump fields).
  if (e->next != ip) {
    int32_t site = int32_t(e - base);
    int32_t i = dec->at[uint32_t(ip)];
    if (i < 0) {
      i = VMCode_Enter(dec, uint32_t(ip));
      base = dec->ops.data();
    }
    base[site].target = i;
    base[site].next = int32_t(ip);
    e = base + site;
  }
  e = base + e->target;
  if (VM_STACK_SIZE - sp < e->guard) goto unproven;
  // A callee that begins by making its frame (as compiled functions do) has it made here, the
  // step counted with the call's; the entries after the frame's own go on as it would.
  if (e->kind == OP_ENTER_FUNC && remaining != 0 && sp >= 4 && uint32_t(e->a) <= uint32_t(sp - 4)) {
    --remaining;
    sp -= 4;
    Wr(data + sp, int32_t(fp));
    fp = sp;
    sp -= e->a;
    ++e;
    if (VM_STACK_SIZE - sp < e->guard) {
      ip = int32_t(e->ip);
      goto unproven;
    }
  }
  DISPATCH();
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
  VMPoppedFrame frame = VMLoop_popFrame(data, int32_t(sp), int32_t(fp), call);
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
  if (!std) k = dec->code[ip++];
  if (int64_t(sp) + k > VM_STACK_SIZE) FAULT_HERE(u"stack underflow");
  sp += int32_t(k);
  if (sp < 4) FAULT_HERE(u"stack overflow");
  sp -= 4;
  Wr(data + sp, frame.value);
  goto enter;
}

  // Fused entries. Component i's operand is e[i].a.
f_k_loadfp: {
  int32_t c = e->a;
  if (sp < 4 || !ABOVE_SP(c)) BAIL0();
  sp -= 4;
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
  if (!SP_FITS(4, 4) || !IN_FRAME(c)) BAIL0();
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
  if (!SP_FITS(4, 4) || uint32_t(g) > dataSize - 4) BAIL0();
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
  // A step of a local or a global: loaded, incremented or decremented, stored, both popped.
#define L_STEP_WORK()                                             \
  int32_t c = e->a, d = e[4].a;                                   \
  if (sp < 12 || !ABOVE_SP(c) || !IN_FRAME(d)) BAIL0();          \
  int32_t v = CELL(fp + c);                                       \
  SET_CELL(sp - 4, v);                                            \
  int32_t w = e->b == OP_INC ? Wrap(int64_t(v) + 1) : Wrap(int64_t(v) - 1); \
  SET_CELL(sp - 8, w);                                            \
  SET_CELL(sp - 12, d);                                           \
  SET_CELL(fp + d, w)
#define G_STEP_WORK()                                                                  \
  int32_t g = e->a, h = e[4].a;                                                        \
  if (sp < 12 || !IN_HEAP(g) || uint32_t(h) > dataSize - 4) BAIL0();                   \
  int32_t v = CELL(uint32_t(g));                                                       \
  SET_CELL(sp - 4, v);                                                                 \
  int32_t w = e->b == OP_INC ? Wrap(int64_t(v) + 1) : Wrap(int64_t(v) - 1);            \
  SET_CELL(sp - 8, w);                                                                 \
  SET_CELL(sp - 12, h);                                                                \
  SET_CELL(uint32_t(h), w)
f_l_step: {
  L_STEP_WORK();
  NEXT_FUSED(8);
}
f_g_step: {
  G_STEP_WORK();
  NEXT_FUSED(8);
}
#undef L_STEP_WORK
#undef G_STEP_WORK
f_l_index_load:
f_l_index_store:
f_g_index_load:
f_g_index_store: {
  // The address of an element: base + index * size, computed as its six instructions do, the
  // index a local or a global.
  bool global = e->kind == VMK_G_INDEX_LOAD || e->kind == VMK_G_INDEX_STORE;
  bool store = e->kind == VMK_L_INDEX_STORE || e->kind == VMK_G_INDEX_STORE;
  int32_t c = e->a;
  if (!SP_FITS(8, store ? 4 : 0) || (global ? !IN_HEAP(c) : !ABOVE_SP(c))) BAIL0();
  int32_t x = global ? CELL(uint32_t(c)) : CELL(fp + c);
  uint32_t a = ElementAddress(data, sp - 4, x, e[2].a, e[4].a);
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
  // global h = global g, on the cells below SP as the load and the store leave them.
#define G_COPY_WORK(g, h)                  \
  {                                        \
    int32_t v = CELL(uint32_t(g));         \
    SET_CELL(sp - 4, v);                   \
    SET_CELL(sp - 8, h);                   \
    SET_CELL(uint32_t(h), v);              \
  }
f_g_copy: {
  int32_t g = e->a, h = e[2].a;
  if (sp < 8 || !IN_HEAP(g) || uint32_t(h) > dataSize - 4) BAIL0();
  G_COPY_WORK(g, h);
  NEXT_FUSED(5);
}
f_g_copy2: {
  int32_t g = e->a, h = e[2].a, g2 = e[5].a, h2 = e[7].a;
  if (sp < 8 || !IN_HEAP(g) || uint32_t(h) > dataSize - 4 || !IN_HEAP(g2) || uint32_t(h2) > dataSize - 4)
    BAIL0();
  G_COPY_WORK(g, h);
  G_COPY_WORK(g2, h2);
  NEXT_FUSED(10);
}
#undef G_COPY_WORK
f_k_g_index_store: {
  // A constant stored into an element of a global array: the constant pushed, then the
  // element's address as f_g_index_store computes it, one cell further down.
  int32_t v = e->a, g = e[1].a;
  if (!SP_FITS(12, 0) || !IN_HEAP(g)) BAIL0();
  SET_CELL(sp - 4, v);
  uint32_t a = ElementAddress(data, sp - 8, CELL(uint32_t(g)), e[3].a, e[5].a);
  if (a > dataSize - 4) {
    sp -= 8;
    BAIL(7);
  }
  SET_CELL(a, CELL(sp - 4));
  NEXT_FUSED(9);
}
f_g_index_load_jump: {
  // A global array's element, as f_g_index_load reads it, popped by the branch.
  int32_t g = e->a;
  if (!SP_FITS(8, 0) || !IN_HEAP(g)) BAIL0();
  uint32_t a = ElementAddress(data, sp - 4, CELL(uint32_t(g)), e[2].a, e[4].a);
  if (a > dataSize - 4) {
    sp -= 4;
    BAIL(6);
  }
  int32_t v = CELL(a);
  SET_CELL(sp - 4, v);
  if ((v != 0) == (e->b == OP_TJUMP)) e = base + e->target;
  else e += 8;
  DISPATCH();
}
f_k_divmod_gstore: {
  // The constant is neither 0 nor -1: no fault and no overflow.
  int32_t k = e->a, g = e[2].a;
  if (!SP_FITS(4, 4) || uint32_t(g) > dataSize - 4) BAIL0();
  SET_CELL(sp - 4, k);
  int32_t a = TOP();
  int32_t r = e[1].plain == OP_DIV ? a / k : a % k;
  SET_TOP(r);
  SET_CELL(sp - 4, g);
  SET_CELL(uint32_t(g), r);
  sp += 4;
  NEXT_FUSED(5);
}
f_k_divmod: {
  // The constant is neither 0 nor -1: no fault and no overflow.
  if (!SP_FITS(4, 4)) BAIL0();
  int32_t b = e->a;
  SET_CELL(sp - 4, b);
  int32_t a = TOP();
  SET_TOP(e[1].plain == OP_DIV ? a / b : a % b);
  NEXT_FUSED(2);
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
    if (!SP_FITS(4, 4)) BAIL0();                            \
    int32_t b = e->a;                     \
    SET_CELL(sp - 4, b);                                    \
    int32_t a = TOP();                                      \
    SET_TOP(int32_t(expr));                                 \
    NEXT_FUSED(2);                                          \
  }
  VM_BINARY_OPS(K_BINARY)
#undef K_BINARY

#define L_BINARY(i, expr)                                             \
  f_l_binary_##i: {                                                   \
    int32_t c = e->a;                                                 \
    if (!SP_FITS(4, 4) || !ABOVE_SP(c)) BAIL0();                      \
    int32_t b = CELL(fp + c);                                         \
    SET_CELL(sp - 4, b);                                              \
    int32_t a = TOP();                                                \
    SET_TOP(int32_t(expr));                                           \
    NEXT_FUSED(3);                                                    \
  }
  VM_BINARY_OPS(L_BINARY)
#undef L_BINARY

  // Two locals at or above SP: x = local c, y = local d; y's cell below SP as its load leaves
  // it (x's cell is written again by every sequence that loads both).
#define TWO_LOCALS()                           \
  int32_t x = CELL(fp + c);                    \
  int32_t y = CELL(fp + d);                    \
  SET_CELL(sp - 8, y)

#define L_L_BINARY(i, expr)                                            \
  f_l_l_binary_##i: {                                                  \
    int32_t c = e->a, d = e[2].a;                                      \
    if (sp < 8 || !ABOVE_SP(c) || !ABOVE_SP(d)) BAIL0();               \
    TWO_LOCALS();                                                      \
    int32_t a = x, b = y;                                              \
    sp -= 4;                                                           \
    SET_TOP(int32_t(expr));                                            \
    NEXT_FUSED(5);                                                     \
  }
  VM_BINARY_OPS(L_L_BINARY)
#undef L_L_BINARY

#define L_L_BINARY2(i, expr)                                                       \
  f_l_l_binary2_##i: {                                                             \
    int32_t c = e->a, d = e[2].a;                                                  \
    if (!SP_FITS(8, 4) || !ABOVE_SP(c) || !ABOVE_SP(d)) BAIL0();                   \
    TWO_LOCALS();                                                \
    int32_t b = Binary(e->b, x, y);                                                \
    SET_CELL(sp - 4, b);                                                           \
    int32_t a = TOP();                                                             \
    SET_TOP(int32_t(expr));                                                        \
    NEXT_FUSED(6);                                                                 \
  }
  VM_BINARY_OPS(L_L_BINARY2)
#undef L_L_BINARY2

#define L_L_STORE(i, expr)                                                            \
  f_l_l_store_##i: {                                                                  \
    int32_t c = e->a, d = e[2].a, s = e[5].a;                                         \
    if (sp < 8 || !ABOVE_SP(c) || !ABOVE_SP(d) || !IN_FRAME(s)) BAIL0();              \
    TWO_LOCALS();                                                                     \
    int32_t a = x, b = y;                                                             \
    int32_t r = int32_t(expr);                                                        \
    SET_CELL(sp - 4, r);                                                              \
    SET_CELL(sp - 8, s);                                                              \
    SET_CELL(fp + s, CELL(sp - 4));                                                   \
    NEXT_FUSED(8);                                                                    \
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
    if (!SP_FITS(4, 4)) BAIL0();                             \
    int32_t b = e->a;                      \
    SET_CELL(sp - 4, b);                                     \
    int32_t a = TOP();                                       \
    int32_t r = (expr);                                      \
    SET_TOP(r);                                              \
    sp += 4;                                                 \
    BRANCH(r, 3);                                            \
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
    BRANCH(r, 2);                                            \
  }
  VM_COMPARE_OPS(CMP_JUMP)
#undef CMP_JUMP

  // A local or a global against a constant, and the branch; AT gives the cell of a local or a
  // global.
#define FRAME_AT(c) (fp + (c))
#define DATA_AT(g) uint32_t(g)
#define VAR_K_CMP_JUMP(name, i, expr, AT, fits)              \
  f_##name##_k_cmp_jump_##i: {                               \
    int32_t c = e->a, b = e[2].a;                            \
    if (sp < 8 || !(fits)) BAIL0();                          \
    int32_t a = CELL(AT(c));                                 \
    int32_t r = (expr);                                      \
    SET_CELL(sp - 4, r);                                     \
    SET_CELL(sp - 8, b);                                     \
    BRANCH(r, 5);                                            \
  }
#define L_K_CMP_JUMP(i, expr) VAR_K_CMP_JUMP(l, i, expr, FRAME_AT, ABOVE_SP(c))
#define G_K_CMP_JUMP(i, expr) VAR_K_CMP_JUMP(g, i, expr, DATA_AT, IN_HEAP(c))
  VM_COMPARE_OPS(L_K_CMP_JUMP)
  VM_COMPARE_OPS(G_K_CMP_JUMP)
#undef L_K_CMP_JUMP
#undef G_K_CMP_JUMP
#undef VAR_K_CMP_JUMP

  // The condition of a loop after its step: `a` (its variable) against k, t the condition's
  // entry. The step's cells below SP that the condition's pushes write again are not written
  // by the step: nothing reads them in between.
#define CONDITION_AFTER_STEP(expr)  \
  int32_t b = k;                    \
  int32_t r = (expr);               \
  SET_CELL(sp - 4, r);              \
  SET_CELL(sp - 8, k);              \
  e = t;                            \
  BRANCH(r, 5)

  // A global's step by another global, then the loop's condition (entry e->next, which the
  // step's JUMP lands on): global d = g + h or g - h; then global x against k and the branch.
#define G_G_STEP_CMP_JUMP(i, expr)                                                               \
  f_g_g_step_cmp_jump_##i: {                                                                     \
    const VMInstr* t = base + e->next;                                                           \
    int32_t g = e->a, h = e[2].a, d = e[5].a, x = t->a, k = t[2].a;                              \
    if (sp < 8 || !IN_HEAP(g) || !IN_HEAP(h) || uint32_t(d) > dataSize - 4 || !IN_HEAP(x))     \
      BAIL0();                                                                                   \
    int32_t u = CELL(uint32_t(g)), v = CELL(uint32_t(h));                                        \
    SET_CELL(uint32_t(d), e[4].plain == OP_ADD ? Wrap(int64_t(u) + v) : Wrap(int64_t(u) - v));   \
    int32_t a = CELL(uint32_t(x));                                                               \
    CONDITION_AFTER_STEP(expr);                                                                  \
  }
  VM_COMPARE_OPS(G_G_STEP_CMP_JUMP)
#undef G_G_STEP_CMP_JUMP

  // A local's or a global's step (c loaded, d stored), then the loop's condition as above, x
  // against its bound: the constant y, or the variable y (its condition has a push more).
#define CONSTANT(y) (y)
#define STEP_CMP_JUMP(name, i, expr, AT, fits, BOUND, n)                                       \
  f_##name##_cmp_jump_##i: {                                                                   \
    const VMInstr* t = base + e->next;                                                         \
    int32_t c = e->a, d = e[4].a, x = t->a, y = t[2].a;                                        \
    if (sp < 12 || !(fits)) BAIL0();                                                           \
    int32_t v = CELL(AT(c));                                                                   \
    SET_CELL(sp - 12, d);                                                                      \
    SET_CELL(AT(d), e->b == OP_INC ? Wrap(int64_t(v) + 1) : Wrap(int64_t(v) - 1));             \
    int32_t a = CELL(AT(x)), b = BOUND(y);                                                     \
    int32_t r = (expr);                                                                        \
    SET_CELL(sp - 4, r);                                                                       \
    SET_CELL(sp - 8, b);                                                                       \
    e = t;                                                                                     \
    BRANCH(r, n);                                                                              \
  }
#define L_STEP_CMP_JUMP(i, expr) \
  STEP_CMP_JUMP(l_step, i, expr, FRAME_AT, ABOVE_SP(c) && IN_FRAME(d) && ABOVE_SP(x), CONSTANT, 5)
#define G_STEP_CMP_JUMP(i, expr) \
  STEP_CMP_JUMP(g_step, i, expr, DATA_AT, IN_HEAP(c) && uint32_t(d) <= dataSize - 4 && IN_HEAP(x), CONSTANT, 5)
#define L_BOUND(y) CELL(FRAME_AT(y))
#define G_BOUND(y) CELL(DATA_AT(y))
#define L_STEP_VAR_CMP_JUMP(i, expr) \
  STEP_CMP_JUMP(l_step_var, i, expr, FRAME_AT, ABOVE_SP(c) && IN_FRAME(d) && ABOVE_SP(x) && ABOVE_SP(y), L_BOUND, 6)
#define G_STEP_VAR_CMP_JUMP(i, expr)                                                                             \
  STEP_CMP_JUMP(g_step_var, i, expr, DATA_AT, IN_HEAP(c) && uint32_t(d) <= dataSize - 4 && IN_HEAP(x) && IN_HEAP(y), \
                G_BOUND, 6)
#define L_STEP_GVAR_CMP_JUMP(i, expr) \
  STEP_CMP_JUMP(l_step_gvar, i, expr, FRAME_AT, ABOVE_SP(c) && IN_FRAME(d) && ABOVE_SP(x) && IN_HEAP(y), G_BOUND, 6)
  VM_COMPARE_OPS(L_STEP_CMP_JUMP)
  VM_COMPARE_OPS(G_STEP_CMP_JUMP)
  VM_COMPARE_OPS(L_STEP_VAR_CMP_JUMP)
  VM_COMPARE_OPS(G_STEP_VAR_CMP_JUMP)
  VM_COMPARE_OPS(L_STEP_GVAR_CMP_JUMP)
#undef L_STEP_CMP_JUMP
#undef G_STEP_CMP_JUMP
#undef L_STEP_VAR_CMP_JUMP
#undef G_STEP_VAR_CMP_JUMP
#undef L_STEP_GVAR_CMP_JUMP
#undef L_BOUND
#undef G_BOUND
#undef CONSTANT
#undef STEP_CMP_JUMP
#undef FRAME_AT
#undef DATA_AT
#undef CONDITION_AFTER_STEP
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
    if (!SP_FITS(4, 4) || !IN_FRAME(c)) BAIL0();                         \
    SET_CELL(sp - 4, b);                               \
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
    if (sp < 12 || !ABOVE_SP(c0) || !ABOVE_SP(c) || !ABOVE_SP(d)) BAIL0();            \
    int32_t a = CELL(fp + c0);                                                        \
    sp -= 4;                                                                          \
    TWO_LOCALS();                                                                     \
    int32_t b = Binary(e->b, x, y);                                                   \
    SET_CELL(sp - 4, b);                                                              \
    SET_TOP(int32_t(expr));                                                           \
    NEXT_FUSED(8);                                                                    \
  }
  VM_BINARY_OPS(L_L_L_BINARY2)
#undef L_L_L_BINARY2

  // Globals, as label code uses them.
#define G_BINARY(i, expr)                                         \
  f_g_binary_##i: {                                               \
    int32_t g = e->a;                                             \
    if (!SP_FITS(4, 4) || !IN_HEAP(g)) BAIL0();                   \
    int32_t b = CELL(uint32_t(g));                                \
    SET_CELL(sp - 4, b);                                          \
    int32_t a = TOP();                                            \
    SET_TOP(int32_t(expr));                                       \
    NEXT_FUSED(3);                                                \
  }
  VM_BINARY_OPS(G_BINARY)
#undef G_BINARY

#define G_G_BINARY(i, expr)                                                                  \
  f_g_g_binary_##i: {                                                                        \
    int32_t g = e->a, h = e[2].a;                                                            \
    if (sp < 8 || !IN_HEAP(g) || !IN_HEAP(h)) BAIL0();                                       \
    int32_t a = CELL(uint32_t(g)), b = CELL(uint32_t(h));                                    \
    SET_CELL(sp - 8, b);                                                                     \
    sp -= 4;                                                                                 \
    SET_TOP(int32_t(expr));                                                                  \
    NEXT_FUSED(5);                                                                           \
  }
  VM_BINARY_OPS(G_G_BINARY)
#undef G_G_BINARY

  // Two globals past the stack: a = global g, b = global h.
#define TWO_GLOBALS()                    \
  int32_t a = CELL(uint32_t(g));         \
  int32_t b = CELL(uint32_t(h))
#define IN_DATA(address) (uint32_t(address) <= dataSize - 4)

#define G_G_STORE(i, expr)                                                                       \
  f_g_g_store_##i: {                                                                             \
    int32_t g = e->a, h = e[2].a, d = e[5].a;                                                    \
    if (sp < 8 || !IN_HEAP(g) || !IN_HEAP(h) || !IN_DATA(d)) BAIL0();                             \
    TWO_GLOBALS();                                                                               \
    int32_t r = int32_t(expr);                                                                   \
    SET_CELL(sp - 4, r);                                                                         \
    SET_CELL(sp - 8, d);                                                                         \
    SET_CELL(uint32_t(d), r);                                                                    \
    NEXT_FUSED(8);                                                                               \
  }
  VM_BINARY_OPS(G_G_STORE)
#undef G_G_STORE

  // (g op h) / k or % k into global d; k is neither 0 nor -1, so there is no fault and no
  // overflow.
  // A result r stored into global d: the result's cell, d's below it, as the store leaves them;
  // then on past the sequence's n instructions.
#define INTO_GLOBAL(r, d, n)    \
  SET_CELL(sp - 4, r);          \
  SET_CELL(sp - 8, d);          \
  SET_CELL(uint32_t(d), r);     \
  NEXT_FUSED(n)
#define G_G_DIVMOD_GSTORE(i, expr)                                                               \
  f_g_g_divmod_gstore_##i: {                                                                     \
    int32_t g = e->a, h = e[2].a, k = e[5].a, d = e[7].a;                                        \
    if (sp < 8 || !IN_HEAP(g) || !IN_HEAP(h) || !IN_DATA(d)) BAIL0();                             \
    TWO_GLOBALS();                                                                               \
    int32_t r = int32_t(expr);                                                                   \
    r = e[6].plain == OP_DIV ? r / k : r % k;                                                    \
    INTO_GLOBAL(r, d, 10);                                                                       \
  }
  VM_BINARY_OPS(G_G_DIVMOD_GSTORE)
#undef G_G_DIVMOD_GSTORE
#undef TWO_GLOBALS
#undef IN_DATA

#define BINARY_GSTORE(i, expr)                                               \
  f_binary_gstore_##i: {                                                     \
    int32_t g = e[1].a;                                                      \
    if (sp > VM_STACK_SIZE - 8 || uint32_t(g) > dataSize - 4) BAIL0();       \
    int32_t b = TOP();                                                       \
    int32_t a = CELL(sp + 4);                                                \
    int32_t r = int32_t(expr);                                               \
    SET_CELL(sp + 4, r);                                                     \
    SET_CELL(sp, g);                                                         \
    SET_CELL(uint32_t(g), r);                                                \
    sp += 8;                                                                 \
    NEXT_FUSED(4);                                                           \
  }
  VM_BINARY_OPS(BINARY_GSTORE)
#undef BINARY_GSTORE

  // A global and a constant: x = global g pushed, k pushed below it, then the operation.
  // And a local: AT gives the cell of a global or of a local at or above SP.
#define FRAME_AT(c) (fp + (c))
#define DATA_AT(g) uint32_t(g)
#define VAR_K_BINARY(name, i, expr, AT, fits)                     \
  f_##name##_k_binary_##i: {                                      \
    int32_t g = e->a, k = e[2].a;                                 \
    if (sp < 8 || !(fits)) BAIL0();                               \
    int32_t a = CELL(AT(g)), b = k;                               \
    SET_CELL(sp - 8, k);                                          \
    sp -= 4;                                                      \
    SET_TOP(int32_t(expr));                                       \
    NEXT_FUSED(4);                                                \
  }
#define G_K_BINARY(i, expr) VAR_K_BINARY(g, i, expr, DATA_AT, IN_HEAP(g))
#define L_K_BINARY(i, expr) VAR_K_BINARY(l, i, expr, FRAME_AT, ABOVE_SP(g))
  VM_BINARY_OPS(G_K_BINARY)
  VM_BINARY_OPS(L_K_BINARY)
#undef G_K_BINARY
#undef L_K_BINARY
#undef VAR_K_BINARY
  // The same, stored into global h: the result's cell, then h's below it, as the store leaves them.
  // Or the result divided by m or its remainder taken first (m is neither 0 nor -1, so there is
  // no fault and no overflow), h two entries further on.
#define G_K_BINARY_GSTORE(name, i, expr, at, DIVMOD, n)                   \
  f_##name##_##i: {                                                       \
    int32_t g = e->a, k = e[2].a, h = e[at].a;                            \
    if (sp < 8 || !IN_HEAP(g) || uint32_t(h) > dataSize - 4) BAIL0();     \
    int32_t a = CELL(uint32_t(g)), b = k;                                 \
    int32_t r = int32_t(expr);                                            \
    DIVMOD;                                                               \
    INTO_GLOBAL(r, h, n);                                                 \
  }
#define PLAIN_GSTORE(i, expr) G_K_BINARY_GSTORE(g_k_binary_gstore, i, expr, 4, (void)0, 7)
#define DIVMOD_GSTORE(i, expr) \
  G_K_BINARY_GSTORE(g_k_binary_divmod_gstore, i, expr, 6, r = e[5].plain == OP_DIV ? r / e[4].a : r % e[4].a, 9)
  VM_BINARY_OPS(PLAIN_GSTORE)
  VM_BINARY_OPS(DIVMOD_GSTORE)
#undef PLAIN_GSTORE
#undef DIVMOD_GSTORE
#undef G_K_BINARY_GSTORE
#undef INTO_GLOBAL
f_g_k_divmod:
f_g_k_divmod_gstore: {
  // The constant is neither 0 nor -1: no fault and no overflow.
  int32_t g = e->a, k = e[2].a;
  bool store = e->kind == VMK_G_K_DIVMOD_GSTORE;
  int32_t h = store ? e[4].a : 0;
  if (sp < 8 || !IN_HEAP(g) || (store && uint32_t(h) > dataSize - 4)) BAIL0();
  int32_t x = CELL(uint32_t(g));
  int32_t r = e[3].plain == OP_DIV ? x / k : x % k;
  SET_CELL(sp - 4, r);
  if (!store) {
    SET_CELL(sp - 8, k);
    sp -= 4;
    NEXT_FUSED(4);
  }
  SET_CELL(sp - 8, h);
  SET_CELL(uint32_t(h), r);
  NEXT_FUSED(7);
}
f_k_index_load:
f_k_index_store: {
  // An element's address from the index on top, as f_g_index_load computes it; then its load,
  // or the store of the cell below the index and the pop of both.
  bool store = e->kind == VMK_K_INDEX_STORE;
  if (!SP_FITS(4, store ? 8 : 4)) BAIL0();
  uint32_t a = ElementAddress(data, sp, TOP(), e->a, e[2].a);
  if (a > dataSize - 4) BAIL(4);
  if (store) {
    SET_CELL(a, CELL(sp + 4));
    sp += 8;
    NEXT_FUSED(6);
  }
  SET_TOP(CELL(a));
  NEXT_FUSED(5);
}
f_g_field_load:
f_l_field_load: {
  // A field of a global array's element: base + index * size + field offset, each step
  // leaving its cells as the instructions do; the index a global or a local.
  bool global = e->kind == VMK_G_FIELD_LOAD;
  int32_t g = e->a, b = e[6].a;
  if (sp < 8 || (global ? !IN_HEAP(g) : !ABOVE_SP(g))) BAIL0();
  int32_t x = global ? CELL(uint32_t(g)) : CELL(fp + g);
  int32_t field = Wrap(int64_t(Wrap(int64_t(x) * e[2].a)) + e[4].a);
  uint32_t a = uint32_t(Wrap(int64_t(field) + b));
  SET_CELL(sp - 4, int32_t(a));
  SET_CELL(sp - 8, b);
  sp -= 4;
  if (a > dataSize - 4) BAIL(8);
  SET_TOP(CELL(a));
  NEXT_FUSED(9);
}
  // The top against a global pushed above it, and the branch on the result.
  // And against a local.
#define VAR_CMP_JUMP(name, i, expr, AT, fits)                \
  f_##name##_cmp_jump_##i: {                                 \
    int32_t g = e->a;                                        \
    if (!SP_FITS(4, 4) || !(fits)) BAIL0();                  \
    int32_t a = TOP(), b = CELL(AT(g));                      \
    int32_t r = (expr);                                      \
    SET_CELL(sp - 4, b);                                     \
    SET_TOP(r);                                              \
    sp += 4;                                                 \
    BRANCH(r, 4);                                            \
  }
#define G_CMP_JUMP(i, expr) VAR_CMP_JUMP(g, i, expr, DATA_AT, IN_HEAP(g))
#define L_CMP_JUMP(i, expr) VAR_CMP_JUMP(l, i, expr, FRAME_AT, ABOVE_SP(g))
  VM_COMPARE_OPS(G_CMP_JUMP)
  VM_COMPARE_OPS(L_CMP_JUMP)
#undef G_CMP_JUMP
#undef L_CMP_JUMP
#undef VAR_CMP_JUMP
#undef FRAME_AT
#undef DATA_AT
f_g_index_update: {
  // a[x] = a[y] op k: the load of the element of global g, the operation, and the store into
  // the element of global h (the store's entry, 9 on), both elements past the stack. The cells
  // the sequence leaves: the result, the store's address and its base below it.
  const VMInstr* s = e + 9;
  int32_t g = e->a, h = s->a;
  if (!SP_FITS(12, 0) || !IN_HEAP(g) || !IN_HEAP(h)) BAIL0();
  uint32_t from = uint32_t(Wrap(int64_t(Wrap(int64_t(CELL(uint32_t(g))) * e[2].a)) + e[4].a));
  uint32_t to = uint32_t(Wrap(int64_t(Wrap(int64_t(CELL(uint32_t(h))) * s[2].a)) + s[4].a));
  if (!IN_HEAP(from) || !IN_HEAP(to)) BAIL0();
  int32_t r = Binary(e->b, CELL(from), e[7].a);
  SET_CELL(sp - 4, r);
  SET_CELL(sp - 8, int32_t(to));
  SET_CELL(sp - 12, s[4].a);
  SET_CELL(to, r);
  NEXT_FUSED(17);
}
f_g_index_load_gstore: {
  // A global array's element (past the stack) stored into global h.
  int32_t g = e->a, h = e[7].a;
  if (sp < 8 || !IN_HEAP(g) || uint32_t(h) > dataSize - 4) BAIL0();
  uint32_t a = uint32_t(Wrap(int64_t(Wrap(int64_t(CELL(uint32_t(g))) * e[2].a)) + e[4].a));
  if (!IN_HEAP(a)) BAIL0();
  int32_t v = CELL(a);
  SET_CELL(sp - 4, v);
  SET_CELL(sp - 8, h);
  SET_CELL(uint32_t(h), v);
  NEXT_FUSED(10);
}
f_k_address: {
  // The push cannot overflow and the address cannot fault: the cell holds the address at once.
  if (sp < 4) BAIL0();
  sp -= 4;
  SET_TOP(int32_t(ScriptAddr_Make(SEG_DATA, slot, 0) + uint32_t(e->a)));
  NEXT_FUSED(2);
}
f_k_address_call: {
  // The address pushed as f_k_address pushes it, then the call's entry runs the call (its step
  // counted with the push's).
  if (sp < 4) BAIL0();
  sp -= 4;
  SET_TOP(int32_t(ScriptAddr_Make(SEG_DATA, slot, 0) + uint32_t(e->a)));
  e += 2;
  goto d_native;
}
f_and_jump: {
  if (sp > VM_STACK_SIZE - 8) BAIL0();
  int32_t r = CELL(sp + 4) & TOP();
  SET_CELL(sp + 4, r);
  sp += 8;
  BRANCH(r, 2);
}
  // Two locals compared, and the branch: the result's cell, y's below it, as the pushes leave them.
  // And two globals past the stack, and a local against a global past the stack.
#define VAR_VAR_CMP_JUMP(name, i, expr, AT, AT_D, fits)                \
  f_##name##_cmp_jump_##i: {                                           \
    int32_t c = e->a, d = e[2].a;                                      \
    if (sp < 8 || !(fits)) BAIL0();                                    \
    int32_t a = CELL(AT(c)), b = CELL(AT_D(d));                        \
    int32_t r = (expr);                                                \
    SET_CELL(sp - 4, r);                                               \
    SET_CELL(sp - 8, b);                                               \
    BRANCH(r, 6);                                                      \
  }
#define L_L_CMP_JUMP(i, expr) VAR_VAR_CMP_JUMP(l_l, i, expr, FRAME_AT, FRAME_AT, ABOVE_SP(c) && ABOVE_SP(d))
#define G_G_CMP_JUMP(i, expr) VAR_VAR_CMP_JUMP(g_g, i, expr, DATA_AT, DATA_AT, IN_HEAP(c) && IN_HEAP(d))
#define L_G_CMP_JUMP(i, expr) VAR_VAR_CMP_JUMP(l_g, i, expr, FRAME_AT, DATA_AT, ABOVE_SP(c) && IN_HEAP(d))
#define FRAME_AT(c) (fp + (c))
#define DATA_AT(g) uint32_t(g)
  VM_COMPARE_OPS(L_L_CMP_JUMP)
  VM_COMPARE_OPS(G_G_CMP_JUMP)
  VM_COMPARE_OPS(L_G_CMP_JUMP)
#undef L_L_CMP_JUMP
#undef G_G_CMP_JUMP
#undef L_G_CMP_JUMP
#undef VAR_VAR_CMP_JUMP
#undef FRAME_AT
#undef DATA_AT
f_l_not_jump: {
  int32_t c = e->a;
  if (sp < 4 || !ABOVE_SP(c)) BAIL0();
  int32_t r = CELL(fp + c) == 0;
  SET_CELL(sp - 4, r);
  BRANCH(r, 4);
}
f_logic_jump: {
  if (sp > VM_STACK_SIZE - 8) BAIL0();
  int32_t a = CELL(sp + 4), b = TOP();
  int32_t r = e->plain == OP_LAND ? (a != 0 && b != 0) : (a != 0 || b != 0);
  SET_CELL(sp + 4, r);
  sp += 8;
  BRANCH(r, 2);
}
f_l_copy: {
  // local d = local c: c's value and d's offset below SP as the pushes leave them, then the store.
  int32_t c = e->a, d = e[2].a;
  if (sp < 8 || !ABOVE_SP(c) || !IN_FRAME(d)) BAIL0();
  int32_t v = CELL(fp + c);
  SET_CELL(sp - 4, v);
  SET_CELL(sp - 8, d);
  SET_CELL(fp + d, v);
  NEXT_FUSED(5);
}
f_l_index_load_lstore: {
  // An element as f_l_index_load reads it, stored into the local d.
  int32_t c = e->a, d = e[7].a;
  if (!SP_FITS(8, 0) || !ABOVE_SP(c) || !IN_FRAME(d)) BAIL0();
  uint32_t a = ElementAddress(data, sp - 4, CELL(fp + c), e[2].a, e[4].a);
  if (a > dataSize - 4) {
    sp -= 4;
    BAIL(6);
  }
  int32_t v = CELL(a);
  SET_CELL(sp - 4, v);
  SET_CELL(sp - 8, d);
  SET_CELL(fp + d, v);
  NEXT_FUSED(10);
}
f_k_call:
f_g_call:
f_l_call: {
  // The argument pushed as its own entries push it (the constant first, then what it
  // addresses), then the call's entry runs the call, its step counted with the push's.
  int32_t x = e->a;
  bool global = e->kind == VMK_G_CALL, local = e->kind == VMK_L_CALL;
  if (sp < 4 || (global && uint32_t(x) > dataSize - 4) || (local && !IN_FRAME(x))) BAIL0();
  sp -= 4;
  SET_TOP(x);
  if (global) SET_TOP(CELL(uint32_t(x)));
  if (local) SET_TOP(CELL(fp + x));
  e += global || local ? 2 : 1;
  goto d_call;
}
f_k_leave:
f_l_leave: {
  // The value pushed as above, then the return's entry returns it.
  int32_t x = e->a;
  bool local = e->kind == VMK_L_LEAVE;
  if (sp < 4 || (local && !IN_FRAME(x))) BAIL0();
  sp -= 4;
  SET_TOP(x);
  if (local) SET_TOP(CELL(fp + x));
  e += local ? 2 : 1;
  goto d_leave;
}
  // A local against a constant, joined by a logical and or or to the value below it (the
  // cells as the pushes, the comparison and the joining leave them); maybe the branch on it.
#define L_K_CMP_LOGIC(i, expr)                                                      \
  f_l_k_cmp_logic_##i:                                                              \
  f_l_k_cmp_logic_jump_##i: {                                                       \
    int32_t c = e->a, b = e[2].a;                                                   \
    if (!SP_FITS(8, 4) || !ABOVE_SP(c)) BAIL0();                                    \
    int32_t a = CELL(fp + c);                                                       \
    int32_t r = (expr);                                                             \
    int32_t t = TOP();                                                              \
    int32_t l = e[4].plain == OP_LAND ? (t != 0 && r != 0) : (t != 0 || r != 0);    \
    SET_CELL(sp - 4, r);                                                            \
    SET_CELL(sp - 8, b);                                                            \
    SET_TOP(l);                                                                     \
    if (e->kind < VMK_L_K_CMP_LOGIC_JUMP) NEXT_FUSED(5);                            \
    sp += 4;                                                                        \
    BRANCH(l, 6);                                                                   \
  }
  VM_COMPARE_OPS(L_K_CMP_LOGIC)
#undef L_K_CMP_LOGIC
f_l_l_index2_load:
f_l_l_index2_lstore:
f_l_l_index2_store: {
  // An element of a global matrix: local c * m + local d * n + b, each step leaving its cells
  // as the instructions do (the address, then b and n below it); then its load, the load
  // stored into the local s, or the store of the cell below the address and the pop of both.
  unsigned kind = e->kind;
  bool store = kind == VMK_L_L_INDEX2_STORE, lstore = kind == VMK_L_L_INDEX2_LSTORE;
  int32_t c = e->a, d = e[4].a, n = e[6].a, b = e[9].a, s = lstore ? e[12].a : 0;
  if (!SP_FITS(12, store ? 4 : 0) || !ABOVE_SP(c) || !ABOVE_SP(d) || (lstore && !IN_FRAME(s))) BAIL0();
  int32_t row = Wrap(int64_t(CELL(fp + c)) * e[2].a);
  int32_t column = Wrap(int64_t(CELL(fp + d)) * n);
  uint32_t a = uint32_t(Wrap(int64_t(Wrap(int64_t(row) + column)) + b));
  SET_CELL(sp - 4, int32_t(a));
  SET_CELL(sp - 8, b);
  SET_CELL(sp - 12, n);
  if (a > dataSize - 4) {
    sp -= 4;
    BAIL(11);
  }
  if (store) {
    SET_CELL(a, TOP());
    sp += 4;
    NEXT_FUSED(13);
  }
  int32_t v = CELL(a);
  SET_CELL(sp - 4, v);
  if (!lstore) {
    sp -= 4;
    NEXT_FUSED(12);
  }
  SET_CELL(sp - 8, s);
  SET_CELL(fp + s, v);
  NEXT_FUSED(15);
}
  // (local c op k) op2 the top: the first result's cell, k's below it.
#define L_K_BINARY2(i, expr)                                      \
  f_l_k_binary2_##i: {                                            \
    int32_t c = e->a, k = e[2].a;                                 \
    if (!SP_FITS(8, 4) || !ABOVE_SP(c)) BAIL0();                  \
    int32_t b = Binary(e->b, CELL(fp + c), k);                    \
    SET_CELL(sp - 4, b);                                          \
    SET_CELL(sp - 8, k);                                          \
    int32_t a = TOP();                                            \
    SET_TOP(int32_t(expr));                                       \
    NEXT_FUSED(5);                                                \
  }
  VM_BINARY_OPS(L_K_BINARY2)
#undef L_K_BINARY2
  // The cell at x + b (an element at a constant index): the address's cell, then b's below
  // it, as the pushes and the addition leave them; then the load, maybe an operation of the
  // top with it.
#define K_K_LOAD_WORK(binary)                                     \
  int32_t x = e->a, k = e[1].a;                                   \
  if (!SP_FITS(8, (binary) ? 4 : 0)) BAIL0();                     \
  uint32_t at = uint32_t(Wrap(int64_t(x) + k));                   \
  SET_CELL(sp - 4, int32_t(at));                                  \
  SET_CELL(sp - 8, k);                                            \
  if (at > dataSize - 4) {                                        \
    sp -= 4;                                                      \
    BAIL(3);                                                      \
  }                                                               \
  int32_t b = CELL(at);                                           \
  SET_CELL(sp - 4, b)
f_k_k_load: {
  K_K_LOAD_WORK(false);
  sp -= 4;
  NEXT_FUSED(4);
}
#define K_K_LOAD_BINARY(i, expr)                                  \
  f_k_k_load_binary_##i: {                                        \
    K_K_LOAD_WORK(true);                                          \
    int32_t a = TOP();                                            \
    SET_TOP(int32_t(expr));                                       \
    NEXT_FUSED(5);                                                \
  }
  VM_BINARY_OPS(K_K_LOAD_BINARY)
#undef K_K_LOAD_BINARY
#undef K_K_LOAD_WORK
f_k_k_store: {
  // A store into the cell at x + b: the constant v pushed first where the entry has one, then
  // x and b, their sum over x's cell, the store of the value below it, and the pop; the cells
  // left below the stack top as the instructions leave them, the store last.
  bool pushes = e->kind == VMK_K_K_K_STORE;
  const VMInstr* x = pushes ? e + 1 : e;
  if (pushes ? !SP_FITS(12, 0) : !SP_FITS(8, 4)) BAIL0();
  intptr_t top = sp;  // the value's cell
  if (pushes) {
    top -= 4;
    SET_CELL(top, e->a);
  }
  int32_t k = x[1].a;
  uint32_t at = uint32_t(Wrap(int64_t(x->a) + k));
  SET_CELL(top - 4, int32_t(at));
  SET_CELL(top - 8, k);
  if (at > dataSize - 4) {
    sp = top - 4;
    BAIL(pushes ? 4 : 3);  // the STORE faults
  }
  SET_CELL(at, CELL(top));
  sp = top + 4;
  NEXT_FUSED(pushes ? 6 : 5);
}
f_g_g_push: {
  // Two globals past the stack pushed: their values, g's above h's.
  int32_t g = e->a, h = e[2].a;
  if (sp < 8 || !IN_HEAP(g) || !IN_HEAP(h)) BAIL0();
  SET_CELL(sp - 4, CELL(uint32_t(g)));
  SET_CELL(sp - 8, CELL(uint32_t(h)));
  sp -= 8;
  NEXT_FUSED(4);
}
  // A result r stored into local s: the result's cell, s's below it, as the store leaves them;
  // then on past the sequence's n instructions.
#define INTO_LOCAL(r, s, n) \
  SET_CELL(sp - 4, r);      \
  SET_CELL(sp - 8, s);      \
  SET_CELL(fp + (s), r);    \
  NEXT_FUSED(n)
  // local s = local c op k.
#define L_K_STORE(i, expr)                                                \
  f_l_k_store_##i: {                                                      \
    int32_t c = e->a, b = e[2].a, s = e[4].a;                             \
    if (sp < 8 || !ABOVE_SP(c) || !IN_FRAME(s)) BAIL0();                  \
    int32_t a = CELL(fp + c);                                             \
    int32_t r = int32_t(expr);                                            \
    INTO_LOCAL(r, s, 7);                                                  \
  }
  VM_BINARY_OPS(L_K_STORE)
#undef L_K_STORE
  // local s = (local c op local d) / k or % k; k is neither 0 nor -1, so there is no fault and
  // no overflow.
#define L_L_DIVMOD_LSTORE(i, expr)                                                    \
  f_l_l_divmod_lstore_##i: {                                                          \
    int32_t c = e->a, d = e[2].a, k = e[5].a, s = e[7].a;                             \
    if (sp < 8 || !ABOVE_SP(c) || !ABOVE_SP(d) || !IN_FRAME(s)) BAIL0();              \
    int32_t a = CELL(fp + c), b = CELL(fp + d);                                       \
    int32_t r = int32_t(expr);                                                        \
    r = e[6].plain == OP_DIV ? r / k : r % k;                                         \
    INTO_LOCAL(r, s, 10);                                                             \
  }
  VM_BINARY_OPS(L_L_DIVMOD_LSTORE)
#undef L_L_DIVMOD_LSTORE
#undef INTO_LOCAL
  // (local c cmp k) and/or (local d cmp2 m), and the branch on it: the joined result's cell,
  // the second comparison's below it and m's below that, as the instructions leave them.
#define L_K_CMP2_LOGIC_JUMP(i, expr)                                                  \
  f_l_k_cmp2_logic_jump_##i: {                                                        \
    int32_t c = e->a, d = e[4].a, m = e[6].a;                                         \
    if (!SP_FITS(12, 0) || !ABOVE_SP(c) || !ABOVE_SP(d)) BAIL0();                     \
    int32_t first = Compare(e->b >> 8, CELL(fp + c), e[2].a);                     \
    int32_t a = CELL(fp + d), b = m;                                                  \
    int32_t r = (expr);                                                               \
    int32_t l = e[8].plain == OP_LAND ? (first && r != 0) : (first || r != 0);        \
    SET_CELL(sp - 4, l);                                                              \
    SET_CELL(sp - 8, r);                                                              \
    SET_CELL(sp - 12, m);                                                             \
    if ((l != 0) == ((e->b & 0xFF) == OP_TJUMP)) e = base + e->target;                \
    else e += 10;                                                                     \
    DISPATCH();                                                                       \
  }
  VM_COMPARE_OPS(L_K_CMP2_LOGIC_JUMP)
#undef L_K_CMP2_LOGIC_JUMP
  // The result r of a sequence's first n instructions (its cell written) joined to the cell
  // below it by the logical and or or of instruction n, maybe then the branch on that.
#define JOIN_TAIL(n, r)                                                             \
  int32_t t = TOP();                                                                \
  int32_t l = e[n].plain == OP_LAND ? (t != 0 && (r) != 0) : (t != 0 || (r) != 0); \
  SET_TOP(l);                                                                       \
  if (e->count == (n) + 1) NEXT_FUSED((n) + 1);                                     \
  sp += 4;                                                                          \
  BRANCH(l, (n) + 2)
  // Two loaded cells compared: the first's value a and its base below it at SP - 4, then the
  // second cell's address x + k, so that a load of a cell the sequence wrote reads what the
  // instructions left there. Then the comparison a cmp b (b below it, k below that), maybe joined
  // to the cell under the sequence and maybe the branch on it. n: the instructions up to the
  // comparison, `before` those up to the first load.
#define LOADED_CMP_TAIL(n, before, expr)                                            \
  if (at > dataSize - 4) {                                                          \
    sp -= 4;                                                                        \
    BAIL(before);                                                                   \
  }                                                                                 \
  int32_t a = CELL(at);                                                             \
  SET_CELL(sp - 4, a);                                                              \
  int32_t x = e[(before) + 1].a, k = e[(before) + 2].a;                             \
  uint32_t at2 = uint32_t(Wrap(int64_t(x) + k));                                    \
  SET_CELL(sp - 8, int32_t(at2));                                                   \
  SET_CELL(sp - 12, k);                                                             \
  if (at2 > dataSize - 4) {                                                         \
    sp -= 8;                                                                        \
    BAIL((n) - 2);                                                                  \
  }                                                                                 \
  int32_t b = CELL(at2);                                                            \
  int32_t r = (expr);                                                               \
  SET_CELL(sp - 4, r);                                                              \
  SET_CELL(sp - 8, b);                                                              \
  if (e->count == (n)) {                                                            \
    sp -= 4;                                                                        \
    NEXT_FUSED(n);                                                                  \
  }                                                                                 \
  JOIN_TAIL(n, r)
#define L_FIELD_K_CMP(i, expr)                                                      \
  f_l_field_k_cmp_##i: {                                                            \
    int32_t c = e->a, fb = e[6].a;                                                  \
    if (!SP_FITS(12, e->count > 14 ? 4 : 0) || !ABOVE_SP(c)) BAIL0();               \
    int32_t field = Wrap(int64_t(Wrap(int64_t(CELL(fp + c)) * e[2].a)) + e[4].a);    \
    uint32_t at = uint32_t(Wrap(int64_t(field) + fb));                              \
    SET_CELL(sp - 4, int32_t(at));                                                  \
    SET_CELL(sp - 8, fb);                                                           \
    LOADED_CMP_TAIL(14, 8, expr);                                                   \
  }
#define K_K_CMP(i, expr)                                                            \
  f_k_k_cmp_##i: {                                                                  \
    int32_t fb = e[1].a;                                                            \
    if (!SP_FITS(12, e->count > 9 ? 4 : 0)) BAIL0();                                \
    uint32_t at = uint32_t(Wrap(int64_t(e->a) + fb));                               \
    SET_CELL(sp - 4, int32_t(at));                                                  \
    SET_CELL(sp - 8, fb);                                                           \
    LOADED_CMP_TAIL(9, 3, expr);                                                    \
  }
  VM_COMPARE_OPS(L_FIELD_K_CMP)
  VM_COMPARE_OPS(K_K_CMP)
#undef L_FIELD_K_CMP
#undef K_K_CMP
#undef LOADED_CMP_TAIL
  // A global past the stack compared with a constant (the result's cell, k's below it), or
  // the global's value, maybe negated, in its cell; joined to the cell below.
#define G_K_CMP_LOGIC(i, expr)                                                      \
  f_g_k_cmp_logic_##i: {                                                            \
    int32_t g = e->a, b = e[2].a;                                                   \
    if (!SP_FITS(8, 4) || !IN_HEAP(g)) BAIL0();                                     \
    int32_t a = CELL(uint32_t(g));                                                  \
    int32_t r = (expr);                                                             \
    SET_CELL(sp - 4, r);                                                            \
    SET_CELL(sp - 8, b);                                                            \
    JOIN_TAIL(4, r);                                                                \
  }
  VM_COMPARE_OPS(G_K_CMP_LOGIC)
#undef G_K_CMP_LOGIC
f_g_logic: {
  int32_t g = e->a;
  if (!SP_FITS(4, 4) || !IN_HEAP(g)) BAIL0();
  int32_t v = CELL(uint32_t(g));
  unsigned n = 2;
  if (e[2].plain == OP_LNOT) {
    v = v == 0;
    n = 3;
  }
  SET_CELL(sp - 4, v);
  JOIN_TAIL(n, v);
}
#undef JOIN_TAIL
#undef TWO_LOCALS
#undef BRANCH
#undef VM_BINARY_OPS
#undef VM_COMPARE_OPS

bytes: {
  // The program's decoded form went away under a native: the bytes run the rest.
  L.sp = int32_t(sp); L.ip = int32_t(ip); L.fp = int32_t(fp); L.flags = flags;
  uint64_t steps = 0;
  result = VMLoop_runBytes(remaining, call, &steps);
  if (stepsOut) *stepsOut = maxSteps - remaining + steps;
  return result;
}

halt:
  DebugLog(u"! VM halted: %s (IP %08X SP %08X FP %08X)\n", fault, faultIp, int32_t(sp), int32_t(fp));
  flags = (flags & ~VM_RUNNING) | VM_FAULTED;
  result = 0;

done:
  L.sp = int32_t(sp); L.ip = int32_t(ip); L.fp = int32_t(fp); L.flags = flags;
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
#undef ABOVE_SP
#undef SP_FITS
#undef IN_HEAP
}
