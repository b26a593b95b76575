// 32-bit script addresses and validated handles.
//
// Script values are 32-bit, so a script never holds a host pointer. An address is
//   bits 31..30  segment: 1 the processor's data area (stack and globals), 2 the program's
//                string pool, 3 the context's host-text arena (0 is no segment: 0 is null)
//   bits 29..24  context slot: the processor the segment belongs to, so an address stored by
//                one context still resolves while another runs
//   bits 23..0   byte offset inside the segment
// Every native turns addresses into host memory through Script_Resolve, which checks the
// segment, the slot, the bounds and (for writes) that the segment is writable. A freed
// context's slot is not reused until the others have been, so a stale address resolves to
// nothing rather than to another context.
//
// Engine objects handed to scripts (layers, CSV tables) are handles in a HandleTable: an index
// and a generation, checked on every use. Host text handed to a script (CSV_RefString, slot
// texts) is copied into the context's host-text arena under an owner key and stays there until
// the owner releases it (CSV_Close).
//
// Main thread only, like the machine itself; the slot table has its own lock for the
// resolver's sake.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ScenarioProcessor;
struct VMCode;

enum ScriptSegment : uint32_t { SEG_NONE = 0, SEG_DATA = 1, SEG_STRINGS = 2, SEG_HOSTTEXT = 3 };
constexpr uint32_t SCRIPT_SLOT_COUNT = 64;
constexpr uint32_t SCRIPT_OFFSET_MASK = 0x00FFFFFFu;
constexpr uint32_t SCRIPT_OFFSET_LIMIT = 0x01000000u;

inline uint32_t ScriptAddr_Make(uint32_t segment, uint32_t slot, uint32_t offset) {
  return segment << 30 | (slot & 63u) << 24 | (offset & SCRIPT_OFFSET_MASK);
}
inline uint32_t ScriptAddr_Segment(uint32_t address) { return address >> 30; }
inline uint32_t ScriptAddr_Slot(uint32_t address) { return (address >> 24) & 63u; }
inline uint32_t ScriptAddr_Offset(uint32_t address) { return address & SCRIPT_OFFSET_MASK; }

// Context slots: a processor takes one when created and gives it back when freed.
int ScriptSlot_Acquire(ScenarioProcessor* processor);  // -1 when all are taken
void ScriptSlot_Release(int slot);
ScenarioProcessor* ScriptSlot_Processor(int slot);

// The resolver: host memory of `bytes` bytes at the address, or null (with a debug line) when
// the address is null, names no live context or segment, leaves the segment, or asks to write
// a read-only segment (string pool, host text).
void* Script_Resolve(uint32_t address, uint32_t bytes, bool writable);
// A terminated UTF-16 text at the address: the terminator must lie inside the segment and the
// address must be 2-aligned. Null otherwise. length (units, without terminator) when asked.
const char16_t* Script_ResolveText(uint32_t address, size_t* length = nullptr);
// The same without the debug line, for callers that fall back on the form that logs.
const char16_t* Script_ResolveTextQuiet(uint32_t address, size_t* length = nullptr);
// The units from a 2-aligned address to the end of its segment (of its block, for host text),
// without looking for a terminator; null (nothing said) when the address names no units.
const char16_t* Script_ResolveUnits(uint32_t address, size_t* units);
// The units of text[0..units) before its first zero unit; units when there is none.
size_t Script_TextLength(const char16_t* text, size_t units);
// A writable buffer of `units` UTF-16 units (sprintf and sscanf destinations).
char16_t* Script_ResolveTextBuffer(uint32_t address, size_t units);
// The writable units from a 2-aligned address in a data area to that area's end (the string
// natives' destinations), their count to *units; null and 0 otherwise, with Script_Resolve's
// debug line when the address names no live context's data area.
char16_t* Script_ResolveDestination(uint32_t address, size_t* units);
// sprintf's destination, as Script_ResolveDestination finds it, and its format's units, as
// Script_ResolveUnits finds them (a literal of the destination's own context found with one
// look-up of the context): true where both are found; false, nothing said, otherwise.
struct ScriptPrintOperands {
  char16_t* to = nullptr;
  size_t room = 0;
  const char16_t* format = nullptr;
  size_t formatUnits = 0;
};
bool Script_ResolvePrintOperands(uint32_t to, uint32_t format, ScriptPrintOperands* out);
// strcpy (append false) and strcat (true) where the text lies in the destination's own context
// (its data area or its program's strings) and fits whole after the destination's own text:
// copied with its terminator, true. False, with nothing written and nothing said, for anything
// else: the natives then resolve the destination and the text as above, which says why.
bool Script_CopyTextWhole(uint32_t to, uint32_t from, bool append);
// The same past the look-up of the context: its data area, its program's strings (null and 0
// for none) and the destination's even offset below PROCESSOR_MEMORY_SIZE; from of that context's
// slot, at an even offset.
bool Script_CopyTextInContext(uint8_t* area, const uint8_t* strings, uint32_t stringSize, uint32_t toOffset,
                              uint32_t from, bool append);
// The same as the quick forms of strcpy (Script_CopyTextQuick) and strcat (Script_AppendTextQuick)
// (script/natives.h: NativeQuickFn): cells[0] the destination, cells[1] the text, the result the
// destination.
bool Script_CopyTextQuick(const int32_t* cells, int32_t count, int32_t* result);
bool Script_AppendTextQuick(const int32_t* cells, int32_t count, int32_t* result);
// The same for a literal of the program a context runs (strcpy's and strcat's calls with a
// literal, script/vm_code.h: VMK_TEXT_COPY): its even offset `from` in the string pool copied
// to the even offset `toOffset` of the data area, both of the context in `slot` (below
// SCRIPT_SLOT_COUNT), whose program's decoded form is `decoded`. *length is the literal's
// length in units, found by the first call (-1 until then): a pool stays as it is while its
// program's decoded form lives. The destination's address where Script_CopyTextWhole would
// copy the text, with the same copy made; 0, nothing written, otherwise.
int32_t Script_CopyLiteral(uint32_t slot, uint32_t toOffset, uint32_t from, bool append, const VMCode* decoded,
                           int32_t* length);

// Host-text arena of one context.
struct HostTextArena {
  struct Block {
    uint32_t size;
    uintptr_t owner;
  };
  std::vector<uint8_t> bytes;               // grows up to SCRIPT_OFFSET_LIMIT
  std::map<uint32_t, Block> live;           // offset -> block
  std::map<uint32_t, uint32_t> freeRanges;  // offset -> size, merged
};
// Copies text (terminated) into the processor's arena under the owner; returns its address,
// 0 when the arena is full. Offset 0 of the arena is never handed out.
uint32_t ScriptText_Put(ScenarioProcessor* processor, uintptr_t owner, std::u16string_view text);
void ScriptText_Release(ScenarioProcessor* processor, uintptr_t owner);
// Releases the owner's texts in every live context (the owner goes: CSV_Close).
void ScriptText_ReleaseEverywhere(uintptr_t owner);
size_t ScriptText_LiveCount(const ScenarioProcessor* processor);

// Validated handles: index + generation; 0 is never a handle; handles stay positive.
struct HandleTable {
  struct Entry {
    void* object = nullptr;
    uint32_t type = 0;
    uint32_t generation = 1;
  };
  std::vector<Entry> entries;
  std::vector<uint32_t> freeList;
};
uint32_t HandleTable_Add(HandleTable* table, void* object, uint32_t type);  // 0 when full
void* HandleTable_Get(const HandleTable* table, uint32_t handle, uint32_t type);
bool HandleTable_Remove(HandleTable* table, uint32_t handle);
