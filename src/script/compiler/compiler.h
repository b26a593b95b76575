// The script compiler's back end: compiles a source file statement by statement into a new
// Program, places labels and patches the jumps to them, collects message texts, and reports
// the result.
//
// Everything a compile changes lives in its own Compiler record (and the lexer and parser it
// owns), so compiles may run on several threads at once as long as each has its own global
// scope and function table.
//
// Programs compiled here place their global variables from offset 4096, above the machine's
// stack (Compiler_NewGlobalScope). Execution starts at labels: function bodies are compiled
// where they stand and are entered only through calls.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/compiler/expr_tree.h"
#include "script/compiler/lexer.h"
#include "script/vm.h"

struct Program;
struct Parser;
struct Scope;
struct FunctionTable;
struct ScriptLabel;
struct Symbol;

constexpr int32_t kCompilerCodeCapacity = 12 * 1024 * 1024;
constexpr int32_t kCompilerMessageCapacity = 12 * 1024 * 1024;
constexpr int32_t kCompilerStringCapacity = 4 * 1024 * 1024;

struct CompileOptions {
  CompileProgressFn progress = nullptr;  // notified on open, close, include and error
  void* progressUser = nullptr;
  int32_t progressId = 0;
  std::vector<CompileError>* errors = nullptr;  // errors and warnings, may be null
  std::unique_ptr<IncludeNode> includeTree;     // out, when keepIncludeTree is set
  bool keepIncludeTree = false;
  Scope* globalScope = nullptr;                 // required; see Compiler_NewGlobalScope
  FunctionTable* functions = nullptr;           // required
  std::vector<std::u16string> includeRoots;     // folders includes may come from, besides the source's
  int32_t codeCapacity = kCompilerCodeCapacity;
  int32_t messageCapacity = kCompilerMessageCapacity;
  int32_t stringCapacity = kCompilerStringCapacity;
};

// The state of one compile.
struct Compiler {
  Program* program = nullptr;
  Parser* parser = nullptr;
  CompileOptions* options = nullptr;
  VMEmitter emit;
  CodeStringBuf strings;
  CodeGen gen;
  bool inMessage = false;
  int32_t currentLabel = -1;       // index of the last "name:" label
  int32_t labelCounter = 0;        // generated labels "$L%08d"
  Symbol* function = nullptr;      // the function whose body is being compiled
  bool messageFunctionReported = false;
  bool codeOverflowReported = false;
  int statementDepth = 0;
};

// A global scope for a new program: variables start above the 4 KB stack.
Scope* Compiler_NewGlobalScope();

// Compiles a source file (opened through ScenarioConv_OpenInput); null when it cannot be
// opened or has errors (listed in options->errors).
Program* Compiler_Compile(const std::u16string& path, CompileOptions* options);
// The same over source text in memory; path names it in messages and anchors its includes.
Program* Compiler_CompileText(const std::u16string& path, const std::u16string& text, CompileOptions* options);

int Compiler_CompileUnit(Compiler* c);
void Compiler_StatementOrText(Compiler* c);
void Compiler_Statement(Compiler* c);
void Compiler_Block(Compiler* c);
void Compiler_Error(Compiler* c, const std::u16string& message);
ScriptLabel* Program_DefineLabel(Compiler* c, const std::u16string& name, int32_t offset);
// Kinds 3, 4, 5: JUMP, TJUMP, FJUMP to the label (its patch chain).
void Compiler_EmitCommandOp(Compiler* c, int kind, ScriptLabel* label);
ScriptLabel* Compiler_LabelRef(Compiler* c);
void Compiler_ExpressionStatement(Compiler* c, ExprTree* tree);
void Compiler_ExpressionValue(Compiler* c, ExprTree* tree);
void Compiler_EmitReturn(Compiler* c, bool hasValue);
void Program_EmitMessage(Compiler* c, const std::u16string& text);
void Program_CloseMessage(Compiler* c);
void Program_EmitU8(Compiler* c, uint32_t v);
void Program_EmitU32(Compiler* c, uint32_t v);

// Prints an error list as "file:line: message" lines (warnings marked), for the tools.
std::u16string CompileErrors_Format(const std::vector<CompileError>& errors);
