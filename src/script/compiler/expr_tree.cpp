/*
 * Builds and folds expression trees, computes their values, and turns them into code for a stack
 * machine. CodeGen_ExpressionKeep folds a tree in place and then walks it, emitting operands
 * before their operator through the shared VMEmitter, while CodeGen_LvalueAddress supplies
 * addresses for loads and stores. Folding and evaluation share ApplyUnary and ExprTree_Apply, so a
 * constant comes out the same either way. String constants go into a pool that must be set up with
 * CodeString_Begin first; the code refers to them by byte offset.
 */
#include "script/compiler/expr_tree.h"

#include <climits>
#include <cstring>

#include "platform/debug_log.h"
#include "platform/format.h"
#include "script/natives.h"
#include "script/scope.h"
#include "script/script_memory.h"
#include "script/type_chain.h"
#include "script/vm.h"

namespace {
// 63 arguments take 252 bytes, which a byte can hold; 64 would need 256.
constexpr int kMaxArguments = 63;  // the caller's clean-up byte holds 4 bytes per argument

bool IsUnaryFoldable(uint8_t tag) { return tag == EX_LNOT || tag == EX_PLUS || tag == EX_NEG || tag == EX_NOT; }

int32_t ApplyUnary(uint8_t tag, int32_t v) {
  switch (tag) {
    case EX_LNOT: return v == 0;
    // Negating as unsigned makes INT32_MIN wrap to itself, where a signed negation would overflow.
    case EX_NEG: return int32_t(0u - uint32_t(v));
    case EX_NOT: return ~v;
    default: return v;
  }
}

// Turns the node into a constant in place, so pointers to it stay valid. Its children are freed,
// so a value taken from them must be read before the call, as passing it by value does.
void MakeConst(ExprTree* tree, int32_t value) {
  ExprTree_Free(tree->left);
  ExprTree_Free(tree->right);
  tree->left = tree->right = nullptr;
  tree->text.clear();
  tree->tag = EX_CONST;
  tree->value = value;
  tree->depth = 1;
}

void Report(CodeGen* gen, const std::u16string& message) {
  if (gen->error) gen->error(gen->user, message);
}

uint8_t OpFor(uint8_t tag) {
  // The order must follow the tags from EX_MUL to EX_LOR, because the tag's distance from EX_MUL
  // is the index: EX_SHR is 'm', five past 'h', and so picks OP_RSHIFT.
  static const uint8_t ops[] = {OP_MUL, OP_DIV, OP_MOD, OP_ADD, OP_SUB, OP_RSHIFT, OP_LSHIFT,
                                OP_LT,  OP_GT,  OP_LE,  OP_GE,  OP_EQ,  OP_NE,     OP_AND,
                                OP_XOR, OP_OR,  OP_LAND, OP_LOR};
  return ops[tag - EX_MUL];
}
}  // namespace

// Takes over both children. The depth is worked out once from them, so a child attached later does
// not count: children of depth 2 and 4 give 5.
ExprTree* ExprTree_NewNode(uint8_t tag, ExprTree* left, ExprTree* right) {
  ExprTree* t = new ExprTree;
  t->tag = tag;
  t->left = left;
  t->right = right;
  int32_t l = left ? left->depth : 0, r = right ? right->depth : 0;
  t->depth = 1 + (l > r ? l : r);
  return t;
}

ExprTree* ExprTree_NewConst(int32_t value) {
  ExprTree* t = ExprTree_NewNode(EX_CONST, nullptr, nullptr);
  t->value = value;
  return t;
}

ExprTree* ExprTree_NewText(uint8_t tag, const std::u16string& text) {
  ExprTree* t = ExprTree_NewNode(tag, nullptr, nullptr);
  t->text = text;
  return t;
}

ExprTree* ExprTree_Copy(const ExprTree* tree) {
  if (!tree) return nullptr;
  ExprTree* t = new ExprTree;
  t->tag = tree->tag;
  t->value = tree->value;
  t->text = tree->text;
  t->depth = tree->depth;
  t->left = ExprTree_Copy(tree->left);
  t->right = ExprTree_Copy(tree->right);
  return t;
}

void ExprTree_Free(ExprTree* tree) {
  // Argument lists and long left-leaning chains are walked without deep recursion on the right.
  while (tree) {
    ExprTree_Free(tree->left);
    ExprTree* next = tree->right;
    delete tree;
    tree = next;
  }
}

bool ExprTree_IsBinary(uint8_t tag) { return tag >= EX_MUL && tag <= EX_LOR; }

int32_t ExprTree_Apply(uint8_t tag, int32_t a, int32_t b) {
  uint32_t ua = uint32_t(a), ub = uint32_t(b);
  switch (tag) {
    case EX_MUL: return int32_t(ua * ub);
    case EX_DIV:
    case EX_MOD:
      if (b == 0) return 0;
      // This quotient does not fit in 32 bits and the division would be undefined in C++, so the
      // wrapped result is given directly, with remainder 0.
      if (a == INT32_MIN && b == -1) return tag == EX_DIV ? INT32_MIN : 0;
      return tag == EX_DIV ? a / b : a % b;
    case EX_ADD: return int32_t(ua + ub);
    case EX_SUB: return int32_t(ua - ub);
    case EX_SHR: return a >> (b & 31);
    case EX_SHL: return int32_t(ua << (b & 31));
    case EX_LT: return a < b;
    case EX_GT: return a > b;
    case EX_LE: return a <= b;
    case EX_GE: return a >= b;
    case EX_EQ: return a == b;
    case EX_NE: return a != b;
    case EX_AND: return a & b;
    case EX_XOR: return a ^ b;
    case EX_OR: return a | b;
    case EX_LAND: return a != 0 && b != 0;
    case EX_LOR: return a != 0 || b != 0;
    default: return 0;
  }
}

// Works bottom-up: 2 + 3 * 4 first becomes 2 + 12, then 14. A node that was a constant already
// returns 0, so callers test the child's tag, not this result. Terms are not regrouped: (x + 1) +
// 2 keeps both additions.
int ExprTree_Fold(ExprTree* tree) {
  if (!tree) return 0;
  uint8_t tag = tree->tag;
  if (IsUnaryFoldable(tag)) {
    if (!tree->left) return 0;
    if (tree->left->tag != EX_CONST) ExprTree_Fold(tree->left);
    if (tree->left->tag != EX_CONST) return 0;
    MakeConst(tree, ApplyUnary(tag, tree->left->value));
    return 1;
  }
  if (ExprTree_IsBinary(tag)) {
    if (!tree->left || !tree->right) return 0;
    if (tree->left->tag != EX_CONST) ExprTree_Fold(tree->left);
    if (tree->right->tag != EX_CONST) ExprTree_Fold(tree->right);
    if (tree->left->tag != EX_CONST || tree->right->tag != EX_CONST) return 0;
    MakeConst(tree, ExprTree_Apply(tag, tree->left->value, tree->right->value));
    return 1;
  }
  switch (tag) {
    case EX_ELEMENT: ExprTree_Fold(tree->right); break;
    case EX_ASSIGN:
      // The target must remain something with an address, so only the offsets along its element
      // chain are folded.
      ExprTree_FoldIndexChain(tree->left);
      ExprTree_Fold(tree->right);
      break;
    case EX_DEREF: ExprTree_Fold(tree->left); break;
    // Calls, argument lists, conditionals and increments are left as they are, including constants
    // inside them.
    default: break;
  }
  return 0;
}

void ExprTree_FoldIndexChain(ExprTree* tree) {
  for (; tree && tree->tag == EX_ELEMENT; tree = tree->left) ExprTree_Fold(tree->right);
}

int32_t ExprTree_Address(const ExprTree* tree, ProcessorMemory* memory) {
  if (!tree || !memory) return -1;
  if (tree->tag == EX_NAME) {
    Symbol* symbol = nullptr;
    uint8_t* bytes = ProcessorMemory_Find(memory, tree->text, &symbol);
    return bytes ? int32_t(bytes - memory->area.get()) : -1;
  }
  if (tree->tag == EX_ELEMENT) {
    int32_t base = ExprTree_Address(tree->left, memory);
    if (base < 0) return -1;
    // The right side is added as a byte offset without scaling: base 4096 and offset 8 give 4104.
    // The sum is 64 bits wide so it cannot wrap back into range, and the last address allowed
    // still leaves room for 4 bytes.
    int64_t at = int64_t(base) + ExprTree_Evaluate(tree->right, memory);
    return at < 0 || at > int64_t(PROCESSOR_MEMORY_SIZE) - 4 ? -1 : int32_t(at);
  }
  if (tree->tag == EX_DEREF) return ExprTree_Evaluate(tree->left, memory);
  return -1;
}

int32_t ExprTree_Evaluate(const ExprTree* tree, ProcessorMemory* memory) {
  if (!tree) return 0;
  uint8_t tag = tree->tag;
  if (tag == EX_CONST) return tree->value;
  if (IsUnaryFoldable(tag)) return ApplyUnary(tag, ExprTree_Evaluate(tree->left, memory));
  if (tag == EX_LAND || tag == EX_LOR) {
    int32_t a = ExprTree_Evaluate(tree->left, memory);
    // The left side has decided: the result is 0 for && and 1 for ||, which is just whether the
    // tag is EX_LOR.
    if (tag == EX_LAND ? a == 0 : a != 0) return tag == EX_LOR;
    return ExprTree_Evaluate(tree->right, memory) != 0;
  }
  if (ExprTree_IsBinary(tag))
    return ExprTree_Apply(tag, ExprTree_Evaluate(tree->left, memory), ExprTree_Evaluate(tree->right, memory));
  if (tag == EX_NAME || tag == EX_ELEMENT || tag == EX_DEREF) {
    int32_t at = ExprTree_Address(tree, memory);
    // Needed even after ExprTree_Address, which returns the value of a dereferenced expression
    // without a range check.
    if (at < 0 || at > int32_t(PROCESSOR_MEMORY_SIZE) - 4) return 0;
    int32_t v;
    // Copied bytewise because the offset need not be a multiple of 4.
    memcpy(&v, memory->area.get() + at, 4);
    return v;
  }
  return 0;
}

// ---- String pool ------------------------------------------------------------------------------

void CodeString_Begin(CodeStringBuf* pool, uint8_t* buffer, int32_t capacity) {
  if (buffer && capacity > 0) memset(buffer, 0, size_t(capacity));
  pool->buffer = buffer;
  pool->capacity = capacity;
  pool->used = 0;
  pool->requested = 0;
  pool->intern.clear();
}

int32_t CodeString_Intern(CodeStringBuf* pool, const std::u16string& text) {
  auto it = pool->intern.find(text);
  if (it != pool->intern.end()) return it->second;
  // Two bytes per UTF-16 unit plus a two-byte terminator, so "ab" takes 6.
  int64_t size = int64_t(text.size()) * 2 + 2;
  // The comparison also refuses a string that would fill the buffer to its last byte. A refused
  // text is not entered in the table, so the next request for it is tried anew.
  if (pool->used + size >= pool->capacity) {
    pool->requested += size;
    return -1;
  }
  int32_t at = pool->used;
  memcpy(pool->buffer + at, text.data(), text.size() * 2);
  pool->buffer[at + text.size() * 2] = 0;
  pool->buffer[at + text.size() * 2 + 1] = 0;
  pool->intern.emplace(text, at);
  pool->used += int32_t(size);
  pool->requested += size;
  return at;
}

int32_t CodeString_End(CodeStringBuf* pool) {
  pool->intern.clear();
  return pool->used;
}

void CodeString_Report(const CodeStringBuf* pool, int32_t callCount) {
  DebugLog(u"_call_count = %d\n", callCount);
  DebugLog(u"CodeStringBuf : %d / %lld bytes\n", pool->used, (long long)pool->requested);
}

// ---- Code generation --------------------------------------------------------------------------

uint32_t CodeGen_ExpressionKeep(CodeGen* gen, ExprTree* tree) {
  ExprTree_Fold(tree);
  uint32_t start = gen->emit->position;
  // Clears the remembered op, as is also done after calls and at jump targets, so that the
  // expression starts with no tie to the code before it.
  gen->emit->previousOp = -1;
  CodeGen_Expression(gen, tree);
  return gen->emit->position - start;
}

uint32_t CodeGen_ExpressionDrop(CodeGen* gen, ExprTree* tree) {
  uint32_t start = gen->emit->position;
  CodeGen_ExpressionKeep(gen, tree);
  // Relies on the expression leaving exactly one value on the stack.
  VM_EmitOp(gen->emit, OP_POP);
  return gen->emit->position - start;
}

uint8_t CodeGen_LvalueAddress(CodeGen* gen, const ExprTree* tree) {
  VMEmitter* e = gen->emit;
  if (tree->tag == EX_NAME) {
    const Symbol* s = Scope_Find(gen->scope, tree->text);
    if (!s) {
      // An unknown name still pushes an address, so the store or load that follows finds the
      // operand it expects.
      VM_EmitPushConst(e, 0);
      return OP_STORE;
    }
    if (s->storageClass == STORAGE_AUTO) {
      VM_EmitPushConst(e, s->offset);
      return OP_STORE_FP;
    }
    if (s->storageClass == STORAGE_PARAMETER) {
      // Parameter offsets are shifted by 8 both here and where CodeGen_Expression reads a
      // parameter; the two must agree or reads and writes would touch different slots.
      VM_EmitPushConst(e, s->offset + 8);
      return OP_STORE_FP;
    }
    VM_EmitPushConst(e, s->offset);
    return OP_STORE;
  }
  if (tree->tag == EX_ELEMENT) {
    // Offsets go out before the base, so two nested elements emit the outer offset, the inner
    // offset, the base, and then two additions. The store kind comes from the name at the bottom
    // of the chain.
    CodeGen_Expression(gen, tree->right);
    uint8_t store = CodeGen_LvalueAddress(gen, tree->left);
    VM_EmitOp(e, OP_ADD);
    return store;
  }
  return OP_STORE;
}

static uint8_t LoadFor(uint8_t store) { return store == OP_STORE_FP ? OP_LOAD_FP : OP_LOAD; }

// Pushes the arguments, then emits the call in the form the callee's storage class and calling
// convention require. When the call is refused a constant 0 takes the place of the result, so code
// around it keeps its stack depth.
void CodeGen_Call(CodeGen* gen, const ExprTree* tree) {
  VMEmitter* e = gen->emit;
  int n = 0;
  for (const ExprTree* a = tree->right; a; a = a->right) ++n;
  const ExprTree* callee = tree->left;
  const Symbol* s = callee && callee->tag == EX_NAME ? Scope_Find(gen->scope, callee->text) : nullptr;
  ++gen->callCount;
  if (!s || !TypeChain_IsFunction(s->type)) {
    if (!s || !gen->implicit || !gen->implicit->count(s))
      Report(gen, Fmt_String(u"文法エラー : 関数ではありません : %s", callee ? callee->text.c_str() : u""));
    VM_EmitPushConst(e, 0);  // keeps the stack as a call would leave it
    return;
  }
  if (n > kMaxArguments) {
    Report(gen, u"文法エラー : 引数");
    VM_EmitPushConst(e, 0);
    return;
  }
  if (tree->right) CodeGen_Expression(gen, tree->right);
  if (s->storageClass == STORAGE_EXTERN) {
    VM_EmitCallNative(e, s->offset);
    // A native call is followed by the number of arguments, a non-stdcall script call by their
    // size in bytes: three arguments give 3 here and 12 there.
    VM_EmitU8(e, uint32_t(n));
    e->previousOp = -1;
    return;
  }
  VM_EmitOp(e, OP_CALL);
  VM_EmitU32(e, uint32_t(s->offset));
  e->previousOp = -1;
  if (s->callType == CALL_STDCALL) {
    // No clean-up byte follows a stdcall, so the size removed is not the caller's to choose and
    // the declared parameters must match the arguments pushed. A type without a scope counts as 0
    // bytes.
    int32_t bytes = s->type->scope ? s->type->scope->table->parameterSize : 0;
    if (bytes != 4 * n) Report(gen, u"__stdcall 引数サイズエラー");
  } else {
    VM_EmitU8(e, uint32_t(4 * n));
  }
}

void CodeGen_Expression(CodeGen* gen, const ExprTree* tree) {
  if (!tree) return;
  VMEmitter* e = gen->emit;
  uint8_t tag = tree->tag;
  if (ExprTree_IsBinary(tag)) {
    // && and || come this way too: code for both sides is run before the operator, unlike in
    // ExprTree_Evaluate, which can stop after the left.
    CodeGen_Expression(gen, tree->left);
    CodeGen_Expression(gen, tree->right);
    VM_EmitOp(e, OpFor(tag));
    return;
  }
  switch (tag) {
    case EX_NAME: {
      const Symbol* s = Scope_Find(gen->scope, tree->text);
      if (!s) {
        VM_EmitPushConst(e, 0);
      } else if (s->type && s->type->kind == TYPE_ARRAY) {
        // An array name stands for its address, so no load is emitted.
        VM_EmitPushConst(e, s->offset);
        VM_EmitOp(e, OP_ADDRESS);
      } else if (s->storageClass == STORAGE_AUTO) {
        VM_EmitPushConst(e, s->offset);
        VM_EmitOp(e, OP_LOAD_FP);
      } else if (s->storageClass == STORAGE_PARAMETER) {
        VM_EmitPushConst(e, s->offset + 8);
        VM_EmitOp(e, OP_LOAD_FP);
      } else {
        VM_EmitPushConst(e, s->offset);
        VM_EmitOp(e, OP_LOAD);
      }
      return;
    }
    case EX_CONST: VM_EmitPushConst(e, tree->value); return;
    case EX_STRING: {
      int32_t at = gen->strings ? CodeString_Intern(gen->strings, tree->text) : -1;
      if (at < 0) {
        Report(gen, u"バッファエラー : 文字列定数");
        VM_EmitPushConst(e, 0);
      } else {
        VM_EmitLoadString(e, at);
      }
      return;
    }
    case EX_CALL: CodeGen_Call(gen, tree); return;
    case EX_ARG:
      // The list holds the last argument first: it is pushed first. Walked as a loop.
      for (const ExprTree* a = tree; a; a = a->right) CodeGen_Expression(gen, a->left);
      return;
    case EX_ELEMENT: {
      CodeGen_Expression(gen, tree->right);
      uint8_t store = CodeGen_LvalueAddress(gen, tree->left);
      VM_EmitOp(e, OP_ADD);
      VM_EmitOp(e, LoadFor(store));
      return;
    }
    case EX_LNOT: CodeGen_Expression(gen, tree->left); VM_EmitOp(e, OP_LNOT); return;
    case EX_NEG: CodeGen_Expression(gen, tree->left); VM_EmitOp(e, OP_INVSIGN); return;
    case EX_NOT: CodeGen_Expression(gen, tree->left); VM_EmitOp(e, OP_NOT); return;
    case EX_PLUS:
    case EX_DEREF: CodeGen_Expression(gen, tree->left); return;
    case EX_ADDR: CodeGen_LvalueAddress(gen, tree->left); return;
    case EX_POSTINC:
    case EX_POSTDEC: {
      // With i at 5, the load gives 5, PUSHC keeps a copy, INC makes 6, and the store writes it;
      // POP then drops the 6 and leaves the old 5 as the value. The load uses up the address, so
      // it is emitted again for the store.
      uint8_t store = CodeGen_LvalueAddress(gen, tree->left);
      VM_EmitOp(e, LoadFor(store));
      VM_EmitOp(e, OP_PUSHC);
      VM_EmitOp(e, tag == EX_POSTINC ? OP_INC : OP_DEC);
      CodeGen_LvalueAddress(gen, tree->left);
      VM_EmitOp(e, store);
      VM_EmitOp(e, OP_POP);
      return;
    }
    case EX_PREINC:
    case EX_PREDEC: {
      // No copy is kept here: the store leaves the new value on the stack, and that is the result.
      uint8_t store = CodeGen_LvalueAddress(gen, tree->left);
      VM_EmitOp(e, LoadFor(store));
      VM_EmitOp(e, tag == EX_PREINC ? OP_INC : OP_DEC);
      CodeGen_LvalueAddress(gen, tree->left);
      VM_EmitOp(e, store);
      return;
    }
    case EX_COND: {
      CodeGen_Expression(gen, tree->left);
      // The right child is a pair holding the true branch on its left and the false branch on its
      // right. Only one of them runs, and each leaves one value, so the stack depth is equal at
      // the end.
      const ExprTree* branches = tree->right;
      VM_EmitOp(e, OP_FJUMP);
      // The target is not known yet: a 0 is emitted and its place kept, to be overwritten with the
      // code position once the true branch and its closing jump are out.
      uint32_t toFalse = VM_EmitU32(e, 0);
      CodeGen_Expression(gen, branches ? branches->left : nullptr);
      VM_EmitOp(e, OP_JUMP);
      uint32_t toEnd = VM_EmitU32(e, 0);
      VM_PatchU32(e, toFalse, e->position);
      // A jump lands here, so the op emitted just before is not the one that ran before it; the
      // remembered op is cleared.
      e->previousOp = -1;
      CodeGen_Expression(gen, branches ? branches->right : nullptr);
      VM_PatchU32(e, toEnd, e->position);
      e->previousOp = -1;
      return;
    }
    case EX_ASSIGN: {
      // The value goes first and the address on top of it, the order the increments also use for
      // their stores.
      CodeGen_Expression(gen, tree->right);
      uint8_t store = CodeGen_LvalueAddress(gen, tree->left);
      VM_EmitOp(e, store);
      return;
    }
    default:
      VM_EmitPushConst(e, 0);
      return;
  }
}
