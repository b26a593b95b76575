// varnetool svg-shot and svg-open end to end: documents of the test data (coloured paths and
// lines with a turning cross, SVG-font text straight and along a path fading out, a page
// template expanded from a query) drawn at 0 and 1 s against golden PNGs (a channel may differ
// by 2, at most 0.5% of the pixels may differ), with probes on a line's and a glyph's pixels;
// the text the opener parses for a template and for a generated page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/png_compare.h"
#include "common/run_program.h"

namespace {

const std::string kTool = std::string(VARNE_BINARY_DIR) + "/tools/varnetool";
const std::string kGame = std::string(VARNE_TEST_DATA) + "/svg";

class SvgTool : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("svg_tool_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Shoots the document at the time; the PNG's path.
  std::string Shot(const std::string& doc, const std::string& time, const std::string& name) {
    std::string out = (dir_ / (name + ".png")).string();
    std::string log = (dir_ / (name + ".txt")).string();
    EXPECT_EQ(RunProgram({kTool, "svg-shot", doc, out, "--time", time, "--game", kGame}, log, log), 0) << Read(log);
    return out;
  }
  static std::string Read(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }

  std::filesystem::path dir_;
};

uint32_t Rgb(const PngPixels& p, int x, int y) { return p.at(uint32_t(x), uint32_t(y)) & 0xFFFFFF; }

TEST_F(SvgTool, ShotsMatchTheGoldensAtTwoTimes) {
  struct Case {
    std::string doc, golden;
  } cases[] = {
      {"strokes.svg", "strokes"},
      {"text.svg", "text"},
      {"page.svg?n=5", "page"},
  };
  for (const Case& c : cases)
    for (const char* time : {"0", "1"}) {
      std::string name = c.golden + "-" + time;
      std::string shot = Shot(c.doc, time, name);
      size_t pixels = 0;
      PngPixels golden;
      ASSERT_TRUE(Png_read(kGame + "/golden-" + name + ".png", &golden)) << name;
      pixels = size_t(golden.width) * golden.height;
      EXPECT_TRUE(Png_matchesGolden(shot, kGame + "/golden-" + name + ".png", 2, pixels / 200)) << name;
    }
}

TEST_F(SvgTool, ProbesOnALineAndAGlyph) {
  PngPixels strokes0, strokes1, text0, text1;
  ASSERT_TRUE(Png_read(Shot("strokes.svg", "0", "s0"), &strokes0));
  ASSERT_TRUE(Png_read(Shot("strokes.svg", "1", "s1"), &strokes1));
  // The red line as written; the cross upright at 0 s and turned 45 degrees at 1 s.
  EXPECT_EQ(Rgb(strokes0, 48, 8), 0xFF0000u);
  EXPECT_EQ(Rgb(strokes0, 48, 30), 0x4080FFu);
  EXPECT_EQ(Rgb(strokes1, 48, 30), 0x000000u);
  EXPECT_EQ(Rgb(strokes1, 42, 30), 0x4080FFu);
  // The yellow box under a group at half opacity.
  EXPECT_EQ(Rgb(strokes0, 80, 16), 0x7F7F00u);

  ASSERT_TRUE(Png_read(Shot("text.svg", "0", "t0"), &text0));
  ASSERT_TRUE(Png_read(Shot("text.svg", "1", "t1"), &text1));
  // The left stroke of the V: white, then faded to 0.625 at 1 s.
  EXPECT_EQ(Rgb(text0, 9, 19), 0xFFFFFFu);
  EXPECT_NEAR(int(Rgb(text1, 9, 19) & 0xFF), 159, 2);
  EXPECT_EQ(Rgb(text0, 9, 30), 0x000000u);

  // The template's lines reach 8 + 8 n: n = 5 makes them 40 long and green.
  PngPixels page;
  ASSERT_TRUE(Png_read(Shot("page.svg?n=5", "0", "p5"), &page));
  EXPECT_EQ(Rgb(page, 47, 8), 0x00FF00u);
  EXPECT_EQ(Rgb(page, 50, 8), 0x000000u);
  ASSERT_TRUE(Png_read(Shot("page.svg?n=2", "0", "p2"), &page));
  EXPECT_EQ(Rgb(page, 20, 8), 0xFF0000u);
  EXPECT_EQ(Rgb(page, 30, 8), 0x000000u);
}

TEST_F(SvgTool, OpenPrintsWhatTheOpenerParses) {
  std::string out = (dir_ / "open.txt").string();
  ASSERT_EQ(RunProgram({kTool, "svg-open", "page.svg?n=2", "--game", kGame}, out), 0);
  std::string page = Read(out);
  EXPECT_NE(page.find("<line x1=\"8\" y1=\"8\" x2=\"24\" y2=\"8\" stroke=\"red\"/>"), std::string::npos) << page;
  EXPECT_EQ(page.find("<?"), std::string::npos);

  ASSERT_EQ(RunProgram({kTool, "svg-open", "?name|the message", "--game", kGame}, out), 0);
  page = Read(out);
  EXPECT_NE(page.find("xlink:href='name.png'"), std::string::npos) << page;
  EXPECT_NE(page.find(">the message</ui:richtext>"), std::string::npos) << page;

  EXPECT_EQ(RunProgram({kTool, "svg-open", "missing.svg", "--game", kGame}, out, out), 1);
  EXPECT_EQ(RunProgram({kTool, "svg-open", "page.svg?a=1&&b", "--game", kGame}, out, out), 1);
}

}  // namespace
