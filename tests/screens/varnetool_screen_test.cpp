// varnetool screen NAME --shot: the shot shows the screen once it stands open, not the game
// under its opening transition. The route screen's five buttons show, the first lit (it has the
// focus), over the screen's dark ground.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

}  // namespace
