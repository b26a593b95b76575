// varnetool window, run as the tool: the main window as shown (menu bar, picture placed for the
// aspect mode, black around it), against a committed golden image and by probes. Tolerance of
// the golden: a channel may differ by 2; at most 0.5% of the pixels may differ by more (glyph
// edges of the menu face, which a different FreeType could render a shade apart).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/png_compare.h"
#include "common/run_program.h"
#include "platform/window/window.h"

namespace {

constexpr uint32_t kBar = 0xF0F0F0, kBlue = 0x283C8C, kBlack = 0x000000;

PngPixels Shot(const std::vector<std::string>& options, const char* name) {
  std::string out = (std::filesystem::path(testing::TempDir()) / name).string();
  std::vector<std::string> args = {std::string(VARNE_BINARY_DIR) + "/tools/varnetool", "window"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(out);
  PngPixels shot;
  EXPECT_EQ(RunProgram(args, "/dev/null"), 0);
  EXPECT_TRUE(Png_read(out, &shot));
  std::filesystem::remove(out);
  return shot;
}

uint32_t Rgb(const PngPixels& p, int x, int y) { return p.at(x, y) & 0xFFFFFF; }

TEST(WindowPicture, TheMenuBarAndThePillarboxedPictureMatchTheGolden) {
  std::string out = (std::filesystem::path(testing::TempDir()) / "window_menu_4x3.png").string();
  ASSERT_EQ(RunProgram({std::string(VARNE_BINARY_DIR) + "/tools/varnetool", "window", "--aspect", "3", "--open-menu",
                        out},
                       "/dev/null"),
            0);
  EXPECT_TRUE(Png_matchesGolden(out, VARNE_TEST_DATA "/shell/window_menu_4x3.png", 2, 640 * 380 / 200));
  std::filesystem::remove(out);
}

TEST(WindowPicture, ProbesOfTheBarThePictureAndThePillars) {
  int bar = Window_MenuBarHeight();
  // 16:9: the bar, then the picture fills the client area.
  PngPixels wide = Shot({}, "wide.png");
  ASSERT_EQ(wide.width, 640u);
  ASSERT_EQ(wide.height, 360u + bar);
  EXPECT_EQ(Rgb(wide, 400, bar / 2), kBar);
  EXPECT_EQ(Rgb(wide, 100, bar + 60), kBlue);
  // 4:3: black pillars of 80 pixels on both sides of a 480-pixel picture.
  PngPixels narrow = Shot({"--aspect", "3"}, "narrow.png");
  EXPECT_EQ(Rgb(narrow, 40, bar + 180), kBlack);
  EXPECT_EQ(Rgb(narrow, 600, bar + 180), kBlack);
  EXPECT_NE(Rgb(narrow, 320, bar + 180), kBlack);
  EXPECT_EQ(Rgb(narrow, 400, bar / 2), kBar);
}

TEST(WindowPicture, InFullScreenTheBarShowsOnlyWithThePointerAtTheTop) {
  PngPixels away = Shot({"--fullscreen", "--size", "320x180"}, "full.png");
  ASSERT_EQ(away.width, 1920u);  // the headless display
  ASSERT_EQ(away.height, 1080u);
  EXPECT_NE(Rgb(away, 960, 2), kBar);  // the picture reaches the top
  EXPECT_EQ(Rgb(away, 300, 300), kBlue);
  PngPixels top = Shot({"--fullscreen", "--pointer-top", "--size", "320x180"}, "full_top.png");
  EXPECT_EQ(Rgb(top, 960, 2), kBar);
  EXPECT_EQ(Rgb(top, 300, 300), kBlue);  // the bar covers the picture, which stays in place
}

}  // namespace
