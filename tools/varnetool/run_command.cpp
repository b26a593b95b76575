// varnetool run PROGRAM [LABEL]: runs a program image headless (default label "main"). Every
// native only logs its call and gives 0, and awaits are never entered, so the output is the
// script's trace of native calls.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "script/natives.h"
#include "script/processor.h"
#include "script/program.h"
#include "script/script_address.h"
#include "script/script_memory.h"
#include "stream/stream_io.h"

namespace fs = std::filesystem;

namespace {
// Logs one native call: its name and its cells, with the text of cells that are strings.
int32_t LogNative(ScenarioProcessor* p, const int32_t* cells, int32_t count) {
  const FunctionEntry* entry = FunctionTable_Get(p->memory->functions, VM_CurrentNative());
  std::string line = entry ? Text_ToUtf8(entry->name) : std::string("?");
  line += "(";
  for (int32_t i = 0; i < count; ++i) {
    if (i) line += ", ";
    uint32_t cell = uint32_t(cells[i]);
    if (ScriptAddr_Segment(cell) == SEG_STRINGS) {
      bool wasOn = DebugLog_setEnabled(false);
      const char16_t* text = Script_ResolveText(cell);
      DebugLog_setEnabled(wasOn);
      if (text) {
        line += "\"" + Text_ToUtf8(text) + "\"";
        continue;
      }
    }
    line += std::to_string(cells[i]);
  }
  line += ")\n";
  fputs(line.c_str(), stdout);
  return 0;
}

int Run(const char* image, const char* label) {
  std::error_code ec;
  fs::path path = fs::absolute(image, ec);
  if (!ec) PathResolver_AddRoot(path.parent_path());
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  if (!p || !ScenarioProcessor_LoadFile(p, Text_FromUtf8(path.string()))) {
    fprintf(stderr, "varnetool run: cannot load %s\n", image);
    ScenarioProcessor_Free(p);
    return 1;
  }
  for (FunctionEntry* entry : p->memory->functions->entries)
    if (entry->callType != CALL_SCRIPT) FunctionTable_Link(p->memory->functions, entry->name, CALL_CDECL, LogNative);
  std::u16string start = Text_FromUtf8(label ? label : "main");
  if (Program_FindLabel(p->program, start) < 0) {
    fprintf(stderr, "varnetool run: no label %s\n", label ? label : "main");
    ScenarioProcessor_Free(p);
    return 1;
  }
  ScenarioProcessor_Jump(p, start);
  ScenarioProcessor_Run(p);
  int status = (p->registers.flags & VM_FAULTED) ? 2 : 0;
  if (status) fprintf(stderr, "varnetool run: the program halted at IP %08X\n", unsigned(p->registers.ip));
  ScenarioProcessor_Free(p);
  return status;
}
}  // namespace

int RunCommand(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: varnetool run PROGRAM [LABEL]\n");
    return 2;
  }
  std::error_code ec;
  PathResolver_SetBase(fs::current_path(ec));
  StreamIOMan_Setup();
  int result = Run(argv[1], argc >= 3 ? argv[2] : nullptr);
  StreamIOMan_Release();
  return result;
}

#include "commands.h"
VARNETOOL_COMMAND(run, "run PROGRAM [LABEL]   run a program image headless, tracing native calls", RunCommand);
