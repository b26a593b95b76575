// varnetool screen NAME --shot: the shot shows the screen once it stands open, not the game
// under its opening transition. The route screen's five buttons show, the first lit (it has the
// focus), over the screen's dark ground; the launcher of the additional stories, the key tab
// (by its tab and by its dialog name) and the end confirmation show, each written where the tool
// was started; the usage names every screen.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/png_compare.h"
#include "common/run_program.h"

namespace {

namespace fs = std::filesystem;

uint32_t Rgb(const PngPixels& p, int x, int y) {  // a point of the 1024 x 600 design
  return p.at(uint32_t(int64_t(x) * p.width / 1024), uint32_t(int64_t(y) * p.height / 600)) & 0xFFFFFF;
}
int Brightness(uint32_t rgb) { return int((rgb >> 16) & 255) + int((rgb >> 8) & 255) + int(rgb & 255); }

TEST(VarnetoolScreen, TheRouteScreensShotShowsItsButtonsTheFocusedOneLit) {
  ASSERT_TRUE(fs::exists(fs::path(VARNE_BINARY_DIR) / "game" / "varne")) << "the sample game is built with the project";
  fs::path dir = fs::temp_directory_path() / ("varnetool-screen-test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string shot = (dir / "route.png").string(), log = (dir / "log.txt").string();
  ASSERT_EQ(RunProgram({VARNE_BINARY_DIR "/tools/varnetool", "screen", "route", "--game", VARNE_BINARY_DIR "/game", "--shot", shot},
                       log, log),
            0);
  PngPixels p;
  ASSERT_TRUE(Png_read(shot, &p));
  uint32_t ground = Rgb(p, 300, 150);
  int lit = Brightness(Rgb(p, 430, 150));
  for (int i = 0; i < 5; ++i) {
    uint32_t button = Rgb(p, 430, 150 + 90 * i);
    EXPECT_GT(Brightness(button), Brightness(ground) + 100) << "button " << i << ": " << std::hex << button;
    if (i > 0) { EXPECT_GT(lit, Brightness(button) + 60) << "the focused first button is lit, button " << i << " is not"; }
  }
  fs::remove_all(dir);
}

struct ScreenProbe {
  int x, y;  // in the 1280 x 720 shot
  uint32_t rgb;
  const char* what;
};

bool ScreenNear(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

std::string ScreenRead(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The key tab as the configuration screen shows it: its tab lit, the palette, and the targets
// with the icons of the default assignment (key 1 the game settings, key 2 save, key 3 load).
const std::vector<ScreenProbe> kKeyTab = {
    {925, 28, 0xE0A030, "the key tab lit"},
    {40, 28, 0x34486A, "the game tab not lit"},
    {72, 145, 0xF23C3C, "the palette's first icon"},
    {36, 332, 0xC8D8F0, "key 1's frame"},
    {72, 332, 0xF2753C, "key 1's icon: the game settings"},
    {219, 332, 0x37D78D, "key 2's icon: save"},
    {366, 332, 0x37D7BF, "key 3's icon: load"},
};

// Each screen run from a folder of its own with a relative --shot: the PNG lands there (not in
// the game folder, where the game runs) and shows the screen.
TEST(VarnetoolScreen, EachScreenShowsOnceItStandsOpenWrittenWhereTheToolStarted) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // after "screen"
    std::vector<ScreenProbe> probes;
  } cases[] = {
      {"as",
       {"as"},
       {{20, 300, 0x201828, "the launcher's ground"},
        {600, 300, 0x100C14, "the list's panel"},
        {100, 95, 0x55AA78, "the first row's story picture"},
        {180, 95, 0xBC5A48, "the first row's banner"},
        {1130, 650, 0x5070A0, "the back button"}}},
      {"config-tab-8", {"config", "--tab", "8"}, kKeyTab},
      {"keyconfig", {"keyconfig"}, kKeyTab},
      {"end",
       {"end"},
       {{900, 260, 0x1A2640, "the box"},
        {500, 430, 0x4A6494, "yes, focused"},
        {780, 430, 0x34486A, "no"},
        {300, 200, 0xE66E96, "the story's character beside the box"}}},
  };
  fs::path game = fs::path(VARNE_BINARY_DIR) / "game";
  ASSERT_TRUE(fs::exists(game / "varne")) << "the sample game is built with the project";
  fs::path dir = fs::temp_directory_path() / ("varnetool-screens-" + std::to_string(getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string command = "cd '" + dir.string() + "' && " VARNE_BINARY_DIR "/tools/varnetool screen";
    for (const std::string& a : c.args) command += " '" + a + "'";
    command += " --game '" + game.string() + "' --shot shot.png >log.txt 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ScreenRead(dir / "log.txt");
    EXPECT_NE(ScreenRead(dir / "log.txt").find("wrote shot.png"), std::string::npos) << ScreenRead(dir / "log.txt");
    EXPECT_FALSE(fs::exists(game / "shot.png")) << "written into the game folder";
    fs::remove(game / "shot.png");
    PngPixels p;
    if (!Png_read((dir / "shot.png").string(), &p)) {
      ADD_FAILURE() << "no shot";
      continue;
    }
    for (const ScreenProbe& probe : c.probes) {
      uint32_t rgb = p.at(uint32_t(probe.x), uint32_t(probe.y)) & 0xFFFFFF;
      EXPECT_TRUE(ScreenNear(rgb, probe.rgb)) << probe.what << " at " << probe.x << "," << probe.y << ": " << std::hex << rgb;
    }
  }
  fs::remove_all(dir);
}

// The usage (--help, and a call without a name) names every screen the dialog dispatcher opens.
TEST(VarnetoolScreen, TheUsageNamesEveryScreen) {
  fs::path dir = fs::temp_directory_path() / ("varnetool-screen-usage-" + std::to_string(getpid()));
  fs::create_directories(dir);
  ASSERT_EQ(RunProgram({VARNE_BINARY_DIR "/tools/varnetool", "screen", "--help"}, (dir / "help").string()), 0);
  EXPECT_EQ(RunProgram({VARNE_BINARY_DIR "/tools/varnetool", "screen"}, "", (dir / "bare").string()), 2);
  const std::set<std::string> names = {"save",  "load",  "backlog", "config", "textconfig", "soundconfig", "voiceconfig",
                                       "shortcut", "keyconfig", "skill", "wiki", "title", "award", "extra", "extra2",
                                       "cg", "movie", "scene", "scenerestore", "music", "route", "as", "story", "menu",
                                       "end"};
  for (const char* file : {"help", "bare"}) {
    std::string usage = ScreenRead(dir / file);
    size_t at = usage.find("NAME: ");
    ASSERT_NE(at, std::string::npos) << file << ": " << usage;
    std::string list = usage.substr(at + 6, usage.find('\n', at) - at - 6);
    std::set<std::string> listed;
    for (size_t from = 0; from <= list.size();) {
      size_t comma = std::min(list.find(", ", from), list.size());
      listed.insert(list.substr(from, comma - from));
      from = comma + 2;
    }
    EXPECT_EQ(listed, names) << file << ": " << usage;
  }
  fs::remove_all(dir);
}

}  // namespace
