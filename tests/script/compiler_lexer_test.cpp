// Preprocessor and lexer of the script compiler: token tables over text, and includes over
// files (extension fallback, code page 932, the MLS container, refused paths).
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "platform/text.h"
#include "script/compiler/lexer.h"
#include "stream/stream_io.h"

namespace {

// Holds the two parts of a Token that the tables check, kind and text. Position is left out, so
// tests that care about lines ask the lexer or read the errors.
struct Tok {
  int32_t kind;
  std::u16string text;
  bool operator==(const Tok& o) const { return kind == o.kind && text == o.text; }
};

// gtest prints a mismatch through this operator. The text goes through UTF-8 because a
// std::u16string has no stream output of its own.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "{" << t.kind << ", \"" << Text_ToUtf8(t.text) << "\"}";
}

std::vector<Tok> Lex(const std::u16string& source, std::vector<CompileError>* errors = nullptr) {
  LexerOptions options;
  options.errors = errors;
  Lexer* lx = Lexer_OpenText(u"t.vx", source, options);
  std::vector<Tok> out;
  // The loop below stops collecting at 20000 tokens, so a macro that keeps producing tokens ends
  // in a failed comparison and not in an endless run.
  Token t;
  while (Lexer_NextToken(lx, &t) != TK_END && out.size() < 20000) out.push_back({t.kind, t.text});
  Lexer_Close(lx);
  return out;
}

// Each row gives a source and the tokens left after macros, conditionals and string joining. In
// the ADD row the comma inside (y, z) does not split the argument, so a is x, b is (y, z) and the
// result is x + (y, z). In the row with #undef after A on the same line, A has already become 7
// through B, while the B on the next line stays an identifier.
TEST(CompilerLexer, PreprocessedTokens) {
  struct Case {
    // A plain pointer is enough here because the escapes such as \000 are spelled out as
    // characters in the source; no row holds a real NUL.
    const char16_t* source;
    // Numbers are compared as decimal text of a signed 32-bit value: 0x1F becomes 31 and
    // 0xFFFFFFFF wraps to -1. A row whose token holds NULs builds its string with an explicit
    // length, since a bare pointer would be cut at the first one: a, NUL, b, NUL, q is 5 units.
    std::vector<Tok> tokens;
  } cases[] = {
      {u"\"abc\" \"def\"", {{TK_STRING, u"abcdef"}}},
      {u"\"abc\"\n  \"def\" x", {{TK_STRING, u"abcdef"}, {TK_IDENT, u"x"}}},
      {u"$\"a\" $\"b\" $$", {{TK_MESSAGE, u"ab"}, {TK_MESSAGE_END, u"$$"}}},
      {u"0x1F 0XfF 0xFFFFFFFF", {{TK_NUMBER, u"31"}, {TK_NUMBER, u"255"}, {TK_NUMBER, u"-1"}}},
      {u"1.5.2", {{TK_NUMBER, u"1.5"}, {TK_DOT, u"."}, {TK_NUMBER, u"2"}}},
      {u"a/* comment */b // rest\nc", {{TK_IDENT, u"a"}, {TK_IDENT, u"b"}, {TK_IDENT, u"c"}}},
      {u"#define F(x) #x\nF(a b)", {{TK_STRING, u"a b"}}},
      {u"#define G (1)\nG", {{TK_LPAREN, u"("}, {TK_NUMBER, u"1"}, {TK_RPAREN, u")"}}},
      {u"#define ADD(a, b) a + b\nADD(x, (y, z))",
       {{TK_IDENT, u"x"}, {TK_ADD, u"+"}, {TK_LPAREN, u"("}, {TK_IDENT, u"y"}, {TK_COMMA, u","},
        {TK_IDENT, u"z"}, {TK_RPAREN, u")"}}},
      {u"#define A B\n#define B 7\nA #undef B\nB", {{TK_NUMBER, u"7"}, {TK_IDENT, u"B"}}},
      {u"#ifdef X\n#ifdef Y\na\n#else\nb\n#endif\nc\n#else\nd\n#endif\ne", {{TK_IDENT, u"d"}, {TK_IDENT, u"e"}}},
      {u"#define X\n#ifdef X\n#ifndef Y\na\n#else\nb\n#endif\n#endif", {{TK_IDENT, u"a"}}},
      {u"\"\\101\\x41\\7\\n\\\\\\\"\"", {{TK_STRING, u"AA\u0007\n\\\""}}},
      {u"\"a\\000b\\q\"", {{TK_STRING, std::u16string(u"a\0b\0q", 5)}}},
      {u"__cdecl else if return while sizeof name",
       {{KW_CDECL, u"__cdecl"}, {65, u"else"}, {70, u"if"}, {74, u"return"}, {86, u"while"},
        {KW_SIZEOF, u"sizeof"}, {TK_IDENT, u"name"}}},
      {u"<<= << <= < >>= -> -- != && || |= ^ @",
       {{TK_SHLEQ, u"<<="}, {TK_SHL, u"<<"}, {TK_LE, u"<="}, {TK_LT, u"<"}, {TK_SHREQ, u">>="},
        {TK_ARROW, u"->"}, {TK_DEC, u"--"}, {TK_NE, u"!="}, {TK_ANDAND, u"&&"}, {TK_OROR, u"||"},
        {TK_OREQ, u"|="}, {TK_CHAR, u"^"}, {TK_CHAR, u"@"}}},
      {u"あい\nう\n\nえ x", {{TK_WIDE, u"あい\nう\n\n"}, {TK_WIDE, u"え"}, {TK_IDENT, u"x"}}},
      {u"\\ a", {{TK_BACKSLASH, u"\\"}, {TK_IDENT, u"a"}}},
      {u"ab\\\ncd", {{TK_IDENT, u"ab"}, {TK_IDENT, u"cd"}}},
      {u"\"open\nx", {{TK_ERROR, u""}, {TK_IDENT, u"x"}}},
      {u"#pragma x", {{TK_HASH, u"#"}, {TK_IDENT, u"pragma"}, {TK_IDENT, u"x"}}},
  };
  // Lex opens a lexer per row, and the source is printed on a mismatch because the table has no
  // row names.
  for (const Case& c : cases) EXPECT_EQ(Lex(c.source), c.tokens) << Text_ToUtf8(c.source);
}

// Reads below the preprocessor, straight from a TokenIn. At this level blanks come back as TK_CHAR
// tokens and the dot after 1.5 is a TK_CHAR too, where the full lexer drops the blanks and gives
// TK_DOT.
TEST(CompilerLexer, RawTokens) {
  TokenIn* in = TokenIn_OpenText(u"1.5.2 $ $$ /");
  Token t;
  std::vector<Tok> out;
  while (Lexer_ReadRawToken(in, &t) != TK_END) out.push_back({t.kind, t.text});
  TokenIn_Close(in);
  // A number takes one dot, so 1.5.2 splits into 1.5, a dot and 2. A single $ is a plain character
  // while $$ is one TK_MESSAGE_END, so the longer form has to be tried first.
  std::vector<Tok> expected = {{TK_NUMBER, u"1.5"}, {TK_CHAR, u"."}, {TK_NUMBER, u"2"}, {TK_CHAR, u" "},
                               {TK_CHAR, u"$"},     {TK_CHAR, u" "}, {TK_MESSAGE_END, u"$$"},
                               {TK_CHAR, u" "},     {TK_CHAR, u"/"}};
  EXPECT_EQ(out, expected);
}

// Covers macro argument counts, endless macros, bad #line operands, a stray #endif and an #include
// without quotes. The tokens Lex returns are ignored here.
TEST(CompilerLexer, PreprocessorErrors) {
  struct Case {
    const char16_t* source;
    // The message of the first error. Later errors may follow from the first and are not checked.
    const char16_t* message;
  } cases[] = {
      {u"#define F(a, b) a\nF(1)", u"マクロ引数の個数が違います。"},
      {u"#define F(a) a\nF", u"マクロ引数の個数が違います。"},
      {u"#define A A\nA", u"プリプロセッサエラー"},  // a macro loop ends with an error, no hang
      {u"#define A x A\nA", u"プリプロセッサエラー"},
      {u"#define A B B\n#define B A A\nA", u"プリプロセッサエラー"},
      {u"#define F(a) a\nF(1", u"プリプロセッサエラー"},
      {u"#line 0\nx", u"プリプロセッサエラー"},
      {u"#line 5 \"f\" junk\nx", u"プリプロセッサエラー"},
      {u"#endif", u"プリプロセッサエラー"},
      {u"#include nothing", u"プリプロセッサエラー"},
  };
  for (const Case& c : cases) {
    std::vector<CompileError> errors;
    Lex(c.source, &errors);
    // Must stop the test when no error came, since the next line indexes errors[0].
    ASSERT_FALSE(errors.empty()) << Text_ToUtf8(c.source);
    EXPECT_EQ(errors[0].message, c.message) << Text_ToUtf8(c.source);
  }
}

// Faults of the text itself are errors at their line; the rest of the file is still read (a NUL
// as a blank).
TEST(CompilerLexer, SourceFaultsAreErrorsAtTheirLine) {
  struct Case {
    // A std::u16string and not a pointer, because one row has a NUL in the middle: a, newline, b,
    // NUL, c, newline, d is 7 units, and a pointer would end the source after b.
    std::u16string source;
    int32_t line;
    const char16_t* message;
    std::vector<Tok> tokens;
  } cases[] = {
      {u"a\nb /* open\n c\n", 2, u"コメントが閉じていません", {{TK_IDENT, u"a"}, {TK_IDENT, u"b"}}},
      {std::u16string(u"a\nb\0c\nd", 7), 2, u"NUL 文字があります", {{TK_IDENT, u"a"}, {TK_IDENT, u"b"}, {TK_IDENT, u"c"}, {TK_IDENT, u"d"}}},
  };
  for (const Case& c : cases) {
    std::vector<CompileError> errors;
    EXPECT_EQ(Lex(c.source, &errors), c.tokens) << Text_ToUtf8(c.source);
    // Exactly one error: a fault in the text must not set off others, although reading goes on
    // behind the NUL and c and d still arrive.
    ASSERT_EQ(errors.size(), 1u) << Text_ToUtf8(c.source);
    EXPECT_EQ(errors[0].message, c.message);
    EXPECT_EQ(errors[0].line, c.line);
    EXPECT_EQ(errors[0].file, u"t.vx");
  }
}

TEST(CompilerLexer, LineNumbersAndLineDirective) {
  LexerOptions options;
  Lexer* lx = Lexer_OpenText(u"t.vx", u"a\n\nb /* x\n y */ c\n#line 40 \"C:\\story\\a.txt\"\nd\ne", options);
  Token t;
  // Pairs a token's text with Lexer_Line asked right after that token was returned, before the
  // next read can move the line on.
  std::vector<std::pair<std::u16string, int>> seen;
  while (Lexer_NextToken(lx, &t) != TK_END) seen.push_back({t.text, Lexer_Line(lx)});
  // #line replaced the path as well, with its backslashes kept as written. This has to be read
  // before Lexer_Close gives up the lexer.
  EXPECT_EQ(lx->path, u"C:\\story\\a.txt");
  Lexer_Close(lx);
  std::vector<std::pair<std::u16string, int>> expected = {{u"a", 1}, {u"b", 3}, {u"c", 4}, {u"d", 40}, {u"e", 41}};
  EXPECT_EQ(seen, expected);
}

// Normalizing turns backslashes into slashes, drops "." and lets ".." remove the part before it:
// a\b/./c/../d.vx becomes a/b/d.vx. A ".." with nothing left to remove makes it fail, as in
// a/../../x, where the second one has no part to take.
TEST(CompilerLexer, SourcePaths) {
  std::u16string out;
  EXPECT_TRUE(SourcePath_Normalize(u"a\\b/./c/../d.vx", &out));
  EXPECT_EQ(out, u"a/b/d.vx");
  EXPECT_FALSE(SourcePath_Normalize(u"a/../../x", &out));
  // Behind the "|" the path folds on its own: script is removed by "..", but the container name in
  // front can not be, so data1.dat|..\x.vx is refused.
  EXPECT_TRUE(SourcePath_Normalize(u"data1.dat|script\\..\\x.vx", &out));
  EXPECT_EQ(out, u"data1.dat|x.vx");
  EXPECT_FALSE(SourcePath_Normalize(u"data1.dat|..\\x.vx", &out));
  // The comparison ignores case but works on whole folder names, so /g/scripts does not count as
  // inside /g/script. With an empty root a relative path is inside and an absolute one is not.
  EXPECT_TRUE(SourcePath_Inside(u"/g/Script/a.vx", u"/g/script"));
  EXPECT_FALSE(SourcePath_Inside(u"/g/scripts/a.vx", u"/g/script"));
  EXPECT_TRUE(SourcePath_Inside(u"sub/a.vx", u""));
  EXPECT_FALSE(SourcePath_Inside(u"/etc/a.vx", u""));
}

// Gives each test a folder on disk with src as the source tree and other as a place outside it.
// LexFile reads a main file from there and keeps its include tree for the test to look at.
class CompilerIncludes : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. Tests in one process
    // reuse the name, so TearDown has to remove the folder or files and links would leak into the
    // next test.
    dir_ = std::filesystem::temp_directory_path() / ("varne_cc_inc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "src" / "sub");
    std::filesystem::create_directories(dir_ / "other");
    PathResolver_AddRoot(dir_);
    StreamIOMan_Setup();
  }
  void TearDown() override {
    StreamIOMan_Release();
    std::filesystem::remove_all(dir_);
  }
  // Binary mode stores the bytes as given, which the code page 932 and compressed contents need.
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // lexer opens it.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::u16string Path(const std::string& name) { return Text_FromUtf8((dir_ / name).string()); }
  // Returns no tokens when the file can not be opened. Unlike Lex it has no cap on the token
  // count, so the include tests end through the lexer's own limits.
  std::vector<Tok> LexFile(const std::string& name, std::vector<CompileError>* errors) {
    LexerOptions options;
    options.errors = errors;
    options.includeTree = true;
    Lexer* lx = Lexer_Open(Path(name), options);
    std::vector<Tok> out;
    if (!lx) return out;
    Token t;
    while (Lexer_NextToken(lx, &t) != TK_END) out.push_back({t.kind, t.text});
    // The tree belongs to the lexer, so it is moved out before the close.
    tree_ = std::move(lx->tree);
    Lexer_Close(lx);
    return out;
  }
  std::filesystem::path dir_;
  // Set by the last LexFile that opened its file; null before that.
  std::unique_ptr<IncludeNode> tree_;
};

// Four includes reach their files in different ways: lib.h finds lib.vx, old.c finds old.txt,
// packed without an extension finds packed.mls, and plain.h exists as named. UTF-8 and code page
// 932 contents must both decode to the same kind of wide text.
TEST_F(CompilerIncludes, ExtensionFallbackAndEncodings) {
  std::string sjis;
  ASSERT_TRUE(Text_ToCp932(u"あ", &sjis));
  Write("src/main.vx", "#include \"sub/lib.h\"\n#include \"sub/old.c\"\n#include \"packed\"\n#include \"plain.h\"\nend\n");
  Write("src/sub/lib.vx", "\xE3\x81\x84 lib\n");       // UTF-8, found through the .vx fallback
  Write("src/sub/old.txt", sjis + " old\n");            // code page 932
  std::string text = sjis + " packed\n";
  // compressBound gives the upper limit for the buffer. compress then overwrites size with the
  // length really used, and the substr below cuts the unused tail off.
  uLongf size = compressBound(uLong(text.size()));
  std::string z(size, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(&z[0]), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size())), Z_OK);
  // The container is the tag VarneScenario followed directly by the zlib stream.
  Write("src/packed.mls", "VarneScenario" + z.substr(0, size));
  Write("src/plain.h", sjis + " plain\n");               // the name as given, code page 932
  std::vector<CompileError> errors;
  std::vector<Tok> tokens = LexFile("src/main.vx", &errors);
  EXPECT_TRUE(errors.empty());
  // Included tokens stand where their directive stood, in directive order, so end from the main
  // file comes last.
  std::vector<Tok> expected = {{TK_WIDE, u"い"}, {TK_IDENT, u"lib"}, {TK_WIDE, u"あ"}, {TK_IDENT, u"old"},
                               {TK_WIDE, u"あ"}, {TK_IDENT, u"packed"}, {TK_WIDE, u"あ"}, {TK_IDENT, u"plain"},
                               {TK_IDENT, u"end"}};
  EXPECT_EQ(tokens, expected);
  ASSERT_TRUE(tree_);
  ASSERT_EQ(tree_->children.size(), 4u);
  // The tree records the file that was really opened, with .vx, and not the .h name from the
  // directive.
  EXPECT_NE(tree_->children[0]->path.find(u"lib.vx"), std::u16string::npos);
}

TEST_F(CompilerIncludes, PathsOutsideTheSourceTreeAreRefused) {
  Write("other/secret.vx", "secret\n");
  // Three spellings lead to the same outside file: a relative climb, the absolute path and a climb
  // that starts in an inner folder. The fourth name does not exist at all.
  Write("src/main.vx", "#include \"../other/secret.vx\"\n#include \"" + (dir_ / "other/secret.vx").string() +
                           "\"\n#include \"sub/../../other/secret.vx\"\n#include \"missing.vx\"\nok\n");
  std::vector<CompileError> errors;
  std::vector<Tok> tokens = LexFile("src/main.vx", &errors);
  EXPECT_EQ(tokens, (std::vector<Tok>{{TK_IDENT, u"ok"}}));
  ASSERT_EQ(errors.size(), 4u);
  for (const CompileError& e : errors) EXPECT_NE(e.message.find(u"が開けません"), std::u16string::npos);
  EXPECT_EQ(errors[3].line, 4);
}

// A link inside the tree may lead out of it: what counts is where the file really is.
TEST_F(CompilerIncludes, LinksOutOfTheSourceTreeAreRefused) {
  Write("other/secret.vx", "secret\n");
  Write("src/sub/lib.vx", "lib\n");
  // Here out is a folder link and sec.vx a file link, both ending in other. Neither name contains
  // "..", so checking the written path alone would let them through.
  std::filesystem::create_directory_symlink(dir_ / "other", dir_ / "src/out");
  std::filesystem::create_symlink(dir_ / "other/secret.vx", dir_ / "src/sec.vx");
  std::filesystem::create_directory_symlink(dir_ / "src/sub", dir_ / "src/alias");  // stays inside
  Write("src/main.vx", "#include \"out/secret.vx\"\n#include \"sec.vx\"\n#include \"alias/lib.vx\"\nok\n");
  std::vector<CompileError> errors;
  std::vector<Tok> tokens = LexFile("src/main.vx", &errors);
  EXPECT_EQ(tokens, (std::vector<Tok>{{TK_IDENT, u"lib"}, {TK_IDENT, u"ok"}}));
  ASSERT_EQ(errors.size(), 2u);
  // The message repeats the path as written in the directive, not the link's target.
  EXPECT_EQ(errors[0].message, u"out/secret.vx が開けません");
  EXPECT_EQ(errors[1].message, u"sec.vx が開けません");
}

// Files that include the next one twice each would open 2^30 files: the includes are counted.
TEST_F(CompilerIncludes, IncludeFanOutIsBounded) {
  // f0 to f28 each include the next file twice and f29 holds the single token x. Without a bound,
  // f29 alone would be opened 2^29 times.
  for (int i = 0; i < 30; ++i)
    Write("src/f" + std::to_string(i) + ".vx",
          i < 29 ? "#include \"f" + std::to_string(i + 1) + ".vx\"\n#include \"f" + std::to_string(i + 1) + ".vx\"\n"
                 : "x\n");
  std::vector<CompileError> errors;
  std::vector<Tok> tokens = LexFile("src/f0.vx", &errors);
  // One error in total: the includes left over once the limit is passed must not add a message
  // each.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find(u"#include が 4096 回を超えました"), std::u16string::npos);
  // An x needs an opened copy of f29, so there can not be more tokens than counted includes.
  EXPECT_LE(tokens.size(), size_t(kIncludeTotalMax));
}

TEST_F(CompilerIncludes, SelfIncludeStopsAtTheDepthLimit) {
  // The include stands before x, so each copy opens the next one before giving its own x. The
  // refused include at the bottom makes the one error, and the x tokens then come out as the
  // copies end.
  Write("src/loop.vx", "#include \"loop.vx\"\nx\n");
  std::vector<CompileError> errors;
  std::vector<Tok> tokens = LexFile("src/loop.vx", &errors);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(tokens.size(), 65u);  // the outermost file and 64 nested copies
}

}  // namespace
