// A compiled script program in memory and its image format (exec.dat, append.dat).
//
// Image: seven sections, all integers u32 little-endian, no magic:
//   1 global symbols (u32 n, n symbols, u32 data size)   2 functions (u32 n, entries)
//   3 labels (u32 n, name and code offset each)           4 string pool (u32 size, bytes)
//   5 code (u32 size, bytes)                              6 message index (u32 n, {offset, length})
//   7 message text (u32 size, bytes)
// The reader checks every count and size against what the stream still holds and refuses an
// image whose labels, functions or message runs point outside its code or text; a refused
// image leaves the processor as it was. Code offsets stay code offsets: natives are linked by
// name into separate fields after loading.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class ScriptIn;
class ScriptOut;
struct Scope;
struct FunctionTable;
struct ScenarioProcessor;
struct VMCode;

struct ScriptLabel {
  std::u16string name;
  int32_t codeOffset = -1;  // -1 while declared but not placed
  int32_t index = 0;        // position in the labels array
  int32_t readCount = 0;
  int32_t patchChain = -1;  // newest jump operand waiting for this label (compiler)
};

struct MessageIndexItem {
  uint32_t offset;  // bytes into the message text
  uint32_t length;  // bytes, without the terminator
};

struct Program {
  std::vector<ScriptLabel*> labels;                       // owned, by index
  std::unordered_map<std::u16string, int32_t> labelIndex; // case-sensitive, first wins
  std::vector<uint8_t> code;          // capacity; codeSize bytes are used
  int32_t codeSize = 0;               // also the compiler's emit position
  std::vector<uint8_t> messageText;
  int32_t messageTextSize = 0;
  std::vector<MessageIndexItem> messageIndex;
  std::vector<uint8_t> stringPool;    // NUL-terminated UTF-16 strings by byte offset
  int32_t stringPoolSize = 0;
  VMCode* decoded = nullptr;          // the code as the machine runs it, made when installed
};

// The largest string pool whose offsets a script address can hold.
constexpr uint32_t PROGRAM_MAX_STRING_POOL = 1u << 24;
constexpr uint32_t PROGRAM_MAX_CODE = 1u << 28;

// Buffers of the given sizes, zero-filled (the compiler uses 12 MB, 12 MB and 4 MB).
Program* Program_New(int32_t codeSize, int32_t messageSize, int32_t stringPoolSize);
void Program_Free(Program* program);
int32_t Program_FindLabel(const Program* program, const std::u16string& name);
ScriptLabel* Program_GetLabel(const Program* program, int32_t index);
const MessageIndexItem* Program_GetMessageIndex(const Program* program, int32_t n);
// Appends a label (the compiler, the writer's tests); its index is its position.
ScriptLabel* Program_AddLabel(Program* program, const std::u16string& name, int32_t codeOffset);

// A parsed image, not yet installed in a processor.
struct ProgramImage {
  Program* program = nullptr;
  Scope* globals = nullptr;
  FunctionTable* functions = nullptr;
};
void ProgramImage_Free(ProgramImage* image);
// Reads and checks an image; the caller installs it (ScenarioProcessor_Install) or frees it.
bool Program_Parse(ScriptIn& in, ProgramImage* image);
bool Program_Write(const Program* program, const Scope* globals, const FunctionTable* functions,
                   ScriptOut& out);
