// varnetool balloon end to end: the sample game's balloon frame around a two-line text, written
// at the screen's scale and at 1.5 times it, against goldens (a channel may differ by 2 on at most
// 0.5% of the pixels); the frame's pale body and the glyphs inside it are found in both. The
// same pictures come with the machine's fonts and with a competing Japanese face installed
// beside the IPA ones (the source's game folder has no faces of its own: the text takes the
// fallback face).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/font_config.h"
#include "common/png_compare.h"
#include "common/run_program.h"

namespace {

const std::string kBalloonTool = std::string(VARNE_BINARY_DIR) + "/tools/varnetool";
const std::string kBalloonGame = std::string(VARNE_SOURCE_DIR) + "/game";

struct Counts {
  int body = 0, glyphs = 0;
};

// Pale pixels (every channel at least 0xC0) and, inside their bounds, dark ones (below 0x60).
Counts Count(const PngPixels& p) {
  Counts c;
  uint32_t left = p.width, top = p.height, right = 0, bottom = 0;
  auto channel = [](uint32_t v, int shift) { return (v >> shift) & 255; };
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      uint32_t v = p.at(x, y);
      if (channel(v, 16) < 0xC0 || channel(v, 8) < 0xC0 || channel(v, 0) < 0xC0) continue;
      ++c.body;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  for (uint32_t y = top; y <= bottom && y < p.height; ++y)
    for (uint32_t x = left; x <= right && x < p.width; ++x) {
      uint32_t v = p.at(x, y);
      c.glyphs += channel(v, 16) < 0x60 && channel(v, 8) < 0x60 && channel(v, 0) < 0x60 && channel(v, 24) == 255 &&
                  (x > left + 8 && x + 8 < right && y > top + 8 && y + 8 < bottom);
    }
  return c;
}

TEST(BalloonTool, TheFrameFitsTheTextAtBothScales) {
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "balloon_tool";
  std::filesystem::create_directories(dir);
  CompetingFontConfig competing(dir / "fonts");
  for (bool machineFonts : {true, false}) {
    SCOPED_TRACE(machineFonts ? "the machine's fonts" : "a competing Japanese face installed");
    if (!machineFonts) competing.use();
    for (const char* scale : {"1", "1.5"}) {
      std::string out = (dir / (std::string("s") + scale + ".png")).string();
      std::string log = (dir / (std::string("s") + scale + ".txt")).string();
      ASSERT_EQ(RunProgram({kBalloonTool, "balloon", "wb01", "Look at the flowers!\\nSo many of them.", "--scale", scale, "--game",
                            kBalloonGame, out},
                           log, log),
                0)
          << [&] {
               std::stringstream text;
               text << std::ifstream(log).rdbuf();
               return text.str();
             }();
      PngPixels shot;
      ASSERT_TRUE(Png_read(out, &shot));
      Counts c = Count(shot);
      EXPECT_GT(c.body, 10000) << scale;
      EXPECT_GT(c.glyphs, 100) << scale;
      std::string golden = std::string(VARNE_TEST_DATA) + "/adv/balloon_s" + (scale[1] ? "15" : "1") + ".png";
      EXPECT_TRUE(Png_matchesGolden(out, golden, 2, shot.bgra.size() / 200)) << golden;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
