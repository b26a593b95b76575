// varnetool message end to end: the sample game's frame with a name and a two-line text written
// as a PNG; probes find the frame's panel colour inside the window, glyph pixels in the text and
// name boxes, fewer of them at half reveal than at the end, and none before the reveal starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/png_compare.h"
#include "common/run_program.h"

namespace {

const std::string kMessageTool = std::string(VARNE_BINARY_DIR) + "/tools/varnetool";
const std::string kMessageGame = std::string(VARNE_SOURCE_DIR) + "/game";

class MessageTool : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("message_tool_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  PngPixels Shot(const std::string& progress) {
    std::string out = (dir_ / ("p" + progress + ".png")).string();
    std::string log = (dir_ / ("p" + progress + ".txt")).string();
    EXPECT_EQ(RunProgram({kMessageTool, "message", "normal", "おはよう。今日は早いね。\\nHello there, good morning!", "--name",
                          "花子", "--progress", progress, "--game", kMessageGame, out},
                         log, log),
              0)
        << Read(log);
    PngPixels pixels;
    EXPECT_TRUE(Png_read(out, &pixels));
    return pixels;
  }
  static std::string Read(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }
  // Light pixels (every channel above 160) in [x0, x1) x [y0, y1): the glyphs, on a dark panel.
  static int Glyphs(const PngPixels& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        uint32_t c = p.at(uint32_t(x), uint32_t(y));
        if (((c >> 16) & 255) > 160 && ((c >> 8) & 255) > 160 && (c & 255) > 160) n++;
      }
    return n;
  }

  std::filesystem::path dir_;
};

// The frame's boxes: the text box is x 72..912 from y 446 down, the name plate 48..268 at 384.
TEST_F(MessageTool, TheFrameTheNameAndTheTextRevealAsTheyShould) {
  PngPixels full = Shot("1");
  PngPixels half = Shot("0.5");
  PngPixels none = Shot("0");
  ASSERT_EQ(full.width, 1024u);
  ASSERT_EQ(full.height, 600u);
  uint32_t panel = full.at(950, 560) & 0xFFFFFF;
  EXPECT_GT(panel & 255, 40u) << std::hex << panel;                 // blue enough
  EXPECT_GT(panel & 255, (panel >> 16) & 255) << std::hex << panel;  // bluer than red
  EXPECT_EQ(full.at(500, 100) & 0xFFFFFF, 0u);                       // above the window: nothing

  int text = Glyphs(full, 72, 480, 912, 600);
  int textHalf = Glyphs(half, 72, 480, 912, 600);
  EXPECT_GT(text, 200);
  EXPECT_GT(textHalf, 20);
  EXPECT_LT(textHalf, text * 3 / 4);
  EXPECT_EQ(Glyphs(none, 72, 480, 912, 600), 0);
  EXPECT_GT(Glyphs(full, 48, 380, 268, 478), 50);  // the name shows whatever the reveal
  EXPECT_GT(Glyphs(none, 48, 380, 268, 478), 50);
}

// A frame the game does not have is the tool's own error: nothing is written.
TEST_F(MessageTool, AFrameTheGameDoesNotHaveIsRefused) {
  std::string out = (dir_ / "none.png").string(), log = (dir_ / "none.txt").string();
  EXPECT_EQ(RunProgram({kMessageTool, "message", "nosuchframe", "テスト", "--game", kMessageGame, out}, log, log), 1);
  EXPECT_NE(Read(log).find("message: no frame nosuchframe"), std::string::npos) << Read(log);
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
