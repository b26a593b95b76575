// The variable store of one processor: a fixed 256 KB area holding the machine stack in its
// first 4096 bytes and the program's globals at the offsets the compiler gave them, with the
// program's global scope and function table.
//
// Flag format (global.dat with mode 1, the state record with mode 0): u32 count, then per
// variable a length-prefixed name, u32 size and the bytes. Mode 1 selects the static globals
// (storage class 3), mode 0 the others. Loading tolerates unknown names and size changes and
// never loads a static "s_scene" (that exact lower-case prefix).
//
// Programs whose globals start below 4096 keep their stored offsets and share bytes with the
// stack; the machine's checks keep such an overlap inside the area. A symbol whose bytes would
// leave the area is not addressable.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Scope;
struct Symbol;
struct FunctionTable;
class ScriptIn;
class ScriptOut;

constexpr uint32_t PROCESSOR_MEMORY_SIZE = 262144;

// The area comes from calloc: zero pages that take no memory until the program writes to them.
struct ProcessorAreaFree {
  void operator()(uint8_t* area) const;
};

struct ProcessorMemory {
  Scope* globalScope = nullptr;   // owned
  Scope* lookupScope = nullptr;   // names resolve here; the global scope
  int32_t reserved = 0;
  int32_t dataSize = 0;
  int32_t dataSizeAtStart = 0;
  FunctionTable* functions = nullptr;  // owned
  std::unique_ptr<uint8_t[], ProcessorAreaFree> area;  // PROCESSOR_MEMORY_SIZE bytes, zero-filled
};

// One stored variable of a flag record, parsed but not yet applied.
struct FlagRecord {
  std::u16string name;
  std::vector<uint8_t> bytes;
};

ProcessorMemory* ProcessorMemory_New(Scope* globalScope);  // takes the scope
void ProcessorMemory_Reset(ProcessorMemory* memory);
void ProcessorMemory_Free(ProcessorMemory* memory);
// Goes up whenever a variable store is made or freed: an address found by name stays the
// variable's while the count and the processor holding the store are the same.
uint64_t ProcessorMemory_generation();
// Address of a global by name (case-insensitive) and its symbol; null when missing (logged
// "識別子が見つかりません : %s\n"), when not global, or when its bytes leave the area.
uint8_t* ProcessorMemory_Find(ProcessorMemory* memory, const std::u16string& name, Symbol** symbol);
uint8_t* ProcessorMemory_GetAddress(ProcessorMemory* memory, const std::u16string& name);
// The bytes of a symbol inside the area, or null.
uint8_t* ProcessorMemory_SymbolBytes(ProcessorMemory* memory, const Symbol* symbol);
void ProcessorMemory_ClearLocals(ProcessorMemory* memory);
void ProcessorMemory_ClearAll(ProcessorMemory* memory);
int ProcessorMemory_SaveFlags(ProcessorMemory* memory, ScriptOut& out, int mode);
// Reads and applies a flag record; 0 (memory unchanged) when the record is damaged.
int ProcessorMemory_LoadFlags(ProcessorMemory* memory, ScriptIn& in, int mode);
// The two halves of loading, so a caller can refuse a whole record before changing anything.
bool ProcessorMemory_ParseFlags(ScriptIn& in, std::vector<FlagRecord>* records);
void ProcessorMemory_ApplyFlags(ProcessorMemory* memory, const std::vector<FlagRecord>& records, int mode);
