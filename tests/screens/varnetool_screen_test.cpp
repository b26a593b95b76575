// varnetool screen NAME --shot: the shot shows the screen once it stands open, not the game
// under its opening transition. The route screen's five buttons show, the first lit (it has the
// focus), over the screen's dark ground; the save, load, route and story screens match their
// goldens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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
    if (i > 0) EXPECT_GT(lit, Brightness(button) + 60) << "the focused first button is lit, button " << i << " is not";
  }
  fs::remove_all(dir);
}


// The save, load, route and story screens as a player first sees them, each against a committed
// golden (a channel may differ by 2 on at most 0.5% of the pixels; VARNE_UPDATE_GOLDENS=1 writes
// them again), with probes (in the 1280 x 720 shot, within 2 a channel) of what each shows.
TEST(VarnetoolScreen, TheFileRouteAndStoryScreensMatchTheirGoldens) {
  ASSERT_TRUE(fs::exists(fs::path(VARNE_BINARY_DIR) / "game" / "varne")) << "the sample game is built with the project";
  fs::path dir = fs::temp_directory_path() / ("varnetool-screen-golden-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Probe {
    int x, y;
    uint32_t rgb;
    const char* what;
  };
  struct Screen {
    const char* name;
    std::vector<Probe> probes;
  } screens[] = {
      {"save",
       {{424, 291, 0xB04040, "slot 1's save frame"},
        {228, 677, 0x40A060, "page 1's button on"},
        {298, 677, 0x5070A0, "page 2's button"},
        {860, 677, 0x182030, "no automatic-save page in save mode"}}},
      {"load",
       {{424, 291, 0x3060B0, "slot 1's load frame"},
        {928, 57, 0x40A060, "the load check on"},
        {788, 677, 0x5070A0, "the quick-save page's button"},
        {858, 677, 0x5070A0, "the automatic-save page's button"}}},
      {"route", {{537, 187, 0x80E090, "the focused first route button"}}},
      {"story",
       {{800, 250, 0x505058, "the first entry locked"},
        {800, 388, 0x505058, "the second entry locked"},
        {300, 300, 0x181428, "the screen's ground"}}},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    std::string shot = (dir / (std::string(screen.name) + ".png")).string(), log = (dir / "log.txt").string();
    ASSERT_EQ(RunProgram({VARNE_BINARY_DIR "/tools/varnetool", "screen", screen.name, "--game", VARNE_BINARY_DIR "/game",
                          "--shot", shot},
                         log, log),
              0);
    std::string golden = std::string(VARNE_SOURCE_DIR) + "/tests/data/screens/screen_" + screen.name + ".png";
    if (std::getenv("VARNE_UPDATE_GOLDENS")) fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
    EXPECT_TRUE(Png_matchesGolden(shot, golden, 2, 1280 * 720 / 200));
    PngPixels p;
    ASSERT_TRUE(Png_read(shot, &p));
    ASSERT_EQ(p.width, 1280u);
    for (const Probe& probe : screen.probes) {
      uint32_t got = p.at(uint32_t(probe.x), uint32_t(probe.y)) & 0xFFFFFF;
      bool near = true;
      for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((probe.rgb >> shift) & 0xFF)) <= 2;
      EXPECT_TRUE(near) << probe.what << ": " << std::hex << got;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
