// varnetool backlog end to end over the sample game's pictures and fonts: 40 generated log lines
// (the log keeps the last 32) with the first paragraph of the fourth selected, against a
// committed golden (a channel may differ by 2 on at most 0.5% of the pixels), with probes of
// what it shows: the selection's fill over that paragraph, separators between the rows, glyphs
// in the rows; a bad argument is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/png_compare.h"
#include "common/run_program.h"

namespace {

const std::string kBacklogTool = std::string(VARNE_BINARY_DIR) + "/tools/varnetool";
const std::string kBacklogGame = std::string(VARNE_SOURCE_DIR) + "/game";
const std::string kBacklogGoldens = std::string(VARNE_SOURCE_DIR) + "/tests/data/adv";

class BacklogTool : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("backlog_tool_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::string Read(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }

  std::filesystem::path dir_;
};

int BacklogChannel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

// Pixels of a row of the picture, between x0 and x1, matching the test.
template <typename Test>
int CountInRow(const PngPixels& p, uint32_t y, uint32_t x0, uint32_t x1, Test test) {
  int n = 0;
  for (uint32_t x = x0; x < x1; ++x) n += test(p.at(x, y) & 0xFFFFFF) ? 1 : 0;
  return n;
}

TEST_F(BacklogTool, FortyLinesWithTheFourthsFirstParagraphSelectedMatchTheGolden) {
  std::string out = (dir_ / "backlog.png").string(), log = (dir_ / "log.txt").string();
  ASSERT_EQ(RunProgram({kBacklogTool, "backlog", "40", out, "--select", "3,0", "--game", kBacklogGame}, log, log), 0) << Read(log);
  EXPECT_NE(Read(log).find("32 entries"), std::string::npos) << Read(log);
  std::string golden = kBacklogGoldens + "/backlog_40_select_3_0.png";
  if (std::getenv("VARNE_UPDATE_GOLDENS")) std::filesystem::copy_file(out, golden, std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(Png_matchesGolden(out, golden, 2, 1024 * 600 / 200));

  PngPixels p;
  ASSERT_TRUE(Png_read(out, &p));
  ASSERT_EQ(p.width, 1024u);
  // The selection fill (pink, half over the dark panel) and glyphs: rows where it shows, and
  // the separators' light blue line across the list.
  auto pink = [](uint32_t c) { return BacklogChannel(c, 16) > 120 && BacklogChannel(c, 16) > BacklogChannel(c, 8) + 25 && BacklogChannel(c, 16) > BacklogChannel(c, 0) + 10; };
  auto separator = [](uint32_t c) { return BacklogChannel(c, 0) > 180 && BacklogChannel(c, 8) > 150 && BacklogChannel(c, 16) > 120 && BacklogChannel(c, 16) < 180; };
  auto light = [](uint32_t c) { return BacklogChannel(c, 16) > 200 && BacklogChannel(c, 8) > 200 && BacklogChannel(c, 0) > 200; };
  int pinkRows = 0, separatorRows = 0, glyphRows = 0;
  for (uint32_t y = 60; y < 540; ++y) {
    if (CountInRow(p, y, 220, 944, pink) > 100) ++pinkRows;
    if (CountInRow(p, y, 80, 944, separator) > 600) ++separatorRows;
    if (CountInRow(p, y, 220, 944, light) > 0) ++glyphRows;
  }
  EXPECT_GT(pinkRows, 15) << "the selected paragraph's lines are filled";
  EXPECT_GE(separatorRows, 3) << "separators above the rows after the first";
  EXPECT_GT(glyphRows, 100);
}

TEST_F(BacklogTool, ABadArgumentIsRefused) {
  std::string out = (dir_ / "bad.png").string(), log = (dir_ / "bad.txt").string();
  for (const char* select : {"3", "x,0", "-1,0"}) {
    EXPECT_EQ(RunProgram({kBacklogTool, "backlog", "4", out, "--select", select, "--game", kBacklogGame}, log, log), 2) << select;
    EXPECT_NE(Read(log).find("usage: varnetool backlog"), std::string::npos) << select;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
