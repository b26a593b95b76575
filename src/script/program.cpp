/*
 * Creates and frees compiled script programs and moves them between memory and the image format.
 * Program_Parse fills a ProgramImage section by section and cross-checks the offsets at the end,
 * once the code and text sizes are known. Program_Write emits the sections in the order the parser
 * takes them, so a change to one needs the same change in the other. Parsing builds only into the
 * image passed in, and its caller owns whatever was built, even after a failure.
 */
#include "script/program.h"

#include <cstring>

#include "platform/debug_log.h"
#include "script/natives.h"
#include "script/scope.h"
#include "script/script_io.h"
#include "script/script_memory.h"
#include "script/vm_code.h"

// The sizes set capacity only: codeSize, messageTextSize and stringPoolSize stay 0 until something
// is emitted or read. A size of zero or less leaves that buffer empty.
Program* Program_New(int32_t codeSize, int32_t messageSize, int32_t stringPoolSize) {
  Program* program = new Program;
  if (codeSize > 0) program->code.assign(size_t(codeSize), 0);
  if (messageSize > 0) program->messageText.assign(size_t(messageSize), 0);
  if (stringPoolSize > 0) program->stringPool.assign(size_t(stringPoolSize), 0);
  return program;
}

// Deletes the labels one by one because the vector holds raw pointers. The scope and function
// table of an image are separate objects and are not freed here.
void Program_Free(Program* program) {
  if (!program) return;
  for (ScriptLabel* label : program->labels) delete label;
  VMCode_Free(program->decoded);
  delete program;
}

int32_t Program_FindLabel(const Program* program, const std::u16string& name) {
  if (!program) return -1;
  auto it = program->labelIndex.find(name);
  return it == program->labelIndex.end() ? -1 : it->second;
}

ScriptLabel* Program_GetLabel(const Program* program, int32_t index) {
  if (!program || index < 0 || size_t(index) >= program->labels.size()) return nullptr;
  return program->labels[index];
}

const MessageIndexItem* Program_GetMessageIndex(const Program* program, int32_t n) {
  if (!program || n < 0 || size_t(n) >= program->messageIndex.size()) return nullptr;
  return &program->messageIndex[n];
}

// The index is taken before the push, so it equals the label's position. With a repeated name,
// emplace keeps the first entry: the later label is still reachable by index, but a search by name
// finds the earlier one.
ScriptLabel* Program_AddLabel(Program* program, const std::u16string& name, int32_t codeOffset) {
  ScriptLabel* label = new ScriptLabel;
  label->name = name;
  label->codeOffset = codeOffset;
  label->index = int32_t(program->labels.size());
  program->labelIndex.emplace(name, label->index);
  program->labels.push_back(label);
  return label;
}

void ProgramImage_Free(ProgramImage* image) {
  Program_Free(image->program);
  Scope_Free(image->globals);
  FunctionTable_Free(image->functions);
  *image = ProgramImage{};
}

namespace {
// Logs the stream position between sections, so the log of a refused image shows how far parsing
// got.
void Ftel(ScriptIn& in) { DebugLog(u"ftel : %d\n", int(in.Tell())); }

// A sized byte section: u32 size, then the bytes.
bool ReadBlock(ScriptIn& in, std::vector<uint8_t>* out, int32_t* size, uint32_t limit,
               const char16_t* what) {
  uint32_t n;
  if (!in.ReadU32(&n)) return false;
  int64_t left = in.Remaining();
  // The size is checked before the allocation, so a corrupt count cannot demand a huge buffer. A
  // negative remainder means the stream cannot tell its length; then only the limit applies.
  if (n > limit || (left >= 0 && n > left)) {
    DebugLog(u"! %s of %u bytes refused\n", what, n);
    in.Fail();
    return false;
  }
  out->assign(n, 0);
  *size = int32_t(n);
  return in.Read(out->data(), n);
}

bool Refuse(const char16_t* what, uint32_t value) {
  DebugLog(u"! program image refused: %s (%u)\n", what, value);
  return false;
}
}  // namespace

// Overwrites the image without freeing it, so pass an empty one. On false it may hold some parts
// already built, which the caller releases with ProgramImage_Free.
bool Program_Parse(ScriptIn& in, ProgramImage* image) {
  *image = ProgramImage{};
  Program* program = image->program = Program_New(0, 0, 0);
  Ftel(in);
  if (!(image->globals = Scope_Read(in))) return false;
  Ftel(in);
  image->functions = FunctionTable_New();
  if (!FunctionTable_ReadEntries(image->functions, in)) return false;
  Ftel(in);

  uint32_t count;
  if (!in.ReadU32(&count)) return false;
  int64_t left = in.Remaining();
  // The product is taken in 64 bits: a count of 0x20000000 times 8 is 2^32, which would wrap to 0
  // in 32 bits and pass.
  if (left >= 0 && uint64_t(count) * 8 > uint64_t(left)) return Refuse(u"label count", count);
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < count; ++i) {
    std::u16string name;
    uint32_t offset;
    if (!in.ReadWStr(&name) || !in.ReadU32(&offset)) return false;
    Program_AddLabel(program, name, int32_t(offset));
    DebugLog(u"%s\n", name.c_str());
  }
  Ftel(in);
  if (!ReadBlock(in, &program->stringPool, &program->stringPoolSize, PROGRAM_MAX_STRING_POOL,
                 u"string pool"))
    return false;
  Ftel(in);
  if (!ReadBlock(in, &program->code, &program->codeSize, PROGRAM_MAX_CODE, u"code")) return false;
  Ftel(in);
  if (!in.ReadU32(&count)) return false;
  left = in.Remaining();
  // Each item is exactly two u32, so 3 messages need 24 bytes still in the stream. This has to
  // come before the resize below.
  if (left >= 0 && uint64_t(count) * 8 > uint64_t(left)) return Refuse(u"message count", count);
  program->messageIndex.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    MessageIndexItem& item = program->messageIndex[i];
    if (!in.ReadU32(&item.offset) || !in.ReadU32(&item.length)) return false;
  }
  Ftel(in);
  if (!ReadBlock(in, &program->messageText, &program->messageTextSize, 0x7fffffffu, u"message text"))
    return false;
  Ftel(in);

  // Cross-checks: everything an image points at must lie inside it.
  uint32_t codeSize = uint32_t(program->codeSize);
  // A label may stand at the very end of the code, and -1 marks one that was never placed. With
  // 100 bytes of code, 100 passes and 101 is refused; -2 turns into 4294967294 as unsigned and is
  // refused too.
  for (const ScriptLabel* label : program->labels)
    if (label->codeOffset != -1 && uint32_t(label->codeOffset) > codeSize)
      return Refuse(u"label outside the code", uint32_t(label->codeOffset));
  // Stricter than for labels, as a script function needs at least one byte at its address: with
  // 100 bytes of code, 99 passes and 100 does not. Entries of other call types are not checked,
  // and 0xFFFFFFFF is let through.
  for (const FunctionEntry* entry : image->functions->entries)
    if (entry->callType == CALL_SCRIPT && entry->address != 0xFFFFFFFFu && entry->address >= codeSize)
      return Refuse(u"function outside the code", entry->address);
  // The sum is widened to 64 bits; offset 0xFFFFFFF0 plus length 0x20 would otherwise wrap to 0x10
  // and look valid.
  for (const MessageIndexItem& item : program->messageIndex)
    if (uint64_t(item.offset) + item.length > uint64_t(program->messageTextSize))
      return Refuse(u"message outside the text", item.offset);
  return true;
}

// A null function table is written as an empty one, so the section is still present for the
// reader. On false, part of the image may already be in the stream.
bool Program_Write(const Program* program, const Scope* globals, const FunctionTable* functions,
                   ScriptOut& out) {
  if (!program) return false;
  FunctionTable empty;
  if (!Scope_Write(globals, out)) return false;
  if (!FunctionTable_WriteEntries(functions ? functions : &empty, out)) return false;
  if (!out.WriteU32(uint32_t(program->labels.size()))) return false;
  // Position in the array is the label's index after reloading, so the order must be kept. Read
  // counts and patch chains are not stored.
  for (const ScriptLabel* label : program->labels)
    if (!out.WriteWStr(label->name) || !out.WriteU32(uint32_t(label->codeOffset))) return false;
  // Writes the used bytes, not the whole buffer, which may be far larger. The size is clamped to 0
  // and to the buffer length, so the copy never runs past the data.
  auto block = [&out](const std::vector<uint8_t>& bytes, int32_t size) {
    uint32_t n = size < 0 ? 0 : uint32_t(size);
    if (n > bytes.size()) n = uint32_t(bytes.size());
    return out.WriteU32(n) && out.Write(bytes.data(), n);
  };
  if (!block(program->stringPool, program->stringPoolSize)) return false;
  if (!block(program->code, program->codeSize)) return false;
  if (!out.WriteU32(uint32_t(program->messageIndex.size()))) return false;
  for (const MessageIndexItem& item : program->messageIndex)
    if (!out.WriteU32(item.offset) || !out.WriteU32(item.length)) return false;
  return block(program->messageText, program->messageTextSize);
}
