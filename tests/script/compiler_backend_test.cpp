// Declarations and types, and the back end: labels and their patching, statement layout,
// messages, the processor's compile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "compiler_fixture.h"
#include "platform/paths.h"
#include "script/processor.h"
#include "script/script_io.h"
#include "script/script_memory.h"
#include "script/type_chain.h"
#include "script/vm.h"
#include "stream/stream_io.h"

namespace {

// Checks what the compiler leaves behind for a piece of script source: symbol types, error
// messages, emitted bytes and the effect of running them. Most tests build a Compiled and read its
// program, scope, function table and errors directly. Byte tests put labels around a statement and
// compare the code between them, so expected jump targets are built from label offsets. Tests that
// run code use a ScenarioProcessor, jump to a label, run, and read globals from its memory.
std::vector<int32_t> Kinds(const TypeChain* t) {
  std::vector<int32_t> out;
  // A shared link is recorded but its next is not followed, so the struct array ss gives just
  // array and struct.
  for (; t; t = TypeChain_IsShared(t) ? nullptr : t->next) out.push_back(t->kind);
  return out;
}

TEST(CompilerDeclarations, TypesFromSpecifiersAndDeclarators) {
  Compiled r(u"unsigned char uc; unsigned short us; unsigned long ul; signed char sc; unsigned u; signed s;\n"
             u"int a[2][3]; int *pa[3]; int (*pf)(int x); struct S { int m; int n[2]; }; S ss[2];\n"
             u"int __stdcall sf(int a, int b) { return a; } long l; static int st; extern int nat(int v);\n");
  ASSERT_TRUE(r.program) << r.Report();
  struct Case {
    const char16_t* name;
    std::vector<int32_t> kinds;
    // Bytes for the whole object: a is 2 * 3 * 4 = 24, pa is three 4-byte pointers, and ss is two
    // structs of 4 + 8 bytes.
    int32_t size;
  } cases[] = {
      {u"uc", {TYPE_UCHAR}, 1}, {u"us", {TYPE_USHORT}, 2}, {u"ul", {TYPE_ULONG}, 4},
      {u"sc", {TYPE_INT}, 4}, {u"u", {TYPE_UINT}, 4}, {u"s", {TYPE_INT}, 4},
      {u"a", {TYPE_ARRAY, TYPE_ARRAY, TYPE_INT}, 24}, {u"pa", {TYPE_ARRAY, TYPE_POINTER, TYPE_INT}, 12},
      {u"pf", {TYPE_POINTER, TYPE_FUNCTION, TYPE_INT}, 4}, {u"ss", {TYPE_ARRAY, TYPE_STRUCT}, 24},
      {u"l", {TYPE_LONG}, 4},
  };
  for (const Case& c : cases) {
    Symbol* s = Scope_FindLocal(r.globals, c.name);
    ASSERT_TRUE(s) << Text_ToUtf8(c.name);
    EXPECT_EQ(Kinds(s->type), c.kinds) << Text_ToUtf8(c.name);
    EXPECT_EQ(TypeChain_Size(s->type), c.size) << Text_ToUtf8(c.name);
  }
  EXPECT_EQ(Scope_FindLocal(r.globals, u"uc")->offset, 4096);  // above the stack
  Symbol* sf = Scope_FindLocal(r.globals, u"sf");
  EXPECT_EQ(sf->callType, CALL_STDCALL);
  EXPECT_EQ(sf->type->scope->table->parameterSize, 8);
  EXPECT_EQ(Scope_FindLocal(r.globals, u"st")->storageClass, STORAGE_STATIC);
  EXPECT_EQ(Scope_FindLocal(r.globals, u"nat")->storageClass, STORAGE_EXTERN);
  // nat names no convention, so cdecl is the default. Being extern, it also compiles without a
  // body, where a plain prototype ends in an undefined-label error.
  EXPECT_EQ(Scope_FindLocal(r.globals, u"nat")->callType, CALL_CDECL);
}

TEST(CompilerDeclarations, Errors) {
  struct Case {
    const char16_t* source;
    // The complete list in order, follow-up errors included. A prototype left without a body can
    // add an undefined-label error, so int f(int a, int a); expects two entries.
    std::vector<std::u16string> errors;
  } cases[] = {
      {u"long int a;", {u"宣言エラー"}},
      {u"int a; int a;", {u"識別子の再定義 : a"}},
      {u"int f(int a, int a);", {u"識別子の再定義 : a", u"未定義のラベル : f"}},
      {u"int f(int a); void f(int a) { }", {u"関数の再定義 : f", u"未定義のラベル : f"}},
      {u"int f(int a); int f(int b) { return b; }", {}},
      {u"struct S { int m; }; struct S { int n; };", {u"構造体の再定義"}},
      {u"struct S { int m; ", {u"構造体の定義エラー"}},
      {u"struct S { S s; int x; };", {u"構造体の定義エラー : S は自身を含めません (s)"}},
      {u"struct S { int x; S a[2]; };", {u"構造体の定義エラー : S は自身を含めません (a)"}},
      {u"struct S { S* next; int x; }; S s;", {}},
      {u"int a[];", {u"文法エラー : 配列"}},
      {u"int a[0];", {u"文法エラー : 配列"}},
      {u"int a[2 * 3 - 1];", {}},
      {u"int f(x);", {u"文法エラー : 宣言"}},
      {u"int f(); int g() { return f(); }", {u"未定義のラベル : f"}},
  };
  for (const Case& c : cases) {
    Compiled r(c.source);
    EXPECT_EQ(r.Messages(), c.errors) << Text_ToUtf8(c.source);
  }
  Compiled proto(u"int f(int a); int f(int b) { return b; }");
  ASSERT_TRUE(proto.program);
  // The definition fills in the prototype's symbol and function entry instead of adding new ones,
  // even though the parameter names differ.
  EXPECT_EQ(Scope_SymbolCount(proto.globals), 1);
  EXPECT_EQ(FunctionTable_Count(proto.functions), 1);
}

TEST(CompilerBackend, LabelsAndJumps) {
  Compiled r(u"int g; int b; void x() { } void y() { }\n"
             u"start: goto later; g = 1;\nlater: g = 2; goto start;\n"
             u"mark: if (g) x(); else y();\nmid: if (b) x();\nend:\n"
             u"scene: @a: g = 3; @b: goto @a; goto scene@b;\n");
  ASSERT_TRUE(r.program) << r.Report();
  const std::vector<uint8_t>& code = r.program->code;
  int32_t start = r.Label(u"start");
  // Forward and backward jumps carry the label's code offset.
  EXPECT_EQ(std::vector<uint8_t>(code.begin() + start, code.begin() + start + 5), (Bytes{{OP_JUMP}, U32(uint32_t(r.Label(u"later")))}.v));
  // PUSH with its operand is 5 bytes and LOAD 1, FJUMP is 5, CALL with operand, size byte and POP
  // is 7, and JUMP 5. The else part is therefore at m + 23 and the code after it at m + 30.
  uint32_t m = uint32_t(r.Label(u"mark"));
  uint32_t els = m + 6 + 5 + 7 + 5;  // condition, FJUMP, call and POP, JUMP
  uint32_t after = els + 7;
  // CALL carries the function's index in declaration order, x as 0 and y as 1. The byte after it
  // is 0 because these cdecl calls pass no arguments; g is the first global, at 4096.
  std::vector<uint8_t> ifElse = Bytes{{OP_PUSH}, U32(4096), {OP_LOAD, OP_FJUMP}, U32(els), {OP_CALL}, U32(0), {0, OP_POP, OP_JUMP},
                                      U32(after), {OP_CALL}, U32(1), {0, OP_POP}}.v;
  EXPECT_EQ(r.Between(u"mark", u"mid"), ifElse);
  uint32_t d = uint32_t(r.Label(u"mid"));
  // Without an else no JUMP is emitted, so the false target is 6 + 5 + 7 = 18 bytes on.
  std::vector<uint8_t> ifOnly = Bytes{{OP_PUSH}, U32(4100), {OP_LOAD, OP_FJUMP}, U32(d + 18), {OP_CALL}, U32(0), {0, OP_POP}}.v;
  EXPECT_EQ(r.Between(u"mid", u"end"), ifOnly);
  // An @ label belongs to the plain label before it and is found as scene@a. The short form goto
  // @a works within scene; goto scene@b gives the full name.
  int32_t a = r.Label(u"scene@a"), b = r.Label(u"scene@b");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, a);
  EXPECT_EQ(std::vector<uint8_t>(code.begin() + b, code.begin() + b + 10),
            (Bytes{{OP_JUMP}, U32(uint32_t(a)), {OP_JUMP}, U32(uint32_t(b))}.v));
  EXPECT_EQ(code.back(), OP_STOP);
  EXPECT_EQ(r.program->codeSize, int32_t(code.size()));
}

TEST(CompilerBackend, LabelErrors) {
  struct Case {
    const char16_t* source;
    // nowhere is used twice yet reported once. An @ label with no plain label before it is
    // invalid, both as a definition and as a target.
    std::vector<std::u16string> errors;
  } cases[] = {
      {u"goto nowhere; goto nowhere;", {u"未定義のラベル : nowhere"}},
      {u"start: ; start: ;", {u"ラベルの再定義 : start"}},
      {u"@a: ;", {u"無効なラベル : a"}},
      {u"goto @a;", {u"無効なラベル : a", u"文法エラー"}},
      {u"goto 5;", {u"無効なラベル : 5", u"文法エラー"}},
  };
  for (const Case& c : cases) {
    Compiled r(c.source);
    EXPECT_EQ(r.Messages(), c.errors) << Text_ToUtf8(c.source);
    EXPECT_FALSE(r.program);
  }
}

// Put in front of a test's source, this makes shown the global at 4096 and _vx_message function 0,
// so a following g lies at 4100.
const char16_t kMessageLibrary[] = u"int shown; int __stdcall _vx_message(int n) { shown = n; return 0; }\n";

TEST(CompilerBackend, MessagesAreNumberedAcrossRuns) {
  Compiled r(std::u16string(kMessageLibrary) + u"int g;\nmark: $\"ab\" g = 1; $\"c\" $$ $\"d\"\n$$\nend:\n");
  ASSERT_TRUE(r.program) << r.Report();
  ASSERT_EQ(r.program->messageIndex.size(), 2u);
  EXPECT_EQ(r.program->messageIndex[0].offset, 0u);
  EXPECT_EQ(r.program->messageIndex[0].length, 6u);  // "ab" and "c" joined
  // The first text takes 6 bytes plus a 2-byte terminator, so the second starts at 8 and the total
  // is 8 + 2 + 2 = 12.
  EXPECT_EQ(r.program->messageIndex[1].offset, 8u);
  EXPECT_EQ(r.program->messageIndex[1].length, 2u);
  EXPECT_EQ(r.program->messageTextSize, 12);
  const char16_t* text = reinterpret_cast<const char16_t*>(r.program->messageText.data());
  EXPECT_EQ(std::u16string(text), u"abc");
  EXPECT_EQ(std::u16string(text + 4), u"d");
  // The call for message 0 stands where its text begins, before g = 1, although "c" is joined on
  // after the assignment. Being __stdcall, the function is called without the size byte that
  // follows a cdecl CALL.
  std::vector<uint8_t> expected = Bytes{{OP_PUSHZ, OP_CALL}, U32(0), {OP_POP}, {OP_PUSHB, 1}, {OP_PUSH}, U32(4100),
                                        {OP_STORE, OP_POP}, {OP_PUSHB, 1, OP_CALL}, U32(0), {OP_POP}}.v;
  EXPECT_EQ(r.Between(u"mark", u"end"), expected);
}

TEST(CompilerBackend, MessageBufferCountsTerminators) {
  auto ten = [](CompileOptions& o) { o.messageCapacity = 10; };
  Compiled fits(std::u16string(kMessageLibrary) + u"$\"abcd\" $$", ten);  // 8 bytes and the terminator
  EXPECT_TRUE(fits.program) << fits.Report();
  Compiled full(std::u16string(kMessageLibrary) + u"$\"abcde\" $$", ten);
  EXPECT_EQ(full.Messages(), std::vector<std::u16string>{u"バッファエラー"});
  // The messages share the space: 6 + 2 bytes for the first and 2 + 2 for the second come to 12,
  // over 10.
  Compiled second(std::u16string(kMessageLibrary) + u"$\"abc\" $$ $\"d\"", ten);
  EXPECT_EQ(second.Messages(), std::vector<std::u16string>{u"バッファエラー"});
  // Two messages need the function, but its absence is reported once.
  Compiled missing(u"$\"a\" $$ $\"b\"");
  EXPECT_EQ(missing.Messages(), std::vector<std::u16string>{u"未定義の識別子 : _vx_message"});
}

TEST(CompilerBackend, ForWithEmptyPartsAndLoops) {
  Compiled r(u"int g; int i;\nstart: for (;;) { g = g + 1; if (g > 5) goto out; }\nout: for (i = 0; i < 3; i++) ;\n"
             u"while (i) i--; do g++; while (g < 10);\n");
  ASSERT_TRUE(r.program) << r.Report();
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  MemoryOut image;
  ASSERT_TRUE(Program_Write(r.program, r.globals, r.functions, image));
  ASSERT_EQ(ScenarioProcessor_LoadImage(p, image.bytes().data(), image.bytes().size()), 1);
  ScenarioProcessor_Jump(p, u"start");
  ScenarioProcessor_Run(p);
  EXPECT_EQ(p->registers.flags & (VM_RUNNING | VM_FAULTED), 0u);
  // The first loop leaves at g = 6, then do/while counts up until g < 10 fails at 10. The for loop
  // ends with i at 3 and the while loop takes it back to 0.
  EXPECT_EQ(*reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"g")), 10);
  EXPECT_EQ(*reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"i")), 0);
  ScenarioProcessor_Free(p);
}

TEST(CompilerBackend, ProcessorCompilesASourceFile) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("varne_cc_proc_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  PathResolver_AddRoot(dir);
  StreamIOMan_Setup();
  std::ofstream(dir / "lib.vx") << "int shown; int __stdcall _vx_message(int n) { shown = n + 100; return 0; }\n";
  std::ofstream(dir / "main.vx") << "#include \"lib.vx\"\nint g;\nstart: g = 7; $\"hello\" $$\n";
  std::ofstream(dir / "bad.vx") << "start: g = ;\n";
  auto path = [&](const char* name) { return Text_FromUtf8((dir / name).string()); };

  // main is given without its extension, and the compile still finds main.vx.
  ScenarioProcessor* p = ScenarioProcessor_Compile(1, path("main"), nullptr);
  ASSERT_TRUE(p);
  ScenarioProcessor_Jump(p, u"start");
  ScenarioProcessor_Run(p);
  EXPECT_EQ(*reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"g")), 7);
  // 100 means the included _vx_message ran with message number 0.
  EXPECT_EQ(*reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"shown")), 100);
  char16_t buffer[16];
  EXPECT_EQ(ScenarioProcessor_GetMessage(p, 0, buffer, sizeof buffer), 10);
  EXPECT_EQ(std::u16string(buffer), u"hello");
  Program* before = p->program;
  EXPECT_FALSE(ScenarioProcessor_CompileSource(p, path("bad.vx")));
  EXPECT_EQ(p->program, before);  // a failed compile leaves the processor as it was
  EXPECT_FALSE(ScenarioProcessor_Compile(2, path("missing.vx"), nullptr));
  ScenarioProcessor_Free(p);
  StreamIOMan_Release();
  fs::remove_all(dir);
}

// Compiles on several threads at once: each compile keeps its own state.
TEST(CompilerBackend, ConcurrentCompilesDoNotShareState) {
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized, so each thread writes its own element. A
  // vector<bool> would pack the flags into shared words.
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &ok] {
      for (int i = 0; i < 20; ++i) {
        // The label name differs per thread and the skipped block would not parse, so label or
        // conditional state leaking between compiles would show up as errors.
        std::u16string src = u"#ifdef NEVER\nbroken(\n#endif\nint g; L" + std::u16string(1, char16_t(u'0' + t)) +
                             u": goto L" + std::u16string(1, char16_t(u'0' + t)) + u";\n";
        Compiled r(src);
        ok[t] += r.program != nullptr && r.errors.empty();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok, std::vector<int>(4, 20));
}

}  // namespace
