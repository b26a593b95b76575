// Decoding: traces from each start (fall-through until a jump, a stop, a return, a call or an
// offset decoded before), closed over jump targets; then the jumps of the new entries are
// linked and their common sequences fused.
#include "script/vm_code.h"

#include <algorithm>
#include <climits>

#include "script/script_address.h"
#include "script/vm.h"

namespace {

// Operand bytes after each opcode.
int OperandBytes(uint8_t op) {
  switch (op) {
    case OP_JUMP: case OP_TJUMP: case OP_FJUMP: case OP_LOADCONST: case OP_LOADSTRING4:
    case OP_PUSH: case OP_CALL: case OP_ENTER_FUNC:
      return 4;
    case OP_CALL_C: return 5;
    case OP_CALL_CB: case OP_LOADSTRING2: return 2;
    case OP_LOADSTRING1: case OP_PUSHB: case OP_LEAVE_FUNC_STD: return 1;
    default: return 0;
  }
}

uint32_t Rd32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IsConst(uint8_t kind) {
  return kind == OP_LOADCONST || kind == OP_PUSH || kind == OP_PUSHB || kind == OP_PUSHZ;
}
bool IsBranch(uint8_t kind) { return kind == OP_FJUMP || kind == OP_TJUMP; }
bool IsCompare(uint8_t kind) { return VMCode_binaryIndex(kind) >= 6 && VMCode_binaryIndex(kind) <= 11; }

VMInstr DecodeAt(const uint8_t* code, uint32_t codeSize, uint32_t p) {
  VMInstr e;
  uint8_t op = code[p];
  e.ip = p;
  int n = OperandBytes(op);
  if (uint64_t(p) + 1 + n > codeSize) {
    e.kind = e.plain = VMK_TRUNCATED;
    e.end = p + 1;
    return e;
  }
  e.kind = e.plain = op < VMK_NOP && op != OP_LOADSTRING3 && op != OP_PUSHW ? op : uint8_t(VMK_NOP);
  e.end = p + 1 + uint32_t(n);
  const uint8_t* operand = code + p + 1;
  switch (op) {
    case OP_CALL_C: e.a = int32_t(Rd32(operand)); e.b = operand[4]; break;
    case OP_CALL_CB: e.a = operand[0]; e.b = operand[1]; break;
    case OP_LOADSTRING2: e.a = int32_t(operand[0] | operand[1] << 8); break;
    case OP_PUSHZ: e.a = 0; break;
    case OP_LEAVE_FUNC_STD: e.a = VM_LEAVE_UNKEPT; e.b = VM_LEAVE_FIRST | 0x100 | operand[0]; break;
    case OP_LEAVE_FUNC: e.a = VM_LEAVE_UNKEPT; e.b = VM_LEAVE_FIRST; break;
    default:
      if (n == 4) e.a = int32_t(Rd32(operand));
      else if (n == 1) e.a = operand[0];
  }
  return e;
}

// Whether the first instruction of an entry ends its trace (nothing falls through from it).
bool EndsTrace(const VMInstr& e) {
  switch (e.kind) {
    case OP_JUMP: case OP_STOP: case OP_CALL: case OP_LEAVE_FUNC: case OP_LEAVE_FUNC_STD:
    case VMK_TRUNCATED: case VMK_FALL_OFF: case VMK_GOTO: case VMK_STORES_CALL: case VMK_VALUE_CALL:
    case VMK_SEARCH_CALL: case VMK_SELECT_CALL:
      return true;
    default:
      return false;
  }
}

// Stack bytes the first instruction of an entry checks are in use before it runs (its
// underflow check), 0 where it has no such check up front.
int32_t Needs(uint8_t op) {
  switch (op) {
    case OP_TJUMP: case OP_FJUMP: case OP_LOAD: case OP_POP: case OP_PUSHC: case OP_INVSIGN:
    case OP_NOT: case OP_BOOL: case OP_LNOT: case OP_INC: case OP_DEC: case OP_ADDRESS:
    case OP_LOAD_FP: case OP_ADDRESS_FP:
      return 4;
    case OP_STORE: case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_MOD: case OP_AND:
    case OP_OR: case OP_XOR: case OP_LAND: case OP_LOR: case OP_LT: case OP_LE: case OP_GT:
    case OP_GE: case OP_EQ: case OP_NE: case OP_LSHIFT: case OP_RSHIFT: case OP_STORE_FP:
      return 8;
    default:
      return 0;
  }
}

// Stack bytes certainly in use after the first instruction of an entry ran and fell through,
// given `g` before it: its checks passed, so what it popped was there and what it pushed is.
int32_t After(const VMInstr& e, int32_t g) {
  int64_t v = g;
  switch (e.plain) {
    case OP_LOADCONST: case OP_PUSH: case OP_PUSHB: case OP_PUSHZ: case OP_LOADSTRING1:
    case OP_LOADSTRING2: case OP_LOADSTRING4:
      v = g + 4;
      break;
    case OP_PUSHC: v = std::max(g, 4) + 4; break;
    case OP_CALL_C: case OP_CALL_CB: v = std::max(g, 4 * e.b) - 4 * e.b + 4; break;
    case OP_ENTER_FUNC: v = int64_t(g) + 4 + uint32_t(e.a); break;
    case OP_DUMP: case VMK_NOP: break;
    default: {
      int32_t need = Needs(e.plain);
      if (!need) return 0;
      v = std::max(g, need) - (need == 8 || e.plain == OP_POP || e.plain == OP_TJUMP || e.plain == OP_FJUMP ? 4 : 0);
    }
  }
  return int32_t(std::min<int64_t>(v, VM_STACK_SIZE));
}

// The kind of an entry that is no fused sequence: its opcode, or the proven form of it where
// the bytes it checks for are known to be in use.
void SetKind(VMInstr* e) {
  if (VMCode_isFused(e->kind)) return;
  int32_t need = Needs(e->plain);
  e->kind = need && e->guard >= need ? uint16_t(VMK_PROVEN + e->plain) : e->plain;
}

// A jump (or the end of a trace) decoded later enters entry i with only g bytes certain:
// lowers the count there and after it.
void Lower(VMCode* c, size_t i, int32_t g) {
  while (g < c->ops[i].guard) {
    c->ops[i].guard = g;
    SetKind(&c->ops[i]);
    if (EndsTrace(c->ops[i]) || i + 1 >= c->ops.size()) return;
    g = After(c->ops[i], g);
    ++i;
  }
}

// Entries i .. i+n-1 run one after the other by falling through.
bool Chain(const VMCode* c, size_t i, size_t n) {
  if (i + n > c->ops.size()) return false;
  for (size_t j = 0; j + 1 < n; ++j)
    if (EndsTrace(c->ops[i + j])) return false;
  return true;
}

// Makes entry i a fused entry of `count` instructions; a JUMP right after it is folded in when
// the sequence has no branch of its own.
void Fuse(VMCode* c, size_t i, unsigned kind, size_t count, bool foldJump = true) {
  VMInstr& e = c->ops[i];
  e.kind = uint16_t(kind);
  e.count = uint8_t(count);
  e.steps = uint8_t(count);
  if (foldJump && Chain(c, i, count + 1)) {
    const VMInstr& j = c->ops[i + count];
    if (j.plain == OP_JUMP && j.target >= 0) {
      e.steps = uint8_t(count + 1);
      e.next = j.target;
    } else if (j.kind == VMK_GOTO) {
      e.next = j.target;  // code decoded before: the sequence goes on there without a step
    }
  }
}

// The operation of a global's term with the constant m (VMK_G_K_G_K_GSTORE): VMCode_binaryIndex's,
// VM_BINARY_DIV or VM_BINARY_MOD for a division or remainder by m neither 0 nor -1; -1 for any other.
int TermOperation(uint8_t op, int32_t m) {
  if (op == OP_DIV || op == OP_MOD) return m != 0 && m != -1 ? (op == OP_DIV ? VM_BINARY_DIV : VM_BINARY_MOD) : -1;
  return VMCode_binaryIndex(op);
}

// A sequence of n instructions, maybe joined by a logical and or or to the value below it and
// branched on (see VMK_L_FIELD_K_CMP).
void FuseJoined(VMCode* c, size_t i, unsigned kind, size_t n, const uint8_t* k, size_t have) {
  if (have <= n || (k[n] != OP_LAND && k[n] != OP_LOR)) return Fuse(c, i, kind, n);
  if (have <= n + 1 || !IsBranch(k[n + 1]) || c->ops[i + n + 1].target < 0) return Fuse(c, i, kind, n + 1);
  Fuse(c, i, kind, n + 2, false);
  c->ops[i].b = k[n + 1];
  c->ops[i].target = c->ops[i + n + 1].target;
}

// A field of an element at the index on top, from its [const m] on (n kinds at k): K_FIELD_LOAD,
// K_FIELD_STORE or 0.
[[gnu::noinline]] unsigned FieldKind(const uint8_t* k, size_t n) {
  if (n < 7 || !IsConst(k[0]) || k[1] != OP_MUL || !IsConst(k[2]) || k[3] != OP_ADD || !IsConst(k[4]) ||
      k[5] != OP_ADD)
    return 0;
  if (k[6] == OP_LOAD) return VMK_K_FIELD_LOAD;
  return n >= 8 && k[6] == OP_STORE && k[7] == OP_POP ? VMK_K_FIELD_STORE : 0;
}
bool FieldStore(const uint8_t* k, size_t n) { return FieldKind(k, n) == VMK_K_FIELD_STORE; }

// A bit test with a mask, maybe negated, and the branch (VMK_K_AND_JUMP), its [const k][AND]
// at k[at] of the n kinds at k; `variable` the bits of b for the variable before it. Whether
// entry i was fused so.
bool BitTest(VMCode* c, size_t i, const uint8_t* k, size_t n, size_t at, int32_t variable) {
  if (n < at + 2 || !IsConst(k[at - 1]) || k[at] != OP_AND) return false;
  size_t test = n >= at + 3 && k[at + 1] == OP_LNOT ? at + 2 : at + 1;
  if (n <= test || !IsBranch(k[test]) || c->ops[i + test].target < 0) return false;
  Fuse(c, i, VMK_K_AND_JUMP, test + 1, false);
  c->ops[i].b = k[test] | (test == at + 2 ? 0x100 : 0) | variable;
  c->ops[i].target = c->ops[i + test].target;
  return true;
}

// An index term of a matrix's element from k on: [const c][LOAD_FP] (or the variable's `load`),
// maybe [const k][ADD|SUB], then [const m][MUL]; the kinds it spans (4 or 6), 0 where k holds none.
size_t IndexTerm(const uint8_t* k, size_t n, uint8_t load = OP_LOAD_FP) {
  if (n < 4 || !IsConst(k[0]) || k[1] != load) return 0;
  if (n >= 6 && IsConst(k[2]) && (k[3] == OP_ADD || k[3] == OP_SUB) && IsConst(k[4]) && k[5] == OP_MUL) return 6;
  return IsConst(k[2]) && k[3] == OP_MUL ? 4 : 0;
}

// The constant an index term (IndexTerm, its kinds from k[term] on) adds to its index, times the
// index's size (wrapping, as the instructions do); 0 for a term that adds none.
uint32_t Added(const std::vector<VMInstr>& ops, size_t i, const uint8_t* k, size_t term, size_t length) {
  if (length == 4) return 0;
  uint32_t v = uint32_t(ops[i + term + 2].a) * uint32_t(ops[i + term + 4].a);
  return k[term + 3] == OP_ADD ? v : 0u - v;
}

// An element of a global matrix at two locals each maybe plus or minus a constant, or at two
// locals and added to the top (VMK_L_K_INDEX2_LOAD and the kinds after it), from entry i (the n
// kinds at k); whether it was fused so.
bool NearMatrixElement(VMCode* c, size_t i, const uint8_t* k, size_t n) {
  size_t term = IndexTerm(k, n);
  // The first term may end in a field's offset (VMK_L_F_INDEX2_LOAD).
  bool field = term && n >= term + 2 && IsConst(k[term]) && k[term + 1] == OP_ADD;
  size_t first = field ? term + 2 : term, second = first ? IndexTerm(k + first, n - first) : 0;
  size_t sum = first + second;  // the [ADD] joining the terms, then [const b][ADD]
  if (!second || n < sum + 4 || k[sum] != OP_ADD || !IsConst(k[sum + 1]) || k[sum + 2] != OP_ADD) return false;
  size_t end = sum + 3;
  unsigned kind;
  size_t count;
  bool foldJump = true;
  if (k[end] == OP_LOAD && n > end + 4 && k[end + 1] == OP_ADD && IsConst(k[end + 2]) && k[end + 3] == OP_STORE_FP &&
      k[end + 4] == OP_POP) {
    kind = VMK_L_K_INDEX2_ADD_LSTORE;
    count = end + 5;
  } else if (k[end] == OP_LOAD && n > end + 1 && k[end + 1] == OP_ADD) {
    kind = VMK_L_K_INDEX2_LOAD_ADD;
    count = end + 2;
  } else if (k[end] == OP_LOAD && n > end + 2 && IsCompare(k[end + 1]) && IsBranch(k[end + 2]) &&
             c->ops[i + end + 2].target >= 0) {
    kind = VMK_L_K_INDEX2_CMP_JUMP;
    count = end + 3;
    foldJump = false;  // the branch's entry holds where it goes
  } else if (sum == 8) {
    return false;  // L_L_INDEX2's own
  } else if (k[end] == OP_STORE && n > end + 1 && k[end + 1] == OP_POP) {
    kind = VMK_L_K_INDEX2_STORE;
    count = end + 2;
  } else if (k[end] == OP_LOAD && n > end + 3 && IsConst(k[end + 1]) && k[end + 2] == OP_STORE_FP &&
             k[end + 3] == OP_POP) {
    kind = VMK_L_K_INDEX2_LSTORE;
    count = end + 4;
  } else if (k[end] == OP_LOAD) {
    kind = VMK_L_K_INDEX2_LOAD;
    count = end + 1;
  } else {
    return false;
  }
  uint32_t b = uint32_t(c->ops[i + sum + 1].a) + Added(c->ops, i, k, 0, term) + Added(c->ops, i, k, first, second);
  if (field) {
    b += uint32_t(c->ops[i + term].a);
    kind += VMK_L_F_INDEX2_LOAD - VMK_L_K_INDEX2_LOAD;
  }
  Fuse(c, i, kind, count, foldJump);
  c->ops[i].b = int32_t(first * sizeof(VMInstr) | sum * sizeof(VMInstr) << 16);
  c->ops[i].target = int32_t(b);
  return true;
}

// The longest common sequence starting at entry i, if any.
void FuseAt(VMCode* c, size_t i) {
  // The kinds of up to twenty entries that run one after the other from i.
  uint8_t k[20] = {};
  size_t n = 0;
  while (n < 20 && i + n < c->ops.size()) {
    k[n] = c->ops[i + n].plain;
    ++n;
    if (EndsTrace(c->ops[i + n - 1])) break;
  }
  if (n < 2) return;
  auto has = [&](size_t len) { return n >= len; };
  const std::vector<VMInstr>& ops = c->ops;
  // A local: a constant and LOAD_FP.
  if (IsConst(k[0]) && k[1] == OP_LOAD_FP) {
    if (NearMatrixElement(c, i, k, n)) return;
    // A local stored into a field of an element at a local's index.
    if (has(4) && IsConst(k[2]) && k[3] == OP_LOAD_FP && FieldStore(k + 4, n - 4))
      return Fuse(c, i, VMK_L_L_FIELD_STORE, 12);
    // An element of a global matrix indexed by two locals.
    if (has(12) && IsConst(k[2]) && k[3] == OP_MUL && IsConst(k[4]) && k[5] == OP_LOAD_FP && IsConst(k[6]) &&
        k[7] == OP_MUL && k[8] == OP_ADD && IsConst(k[9]) && k[10] == OP_ADD) {
      // n and b kept one after the other, as the element's cells below its address hold them.
      c->ops[i].b = ops[i + 6].a;
      c->ops[i].target = ops[i + 9].a;
      if (has(13) && k[11] == OP_STORE && k[12] == OP_POP) return Fuse(c, i, VMK_L_L_INDEX2_STORE, 13);
      if (k[11] == OP_LOAD && has(15) && IsConst(k[12]) && k[13] == OP_STORE_FP && k[14] == OP_POP)
        return Fuse(c, i, VMK_L_L_INDEX2_LSTORE, 15);
      if (k[11] == OP_LOAD) return Fuse(c, i, VMK_L_L_INDEX2_LOAD, 12);
      c->ops[i].b = 0;
      c->ops[i].target = -1;
    }
    // Two comparisons of locals with constants joined by a logical and or or, and the branch.
    auto compare = [&](uint8_t op) { return VMCode_binaryIndex(op) >= 6 && VMCode_binaryIndex(op) <= 11; };
    if (has(10) && IsConst(k[2]) && compare(k[3]) && IsConst(k[4]) && k[5] == OP_LOAD_FP && IsConst(k[6]) &&
        compare(k[7]) && (k[8] == OP_LAND || k[8] == OP_LOR) && IsBranch(k[9]) && ops[i + 9].target >= 0) {
      Fuse(c, i, VMK_L_K_CMP2_LOGIC_JUMP + VMCode_binaryIndex(k[7]) - 6, 10, false);
      c->ops[i].b = k[9] | VMCode_binaryIndex(k[3]) << 8;
      c->ops[i].target = ops[i + 9].target;
      return;
    }
    // A local op a constant stored into a local.
    if (has(7) && IsConst(k[2]) && VMCode_binaryIndex(k[3]) >= 0 && IsConst(k[4]) && k[5] == OP_STORE_FP && k[6] == OP_POP)
      return Fuse(c, i, VMK_L_K_STORE + VMCode_binaryIndex(k[3]), 7);
    // A local as a call's last argument, or as the value returned.
    if (has(3) && k[2] == OP_CALL) return Fuse(c, i, VMK_L_CALL, 3, false);
    if (has(3) && (k[2] == OP_LEAVE_FUNC || k[2] == OP_LEAVE_FUNC_STD)) return Fuse(c, i, VMK_L_LEAVE, 3, false);
    if (has(8) && IsConst(k[2]) && k[3] == OP_LOAD_FP && IsConst(k[4]) && k[5] == OP_LOAD_FP &&
        VMCode_binaryIndex(k[6]) >= 0 && VMCode_binaryIndex(k[7]) >= 0) {
      Fuse(c, i, uint8_t(VMK_L_L_L_BINARY2 + VMCode_binaryIndex(k[7])), 8);
      c->ops[i].b = VMCode_binaryIndex(k[6]);
      return;
    }
    if (has(8) && k[2] == OP_PUSHC && (k[3] == OP_INC || k[3] == OP_DEC) && IsConst(k[4]) &&
        k[5] == OP_STORE_FP && k[6] == OP_POP && k[7] == OP_POP) {
      Fuse(c, i, VMK_L_STEP, 8);
      c->ops[i].b = k[3];
      return;
    }
    if (has(7) && IsConst(k[2]) && k[3] == OP_MUL && IsConst(k[4]) && k[5] == OP_ADD) {
      if (has(8) && k[6] == OP_STORE && k[7] == OP_POP) return Fuse(c, i, VMK_L_INDEX_STORE, 8);
      if (k[6] == OP_LOAD && has(10) && IsConst(k[7]) && k[8] == OP_STORE_FP && k[9] == OP_POP)
        return Fuse(c, i, VMK_L_INDEX_LOAD_LSTORE, 10);
      if (k[6] == OP_LOAD) return Fuse(c, i, VMK_L_INDEX_LOAD, 7);
      if (FieldStore(k + 2, n - 2)) return Fuse(c, i, VMK_L_FIELD_STORE, 10);
      if (has(14) && IsConst(k[6]) && k[7] == OP_ADD && k[8] == OP_LOAD && IsConst(k[9]) && IsConst(k[10]) &&
          k[11] == OP_ADD && k[12] == OP_LOAD && IsCompare(k[13]))
        return FuseJoined(c, i, VMK_L_FIELD_K_CMP + VMCode_binaryIndex(k[13]) - 6, 14, k, n);
      if (has(11) && IsConst(k[6]) && k[7] == OP_ADD && k[8] == OP_LOAD) {
        size_t branch = IsCompare(k[9]) ? 10 : has(12) && IsConst(k[9]) && IsCompare(k[10]) ? 11 : 0;
        if (branch && n > branch && IsBranch(k[branch]) && ops[i + branch].target >= 0) {
          Fuse(c, i, branch == 10 ? VMK_L_FIELD_CMP_JUMP : VMK_L_FIELD_K_CMP_JUMP, branch + 1, false);
          c->ops[i].b = k[branch];
          c->ops[i].target = ops[i + branch].target;
          return;
        }
      }
      if (has(12) && IsConst(k[6]) && k[7] == OP_ADD && k[8] == OP_LOAD && IsConst(k[9]) && k[10] == OP_STORE_FP &&
          k[11] == OP_POP)
        return Fuse(c, i, VMK_L_FIELD_LOAD_LSTORE, 12);
      if (has(9) && IsConst(k[6]) && k[7] == OP_ADD && k[8] == OP_LOAD) return Fuse(c, i, VMK_L_FIELD_LOAD, 9);
    }
    // A local against a global, and the branch.
    if (has(6) && IsConst(k[2]) && k[3] == OP_LOAD && IsCompare(k[4]) && IsBranch(k[5]) && ops[i + 5].target >= 0) {
      Fuse(c, i, unsigned(VMK_L_G_CMP_JUMP + VMCode_binaryIndex(k[4]) - 6), 6, false);
      c->ops[i].b = k[5];
      c->ops[i].target = ops[i + 5].target;
      return;
    }
    if (has(5) && IsConst(k[2]) && k[3] == OP_LOAD_FP) {
      int op = VMCode_binaryIndex(k[4]);
      if (has(6) && op >= 6 && op <= 11 && IsBranch(k[5]) && ops[i + 5].target >= 0) {
        Fuse(c, i, unsigned(VMK_L_L_CMP_JUMP + op - 6), 6, false);
        c->ops[i].b = k[5];
        c->ops[i].target = ops[i + 5].target;
        return;
      }
      if (op >= 0) {
        if (has(10) && IsConst(k[5]) && (k[6] == OP_DIV || k[6] == OP_MOD) && ops[i + 5].a != 0 && ops[i + 5].a != -1 &&
            IsConst(k[7]) && k[8] == OP_STORE_FP && k[9] == OP_POP)
          return Fuse(c, i, VMK_L_L_DIVMOD_LSTORE + op, 10);
        if (has(8) && IsConst(k[5]) && k[6] == OP_STORE_FP && k[7] == OP_POP)
          return Fuse(c, i, uint8_t(VMK_L_L_STORE + op), 8);
        if (has(6) && VMCode_binaryIndex(k[5]) >= 0) {
          Fuse(c, i, uint8_t(VMK_L_L_BINARY2 + VMCode_binaryIndex(k[5])), 6);
          c->ops[i].b = op;
          return;
        }
        return Fuse(c, i, uint8_t(VMK_L_L_BINARY + op), 5);
      }
    }
    if (has(5) && IsConst(k[2]) && VMCode_binaryIndex(k[3]) >= 6 && VMCode_binaryIndex(k[3]) <= 11 &&
        IsBranch(k[4]) && ops[i + 4].target >= 0) {
      Fuse(c, i, uint8_t(VMK_L_K_CMP_JUMP + VMCode_binaryIndex(k[3]) - 6), 5, false);
      c->ops[i].b = k[4];
      c->ops[i].target = ops[i + 4].target;
      return;
    }
    // A comparison of a local with a constant joined to the one before by a logical and or or,
    // and maybe a branch on the result.
    if (has(5) && IsConst(k[2]) && VMCode_binaryIndex(k[3]) >= 6 && VMCode_binaryIndex(k[3]) <= 11 &&
        (k[4] == OP_LAND || k[4] == OP_LOR)) {
      unsigned compare = unsigned(VMCode_binaryIndex(k[3]) - 6);
      if (has(6) && IsBranch(k[5]) && ops[i + 5].target >= 0) {
        Fuse(c, i, VMK_L_K_CMP_LOGIC_JUMP + compare, 6, false);
        c->ops[i].b = k[5];
        c->ops[i].target = ops[i + 5].target;
        return;
      }
      return Fuse(c, i, VMK_L_K_CMP_LOGIC + compare, 5);
    }
    if (has(5) && IsConst(k[2]) && k[3] == OP_STORE_FP && k[4] == OP_POP) return Fuse(c, i, VMK_L_COPY, 5);
    if (has(5) && IsConst(k[2]) && VMCode_binaryIndex(k[3]) >= 0 && VMCode_binaryIndex(k[4]) >= 0) {
      Fuse(c, i, VMK_L_K_BINARY2 + VMCode_binaryIndex(k[4]), 5);
      c->ops[i].b = VMCode_binaryIndex(k[3]);
      return;
    }
    if (has(5) && IsConst(k[2]) && (k[3] == OP_ADD || k[3] == OP_SUB) && k[4] == OP_CALL) {
      Fuse(c, i, VMK_L_K_CALL, 5, false);
      c->ops[i].b = int32_t(k[3] == OP_ADD ? uint32_t(ops[i + 2].a) : 0u - uint32_t(ops[i + 2].a));
      return;
    }
    if (BitTest(c, i, k, n, 3, 0x200)) return;
    if (has(4) && IsConst(k[2]) && VMCode_binaryIndex(k[3]) >= 0)
      return Fuse(c, i, VMK_L_K_BINARY + VMCode_binaryIndex(k[3]), 4);
    // A local divided by a constant that can neither be zero nor overflow.
    if (has(4) && IsConst(k[2]) && (k[3] == OP_DIV || k[3] == OP_MOD) && ops[i + 2].a != 0 && ops[i + 2].a != -1)
      return Fuse(c, i, VMK_L_K_DIVMOD, 4);
    int op = VMCode_binaryIndex(k[2]);
    if (has(4) && ((op >= 6 && op <= 11) || k[2] == OP_LNOT) && IsBranch(k[3]) && ops[i + 3].target >= 0) {
      Fuse(c, i, k[2] == OP_LNOT ? unsigned(VMK_L_NOT_JUMP) : unsigned(VMK_L_CMP_JUMP + op - 6), 4, false);
      c->ops[i].b = k[3];
      c->ops[i].target = ops[i + 3].target;
      return;
    }
    if (has(3) && op >= 0) return Fuse(c, i, uint8_t(VMK_L_BINARY + op), 3);
    return Fuse(c, i, VMK_K_LOADFP, 2);
  }
  if (IsConst(k[0])) {
    // A constant as a call's last argument, or as the value returned.
    if (k[1] == OP_CALL) return Fuse(c, i, VMK_K_CALL, 2, false);
    if (k[1] == OP_LEAVE_FUNC || k[1] == OP_LEAVE_FUNC_STD) return Fuse(c, i, VMK_K_LEAVE, 2, false);
    // A value, or a constant, stored into an element at a constant index (its offset already
    // scaled).
    if (has(6) && IsConst(k[1]) && IsConst(k[2]) && k[3] == OP_ADD && k[4] == OP_STORE && k[5] == OP_POP)
      return Fuse(c, i, VMK_K_K_K_STORE, 6);
    if (has(5) && IsConst(k[1]) && k[2] == OP_ADD && k[3] == OP_STORE && k[4] == OP_POP)
      return Fuse(c, i, VMK_K_K_STORE, 5);
    // An element at a constant index (its offset already scaled), maybe compared with another or
    // with an operation.
    if (has(9) && IsConst(k[1]) && k[2] == OP_ADD && k[3] == OP_LOAD && IsConst(k[4]) && IsConst(k[5]) &&
        k[6] == OP_ADD && k[7] == OP_LOAD && IsCompare(k[8]))
      return FuseJoined(c, i, VMK_K_K_CMP + VMCode_binaryIndex(k[8]) - 6, 9, k, n);
    if (has(4) && IsConst(k[1]) && k[2] == OP_ADD && k[3] == OP_LOAD) {
      if (has(5) && VMCode_binaryIndex(k[4]) >= 0) {
        Fuse(c, i, VMK_K_K_LOAD_BINARY + VMCode_binaryIndex(k[4]), 5);
        return;
      }
      return Fuse(c, i, VMK_K_K_LOAD, 4);
    }
    if (has(9) && IsConst(k[1]) && k[2] == OP_LOAD && IsConst(k[3]) && k[4] == OP_MUL && IsConst(k[5]) &&
        k[6] == OP_ADD && k[7] == OP_STORE && k[8] == OP_POP)
      return Fuse(c, i, VMK_K_G_INDEX_STORE, 9);
    if (has(5) && VMCode_binaryIndex(k[1]) >= 0 && IsConst(k[2]) && k[3] == OP_STORE_FP && k[4] == OP_POP)
      return Fuse(c, i, uint8_t(VMK_K_BINARY_STORE + VMCode_binaryIndex(k[1])), 5);
    if (has(4) && IsConst(k[1]) && k[2] == OP_STORE_FP && k[3] == OP_POP) return Fuse(c, i, VMK_K_K_STOREFP, 4);
    if (k[1] == OP_STORE_FP)
      return has(3) && k[2] == OP_POP ? Fuse(c, i, VMK_K_STOREFP_POP, 3) : Fuse(c, i, VMK_K_STOREFP, 2, false);
    if (k[1] == OP_STORE)
      return has(3) && k[2] == OP_POP ? Fuse(c, i, VMK_K_STORE_POP, 3) : Fuse(c, i, VMK_K_STORE, 2, false);
    if (k[1] == OP_LOAD) {
      // A global.
      if (has(3) && k[2] == OP_CALL) return Fuse(c, i, VMK_G_CALL, 3, false);
      if (has(9) && IsConst(k[2]) && k[3] == OP_MUL && IsConst(k[4]) && k[5] == OP_ADD && IsConst(k[6]) &&
          k[7] == OP_ADD && k[8] == OP_LOAD)
        return Fuse(c, i, VMK_G_FIELD_LOAD, 9);
      if (has(8) && k[2] == OP_PUSHC && (k[3] == OP_INC || k[3] == OP_DEC) && IsConst(k[4]) &&
          k[5] == OP_STORE && k[6] == OP_POP && k[7] == OP_POP) {
        Fuse(c, i, VMK_G_STEP, 8);
        c->ops[i].b = k[3];
        return;
      }
      if (has(7) && IsConst(k[2]) && k[3] == OP_MUL && IsConst(k[4]) && k[5] == OP_ADD) {
        if (has(8) && k[6] == OP_STORE && k[7] == OP_POP) return Fuse(c, i, VMK_G_INDEX_STORE, 8);
        if (k[6] == OP_LOAD && has(10) && IsConst(k[7]) && k[8] == OP_STORE && k[9] == OP_POP)
          return Fuse(c, i, VMK_G_INDEX_LOAD_GSTORE, 10);
        if (k[6] == OP_LOAD && has(8) && IsBranch(k[7]) && ops[i + 7].target >= 0) {
          Fuse(c, i, VMK_G_INDEX_LOAD_JUMP, 8, false);
          c->ops[i].b = k[7];
          c->ops[i].target = ops[i + 7].target;
          return;
        }
        if (k[6] == OP_LOAD) return Fuse(c, i, VMK_G_INDEX_LOAD, 7);
        if (FieldStore(k + 2, n - 2)) return Fuse(c, i, VMK_K_LOAD, 2);
      }
      // A global compared with a constant, or a global (maybe negated), joined to the value below.
      if (has(5) && IsConst(k[2]) && IsCompare(k[3]) && (k[4] == OP_LAND || k[4] == OP_LOR))
        return FuseJoined(c, i, VMK_G_K_CMP_LOGIC + VMCode_binaryIndex(k[3]) - 6, 4, k, n);
      size_t flag = k[2] == OP_LNOT ? 3 : 2;
      if (has(flag + 1) && (k[flag] == OP_LAND || k[flag] == OP_LOR)) return FuseJoined(c, i, VMK_G_LOGIC, flag, k, n);
      if (has(5) && IsConst(k[2]) && VMCode_binaryIndex(k[3]) >= 6 && VMCode_binaryIndex(k[3]) <= 11 &&
          IsBranch(k[4]) && ops[i + 4].target >= 0) {
        Fuse(c, i, VMK_G_K_CMP_JUMP + VMCode_binaryIndex(k[3]) - 6, 5, false);
        c->ops[i].b = k[4];
        c->ops[i].target = ops[i + 4].target;
        return;
      }
      if (has(4) && IsConst(k[2]) && (k[3] == OP_DIV || k[3] == OP_MOD) && ops[i + 2].a != 0 && ops[i + 2].a != -1) {
        if (has(7) && IsConst(k[4]) && k[5] == OP_STORE && k[6] == OP_POP) return Fuse(c, i, VMK_G_K_DIVMOD_GSTORE, 7);
        return Fuse(c, i, VMK_G_K_DIVMOD, 4);
      }
      if (BitTest(c, i, k, n, 3, 0x400)) return;
      if (has(4) && IsConst(k[2]) && VMCode_binaryIndex(k[3]) >= 0) {
        if (has(11) && IsConst(k[4]) && VMCode_binaryIndex(k[5]) >= 0 && IsConst(k[6]) &&
            (k[7] == OP_DIV || k[7] == OP_MOD) && ops[i + 6].a != 0 && ops[i + 6].a != -1 && IsConst(k[8]) &&
            k[9] == OP_STORE && k[10] == OP_POP) {
          Fuse(c, i, VMK_G_K_K_DIVMOD_GSTORE, 11);
          c->ops[i].b = VMCode_binaryIndex(k[3]) | VMCode_binaryIndex(k[5]) << 8;
          return;
        }
        if (int op3 = has(12) ? TermOperation(k[7], ops[i + 6].a) : -1;
            op3 >= 0 && IsConst(k[4]) && k[5] == OP_LOAD && IsConst(k[6]) && VMCode_binaryIndex(k[8]) >= 0 &&
            IsConst(k[9]) && k[10] == OP_STORE && k[11] == OP_POP) {
          Fuse(c, i, VMK_G_K_G_K_GSTORE, 12);
          c->ops[i].b = VMCode_binaryIndex(k[3]) | VMCode_binaryIndex(k[8]) << 8 | op3 << 16;
          return;
        }
        if (has(9) && IsConst(k[4]) && (k[5] == OP_DIV || k[5] == OP_MOD) && ops[i + 4].a != 0 && ops[i + 4].a != -1 &&
            IsConst(k[6]) && k[7] == OP_STORE && k[8] == OP_POP)
          return Fuse(c, i, VMK_G_K_BINARY_DIVMOD_GSTORE + VMCode_binaryIndex(k[3]), 9);
        if (has(7) && IsConst(k[4]) && k[5] == OP_STORE && k[6] == OP_POP)
          return Fuse(c, i, VMK_G_K_BINARY_GSTORE + VMCode_binaryIndex(k[3]), 7);
        return Fuse(c, i, VMK_G_K_BINARY + VMCode_binaryIndex(k[3]), 4);
      }
      if (has(10) && IsConst(k[2]) && k[3] == OP_LOAD && VMCode_binaryIndex(k[4]) >= 0 && IsConst(k[5]) &&
          (k[6] == OP_DIV || k[6] == OP_MOD) && ops[i + 5].a != 0 && ops[i + 5].a != -1 && IsConst(k[7]) &&
          k[8] == OP_STORE && k[9] == OP_POP)
        return Fuse(c, i, VMK_G_G_DIVMOD_GSTORE + VMCode_binaryIndex(k[4]), 10);
      if (has(8) && IsConst(k[2]) && k[3] == OP_LOAD && VMCode_binaryIndex(k[4]) >= 0 && IsConst(k[5]) &&
          k[6] == OP_STORE && k[7] == OP_POP)
        return Fuse(c, i, VMK_G_G_STORE + VMCode_binaryIndex(k[4]), 8);
      if (has(6) && IsConst(k[2]) && k[3] == OP_LOAD && VMCode_binaryIndex(k[4]) >= 6 &&
          VMCode_binaryIndex(k[4]) <= 11 && IsBranch(k[5]) && ops[i + 5].target >= 0) {
        Fuse(c, i, VMK_G_G_CMP_JUMP + VMCode_binaryIndex(k[4]) - 6, 6, false);
        c->ops[i].b = k[5];
        c->ops[i].target = ops[i + 5].target;
        return;
      }
      if (has(5) && IsConst(k[2]) && k[3] == OP_LOAD && VMCode_binaryIndex(k[4]) >= 0)
        return Fuse(c, i, VMK_G_G_BINARY + VMCode_binaryIndex(k[4]), 5);
      // A flag, and a comparison of the next global joined to it: the comparison's own entry
      // (G_K_CMP_LOGIC) joins them.
      if (has(7) && IsConst(k[2]) && k[3] == OP_LOAD && IsConst(k[4]) && IsCompare(k[5]) &&
          (k[6] == OP_LAND || k[6] == OP_LOR))
        return Fuse(c, i, VMK_K_LOAD, 2);
      // Two globals pushed, as arguments are (the last one's push runs with a call).
      if (has(5) && IsConst(k[2]) && k[3] == OP_LOAD && k[4] != OP_CALL) return Fuse(c, i, VMK_G_G_PUSH, 4);
      if (has(5) && IsConst(k[2]) && k[3] == OP_STORE && k[4] == OP_POP) {
        if (has(10) && IsConst(k[5]) && k[6] == OP_LOAD && IsConst(k[7]) && k[8] == OP_STORE && k[9] == OP_POP)
          return Fuse(c, i, VMK_G_COPY2, 10);
        return Fuse(c, i, VMK_G_COPY, 5);
      }
      if (has(4) && VMCode_binaryIndex(k[2]) >= 6 && VMCode_binaryIndex(k[2]) <= 11 && IsBranch(k[3]) &&
          ops[i + 3].target >= 0) {
        Fuse(c, i, VMK_G_CMP_JUMP + VMCode_binaryIndex(k[2]) - 6, 4, false);
        c->ops[i].b = k[3];
        c->ops[i].target = ops[i + 3].target;
        return;
      }
      if (has(3) && VMCode_binaryIndex(k[2]) >= 0)
        return Fuse(c, i, VMK_G_BINARY + VMCode_binaryIndex(k[2]), 3);
      return Fuse(c, i, VMK_K_LOAD, 2);
    }
    // A division by a constant that can neither be zero nor overflow.
    if ((k[1] == OP_DIV || k[1] == OP_MOD) && ops[i].a != 0 && ops[i].a != -1) {
      if (has(5) && IsConst(k[2]) && k[3] == OP_STORE && k[4] == OP_POP) return Fuse(c, i, VMK_K_DIVMOD_GSTORE, 5);
      return Fuse(c, i, VMK_K_DIVMOD, 2);
    }
    // An element's address from the index on top, and its load or store; or a field's.
    if (unsigned kind = FieldKind(k, n)) return Fuse(c, i, kind, kind == VMK_K_FIELD_LOAD ? 7 : 8);
    if (has(5) && k[1] == OP_MUL && IsConst(k[2]) && k[3] == OP_ADD) {
      if (k[4] == OP_LOAD) return Fuse(c, i, VMK_K_INDEX_LOAD, 5);
      if (has(6) && k[4] == OP_STORE && k[5] == OP_POP) return Fuse(c, i, VMK_K_INDEX_STORE, 6);
    }
    // The address of a global, as an argument of a native.
    if (k[1] == OP_ADDRESS) {
      if (has(3) && (k[2] == OP_CALL_C || k[2] == OP_CALL_CB)) return Fuse(c, i, VMK_K_ADDRESS_CALL, 3, false);
      return Fuse(c, i, VMK_K_ADDRESS, 2);
    }
    if (BitTest(c, i, k, n, 1, 0)) return;
    int op = VMCode_binaryIndex(k[1]);
    if (has(4) && op >= 6 && op <= 11 && (k[2] == OP_LAND || k[2] == OP_LOR) && IsBranch(k[3]) &&
        ops[i + 3].target >= 0) {
      Fuse(c, i, VMK_K_CMP_LOGIC_JUMP + unsigned(op - 6), 4, false);
      c->ops[i].b = k[3];
      c->ops[i].target = ops[i + 3].target;
      return;
    }
    if (has(3) && op >= 6 && op <= 11 && IsBranch(k[2]) && ops[i + 2].target >= 0) {
      Fuse(c, i, uint8_t(VMK_K_CMP_JUMP + op - 6), 3, false);
      c->ops[i].b = k[2];
      c->ops[i].target = ops[i + 2].target;
      return;
    }
    if (op >= 0) return Fuse(c, i, uint8_t(VMK_K_BINARY + op), 2);
    return;
  }
  int op = VMCode_binaryIndex(k[0]);
  if (has(4) && op >= 0 && IsConst(k[1]) && k[2] == OP_STORE_FP && k[3] == OP_POP)
    return Fuse(c, i, uint8_t(VMK_BINARY_STORE + op), 4);
  if (((op >= 6 && op <= 11) || k[0] == OP_AND || k[0] == OP_LAND || k[0] == OP_LOR) && IsBranch(k[1]) &&
      ops[i + 1].target >= 0) {
    unsigned kind = k[0] == OP_AND ? unsigned(VMK_AND_JUMP)
                    : op < 0      ? unsigned(VMK_LOGIC_JUMP)
                                  : unsigned(VMK_CMP_JUMP + op - 6);
    Fuse(c, i, kind, 2, false);
    c->ops[i].b = k[1];
    c->ops[i].target = ops[i + 1].target;
    return;
  }
  if (has(4) && op >= 0 && IsConst(k[1]) && k[2] == OP_STORE && k[3] == OP_POP)
    return Fuse(c, i, VMK_BINARY_GSTORE + op, 4);
  if (k[0] == OP_LNOT && IsBranch(k[1]) && ops[i + 1].target >= 0) {
    Fuse(c, i, VMK_NOT_JUMP, 2, false);
    c->ops[i].b = k[1];
    c->ops[i].target = ops[i + 1].target;
    return;
  }
  if (k[0] == OP_STORE && k[1] == OP_POP) return Fuse(c, i, VMK_STORE_POP, 2);
  if (k[0] == OP_STORE_FP && k[1] == OP_POP) return Fuse(c, i, VMK_STOREFP_POP, 2);
}

// Units of texts kept two to a cell, read as `(a[x / k] >> (y % j * s)) & mask` (VMK_TEXT_UNIT):
// the entries of the expression, falling one into the next, run from the first one's entry.
void FuseTextUnits(VMCode* c, size_t first) {
  auto divides = [&](size_t i, uint8_t op) {
    const VMInstr& e = c->ops[i];
    return (e.kind == VMK_L_K_DIVMOD || e.kind == VMK_G_K_DIVMOD) && e.next < 0 && c->ops[i + 3].plain == op;
  };
  for (size_t i = first; i + 18 <= c->ops.size(); ++i) {
    const VMInstr& load = c->ops[i + 4];
    const VMInstr& times = c->ops[i + 13];
    const VMInstr& shift = c->ops[i + 15];
    const VMInstr& mask = c->ops[i + 16];
    bool store = mask.kind == VMK_K_BINARY_STORE + VMCode_binaryIndex(OP_AND);
    if (!divides(i, OP_DIV) || load.kind != VMK_K_INDEX_LOAD || load.next >= 0 || !divides(i + 9, OP_MOD) ||
        times.kind != VMK_K_BINARY + VMCode_binaryIndex(OP_MUL) || times.next >= 0 || shift.plain != OP_RSHIFT ||
        VMCode_isFused(shift.kind) || (mask.kind != VMK_K_BINARY + VMCode_binaryIndex(OP_AND) && !store) ||
        !Chain(c, i, 16 + mask.count))
      continue;
    VMInstr& e = c->ops[i];
    e.b = (e.kind == VMK_G_K_DIVMOD ? 1 : 0) | (c->ops[i + 9].kind == VMK_G_K_DIVMOD ? 2 : 0) | (store ? 4 : 0);
    e.kind = VMK_TEXT_UNIT;
    e.steps = uint8_t(4 + 5 + 4 + 2 + 1 + mask.steps);
    e.count = uint8_t(16 + mask.count);
    e.next = mask.next;
    // The unit returned: the return runs on from the entry.
    if (!store && mask.next < 0 && Chain(c, i, 19)) {
      uint8_t after = c->ops[i + 18].plain;
      if (after == OP_LEAVE_FUNC || after == OP_LEAVE_FUNC_STD) {
        e.b |= 8;
        e.steps = uint8_t(e.steps + 1);
      }
    }
  }
}

// Elements at an index computed from a variable and a constant (VMK_VAR_K_INDEX): the
// operation's entry and the element's, falling one into the other, run from the first one's.
void FuseComputedIndices(VMCode* c, size_t first) {
  for (size_t i = first; i + 9 <= c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    bool global = e.kind >= VMK_G_K_BINARY && e.kind < VMK_G_K_BINARY + 14;
    if ((!global && (e.kind < VMK_L_K_BINARY || e.kind >= VMK_L_K_BINARY + 14)) || e.next >= 0 || e.count != 4)
      continue;
    const VMInstr& element = c->ops[i + 4];
    bool store = element.kind == VMK_K_INDEX_STORE;
    uint8_t op = c->ops[i + 3].plain;
    if ((op != OP_ADD && op != OP_SUB && op != OP_RSHIFT && op != OP_AND) ||
        (!store && element.kind != VMK_K_INDEX_LOAD) || !Chain(c, i, 4 + element.count))
      continue;
    int32_t k = c->ops[i + 2].a;
    e.target = op == OP_SUB ? int32_t(0u - uint32_t(k)) : k;
    e.b = (op == OP_RSHIFT ? 1 : op == OP_AND ? 2 : 0) | (global ? 0x100 : 0) | (store ? 0x200 : 0);
    e.kind = VMK_VAR_K_INDEX;
    e.steps = uint8_t(e.steps + element.steps);
    e.count = uint8_t(e.count + element.count);
    e.next = element.next;
  }
}

// A field copied from the element at a local plus or minus a constant into the element at a local
// (VMK_FIELD_COPY): the operation's entry, the load's and the store's, falling one into the next,
// run from the first one's.
void FuseFieldCopies(VMCode* c, size_t first) {
  for (size_t i = first; i + 21 <= c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    if ((e.kind != VMK_L_K_BINARY && e.kind != VMK_L_K_BINARY + 1) || e.next >= 0 || e.count != 4) continue;
    const VMInstr& load = c->ops[i + 4];
    const VMInstr& store = c->ops[i + 11];
    if (load.kind != VMK_K_FIELD_LOAD || load.next >= 0 || load.count != 7 || store.kind != VMK_L_FIELD_STORE ||
        store.count != 10 || !Chain(c, i, 21))
      continue;
    int32_t k = c->ops[i + 2].a;
    e.target = c->ops[i + 3].plain == OP_SUB ? int32_t(0u - uint32_t(k)) : k;
    e.kind = VMK_FIELD_COPY;
    e.steps = uint8_t(e.steps + load.steps + store.steps);
    e.count = 21;
    e.next = store.next;
  }
}

// Three fields of elements at locals' indices and two operations on them, joined to the value
// below (VMK_FIELD_TERM): the three L_FIELD_LOAD entries, the operations' and the join's,
// falling one into the next, run from the first one's.
void FuseFieldTerms(VMCode* c, size_t first) {
  for (size_t i = first; i + 30 <= c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    if (e.kind != VMK_L_FIELD_LOAD || e.next >= 0 || e.count != 9 || !Chain(c, i, 30)) continue;
    const VMInstr* f = &c->ops[i];
    if (f[9].kind != VMK_L_FIELD_LOAD || f[9].next >= 0 || f[9].count != 9 || f[18].kind != VMK_L_FIELD_LOAD ||
        f[18].next >= 0 || f[18].count != 9 || (f[29].plain != OP_LAND && f[29].plain != OP_LOR))
      continue;
    int op = VMCode_binaryIndex(f[27].plain), op2 = VMCode_binaryIndex(f[28].plain);
    if (op < 0 || op2 < 0) continue;
    uint32_t join = f[29].plain, code = 24;
    if (op <= 1 && op2 >= 6 && op2 <= 11) code = uint32_t(op * 12 + (op2 - 6)) + (join == OP_LOR ? 6 : 0);
    e.kind = VMK_FIELD_TERM;
    e.b = int32_t(uint32_t(op) | uint32_t(op2) << 8 | join << 16 | code << 24);
    e.steps = 30;
    e.count = 30;
  }
}

// The comparisons of variables with constants from entry i on, joined all by logical ands or all
// by logical ors, into q (their ranges not yet made), with each one's compare and constant:
// returns the entry after the last one taken and its join, and the join in `join` (0 for one).
size_t ScanConditions(const std::vector<VMInstr>& ops, size_t i, VMCond& q, int* compare, int32_t* constant,
                      uint8_t& join) {
  q = {};
  q.lmin = INT32_MAX;
  q.lmax = INT32_MIN;
  q.gmin = UINT32_MAX;
  q.gmax = 0;
  join = 0;
  size_t end = i;
  while (q.tests < VM_COND_TESTS && end + 4 <= ops.size()) {
    const VMInstr* x = &ops[end];
    bool local = x[1].plain == OP_LOAD_FP, global = x[1].plain == OP_LOAD;
    if (!IsConst(x[0].plain) || !(local || global) || !IsConst(x[2].plain) || !IsCompare(x[3].plain)) break;
    size_t at = end + 4;
    if (q.tests > 0) {
      if (at >= ops.size() || (ops[at].plain != OP_LAND && ops[at].plain != OP_LOR)) break;
      if (join && ops[at].plain != join) break;
      join = ops[at].plain;
      ++at;
    }
    VMCondTest& t = q.test[q.tests];
    t.at = x[0].a;
    if (local) {
      q.lmin = std::min(q.lmin, t.at);
      q.lmax = std::max(q.lmax, t.at);
    } else {
      q.globals |= 1u << q.tests;
      q.gmin = std::min(q.gmin, uint32_t(t.at));
      q.gmax = std::max(q.gmax, uint32_t(t.at));
    }
    compare[q.tests] = VMCode_binaryIndex(x[3].plain);
    constant[q.tests] = q.k = x[2].a;
    ++q.tests;
    end = at;
  }
  return end;
}

// Conditions from entry `first` on: comparisons of variables with constants, a local among
// them, joined by logical ands, or all by logical ors, and the branch (VMK_COND_JUMP). The first comparison's entry runs
// the condition; it was fused to a part of it, or to all of it as L_K_CMP2_LOGIC_JUMP, which
// keeps its kind.
void FuseConditions(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) {
    const std::vector<VMInstr>& ops = c->ops;
    VMCond q;
    int compare[VM_COND_TESTS];
    int32_t constant[VM_COND_TESTS];
    uint8_t join;
    size_t at = ScanConditions(ops, i, q, compare, constant, join);
    // Label code's flags in globals alone keep their entries (G_K_CMP_LOGIC and the like).
    bool whole = q.tests >= 2 && at < ops.size() && IsBranch(ops[at].plain) && ops[at].target >= 0;
    if (!whole || q.lmin > q.lmax) continue;
    q.ors = join == OP_LOR;
    q.sense = q.ors ^ (ops[at].plain == OP_FJUMP);
    for (unsigned n = 0; n < q.tests; ++n)
      VMCode_range(unsigned(compare[n]), constant[n], !q.ors, &q.test[n].lo, &q.test[n].count);
    VMInstr& e = c->ops[i];
    if (e.kind < VMK_L_K_CMP2_LOGIC_JUMP || e.kind >= VMK_L_K_CMP2_LOGIC_JUMP + 6) e.kind = VMK_COND_JUMP;
    e.b = int32_t(c->conds.size());
    e.count = e.steps = uint8_t(at - i + 1);
    e.target = c->ops[at].target;
    e.next = -1;
    c->conds.push_back(q);
  }
}

// Conditions of the same shape as COND_JUMP's that no branch ends (COND_VALUE, COND_LEAVE): the
// comparisons up to where the joins change or the chain ends, a local among them, two or more.
// Conditions with a branch are fused by now; their entries keep their kind.
void FuseValueConditions(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) {
    const std::vector<VMInstr>& ops = c->ops;
    unsigned kind = ops[i].kind;
    if (kind == VMK_COND_JUMP || (kind >= VMK_L_K_CMP2_LOGIC_JUMP && kind < VMK_L_K_CMP2_LOGIC_JUMP + 6)) continue;
    VMCond q;
    int compare[VM_COND_TESTS];
    int32_t constant[VM_COND_TESTS];
    uint8_t join;
    size_t end = ScanConditions(ops, i, q, compare, constant, join);
    // A branch right after it: COND_JUMP's, or label code's flags in globals alone. A join right
    // after it makes it a part of a wider condition (`a < 96 || (b == 3 && a < 110)`), whose
    // comparisons and joins run cheaper as their own entries.
    if (q.tests < 2 || q.lmin > q.lmax || end >= ops.size() || IsBranch(ops[end].plain) ||
        ops[end].plain == OP_LAND || ops[end].plain == OP_LOR)
      continue;
    q.ors = join == OP_LOR;
    for (unsigned n = 0; n < q.tests; ++n)
      VMCode_range(unsigned(compare[n]), constant[n], !q.ors, &q.test[n].lo, &q.test[n].count);
    bool leave = ops[end].plain == OP_LEAVE_FUNC || ops[end].plain == OP_LEAVE_FUNC_STD;
    VMInstr& e = c->ops[i];
    e.kind = leave ? VMK_COND_LEAVE : VMK_COND_VALUE;
    e.b = int32_t(c->conds.size());
    e.count = uint8_t(end - i);
    e.steps = uint8_t(end - i + (leave ? 1 : 0));
    e.target = -1;
    e.next = -1;
    c->conds.push_back(q);
  }
}

// A negation joined to the value below and branched on: the LNOT's entry, where it runs alone,
// and the LOGIC_JUMP after it (NOT_LOGIC_JUMP).
void FuseNotLogicJumps(VMCode* c, size_t first) {
  for (size_t i = first; i + 2 < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    const VMInstr& join = c->ops[i + 1];
    if (e.plain != OP_LNOT || VMCode_isFused(e.kind) || join.kind != VMK_LOGIC_JUMP || join.target < 0) continue;
    e.kind = VMK_NOT_LOGIC_JUMP;
    e.b = join.b | (join.plain == OP_LOR ? 0x100 : 0);
    e.target = join.target;
    e.count = e.steps = 3;
  }
}

// A bit of an element at a local shifted right, by a local masked (BIT_ELEMENT): the entries of
// the expression, falling one into the next, and what takes its value (a return, a branch) run
// from the first one's entry.
void FuseBitElements(VMCode* c, size_t first) {
  for (size_t i = first; i + 16 < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    const VMInstr& shift = c->ops[i + 9];
    const VMInstr& mask = c->ops[i + 14];
    if (e.kind != VMK_VAR_K_INDEX || e.b != 1 || e.count != 9 || e.next >= 0 ||
        shift.kind != VMK_L_K_BINARY2 + VMCode_binaryIndex(OP_RSHIFT) || shift.b != VMCode_binaryIndex(OP_AND) ||
        shift.next >= 0 || mask.next >= 0)
      continue;
    if (mask.kind == VMK_K_BINARY + VMCode_binaryIndex(OP_AND)) {
      uint8_t after = c->ops[i + 16].plain;
      bool leave = after == OP_LEAVE_FUNC || after == OP_LEAVE_FUNC_STD;
      e.b = leave ? 1 : 0;
      e.count = 16;
      e.steps = uint8_t(16 + (leave ? 1 : 0));
    } else if (mask.kind == VMK_K_AND_JUMP && !(mask.b & 0x600)) {
      e.b = 2 | mask.b << 8;
      e.target = mask.target;
      e.count = uint8_t(14 + mask.count);
      e.steps = uint8_t(14 + mask.steps);
    } else {
      continue;
    }
    e.kind = VMK_BIT_ELEMENT;
  }
}

// An element at a local times a constant plus a local (VMK_L_K_L_INDEX_LOAD): the entries of the
// index and of the element, falling one into the next, run from the first one's entry; and an
// element at a local's index with the script function's call right after it (VMK_L_INDEX_CALL).
void FuseScaledIndices(VMCode* c, size_t first) {
  for (size_t i = first; i + 12 <= c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    const VMInstr& add = c->ops[i + 4];
    const VMInstr& element = c->ops[i + 7];
    if (e.kind != VMK_L_K_BINARY + VMCode_binaryIndex(OP_MUL) || e.count != 4 || e.next >= 0 ||
        add.kind != VMK_L_BINARY + VMCode_binaryIndex(OP_ADD) || add.count != 3 || add.next >= 0 ||
        element.kind != VMK_K_INDEX_LOAD || element.count != 5 || !Chain(c, i, 12))
      continue;
    e.kind = VMK_L_K_L_INDEX_LOAD;
    e.count = 12;
    e.steps = uint8_t(e.steps + add.steps + element.steps);
    e.next = element.next;
  }
  // An element at a local's index passed to a call (VMK_L_INDEX_CALL).
  for (size_t i = first; i + 8 <= c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    if (e.kind != VMK_L_INDEX_LOAD || e.count != 7 || e.next >= 0 || !Chain(c, i, 8) || c->ops[i + 7].kind != OP_CALL)
      continue;
    e.kind = VMK_L_INDEX_CALL;
    e.steps = uint8_t(e.steps + 1);
  }
}

// Whether a kind is one of the six of a fused comparison's run that starts at `first` (one kind
// for each comparison, in the order of VMCode_binaryIndex).
bool InComparisonKinds(unsigned kind, unsigned first) { return kind >= first && kind < first + 6; }

// A step of a local or a global that falls into its loop's condition (`do { ... i++; } while (i <
// len);`) runs on into it as a step whose folded JUMP lands there does: its `next` the condition.
void FuseFallingSteps(VMCode* c, size_t first) {
  for (size_t i = first; i + 8 < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    if ((e.kind != VMK_L_STEP && e.kind != VMK_G_STEP) || e.next >= 0) continue;
    const VMInstr& t = c->ops[i + 8];
    bool local = e.kind == VMK_L_STEP;
    unsigned kind;
    if (local && InComparisonKinds(t.kind, VMK_L_K_CMP_JUMP)) kind = VMK_L_STEP_CMP_JUMP + (t.kind - VMK_L_K_CMP_JUMP);
    else if (local && InComparisonKinds(t.kind, VMK_L_L_CMP_JUMP)) kind = VMK_L_STEP_L_CMP_JUMP + (t.kind - VMK_L_L_CMP_JUMP);
    else if (local && InComparisonKinds(t.kind, VMK_L_G_CMP_JUMP)) kind = VMK_L_STEP_G_CMP_JUMP + (t.kind - VMK_L_G_CMP_JUMP);
    else if (!local && InComparisonKinds(t.kind, VMK_G_K_CMP_JUMP)) kind = VMK_G_STEP_CMP_JUMP + (t.kind - VMK_G_K_CMP_JUMP);
    else if (!local && InComparisonKinds(t.kind, VMK_G_G_CMP_JUMP)) kind = VMK_G_STEP_G_CMP_JUMP + (t.kind - VMK_G_G_CMP_JUMP);
    else continue;
    e.kind = uint16_t(kind);
    e.next = int32_t(i + 8);
    e.steps = uint8_t(e.steps + t.steps);
  }
}

// A local's step or copy whose folded JUMP lands on a condition entry of locals alone (of two
// comparisons for a copy) runs on into it (conditions are fused by now: those decoded before,
// and those of this pass).
void FuseStepConditions(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    if ((e.kind != VMK_L_STEP && e.kind != VMK_L_COPY) || e.next < 0) continue;
    const VMInstr& t = c->ops[size_t(e.next)];
    bool condition = t.kind == VMK_COND_JUMP || (t.kind >= VMK_L_K_CMP2_LOGIC_JUMP && t.kind < VMK_L_K_CMP2_LOGIC_JUMP + 6);
    if (!condition || unsigned(e.steps) + t.steps > 255) continue;
    const VMCond& q = c->conds[size_t(t.b)];
    bool copy = e.kind == VMK_L_COPY;
    // The frame cells the entry loads and stores: the step's or the copy's two and the condition's.
    int32_t stored = c->ops[i + (copy ? 2 : 4)].a;
    int64_t lo = std::min({int64_t(q.lmin), int64_t(e.a), int64_t(stored)});
    int64_t hi = std::max({int64_t(q.lmax), int64_t(e.a), int64_t(stored)});
    if (q.globals || hi - lo >= (1 << 20) || (copy && q.tests != 2)) continue;
    e.kind = copy ? VMK_L_COPY_COND_JUMP : VMK_L_STEP_COND_JUMP;
    e.steps = uint8_t(e.steps + t.steps);
    e.target = int32_t(lo);
    if (copy) e.b = 0;
    e.b |= int32_t(hi - lo) << 8;
  }
}

// Constants stored one after the other (K_K_K_STORE entries each going on to the next, as their
// handler follows them): each one with others after it runs the whole run from its entry.
void FuseStoreRuns(VMCode* c, size_t first) {
  auto store = [&](size_t j) {
    return j < c->ops.size() && (c->ops[j].kind == VMK_K_K_K_STORE || c->ops[j].kind == VMK_K_K_K_STORE_RUN);
  };
  auto cell = [&](size_t j) { return uint32_t(c->ops[j + 1].a) + uint32_t(c->ops[j + 2].a); };
  for (size_t i = first; i < c->ops.size(); ++i) {
    if (c->ops[i].kind != VMK_K_K_K_STORE) continue;
    std::vector<size_t> run{i};
    uint64_t steps = 0;
    while (run.size() <= VM_STORE_RUN_MAX) {
      const VMInstr& e = c->ops[run.back()];
      size_t to = e.next >= 0 ? size_t(e.next) : run.back() + 6;
      if (!store(to) || std::find(run.begin(), run.end(), to) != run.end()) break;
      run.push_back(to);
      steps += c->ops[to].steps;
    }
    if (run.size() < 2) continue;
    VMStoreRun r;
    r.lo = r.hi = cell(i);
    r.steps = uint32_t(steps);
    r.stores = uint32_t(run.size() - 1);
    r.at = uint32_t(c->stored.size());
    r.last = int32_t(run.back());
    for (size_t n = 1; n < run.size(); ++n) {
      uint32_t at = cell(run[n]);
      r.lo = std::min(r.lo, at);
      r.hi = std::max(r.hi, at);
      c->stored.push_back(int32_t(at));
      c->stored.push_back(c->ops[run[n]].a);
    }
    c->ops[i].kind = VMK_K_K_K_STORE_RUN;
    c->ops[i].b = int32_t(c->storeRuns.size());
    c->storeRuns.push_back(r);
  }
}

// Chains of two runs of words whose last comparison is branched on go on at the entry the
// chain's value picks (WORDS_JUMP).
void FuseWordJumps(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    if (e.kind != VMK_CMP_CHAIN) continue;
    const VMChainLink& head = c->chains[size_t(e.b)];
    if (!(head.how & VM_CHAIN_WORDS)) continue;
    size_t n = head.how & 1 << 16 ? 14 : 9;
    size_t last = i + size_t(head.last);
    const VMInstr& l = c->ops[last];
    if (l.count != n + 2 || l.target < 0 || last + n + 2 >= c->ops.size()) continue;
    int32_t branch = l.target, after = int32_t(last + n + 2);
    e.kind = VMK_WORDS_JUMP;
    e.target = l.b == OP_TJUMP ? branch : after;
    e.next = l.b == OP_TJUMP ? after : branch;
  }
}

// A WORDS_JUMP searching rows by a local (WORDS_SCAN): its chain's first words a field of an
// element at the local's index, its miss going on at a step of that local by one (L_STEP fused
// with its condition: a comparison with a constant, a local or a global, or two tests joined),
// and the condition going back to the WORDS_JUMP's entry for one outcome (both tests holding,
// for two) and elsewhere for the other, the local's values that go back found as a range.
void FuseWordScans(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    if (e.kind != VMK_WORDS_JUMP || e.next < 0) continue;
    const VMChainLink& head = c->chains[size_t(e.b)];
    size_t at = size_t(e.next);
    const VMInstr& s = c->ops[at];
    int32_t local = head.c, self = int32_t(i);
    if (!(head.how & 1 << 16) || s.next < 0 || at + 4 >= c->ops.size() || s.a != local || c->ops[at + 4].a != local)
      continue;
    size_t t = size_t(s.next);
    const VMInstr& cond = c->ops[t];
    VMScan scan{};
    int64_t least = local, most = local;
    unsigned op;
    if (s.kind == VMK_L_STEP_COND_JUMP) {
      op = uint32_t(s.b) & 0xFF;
      const VMCond& q = c->conds[size_t(cond.b)];
      int32_t onAll = q.sense ? int32_t(t + cond.count) : cond.target;
      int32_t onSome = q.sense ? cond.target : int32_t(t + cond.count);
      if (q.tests != 2 || onAll != self || onSome == self) continue;
      // (A step's condition reads locals alone.)
      auto mine = [&](unsigned n) { return q.test[n].at == local; };
      if (q.globals || mine(0) == mine(1)) continue;
      const VMCondTest& test = q.test[mine(0) ? 0 : 1];
      const VMCondTest& other = q.test[mine(0) ? 1 : 0];
      scan.bound = VM_SCAN_CONDITION;
      scan.lo = test.lo;
      scan.count = test.count;
      scan.other = other.at;
      scan.otherLo = other.lo;
      scan.otherCount = other.count;
      least = std::min<int64_t>(least, other.at);
      most = std::max<int64_t>(most, other.at);
    } else {
      unsigned n;
      if (InComparisonKinds(s.kind, VMK_L_STEP_CMP_JUMP)) {
        scan.bound = VM_SCAN_CONSTANT;
        scan.cmp = s.kind - VMK_L_STEP_CMP_JUMP + 6;
        n = 5;
      } else if (InComparisonKinds(s.kind, VMK_L_STEP_L_CMP_JUMP)) {
        scan.bound = VM_SCAN_LOCAL;
        scan.cmp = s.kind - VMK_L_STEP_L_CMP_JUMP + 6;
        n = 6;
      } else if (InComparisonKinds(s.kind, VMK_L_STEP_G_CMP_JUMP)) {
        scan.bound = VM_SCAN_GLOBAL;
        scan.cmp = s.kind - VMK_L_STEP_G_CMP_JUMP + 6;
        n = 6;
      } else {
        continue;
      }
      op = uint32_t(s.b);
      // The condition's branch: taken to its target where (its result != 0) is (TJUMP).
      int32_t onTrue = cond.b == OP_TJUMP ? cond.target : int32_t(t + n);
      int32_t onFalse = cond.b == OP_TJUMP ? int32_t(t + n) : cond.target;
      if (cond.a != local || (onTrue == self) == (onFalse == self)) continue;
      scan.holds = onTrue == self;
      scan.at = c->ops[t + 2].a;
      if (scan.bound == VM_SCAN_LOCAL) {
        if (scan.at == local) continue;
        least = std::min<int64_t>(least, scan.at);
        most = std::max<int64_t>(most, scan.at);
      }
      if (scan.bound == VM_SCAN_CONSTANT) VMCode_range(scan.cmp, scan.at, scan.holds, &scan.lo, &scan.count);
    }
    if ((op != OP_INC && op != OP_DEC) || most - least >= (1 << 20)) continue;
    scan.step = int32_t(at);
    scan.target = e.target;
    scan.steps = uint32_t(s.steps) + e.steps;
    scan.delta = op == OP_INC ? 1 : -1;
    scan.local = local;
    scan.m = head.m;
    scan.row = uint32_t(head.lo);
    scan.key = uint32_t(head.lo2);
    scan.span = uint32_t(head.span);
    scan.differs = (head.how & VM_CHAIN_ALL_OR) != 0;
    scan.least = int32_t(least);
    scan.spread = int32_t(most - least);
    e.kind = VMK_WORDS_SCAN;
    e.next = int32_t(c->scans.size());
    c->scans.push_back(scan);
  }
}

// An INDEX_CMP_JUMP of an element at a local's index going on, for one outcome, at a step of that
// local by one fused with its condition on the local against a constant (L_STEP_CMP_JUMP), the
// condition going back to the comparison's entry for one outcome and elsewhere for the other:
// INDEX_SCAN. The step's and the condition's operands are taken now, as their entries hold them.
void FuseIndexScans(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    if (!InComparisonKinds(e.kind, VMK_INDEX_CMP_JUMP) || (e.b & 0x100) || e.next >= 0) continue;
    const int32_t local = e.a, self = int32_t(i);
    // Where the comparison goes for each value: its target where (r != 0) is (TJUMP).
    const bool onJump = (e.b & 0xFF) == OP_TJUMP;
    const int32_t onTrue = onJump ? e.target : int32_t(i + e.count);
    const int32_t onFalse = onJump ? int32_t(i + e.count) : e.target;
    auto stepAt = [&](int32_t at) {
      if (at < 0 || size_t(at) + 4 >= c->ops.size()) return false;
      const VMInstr& s = c->ops[size_t(at)];
      return InComparisonKinds(s.kind, VMK_L_STEP_CMP_JUMP) && s.next >= 0 && s.a == local && c->ops[size_t(at) + 4].a == local &&
             (s.b == OP_INC || s.b == OP_DEC);
    };
    bool trueSteps = stepAt(onTrue), falseSteps = stepAt(onFalse);
    if (trueSteps == falseSteps) continue;
    const int32_t at = trueSteps ? onTrue : onFalse;
    const VMInstr& s = c->ops[size_t(at)];
    const size_t t = size_t(s.next);
    if (t + 2 >= c->ops.size()) continue;
    const VMInstr& cond = c->ops[t];
    // The condition's branch as the step's entry takes it: to its target where (r != 0) is (TJUMP).
    const int32_t condTrue = cond.b == OP_TJUMP ? cond.target : int32_t(t + 5);
    const int32_t condFalse = cond.b == OP_TJUMP ? int32_t(t + 5) : cond.target;
    if (cond.a != local || (condTrue == self) == (condFalse == self)) continue;
    VMIndexScan q{};
    q.step = at;
    q.stepSteps = s.steps;
    q.m = c->ops[i + 2].a;
    q.k = c->ops[i + 4].a;
    q.cmp = e.kind - VMK_INDEX_CMP_JUMP + 6;
    q.how = uint32_t(e.b) & 0x600;
    q.value = c->ops[i + 7].a;
    q.goesOn = trueSteps ? 1 : 0;
    q.hit = trueSteps ? onFalse : onTrue;
    q.local = local;
    q.delta = s.b == OP_INC ? 1 : -1;
    q.bound = c->ops[t + 2].a;
    q.backOn = condTrue == self ? 1 : 0;
    VMCode_range(s.kind - VMK_L_STEP_CMP_JUMP + 6, q.bound, condTrue == self, &q.lo, &q.count);
    q.exit = condTrue == self ? condFalse : condTrue;
    if (q.hit < 0 || q.exit < 0) continue;
    e.kind = VMK_INDEX_SCAN;
    e.next = int32_t(c->indexScans.size());
    c->indexScans.push_back(q);
  }
}

// An L_K_CMP_JUMP whose body probes rows for a key, each miss stepping the index and coming back
// to it: PROBE_LOOP (script/vm_code.h). The entries' operands are taken now, as they hold them.
void FuseProbeLoops(VMCode* c, size_t first) {
  const size_t n = c->ops.size();
  for (size_t i = first; i < n; ++i) {
    const VMInstr& e = c->ops[i];
    if (!InComparisonKinds(e.kind, VMK_L_K_CMP_JUMP) || e.next >= 0 || i + 2 >= n) continue;
    const int32_t self = int32_t(i);
    VMProbeLoop q{};
    q.kind = e.kind;
    q.found = e.a;
    q.cmp = e.kind - VMK_L_K_CMP_JUMP + 6;
    q.k = c->ops[i + 2].a;
    // The condition goes on at its target where (r != 0) is (TJUMP), else at the entry after it;
    // the body is the side that tests a row.
    const int32_t onTrue = e.b == OP_TJUMP ? e.target : int32_t(i + 5);
    const int32_t onFalse = e.b == OP_TJUMP ? int32_t(i + 5) : e.target;
    auto isTest = [&](int32_t at) {
      return at >= 0 && size_t(at) + 12 < n && c->ops[size_t(at)].kind == VMK_L_FIELD_K_CMP_JUMP &&
             c->ops[size_t(at)].a != q.found;
    };
    if (isTest(onTrue) == isTest(onFalse)) continue;
    q.goesOn = isTest(onTrue) ? 1 : 0;
    q.body = q.goesOn ? onTrue : onFalse;
    q.exit = q.goesOn ? onFalse : onTrue;
    const int32_t fall = q.body;
    if (q.exit < 0) continue;
    const VMInstr& t = c->ops[size_t(fall)];
    q.index = t.a;
    q.testM = c->ops[size_t(fall) + 2].a;
    q.testAt = int32_t(uint32_t(c->ops[size_t(fall) + 4].a) + uint32_t(c->ops[size_t(fall) + 6].a));
    q.testK = c->ops[size_t(fall) + 9].a;
    q.testCmp = uint32_t(c->ops[size_t(fall) + 10].plain - OP_LT + 6);
    const int32_t testTrue = t.b == OP_TJUMP ? t.target : fall + 12;
    const int32_t testFalse = t.b == OP_TJUMP ? fall + 12 : t.target;
    auto isWords = [&](int32_t at) { return at >= 0 && size_t(at) < n && c->ops[size_t(at)].kind == VMK_WORDS_JUMP; };
    if (isWords(testTrue) == isWords(testFalse)) continue;
    q.testOn = isWords(testTrue) ? 1 : 0;
    const int32_t wordsAt = q.testOn ? testTrue : testFalse;
    const int32_t hitTest = q.testOn ? testFalse : testTrue;
    const VMInstr& w = c->ops[size_t(wordsAt)];
    const VMChainLink& head = c->chains[size_t(w.b)];
    const uint32_t how = uint32_t(head.how);
    if (!(how & 1 << 16) || !(how & VM_CHAIN_WORDS) || head.c != q.index || head.span < 4) continue;
    q.m = head.m;
    q.row = uint32_t(head.lo);
    q.key = uint32_t(head.lo2);
    q.span = uint32_t(head.span);
    q.differs = (how & VM_CHAIN_ALL_OR) != 0;
    q.kLast = head.kLast;
    // The step: the index op k1, then op2 k2 stored into the index, its folded jump coming back.
    auto isStep = [&](int32_t at) {
      if (at < 0 || size_t(at) + 6 >= n) return false;
      const VMInstr& s1 = c->ops[size_t(at)];
      const VMInstr& s2 = c->ops[size_t(at) + 4];
      return s1.kind >= VMK_L_K_BINARY && s1.kind < VMK_L_K_BINARY + 14 && s1.next < 0 && s1.a == q.index &&
             s2.kind >= VMK_K_BINARY_STORE && s2.kind < VMK_K_BINARY_STORE + 14 && c->ops[size_t(at) + 6].a == q.index &&
             s2.next == self;
    };
    if (isStep(w.target) == isStep(w.next)) continue;
    q.missOn = isStep(w.target) ? 1 : 0;
    const int32_t stepAt = q.missOn ? w.target : w.next;
    const int32_t hitWords = q.missOn ? w.next : w.target;
    const VMInstr& s1 = c->ops[size_t(stepAt)];
    const VMInstr& s2 = c->ops[size_t(stepAt) + 4];
    q.op1 = s1.kind - VMK_L_K_BINARY;
    q.k1 = c->ops[size_t(stepAt) + 2].a;
    q.op2 = s2.kind - VMK_K_BINARY_STORE;
    q.k2 = s2.a;
    // A hit: found = index, coming back to the condition.
    auto copySteps = [&](int32_t at) -> int64_t {
      if (at < 0 || size_t(at) + 2 >= n) return -1;
      const VMInstr& h = c->ops[size_t(at)];
      if (h.kind != VMK_L_COPY || h.a != q.index || c->ops[size_t(at) + 2].a != q.found || h.next != self) return -1;
      return h.steps;
    };
    const int64_t testHit = copySteps(hitTest), wordsHit = copySteps(hitWords);
    q.hitTest = testHit < 0 ? -1 : hitTest;
    q.hitWords = wordsHit < 0 ? -1 : hitWords;
    q.missSteps = uint64_t(t.steps) + w.steps + s1.steps + s2.steps + e.steps;
    q.hitTestSteps = uint64_t(t.steps) + uint64_t(std::max<int64_t>(testHit, 0)) + e.steps;
    q.hitWordsSteps = uint64_t(t.steps) + w.steps + uint64_t(std::max<int64_t>(wordsHit, 0)) + e.steps;
    VMCode_range(q.cmp, q.k, true, &q.condLo, &q.condCount);
    VMCode_range(q.testCmp, q.testK, true, &q.testLo, &q.testCount);
    q.addAnd = q.op1 == 0 && q.op2 == 3;
    VMInstr& f = c->ops[i];
    f.kind = VMK_PROBE_LOOP;
    f.next = int32_t(c->probeLoops.size());
    c->probeLoops.push_back(q);
  }
}

// The element of a matrix at globals whose sequence starts at entry j (VMLoopElement), up to its
// last [ADD]; the entries it spans, 0 where j starts none (or not one of the loop's: a global
// inside the stack).
size_t LoopElementAt(const VMCode* c, size_t j, VMLoopElement* x) {
  uint8_t k[16];
  size_t n = 0;
  while (n < 16 && j + n < c->ops.size()) {
    k[n] = c->ops[j + n].plain;
    if (EndsTrace(c->ops[j + n++])) break;
  }
  size_t first = IndexTerm(k, n, OP_LOAD);
  const bool constant = !first && n && IsConst(k[0]);
  if (constant) first = 1;
  const size_t second = first ? IndexTerm(k + first, n - first, OP_LOAD) : 0, sum = first + second;
  if (!second || n < sum + 3 || k[sum] != OP_ADD || !IsConst(k[sum + 1]) || k[sum + 2] != OP_ADD) return 0;
  const std::vector<VMInstr>& ops = c->ops;
  x->h = ops[j + first].a;
  x->n = ops[j + sum - 2].a;
  x->b = ops[j + sum + 1].a;
  uint32_t added = uint32_t(x->b) + Added(ops, j, k, first, second);
  if (constant) {
    x->g = x->h;
    x->m = 0;
    added += uint32_t(ops[j].a);
  } else {
    x->g = ops[j].a;
    x->m = ops[j + first - 2].a;
    added += Added(ops, j, k, 0, first);
  }
  x->k = int32_t(added);
  const uint32_t stack = uint32_t(VM_STACK_SIZE);
  return uint32_t(x->g) >= stack && uint32_t(x->h) >= stack ? sum + 3 : 0;
}

// An op of a GLOBAL_LOOP (VM_LOOP_ELEMENT_COPY and the kinds after it) on the elements of a
// matrix at globals at entry j, the elements kept in *elements (their places in g and h); its
// steps and the entries it goes on at as GlobalLoopOp gives them. False where j starts none.
bool LoopElementOp(const VMCode* c, int32_t j, VMLoopOp* op, int32_t next[2], uint32_t* gmax,
                   std::vector<VMLoopElement>* elements) {
  const size_t n = c->ops.size();
  auto plain = [&](size_t at) { return at < n ? c->ops[at].plain : uint8_t(VMK_NOP); };
  VMLoopElement x{}, y{};
  size_t at = size_t(j), first = 0, second = 0;
  auto keep = [&](const VMLoopElement& e) {
    *gmax = std::max({*gmax, uint32_t(e.g), uint32_t(e.h)});
    elements->push_back(e);
    return int32_t(elements->size() - 1);
  };
  // The entry after the op's last instruction (at), a JUMP after it folded in.
  auto after = [&](size_t last) {
    const VMInstr& e = c->ops[last];
    if (last + 1 < n && !EndsTrace(e)) {
      const VMInstr& jump = c->ops[last + 1];
      if (jump.plain == OP_JUMP && jump.target >= 0) {
        ++op->steps;
        return jump.target;
      }
      if (jump.kind == VMK_GOTO) return jump.target;
    }
    return int32_t(last + 1);
  };
  if (IsConst(plain(at)) && (first = LoopElementAt(c, at + 1, &y)) && plain(at + 1 + first) == OP_STORE &&
      plain(at + 2 + first) == OP_POP) {
    *op = VMLoopOp{VM_LOOP_K_ELEMENT, 0, uint8_t(first + 3), 0, j, 0, c->ops[at].a, keep(y), 0};
    next[0] = after(at + 2 + first);
    return true;
  }
  if (!(first = LoopElementAt(c, at, &x)) || plain(at + first) != OP_LOAD) return false;
  at += first + 1;
  if ((second = LoopElementAt(c, at, &y)) && plain(at + second) == OP_STORE && plain(at + second + 1) == OP_POP) {
    *op = VMLoopOp{VM_LOOP_ELEMENT_COPY, 0, uint8_t(first + second + 3), 0, j, keep(x), 0, keep(y), 0};
    next[0] = after(at + second + 1);
    return true;
  }
  if (IsConst(plain(at)) && IsCompare(plain(at + 1)) && IsBranch(plain(at + 2)) && c->ops[at + 2].target >= 0) {
    const unsigned cmp = unsigned(VMCode_binaryIndex(plain(at + 1)));
    const VMInstr& b = c->ops[at + 2];
    *op = VMLoopOp{VM_LOOP_ELEMENT_K_CMP, uint8_t(cmp), uint8_t(first + 4), 0, j, keep(x), c->ops[at].a, 0, 0};
    next[1] = b.plain == OP_TJUMP ? b.target : int32_t(at + 3);
    next[0] = b.plain == OP_TJUMP ? int32_t(at + 3) : b.target;
    VMCode_range(cmp, op->k, true, &op->lo, &op->count);
    return true;
  }
  if (IsConst(plain(at)) && plain(at + 1) == OP_STORE && plain(at + 2) == OP_POP &&
      uint32_t(c->ops[at].a) >= uint32_t(VM_STACK_SIZE)) {
    const uint32_t h = uint32_t(c->ops[at].a);
    *op = VMLoopOp{VM_LOOP_ELEMENT_GSTORE, 0, uint8_t(first + 4), 0, j, keep(x), 0, int32_t(h), 0};
    *gmax = std::max(*gmax, h);
    next[0] = after(at + 2);
    return true;
  }
  return false;
}

// The op of a GLOBAL_LOOP body's entry j, and the entries it goes on at (next[r] for a
// comparison's value r, else next[0]); false where the loop does not run the entry (an EXIT op).
// The globals the op reads and stores lie past the stack; the greatest is kept in *gmax. An op
// on elements of a matrix keeps them in *elements.
bool GlobalLoopOp(const VMCode* c, int32_t j, VMLoopOp* op, int32_t next[2], uint32_t* gmax,
                  std::vector<VMLoopElement>* elements) {
  const size_t n = c->ops.size();
  const VMInstr& e = c->ops[size_t(j)];
  auto past = [&](int32_t g) { return uint32_t(g) >= uint32_t(VM_STACK_SIZE); };
  auto after = [&](size_t count) { return e.next >= 0 ? e.next : int32_t(size_t(j) + count); };
  // A branch (its entry b) on a comparison, and where it falls through.
  auto compared = [&](const VMInstr& b, int32_t fall) {
    if (b.target < 0) return false;
    next[1] = b.b == OP_TJUMP ? b.target : fall;
    next[0] = b.b == OP_TJUMP ? fall : b.target;
    return true;
  };
  // The same where the comparison cmp (6..11) is of two values a and b: the range of a - b
  // (taken in 64 bits, so inside (-2^32, 2^32)) where it holds, != as the range that wraps
  // round from 1 up to -1.
  auto differenceRange = [&](unsigned cmp) {
    static constexpr int64_t kFrom[6] = {-(int64_t(1) << 32), -(int64_t(1) << 32), 1, 0, 0, 1};
    static constexpr uint64_t kCount[6] = {uint64_t(1) << 32, (uint64_t(1) << 32) + 1, uint64_t(1) << 32,
                                           uint64_t(1) << 32, 1, ~uint64_t(0)};
    op->from = kFrom[cmp - 6];
    op->count = kCount[cmp - 6];
  };
  // The same where the comparison cmp is with a constant k, its range kept.
  auto branch = [&](const VMInstr& b, unsigned cmp, int32_t k, int32_t fall) {
    if (!compared(b, fall)) return false;
    VMCode_range(cmp, k, true, &op->lo, &op->count);
    return true;
  };
  bool ok = false;
  if (e.kind == VMK_G_INDEX_LOAD_GSTORE && size_t(j) + 7 < n) {
    *op = VMLoopOp{VM_LOOP_ELEMENT, 0, e.steps, 0, j, e.a, c->ops[j + 2].a, c->ops[j + 7].a, c->ops[j + 4].a};
    next[0] = after(10);
    ok = past(op->g) && past(op->h);
  } else if ((InComparisonKinds(e.kind, VMK_G_K_CMP_JUMP) || InComparisonKinds(e.kind, VMK_G_K_CMP_RUNGS)) &&
             size_t(j) + 5 < n) {
    unsigned cmp = InComparisonKinds(e.kind, VMK_G_K_CMP_JUMP) ? e.kind - VMK_G_K_CMP_JUMP : e.kind - VMK_G_K_CMP_RUNGS;
    *op = VMLoopOp{VM_LOOP_K_CMP, uint8_t(cmp + 6), e.steps, 0, j, e.a, c->ops[j + 2].a, 0, 0};
    ok = past(op->g) && branch(e, cmp + 6, op->k, j + 5);
  } else if (InComparisonKinds(e.kind, VMK_G_STEP_CMP_JUMP) && e.next >= 0 && size_t(e.next) + 5 < n &&
             (e.b == OP_INC || e.b == OP_DEC)) {
    const VMInstr& t = c->ops[size_t(e.next)];
    *op = VMLoopOp{VM_LOOP_STEP_CMP, uint8_t(e.kind - VMK_G_STEP_CMP_JUMP + 6), e.steps, e.b == OP_INC, j, e.a,
                   c->ops[size_t(e.next) + 2].a, c->ops[j + 4].a, t.a};
    ok = past(op->g) && past(op->h) && past(op->x) &&
         branch(t, e.kind - VMK_G_STEP_CMP_JUMP + 6, op->k, e.next + 5);
  } else if (e.kind == VMK_G_STEP && (e.b == OP_INC || e.b == OP_DEC) && size_t(j) + 8 <= n) {
    *op = VMLoopOp{VM_LOOP_STEP, 0, e.steps, e.b == OP_INC, j, e.a, 0, c->ops[j + 4].a, 0};
    next[0] = after(8);
    ok = past(op->g) && past(op->h);
  } else if (e.kind >= VMK_G_K_BINARY_GSTORE && e.kind < VMK_G_K_BINARY_GSTORE + 14 && size_t(j) + 7 <= n) {
    *op = VMLoopOp{VM_LOOP_K_BINARY, uint8_t(e.kind - VMK_G_K_BINARY_GSTORE), e.steps, 0, j,
                   e.a, c->ops[j + 2].a, c->ops[j + 4].a, 0};
    next[0] = after(7);
    ok = past(op->g) && past(op->h);
  } else if (e.kind == VMK_G_K_G_K_GSTORE && size_t(j) + 12 <= n) {
    *op = VMLoopOp{VM_LOOP_TWO_TERMS, 0, e.steps, 0, j, e.a, c->ops[j + 6].a, c->ops[j + 9].a, c->ops[j + 4].a};
    next[0] = after(12);
    ok = past(op->g) && past(op->h) && past(op->x);
  } else if (InComparisonKinds(e.kind, VMK_G_G_CMP_JUMP) && size_t(j) + 6 <= n) {
    *op = VMLoopOp{VM_LOOP_G_CMP, uint8_t(e.kind - VMK_G_G_CMP_JUMP + 6), e.steps, 0, j, e.a, 0, 0, c->ops[j + 2].a};
    differenceRange(op->op);
    ok = past(op->g) && past(op->x) && compared(e, j + 6);
  } else if (e.kind == VMK_G_G_PUSH && e.next < 0 && size_t(j) + 8 <= n &&
             (c->ops[j + 4].kind == VMK_K_BINARY || c->ops[j + 4].kind == VMK_K_BINARY + 1) && c->ops[j + 4].next < 0 &&
             InComparisonKinds(c->ops[j + 6].kind, VMK_CMP_JUMP)) {
    // The operation's constant is pushed as it is; SUB adds it negated (wrapping as SUB does).
    const VMInstr& k = c->ops[j + 4];
    const VMInstr& cmp = c->ops[j + 6];
    *op = VMLoopOp{VM_LOOP_G_K_CMP, uint8_t(cmp.kind - VMK_CMP_JUMP + 6), uint8_t(e.steps + k.steps + cmp.steps), 0,
                   j, e.a, k.a, 0, c->ops[j + 2].a};
    op->add = k.kind == VMK_K_BINARY ? k.a : int32_t(0u - uint32_t(k.a));
    differenceRange(op->op);
    ok = past(op->g) && past(op->x) && e.steps + k.steps + cmp.steps < 256 && compared(cmp, j + 8);
  } else if ((e.kind == OP_LOADCONST || e.kind == OP_PUSH || e.kind == OP_PUSHZ || e.kind == OP_PUSHB) &&
             size_t(j) + 4 <= n && c->ops[j + 1].kind == VMK_K_STORE_POP && c->ops[j + 1].count == 3) {
    const VMInstr& store = c->ops[j + 1];
    *op = VMLoopOp{VM_LOOP_K_STORE, 0, uint8_t(e.steps + store.steps), 0, j, 0, e.a, store.a, 0};
    next[0] = store.next >= 0 ? store.next : j + 4;
    ok = past(op->h) && e.steps + store.steps < 256;
  } else if (LoopElementOp(c, j, op, next, gmax, elements)) {
    return true;
  }
  if (!ok) {
    *op = VMLoopOp{};
    op->entry = j;
    return false;
  }
  for (int32_t g : {op->g, op->h, op->x})
    if (uint32_t(g) >= uint32_t(VM_STACK_SIZE)) *gmax = std::max(*gmax, uint32_t(g));
  return true;
}

// Whether a GLOBAL_LOOP op ends in a branch (to[r] by the comparison's value r).
bool LoopOpBranches(uint8_t kind) {
  return kind == VM_LOOP_K_CMP || kind == VM_LOOP_STEP_CMP || kind == VM_LOOP_G_CMP || kind == VM_LOOP_G_K_CMP ||
         kind == VM_LOOP_ELEMENT_K_CMP;
}

// The body of the loop whose condition (stepped by the G_STEP_CMP_JUMP at `step`) goes back to
// `host`, made a GLOBAL_LOOP at host where the walk from it over the entries the loop runs comes
// back to the step within VM_LOOP_OPS_MAX ops, every op but the step going on at code further on
// (so that a pass runs each op once at most).
bool FuseGlobalLoop(VMCode* c, int32_t host, int32_t step) {
  if (host < 0 || size_t(host) >= c->ops.size()) return false;
  std::vector<VMLoopOp> ops;
  std::vector<int32_t> entries{host};
  std::vector<VMLoopElement> elements;
  uint32_t gmax = 0, passSteps = 0, room = 12;
  auto place = [&](int32_t entry) {
    for (size_t p = 0; p < entries.size(); ++p)
      if (entries[p] == entry) return int32_t(p);
    entries.push_back(entry);
    return int32_t(entries.size() - 1);
  };
  // Where the loop's condition ends it: the code there is left to the entries (an EXIT op), not
  // walked into (it may hold the next loop, whose step goes back).
  int32_t done = -1;
  for (size_t p = 0; p < entries.size(); ++p) {
    if (entries.size() > VM_LOOP_OPS_MAX) return false;
    const int32_t j = entries[p];
    VMLoopOp op;
    op.entry = j;
    int32_t next[2] = {-1, -1};
    if (j == done && j != host) {
      op.entry = j;
    } else if (GlobalLoopOp(c, j, &op, next, &gmax, &elements)) {
      if (j == step) done = next[0] == host ? next[1] : next[0];
      const bool branches = LoopOpBranches(op.kind);
      if (op.kind == VM_LOOP_ELEMENT_COPY || op.kind == VM_LOOP_K_ELEMENT) room = 16;
      for (int r = 0; r < (branches ? 2 : 1); ++r) {
        op.to[r] = place(next[r]);
        if (op.to[r] == 0 && j != step) return false;
      }
      if (!branches) op.to[1] = op.to[0];
      passSteps += op.steps;
    }
    ops.push_back(op);
  }
  bool stepped = false;
  for (int32_t entry : entries) stepped |= entry == step;
  const uint32_t hostSteps = c->ops[size_t(host)].steps;
  if (!stepped || ops[0].kind == VM_LOOP_EXIT || ops[0].kind == VM_LOOP_K_STORE || ops[0].steps < hostSteps)
    return false;
  for (const VMLoopOp& op : ops)
    for (int32_t to : op.to)
      if (op.kind != VM_LOOP_EXIT && to != 0 && ops[size_t(to)].kind != VM_LOOP_EXIT &&
          c->ops[size_t(entries[size_t(to)])].ip <= c->ops[size_t(op.entry)].ip)
        return false;
  // The step goes back through PASS.
  VMLoopOp pass;
  pass.kind = VM_LOOP_PASS;
  pass.entry = host;
  const int32_t passAt = int32_t(ops.size());
  ops.push_back(pass);
  for (VMLoopOp& op : ops)
    for (int32_t& to : op.to)
      if (to == 0 && op.kind != VM_LOOP_PASS) to = passAt;
  // The ops laid out so that each is followed, where it can be, by the op it likely goes on at:
  // a loop's step by PASS, a test of equality by the op where it fails, of inequality where it
  // holds, any other comparison by the op of the code that follows it.
  auto likely = [&](const VMLoopOp& op) {
    if (op.kind == VM_LOOP_EXIT || op.kind == VM_LOOP_PASS) return -1;
    if (!LoopOpBranches(op.kind)) return op.to[0];
    if (op.to[0] == passAt || op.to[1] == passAt) return passAt;
    if (op.op == 10 || op.op == 11) return op.to[op.op == 11];
    const uint32_t at0 = c->ops[size_t(ops[size_t(op.to[0])].entry)].ip;
    const uint32_t at1 = c->ops[size_t(ops[size_t(op.to[1])].entry)].ip;
    return at0 < at1 ? op.to[0] : op.to[1];
  };
  std::vector<int32_t> order, slot(ops.size(), -1);
  for (size_t start = 0; start < ops.size(); ++start) {
    for (int32_t at = int32_t(start); at >= 0 && slot[size_t(at)] < 0; at = likely(ops[size_t(at)])) {
      slot[size_t(at)] = int32_t(order.size());
      order.push_back(at);
    }
    // A pass that likely leaves the run at an entry the loop does not run (a nested loop's body,
    // a call) would pay for entering the run and give little back: such a loop is left to its
    // entries.
    if (start == 0 && slot[size_t(passAt)] < 0) return false;
  }
  std::vector<VMLoopOp> laid;
  for (int32_t at : order) {
    VMLoopOp op = ops[size_t(at)];
    for (int r = 0; r < 2; ++r) {
      const int32_t to = slot[size_t(op.to[r])];
      if (to == int32_t(laid.size()) + 1) op.seq |= 1u << r;
      op.to[r] = to * int32_t(sizeof(VMLoopOp));
    }
    laid.push_back(op);
  }
  ops.swap(laid);
  // The elements' places in VMCode::loopElements.
  const int32_t kept = int32_t(c->loopElements.size());
  for (VMLoopOp& op : ops) {
    if (op.kind == VM_LOOP_ELEMENT_COPY || op.kind == VM_LOOP_ELEMENT_K_CMP || op.kind == VM_LOOP_ELEMENT_GSTORE)
      op.g += kept;
    if (op.kind == VM_LOOP_ELEMENT_COPY || op.kind == VM_LOOP_K_ELEMENT) op.h += kept;
  }
  c->loopElements.insert(c->loopElements.end(), elements.begin(), elements.end());
  VMInstr& e = c->ops[size_t(host)];
  e.kind = VMK_GLOBAL_LOOP;
  e.next = int32_t(c->globalLoops.size());
  c->globalLoops.push_back(
      {uint32_t(c->loopOps.size()), uint32_t(ops.size()), gmax, passSteps, room, ops[0].steps - hostSteps});
  c->loopOps.insert(c->loopOps.end(), ops.begin(), ops.end());
  return true;
}

// G_STEP_CMP_JUMP entries whose condition goes back to a body GLOBAL_LOOP runs (the condition's
// fall-through tried first, as a for loop's body follows its condition).
void FuseGlobalLoops(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) {
    const VMInstr& s = c->ops[i];
    if (!InComparisonKinds(s.kind, VMK_G_STEP_CMP_JUMP) || s.next < 0 || size_t(s.next) + 5 >= c->ops.size()) continue;
    const int32_t t = s.next, target = c->ops[size_t(t)].target;
    if (!FuseGlobalLoop(c, t + 5, int32_t(i))) FuseGlobalLoop(c, target, int32_t(i));
  }
}

// NATIVE_CALL of one literal to a native of two arguments, both offsets even and inside a
// segment: TEXT_COPY.
[[gnu::noinline]] void FuseTextCopy(VMCode* c, size_t i) {
  VMInstr& e = c->ops[i];
  uint32_t from = uint32_t(e.a), to = uint32_t(c->ops[i + 1].a);
  if (((from | to) & 1) || from >= SCRIPT_OFFSET_LIMIT || to >= SCRIPT_OFFSET_LIMIT) return;
  e.kind = VMK_TEXT_COPY;
  e.b = -1;
  c->ops[i + 1].b = c->ops[i + 2].b = -1;  // no stamp kept yet (stamps are not negative)
}

// A native's last arguments pushed as literals and constants, the address of a global pushed
// with the call, and the result dropped (NATIVE_CALL): run from the first push's entry.
void FuseNativeCalls(VMCode* c, size_t first) {
  auto push = [&](size_t j) {
    const VMInstr& e = c->ops[j];
    bool text = e.plain == OP_LOADSTRING1 || e.plain == OP_LOADSTRING2 || e.plain == OP_LOADSTRING4;
    return e.kind == e.plain && (text || IsConst(e.plain)) ? 1 + int(text) : 0;
  };
  for (size_t i = first; i < c->ops.size(); ++i) {
    size_t pushes = 0;
    int32_t texts = 0;
    while (pushes < 3 && i + pushes < c->ops.size()) {
      int p = push(i + pushes);
      if (!p) break;
      if (p == 2) texts |= 1 << pushes;
      ++pushes;
    }
    size_t at = i + pushes;
    if (at + 3 > c->ops.size() || c->ops[at].kind != VMK_K_ADDRESS_CALL || !Chain(c, i, pushes + 3)) continue;
    uint32_t argc = uint32_t(c->ops[at + 2].b);
    if (argc < pushes + 1 || argc > VM_NATIVE_CELLS) continue;
    bool drop = at + 3 < c->ops.size() && c->ops[at + 3].plain == OP_POP && Chain(c, i, pushes + 4);
    if (!pushes && !drop) continue;  // K_ADDRESS_CALL runs it as well
    Fuse(c, i, VMK_NATIVE_CALL + unsigned(pushes), pushes + 3 + drop, drop);
    c->ops[i].b = int32_t(pushes);
    c->ops[i].target = texts;
    if (pushes == 1 && texts == 1 && argc == 2) FuseTextCopy(c, i);
    if (pushes == 0 && argc == 2) {
      c->ops[i].kind = VMK_TEXT_COPY_TOP;
      c->ops[i].b = c->ops[i].target = -1;
    }
  }
}

// A native call's entry whose folded JUMP lands on more plain JUMPs goes on where the last of
// them lands, their steps counted with its own (at most a few of them, and 255 steps in all).
void FollowNativeJumps(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    bool native = e.kind >= VMK_NATIVE_CALL && e.kind <= VMK_TEXT_COPY;
    if ((!native && e.kind != VMK_TEXT_COPY_TOP) || e.next < 0 || e.steps <= e.count) continue;
    for (int hops = 0; hops < 8 && e.steps < 255; ++hops) {
      const VMInstr& j = c->ops[size_t(e.next)];
      if (j.kind != OP_JUMP || j.target < 0) break;
      e.steps = uint8_t(e.steps + 1);
      e.next = j.target;
    }
  }
}

// Rungs of equalities of one variable, each one's FJUMP landing on the next (EQ_LADDER).
void FuseLadders(VMCode* c, size_t first) {
  auto equality = [&](size_t j, bool* global) {
    unsigned kind = c->ops[j].kind;
    for (unsigned b : {unsigned(VMK_G_K_CMP_JUMP), unsigned(VMK_G_K_CMP_RUNGS), unsigned(VMK_L_K_CMP_JUMP),
                       unsigned(VMK_L_K_CMP_RUNGS)})
      if (kind == b + 4) {
        *global = b == VMK_G_K_CMP_JUMP || b == VMK_G_K_CMP_RUNGS;
        return c->ops[j].b == OP_FJUMP && c->ops[j].target >= 0;
      }
    // Rungs decoded before, made a ladder (its b and target are its first rung's).
    if (kind == VMK_EQ_LADDER) {
      *global = c->ladders[size_t(c->ops[j].next)].global;
      return true;
    }
    return false;
  };
  for (size_t i = first; i < c->ops.size(); ++i) {
    const VMInstr& e = c->ops[i];
    if (e.kind != VMK_G_K_CMP_RUNGS + 4 && e.kind != VMK_L_K_CMP_RUNGS + 4) continue;
    bool global = false, same = false;
    if (!equality(i, &global)) continue;
    std::vector<size_t> run{i};
    while (run.size() < VM_LADDER_MAX) {
      size_t to = size_t(c->ops[run.back()].target);
      if (!equality(to, &same) || same != global || c->ops[to].a != e.a ||
          std::find(run.begin(), run.end(), to) != run.end())
        break;
      run.push_back(to);
    }
    if (run.size() < 3) continue;
    VMLadder l;
    l.rungs = uint32_t(run.size());
    l.at = uint32_t(c->rungs.size());
    l.global = global;
    l.otherwise = c->ops[run.back()].target;
    l.low = c->ops[run[0] + 2].a;
    l.dense = uint32_t(run.size());
    uint32_t steps = 0;
    for (size_t n = 0; n < run.size(); ++n) {
      if (n) steps += c->ops[run[n]].steps;
      c->rungs.push_back({c->ops[run[n] + 2].a, int32_t(run[n] + 5), steps});
      if (int64_t(c->ops[run[n] + 2].a) != int64_t(l.low) + int64_t(n)) l.dense = 0;
    }
    c->ops[i].kind = VMK_EQ_LADDER;
    c->ops[i].next = int32_t(c->ladders.size());
    c->ladders.push_back(l);
  }
}

// How far past the stack the globals from lo to hi reach (VMCond::reach).
uint64_t FlagReach(uint32_t lo, uint32_t hi) { return uint64_t(uint32_t(lo - VM_STACK_SIZE)) + (hi - lo); }

// Flags in globals joined and branched on (VMK_FLAG_COND_JUMP), from entry i: each term a global
// ([const g][LOAD]) compared with a constant ([const k][cmp]), negated ([LNOT]) or as it is; the
// first alone, each after it followed by its join, all logical ands or all logical ors; then
// the branch. Where a local comes among them the scan stops short of the branch (COND_JUMP
// takes those). Whether entry i was fused so.
bool FuseFlagCondition(VMCode* c, size_t i) {
  const std::vector<VMInstr>& ops = c->ops;
  VMCond q{};
  q.lmin = INT32_MAX;
  q.lmax = INT32_MIN;
  q.gmin = UINT32_MAX;
  q.gmax = 0;
  unsigned compare[VM_COND_TESTS];
  int32_t constant[VM_COND_TESTS];
  uint8_t join = 0;
  size_t end = i;
  while (q.tests < VM_COND_TESTS && end + 2 <= ops.size()) {
    const VMInstr* x = &ops[end];
    if (!IsConst(x[0].plain) || x[1].plain != OP_LOAD) break;
    size_t length = 2;
    unsigned cmp = 11;  // a flag: it holds where it is not 0
    int32_t k = 0;
    if (end + 4 <= ops.size() && IsConst(x[2].plain) && IsCompare(x[3].plain)) {
      length = 4;
      cmp = unsigned(VMCode_binaryIndex(x[3].plain));
      k = x[2].a;
    } else if (end + 3 <= ops.size() && x[2].plain == OP_LNOT) {
      length = 3;
      cmp = 10;  // negated: where it is 0
    }
    size_t at = end + length;
    if (q.tests > 0) {
      if (at >= ops.size() || (ops[at].plain != OP_LAND && ops[at].plain != OP_LOR)) break;
      if (join && ops[at].plain != join) break;
      join = ops[at].plain;
      ++at;
      // What the term leaves below the join: its value (a flag's as loaded), and under it a
      // comparison's constant, else what an earlier term left there.
      q.cells = (q.cells & VM_COND_CONSTANT_CELL) | (length == 2 ? VM_COND_RAW_LAST : 0);
      if (length == 4) {
        q.cells |= VM_COND_CONSTANT_CELL;
        q.k = k;
      }
    }
    q.test[q.tests].at = x[0].a;
    q.globals |= 1u << q.tests;
    q.gmin = std::min(q.gmin, uint32_t(x[0].a));
    q.gmax = std::max(q.gmax, uint32_t(x[0].a));
    compare[q.tests] = cmp;
    constant[q.tests] = k;
    ++q.tests;
    end = at;
  }
  if (q.tests < 2 || end >= ops.size() || !IsBranch(ops[end].plain) || ops[end].target < 0 ||
      end - i + 1 > 255)
    return false;
  q.ors = join == OP_LOR;
  q.sense = q.ors ^ (ops[end].plain == OP_FJUMP);
  for (unsigned n = 0; n < q.tests; ++n)
    VMCode_range(compare[n], constant[n], !q.ors, &q.test[n].lo, &q.test[n].count);
  q.reach = FlagReach(q.gmin, q.gmax);
  VMInstr& e = c->ops[i];
  e.kind = uint16_t(VMK_FLAG_COND_JUMP + q.tests - 2);
  e.b = int32_t(c->conds.size() * sizeof(VMCond));
  e.count = e.steps = uint8_t(end - i + 1);
  e.target = ops[end].target;
  e.next = -1;
  c->conds.push_back(q);
  return true;
}

// Flags in globals joined and branched on (FLAG_COND_JUMP), from entry `first` on; the other
// fusions are made by now.
void FuseFlagConditions(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) FuseFlagCondition(c, i);
}

// A term (its place among the terms) or a join (-1, and LAND or LOR) of a condition of terms
// joined in any grouping, with the values on the condition's stack before it.
struct ConditionItem {
  int term;
  uint8_t join;
  unsigned depth;
};
constexpr unsigned kConditionTerms = 6;
static_assert(VM_FLAG_TREE_TERMS <= kConditionTerms && VM_TERMS_TREE_TERMS <= kConditionTerms);

// The truth tables of a condition's n items over its terms: bit `index` of table[m] is item m's
// value where term j is bit j of index; the bits of the result, the indices where the branch (on
// true where onTrue) is taken.
uint64_t ConditionTables(const ConditionItem* items, unsigned n, unsigned terms, bool onTrue, uint64_t* table) {
  uint64_t jumps = 0;
  for (uint32_t index = 0; index < 1u << terms; ++index) {
    unsigned stack[kConditionTerms], d = 0;
    for (unsigned m = 0; m < n; ++m) {
      unsigned v;
      if (items[m].term >= 0) {
        v = stack[d++] = (index >> items[m].term) & 1;
      } else {
        unsigned b = stack[--d], a = stack[d - 1];
        v = stack[d - 1] = items[m].join == OP_LAND ? a & b : a | b;
      }
      table[m] |= uint64_t(v) << index;
    }
    if ((stack[0] != 0) == onTrue) jumps |= uint64_t(1) << index;
  }
  return jumps;
}

// The item that writes each of a condition's cells last, the cell under the condition's first
// value first: a term's or a join's place, or n + a term's place for the cell a term leaves under
// its value (where under[term]). The count of the cells comes back.
unsigned ConditionWriters(const ConditionItem* items, unsigned n, const bool* under, unsigned* writer) {
  unsigned cells = 0;
  for (unsigned m = 0; m < n; ++m) {
    unsigned d = items[m].depth;
    if (items[m].term < 0) {
      writer[d - 2] = m;
      continue;
    }
    writer[d] = m;
    cells = std::max(cells, d + 1);
    if (under[items[m].term]) {
      writer[d + 1] = n + unsigned(items[m].term);
      cells = std::max(cells, d + 2);
    }
  }
  return cells;
}

// Room in VMCode::flagImages for the rows of a condition of `terms` terms, one a truth table's
// index: the first row's place in *at, and the rows.
int32_t* NewConditionImage(VMCode* c, unsigned terms, uint32_t* at) {
  *at = uint32_t(c->flagImages.size());
  c->flagImages.resize(c->flagImages.size() + (size_t(VM_FLAG_TREE_ROW) << terms));
  return c->flagImages.data() + *at;
}

// Entry i made the condition that runs to its branch at entry `end`, of this kind, its record at b.
void ConditionEntry(VMCode* c, size_t i, size_t end, VMKind kind, size_t b) {
  VMInstr& e = c->ops[i];
  e.kind = kind;
  e.b = int32_t(b);
  e.count = e.steps = uint8_t(end - i + 1);
  e.target = c->ops[end].target;
  e.next = -1;
}

// Flags in globals joined in any grouping and branched on (VMK_FLAG_TREE_JUMP), from entry i:
// terms as FLAG_COND_JUMP takes them, and a join wherever two values are on the condition's
// stack, up to the branch with one value left. Conditions FLAG_COND_JUMP took stay its.
// Whether entry i was fused so.
bool FuseFlagTree(VMCode* c, size_t i) {
  const std::vector<VMInstr>& ops = c->ops;
  if (ops[i].kind >= VMK_FLAG_COND_JUMP && ops[i].kind < VMK_FLAG_COND_JUMP + VM_COND_TESTS - 1) return false;
  // The items as the code runs them, each with the values on the condition's stack before it.
  ConditionItem items[2 * VM_FLAG_TREE_TERMS];
  bool flag[VM_FLAG_TREE_TERMS] = {}, compares[VM_FLAG_TREE_TERMS] = {};
  int32_t constant[VM_FLAG_TREE_TERMS] = {};
  VMFlagTree t{};
  t.gmin = UINT32_MAX;
  t.gmax = 0;
  unsigned n = 0, depth = 0, joins = 0;
  size_t end = i;
  while (end < ops.size()) {
    const VMInstr* x = &ops[end];
    if (x[0].plain == OP_LAND || x[0].plain == OP_LOR) {
      if (depth < 2) break;
      items[n++] = {-1, x[0].plain, depth};
      --depth;
      ++joins;
      ++end;
    } else if (end + 2 <= ops.size() && IsConst(x[0].plain) && x[1].plain == OP_LOAD && t.terms < VM_FLAG_TREE_TERMS) {
      unsigned j = t.terms++;
      size_t length = 2;
      VMFlagTerm& term = t.term[j];
      term.at = x[0].a;
      if (end + 4 <= ops.size() && IsConst(x[2].plain) && IsCompare(x[3].plain)) {
        length = 4;
        compares[j] = true;
        constant[j] = x[2].a;
        VMCode_range(unsigned(VMCode_binaryIndex(x[3].plain)), x[2].a, true, &term.lo, &term.count);
      } else if (end + 3 <= ops.size() && x[2].plain == OP_LNOT) {
        length = 3;
        VMCode_range(10, 0, true, &term.lo, &term.count);  // v == 0
      } else {
        flag[j] = true;
        VMCode_range(11, 0, true, &term.lo, &term.count);  // v != 0
      }
      t.gmin = std::min(t.gmin, uint32_t(term.at));
      t.gmax = std::max(t.gmax, uint32_t(term.at));
      items[n++] = {int(j), 0, depth};
      ++depth;
      end += length;
    } else {
      break;
    }
  }
  if (joins == 0 || depth != 1 || end >= ops.size() || !IsBranch(ops[end].plain) || ops[end].target < 0 ||
      end - i + 1 > 255)
    return false;
  // Each item's value by index, and the branch's.
  uint64_t table[2 * VM_FLAG_TREE_TERMS] = {};
  t.jumps = ConditionTables(items, n, t.terms, ops[end].plain == OP_TJUMP, table);
  // The item that writes each cell last (a comparison's constant: n + its term's place).
  unsigned writer[VM_FLAG_TREE_TERMS + 1];
  t.cells = ConditionWriters(items, n, compares, writer);
  int32_t* image = NewConditionImage(c, t.terms, &t.image);
  for (unsigned p = 0; p < t.cells; ++p) {
    unsigned w = writer[p], at = t.cells - 1 - p;
    if (w < n && items[w].term >= 0 && flag[items[w].term]) {
      t.rawCell[t.raws] = uint8_t(p);
      t.rawTerm[t.raws++] = uint8_t(items[w].term);
      continue;
    }
    for (uint32_t index = 0; index < 1u << t.terms; ++index)
      image[index * VM_FLAG_TREE_ROW + at] = w >= n ? constant[w - n] : int32_t((table[w] >> index) & 1);
  }
  t.reach = FlagReach(t.gmin, t.gmax);
  ConditionEntry(c, i, end, VMK_FLAG_TREE_JUMP, c->flagTrees.size() * sizeof(VMFlagTree));
  c->flagTrees.push_back(t);
  return true;
}

void FuseFlagTrees(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) FuseFlagTree(c, i);
}

// Calls whose result the POP after their count byte drops (STORES_CALL): whether the callee
// only stores constants is found when it runs, the callee being the table's then.
void FuseDroppedCalls(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    if (e.kind == OP_CALL && e.end + 1 < c->codeSize && c->code[e.end + 1] == OP_POP) e.kind = VMK_STORES_CALL;
  }
}

// One entry of a run of operations on locals and constants (VMK_ARITH_RUN) as the run's
// operation: entry j's kind, its operands, and whether it stores into a local.
bool ArithStep(const VMCode* c, size_t j, VMArithOp* op, bool* store) {
  const VMInstr& x = c->ops[j];
  const std::vector<VMInstr>& ops = c->ops;
  unsigned kind = x.kind;
  auto in = [&](unsigned from, unsigned count) { return kind >= from && kind < from + 14 && x.count == count; };
  auto code = [&](unsigned to, unsigned from) { return uint16_t(to + (kind - from)); };
  op->c = x.a;
  if (in(VMK_L_K_BINARY, 4)) {
    op->code = code(VM_ARITH_PUSH_LK, VMK_L_K_BINARY);
    op->k = ops[j + 2].a;
  } else if (in(VMK_L_L_BINARY, 5)) {
    op->code = code(VM_ARITH_PUSH_LL, VMK_L_L_BINARY);
    op->k = ops[j + 2].a;
  } else if (in(VMK_K_BINARY, 2)) {
    op->code = code(VM_ARITH_TOP_K, VMK_K_BINARY);
    op->k = x.a;
  } else if (in(VMK_L_BINARY, 3)) {
    op->code = code(VM_ARITH_TOP_L, VMK_L_BINARY);
  } else if (in(VMK_L_K_BINARY2, 5)) {
    op->code = code(VM_ARITH_TOP_LK, VMK_L_K_BINARY2);
    op->op1 = uint16_t(x.b);
    op->k = ops[j + 2].a;
  } else if (in(VMK_L_L_BINARY2, 6)) {
    op->code = code(VM_ARITH_TOP_LL, VMK_L_L_BINARY2);
    op->op1 = uint16_t(x.b);
    op->k = ops[j + 2].a;
  } else if (in(VMK_K_BINARY_STORE, 5)) {
    op->code = code(VM_ARITH_K_STORE, VMK_K_BINARY_STORE);
    op->k = x.a;
    op->s = ops[j + 2].a;
  } else if (in(VMK_BINARY_STORE, 4)) {
    op->code = code(VM_ARITH_BIN_STORE, VMK_BINARY_STORE);
    op->s = ops[j + 1].a;
  } else if (in(VMK_L_K_STORE, 7)) {
    op->code = code(VM_ARITH_LK_STORE, VMK_L_K_STORE);
    op->k = ops[j + 2].a;
    op->s = ops[j + 4].a;
  } else if (in(VMK_L_L_STORE, 8)) {
    op->code = code(VM_ARITH_LL_STORE, VMK_L_L_STORE);
    op->k = ops[j + 2].a;
    op->s = ops[j + 5].a;
  } else if (kind == VMK_K_LOADFP && x.count == 2) {
    op->code = VM_ARITH_PUSH_L;
  } else if (kind == VMK_K_DIVMOD && x.count == 2) {
    op->code = ops[j + 1].plain == OP_DIV ? VM_ARITH_TOP_DIV : VM_ARITH_TOP_MOD;
    op->k = x.a;
  } else if (kind == VMK_K_STOREFP_POP && x.count == 3) {
    op->code = VM_ARITH_STORE;
    op->s = x.a;
  } else if (kind == VMK_L_INDEX_LOAD_LSTORE && x.count == 10) {
    op->code = VM_ARITH_INDEX_LSTORE;
    op->k = ops[j + 2].a;
    op->x = ops[j + 4].a;
    op->s = ops[j + 7].a;
  } else if (kind == VMK_L_COPY && x.count == 5) {
    op->code = VM_ARITH_COPY;
    op->s = ops[j + 2].a;
  } else if ((kind == x.plain || kind == VMK_PROVEN + unsigned(x.plain)) && x.count == 1 && VMCode_binaryIndex(x.plain) >= 0) {
    op->code = uint16_t(VM_ARITH_TOP2 + VMCode_binaryIndex(x.plain));
  } else if ((kind == x.plain || kind == VMK_PROVEN + unsigned(x.plain)) && x.count == 1 &&
             (x.plain == OP_DIV || x.plain == OP_MOD)) {
    op->code = x.plain == OP_DIV ? VM_ARITH_TOP2_DIV : VM_ARITH_TOP2_MOD;
    op->x = int32_t(x.ip);
  } else if (kind >= VMK_L_L_CMP_JUMP && kind < VMK_L_L_CMP_JUMP + 6 && x.count == 6 && x.target >= 0) {
    op->code = uint16_t(VM_ARITH_LL_CMP_JUMP + (kind - VMK_L_L_CMP_JUMP));
    op->k = ops[j + 2].a;
  } else if (kind >= VMK_L_K_CMP_JUMP && kind < VMK_L_K_CMP_JUMP + 6 && x.count == 5 && x.target >= 0) {
    op->code = uint16_t(VM_ARITH_LK_CMP_JUMP + (kind - VMK_L_K_CMP_JUMP));
    op->k = ops[j + 2].a;
  } else if (kind >= VMK_L_STEP_CMP_JUMP && kind < VMK_L_STEP_CMP_JUMP + 6 && x.count == 8 && x.next >= 0) {
    const VMInstr& t = ops[size_t(x.next)];
    if (t.kind != VMK_L_K_CMP_JUMP + (kind - VMK_L_STEP_CMP_JUMP) || t.target < 0) return false;
    op->code = uint16_t(VM_ARITH_STEP_CMP + (kind - VMK_L_STEP_CMP_JUMP));
    op->op1 = uint16_t(x.b);
    op->s = ops[j + 4].a;
    op->k = t.a;
    op->x = ops[size_t(x.next) + 2].a;
  } else {
    return false;
  }
  *store = op->code == VM_ARITH_STORE || op->code == VM_ARITH_INDEX_LSTORE || op->code == VM_ARITH_COPY ||
           (op->code >= VM_ARITH_K_STORE && op->code < VM_ARITH_PUSH_L);
  return true;
}

// The frame offsets of the locals an operation of a run reads: how many (up to two) into at.
unsigned ArithLocals(const VMArithOp& op, int32_t* at) {
  unsigned code = op.code;
  auto in = [&](unsigned from) { return code >= from && code < from + 14; };
  at[0] = op.c;
  at[1] = op.k;
  if (in(VM_ARITH_PUSH_LL) || in(VM_ARITH_TOP_LL) || in(VM_ARITH_LL_STORE)) return 2;
  if (code >= VM_ARITH_LL_CMP_JUMP && code < VM_ARITH_LK_CMP_JUMP) return 2;
  if (in(VM_ARITH_PUSH_LK) || in(VM_ARITH_TOP_L) || in(VM_ARITH_TOP_LK) || in(VM_ARITH_LK_STORE) ||
      code == VM_ARITH_PUSH_L || code == VM_ARITH_INDEX_LSTORE || code == VM_ARITH_COPY ||
      (code >= VM_ARITH_LK_CMP_JUMP && code < VM_ARITH_K_CMP_JUMP))
    return 1;
  if (code >= VM_ARITH_STEP_CMP && code < VM_ARITH_END) return 2;  // the local stepped and the one compared
  return 0;
}

// Widens [*lmin, *lmax] to the frame offsets of the locals a run's operation reads, and of the
// one it stores into where it stores.
void TakeLocals(const VMArithOp& op, bool stores, int32_t* lmin, int32_t* lmax) {
  int32_t at[3];
  unsigned n = ArithLocals(op, at);
  if (stores) at[n++] = op.s;
  for (unsigned l = 0; l < n; ++l) {
    *lmin = std::min(*lmin, at[l]);
    *lmax = std::max(*lmax, at[l]);
  }
}

// A loop's operations of VM_ARITH_HASH_LOOP's shape: an element read into a local; a local times
// a constant pushed; plus a local and a constant; times a constant; plus a local shifted right
// by a constant; the top stored into a local; the loop's step and condition.
bool IsHashLoop(const std::vector<VMArithOp>& run) {
  const int mul = VMCode_binaryIndex(OP_MUL), add = VMCode_binaryIndex(OP_ADD);
  const int band = VMCode_binaryIndex(OP_AND), shr = VMCode_binaryIndex(OP_RSHIFT);
  return run.size() == 7 && run[0].code == VM_ARITH_INDEX_LSTORE && run[1].code == VM_ARITH_PUSH_LK + mul &&
         run[2].code == VM_ARITH_TOP_LK + add && run[2].op1 == band && run[3].code == VM_ARITH_TOP_K + mul &&
         run[4].code == VM_ARITH_TOP_LK + add && run[4].op1 == shr && run[5].code == VM_ARITH_STORE &&
         run[6].code >= VM_ARITH_STEP_CMP && run[6].code < VM_ARITH_END;
}

// A hash loop's locals as VM_ARITH_HASH_HELD has them: the index read by the element, stepped
// and tested; the element's local read by both operations on it; the hash's read and stored; the
// three sharing no byte.
bool HashLocalsHeld(const std::vector<VMArithOp>& run) {
  const int32_t index = run[0].c, element = run[0].s, hash = run[1].c;
  auto apart = [](int32_t x, int32_t y) { return x - int64_t(y) >= 4 || y - int64_t(x) >= 4; };
  return run[2].c == element && run[4].c == element && run[5].s == hash && run[6].c == index &&
         run[6].s == index && run[6].k == index && apart(index, element) && apart(index, hash) &&
         apart(element, hash);
}

// Runs of operations on locals and constants (VMK_ARITH_RUN): fused entries falling one into the
// next from one that pushes its own operands, for as long as the stack holds what each
// instruction of them pops (counted from where the run starts), through the stores into locals
// that end statements, up to a folded JUMP.
void FuseArithRuns(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); i += std::max<size_t>(1, c->ops[i].count)) {
    std::vector<VMArithOp> run;
    int32_t depth = 0, most = 0, lmin = INT32_MAX, lmax = INT32_MIN;
    unsigned steps = 0, count = 0;
    int32_t next = -1;
    VMArithOp ends;
    bool branches = false;
    // A branch ends the run (entry x its last): where it goes when the comparison gives `onTrue`
    // (`target`) and where it goes on otherwise (`after`).
    auto EndWith = [&](const VMInstr& x, int32_t target, int32_t after, bool onTrue) {
      ends.c = target;
      ends.k = after;
      ends.op1 = onTrue;
      branches = true;
      steps += x.steps;
      count += x.count;
    };
    for (size_t j = i; j < c->ops.size();) {
      const VMInstr& x = c->ops[j];
      if (x.kind >= VMK_K_CMP_JUMP && x.kind < VMK_K_CMP_JUMP + 6 && x.count == 3 && x.target >= 0 && depth >= 1 &&
          steps + x.steps <= 255 && count + x.count <= 255 && j + x.count <= c->ops.size()) {
        // The value the run worked out against a constant, and the branch, end the run: the
        // constant's cell past the top, the top popped by the comparison's branch.
        VMArithOp op;
        op.code = uint16_t(VM_ARITH_K_CMP_JUMP + (x.kind - VMK_K_CMP_JUMP));
        op.k = x.a;
        most = std::max(most, depth + 1);
        --depth;
        run.push_back(op);
        EndWith(x, x.target, int32_t(j + x.count), c->ops[j + x.count - 1].plain == OP_TJUMP);
        break;
      }
      VMArithOp op;
      bool stores = false;
      if (!ArithStep(c, j, &op, &stores) || steps + x.steps > 255 || count + x.count > 255 ||
          j + x.count > c->ops.size())
        break;
      // An element is read first only: its address is checked before the run writes anything.
      if (op.code == VM_ARITH_INDEX_LSTORE && !run.empty()) break;
      if (op.code >= VM_ARITH_LL_CMP_JUMP && op.code < VM_ARITH_STEP_CMP) {
        // A comparison of a local with a local or a constant and its branch end the run: its
        // cells (two) from where it starts.
        TakeLocals(op, false, &lmin, &lmax);
        most = std::max(most, depth + 2);
        run.push_back(op);
        EndWith(x, x.target, int32_t(j + x.count), c->ops[j + x.count - 1].plain == OP_TJUMP);
        break;
      }
      if (op.code >= VM_ARITH_STEP_CMP && op.code < VM_ARITH_END) {
        // A loop's step and condition end the run: its cells (three) from where it starts.
        const VMInstr& t = c->ops[size_t(x.next)];
        TakeLocals(op, true, &lmin, &lmax);  // the local stepped, the one compared, the step's
        most = std::max(most, depth + 3);
        run.push_back(op);
        EndWith(x, t.target, x.next + 5, t.b == OP_TJUMP);
        break;
      }
      // The stack each instruction of the entry needs, and the most it holds.
      int32_t d = depth, m = most;
      bool fits = true;
      for (size_t t = j; fits && t < j + x.count; ++t) {
        uint8_t p = c->ops[t].plain;
        if (IsConst(p)) {
          m = std::max(m, ++d);
        } else if (p == OP_LOAD_FP || p == OP_LOAD) {
          fits = d >= 1;
        } else if (p == OP_STORE_FP || p == OP_DIV || p == OP_MOD || VMCode_binaryIndex(p) >= 0) {
          fits = d >= 2;
          --d;
        } else if (p == OP_POP) {
          fits = d >= 1;
          --d;
        } else {
          fits = false;
        }
      }
      if (!fits) break;
      depth = d;
      most = m;
      // The locals it reads, and the one it stores into: all taken at or above SP.
      TakeLocals(op, stores, &lmin, &lmax);
      run.push_back(op);
      steps += x.steps;
      count += x.count;
      if (x.next >= 0) {
        next = x.next;
        break;
      }
      j += x.count;
    }
    // Three entries or fewer run no faster together (the run's call and checks cost what their
    // own dispatches do); plain operations on the two top cells cost so little as entries that
    // they do not count.
    size_t weighty = 0;
    for (const VMArithOp& op : run) weighty += op.code < VM_ARITH_TOP2 || op.code >= VM_ARITH_TOP2 + 14;
    if (weighty < 4 || lmin > lmax || int64_t(lmax) - lmin >= (1 << 20)) continue;
    // The run's first operation holds its checks: the stack bytes its pushes write, the least
    // and greatest frame offsets of the locals it reads and stores into.
    VMArithOp head;
    head.op1 = uint16_t(4 * most);
    head.c = lmin;
    head.k = lmax;
    head.s = int32_t(i);
    head.x = int32_t(steps);
    VMInstr& e = c->ops[i];
    // A loop back to the run's own entry, the run's pushes all popped by its end, runs as a loop.
    e.kind = branches && depth == 0 && (ends.c == int32_t(i) || ends.k == int32_t(i)) ? VMK_ARITH_LOOP : VMK_ARITH_RUN;
    if (e.kind == VMK_ARITH_LOOP && IsHashLoop(run)) {
      head.code = VM_ARITH_HASH_LOOP;
      // The index's values on which the branch goes back here: where the comparison gives
      // what takes it here (one of its two ways does).
      bool taken = ends.c == int32_t(i), after = ends.k == int32_t(i);
      uint32_t lo = 0;
      uint64_t n = 0;
      if (taken != after)
        VMCode_range(unsigned(run[6].code - VM_ARITH_STEP_CMP + 6), run[6].x, taken == (ends.op1 != 0), &lo, &n);
      if (n > 0 && HashLocalsHeld(run)) {
        head.code = VM_ARITH_HASH_HELD;
        ends.x = int32_t(lo);
        ends.s = int32_t(uint32_t(n - 1));
      }
    }
    e.b = int32_t(c->arithOps.size());
    e.count = uint8_t(count);
    e.steps = uint8_t(steps);
    if (!branches) ends.c = next >= 0 ? next : int32_t(i + count);
    c->arithOps.push_back(head);
    c->arithOps.insert(c->arithOps.end(), run.begin(), run.end());
    c->arithOps.push_back(ends);
  }
}

// Calls whose result stays (VALUE_CALL): those with their count byte after them that the
// dropped ones left as they were; whether the callee works out one value is found when it runs.
void FuseValueCalls(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    if (e.kind == OP_CALL && e.end < c->codeSize) e.kind = VMK_VALUE_CALL;
  }
}

// The element of entry i, an L_L_INDEX2 or L_K_INDEX2 entry (VMIndex2); false for an entry of
// another kind.
bool Index2Element(const VMCode* c, size_t i, VMIndex2* x) {
  const VMInstr& e = c->ops[i];
  if (e.kind >= VMK_L_L_INDEX2_LOAD && e.kind <= VMK_L_L_INDEX2_STORE) {
    *x = {e.a, c->ops[i + 2].a, c->ops[i + 4].a, e.b, e.target, e.target};
  } else if (e.kind >= VMK_L_K_INDEX2_LOAD && e.kind <= VMK_L_K_INDEX2_CMP_JUMP) {
    size_t second = i + size_t(e.b & 0xFFFF) / sizeof(VMInstr), join = i + size_t(e.b >> 16) / sizeof(VMInstr);
    *x = {e.a, c->ops[second - 2].a, c->ops[second].a, c->ops[join - 2].a, e.target, c->ops[join + 1].a};
  } else {
    return false;
  }
  return true;
}

// The element of entry i, an L_L_INDEX2 or L_K_INDEX2 entry of no folded jump (VMIndex2), and the
// entry after its sequence; 0 for an entry of another kind.
size_t Index2Of(const VMCode* c, size_t i, VMIndex2* x) {
  const VMInstr& e = c->ops[i];
  if (e.next >= 0 || i + e.count >= c->ops.size() || !Index2Element(c, i, x)) return 0;
  return i + e.count;
}

// The entry an L_L_INDEX2 or L_K_INDEX2 entry of kind `kind` or `other` at i goes on at (its folded
// jump's target, or the entry after its sequence), and its element; -1 for an entry of another kind.
int32_t Index2Next(const VMCode* c, size_t i, unsigned kind, unsigned other, VMIndex2* x) {
  const VMInstr& e = c->ops[i];
  if ((e.kind != kind && e.kind != other) || (e.next < 0 && i + e.count >= c->ops.size())) return -1;
  Index2Element(c, i, x);
  return e.next >= 0 ? e.next : int32_t(i + e.count);
}

// Conditional expressions picking one of two elements by a comparison of two, stored into an
// element (VMK_ELEMENT_PICK), from entry `first` on.
void FuseElementPicks(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) {
    VMElementPick q;
    const VMInstr& p = c->ops[i];
    if ((p.kind != VMK_L_L_INDEX2_LOAD && p.kind != VMK_L_K_INDEX2_LOAD) || p.next >= 0) continue;
    size_t test = Index2Of(c, i, &q.element[0]);
    if (!test || c->ops[test].kind != VMK_L_K_INDEX2_CMP_JUMP || !Index2Of(c, test, &q.element[1])) continue;
    const VMInstr& t = c->ops[test];
    const VMInstr* join = &t + (t.b >> 16) / int32_t(sizeof(VMInstr));
    if (join[5].target < 0) continue;
    q.cmp = uint32_t(join[4].plain - OP_LT + 6);
    q.jumpsOn = join[5].plain == OP_TJUMP;
    q.arm[0] = int32_t(test + t.count);
    q.arm[1] = join[5].target;
    int32_t to = Index2Next(c, size_t(q.arm[0]), VMK_L_L_INDEX2_LOAD, VMK_L_K_INDEX2_LOAD, &q.element[2]);
    if (to < 0 || Index2Next(c, size_t(q.arm[1]), VMK_L_L_INDEX2_LOAD, VMK_L_K_INDEX2_LOAD, &q.element[3]) != to)
      continue;
    q.armSteps[0] = c->ops[size_t(q.arm[0])].steps;
    q.armSteps[1] = c->ops[size_t(q.arm[1])].steps;
    q.after = Index2Next(c, size_t(to), VMK_L_L_INDEX2_STORE, VMK_L_K_INDEX2_STORE, &q.element[4]);
    if (q.after < 0) continue;
    q.storeSteps = c->ops[size_t(to)].steps;
    uint32_t steps = uint32_t(p.steps + t.steps);
    if (steps > 255) continue;
    q.lo = q.hi = q.element[0].c;
    const VMIndex2& x0 = q.element[0];
    uint32_t span = 0;  // how far the greatest k lies past x0's, and the least before it (wrapping)
    uint32_t before = 0;
    q.near = 1;
    for (const VMIndex2& x : q.element) {
      q.lo = std::min({q.lo, x.c, x.d});
      q.hi = std::max({q.hi, x.c, x.d});
      q.near &= x.c == x0.c && x.m == x0.m && x.d == x0.d && x.n == x0.n;
      int32_t d = int32_t(uint32_t(x.k) - uint32_t(x0.k));
      if (d >= 0) span = std::max(span, uint32_t(d));
      else before = std::max(before, 0u - uint32_t(d));
    }
    q.least = uint32_t(x0.k) - before;
    q.span = span + before;
    if (q.span >= 1u << 20) q.near = 0;
    VMInstr& e = c->ops[i];
    e.kind = VMK_ELEMENT_PICK;
    e.steps = uint8_t(steps);
    e.count = uint8_t(test - i + t.count);
    e.b = int32_t(c->elementPicks.size());
    c->elementPicks.push_back(q);
  }
}

// A sum of two elements kept in a local, compared with a third element and stored into a fourth
// where the branch falls through (VMK_INDEX2_SUM_KEEP), from entry `first` on: the entries of the
// sequence, falling one into the next, run from the first one's entry.
void FuseSumKeeps(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) {
    VMSumKeep q;
    unsigned kind = c->ops[i].kind;
    if (kind != VMK_L_L_INDEX2_LOAD && kind != VMK_L_K_INDEX2_LOAD) continue;
    size_t sum = Index2Of(c, i, &q.element[0]);
    if (!sum || c->ops[sum].kind != VMK_L_K_INDEX2_ADD_LSTORE) continue;
    size_t compare = Index2Of(c, sum, &q.element[1]);
    if (!compare || c->ops[compare].kind != VMK_K_LOADFP || c->ops[compare].next >= 0) continue;
    size_t test = compare + c->ops[compare].count;
    if (test >= c->ops.size() || c->ops[test].kind != VMK_L_K_INDEX2_CMP_JUMP) continue;
    size_t store = Index2Of(c, test, &q.element[2]);
    if (!store || c->ops[store].kind != VMK_K_LOADFP || c->ops[store].next >= 0) continue;
    size_t put = store + c->ops[store].count;
    if (put >= c->ops.size() || (c->ops[put].kind != VMK_L_L_INDEX2_STORE && c->ops[put].kind != VMK_L_K_INDEX2_STORE))
      continue;
    size_t after = Index2Of(c, put, &q.element[3]);
    if (!after) continue;
    const VMInstr& t = c->ops[test];
    const VMInstr* join = &t + (t.b >> 16) / int32_t(sizeof(VMInstr));
    if (join[5].target < 0) continue;
    const VMInstr& s = c->ops[sum];
    q.sum = (&s + (s.b >> 16) / int32_t(sizeof(VMInstr)))[5].a;
    q.compared = c->ops[compare].a;
    q.stored = c->ops[store].a;
    q.cmp = uint32_t(join[4].plain - OP_LT + 6);
    q.jumpsOn = join[5].plain == OP_TJUMP;
    q.lo = std::min({q.sum, q.compared, q.stored});
    q.hi = std::max({q.sum, q.compared, q.stored});
    for (const VMIndex2& x : q.element) {
      q.lo = std::min({q.lo, x.c, x.d});
      q.hi = std::max({q.hi, x.c, x.d});
    }
    q.compare = int32_t(compare);
    q.store = int32_t(store);
    q.skip = join[5].target;
    q.after = c->ops[put].next >= 0 ? c->ops[put].next : int32_t(after);
    q.compareSteps = uint32_t(c->ops[compare].steps + t.steps);
    q.storeSteps = uint32_t(c->ops[store].steps + c->ops[put].steps);
    uint32_t steps = uint32_t(c->ops[i].steps + s.steps) + q.compareSteps;
    if (steps > 255 || store - i > 255) continue;
    // A loop's step of a local by one and its condition on a local against a constant, where
    // the condition goes back to this entry one way and leaves the loop the other.
    size_t step = size_t(q.skip);
    if (q.after == q.skip && step + 5 < c->ops.size() && c->ops[step].kind >= VMK_L_STEP_CMP_JUMP &&
        c->ops[step].kind < VMK_L_STEP_CMP_JUMP + 6 && c->ops[step].next >= 0) {
      const VMInstr& l = c->ops[step];
      const VMInstr& cond = c->ops[size_t(l.next)];
      int32_t stay = l.next + 5;
      if (cond.kind >= VMK_L_K_CMP_JUMP && cond.kind < VMK_L_K_CMP_JUMP + 6 && cond.target >= 0 &&
          (cond.target == int32_t(i)) != (stay == int32_t(i))) {
        q.step = int32_t(step);
        q.counter = l.a;
        q.stepped = c->ops[step + 4].a;
        q.delta = l.b == OP_INC ? 1 : -1;
        q.tested = cond.a;
        q.bound = c->ops[size_t(l.next) + 2].a;
        q.loopCmp = l.kind - VMK_L_STEP_CMP_JUMP + 6;
        // The branch jumps where its value is not 0 for TJUMP, where it is 0 for FJUMP.
        bool jumpsBack = cond.target == int32_t(i);
        q.back = (cond.b == OP_TJUMP) == jumpsBack;
        q.exit = jumpsBack ? stay : cond.target;
        q.stepSteps = l.steps;
        q.lo = std::min({q.lo, q.counter, q.stepped, q.tested});
        q.hi = std::max({q.hi, q.counter, q.stepped, q.tested});
      }
    }
    VMInstr& e = c->ops[i];
    e.kind = VMK_INDEX2_SUM_KEEP;
    e.steps = uint8_t(steps);
    e.count = uint8_t(store - i);
    e.b = int32_t(c->sumKeeps.size());
    c->sumKeeps.push_back(q);
  }
}

// A term of a TERMS_JUMP condition of the shapes of locals, and of elements at a local's index,
// at entry i into t: the entries it spans, 0 where none starts there.
size_t PlainTermAt(const std::vector<VMInstr>& ops, size_t i, VMTerm* t) {
  size_t n = ops.size() - i;
  const VMInstr* x = &ops[i];
  if (n < 4 || !IsConst(x[0].plain) || x[1].plain != OP_LOAD_FP || !IsConst(x[2].plain)) return 0;
  *t = {};
  t->c = x[0].a;
  if (n >= 10 && x[3].plain == OP_MUL && IsConst(x[4].plain) && x[5].plain == OP_ADD && x[6].plain == OP_LOAD &&
      IsConst(x[7].plain) && x[8].plain == OP_LOAD_FP && IsCompare(x[9].plain)) {
    t->shape = VM_TERM_E_L;
    t->m = x[2].a;
    t->k = x[4].a;
    t->d = x[7].a;
    t->cmp = uint8_t(VMCode_binaryIndex(x[9].plain));
    return 10;
  }
  if (n >= 9 && x[3].plain == OP_MUL && IsConst(x[4].plain) && x[5].plain == OP_ADD && x[6].plain == OP_LOAD &&
      IsConst(x[7].plain) && IsCompare(x[8].plain)) {
    t->shape = VM_TERM_E_K;
    t->m = x[2].a;
    t->k = x[4].a;
    t->x = x[7].a;
    t->cmp = uint8_t(VMCode_binaryIndex(x[8].plain));
    return 9;
  }
  if (IsCompare(x[3].plain)) {
    t->shape = VM_TERM_L_K;
    t->k = x[2].a;
    t->cmp = uint8_t(VMCode_binaryIndex(x[3].plain));
    return 4;
  }
  if (n < 5 || x[3].plain != OP_LOAD_FP) return 0;
  t->d = x[2].a;
  if (IsCompare(x[4].plain)) {
    t->shape = VM_TERM_L_L;
    t->cmp = uint8_t(VMCode_binaryIndex(x[4].plain));
    return 5;
  }
  int op = VMCode_binaryIndex(x[4].plain);
  if (op < 0 || n < 7 || !IsConst(x[5].plain) || !IsCompare(x[6].plain)) return 0;
  t->shape = VM_TERM_LL_K;
  t->op = uint8_t(op);
  t->k = x[5].a;
  t->cmp = uint8_t(VMCode_binaryIndex(x[6].plain));
  return 7;
}

// An element read at an index worked out from a local, from entry i on (the index local's
// [const c][LOAD_FP], maybe [const e][LOAD_FP][ADD], maybe [const j][ADD|SUB], then [const m]
// [MUL], maybe [const f][ADD], then [const b][ADD][LOAD]) into t's c, e, eTimes, j, m and k: the
// entries it spans, 0 where none starts there.
size_t ComputedElementAt(const std::vector<VMInstr>& ops, size_t i, VMTerm* t) {
  size_t n = ops.size() - i;
  const VMInstr* x = &ops[i];
  if (n < 7 || !IsConst(x[0].plain) || x[1].plain != OP_LOAD_FP) return 0;
  size_t at = 2;
  t->c = t->e = x[0].a;
  t->eTimes = 0;
  t->j = 0;
  if (n >= at + 3 && IsConst(x[at].plain) && x[at + 1].plain == OP_LOAD_FP && x[at + 2].plain == OP_ADD) {
    t->e = x[at].a;
    t->eTimes = 1;
    at += 3;
  }
  if (n >= at + 2 && IsConst(x[at].plain) && (x[at + 1].plain == OP_ADD || x[at + 1].plain == OP_SUB)) {
    t->j = x[at + 1].plain == OP_ADD ? x[at].a : int32_t(0u - uint32_t(x[at].a));
    at += 2;
  }
  if (n < at + 5 || !IsConst(x[at].plain) || x[at + 1].plain != OP_MUL) return 0;
  t->m = x[at].a;
  at += 2;
  uint32_t k = 0;
  if (n >= at + 5 && IsConst(x[at].plain) && x[at + 1].plain == OP_ADD && IsConst(x[at + 2].plain) &&
      x[at + 3].plain == OP_ADD) {
    k = uint32_t(x[at].a);
    at += 2;
  }
  if (!IsConst(x[at].plain) || x[at + 1].plain != OP_ADD || x[at + 2].plain != OP_LOAD) return 0;
  t->k = int32_t(k + uint32_t(x[at].a));
  return at + 3;
}

// A term of a TERMS_JUMP condition at entry i (VMTermShape) into t: the entries it spans, 0
// where none starts there.
size_t TermAt(const std::vector<VMInstr>& ops, size_t i, VMTerm* t) {
  if (size_t n = PlainTermAt(ops, i, t)) return n;
  *t = {};
  size_t n = ComputedElementAt(ops, i, t);
  if (n) {
    const VMInstr* x = &ops[i + n];
    size_t left = ops.size() - i - n;
    if (left >= 3 && IsConst(x[0].plain) && x[1].plain == OP_LOAD_FP && IsCompare(x[2].plain)) {
      t->shape = VM_TERM_X_L;
      t->d = x[0].a;
      t->cmp = uint8_t(VMCode_binaryIndex(x[2].plain));
      return n + 3;
    }
    if (left >= 2 && IsConst(x[0].plain) && IsCompare(x[1].plain)) {
      t->shape = VM_TERM_X_K;
      t->d = t->c;
      t->x = x[0].a;
      t->cmp = uint8_t(VMCode_binaryIndex(x[1].plain));
      return n + 2;
    }
    return 0;
  }
  const VMInstr* x = &ops[i];
  if (ops.size() - i < 2 || !IsConst(x[0].plain) || x[1].plain != OP_LOAD_FP) return 0;
  n = ComputedElementAt(ops, i + 2, t);
  if (!n) return 0;
  x += 2 + n;
  if (ops.size() - i - 2 - n < 3 || !IsConst(x[0].plain) || (x[1].plain != OP_ADD && x[1].plain != OP_SUB) ||
      !IsCompare(x[2].plain))
    return 0;
  t->shape = VM_TERM_L_EK;
  t->d = t->c;
  t->c = ops[i].a;
  t->x = x[1].plain == OP_ADD ? x[0].a : int32_t(0u - uint32_t(x[0].a));
  t->cmp = uint8_t(VMCode_binaryIndex(x[2].plain));
  return 2 + n + 3;
}

// Comparisons of locals and elements joined by logical ands and branched on (VMK_TERMS_JUMP),
// from entry `first` on, with the loop of an L_STEP that the branch goes to and that comes back.
// Conditions of locals and globals against constants alone are COND_JUMP's.
void FuseTermConditions(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) {
    const std::vector<VMInstr>& ops = c->ops;
    unsigned kind = ops[i].kind;
    if (kind == VMK_COND_JUMP || (kind >= VMK_L_K_CMP2_LOGIC_JUMP && kind < VMK_L_K_CMP2_LOGIC_JUMP + 6)) continue;
    VMTermCond q;
    q.terms = 0;
    bool other = false;
    size_t end = i;
    while (q.terms < VM_TERMS_MAX) {
      VMTerm t;
      size_t n = TermAt(ops, end, &t);
      if (!n) break;
      size_t at = end + n;
      if (q.terms > 0) {
        if (t.shape == VM_TERM_L_EK || at >= ops.size() || ops[at].plain != OP_LAND) break;
        ++at;
      }
      q.term[q.terms++] = t;
      other = other || t.shape != VM_TERM_L_K;
      end = at;
    }
    if (q.terms < 2 || !other || end >= ops.size() || !IsBranch(ops[end].plain) || ops[end].target < 0 ||
        end - i + 1 > 255)
      continue;
    q.lo = INT32_MAX;
    q.hi = INT32_MIN;
    for (unsigned t = 0; t < q.terms; ++t) {
      const VMTerm& x = q.term[t];
      q.lo = std::min(q.lo, x.c);
      q.hi = std::max(q.hi, x.c);
      if (x.shape != VM_TERM_L_K && x.shape != VM_TERM_E_K) {
        q.lo = std::min(q.lo, x.d);
        q.hi = std::max(q.hi, x.d);
      }
      if (x.shape >= VM_TERM_X_L) {
        q.lo = std::min(q.lo, x.e);
        q.hi = std::max(q.hi, x.e);
      }
    }
    for (unsigned t = 0; t < q.terms; ++t) {
      static constexpr uint8_t kHolds[6] = {0b001, 0b011, 0b100, 0b110, 0b010, 0b101};  // LT LE GT GE EQ NE
      q.term[t].holds = kHolds[q.term[t].cmp - 6];
    }
    q.jumpsOn = ops[end].plain == OP_TJUMP;
    size_t step = size_t(ops[end].target);
    if (ops[step].kind == VMK_L_STEP && ops[step].next == int32_t(i) && step + 4 < ops.size()) {
      const VMInstr& l = ops[step];
      q.step = int32_t(step);
      q.counter = l.a;
      q.stepped = ops[step + 4].a;
      q.delta = l.b == OP_INC ? 1 : -1;
      q.stepSteps = l.steps;
      q.lo = std::min({q.lo, q.counter, q.stepped});
      q.hi = std::max({q.hi, q.counter, q.stepped});
    }
    // Terms of elements at worked-out indices pay for their generality only where a loop runs
    // on in the entry; a condition of them that is branched on once is left to the entries of
    // its parts, which read such elements faster.
    bool computed = false;
    for (unsigned t = 0; t < q.terms; ++t) computed = computed || q.term[t].shape >= VM_TERM_X_L;
    if (computed && q.step < 0) continue;
    VMInstr& e = c->ops[i];
    e.kind = computed ? VMK_COMPUTED_TERMS_JUMP : VMK_TERMS_JUMP;
    e.count = e.steps = uint8_t(end - i + 1);
    e.b = int32_t(c->termConds.size());
    e.target = ops[end].target;
    e.next = -1;
    c->termConds.push_back(q);
  }
}

// Comparisons of locals and elements joined in any grouping and branched on
// (VMK_TERMS_TREE_JUMP), from entry i: terms of PlainTermAt's shapes, and a join wherever two
// values are on the condition's stack, up to the branch with one value left; a logical or among
// the joins (chains of ands are TERMS_JUMP's and COND_JUMP's) and an element among the terms.
// Whether entry i was fused so.
bool FuseTermTree(VMCode* c, size_t i) {
  const std::vector<VMInstr>& ops = c->ops;
  unsigned kind = ops[i].kind;
  if (kind == VMK_COND_JUMP || kind == VMK_TERMS_JUMP || kind == VMK_COMPUTED_TERMS_JUMP || kind == VMK_CMP_CHAIN ||
      (kind >= VMK_L_K_CMP2_LOGIC_JUMP && kind < VMK_L_K_CMP2_LOGIC_JUMP + 6))
    return false;
  // The items as the code runs them, each with the values on the condition's stack before it.
  ConditionItem items[2 * VM_TERMS_TREE_TERMS];
  VMTermTree t{};
  unsigned n = 0, depth = 0;
  bool ors = false;
  size_t end = i;
  while (end < ops.size()) {
    uint8_t plain = ops[end].plain;
    if (plain == OP_LAND || plain == OP_LOR) {
      if (depth < 2) break;
      items[n++] = {-1, plain, depth};
      --depth;
      ors = ors || plain == OP_LOR;
      ++end;
      continue;
    }
    VMTerm x;
    size_t length = t.terms < VM_TERMS_TREE_TERMS ? PlainTermAt(ops, end, &x) : 0;
    if (!length) break;
    items[n++] = {int(t.terms), 0, depth};
    t.term[t.terms++] = x;
    ++depth;
    end += length;
  }
  // Conditions of locals alone run as fast through the entries of their parts.
  bool elements = false;
  for (unsigned j = 0; j < t.terms; ++j)
    elements = elements || t.term[j].shape == VM_TERM_E_L || t.term[j].shape == VM_TERM_E_K;
  if (!ors || !elements || depth != 1 || end >= ops.size() || !IsBranch(ops[end].plain) || ops[end].target < 0 ||
      end - i + 1 > 255)
    return false;
  static constexpr uint8_t kHolds[6] = {0b001, 0b011, 0b100, 0b110, 0b010, 0b101};  // LT LE GT GE EQ NE
  t.lo = INT32_MAX;
  t.hi = INT32_MIN;
  for (unsigned j = 0; j < t.terms; ++j) {
    VMTerm& x = t.term[j];
    x.holds = kHolds[x.cmp - 6];
    if (x.shape == VM_TERM_L_K || x.shape == VM_TERM_LL_K) x.x = x.k;
    t.lo = std::min(t.lo, x.c);
    t.hi = std::max(t.hi, x.c);
    if (x.shape == VM_TERM_L_L || x.shape == VM_TERM_E_L || x.shape == VM_TERM_LL_K) {
      t.lo = std::min(t.lo, x.d);
      t.hi = std::max(t.hi, x.d);
    }
  }
  // Each item's value by index, and the branch's.
  uint64_t table[2 * VM_TERMS_TREE_TERMS] = {};
  t.jumps = ConditionTables(items, n, t.terms, ops[end].plain == OP_TJUMP, table);
  // The item that writes each cell last (a term's cell under its value: n + the term's place).
  unsigned writer[VM_TERMS_TREE_TERMS + 1];
  bool under[VM_TERMS_TREE_TERMS];
  std::fill_n(under, VM_TERMS_TREE_TERMS, true);
  t.cells = ConditionWriters(items, n, under, writer);
  int32_t* image = NewConditionImage(c, t.terms, &t.image);
  for (unsigned p = 0; p < t.cells; ++p) {
    unsigned w = writer[p], at = t.cells - 1 - p;
    if (w >= n) {
      t.underCell[t.unders] = uint8_t(p);
      t.underTerm[t.unders++] = uint8_t(w - n);
      continue;
    }
    for (uint32_t index = 0; index < 1u << t.terms; ++index)
      image[index * VM_FLAG_TREE_ROW + at] = int32_t((table[w] >> index) & 1);
  }
  ConditionEntry(c, i, end, VMK_TERMS_TREE_JUMP, c->termTrees.size());
  c->termTrees.push_back(t);
  return true;
}

void FuseTermTrees(VMCode* c, size_t first) {
  for (size_t i = first; i < c->ops.size(); ++i) FuseTermTree(c, i);
}

// Whether entry i starts [const v][LOAD|LOAD_FP][const m][MUL][const b][ADD][LOAD]: an element at
// a global's or a local's index.
bool ElementAt(const std::vector<VMInstr>& ops, size_t i) {
  if (i + 7 > ops.size()) return false;
  const VMInstr* x = &ops[i];
  return IsConst(x[0].plain) && (x[1].plain == OP_LOAD || x[1].plain == OP_LOAD_FP) && IsConst(x[2].plain) &&
         x[3].plain == OP_MUL && IsConst(x[4].plain) && x[5].plain == OP_ADD && x[6].plain == OP_LOAD;
}

// Two elements compared and branched on (VMK_ELEMENTS_CMP_JUMP), from entry `first` on.
void FuseElementCompares(VMCode* c, size_t first) {
  for (size_t i = first; i + 16 <= c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    if (e.kind != VMK_G_INDEX_LOAD && e.kind != VMK_L_INDEX_LOAD) continue;
    const VMInstr* x = &e;
    if (!ElementAt(c->ops, i) || !ElementAt(c->ops, i + 7) || !IsCompare(x[14].plain) || !IsBranch(x[15].plain) ||
        x[15].target < 0)
      continue;
    e.kind = VMK_ELEMENTS_CMP_JUMP;
    e.count = e.steps = 16;
    e.b = x[15].plain == OP_TJUMP;
    e.target = x[15].target;
    e.next = -1;
  }
}

// An element read at an index read from another element and stored into a local
// (VMK_L_INDEX_INDEX_LSTORE), from entry `first` on.
void FuseElementsOfElements(VMCode* c, size_t first) {
  for (size_t i = first; i + 15 <= c->ops.size(); ++i) {
    const VMInstr* x = &c->ops[i];
    if (x[0].kind != VMK_L_INDEX_LOAD || x[0].count != 7 || x[0].next >= 0 || x[7].kind != VMK_K_INDEX_LOAD ||
        x[7].count != 5 || x[7].next >= 0 || x[12].kind != VMK_K_STOREFP_POP || x[12].count != 3 || x[12].next >= 0)
      continue;
    if (!IsConst(x[7].plain) || x[8].plain != OP_MUL || !IsConst(x[9].plain) || x[10].plain != OP_ADD ||
        x[11].plain != OP_LOAD || !IsConst(x[12].plain) || x[13].plain != OP_STORE_FP || x[14].plain != OP_POP)
      continue;
    VMInstr& e = c->ops[i];
    e.kind = VMK_L_INDEX_INDEX_LSTORE;
    e.count = e.steps = 15;
    e.next = -1;
  }
}

// Decodes everything reachable from the starts that is not decoded yet.
void Decode(VMCode* c, std::vector<uint32_t> work) {
  size_t first = c->ops.size();
  std::reverse(work.begin(), work.end());  // the starts in their order, so code falls through as written
  while (!work.empty()) {
    uint32_t p = work.back();
    work.pop_back();
    if (p >= c->codeSize) continue;
    bool first = true;
    while (true) {
      if (p >= c->codeSize || c->at[p] >= 0) {
        // The trace runs into code decoded before, or off the end (entry 0).
        if (!first) {
          VMInstr go;
          go.kind = go.plain = VMK_GOTO;
          go.steps = 0;
          go.ip = go.end = p;
          go.target = p >= c->codeSize ? 0 : c->at[p];
          c->ops.push_back(go);
        }
        break;
      }
      first = false;
      VMInstr e = DecodeAt(c->code, c->codeSize, p);
      c->at[p] = int32_t(c->ops.size());
      if (e.kind == OP_JUMP || e.kind == OP_TJUMP || e.kind == OP_FJUMP)
        if (uint32_t(e.a) < c->codeSize) work.push_back(uint32_t(e.a));
      bool ends = EndsTrace(e);
      p = e.end;
      c->ops.push_back(e);
      if (ends) break;
    }
  }
  for (size_t i = first; i < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    if (e.kind == OP_JUMP || e.kind == OP_TJUMP || e.kind == OP_FJUMP)
      e.target = uint32_t(e.a) < c->codeSize ? c->at[uint32_t(e.a)] : -1;
  }
  // Stack bytes in use along each new trace; 0 at its start and where a jump or the end of
  // another trace enters it.
  std::vector<bool> joins(c->ops.size() - first, false);
  for (size_t i = first; i < c->ops.size(); ++i) {
    const VMInstr& e = c->ops[i];
    if ((e.kind == OP_JUMP || e.kind == OP_TJUMP || e.kind == OP_FJUMP || e.kind == VMK_GOTO) &&
        e.target >= int32_t(first))
      joins[size_t(e.target) - first] = true;
  }
  for (size_t i = first; i < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    bool start = i == first || EndsTrace(c->ops[i - 1]) || joins[i - first];
    e.guard = start ? 0 : After(c->ops[i - 1], c->ops[i - 1].guard);
    SetKind(&e);
  }
  // Jumps and trace ends into entries decoded before bring what they bring.
  for (size_t i = first; i < c->ops.size(); ++i) {
    const VMInstr& e = c->ops[i];
    if (e.target < 0 || e.target >= int32_t(first)) continue;
    if (e.kind == VMK_GOTO) Lower(c, size_t(e.target), e.guard);
    else if (e.plain == OP_JUMP) Lower(c, size_t(e.target), e.guard);
    else if (e.plain == OP_TJUMP || e.plain == OP_FJUMP) Lower(c, size_t(e.target), After(e, e.guard));
  }
  for (size_t i = first; i < c->ops.size(); ++i) FuseAt(c, i);
  // A loop's step whose jump lands on its condition runs on into it (the condition's entry is
  // fused by now: it was decoded and fused before or in the pass above).
  // So does a global's step by another global (an addition or a subtraction) into a global's
  // condition.
  for (size_t i = first; i < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    bool byGlobal = e.kind == VMK_G_G_STORE + VMCode_binaryIndex(OP_ADD) ||
                    e.kind == VMK_G_G_STORE + VMCode_binaryIndex(OP_SUB);
    if ((e.kind != VMK_G_STEP && e.kind != VMK_L_STEP && !byGlobal) || e.next < 0) continue;
    VMInstr t = c->ops[size_t(e.next)];
    if (t.kind >= VMK_G_K_CMP_RUNGS && t.kind < VMK_L_K_CMP_RUNGS + 6)  // a rung of a condition decoded before
      t.kind = uint16_t(t.kind - (t.kind < VMK_L_K_CMP_RUNGS ? VMK_G_K_CMP_RUNGS - VMK_G_K_CMP_JUMP
                                                              : VMK_L_K_CMP_RUNGS - VMK_L_K_CMP_JUMP));
    unsigned first = e.kind == VMK_L_STEP ? VMK_L_K_CMP_JUMP : VMK_G_K_CMP_JUMP;
    // A bound in a variable: a local against a local, a global against a global.
    unsigned byVariable = e.kind == VMK_L_STEP ? VMK_L_L_CMP_JUMP : VMK_G_G_CMP_JUMP;
    if (!byGlobal && t.kind >= byVariable && t.kind < byVariable + 6) {
      e.kind = uint16_t((e.kind == VMK_L_STEP ? VMK_L_STEP_L_CMP_JUMP : VMK_G_STEP_G_CMP_JUMP) + (t.kind - byVariable));
      e.steps = uint8_t(e.steps + t.steps);
      continue;
    }
    // A local's bound in a global.
    if (e.kind == VMK_L_STEP && t.kind >= VMK_L_G_CMP_JUMP && t.kind < VMK_L_G_CMP_JUMP + 6) {
      e.kind = uint16_t(VMK_L_STEP_G_CMP_JUMP + (t.kind - VMK_L_G_CMP_JUMP));
      e.steps = uint8_t(e.steps + t.steps);
      continue;
    }
    bool cmp = t.kind >= first && t.kind < first + 6;
    if (!cmp) continue;
    unsigned run = byGlobal ? VMK_G_G_STEP_CMP_JUMP : e.kind == VMK_G_STEP ? VMK_G_STEP_CMP_JUMP : VMK_L_STEP_CMP_JUMP;
    e.kind = uint16_t(run + (t.kind - first));
    e.steps = uint8_t(e.steps + t.steps);
  }
  // An element changed by a constant (a[i] = a[i] + k): its load, the operation and the store
  // run as one entry. The operation and the store follow the load by falling through.
  for (size_t i = first; i + 9 < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    const VMInstr& op = c->ops[i + 7];
    const VMInstr& store = c->ops[i + 9];
    if (e.kind != VMK_G_INDEX_LOAD || e.next >= 0 || op.kind < VMK_K_BINARY || op.kind >= VMK_K_BINARY + 14 ||
        op.next >= 0 || store.kind != VMK_G_INDEX_STORE)
      continue;
    e.kind = VMK_G_INDEX_UPDATE;
    e.b = op.kind - VMK_K_BINARY;
    e.steps = uint8_t(e.steps + op.steps + store.steps);
    e.count = uint8_t(e.count + op.count + store.count);
    e.next = store.next;
  }
  // An element counted up or down (a[i]++ as a statement): its load, the copy and the step of
  // the copy, the store and the pop of the value left run as one entry. They follow the load by
  // falling through.
  for (size_t i = first; i + 17 < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    bool global = e.kind == VMK_G_INDEX_LOAD;
    if ((!global && e.kind != VMK_L_INDEX_LOAD) || e.next >= 0) continue;
    const VMInstr& step = c->ops[i + 8];
    const VMInstr& store = c->ops[i + 9];
    if (c->ops[i + 7].plain != OP_PUSHC || (step.plain != OP_INC && step.plain != OP_DEC) ||
        store.kind != (global ? VMK_G_INDEX_STORE : VMK_L_INDEX_STORE) || store.next >= 0 ||
        c->ops[i + 17].plain != OP_POP)
      continue;
    e.kind = VMK_INDEX_STEP;
    e.b = step.plain | (global ? 0x100 : 0);
    e.steps = 18;
    e.count = 18;
  }
  // An element compared with a constant or a variable, and the branch: the load and the
  // comparison run as one entry. The comparison follows the load by falling through.
  for (size_t i = first; i + 7 < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    bool global = e.kind == VMK_G_INDEX_LOAD;
    if ((!global && e.kind != VMK_L_INDEX_LOAD) || e.next >= 0) continue;
    const VMInstr& t = c->ops[i + 7];
    int32_t with = t.kind >= VMK_K_CMP_JUMP && t.kind < VMK_K_CMP_JUMP + 6   ? 0
                   : t.kind >= VMK_G_CMP_JUMP && t.kind < VMK_G_CMP_JUMP + 6 ? 0x200
                   : t.kind >= VMK_L_CMP_JUMP && t.kind < VMK_L_CMP_JUMP + 6 ? 0x400
                                                                             : -1;
    if (with < 0) continue;
    unsigned compare = t.kind - (with == 0 ? VMK_K_CMP_JUMP : with == 0x200 ? VMK_G_CMP_JUMP : VMK_L_CMP_JUMP);
    e.kind = uint16_t(VMK_INDEX_CMP_JUMP + compare);
    e.b = t.b | (global ? 0x100 : 0) | with;
    e.target = t.target;
    e.steps = uint8_t(e.steps + t.steps);
    e.count = uint8_t(e.count + t.count);
  }
  // Rungs: a variable's comparison with a constant whose branch or fall-through lands on
  // another comparison of the same variable with a constant.
  auto rung = [&](size_t i, unsigned* base) {
    unsigned kind = c->ops[i].kind;
    for (unsigned b : {unsigned(VMK_G_K_CMP_JUMP), unsigned(VMK_L_K_CMP_JUMP), unsigned(VMK_G_K_CMP_RUNGS),
                       unsigned(VMK_L_K_CMP_RUNGS)})
      if (kind >= b && kind < b + 6) {
        if (base) *base = b;
        return true;
      }
    return false;
  };
  for (size_t i = first; i < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    unsigned base = 0;
    if (!rung(i, &base) || base >= VMK_G_K_CMP_RUNGS) continue;
    bool global = base == VMK_G_K_CMP_JUMP;
    auto same = [&](size_t j) {
      unsigned b = 0;
      // Rungs decoded before (a jump's target is decoded with it or before) and made a ladder.
      if (j < c->ops.size() && c->ops[j].kind == VMK_EQ_LADDER)
        return c->ladders[size_t(c->ops[j].next)].global == global && c->ops[j].a == e.a;
      return j < c->ops.size() && rung(j, &b) && (b == VMK_G_K_CMP_JUMP || b == VMK_G_K_CMP_RUNGS) == global &&
             c->ops[j].a == e.a;
    };
    if (same(size_t(e.target)) || same(i + 5))
      e.kind = uint16_t(e.kind - base + (global ? VMK_G_K_CMP_RUNGS : VMK_L_K_CMP_RUNGS));
  }
  // Comparisons of loaded cells joined one to the next run as one chain from the first one's
  // entry; the entries of the others stay as they are for code that enters among them.
  auto loadedCompare = [](unsigned kind) -> unsigned {
    if (kind >= VMK_L_FIELD_K_CMP && kind < VMK_L_FIELD_K_CMP + 6) return 14;
    if (kind >= VMK_K_K_CMP && kind < VMK_K_K_CMP + 6) return 9;
    return 0;
  };
  for (size_t i = first; i < c->ops.size(); ++i) {
    VMInstr& e = c->ops[i];
    unsigned span = loadedCompare(e.kind);
    if (!span || e.count != span || e.next >= 0) continue;  // a comparison alone, falling through
    size_t at = i + span;
    unsigned links = 1, steps = e.steps;
    while (at < c->ops.size()) {
      const VMInstr& l = c->ops[at];
      unsigned n = loadedCompare(l.kind);
      if (!n || l.count == n || steps + l.steps > 255) break;
      ++links;
      steps += l.steps;
      if (l.count == n + 2 || l.next >= 0) break;  // branched on, or going on elsewhere
      at += l.count;
    }
    if (links < 2) continue;
    // The constants of each comparison, the sums the instructions make folded (the additions
    // wrap, so a sum of constants is the same whatever order the additions run in).
    auto sum = [](int32_t x, int32_t y) { return int32_t(uint32_t(x) + uint32_t(y)); };
    e.b = int32_t(c->chains.size());
    for (size_t l = i, n = 0; n < links; ++n) {
      const VMInstr* x = &c->ops[l];
      unsigned kind = n ? x->kind : e.kind;
      bool field = kind < VMK_K_K_CMP;
      unsigned span = field ? 14 : 9;
      VMChainLink link;
      link.how = int32_t(kind - (field ? VMK_L_FIELD_K_CMP : VMK_K_K_CMP) + 6) | (n ? x[span].plain << 8 : 0) |
                 (field ? 1 << 16 : 0) | (n ? 0 : int32_t(links) << 24);
      link.c = field ? x[0].a : 0;
      link.m = field ? x[2].a : 0;
      link.at = field ? sum(x[4].a, x[6].a) : sum(x[0].a, x[1].a);
      link.k = x[span - 4].a;
      link.at2 = sum(x[span - 5].a, link.k);
      link.last = 0;
      link.lo = link.span = link.lo2 = link.span2 = 0;
      link.kLast = 0;
      c->chains.push_back(link);
      if (n + 1 == links) c->chains[size_t(e.b)].last = int32_t(l - i);
      l += n ? x->count : span;
    }
    // What the loop may check once for the whole chain (VM_CHAIN_SAME_CELLS and the joins).
    VMChainLink* head = &c->chains[size_t(e.b)];
    bool same = true, allAnd = true, allOr = true;
    int64_t lo = head->at, hi = head->at, lo2 = head->at2, hi2 = head->at2;
    for (unsigned n = 1; n < links; ++n) {
      const VMChainLink& link = head[n];
      same = same && (link.how & 1 << 16) == (head->how & 1 << 16) && link.c == head->c && link.m == head->m;
      allAnd = allAnd && ((link.how >> 8) & 0xFF) == OP_LAND;
      allOr = allOr && ((link.how >> 8) & 0xFF) == OP_LOR;
      lo = std::min<int64_t>(lo, link.at);
      hi = std::max<int64_t>(hi, link.at);
      lo2 = std::min<int64_t>(lo2, link.at2);
      hi2 = std::max<int64_t>(hi2, link.at2);
    }
    // Spans kept small, so that adding one to an address inside the data area cannot wrap.
    if (same && hi - lo < (1 << 20) && hi2 - lo2 < (1 << 20)) {
      head->how |= VM_CHAIN_SAME_CELLS;
      head->lo = int32_t(lo);
      head->span = int32_t(hi - lo);
      head->lo2 = int32_t(lo2);
      head->span2 = int32_t(hi2 - lo2);
    }
    if (allAnd) head->how |= VM_CHAIN_ALL_AND;
    if (allOr) head->how |= VM_CHAIN_ALL_OR;
    // Words compared in order, all equal or any different.
    bool words = (head->how & VM_CHAIN_SAME_CELLS) && (allAnd || allOr);
    for (unsigned n = 0; words && n < links; ++n) {
      const VMChainLink& link = head[n];
      words = (link.how & 0xFF) == (allAnd ? 10 : 11) && int64_t(link.at) == int64_t(head->at) + 4 * int64_t(n) &&
              int64_t(link.at2) == int64_t(head->at2) + 4 * int64_t(n);
    }
    if (words) head->how |= VM_CHAIN_WORDS;
    head->kLast = head[links - 1].k;
    e.kind = VMK_CMP_CHAIN;
    e.steps = uint8_t(steps);
  }
  FuseTextUnits(c, first);
  FuseComputedIndices(c, first);
  FuseFieldCopies(c, first);
  FuseFieldTerms(c, first);
  FuseConditions(c, first);
  FuseValueConditions(c, first);
  FuseStepConditions(c, first);
  FuseStoreRuns(c, first);
  FuseWordJumps(c, first);
  FuseWordScans(c, first);
  FuseLadders(c, first);
  FuseNativeCalls(c, first);
  FollowNativeJumps(c, first);
  FuseNotLogicJumps(c, first);
  FuseBitElements(c, first);
  FuseFallingSteps(c, first);
  FuseFlagConditions(c, first);
  FuseFlagTrees(c, first);
  FuseScaledIndices(c, first);
  FuseDroppedCalls(c, first);
  FuseValueCalls(c, first);
  FuseSumKeeps(c, first);
  FuseTermConditions(c, first);
  FuseTermTrees(c, first);
  FuseElementCompares(c, first);
  FuseElementsOfElements(c, first);
  FuseArithRuns(c, first);
  FuseIndexScans(c, first);
  FuseGlobalLoops(c, first);
  FuseProbeLoops(c, first);
  FuseElementPicks(c, first);
}
}  // namespace

namespace {
// How a script function returns: bit 1 through LEAVE_FUNC (its callers' code has the count
// byte after the call), bit 2 through LEAVE_FUNC_STD; found by following its decoded entries,
// through the return points of its own calls decoded so far. `seen` marks the entries visited
// with `stamp`.
int ReturnStyle(const VMCode* c, uint32_t address, std::vector<uint32_t>* seen, uint32_t stamp) {
  if (address >= c->codeSize || c->at[address] < 0) return 0;
  seen->resize(c->ops.size(), 0);
  int style = 0;
  std::vector<int32_t> work{c->at[address]};
  while (!work.empty()) {
    int32_t i = work.back();
    work.pop_back();
    if (i < 0 || (*seen)[size_t(i)] == stamp) continue;
    (*seen)[size_t(i)] = stamp;
    const VMInstr& e = c->ops[size_t(i)];
    if (e.plain == OP_LEAVE_FUNC) style |= 1;
    if (e.plain == OP_LEAVE_FUNC_STD) style |= 2;
    if (e.kind == VMK_GOTO || e.plain == OP_JUMP || e.plain == OP_TJUMP || e.plain == OP_FJUMP) work.push_back(e.target);
    if (e.plain == OP_CALL) {
      work.push_back(c->at[e.end]);
      if (e.end < c->codeSize) work.push_back(c->at[e.end + 1]);
    }
    if (!EndsTrace(e)) work.push_back(i + 1);
  }
  return style;
}

// Decodes the return points of the calls decoded so far (and of the calls that brings) where
// the callee shows which return point its returns use. A function whose returns lie only past
// a call of its own whose return point is not decoded yet shows nothing: the return points of
// its callers are decoded when first entered.
void DecodeReturns(VMCode* c, const std::vector<int64_t>& functions) {
  std::vector<int> styles(functions.size(), -1);
  std::vector<uint32_t> seen;
  uint32_t stamp = 0;
  for (size_t scanned = 1; scanned < c->ops.size();) {
    std::vector<uint32_t> returns;
    for (size_t end = c->ops.size(); scanned < end; ++scanned) {
      const VMInstr& e = c->ops[scanned];
      if (e.plain != OP_CALL || e.kind == VMK_TRUNCATED || uint32_t(e.a) >= functions.size()) continue;
      int& style = styles[uint32_t(e.a)];
      int64_t address = functions[uint32_t(e.a)];
      if (style < 0) style = address < 0 ? 0 : ReturnStyle(c, uint32_t(address), &seen, ++stamp);
      if ((style & 1) && e.end < c->codeSize) returns.push_back(e.end + 1);
      if (style & 2) returns.push_back(e.end);
    }
    if (!returns.empty()) Decode(c, returns);
  }
}
}  // namespace

VMCode* VMCode_Build(const uint8_t* code, uint32_t codeSize, const std::vector<uint32_t>& starts,
                     const std::vector<int64_t>& functions) {
  if (codeSize > VM_DECODE_MAX_CODE || (!code && codeSize)) return nullptr;
  VMCode* c = new VMCode;
  c->code = code;
  c->codeSize = codeSize;
  c->at.assign(size_t(codeSize) + 1, -1);
  VMInstr end;
  end.kind = end.plain = VMK_FALL_OFF;
  end.ip = end.end = codeSize;
  c->ops.reserve(size_t(codeSize) / 8 + 16);
  c->ops.push_back(end);
  c->at[codeSize] = 0;
  std::vector<uint32_t> all = starts;
  for (int64_t address : functions)
    if (address >= 0) all.push_back(uint32_t(address));
  Decode(c, all);
  DecodeReturns(c, functions);
  return c;
}

void VMCode_Free(VMCode* code) { delete code; }

int32_t VMCode_Enter(VMCode* code, uint32_t ip) {
  if (!code || ip > code->codeSize) return -1;
  if (code->at[ip] < 0) Decode(code, {ip});
  return code->at[ip];
}

void VMCode_FuseUnitLoop(VMCode* code, size_t site) {
  std::vector<VMInstr>& ops = code->ops;
  const VMInstr& call = ops[site];
  if (call.kind != VMK_VALUE_CALL || call.count < 2 || site < 10) return;
  const VMValueCall& v = code->valueCalls[call.count - 2u];
  // One argument, the value stored into a local, the store going on at the condition.
  if (!v.stores || v.shape != VMK_TEXT_UNIT || v.count != 4 || v.after < 0) return;
  size_t step = site - 10;
  if (ops[step].kind != VMK_G_STEP_PUSH || ops[step].count != 10 || ops[step].next >= 0 || ops[step + 4].a != ops[step].a)
    return;
  VMInstr& cond = ops[size_t(v.after)];
  unsigned kind = cond.kind;
  bool two = kind >= VMK_L_K_CMP2_LOGIC_JUMP && kind < VMK_L_K_CMP2_LOGIC_JUMP + 6;
  if ((kind != VMK_COND_JUMP && !two) || (two && cond.count != 10) || cond.next >= 0 || cond.target < 0 ||
      size_t(cond.target) > step)
    return;
  size_t body = size_t(cond.target);
  // The body before the step: each instruction's pops covered by the pushes before it from the
  // body's start, and the stack as it was after them.
  int32_t depth = 0, most = 0;
  for (size_t t = body; t < step; ++t) {
    uint8_t p = ops[t].plain;
    if (IsConst(p)) {
      most = std::max(most, ++depth);
    } else if (p == OP_LOAD_FP || p == OP_LOAD) {
      if (depth < 1) return;
    } else if (p == OP_STORE_FP || p == OP_DIV || p == OP_MOD || VMCode_binaryIndex(p) >= 0) {
      if (depth < 2) return;
      --depth;
    } else if (p == OP_POP) {
      if (depth < 1) return;
      --depth;
    } else {
      return;
    }
  }
  if (depth != 0) return;
  VMUnitLoop u;
  u.cond = kind;
  u.body = int32_t(body);
  u.step = int32_t(step);
  u.call = int32_t(site);
  u.fall = int32_t(v.after) + (two ? 10 : cond.count);
  u.arith = -1;
  u.arithSteps = 0;
  if (body < step && ops[body].kind == VMK_ARITH_RUN) {
    // A run made already: it goes on at the step, without a branch.
    size_t at = size_t(ops[body].b) + 1;
    while (code->arithOps[at].code != VM_ARITH_END) {
      if (code->arithOps[at].code >= VM_ARITH_K_CMP_JUMP) return;
      ++at;
    }
    if (code->arithOps[at].c != int32_t(step)) return;
    u.arith = ops[body].b;
    u.arithSteps = ops[body].steps;
  } else if (body < step) {
    std::vector<VMArithOp> run;
    int32_t lmin = INT32_MAX, lmax = INT32_MIN;
    for (size_t j = body; j < step;) {
      const VMInstr& x = ops[j];
      VMArithOp op;
      bool stores = false;
      if (!ArithStep(code, j, &op, &stores) || x.next >= 0 || j + x.count > step ||
          (op.code >= VM_ARITH_STEP_CMP && op.code < VM_ARITH_END) || (op.code == VM_ARITH_INDEX_LSTORE && j != body))
        return;
      TakeLocals(op, stores, &lmin, &lmax);
      run.push_back(op);
      u.arithSteps += x.steps;
      j += x.count;
    }
    if (lmin > lmax || int64_t(lmax) - lmin >= (1 << 20)) return;
    VMArithOp head, end;
    head.op1 = uint16_t(4 * most);
    head.c = lmin;
    head.k = lmax;
    end.c = int32_t(step);
    u.arith = int32_t(code->arithOps.size());
    code->arithOps.push_back(head);
    code->arithOps.insert(code->arithOps.end(), run.begin(), run.end());
    code->arithOps.push_back(end);
  }
  u.threeOps = 0;
  if (u.arith >= 0) {
    const VMArithOp* o = code->arithOps.data() + u.arith + 1;
    auto in = [](unsigned c, unsigned b) { return c >= b && c < b + 14; };
    u.threeOps = in(o[0].code, VM_ARITH_PUSH_LK) && in(o[1].code, VM_ARITH_TOP_L) && in(o[2].code, VM_ARITH_K_STORE) &&
                 o[3].code == VM_ARITH_END;
  }
  cond.next = int32_t(code->unitLoops.size());
  cond.kind = VMK_UNIT_LOOP;
  code->unitLoops.push_back(u);
}
