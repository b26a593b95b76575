/*
 * Manages a script's data area, a fixed block in which the symbols of the global scope live at
 * their offsets, and saves and restores those variables as named flag records. Name lookups go
 * through the scope to a symbol and then to a bounds-checked pointer, which clearing and saving
 * also use. Loading parses the whole record first and only then clears and fills variables, so
 * damaged input changes nothing. A process-wide counter moves whenever a memory is created or
 * freed.
 */
#include "script/script_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/debug_log.h"
#include "script/natives.h"
#include "script/scope.h"
#include "script/script_io.h"
#include "script/type_chain.h"

namespace {
// Mode 1 picks the static variables; every other value picks the rest.
bool Selected(const Symbol* symbol, int mode) {
  return mode == 1 ? symbol->storageClass == STORAGE_STATIC : symbol->storageClass != STORAGE_STATIC;
}

// Compares without regard to ASCII case, so s_SCENE matches too.
bool IsScene(const std::u16string& name) {
  static const char16_t kScene[] = u"s_scene";
  if (name.size() != 7) return false;
  for (size_t i = 0; i < 7; ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    if (c != kScene[i]) return false;
  }
  return true;
}

// Starts at 1 and only goes up, so a caller that remembers a value can tell from a difference that
// some memory has been created or freed since.
std::atomic<uint64_t>& generation() {
  static std::atomic<uint64_t> count{1};
  return count;
}
}  // namespace

// Pairs with the calloc in ProcessorMemory_New; the area must not be released with delete.
void ProcessorAreaFree::operator()(uint8_t* area) const { std::free(area); }

uint64_t ProcessorMemory_generation() { return generation().load(std::memory_order_acquire); }

ProcessorMemory* ProcessorMemory_New(Scope* globalScope) {
  ProcessorMemory* memory = new ProcessorMemory;
  memory->area.reset(static_cast<uint8_t*>(std::calloc(PROCESSOR_MEMORY_SIZE, 1)));
  // The scope has not been attached yet at this point, so on bad_alloc it stays with the caller.
  if (!memory->area) {
    delete memory;
    throw std::bad_alloc();
  }
  memory->globalScope = globalScope;
  ProcessorMemory_Reset(memory);
  generation().fetch_add(1, std::memory_order_acq_rel);
  return memory;
}

// Resets only the bookkeeping: lookups start at the global scope again and the data size returns
// to what that scope occupies. The bytes in the area keep their values.
void ProcessorMemory_Reset(ProcessorMemory* memory) {
  memory->lookupScope = memory->globalScope;
  memory->reserved = 0;
  memory->dataSize = memory->dataSizeAtStart = Scope_Size(memory->globalScope);
}

// Takes the global scope and the function table down with the memory, so neither may be used or
// freed by the caller afterwards. The counter moves before anything is released.
void ProcessorMemory_Free(ProcessorMemory* memory) {
  if (!memory) return;
  generation().fetch_add(1, std::memory_order_acq_rel);
  Scope_Free(memory->globalScope);
  FunctionTable_Free(memory->functions);
  delete memory;
}

uint8_t* ProcessorMemory_SymbolBytes(ProcessorMemory* memory, const Symbol* symbol) {
  if (!memory || !symbol) return nullptr;
  int64_t size = TypeChain_Size(symbol->type);
  // The sum is done in 64 bits, so a large offset cannot wrap round and pass the check. The
  // variable has to fit whole, not just start inside the area.
  if (symbol->offset < 0 || symbol->offset + size > int64_t(PROCESSOR_MEMORY_SIZE)) return nullptr;
  return memory->area.get() + symbol->offset;
}

// *symbol is set only on success and is null on every other path, provided the caller passed a
// pointer for it.
uint8_t* ProcessorMemory_Find(ProcessorMemory* memory, const std::u16string& name, Symbol** symbol) {
  if (symbol) *symbol = nullptr;
  if (!memory) return nullptr;
  Scope* owner = Scope_FindOwner(memory->lookupScope, name);
  if (!owner) {
    DebugLog(u"識別子が見つかりません : %s\n", name.c_str());
    return nullptr;
  }
  // A name owned by another scope yields null without a log line; only global symbols are resolved
  // to bytes here.
  if (owner != memory->globalScope) return nullptr;
  Symbol* found = Scope_FindLocal(owner, name);
  uint8_t* bytes = ProcessorMemory_SymbolBytes(memory, found);
  if (!bytes) {
    DebugLog(u"! variable %s lies outside the data area\n", name.c_str());
    return nullptr;
  }
  if (symbol) *symbol = found;
  return bytes;
}

uint8_t* ProcessorMemory_GetAddress(ProcessorMemory* memory, const std::u16string& name) {
  return ProcessorMemory_Find(memory, name, nullptr);
}

// Zeroes variables one by one through their symbols, so bytes of the area that belong to no global
// symbol are left alone. Without all, static variables keep their values.
static void Clear(ProcessorMemory* memory, bool all) {
  if (!memory) return;
  int n = Scope_SymbolCount(memory->globalScope);
  for (int i = 0; i < n; ++i) {
    Symbol* symbol = Scope_SymbolAt(memory->globalScope, i);
    int32_t size = TypeChain_Size(symbol->type);
    if (size <= 0 || (!all && symbol->storageClass == STORAGE_STATIC)) continue;
    if (uint8_t* bytes = ProcessorMemory_SymbolBytes(memory, symbol)) memset(bytes, 0, size);
    if (all) DebugLog(u"[%d/%d] %s : %d\n", i, n, symbol->name.c_str(), size);
  }
}

void ProcessorMemory_ClearLocals(ProcessorMemory* memory) { Clear(memory, false); }

void ProcessorMemory_ClearAll(ProcessorMemory* memory) {
  if (!memory) return;
  DebugLog(u"ProcessorMemory_ClearAll\n");
  DebugLog(u"_scope : %p\n", static_cast<void*>(memory->globalScope));
  Clear(memory, true);
}

// Writes a count, then name, size and bytes for each selected variable. The number is not known
// until the loop ends, so a zero holds its place and is patched afterwards; the output must
// therefore support Seek. A null memory produces a record with count 0.
int ProcessorMemory_SaveFlags(ProcessorMemory* memory, ScriptOut& out, int mode) {
  int64_t countAt = out.Tell();
  out.WriteU32(0);
  uint32_t count = 0;
  int n = memory ? Scope_SymbolCount(memory->globalScope) : 0;
  for (int i = 0; i < n; ++i) {
    Symbol* symbol = Scope_SymbolAt(memory->globalScope, i);
    int32_t size = TypeChain_Size(symbol->type);
    if (size <= 0) continue;
    bool selected = Selected(symbol, mode);
    DebugLog(u"flag save g(%d) : %s\n", selected ? 1 : 0, symbol->name.c_str());
    uint8_t* bytes = ProcessorMemory_SymbolBytes(memory, symbol);
    if (!selected || !bytes) continue;
    out.WriteWStr(symbol->name);
    out.WriteU32(uint32_t(size));
    out.Write(bytes, size_t(size));
    ++count;
  }
  int64_t end = out.Tell();
  out.Seek(countAt);
  out.WriteU32(count);
  // Returns to the end so that whatever the caller writes next follows the records instead of
  // overwriting them.
  out.Seek(end);
  return 1;
}

bool ProcessorMemory_ParseFlags(ScriptIn& in, std::vector<FlagRecord>* records) {
  records->clear();
  uint32_t count;
  if (!in.ReadU32(&count)) return false;
  int64_t left = in.Remaining();
  // A record takes at least 8 bytes, 4 for the name's header and 4 for the size, so 100 remaining
  // bytes can hold no more than 12. The product is 64-bit and cannot overflow.
  if (left >= 0 && uint64_t(count) * 8 > uint64_t(left)) {
    DebugLog(u"! flag count %u refused\n", count);
    in.Fail();
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    FlagRecord record;
    uint32_t size;
    if (!in.ReadWStr(&record.name) || !in.ReadU32(&size)) return false;
    left = in.Remaining();
    // Sizes up to sixteen times the data area are accepted here, though no more than one area's
    // worth is stored per record.
    if (size > PROCESSOR_MEMORY_SIZE * 16u || (left >= 0 && size > left)) {
      DebugLog(u"! flag %s of %u bytes refused\n", record.name.c_str(), size);
      in.Fail();
      return false;
    }
    // Only the bytes a variable can hold are kept; the rest are read past.
    uint32_t keep = size < PROCESSOR_MEMORY_SIZE ? size : PROCESSOR_MEMORY_SIZE;
    record.bytes.resize(keep);
    if (!in.Read(record.bytes.data(), keep) || !in.Skip(size - keep)) return false;
    records->push_back(std::move(record));
  }
  return true;
}

// Non-static variables are zeroed first whatever the mode, so those without a record end up zero.
// Records whose name is no longer known are passed over.
void ProcessorMemory_ApplyFlags(ProcessorMemory* memory, const std::vector<FlagRecord>& records, int mode) {
  ProcessorMemory_ClearLocals(memory);
  for (const FlagRecord& record : records) {
    Symbol* symbol = nullptr;
    uint8_t* bytes = ProcessorMemory_Find(memory, record.name, &symbol);
    if (!bytes) continue;
    DebugLog(u"flag load : %s\n", record.name.c_str());
    bool selected = Selected(symbol, mode);
    // The scene variable is saved like the others but never restored from a record. The prefix
    // test is case-sensitive, so S_scene does not count as it.
    if (selected && record.name.compare(0, 2, u"s_") == 0 && IsScene(record.name)) selected = false;
    DebugLog(u"flag load g(%d) : %s\n", selected ? 1 : 0, record.name.c_str());
    if (!selected) continue;
    size_t size = size_t(TypeChain_Size(symbol->type));
    // The type may have changed size since saving, so the shorter length wins: a 4-byte record for
    // an 8-byte variable fills the first 4 bytes and leaves the other 4 untouched.
    size_t n = record.bytes.size() < size ? record.bytes.size() : size;
    if (n) memcpy(bytes, record.bytes.data(), n);
  }
}

// Returns 0 with the memory unchanged if any part of the record fails to parse, and 1 once the
// records have been applied, even if some matched no variable.
int ProcessorMemory_LoadFlags(ProcessorMemory* memory, ScriptIn& in, int mode) {
  std::vector<FlagRecord> records;
  if (!ProcessorMemory_ParseFlags(in, &records)) {
    DebugLog(u"! flag record damaged; nothing loaded\n");
    return 0;
  }
  ProcessorMemory_ApplyFlags(memory, records, mode);
  return 1;
}
