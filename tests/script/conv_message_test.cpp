// The converter's message lines, name and voice lines, inline tags and escaping.
#include <gtest/gtest.h>

#include "conv_fixture.h"

namespace {

// One conversion to check. body and errors are compared whole, so an empty errors string demands
// that the conversion reports nothing, not even a warning.
struct ConvMessageCase {
  const char* name;
  const char* input;   // the scenario (UTF-8; written as code page 932)
  const char* body;    // ConvBody of the output
  const char* errors;  // the error text, without the path prefix
};

// Searches from the start again after each cut, which ends because each cut shortens the text. dir
// must not be empty, since an empty string is found at 0 forever. The extra character erased is
// the separator after the directory, so a message starting with dir and "/s.txt(3): error" is left
// as "s.txt(3): error".
std::string ConvMessageStripPaths(std::string text, const std::string& dir) {
  for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir)) text.erase(at, dir.size() + 1);
  return text;
}

// Every case gets its own directory and its own run, so numbering such as VX_SCRIPT_END_1 and open
// tags cannot carry over from the case before. EXPECT is used so that one failing case still lets
// the others run, with c.name telling which one failed.
void RunCases(const std::vector<ConvMessageCase>& cases) {
  for (const ConvMessageCase& c : cases) {
    ConvDir d;
    d.Write("s.txt", c.input);
    ConvRun r = d.Run("s.txt");
    EXPECT_EQ(ConvBody(r.scenario), c.body) << c.name;
    EXPECT_EQ(ConvMessageStripPaths(r.errors, d.dir.string()), c.errors) << c.name;
  }
}

// Outside novel mode each text line is its own page and ends with the page and clear calls. Inside
// <novel> the page stays open: a blank line becomes a pause and two line feeds, and $p writes the
// page call. In the case that closes novel mode without $p, the output stops after the text
// already written, with no closing tag call.
TEST(ConvMessage, Lines) {
  RunCases({
      {"speaker line", "#太郎 こんにちは\n",
       "VARNE_NAME(\"太郎\");$\"「\" $\"こんにちは\" $\"」\" $\"\\7\\006\" _vx_out(); $$ _vx_page();_vx_clear();\n", ""},
      {"name number and picture", "#012 あ\n#hero い\n",
       "VARNE_NAME_NUM(12);$\"あ\" $\"\\7\\006\" _vx_out(); $$ _vx_page();_vx_clear();\n"
       "_name_image(\"hero\"); \n$\"い\" $\"\\7\\006\" _vx_out(); $$ _vx_page();_vx_clear();\n", ""},
      {"novel mode: blank line and $p",
       "<novel>\n一行目\n\n二行目\n$p\n</novel>\n",
       "\nVARNE_TAG_BEGIN(\"novel\");\nVARNE_TAG_PARAM(\"enable\", \"true\");\nVARNE_TAG_END();\n"
       "$\"一行目\" $\"\\7\\006\" _vx_out();  _vx_pause(); $\"\\n\" $\"\\n\"\n"
       "$\"二行目\" $\"\\7\\006\" _vx_out(); $$ _vx_page();_vx_clear();\n"
       "\nVARNE_TAG_BEGIN(\"novel\");\nVARNE_TAG_PARAM(\"enable\", \"false\");\nVARNE_TAG_END();\n",
       ""},
      {"closing novel with the page open", "<novel>\nあ\n</novel>\n",
       "\nVARNE_TAG_BEGIN(\"novel\");\nVARNE_TAG_PARAM(\"enable\", \"true\");\nVARNE_TAG_END();\n"
       "$\"あ\" $\"\\7\\006\" _vx_out();  _vx_pause(); $\"\\n\"\n",
       "s.txt(3): error: </novel> の前に$pがありません。\r\n"},
      {"voice with and without text", "(v01)声\n(v02)\nあ\n",
       "_voice(\"v01\");$\"\\7\\x08v01\\000\" \n$\"声\" $\"\\7\\x09\" $\"\\7\\006\" _vx_out(); $$ _vx_page();_vx_clear();\n"
       "_voice(\"v02\");\n$\"あ\" $\"\\7\\006\" _vx_out(); $$ _vx_page();_vx_clear();\n", ""},
      {"ideographic space at the line end", "あ　\n",
       "$\"あ　\" $\"\\7\\006\" _vx_out(); $$ _vx_page();_vx_clear();\n", "s.txt(1): warning: 終端が '　' です。\r\n"},
      {"line break and key waits", "あ$eい<k>う<k>\n",
       "$\"あ\" $\"\\7\\x04\" $\"い\" $\"\\7\\006\" _vx_out(); _vx_pause(); $\"う\" $\"\\7\\006\" _vx_out(); _vx_pause(); \n"
       "$$ _vx_page();_vx_clear();\n",
       "s.txt(1): warning: 行終端がキーウェイトです。\r\n"},
  });
}

// Nested spans return to the outer value: closing the blue span writes the red code again, and the
// last </fc> writes \002. Sizes go the same way, with 32 written as \x20 and 300 as the single
// character U+012C. <wait 2> becomes 600, so one unit is 300, while <waitms 50> passes 50 through.
// In a generic tag % is doubled and double-quoted values change to single quotes unless they
// contain one. After a tag error the text already written stays, but the page call does not
// follow.
TEST(ConvMessage, InlineTags) {
  RunCases({
      {"ruby", "前<rb \"よみ\">漢字</rb>後\n",
       "$\"前\" $\"\\7\\x01\" $\"漢字\" $\"\\nよみ\\000\" $\"後\" $\"\\7\\006\" _vx_out(); $$ _vx_page();_vx_clear();\n", ""},
      {"ruby across a line", "あ\n前<rb \"よみ\">漢\n字</rb>\n",
       "$\"あ\" $\"\\7\\006\" _vx_out(); $$ _vx_page();_vx_clear();\n$\"前\" $\"\\7\\x01\" $\"漢\" $\"字\" $\"\\7\\006\" _vx_out(); ",
       "s.txt(2): error: ルビが閉じられていません。\r\ns.txt(3): error: rb タグエラー\r\n"},
      {"nested colours", "<fc red>赤<fc \"#0000FF\">青</fc>赤</fc>黒\n",
       " $\"\\1\\xFF\\x00\\x00\" $\"赤\"  $\"\\1\\x00\\x00\\xFF\" $\"青\"  $\"\\1\\xFF\\x00\\x00\" $\"赤\"  $\"\\002\" $\"黒\" "
       "$\"\\7\\006\" _vx_out(); $$ _vx_page();_vx_clear();\n", ""},
      {"sizes, faces and style", "<fs 32>大<fs 300>特大</fs></fs><ff 2>顔</ff><i>斜</i>\n",
       " $\"\\3\\x20\" $\"大\"  $\"\\3Ĭ\" $\"特大\"  $\"\\3\\x20\"  $\"\\004\"  $\"\\7\\x0D\\x02\" $\"顔\"  $\"\\7\\x0E\"  "
       "$\"\\7\\x0F\" $\"斜\"  $\"\\7\\x10\" $\"\\7\\006\" _vx_out(); $$ _vx_page();_vx_clear();\n", ""},
      {"anchor, parameter, number substitution", "<a next>次へ</a><parameter hp>$12\nnext:\n",
       "$\"\\7\\007\" $\"次へ\" $\"\\000s_next\\000\" $\"\\7\\x0Chp\\000\" $\"\\7\\x0C12\\000\" "
       "$\"\\7\\006\" _vx_out(); $$ _vx_page();_vx_clear();\n"
       "s_next: VARNE_LABLE(\"s_next\");\nout_debug(\"■ [LABEL] s_next\\n\");\n", ""},
      {"waits and alignment", "<c>あ<wait 2><waitms 50>\n",
       "$\"\\7\\2\\001\" $\"あ\" $\"\\7\\006\" _vx_out(); VARNE_WAIT(600);VARNE_WAIT(50);\n$$ _vx_page();_vx_clear();\n", ""},
      {"generic tag: quotes, backslash and percent", "<layer id=\"a'b\" src='x\"y' alpha=\"50%\" note=\"c:\\d\">\n",
       "tag(\"<layer id=\\\"a'b\\\" src='x\\\"y' alpha='50%%' note='c:\\\\d'>\");\n", ""},
      {"message text is escaped", "\"a\\\"b\" \"c\\\\d\"\n",
       "$\"a\\\\\\\"b\" $\"c\\\\\\\\d\" $\"\\7\\006\" _vx_out(); $$ _vx_page();_vx_clear();\n", ""},
      {"closing tag out of order", "<i>あ</fs>\n", " $\"\\7\\x0F\" $\"あ\" $\"\\7\\006\" _vx_out(); ", "s.txt(1): error: fs タグエラー\r\n"},
      {"tag left open at the page end", "<i>あ\nい\n",
       " $\"\\7\\x0F\" $\"あ\" $\"\\7\\006\" _vx_out(); $$ _vx_page();_vx_clear();\n",
       "s.txt(2): error: i タグエラー\r\n"},
      {"script blocks jump over themselves", "<script>\nint f() { return 1; }\n</script>\n<script>x = 2;</script>\n",
       "\n\ngoto VX_SCRIPT_END_1;\n\nint f() { return 1; }\nVX_SCRIPT_END_1:\n"
       "\n\ngoto VX_SCRIPT_END_2;\nx = 2;\nVX_SCRIPT_END_2:\n", ""},
      {"conditional block", "<if exp=\"g_pro == 1\">もし</if>\n",
       "if (!(g_pro == 1)) { _vx_hide(0); } else { \n$\"\\7\\x0A\\x00\" $\"もし\" $\"\\7\\x0B\" $\"\\7\\006\" _vx_out(); }\n"
       "$$ _vx_page();_vx_clear();\n", ""},
  });
}

}  // namespace
