// Compiles script source held in the test for the compiler tests.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "script/compiler/compiler.h"
#include "script/compiler/parser.h"
#include "script/natives.h"
#include "script/program.h"
#include "script/scope.h"

// Compiles a source text in its constructor and keeps the program, scope, function table and
// errors for a test to inspect, freeing the first three when it goes out of scope. Label, Between
// and Messages then read the result, and Bytes with U32 builds the code to compare it with. A
// failed compile leaves program null, so tests check it before use.
struct Compiled {
  Program* program = nullptr;
  Scope* globals = nullptr;
  FunctionTable* functions = nullptr;
  std::vector<CompileError> errors;

  explicit Compiled(const std::u16string& source, const std::function<void(CompileOptions&)>& tweak = nullptr) {
    CompileOptions options;
    options.errors = &errors;
    options.globalScope = globals = Compiler_NewGlobalScope();
    options.functions = functions = FunctionTable_New();
    // Small buffers keep the tests quick; the sizes themselves are tested separately.
    options.codeCapacity = 1 << 16;
    options.messageCapacity = 1 << 16;
    options.stringCapacity = 1 << 16;
    // Runs last so that a test can override the sizes set above.
    if (tweak) tweak(options);
    program = Compiler_CompileText(u"t.vx", source, &options);
  }
  ~Compiled() {
    Program_Free(program);
    Scope_Free(globals);
    FunctionTable_Free(functions);
  }
  // A copy would free the same three pointers twice.
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;

  int32_t Label(const std::u16string& name) const {
    // Gives -1 when there is no program or no label comes back.
    ScriptLabel* label = program ? Program_GetLabel(program, Program_FindLabel(program, name)) : nullptr;
    return label ? label->codeOffset : -1;
  }
  // The code between two labels.
  std::vector<uint8_t> Between(const std::u16string& from, const std::u16string& to) const {
    int32_t a = Label(from), b = Label(to);
    // Missing or reversed labels give an empty vector, so a mistyped name fails the comparison
    // instead of reading out of range.
    if (a < 0 || b < a) return {};
    return std::vector<uint8_t>(program->code.begin() + a, program->code.begin() + b);
  }
  std::vector<std::u16string> Messages(bool warnings = false) const {
    std::vector<std::u16string> out;
    for (const CompileError& e : errors)
      if (e.warning == warnings) out.push_back(e.message);
    return out;
  }
  std::string Report() const { return Text_ToUtf8(CompileErrors_Format(errors)); }
};

// Operand bytes, little-endian.
inline std::vector<uint8_t> U32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Builds expected code from pieces: opcodes, bytes and operand vectors.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes(std::initializer_list<std::vector<uint8_t>> parts) {
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  }
};
