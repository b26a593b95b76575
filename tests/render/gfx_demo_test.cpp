// The test scene of varnetool gfx-demo, run as the tool, against its committed golden image.
// Tolerance: a channel may differ by 2; at most 0.5% of the pixels (edge pixels whose coverage
// can flip with floating-point contraction between compilers) may differ by more.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/png_compare.h"
#include "common/run_program.h"

namespace {

TEST(GfxDemo, MatchesGolden) {
  std::string out = (std::filesystem::path(testing::TempDir()) / "gfx_demo.png").string();
  ASSERT_EQ(RunProgram({std::string(VARNE_BINARY_DIR) + "/tools/varnetool", "gfx-demo", out}, "/dev/null"), 0);
  EXPECT_TRUE(Png_matchesGolden(out, VARNE_TEST_DATA "/render/gfx_demo.png", 2, 320 * 180 / 200));
  std::filesystem::remove(out);
}

}  // namespace
