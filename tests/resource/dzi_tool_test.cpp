// varnetool dzi make and view end to end: a generated 1500 x 1000 picture of flat 100-pixel
// cells, each of its own colour, cut into a pyramid (PNG and WebP tiles) and drawn through a
// Sprite3D with the tile loaders running, at two scales, at frame 1 (tiles of the chosen level
// still on their way are stood in for) and after every load. Probes at the cells' centres must
// show the source picture's colour there (+-2) whichever level drew them.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1500, kHeight = 1000, kCell = 100;

uint32_t CellColour(int x, int y) {
  int i = x / kCell, j = y / kCell;
  uint32_t red = uint32_t(15 * i + 10), green = uint32_t(20 * j + 10), blue = ((i + j) & 1) ? 200u : 30u;
  return 0xFF000000u | red << 16 | green << 8 | blue;
}

struct Shot {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> bgra;
  uint32_t at(int x, int y) const { return bgra[size_t(y) * width + size_t(x)]; }
};

class DziTool : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           (std::string("varnetool_dzi_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::vector<uint32_t> px(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) px[size_t(y) * kWidth + size_t(x)] = CellColour(x, y);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_BGRA;
    ASSERT_TRUE(png_image_write_to_file(&image, (dir_ / "pic.png").c_str(), 0, px.data(), 0, nullptr));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs varnetool with args; its output, or a failure.
  std::string Tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string(VARNE_BINARY_DIR) + "/tools/varnetool", "dzi"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string log = (dir_ / "log.txt").string();
    int status = RunProgram(argv, log, log);
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(status, 0) << text;
    return text;
  }
  Shot Read(const std::string& name) {
    Shot shot;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, (dir_ / name).c_str())) {
      ADD_FAILURE() << "no " << name;
      return shot;
    }
    image.format = PNG_FORMAT_BGRA;
    shot.width = image.width;
    shot.height = image.height;
    shot.bgra.resize(size_t(image.width) * image.height);
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, shot.bgra.data(), 0, nullptr));
    return shot;
  }
  // Cell centres across the picture, probed in a shot at scale.
  static void ExpectCells(const Shot& shot, double scale, const std::string& what) {
    ASSERT_EQ(shot.width, uint32_t(std::lround(kWidth * scale))) << what;
    ASSERT_EQ(shot.height, uint32_t(std::lround(kHeight * scale))) << what;
    for (int i : {0, 3, 7, 11, 14})
      for (int j : {0, 4, 9}) {
        int x = i * kCell + kCell / 2, y = j * kCell + kCell / 2;
        uint32_t got = shot.at(int(x * scale), int(y * scale)), want = CellColour(x, y);
        for (int shift : {0, 8, 16})
          EXPECT_NEAR(int((got >> shift) & 255), int((want >> shift) & 255), 2)
              << what << ": cell " << i << "," << j << " channel " << shift;
      }
  }

  fs::path dir_;
};

TEST_F(DziTool, MakeThenViewAtTwoScalesAtTheFirstFrameAndAfterEveryLoad) {
  std::string made = Tool({"make", (dir_ / "pic.png").string(), (dir_ / "out").string()});
  EXPECT_NE(made.find("1500x1000, 4 levels, 33 tiles"), std::string::npos) << made;  // 24 + 6 + 2 + 1
  std::string descriptor = (dir_ / "out" / "pic.dzi").string();
  struct Case {
    double scale;
    const char* frames;  // "" for after every load
    const char* level;
  } cases[] = {{0.25, "1", "level 2"}, {0.25, "", "level 2"}, {1, "1", "level 0"}, {1, "", "level 0"}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"view", descriptor, (dir_ / "view.png").string(), "--scale", std::to_string(c.scale)};
    if (*c.frames) args.insert(args.end(), {"--frames", c.frames});
    std::string out = Tool(args);
    std::string what = "scale " + std::to_string(c.scale) + (*c.frames ? " frame 1" : " settled");
    EXPECT_NE(out.find(c.level), std::string::npos) << what << ": " << out;
    if (*c.frames) { EXPECT_NE(out.find("frame 1,"), std::string::npos) << out; }
    ExpectCells(Read("view.png"), c.scale, what);
  }
}

TEST_F(DziTool, WebpTiles) {
  Tool({"make", (dir_ / "pic.png").string(), (dir_ / "out").string(), "--webp"});
  EXPECT_TRUE(fs::exists(dir_ / "out" / "tex" / "0_5_3.webp"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "tex" / "0_5_3.png"));
  Tool({"view", (dir_ / "out" / "pic.dzi").string(), (dir_ / "view.png").string(), "--scale", "0.5"});
  ExpectCells(Read("view.png"), 0.5, "webp at scale 0.5");
}

TEST_F(DziTool, RefusesWhatIsNotADescriptor) {
  std::vector<std::string> argv = {std::string(VARNE_BINARY_DIR) + "/tools/varnetool", "dzi", "view",
                                   (dir_ / "pic.png").string(), (dir_ / "view.png").string(), "--scale", "1"};
  std::string log = (dir_ / "log.txt").string();
  EXPECT_EQ(RunProgram(argv, log, log), 1);
  argv = {std::string(VARNE_BINARY_DIR) + "/tools/varnetool", "dzi", "view", "x.dzi", "out.png"};
  EXPECT_EQ(RunProgram(argv, log, log), 2);  // no scale
}

}  // namespace
