// The converter's run: the file queue, labels, flags, outputs and the error channel.
#include <gtest/gtest.h>

#include "conv_fixture.h"

namespace {

// Searching goes on behind the inserted text, so the loop ends even when to contains from. The
// tests use it to turn the temporary folder into a fixed name or to remove it. from must not be
// empty.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Fixes the complete text of both output files for a story without content. The file name itself
// becomes a label, so other files can jump to it, and the scenario closes with an extra
// VARNE_END() after the one that ends the file.
TEST(ConvDriver, EmptyStory) {
  ConvDir d;
  d.Write("empty.txt", "");
  ConvRun r = d.Run("empty.txt");
  EXPECT_EQ(r.ok, 1) << r.errors;
  EXPECT_EQ(Replace(r.scenario, d.dir.string(), "D"),
            "/* _varnescenario.vx */\n\n"
            "\n/* ---------------------- */\n/* [1] : D/empty.txt */\n\n"
            "empty: VARNE_LABLE(\"empty\");\n\n"
            "out_debug(\"■ [LABEL] empty\\n\");\n"
            "#line 1 \"D/empty.txt\"\n"
            "VARNE_END();\n"
            "\nVARNE_END();\n"
            "\n/* eof */");
  // These four variables are declared even though the story uses none of them, and each carries
  // the not used mark.
  EXPECT_EQ(r.values,
            "/* _varnevalue.vx */\n\n"
            "static int g_pro; /* not used */\n"
            "static int s_scene; /* not used */\n"
            "static int g_hint; /* not used */\n"
            "int f; /* not used */\n"
            "\n/* eof */");
  // The scene list is made just when there is a scene to put in it.
  EXPECT_FALSE(d.Exists("out/scene/scene.csv"));
}

// The jump names a label in another file. That file is converted after the first one has been
// written and not in the middle of it, which the order of the three positions shows. The label is
// built from the lower case file name, so Other.TXT gives other_start.
TEST(ConvDriver, SecondFileIsQueuedAndConvertedSecond) {
  ConvDir d;
  d.Write("first.txt", "&GOTOTEXT other@start;\n");
  d.Write("Other.TXT", "start:\n二つ目\n");  // found without regard to case
  ConvRun r = d.Run("first.txt");
  EXPECT_EQ(r.ok, 1) << r.errors;
  EXPECT_EQ(r.stats.files, 2);
  size_t jump = r.scenario.find("goto other_start;");
  size_t second = r.scenario.find("/* [2] : ");
  size_t label = r.scenario.find("other_start: VARNE_LABLE(\"other_start\");");
  EXPECT_NE(jump, std::string::npos);
  EXPECT_LT(jump, second);
  EXPECT_LT(second, label);
  EXPECT_NE(r.scenario.find("$\"二つ目\""), std::string::npos);
}

// A goto without its label would not compile, so the converter adds the missing label at the end
// of the output, ahead of the last VARNE_END(). The error has no file and line in front because it
// is found after the files are done.
TEST(ConvDriver, UndefinedLabelGetsAStubAndAnError) {
  ConvDir d;
  d.Write("s.txt", "&GOTO nowhere;\n");
  ConvRun r = d.Run("s.txt");
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.errors, "error: 未定義のラベル s_nowhere\r\n");
  size_t stub = r.scenario.find("s_nowhere: /* ERROR : 未定義のラベル */\n");
  ASSERT_NE(stub, std::string::npos);
  EXPECT_EQ(r.scenario.substr(stub), "s_nowhere: /* ERROR : 未定義のラベル */\n\nVARNE_END();\n\n/* eof */");
}

// The token read that follows an error can meet an error of its own (here an unclosed
// comment): both are reported and the run ends normally.
TEST(ConvDriver, ErrorWhileRecoveringFromAnError) {
  ConvDir d;
  d.Write("s.txt", "&BOGUS a\n<!never closed");
  ConvRun r = d.Run("s.txt");
  EXPECT_EQ(r.ok, 0);
  EXPECT_NE(r.errors.find("!> 対応するコメント終端が見つかりません。"), std::string::npos) << r.errors;
}

// The target next has no extension and two files fit it. The .vx file must win, and no text of the
// .txt file may appear in the output.
TEST(ConvDriver, VxIsPreferredOverTxt) {
  ConvDir d;
  d.Write("s.txt", "&JUMPTEXT (\"行く\", next);\n");
  d.Write("next.txt", "テキスト版\n");
  d.Write("next.vx", "ゆにこーど版\n");
  ConvRun r = d.Run("s.txt");
  EXPECT_EQ(r.ok, 1) << r.errors;
  EXPECT_NE(r.scenario.find("$\"ゆにこーど版\""), std::string::npos);
  EXPECT_EQ(r.scenario.find("テキスト版"), std::string::npos);
  EXPECT_NE(r.scenario.find("VARNE_JUMPSELECT(0, next);"), std::string::npos);
}

TEST(ConvDriver, LabelsAndWarnings) {
  ConvDir d;
  d.Write("s.txt",
          "123:\n"
          "top:\n"
          "TOP:\n"
          "hello\n"
          "&GOTO missing-file@x;\n"
          "&JUMPTEXT (\"a\", gone);\n");
  ConvRun r = d.Run("s.txt");
  std::string errors = Replace(r.errors, d.dir.string() + "/", "");
  EXPECT_NE(r.scenario.find("s_123: VARNE_LABLE(\"s_123\");"), std::string::npos);
  EXPECT_NE(errors.find("s.txt(3): error: ラベルの再定義 : top (1)\r\n"), std::string::npos) << errors;
  EXPECT_NE(errors.find("s.txt(4): warning: 半角文字が使われています。\r\n"), std::string::npos) << errors;
  EXPECT_NE(errors.find("s.txt(5): error: s_missing-file ラベル名が不正です。\r\n"), std::string::npos) << errors;
  EXPECT_NE(errors.find("s.txt(6): error: gone.txt テキストファイルが開けません.\r\n"), std::string::npos) << errors;
  // The half-width text gets just a warning, yet it is left out of the scenario.
  EXPECT_EQ(r.scenario.find("hello"), std::string::npos);
  EXPECT_EQ(r.ok, 0);
}

// Without an output folder the converter still checks the story but writes no file. The second run
// sets a limit of 4 for names; the name has 9 characters, so it is reported, and the run still
// counts as good.
TEST(ConvDriver, NoOutputFolderChecksOnly) {
  ConvDir d;
  d.Write("s.txt", "#名前のとても長い人 こんにちは\n");
  ConvRun r = d.Run("s.txt", "", false);
  EXPECT_EQ(r.ok, 1);
  EXPECT_FALSE(d.Exists("out/_varnescenario.vx"));
  EXPECT_FALSE(d.Exists("out/_varnevalue.vx"));
  EXPECT_EQ(r.errors, "");  // NameWarningLength unset: no warning
  r = d.Run("s.txt", "", false, 4);
  EXPECT_NE(r.errors.find("warning: 名前の文字数は全角4文字までです。『名前のとても長い人』"), std::string::npos)
      << r.errors;
  EXPECT_EQ(r.ok, 1);
}

TEST(ConvDriver, ErrorTextBesideTheScenarioAndSceneList) {
  ConvDir d;
  d.Write("s.txt",
          "s1:\n<scene caption=\"A\" thumbnl=\"t1\">\n</scene>\n"
          "s2:\n<scene caption=\"B\" thumbnl=\"t2\">\n</scene>\n"
          "&FOO;\n");
  std::u16string out = d.Path("out"), scen = d.Path("s.txt");
  // Calls the plain entry point, which takes no error stream. The error text then lands in
  // _error.txt next to the scenario, in code page 932.
  EXPECT_EQ(ScenarioConv_Run(out.c_str(), scen.c_str(), nullptr), 0);
  EXPECT_EQ(Replace(d.Read("_error.txt", true), d.dir.string() + "/", ""), "s.txt(7): error: 未定義の命令 &foo\r\n");
  // One line per scene, in story order, with the label in front of the scene, the thumbnail and
  // the caption.
  EXPECT_EQ(d.Read("out/scene/scene.csv", true), "a,s_s1,s1,t1,A\na,s_s2,s2,t2,B\n");
}

// Names are put into lower case, so G_Count is declared as g_count. It loses the not used mark
// because a command changes it; seen is just tested by &IF and keeps the mark.
TEST(ConvDriver, FlagsAreDeclaredInTheValueFile) {
  ConvDir d;
  d.Write("s.txt", "&PARAMETER G_Count + 1;\n&IF seen == 1 THEN &GOTO s;\ns:\n");
  ConvRun r = d.Run("s.txt");
  EXPECT_EQ(r.ok, 1) << r.errors;
  EXPECT_NE(r.values.find("static int g_count;\n"), std::string::npos) << r.values;
  EXPECT_NE(r.values.find("int seen; /* not used */\n"), std::string::npos) << r.values;
  EXPECT_EQ(ConvBody(r.scenario), "g_count += 1;\nif (qj_flag(seen==1)) {\ngoto s_s;\n}\ns_s: VARNE_LABLE(\"s_s\");\nout_debug(\"■ [LABEL] s_s\\n\");\n");
}

TEST(ConvDriver, LineDirectivesFollowTheScenario) {
  ConvDir d;
  d.Write("s.txt", "\n\nあ\n&SE 1;\n");
  ConvRun r = d.Run("s.txt");
  std::string out = Replace(r.scenario, d.dir.string(), "D");
  EXPECT_NE(out.find("#line 3 \"D/s.txt\"\n$\"あ\""), std::string::npos) << out;
  EXPECT_NE(out.find("#line 4\ntag(\"<se src='1'>\");"), std::string::npos) << out;
}

}  // namespace
