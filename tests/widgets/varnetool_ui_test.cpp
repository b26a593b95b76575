// varnetool ui end to end: the sample game's widget sample driven by an events file, headless.
// A click on the list's first item and Down twice put the cursor picture on item 2 (drawn once
// the focus went on to the scroll bar), and a drag of the vertical bar's thumb moves its slider
// picture down the track; the handler printed what the widgets reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/png_compare.h"
#include "common/run_program.h"

namespace {

const std::string kUiTool = std::string(VARNE_BINARY_DIR) + "/tools/varnetool";
const std::string kUiGame = std::string(VARNE_SOURCE_DIR) + "/game";

std::string Read(const std::filesystem::path& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// Every channel of the pixel within 2 of the colour (0xRRGGBB).
testing::AssertionResult UiNear(const PngPixels& shot, uint32_t x, uint32_t y, uint32_t rgb) {
  uint32_t p = shot.at(x, y);
  for (int shift : {16, 8, 0}) {
    int a = int(p >> shift & 0xFF), b = int(rgb >> shift & 0xFF);
    if (a - b > 2 || b - a > 2)
      return testing::AssertionFailure() << "at " << x << "," << y << ": " << std::hex << (p & 0xFFFFFF) << " for " << rgb;
  }
  return testing::AssertionSuccess();
}

TEST(UiTool, TheListCursorAndTheSliderFollowTheEvents) {
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "ui_tool";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "events.txt") << "# the list's first item, then Down twice\n"
                                       "move 160 80\ndown\nup\nkey down\nkey down\n"
                                       "# the vertical bar's thumb (60..100) dragged down by 150\n"
                                       "move 568 80\ndown\nmove 568 230\nup\nwait 100\n";
  std::string out = (dir / "shot.png").string(), log = (dir / "log.txt").string();
  ASSERT_EQ(RunProgram({kUiTool, "ui", "data/screen/sample/widgets.svg", "--game", kUiGame, "--events",
                        (dir / "events.txt").string(), "--shot", out},
                       log, log),
            0)
      << Read(log);
  PngPixels shot;
  ASSERT_TRUE(Png_read(out, &shot));
  ASSERT_EQ(shot.width, 1024u);
  // Items are 200 x 40 from (60, 60), 50 apart; the cursor picture is a 4-pixel amber frame.
  EXPECT_TRUE(UiNear(shot, 61, 180, 0xF0B020)) << "item 2";
  EXPECT_FALSE(UiNear(shot, 61, 80, 0xF0B020)) << "item 0";
  // The thumb (40 of the track's 300) went to position 57: 208..248; its slider is the over
  // picture (pointer on it, focused).
  EXPECT_TRUE(UiNear(shot, 568, 228, 0xF0B020));
  EXPECT_TRUE(UiNear(shot, 568, 80, 0x303848)) << "the track where the thumb was";
  std::string printed = Read(log);
  for (const char* line : {"list 100 0", "list 1 0", "vbar 9 0", "vbar 5 0"})
    EXPECT_NE(printed.find(line), std::string::npos) << line << " in\n" << printed;
  std::filesystem::remove_all(dir);
}

// The sample's script: a click on "go" slides the panel 200 to the right over half a second
// and hides the included badge's pulse.
TEST(UiTool, TheSamplesScriptSlidesThePanelOnAClick) {
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "ui_script";
  std::filesystem::create_directories(dir);
  const struct {
    const char* name;
    const char* events;
    bool clicked;
  } runs[] = {{"before", "move 860 425\nwait 100\n", false}, {"after", "move 860 425\ndown\nup\nwait 600\n", true}};
  for (const auto& run : runs) {
    std::ofstream(dir / "events.txt") << run.events;
    std::string out = (dir / (std::string(run.name) + ".png")).string(), log = (dir / "log.txt").string();
    ASSERT_EQ(RunProgram({kUiTool, "ui", "data/screen/sample/widgets.svg", "--game", kUiGame, "--events",
                          (dir / "events.txt").string(), "--shot", out},
                         log, log),
              0)
        << Read(log);
    PngPixels shot;
    ASSERT_TRUE(Png_read(out, &shot));
    // The panel (100 x 60 at 620, 510) and where it ends, 200 further right; the badge's pulse
    // (at 640..800 x 240..320) over the badge's green.
    EXPECT_EQ(UiNear(shot, 670, 540, 0xD06030), !run.clicked) << run.name;
    EXPECT_EQ(UiNear(shot, 870, 540, 0xD06030), run.clicked) << run.name;
    EXPECT_EQ(UiNear(shot, 630, 230, 0x3C5A3C), true) << run.name;
    EXPECT_EQ(UiNear(shot, 720, 280, 0x3C5A3C), run.clicked) << run.name << ": the pulse hidden";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
