// varnetool ui end to end on the sample's text edits, headless on a fake clock: the one-line box
// after "abc" and Shift+Left shows the selection colour behind "c" with the caret inverted at
// its start; a composition shows its clause backgrounds (the clause under conversion in the
// selection colour, the rest navy) with white text; the commit enters it as text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/png_compare.h"
#include "common/run_program.h"

namespace {

const std::string kTool = std::string(VARNE_BINARY_DIR) + "/tools/varnetool";
const std::string kGame = std::string(VARNE_SOURCE_DIR) + "/game";

// The one-line box: the text starts at x 64, the line at y 440 (24 high).
constexpr uint32_t kLeft = 64, kTop = 440, kBottom = 464;

bool Near(uint32_t pixel, uint32_t rgb) {
  for (int shift : {16, 8, 0}) {
    int a = int(pixel >> shift & 0xFF), b = int(rgb >> shift & 0xFF);
    if (a - b > 2 || b - a > 2) return false;
  }
  return true;
}

// The run of pixels near the colour on row y from x 64 on: first and one past the last.
std::pair<uint32_t, uint32_t> ColourRun(const PngPixels& shot, uint32_t y, uint32_t rgb) {
  uint32_t first = 0, end = 0;
  for (uint32_t x = kLeft; x < kLeft + 300; ++x) {
    if (!Near(shot.at(x, y), rgb)) continue;
    if (!first) first = x;
    end = x + 1;
  }
  return {first, end};
}

// Pixels brighter than the box's background in the rectangle: glyph ink.
int Ink(const PngPixels& shot, uint32_t left, uint32_t right, uint32_t top, uint32_t bottom, uint32_t min = 0xB0) {
  int n = 0;
  for (uint32_t y = top; y < bottom; ++y)
    for (uint32_t x = left; x < right; ++x) {
      uint32_t p = shot.at(x, y);
      if ((p >> 16 & 0xFF) >= min && (p >> 8 & 0xFF) >= min && (p & 0xFF) >= min) ++n;
    }
  return n;
}

class TextEditTool : public testing::Test {
protected:
  void SetUp() override {
    // One folder a test: ctest runs them side by side.
    dir_ = std::filesystem::path(testing::TempDir()) /
           (std::string("textedit_tool_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Clicks into the box (native y is the client y plus the menu bar), then the events.
  PngPixels Shot(const std::string& events) {
    std::ofstream(dir_ / "events.txt") << "move 100 472\ndown\nup\n" << events;
    std::string out = (dir_ / "shot.png").string(), log = (dir_ / "log.txt").string();
    int status = RunProgram({kTool, "ui", "data/screen/sample/widgets.svg", "--game", kGame, "--events",
                             (dir_ / "events.txt").string(), "--shot", out},
                            log, log);
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    EXPECT_EQ(status, 0) << text.str();
    PngPixels shot;
    EXPECT_TRUE(Png_read(out, &shot));
    return shot;
  }

  std::filesystem::path dir_;
};

TEST_F(TextEditTool, ShiftLeftSelectsTheLastCharacterBehindTheInvertedCaret) {
  PngPixels shot = Shot("char a\nchar b\nchar c\nkey shift+left\n");
  ASSERT_EQ(shot.width, 1024u);
  // Row 441 lies above the glyphs: the selection colour from the caret to the end of "c".
  auto [first, end] = ColourRun(shot, kTop + 1, 0xFFBEC1);
  ASSERT_GT(first, kLeft + 8) << "the selection starts after \"ab\"";
  EXPECT_GE(end - first, 6u) << "one character and the 2-pixel tail";
  EXPECT_LE(end - first, 16u);
  // The caret (2 pixels at the selection's start) inverts the selection colour.
  EXPECT_TRUE(Near(shot.at(first - 1, kTop + 1), 0x00413E));
  EXPECT_TRUE(Near(shot.at(first - 2, kTop + 1), 0x00413E));
  // The three characters have ink; nothing is selected behind "ab".
  EXPECT_GT(Ink(shot, kLeft, first - 2, kTop, kBottom), 20);
  EXPECT_FALSE(Near(shot.at(kLeft + 2, kTop + 1), 0xFFBEC1));
}

TEST_F(TextEditTool, ACompositionShowsItsClausesAndTheCommitEntersIt) {
  PngPixels composing = Shot("text ab\ncompose にほんご 0 3\n");
  auto [pinkFirst, pinkEnd] = ColourRun(composing, kTop + 1, 0xFFBEC1);
  auto [navyFirst, navyEnd] = ColourRun(composing, kTop + 1, 0x000080);
  ASSERT_GT(pinkFirst, kLeft) << "the clause under conversion after \"ab\"";
  EXPECT_GE(pinkEnd - pinkFirst, 30u) << "three wide characters";
  EXPECT_EQ(navyFirst, pinkEnd) << "the next clause right after it";
  EXPECT_GE(navyEnd - navyFirst, 10u);
  // White text on the navy clause.
  EXPECT_GT(Ink(composing, navyFirst, navyEnd, kTop, kBottom, 0x90), 10);

  PngPixels committed = Shot("text ab\ncompose にほんご 0 3\ncommit 日本語\nwait 100\n");
  EXPECT_EQ(ColourRun(committed, kTop + 1, 0xFFBEC1).first, 0u) << "no composition left";
  EXPECT_EQ(ColourRun(committed, kTop + 1, 0x000080).first, 0u);
  // The committed text stands where the composition was.
  EXPECT_GT(Ink(committed, pinkFirst, pinkFirst + 30, kTop, kBottom), 30);

  PngPixels cancelled = Shot("text ab\ncompose にほんご 0 3\ncancel\n");
  EXPECT_EQ(ColourRun(cancelled, kTop + 1, 0x000080).first, 0u);
  EXPECT_LT(Ink(cancelled, pinkFirst + 4, pinkFirst + 30, kTop, kBottom), 5) << "nothing entered";
}

}  // namespace
