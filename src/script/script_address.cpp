#include "script/script_address.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/debug_log.h"
#include "script/processor.h"
#include "script/program.h"
#include "script/script_format.h"
#include "script/script_memory.h"

namespace {
// The context slots: one table for the process. Slot numbers go round, so a freed slot is
// reused last. Taking and giving back a slot holds the lock; the resolver, which every string
// native calls several times, reads a slot without it.
struct SlotTable {
  std::mutex lock;
  std::atomic<ScenarioProcessor*> slots[SCRIPT_SLOT_COUNT] = {};
  uint32_t next = 0;
};
// Initialised before any code runs, so the resolver reads it without a guard.
constinit SlotTable gSlotTable;
SlotTable& slotTable() { return gSlotTable; }

struct Segment {
  uint8_t* base = nullptr;
  uint32_t size = 0;
  bool writable = false;
};

// The bytes of the live host-text block the offset falls in (no base when there is none).
[[gnu::noinline]] Segment FindHostText(ScenarioProcessor* p, uint32_t offset) {
  auto& live = p->hostText.live;
  auto it = live.upper_bound(offset);
  if (it == live.begin()) return {};
  --it;
  if (offset >= it->first + it->second.size) return {};
  // Bounded by the end of the block the offset falls in.
  return {p->hostText.bytes.data(), it->first + it->second.size, false};
}

// The bytes of the segment an address names (no base when it names none); for host text only
// the live block it falls in. Inline in every resolver: the natives resolve several addresses
// a call.
[[gnu::always_inline]] inline Segment FindSegment(uint32_t address) {
  uint32_t segment = ScriptAddr_Segment(address);
  ScenarioProcessor* p = slotTable().slots[ScriptAddr_Slot(address)].load(std::memory_order_acquire);
  if (!p) return {};
  if (segment == SEG_DATA) {
    if (!p->memory) return {};
    return {p->memory->area.get(), PROCESSOR_MEMORY_SIZE, true};
  }
  if (segment == SEG_STRINGS) {
    if (!p->program) return {};
    return {p->program->stringPool.data(), uint32_t(p->program->stringPoolSize), false};
  }
  if (segment == SEG_HOSTTEXT) return FindHostText(p, ScriptAddr_Offset(address));
  return {};
}

// The units of text[0..units) before its first zero unit; units when there is none.
[[gnu::always_inline]] inline size_t TextLength(const char16_t* text, size_t units) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  size_t i = 0;
#if defined(__SSE2__)
  // Eight units at a time.
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= units; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
    if (unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, zero))))
      return i + (unsigned(__builtin_ctz(mask)) >> 1);
  }
#endif
  // Four units at a time (a zero unit sets its top bit in the test), then one at a time.
  for (; i + 4 <= units; i += 4) {
    uint64_t word;
    memcpy(&word, p + 2 * i, 8);
    if ((word - 0x0001000100010001ull) & ~word & 0x8000800080008000ull) break;
  }
  for (; i < units; ++i) {
    uint16_t unit;
    memcpy(&unit, p + 2 * i, 2);
    if (unit == 0) return i;
  }
  return units;
}

// A terminated text at the address inside its segment, or null; its length when asked.
[[gnu::always_inline]] inline const char16_t* FindText(uint32_t address, size_t* length) {
  Segment s = FindSegment(address);
  uint32_t offset = ScriptAddr_Offset(address);
  if (!s.base || (offset & 1) || offset >= s.size) return nullptr;
  const char16_t* text = reinterpret_cast<const char16_t*>(s.base + offset);
  size_t units = (s.size - offset) / 2;
  size_t n = TextLength(text, units);
  if (n == units) return nullptr;
  if (length) *length = n;
  return text;
}

// Why an address names no text, as a debug line.
[[gnu::noinline, gnu::cold]] void ReportText(uint32_t address) {
  if (address == 0) return;
  Segment s = FindSegment(address);
  uint32_t offset = ScriptAddr_Offset(address);
  if (!s.base || (offset & 1) || offset >= s.size)
    DebugLog(u"! script text address %08X is invalid\n", address);
  else
    DebugLog(u"! script text at %08X has no end inside its segment\n", address);
}
}  // namespace

int ScriptSlot_Acquire(ScenarioProcessor* processor) {
  SlotTable& t = slotTable();
  std::lock_guard<std::mutex> guard(t.lock);
  for (uint32_t i = 0; i < SCRIPT_SLOT_COUNT; ++i) {
    uint32_t slot = (t.next + i) % SCRIPT_SLOT_COUNT;
    if (!t.slots[slot].load(std::memory_order_relaxed)) {
      t.slots[slot].store(processor, std::memory_order_release);
      t.next = (slot + 1) % SCRIPT_SLOT_COUNT;
      return int(slot);
    }
  }
  return -1;
}

void ScriptSlot_Release(int slot) {
  if (slot < 0 || slot >= int(SCRIPT_SLOT_COUNT)) return;
  SlotTable& t = slotTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.slots[slot].store(nullptr, std::memory_order_release);
}

ScenarioProcessor* ScriptSlot_Processor(int slot) {
  if (slot < 0 || slot >= int(SCRIPT_SLOT_COUNT)) return nullptr;
  return slotTable().slots[slot].load(std::memory_order_acquire);
}

namespace {
// Why an address was refused, as a debug line: it leaves its segment, or asks to write a
// read-only one.
[[gnu::noinline, gnu::cold]] void ReportRefused(uint32_t address, uint32_t bytes, bool outside) {
  if (outside) DebugLog(u"! script address %08X (%u bytes) is outside its segment\n", address, bytes);
  else DebugLog(u"! script address %08X is read-only\n", address);
}

// Script_Resolve, inline in the resolvers of this file.
[[gnu::always_inline]] inline void* Resolve(uint32_t address, uint32_t bytes, bool writable) {
  if (address == 0) return nullptr;
  Segment s = FindSegment(address);
  uint32_t offset = ScriptAddr_Offset(address);
  bool outside = uint64_t(offset) + bytes > s.size || !s.base;
  if (!outside && (!writable || s.writable)) return s.base + offset;
  ReportRefused(address, bytes, outside);
  return nullptr;
}
}  // namespace

void* Script_Resolve(uint32_t address, uint32_t bytes, bool writable) { return Resolve(address, bytes, writable); }

size_t Script_TextLength(const char16_t* text, size_t units) { return TextLength(text, units); }

const char16_t* Script_ResolveTextQuiet(uint32_t address, size_t* length) { return FindText(address, length); }

const char16_t* Script_ResolveUnits(uint32_t address, size_t* units) {
  Segment s = FindSegment(address);
  uint32_t offset = ScriptAddr_Offset(address);
  if (!s.base || (offset & 1) || offset >= s.size) return nullptr;
  *units = (s.size - offset) / 2;
  return reinterpret_cast<const char16_t*>(s.base + offset);
}

const char16_t* Script_ResolveText(uint32_t address, size_t* length) {
  if (const char16_t* text = FindText(address, length)) return text;
  ReportText(address);
  return nullptr;
}

char16_t* Script_ResolveTextBuffer(uint32_t address, size_t units) {
  if (address & 1 || units > SCRIPT_OFFSET_LIMIT) return nullptr;
  return static_cast<char16_t*>(Resolve(address, uint32_t(units * 2), true));
}

namespace {
// Script_ResolveDestination, inline in the resolvers of this file.
[[gnu::always_inline]] inline char16_t* Destination(uint32_t address, size_t* units) {
  *units = 0;
  uint32_t offset = ScriptAddr_Offset(address);
  if (ScriptAddr_Segment(address) != SEG_DATA || offset >= PROCESSOR_MEMORY_SIZE || (offset & 1)) return nullptr;
  uint32_t room = (PROCESSOR_MEMORY_SIZE - offset) / 2;
  ScenarioProcessor* p = slotTable().slots[ScriptAddr_Slot(address)].load(std::memory_order_acquire);
  if (!p || !p->memory) {
    ReportRefused(address, 2 * room, true);
    return nullptr;
  }
  *units = room;
  return reinterpret_cast<char16_t*>(p->memory->area.get() + offset);
}
}  // namespace

char16_t* Script_ResolveDestination(uint32_t address, size_t* units) { return Destination(address, units); }

bool Script_ResolvePrintOperands(uint32_t to, uint32_t format, ScriptPrintOperands* out) {
  uint32_t offset = ScriptAddr_Offset(to);
  if (ScriptAddr_Segment(to) != SEG_DATA || offset >= PROCESSOR_MEMORY_SIZE || (offset & 1)) return false;
  ScenarioProcessor* p = slotTable().slots[ScriptAddr_Slot(to)].load(std::memory_order_acquire);
  if (!p || !p->memory) return false;
  out->to = reinterpret_cast<char16_t*>(p->memory->area.get() + offset);
  out->room = (PROCESSOR_MEMORY_SIZE - offset) / 2;
  uint32_t formatOffset = ScriptAddr_Offset(format);
  if (ScriptAddr_Segment(format) == SEG_STRINGS && ScriptAddr_Slot(format) == ScriptAddr_Slot(to)) {
    uint32_t size = p->program ? uint32_t(p->program->stringPoolSize) : 0;
    if ((formatOffset & 1) || formatOffset >= size) return false;
    out->format = reinterpret_cast<const char16_t*>(p->program->stringPool.data() + formatOffset);
    out->formatUnits = (size - formatOffset) / 2;
    return true;
  }
  out->format = Script_ResolveUnits(format, &out->formatUnits);
  return out->format != nullptr;
}

bool Script_CopyTextInContext(uint8_t* area, const uint8_t* strings, uint32_t stringSize, uint32_t toOffset,
                              uint32_t from, bool append) {
  uint32_t fromOffset = ScriptAddr_Offset(from);
  const uint8_t* source;
  uint32_t size;
  if (ScriptAddr_Segment(from) == SEG_STRINGS) {
    source = strings;
    size = stringSize;
  } else if (ScriptAddr_Segment(from) == SEG_DATA) {
    source = area;
    size = PROCESSOR_MEMORY_SIZE;
  } else {
    return false;
  }
  if (fromOffset >= size) return false;
  const char16_t* text = reinterpret_cast<const char16_t*>(source + fromOffset);
  size_t units = (size - fromOffset) / 2;
  size_t n = TextLength(text, units);
  if (n == units) return false;
  char16_t* at = reinterpret_cast<char16_t*>(area + toOffset);
  size_t room = (PROCESSOR_MEMORY_SIZE - toOffset) / 2;
  if (append) {
    size_t used = TextLength(at, room);
    at += used;
    room -= used;
  }
  if (n >= room) return false;
  ScriptText_MoveUnits(at, text, n);
  at[n] = 0;
  return true;
}

bool Script_CopyTextWhole(uint32_t to, uint32_t from, bool append) {
  // One slot for both, both offsets even, the destination inside the data area.
  uint32_t toOffset = ScriptAddr_Offset(to), fromOffset = ScriptAddr_Offset(from);
  if (ScriptAddr_Segment(to) != SEG_DATA || ScriptAddr_Slot(from) != ScriptAddr_Slot(to) ||
      ((toOffset | fromOffset) & 1) || toOffset >= PROCESSOR_MEMORY_SIZE)
    return false;
  ScenarioProcessor* p = slotTable().slots[ScriptAddr_Slot(to)].load(std::memory_order_acquire);
  if (!p || !p->memory) return false;
  // A context without a program has no strings: a text there is not found.
  const uint8_t* strings = p->program ? p->program->stringPool.data() : nullptr;
  uint32_t stringSize = p->program ? uint32_t(p->program->stringPoolSize) : 0;
  return Script_CopyTextInContext(p->memory->area.get(), strings, stringSize, toOffset, from, append);
}

namespace {
// Script_CopyLiteral past its checks, for the copies its short way leaves: a length not found
// yet, strcat's, a literal of 16 units or more, a text that does not fit.
[[gnu::noinline]] int32_t CopyLiteralLong(ScenarioProcessor* p, uint32_t slot, uint32_t toOffset, uint32_t from,
                                          bool append, int32_t* length) {
  uint32_t size = uint32_t(p->program->stringPoolSize);
  const char16_t* text = reinterpret_cast<const char16_t*>(p->program->stringPool.data() + from);
  if (*length < 0) {
    size_t units = (size - from) / 2, n = TextLength(text, units);
    if (n == units) return 0;
    *length = int32_t(n);
  }
  size_t n = size_t(*length);
  char16_t* at = reinterpret_cast<char16_t*>(p->memory->area.get() + toOffset);
  size_t room = (PROCESSOR_MEMORY_SIZE - toOffset) / 2;
  if (append) {
    size_t used = TextLength(at, room);
    at += used;
    room -= used;
  }
  if (n >= room) return 0;
  ScriptText_MoveUnits(at, text, n + 1);  // its terminator with it
  return int32_t(ScriptAddr_Make(SEG_DATA, slot, toOffset));
}
}  // namespace

int32_t Script_CopyLiteral(uint32_t slot, uint32_t toOffset, uint32_t from, bool append, const VMCode* decoded,
                           int32_t* length) {
  ScenarioProcessor* p = slotTable().slots[slot].load(std::memory_order_acquire);
  if (toOffset >= PROCESSOR_MEMORY_SIZE || !p || !p->memory || !p->program || p->program->decoded != decoded ||
      from >= uint32_t(p->program->stringPoolSize))
    return 0;
  // strcpy of a literal of fewer than 16 units whose length is known (-1 is not) into a room
  // that holds it: its units and its terminator moved at once.
  size_t n = size_t(uint32_t(*length));
  if (append || n >= 16 || n >= (PROCESSOR_MEMORY_SIZE - toOffset) / 2)
    return CopyLiteralLong(p, slot, toOffset, from, append, length);
  ScriptText_MoveUnits(reinterpret_cast<char16_t*>(p->memory->area.get() + toOffset),
                       reinterpret_cast<const char16_t*>(p->program->stringPool.data() + from), n + 1);
  return int32_t(ScriptAddr_Make(SEG_DATA, slot, toOffset));
}

bool Script_CopyTextQuick(const int32_t* cells, int32_t count, int32_t* result) {
  if (count < 2 || !Script_CopyTextWhole(uint32_t(cells[0]), uint32_t(cells[1]), false)) return false;
  *result = cells[0];
  return true;
}

bool Script_AppendTextQuick(const int32_t* cells, int32_t count, int32_t* result) {
  if (count < 2 || !Script_CopyTextWhole(uint32_t(cells[0]), uint32_t(cells[1]), true)) return false;
  *result = cells[0];
  return true;
}

uint32_t ScriptText_Put(ScenarioProcessor* p, uintptr_t owner, std::u16string_view text) {
  if (!p) return 0;
  HostTextArena& a = p->hostText;
  uint64_t need64 = (uint64_t(text.size()) + 1) * 2;
  need64 = (need64 + 3) & ~uint64_t(3);
  if (need64 >= SCRIPT_OFFSET_LIMIT) return 0;
  uint32_t need = uint32_t(need64);
  if (a.bytes.empty()) a.bytes.assign(4, 0);  // offset 0 is never handed out
  uint32_t at = 0;
  for (auto it = a.freeRanges.begin(); it != a.freeRanges.end(); ++it) {
    if (it->second >= need) {
      at = it->first;
      uint32_t rest = it->second - need;
      a.freeRanges.erase(it);
      if (rest) a.freeRanges.emplace(at + need, rest);
      break;
    }
  }
  if (!at) {
    if (a.bytes.size() + need > SCRIPT_OFFSET_LIMIT) {
      DebugLog(u"! host text arena full\n");
      return 0;
    }
    at = uint32_t(a.bytes.size());
    a.bytes.resize(a.bytes.size() + need);
  }
  uint8_t* dst = a.bytes.data() + at;
  if (!text.empty()) memcpy(dst, text.data(), text.size() * 2);
  memset(dst + text.size() * 2, 0, need - text.size() * 2);
  a.live.emplace(at, HostTextArena::Block{need, owner});
  return ScriptAddr_Make(SEG_HOSTTEXT, uint32_t(p->slot), at);
}

void ScriptText_Release(ScenarioProcessor* p, uintptr_t owner) {
  if (!p) return;
  HostTextArena& a = p->hostText;
  for (auto it = a.live.begin(); it != a.live.end();) {
    if (it->second.owner != owner) {
      ++it;
      continue;
    }
    uint32_t at = it->first, size = it->second.size;
    it = a.live.erase(it);
    // Merge with the free neighbours.
    auto next = a.freeRanges.lower_bound(at);
    if (next != a.freeRanges.end() && next->first == at + size) {
      size += next->second;
      next = a.freeRanges.erase(next);
    }
    if (next != a.freeRanges.begin()) {
      auto prev = std::prev(next);
      if (prev->first + prev->second == at) {
        prev->second += size;
        continue;
      }
    }
    a.freeRanges.emplace(at, size);
  }
  if (a.live.empty()) {
    a.freeRanges.clear();
    a.bytes.clear();
  }
}

void ScriptText_ReleaseEverywhere(uintptr_t owner) {
  for (uint32_t slot = 0; slot < SCRIPT_SLOT_COUNT; ++slot)
    if (ScenarioProcessor* p = ScriptSlot_Processor(int(slot))) ScriptText_Release(p, owner);
}

size_t ScriptText_LiveCount(const ScenarioProcessor* p) { return p ? p->hostText.live.size() : 0; }

uint32_t HandleTable_Add(HandleTable* table, void* object, uint32_t type) {
  if (!table || !object) return 0;
  uint32_t index;
  if (!table->freeList.empty()) {
    index = table->freeList.back();
    table->freeList.pop_back();
  } else {
    if (table->entries.size() >= (1u << 20) - 1) return 0;
    index = uint32_t(table->entries.size());
    table->entries.emplace_back();
  }
  HandleTable::Entry& e = table->entries[index];
  e.object = object;
  e.type = type;
  return (e.generation & 0x7FFu) << 20 | (index + 1);
}

static HandleTable::Entry* Lookup(const HandleTable* table, uint32_t handle) {
  if (!table || handle == 0 || (handle & 0x80000000u)) return nullptr;
  uint32_t index = (handle & 0xFFFFFu) - 1;
  if (index >= table->entries.size()) return nullptr;
  auto* e = const_cast<HandleTable::Entry*>(&table->entries[index]);
  if (!e->object || (e->generation & 0x7FFu) != (handle >> 20)) return nullptr;
  return e;
}

void* HandleTable_Get(const HandleTable* table, uint32_t handle, uint32_t type) {
  HandleTable::Entry* e = Lookup(table, handle);
  if (!e || e->type != type) {
    if (handle) DebugLog(u"! invalid handle %08X\n", handle);
    return nullptr;
  }
  return e->object;
}

bool HandleTable_Remove(HandleTable* table, uint32_t handle) {
  HandleTable::Entry* e = Lookup(table, handle);
  if (!e) return false;
  e->object = nullptr;
  e->generation = (e->generation % 0x7FFu) + 1;  // 1..2047, never 0
  table->freeList.push_back(uint32_t(e - table->entries.data()));
  return true;
}
