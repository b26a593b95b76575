/*
 * Runs small hand-assembled programs to check how a scenario processor waits and resumes, and how
 * its state, read labels and variables survive being saved and loaded. Natives registered by name
 * steer the runs: they await, signal, set marks, count calls or load a state from within the
 * program. A run starts with Jump to main followed by Update, which returns when a native awaits
 * or the program stops. Saved records are read back from memory, for the state tests into a second
 * processor built from the same code. The natives share the globals g_count and g_saved, which a
 * test must set before a run that uses them.
 */
#include <gtest/gtest.h>

#include "script/script_io.h"
#include "script_fixture.h"

namespace {

int g_count = 0;
// Await does not block: it sets PROC_AWAIT, and the run halts once the native has returned. The
// count native behind it therefore waits for a later Update.
int32_t Wait(ScenarioProcessor* p, const int32_t*, int32_t) {
  ScenarioProcessor_Await(p);
  return 0;
}
int32_t Count(ScenarioProcessor*, const int32_t*, int32_t) { return ++g_count; }
// Await has to come first, because Signal gives 0 and does nothing on a processor that is not
// awaiting.
int32_t SignalInside(ScenarioProcessor* p, const int32_t*, int32_t) {
  ScenarioProcessor_Await(p);
  ScenarioProcessor_Signal(p);
  return 0;
}

// main: wait(); count(); stop.
ScenarioProcessor* WaitingProgram(NativeFn wait = Wait) {
  Code code;
  // The first number given to native is an index into the name list below, so 0 is wait and 1 is
  // count. Each native leaves its result on the stack, which OP_POP removes.
  code.native(0, 0).op(OP_POP).native(1, 0).op(OP_POP).op(OP_STOP);
  ScenarioProcessor* p = MakeProcessor(code.done(), {u"wait", u"count"});
  ScenarioProcessor_RegisterFunction(p, u"wait", CALL_CDECL, wait);
  ScenarioProcessor_RegisterFunction(p, u"count", CALL_CDECL, Count);
  return p;
}

TEST(ProcessorAwait, SignalTable) {
  // Not awaiting: Signal gives 0 and changes nothing; Update runs normally.
  {
    g_count = 0;
    ScenarioProcessor* p = WaitingProgram();
    EXPECT_EQ(ScenarioProcessor_Signal(p), 0);
    ScenarioProcessor_Jump(p, u"main");
    EXPECT_EQ(ScenarioProcessor_Signal(p), 0);
    EXPECT_EQ(p->status, uint32_t(PROC_RUN));
    EXPECT_EQ(ScenarioProcessor_Update(p), 1);  // runs into the await
    EXPECT_EQ(p->status, uint32_t(PROC_RUN | PROC_AWAIT));
    EXPECT_EQ(g_count, 0);
    EXPECT_EQ(ScenarioProcessor_Update(p), 0);  // awaiting without a signal
    EXPECT_EQ(ScenarioProcessor_Signal(p), 1);
    EXPECT_EQ(p->status, uint32_t(PROC_RUN | PROC_AWAIT | PROC_SIGNAL));
    // Resuming uses up both flags, so the status is plain PROC_RUN afterwards and a further wait
    // would need a new signal.
    EXPECT_EQ(ScenarioProcessor_Update(p), 1);
    EXPECT_EQ(g_count, 1);
    EXPECT_EQ(p->status, uint32_t(PROC_RUN));
    EXPECT_FALSE(p->registers.flags & VM_RUNNING);  // stopped; Run stays set
    // Update still gives 1 after the program has stopped, but runs nothing: the count stays at 1.
    EXPECT_EQ(ScenarioProcessor_Update(p), 1);
    EXPECT_EQ(g_count, 1);
    ScenarioProcessor_Free(p);
  }
  // Signal before the await completes (inside the native): the next Update resumes.
  {
    g_count = 0;
    ScenarioProcessor* p = WaitingProgram(SignalInside);
    ScenarioProcessor_Jump(p, u"main");
    // Even with the signal already set, this Update ends at the await. The count native runs in
    // the next one.
    ScenarioProcessor_Update(p);
    EXPECT_EQ(g_count, 0);
    EXPECT_EQ(ScenarioProcessor_Update(p), 1);
    EXPECT_EQ(g_count, 1);
    ScenarioProcessor_Free(p);
  }
  // Jump clears Await and Pause and keeps a pending Signal; Pause stops Run; Sync gives 1.
  {
    g_count = 0;
    ScenarioProcessor* p = WaitingProgram();
    ScenarioProcessor_Jump(p, u"main");
    ScenarioProcessor_Update(p);
    ScenarioProcessor_Signal(p);
    p->status |= PROC_PAUSE;
    ScenarioProcessor_Jump(p, u"main");
    EXPECT_EQ(p->status, uint32_t(PROC_RUN | PROC_SIGNAL));
    p->status |= PROC_PAUSE;
    EXPECT_EQ(ScenarioProcessor_Run(p), 0);
    // Pause has to be taken out here, since with it set Run has just given 0.
    p->status = (p->status & ~PROC_PAUSE) | PROC_SYNC;
    EXPECT_EQ(ScenarioProcessor_Run(p), 1);
    EXPECT_EQ(g_count, 0);
    ScenarioProcessor_Free(p);
  }
  EXPECT_EQ(ScenarioProcessor_Run(nullptr), 0);
  EXPECT_EQ(ScenarioProcessor_Signal(nullptr), 0);
}

int32_t MarkTitle(ScenarioProcessor* p, const int32_t*, int32_t) {
  return ScenarioProcessor_SetMark(p, u"title", 1);
}
// Clearing a mark that was never set still adds an entry for it, which is why the round trip below
// finds two marks although just one is set.
int32_t ClearOther(ScenarioProcessor* p, const int32_t*, int32_t) {
  return ScenarioProcessor_SetMark(p, u"other", 0);
}

// main: route = 5; g_seen = 6; f(9) where f stores a mark, clears another, awaits inside its
// frame, then returns its argument + 1 into route.
struct StateProgram {
  ScenarioProcessor* Make() {
    Scope* globals = Scope_New(nullptr);
    // Offsets count from the start of the memory area, where the stack lies, so the variables are
    // moved up by 4096 to keep clear of it. The symbol gets the same number as the code pushes.
    // table->symbols.back() is the variable just defined, so this has to happen before the next
    // DefineInt.
    routeOffset = DefineInt(globals, u"route", STORAGE_DEFAULT)->offset + 4096;
    globals->table->symbols.back()->offset = routeOffset;
    seenOffset = DefineInt(globals, u"g_seen", STORAGE_STATIC)->offset + 4096;
    globals->table->symbols.back()->offset = seenOffset;
    Code code;
    // OP_STORE takes the value and then the address, and leaves the value on the stack for OP_POP
    // to drop.
    code.op(OP_PUSHB).u8(5).push(routeOffset).op(OP_STORE).op(OP_POP);
    code.op(OP_PUSHB).u8(6).push(seenOffset).op(OP_STORE).op(OP_POP);
    // 3 is the index of f in the name list passed to MakeProcessor. The result of the call stays
    // on the stack and is the value that the next store puts into route.
    code.op(OP_PUSHB).u8(9).op(OP_CALL).u32(3).u8(4);
    code.push(routeOffset).op(OP_STORE).op(OP_STOP);
    // f starts behind the OP_STOP of main, so main cannot run into it. FunctionTable_Link needs
    // this position to connect the name f with its code.
    uint32_t body = code.pos();
    code.op(OP_ENTER_FUNC).u32(4);
    code.native(0, 0).op(OP_POP).native(1, 0).op(OP_POP).native(2, 0).op(OP_POP);
    // Loads the argument from 8 bytes above the frame pointer, adds 1 and returns it, so f(9)
    // gives 10.
    code.op(OP_PUSHB).u8(8).op(OP_LOAD_FP).op(OP_INC).op(OP_LEAVE_FUNC);
    ScenarioProcessor* p = MakeProcessor(code.done(), {u"mark", u"clear", u"wait", u"f"}, globals);
    ScenarioProcessor_RegisterFunction(p, u"mark", CALL_CDECL, MarkTitle);
    ScenarioProcessor_RegisterFunction(p, u"clear", CALL_CDECL, ClearOther);
    ScenarioProcessor_RegisterFunction(p, u"wait", CALL_CDECL, Wait);
    FunctionTable_Link(p->memory->functions, u"f", CALL_SCRIPT, nullptr, body);
    return p;
  }
  // Filled in by Make, so they may be read after the first call. Each call sets the same values,
  // which lets one StateProgram serve two processors.
  int32_t routeOffset = 0, seenOffset = 0;
};

// Saves while the program waits inside f, the case where registers, stack and marks all hold
// something, and then checks that the copy not only looks the same but also finishes the same way.
TEST(ProcessorState, RoundTripWithStackAndMarks) {
  StateProgram sp;
  ScenarioProcessor* a = sp.Make();
  ScenarioProcessor_Jump(a, u"main");
  ScenarioProcessor_Update(a);
  ASSERT_EQ(a->status, uint32_t(PROC_RUN | PROC_AWAIT));
  // The stack grows down from VM_STACK_SIZE, so a lower sp shows that the frame of f is in use and
  // that the record will contain stack bytes.
  ASSERT_LT(a->registers.sp, VM_STACK_SIZE - 8);  // inside f's frame
  EXPECT_EQ(ScenarioProcessor_HasMark(a, u"title"), 1);
  EXPECT_EQ(ScenarioProcessor_HasMark(a, u"other"), 0);
  a->result = 33;
  MemoryOut out;
  ASSERT_EQ(ScenarioProcessor_WriteState(a, out), 1);

  ScenarioProcessor* b = sp.Make();
  ASSERT_EQ(ScenarioProcessor_ReadState(b, *std::make_unique<MemoryIn>(out.bytes())), 1);
  EXPECT_EQ(b->status, a->status);
  EXPECT_EQ(b->result, 33);
  EXPECT_EQ(b->registers.ip, a->registers.ip);
  EXPECT_EQ(b->registers.sp, a->registers.sp);
  EXPECT_EQ(b->registers.fp, a->registers.fp);
  // Compares from sp up to the top of the stack. What lies below sp is unused and may differ.
  EXPECT_EQ(memcmp(b->memory->area.get() + b->registers.sp, a->memory->area.get() + a->registers.sp,
                   VM_STACK_SIZE - a->registers.sp), 0);
  ASSERT_EQ(b->marks.size(), 2u);
  EXPECT_EQ(ScenarioProcessor_HasMark(b, u"title"), 1);
  EXPECT_EQ(ScenarioProcessor_HasMark(b, u"other"), 0);  // cleared marks travel too
  EXPECT_EQ(Cell(b, sp.routeOffset), 5);  // non-static variable restored
  // a stored 6 here, but b has never run and the record leaves static variables out, so b still
  // has its initial 0.
  EXPECT_EQ(Cell(b, sp.seenOffset), 0);   // static ones belong to global.dat

  // Both resume the same way.
  for (ScenarioProcessor* p : {a, b}) {
    ScenarioProcessor_Signal(p);
    ScenarioProcessor_Update(p);
    EXPECT_FALSE(p->registers.flags & VM_FAULTED);
    // f returns 9 + 1 into route, replacing the 5 stored at the start of main. The 9 comes from
    // the restored stack in the case of b.
    EXPECT_EQ(Cell(p, sp.routeOffset), 10);
  }
  // Return to the mark: the next run continues after the mark native, inside f.
  ScenarioProcessor_ReturnToMark(b, u"title");
  EXPECT_EQ(b->result, 1);
  EXPECT_EQ(b->registers.ip, b->marks[0].ip);
  ScenarioProcessor_Free(a);
  ScenarioProcessor_Free(b);
}

// A load chosen on a screen that the script opened reads the state into the program whose
// native is running: the run goes on from the loaded registers (waiting inside f of the saved
// run), not from where the native was called; its next natives do not run.
const std::vector<uint8_t>* g_saved = nullptr;
// Reads over the registers and stack of the very run that called it. g_saved must point to a
// complete record while this can run.
int32_t LoadSaved(ScenarioProcessor* p, const int32_t*, int32_t) {
  MemoryIn in(*g_saved);
  return ScenarioProcessor_ReadState(p, in);
}

TEST(ProcessorState, ANativeReadingItsOwnProgramsStateGoesOnFromIt) {
  StateProgram sp;
  ScenarioProcessor* a = sp.Make();
  ScenarioProcessor_Jump(a, u"main");
  ScenarioProcessor_Update(a);  // waiting inside f(9)
  // main stores 5 into route, so a 77 in b can come from nowhere but the record.
  int32_t route = 77;
  memcpy(a->memory->area.get() + sp.routeOffset, &route, 4);
  MemoryOut out;
  ASSERT_EQ(ScenarioProcessor_WriteState(a, out), 1);
  const std::vector<uint8_t> saved = out.bytes();
  g_saved = &saved;

  g_count = 0;
  ScenarioProcessor* b = sp.Make();
  ScenarioProcessor_RegisterFunction(b, u"mark", CALL_CDECL, LoadSaved);  // f's first native loads
  ScenarioProcessor_RegisterFunction(b, u"clear", CALL_CDECL, Count);     // its second counts
  ScenarioProcessor_Jump(b, u"main");
  ScenarioProcessor_Update(b);
  // saved is local to this test, so the pointer is dropped as soon as the run that needs it is
  // over.
  g_saved = nullptr;
  EXPECT_EQ(Cell(b, sp.routeOffset), 77) << "the saved variables";
  EXPECT_EQ(g_count, 0) << "the run went on from the saved point, past the natives after the load";
  EXPECT_EQ(b->status, a->status);
  EXPECT_EQ(b->registers.ip, a->registers.ip);
  EXPECT_EQ(b->registers.sp, a->registers.sp);
  EXPECT_EQ(b->registers.fp, a->registers.fp);
  // The record was taken while awaiting, so b is now awaiting too and needs a signal, although its
  // own wait native was never called.
  ScenarioProcessor_Signal(b);
  ScenarioProcessor_Update(b);
  EXPECT_FALSE(b->registers.flags & VM_FAULTED);
  EXPECT_EQ(Cell(b, sp.routeOffset), 10) << "f of the saved run returned 9 + 1 into route";
  EXPECT_EQ(g_count, 0);
  ScenarioProcessor_Free(a);
  ScenarioProcessor_Free(b);
}

// Each case damages one thing in a good record. ReadState must check the whole record before it
// assigns anything, or b would be left with a mixture of old and loaded state.
TEST(ProcessorState, BadRecordsRefusedWithoutChange) {
  StateProgram sp;
  ScenarioProcessor* a = sp.Make();
  ScenarioProcessor_Jump(a, u"main");
  ScenarioProcessor_Update(a);
  MemoryOut out;
  ScenarioProcessor_WriteState(a, out);
  const std::vector<uint8_t> good = out.bytes();
  // Offsets of the register fields: after id, status, result, reserved and the flag record.
  size_t regs = 16 + 4;
  {
    MemoryIn in(good);
    uint32_t v;
    for (int i = 0; i < 5; ++i) in.ReadU32(&v);
    std::vector<FlagRecord> records;
    // The flag record has no fixed length, so it is parsed once from byte 16, and the position
    // reached gives the start of the registers.
    MemoryIn flags(good.data() + 16, good.size() - 16);
    ProcessorMemory_ParseFlags(flags, &records);
    regs = 16 + size_t(flags.Tell());
  }
  // Overwrites one register in a copy of the good record: field 0 is IP, 1 is SP and 2 is FP, four
  // bytes each with the lowest byte first. For example, 4092 is written as FC 0F 00 00.
  auto with = [&](int field, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    for (int i = 0; i < 4; ++i) bytes[regs + 4 * field + i] = uint8_t(value >> (8 * i));
    return bytes;
  };
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"IP past code", with(0, 100000)},
      {"SP above FP", with(1, 4092)},
      {"negative SP", with(1, 0xFFFFFFFC)},
      {"FP above stack", with(2, 5000)},
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 3)},
  };
  for (auto& c : cases) {
    ScenarioProcessor* b = sp.Make();
    ScenarioProcessor_Jump(b, u"main");
    RegisterBlock before = b->registers;
    uint32_t status = b->status;
    MemoryIn in(c.bytes);
    EXPECT_EQ(ScenarioProcessor_ReadState(b, in), 0) << c.name;
    EXPECT_EQ(b->status, status) << c.name;
    EXPECT_EQ(b->registers.ip, before.ip) << c.name;
    EXPECT_EQ(b->registers.sp, before.sp) << c.name;
    EXPECT_TRUE(b->marks.empty()) << c.name;
    ScenarioProcessor_Free(b);
  }
  ScenarioProcessor_Free(a);
}

// Jump alone leaves the stack empty, with sp at VM_STACK_SIZE, so the record has no stack part.
// Remaining must be 0 to show that the reader does not expect one.
TEST(ProcessorState, FreshStateHasNoStackBytes) {
  StateProgram sp;
  ScenarioProcessor* a = sp.Make();
  ScenarioProcessor_Jump(a, u"main");
  MemoryOut out;
  ScenarioProcessor_WriteState(a, out);
  ScenarioProcessor* b = sp.Make();
  MemoryIn in(out.bytes());
  EXPECT_EQ(ScenarioProcessor_ReadState(b, in), 1);
  EXPECT_EQ(in.Remaining(), 0);
  EXPECT_EQ(b->registers.sp, VM_STACK_SIZE);
  ScenarioProcessor_Free(a);
  ScenarioProcessor_Free(b);
}

// The file is a number of entries followed by pairs of name and count. An unknown label counts as
// read, cannot be marked, and is skipped on loading without losing the entries after it. b is not
// in the file and keeps its count of 1.
TEST(ProcessorLabels, ReadLabelFileWithUnknownLabel) {
  ScenarioProcessor* p = MakeProcessor({OP_STOP}, {}, nullptr, {{u"a", 0}, {u"b", 0}, {u"c", 0}});
  EXPECT_EQ(ScenarioProcessor_IsLabelRead(p, u"a"), 0);
  EXPECT_EQ(ScenarioProcessor_IsLabelRead(p, u"gone"), 1);
  EXPECT_EQ(ScenarioProcessor_MarkLabelRead(p, u"b"), 1);
  EXPECT_EQ(ScenarioProcessor_MarkLabelRead(p, u"gone"), -1);
  MemoryOut out;
  out.WriteU32(3);
  out.WriteWStr(u"a"); out.WriteU32(4);
  out.WriteWStr(u"gone"); out.WriteU32(9);
  out.WriteWStr(u"c"); out.WriteU32(2);
  MemoryIn in(out.bytes());
  EXPECT_EQ(ScenarioProcessor_LoadReadLabelsFrom(p, in), 1);
  EXPECT_EQ(ScenarioProcessor_GetLabel(p, u"a")->readCount, 4);
  EXPECT_EQ(ScenarioProcessor_GetLabel(p, u"b")->readCount, 1);
  EXPECT_EQ(ScenarioProcessor_GetLabel(p, u"c")->readCount, 2);
  MemoryOut saved;
  ASSERT_EQ(ScenarioProcessor_SaveReadLabelTo(p, saved), 1);
  MemoryIn back(saved.bytes());
  uint32_t n;
  back.ReadU32(&n);
  EXPECT_EQ(n, 3u);
  // A short file stops with 0 and keeps what it read.
  std::vector<uint8_t> cut(out.bytes().begin(), out.bytes().end() - 2);
  // Reset first, because c already holds 2 from the full load. The cut goes through the count of
  // c, and the 0 that remains shows that half a number is not stored.
  ScenarioProcessor_GetLabel(p, u"c")->readCount = 0;
  MemoryIn shortIn(cut);
  EXPECT_EQ(ScenarioProcessor_LoadReadLabelsFrom(p, shortIn), 0);
  EXPECT_EQ(ScenarioProcessor_GetLabel(p, u"c")->readCount, 0);
  ScenarioProcessor_Free(p);
}

// Three static variables and two others, one of them an array of three, so that both save modes
// have something to write and something to leave out.
class FlagFiles : public ::testing::Test {
protected:
  void SetUp() override {
    Scope* globals = Scope_New(nullptr);
    DefineInt(globals, u"s_scene", STORAGE_STATIC);
    DefineInt(globals, u"g_total", STORAGE_STATIC);
    DefineInt(globals, u"route", STORAGE_DEFAULT);
    DefineInt(globals, u"arr", STORAGE_DEFAULT, 3);
    DefineInt(globals, u"g_small", STORAGE_STATIC);
    p = MakeProcessor({OP_STOP}, {}, globals);
  }
  void TearDown() override { ScenarioProcessor_Free(p); }
  int32_t Var(const char16_t* name, int index = 0) {
    // The address is in bytes, so index is multiplied by 4: arr[2] lies 8 bytes in. Copying avoids
    // relying on the alignment of the address.
    int32_t v;
    memcpy(&v, ProcessorMemory_GetAddress(p->memory, name) + 4 * index, 4);
    return v;
  }
  void Set(const char16_t* name, int32_t v, int index = 0) {
    memcpy(ProcessorMemory_GetAddress(p->memory, name) + 4 * index, &v, 4);
  }
  ScenarioProcessor* p = nullptr;
};

TEST_F(FlagFiles, StaticAndOtherVariablesGoToTheirFiles) {
  Set(u"s_scene", 1); Set(u"g_total", 2); Set(u"route", 3); Set(u"arr", 4, 2);
  MemoryOut global, state;
  ProcessorMemory_SaveFlags(p->memory, global, 1);
  ProcessorMemory_SaveFlags(p->memory, state, 0);
  MemoryIn g(global.bytes()), s(state.bytes());
  uint32_t n;
  g.ReadU32(&n);
  EXPECT_EQ(n, 3u);  // s_scene, g_total, g_small
  s.ReadU32(&n);
  EXPECT_EQ(n, 2u);  // route, arr
  // Changes the values after saving, so the checks below cannot pass on what was already in
  // memory.
  Set(u"s_scene", 0); Set(u"g_total", 0); Set(u"arr", 9, 0);
  // A new reader is needed because g has already moved past the entry count.
  MemoryIn g2(global.bytes());
  ASSERT_EQ(ScenarioProcessor_LoadGlobals(p, g2), 1);
  EXPECT_EQ(Var(u"s_scene"), 0);  // saved but never loaded
  EXPECT_EQ(Var(u"g_total"), 2);
  EXPECT_EQ(Var(u"route"), 0);    // loading global.dat clears the non-static variables
  EXPECT_EQ(Var(u"arr"), 0);
  MemoryIn s2(state.bytes());
  ProcessorMemory_LoadFlags(p->memory, s2, 0);
  EXPECT_EQ(Var(u"route"), 3);
  EXPECT_EQ(Var(u"arr", 2), 4);
  MemoryOut empty;
  Scope* none = Scope_New(nullptr);
  ProcessorMemory* bare = ProcessorMemory_New(none);
  // Without variables the record is just the 4-byte count.
  ProcessorMemory_SaveFlags(bare, empty, 1);
  EXPECT_EQ(empty.bytes().size(), 4u);
  ProcessorMemory_Free(bare);
}

// Each entry is a name, a size in bytes and that many bytes of data. Whatever is skipped or cut
// short must still be consumed in full, or the next name would be read from the wrong place. Of
// the 8 bytes stored for g_small, 13 fits and 99 is dropped, and g_total after it still loads as
// 15.
TEST_F(FlagFiles, NamesCaseUnknownNamesAndSizeChanges) {
  MemoryOut out;
  out.WriteU32(6);
  out.WriteWStr(u"S_scene"); out.WriteU32(4); out.WriteU32(11);     // upper-case first letter: loaded
  out.WriteWStr(u"s_SCENE"); out.WriteU32(4); out.WriteU32(12);     // keeps "s_": never loaded
  out.WriteWStr(u"unknown"); out.WriteU32(8); out.WriteU32(1); out.WriteU32(2);
  out.WriteWStr(u"g_small"); out.WriteU32(8); out.WriteU32(13); out.WriteU32(99);  // shrunk
  out.WriteWStr(u"route"); out.WriteU32(4); out.WriteU32(14);       // not static: skipped in mode 1
  out.WriteWStr(u"g_total"); out.WriteU32(4); out.WriteU32(15);     // still in step
  MemoryIn in(out.bytes());
  ASSERT_EQ(ScenarioProcessor_LoadGlobals(p, in), 1);
  // Finding the variable ignores case, but the test for the prefix "s_" does not: S_scene passes
  // it and sets 11, while s_SCENE is held back and its 12 is not stored.
  EXPECT_EQ(Var(u"s_scene"), 11);
  EXPECT_EQ(Var(u"g_small"), 13);
  EXPECT_EQ(Var(u"route"), 0);
  EXPECT_EQ(Var(u"g_total"), 15);
  EXPECT_EQ(in.Remaining(), 0);

  MemoryOut grow;  // 4 stored bytes into a 12-byte array: the rest stays zero after the clear
  grow.WriteU32(1);
  grow.WriteWStr(u"arr"); grow.WriteU32(4); grow.WriteU32(21);
  // Puts a 5 where the short record has no data, to show that loading clears the array before it
  // copies.
  Set(u"arr", 5, 1);
  MemoryIn gin(grow.bytes());
  ProcessorMemory_LoadFlags(p->memory, gin, 0);
  EXPECT_EQ(Var(u"arr", 0), 21);
  EXPECT_EQ(Var(u"arr", 1), 0);

  MemoryOut bad;  // a size the stream cannot hold: refused, nothing changed
  bad.WriteU32(1);
  bad.WriteWStr(u"g_total"); bad.WriteU32(1000);
  MemoryIn bin(bad.bytes());
  EXPECT_EQ(ScenarioProcessor_LoadGlobals(p, bin), 0);
  EXPECT_EQ(Var(u"g_total"), 15);
}

}  // namespace
