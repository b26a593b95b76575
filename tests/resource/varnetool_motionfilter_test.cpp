// varnetool motionfilter end to end: the sample game's Hanako through the silhouette, the full
// inversion and a red colourise, read back pixel by pixel against the picture itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/png_compare.h"
#include "common/run_program.h"

namespace {

const std::string kTool = std::string(VARNE_BINARY_DIR) + "/tools/varnetool";
const std::string kGame = std::string(VARNE_SOURCE_DIR) + "/game";

// Takes one byte out of a 32-bit pixel: shift 24 is read as alpha, 16 as red, 8 as green and 0 as
// blue, so 0xFF102030 gives 0x10 at shift 16.
int Channel(uint32_t v, int shift) { return int((v >> shift) & 255); }

TEST(MotionFilterTool, HanakoTakesEachFiltersColours) {
  const std::string picture = "data/picture/chara/hanako/day/smile.png";
  PngPixels source;
  ASSERT_TRUE(Png_read(kGame + "/" + picture, &source));
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "motionfilter_tool";
  std::filesystem::create_directories(dir);
  struct Case {
    const char* options;
    const char* file;
  } cases[] = {{"sil #102030", "sil.png"}, {"inv", "inv.png"}, {"col #ff0000 100", "col.png"}};
  for (const Case& c : cases) {
    std::string out = (dir / c.file).string(), log = (dir / (std::string(c.file) + ".txt")).string();
    // The shell changes to the game folder first, so the relative picture path resolves there. The
    // values go in as positional arguments, $0 to $4, so "sil #102030" reaches the tool as one
    // argument, space and # included. Because of exec, the status compared with 0 is the tool's
    // own.
    ASSERT_EQ(RunProgram({"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" motionfilter \"$2\" \"$3\" \"$4\"", kGame, kTool,
                          picture, c.options, out},
                         log, log),
              0)
        << c.options;
    PngPixels shot;
    ASSERT_TRUE(Png_read(out, &shot));
    ASSERT_EQ(shot.width, source.width);
    ASSERT_EQ(shot.height, source.height);
    int coloured = 0, wrong = 0;
    for (uint32_t y = 0; y < shot.height; ++y)
      for (uint32_t x = 0; x < shot.width; ++x) {
        uint32_t a = source.at(x, y), b = shot.at(x, y);
        // A fully transparent source pixel shows no colour, so the result is not compared there.
        if (Channel(a, 24) == 0) continue;
        ++coloured;
        // A filter may change colour only; alpha has to come through equal.
        wrong += Channel(a, 24) != Channel(b, 24);
        int r = Channel(b, 16), g = Channel(b, 8), bl = Channel(b, 0);
        if (c.file[0] == 's') wrong += r != 0x10 || g != 0x20 || bl != 0x30;
        if (c.file[0] == 'i')
          wrong += r != 255 - Channel(a, 16) || g != 255 - Channel(a, 8) || bl != 255 - Channel(a, 0);
        // Red's hue: no channel above red, green and blue alike.
        if (c.file[0] == 'c') wrong += g > r || bl > r || std::abs(g - bl) > 1;
      }
    // Without this floor a picture with no visible pixels would pass, since wrong would stay 0.
    EXPECT_GT(coloured, 1000) << "Hanako has pixels";
    EXPECT_EQ(wrong, 0) << c.options;
  }
}

}  // namespace
