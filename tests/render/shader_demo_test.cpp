// varnetool shader-demo with the sample game's effect files, probed: the colour bars of the YUV
// frame within 2 of their RGB colours, the checker board sharp as it is and softened by the blur.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/run_program.h"

namespace {

TEST(ShaderDemo, DrawsTheBarsAndTheBlur) {
  std::filesystem::path out = std::filesystem::path(testing::TempDir()) / "shader_demo.png";
  ASSERT_EQ(RunProgram({std::string(VARNE_BINARY_DIR) + "/tools/varnetool", "shader-demo",
                        std::string(VARNE_SOURCE_DIR) + "/game", out.string()},
                       "/dev/null"),
            0);
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, out.c_str()));
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> px(size_t(image.width) * image.height);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
  std::filesystem::remove(out);
  ASSERT_EQ(image.width, 320u);
  ASSERT_EQ(image.height, 180u);
  auto at = [&](int x, int y) { return px[size_t(y) * image.width + x] & 0xFFFFFF; };
  auto near = [](uint32_t a, uint32_t b, int tolerance) {
    for (int sh = 0; sh < 24; sh += 8)
      if (std::abs(int((a >> sh) & 255) - int((b >> sh) & 255)) > tolerance) return false;
    return true;
  };

  const uint32_t bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
  for (int i = 0; i < 8; i++) {
    uint32_t got = at(8 + 38 * i + 19, 146);
    EXPECT_TRUE(near(got, bars[i], 2)) << "bar " << i << ": " << std::hex << got;
  }
  // The checker's cells are 12 pixels: sharp on the left, softened on the right.
  const uint32_t dark = 0x203080, light = 0xF0F0F0;
  EXPECT_EQ(at(8 + 6, 8 + 6), dark);
  EXPECT_EQ(at(8 + 18, 8 + 6), light);
  EXPECT_EQ(at(8 + 11, 8 + 6), dark);  // the last column of a cell keeps its colour
  uint32_t centre = at(216 + 18, 8 + 18), edge = at(216 + 11, 8 + 6);
  EXPECT_TRUE(near(at(216 + 6, 8 + 6), dark, 60)) << std::hex << at(216 + 6, 8 + 6);
  EXPECT_TRUE(near(centre, dark, 60)) << std::hex << centre;  // a dark cell's centre stays darkish
  // At a cell's edge the blur mixes the two colours about half and half.
  for (int sh = 0; sh < 24; sh += 8) {
    int v = int((edge >> sh) & 255), lo = int((dark >> sh) & 255), hi = int((light >> sh) & 255);
    EXPECT_GT(v, std::min(lo, hi) + 30) << std::hex << edge;
    EXPECT_LT(v, std::max(lo, hi) - 30) << std::hex << edge;
  }
  EXPECT_EQ(at(160, 50), 0x202020u);  // the clear colour between the two
}

}  // namespace
