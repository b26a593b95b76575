// varnetool image run over the sample game's pictures, checked by pixel probes: the "diff.csv"
// composite through the DIB chain, the same drawn as a 16-bit texture (ordered dither: every
// channel on the 4-bit level of its top nibble or the one above), a cursor entry with --info, and
// the WebP sibling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/png_compare.h"
#include "common/run_program.h"

namespace {

using ImageToolShot = PngPixels;

// Runs the tool in the sample game's folder; the PNG it wrote, and its standard output.
bool RunTool(const std::vector<std::string>& args, ImageToolShot* shot, std::string* out = nullptr) {
  // One file pair per test: ctest runs the tests of this file in parallel processes.
  std::string stem = std::string("varnetool_image_") + testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::path png = std::filesystem::path(testing::TempDir()) / (stem + ".png");
  std::filesystem::path log = std::filesystem::path(testing::TempDir()) / (stem + ".txt");
  std::string command = "cd " + std::string(VARNE_SOURCE_DIR) + "/game && " + VARNE_BINARY_DIR + "/tools/varnetool image";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " " + png.string() + " >" + log.string() + " 2>&1";
  int status = std::system(command.c_str());
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (out) *out = text;
  if (status != 0) {
    ADD_FAILURE() << command << "\n" << text;
    return false;
  }
  bool ok = Png_read(png, shot);
  std::filesystem::remove(png);
  std::filesystem::remove(log);
  return ok;
}

TEST(VarnetoolImage, CompositeThroughTheDibChain) {
  ImageToolShot s;
  ASSERT_TRUE(RunTool({"data/image/face/face01.bmp"}, &s));  // the delta of the .bmp name is face01.png
  ASSERT_EQ(s.width, 800u);
  ASSERT_EQ(s.height, 600u);
  struct Probe {
    int x, y;
    uint32_t argb;
  } probes[] = {
      {2, 2, 0xFFFFFFFF},       // the base's frame
      {60, 300 - 1, 0xFF283C8C}, // base, first quadrant
      {125, 45, 0xFFE6D2BE},    // the face's ground, pasted at (120, 40)
      {220, 140, 0xFFFAA01E},   // the face's disc
      {600, 500, 0xFF1780F0},   // base, fourth quadrant
  };
  for (const Probe& p : probes) EXPECT_EQ(s.at(p.x, p.y), p.argb) << p.x << "," << p.y;
}

TEST(VarnetoolImage, SixteenBitTexture) {
  ImageToolShot s;
  ASSERT_TRUE(RunTool({"data/image/face/face01.png", "--texture", "--bits", "16"}, &s));
  ASSERT_EQ(s.width, 800u);
  const uint32_t source = 0xFF1780F0;  // the fourth quadrant
  for (int y = 400; y < 404; y++)
    for (int x = 600; x < 604; x++) {
      uint32_t p = s.at(x, y);
      for (int shift = 0; shift < 24; shift += 8) {
        int c = int((p >> shift) & 255), src = int((source >> shift) & 255);
        EXPECT_EQ(c % 17, 0) << x << "," << y;  // a 4-bit level: the top nibble, or one above
        int level = c / 17;
        EXPECT_TRUE(level == src >> 4 || level == std::min(15, (src >> 4) + 1)) << x << "," << y << ": " << c;
      }
    }
  ImageToolShot full;
  ASSERT_TRUE(RunTool({"data/image/face/face01.png", "--texture"}, &full));
  EXPECT_EQ(full.at(600, 500), 0xFF1780F0u);  // 32-bit textures keep the colour
}

TEST(VarnetoolImage, CursorEntryWithInfoAndWebpSibling) {
  ImageToolShot s;
  std::string out;
  ASSERT_TRUE(RunTool({"data/image/cursor/arrow.cur,1", "--info"}, &s, &out));
  EXPECT_NE(out.find("info: 32x32, 32 bits"), std::string::npos) << out;
  EXPECT_EQ(s.width, 32u);
  EXPECT_EQ(s.at(0, 31), 0xFFFFFF00u);  // inside the yellow triangle
  EXPECT_EQ(s.at(31, 0) >> 24, 0u);     // outside: transparent
  ASSERT_TRUE(RunTool({"data/image/cursor/wait.ani,1"}, &s));
  EXPECT_EQ(s.at(0, 15), 0xFF0000FFu);  // the second frame is blue
  ASSERT_TRUE(RunTool({"data/image/room.webp"}, &s));
  EXPECT_EQ(s.at(10, 10), 0xFF2828C8u);
  EXPECT_NE(RunProgram({std::string(VARNE_BINARY_DIR) + "/tools/varnetool", "image"}, "/dev/null", "/dev/null"), 0);
}

}  // namespace
