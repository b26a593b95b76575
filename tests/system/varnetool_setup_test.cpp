// varnetool setup: what a scenario writer sees of a game folder's set-up.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/registry.h"
#include "common/run_program.h"
#include "system/system_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the built varnetool with its setup command on the fixture's game folder and looks for
// expected lines in what it prints. run() sends the output to a file under user_, expects exit
// status 0 and returns the text. The test writes the ini files and a registry value before running
// the tool, because the answers come from them; a second run with other files shows the fallbacks.
class VarnetoolSetupTest : public SystemTest {
protected:
  std::string run() {
    std::string out = (user_ / "out.txt").string();
    EXPECT_EQ(RunProgram({VARNE_BINARY_DIR "/tools/varnetool", "setup", dir_.string()}, out, out), 0);
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(VarnetoolSetupTest, ShowsIdentityFoldersProductsAndTheKindOfKey) {
  writeEngineIni(u"[SYSTEM]\r\nBRAND=ヴァルネ\r\nTITLE=花子の庭\r\nPRODUCT=HANAKO\r\nCipherKey=Secret-Key-16chr\r\n");
  writeFile("as.ini", cp932(u"[HANAKO]\r\nREG=Software\\ヴァルネ\\花子の庭\r\n[TARO]\r\nREG=Software\\V\\Taro\r\nbg=pictures\\\r\n[NONE]\r\n"));
  // TARO's install folder comes from this value, under the key its REG entry names; NONE has no
  // REG entry and shows as not installed.
  ASSERT_TRUE(Registry_WriteUserString(u"Software\\V\\Taro", u"InstallDir", u"/opt/taro"));
  std::string text = run();
  std::string data = (user_ / "data").string(), docs = (user_ / "home/Documents").string();
  for (const std::string& line : {
           std::string("title: 花子の庭\n"),
           std::string("product: HANAKO\n"),
           std::string("registry key: HKEY_CURRENT_USER\\Software\\ヴァルネ\\花子の庭\n"),
           "documents root: " + docs + "/My Games/ヴァルネ/花子の庭\n",
           "system save folder: " + data + "/ヴァルネ/花子の庭/save\n",
           "cfg ini: " + data + "/ヴァルネ/花子の庭/varnecfg.ini (not written yet)\n",
           std::string("linked products: 3\n"),
           std::string("  HANAKO: .\\\n"),
           std::string("    bgm: .\\data\\bgm\\\n"),
           std::string("  TARO: /opt/taro\n"),
           std::string("    bg: /opt/taro/pictures\\\n"),
           std::string("  NONE: not installed"),
           std::string("cipher key: configured\n"),
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  // A key of 16 characters is reported as configured, but its text must not reach the output.
  EXPECT_EQ(text.find("Secret-Key"), std::string::npos);
  EXPECT_FALSE(fs::exists(user_ / "data"));  // it only reads

  // Nine characters are too few for a key, so the tool reports the default and again keeps the
  // text out of its output.
  writeEngineIni(u"[SYSTEM]\r\nCipherKey=too short\r\n");
  fs::remove(dir_ / "as.ini");
  text = run();
  EXPECT_NE(text.find("cipher key: default\n"), std::string::npos) << text;
  EXPECT_NE(text.find("linked products: none (no as.ini)\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("too short"), std::string::npos);
}

}  // namespace
