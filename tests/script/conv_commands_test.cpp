// The converter's "&" commands: every command with its defaults, choices and the errors.
#include <gtest/gtest.h>

#include "conv_fixture.h"

namespace {

// One row of the command table: the command, the statements it must turn into and the number of
// errors expected.
struct Case {
  const char* input;  // one command line; the file defines the label top after it
  const char* body;   // ConvBody of the output, the label top left out
  unsigned errors;
};

// What the converter writes for the label top. The prefix s_ comes from the file name s.txt, as in
// the other labels here. The test cuts this text out so that the rows show just the command's own
// output.
const char kTop[] = "s_top: VARNE_LABLE(\"s_top\");\nout_debug(\"■ [LABEL] s_top\\n\");\n";

// Most commands appear once bare and once with arguments, so both the defaults and the given
// values are fixed. &CG bg01 takes 1000ms, a number replaces it and CUT makes it 0ms. &WAIT counts
// in steps of 300, so &WAIT 2 gives 600, while &WAITMS 150 passes its number through.
TEST(ConvCommands, EveryCommandWithItsDefaults) {
  // Rows whose output is a 未実装 comment cover commands that are recognised but have no conversion:
  // they leave a comment and an empty statement and count no error. &RNDJUMP numbers its targets
  // from 0, so two labels give Random(2) and the cases 0 and 1. &PARAMATER f - 2 * x folds the
  // operator into an assignment, f -= 2 * x.
  const Case cases[] = {
      {"&BADEND;", "/* 未実装 : &badend */\n;\n", 0},
      {"&BREAK;", "tag(\"<cg wipe='break' src='black' time='1s'>\");\n", 0},
      {"&BREAK white 500;", "tag(\"<cg wipe='break' src='white' time='500ms'>\");\n", 0},
      {"&CACHE room;", "VARNE_CACHE(\"room\");\n", 0},
      {"&CALL myfunc;", "_call(myfunc);;\n", 0},
      {"&CANCELJUMP;", "_canceljump(NULL);\n", 0},
      {"&CANCELJUMP top;", "_canceljump(\"s_top\");\n;\n", 0},
      {"&CG bg01;", "tag(\"<cg src='bg01' mask='' time='1000ms'>\");\n", 0},
      {"&CG bg01 fade 500;", "tag(\"<cg src='bg01' mask='fade' time='500ms'>\");\n", 0},
      {"&CG bg01 CUT;", "tag(\"<cg src='bg01' mask='' time='0ms'>\");\n", 0},
      {"&CG_BG bg01;", "tag(\"<cg src='bg01' mask='LRP' time='1000ms'>\");\n", 0},
      {"&CG_H tall BU;", "tag(\"<cg_h src='tall' type='bu'>\");\n", 0},
      {"&CGFILTER col red 50;", "VARNE_CGFILTER(\"col red 50\");\n", 0},
      {"&CHARFILTER blur 2;", "VARNE_CHARFILTER(\"blur 2\");\n", 0},
      {"&CGFILTER none;", "VARNE_CGFILTER(\"\");\n", 0},
      {"&CGWAIT;", "VARNE_CGWAIT(-1);\n", 0},
      {"&CGWAIT 200;", "VARNE_CGWAIT(200);\n", 0},
      {"&CHANGE frame2;", "VARNE_CHANGE(\"frame2\");\n", 0},
      {"&CHAR hanako smile;", "tag(\"<char na='hanako' dr='' ex='smile' pl='' tm='350'>\");\n", 0},
      {"&CHAR hanako smile casual R 200;", "tag(\"<char na='hanako' dr='casual' ex='smile' pl='r' tm='200'>\");\n", 0},
      {"&CHARCLEAR;", "tag(\"<charclear>\");\n", 0},
      {"&CHARCLEAR hanako;", "tag(\"<charclear na='hanako'>\");\n", 0},
      {"&CHARMODE x;", "/* 未実装 : &charmode x */\n;\n", 0},
      {"&CHARMOVE hanako LB;", "VARNE_CHARMOVE(\"hanako\", CHARA_LB, 1, 500);\n", 0},
      {"&CHARMOVE hanako RFO 2 800;", "VARNE_CHARMOVE(\"hanako\", CHARA_RFO, 2, 800);\n", 0},
      {"&CLEAR;", "_clear;\n;\n", 0},
      {"&CUTIN face;", "tag(\"<cutin src='face' dir='' time='500ms'>\");\n", 0},
      {"&CUTIN face L 300;", "tag(\"<cutin src='face' dir='l' time='300ms'>\");\n", 0},
      {"&CUTINCLEAR;", "tag(\"<cutinclear dir='' time='500ms'>\");\n", 0},
      {"&CUTINCLEAR R 200;", "tag(\"<cutinclear dir='r' time='200ms'>\");\n", 0},
      {"&DAY 3;", "/* 未実装 : &day 3 */\n;\n", 0},
      {"&EF rain;", "tag(\"<ef src='rain'>\");\n", 0},
      {"&EF;", "tag(\"<ef src=''>\");\n", 0},
      {"&END;", "", 0},  // the body ends at the first VARNE_END()
      {"&ENDING good;", "/* 未実装 : &ending good */\n;\n", 0},
      {"&FI x SL;", "/* 未実装 : &fi */\n;\n", 0},
      {"&FLASH;", "tag(\"<layer parent='cutin' id='_flash_' src='white' opacity='1'>\");\ntag(\"<layer parent='cutin' id='_flash_' opacity='0' time='0.25s'>\");\ntag(\"<layerwait parent='cutin' id='_flash_'>\");\ntag(\"<layerclear parent='cutin' id='_flash_'>\");\n", 0},
      {"&FL red 100;", "tag(\"<layer parent='cutin' id='_flash_' src='red' opacity='1'>\");\ntag(\"<layer parent='cutin' id='_flash_' opacity='0' time='100ms'>\");\ntag(\"<layerwait parent='cutin' id='_flash_'>\");\ntag(\"<layerclear parent='cutin' id='_flash_'>\");\n", 0},
      {"&FO;", "tag(\"<cg src='black' mask='' time='750ms'>\");\n", 0},
      {"&FO WO SLOW;", "tag(\"<cg src='white' mask='wo' time='1400ms'>\");\n", 0},
      {"&FO WHITE CUT;", "tag(\"<cg src='white' mask='' time='0ms'>\");\n", 0},
      {"&FO_WHITE;", "/* 未実装 : &fo_white */\n;\n", 0},
      {"&FONTCOLOR;", "tag(\"<message color='user'>\");\n", 0},
      {"&FONTCOLOR \"#FF8000\";", "tag(\"<message color='#FF8000'>\");\n", 0},
      {"&FONTPOSITION;", "VARNE_FONTPOSITION(VARNE_LEFT_TOP);\n", 0},
      {"&FONTPOSITION CENTER_DOWN;", "VARNE_FONTPOSITION(VARNE_CENTER_DOWN);\n", 0},
      {"&FONTSIZE 24;", "VARNE_FONTSIZE(24);\n", 0},
      {"&FONTSIZE NORMAL;", "VARNE_FONTSIZE(0);\n", 0},
      {"&GOTO top;", "goto s_top;\n", 0},
      {"&GOTOTEXT s;", "goto s;\n", 0},
      {"&HIRUYASUMI;", "/* 未実装 : &hiruyasumi */\n;\n", 0},
      {"&MAP;", "_map(\"\");\n;\n", 0},
      {"&MAP \"town\";", "_map(\"town\");\n", 0},
      {"&MAPEND;", "_mapend();\n;\n", 0},
      {"&MAPLINK east;", "_maplink(\"east\");;\n", 0},
      {"&MAPPOS 3;", "_mappos(3);\n;\n", 0},
      {"&MAPRETURN;", "_mapreturn();\n;\n", 0},
      {"&MOVIE op;", "VARNE_MOVIE(\"op\", 0);\n", 0},
      {"&PAUSE;", "_pause;;\n", 0},
      {"&PRIVATE counter = counter * 2", " counter = counter * 2;\n", 0},
      {"&RNDJUMP (top, top);", "result = Random(2);\nout_debug(\"result = %d\\n\", result);\nVARNE_JUMPSELECT(0, s_top);\nVARNE_JUMPSELECT(1, s_top);\n", 0},
      {"&SABUN x;", "/* 未実装 : &sabun x */\n;\n", 0},
      {"&SAVEINFO \"saved\";", "_saveinfo(\"saved\");;\n", 0},
      {"&SCENE_BEGIN hanako & taro, thumb1, \"最初\";", "tag(\"<scene caption='最初'>\");\n", 0},
      {"&SCENE_END;", "\nVARNE_SCENE_END();\n", 0},
      {"&SE 12;", "tag(\"<se src='12'>\");\n", 0},
      {"&SE door;", "_se_name(\"door\");\n", 0},
      {"&SELOOP 1;", "VARNE_SELOOP(1);\n", 0},
      {"&SESTOP;", "tag(\"<sestop time='0ms'>\");\n", 0},
      {"&SESTOP FO 800;", "tag(\"<sestop time='800ms'>\");\n", 0},
      {"&SHADEFO;", "tag(\"<cg src='black' wipe='shade' time='1s'>\");\n", 0},
      {"&SHAKE;", "tag(\"<shake src='shake?amp=20&time=0.2'>\");\n", 0},
      {"&SOUND 3;", "VARNE_SOUND(3, 0);\n", 0},
      {"&SOUND 3 1000;", "VARNE_SOUND(3, 1000);\n", 0},
      {"&SOUND town;", "_soundex(\"town\", 0);\n", 0},
      {"&SOUNDSTOP;", "VARNE_SOUNDSTOP(0);\n", 0},
      {"&SOUNDSTOP FO;", "VARNE_SOUNDSTOP(3000);\n", 0},
      {"&SUONDSTOP FO 100;", "VARNE_SOUNDSTOP(100);\n", 0},
      {"&SOUNDWAIT;", "tag(\"<soundwait>\");\n", 0},
      {"&SOUND_CTRL LOOP ON;", "VARNE_SOUND_CTRL(TRUE);\n", 0},
      {"&STATUS 1 2 3;", "_setstatus(1,2,3);\n;\n", 0},
      {"&TEXTMODE SYNC;", "VARNE_TEXTMODE(TM_SYNC);\n", 0},
      {"&TEXTSPEED 30;", "VARNE_TEXTSPEED(TRUE , 30);\n", 0},
      {"&TEXTSPEED NORMAL;", "VARNE_TEXTSPEED(FALSE, 0);\n", 0},
      {"&TIME noon;", "_time(\"noon\");\n", 0},
      {"&TIMECLEAR;", "_timeclear();;\n", 0},
      {"&TIMER 100;", "_timer_wait(100);\n", 0},
      {"&TIMERCLEAR;", "_timer_clear;\n", 0},
      {"&TIMERWAIT 200;", "_timer_wait2(200);\n", 0},
      {"&VOICE v001;", "_voice(\"v001\"); _voicewait();\n", 0},
      {"&WAIT;", "VARNE_WAIT(300);\n", 0},
      {"&WAIT 2;", "VARNE_WAIT(600);\n", 0},
      {"&WAITMS 150;", "VARNE_WAIT(150);\n", 0},
      {"&PARAMATER f - 2 * x;", "f -= 2 * x;\n", 0},
  };
  // One folder serves all rows. s.txt is overwritten for each, and Run deletes its output files,
  // so a row can not read the result of the row before.
  ConvDir d;
  for (const Case& c : cases) {
    std::string input = c.input;
    bool scene = input.rfind("&SCENE_BEGIN", 0) == 0;  // needs a label before it
    // The label top follows each command, because rows such as &GOTO top and &RNDJUMP need a
    // target that exists; without it they would give an undefined label error.
    d.Write("s.txt", (scene ? "first:\n" : "") + input + "\ntop:\n");
    ConvRun r = d.Run("s.txt");
    std::string body = ConvBody(r.scenario);
    // The end of the trace line for the label first. Cutting the body behind it removes the label
    // that was added just for the scene row.
    const std::string firstTrace = "s_first\\n\");\n";
    if (scene) body = body.substr(body.find(firstTrace) + firstTrace.size());
    // The text is missing for &END: its own VARNE_END() comes first and ConvBody stops there,
    // before top. The check for npos lets that row pass with an empty body.
    size_t top = body.find(kTop);
    // sizeof counts the closing NUL of the array, hence the minus one.
    if (top != std::string::npos) body.erase(top, sizeof(kTop) - 1);
    EXPECT_EQ(body, c.body) << c.input;
    // The error text is printed along with the count, since a wrong count alone does not show what
    // the converter objected to.
    EXPECT_EQ(r.stats.errors, c.errors) << c.input << "\n" << r.errors;
  }
}

// A row that also fixes the exact error text, with its line numbers and \r\n endings, and not just
// the number of errors.
struct ErrorCase {
  // Shown on a mismatch; the inputs span several lines and would be hard to tell apart.
  const char* name;
  const char* input;
  const char* body;
  const char* errors;  // without the path
};

// Removes each occurrence of the folder together with the slash behind it, so that <dir>/s.txt(1)
// becomes s.txt(1). dir must not be empty: an empty string is found in any text and the loop would
// not end.
std::string StripPaths(std::string text, const std::string& dir) {
  for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir)) text.erase(at, dir.size() + 1);
  return text;
}

// &JUMP takes pairs of caption and target, so four items make the choices 0 and 1, and three items
// are an error. &CJUMPTEXT takes groups of three with a condition last, which is written into
// VARNE_ADDSELECT_CMP. There a plain target s means the file's own label, while s@x means label x
// in file s and becomes s_x.
TEST(ConvCommands, ChoicesConditionsAndErrors) {
  const ErrorCase cases[] = {
      {"choices after text", "あ&JUMP (\"はい\", y, \"いいえ\", n);\ny:\nn:\n",
       "$\"あ\" $\"\\7\\006\" _vx_out(); $$ \nVARNE_CLEARSELECT(); VARNE_ADDSELECT(0, \"はい\"); "
       "VARNE_ADDSELECT(1, \"いいえ\"); VARNE_BEGINSELECT(); _vx_clear(); VARNE_JUMPSELECT(0, s_y); "
       "VARNE_JUMPSELECT(1, s_n); \n"
       "s_y: VARNE_LABLE(\"s_y\");\nout_debug(\"■ [LABEL] s_y\\n\");\n"
       "s_n: VARNE_LABLE(\"s_n\");\nout_debug(\"■ [LABEL] s_n\\n\");\n",
       ""},
      {"conditional choices to files", "&CJUMPTEXT (\"a\", s, g_pro == 1, \"b\", s@x, f);\nx:\n",
       "VARNE_CLEARSELECT(); VARNE_ADDSELECT_CMP(0, g_pro == 1, \"a\"); VARNE_ADDSELECT_CMP(1, f, \"b\"); "
       "VARNE_BEGINSELECT(); VARNE_JUMPSELECT(0, s); VARNE_JUMPSELECT(1, s_x); \n"
       "s_x: VARNE_LABLE(\"s_x\");\nout_debug(\"■ [LABEL] s_x\\n\");\n",
       ""},
      {"JUMP with three items", "&JUMP (\"a\", x, \"b\");\nx:\n",
       "s_x: VARNE_LABLE(\"s_x\");\nout_debug(\"■ [LABEL] s_x\\n\");\n", "s.txt(1): error: &jump パラメータエラー\r\n"},
      {"a command split over two lines", "&CG bg01\n 500;\n",
       "tag(\"<cg src='bg01' mask='' time='500ms'>\");\n", ""},
      {"a missing semicolon", "&CG bg01\nあ\nい\n",
       "$\"い\" $\"\\7\\006\" _vx_out(); $$ _vx_page();_vx_clear();\n", "s.txt(1): error: 文法エラー\r\n"},
      {"an unknown command", "&FOO 1;\n&CHECK;\n", "",
       "s.txt(1): error: 未定義の命令 &foo\r\ns.txt(2): error: 未定義の命令 &check\r\n"},
      {"IF with nothing after THEN", "&IF f THEN;\n", "if (qj_flag(f)) {}\n", ""},
      {"IF without THEN", "&IF f;\n", "", "s.txt(1): error: &ifエラー\r\n"},
      {"a bad argument", "&CHARMOVE hanako LB 4;\n", "",
       "s.txt(1): error: &charmove (移動方法は : 1～3)エラー\r\n"},
  };
  ConvDir d;
  for (const ErrorCase& c : cases) {
    d.Write("s.txt", c.input);
    // Each run opens its own error stream, so the text compared below comes from this row alone.
    ConvRun r = d.Run("s.txt");
    EXPECT_EQ(ConvBody(r.scenario), c.body) << c.name;
    // The whole error text is compared, so a row with an empty string also proves that no warning
    // was given.
    EXPECT_EQ(StripPaths(r.errors, d.dir.string()), c.errors) << c.name;
  }
}

// Passing ten choices is a warning and not an error: the run still succeeds and the eleventh
// choice is written like the others.
TEST(ConvCommands, ElevenChoicesWarnAndAreAllWritten) {
  ConvDir d;
  std::string line = "&JUMP (";
  // Builds "c0", x, "c1", x and so on up to "c10", x, with the separator in front of all but the
  // first pair. The std::string around the separator is needed because two character pointers can
  // not be added.
  for (int i = 0; i < 11; ++i) line += std::string(i ? ", " : "") + "\"c" + std::to_string(i) + "\", x";
  d.Write("s.txt", line + ");\nx:\n");
  ConvRun r = d.Run("s.txt");
  EXPECT_EQ(r.ok, 1);
  EXPECT_NE(r.errors.find("warning: 選択肢は10個までです。"), std::string::npos) << r.errors;
  // Choices count from 0, so index 10 is the eleventh. Both its caption and its jump must be
  // there, or the menu and its targets would not match.
  EXPECT_NE(r.scenario.find("VARNE_ADDSELECT(10, \"c10\");"), std::string::npos);
  EXPECT_NE(r.scenario.find("VARNE_JUMPSELECT(10, s_x);"), std::string::npos);
}

}  // namespace
