// The scenario converter on arbitrary scenario text: it never crashes or hangs, and when it
// reports no error its output compiles with the script library, unless the text carries script
// code of its own (script blocks, PRIVATE, conditions, flag arithmetic, CALL), which is
// compiled as written by design.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "script/compiler/compiler.h"
#include "script/conv/scenario_conv.h"
#include "script/natives.h"
#include "script/program.h"
#include "script/scope.h"
#include "stream/stream_io.h"

namespace {
namespace fs = std::filesystem;

fs::path g_dir;  // this process's working folder

// Words whose commands and tags put the writer's own script code into the output.
bool CarriesScriptCode(const std::string& text) {
  std::string lower;
  for (char c : text) lower += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const char* w : {"script", "private", "param", "if", "call", "exp"})
    if (lower.find(w) != std::string::npos) return true;
  return false;
}

void Setup() {
  DebugLog_setEnabled(false);
  g_dir = fs::temp_directory_path() / ("varne_fuzz_conv_" + std::to_string(::getpid()));
  fs::create_directories(g_dir / "out");
  PathResolver_AddRoot(g_dir);
  StreamIOMan_Setup();
  // The sample game's script library from the source tree, and a root that includes the
  // converted files.
  fs::path lib = fs::path(VARNE_SOURCE_DIR) / "game" / "script" / "varne_lib.vx";
  fs::copy_file(lib, g_dir / "out" / "varne_lib.vx", fs::copy_options::overwrite_existing);
  std::ofstream(g_dir / "out" / "root.vx")
      << "#include \"varne_lib.vx\"\n#include \"_varnevalue.vx\"\nmain:\n#include \"_varnescenario.vx\"\nVX_HALT:\n";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::ofstream(g_dir / "s.vx", std::ios::binary | std::ios::trunc) << text;
  std::u16string out = Text_FromUtf8((g_dir / "out").string()), scen = Text_FromUtf8((g_dir / "s.vx").string());
  ScenarioConvArgs args;
  args.outputFolder = out.c_str();
  args.scenarioPath = scen.c_str();
  args.errorTo = ConvErrorTo::None;
  args.nameWarningLength = -1;
  if (!ScenarioConv_RunEx(args) || CarriesScriptCode(text)) return 0;

  std::vector<CompileError> errors;
  CompileOptions options;
  options.errors = &errors;
  options.globalScope = Compiler_NewGlobalScope();
  options.functions = FunctionTable_New();
  options.codeCapacity = 1 << 20;
  options.messageCapacity = 1 << 20;
  options.stringCapacity = 1 << 20;
  Program* program = Compiler_Compile(Text_FromUtf8((g_dir / "out" / "root.vx").string()), &options);
  if (!program) {
    fputs(Text_ToUtf8(CompileErrors_Format(errors)).c_str(), stderr);
    fputs("converted output without a reported error does not compile\n", stderr);
    abort();
  }
  Program_Free(program);
  Scope_Free(options.globalScope);
  FunctionTable_Free(options.functions);
  return 0;
}
