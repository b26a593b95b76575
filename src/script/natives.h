// The function table: every function the byte code can call, by index and by name.
//
// Script functions (call type 3) are called with CALL and keep their code offset in `address`.
// Natives (call types 1 and 2) are engine functions linked by name after a program is loaded;
// all of them have one signature: the processor that calls, the argument cells (cells[0] is
// the first script argument) and their count, returning one cell. The call type is kept as the
// program declared it (1 caller-cleans, 2 callee-cleans); for the machine the difference is
// only which side removes the arguments, and the call frame of CALL_C does that for both.
// An entry that was never linked yields 0 and runs nothing.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct ScenarioProcessor;
class ScriptIn;
class ScriptOut;

using NativeFn = int32_t (*)(ScenarioProcessor* processor, const int32_t* cells, int32_t count);
// A native's quick form: the first thing the native does, for the calls that need nothing more
// (true, with the native's result in *result), done without the machine's registers, debug
// lines or subroutines; false, with nothing written and nothing said, where the native has more
// to do. The machine may run the quick form first and the native only where it gives false, so
// a native that has one begins with it.
using NativeQuickFn = bool (*)(const int32_t* cells, int32_t count, int32_t* result);

enum CallType : int32_t {
  CALL_UNLINKED = 0, CALL_CDECL = 1, CALL_STDCALL = 2, CALL_SCRIPT = 3,
};

struct FunctionEntry {
  int32_t index = 0;
  int32_t callType = CALL_UNLINKED;
  std::u16string name;
  uint32_t address = 0;        // script function: code offset (-1 declared, not defined)
  NativeFn native = nullptr;   // linked native; images never hold host pointers
};

struct FunctionTable {
  std::vector<FunctionEntry*> entries;                  // owned, by index
  std::unordered_map<std::u16string, int32_t> byName;   // case-sensitive, first entry wins
  std::vector<NativeFn> callable;  // by index: the native a call runs, null for none (kept by
                                   // FunctionTable_Add, _Insert and _Link)
  std::vector<NativeQuickFn> quick;  // by index: that native's quick form, null for none (kept
                                     // with `callable`)
  // Which entries the table holds and what they are linked to, as a number no other state of
  // any table has had: FunctionTable_New, _Add, _Insert and _Link each draw a new one. Drawn
  // from 1 up; once those are spent, and for a table not made by FunctionTable_New, 0, which
  // tells nothing.
  int32_t stamp = 0;
};

// Gives a native its quick form (main thread; before tables link the native: linking looks it up).
void Native_SetQuick(NativeFn native, NativeQuickFn quick);
NativeQuickFn Native_Quick(NativeFn native);  // null for none

FunctionTable* FunctionTable_New();
void FunctionTable_Free(FunctionTable* table);
int32_t FunctionTable_Add(FunctionTable* table, const std::u16string& name);
// Adds an entry read from a program image (by name and at the end); takes ownership.
void FunctionTable_Insert(FunctionTable* table, FunctionEntry* entry);
FunctionEntry* FunctionTable_Find(const FunctionTable* table, const std::u16string& name);
FunctionEntry* FunctionTable_Get(const FunctionTable* table, int32_t index);
int32_t FunctionTable_Count(const FunctionTable* table);
// Links a native (call type 1 or 2, native set) or a script function (call type 3, address =
// code offset). A name the table lacks logs "LINK ERROR : %s\n" and changes nothing.
bool FunctionTable_Link(FunctionTable* table, const std::u16string& name, int32_t callType,
                        NativeFn native, uint32_t address = 0);
int32_t FunctionTable_CallNative(FunctionTable* table, ScenarioProcessor* processor,
                                 int32_t index, const int32_t* cells, int32_t count);

// Section 2 of a program image: u32 n, then per entry a string name, u32 index, u32 call
// type, u32 code offset. A linked native is written with call type 0 and offset 0.
bool FunctionTable_ReadEntries(FunctionTable* table, ScriptIn& in);
bool FunctionTable_WriteEntries(const FunctionTable* table, ScriptOut& out);
