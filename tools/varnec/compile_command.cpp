// varnec compile SOURCE -o EXEC.dat [-I FOLDER]...
// Errors print as "file:line: message" on stderr and the exit status is 1.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"
#include "script/compiler/compiler.h"
#include "script/natives.h"
#include "script/program.h"
#include "script/scope.h"
#include "script/script_io.h"
#include "stream/stream_io.h"

namespace fs = std::filesystem;

namespace {
void Print(const std::u16string& text) { std::fputs(Text_ToUtf8(text).c_str(), stderr); }

// The folder holding path (absolute), registered with the path resolver.
void AddRootFor(const fs::path& path) {
  std::error_code ec;
  // Made absolute before the parent is taken: a bare "main.vx" would have an empty parent, while
  // its absolute form yields the current folder.
  fs::path folder = fs::absolute(path, ec).parent_path();
  if (!ec && !folder.empty()) PathResolver_AddRoot(folder);
}
}  // namespace

int CompileCommand(int argc, char** argv) {
  const char* source = nullptr;
  const char* output = nullptr;
  std::vector<std::u16string> roots;
  for (int i = 1; i < argc; ++i) {
    // An option given last with no value fails this test, and its leading dash also rules it out
    // as the source, so it ends in the usage message.
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      output = argv[++i];
    } else if (std::strcmp(argv[i], "-I") == 0 && i + 1 < argc) {
      // This line advances i to the folder and the next reads the same argv[i], so their order
      // matters.
      roots.push_back(Text_FromUtf8(fs::absolute(argv[++i]).lexically_normal().string()));
      PathResolver_AddRoot(fs::absolute(argv[i]));
    } else if (!source && argv[i][0] != '-') {
      source = argv[i];
    } else {
      // Clearing source makes the check after the loop fail even if a source was already taken, as
      // with a second SOURCE argument.
      source = nullptr;
      break;
    }
  }
  if (!source || !output) {
    std::fprintf(stderr, "usage: varnec compile SOURCE -o EXEC.dat [-I FOLDER]...\n");
    return 2;
  }
  std::error_code ec;
  PathResolver_SetBase(fs::current_path(ec));
  AddRootFor(source);
  AddRootFor(output);
  StreamIOMan_Setup();

  std::vector<CompileError> errors;
  CompileOptions options;
  options.errors = &errors;
  options.includeRoots = roots;
  options.globalScope = Compiler_NewGlobalScope();
  options.functions = FunctionTable_New();
  Program* program = Compiler_Compile(Text_FromUtf8(source), &options);
  // Printed before the result is tested, so messages collected during a successful compile show
  // too.
  Print(CompileErrors_Format(errors));
  int status = 0;
  if (!program) {
    std::fprintf(stderr, "%s: compile failed\n", source);
    status = 1;
  } else {
    MemoryOut image;
    // The image is built in memory first; if that fails, the || skips ScriptFile_Write and no
    // output is attempted.
    if (!Program_Write(program, options.globalScope, options.functions, image) ||
        !ScriptFile_Write(Text_FromUtf8(output), image.bytes())) {
      std::fprintf(stderr, "%s: cannot write the program image\n", output);
      status = 1;
    }
  }
  Program_Free(program);
  // The scope and function table were created here and are also needed by Program_Write, so they
  // are freed only now, on success and failure alike.
  Scope_Free(options.globalScope);
  FunctionTable_Free(options.functions);
  StreamIOMan_Release();
  return status;
}
