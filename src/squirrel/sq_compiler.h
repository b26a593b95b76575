// Lexer and compiler: UTF-16 source to the node tree of sq_ast.h.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "squirrel/sq_ast.h"

namespace sqi {

struct CompileError {
  std::u16string message;
  int line = 0;
  int column = 0;
};

// Compiles a whole script into its body function (parameters: this, ...). `consts` is the VM's
// constant table: read for name resolution, written by const and enum. Returns null and fills
// err on failure. With debugInfo its functions report line events to the debug hook.
std::shared_ptr<FuncProto> Compile(SharedState* ss, Table* consts, std::u16string_view src,
                                   const std::u16string& sourceName, int nestingLimit,
                                   CompileError* err, bool debugInfo = false);

}  // namespace sqi
