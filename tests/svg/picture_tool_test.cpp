// varnetool frame and varnetool image end to end: the committed frame document stretched to
// three sizes against golden PNGs (a channel may differ by 8 on at most 4 pixels), filtered
// names of the sample game's pictures checked by pixel probes, and inline picture tags through
// varnetool image and in a document shown by varnetool ui.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/png_compare.h"
#include "resource/emf_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Runs varnetool in folder with the arguments and an output PNG (quoted); the PNG it wrote.
bool RunTool(const std::string& folder, const std::vector<std::string>& args, const fs::path& png, PngPixels* out) {
  fs::path log = png;
  log.replace_extension(".txt");
  std::string command = "cd '" + folder + "' && " + VARNE_BINARY_DIR + "/tools/varnetool";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " '" + png.string() + "' >'" + log.string() + "' 2>&1";
  int status = std::system(command.c_str());
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (status != 0) {
    ADD_FAILURE() << command << "\n" << text;
    return false;
  }
  return Png_read(png.string(), out);
}

fs::path Temp(const std::string& name) {
  // One file per test: ctest runs the tests of this file in parallel processes.
  return fs::path(testing::TempDir()) / (std::string("varnetool_") + testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name);
}

TEST(VarnetoolFrame, TheFrameDocumentAtThreeSizes) {
  std::string data = std::string(VARNE_TEST_DATA) + "/svg";
  for (const char* size : {"100x60", "200x80", "64x120"}) {
    std::string s = size;
    std::string w = s.substr(0, s.find('x')), h = s.substr(s.find('x') + 1);
    fs::path png = Temp(s + ".png");
    PngPixels shot;
    ASSERT_TRUE(RunTool(data, {"frame", "frame.svg", w, h}, png, &shot)) << size;
    EXPECT_EQ(shot.width, uint32_t(std::stoi(w)));
    std::string golden = data + "/frame_" + s + ".png";
    if (std::getenv("VARNE_UPDATE_GOLDEN")) fs::copy_file(png, golden, fs::copy_options::overwrite_existing);
    EXPECT_TRUE(Png_matchesGolden(png.string(), golden, 8, 4)) << size << " (VARNE_UPDATE_GOLDEN=1 rewrites " << golden << ")";
    fs::remove(png);
  }
  PngPixels none;
  fs::path png = Temp("none.png");
  std::string command = "cd '" + data + "' && " + VARNE_BINARY_DIR + "/tools/varnetool frame missing.svg 10 10 '" + png.string() +
                        "' >/dev/null 2>&1";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_FALSE(fs::exists(png));
}

TEST(VarnetoolImage, FilteredNamesOfTheSampleGame) {
  std::string game = std::string(VARNE_SOURCE_DIR) + "/game";
  const std::string face = "data/image/face/face01.png";
  struct Probe {
    int x, y;
    uint32_t argb;
  };
  struct Case {
    std::string name;
    uint32_t width, height;
    std::vector<Probe> probes;
  } cases[] = {
      {face, 800, 600, {{600, 500, 0xFF1780F0}, {2, 2, 0xFFFFFFFF}}},
      {face + "@inv", 800, 600, {{600, 500, 0xFFE87F0F}, {2, 2, 0xFF000000}}},
      {face + "@inv 50", 800, 600, {{2, 2, 0xFF808080}}},  // 255 moves halfway: 128
      {face + "@colorkey", 800, 600, {{2, 2, 0}, {600, 500, 0xFF1780F0}}},  // the white frame is keyed out
      {face + "@trim 590 490 20 20@size 40 10", 40, 10, {{20, 5, 0xFF1780F0}}},
      {face + "@size 80 60@mask", 80, 60, {{60, 50, 0x71FFFFFF}}},  // alpha: 255 x luma (114) >> 8
  };
  for (const Case& c : cases) {
    fs::path png = Temp("image.png");
    PngPixels shot;
    ASSERT_TRUE(RunTool(game, {"image", c.name}, png, &shot)) << c.name;
    EXPECT_EQ(shot.width, c.width) << c.name;
    EXPECT_EQ(shot.height, c.height) << c.name;
    for (const Probe& p : c.probes) EXPECT_EQ(shot.at(uint32_t(p.x), uint32_t(p.y)), p.argb) << c.name << " at " << p.x << "," << p.y;
    fs::remove(png);
  }
  PngPixels shot;
  fs::path png = Temp("bad.png");
  std::string command = "cd '" + game + "' && " + VARNE_BINARY_DIR + "/tools/varnetool image '" + face + "@sharpen' '" +
                        png.string() + "' >/dev/null 2>&1";
  EXPECT_NE(std::system(command.c_str()), 0);  // an unknown filter fails the whole name
}

// A metafile of 40 x 30: red on its left half, a blue disc on its right half.
void WriteMetafile(const fs::path& file) {
  using emftest::rgb;
  std::string bytes = emftest::Emf(40, 30)
                          .brush(1, rgb(255, 0, 0)).select(1).nullPen().rect(0, 0, 20, 30)
                          .brush(2, rgb(0, 0, 255)).select(2).ellipse(20, 0, 40, 30)
                          .bytes();
  std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Picture names that are inline tags, as the game reads them: a metafile under a transform and a
// frame document stretched to a size, written by varnetool image, and the same metafile tag as
// the picture of an image element in a document that varnetool ui shows.
TEST(VarnetoolImage, InlineTagsShowAsTheGameShowsThem) {
  fs::path folder = Temp("game");
  fs::remove_all(folder);
  fs::create_directories(folder);
  WriteMetafile(folder / "pic.emf");
  fs::copy_file(std::string(VARNE_TEST_DATA) + "/svg/frame.svg", folder / "frame.svg");
  const std::string metafile = "<image xlink:href=\"pic.emf\" transform=\"scale(2)\">";

  fs::path png = Temp("emf.png");
  PngPixels shot;
  ASSERT_TRUE(RunTool(folder.string(), {"image", metafile}, png, &shot));
  ASSERT_EQ(shot.width, 80u);
  ASSERT_EQ(shot.height, 60u);
  EXPECT_EQ(shot.at(20, 30), 0xFFFF0000u);
  EXPECT_EQ(shot.at(60, 30), 0xFF0000FFu);
  EXPECT_EQ(shot.at(42, 2) >> 24, 0u) << "outside the disc";

  png = Temp("slice9.png");
  ASSERT_TRUE(RunTool(folder.string(), {"image", "<slice9 width=\"100\" height=\"60\" xlink:href=\"frame.svg\">"}, png, &shot));
  EXPECT_EQ(shot.width, 100u);
  EXPECT_TRUE(Png_matchesGolden(png.string(), std::string(VARNE_TEST_DATA) + "/svg/frame_100x60.png", 8, 4))
      << "the frame as varnetool frame draws it at 100 x 60";

  // The document's reader takes the tag as the attribute's text as it stands.
  std::ofstream(folder / "doc.svg") << "<svg width='200' height='100'><rect width='200' height='100' fill='#00FF00'/>"
                                       "<image x='10' y='20' width='80' height='60' xlink:href=\""
                                       "<image xlink:href='pic.emf' transform='scale(2)'>\"/></svg>";
  png = Temp("ui.png");
  ASSERT_TRUE(RunTool(folder.string(), {"ui", "doc.svg", "--shot"}, png, &shot));
  EXPECT_EQ(shot.at(30, 50) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shot.at(70, 50) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(shot.at(150, 50) & 0xFFFFFF, 0x00FF00u) << "the document's ground beside the picture";
  fs::remove_all(folder);
}

}  // namespace
