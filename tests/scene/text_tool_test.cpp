// varnetool text and varnetool fonts run as tools in a game folder whose font folder holds
// IPAGothic as "ipag.otf": a horizontal message with ruby, colour and outline, and a vertical
// one, against committed golden images.
//
// Tolerance: glyph coverage may change a little between FreeType versions. A channel may
// differ by 24 levels; at most 2% of the pixels (glyph edges) may differ by more.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "platform/fonts/fonts.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint32_t> ReadPng(const std::string& path, uint32_t* w, uint32_t* h) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> px;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return px;
  image.format = PNG_FORMAT_BGRA;
  px.resize(size_t(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) px.clear();
  *w = image.width;
  *h = image.height;
  return px;
}

class TextToolTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/varne_text_tool_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::string ipa;
    ASSERT_TRUE(Gdi_faceFile(u"IPAGothic", &ipa, nullptr));
    fs::create_directories(dir_ / "data/font");
    fs::copy_file(ipa, dir_ / "data/font/ipag.otf");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Runs varnetool in the game folder; its output goes to out.txt there.
  int Tool(const std::vector<std::string>& args) {
    std::string command = "cd '" + dir_.string() + "' && " + VARNE_BINARY_DIR + "/tools/varnetool";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >out.txt 2>&1";
    return std::system(command.c_str());
  }
  std::string Output() const {
    std::ifstream in(dir_ / "out.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void ExpectGolden(const std::string& shot, const std::string& golden) {
    uint32_t w = 0, h = 0, gw = 0, gh = 0;
    std::vector<uint32_t> px = ReadPng(shot, &w, &h);
    std::vector<uint32_t> want = ReadPng(std::string(VARNE_TEST_DATA) + "/text/" + golden, &gw, &gh);
    ASSERT_FALSE(px.empty());
    ASSERT_FALSE(want.empty()) << golden;
    ASSERT_EQ(w, gw);
    ASSERT_EQ(h, gh);
    size_t off = 0;
    for (size_t i = 0; i < px.size(); i++)
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((px[i] >> shift) & 255) - int((want[i] >> shift) & 255)) > 24) {
          off++;
          break;
        }
    EXPECT_LE(off, px.size() / 50) << off << " pixels differ from " << golden;
  }
  fs::path dir_;
};

TEST_F(TextToolTest, HorizontalWithRubyColourAndOutline) {
  ASSERT_EQ(Tool({"text", "--face", "ipag", "前<rb \"かんじ\">漢字</rb>の<fc red>テキスト</fc>、「長い文章」を折り返して表示します。",
                  "h.png"}), 0) << Output();
  ExpectGolden((dir_ / "h.png").string(), "horizontal.png");
}

TEST_F(TextToolTest, VerticalColumnsWithVerticalForms) {
  ASSERT_EQ(Tool({"text", "--face", "@ipag", "--size", "28", "縦書きの<rb \"ぶんしょう\">文章</rb>、「かっこ」と句読点。ーー長音",
                  "v.png"}), 0) << Output();
  ExpectGolden((dir_ / "v.png").string(), "vertical.png");
}

TEST_F(TextToolTest, UsageAndFailures) {
  EXPECT_NE(Tool({"text", "only-one-argument"}), 0);
  EXPECT_NE(Tool({"text", "--size", "0", "あ", "x.png"}), 0);
  EXPECT_NE(Tool({"text", "\xF0\x9F\x98\x80", "x.png"}), 0);  // outside code page 932
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
}

// Half-width words are no message text for the scenario converter: the tool says so when it
// drops them, and why it has nothing to draw when nothing else is left.
TEST_F(TextToolTest, DroppedHalfWidthWordsAreSaid) {
  EXPECT_NE(Tool({"text", "abc", "x.png"}), 0);
  std::string out = Output();
  EXPECT_NE(out.find("text: converter warning: 半角文字が使われています。"), std::string::npos) << out;
  EXPECT_NE(out.find("text: no message text is left to draw"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
  ASSERT_EQ(Tool({"text", "--face", "ipag", "あいabcう", "y.png"}), 0) << Output();
  EXPECT_NE(Output().find("text: converter warning: 半角文字が使われています。"), std::string::npos) << Output();
}

TEST_F(TextToolTest, FontsListsTheFontLists) {
  ASSERT_EQ(Tool({"fonts"}), 0) << Output();
  std::string out = Output();
  EXPECT_NE(out.find("  0 ipag (face file)\n  1 @ipag (face file)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("IPAGothic (installed)"), std::string::npos) << out;
  EXPECT_NE(out.find("selectable:\n  0 ipag\n"), std::string::npos) << out;
  EXPECT_NE(out.find("system font: ＭＳ ゴシック\n"), std::string::npos) << out;
  EXPECT_NE(out.find("message font: ipag\n"), std::string::npos) << out;
}

TEST(SampleGameFonts, TheGameHasItsOwnFaces) {
  std::string out = std::string(testing::TempDir()) + "/sample_fonts.txt";
  std::string command = "cd '" + std::string(VARNE_BINARY_DIR) + "/game' && " + VARNE_BINARY_DIR +
                        "/tools/varnetool fonts >'" + out + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("  0 ipag (face file)\n  1 @ipag (face file)\n  2 ipam (face file)\n"), std::string::npos) << text;
}

}  // namespace
