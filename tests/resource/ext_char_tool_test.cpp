// External characters of rich texts end to end: a ui:richtext "%3" shown by varnetool ui in a
// small game folder. With data\screen\char\03.png there (a white square, through the "font"
// filter), the square stands in the text's colour where the character is laid out; without it
// the place stays empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/png_compare.h"
#include "common/run_program.h"
#include "image_fixtures.h"

namespace {

int RedPixels(const PngPixels& shot, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  int n = 0;
  for (uint32_t y = y0; y < y1; y++)
    for (uint32_t x = x0; x < x1; x++) {
      uint32_t p = shot.at(x, y);
      if ((p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 60 && (p & 0xFF) < 60) n++;
    }
  return n;
}

TEST(ExtCharTool, TheRichTextShowsTheExternalCharacterPicture) {
  for (bool picture : {true, false}) {
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / (picture ? "extchar_on" : "extchar_off");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data/screen/char");
    std::ofstream(dir / "data/screen/doc.svg") << R"(<svg width="1024" height="600">
  <rect x="0" y="0" width="1024" height="600" fill="#000000"/>
  <ui:richtext x="100" y="100" width="200" height="100" fontsize="40" color="#ff0000" align="center">%3</ui:richtext>
</svg>
)";
    if (picture) {
      imgtest::PngSpec spec;
      spec.width = spec.height = 32;
      spec.sample = [](int, int, int) { return 255; };
      std::ofstream(dir / "data/screen/char/03.png", std::ios::binary) << imgtest::Png(spec);
    }
    std::ofstream(dir / "events.txt") << "wait 50\n";
    std::string out = (dir / "shot.png").string(), log = (dir / "log.txt").string();
    ASSERT_EQ(RunProgram({std::string(VARNE_BINARY_DIR) + "/tools/varnetool", "ui", "data/screen/doc.svg", "--game",
                          dir.string(), "--events", (dir / "events.txt").string(), "--shot", out},
                         log, log),
              0)
        << (std::stringstream() << std::ifstream(log).rdbuf()).str();
    PngPixels shot;
    ASSERT_TRUE(Png_read(out, &shot));
    int inside = RedPixels(shot, 100, 100, 300, 200), everywhere = RedPixels(shot, 0, 0, shot.width, shot.height);
    if (picture) {
      EXPECT_GT(inside, 28 * 28) << "the 32 x 32 square in red";
      EXPECT_EQ(everywhere, inside) << "nothing outside the text's box";
    } else {
      EXPECT_EQ(everywhere, 0);
    }
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
