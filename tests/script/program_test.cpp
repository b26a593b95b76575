#include <gtest/gtest.h>

#include "script/script_io.h"
#include "script_fixture.h"

namespace {

// A small image: globals, a script function, case-distinct labels, strings and messages.
std::vector<uint8_t> SampleImage() {
  Scope* globals = Scope_New(nullptr);
  DefineInt(globals, u"route", STORAGE_DEFAULT);
  DefineInt(globals, u"g_flags", STORAGE_STATIC, 3);
  Scope_Define(globals, u"ptr", TypeChain_New(TYPE_POINTER, 4, TypeChain_Basic(TYPE_INT)), 0, 0, 0);
  Program* program = Program_New(0, 0, 0);
  program->code = {OP_PUSHB, 1, OP_STOP, OP_ENTER_FUNC, 0, 0, 0, 0, OP_PUSHZ, OP_LEAVE_FUNC};
  program->codeSize = int32_t(program->code.size());
  Program_AddLabel(program, u"Start", 0);
  Program_AddLabel(program, u"start", 3);
  std::u16string text = u"hello";
  program->messageText.resize(text.size() * 2);
  memcpy(program->messageText.data(), text.data(), text.size() * 2);
  program->messageTextSize = int32_t(program->messageText.size());
  program->messageIndex = {{0, 10}, {4, 0}};
  program->stringPool = {'a', 0, 0, 0};
  program->stringPoolSize = 4;
  FunctionTable* functions = FunctionTable_New();
  FunctionTable_Add(functions, u"tag");
  FunctionTable_Add(functions, u"helper");
  FunctionTable_Link(functions, u"helper", CALL_SCRIPT, nullptr, 3);
  FunctionTable_Link(functions, u"tag", CALL_CDECL, [](ScenarioProcessor*, const int32_t*, int32_t) { return 0; });
  MemoryOut out;
  EXPECT_TRUE(Program_Write(program, globals, functions, out));
  Program_Free(program);
  Scope_Free(globals);
  FunctionTable_Free(functions);
  return out.bytes();
}

TEST(ProgramImage, RoundTrip) {
  std::vector<uint8_t> image = SampleImage();
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  ASSERT_EQ(ScenarioProcessor_LoadImage(p, image.data(), image.size()), 1);
  EXPECT_EQ(Program_FindLabel(p->program, u"Start"), 0);
  EXPECT_EQ(Program_FindLabel(p->program, u"start"), 1);
  EXPECT_EQ(Program_FindLabel(p->program, u"START"), -1);
  EXPECT_EQ(ScenarioProcessor_GetLabel(p, u"start")->codeOffset, 3);
  FunctionEntry* helper = FunctionTable_Find(p->memory->functions, u"helper");
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper->callType, CALL_SCRIPT);
  EXPECT_EQ(helper->address, 3u);
  FunctionEntry* tag = FunctionTable_Find(p->memory->functions, u"tag");
  EXPECT_EQ(tag->callType, CALL_UNLINKED);  // natives are linked again by name
  EXPECT_EQ(tag->native, nullptr);
  Symbol* flags = nullptr;
  ASSERT_NE(ProcessorMemory_Find(p->memory, u"G_FLAGS", &flags), nullptr);  // names ignore case
  EXPECT_EQ(TypeChain_Size(flags->type), 12);
  EXPECT_EQ(flags->offset, 4);
  Symbol* ptr = Scope_FindLocal(p->memory->globalScope, u"ptr");
  EXPECT_EQ(ptr->type->kind, TYPE_POINTER);
  EXPECT_EQ(ptr->type->next, TypeChain_Basic(TYPE_INT));
  EXPECT_EQ(p->memory->dataSize, 20);

  char16_t buffer[16];
  EXPECT_EQ(ScenarioProcessor_GetMessage(p, 0, buffer, sizeof buffer), 10);
  EXPECT_EQ(std::u16string(buffer), u"hello");
  EXPECT_EQ(ScenarioProcessor_GetMessage(p, 1, buffer, sizeof buffer), 0);  // zero-length
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(ScenarioProcessor_GetMessage(p, 0, buffer, 8), 6);  // cut at the buffer, terminated
  EXPECT_EQ(std::u16string(buffer), u"hel");
  EXPECT_EQ(ScenarioProcessor_GetMessage(p, 7, buffer, sizeof buffer), 0);

  MemoryOut again;
  ASSERT_TRUE(ScenarioProcessor_WriteImage(p, again));
  EXPECT_EQ(again.bytes(), image);
  ScenarioProcessor_Free(p);
}

TEST(ProgramImage, EmptyLabelList) {
  Program* program = Program_New(0, 0, 0);
  program->code = {OP_STOP};
  program->codeSize = 1;
  MemoryOut out;
  ASSERT_TRUE(Program_Write(program, nullptr, nullptr, out));
  Program_Free(program);
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  ASSERT_EQ(ScenarioProcessor_LoadImage(p, out.bytes().data(), out.bytes().size()), 1);
  EXPECT_EQ(Program_FindLabel(p->program, u"main"), -1);
  ScenarioProcessor_Jump(p, u"main");  // no such label: nothing happens
  EXPECT_EQ(p->status, 0u);
  ScenarioProcessor_Free(p);
}

TEST(ProgramImage, TruncatedImagesRefusedAndProcessorKept) {
  std::vector<uint8_t> image = SampleImage();
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  ASSERT_EQ(ScenarioProcessor_LoadImage(p, image.data(), image.size()), 1);
  Program* loaded = p->program;
  for (size_t n = 0; n < image.size(); ++n)
    ASSERT_EQ(ScenarioProcessor_LoadImage(p, image.data(), n), 0) << n;
  EXPECT_EQ(p->program, loaded);
  ScenarioProcessor_Free(p);
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}

TEST(ProgramImage, InconsistentImagesRefused) {
  // Hand-made image: no symbols, no functions, one label, pool, code, messages.
  auto make = [](uint32_t labelOffset, uint32_t msgOffset, uint32_t msgLength, uint32_t codeCount) {
    MemoryOut out;
    out.WriteU32(0); out.WriteU32(0);               // symbols, data size
    out.WriteU32(0);                                // functions
    out.WriteU32(1); out.WriteWStr(u"main"); out.WriteU32(labelOffset);
    out.WriteU32(0);                                // string pool
    out.WriteU32(codeCount); uint8_t stop = OP_STOP; out.Write(&stop, 1);
    out.WriteU32(1); out.WriteU32(msgOffset); out.WriteU32(msgLength);
    out.WriteU32(4); out.Write("a\0b\0", 4);
    return out.bytes();
  };
  struct {
    const char* name;
    std::vector<uint8_t> image;
    int expected;
  } cases[] = {
      {"consistent", make(0, 0, 4, 1), 1},
      {"label past code", make(2, 0, 4, 1), 0},
      {"message past text", make(0, 2, 4, 1), 0},
      {"message offset overflow", make(0, 0xFFFFFFFE, 4, 1), 0},
      {"code size past stream", make(0, 0, 4, 0x7FFFFFFF), 0},
  };
  for (auto& c : cases) {
    ScenarioProcessor* p = ScenarioProcessor_New(0);
    EXPECT_EQ(ScenarioProcessor_LoadImage(p, c.image.data(), c.image.size()), c.expected) << c.name;
    ScenarioProcessor_Free(p);
  }
  std::vector<uint8_t> huge = make(0, 0, 4, 1);
  PutU32(huge, 0, 0xFFFFFFF0);  // symbol count
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  EXPECT_EQ(ScenarioProcessor_LoadImage(p, huge.data(), huge.size()), 0);
  ScenarioProcessor_Free(p);
}

TEST(TypeChains, SizesSharingAndFileForm) {
  TypeChain* grid = TypeChain_New(TYPE_ARRAY, 2, TypeChain_New(TYPE_ARRAY, 3, TypeChain_Basic(TYPE_INT)));
  EXPECT_EQ(TypeChain_Size(grid), 24);
  EXPECT_EQ(TypeChain_Describe(grid), u"int [3][2]");
  TypeChain* copy = TypeChain_Copy(grid);
  EXPECT_NE(copy, grid);
  EXPECT_EQ(copy->next->next, TypeChain_Basic(TYPE_INT));  // shared nodes are not copied
  MemoryOut out;
  TypeChain_Write(grid, out);
  MemoryIn in(out.bytes());
  TypeChain* read = TypeChain_Read(in);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(TypeChain_Size(read), 24);
  TypeChain_Free(read);
  TypeChain_Free(copy);
  TypeChain_Free(grid);
  EXPECT_EQ(TypeChain_Size(TypeChain_Basic(TYPE_INT)), 4);  // still intact
  TypeChain* huge = TypeChain_New(TYPE_ARRAY, 0x40000000, TypeChain_Basic(TYPE_DOUBLE));
  EXPECT_EQ(TypeChain_Size(huge), INT32_MAX);
  TypeChain_Free(huge);
  // A stored basic kind ignores its stored value.
  MemoryOut raw;
  raw.WriteU32(TYPE_POINTER); raw.WriteU32(4); raw.WriteU32(TYPE_INT); raw.WriteU32(99); raw.WriteU32(0);
  MemoryIn rawIn(raw.bytes());
  TypeChain* ptr = TypeChain_Read(rawIn);
  ASSERT_NE(ptr, nullptr);
  EXPECT_EQ(ptr->next, TypeChain_Basic(TYPE_INT));
  EXPECT_EQ(TypeChain_Size(ptr), 4);
  TypeChain_Free(ptr);
}

TEST(Scopes, OffsetsAndLookups) {
  Scope* global = Scope_New(nullptr);
  Scope* params = Scope_New(global);
  DefineInt(global, u"name", STORAGE_DEFAULT);
  EXPECT_EQ(DefineInt(params, u"a", STORAGE_PARAMETER)->offset, 0);
  EXPECT_EQ(DefineInt(params, u"b", STORAGE_PARAMETER)->offset, 4);
  EXPECT_EQ(DefineInt(params, u"x", STORAGE_AUTO)->offset, -4);
  EXPECT_EQ(DefineInt(params, u"y", STORAGE_AUTO, 2)->offset, -12);
  EXPECT_EQ(Scope_Find(params, u"Name"), Scope_FindLocal(global, u"name"));
  EXPECT_EQ(Scope_FindLocal(params, u"name"), nullptr);
  EXPECT_EQ(Scope_FindOwner(params, u"NAME"), global);
  EXPECT_EQ(Scope_Find(params, u"missing"), nullptr);
  Scope_Free(global);  // frees the child scope too
}

}  // namespace
