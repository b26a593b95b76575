// The local cfg ini: the display settings read through it, its booleans, the tool-window
// entries of section WINDOW and its place before and after the folders are set.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/window/window.h"
#include "render/direct3d.h"
#include "system/setup.h"
#include "system/system_fixture.h"

namespace {

// Fixture for the tests below: both ini files are written into the test's folder, and the display
// getters are read after a load.
class CfgIniTest : public SystemTest {
protected:
  void writeCfg(const std::string& text) { writeFile("varnecfg.ini", text); }
  // Fills a local source from the cfg ini, then hands it to the Direct3D settings. The tests call
  // it again after each rewrite of the file, before reading a getter.
  static void loadDisplay() {
    Direct3DConfigSource source;
    CfgIni_fillDisplayConfig(&source);
    Direct3D_loadConfig(&source);
  }
};

// A missing entry and 16:9 both give 0, the other known ratios give 2 to 4, and text that matches
// no ratio gives 1. Spaces around the value are ignored.
TEST_F(CfgIniTest, AspectRatioOfTheCfgIni) {
  writeEngineIni(u"");
  struct Case {
    const char* line;
    int mode;
  } cases[] = {
      {"", 0}, {"AspectRatio=16:9\n", 0}, {"AspectRatio=16:10\n", 2}, {"AspectRatio = 4:3 \n", 3},
      {"AspectRatio=5:4\n", 4}, {"AspectRatio=16:9.375\n", 1}, {"AspectRatio=wide\n", 1},
  };
  for (const Case& c : cases) {
    writeCfg(std::string("[DIRECT3D]\n") + c.line);
    loadDisplay();
    EXPECT_EQ(CfgIni_getAspectMode(), c.mode) << c.line;
  }
  // The setter reaches the Direct3D settings directly, with no further load.
  CfgIni_setAspectMode(3);  // the render window's aspect menu
  EXPECT_EQ(Direct3D_settings().aspectMode, 3);
}

// The engine ini holds 2, so 1 in the cfg ini still gives 2, while 3 wins. An empty cfg ini leaves
// the 2.
TEST_F(CfgIniTest, TextureLevelIsTheLargerOfTheTwoFiles) {
  writeEngineIni(u"[VARNECFG]\r\nTextureLODMax=2\r\n");
  writeCfg("[DIRECT3D]\nTextureLOD=1\n");
  loadDisplay();
  EXPECT_EQ(CfgIni_getTextureLOD(), 2);
  writeCfg("[DIRECT3D]\nTextureLOD=3\n");
  loadDisplay();
  EXPECT_EQ(CfgIni_getTextureLOD(), 3);
  writeCfg("");
  loadDisplay();
  EXPECT_EQ(CfgIni_getTextureLOD(), 2);
}

TEST_F(CfgIniTest, BooleansAreTrueOnlyForTrue) {
  writeEngineIni(u"");
  writeCfg("[DIRECT3D]\nManaged=false\nHicolor=True\nPow2=yes\n[SYSTEM]\nGDICursor=FALSE\n");
  loadDisplay();
  EXPECT_FALSE(CfgIni_getManaged());
  EXPECT_TRUE(CfgIni_getHicolor());
  EXPECT_FALSE(CfgIni_getPow2());
  EXPECT_FALSE(CfgIni_getGDICursor());
  EXPECT_FALSE(CfgIni_getChangeResolution());  // missing: its default
  // The two defaults differ, so a missing key must return the one passed in and not a fixed value.
  EXPECT_TRUE(CfgIni_readBool(u"DIRECT3D", u"Missing", true, u".\\varnecfg.ini"));
  EXPECT_FALSE(CfgIni_getBool(u"DIRECT3D", u"Missing", false));
  char16_t fps[8];
  CfgIni_getString(u"SYSTEM", u"FPS", u"60", fps, 8);
  EXPECT_EQ(std::u16string(fps), u"60");
}

TEST_F(CfgIniTest, ToolWindowEntriesKeepTheOtherSections) {
  ASSERT_TRUE(Window_Init("headless"));
  writeCfg("[DIRECT3D]\nAspectRatio=4:3\n[WINDOW]\nOld=1,1,\n");
  ASSERT_TRUE(Window_RegisterClass(u"CfgToolWindow", [](HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return Window_DefProc(hwnd, message, wparam, lparam);
  }));
  HWND window = Window_Create(u"CfgToolWindow", u"log", 0, 10, 20, 300, 200, nullptr);
  ASSERT_NE(window, nullptr);
  // The window is not shown yet, so its entry ends in HIDE after the position 10,20.
  CfgIni_saveWindowPos(window, u"Log");  // hidden
  Window_Show(window, SW_SHOW);
  CfgIni_saveWindowRect(window, u"Trace");
  // A null window adds no entry: the text expected below has no "Nothing".
  CfgIni_saveWindowPos(nullptr, u"Nothing");
  // New entries join the existing WINDOW section after Old, and DIRECT3D stays as it was.
  EXPECT_EQ(readFile("varnecfg.ini"), "[DIRECT3D]\nAspectRatio=4:3\n[WINDOW]\nOld=1,1,\nLog=10,20,HIDE\nTrace=10,20,300,200,\n");
  Window_Destroy(window);
  Window_Shutdown();
}

// Until the folders are set the path is relative to the game folder; afterwards it is built from
// BRAND and TITLE, here data/B/T.
TEST_F(CfgIniTest, TheFileMovesToTheApplicationDataRoot) {
  writeEngineIni(u"[SYSTEM]\r\nBRAND=B\r\nTITLE=T\r\n");
  EXPECT_EQ(CfgIni_getPath(), u".\\varnecfg.ini");
  initAppDataFolder();
  EXPECT_EQ(CfgIni_getPath(), userText("data/B/T/varnecfg.ini"));
  ASSERT_TRUE(CfgIni_writeString(u"WINDOW", u"Log", u"1,2,"));
  std::ifstream in(user_ / "data/B/T/varnecfg.ini");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "[WINDOW]");
}

}  // namespace
