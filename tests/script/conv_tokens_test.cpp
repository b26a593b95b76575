// The converter's token readers and macros.
#include <gtest/gtest.h>

#include "conv_fixture.h"
#include "script/conv/conv_internal.h"

namespace {
using namespace conv;

// Selects the token function under test. The choice matters because the same input reads
// differently: "3d" is a word for Line and a string for Cmd, and "+" is TK_AMP for Line and
// TK_PLUS for Cmd.
enum class Reader { Line, Cmd, Tag, Statement };

// One token as read. In the expected lists a code of 0 means that the code is not compared.
struct Lexed {
  int kind;
  std::string text;
  int code;
};

// Reads tokens from text (pushed back onto an input without a stream) until the end.
std::vector<Lexed> ConvTokensLex(Reader reader, const std::string& text, unsigned* errors = nullptr) {
  // A new converter for each call, so pushed-back text, the current token and the error count
  // start fresh.
  ScenarioConv cv;
  // Done before the first read, so that words such as "then" can come back as TK_KEY with their
  // codes.
  RegisterKeywords(&cv, false);
  UngetString(&cv, Text_FromUtf8(text));
  std::vector<Lexed> out;
  // The limit of 64 reads turns a reader that never reaches TK_EOF into a failed size comparison
  // instead of a hang. Inputs in the table must therefore stay below 64 tokens.
  for (int guard = 0; guard < 64; ++guard) {
    switch (reader) {
      case Reader::Line: ReadToken(&cv); break;
      case Reader::Cmd: NextToken(&cv); break;
      case Reader::Tag: ReadTextToken(&cv); break;
      case Reader::Statement: NextCmdToken(&cv); break;
    }
    // The end token is not recorded, so the expected lists hold just what comes before it.
    if (cv.tok.kind == TK_EOF) break;
    out.push_back({cv.tok.kind, Text_ToUtf8(cv.tok.text), cv.tok.code});
    if (cv.tok.kind == TK_ERR && cv.in.ch > 127) break;  // not read: would repeat
  }
  if (errors) *errors = cv.errors;
  return out;
}

TEST(ConvTokens, ReadersTable) {
  struct Case {
    const char* name;
    Reader reader;
    const char* input;
    std::vector<Lexed> expected;
  };
  const Case cases[] = {
      {"picture name is one string", Reader::Line, "bg01.png", {{TK_STR, "bg01.png", 0}}},
      {"number with a point", Reader::Line, "12.5", {{TK_NUM, "12.5", 0}}},
      {"digits and letters: a word", Reader::Line, "3d", {{TK_WORD, "3d", 0}}},
      {"... a string in arguments", Reader::Cmd, "3d", {{TK_STR, "3d", 0}}},
      {"words are lower-cased", Reader::Line, "Bg_Forest", {{TK_WORD, "bg_forest", 0}}},
      {"... in arguments", Reader::Cmd, "Bg_Forest", {{TK_WORD, "bg_forest", 0}}},
      {"... in tags", Reader::Tag, "Bg_Forest", {{TK_WORD, "bg_forest", 0}}},
      {"keyword with its code", Reader::Line, "then Save", {{TK_KEY, "then", 129}, {TK_KEY, "save", 262}}},
      {"comment-only line leaves no token", Reader::Line, "; a comment\nあ", {{TK_TEXT, "あ", 0}}},
      {"comment after text keeps the line end", Reader::Line, "あい ; c\nう",
       {{TK_TEXT, "あい", 0}, {TK_EOL, "\n", 0}, {TK_TEXT, "う", 0}}},
      {"block comment over lines", Reader::Line, "<!a\nb!>x", {{TK_WORD, "x", 0}}},
      {"dollar at the line end", Reader::Line, "$\nx", {{TK_DOLLAR_EOL, "$", 0}, {TK_WORD, "x", 0}}},
      {"plus is an ampersand at statement level", Reader::Line, "+", {{TK_AMP, "+", 0}}},
      {"... its own token in arguments", Reader::Cmd, "+", {{TK_PLUS, "+", 0}}},
      {"quoted string keeps backslash pairs", Reader::Line, "\"a\\\"b\"", {{TK_STR, "a\\\"b", 0}}},
      {"line feed inside quotes", Reader::Line, "\"ab\ncd", {{TK_ERR, "", 0}, {TK_EOL, "\n", 0}, {TK_WORD, "cd", 0}}},
      {"continuation line", Reader::Line, "u\\\nw", {{TK_WORD, "u", 0}, {TK_WORD, "w", 0}}},
      {"stray backslash", Reader::Line, "\\x", {{TK_ERR, "\\", 0}, {TK_WORD, "x", 0}}},
      {"arguments skip line feeds", Reader::Cmd, "u\n w", {{TK_WORD, "u", 0}, {TK_WORD, "w", 0}}},
      {"semicolon ends the arguments", Reader::Cmd, "u ; rest\nw", {{TK_WORD, "u", 0}, {TK_SEMI, ";", 0}, {TK_WORD, "w", 0}}},
      {"no Japanese in arguments", Reader::Cmd, "あ", {{TK_ERR, "", 0}}},
      {"unlisted punctuation", Reader::Line, "?", {{TK_OTHER, "?", 0}}},
      {"operators", Reader::Line, "== != <= >= && ||",
       {{TK_EQ, "==", 0}, {TK_NE, "!=", 0}, {TK_LE, "<=", 0}, {TK_GE, ">=", 0}, {TK_ANDAND, "&&", 0}, {TK_OROR, "||", 0}}},
      {"tag attributes", Reader::Tag, "a='1' b=2>",
       {{TK_WORD, "a", 0}, {TK_ASSIGN, "=", 0}, {TK_STR, "1", 0}, {TK_WORD, "b", 0}, {TK_ASSIGN, "=", 0}, {TK_NUM, "2", 0}, {TK_GT, ">", 0}}},
      {"$e, $p and a number", Reader::Statement, "$e $p $12",
       {{TK_DOLLAR_E, "\n", 0}, {TK_DOLLAR_P, "", 0}, {TK_DOLLAR_NUM, "12", 0}}},
      {"$k is the key-wait tag", Reader::Statement, "$k", {{TK_LT, "<", 0}, {TK_KEY, "k", KW_K}, {TK_GT, ">", 0}}},
  };
  for (const Case& c : cases) {
    std::vector<Lexed> got = ConvTokensLex(c.reader, c.input);
    // Must be an ASSERT: the loop below indexes both lists by the same i and would run past the
    // shorter one.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.expected[i].kind) << c.name << " #" << i;
      EXPECT_EQ(got[i].text, c.expected[i].text) << c.name << " #" << i;
      if (c.expected[i].code) { EXPECT_EQ(got[i].code, c.expected[i].code) << c.name; }
    }
  }
}

// The error is counted in the converter but gives no TK_ERR token, so the list holds the single
// word before the comment.
TEST(ConvTokens, UnclosedCommentIsAnErrorAndEndsTheInput) {
  unsigned errors = 0;
  std::vector<Lexed> got = ConvTokensLex(Reader::Line, "a <! never closed", &errors);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "a");
  EXPECT_EQ(errors, 1u);
}

// The colour comes back with red in the lowest byte: "#FF8000" has red FF, green 80 and blue 00,
// which gives 0x0080FF. A quoted value that is too short or closed by the wrong quote gives -1, as
// does a token that cannot be a colour, while an unknown name gives 0. The token text keeps its
// case here ("Red"), unlike the words in ReadersTable.
TEST(ConvTokens, ColorReader) {
  struct Case {
    const char* input;
    int color;
    int kind;
    const char* text;
  };
  const Case cases[] = {
      {"\"#FF8000\"", 0x0080FF, TK_STR, "#FF8000"},
      {"\"#FF80\"", -1, TK_ERR, "#FF80"},
      {"\"#FF8000'", -1, TK_ERR, "#FF8000"},
      {"Red", 0x0000FF, TK_WORD, "Red"},
      {"'white'", 0xFFFFFF, TK_STR, "white"},
      {"nosuchcolour", 0, TK_WORD, "nosuchcolour"},
      {"; rest", -1, TK_SEMI, ";"},
  };
  for (const Case& c : cases) {
    ScenarioConv cv;
    UngetString(&cv, Text_FromUtf8(c.input));
    EXPECT_EQ(ReadColorToken(&cv), c.color) << c.input;
    EXPECT_EQ(cv.tok.kind, c.kind) << c.input;
    EXPECT_EQ(Text_ToUtf8(cv.tok.text), c.text) << c.input;
  }
}

// "=pic room;" leaves out $time, so the default 1000 is used, and the alias turns room into
// bg_room. "=pic bg02 300;" replaces the default. The three errors counted at the end are the
// unknown parameter $x, the undefined nomac and the endless expansion of $self.
TEST(ConvTokens, MacroTable) {
  ConvDir d;
  d.Write("m.txt",
          "MACRO pic $name $time:1000 = &CG $name $time\n"
          "MACRO bad $a = &CG $x\n"
          "MACRO self = $self\n"
          "ALIAS room = bg_room\n");
  d.Write("s.txt",
          "=pic room;\n"
          "=pic bg02 300;\n"
          "=bad q;\n"
          "あ$nomac\n"
          "い$nomac\n"
          "$self\n");
  ConvRun r = d.Run("s.txt", "m.txt");
  std::string body = ConvBody(r.scenario);
  EXPECT_NE(body.find("tag(\"<cg src='bg_room' mask='' time='1000ms'>\");"), std::string::npos) << body;
  EXPECT_NE(body.find("tag(\"<cg src='bg02' mask='' time='300ms'>\");"), std::string::npos) << body;
  // The error carries the line of the call in s.txt, not that of the definition in m.txt.
  EXPECT_NE(r.errors.find("s.txt(3): error: マクロ引数エラー $x"), std::string::npos) << r.errors;
  size_t first = r.errors.find("未定義のマクロ nomac");
  EXPECT_NE(first, std::string::npos) << r.errors;
  // Looks for a second report after the first one. nomac is used on two lines but may be reported
  // once. If the first search found nothing, first + 1 wraps to 0 and this check passes, so the
  // check on first above is the one that fails.
  EXPECT_EQ(r.errors.find("未定義のマクロ nomac", first + 1), std::string::npos) << "reported once";
  EXPECT_NE(r.errors.find("error: マクロの展開が多すぎます self"), std::string::npos) << r.errors;
  EXPECT_EQ(r.stats.errors, 3u);
}

// Separates a cycle through two files, which is accepted silently, from a file importing itself or
// importing the same file twice, which are both errors.
TEST(ConvTokens, MacroImports) {
  ConvDir d;
  // A cycle: b imports a while a is importing b; skipped without a message.
  d.Write("a.txt", "IMPORT b\nMACRO one = &SE 1\n");
  d.Write("b.txt", "IMPORT a\nMACRO two = &SE 2\n");
  d.Write("s.txt", "=one;\n=two;\n");
  ConvRun r = d.Run("s.txt", "a.txt");
  EXPECT_EQ(r.stats.errors, 0u) << r.errors;
  // one comes from a.txt and two from b.txt, so both files were read to their ends in spite of the
  // cycle.
  EXPECT_EQ(ConvBody(r.scenario), "tag(\"<se src='1'>\");\ntag(\"<se src='2'>\");\n");

  // Importing itself, or a file read before, is a macro syntax error.
  d.Write("c.txt", "IMPORT c\nMACRO three = &SE 3\n");
  d.Write("e.txt", "IMPORT b2\nIMPORT b2\n");
  d.Write("b2.txt", "MACRO four = &SE 4\n");
  d.Write("t.txt", "=three;\n");
  r = d.Run("t.txt", "c.txt");
  EXPECT_NE(r.errors.find("c.txt(1): error: macro 文法エラー"), std::string::npos) << r.errors;
  // The failed IMPORT does not stop the file: the macro on the line after it is still defined and
  // expands.
  EXPECT_EQ(ConvBody(r.scenario), "tag(\"<se src='3'>\");\n");
  // e.txt does not define three, so this run has a further reason to complain about t.txt. That is
  // why just the import message is looked for, and not the error count or the body.
  r = d.Run("t.txt", "e.txt");
  EXPECT_NE(r.errors.find("e.txt(2): error: macro 文法エラー"), std::string::npos) << r.errors;
}

// A backslash at the line end continues the value on the next line. two therefore holds two
// statements and expands to both, without the trailing comment, and the spaces that begin the
// continued line of long do not reach the tag.
TEST(ConvTokens, MacroValueReader) {
  ConvDir d;
  d.Write("m.txt",
          "MACRO two = &SE 1;\\\n"
          "&SE 2 ; a comment\n"
          "MACRO long = &SE \\\n"
          "   3\n");
  d.Write("s.txt", "=two;\n=long;\n");
  ConvRun r = d.Run("s.txt", "m.txt");
  EXPECT_EQ(r.stats.errors, 0u) << r.errors;
  EXPECT_EQ(ConvBody(r.scenario), "tag(\"<se src='1'>\");\ntag(\"<se src='2'>\");\ntag(\"<se src='3'>\");\n");
}

}  // namespace
