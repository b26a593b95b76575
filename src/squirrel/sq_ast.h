// The compiled form of a script: a tree of nodes with names already resolved to stack slots,
// free-variable cells, constants or slot accesses on `this`. The evaluator walks it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "squirrel/sq_object.h"

struct SQVM;

namespace sqi {

struct Frame;
struct Node;
using EvalFn = void (*)(SQVM*, Frame&, const Node*, Value&);
using ExecFn = int (*)(SQVM*, Frame&, const Node*);
// Integer arithmetic of a tree of locals and integer literals, without the general operand
// path: false when an operand is not an integer or the operation needs the general path.
using IntEvalFn = bool (*)(const Frame&, const Node*, SQInteger&);
// A number worked out by a numeric expression tree (NumEvalFn): an integer or a float.
struct Num {
  bool isFloat;
  SQInteger i;
  SQFloat f;
};
// Arithmetic of a tree whose leaves are locals, number literals and members read in place, in
// integers and floats as the general operators compute them: false when an operand is not a
// number or the operation needs the general path.
using NumEvalFn = bool (*)(const Frame&, const Node*, Num&);
// The truth of a condition whose operands are read in place (as NumEvalFn reads them): 1 or 0, or
// -1 when an operand is not read so and the general path answers (reading ran no code).
using TruthFn = int (*)(const Frame&, const Node*);

enum NodeKind : uint8_t {
  // expressions
  N_LIT, N_LOCAL, N_LOCALCELL, N_FREE, N_THIS, N_ROOT, N_BASE, N_GET, N_GETK, N_CALL,
  N_ASSIGN, N_NEWSLOT, N_COMPOUND, N_INCDEC, N_BIN, N_AND, N_OR, N_NOT, N_NEG, N_BITNOT,
  N_TYPEOF, N_CLONE, N_RESUME, N_DELETE, N_TERNARY, N_ARRAY, N_TABLE, N_FUNC, N_CLASS, N_COMMA,
  N_CALLEE,
  // statements
  N_BLOCK, N_EXPR, N_LOCALDECL, N_IF, N_WHILE, N_DOWHILE, N_FOR, N_FOREACH, N_SWITCH, N_BREAK,
  N_CONTINUE, N_RETURN, N_TRY, N_THROW, N_YIELD, N_NOP,
};

// Binary operators (N_BIN, N_COMPOUND).
enum BinOp : uint8_t {
  OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR, OP_USHR,
  OP_EQ, OP_NE, OP_LT, OP_LE, OP_GT, OP_GE, OP_CMP3, OP_IN, OP_INSTANCEOF,
};

struct FuncProto;

// N_BIN shapes the evaluator works out in place: a comparison of two operands that are locals or
// literals; an integer arithmetic operation of a local and an integer literal; an order
// comparison of a local and a local's len() (SHAPE_CMP_LEN, for conditions).
// N_TABLE: every key a string literal, no two alike (SHAPE_NEW_KEYS).
enum NodeShape : uint8_t { SHAPE_CMP = 1, SHAPE_LOCAL_OP_INT = 2, SHAPE_NEW_KEYS = 3, SHAPE_CMP_LEN = 4 };

struct Node {
  EvalFn ev = nullptr;  // evaluator chosen for this node's kind and operands (LinkNode)
  ExecFn ex = nullptr;
  IntEvalFn iev = nullptr;  // N_BIN of integer arithmetic over such operands only
  NumEvalFn nev = nullptr;  // N_BIN of arithmetic over such operands only
  TruthFn tev = nullptr;    // conditions answered in place: such N_BIN, && || ! of such
  NodeKind k;
  uint8_t op = 0;
  uint8_t flag = 0;   // N_GET/N_GETK: 1 = `this` access (falls back to root); N_LOCALDECL: 1 = cell;
                      // N_RETURN: 1 = a tail call (its value is a call the frame runs in its place)
  uint8_t flag2 = 0;  // N_FOREACH: 1 = key cell, 2 = value cell; N_INCDEC: postfix
  uint8_t shape = 0;  // N_BIN: SHAPE_CMP, SHAPE_LOCAL_OP_INT or SHAPE_CMP_LEN; N_TABLE: SHAPE_NEW_KEYS (LinkNode); else 0
  uint8_t newLine = 0;  // statements: the first on its line (a line event for the debug hook)
  uint8_t cond = 0;     // operands of && || !: how the node is answered in a condition (CondKind, set by its parent)
  int32_t a = 0, b = 0;
  int32_t line = 0;
  int32_t pos = 0;    // statements: source offset of the first token (scope of locals)
  int32_t depth = 0;  // length of the operand chain below (binary and postfix chains)
  // N_GETK with a string key: where the key was last found in a table's nodes (a hint, checked
  // against the node's key before use).
  mutable uint32_t slotHint = 0;
  // N_GETK with a string key: the member of an instance it found last, as the class's member table
  // holds it ((index << 1) | isField), and that class's serial (Class::serial; 0: none yet).
  mutable int32_t memberCode = 0;
  mutable uint64_t memberClass = 0;
  Node* x = nullptr;
  Node* y = nullptr;
  Node* z = nullptr;
  Node* w = nullptr;
  Value lit;
  std::vector<Node*> list, list2, list3;
  std::vector<uint8_t> flags;  // N_CLASS: per member, 1 = static
  FuncProto* proto = nullptr;  // N_FUNC (owned by the arena)
};

// Nodes of one compilation, shared by all its functions.
struct Arena {
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<std::unique_ptr<FuncProto>> protos;
  FuncProto* makeProto();
  Node* make(NodeKind k, int line) {
    nodes.push_back(std::make_unique<Node>());
    Node* n = nodes.back().get();
    n->k = k;
    n->line = line;
    return n;
  }
};

struct OuterDesc {
  bool fromLocal;  // true: the enclosing function's local slot; false: its own free variable
  int32_t index;
  std::u16string name;
};

struct LocalName {
  std::u16string name;
  int32_t slot;
  // Source offsets where the name is in scope, [startPos, endPos), compared with the offset of
  // the statement a frame runs (call-stack reports): a local enters its scope after its
  // declaration and leaves it at the end of its block.
  int32_t startPos = 0;
  int32_t endPos = INT32_MAX;
};

// A compiled function; closures hold it through a pointer that shares ownership of its arena.
struct FuncProto {
  Node* body = nullptr;
  bool lambda = false;        // body is an expression whose value is returned
  int32_t nparams = 1;        // including `this`
  int32_t ndefaults = 0;
  bool varargs = false;
  bool generator = false;     // its body yields: a call makes a generator
  bool debugInfo = false;     // compiled with debug information (line events)
  int32_t stackSize = 1;
  int32_t line = 0;
  std::u16string name;        // empty: anonymous
  std::u16string source;
  std::vector<LocalName> locals;
  std::vector<OuterDesc> outers;
  std::vector<int32_t> cellParams;  // parameter slots captured by inner functions
  // What a call runs, worked out once (LinkProto): `plain`, nothing to prepare for a call that
  // passes every parameter (no varargs, no generator, no captured parameter); the entry: an
  // expression (a lambda's), a lone return statement (its value goes straight to the caller), or
  // a statement (a body of one statement runs as that statement: a block keeps no position).
  // E_TAIL_LAMBDA: a lambda whose expression is a call, which runs as a tail call.
  enum Entry : uint8_t { E_STATEMENT, E_RETURN, E_LAMBDA, E_TAIL_LAMBDA };
  bool plain = false;
  Entry entry = E_STATEMENT;
  const Node* entryNode = nullptr;
  int32_t firstLine = 0;  // the line of its first statement (the debug hook's call event)
};

inline FuncProto* Arena::makeProto() {
  protos.push_back(std::make_unique<FuncProto>());
  return protos.back().get();
}

}  // namespace sqi
