// The evaluator's loops (sq_vm.cpp): what a loop's condition and step are, worked out once.
#pragma once
#include "squirrel/sq_vm.h"

namespace sqi {

// Whether a loop's condition x compares a local or a literal with a local plus or minus an integer
// literal (i <= n - 1): LoopParts answers it as a bound (BOUND).
inline bool LoopBoundShape(const Node* x) {
  return x && x->k == N_BIN && x->op >= OP_EQ && x->op <= OP_GE && (x->x->k == N_LOCAL || x->x->k == N_LIT) &&
         x->y->k == N_BIN && (x->y->op == OP_ADD || x->y->op == OP_SUB) && x->y->x->k == N_LOCAL &&
         x->y->y->k == N_LIT && x->y->y->lit._type == OT_INTEGER;
}

// A loop's condition and step worked out once, for the loop's frame (its locals stay put): a
// comparison of two locals or literals, or with BOUND a LoopBoundShape comparison, and an integer
// local stepped by ++/-- or by += or -= of a local or a literal. Each iteration then only checks
// that the operands are integers.
template <bool BOUND = false>
struct LoopParts {
  const Value* ca = nullptr;  // the comparison's operands (null: none)
  const Value* cb = nullptr;
  uint32_t addb = 0;          // BOUND: added to cb's integer (wrapping, as + and - of integers do)
  int op = 0;
  Value* step = nullptr;      // the stepped local (null: none)
  const Value* by = nullptr;  // what it is stepped by (null: inc)
  int32_t inc = 0;
  bool sub = false;
  LoopParts(Frame& f, const Node* x, const Node* z) {
    if constexpr (!BOUND) {
      if (x && x->shape == SHAPE_CMP) {
        ca = x->x->k == N_LOCAL ? &f.L[x->x->a] : &x->x->lit;
        cb = x->y->k == N_LOCAL ? &f.L[x->y->a] : &x->y->lit;
        op = x->op;
      }
    } else {
      ca = x->x->k == N_LOCAL ? &f.L[x->x->a] : &x->x->lit;
      cb = &f.L[x->y->x->a];
      addb = static_cast<uint32_t>(x->y->y->lit.i());
      if (x->y->op == OP_SUB) addb = 0u - addb;
      op = x->op;
    }
    if (!z || z->x == nullptr || z->x->k != N_LOCAL) return;
    if (z->k == N_INCDEC) {
      step = &f.L[z->x->a];
      inc = z->a;
    } else if (z->k == N_COMPOUND && (z->op == OP_ADD || z->op == OP_SUB) && (z->y->k == N_LOCAL || z->y->k == N_LIT)) {
      step = &f.L[z->x->a];
      by = z->y->k == N_LOCAL ? &f.L[z->y->a] : &z->y->lit;
      sub = z->op == OP_SUB;
    }
  }
  // The condition's answer in r, when both operands are integers.
  bool cond(bool& r) const {
    if (!ca || ca->_type != OT_INTEGER || cb->_type != OT_INTEGER) return false;
    SQInteger x = ca->i(), y = cb->i();
    if constexpr (BOUND) y = static_cast<SQInteger>(static_cast<uint32_t>(y) + addb);
    switch (op) {
      case OP_LT: r = x < y; break;
      case OP_LE: r = x <= y; break;
      case OP_GT: r = x > y; break;
      case OP_GE: r = x >= y; break;
      case OP_EQ: r = x == y; break;
      default: r = x != y; break;
    }
    return true;
  }
  // The step, when the local and what it is stepped by are integers.
  bool stepped() const {
    if (!step || step->_type != OT_INTEGER) return false;
    uint32_t y = static_cast<uint32_t>(inc);
    if (by) {
      if (by->_type != OT_INTEGER) return false;
      y = static_cast<uint32_t>(by->i());
    }
    uint32_t x = static_cast<uint32_t>(step->i());
    step->_unVal.nInteger = static_cast<SQInteger>(sub ? x - y : x + y);
    return true;
  }
};

}  // namespace sqi
