// The script-context stack: the main context, contexts pushed on it, the additional-scenario
// context, and the operations that suspend, resume, run and step the current one.
#include <algorithm>
#include <ctime>
#include <vector>

#include "base/hooks.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "script/program.h"
#include "script/scope.h"
#include "script/script_memory.h"
#include "script/type_chain.h"
#include "script/vm.h"
#include "shell/adv_services.h"
#include "shell/app.h"
#include "mixer/system_sound.h"
#include "system/setup.h"
#include "system/system_internal.h"
#include "system/varne_system.h"

namespace {

// The stack is a chain of parent links: current is its top, and following parent leads down to the
// bottom. append is held apart from that chain, yet it can become current through
// VarneSystem_gotoLabel. Each step, label jump, wait and result below acts on current alone.
struct Contexts {
  ScenarioProcessor* main = nullptr;
  ScenarioProcessor* current = nullptr;
  ScenarioProcessor* append = nullptr;
  // Contexts popped while their own program was running (a native popping the context that
  // called it): freed once the run has returned.
  std::vector<ScenarioProcessor*> popped;
};

Contexts& contexts() {
  static Contexts c;  // main thread only
  return c;
}

// The context is forgotten first, while the pointer still names a live object; freeing comes last.
void freeNow(ScenarioProcessor* p) {
  VarneSystem_forgetContext(p);
  ScenarioProcessor_Free(p);
}

// Frees what was popped during a run, once nothing of it is live any more.
void freePopped() {
  std::vector<ScenarioProcessor*>& popped = contexts().popped;
  // The iterator moves on only past a live entry; erase already returns the entry after the
  // removed one.
  for (auto it = popped.begin(); it != popped.end();) {
    if (VM_IsLive(&(*it)->registers)) {
      ++it;
      continue;
    }
    freeNow(*it);
    it = popped.erase(it);
  }
}

// A context whose registers the VM still uses can't be freed under the running program, so it is
// parked in popped and VarneSystem_stepScript frees it after the run. The caller moves current off
// the context first.
void freeProcessor(ScenarioProcessor* p) {
  if (!p) return;
  if (VM_IsLive(&p->registers)) contexts().popped.push_back(p);
  else freeNow(p);
}

}  // namespace

void VarneSystem_init() {
  VarneSystem_seedRandom(static_cast<uint32_t>(std::time(nullptr)));
  VarneSystem_createMainContext(nullptr, nullptr);
}

// An earlier main context takes the whole stack and the additional-scenario context with it, so
// pointers from before this call are dead.
ScenarioProcessor* VarneSystem_createMainContext(ProcessorCallback callback, void* argument) {
  Contexts& c = contexts();
  if (c.main) VarneSystem_freeContexts();
  c.main = ScenarioProcessor_New(0, callback, argument);
  c.current = c.main;
  return c.main;
}

// Unlike freeProcessor this frees without asking VM_IsLive, so none of these contexts may be in
// the middle of a run.
void VarneSystem_freeContexts() {
  Contexts& c = contexts();
  // The stack from the top down, then the main and the additional-scenario context (which no
  // parent link reaches), each once.
  std::vector<ScenarioProcessor*> all;
  for (ScenarioProcessor* p = c.current; p; p = p->parent) all.push_back(p);
  // main is usually the bottom of the chain just walked, and append may be current; without the
  // search they would be freed twice.
  for (ScenarioProcessor* p : {c.main, c.append})
    if (p && std::find(all.begin(), all.end(), p) == all.end()) all.push_back(p);
  for (ScenarioProcessor* p : c.popped)
    if (std::find(all.begin(), all.end(), p) == all.end()) all.push_back(p);
  c.popped.clear();
  // The pointers are cleared before the frees below, so code reached from there finds no context
  // instead of a dying one.
  c.main = c.current = c.append = nullptr;
  VarneSystem_releaseLayerHandles();
  for (ScenarioProcessor* p : all) freeNow(p);
}

ScenarioProcessor* VarneSystem_currentContext() { return contexts().current; }
ScenarioProcessor* VarneSystem_getScriptContext() { return contexts().current; }

int VarneSystem_currentContextKind() {
  ScenarioProcessor* current = contexts().current;
  return current ? current->id : -1;
}

bool VarneSystem_inAnotherStory() { return VarneSystem_currentContextKind() == 2; }
ScenarioProcessor* VarneSystem_getMainContext() { return contexts().main; }
ScenarioProcessor* VarneSystem_getAppendContext() { return contexts().append; }
// Only the pointer changes: the former context is neither freed nor suspended, and no registers
// are bound as they are in VarneSystem_popContext.
void VarneSystem_setCurrentContext(ScenarioProcessor* context) { contexts().current = context; }

// Setting the same context again keeps it; a different one, or null, gives up the old one.
void VarneSystem_setAppendContext(ScenarioProcessor* context) {
  Contexts& c = contexts();
  if (c.append && c.append != context) freeProcessor(c.append);
  c.append = context;
}

// Returns 1 once the new context is current and sent to its "main" label; on 0 the stack is
// unchanged.
int VarneSystem_pushContext(int kind, const char16_t* path) {
  Contexts& c = contexts();
  if (!path) return 0;
  ScenarioProcessor* context = ScenarioProcessor_Compile(kind, path, c.current);
  if (!context) return 0;
  if (!context->program) {
    // It never became current and never ran, so it needs no deferred free.
    ScenarioProcessor_Free(context);
    return 0;
  }
  // This must come before current changes: System_Await suspends whatever is current, which here
  // is still the calling context.
  System_Await();
  c.current = context;
  VarneSystem_registerNatives(context);
  VarneSystem_runLabel(u"main");
  return 1;
}

// The bottom context has no parent and stays; the result is 1 in that case too.
int VarneSystem_popContext() {
  Contexts& c = contexts();
  ScenarioProcessor* top = c.current;
  if (!top || !top->parent) return 1;
  // The parent becomes current before the old top is freed, so current never points at a freed
  // context.
  c.current = top->parent;
  freeProcessor(top);
  ScenarioProcessor_BindRegisters(c.current);
  return 1;
}

void VarneSystem_runMain() { VarneSystem_runLabel(u"main"); }

// The result 1 means that the jump was asked for; whether the label exists isn't reported.
// VarneSystem_gotoLabel looks the label up first.
int VarneSystem_runLabel(const char16_t* label) {
  ScenarioProcessor* current = contexts().current;
  if (!current || !current->program || !label) return 0;
  ScenarioProcessor_Jump(current, label);
  return 1;
}

int VarneSystem_gotoLabel(const char16_t* label) {
  Contexts& c = contexts();
  if (!c.current || !label) return 0;
  ScriptLabel* found = ScenarioProcessor_GetLabel(c.current, label);
  // A label with a negative code offset counts as not found, and the search goes on to the
  // additional scenario.
  if (found && found->codeOffset >= 0) {
    VM_JumpTo(&c.current->registers, found->codeOffset);
    return 1;
  }
  // Only a context with id 0 falls back to the additional scenario; from any other context an
  // unknown label gives 0.
  if (c.current->id == 0 && c.append && ScenarioProcessor_GetLabel(c.append, label)) {
    // Here current changes before the await, the reverse of VarneSystem_pushContext, so both the
    // await and the jump act on the additional-scenario context.
    c.current = c.append;
    System_Await();
    VarneSystem_runLabel(label);
    return 1;
  }
  return 0;
}

// An unknown label leaves the music, the progress flag and the modal loop as they are.
void VarneSystem_playLabel(const char16_t* label) {
  if (!VarneSystem_gotoLabel(label)) return;
  VarneSystem_setGameInProgress(1);
  SystemSound_StopBgm();
  App_EndModal(0);
}

int System_Await() {
  if (ScenarioProcessor* current = contexts().current) ScenarioProcessor_Await(current);
  return 1;
}

bool VarneSystem_isAwaiting() {
  ScenarioProcessor* current = contexts().current;
  return current && current->program && (current->status & PROC_AWAIT);
}

// The signal goes out only to a context that is waiting; the result is 1 either way.
int VarneSystem_resumeContext() {
  if (VarneSystem_isAwaiting()) ScenarioProcessor_Signal(contexts().current);
  return 1;
}

int32_t System_GetResult() {
  ScenarioProcessor* current = contexts().current;
  return current ? current->result : 0;
}

// The value is stored in the current context, so a push or pop in between makes System_GetResult
// read another context's value.
void VarneSystem_setResult(int32_t value) {
  if (ScenarioProcessor* current = contexts().current) current->result = value;
}

int VarneSystem_stepScript() {
  int result = 0;
  // The script may push or pop during the update; the result still comes from the context that was
  // current at the start.
  if (ScenarioProcessor* current = contexts().current) result = ScenarioProcessor_Update(current);
  // Must follow the update: only then have the registers of a context that popped itself stopped
  // being live.
  freePopped();
  Hook_call(AdvServices_get(), &AdvServices::Select_onFrame);
  return result;
}

void VarneSystem_resetContextVars() {
  ScenarioProcessor* current = contexts().current;
  if (current && current->memory) ProcessorMemory_ClearLocals(current->memory);
}

uint8_t* VarneSystem_findMainVar(const char16_t* name, uint32_t* size) {
  return VarneSystem_findVarIn(contexts().main, name, size);
}

// On failure the result is null and *size is 0. A type without a positive size gives a valid
// address with size 0, so readers and writers copy nothing.
uint8_t* VarneSystem_findVarIn(ScenarioProcessor* context, const char16_t* name, uint32_t* size) {
  *size = 0;
  if (!context || !context->memory || !name) return nullptr;
  Symbol* symbol = nullptr;
  uint8_t* bytes = ProcessorMemory_Find(context->memory, name, &symbol);
  if (!bytes || !symbol) return nullptr;
  int32_t bytesOf = TypeChain_Size(symbol->type);
  *size = bytesOf > 0 ? static_cast<uint32_t>(bytesOf) : 0;
  return bytes;
}

// The current context hides a variable of the same name in the additional scenario. The main
// context is searched only if it is one of these two.
uint8_t* Setup_findVar(const char16_t* name, uint32_t* size) {
  Contexts& c = contexts();
  if (uint8_t* bytes = VarneSystem_findVarIn(c.current, name, size)) return bytes;
  return VarneSystem_findVarIn(c.append, name, size);
}

namespace {
// A debug line would be formatted: the switch is on or a capture is set.
bool logWanted() { return DebugLog_isWanted(); }

// Copies at most four bytes over a zeroed value, so shorter variables are not sign-extended: a
// single byte 0xFF reads as 255, not -1.
int32_t cellValue(const uint8_t* bytes, uint32_t size) {
  int32_t value = 0;
  if (bytes) std::copy(bytes, bytes + std::min<uint32_t>(size, sizeof value), reinterpret_cast<uint8_t*>(&value));
  return value;
}
}  // namespace

int32_t VarneSystem_getVar(const char16_t* name) {
  if (!name) return 0;
  // s_append is no stored variable: it tells whether an additional-scenario context is set, and
  // hides a script variable of that name.
  if (U16_IEquals(name, u"s_append")) return contexts().append ? 1 : 0;
  uint32_t size = 0;
  uint8_t* bytes = Setup_findVar(name, &size);
  return cellValue(bytes, size);
}

// The slot caches the address found for its name. The address holds only while the memory
// generation and both searched contexts are unchanged.
int32_t VarneSystem_readVar(VarneVarSlot* slot) {
  const Contexts& c = contexts();
  uint64_t generation = ProcessorMemory_generation();
  bool known = slot->generation == generation && slot->current == c.current && slot->append == c.append;
  // A cached miss is looked up again while logging is wanted, so that the lookup can report it
  // each time.
  if (!known || (!slot->bytes && logWanted())) {
    // These two cases bypass the cache and leave the slot unfilled.
    if (!slot->name || U16_IEquals(slot->name, u"s_append")) return VarneSystem_getVar(slot->name);
    uint32_t size = 0;
    // A miss is cached as well: null bytes read as 0 without another search.
    slot->bytes = Setup_findVar(slot->name, &size);
    slot->size = size;
    slot->current = c.current, slot->append = c.append, slot->generation = generation;
  }
  return cellValue(slot->bytes, slot->size);
}

int VarneSystem_setVar(const char16_t* name, int32_t value) {
  uint32_t size = 0;
  uint8_t* bytes = name ? Setup_findVar(name, &size) : nullptr;
  if (!bytes) return 0;
  const uint8_t* from = reinterpret_cast<const uint8_t*>(&value);
  // Only the bytes that fit are written: 300 (0x12C) into a one-byte variable leaves 0x2C, which
  // is 44. In a variable over four bytes the rest keeps its content.
  std::copy(from, from + std::min<uint32_t>(size, sizeof value), bytes);
  return 1;
}

void VarneSystem_resetContextsForTests() {
  VarneSystem_freeContexts();
}
