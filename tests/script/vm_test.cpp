/*
 * Runs small bytecode programs through the script virtual machine and compares the stack,
 * registers, memory and fault flags they leave. Most tests assemble bytes with a Code builder,
 * turn them into a ScenarioProcessor through MakeProcessor, jump to the label main, run, and read
 * cells back before freeing the processor. The stack grows downward from VM_STACK_SIZE in
 * four-byte cells, so the first value pushed sits at VM_STACK_SIZE - 4. Several tests repeat with
 * installed false and true, because both forms of a program must behave alike. The last test
 * compares a normal run of random programs with one made a single step at a time.
 */
#include <climits>
#include <gtest/gtest.h>

#include "script/script_address.h"
#include "script_fixture.h"

namespace {

// One row for binary operators: two pushes, then an opcode that must replace both with a single
// result. Rows whose opcode has another stack effect belong in ValueCase, since the test on these
// rows also checks the stack pointer.
struct OpCase {
  const char* name;
  std::vector<int32_t> pushes;  // pushed in order; the last is the top
  std::vector<uint8_t> ops;
  int32_t expected;
};

class OpcodeTable : public ::testing::TestWithParam<OpCase> {};

// Each case runs on the bytes and on the decoded form of an installed program.
TEST_P(OpcodeTable, LeavesExpectedTop) {
  const OpCase& c = GetParam();
  Code code;
  for (int32_t v : c.pushes) code.push(v);
  for (uint8_t o : c.ops) code.bytes[code.e.position++] = o;  // raw bytes, no BOOL folding
  // Without a stop the run would go off the end of the code, which counts as a fault.
  code.op(OP_STOP);
  for (bool installed : {false, true}) {
    ScenarioProcessor* p = MakeProcessor(code.done(), {}, nullptr, {{u"main", 0}}, u"", installed);
    ScenarioProcessor_Jump(p, u"main");
    ASSERT_EQ(ScenarioProcessor_Run(p), 1);
    EXPECT_FALSE(p->registers.flags & VM_FAULTED);
    EXPECT_EQ(p->registers.sp, VM_STACK_SIZE - 4) << c.name;  // two operands became one
    EXPECT_EQ(Top(p), c.expected) << c.name << " installed " << installed;
    ScenarioProcessor_Free(p);
  }
}

// Division rounds toward zero and the remainder takes the sign of the dividend: -7 / 2 gives -3
// and -7 % 2 gives -1, so -3 * 2 + -1 is -7 again. The rows with a zero divisor, and INT_MIN with
// -1, would be undefined in plain C++, so they pin results the VM has to produce itself.
// Arithmetic wraps at 32 bits: 65536 * 65536 is 2^32, which leaves 0.
INSTANTIATE_TEST_SUITE_P(
    Vm, OpcodeTable,
    ::testing::Values(
        OpCase{"div trunc", {-7, 2}, {OP_DIV}, -3},
        OpCase{"mod sign of a", {-7, 2}, {OP_MOD}, -1},
        OpCase{"mod positive a", {7, -2}, {OP_MOD}, 1},
        OpCase{"div by zero", {5, 0}, {OP_DIV}, 0},
        OpCase{"mod by zero", {5, 0}, {OP_MOD}, 0},
        OpCase{"div overflow", {INT_MIN, -1}, {OP_DIV}, INT_MIN},
        OpCase{"mod overflow", {INT_MIN, -1}, {OP_MOD}, 0},
        OpCase{"add wraps", {INT_MAX, 1}, {OP_ADD}, INT_MIN},
        OpCase{"sub wraps", {INT_MIN, 1}, {OP_SUB}, INT_MAX},
        OpCase{"mul wraps", {65536, 65536}, {OP_MUL}, 0},
        OpCase{"and", {12, 10}, {OP_AND}, 8},
        OpCase{"or", {12, 10}, {OP_OR}, 14},
        OpCase{"xor", {12, 10}, {OP_XOR}, 6}));

// Operations with other stack effects, checked by value only.
struct ValueCase {
  const char* name;
  std::vector<int32_t> pushes;
  std::vector<uint8_t> ops;
  int32_t expected;
};
class OpcodeValues : public ::testing::TestWithParam<ValueCase> {};

// Leaves the stack pointer unchecked, because these opcodes differ in how many cells they consume:
// OP_NOT replaces one, while OP_STORE takes the address and leaves the value.
TEST_P(OpcodeValues, Computes) {
  const ValueCase& c = GetParam();
  Code code;
  for (int32_t v : c.pushes) code.push(v);
  // Written as raw bytes so that the "bool bool" row really executes two OP_BOOL; going through
  // code.op would drop the second one.
  for (uint8_t o : c.ops) code.bytes[code.e.position++] = o;
  code.op(OP_STOP);
  for (bool installed : {false, true}) {
    ScenarioProcessor* p = MakeProcessor(code.done(), {}, nullptr, {{u"main", 0}}, u"", installed);
    ScenarioProcessor_Jump(p, u"main");
    ScenarioProcessor_Run(p);
    EXPECT_FALSE(p->registers.flags & VM_FAULTED) << c.name;
    EXPECT_EQ(Top(p), c.expected) << c.name << " installed " << installed;
    ScenarioProcessor_Free(p);
  }
}

// Shift counts use only their low five bits, so 33 acts as 1 and 1 << 33 gives 2. OP_STORE expects
// the address on top with the value below it, hence {9, 8192}. In the last row the operand bytes
// 00 20 00 00 are little-endian 0x2000, which is 8192 again, so the load reads the cell just
// stored. OP_PUSHC duplicates the top, so 9 becomes 9 + 9 = 18.
INSTANTIATE_TEST_SUITE_P(
    Vm, OpcodeValues,
    ::testing::Values(
        ValueCase{"rshift arithmetic", {-8, 1}, {OP_RSHIFT}, -4},
        ValueCase{"lshift by 33", {1, 33}, {OP_LSHIFT}, 2},
        ValueCase{"lshift into sign", {1, 31}, {OP_LSHIFT}, INT_MIN},
        ValueCase{"invsign INT_MIN", {INT_MIN}, {OP_INVSIGN}, INT_MIN},
        ValueCase{"inc wraps", {INT_MAX}, {OP_INC}, INT_MIN},
        ValueCase{"dec wraps", {INT_MIN}, {OP_DEC}, INT_MAX},
        ValueCase{"not", {0}, {OP_NOT}, -1},
        ValueCase{"bool", {-5}, {OP_BOOL}, 1},
        ValueCase{"bool bool", {7}, {OP_BOOL, OP_BOOL}, 1},
        ValueCase{"lnot", {0}, {OP_LNOT}, 1},
        ValueCase{"land", {3, 0}, {OP_LAND}, 0},
        ValueCase{"lor", {0, -2}, {OP_LOR}, 1},
        ValueCase{"lt signed", {-1, 1}, {OP_LT}, 1},
        ValueCase{"le", {2, 2}, {OP_LE}, 1},
        ValueCase{"gt signed", {-1, 1}, {OP_GT}, 0},
        ValueCase{"ge", {1, 2}, {OP_GE}, 0},
        ValueCase{"eq", {5, 5}, {OP_EQ}, 1},
        ValueCase{"ne", {5, 5}, {OP_NE}, 0},
        ValueCase{"pushc", {9}, {OP_PUSHC, OP_ADD}, 18},
        ValueCase{"unknown opcodes skipped", {5}, {52, 200, 255, OP_LOADSTRING3, OP_PUSHW}, 5},
        ValueCase{"store keeps value", {9, 8192}, {OP_STORE}, 9},
        ValueCase{"store then load", {9, 8192}, {OP_STORE, OP_POP, OP_PUSH, 0x00, 0x20, 0, 0, OP_LOAD}, 9}));

// The emitter picks the shortest form: no operand for 0, one byte up to 255, otherwise four
// little-endian bytes, so 256 becomes 0, 1, 0, 0. The byte form is unsigned, which is why -1 needs
// the full form: PUSHB 255 already means 255.
TEST(VmEmit, PushConstChoices) {
  struct {
    int32_t v;
    std::vector<uint8_t> bytes;
  } cases[] = {{0, {OP_PUSHZ}},
               {1, {OP_PUSHB, 1}},
               {255, {OP_PUSHB, 255}},
               {256, {OP_PUSH, 0, 1, 0, 0}},
               {-1, {OP_PUSH, 255, 255, 255, 255}}};
  for (auto& c : cases) {
    Code code;
    VM_EmitPushConst(&code.e, c.v);
    EXPECT_EQ(code.done(), c.bytes) << c.v;
  }
}

// A second OP_BOOL is redundant because the first already leaves 0 or 1, so the emitter drops it.
// It has to decide by the last opcode emitted and not by the last byte written, since an operand
// can hold the same value as an opcode.
TEST(VmEmit, BoolFoldingAndSelections) {
  Code a;
  a.op(OP_BOOL).op(OP_BOOL);
  EXPECT_EQ(a.done(), (std::vector<uint8_t>{OP_BOOL}));
  Code b;  // PUSHB 29 then BOOL: the operand byte 29 is no BOOL opcode
  VM_EmitPushConst(&b.e, 29);
  b.op(OP_BOOL);
  EXPECT_EQ(b.done(), (std::vector<uint8_t>{OP_PUSHB, 29, OP_BOOL}));
  Code c;  // an operand after a BOOL does not reset the previous opcode
  c.op(OP_BOOL).u8(1).op(OP_BOOL);
  EXPECT_EQ(c.done(), (std::vector<uint8_t>{OP_BOOL, 1}));
  // Operand width follows the index: natives use one byte up to 255 and four bytes beyond, while
  // strings also have a two-byte form, so 256 is stored as 0, 1 and only 65536 needs four bytes.
  Code d;
  VM_EmitCallNative(&d.e, 255);
  VM_EmitCallNative(&d.e, 256);
  VM_EmitLoadString(&d.e, 255);
  VM_EmitLoadString(&d.e, 256);
  VM_EmitLoadString(&d.e, 65536);
  EXPECT_EQ(d.done(), (std::vector<uint8_t>{OP_CALL_CB, 255, OP_CALL_C, 0, 1, 0, 0, OP_LOADSTRING1, 255,
                                            OP_LOADSTRING2, 0, 1, OP_LOADSTRING4, 0, 0, 1, 0}));
  // Reserves a four-byte slot and fills it in later. The low byte comes first, so bytes[at] is 4,
  // and patching must not move the write position, so the end stays at + 4.
  uint32_t at = VM_EmitU32(&d.e, 0);
  VM_PatchU32(&d.e, at, 0x01020304);
  EXPECT_EQ(d.bytes[at], 4);
  EXPECT_EQ(VM_EndEmit(&d.e), at + 4);
  // Four bytes cannot fit in a buffer of two; the emitter reports this through its overflow flag.
  uint8_t tiny[2];
  VMEmitter e;
  VM_BeginEmit(&e, tiny, 2);
  VM_EmitU32(&e, 1);
  EXPECT_TRUE(e.overflow);
}

// Natives that record what they were given.
std::vector<std::vector<int32_t>> g_calls;
// Copies the argument cells out so that a test can inspect them after the run. The result encodes
// the count, so a result cell of 103 shows that the call was made with three arguments.
int32_t Record(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  g_calls.emplace_back(cells, cells + count);
  return 100 + count;
}

// Arguments are pushed last to first, so the first one ends up on top and the native sees 1, 2, 3
// in order. Each call replaces its arguments with one result cell, even with no arguments or with
// no function linked. Three calls therefore leave three cells: 100, 103 and 0, at VM_STACK_SIZE -
// 4, - 8 and - 12.
TEST(VmNatives, ArgumentOrderCountsAndResultCell) {
  g_calls.clear();
  Code code;
  code.native(0, 0);                                 // f() -> one new cell
  code.op(OP_PUSHB).u8(3).op(OP_PUSHB).u8(2).op(OP_PUSHB).u8(1);
  code.native(0, 3);                                 // f(1, 2, 3)
  code.native(1, 0);                                 // unlinked -> 0
  code.op(OP_STOP);
  ScenarioProcessor* p = MakeProcessor(code.done(), {u"f", u"missing"});
  ASSERT_TRUE(ScenarioProcessor_RegisterFunction(p, u"f", CALL_CDECL, Record));
  EXPECT_FALSE(ScenarioProcessor_RegisterFunction(p, u"F", CALL_CDECL, Record));  // case-sensitive
  ScenarioProcessor_Jump(p, u"main");
  ScenarioProcessor_Run(p);
  // The call to the unlinked name must not reach Record, so only two entries are expected from
  // three calls.
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_TRUE(g_calls[0].empty());
  EXPECT_EQ(g_calls[1], (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(p->registers.sp, VM_STACK_SIZE - 12);
  EXPECT_EQ(Cell(p, VM_STACK_SIZE - 4), 100);
  EXPECT_EQ(Cell(p, VM_STACK_SIZE - 8), 103);
  EXPECT_EQ(Cell(p, VM_STACK_SIZE - 12), 0);
  ScenarioProcessor_Free(p);
}

// The first native records nothing, so a single entry in g_calls shows that the second
// registration was the one called. The call type must be replaced along with the function pointer.
TEST(VmNatives, LinkingTwiceKeepsTheSecond) {
  g_calls.clear();
  Code code;
  code.native(0, 0).op(OP_STOP);
  ScenarioProcessor* p = MakeProcessor(code.done(), {u"f"});
  ScenarioProcessor_RegisterFunction(p, u"f", CALL_CDECL, [](ScenarioProcessor*, const int32_t*, int32_t) { return 1; });
  ScenarioProcessor_RegisterFunction(p, u"f", CALL_STDCALL, Record);
  ScenarioProcessor_Jump(p, u"main");
  ScenarioProcessor_Run(p);
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(FunctionTable_Find(p->memory->functions, u"f")->callType, CALL_STDCALL);
  ScenarioProcessor_Free(p);
}

// f(a, b) = a - b as a script function, cdecl (count byte after the call) and stdcall.
TEST(VmFunctions, CdeclAndStdcallFrames) {
  for (int run = 0; run < 4; ++run) {
    // Bit 0 of run selects the calling convention and bit 1 the program form, so runs 0 to 3 cover
    // the four combinations.
    bool std = run & 1, installed = run & 2;
    Code code;
    code.op(OP_PUSHB).u8(5).op(OP_PUSHB).u8(7);  // f(7, 5): 7 is the first argument
    code.op(OP_CALL).u32(0);
    // In cdecl the caller states how many argument bytes to drop, here 8 for two cells; in stdcall
    // the same 8 is the operand of the leave instruction instead. Emitting both or neither would
    // unbalance the stack or make the return misread the next byte.
    if (!std) code.u8(8);
    code.op(OP_STOP);
    uint32_t body = code.pos();
    code.op(OP_ENTER_FUNC).u32(4);                  // one local
    // Two cells lie between the frame pointer and the arguments, so the first argument is at fp +
    // 8 and the second at fp + 12. Locals lie below, the first at fp - 4.
    code.op(OP_PUSHB).u8(8).op(OP_LOAD_FP);
    code.op(OP_PUSHB).u8(12).op(OP_LOAD_FP).op(OP_SUB);
    // OP_STORE_FP keeps the value on the stack, so 7 - 5 = 2 is still on top when the leave
    // instruction takes it as the return value.
    code.push(-4).op(OP_STORE_FP);                  // local = a - b
    if (std) code.op(OP_LEAVE_FUNC_STD).u8(8);
    else code.op(OP_LEAVE_FUNC);
    ScenarioProcessor* p = MakeProcessor(code.done(), {u"f"}, nullptr, {{u"main", 0}}, u"", installed);
    // OP_CALL 0 names entry 0 of the function table, not a code offset, so the entry has to be
    // linked to the body before the run.
    FunctionTable_Link(p->memory->functions, u"f", CALL_SCRIPT, nullptr, body);
    ScenarioProcessor_Jump(p, u"main");
    ScenarioProcessor_Run(p);
    EXPECT_FALSE(p->registers.flags & VM_FAULTED);
    // Both arguments are gone and only the result cell remains, with the frame pointer back at its
    // starting value.
    EXPECT_EQ(p->registers.sp, VM_STACK_SIZE - 4) << std;
    EXPECT_EQ(p->registers.fp, VM_STACK_SIZE) << std;
    EXPECT_EQ(Top(p), 2) << std;
    ScenarioProcessor_Free(p);
  }
}

int32_t AwaitNative(ScenarioProcessor* p, const int32_t*, int32_t) {
  ScenarioProcessor_Await(p);
  return 0;
}

// Calls subroutines from the host, with no ScenarioProcessor_Run around them. VM_Call must come
// back when the subroutine returns, stops, awaits or uses up its step budget, and must leave the
// processor's registers as they were before.
TEST(VmCall, ReturnsInsteadOfRunningOn) {
  for (bool installed : {false, true}) {
    Code code;
    code.op(200).op(200).op(OP_STOP);                              // block IP 0: a byte a cdecl return would misread
    uint32_t ok = code.pos();
    code.op(OP_ENTER_FUNC).u32(0).op(OP_PUSHB).u8(42).op(OP_LEAVE_FUNC);
    uint32_t stops = code.pos();
    code.op(OP_ENTER_FUNC).u32(0).op(OP_STOP);
    uint32_t awaits = code.pos();
    // If execution went on after the await, the pushed 1 would become the result; the expected 0
    // tells the two outcomes apart.
    code.op(OP_ENTER_FUNC).u32(0).native(0, 0).op(OP_PUSHB).u8(1).op(OP_LEAVE_FUNC);
    uint32_t loops = code.pos();
    code.op(OP_JUMP).u32(loops);
    ScenarioProcessor* p = MakeProcessor(code.done(), {u"wait"}, nullptr, {{u"main", 0}}, u"", installed);
    ScenarioProcessor_RegisterFunction(p, u"wait", CALL_CDECL, AwaitNative);
    ScenarioProcessor_Jump(p, u"main");
    // Taken after the jump, so the saved state is that of a processor ready to run main; each call
    // below has to restore it.
    RegisterBlock before = p->registers;
    uint32_t status = p->status;

    EXPECT_EQ(VM_Call(&p->registers, int32_t(ok)), 42);
    EXPECT_EQ(VM_Call(&p->registers, int32_t(stops)), 0);
    // The subroutine jumps to itself forever, so only the limit of 1000 steps ends this call, with
    // 0 as its result.
    EXPECT_EQ(VM_Call(&p->registers, int32_t(loops), 1000), 0);
    // ScenarioProcessor_CallIndex finds its target through the label, so pointing label 0 at
    // another offset chooses which subroutine it runs.
    p->program->labels[0]->codeOffset = int32_t(awaits);
    EXPECT_EQ(ScenarioProcessor_CallIndex(p, 0), 0);
    EXPECT_EQ(p->status, status);  // the await inside the subroutine is undone
    p->program->labels[0]->codeOffset = int32_t(ok);
    EXPECT_EQ(ScenarioProcessor_CallIndex(p, 0), 42);

    EXPECT_EQ(p->registers.ip, before.ip);
    EXPECT_EQ(p->registers.sp, before.sp);
    EXPECT_EQ(p->registers.fp, before.fp);
    EXPECT_EQ(p->registers.flags, before.flags);
    ScenarioProcessor_Free(p);
  }
}

// Bytecode that must set VM_FAULTED when run from offset 0. The test supplies one function name,
// "f", and a two-character string pool, so the indexes and offsets in the rows are meant against
// those sizes.
struct FaultCase {
  const char* name;
  std::vector<uint8_t> code;
};
class VmFaults : public ::testing::TestWithParam<FaultCase> {};

// while (g < 10) the step stores g + h into a cell past the area.
std::vector<uint8_t> LoopStepPastArea() {
  Code code;
  code.push(8192).op(OP_LOAD).op(OP_PUSHB).u8(10).op(OP_LT).op(OP_FJUMP).u32(0);
  // The four bytes just written are the operand of OP_FJUMP; their offset is kept because the exit
  // target is not known yet.
  uint32_t exit = code.pos() - 4;
  // Storing a four-byte cell at two bytes before the end of the area makes its second half fall
  // outside, so the store has to fault although its first byte is in range.
  code.push(8192).op(OP_LOAD).push(8196).op(OP_LOAD).op(OP_ADD).push(int32_t(PROCESSOR_MEMORY_SIZE) - 2)
      .op(OP_STORE).op(OP_POP).op(OP_JUMP).u32(0).op(OP_STOP);
  std::vector<uint8_t> bytes = code.done();
  // OP_STOP is the last byte emitted, so the loop exit is the size minus one.
  uint32_t end = uint32_t(bytes.size()) - 1;
  memcpy(bytes.data() + exit, &end, 4);
  return bytes;
}

std::vector<uint8_t> VmBytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(uint8_t(b));
  return out;
}

TEST_P(VmFaults, HaltThatProcessorOnly) {
  const FaultCase& c = GetParam();
  for (bool installed : {false, true}) {
    // The pool "ab" takes four bytes, which makes string offset 4 the first one past its
    // characters.
    ScenarioProcessor* bad = MakeProcessor(c.code, {u"f"}, nullptr, {{u"main", 0}}, u"ab", installed);
    ScenarioProcessor_Jump(bad, u"main");
    ScenarioProcessor_Run(bad);
    EXPECT_TRUE(bad->registers.flags & VM_FAULTED) << c.name << " installed " << installed;
    EXPECT_FALSE(bad->registers.flags & VM_RUNNING) << c.name;
    EXPECT_EQ(ScenarioProcessor_Run(bad), 1);  // runs nothing more, no crash
    // Created and run while the faulted processor still exists, so a fault that spread through
    // shared state would show up here.
    ScenarioProcessor* good = MakeProcessor(VmBytes({OP_PUSHB, 3, OP_STOP}), {}, nullptr, {{u"main", 0}}, u"", installed);
    ScenarioProcessor_Jump(good, u"main");
    ScenarioProcessor_Run(good);
    EXPECT_EQ(Top(good), 3);
    ScenarioProcessor_Free(good);
    ScenarioProcessor_Free(bad);
  }
}

// Operands are little-endian. FD FF 03 00 is 262141, so a four-byte load there also touches offset
// 262144; FC FF FF FF is -4 and FC EF FF FF is -4100. The huge frame asks for 65536 bytes. OP_PUSH
// needs four operand bytes, so the truncated row with two must fault instead of reading past the
// code.
INSTANTIATE_TEST_SUITE_P(
    Vm, VmFaults,
    ::testing::Values(
        FaultCase{"load past area", VmBytes({OP_PUSH, 0xFD, 0xFF, 0x03, 0x00, OP_LOAD})},
        FaultCase{"store negative", VmBytes({OP_PUSHB, 1, OP_PUSH, 0xFC, 0xFF, 0xFF, 0xFF, OP_STORE})},
        FaultCase{"frame read outside stack", VmBytes({OP_PUSHB, 8, OP_LOAD_FP})},
        FaultCase{"frame write below stack", VmBytes({OP_PUSHB, 1, OP_PUSH, 0xFC, 0xEF, 0xFF, 0xFF, OP_STORE_FP})},
        FaultCase{"jump outside code", VmBytes({OP_JUMP, 0x00, 0x10, 0, 0})},
        FaultCase{"call index", VmBytes({OP_CALL, 5, 0, 0, 0})},
        FaultCase{"endless recursion", VmBytes({OP_CALL, 0, 0, 0, 0})},
        FaultCase{"native index", VmBytes({OP_CALL_CB, 9, 0})},
        FaultCase{"native args past stack", VmBytes({OP_CALL_CB, 0, 3})},
        FaultCase{"string offset", VmBytes({OP_LOADSTRING1, 4})},
        FaultCase{"pop empty stack", VmBytes({OP_POP})},
        FaultCase{"add on empty stack", VmBytes({OP_ADD})},
        FaultCase{"stack overflow", VmBytes({OP_PUSHZ, OP_JUMP, 0, 0, 0, 0})},
        FaultCase{"enter huge frame", VmBytes({OP_ENTER_FUNC, 0, 0, 1, 0})},
        FaultCase{"leave without frame", VmBytes({OP_PUSHZ, OP_LEAVE_FUNC})},
        FaultCase{"truncated operand", VmBytes({OP_PUSH, 1, 2})},
        FaultCase{"falls off the end", VmBytes({OP_PUSHZ})},
        // Label code: a branch on a global array's element past the area; a loop whose step
        // by another global stores past the area.
        FaultCase{"element branched on past area",
                  Code().push(8192).op(OP_LOAD).op(OP_PUSHB).u8(4).op(OP_MUL).push(int32_t(PROCESSOR_MEMORY_SIZE))
                      .op(OP_ADD).op(OP_LOAD).op(OP_FJUMP).u32(0).op(OP_STOP).done()},
        FaultCase{"loop step stored past area", LoopStepPastArea()}));

TEST(VmAddresses, StringsAndDataResolve) {
  Code code;
  code.op(OP_LOADSTRING1).u8(4);       // "bc" (byte offset 4)
  code.push(8192).op(OP_ADDRESS);       // data address of offset 8192
  code.op(OP_STOP);
  // The explicit length 5 keeps the embedded zeros, as the string constructor would otherwise stop
  // after "a". Characters take two bytes, so byte offset 4 is index 2, the start of "bc".
  ScenarioProcessor* p = MakeProcessor(code.done(), {}, nullptr, {{u"main", 0}}, std::u16string(u"a\0bc\0", 5));
  ScenarioProcessor_Jump(p, u"main");
  ScenarioProcessor_Run(p);
  size_t length = 0;
  const char16_t* text = Script_ResolveText(uint32_t(Cell(p, VM_STACK_SIZE - 4)), &length);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"bc");
  EXPECT_EQ(length, 2u);
  uint32_t data = uint32_t(Top(p));
  // A script address is a 32-bit value that fits in one cell; Script_Resolve turns it into a host
  // pointer for a given size and access. Writing through that pointer must change the processor's
  // own memory, which the check on cell 8192 confirms.
  int32_t* cell = static_cast<int32_t*>(Script_Resolve(data, 4, true));
  ASSERT_NE(cell, nullptr);
  *cell = 77;
  EXPECT_EQ(Cell(p, 8192), 77);
  // Taking 8192 off gives the start of the area, so this asks for four bytes beginning two before
  // its end. The whole range has to fit, not only its first byte.
  EXPECT_EQ(Script_Resolve(data + PROCESSOR_MEMORY_SIZE - 8192 - 2, 4, false), nullptr);
  EXPECT_EQ(Script_Resolve(uint32_t(Cell(p, VM_STACK_SIZE - 4)), 2, true), nullptr);  // pool is read-only
  ScenarioProcessor_Free(p);
  EXPECT_EQ(Script_Resolve(data, 4, false), nullptr);  // the context is gone
}

}  // namespace

// The dispatch loop runs some instruction pairs (a constant and its user, a comparison and its
// jump) as one; with a budget of one step per run it cannot. Random programs built from those
// pairs, with offsets and targets at and past the edges, must leave the same registers, memory
// and step count either way.
TEST(VmFusedPairs, MatchStepByStep) {
  const uint8_t kOps[] = {OP_LOAD_FP, OP_STORE_FP, OP_LOAD, OP_STORE, OP_ADD, OP_SUB, OP_MUL, OP_AND,
                          OP_OR, OP_XOR, OP_LT, OP_LE, OP_GT, OP_GE, OP_EQ, OP_NE, OP_LSHIFT,
                          OP_RSHIFT, OP_POP, OP_PUSHC, OP_INC, OP_FJUMP, OP_TJUMP, OP_JUMP};
  // Values sit on both sides of limits: PROCESSOR_MEMORY_SIZE - 4 is the last offset where a whole
  // cell fits, and - 3 is the first where it does not. 31 and 33 exercise shift counts around the
  // 32-bit width.
  const int32_t kConsts[] = {0, 1, 4, 8, 12, -4, -8, -12, 4092, 4093, 4096, 5000,
                             int32_t(PROCESSOR_MEMORY_SIZE) - 4, int32_t(PROCESSOR_MEMORY_SIZE) - 3, -1, 31, 33};
  // A fixed seed gives the same programs on every run, so a failing round can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are shifted out before
    // the remainder is taken. n must not be 0.
    return (seed >> 8) % n;
  };
  AreaPool areas;  // whole areas are compared: kept from round to round
  for (int round = 0; round < 800; ++round) {
    Code code;
    if (next(2)) code.op(OP_ENTER_FUNC).u32(4 * next(4));
    int length = 4 + int(next(40));
    std::vector<uint32_t> jumps;
    for (int i = 0; i < length; ++i) {
      switch (next(3)) {
        case 0: code.op(OP_PUSHZ); break;
        case 1: code.op(OP_PUSHB).u8(uint32_t(kConsts[next(std::size(kConsts))]) & 0xFF); break;
        default: code.push(kConsts[next(std::size(kConsts))]); break;
      }
      uint8_t op = kOps[next(std::size(kOps))];
      code.op(op);
      // Jumps get a zero operand for now, and its offset is remembered, because targets are drawn
      // from the final program size.
      if (op == OP_FJUMP || op == OP_TJUMP || op == OP_JUMP) jumps.push_back(code.u32(0).pos() - 4);
    }
    if (next(4)) code.op(OP_STOP);
    std::vector<uint8_t> bytes = code.done();
    for (uint32_t at : jumps) {  // backward, forward, the end, or past it
      // About one target in eight lies at the end or up to two bytes past it. The others can be
      // any byte, so a jump may land inside an operand or on the second instruction of a pair.
      uint32_t t = next(8) == 0 ? uint32_t(bytes.size()) + next(3) : next(uint32_t(bytes.size()));
      memcpy(bytes.data() + at, &t, 4);
    }
    // Has to follow the patching, which could otherwise write beyond the shortened vector. Each of
    // the four or more iterations emits at least two bytes, so removing up to three cannot
    // underflow the size.
    if (next(3) == 0) bytes.resize(bytes.size() - next(4));  // a truncated last instruction
    ScenarioProcessor* fused = MakeProcessor(bytes);
    ScenarioProcessor* single = MakeProcessor(bytes);
    areas.lend(fused);
    areas.lend(single);
    ScenarioProcessor_Jump(fused, u"main");
    ScenarioProcessor_Jump(single, u"main");
    const uint64_t kSteps = 400;
    uint64_t fusedSteps = VM_Run(&fused->registers, kSteps);
    uint64_t singleSteps = 0;
    // A budget of one step leaves no room for a pair, so each instruction runs alone. A result of
    // 0 means the processor has halted, and without the break the loop would never end. The totals
    // must match, so a fused pair has to count as two steps.
    while (singleSteps < kSteps) {
      uint64_t n = VM_Run(&single->registers, 1);
      if (n == 0) break;
      singleSteps += n;
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(fusedSteps, singleSteps);
    EXPECT_EQ(fused->registers.ip, single->registers.ip);
    EXPECT_EQ(fused->registers.sp, single->registers.sp);
    EXPECT_EQ(fused->registers.fp, single->registers.fp);
    EXPECT_EQ(fused->registers.flags, single->registers.flags);
    EXPECT_EQ(memcmp(fused->memory->area.get(), single->memory->area.get(), PROCESSOR_MEMORY_SIZE), 0);
    // The areas were lent by the pool, so the processors are released through it and the areas can
    // serve the next round.
    areas.free(fused);
    areas.free(single);
    // Stops at the first failing round, after both processors are released, so later rounds do not
    // bury its messages.
    if (HasFailure()) break;
  }
}
