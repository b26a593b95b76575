// varnetool scene-demo, run as the tool, against its committed golden image. Tolerance: a
// channel may differ by 2; at most 0.5% of the pixels (edges whose coverage can flip with
// floating-point contraction between compilers) may differ by more.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/png_compare.h"
#include "common/run_program.h"

namespace {

TEST(SceneDemo, MatchesGolden) {
  std::string out = (std::filesystem::path(testing::TempDir()) / "scene_demo.png").string();
  ASSERT_EQ(RunProgram({std::string(VARNE_BINARY_DIR) + "/tools/varnetool", "scene-demo",
                        std::string(VARNE_SOURCE_DIR) + "/game", out},
                       "/dev/null"),
            0);
  EXPECT_TRUE(Png_matchesGolden(out, VARNE_TEST_DATA "/scene/scene_demo.png", 2, 640 * 360 / 200));
  // Probes that say what the picture shows: the clip cuts the red fill at x = 104 and the green
  // one at x = 152 and y = 144; the cursor's arrow tip sits at the pointer (584, 290).
  PngPixels shot;
  ASSERT_TRUE(Png_read(out, &shot));
  EXPECT_EQ(shot.at(110, 100) & 0xFFFFFF, 0xFF4040u);
  EXPECT_NE(shot.at(100, 100) & 0xFFFFFF, 0xFF4040u);
  EXPECT_EQ(shot.at(150, 140) & 0xFFFFFF, 0x40FF40u);
  EXPECT_NE(shot.at(160, 150) & 0xFFFFFF, 0x40FF40u);
  EXPECT_EQ(shot.at(584, 290) & 0xFFFFFF, 0x000000u);
  // The YUV frame's first bar is white and its last black (BT.601 limited range).
  auto near = [](uint32_t a, uint32_t b) {
    for (int sh = 0; sh < 24; sh += 8)
      if (std::abs(int((a >> sh) & 255) - int((b >> sh) & 255)) > 2) return false;
    return true;
  };
  EXPECT_TRUE(near(shot.at(24, 312), 0xFFFFFF));
  EXPECT_TRUE(near(shot.at(328, 312), 0x000000));
  std::filesystem::remove(out);
}

}  // namespace
