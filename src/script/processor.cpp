/*
 * Runs one compiled scenario program: it loads or compiles the program, prepares the registers of
 * the byte code machine, and starts, suspends, saves and restores the run. Compiling and image
 * loading both end in ScenarioProcessor_Install, which binds the registers to the new code and
 * memory. A jump to a label then sets the running status, and ScenarioProcessor_Update carries the
 * run on. An await holds it until a signal has come and the next update clears both. While the
 * machine runs a processor its live registers are apart from p->registers, so functions that
 * natives may call look for the live block first.
 */
#include "script/processor.h"

#include <algorithm>
#include <cstring>

#include "platform/debug_log.h"
#include "script/compiler/compiler.h"
#include "script/program.h"
#include "script/scope.h"
#include "script/script_io.h"
#include "script/script_memory.h"
#include "script/vm_code.h"

namespace {
// The pointer goes into the marks vector, so it holds only until the next mark is added.
ResumeMark* FindMark(ScenarioProcessor* p, const std::u16string& name) {
  for (ResumeMark& mark : p->marks)
    if (mark.name == name) return &mark;
  return nullptr;
}

// The registers as they are now: the live ones while this processor runs.
RegisterBlock* CurrentRegisters(ScenarioProcessor* p) {
  return VM_IsLive(&p->registers) ? VM_Live() : &p->registers;
}

// The stack lies in the first VM_STACK_SIZE bytes of the memory area and grows down, so sp = fp =
// VM_STACK_SIZE is an empty stack and passes. A negative sp, or an sp above fp, fails. These
// bounds let the state functions use sp as an offset and VM_STACK_SIZE - sp as a length.
bool ValidFrame(int32_t sp, int32_t fp) { return 0 <= sp && sp <= fp && fp <= VM_STACK_SIZE; }
}  // namespace

// A processor holds its script slot from here until ScenarioProcessor_Free; with no slot left the
// result is null. The slot is taken first, so a failure has just the bare object to delete.
ScenarioProcessor* ScenarioProcessor_New(int32_t id, ProcessorCallback callback, void* callbackArgument) {
  ScenarioProcessor* p = new ScenarioProcessor;
  p->slot = ScriptSlot_Acquire(p);
  if (p->slot < 0) {
    DebugLog(u"! ScenarioProcessor_New: no free context slot\n");
    delete p;
    return nullptr;
  }
  p->id = id;
  p->callback = callback;
  p->callbackArgument = callbackArgument;
  p->registers.processor = p;
  p->registers.slot = uint32_t(p->slot);
  return p;
}

void ScenarioProcessor_Unload(ScenarioProcessor* p) {
  if (!p) return;
  // The running machine still works on this program's code and memory, so freeing them now would
  // leave it with dangling pointers.
  if (VM_IsLive(&p->registers)) {
    DebugLog(u"! ScenarioProcessor_Unload: the program is running\n");
    return;
  }
  Program_Free(p->program);
  p->program = nullptr;
  ProcessorMemory_Free(p->memory);
  p->memory = nullptr;
  // The old block points into the freed program and memory. A fresh one drops those pointers, and
  // the processor and slot are put back because they outlast a program.
  RegisterBlock empty;
  empty.processor = p;
  empty.slot = uint32_t(p->slot);
  p->registers = empty;
}

void ScenarioProcessor_Free(ScenarioProcessor* p) {
  if (!p) return;
  // Tested here as well: Unload would merely return for a running program, and the release and
  // delete below would still happen.
  if (VM_IsLive(&p->registers)) {
    DebugLog(u"! ScenarioProcessor_Free: the program is running\n");
    return;
  }
  ScenarioProcessor_Unload(p);
  ScriptSlot_Release(p->slot);
  delete p;
}

// Fills in the owner, the pointers and the sizes, and leaves ip, sp, fp and flags as they are. It
// has to run again whenever the program or the memory is replaced or the block is reset. A missing
// program or memory gives null pointers and sizes of 0.
void ScenarioProcessor_BindRegisters(ScenarioProcessor* p) {
  if (!p) return;
  RegisterBlock& r = p->registers;
  r.processor = p;
  r.slot = uint32_t(p->slot);
  r.code = p->program ? p->program->code.data() : nullptr;
  r.codeSize = p->program ? uint32_t(p->program->codeSize) : 0;
  r.strings = p->program ? p->program->stringPool.data() : nullptr;
  r.stringSize = p->program ? uint32_t(p->program->stringPoolSize) : 0;
  r.data = p->memory ? p->memory->area.get() : nullptr;
  r.dataSize = p->memory ? PROCESSOR_MEMORY_SIZE : 0;
  r.functions = p->memory ? p->memory->functions : nullptr;
  // The decoded form only while it is the form of this code.
  const VMCode* decoded = p->program ? p->program->decoded : nullptr;
  r.decoded = decoded && decoded->code == r.code && decoded->codeSize == r.codeSize ? p->program->decoded : nullptr;
}

// Works only once a program is installed, since the table comes with that program. Another program
// brings another table, so its natives have to be linked again.
bool ScenarioProcessor_RegisterFunction(ScenarioProcessor* p, const std::u16string& name,
                                        int32_t callType, NativeFn function) {
  if (!p || !p->memory) return false;
  return FunctionTable_Link(p->memory->functions, name, callType, function);
}

// Takes the three objects over from the caller. The old program goes first and the binding comes
// last, once code, decoded form, memory and function table are in place, because the registers
// copy those pointers.
void ScenarioProcessor_Install(ScenarioProcessor* p, Program* program, Scope* globals, FunctionTable* functions) {
  ScenarioProcessor_Unload(p);
  p->program = program;
  if (program) {
    // Decoded once here: from every label, script function and return point it can tell, the
    // rest when first entered.
    std::vector<uint32_t> starts;
    for (const ScriptLabel* label : program->labels) starts.push_back(uint32_t(label->codeOffset));
    std::vector<int64_t> scripts;
    if (functions)
      for (const FunctionEntry* entry : functions->entries)
        scripts.push_back(entry->callType == CALL_SCRIPT ? int64_t(entry->address) : -1);
    // The smaller of the stated size and the bytes really held, with a negative size taken as 0: a
    // codeSize of 500 over 480 bytes of code gives 480, so the decoder is not sent past the
    // buffer.
    uint32_t size = uint32_t(std::min<size_t>(size_t(std::max(program->codeSize, 0)), program->code.size()));
    VMCode_Free(program->decoded);
    program->decoded = VMCode_Build(program->code.data(), size, starts, scripts);
  }
  p->memory = ProcessorMemory_New(globals);
  p->memory->functions = functions;
  ScenarioProcessor_BindRegisters(p);
}

Program* ScenarioProcessor_CompileSource(ScenarioProcessor* processor, const std::u16string& path) {
  if (!processor) return nullptr;
  if (VM_IsLive(&processor->registers)) {
    DebugLog(u"! %s : the processor is running; not compiled\n", path.c_str());
    return nullptr;
  }
  std::vector<CompileError> errors;
  CompileOptions options;
  options.errors = &errors;
  // The scope and the function table are made here and lent to the compiler. On success Install
  // takes them over, on failure they are freed below, and the processor's old program stays in
  // place until the compile has succeeded.
  options.globalScope = Compiler_NewGlobalScope();
  options.functions = FunctionTable_New();
  Program* program = Compiler_Compile(path, &options);
  if (!program) {
    for (const CompileError& e : errors)
      if (!e.warning) DebugLog(u"%s(%d) : %s\n", e.file.c_str(), e.line, e.message.c_str());
    Scope_Free(options.globalScope);
    FunctionTable_Free(options.functions);
    return nullptr;
  }
  ScenarioProcessor_Install(processor, program, options.globalScope, options.functions);
  return program;
}

ScenarioProcessor* ScenarioProcessor_Compile(int32_t id, const std::u16string& path, ScenarioProcessor* parent) {
  ScenarioProcessor* p = ScenarioProcessor_New(id);
  if (!p) return nullptr;
  if (!ScenarioProcessor_CompileSource(p, path)) {
    ScenarioProcessor_Free(p);
    return nullptr;
  }
  p->parent = parent;
  return p;
}

// Parses into a separate image first, so a damaged one is freed and the program already loaded
// stays. Natives have to be linked by name afterwards, as an image holds no host pointers.
int ScenarioProcessor_LoadImage(ScenarioProcessor* p, const void* bytes, size_t size) {
  if (!p) return 0;
  MemoryIn in(bytes, size);
  ProgramImage image;
  if (!Program_Parse(in, &image) || in.failed()) {
    DebugLog(u"! program image damaged or truncated; not loaded\n");
    ProgramImage_Free(&image);
    return 0;
  }
  ScenarioProcessor_Install(p, image.program, image.globals, image.functions);
  return 1;
}

int ScenarioProcessor_LoadFile(ScenarioProcessor* p, const std::u16string& path) {
  std::vector<uint8_t> bytes;
  if (!ScriptFile_Read(path, u"FILE", &bytes)) {
    DebugLog(u"open error : %s\n", path.c_str());
    return 0;
  }
  return ScenarioProcessor_LoadImage(p, bytes.data(), bytes.size());
}

int ScenarioProcessor_LoadResource(ScenarioProcessor* p) {
  std::vector<uint8_t> bytes;
  if (!ScriptFile_Read(u"/EXEC/EXEC", u"RES_I", &bytes)) return 0;
  return ScenarioProcessor_LoadImage(p, bytes.data(), bytes.size());
}

bool ScenarioProcessor_WriteImage(const ScenarioProcessor* p, ScriptOut& out) {
  if (!p || !p->program) return false;
  return Program_Write(p->program, p->memory ? p->memory->globalScope : nullptr,
                       p->memory ? p->memory->functions : nullptr, out);
}

int ScenarioProcessor_GetMessage(ScenarioProcessor* p, int32_t n, char16_t* buffer, size_t bufferBytes) {
  if (!buffer || bufferBytes < 2) return 0;
  buffer[0] = 0;
  const MessageIndexItem* item = p ? Program_GetMessageIndex(p->program, n) : nullptr;
  if (!item) {
    DebugLog(u"! message %d does not exist\n", n);
    return 0;
  }
  // Two bytes are kept for the terminator and the rest is rounded down to whole UTF-16 units: an
  // 11-byte buffer leaves 9, rounded to 8. A 20-byte message is then cut to 8 bytes, the
  // terminator goes to buffer[4] and 8 is returned. The size test at the top keeps the subtraction
  // from wrapping.
  size_t room = (bufferBytes - 2) & ~size_t(1);
  size_t length = item->length & ~uint32_t(1);
  if (length > room) {
    DebugLog(u"! message %d cut to %d bytes\n", n, int(room));
    length = room;
  }
  if (length) memcpy(buffer, p->program->messageText.data() + item->offset, length);
  buffer[length / 2] = 0;
  return int(length);
}

// Starts afresh at a label: a wait or pause is dropped and the old stack is abandoned. An index
// without a label changes nothing.
void ScenarioProcessor_JumpIndex(ScenarioProcessor* p, int32_t labelIndex) {
  ScriptLabel* label = p ? Program_GetLabel(p->program, labelIndex) : nullptr;
  if (!label) return;
  p->status = (p->status & ~(PROC_SYNC | PROC_PAUSE | PROC_AWAIT)) | PROC_RUN;
  p->currentLabel = labelIndex;
  p->labelPosition = 0;
  p->labelStart = label->codeOffset;
  // The order matters: the reset wipes the code and memory pointers and binding restores them.
  // Flags, empty stack and entry offset are set by hand because binding leaves them alone.
  p->registers = RegisterBlock{};
  ScenarioProcessor_BindRegisters(p);
  p->registers.flags = VM_RUNNING;
  p->registers.sp = p->registers.fp = VM_STACK_SIZE;
  p->registers.ip = label->codeOffset;
  // A native jumping its own processor: the run continues at the label.
  VM_Reload(&p->registers);
}

void ScenarioProcessor_Jump(ScenarioProcessor* p, const std::u16string& name) {
  if (!p) return;
  int32_t index = Program_FindLabel(p->program, name);
  if (index >= 0) ScenarioProcessor_JumpIndex(p, index);
}

// A result of 1 does not prove that code ran: with PROC_SYNC set it is given without entering the
// machine. A processor that is stopped or paused gives 0.
int ScenarioProcessor_Run(ScenarioProcessor* p) {
  if (!p || !p->program) return 0;
  if (p->status & PROC_SYNC) return 1;
  if (!(p->status & PROC_RUN) || (p->status & PROC_PAUSE)) return 0;
  VM_Run(&p->registers, p->runStepLimit);
  return 1;
}

void ScenarioProcessor_Await(ScenarioProcessor* p) {
  if (!p) return;
  p->status |= PROC_AWAIT;
  // During a run the live flags count, so the machine itself is told to suspend. Otherwise the
  // flag goes into the stored block, from which the next run starts.
  if (VM_IsLive(&p->registers)) VM_Suspend();
  else p->registers.flags |= VM_SUSPENDED;
}

int ScenarioProcessor_Signal(ScenarioProcessor* p) {
  if (!p || !p->program) return 0;
  // Both bits are required, so a signal that comes before the await gives 0 and is not kept for
  // later. An accepted signal sets its bit and lifts a pause; the run resumes in
  // ScenarioProcessor_Update.
  if ((p->status & (PROC_RUN | PROC_AWAIT)) != (PROC_RUN | PROC_AWAIT)) return 0;
  p->status = (p->status & ~PROC_PAUSE) | PROC_SIGNAL;
  return 1;
}

void ScenarioProcessor_ClearSignal(ScenarioProcessor* p) {
  if (p) p->status &= ~PROC_SIGNAL;
}

int ScenarioProcessor_Update(ScenarioProcessor* p) {
  if (!p) return 0;
  if ((p->status & PROC_AWAIT) && !(p->status & PROC_SIGNAL)) return 0;
  if ((p->status & PROC_AWAIT) && (p->status & PROC_SIGNAL)) {
    p->status &= ~(PROC_AWAIT | PROC_SIGNAL);
    // The suspension is lifted in the live registers and in the stored block, because either may
    // carry the flag from ScenarioProcessor_Await and Run hands the stored block to the machine.
    if (VM_IsLive(&p->registers)) VM_ClearSuspend();
    p->registers.flags &= ~VM_SUSPENDED;
  }
  return ScenarioProcessor_Run(p);
}

int32_t ScenarioProcessor_CallIndex(ScenarioProcessor* p, int32_t labelIndex) {
  ScriptLabel* label = p ? Program_GetLabel(p->program, labelIndex) : nullptr;
  if (!label) return 0;
  if (!VM_IsLive(&p->registers)) ScenarioProcessor_BindRegisters(p);
  // A subroutine must not await: an await inside is stopped by VM_Call and undone here.
  uint32_t status = p->status;
  int32_t value = VM_Call(&p->registers, label->codeOffset, p->callStepLimit);
  // The whole word goes back, so other status changes made by the subroutine, such as a pause, are
  // undone together with the await.
  p->status = status;
  return value;
}

int32_t ScenarioProcessor_CallLabel(ScenarioProcessor* p, const std::u16string& name) {
  if (!p) return 0;
  int32_t index = Program_FindLabel(p->program, name);
  if (index < 0) return 0;
  // The subroutine's value is dropped and the result is 0 in each case;
  // ScenarioProcessor_CallIndex gives the value. The callback is told after the subroutine has
  // returned, and not at all for an unknown name.
  ScenarioProcessor_CallIndex(p, index);
  if (p->callback) p->callback(p, 7, p->callbackArgument);
  return 0;
}

void ScenarioProcessor_SaveRegisters(ScenarioProcessor* p) {
  if (p) VM_StoreRegisters(&p->registers);
}

// Works like setjmp: setting a mark puts 0 in p->result, and ScenarioProcessor_ReturnToMark comes
// back to the same place with 1 there, so the two passes can be told apart. A mark keeps three
// registers and no stack contents, so it serves only while the frame it was set in still exists.
int ScenarioProcessor_SetMark(ScenarioProcessor* p, const std::u16string& name, int store) {
  if (!p) return 0;
  const RegisterBlock* r = CurrentRegisters(p);
  ResumeMark* mark = FindMark(p, name);
  if (!mark) {
    // The name is entered even when the call is there to clear it; ip -1 stands for a mark that is
    // not set. The pointer is taken after push_back, which may move the vector.
    p->marks.push_back(ResumeMark{name, -1, 0, 0});
    mark = &p->marks.back();
  }
  if (!store) {
    mark->ip = -1;
    return 1;
  }
  p->result = 0;
  DebugLog(u"%s : %d, %d, %d\n", name.c_str(), r->ip, r->sp, r->fp);
  mark->ip = r->ip;
  mark->sp = r->sp;
  mark->fp = r->fp;
  return 0;
}

int ScenarioProcessor_HasMark(ScenarioProcessor* p, const std::u16string& name) {
  ResumeMark* mark = p ? FindMark(p, name) : nullptr;
  return mark && mark->ip != -1 ? 1 : 0;
}

void ScenarioProcessor_ReturnToMark(ScenarioProcessor* p, const std::u16string& name) {
  ResumeMark* mark = p ? FindMark(p, name) : nullptr;
  if (!mark || mark->ip == -1) return;
  p->result = 1;
  // Called from a native, this has to change the live block, or the machine would go on from where
  // it was. The stored block follows through VM_StoreRegisters.
  RegisterBlock* r = CurrentRegisters(p);
  r->ip = mark->ip;
  r->sp = mark->sp;
  r->fp = mark->fp;
  if (r != &p->registers) VM_StoreRegisters(&p->registers);
}

ScriptLabel* ScenarioProcessor_GetLabel(ScenarioProcessor* p, const std::u16string& name) {
  if (!p || !p->program) return nullptr;
  return Program_GetLabel(p->program, Program_FindLabel(p->program, name));
}

ScriptLabel* ScenarioProcessor_LabelAt(ScenarioProcessor* p, int32_t index) {
  return p ? Program_GetLabel(p->program, index) : nullptr;
}

int ScenarioProcessor_IsLabelRead(ScenarioProcessor* p, const std::u16string& name) {
  ScriptLabel* label = ScenarioProcessor_GetLabel(p, name);
  // The conditional covers the whole test: a label that does not exist counts as read, and an
  // existing one with readCount 0 gives 0.
  return !label || label->readCount > 0 ? 1 : 0;
}

int32_t ScenarioProcessor_MarkLabelRead(ScenarioProcessor* p, const std::u16string& name) {
  ScriptLabel* label = ScenarioProcessor_GetLabel(p, name);
  if (!label) return -1;
  // Raises 0 to 1 and leaves higher counts alone, so a label at 5 stays at 5.
  if (label->readCount == 0) label->readCount = 1;
  return label->index;
}

// Counts are matched by label name, so they still fit when labels have moved in the program. Names
// the program lacks are read over and labels the record lacks keep their count. A short record
// gives 0, with the counts before the break already applied.
int ScenarioProcessor_LoadReadLabelsFrom(ScenarioProcessor* p, ScriptIn& in) {
  if (!p || !p->program) return 0;
  uint32_t count;
  if (!in.ReadU32(&count)) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    std::u16string name;
    uint32_t reads;
    if (!in.ReadWStr(&name) || !in.ReadU32(&reads)) return 0;
    if (ScriptLabel* label = ScenarioProcessor_GetLabel(p, name)) {
      DebugLog(u"LOAD LABEL[%d] %s : %d\n", int(i), name.c_str(), int(reads));
      label->readCount = int32_t(reads);
    }
  }
  return 1;
}

int ScenarioProcessor_SaveReadLabelTo(ScenarioProcessor* p, ScriptOut& out) {
  if (!p || !p->program) return 0;
  DebugLog(u"ScenarioProcessor_SaveReadLabel\n");
  // Unread labels are written too, with 0, so that the count in front matches the number of
  // records the reader will expect.
  out.WriteU32(uint32_t(p->program->labels.size()));
  for (const ScriptLabel* label : p->program->labels) {
    out.WriteWStr(label->name);
    out.WriteU32(uint32_t(label->readCount));
  }
  return 1;
}

int ScenarioProcessor_LoadReadLabels(ScenarioProcessor* p, const std::u16string& path) {
  std::vector<uint8_t> bytes;
  if (!p || !ScriptFile_Read(path, u"FILE", &bytes)) return 0;
  MemoryIn in(bytes);
  return ScenarioProcessor_LoadReadLabelsFrom(p, in);
}

// The record is built in memory first, so the file is not touched when there is no program to
// save.
int ScenarioProcessor_SaveReadLabel(ScenarioProcessor* p, const std::u16string& path) {
  MemoryOut out;
  if (!ScenarioProcessor_SaveReadLabelTo(p, out)) return 0;
  return ScriptFile_Write(path, out.bytes()) ? 1 : 0;
}

int ScenarioProcessor_LoadGlobals(ScenarioProcessor* p, ScriptIn& in) {
  if (!p || !p->memory) return 0;
  // Loading and saving globals both pass 1, while WriteState and ReadState pass 0 for the
  // variables of a run; each pair has to keep the same number.
  return ProcessorMemory_LoadFlags(p->memory, in, 1);
}

int ScenarioProcessor_SaveGlobals(ScenarioProcessor* p, ScriptOut& out) {
  if (!p || !p->program || !p->memory) return 0;
  return ProcessorMemory_SaveFlags(p->memory, out, 1);
}

int ScenarioProcessor_LoadGlobalsFile(ScenarioProcessor* p, const std::u16string& path) {
  std::vector<uint8_t> bytes;
  if (!p || !ScriptFile_Read(path, u"FILE", &bytes)) return 0;  // a missing file changes nothing
  MemoryIn in(bytes);
  return ScenarioProcessor_LoadGlobals(p, in);
}

int ScenarioProcessor_SaveGlobalsFile(ScenarioProcessor* p, const std::u16string& path) {
  MemoryOut out;
  if (!ScenarioProcessor_SaveGlobals(p, out)) return 0;
  return ScriptFile_Write(path, out.bytes()) ? 1 : 0;
}

// ScenarioProcessor_ReadState reads these fields in the same order, so a change to one function
// needs the same change in the other. The live registers are used when a native of this processor
// saves, as the stored ones may then be out of date.
int ScenarioProcessor_WriteState(ScenarioProcessor* p, ScriptOut& out) {
  if (!p || !p->memory) return 0;
  const RegisterBlock* r = CurrentRegisters(p);
  out.WriteU32(uint32_t(p->id));
  out.WriteU32(p->status);
  out.WriteU32(uint32_t(p->result));
  out.WriteU32(uint32_t(p->reserved));
  ProcessorMemory_SaveFlags(p->memory, out, 0);
  // An invalid frame is saved as an empty stack, so the copy below has length 0 and does not start
  // outside the area. With a valid sp that is 24 below VM_STACK_SIZE, the 24 bytes in use are
  // written.
  int32_t sp = ValidFrame(r->sp, r->fp) ? r->sp : VM_STACK_SIZE;
  out.WriteU32(uint32_t(r->ip));
  out.WriteU32(uint32_t(sp));
  out.WriteU32(uint32_t(r->fp));
  out.WriteU32(r->flags);
  DebugLog(u"VM: %d, %d, %d, %d\n", r->ip, sp, r->fp, int(r->flags));
  out.Write(p->memory->area.get() + sp, size_t(VM_STACK_SIZE - sp));
  DebugLog(u"fp = %d\n", int(out.Tell()));
  out.WriteU32(uint32_t(p->marks.size()));
  for (const ResumeMark& mark : p->marks) {
    out.WriteWStr(mark.name);
    out.WriteU32(uint32_t(mark.ip));
    out.WriteU32(uint32_t(mark.sp));
    out.WriteU32(uint32_t(mark.fp));
  }
  return 1;
}

// The record is read and checked in local variables first, and the processor changes only from the
// assignment of p->id on, so a refused record leaves it as it was.
int ScenarioProcessor_ReadState(ScenarioProcessor* p, ScriptIn& in) {
  if (!p || !p->program || !p->memory) return 0;
  auto refuse = [](const char16_t* why) {
    DebugLog(u"! VM state refused: %s\n", why);
    return 0;
  };
  uint32_t id, status, result, reserved, ip, sp, fp, flags, markCount;
  if (!in.ReadU32(&id) || !in.ReadU32(&status) || !in.ReadU32(&result) || !in.ReadU32(&reserved))
    return refuse(u"short record");
  DebugLog(u"pos = %d\n", int(in.Tell()));
  std::vector<FlagRecord> flagRecords;
  if (!ProcessorMemory_ParseFlags(in, &flagRecords)) return refuse(u"variables damaged");
  DebugLog(u"pos = %d\n", int(in.Tell()));
  if (!in.ReadU32(&ip) || !in.ReadU32(&sp) || !in.ReadU32(&fp) || !in.ReadU32(&flags))
    return refuse(u"short record");
  DebugLog(u"VM: %d, %d, %d, %d\n", int(ip), int(sp), int(fp), int(flags));
  uint32_t codeSize = uint32_t(p->program->codeSize);
  // Has to come before the stack is read, as sp gives the length to read and later the offset to
  // copy to. A stored 0xFFFFFFFF turns into -1 here and is refused.
  if (!ValidFrame(int32_t(sp), int32_t(fp))) return refuse(u"stack registers");
  // The comparison is unsigned, so a negative ip is refused as a huge one. An ip equal to
  // codeSize, the end of the code, passes.
  if (ip > codeSize) return refuse(u"IP outside the code");
  uint8_t stack[VM_STACK_SIZE];
  if (!in.Read(stack, VM_STACK_SIZE - sp)) return refuse(u"short stack");
  DebugLog(u"fp = %d\n", int(in.Tell()));
  if (!in.ReadU32(&markCount)) return refuse(u"short record");
  int64_t left = in.Remaining();
  // A mark counts as at least 16 bytes: with 40 bytes left, 2 marks (32) pass and 3 (48) are
  // refused.
  if (left >= 0 && uint64_t(markCount) * 16 > uint64_t(left)) return refuse(u"mark count");
  std::vector<ResumeMark> marks;
  for (uint32_t i = 0; i < markCount; ++i) {
    ResumeMark mark;
    uint32_t mip, msp, mfp;
    if (!in.ReadWStr(&mark.name) || !in.ReadU32(&mip) || !in.ReadU32(&msp) || !in.ReadU32(&mfp))
      return refuse(u"short mark");
    mark.ip = int32_t(mip);
    mark.sp = int32_t(msp);
    mark.fp = int32_t(mfp);
    // A cleared mark is accepted without a look at its sp and fp, since ReturnToMark ignores it. A
    // set one has to meet the same bounds as the main registers.
    if (mark.ip != -1 && (mip > codeSize || !ValidFrame(mark.sp, mark.fp)))
      return refuse(u"mark outside the program");
    marks.push_back(std::move(mark));
  }
  DebugLog(u"fp = %d\n", int(in.Tell()));

  p->id = int32_t(id);
  p->status = status;
  p->result = int32_t(result);
  p->reserved = int32_t(reserved);
  ProcessorMemory_ApplyFlags(p->memory, flagRecords, 0);
  // The record holds no pointers, so they are bound from the loaded program before the four saved
  // registers go in. The stack bytes return to the offset they came from, and those below sp keep
  // what they had.
  ScenarioProcessor_BindRegisters(p);
  p->registers.ip = int32_t(ip);
  p->registers.sp = int32_t(sp);
  p->registers.fp = int32_t(fp);
  p->registers.flags = flags;
  memcpy(p->memory->area.get() + sp, stack, VM_STACK_SIZE - sp);
  p->marks = std::move(marks);
  // Read by one of its own natives (a load chosen on a screen the script opened): the run goes
  // on from the loaded registers, as after a jump, and keeps them when it ends.
  VM_Reload(&p->registers);
  return 1;
}

void ScenarioProcessor_Dump(ScenarioProcessor* p) {
  static const struct {
    uint32_t bit;
    const char16_t* name;
  } kBits[] = {{PROC_RUN, u"Run "},       {PROC_SYNC, u"Sync "},     {PROC_PAUSE, u"Pause "},
               {PROC_SYSTEM, u"System "}, {PROC_SEEK, u"Seek "},     {PROC_SIGNAL, u"Signal "},
               {PROC_AWAIT, u"Await "}};
  for (; p; p = p->parent) {
    DebugLog(u"\n[ScenarioProcessor] %d\n", p->id);
    // The size 7, the rows of kBits and the seven %s of the format belong together, so a new
    // status bit needs all of them extended. A bit that is not set prints as an empty string.
    const char16_t* names[7];
    for (int i = 0; i < 7; ++i) names[i] = (p->status & kBits[i].bit) ? kBits[i].name : u"";
    DebugLog(u"status = %s%s%s%s%s%s%s\n", names[0], names[1], names[2], names[3], names[4],
             names[5], names[6]);
    DebugLog(u"[Label]\n");
    ScriptLabel* label = Program_GetLabel(p->program, p->currentLabel);
    DebugLog(u" %s:%d <%08X>\n", label ? label->name.c_str() : u"", p->labelPosition, p->labelStart);
  }
}
