// Expression trees of the script compiler: building, constant folding, constant evaluation
// and code generation, and the program's string-constant pool.
//
// Every value is a signed 32-bit int; folding and evaluation follow the machine's rules
// (wrapping arithmetic, shift counts taken modulo 32, division by 0 giving 0).
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

struct Scope;
struct Symbol;
struct VMEmitter;
struct ProcessorMemory;

enum ExprTag : uint8_t {
  EX_NAME = 'X', EX_CONST = 'Y', EX_STRING = 'Z', EX_CALL = '[', EX_ARG = '\\', EX_ELEMENT = ']',
  EX_LNOT = '^', EX_DEREF = '_', EX_ADDR = '`', EX_PLUS = 'a', EX_NEG = 'b', EX_NOT = 'c',
  EX_POSTINC = 'd', EX_POSTDEC = 'e', EX_PREINC = 'f', EX_PREDEC = 'g',
  EX_MUL = 'h', EX_DIV = 'i', EX_MOD = 'j', EX_ADD = 'k', EX_SUB = 'l', EX_SHR = 'm', EX_SHL = 'n',
  EX_LT = 'o', EX_GT = 'p', EX_LE = 'q', EX_GE = 'r', EX_EQ = 's', EX_NE = 't',
  EX_AND = 'u', EX_XOR = 'v', EX_OR = 'w', EX_LAND = 'x', EX_LOR = 'y',
  EX_COND = 'z', EX_BRANCHES = '{', EX_ASSIGN = '|',
};

struct ExprTree {
  uint8_t tag = 0;
  int32_t value = 0;          // EX_CONST
  std::u16string text;        // EX_NAME: the name; EX_STRING: the text
  ExprTree* left = nullptr;   // owned
  ExprTree* right = nullptr;  // owned
  int32_t depth = 1;          // levels below and including this node
};
// Trees deeper than this are refused by the parser, so folding and emission stay shallow.
constexpr int32_t kExprDepthMax = 1000;

ExprTree* ExprTree_NewNode(uint8_t tag, ExprTree* left, ExprTree* right);
ExprTree* ExprTree_NewConst(int32_t value);
ExprTree* ExprTree_NewText(uint8_t tag, const std::u16string& text);  // EX_NAME or EX_STRING
ExprTree* ExprTree_Copy(const ExprTree* tree);
void ExprTree_Free(ExprTree* tree);
bool ExprTree_IsBinary(uint8_t tag);  // EX_MUL .. EX_LOR

// Folds constant subtrees in place; 1 when the node itself became a constant.
int ExprTree_Fold(ExprTree* tree);
// Folds the offset expressions down a chain of element nodes.
void ExprTree_FoldIndexChain(ExprTree* tree);
// The value of an expression; identifiers and elements are read from memory when one is given
// (otherwise they are 0), and a conditional is 0. && and || stop once the left side decides.
int32_t ExprTree_Evaluate(const ExprTree* tree, ProcessorMemory* memory);
// The data offset of an identifier or element in memory, -1 when it has none.
int32_t ExprTree_Address(const ExprTree* tree, ProcessorMemory* memory);
// The machine's meaning of a two-operand tag.
int32_t ExprTree_Apply(uint8_t tag, int32_t a, int32_t b);

// The string pool: NUL-terminated UTF-16 strings back to back in a fixed buffer.
struct CodeStringBuf {
  uint8_t* buffer = nullptr;
  int32_t capacity = 0;
  int32_t used = 0;
  int64_t requested = 0;  // what the pool would hold without a limit
  std::unordered_map<std::u16string, int32_t> intern;
};
void CodeString_Begin(CodeStringBuf* pool, uint8_t* buffer, int32_t capacity);
// The byte offset of the text, added when new; -1 when it no longer fits.
int32_t CodeString_Intern(CodeStringBuf* pool, const std::u16string& text);
int32_t CodeString_End(CodeStringBuf* pool);  // frees the intern table, returns the bytes used
void CodeString_Report(const CodeStringBuf* pool, int32_t callCount);

// What code generation works with: where to emit, where names resolve, how to report.
struct CodeGen {
  VMEmitter* emit = nullptr;
  Scope* scope = nullptr;
  CodeStringBuf* strings = nullptr;
  int32_t callCount = 0;
  // Names the parser defined after reporting them undeclared: no second report for them.
  const std::unordered_set<const Symbol*>* implicit = nullptr;
  void (*error)(void* user, const std::u16string& message) = nullptr;
  void* user = nullptr;
};

// Fold, emit, and return the number of bytes emitted; Drop pops the value.
uint32_t CodeGen_ExpressionKeep(CodeGen* gen, ExprTree* tree);
uint32_t CodeGen_ExpressionDrop(CodeGen* gen, ExprTree* tree);
void CodeGen_Expression(CodeGen* gen, const ExprTree* tree);
// Emits the address of an assignable expression; returns the store that goes with it
// (OP_STORE for data offsets, OP_STORE_FP for frame offsets).
uint8_t CodeGen_LvalueAddress(CodeGen* gen, const ExprTree* tree);
void CodeGen_Call(CodeGen* gen, const ExprTree* tree);
