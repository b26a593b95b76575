// Expression trees and code generation: folding, tree shapes, byte goldens of emitted code,
// the string pool.
#include <gtest/gtest.h>

#include "compiler_fixture.h"
#include "script/type_chain.h"
#include "script/vm.h"

namespace {

// Pins down the compiler's expression handling at two levels. ExprOf parses declarations and one
// expression, optionally folds the tree, and returns it as text through Show, where operators
// appear as their raw tag character. The code generation tests compile whole sources with Compiled
// and compare the bytes between two labels with sequences built from Bytes and Push. The rest
// covers the string pool, errors and warnings, and buffers that run full.
std::string Show(const ExprTree* t) {
  if (!t) return "null";
  switch (t->tag) {
    case EX_CONST: return std::to_string(t->value);
    case EX_NAME: return Text_ToUtf8(t->text);
    case EX_STRING: return "\"" + Text_ToUtf8(t->text) + "\"";
    default: {
      std::string s(1, char(t->tag));
      s += "(" + Show(t->left);
      if (t->right) s += "," + Show(t->right);
      return s + ")";
    }
  }
}

// Parses declarations, then one expression; folds it when asked.
std::string ExprOf(const std::u16string& decls, const std::u16string& expr, bool fold,
                   std::vector<CompileError>* errors = nullptr) {
  Scope* globals = Compiler_NewGlobalScope();
  FunctionTable* functions = FunctionTable_New();
  LexerOptions options;
  options.errors = errors;
  Parser* p = Parser_OpenText(u"t.vx", decls + u"\n" + expr, options, globals, functions);
  Parser_Next(p);
  while (Parser_StartsDeclaration(p) || p->token.kind == KW_STRUCT) {
    if (p->token.kind == KW_STRUCT) Parser_Struct(p);
    else Parser_Declarations(p, globals);
  }
  ExprTree* e = Parser_Expression(p);
  // Folding works on the tree in place. When parsing is refused e is null, and Show then returns
  // "null".
  if (fold) ExprTree_Fold(e);
  std::string shown = Show(e);
  ExprTree_Free(e);
  Parser_Free(p);
  Scope_Free(globals);
  FunctionTable_Free(functions);
  return shown;
}

TEST(CompilerExpr, FoldingAndTreeShapes) {
  const char16_t* decls = u"int x; int y; int z; int u; int v; int a[2][3]; struct S { int p; int m; }; S s[2];";
  struct Case {
    const char16_t* expr;
    bool fold;
    // Array and member offsets are summed in bytes: a[1][2] is 1 * 12 + 2 * 4 = 20 and s[1].m is 8
    // + 4 = 12. The expected -2 fits 0 + 0 + 2 - 4, with division by zero folded to 0 and 1 << 33
    // shifted by 1. Arguments nest last first, and x += 2 becomes x = x + 2 with x in the tree
    // twice.
    const char* tree;
  } cases[] = {
      {u"2 * 3 + x", true, "k(6,x)"},
      {u"x + 2 * 3", true, "k(x,6)"},
      {u"(1 < 2) && 0", true, "0"},
      {u"-(3) + ~0 + !5 + !0", true, "-3"},
      {u"7 / 0 + 7 % 0 + (1 << 33) + (-8 >> 1)", true, "-2"},
      {u"0x7FFFFFFF + 1", true, "-2147483648"},
      {u"x = y = 3", false, "|(x,|(y,3))"},
      {u"x += 2", false, "|(x,k(x,2))"},
      {u"x <<= y", false, "|(x,n(x,y))"},
      {u"x ? y : z ? u : v", false, "z(x,{(y,z(z,{(u,v))))"},
      {u"a[1][2]", true, "](a,20)"},
      {u"a[x][2]", true, "](a,k(h(x,12),8))"},
      {u"s[1].m", true, "](s,12)"},
      {u"x++ + --y", false, "k(d(x),g(y))"},
      {u"f(1, x, \"s\")", false, "[(f,\\(\"s\",\\(x,\\(1))))"},
      {u"sizeof(a) + sizeof(s)", false, "k(24,16)"},
      {u"1.5 + 0x10", true, "17"},
  };
  for (const Case& c : cases) {
    std::u16string d = decls;
    if (std::u16string(c.expr).find(u"f(") != std::u16string::npos) d += u" int f(int a, int b, int c);";
    EXPECT_EQ(ExprOf(d, c.expr, c.fold), c.tree) << Text_ToUtf8(c.expr);
  }
}

TEST(CompilerExpr, ExpressionErrors) {
  struct Case {
    const char16_t* expr;
    const char16_t* message;
  } cases[] = {
      {u"x ? y", u"条件演算子エラー"},
      {u"3 = x", u"文法エラー : 左辺値"},
      {u"(x + 1)++", u"文法エラー : 左辺値"},
      {u"x[1]", u"文法エラー : 配列"},
      {u"x.m", u"文法エラー : 構造体"},
      {u"sizeof(int)", u"文法エラー : sizeof"},
      {u"sizeof(nothing)", u"未サポート : sizeof"},
      {u"nothing + 1", u"未定義の識別子 : nothing"},
  };
  for (const Case& c : cases) {
    std::vector<CompileError> errors;
    ExprOf(u"int x; int y;", c.expr, false, &errors);
    ASSERT_FALSE(errors.empty()) << Text_ToUtf8(c.expr);
    EXPECT_EQ(errors[0].message, c.message) << Text_ToUtf8(c.expr);
  }
}

// The sum has no brackets, yet its operators would make a tree 3000 levels deep for recursive
// functions such as Show to walk; the 5000 open brackets nest the parsing itself. Each case has
// its own message, and both yield no tree.
TEST(CompilerExpr, DeepExpressionsAreRefusedNotOverflowed) {
  std::u16string sum = u"x";
  for (int i = 0; i < 3000; ++i) sum += u"+x";
  std::vector<CompileError> errors;
  EXPECT_EQ(ExprOf(u"int x;", sum, true, &errors), "null");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].message, u"文法エラー : 式が複雑すぎます");
  std::u16string nested(5000, u'(');
  errors.clear();
  EXPECT_EQ(ExprOf(u"int x;", nested + u"x", true, &errors), "null");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].message, u"文法エラー : 入れ子が深すぎます");
}

// Globals of these programs: g at 4096, a[4] at 4100, b at 4116.
const char16_t kGlobals[] =
    u"int g; int a[4]; int b;\n"
    u"int __cdecl f(int x, int y) { return x; }\n"
    u"int __stdcall h(int x, int y) { return y; }\n"
    u"extern int n(int v);\n"
    u"extern int s(int v);\n";

// Gives the shortest push for a value, as the generator is expected to choose it: 1 byte for 0, 2
// for 1 to 255, and 5 for the rest. Negative values take the long form, so the frame offset -4 is
// PUSH with 0xFFFFFFFC.
std::vector<uint8_t> Push(int32_t v) {
  if (v == 0) return {OP_PUSHZ};
  if (v > 0 && v < 256) return {OP_PUSHB, uint8_t(v)};
  return Bytes{{OP_PUSH}, U32(uint32_t(v))}.v;
}

TEST(CompilerCodegen, StatementBytes) {
  struct Case {
    const char16_t* statement;
    // STORE takes the address from the top and leaves the value below it, so each statement ends
    // with a POP; g++ also kept the old value with PUSHC and needs two. Arguments are pushed last
    // first: f(g, b) loads b, then g. The cdecl call to f carries the byte 8 for two ints, the
    // __stdcall h carries none.
    std::vector<uint8_t> code;
  } cases[] = {
      {u"g++;", Bytes{Push(4096), {OP_LOAD, OP_PUSHC, OP_INC}, Push(4096), {OP_STORE, OP_POP, OP_POP}}.v},
      {u"++g;", Bytes{Push(4096), {OP_LOAD, OP_INC}, Push(4096), {OP_STORE, OP_POP}}.v},
      {u"g--;", Bytes{Push(4096), {OP_LOAD, OP_PUSHC, OP_DEC}, Push(4096), {OP_STORE, OP_POP, OP_POP}}.v},
      {u"b = a[2] + 8;", Bytes{Push(8), Push(4100), {OP_ADD, OP_LOAD}, Push(8), {OP_ADD}, Push(4116), {OP_STORE, OP_POP}}.v},
      {u"a[g] = 1;", Bytes{Push(1), Push(4096), {OP_LOAD}, Push(4), {OP_MUL}, Push(4100), {OP_ADD, OP_STORE, OP_POP}}.v},
      {u"n(a);", Bytes{Push(4100), {OP_ADDRESS, OP_CALL_CB, 2, 1, OP_POP}}.v},
      {u"f(g, b);", Bytes{Push(4116), {OP_LOAD}, Push(4096), {OP_LOAD, OP_CALL}, U32(0), {8, OP_POP}}.v},
      {u"h(g, b);", Bytes{Push(4116), {OP_LOAD}, Push(4096), {OP_LOAD, OP_CALL}, U32(1), {OP_POP}}.v},
      {u"g = -g * 3 - (b != 0 && !g) | ~b;",
       Bytes{Push(4096), {OP_LOAD, OP_INVSIGN}, Push(3), {OP_MUL}, Push(4116), {OP_LOAD}, Push(0), {OP_NE},
             Push(4096), {OP_LOAD, OP_LNOT, OP_LAND, OP_SUB}, Push(4116), {OP_LOAD, OP_NOT, OP_OR},
             Push(4096), {OP_STORE, OP_POP}}.v},
  };
  for (const Case& c : cases) {
    Compiled r(std::u16string(kGlobals) + u"mark: " + c.statement + u"\nend:\n");
    ASSERT_TRUE(r.program) << r.Report();
    EXPECT_EQ(r.Between(u"mark", u"end"), c.code) << Text_ToUtf8(c.statement);
  }
}

TEST(CompilerCodegen, ConditionalJumpsStayInsideTheProgram) {
  Compiled r(std::u16string(kGlobals) + u"int k(int x) { int t; t = x;\nmark: g = b ? 1 : 2;\nend: return t; }\n");
  ASSERT_TRUE(r.program) << r.Report();
  uint32_t m = uint32_t(r.Label(u"mark"));
  ASSERT_GT(m, 0u);
  // The condition and FJUMP take 11 bytes, Push(1) 2 and JUMP 5, which puts the false value at m +
  // 18; its 2 bytes put the shared store at m + 20.
  std::vector<uint8_t> expected =
      Bytes{Push(4116), {OP_LOAD, OP_FJUMP}, U32(m + 18), Push(1), {OP_JUMP}, U32(m + 20), Push(2), Push(4096), {OP_STORE, OP_POP}}.v;
  EXPECT_EQ(r.Between(u"mark", u"end"), expected);
}

TEST(CompilerCodegen, LocalsParametersAndFrames) {
  Compiled r(u"int g; struct P { int x; int y; };\n"
             u"int f(int p, int q) { int i; P w;\nmark: i++; ++i; q = 3; g = w.y; w.x = p;\nend: return i; }\n"
             u"int __stdcall t(int p, int q) { return p; }\n");
  ASSERT_TRUE(r.program) << r.Report();
  // i at -4, w at -12 (w.y at -8), p at +8, q at +12 from the frame.
  std::vector<uint8_t> body =
      Bytes{Push(-4), {OP_LOAD_FP, OP_PUSHC, OP_INC}, Push(-4), {OP_STORE_FP, OP_POP, OP_POP},
            Push(-4), {OP_LOAD_FP, OP_INC}, Push(-4), {OP_STORE_FP, OP_POP},
            Push(3), Push(12), {OP_STORE_FP, OP_POP},
            Push(4), Push(-12), {OP_ADD, OP_LOAD_FP}, Push(4096), {OP_STORE, OP_POP},
            Push(8), {OP_LOAD_FP}, Push(0), Push(-12), {OP_ADD, OP_STORE_FP, OP_POP}}.v;
  // Member access pushes the offset, then the frame position, and adds them, even for w.x at
  // offset 0.
  EXPECT_EQ(r.Between(u"mark", u"end"), body);
  std::vector<uint8_t> frame = Bytes{{OP_ENTER_FUNC}, U32(12)}.v;
  int32_t f = r.Label(u"f");
  EXPECT_EQ(std::vector<uint8_t>(r.program->code.begin() + f, r.program->code.begin() + f + 5), frame);
  int32_t t = r.Label(u"t");
  // t has no locals, and its return is followed by a second one that gives 0, for control reaching
  // the end of the body. LEAVE_FUNC_STD carries 8, the size of both parameters; STOP closes the
  // program, t being last.
  std::vector<uint8_t> std = Bytes{{OP_ENTER_FUNC}, U32(0), Push(8), {OP_LOAD_FP, OP_LEAVE_FUNC_STD, 8},
                                   {OP_PUSHZ, OP_LEAVE_FUNC_STD, 8, OP_STOP}}.v;
  EXPECT_EQ(std::vector<uint8_t>(r.program->code.begin() + t, r.program->code.end()), std);
  const FunctionEntry* entry = FunctionTable_Find(r.functions, u"t");
  ASSERT_TRUE(entry);
  // The entry records that the body is script code at this address; the __stdcall convention is
  // kept on the symbol.
  EXPECT_EQ(entry->callType, CALL_SCRIPT);
  EXPECT_EQ(entry->address, uint32_t(t));
}

TEST(CompilerCodegen, StringsAreInterned) {
  Compiled r(std::u16string(kGlobals) + u"mark: s(\"ab\"); s(\"ab\"); s(\"\"); s(\"c\" \"d\");\nend:\n");
  ASSERT_TRUE(r.program) << r.Report();
  std::vector<uint8_t> expected = {OP_LOADSTRING1, 0, OP_CALL_CB, 3, 1, OP_POP, OP_LOADSTRING1, 0, OP_CALL_CB, 3, 1, OP_POP,
                                   OP_LOADSTRING1, 6, OP_CALL_CB, 3, 1, OP_POP, OP_LOADSTRING1, 8, OP_CALL_CB, 3, 1, OP_POP};
  EXPECT_EQ(r.Between(u"mark", u"end"), expected);
  // "ab" takes 4 + 2 bytes at 0 and is stored once, "" takes 2 at 6, and the joined "cd" 6 at 8.
  EXPECT_EQ(r.program->stringPoolSize, 14);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(r.program->stringPool.data() + 8)), u"cd");
}

TEST(CompilerCodegen, StringPool) {
  std::vector<uint8_t> buffer(16);
  CodeStringBuf pool;
  CodeString_Begin(&pool, buffer.data(), 16);
  EXPECT_EQ(CodeString_Intern(&pool, u"abc"), 0);     // 8 bytes
  EXPECT_EQ(CodeString_Intern(&pool, u""), 8);        // 2 bytes
  EXPECT_EQ(CodeString_Intern(&pool, u"abc"), 0);
  // A string that would end exactly at the capacity is refused, but the pool stays usable, and the
  // shorter "d" still goes in at 10.
  EXPECT_EQ(CodeString_Intern(&pool, u"de"), -1);     // 10 + 6 reaches the capacity
  EXPECT_EQ(CodeString_Intern(&pool, u"d"), 10);
  // Counts the refused string but not the repeated one: 8 + 2 + 6 + 4.
  EXPECT_EQ(pool.requested, 20);
  EXPECT_EQ(CodeString_End(&pool), 14);
}

TEST(CompilerCodegen, FaultyFormsAreErrorsOrWarnings) {
  struct Case {
    const char16_t* source;
    std::vector<std::u16string> errors;
    // Warnings do not stop the compile: reading through a pointer warns once and still gives a
    // program.
    size_t warnings;
  } cases[] = {
      {u"void f() { int a[3]; }", {u"未サポート : ローカル配列 : a"}, 0},
      {u"void f(int a[2]) { }", {u"未サポート : 配列の引数 : a"}, 0},
      {u"void f() { static int k; }", {u"未サポート : static ローカル変数 : k"}, 0},
      {u"int g; int *p; void f() { g = *p; }", {}, 1},
      {u"int g; void f() { int i; g = &i; g = &g; }", {}, 1},
      {u"struct S { int m; }; S *p; int g; void f() { g = p->m; }", {}, 1},
      {u"&call;", {u"未サポート : &call"}, 0},
      {u"&bogus x;", {u"ｺﾏﾝﾄﾞｴﾗｰ : bogus"}, 0},
      {u"int g; switch (g) { case 1: g = 2; }", {u"未サポート : switch"}, 0},
      {u"int __stdcall h(int a, int b); int g; void f() { g = h(1); } int __stdcall h(int a, int b) { return a; }",
       {u"__stdcall 引数サイズエラー"}, 0},
      {u"int g; start: g = g ^ 1;", {u"文法エラー"}, 0},
      {u"int g; g();", {u"文法エラー : 関数ではありません : g"}, 0},
      {u"x = 1; x = 2; x();", {u"未定義の識別子 : x"}, 0},
      {u"break;", {u"文法エラー"}, 0},
  };
  for (const Case& c : cases) {
    Compiled r(c.source);
    EXPECT_EQ(r.Messages(), c.errors) << Text_ToUtf8(c.source) << "\n" << r.Report();
    EXPECT_EQ(r.Messages(true).size(), c.warnings) << Text_ToUtf8(c.source);
    EXPECT_EQ(r.program != nullptr, c.errors.empty()) << Text_ToUtf8(c.source);
  }
}

TEST(CompilerCodegen, FullBuffersFailTheCompile) {
  // Each string needs 12 + 2 bytes, so the second brings the pool to 28, past 20.
  Compiled strings(u"extern int s(int v); s(\"abcdef\"); s(\"ghijkl\");", [](CompileOptions& o) { o.stringCapacity = 20; });
  EXPECT_EQ(strings.Messages(), std::vector<std::u16string>{u"バッファエラー : 文字列定数"});
  EXPECT_FALSE(strings.program);
  // Each assignment is 9 bytes, PUSHB 2, PUSH 5, STORE and POP, so the second already passes 16.
  // Further errors may follow, hence the check of the first message alone.
  Compiled code(u"int g; g = 1; g = 2; g = 3; g = 4;", [](CompileOptions& o) { o.codeCapacity = 16; });
  EXPECT_FALSE(code.program);
  ASSERT_FALSE(code.Messages().empty());
  EXPECT_EQ(code.Messages()[0], u"バッファエラー : コード");
  // 70000 ints need 280000 bytes, over the data limit that holds when no tweak is given.
  Compiled data(u"int big[70000];");
  EXPECT_EQ(data.Messages(), std::vector<std::u16string>{u"バッファエラー : 変数領域"});
}

}  // namespace
