// The loop over the decoded form of installed programs (script/vm_code.h). Sections: the
// operation of a fused entry; the loop (entering an IP, the plain handlers, the fused
// handlers, handing over to the bytes). The fused handlers are in vm_fast_fused.inc (locals,
// globals, calls and returns), vm_fast_words.inc (cells at computed addresses compared, as
// words of names are, and values joined by a logical and or or), vm_fast_runs.inc (what a
// statement runs together with the ones after it), vm_fast_text.inc (units of texts kept in
// cells), vm_fast_calls.inc (natives' calls whose pushes run with them),
// vm_fast_pushed_calls.inc (script functions' calls whose argument's push runs with them),
// vm_fast_fields.inc (fields of elements at an index computed on top, as records are copied),
// vm_fast_logic.inc (values joined by logical ands and ors without a branch of their own),
// vm_fast_flags.inc (flags in globals joined and branched on), vm_fast_label_globals.inc (the
// same joined in any grouping), vm_fast_store_calls.inc (calls of functions that only store constants), vm_fast_records.inc
// (fields of elements at a local's index), vm_fast_value_calls.inc (calls of functions that
// work out one value of their arguments), vm_fast_sum_keep.inc (a sum of elements kept in a
// local, compared with an element and stored into it), vm_fast_arith.inc (runs of operations on locals and constants,
// whose operations run in ArithRun, vm_fast_arith_run.inc, out of the loop), vm_fast_joined.inc
// (a comparison with a constant joined to the value below and branched on, a local copied and
// the loop's joined condition), vm_fast_terms.inc (comparisons of locals and elements joined
// and branched on), vm_fast_element_index.inc (an element at an index read from another
// element), vm_fast_search_calls.inc (calls of functions that search rows of words for a key,
// whose search runs in SearchCall, vm_fast_search_call_run.inc, out of the loop) and
// vm_fast_seed.inc (a global worked out from a global by two operations and a division or
// remainder) and vm_fast_two_terms.inc (two globals each worked out with a constant, joined and
// stored), included into the loop. The loops of UNIT_LOOP entries run out of the loop in
// vm_fast_unit_loop_run.inc, those of INDEX_SCAN entries (an element at a local's index compared,
// the local stepped and the loop's condition) in vm_fast_index_scan_run.inc, those of GLOBAL_LOOP
// entries (a loop's body on globals in label code) in vm_fast_global_loop_run.inc. A field copied
// from one element at a local's index into another (records shifted along an array) runs in
// vm_fast_field_copy.inc. The passes of a PROBE_LOOP entry (rows probed for a key at an index
// stepped until a hit) run in vm_fast_probe_loop_run.inc. Three fields of elements at locals'
// indices worked out by two operations and joined (`&& a[i].x < a[j].x + a[j].w`) run in
// FieldTerm, through INDEX2_SUM_KEEP's handler as the loops do, and so does a conditional
// expression picking one of two elements of matrices by a comparison of two, and its store
// (ElementPick, vm_fast_element_pick_run.inc).
#include <climits>
#include <algorithm>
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

// A G_K_K_DIVMOD_GSTORE entry's b where its operations are a product and a sum, as a
// pseudo-random seed is stepped.
constexpr int32_t kProductSumOps = 2 | 0 << 8;
// A G_K_K_DIVMOD_GSTORE entry's value of the global x it read: its two operations with their
// constants, then the division or remainder (by a constant neither 0 nor -1). Kept out of the
// loop, as the bodies of the longer handlers are.
[[gnu::noinline]] int32_t TwoOperationsDivided(const VMInstr* e, int32_t x) {
  // A product and a sum without a jump on the operations.
  int32_t r = e->b == kProductSumOps ? Wrap(int64_t(Wrap(int64_t(x) * e[2].a)) + e[4].a)
                                  : Binary(e->b >> 8, Binary(e->b & 0xFF, x, e[2].a), e[4].a);
  return e[7].plain == OP_DIV ? r / e[6].a : r % e[6].a;
}

// A G_K_G_K_GSTORE entry's value of the globals x and y it read: each with its constant, then
// the two joined. Kept out of the loop, as the bodies of the longer handlers are.
[[gnu::noinline]] int32_t TwoTermsJoined(const VMInstr* e, int32_t x, int32_t y) {
  int32_t m = e[6].a, op3 = e->b >> 16;
  // A sum of a global plus a constant and a remainder (as a delay is stepped by a count taken
  // modulo a constant) without a jump on the operations.
  constexpr int32_t kSumRemainder = 0 | 0 << 8 | VM_BINARY_MOD << 16;
  if (e->b == kSumRemainder) return Wrap(int64_t(Wrap(int64_t(x) + e[2].a)) + y % m);
  int32_t a = Binary(e->b & 0xFF, x, e[2].a);
  int32_t b = op3 == VM_BINARY_DIV ? y / m : op3 == VM_BINARY_MOD ? y % m : Binary(op3, y, m);
  return Binary(e->b >> 8 & 0xFF, a, b);
}

// A comparison by its index (6..11) without a jump on the index: which of a < b, a == b and
// a > b holds picks the bit of the comparison's mask.
inline int32_t Compare(int32_t index, int32_t a, int32_t b) {
  static constexpr uint8_t kHolds[6] = {0b001, 0b011, 0b100, 0b110, 0b010, 0b101};  // LT LE GT GE EQ NE
  return (kHolds[index - 6] >> ((a > b) * 2 + (a == b))) & 1;
}

// Eight bytes of the data area (two cells), as two cell reads see them.
inline uint64_t Rd64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

// A chain of comparisons whose cells VM_CHAIN_SAME_CELLS describes (script/vm_code.h): every
// first cell at row + at (row: the local's element's offset, or 0) and every second cell at its
// constant. The ends of both ranges checked once hold them all past the stack, so the
// comparisons cannot fault and may run in any order: those before the last decide the join
// before it, and under and or or the first that settles it ends them. The last comparison's
// link, result and second value come back; no link where a check fails (nothing was written).
struct ChainResult {
  const VMChainLink* last = nullptr;
  int32_t joined = 0, r = 0, b = 0;
};
[[gnu::noinline]] ChainResult SameCellsChain(const VMChainLink* first, const uint8_t* data, intptr_t sp, intptr_t fp,
                                             uint32_t heapCells) {
  ChainResult out;
  uint32_t row = 0;
  unsigned how = uint32_t(first->how);
  if (how & 1 << 16) {
    int64_t c = int64_t(fp) + first->c;
    if (c < sp || c > VM_STACK_SIZE - 4) return out;
    row = uint32_t(Wrap(int64_t(Rd(data + c)) * first->m));
  }
  if (uint64_t(uint32_t(row + uint32_t(first->lo) - VM_STACK_SIZE)) + uint32_t(first->span) >= heapCells ||
      uint64_t(uint32_t(uint32_t(first->lo2) - VM_STACK_SIZE)) + uint32_t(first->span2) >= heapCells)
    return out;
  const VMChainLink* last = first + (how >> 24) - 1;
  const VMChainLink* link = first;
  int32_t joined;
  if (how & (VM_CHAIN_ALL_AND | VM_CHAIN_ALL_OR)) {
    int32_t settles = how & VM_CHAIN_ALL_AND ? 0 : 1;
    joined = 1 - settles;
    for (; link != last; ++link) {
      int32_t a = Rd(data + uint32_t(row + uint32_t(link->at))), b = Rd(data + uint32_t(link->at2));
      unsigned cmp = uint32_t(link->how) & 0xFF;
      if ((cmp == 10 ? a == b : Compare(int32_t(cmp), a, b)) == settles) {
        joined = settles;
        break;
      }
    }
  } else {
    for (joined = 0; link != last; ++link) {
      int32_t a = Rd(data + uint32_t(row + uint32_t(link->at))), b = Rd(data + uint32_t(link->at2));
      unsigned cmp = uint32_t(link->how) & 0xFF;
      int32_t r = cmp == 10 ? a == b : Compare(int32_t(cmp), a, b);
      joined = link == first ? r : ((link->how >> 8) & 0xFF) == OP_LAND ? joined & r : joined | r;
    }
  }
  int32_t b = Rd(data + uint32_t(last->at2));
  int32_t a = Rd(data + uint32_t(row + uint32_t(last->at)));
  unsigned lastHow = uint32_t(last->how);
  int32_t r = (lastHow & 0xFF) == 10 ? a == b : Compare(int32_t(lastHow & 0xFF), a, b);
  out.joined = ((lastHow >> 8) & 0xFF) == OP_LAND ? joined & r : joined | r;
  out.r = r;
  out.b = b;
  out.last = last;
  return out;
}

// A FLAG_COND_JUMP condition of n terms (script/vm_code.h), its globals checked past the stack
// and SP's room for its cells: the terms' tests, the cells below SP the last term and the last
// join leave (the joined value, the last term's value, maybe a comparison's constant), and
// whether the branch is taken. Out of the loop, so that the loop's registers stay as its other
// handlers want them.
template <unsigned n>
[[gnu::noinline]] bool FlagCondition(const VMCond* q, uint8_t* data, intptr_t sp) {
  uint32_t all = 1, r = 0;
  int32_t v = 0;
  for (unsigned t = 0; t < n; ++t) {
    v = Rd(data + uint32_t(q->test[t].at));
    r = uint64_t(uint32_t(v) - q->test[t].lo) < q->test[t].count;
    all &= r;
  }
  uint32_t cells = q->cells;
  Wr(data + sp - 4, int32_t(all ^ q->ors));
  Wr(data + sp - 8, cells & VM_COND_RAW_LAST ? v : int32_t(r ^ q->ors));
  if (cells & VM_COND_CONSTANT_CELL) Wr(data + sp - 12, q->k);
  return all ^ q->sense;
}

// A condition's row of cells (bytes of them, 8 to 32) copied below SP as one block, by two copies
// that overlap where the cells are fewer than 4 or 8.
[[gnu::always_inline]] inline void CopyRow(uint8_t* at, const uint8_t* row, uint32_t bytes) {
  if (bytes <= 16) {
    memcpy(at, row, 8);
    memcpy(at + bytes - 8, row + bytes - 8, 8);
  } else {
    memcpy(at, row, 16);
    memcpy(at + bytes - 16, row + bytes - 16, 16);
  }
}

// A FLAG_TREE_JUMP condition (script/vm_code.h), its globals checked past the stack and SP's
// room for its cells: the terms' truth values make the index into its tables and its rows of
// cells (image: VMCode::flagImages at the tree's), the cells below SP take what its instructions
// leave there, and whether the branch is taken comes back. Out of the loop, as FlagCondition is.
[[gnu::noinline]] bool FlagTree(const VMFlagTree* t, const int32_t* image, uint8_t* data, intptr_t sp) {
  int32_t value[VM_FLAG_TREE_TERMS];
  uint32_t index = 0;
  for (uint32_t j = 0, n = t->terms; j < n; ++j) {
    const VMFlagTerm& term = t->term[j];
    int32_t v = Rd(data + uint32_t(term.at));
    value[j] = v;
    index |= uint32_t(uint64_t(uint32_t(v) - term.lo) < term.count) << j;
  }
  // The row's cells as one block.
  const uint8_t* row = reinterpret_cast<const uint8_t*>(image + index * VM_FLAG_TREE_ROW);
  uint32_t bytes = 4 * t->cells;
  uint8_t* at = data + sp - bytes;
  CopyRow(at, row, bytes);
  for (uint32_t r = 0; r < t->raws; ++r) Wr(data + sp - 4 * (t->rawCell[r] + 1), value[t->rawTerm[r]]);
  return (t->jumps >> index) & 1;
}

// A WORDS_SCAN entry's search (script/vm_code.h: VMScan) after its chain missed a row, as
// WORDS_JUMP runs it: the index local stepped as the step entry steps it and the next row
// compared, for as long as the rows miss, the loop's condition holds the next index, the budget
// holds another pass (the step's and the chain's) and the next row lies past the stack. Each
// pass writes the same cells below SP (the chain's cover the step's), so only the last chain's
// are written, and the local once. The entry to go on at comes back: the chain's target where a
// row holds, else the step's entry, which runs the last step itself (nothing written where no
// pass ran: the frame's cells or the bound failed their checks, or the first step ends the loop).
struct ScanEnd {
  const VMInstr* next;
  uint64_t remaining;
};
// Four words to a name (span 12: the two halves of a row are its 16 bytes) keep the pass to two
// reads of the row and the key's halves in registers. Each form is a function of its own, the
// loop's handler choosing by the span: the registers they use are then those the loop's
// allocation counts on for the call.
template <bool kFour>
[[gnu::noinline]] ScanEnd WordsScanOf(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint64_t remaining,
                                      uint32_t heapCells) {
  const VMCode* dec = VMLoop_live.registers.decoded;
  const VMScan* s = dec->scans.data() + e->next;
  const VMInstr* base = dec->ops.data();
  ScanEnd out{base + s->step, remaining};
  auto inHeap = [&](uint32_t at, uint32_t size) { return uint64_t(uint32_t(at - VM_STACK_SIZE)) + size < heapCells; };
  // The chain has checked SP's room, the key's words and the index local; a bound or a test in
  // another local is checked here.
  uint32_t lo = s->lo;
  uint64_t count = s->count;
  if (s->bound != VM_SCAN_CONSTANT) {
    int64_t least = int64_t(fp) + s->least;
    if (least < sp || least + s->spread > VM_STACK_SIZE - 4) return out;
    if (s->bound == VM_SCAN_CONDITION) {
      if (uint64_t(uint32_t(Rd(data + fp + s->other)) - s->otherLo) >= s->otherCount) return out;
    } else {
      bool local = s->bound == VM_SCAN_LOCAL;
      if (!local && !inHeap(uint32_t(s->at), 0)) return out;
      VMCode_range(s->cmp, Rd(data + (local ? fp + s->at : intptr_t(uint32_t(s->at)))), s->holds, &lo, &count);
    }
  }
  // The rows from the missed one, its address stepped by the element's size (wrapping as the
  // address the instructions compute does), and the local with them.
  uint8_t* c = data + fp + s->local;
  uint32_t v = uint32_t(Rd(c)), delta = uint32_t(s->delta), span = kFour ? 12 : s->span, steps = s->steps;
  uint32_t x = uint32_t(Wrap(int64_t(int32_t(v)) * s->m)) + s->row, stride = delta * uint32_t(s->m);
  const uint8_t* q = data + s->key;
  uint64_t q0 = Rd64(q), q1 = Rd64(q + span - 4);
  int32_t differs = s->differs, joined = 0;
  uint64_t before = remaining;
  while (true) {
    uint32_t w = v + delta, to = x + stride;
    if (uint64_t(w - lo) >= count || remaining < steps || !inHeap(to, span)) break;
    remaining -= steps;
    v = w;
    x = to;
    const uint8_t* p = data + x;
    uint64_t differ = (Rd64(p) ^ q0) | (Rd64(p + span - 4) ^ q1);
    if (!kFour && span > 12)
      for (uint32_t at = 8; at + 4 < span; at += 8) differ |= Rd64(p + at) ^ Rd64(q + at);
    joined = int32_t(differ == 0) ^ differs;
    if (joined) break;
  }
  if (remaining == before) return out;
  if (joined) out.next = base + s->target;
  out.remaining = remaining;
  int32_t b = Rd(q + span);
  Wr(c, int32_t(v));
  Wr(data + sp - 4, joined);
  Wr(data + sp - 8, int32_t(Rd(data + x + span) == b) ^ differs);
  Wr(data + sp - 12, b);
  return out;
}

// A return of `leave` (LEAVE_FUNC or LEAVE_FUNC_STD, its value at SP) to a caller in the code
// with the stack as a call leaves it, where no return kept for its return address holds (script/
// vm_code.h): what LEAVE_FUNC (the argument count at the return address) and LEAVE_FUNC_STD (the
// count its operand) do, checked up front, and the return kept for the next ones. The entry to
// go on at (its byte offset in the entries) and the value's cell once the frame and the
// arguments are popped come back; entry -1 where a check fails. Counts are only ever lowered, so
// a return kept holds for a later one by a LEAVE entry of the same b to the same address with a
// lower FP, SP holding the value and the saved FP inside the stack.
struct Return {
  int32_t entry;
  intptr_t top;
};
[[gnu::noinline]] Return KeepReturn(const VMInstr* leave, intptr_t sp, intptr_t fp, intptr_t callFrame) {
  // The loop's program: its registers' (they are the loop's own while it runs).
  const RegisterBlock& L = VMLoop_live.registers;
  VMCode* dec = L.decoded;
  const uint8_t* data = L.data;
  uint32_t codeSize = L.codeSize;
  Return out{-1, 0};
  if (uint32_t(fp) > VM_STACK_SIZE - 8) return out;
  uint32_t to = uint32_t(Rd(data + fp + 4));
  if (to >= codeSize || uint32_t(sp) > VM_STACK_SIZE - 4 || fp == callFrame ||
      uint32_t(Rd(data + fp)) > VM_STACK_SIZE)
    return out;
  bool std = leave->plain == OP_LEAVE_FUNC_STD;
  uint32_t k = std ? uint32_t(leave->b) & 0xFF : dec->code[to];
  intptr_t top = fp + 4 + intptr_t(k);
  if (top > VM_STACK_SIZE - 4) return out;
  int32_t i = dec->at[std ? to : to + 1];
  if (i < 0 || top + dec->ops[size_t(i)].guard > VM_STACK_SIZE) return out;
  VMKeptReturn& kept = dec->returns[to & (VM_KEPT_RETURNS - 1)];
  kept.to = int32_t(to);
  kept.entry = i * int32_t(sizeof(VMInstr));
  kept.top = int32_t(4 + k);
  kept.limit = int32_t(VM_STACK_SIZE - 4 - intptr_t(k) - std::max(dec->ops[size_t(i)].guard, 4) + 1);
  // The LEAVE entry keeps it too (script/vm_code.h), and finds the table's from now on.
  VMInstr& own = dec->ops[size_t(leave - dec->ops.data())];
  own.b &= ~VM_LEAVE_FIRST;
  kept.leave = own.b;
  if (dec->ops[size_t(i)].guard <= 4) {
    own.target = kept.to;
    own.next = kept.entry;
    own.a = kept.top;
  }
  out.entry = kept.entry;
  out.top = top;
  return out;
}

// The place of a call's callee in a table of calls of one shape (the call's count once it was
// found, 2 + the place; 1 before), a new place at the end the first time, with the table's
// stamp and the frame the call makes; null where the table is full (the count is one byte).
template <class Kept>
Kept* KeptCall(std::vector<Kept>& table, VMInstr* call) {
  size_t place = call->count > 1 ? call->count - 2u : table.size();
  if (place > 253) return nullptr;
  if (place == table.size()) table.emplace_back();
  call->count = uint8_t(place + 2);
  Kept& k = table[place];
  k.stamp = call->next;
  k.frame = call->b;
  return &k;
}

// The callee of a STORES_CALL entry (script/vm_code.h) found under the stamp the entry keeps
// it by (its `next`): where it makes its frame (the entry's b: the bytes the return address, the
// old FP and the frame take), then runs one run of constants stored past the stack and returns a
// constant by LEAVE_FUNC, what the call does is kept (VMStoresCall) and the entry's count finds it;
// else, or where the table of such calls is full, the entry is made a plain CALL for good.
[[gnu::noinline]] const VMStoresCall* FindStoresCall(VMCode* dec, size_t site) {
  VMInstr* base = dec->ops.data();
  VMInstr* call = base + site;
  const VMInstr* body = reinterpret_cast<const VMInstr*>(reinterpret_cast<const char*>(base) + call->target) + 1;
  call->kind = OP_CALL;
  if (call->b < 0 || body->kind != VMK_K_K_K_STORE_RUN) return nullptr;
  const VMStoreRun* run = dec->storeRuns.data() + body->b;
  const VMInstr* last = base + run->last;
  const VMInstr* leave = last->next >= 0 ? base + last->next : last + 6;
  int32_t pop = dec->at[call->end + 1];
  if (leave->kind != VMK_K_LEAVE || leave[1].plain != OP_LEAVE_FUNC || pop < 0 ||
      size_t(pop) + 1 >= dec->ops.size())
    return nullptr;
  // A call whose stores write a cell of the stack, or whose frame and the stack bytes after it
  // fit at no SP, never runs here.
  uint32_t count = dec->code[call->end];
  int64_t low = int64_t(call->b) + 12, high = int64_t(VM_STACK_SIZE) - count - uint32_t(base[pop + 1].guard);
  if (run->lo < VM_STACK_SIZE || high < low) return nullptr;
  VMStoresCall* kept = KeptCall(dec->storeCalls, call);
  if (!kept) return nullptr;
  VMStoresCall& s = *kept;
  s.cell = uint32_t(Wrap(int64_t(body[1].a) + body[2].a));
  s.value = body->a;
  s.at = run->at;
  s.stores = run->stores;
  s.hi = run->hi;
  s.address = Wrap(int64_t(last[1].a) + last[2].a);
  s.offset = last[2].a;
  s.returned = leave->a;
  // Cells written one after the other, from the first store's on, are copied as one block.
  s.words = 0;
  if (s.stores + 1 <= VM_STORES_WORDS) {
    const int32_t* stored = dec->stored.data() + s.at;
    bool next = true;
    for (uint32_t n = 0; n < s.stores && next; ++n) next = uint32_t(stored[2 * n]) == s.cell + 4 * (n + 1);
    if (next && s.stores) {
      s.words = s.stores + 1;
      s.values[0] = s.value;
      for (uint32_t n = 0; n < s.stores; ++n) s.values[n + 1] = stored[2 * n + 1];
    }
  }
  s.count = count;
  s.after = pop + 1;
  s.low = int32_t(low);
  s.room = uint32_t(high - low);
  s.steps = 2u + body->steps + run->steps + leave->steps;  // the POP and ENTER_FUNC too
  call->kind = VMK_STORES_CALL;
  return &s;
}

// The rung of ladder `l` that stops at value `a`: the first whose constant it is, else the last.
[[gnu::always_inline]] inline const VMLadderRung* LadderRung(const VMCode* dec, const VMLadder& l, int32_t a) {
  const VMLadderRung* rung = dec->rungs.data() + l.at;
  const VMLadderRung* last = rung + l.rungs - 1;
  // Constants in turn from the first one's: the rung is found by the variable's distance from it.
  uint32_t d = uint32_t(a) - uint32_t(l.low);
  if (d < l.dense) return rung + d;
  while (rung != last && rung->k != a) ++rung;
  return rung;
}

#include "script/vm_fast_search_call_run.inc"

// Whether the comparisons of `q` make a set of VMValueCall's (its fields set where they do): all
// on one local, each range inside a window of 64 values or its complement inside, the window's
// first value tried at each range's (or complement's) first, so that windows across the wrap of
// 32-bit values are found too.
bool CondSet(const VMCond& q, VMValueCall& v) {
  if (q.globals != 0 || q.tests < 2) return false;
  for (unsigned n = 1; n < q.tests; ++n)
    if (q.test[n].at != q.test[0].at) return false;
  constexpr uint64_t kAll = uint64_t(1) << 32;
  // The range's first value and size, or its complement's where the range is the larger.
  auto start = [](const VMCondTest& t) { return t.count <= kAll / 2 ? t.lo : uint32_t(t.lo + t.count); };
  auto size = [](const VMCondTest& t) { return t.count <= kAll / 2 ? t.count : kAll - t.count; };
  for (unsigned w = 0; w < q.tests; ++w) {
    uint32_t first = start(q.test[w]);
    uint32_t out = 1;  // all tests hold outside the window so far
    bool fits = true;
    for (unsigned n = 0; n < q.tests && fits; ++n) {
      const VMCondTest& t = q.test[n];
      fits = size(t) == 0 || uint64_t(uint32_t(start(t) - first)) + size(t) <= 64;
      if (t.count <= kAll / 2) out = 0;  // outside a range inside the window, the test fails
    }
    if (!fits) continue;
    for (uint32_t d = 0; d < 64; ++d) {
      uint32_t x = first + d, all = 1;
      for (unsigned n = 0; n < q.tests; ++n) all &= uint64_t(x - q.test[n].lo) < q.test[n].count;
      v.set[d] = uint8_t(all ^ q.ors);
    }
    v.set[64] = uint8_t(out ^ q.ors);
    v.setAt = q.test[0].at;
    v.setBase = first;
    v.lastLo = q.test[q.tests - 1].lo;
    v.lastCount = q.test[q.tests - 1].count;
    v.ors = q.ors;
    return true;
  }
  return false;
}

// A callee's body of VM_VALUE_SELECT's shape (script/vm_code.h), read from its entries' first
// instructions: the comparison, the two sides, the steps of the longer path (the comparison's,
// its side's and the return's) and the least and greatest frame offset the body reads.
struct Select {
  uint32_t cmp = 0, steps = 0;
  int32_t x = 0, y = 0, lmin = INT32_MAX, lmax = INT32_MIN;
  VMSelectArm arm[2];
};
bool SelectOf(const VMCode* dec, size_t at, Select* s) {
  const VMInstr* base = dec->ops.data();
  size_t n = dec->ops.size();
  // The entry of the instruction at `i`, through the GOTOs where a trace ran into code decoded
  // before; false past the entries.
  auto instr = [&](size_t& i) {
    for (int hops = 0; i < n && base[i].plain == VMK_GOTO && hops < 4; ++hops) {
      if (base[i].target < 0) return false;
      i = size_t(base[i].target);
    }
    return i < n && base[i].plain != VMK_GOTO;
  };
  auto constant = [&](size_t i) {
    uint8_t op = base[i].plain;
    return op == OP_LOADCONST || op == OP_PUSH || op == OP_PUSHB || op == OP_PUSHZ;
  };
  auto local = [&](int32_t at) {
    s->lmin = std::min(s->lmin, at);
    s->lmax = std::max(s->lmax, at);
  };
  // [const x][LOAD_FP][const y][cmp][FJUMP|TJUMP].
  size_t i = at;
  if (!instr(i) || !constant(i)) return false;
  s->x = base[i++].a;
  if (!instr(i) || base[i++].plain != OP_LOAD_FP || !instr(i) || !constant(i)) return false;
  s->y = base[i++].a;
  if (!instr(i)) return false;
  int cmp = VMCode_binaryIndex(base[i].plain);
  if (cmp < 6 || cmp > 11) return false;
  s->cmp = uint32_t(cmp);
  ++i;
  if (!instr(i) || (base[i].plain != OP_FJUMP && base[i].plain != OP_TJUMP) || base[i].target < 0) return false;
  local(s->x);
  uint32_t condSteps = 5;
  // The side the branch jumps to is taken where the comparison is 0 (FJUMP) or not (TJUMP).
  size_t sides[2] = {size_t(base[i].target), i + 1};
  if (base[i].plain == OP_TJUMP) std::swap(sides[0], sides[1]);
  uint32_t steps[2];
  for (int h = 0; h < 2; ++h) {
    // [const k], or [const x][LOAD_FP] maybe then [INVSIGN] or [const k][ADD|SUB|MUL]: the
    // argument at x times m plus k.
    VMSelectArm& arm = s->arm[h];
    size_t j = sides[h];
    if (!instr(j) || !constant(j)) return false;
    uint32_t k = uint32_t(base[j++].a);
    arm = {s->x, 0, k, 0, 0, 0};
    steps[h] = 1;
    if (!instr(j)) return false;
    if (base[j].plain == OP_LOAD_FP) {
      arm.x = int32_t(k);
      arm.m = 1;
      arm.c = 0;
      local(arm.x);
      ++j;
      ++steps[h];
      if (!instr(j)) return false;
      if (base[j].plain == OP_INVSIGN) {
        arm.m = ~0u;
        ++j;
        ++steps[h];
      } else if (constant(j)) {
        k = uint32_t(base[j++].a);
        if (!instr(j)) return false;
        uint8_t op = base[j++].plain;
        if (op == OP_ADD) arm.c = k;
        else if (op == OP_SUB) arm.c = 0u - k;
        else if (op == OP_MUL) arm.m = k;
        else return false;
        arm.k = int32_t(k);
        arm.own = 1;
        steps[h] += 2;
      }
      if (!instr(j)) return false;
    }
    // The return, maybe through a JUMP.
    if (base[j].plain == OP_JUMP) {
      if (base[j].target < 0) return false;
      j = size_t(base[j].target);
      ++steps[h];
      if (!instr(j)) return false;
    }
    if (base[j].plain != OP_LEAVE_FUNC) return false;
    ++steps[h];
  }
  uint32_t most = std::max(steps[0], steps[1]);
  s->arm[0].less = most - steps[0];
  s->arm[1].less = most - steps[1];
  s->steps = condSteps + most;
  return true;
}

// The callee of a VALUE_CALL entry (script/vm_code.h) found under the stamp the entry keeps it
// by (its `next`): where it makes its frame (the entry's b), then works out one value from its
// arguments in one entry run on into its LEAVE_FUNC, what the call does is kept (VMValueCall) and
// the entry's count finds it; else, or where the table of such calls is full, the entry is made a
// plain CALL for good.
[[gnu::noinline]] const VMValueCall* FindValueCall(VMCode* dec, size_t site) {
  VMInstr* base = dec->ops.data();
  VMInstr* call = base + site;
  call->kind = OP_CALL;
  if (call->b < 0 || call->end >= dec->codeSize) return nullptr;
  const VMInstr* body = reinterpret_cast<const VMInstr*>(reinterpret_cast<const char*>(base) + call->target) + 1;
  int32_t after = dec->at[call->end + 1];
  if (after < 0) {
    // The return point is decoded by the call's first return: the callee is looked at again then.
    call->kind = VMK_VALUE_CALL;
    return nullptr;
  }
  // The body's locals (at 8 and past: the arguments, above the frame the call makes) and its
  // return's entry.
  size_t leave;
  Select select;
  bool selected = false;
  unsigned how = uint32_t(body->b), globals = 0;
  int32_t lmin = INT32_MAX, lmax = INT32_MIN;
  uint32_t gmin = UINT32_MAX, gmax = 0;
  auto var = [&](unsigned global, int32_t at) {
    if (global) {
      gmin = std::min(gmin, uint32_t(at));
      gmax = std::max(gmax, uint32_t(at));
    } else {
      lmin = std::min(lmin, at);
      lmax = std::max(lmax, at);
    }
  };
  switch (body->kind) {
    case VMK_TEXT_UNIT:
      if ((how & ~3u) != 8) return nullptr;
      leave = 18;
      globals = how & 3;
      var(how & 1, body->a);
      var(how & 2, body[9].a);
      break;
    case VMK_COND_LEAVE: {
      leave = body->count;
      const VMCond& q = dec->conds[size_t(body->b)];
      lmin = q.lmin;
      lmax = q.lmax;
      gmin = q.gmin;
      gmax = q.gmax;
      break;
    }
    default:
      // A conditional expression returned, of one argument, its value left pushed (SP as it was).
      if (dec->code[call->end] == 4 && !(base[after].kind == VMK_K_STOREFP_POP && base[after].count == 3) &&
          SelectOf(dec, size_t(body - base), &select)) {
        selected = true;
        leave = 0;
        lmin = select.lmin;
        lmax = select.lmax;
        break;
      }
      // Or a search of rows (its next calls run as SEARCH_CALL does).
      FindSearchCall(dec, site);
      return nullptr;
  }
  if (lmin < 8 || (!selected && body[leave].plain != OP_LEAVE_FUNC)) return nullptr;
  VMValueCall* kept = KeptCall(dec->valueCalls, call);
  if (!kept) return nullptr;
  VMValueCall& v = *kept;
  v.body = int32_t(body - base);
  v.shape = body->kind;
  if (v.shape == VMK_COND_LEAVE) {
    v.lastK = dec->conds[size_t(body->b)].k;
    if (CondSet(dec->conds[size_t(body->b)], v)) v.shape = VM_VALUE_SET;
  }
  v.count = dec->code[call->end];
  v.after = after;
  v.reach = std::max(v.count + uint32_t(std::max(base[after].guard, 4)) - 4, lmax <= 4 ? 0u : uint32_t(lmax) - 4);
  v.globals = globals;
  v.gmin = gmin;
  v.gmax = gmax;
  v.steps = 1u + (selected ? select.steps : body->steps);  // the ENTER_FUNC too
  if (selected) {
    v.shape = VM_VALUE_SELECT;
    v.selCmp = select.cmp;
    v.selX = select.x;
    v.selY = select.y;
    VMCode_range(select.cmp, select.y, true, &v.selLo, &v.selCount);
    v.arm[0] = select.arm[0];
    v.arm[1] = select.arm[1];
  }
  const VMInstr& store = base[after];
  // A local's store only (an argument's cell lies above FP, where the check below does not hold
  // the frame to the stack): FP and the local's cell both in the stack is FP from -store up to
  // the stack's end, one check with the caller's FP's own (store 0: FP up to the stack's end).
  v.stores = store.kind == VMK_K_STOREFP_POP && store.count == 3 && store.a <= -4;
  v.store = v.stores ? store.a : 0;
  v.storeLimit = uint32_t(int64_t(VM_STACK_SIZE) + v.store);
  if (v.stores) {
    v.steps += store.steps;
    v.after = store.next >= 0 ? store.next : after + 3;
  }
  call->kind = selected ? VMK_SELECT_CALL : VMK_VALUE_CALL;
  // A push fused with the call runs the plain call after it; it is made the push alone again (as
  // it was before it was fused with the call), so that the call's own entry runs after it. An
  // element pushed (L_INDEX_CALL) runs on into the call's entry by its kind.
  VMInstr* push = site >= 2 && (base[site - 2].kind == VMK_G_CALL || base[site - 2].kind == VMK_L_CALL) ? base + site - 2
                  : site >= 1 && base[site - 1].kind == VMK_K_CALL ? base + site - 1
                                                                    : nullptr;
  if (push && push->kind == VMK_K_CALL) {
    push->kind = push->plain;
    push->count = push->steps = 1;
  } else if (push) {
    push->kind = push->kind == VMK_G_CALL ? VMK_K_LOAD : VMK_K_LOADFP;
    push->count = push->steps = 2;
    // A global stepped and pushed as the argument: the step runs the push with it.
    VMInstr* step = site >= 10 ? base + site - 10 : nullptr;
    if (push->kind == VMK_K_LOAD && push->next < 0 && step && step->kind == VMK_G_STEP && step->count == 8 &&
        step->next < 0 && step[4].a == push->a) {
      step->kind = VMK_G_STEP_PUSH;
      step->count = step->steps = 10;
    }
  }
  // The loop whose body this call ends, where it is of UNIT_LOOP's shape.
  VMCode_FuseUnitLoop(dec, site);
  return &v;
}

// An INDEX2_SUM_KEEP entry's sequence (script/vm_code.h: VMSumKeep), SP at or below the stack's
// last cell with room for the four cells its parts write below it, its locals at or above SP and
// its elements past the stack: each part as its entries run it, in their order (the sum's local
// may be an index of the elements after it), the cells below SP as the last part that ran
// leaves them. Where the loop's step follows, it and its condition run on, and the next pass
// where the condition goes back and the budget holds the step and the pass. The entry to go on
// at comes back, with the budget: the comparison's entry where its element lies elsewhere (the
// sum kept, the comparison's steps given back), the branch's target, the store's entry where
// its element lies elsewhere or the budget does not hold it, the entry after the store (its
// steps counted), the step's where the budget does not hold the next pass, the loop's exit, or
// this entry where a pass after the first does not check out (its steps given back, so that it
// runs as the entry runs it); none where a check failed before anything ran. Out of the loop, so
// that the loop's registers stay as its other handlers want them.
struct KeepEnd {
  const VMInstr* next;
  uint64_t remaining;
};
KeepEnd ArithLoopKeep(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint64_t remaining);
KeepEnd UnitLoop(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint64_t remaining, uint32_t heapCells);
KeepEnd GlobalLoop(const VMInstr* e, uint8_t* data, intptr_t sp, uint64_t remaining, uint32_t heapCells);
KeepEnd IndexScan(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint64_t remaining, uint32_t heapCells);
KeepEnd ProbeLoop(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint64_t remaining, uint32_t heapCells);
KeepEnd ElementPick(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint64_t remaining, uint32_t heapCells);
KeepEnd SelectCall(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint64_t remaining);
// A FIELD_TERM entry's three fields, operations and join (SP as it was), SP with room for the
// four cells the fields leave below it and its own cell in use, all three locals at or above SP
// and the three elements past the stack, else none (nothing written): the cells below SP as the
// join leaves them (the third field's constant added, its value, the middle operation's value
// and the last one's), the joined value on top, and the entry after the join. One function for
// each operation the middle one adds or subtracts and the last one compares and each join (the
// common forms), and one for any other operations.
template <int Op, int Op2, int Join>
[[gnu::noinline]] KeepEnd FieldTerm(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint64_t remaining,
                                    uint32_t heapCells) {
  // SP - 16 inside the stack and SP's own cell in use.
  if (uint64_t(sp - 16) > uint64_t(VM_STACK_SIZE - 20)) return {nullptr, remaining};
  uint64_t room = uint64_t(VM_STACK_SIZE - 4) - uint64_t(sp);
  intptr_t above = fp - sp;
  int32_t c0 = e[0].a, c1 = e[9].a, c2 = e[18].a;
  if (uint64_t(above + c0) > room || uint64_t(above + c1) > room || uint64_t(above + c2) > room)
    return {nullptr, remaining};
  uint32_t a0 = uint32_t(Rd(data + fp + c0)) * uint32_t(e[2].a) + uint32_t(e[4].a) + uint32_t(e[6].a);
  uint32_t a1 = uint32_t(Rd(data + fp + c1)) * uint32_t(e[11].a) + uint32_t(e[13].a) + uint32_t(e[15].a);
  uint32_t a2 = uint32_t(Rd(data + fp + c2)) * uint32_t(e[20].a) + uint32_t(e[22].a) + uint32_t(e[24].a);
  if (a0 - uint32_t(VM_STACK_SIZE) >= heapCells || a1 - uint32_t(VM_STACK_SIZE) >= heapCells ||
      a2 - uint32_t(VM_STACK_SIZE) >= heapCells)
    return {nullptr, remaining};
  int32_t v2 = Rd(data + a2);
  int32_t v = Binary(Op < 0 ? (e->b & 0xFF) : Op, Rd(data + a1), v2);
  int32_t r = Binary(Op2 < 0 ? ((e->b >> 8) & 0xFF) : Op2, Rd(data + a0), v);
  uint8_t* top = data + sp;
  Wr(top - 16, e[24].a);
  Wr(top - 12, v2);
  Wr(top - 8, v);
  Wr(top - 4, r);
  if ((Join < 0 ? (e->b >> 16) & 0xFF : Join) == OP_LAND)
    Wr(top, (Rd(top) != 0) & (r != 0));
  else
    Wr(top, (Rd(top) != 0) | (r != 0));
  return {e + 30, remaining};
}
using FieldTermRun = KeepEnd (*)(const VMInstr*, uint8_t*, intptr_t, intptr_t, uint64_t, uint32_t);
// The FieldTerm of an entry by its code (b's high byte): the common forms' own, their middle
// operation ADD then SUB, for each the join LAND then LOR, the comparisons in VMCode_binaryIndex's
// order; then the general one (24).
template <int Op, int Join>
constexpr FieldTermRun kTermsOf[6] = {&FieldTerm<Op, 6, Join>, &FieldTerm<Op, 7, Join>, &FieldTerm<Op, 8, Join>,
                                      &FieldTerm<Op, 9, Join>, &FieldTerm<Op, 10, Join>, &FieldTerm<Op, 11, Join>};
const FieldTermRun kFieldTerms[25] = {
    kTermsOf<0, OP_LAND>[0], kTermsOf<0, OP_LAND>[1], kTermsOf<0, OP_LAND>[2], kTermsOf<0, OP_LAND>[3],
    kTermsOf<0, OP_LAND>[4], kTermsOf<0, OP_LAND>[5], kTermsOf<0, OP_LOR>[0],  kTermsOf<0, OP_LOR>[1],
    kTermsOf<0, OP_LOR>[2],  kTermsOf<0, OP_LOR>[3],  kTermsOf<0, OP_LOR>[4],  kTermsOf<0, OP_LOR>[5],
    kTermsOf<1, OP_LAND>[0], kTermsOf<1, OP_LAND>[1], kTermsOf<1, OP_LAND>[2], kTermsOf<1, OP_LAND>[3],
    kTermsOf<1, OP_LAND>[4], kTermsOf<1, OP_LAND>[5], kTermsOf<1, OP_LOR>[0],  kTermsOf<1, OP_LOR>[1],
    kTermsOf<1, OP_LOR>[2],  kTermsOf<1, OP_LOR>[3],  kTermsOf<1, OP_LOR>[4],  kTermsOf<1, OP_LOR>[5],
    &FieldTerm<-1, -1, -1>};
KeepEnd SumKeepRun(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint64_t remaining, uint32_t heapCells);
// ELEMENT_PICK, SELECT_CALL and PROBE_LOOP entries, after SumKeep's tests of the other kinds: a
// function of their own, so that those tests stay a chain of branches (with a sixth kind the
// compiler made them a table and an indirect jump, which every kind paid for).
[[gnu::noinline]] KeepEnd PickSelectOrProbe(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp,
                                            uint64_t remaining, uint32_t heapCells) {
  if (e->kind == VMK_ELEMENT_PICK) return ElementPick(e, data, sp, fp, remaining, heapCells);
  if (e->kind == VMK_SELECT_CALL) return SelectCall(e, data, sp, fp, remaining);
  return ProbeLoop(e, data, sp, fp, remaining, heapCells);
}
// UNIT_LOOP, INDEX_SCAN, GLOBAL_LOOP, PROBE_LOOP, FIELD_TERM, ELEMENT_PICK and SELECT_CALL
// entries run through the same handler (their loops in UnitLoop, IndexScan, GlobalLoop and
// ProbeLoop, a term in its FieldTerm, a pick in ElementPick and a call in SelectCall through
// PickSelectOrProbe), which hands them on; INDEX2_SUM_KEEP's own sequence runs in SumKeepRun.
// Each kind's function is called last, so that this one saves no registers before it finds the
// kind.
[[gnu::noinline]] KeepEnd SumKeep(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint64_t remaining,
                                  uint32_t heapCells) {
  if (e->kind == VMK_INDEX2_SUM_KEEP) return SumKeepRun(e, data, sp, fp, remaining, heapCells);
  if (e->kind == VMK_FIELD_TERM) return kFieldTerms[e->b >> 24](e, data, sp, fp, remaining, heapCells);
  if (e->kind == VMK_UNIT_LOOP) return UnitLoop(e, data, sp, fp, remaining, heapCells);
  if (e->kind == VMK_INDEX_SCAN) return IndexScan(e, data, sp, fp, remaining, heapCells);
  if (e->kind == VMK_GLOBAL_LOOP) return GlobalLoop(e, data, sp, remaining, heapCells);
  return PickSelectOrProbe(e, data, sp, fp, remaining, heapCells);
}
// The INDEX2_SUM_KEEP entry's own sequence.
[[gnu::noinline]] KeepEnd SumKeepRun(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint64_t remaining,
                                     uint32_t heapCells) {
  const VMCode* dec = VMLoop_live.registers.decoded;
  const VMSumKeep* q = dec->sumKeeps.data() + e->b;
  const VMInstr* base = dec->ops.data();
  if (uint32_t(sp - 16) > uint32_t(VM_STACK_SIZE - 20) || fp + q->lo < sp || fp + q->hi > VM_STACK_SIZE - 4)
    return {nullptr, remaining};
  uint8_t* frame = data + fp;
  auto at = [&](const VMIndex2& x) {
    return uint32_t(Rd(frame + x.c)) * uint32_t(x.m) + uint32_t(Rd(frame + x.d)) * uint32_t(x.n) + uint32_t(x.k);
  };
  auto past = [&](uint32_t a) { return a - uint32_t(VM_STACK_SIZE) < heapCells; };
  auto cells = [&](int32_t top, int32_t below, int32_t third, int32_t fourth) {
    Wr(data + sp - 4, top);
    Wr(data + sp - 8, below);
    Wr(data + sp - 12, third);
    Wr(data + sp - 16, fourth);
  };
  for (bool first = true;; first = false) {
    uint32_t a = at(q->element[0]), b = at(q->element[1]);
    if (!past(a) || !past(b)) return {first ? nullptr : e, remaining + e->steps};
    int32_t sum = int32_t(uint32_t(Rd(data + a)) + uint32_t(Rd(data + b)));
    Wr(frame + q->sum, sum);
    a = at(q->element[2]);
    if (!past(a)) {
      cells(sum, q->sum, q->element[1].b, q->element[1].n);
      return {base + q->compare, remaining + q->compareSteps};
    }
    int32_t v = Rd(data + a);
    uint32_t holds = uint32_t(Compare(int32_t(q->cmp), Rd(frame + q->compared), v));
    int32_t to = q->skip;
    if (holds != q->jumpsOn) {
      a = at(q->element[3]);
      if (remaining < q->storeSteps || !past(a)) {
        cells(int32_t(holds), v, q->element[2].b, q->element[2].n);
        return {base + q->store, remaining};
      }
      v = Rd(frame + q->stored);
      cells(v, int32_t(a), q->element[3].b, q->element[3].n);
      Wr(data + a, v);
      remaining -= q->storeSteps;
      to = q->after;
    } else {
      cells(int32_t(holds), v, q->element[2].b, q->element[2].n);
    }
    if (to != q->step || remaining < uint64_t(q->stepSteps) + e->steps) return {base + to, remaining};
    // The step, and its condition against the bound: the cells as its entry leaves them.
    Wr(frame + q->stepped, int32_t(uint32_t(Rd(frame + q->counter)) + uint32_t(q->delta)));
    uint32_t r = uint32_t(Compare(int32_t(q->loopCmp), Rd(frame + q->tested), q->bound));
    Wr(data + sp - 4, int32_t(r));
    Wr(data + sp - 8, q->bound);
    Wr(data + sp - 12, q->stepped);
    remaining -= q->stepSteps;
    if (r != q->back) return {base + q->exit, remaining};
    remaining -= e->steps;
  }
}

#include "script/vm_fast_arith_run.inc"
#include "script/vm_fast_unit_loop_run.inc"
#include "script/vm_fast_index_scan_run.inc"
#include "script/vm_fast_probe_loop_run.inc"
#include "script/vm_fast_global_loop_run.inc"
#include "script/vm_fast_element_pick_run.inc"

// A TERMS_JUMP entry's condition (script/vm_code.h: VMTermCond), SP with room for the three
// cells it writes below it and its locals at or above SP, and its elements checked past the
// stack before anything is written: the terms in their order, the cells below SP as the last
// term and the last join leave them (the joined value, the last term's value, the cell the term
// leaves under it), and the branch. Where the branch goes to the loop's step, the step and the
// condition run on while the budget holds both. The entry to go on at comes back, with the
// budget: the branch's target or the entry after it, the step's where the budget does not hold
// the next pass, or this entry where an element of a pass after the first lies elsewhere (the
// step's cells written as its entry leaves them and the condition's steps given back, so that
// it runs as the entry runs it); none where a check failed before anything ran. Out of the loop,
// so that the loop's registers stay as its other handlers want them.
[[gnu::noinline]] KeepEnd TermsJump(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint64_t remaining,
                                    uint32_t heapCells) {
  const VMCode* dec = VMLoop_live.registers.decoded;
  const VMTermCond* q = dec->termConds.data() + e->b;
  if (uint32_t(sp - 12) > uint32_t(VM_STACK_SIZE - 12) || fp + q->lo < sp || fp + q->hi > VM_STACK_SIZE - 4)
    return {nullptr, remaining};
  uint8_t* frame = data + fp;
  const VMTerm* terms = q->term;
  const VMTerm* last = terms + q->terms;
  const uint64_t pass = uint64_t(q->stepSteps) + e->steps;
  const int32_t counter = q->counter, delta = q->delta;
  uint8_t* const stepped = frame + q->stepped;
  for (bool first = true;; first = false) {
    uint32_t all = 1, r = 0;
    int32_t below = 0;
    for (const VMTerm* x = terms; x != last; ++x) {
      int32_t a = Rd(frame + x->c);
      switch (x->shape) {
        case VM_TERM_L_L:
          below = Rd(frame + x->d);
          break;
        case VM_TERM_E_L:
        case VM_TERM_E_K: {
          uint32_t at = uint32_t(a) * uint32_t(x->m) + uint32_t(x->k);
          if (at - uint32_t(VM_STACK_SIZE) >= heapCells) {
            if (first) return {nullptr, remaining};
            int32_t was = int32_t(uint32_t(Rd(stepped)) - uint32_t(delta));
            Wr(data + sp - 4, was);
            Wr(data + sp - 8, Rd(stepped));
            Wr(data + sp - 12, q->stepped);
            return {e, remaining + e->steps};
          }
          a = Rd(data + at);
          below = x->shape == VM_TERM_E_L ? Rd(frame + x->d) : x->x;
          break;
        }
        case VM_TERM_LL_K:
          a = Binary(x->op, a, Rd(frame + x->d));
          below = x->k;
          break;
        default:
          below = x->k;
          break;
      }
      r = (uint32_t(x->holds) >> (uint32_t(a > below) * 2 + uint32_t(a == below))) & 1;
      all &= r;
    }
    Wr(data + sp - 4, int32_t(all));
    Wr(data + sp - 8, int32_t(r));
    Wr(data + sp - 12, below);
    if (all != q->jumpsOn) return {e + e->count, remaining};
    if (e->target != q->step || remaining < pass) return {dec->ops.data() + e->target, remaining};
    // The step: the counter's next value stored.
    Wr(stepped, int32_t(uint32_t(Rd(frame + counter)) + uint32_t(delta)));
    remaining -= pass;
  }
}

// A COMPUTED_TERMS_JUMP entry's condition: as TermsJump runs a TERMS_JUMP entry's, with the
// terms of elements at worked-out indices too; a function of its own, so that TermsJump keeps
// the code its conditions want. The condition (script/vm_code.h: VMTermCond), SP with room for the three
// cells it writes below it and its locals at or above SP, and its elements checked past the
// stack before anything is written: the terms in their order, the cells below SP as the last
// term and the last join leave them (the joined value, the last term's value, the cell the term
// leaves under it), and the branch. Where the branch goes to the loop's step, the step and the
// condition run on while the budget holds both. The entry to go on at comes back, with the
// budget: the branch's target or the entry after it, the step's where the budget does not hold
// the next pass, or this entry where an element of a pass after the first lies elsewhere (the
// step's cells written as its entry leaves them and the condition's steps given back, so that
// it runs as the entry runs it); none where a check failed before anything ran. Out of the loop,
// so that the loop's registers stay as its other handlers want them.
[[gnu::noinline]] KeepEnd ComputedTermsJump(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint64_t remaining,
                                            uint32_t heapCells) {
  // ARITH_LOOP entries come through this entry's handler (see kKinds).
  if (e->kind == VMK_ARITH_LOOP) [[unlikely]] return ArithLoopKeep(e, data, sp, fp, remaining);
  const VMCode* dec = VMLoop_live.registers.decoded;
  const VMTermCond* q = dec->termConds.data() + e->b;
  if (uint32_t(sp - 12) > uint32_t(VM_STACK_SIZE - 12) || fp + q->lo < sp || fp + q->hi > VM_STACK_SIZE - 4)
    return {nullptr, remaining};
  uint8_t* frame = data + fp;
  const VMTerm* terms = q->term;
  const VMTerm* last = terms + q->terms;
  const uint64_t pass = uint64_t(q->stepSteps) + e->steps;
  const int32_t counter = q->counter, delta = q->delta;
  uint8_t* const stepped = frame + q->stepped;
  for (bool first = true;; first = false) {
    uint32_t all = 1, r = 0;
    int32_t below = 0;
    for (const VMTerm* x = terms; x != last; ++x) {
      int32_t a = Rd(frame + x->c);
      switch (x->shape) {
        case VM_TERM_L_L:
          below = Rd(frame + x->d);
          break;
        case VM_TERM_E_L:
        case VM_TERM_E_K: {
          uint32_t at = uint32_t(a) * uint32_t(x->m) + uint32_t(x->k);
          if (at - uint32_t(VM_STACK_SIZE) >= heapCells) {
            if (first) return {nullptr, remaining};
            int32_t was = int32_t(uint32_t(Rd(stepped)) - uint32_t(delta));
            Wr(data + sp - 4, was);
            Wr(data + sp - 8, Rd(stepped));
            Wr(data + sp - 12, q->stepped);
            return {e, remaining + e->steps};
          }
          a = Rd(data + at);
          below = x->shape == VM_TERM_E_L ? Rd(frame + x->d) : x->x;
          break;
        }
        case VM_TERM_X_L:
        case VM_TERM_X_K:
        case VM_TERM_L_EK: {
          // The index local is c, or d where c is compared with the element.
          bool lk = x->shape == VM_TERM_L_EK;
          uint32_t index = uint32_t(lk ? Rd(frame + x->d) : a) + uint32_t(Rd(frame + x->e)) * uint32_t(x->eTimes) +
                           uint32_t(x->j);
          uint32_t at = index * uint32_t(x->m) + uint32_t(x->k);
          if (at - uint32_t(VM_STACK_SIZE) >= heapCells) {
            if (first) return {nullptr, remaining};
            int32_t was = int32_t(uint32_t(Rd(stepped)) - uint32_t(delta));
            Wr(data + sp - 4, was);
            Wr(data + sp - 8, Rd(stepped));
            Wr(data + sp - 12, q->stepped);
            return {e, remaining + e->steps};
          }
          int32_t v = Rd(data + at);
          if (lk) {
            below = int32_t(uint32_t(v) + uint32_t(x->x));
          } else {
            a = v;
            below = x->shape == VM_TERM_X_L ? Rd(frame + x->d) : x->x;
          }
          break;
        }
        case VM_TERM_LL_K:
          a = Binary(x->op, a, Rd(frame + x->d));
          below = x->k;
          break;
        default:
          below = x->k;
          break;
      }
      r = (uint32_t(x->holds) >> (uint32_t(a > below) * 2 + uint32_t(a == below))) & 1;
      all &= r;
    }
    Wr(data + sp - 4, int32_t(all));
    Wr(data + sp - 8, int32_t(r));
    Wr(data + sp - 12, below);
    if (all != q->jumpsOn) return {e + e->count, remaining};
    if (e->target != q->step || remaining < pass) return {dec->ops.data() + e->target, remaining};
    // The step: the counter's next value stored.
    Wr(stepped, int32_t(uint32_t(Rd(frame + counter)) + uint32_t(delta)));
    remaining -= pass;
  }
}

// A TERMS_TREE_JUMP entry's condition (script/vm_code.h: VMTermTree): SP with room for the cells
// it writes below it, its locals at or above SP and its elements past the stack, else -1
// (nothing written); the terms' truth values make the index into its tables and its rows of
// cells, the cells below SP take what its instructions leave there, and whether the branch is
// taken comes back. Out of the loop, as TermsJump is.
[[gnu::noinline]] int32_t TermTree(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint32_t heapCells) {
  const VMCode* dec = VMLoop_live.registers.decoded;
  const VMTermTree* t = dec->termTrees.data() + e->b;
  uint32_t bytes = 4 * t->cells;
  if (uint32_t(sp - bytes) > uint32_t(VM_STACK_SIZE - bytes) || fp + t->lo < sp || fp + t->hi > VM_STACK_SIZE - 4)
    return -1;
  const uint8_t* frame = data + fp;
  int32_t under[VM_TERMS_TREE_TERMS];
  uint32_t index = 0;
  for (uint32_t j = 0, n = t->terms; j < n; ++j) {
    const VMTerm* x = t->term + j;
    uint32_t shape = x->shape;
    int32_t a = Rd(frame + x->c), below = x->x;
    if (shape == VM_TERM_E_L || shape == VM_TERM_E_K) {
      uint32_t at = uint32_t(a) * uint32_t(x->m) + uint32_t(x->k);
      if (at - uint32_t(VM_STACK_SIZE) >= heapCells) return -1;
      a = Rd(data + at);
    } else if (shape == VM_TERM_LL_K) {
      a = Binary(x->op, a, Rd(frame + x->d));
    }
    if (shape == VM_TERM_E_L || shape == VM_TERM_L_L) below = Rd(frame + x->d);
    under[j] = below;
    index |= ((uint32_t(x->holds) >> (uint32_t(a > below) * 2 + uint32_t(a == below))) & 1) << j;
  }
  // The row's cells as one block.
  const uint8_t* row = reinterpret_cast<const uint8_t*>(dec->flagImages.data() + t->image + index * VM_FLAG_TREE_ROW);
  uint8_t* at = data + sp - bytes;
  CopyRow(at, row, bytes);
  for (uint32_t u = 0; u < t->unders; ++u) Wr(data + sp - 4 * (t->underCell[u] + 1), under[t->underTerm[u]]);
  return int32_t((t->jumps >> index) & 1);
}

// An ELEMENTS_CMP_JUMP entry's comparison: SP with room for the three cells it writes below it,
// each index a global past the stack or a local at or above SP, and both elements past the stack,
// else -1 (nothing written); the cells below SP as the comparison leaves them (its value, the
// second element, and that element's offset), and the comparison's value. Out of the loop, so
// that the loop's registers stay as its other handlers want them.
[[gnu::noinline]] int32_t ElementsCompare(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp,
                                          uint32_t heapCells) {
  if (uint32_t(sp - 12) > uint32_t(VM_STACK_SIZE - 12)) return -1;
  auto element = [&](const VMInstr* x, uint32_t* at) {
    int64_t v = x[1].plain == OP_LOAD_FP ? int64_t(fp) + x->a : int64_t(uint32_t(x->a));
    bool held = x[1].plain == OP_LOAD_FP ? v >= sp && v <= VM_STACK_SIZE - 4
                                         : uint32_t(v) - uint32_t(VM_STACK_SIZE) < heapCells;
    if (!held) return false;
    *at = uint32_t(Rd(data + v)) * uint32_t(x[2].a) + uint32_t(x[4].a);
    return *at - uint32_t(VM_STACK_SIZE) < heapCells;
  };
  uint32_t first, second;
  if (!element(e, &first) || !element(e + 7, &second)) return -1;
  int32_t a = Rd(data + first), b = Rd(data + second);
  int32_t r = Compare(VMCode_binaryIndex(e[14].plain), a, b);
  Wr(data + sp - 4, r);
  Wr(data + sp - 8, b);
  Wr(data + sp - 12, e[11].a);
  return r;
}

// A VALUE_CALL's COND_LEAVE body (its condition `q`) run on the callee's frame at `callee`: the
// value it returns, and above it (<< 32) the cell its last comparison leaves under the value. Out
// of the loop, so that the loop's registers stay as its other handlers want them.
[[gnu::noinline]] uint64_t CondLeaveCells(const VMValueCall* v, const VMCond* q, const uint8_t* data,
                                          intptr_t callee) {
  if (v->shape == VM_VALUE_SET) {
    uint32_t x = uint32_t(Rd(data + callee + v->setAt)), d = x - v->setBase;
    uint32_t second = uint32_t(uint64_t(x - v->lastLo) < v->lastCount) ^ v->ors;
    return v->set[d < 64 ? d : 64] | uint64_t(second) << 32;
  }
  uint32_t all = 1, t = 0;
  for (unsigned n = 0; n < q->tests; ++n) {
    const VMCondTest& test = q->test[n];
    int32_t x = Rd(data + (q->globals >> n & 1 ? intptr_t(uint32_t(test.at)) : callee + test.at));
    t = uint64_t(uint32_t(x) - test.lo) < test.count;
    all &= t;
  }
  return (all ^ q->ors) | uint64_t(t ^ q->ors) << 32;
}

// A SELECT_CALL entry's call (script/vm_code.h) made at SP `sp`, its callee kept under the table's
// stamp (found anew where the entry's kept one is not the table's now): where the callee's frame
// is not the one VM_Call made, the stack has room for the frame and the two cells the body pushes
// below it, the caller's FP and the value's cell and the body's arguments lie in the stack and the
// budget holds the longer path, the cells as the instructions leave them (the return address and
// the old FP, the value and the cell under it below the frame, the value where the return leaves
// it, over the argument), SP as it was, the entry after the count byte and the budget left; else
// none (nothing written).
[[gnu::noinline]] KeepEnd SelectCall(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint64_t remaining) {
  VMCode* dec = VMLoop_live.registers.decoded;
  const FunctionTable* functions = VMLoop_live.registers.functions;
  if (!functions || functions->stamp != e->next) return {nullptr, remaining};
  const VMValueCall* v;
  if (e->count == 1 || (v = dec->valueCalls.data() + (e->count - 2))->stamp != e->next) {
    v = FindValueCall(dec, size_t(e - dec->ops.data()));
    if (!v || v->shape != VM_VALUE_SELECT) return {nullptr, remaining};
  }
  intptr_t low = sp - v->frame;
  if (low < 8 || sp - 8 == VMLoop_live.callFrame || uint32_t(fp) > VM_STACK_SIZE ||
      uint64_t(sp) + v->reach > VM_STACK_SIZE || remaining < v->steps)
    return {nullptr, remaining};
  const uint8_t* callee = data + sp - 8;
  uint32_t holds = uint64_t(uint32_t(Rd(callee + v->selX)) - v->selLo) < v->selCount;
  const VMSelectArm& arm = v->arm[holds];
  int32_t r = int32_t(uint32_t(Rd(callee + arm.x)) * arm.m + arm.c);
  Wr(data + sp - 4, int32_t(e->end));
  Wr(data + sp - 8, int32_t(fp));
  Wr(data + low - 8, arm.own ? arm.k : v->selY);
  Wr(data + low - 4, r);
  Wr(data + sp, r);
  return {dec->ops.data() + v->after, remaining - v->steps + arm.less};
}

// An L_INDEX_INDEX_LSTORE entry's reads and store: SP with room for the two cells it writes below
// it, the index local at or above SP and the local stored into inside the frame, else -1 (nothing
// written). Each element's address leaves its cells (the address, the constant added) before the
// element is read, as the instructions leave them, and an address outside the data area stops
// there: 6 or 11, the instructions run (SP one cell lower), for the entry of its LOAD. Else the
// cells as the store and its pop leave them (the element, the local's offset), the local stored,
// and 0. Out of the loop, so that the loop's registers stay as its other handlers want them.
[[gnu::noinline]] int32_t ElementOfElement(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp,
                                           uint32_t lastCell) {
  int32_t c = e->a, d = e[12].a;
  int64_t local = int64_t(fp) + c, stored = int64_t(fp) + d;
  if (uint32_t(sp - 8) > uint32_t(VM_STACK_SIZE - 8) || local < sp || local > VM_STACK_SIZE - 4 ||
      uint64_t(stored) > uint64_t(VM_STACK_SIZE - 4))
    return -1;
  uint32_t a = ElementAddress(data, uint32_t(sp - 4), Rd(data + local), e[2].a, e[4].a);
  if (a > lastCell) return 6;
  a = ElementAddress(data, uint32_t(sp - 4), Rd(data + a), e[7].a, e[9].a);
  if (a > lastCell) return 11;
  int32_t v = Rd(data + a);
  Wr(data + sp - 4, v);
  Wr(data + sp - 8, d);
  Wr(data + stored, v);
  return 0;
}

// A FIELD_COPY entry's read and store: SP with room for the three cells it writes below it and
// both locals at or above SP, else -1 (nothing written). The read's address leaves its cells (the
// address, the constant added) before the field is read, as the LOAD finds them, and an address
// outside the data area stops there: 10, the instructions run (SP one cell lower). Else the
// value's cell, then the store's address and its constant below it, and a store's address
// outside the data area stops there: 19 (SP two cells lower). Else the field stored, and 0. Out
// of the loop, so that the loop's registers stay as its other handlers want them.
[[gnu::noinline]] int32_t FieldCopy(const VMInstr* e, uint8_t* data, intptr_t sp, intptr_t fp, uint32_t lastCell) {
  const VMInstr* s = e + 11;
  int64_t from = int64_t(fp) + e->a, to = int64_t(fp) + s->a;
  if (sp < 12 || from < sp || from > VM_STACK_SIZE - 4 || to < sp || to > VM_STACK_SIZE - 4) return -1;
  int32_t b = e[8].a;
  uint32_t a = (uint32_t(Rd(data + from)) + uint32_t(e->target)) * uint32_t(e[4].a) + uint32_t(e[6].a) + uint32_t(b);
  uint64_t cells = uint64_t(a) << 32 | uint32_t(b);
  memcpy(data + sp - 8, &cells, 8);
  if (a > lastCell) return 10;
  int32_t v = Rd(data + a);
  int32_t h = s[6].a;
  a = uint32_t(Rd(data + to)) * uint32_t(s[2].a) + uint32_t(s[4].a) + uint32_t(h);
  Wr(data + sp - 4, v);
  cells = uint64_t(a) << 32 | uint32_t(h);
  memcpy(data + sp - 12, &cells, 8);
  if (a > lastCell) return 19;
  Wr(data + a, v);
  return 0;
}

// The loop's function table: the registers' own, or an empty one where they have none (its
// stamp 0 keeps no callee, and it holds no entries and no natives), so that calls find their
// callee without checking for a table first.
FunctionTable noFunctions;
inline FunctionTable* TableOf(const RegisterBlock& L) { return L.functions ? L.functions : &noFunctions; }

// The dispatch loop over the decoded form (script/vm_code.h). Entries carry their operands,
// their length and the entries they continue at, so nothing is fetched or bounds-checked
// against the code while running: an entry is found by its byte offset only where an IP comes
// from outside the decoded code (a run's start, a call, a return, a native that moved the IP),
// and decoded then if it was not yet. Each plain handler does what the byte interpreter's
// handler of its opcode does, faults and their reports included; a fused handler runs its
// whole sequence after checking up front what the sequence needs, and otherwise hands over to
// the entries of its instructions, so that the result is always that of single steps.
}  // namespace

// The loop starts a page: where its labels lie against the processor's pages, and not only its
// 64-byte lines, moved programs' times by up to 4% when code before it in the file grew.
[[gnu::aligned(4096)]] int VMLoop_runDecoded(uint64_t maxSteps, VMCallExit* call, uint64_t* stepsOut) {
  RegisterBlock& L = VMLoop_live.registers;
  VMCode* dec = L.decoded;
  // SP, IP and FP hold 32-bit values; kept pointer-wide they index the data area as they are.
  intptr_t sp = L.sp, ip = L.ip, fp = L.fp;
  uint32_t flags = L.flags;
  uint32_t codeSize = L.codeSize;
  uint8_t* data = L.data;
  uint32_t dataSize = L.dataSize;
  uint32_t heapCells = HeapCells(dataSize);
  // The offset past which no whole cell lies in the data area: compared as it is, it costs a
  // handler no instruction more where the compiler keeps it in memory.
  uint32_t lastCell = dataSize - 4;
  uint32_t stringSize = L.stringSize;
  FunctionTable* functions = TableOf(L);
  uint32_t slot = L.slot;
  const char16_t* fault = nullptr;
  int32_t faultIp = int32_t(ip);
  int result = 1;
  uint64_t remaining = maxSteps;
  // The FP of the frame VM_Call made (a return from it ends the run); -1 for none.
  const intptr_t callFrame = call ? intptr_t(call->retSlot) - 4 : -1;
  VMInstr* base = dec->ops.data();
  const VMInstr* e = base;
  int32_t bailAt = 0;  // BAIL's instruction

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
      &&d_address_fp, &&d_enter, &&d_leave_cdecl, &&d_leave_std,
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
      &&p_address_fp, &&d_enter, &&d_leave_cdecl, &&d_leave_std,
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
      BINARY_LABELS(f_l_k_store), BINARY_LABELS(f_l_l_divmod_lstore), &&f_cond2_jump, &&f_cond2_jump, &&f_cond2_jump, &&f_cond2_jump,
      &&f_cond2_jump, &&f_cond2_jump,
      COMPARE_LABELS(f_l_field_k_cmp), COMPARE_LABELS(f_k_k_cmp), COMPARE_LABELS(f_g_k_cmp_logic), &&f_g_logic,
      &&f_k_k_store, &&f_k_k_store, COMPARE_LABELS(f_l_g_cmp_jump), COMPARE_LABELS(f_l_step_gvar_cmp_jump),
      &&f_cmp_chain, &&f_index_step, COMPARE_LABELS(f_index_cmp_jump),
      COMPARE_LABELS(f_g_k_cmp_rungs), COMPARE_LABELS(f_l_k_cmp_rungs), &&f_cond_jump, &&f_l_k_divmod,
      &&f_l_step_cond_jump, &&f_k_k_k_store_run, &&f_words_jump, &&f_eq_ladder,
      &&f_text_unit, &&f_native_call_0, &&f_native_call_1, &&f_native_call_2, &&f_native_call_3,
      &&f_text_copy, &&f_l_k_call, &&f_k_field_load, &&f_k_field_store, &&f_var_k_index, &&f_not_jump, &&f_k_and_jump,
      &&f_words_jump, &&f_l_k_index2_load, &&f_l_k_index2_lstore, &&f_l_k_index2_store, &&f_l_k_index2_load_add,
      &&f_l_k_index2_add_lstore, &&f_l_k_index2_cmp_jump, &&f_text_copy_top,
      &&f_cond_value, &&f_cond_leave,
      &&f_not_logic_jump, &&f_bit_element,
      &&f_flag_cond_jump_2, &&f_flag_cond_jump_3, &&f_flag_cond_jump_4, &&f_flag_cond_jump_5, &&f_flag_cond_jump_6,
      &&f_l_k_l_index_load, &&f_l_index_call, &&f_stores_call,
      &&f_l_f_index2_load, &&f_l_f_index2_lstore, &&f_l_f_index2_store, &&f_l_f_index2_load_add,
      &&f_l_f_index2_add_lstore, &&f_l_f_index2_cmp_jump, &&f_l_field_store, &&f_l_l_field_store,
      &&f_l_field_load_lstore, &&f_l_field_cmp_jump, &&f_l_field_k_cmp_jump, &&f_value_call,
      &&f_index2_sum_keep, &&f_arith_run, COMPARE_LABELS(f_k_cmp_logic_jump), &&f_l_copy_cond_jump,
      &&f_terms_jump, &&f_elements_cmp_jump, &&f_l_index_index_lstore, &&f_computed_terms_jump,
      &&f_g_step_push, &&f_search_call, &&f_flag_tree_jump, &&f_g_k_k_divmod_gstore,
      // ARITH_LOOP: through COMPUTED_TERMS_JUMP's handler, whose function hands it to
      // ArithLoopKeep (the same ending: SP as it was, the entry to go on at and the budget left),
      // so that the loop keeps no code of its own.
      &&f_computed_terms_jump, &&f_terms_tree_jump,
      // UNIT_LOOP: through INDEX2_SUM_KEEP's handler, whose function hands it to UnitLoop.
      &&f_index2_sum_keep, &&f_g_k_g_k_gstore,
      // INDEX_SCAN: through the same handler, whose function hands it to IndexScan.
      &&f_index2_sum_keep,
      // FIELD_COPY, then GLOBAL_LOOP (through INDEX2_SUM_KEEP's handler, which hands it to GlobalLoop).
      &&f_field_copy, &&f_index2_sum_keep,
      // PROBE_LOOP: through the same handler, which hands it to ProbeLoop.
      &&f_index2_sum_keep,
      // FIELD_TERM: through the same handler, which hands it to its FieldTerm.
      &&f_index2_sum_keep,
      // ELEMENT_PICK: through the same handler, which hands it to ElementPick.
      &&f_index2_sum_keep,
      // SELECT_CALL: through the same handler, which hands it to SelectCall.
      &&f_index2_sum_keep};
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
  // Each is one ending shared by all handlers (at the end of the loop), reached by a branch:
  // the loop's size decides how well the compiler allocates its registers, and an ending per
  // handler made it larger by a block and its values each.
#define BAIL0() goto bail_first
#define BAIL(j) do { bailAt = (j); goto bail_at; } while (0)
  // Faults of a plain handler: reported at the entry's IP, with the IP past its operands.
#define FAULT(text) do { fault = text; goto fault_past; } while (0)
#define FAULT_HERE(text) do { fault = text; faultIp = int32_t(e->ip); goto halt; } while (0)
#define NEED(cells) if (sp > VM_STACK_SIZE - 4 * (cells)) goto underflow
#define ROOM(cells) if (sp < 4 * (cells)) goto overflow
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
  // Entered with the IP set; a return reaches it without checking the budget first.
  if (remaining == 0) goto done;
  while (true) {
    L.sp = int32_t(sp); L.ip = int32_t(ip); L.fp = int32_t(fp); L.flags = flags;
    uint64_t steps = 0;
    int stepped = VMLoop_runBytes(1, call, &steps);
    remaining -= steps;
    sp = L.sp; ip = L.ip; fp = L.fp; flags = L.flags;
    codeSize = L.codeSize; data = L.data; dataSize = L.dataSize; heapCells = HeapCells(dataSize);
    lastCell = dataSize - 4;
    stringSize = L.stringSize; functions = TableOf(L); slot = L.slot;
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
    lastCell = dataSize - 4;
    stringSize = L.stringSize; functions = TableOf(L); slot = L.slot;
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
  if (a > lastCell) FAULT(u"LOAD outside the data area");
  SET_TOP(Rd(data + a));
  NEXT_FALL();
}
d_store:
  NEED(2);
p_store: {
  uint32_t a = uint32_t(TOP());
  sp += 4;
  if (a > lastCell) FAULT(u"STORE outside the data area");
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
  // The callee this call reached last time, while the table is as it was then (the CALL entry
  // keeps the table's stamp in `next`, the callee's entry's byte offset in `target`, and in `b`
  // what its frame takes): the return address and the old FP pushed and the frame made at once, the callee's
  // ENTER_FUNC counted, when the stack has room for all of it and the budget holds the
  // ENTER_FUNC and the entry after it. The table's entry and its code offset were checked when
  // the callee was kept.
  if (functions->stamp == e->next && uint64_t(sp) >= uint32_t(e->b)) {
    const VMInstr* body = reinterpret_cast<const VMInstr*>(reinterpret_cast<const char*>(base) + e->target) + 1;
    if (remaining > body->steps) {
      remaining -= body->steps + 1u;
      Wr(data + sp - 4, int32_t(e->end));
      Wr(data + sp - 8, int32_t(fp));
      fp = sp - 8;
      sp -= uint32_t(e->b);
      e = body;
      goto *kKinds[e->kind];
    }
  }
  // FunctionTable_Get, inline.
  const FunctionEntry* entry =
      uint32_t(e->a) < functions->entries.size() ? functions->entries[uint32_t(e->a)] : nullptr;
  if (!entry) FAULT(u"CALL index outside the table");
  if (entry->address >= codeSize) FAULT(u"CALL of a function without code");
  PUSH(int32_t(e->end));
  ip = int32_t(entry->address);
  if (remaining == 0) goto done;
  // Kept under this stamp, the callee is the table's entry's (under stamp 0 nothing is kept).
  if (e->next != functions->stamp) {
    int32_t site = int32_t(e - base);
    int32_t i = dec->at[uint32_t(ip)];
    if (i < 0) {
      i = VMCode_Enter(dec, uint32_t(ip));
      base = dec->ops.data();
    }
    base[site].target = i * int32_t(sizeof(VMInstr));
    base[site].next = functions->stamp ? functions->stamp : -1;
    // Whether the callee begins with ENTER_FUNC and needs no more stack bytes in use than a
    // call brings, there and after the frame is made (the return address, then the old FP
    // and the frame): then `b` is the stack bytes the call and the frame take. Counts are only
    // ever lowered, so this stays true while the callee is the same.
    const VMInstr* t = base + i;
    bool framed = t->kind == OP_ENTER_FUNC && t->guard <= 4 && t[1].guard <= int64_t(uint32_t(t->a)) + 8;
    base[site].b = framed && uint32_t(t->a) <= uint32_t(VM_STACK_SIZE) ? t->a + 8 : -1;
    // A call whose result stays finds now whether its callee works out one value (its next
    // calls run as VALUE_CALL does, or as this one).
    if (base[site].kind == VMK_VALUE_CALL) FindValueCall(dec, size_t(site));
    e = base + site;
  }
  // The callee's ENTER_FUNC (at e) run here, its step counted: the old FP pushed, the frame made.
#define MAKE_FRAME() do { --remaining; sp -= 4; Wr(data + sp, int32_t(fp)); fp = sp; sp -= e->a; ++e; } while (0)
  if (e->b >= 0) {
    // The frame is made here, as below, without looking at the callee's entries' counts.
    e = reinterpret_cast<const VMInstr*>(reinterpret_cast<const char*>(base) + e->target);
    if (uint64_t(uint32_t(e->a)) + 4 <= uint64_t(sp)) MAKE_FRAME();  // SP is not negative past the push
    DISPATCH();
  }
  e = reinterpret_cast<const VMInstr*>(reinterpret_cast<const char*>(base) + e->target);
  if (VM_STACK_SIZE - sp < e->guard) goto unproven;
  // A callee that begins by making its frame (as compiled functions do) has it made here, the
  // step counted with the call's; the entries after the frame's own go on as it would.
  if (e->kind == OP_ENTER_FUNC && remaining != 0 && sp >= 4 && uint32_t(e->a) <= uint32_t(sp - 4)) {
    MAKE_FRAME();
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
  // The common return, to a caller in the code with the stack as a call leaves it, as the LEAVE
  // entry or the table keeps it (KeepReturn): any other case runs the return below, which
  // faults as the bytes do. The entry's own is looked at first: a function called from one
  // place (or mostly from one) returns there without the table.
d_leave_cdecl:
d_leave_std: {
  intptr_t top;
  int32_t i;
  const VMKeptReturn* kept;
  int32_t to;
  if (uint32_t(fp) <= VM_STACK_SIZE - 8 && (to = CELL(fp + 4)) == e->target) {
    // The return this entry keeps: the value's cell past the stack while it keeps none.
    top = fp + e->a;
    i = e->next;
    if (uint64_t(top) > VM_STACK_SIZE - 4 || uint32_t(sp) > VM_STACK_SIZE - 4 || fp == callFrame ||
        uint32_t(CELL(fp)) > VM_STACK_SIZE)
      goto leave_keep;
  } else if (uint32_t(fp) <= VM_STACK_SIZE - 8 &&
             (kept = dec->returns + (uint32_t(to) & (VM_KEPT_RETURNS - 1)), kept->to == to) &&
             kept->leave == e->b && uint32_t(fp) < uint32_t(kept->limit) && uint32_t(sp) <= VM_STACK_SIZE - 4 &&
             fp != callFrame && uint32_t(CELL(fp)) <= VM_STACK_SIZE) {
    top = fp + kept->top;
    i = kept->entry;
  } else {
  leave_keep:
    Return got = KeepReturn(e, sp, fp, callFrame);
    if (got.entry < 0) goto d_leave;
    top = got.top;
    i = got.entry;
  }
  Wr(data + top, CELL(sp));
  fp = CELL(fp);
  sp = top;
  e = reinterpret_cast<const VMInstr*>(reinterpret_cast<const char*>(base) + i);
  DISPATCH();
}
d_leave: {
  bool std = e->plain == OP_LEAVE_FUNC_STD;
  uint32_t k = std ? uint32_t(e->b) & 0xFF : 0;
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
  {
    // The IP is at most the code's size here (the offset past the code has the entry that
    // faults as a fetch there does), so its entry is found without a fetch's check. With the
    // budget spent, `enter`, `unproven` and DISPATCH each stop at this IP (the entry's own).
    int32_t i = dec->at[uint32_t(ip)];
    if (i < 0) goto enter;
    e = base + i;
  }
  if (VM_STACK_SIZE - sp < e->guard) goto unproven;
  DISPATCH();
}

#include "script/vm_fast_fused.inc"
#include "script/vm_fast_words.inc"
#include "script/vm_fast_runs.inc"
#include "script/vm_fast_text.inc"
#include "script/vm_fast_pushed_calls.inc"
#include "script/vm_fast_calls.inc"
#include "script/vm_fast_fields.inc"
#include "script/vm_fast_logic.inc"
#include "script/vm_fast_flags.inc"
#include "script/vm_fast_label_globals.inc"
#include "script/vm_fast_store_calls.inc"
#include "script/vm_fast_records.inc"
#include "script/vm_fast_value_calls.inc"
#include "script/vm_fast_sum_keep.inc"
#include "script/vm_fast_arith.inc"
#include "script/vm_fast_joined.inc"
#include "script/vm_fast_terms.inc"
#include "script/vm_fast_element_index.inc"
#include "script/vm_fast_search_calls.inc"
#include "script/vm_fast_seed.inc"
#include "script/vm_fast_two_terms.inc"
#include "script/vm_fast_field_copy.inc"
#undef TWO_LOCALS
#undef BRANCH
#undef VM_BINARY_OPS
#undef VM_COMPARE_OPS

bail_first:
  remaining += e->steps - 1u;
  goto *kKinds[e->plain];
bail_at:
  remaining += e->steps - bailAt;
  e += bailAt;
  DISPATCH();
underflow:
  fault = u"stack underflow";
  goto fault_past;
overflow:
  fault = u"stack overflow";
fault_past:
  faultIp = int32_t(e->ip);
  ip = int32_t(e->end);
  goto halt;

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
#undef MAKE_FRAME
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
