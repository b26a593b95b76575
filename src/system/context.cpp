// The script contexts: the main context and the current one, and the natives linked into their
// programs.
#include <ctime>
#include <utility>
#include <vector>

#include "platform/debug_log.h"
#include "platform/random.h"
#include "script/processor.h"
#include "script/script_memory.h"
#include "system/varne_system.h"

namespace {

struct Contexts {
  ScenarioProcessor* main = nullptr;
  ScenarioProcessor* current = nullptr;
  std::vector<std::pair<std::u16string, NativeFn>> natives;
};

Contexts& contexts() {
  static Contexts c;  // main thread only
  return c;
}

}  // namespace

void VarneSystem_init() {
  Contexts& c = contexts();
  uint32_t seed = static_cast<uint32_t>(std::time(nullptr));
  DebugLog(u"random seed : %d\n", static_cast<int>(seed));
  Random_Seed(seed);
  if (!c.main) c.main = ScenarioProcessor_New(0);
  c.current = c.main;
}

void VarneSystem_freeContexts() {
  // Contexts pushed later hang below the main context through their parent links; only the
  // main context exists so far.
  Contexts& c = contexts();
  ScenarioProcessor_Free(c.main);
  c.main = nullptr;
  c.current = nullptr;
}

ScenarioProcessor* VarneSystem_mainContext() { return contexts().main; }
ScenarioProcessor* VarneSystem_currentContext() { return contexts().current; }

int VarneSystem_getContextKind() {
  ScenarioProcessor* current = contexts().current;
  return current ? current->id : -1;
}

void VarneSystem_runMain() {
  ScenarioProcessor* current = contexts().current;
  if (current && current->program) ScenarioProcessor_Jump(current, u"main");
}

void VarneSystem_stepScript() {
  if (ScenarioProcessor* current = contexts().current) ScenarioProcessor_Update(current);
}

void System_Await() {
  if (ScenarioProcessor* current = contexts().current) ScenarioProcessor_Await(current);
}

void System_Signal() {
  ScenarioProcessor* current = contexts().current;
  if (current && current->program && (current->status & PROC_AWAIT)) ScenarioProcessor_Signal(current);
}

void VarneSystem_addNative(const std::u16string& name, NativeFn function) {
  contexts().natives.emplace_back(name, function);
}

void VarneSystem_linkNatives(ScenarioProcessor* processor) {
  // The system unit's own natives are not built yet; a program's calls to them run nothing and
  // give 0.
  if (!processor || !processor->memory) return;
  for (const auto& [name, function] : contexts().natives)
    if (FunctionTable_Find(processor->memory->functions, name))
      ScenarioProcessor_RegisterFunction(processor, name, CALL_CDECL, function);
}

void VarneSystem_resetContextsForTests() {
  VarneSystem_freeContexts();
  contexts().natives.clear();
}
