/*
 * Builds and queries the tables through which byte code reaches functions by index or by name.
 * Each table keeps three lists in step by position: the entries, the native a call runs, and that
 * native's quick form. Entries are added by name or read from a program image; linking by name
 * then fills in a native or a code offset, and native calls go by index through the second list.
 * Each change draws a new stamp from one process-wide counter, so a user of the table can notice
 * it by comparing numbers.
 */
#include "script/natives.h"

#include <atomic>
#include <climits>
#include <utility>

#include "platform/debug_log.h"
#include "script/script_io.h"

namespace {
std::atomic<int64_t> gStamps{0};

// A stamp no table has had (natives.h: FunctionTable::stamp).
void Restamp(FunctionTable* table) {
  // The counter is 64 bits wide, so it runs on past INT32_MAX instead of wrapping back to numbers
  // already given out. Relaxed order is enough: the numbers must differ, and no other data is
  // published through them.
  int64_t n = gStamps.fetch_add(1, std::memory_order_relaxed) + 1;
  table->stamp = n <= INT32_MAX ? int32_t(n) : 0;
}

// What a call of the entry runs: its native when it is linked as one.
NativeFn Callable(const FunctionEntry* entry) {
  bool native = entry->callType == CALL_CDECL || entry->callType == CALL_STDCALL;
  return native ? entry->native : nullptr;
}

// The natives given quick forms, and those forms (a few).
std::vector<std::pair<NativeFn, NativeQuickFn>>& quickForms() {
  static std::vector<std::pair<NativeFn, NativeQuickFn>> forms;  // main thread only
  return forms;
}
}  // namespace

void Native_SetQuick(NativeFn native, NativeQuickFn quick) {
  if (!native) return;
  for (auto& form : quickForms())
    if (form.first == native) {
      // A second call for the same native replaces its form; a null quick takes the form away.
      form.second = quick;
      return;
    }
  quickForms().emplace_back(native, quick);
}

NativeQuickFn Native_Quick(NativeFn native) {
  if (!native) return nullptr;
  for (const auto& form : quickForms())
    if (form.first == native) return form.second;
  return nullptr;
}

FunctionTable* FunctionTable_New() {
  FunctionTable* table = new FunctionTable;
  Restamp(table);
  return table;
}

void FunctionTable_Free(FunctionTable* table) {
  if (!table) return;
  for (FunctionEntry* entry : table->entries) delete entry;
  delete table;
}

int32_t FunctionTable_Add(FunctionTable* table, const std::u16string& name) {
  FunctionEntry* entry = new FunctionEntry;
  entry->index = static_cast<int32_t>(table->entries.size());
  entry->name = name;
  // emplace leaves an existing name alone, so a second entry of that name gets its own index but
  // FunctionTable_Find does not reach it.
  table->byName.emplace(name, entry->index);
  table->entries.push_back(entry);
  table->callable.push_back(nullptr);
  table->quick.push_back(nullptr);
  Restamp(table);
  return entry->index;
}

void FunctionTable_Insert(FunctionTable* table, FunctionEntry* entry) {
  // The name maps to the position in the list, not to entry->index, which an image may have set to
  // another number.
  table->byName.emplace(entry->name, static_cast<int32_t>(table->entries.size()));
  table->entries.push_back(entry);
  table->callable.push_back(Callable(entry));
  table->quick.push_back(Native_Quick(table->callable.back()));
  Restamp(table);
}

FunctionEntry* FunctionTable_Find(const FunctionTable* table, const std::u16string& name) {
  if (!table) return nullptr;
  auto it = table->byName.find(name);
  return it == table->byName.end() ? nullptr : table->entries[it->second];
}

FunctionEntry* FunctionTable_Get(const FunctionTable* table, int32_t index) {
  if (!table || index < 0 || static_cast<size_t>(index) >= table->entries.size()) return nullptr;
  return table->entries[index];
}

int32_t FunctionTable_Count(const FunctionTable* table) {
  return table ? static_cast<int32_t>(table->entries.size()) : 0;
}

bool FunctionTable_Link(FunctionTable* table, const std::u16string& name, int32_t callType,
                        NativeFn native, uint32_t address) {
  FunctionEntry* entry = FunctionTable_Find(table, name);
  if (!entry) {
    DebugLog(u"LINK ERROR : %s\n", name.c_str());
    return false;
  }
  entry->callType = callType;
  entry->native = native;
  entry->address = callType == CALL_SCRIPT ? address : 0;
  // By its position (an entry read from an image keeps the index the image gave it).
  for (size_t i = 0; i < table->entries.size(); ++i)
    if (table->entries[i] == entry) {
      table->callable[i] = Callable(entry);
      table->quick[i] = Native_Quick(table->callable[i]);
    }
  Restamp(table);
  return true;
}

// A script function, an unlinked entry and an index outside the table all give 0, which looks the
// same as a native that returned 0.
int32_t FunctionTable_CallNative(FunctionTable* table, ScenarioProcessor* processor,
                                 int32_t index, const int32_t* cells, int32_t count) {
  if (!table || index < 0 || static_cast<size_t>(index) >= table->callable.size()) return 0;
  NativeFn native = table->callable[static_cast<size_t>(index)];
  return native ? native(processor, cells, count) : 0;
}

bool FunctionTable_ReadEntries(FunctionTable* table, ScriptIn& in) {
  uint32_t count;
  if (!in.ReadU32(&count)) return false;
  int64_t left = in.Remaining();
  // An entry counts as at least 16 bytes: with 100 bytes left, 6 entries (96) pass and 7 (112) are
  // refused before the loop allocates anything. The product is taken in 64 bits so that a huge
  // count cannot wrap to a small one; a negative Remaining skips the test.
  if (left >= 0 && uint64_t(count) * 16 > uint64_t(left)) {
    DebugLog(u"! function count %u refused\n", count);
    in.Fail();
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    FunctionEntry* entry = new FunctionEntry;
    uint32_t index, callType;
    if (!in.ReadWStr(&entry->name) || !in.ReadU32(&index) || !in.ReadU32(&callType) ||
        !in.ReadU32(&entry->address)) {
      delete entry;
      return false;
    }
    entry->index = static_cast<int32_t>(index);
    entry->callType = static_cast<int32_t>(callType);
    FunctionTable_Insert(table, entry);
  }
  return true;
}

bool FunctionTable_WriteEntries(const FunctionTable* table, ScriptOut& out) {
  int32_t n = FunctionTable_Count(table);
  if (!out.WriteU32(static_cast<uint32_t>(n))) return false;
  for (int32_t i = 0; i < n; ++i) {
    const FunctionEntry* e = table->entries[i];
    bool script = e->callType == CALL_SCRIPT;
    // The entry's own index goes out, not its position i, so an image that is read and written
    // again keeps its numbers.
    if (!out.WriteWStr(e->name) || !out.WriteU32(static_cast<uint32_t>(e->index)) ||
        !out.WriteU32(static_cast<uint32_t>(script ? CALL_SCRIPT : CALL_UNLINKED)) ||
        !out.WriteU32(script ? e->address : 0))
      return false;
  }
  return true;
}
