// varnetool svg-eval end to end: a rect that moves, fades and changes its fill over 2 s, drawn
// at 0, 1 and 2 s and checked by pixel probes (a channel may differ by 3 from the value the
// blend computes), and its printed state.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/run_program.h"

namespace {

struct Frame {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + size_t(x)] & 0xFFFFFF; }
};

Frame ReadPng(const std::filesystem::path& path) {
  Frame frame;
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
  image.format = PNG_FORMAT_BGRA;
  frame.width = image.width;
  frame.height = image.height;
  frame.pixels.resize(size_t(image.width) * image.height);
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, frame.pixels.data(), 0, nullptr));
  return frame;
}

void ExpectColour(uint32_t got, uint32_t expected, const std::string& where) {
  for (int shift : {16, 8, 0})
    EXPECT_NEAR(int(got >> shift & 0xFF), int(expected >> shift & 0xFF), 3) << where << std::hex << " got " << got;
}

TEST(SvgEvalTool, MovingFadingRecolouredRect) {
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "svg_eval";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "move.svg") << R"(<svg width="64" height="32">
  <rect id="box" x="0" y="8" width="16" height="16" fill="red">
    <animate attributeName="x" from="0" to="48" dur="2s" fill="freeze"/>
    <animate attributeName="opacity" from="1" to="0.5" dur="2s" fill="freeze"/>
    <animate attributeName="fill" values="red;blue" dur="2s" fill="freeze"/>
  </rect>
</svg>)";
  std::filesystem::path out = dir / "out.txt";
  int status = RunProgram({std::string(VARNE_BINARY_DIR) + "/tools/varnetool", "svg-eval", (dir / "move.svg").string(),
                           "--time", "0", "1", "2", "--png", (dir / "frame.png").string()},
                          out.string(), out.string());
  ASSERT_EQ(status, 0);
  std::stringstream text;
  text << std::ifstream(out).rdbuf();
  EXPECT_NE(text.str().find("t=1 id=box type=6 shown=1 alpha=0.75 matrix=[1 0 0 1 0 0] rect=[24 8 40 24] picture=-"),
            std::string::npos)
      << text.str();

  Frame f0 = ReadPng(dir / "frame-0.png"), f1 = ReadPng(dir / "frame-1.png"), f2 = ReadPng(dir / "frame-2.png");
  ASSERT_EQ(f0.width, 64u);
  ASSERT_EQ(f0.height, 32u);
  // 0 s: red at the left.
  ExpectColour(f0.at(8, 16), 0xFF0000, "0 s inside");
  ExpectColour(f0.at(32, 16), 0x000000, "0 s middle");
  // 1 s: halfway, the fill halfway from red to blue (weight 127), at opacity 0.75.
  ExpectColour(f1.at(32, 16), (128 * 191 / 255) << 16 | (127 * 191 / 255), "1 s inside");
  ExpectColour(f1.at(8, 16), 0x000000, "1 s left");
  ExpectColour(f1.at(32, 4), 0x000000, "1 s above");
  // 2 s: frozen at the right, blue at opacity 0.5.
  ExpectColour(f2.at(56, 16), 0x00007F, "2 s inside");
  ExpectColour(f2.at(32, 16), 0x000000, "2 s middle");
  std::filesystem::remove_all(dir);
}

}  // namespace
