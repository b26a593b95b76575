// The 31 natives the system unit links into every program, the script's random generator and
// the layer handles scripts hold.
//
// Sections: state; layer handles; argument helpers; the natives; the table and linking.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/hooks.h"
#include "format/csv.h"
#include "platform/debug_log.h"
#include "platform/random.h"
#include "scene/frame_layer.h"
#include "script/script_address.h"
#include "script/script_format.h"
#include "script/script_memory.h"
#include "shell/adv_services.h"
#include "shell/process.h"
#include "mixer/sound_channel.h"
#include "mixer/system_sound.h"
#include "system/system_internal.h"
#include "system/varne_system.h"

namespace {

// ---- state ----

constexpr uint32_t kLayerHandleType = 0x4C415952;  // "LAYR"
constexpr size_t kTagUnits = 512;                   // a tag string keeps at most 511 characters

struct ScriptCommand {
  const FrameLayer* layer;
  int command;
};

struct Natives {
  uint32_t seed = 1;
  std::vector<std::pair<std::u16string, NativeFn>> added;
  HandleTable layers;
  std::unordered_map<FrameLayer*, uint32_t> handleOf;
  std::vector<ScriptCommand> scriptCommands;  // commands a script is sending, innermost last
};

Natives& natives() {
  static Natives n;  // main thread only
  return n;
}

// ---- layer handles ----

// Every handle holds a reference on its layer, so a deleted layer stays readable until its
// handle is dropped: at the next lookup of the handle, or when a new handle is made.
void dropHandle(uint32_t handle, FrameLayer* layer) {
  Natives& n = natives();
  HandleTable_Remove(&n.layers, handle);
  n.handleOf.erase(layer);
  FrameLayer_release(layer);
}

void dropDeletedLayers() {
  std::vector<std::pair<uint32_t, FrameLayer*>> gone;
  for (const auto& [layer, handle] : natives().handleOf)
    if (layer->flags & FL_DELETED) gone.emplace_back(handle, layer);
  for (const auto& [handle, layer] : gone) dropHandle(handle, layer);
}

// ---- argument helpers ----

int32_t arg(const int32_t* cells, int32_t count, int32_t index) { return index < count ? cells[index] : 0; }
uint32_t addressArg(const int32_t* cells, int32_t count, int32_t index) {
  return static_cast<uint32_t>(arg(cells, count, index));
}
FrameLayer* layerArg(const int32_t* cells, int32_t count, int32_t index) {
  return VarneSystem_layerFromHandle(addressArg(cells, count, index));
}
int32_t handleResult(FrameLayer* layer) { return static_cast<int32_t>(VarneSystem_layerHandle(layer)); }

// A text the script passes; null (logged by the resolver) when it is not one.
const char16_t* textArg(const int32_t* cells, int32_t count, int32_t index, size_t* length = nullptr) {
  return Script_ResolveText(addressArg(cells, count, index), length);
}

// The writable units from a destination address to the end of its segment. Only the data
// segment is writable; null for anything else.
char16_t* destination(uint32_t address, size_t* units) { return Script_ResolveDestination(address, units); }

// ---- the natives ----

int32_t ChangeScreen(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  int id = arg(cells, count, 0);
  System_ChangeScreen(id);
  return handleResult(System_GetScreen(id));
}

int32_t TakeScreen(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  System_TakeScreen(arg(cells, count, 0));
  return 0;
}

int32_t GetScreen(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  return handleResult(System_GetScreen(arg(cells, count, 0)));
}

int32_t OpenDialog(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  Hook_call(AdvServices_get(), &AdvServices::openDialog, static_cast<int>(arg(cells, count, 0)));
  return 0;
}

// An index 0..11, else the address of a system-voice name (addresses lie at 2^30 and above).
int32_t PlaySystemSE(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  uint32_t value = addressArg(cells, count, 0);
  if (value < 12) {
    VarneSystem_PlaySystemSE(static_cast<int>(value));
    return 0;
  }
  if (value >= 1u << 30)
    if (const char16_t* name = Script_ResolveText(value)) return SystemSound_PlayByName(name);
  DebugLog(u"! VarneSystem_PlaySystemSE: %u is neither a sound index nor a name\n", value);
  return 0;
}

int32_t Tag(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  char16_t text[kTagUnits];
  // A tag cut short could still parse as another tag (a cut after its '>'), so a longer one is
  // refused whole.
  if (ScriptFmt_Format(text, kTagUnits, cells, count, 0) < 0) {
    if (text[0]) DebugLog(u"! tag: over %d characters, not sent\n", static_cast<int>(kTagUnits - 1));
    return 0;
  }
  return Hook_call(AdvServices_get(), &AdvServices::tag, static_cast<const char16_t*>(text));
}

int32_t GetBgmTime(ScenarioProcessor*, const int32_t*, int32_t) { return static_cast<int32_t>(getbgmtime()); }

// Sakamoto's method. A month outside 1..12 has no entry in the table: -1.
int32_t DayOfWeek(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int64_t year = arg(cells, count, 0), month = arg(cells, count, 1), day = arg(cells, count, 2);
  if (month < 1 || month > 12) {
    DebugLog(u"! DayOfWeek: month %d\n", static_cast<int>(month));
    return -1;
  }
  if (month < 3) year -= 1;
  return static_cast<int32_t>((year + year / 4 - year / 100 + year / 400 + t[month - 1] + day) % 7);
}

// The offset inside the calling context's data area as a script address.
int32_t ToAddr(ScenarioProcessor* processor, const int32_t* cells, int32_t count) {
  int32_t offset = arg(cells, count, 0);
  if (!processor || offset < 0 || static_cast<uint32_t>(offset) >= PROCESSOR_MEMORY_SIZE) {
    DebugLog(u"! toaddr: offset %d lies outside the data area\n", offset);
    return 0;
  }
  return static_cast<int32_t>(ScriptAddr_Make(SEG_DATA, static_cast<uint32_t>(processor->slot), uint32_t(offset)));
}

int32_t QjFlag(ScenarioProcessor*, const int32_t* cells, int32_t count) { 
  int32_t value = arg(cells, count, 0);
  return Hook_callOr(AdvServices_get(), value, &AdvServices::qjFlag, value);
}

int32_t GetItem(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  return handleResult(FrameLayer_GetItem(layerArg(cells, count, 0), arg(cells, count, 1)));
}

// The arguments are marked as script cells for the time of the delivery.
int32_t SendMessage(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  FrameLayer* layer = layerArg(cells, count, 0);
  if (!layer) return 0;
  int command = arg(cells, count, 1);
  std::vector<ScriptCommand>& marks = natives().scriptCommands;
  marks.push_back({layer, command});
  struct Unmark {
    std::vector<ScriptCommand>& marks;
    ~Unmark() { marks.pop_back(); }  // also when an exit leaves the handler
  } unmark{marks};
  WPARAM wparam = static_cast<WPARAM>(addressArg(cells, count, 2));
  LPARAM lparam = static_cast<LPARAM>(arg(cells, count, 3));
  return static_cast<int32_t>(FrameLayer_SendMessage(layer, command, wparam, lparam));
}

int32_t SetVisible(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  FrameLayer_SetVisible(layerArg(cells, count, 0), arg(cells, count, 1));
  return 0;
}

int32_t SetFocus(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  FrameLayer_SetFocus(layerArg(cells, count, 0));
  return 0;
}

int32_t SetEnable(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  FrameLayer_SetEnable(layerArg(cells, count, 0), arg(cells, count, 1));
  return 0;
}

// A draw modulo n, the division unsigned. n = 0 has no range: 0, and the draw is still made.
int32_t RandomNative(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  uint32_t n = addressArg(cells, count, 0);
  uint32_t draw = static_cast<uint32_t>(Rand_next(&natives().seed));
  if (n == 0) {
    DebugLog(u"! Random: range 0\n");
    return 0;
  }
  return static_cast<int32_t>(draw % n);
}

int32_t TimerWait(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  System_TimerWait(arg(cells, count, 0));
  return 1;
}

// Copies a text into a destination: cut (terminator kept) when it does not fit.
[[gnu::always_inline]] inline void copyText(const char* name, char16_t* to, size_t room, const char16_t* text,
                                            size_t length) {
  size_t n = std::min(length, room - 1);
  if (n < length) DebugLog(u"! %S: %d of %d characters fit\n", name, static_cast<int>(n), static_cast<int>(length));
  ScriptText_MoveUnits(to, text, n);
  to[n] = 0;
}

// strcpy and strcat with both operands resolved and the lines said; apart from the natives, so
// that a text that fits whole goes through them without this frame.
[[gnu::noinline]] int32_t CopyResolved(const int32_t* cells, int32_t count) {
  char16_t* to = nullptr;
  size_t room = 0, length = 0;
  to = Script_ResolveDestination(addressArg(cells, count, 0), &room);
  const char16_t* text = Script_ResolveText(addressArg(cells, count, 1), &length);
  if (!to || !room || !text) DebugLog(u"! strcpy: refused\n");
  else copyText("strcpy", to, room, text, length);
  return arg(cells, count, 0);
}

[[gnu::noinline]] int32_t AppendResolved(const int32_t* cells, int32_t count) {
  char16_t* to = nullptr;
  size_t room = 0, length = 0;
  to = Script_ResolveDestination(addressArg(cells, count, 0), &room);
  const char16_t* text = Script_ResolveText(addressArg(cells, count, 1), &length);
  size_t used = to ? Script_TextLength(to, room) : 0;  // its own terminator must lie inside its segment
  if (!to || used >= room || !text) DebugLog(u"! strcat: refused\n");
  else copyText("strcat", to + used, room - used, text, length);
  return arg(cells, count, 0);
}

// Each begins with its quick form (registered with it below).
int32_t StrCpy(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  int32_t result;
  if (Script_CopyTextQuick(cells, count, &result)) return result;
  return CopyResolved(cells, count);
}

int32_t StrCat(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  int32_t result;
  if (Script_AppendTextQuick(cells, count, &result)) return result;
  return AppendResolved(cells, count);
}

// Its quick form (registered with it below) is the way it takes for the texts the quick
// formatter makes whole.
int32_t SPrintF(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  size_t room = 0;
  char16_t* to = destination(addressArg(cells, count, 0), &room);
  if (!to) {
    DebugLog(u"! sprintf: refused\n");
    return -1;
  }
  int written = ScriptFmt_Format(to, room, cells, count, 1);
  if (written < 0) DebugLog(u"! sprintf: cut at the end of the destination's segment, or refused\n");
  return written;
}

int32_t SScanF(ScenarioProcessor*, const int32_t* cells, int32_t count) { return ScriptFmt_Scan(cells, count, 0, 1); }

int32_t MemCpy(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  uint32_t bytes = addressArg(cells, count, 2);
  if (bytes) {
    const void* from = Script_Resolve(addressArg(cells, count, 1), bytes, false);
    void* to = from ? Script_Resolve(addressArg(cells, count, 0), bytes, true) : nullptr;
    if (to) std::memmove(to, from, bytes);
    else DebugLog(u"! memcpy: %u bytes refused\n", bytes);
  }
  return arg(cells, count, 0);
}

int32_t CsvOpen(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  const char16_t* path = textArg(cells, count, 0);
  return path ? static_cast<int32_t>(CSV_Open(path)) : 0;
}

// A table's texts live in the calling context's host-text arena under the table as owner
// until the table is closed.
uintptr_t textOwner(uint32_t table) { return reinterpret_cast<uintptr_t>(CsvHandle_Get(table)); }

int32_t CsvClose(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  uint32_t table = addressArg(cells, count, 0);
  if (uintptr_t owner = textOwner(table)) ScriptText_ReleaseEverywhere(owner);
  CSV_Close(table);
  return 0;
}

int32_t CsvGetNumber(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  return CSV_GetNumber(addressArg(cells, count, 0), arg(cells, count, 1), arg(cells, count, 2));
}

int32_t CsvRefString(ScenarioProcessor* processor, const int32_t* cells, int32_t count) {
  uint32_t table = addressArg(cells, count, 0);
  uintptr_t owner = textOwner(table);
  if (!owner) return 0;
  const char16_t* text = CSV_RefString(table, arg(cells, count, 1), arg(cells, count, 2));
  return static_cast<int32_t>(ScriptText_Put(processor, owner, text ? text : u""));
}

int32_t CsvGetCount(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  return CSV_GetCount(addressArg(cells, count, 0));
}

int32_t CsvFindString(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  const char16_t* text = textArg(cells, count, 2);
  return text ? CSV_FindString(addressArg(cells, count, 0), arg(cells, count, 1), text) : -1;
}

// The script's trace call: switched off in this system.
int32_t OutDebug(ScenarioProcessor*, const int32_t*, int32_t) { return 0; }

int32_t AwaitNative(ScenarioProcessor*, const int32_t*, int32_t) { return System_Await(); }
int32_t GetResult(ScenarioProcessor*, const int32_t*, int32_t) { return System_GetResult(); }

// ---- the table ----

struct NativeEntry {
  const char16_t* name;
  NativeFn function;
};

// In the order the natives are linked.
constexpr NativeEntry kNatives[] = {
    {u"System_ChangeScreen", ChangeScreen},
    {u"System_TakeScreen", TakeScreen},
    {u"System_GetScreen", GetScreen},
    {u"VarneSystem_OpenDialog", OpenDialog},
    {u"VarneSystem_PlaySystemSE", PlaySystemSE},
    {u"tag", Tag},
    {u"getbgmtime", GetBgmTime},
    {u"DayOfWeek", DayOfWeek},
    {u"toaddr", ToAddr},
    {u"qj_flag", QjFlag},
    {u"FrameLayer_GetItem", GetItem},
    {u"FrameLayer_SendMessage", SendMessage},
    {u"FrameLayer_SetVisible", SetVisible},
    {u"FrameLayer_SetFocus", SetFocus},
    {u"FrameLayer_SetEnable", SetEnable},
    {u"Random", RandomNative},
    {u"System_TimerWait", TimerWait},
    {u"strcpy", StrCpy},
    {u"strcat", StrCat},
    {u"sprintf", SPrintF},
    {u"sscanf", SScanF},
    {u"memcpy", MemCpy},
    {u"CSV_Open", CsvOpen},
    {u"CSV_Close", CsvClose},
    {u"CSV_GetNumber", CsvGetNumber},
    {u"CSV_RefString", CsvRefString},
    {u"CSV_GetCount", CsvGetCount},
    {u"CSV_FindString", CsvFindString},
    {u"out_debug", OutDebug},
    {u"System_Await", AwaitNative},
    {u"System_GetResult", GetResult},
};
static_assert(sizeof(kNatives) / sizeof(kNatives[0]) == 31);

void link(ScenarioProcessor* processor, const std::u16string& name, NativeFn function) {
  if (FunctionTable_Find(processor->memory->functions, name))
    ScenarioProcessor_RegisterFunction(processor, name, CALL_CDECL, function);
}

}  // namespace

void VarneSystem_registerNatives(ScenarioProcessor* processor) {
  if (!processor || !processor->memory) return;
  Native_SetQuick(StrCpy, Script_CopyTextQuick);
  Native_SetQuick(StrCat, Script_AppendTextQuick);
  Native_SetQuick(SPrintF, ScriptFmt_PrintQuick);
  for (const NativeEntry& entry : kNatives) link(processor, entry.name, entry.function);
  for (const auto& [name, function] : natives().added) link(processor, name, function);
}

void VarneSystem_addNative(const std::u16string& name, NativeFn function) {
  natives().added.emplace_back(name, function);
}

void VarneSystem_seedRandom(uint32_t seed) {
  out_debug(u"random seed : %d\n", static_cast<int>(seed));
  natives().seed = seed;
}

int Rand_next(uint32_t* seed) { return Random_NextFrom(seed); }

uint32_t VarneSystem_layerHandle(FrameLayer* layer) {
  if (!layer || (layer->flags & FL_DELETED)) return 0;
  Natives& n = natives();
  auto found = n.handleOf.find(layer);
  if (found != n.handleOf.end()) return found->second;
  dropDeletedLayers();
  uint32_t handle = HandleTable_Add(&n.layers, layer, kLayerHandleType);
  if (!handle) {
    DebugLog(u"! layer handles: the table is full\n");
    return 0;
  }
  FrameLayer_addRef(layer);
  n.handleOf.emplace(layer, handle);
  return handle;
}

FrameLayer* VarneSystem_layerFromHandle(uint32_t handle) {
  auto* layer = static_cast<FrameLayer*>(HandleTable_Get(&natives().layers, handle, kLayerHandleType));
  if (!layer) return nullptr;
  if (layer->flags & FL_DELETED) {
    dropHandle(handle, layer);
    return nullptr;
  }
  return layer;
}

void VarneSystem_releaseLayerHandles() {
  Natives& n = natives();
  std::vector<FrameLayer*> held;
  for (const auto& entry : n.handleOf) held.push_back(entry.first);
  n.handleOf.clear();
  n.layers = HandleTable{};
  for (FrameLayer* layer : held) FrameLayer_release(layer);
}

bool VarneSystem_isScriptCommand(const FrameLayer* layer, int command) {
  const std::vector<ScriptCommand>& marks = natives().scriptCommands;
  return !marks.empty() && marks.back().layer == layer && marks.back().command == command;
}

void VarneSystem_resetNativesForTests() {
  VarneSystem_releaseLayerHandles();
  Natives& n = natives();
  n.added.clear();
  n.scriptCommands.clear();
  n.seed = 1;
}
