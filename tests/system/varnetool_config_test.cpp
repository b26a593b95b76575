// varnetool config: the user configuration as a player's settings screen would show it, and an
// item written by one run and kept for the next.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/run_program.h"
#include "system/system_fixture.h"

namespace {

class VarnetoolConfigTest : public SystemTest {
protected:
  std::string run(const std::vector<std::string>& extra, int expectedStatus = 0) {
    std::string out = (user_ / "out.txt").string();
    std::vector<std::string> args = {VARNE_BINARY_DIR "/tools/varnetool", "config", dir_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(RunProgram(args, out, out), expectedStatus);
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool has(const std::string& text, const std::string& line) { return text.find("\n" + line + "\n") != std::string::npos; }
};

TEST_F(VarnetoolConfigTest, ASetItemIsKeptForTheNextRun) {
  writeEngineIni(u"[SYSTEM]\r\nBRAND=V\r\nTITLE=T\r\nTextColor=#00FF00\r\n[CONFIG]\r\nNAME01=花子\r\nCHARA01=hanako\r\n");
  std::string first = run({});
  EXPECT_TRUE(has(first, "textspeed: 5")) << first;
  EXPECT_TRUE(has(first, "textcolor: 0xFF00FF00")) << first;
  EXPECT_TRUE(has(first, "cv01: 80")) << first;
  EXPECT_TRUE(has(first, "string01: 花子")) << first;
  EXPECT_TRUE(first.find("registry key: HKEY_CURRENT_USER\\Software\\V\\T\n") != std::string::npos) << first;

  std::string set = run({"--set", "textspeed", "12"});
  EXPECT_TRUE(has(set, "textspeed: 9")) << set;
  run({"--set", "TextColor", "red"});
  std::string second = run({});
  EXPECT_TRUE(has(second, "textspeed: 9")) << second;
  EXPECT_TRUE(has(second, "textcolor: 0xFFFF0000")) << second;
  EXPECT_TRUE(std::filesystem::exists(user_ / "config/varne/registry"));

  std::string refused = run({"--set", "nothing", "1"}, 1);
  EXPECT_NE(refused.find("no item nothing"), std::string::npos) << refused;
}

// A store that cannot be written (a full disk) is reported, with a failing exit status, and the
// item keeps its old value for the next run.
TEST_F(VarnetoolConfigTest, ASetThatCannotBeWrittenFails) {
  writeEngineIni(u"[SYSTEM]\r\nBRAND=V\r\nTITLE=T\r\n");
  run({"--set", "textspeed", "3"});
  std::string said;
  EXPECT_EQ(RunProgramOnFullDisk({VARNE_BINARY_DIR "/tools/varnetool", "config", dir_.string(), "--set", "textspeed", "7"},
                                 0, &said),
            1);
  EXPECT_NE(said.find("the configuration could not be written"), std::string::npos) << said;
  EXPECT_EQ(said.find("textspeed: 7"), std::string::npos) << said;
  EXPECT_TRUE(has(run({}), "textspeed: 3"));
}

}  // namespace
