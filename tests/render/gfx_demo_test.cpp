// The test scene of varnetool gfx-demo, run as the tool, against its committed golden image.
// Tolerance: a channel may differ by 2; at most 0.5% of the pixels (edge pixels whose coverage
// can flip with floating-point contraction between compilers) may differ by more.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(GfxDemo, MatchesGolden) {
  std::filesystem::path out = std::filesystem::path(testing::TempDir()) / "gfx_demo.png";
  std::string command = std::string(VARNE_BINARY_DIR) + "/tools/varnetool gfx-demo " + out.string() +
                        " >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  png_image shot = {};
  shot.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&shot, out.c_str()));
  shot.format = PNG_FORMAT_BGRA;
  uint32_t w = shot.width, h = shot.height;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  ASSERT_TRUE(png_image_finish_read(&shot, nullptr, px.data(), 0, nullptr));
  std::filesystem::remove(out);

  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, VARNE_TEST_DATA "/render/gfx_demo.png"));
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> golden(static_cast<size_t>(image.width) * image.height);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, golden.data(), 0, nullptr));
  ASSERT_EQ(image.width, w);
  ASSERT_EQ(image.height, h);
  size_t off = 0;
  for (size_t i = 0; i < px.size(); i++)
    for (int sh = 0; sh < 24; sh += 8)
      if (std::abs(static_cast<int>((px[i] >> sh) & 255) - static_cast<int>((golden[i] >> sh) & 255)) > 2) {
        off++;
        break;
      }
  EXPECT_LE(off, px.size() / 200) << off << " pixels differ";
}

}  // namespace
