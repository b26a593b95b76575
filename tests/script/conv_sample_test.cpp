// The sample story: converted and compiled with the script library by `varnec build`, then run
// by `varnetool run` with scripted answers; the trace of system commands and tags is compared
// with the expected sequence for each answer of the choice.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "script/processor.h"
#include "stream/stream_io.h"

namespace {
namespace fs = std::filesystem;

std::string RunTool(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

// The system commands (written "cmd(code, index, pointer)"), tags and answers of a trace.
std::vector<std::string> Events(const std::string& trace) {
  std::vector<std::string> events;
  size_t at = 0;
  while (at < trace.size()) {
    size_t nl = trace.find('\n', at);
    std::string line = trace.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? trace.size() : nl + 1;
    const std::string send = "FrameLayer_SendMessage(0, ";
    if (line.rfind(send, 0) == 0) events.push_back("cmd(" + line.substr(send.size()));
    else if (line.rfind("tag(", 0) == 0 || line.rfind("System_GetResult(", 0) == 0) events.push_back(line);
  }
  return events;
}

class SampleStory : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("varne_sample_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::string src = VARNE_SOURCE_DIR;
    int status = -1;
    buildLog = RunTool(std::string(VARNE_BINARY_DIR) + "/tools/varnec build " + (dir / "conv").string() + " " + src +
                           "/game/story/prologue.vx " + src + "/game/story/macros.vx --lib " + src +
                           "/game/script/exec.vx -o " + (dir / "exec.dat").string(),
                       &status);
    built = status == 0;
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  static std::vector<std::string> Trace(int answer) {
    int status = -1;
    std::string out = RunTool(std::string(VARNE_BINARY_DIR) + "/tools/varnetool run " + (dir / "exec.dat").string() +
                                  " --result System_GetResult=" + std::to_string(answer) + " --echo qj_flag",
                              &status);
    EXPECT_EQ(status, 0);
    return Events(out);
  }

  static inline fs::path dir;
  static inline std::string buildLog;
  static inline bool built = false;
};

const std::vector<std::string> kOpening = {
    "cmd(157, \"title\", 1)",
    "tag(\"<systembgm src='title'>\")",  // the title's music
    "cmd(250, 0, \"prologue\")",
    "cmd(250, 0, \"prologue_start\")",
    "tag(\"<sound src='1'>\")",  // the music
    "tag(\"<layer parent='back' id='sky' src='bg_garden' delay='2'>\")",  // superseded by the next
    "tag(\"<layer parent='back' id='sky' src='bg_room'>\")",
    "cmd(127, 1, 0)", "cmd(127, 0, 0)",  // the script block's fade out and in
    "tag(\"<imgblk wipe='shade' time='0.5'>\")",
    "tag(\"<cg src='bg_room' mask='' time='500ms'>\")",
    "tag(\"<char na='hanako' dr='day' ex='smile' pl='l' tm='350'>\")",
    "tag(\"</imgblk>\")",
    "tag(\"<scene caption='プロローグ'>\")",
    "tag(\"<bgv src='v_hanako_bg'>\")",  // the background voice
    "cmd(172, 0, \"花子\")",  // name, a textspeed span, message begin, segments, page wait, end
    "tag(\"<textspeed time='0.05'>\")", "cmd(224, 0, 0)", "cmd(223, 0, 0)", "tag(\"</textspeed>\")",
    "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",
    "tag(\"<imgblk mask='center1' time='1'>\")",  // the window goes under a dissolve
    "tag(\"<msgframe visibility='hidden'>\")",
    "tag(\"</imgblk>\")",
    "tag(\"<shake src='shake?amp=20&time=0.5'>\")",
    "tag(\"<msgframe visibility='visible'>\")",
    "cmd(172, 0, \"花子\")", "cmd(123, 0, \"hanako_001\")",  // a name line with a voice
    "cmd(224, 0, 1)", "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",
    "cmd(123, 0, \"narration_001\")",
    "cmd(224, 0, 2)", "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",
    "cmd(172, 0, \"Hanako\")",
    "cmd(224, 0, 3)", "cmd(223, 0, 0)", "cmd(106, 600, 0)",  // <wait 2>
    "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",
    // the scene's layers: the sky's cross-fade and the sun
    "tag(\"<layer parent='back' id='sky' src='dawn'>\")",
    "tag(\"<wait time='0.5'>\")",
    "tag(\"<layer parent='back' id='sky' src='noon' time='1'>\")",
    "tag(\"<layer parent='back' id='sun' src='sun' position='120 380 0' opacity='0'>\")",
    "tag(\"<layer parent='back' id='sun' position='560 140 0' opacity='1' time='2' accel='-1'>\")",
    "tag(\"<layerwait parent='back'>\")",
    "cmd(224, 0, 4)", "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",  // $rule
    "cmd(115, 0, 0)",  // the choice
    "cmd(116, 65536, \"紅茶にする\")", "cmd(116, 65537, \"Coffee, please\")",
    "cmd(117, 0, 0)", "System_GetResult()",
};

const std::vector<std::string> kTea = {
    "cmd(250, 0, \"prologue_tea\")",
    "cmd(172, 0, \"花子\")", "cmd(224, 0, 5)", "cmd(223, 0, 0)", "cmd(221, 0, 0)",  // <k>
    "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",
    "cmd(250, 0, \"prologue_after\")",
    "tag(\"<se src='3'>\")",  // &IF drink == 1
};

const std::vector<std::string> kCoffee = {
    "cmd(250, 0, \"prologue_coffee\")",
    "cmd(172, 0, \"Hanako\")", "cmd(224, 0, 6)", "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",
    "cmd(250, 0, \"prologue_after\")",
};

const std::vector<std::string> kEnding = {
    // the camera's zoom and split view, and the breeze
    "tag(\"<layer id='breeze' se-src='02' volume='0.4' time='0.5'>\")",
    "tag(\"<layercamera zoom='1.5' position='530 160 -300' time='1'>\")",
    "tag(\"<layerwait parent='back'>\")",
    "tag(\"<layercamera zoom='1' position='400 300 -300' time='1'>\")",
    "tag(\"<layerwait parent='back'>\")",
    "tag(\"<layercamera id='1' visible='true' zoom='2' position='560 140 -300'>\")",
    "tag(\"<layercamera id='0'>\")",
    "tag(\"<wait time='1'>\")",
    "tag(\"<layercamera id='1' visible='false'>\")",
    "tag(\"<layercamera id='0'>\")",
    "tag(\"<layerclear id='breeze' time='0.5'>\")",
    "tag(\"<layerclear parent='back' id='sun'>\")",  // the sun leaves with the scene
    "tag(\"<cg src='bg_garden' mask='' time='1000ms'>\")",
    "tag(\"<char na='taro' dr='day' ex='normal' pl='r' tm='500'>\")",
    "cmd(172, 0, \"太郎\")", "cmd(224, 0, 7)", "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",
    "cmd(250, 0, \"garden\")",  // &GOTOTEXT garden
    "cmd(250, 0, \"garden_garden_start\")",
    "tag(\"<movie src='op'>\")",  // the opening movie
    "tag(\"<scene caption='庭'>\")",
    // the chapter's title under a bloom, cleared once it has played
    "tag(\"<layer parent='back' id='title' script-src='chaptertitle?name=sample'>\")",
    "tag(\"<layer parent='back' id='bloom' script-src='blur?bloom=1.2' opacity='0.35'>\")",
    "tag(\"<wait time='7.4'>\")",
    "tag(\"<layerclear parent='back' id='title'>\")",
    "tag(\"<layerclear parent='back' id='bloom'>\")",
    // the characters: a balloon, a face change with an icon, a face in the window and a move
    "tag(\"<char src='hanako smile day' place='L' wb-name='Hanako' wb-char='mini'>\")",
    "tag(\"<char src='taro normal day' place='R'>\")",
    "tag(\"<msgframe type='auto'>\")",
    "cmd(172, 0, \"Hanako\")", "cmd(224, 0, 8)", "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",
    "tag(\"<char src='hanako laugh day' em-src='sweat'>\")",
    "cmd(172, 0, \"Hanako\")", "cmd(224, 0, 9)", "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",
    "tag(\"<msgframe type='normal'>\")",
    "tag(\"<face src='taro normal face'>\")",
    "cmd(172, 0, \"Taro\")", "cmd(224, 0, 10)", "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",
    "cmd(158, \"taro\", 0)", "cmd(159, 1, 0)", "cmd(160, 1, 0)", "cmd(161, 500, 0)", "cmd(162, 0, 0)",
    "tag(\"<layer parent='front' id='petals' script-src='sakura'>\")",  // the effect layers
    "tag(\"<layer parent='front' id='sparkle' script-src='kira?count=12'>\")",
    "cmd(172, 0, \"Taro\")", "cmd(224, 0, 11)", "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",
    "tag(\"<faceclear>\")",  // the narration goes without the face
    "cmd(230, \"novel\", 0)", "cmd(231, \"enable\", \"true\")", "cmd(232, 0, 0)",
    "cmd(224, 0, 12)", "cmd(223, 0, 0)", "cmd(221, 0, 0)", "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",
    "cmd(230, \"novel\", 0)", "cmd(231, \"enable\", \"false\")", "cmd(232, 0, 0)",
    "tag(\"<charclear>\")",
    "tag(\"<cg src='ev_01a' mask='' time='1000ms'>\")",  // the event picture the CG page lists
    "cmd(172, 0, \"太郎\")", "cmd(224, 0, 13)", "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",
    // the battle frame with its status
    "tag(\"<msgframe src='battle'>\")",
    "cmd(172, 0, \"花子\")", "cmd(224, 0, 14)", "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",
    "cmd(172, 0, \"花子\")", "cmd(224, 0, 15)", "cmd(223, 0, 0)", "cmd(220, 0, 0)", "cmd(222, 0, 0)",
    "tag(\"<msgframe src='normal'>\")",
    "cmd(1000, 0, 0)",  // &END
};

std::vector<std::string> Join(std::initializer_list<const std::vector<std::string>*> parts) {
  std::vector<std::string> all;
  for (auto* p : parts) all.insert(all.end(), p->begin(), p->end());
  return all;
}

TEST_F(SampleStory, EachAnswerTakesItsBranch) {
  ASSERT_TRUE(built) << buildLog;
  EXPECT_EQ(Trace(0), Join({&kOpening, &kTea, &kEnding}));
  EXPECT_EQ(Trace(1), Join({&kOpening, &kCoffee, &kEnding}));
}

TEST_F(SampleStory, MessagesCarryTheirTextAndCodes) {
  ASSERT_TRUE(built) << buildLog;
  bool logWas = DebugLog_setEnabled(false);
  PathResolver_AddRoot(dir);
  StreamIOMan_Setup();
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  ASSERT_EQ(ScenarioProcessor_LoadFile(p, Text_FromUtf8((dir / "exec.dat").string())), 1);
  auto message = [&](int n) {
    char16_t buffer[2048] = {};
    ScenarioProcessor_GetMessage(p, n, buffer, sizeof buffer - 2);
    size_t len = 0;
    while (len < 2047 && !(buffer[len] == 0 && buffer[len + 1] == 0 && buffer[len + 2] == 0)) ++len;
    return std::u16string(buffer, len);
  };
  // A reveal mark 7 6 where the textspeed span ends; ruby: 7 1 base 10 reading 0; the reveal mark
  // before the page call.
  EXPECT_EQ(message(0), std::u16string(u"「おはよう。\a\x06今日は\a\x01早\nはや") + u'\0' + u"いね。」\a\x06");
  // Size 36 and back; colour #FF8000 and back; the voice span closes at the line end.
  std::u16string m1 = message(1);
  EXPECT_NE(m1.find(u"\x03\x24「大きな\x04声で\x01\xFF\x80"), std::u16string::npos);
  EXPECT_NE(m1.find(u"\x02しましょう。」\a\x09"), std::u16string::npos);
  ScenarioProcessor_Free(p);
  StreamIOMan_Release();
  DebugLog_setEnabled(logWas);
}

}  // namespace
