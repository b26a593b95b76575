// varnetool adv-scene end to end over the sample game's pictures: the frames against committed
// goldens (a channel may differ by 2 on at most 0.5% of the pixels) for a cross-fade, a camera
// zoom, the split view and three choices, with pixel probes of what each shows: the sky half way
// between dawn and noon, the sun larger under the zoom, the second camera's picture beyond the
// splitter, three choice plates; a character is drawn from his dress's document; a stripe wipe
// shows each point as one picture or the other, a bloom fading in blooms what lies under it, and
// the bulletin board opens and shows its posts, each text inside its frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/png_compare.h"
#include "common/run_program.h"

namespace {

const std::string kTool = std::string(VARNE_BINARY_DIR) + "/tools/varnetool";
const std::string kGame = std::string(VARNE_SOURCE_DIR) + "/game";
const std::string kGoldens = std::string(VARNE_SOURCE_DIR) + "/tests/data/adv";

constexpr uint32_t kDawn = 0xC8503C, kNoon = 0x3C78DC, kPlate = 0x203050;
constexpr const char* kSky =
    "<layer parent='back' id='sky' src='dawn'>\n";

int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

bool AdvSceneNear(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
  return true;
}

class AdvSceneTool : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("adv_scene_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The scene's frames at the times (as written for --at); their paths in order.
  std::vector<std::string> Run(const std::string& name, const std::string& lines, const std::string& times) {
    std::string tags = (dir_ / (name + ".txt")).string();
    std::ofstream(tags) << lines;
    std::string out = (dir_ / name).string(), log = (dir_ / (name + ".log")).string();
    EXPECT_EQ(RunProgram({kTool, "adv-scene", tags, "--at", times, "--game", kGame, out}, log, log), 0) << Read(log);
    std::vector<std::string> paths;
    std::stringstream list(times);
    for (std::string t; std::getline(list, t, ',');) paths.push_back(out + "-" + t + ".png");
    return paths;
  }
  static PngPixels Load(const std::string& path) {
    PngPixels p;
    EXPECT_TRUE(Png_read(path, &p)) << path;
    return p;
  }
  static std::string Read(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }
  static void Golden(const std::string& shot, const std::string& name, int tolerance = 2) {
    std::string golden = kGoldens + "/" + name;
    if (std::getenv("VARNE_UPDATE_GOLDENS")) std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(Png_matchesGolden(shot, golden, tolerance, 1024 * 600 / 200)) << name;
  }

  std::filesystem::path dir_;
};

TEST_F(AdvSceneTool, ACrossFadeIsHalfWayAtHalfItsTime) {
  auto shots = Run("fade", std::string(kSky) + "<layer parent='back' id='sky' src='noon' time='1'>\n",
                   "0,0.5,1.2");
  PngPixels before = Load(shots[0]), half = Load(shots[1]), after = Load(shots[2]);
  ASSERT_EQ(half.width, 1024u);
  EXPECT_TRUE(AdvSceneNear(before.at(900, 60), kDawn, 2)) << std::hex << before.at(900, 60);
  uint32_t mid = half.at(900, 60);
  for (int shift : {0, 8, 16}) {
    int a = Channel(kDawn, shift), b = Channel(kNoon, shift);
    EXPECT_NEAR(Channel(mid, shift), (a + b) / 2, std::abs(a - b) / 10 + 4) << std::hex << mid;
  }
  EXPECT_TRUE(AdvSceneNear(after.at(900, 60), kNoon, 2)) << std::hex << after.at(900, 60);
  // A document opened on the layer's own loader runs frames while it waits, so on a busy machine
  // the fade can start one frame later: one frame of this fade moves a channel by up to 3.
  Golden(shots[1], "adv_scene_fade-0.5.png", 4);
}

TEST_F(AdvSceneTool, AStripeWipeShowsEachPointAsOnePictureOrTheOther) {
  auto shots = Run("wipe",
                   std::string(kSky) +
                       "<layer parent='back' id='sky' src='noon' time='1' wipe-src='type1?count=4'>\n",
                   "0.5");
  PngPixels p = Load(shots[0]);
  int dawn = 0, noon = 0, other = 0;
  for (uint32_t y = 5; y < p.height; y += 10)
    for (uint32_t x = 5; x < p.width; x += 10) {
      uint32_t c = p.at(x, y) & 0xFFFFFF;
      if (AdvSceneNear(c, kDawn, 6)) dawn++;
      else if (AdvSceneNear(c, kNoon, 6)) noon++;
      else other++;
    }
  EXPECT_GT(dawn, 600);
  EXPECT_GT(noon, 600);
  EXPECT_LT(other, (dawn + noon) / 4) << "a wipe, not a cross-fade";
}

TEST_F(AdvSceneTool, TheCameraZoomsOnTheSun) {
  std::string scene = std::string(kSky) +
                      "<layer parent='back' id='sun' src='sun' position='560 140 0'>\n"
                      "<layercamera zoom='2' position='560 140 -300' time='1'>\n";
  auto shots = Run("zoom", scene, "0,1.2");
  auto sunWidth = [](const PngPixels& p, uint32_t y) {
    int n = 0;
    for (uint32_t x = 0; x < p.width; ++x)
      if (!AdvSceneNear(p.at(x, y) & 0xFFFFFF, kDawn, 12)) n++;
    return n;
  };
  PngPixels wide = Load(shots[0]), close = Load(shots[1]);
  int before = 0, after = 0;
  for (uint32_t y = 0; y < wide.height; y += 10) before = std::max(before, sunWidth(wide, y));
  for (uint32_t y = 0; y < close.height; y += 10) after = std::max(after, sunWidth(close, y));
  EXPECT_GT(before, 0);
  EXPECT_GT(after, before * 3 / 2) << before << " -> " << after;
  Golden(shots[1], "adv_scene_zoom-1.2.png");
}

// Camera "0" shows the sun small on the left of the splitter; camera "1", zoomed in on it,
// shows it large on the right, where camera "0" has only the sky.
TEST_F(AdvSceneTool, TheSecondCameraShowsBeyondTheSplitter) {
  std::string scene = std::string(kSky) +
                      "<layer parent='back' id='sun' src='sun' position='200 140 0'>\n"
                      "<layercamera id='1' visible='true' zoom='2' position='200 140 -300'>\n"
                      "<layercamera id='0'>\n";
  auto shots = Run("split", scene, "0.1");
  PngPixels p = Load(shots[0]);
  EXPECT_FALSE(AdvSceneNear(p.at(317, 150), kDawn, 12)) << "the small sun, through camera 0";
  EXPECT_FALSE(AdvSceneNear(p.at(633, 427), kDawn, 12)) << "the large sun, through camera 1";
  EXPECT_TRUE(AdvSceneNear(p.at(100, 500), kDawn, 2)) << std::hex << p.at(100, 500);
  Golden(shots[0], "adv_scene_split-0.1.png");
}

// Taro's dress "day" has a document of its own beside his pictures: his layer shows it (his
// figure with a collar, a tie and eyes drawn over it), while Hanako's dress without one shows
// her picture.
TEST_F(AdvSceneTool, ACharacterIsDrawnFromHisDresssDocument) {
  std::string scene = std::string(kSky) + "<char src='hanako smile day' place='L'>\n<char src='taro normal day' place='R'>\n";
  auto shots = Run("chara", scene, "1");
  PngPixels p = Load(shots[0]);
  struct Probe {
    uint32_t x, y, rgb;
    const char* what;
  } probes[] = {
      {768, 420, 0xF0C020, "his tie"},    {768, 322, 0xF4F8F6, "his collar"}, {736, 198, 0x1E1E1E, "his left eye"},
      {799, 198, 0x1E1E1E, "his right eye"}, {710, 500, 0x288C6E, "his body"}, {255, 450, 0xE66E96, "her picture"},
      {500, 450, kDawn, "the sky between them"},
  };
  for (const Probe& probe : probes)
    EXPECT_TRUE(AdvSceneNear(p.at(probe.x, probe.y), probe.rgb, 2)) << probe.what << ": " << std::hex << p.at(probe.x, probe.y);
}

TEST_F(AdvSceneTool, ThreeChoicesStandInTheirWindow) {
  std::string scene = std::string(kSky) + "choice 1 Tea\nchoice 2 Coffee\nchoice 3 <c text='Water'>\nchoices\n";
  auto shots = Run("choices", scene, "0.6");
  PngPixels p = Load(shots[0]);
  int runs = 0;
  bool inside = false;
  for (uint32_t y = 0; y < p.height; ++y) {
    bool plate = AdvSceneNear(p.at(290, y) & 0xFFFFFF, kPlate, 3);
    if (plate && !inside) runs++;
    inside = plate;
  }
  EXPECT_EQ(runs, 3);
  Golden(shots[0], "adv_scene_choices-0.6.png");
}

// A picture giving way to a bloom alone: the cross-fade draws the incoming bloom into its
// capture, where it blooms what lies under the layer (nothing: black), so the sky only darkens
// towards the end (blooming the screen instead would brighten it, then drop to black).
TEST_F(AdvSceneTool, ABloomFadingInBloomsWhatLiesUnderItsLayer) {
  auto shots = Run("bloom", std::string(kSky) + "<layer parent='back' id='sky' script-src='blur?bloom=2' time='2'>\n",
                   "1,1.8,2.5");
  uint32_t previous = kDawn;
  for (const std::string& shot : shots) {
    uint32_t now = Load(shot).at(512, 300);
    for (int shift : {0, 8, 16}) EXPECT_LE(Channel(now, shift), Channel(previous, shift) + 2) << shot << std::hex << " " << now;
    previous = now;
  }
  EXPECT_TRUE(AdvSceneNear(previous, 0, 2)) << "the bloom of black";
}

// The board of the sample game: its shutters open with the first post, its title shows, and
// the posts stand framed in its area.
TEST_F(AdvSceneTool, TheBoardOpensWithItsFirstPostAndShowsThePosts) {
  auto shots = Run("board", std::string(kSky) + "post Hello, board.\npost A second post.\n", "1.5");
  PngPixels p = Load(shots[0]);
  EXPECT_TRUE(AdvSceneNear(p.at(100, 100), kDawn, 2)) << "the shutters are open: " << std::hex << p.at(100, 100);
  EXPECT_TRUE(AdvSceneNear(p.at(620, 40), 0x304878, 4)) << "the title plate: " << std::hex << p.at(620, 40);
  EXPECT_TRUE(AdvSceneNear(p.at(960, 100), 0xF4F0E0, 4)) << "the first post's frame: " << std::hex << p.at(960, 100);
  // Each post's text stands inside its own frame: every row of the board with dark (glyph)
  // pixels is a row of a frame (the frame's pale ground at its right end), and the two texts
  // are two separate bands of rows.
  auto dark = [](uint32_t c) { return Channel(c, 0) < 0x60 && Channel(c, 8) < 0x60 && Channel(c, 16) < 0x60; };
  int bands = 0, textRows = 0;
  bool inText = false;
  for (uint32_t y = 80; y < 564; ++y) {
    bool text = false;
    for (uint32_t x = 580; x < 940 && !text; ++x) text = dark(p.at(x, y));
    if (text) {
      ++textRows;
      EXPECT_TRUE(AdvSceneNear(p.at(960, y), 0xF4F0E0, 4)) << "text outside its frame at row " << y;
    }
    bands += text && !inText;
    inText = text;
  }
  EXPECT_GT(textRows, 20);
  EXPECT_EQ(bands, 2) << "one band of text per post";
}

}  // namespace
