// varnetool run PROGRAM [LABEL] [--result NATIVE=V1,V2,...]... [--echo NATIVE]... [--calls N]:
// runs a program image headless (default label "main"). Every native only logs its call and
// gives 0, or the next of the results scripted for it (the last one repeats), or with --echo its
// first argument (qj_flag passes its condition on), and awaits are never entered, so the
// output is the script's trace of native calls. --result System_GetResult=1 makes every choice
// list answer 1, so each branch of a story can be traced. The run stops after N native calls
// (default 100000), so a script that loops forever still ends.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/debug_log.h"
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
struct Scripted {
  std::vector<int32_t> values;
  size_t next = 0;
};

struct RunState {
  std::map<std::u16string, Scripted> results;
  std::vector<std::u16string> echo;  // natives that give back their first argument
  uint64_t calls = 0;
  uint64_t maxCalls = 100000;
  bool stopped = false;
};

RunState& State() {
  static RunState state;  // one run per process
  return state;
}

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
  RunState& st = State();
  if (++st.calls >= st.maxCalls && !st.stopped) {
    st.stopped = true;
    fprintf(stderr, "varnetool run: stopped after %llu native calls\n", (unsigned long long)st.calls);
    ScenarioProcessor_Await(p);
  }
  if (!entry) return 0;
  for (const auto& name : st.echo)
    if (name == entry->name) return count > 0 ? cells[0] : 0;
  auto it = st.results.find(entry->name);
  if (it == st.results.end() || it->second.values.empty()) return 0;
  Scripted& r = it->second;
  int32_t value = r.values[r.next < r.values.size() ? r.next : r.values.size() - 1];
  if (r.next < r.values.size()) ++r.next;
  return value;
}

// "NAME=V1,V2,...": false when malformed.
bool ParseResult(const char* text) {
  const char* eq = std::strchr(text, '=');
  if (!eq || eq == text) return false;
  Scripted s;
  const char* at = eq + 1;
  while (*at) {
    char* end = nullptr;
    long v = std::strtol(at, &end, 0);
    if (end == at) return false;
    s.values.push_back(int32_t(v));
    at = end;
    if (*at == ',') ++at;
    else if (*at) return false;
  }
  if (s.values.empty()) return false;
  State().results[Text_FromUtf8(std::string(text, eq))] = s;
  return true;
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
  std::vector<const char*> plain;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--result") == 0 && i + 1 < argc) {
      ok = ok && ParseResult(argv[++i]);
    } else if (std::strcmp(argv[i], "--echo") == 0 && i + 1 < argc) {
      State().echo.push_back(Text_FromUtf8(argv[++i]));
    } else if (std::strcmp(argv[i], "--calls") == 0 && i + 1 < argc) {
      State().maxCalls = std::strtoull(argv[++i], nullptr, 10);
      ok = ok && State().maxCalls > 0;
    } else {
      plain.push_back(argv[i]);
    }
  }
  if (!ok || plain.empty() || plain.size() > 2) {
    fprintf(stderr, "usage: varnetool run PROGRAM [LABEL] [--result NATIVE=V1,V2,...]... [--echo NATIVE]... [--calls N]\n");
    return 2;
  }
  std::error_code ec;
  PathResolver_SetBase(fs::current_path(ec));
  StreamIOMan_Setup();
  int result = Run(plain[0], plain.size() >= 2 ? plain[1] : nullptr);
  StreamIOMan_Release();
  return result;
}

#include "commands.h"
VARNETOOL_COMMAND(run, "run PROGRAM [LABEL] [--result NATIVE=V,V..] [--echo NATIVE] [--calls N]   run a program image headless, tracing native calls", RunCommand);
