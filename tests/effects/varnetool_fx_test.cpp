// varnetool fx: frames of each transition class and of a shake against golden pictures (each
// channel within 2 on all but 0.5 percent of the pixels). VARNE_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/png_compare.h"
#include "common/run_program.h"

namespace {

namespace fs = std::filesystem;

TEST(VarnetoolFx, FramesOfEachEffectMatchTheirGoldens) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after "fx"
    std::vector<std::string> times;
  } cases[] = {
      {"overlap", {"<effect class='overlap' time='0.5'>"}, {"0.25"}},
      {"overlap_center1", {"<effect class='overlap' mask='center1' time='0.5'>"}, {"0.25"}},
      {"wipe_type1", {"<effect class='wipe' wipe='type1?count=8&rotate=45' time='1'>"}, {"0.5"}},
      {"shade", {"<effect class='shade' time='0.5'>"}, {"0.25"}},
      {"ef_effect2", {"<effect class='ef' src='effect2'>"}, {"0.1"}},
      {"bloom", {"--to", VARNE_SOURCE_DIR "/tests/data/effects/bright_pattern.png", "effect_blur?bloom=1.5"}, {"0.1"}},
      {"break", {"<effect class='break' time='1'>"}, {"0.4", "0.8"}},
      {"shake", {"--shake", "shake?amp=20&time=0.5", ""}, {"0.1"}},
      {"onpa_effect2", {"effect_onpa?src=effect2"}, {"0.25"}},
      {"chaptertitle", {"effect_chaptertitle?name=sample"}, {"1.2", "7"}},
      {"particle_sakura", {"effect_particle?src=sakura"}, {"10"}},
      {"particle_smoke", {"effect_particle?src=smoke"}, {"10"}},
  };
  fs::path dir = fs::temp_directory_path() / ("varnetool-fx-" + std::to_string(getpid()));
  fs::create_directories(dir);
  bool update = std::getenv("VARNE_UPDATE_GOLDEN") != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string times;
    for (const std::string& t : c.times) times += (times.empty() ? "" : ",") + t;
    std::vector<std::string> command = {VARNE_BINARY_DIR "/tools/varnetool", "fx", "--size", "640x360", "--data",
                                        VARNE_SOURCE_DIR "/game"};
    command.insert(command.end(), c.args.begin(), c.args.end());
    command.push_back(times);
    command.push_back((dir / c.name).string());
    ASSERT_EQ(RunProgram(command, (dir / "log").string(), (dir / "log").string()), 0);
    for (const std::string& t : c.times) {
      std::string shot = (dir / (std::string(c.name) + "-" + t + ".png")).string();
      std::string golden = std::string(VARNE_TEST_DATA "/effects/fx_") + c.name + "-" + t + ".png";
      if (update) fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
      EXPECT_TRUE(Png_matchesGolden(shot, golden, 2, 640 * 360 / 200)) << golden;
    }
  }
  fs::remove_all(dir);
}

// Runs `varnetool fx` over the game folder at 1024 x 600 (one layer unit a pixel with camera 6)
// and reads the frame it wrote at time t.
struct FxShot {
  fs::path dir = fs::temp_directory_path() / ("varnetool-fx-particles-" + std::to_string(getpid()));
  FxShot() { fs::create_directories(dir); }
  ~FxShot() { fs::remove_all(dir); }
  PngPixels run(const std::string& effect, const std::string& t, const std::string& name) {
    PngPixels out;
    std::vector<std::string> command = {VARNE_BINARY_DIR "/tools/varnetool", "fx", "--size", "1024x600", "--data",
                                        VARNE_SOURCE_DIR "/game", effect, t, (dir / name).string()};
    EXPECT_EQ(RunProgram(command, (dir / "log").string(), (dir / "log").string()), 0) << effect;
    EXPECT_TRUE(Png_read((dir / (name + "-" + t + ".png")).string(), &out)) << effect;
    return out;
  }
};

int FxChannel(uint32_t c, int shift) { return int((c >> shift) & 255); }

// Pictures of the particle classes, probed against the backdrop alone: kira only adds light,
// rain streaks are one pixel wide, the bats are silhouettes in their colour, the tunnel covers
// the screen, and storm particles grow as they come toward the viewer.
TEST(VarnetoolFx, ParticleClassesDrawWhatTheyPromise) {
  FxShot shots;
  PngPixels backdrop = shots.run("", "0.5", "backdrop");
  ASSERT_FALSE(backdrop.bgra.empty());
  auto changed = [&](const PngPixels& shot, uint32_t i) { return (shot.bgra[i] & 0xFFFFFF) != (backdrop.bgra[i] & 0xFFFFFF); };

  PngPixels kira = shots.run("effect_kira?count=300", "0.5", "kira");
  size_t brighter = 0, darker = 0;
  for (uint32_t i = 0; i < kira.bgra.size(); i++)
    for (int sh : {0, 8, 16}) {
      brighter += FxChannel(kira.bgra[i], sh) > FxChannel(backdrop.bgra[i], sh);
      darker += FxChannel(kira.bgra[i], sh) < FxChannel(backdrop.bgra[i], sh);
    }
  EXPECT_GT(brighter, 2000u);
  EXPECT_EQ(darker, 0u);

  PngPixels rain = shots.run("effect_rain?count=100", "0.5", "rain");
  size_t runs = 0, single = 0;
  for (uint32_t y = 0; y < rain.height; y += 3)
    for (uint32_t x = 0; x < rain.width;) {
      uint32_t from = x;
      while (x < rain.width && changed(rain, y * rain.width + x)) x++;
      if (x > from) runs++, single += x - from == 1;
      x++;
    }
  EXPECT_GT(runs, 100u);
  EXPECT_GE(single * 100, runs * 95) << "streaks one unit wide";

  PngPixels bats = shots.run("effect_bat_fly?color=#FF0000", "0.7", "bats");
  size_t batPixels = 0;
  for (uint32_t i = 0; i < bats.bgra.size(); i++) {
    if (!changed(bats, i)) continue;
    batPixels++;
    EXPECT_GE(FxChannel(bats.bgra[i], 16), FxChannel(backdrop.bgra[i], 16) - 1);
    EXPECT_LE(FxChannel(bats.bgra[i], 8), FxChannel(backdrop.bgra[i], 8) + 1);
  }
  EXPECT_GT(batPixels, 2000u);

  PngPixels tunnel = shots.run("effect_kik_site", "1", "tunnel");
  size_t lit = 0;
  for (uint32_t i = 0; i < tunnel.bgra.size(); i++) lit += changed(tunnel, i);
  EXPECT_GT(lit * 10, tunnel.bgra.size() * 9) << "the tunnel covers the screen";

  // Storm particles grow as they come toward the eye, where they also stand further from the
  // axis of view: the spots far from the screen's centre are larger than those near it.
  PngPixels storm = shots.run("effect_storm?count=300", "0.5", "storm");
  std::vector<int> seen(storm.bgra.size(), 0);
  double size[2] = {0, 0}, spots[2] = {0, 0};
  for (uint32_t start = 0; start < storm.bgra.size(); start++) {
    if (seen[start] || !changed(storm, start)) continue;
    std::vector<uint32_t> todo{start};
    seen[start] = 1;
    double n = 0, sx = 0, sy = 0;
    while (!todo.empty()) {
      uint32_t at = todo.back();
      todo.pop_back();
      uint32_t x = at % storm.width, y = at / storm.width;
      n++, sx += x, sy += y;
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        int64_t nx = int64_t(x) + dx, ny = int64_t(y) + dy;
        if (nx < 0 || ny < 0 || nx >= storm.width || ny >= storm.height) continue;
        uint32_t next = uint32_t(ny) * storm.width + uint32_t(nx);
        if (!seen[next] && changed(storm, next)) seen[next] = 1, todo.push_back(next);
      }
    }
    double distance = std::hypot(sx / n - storm.width / 2.0, sy / n - storm.height / 2.0);
    int ring = distance > 200 ? 1 : distance < 120 ? 0 : -1;
    if (ring >= 0) size[ring] += n, spots[ring]++;
  }
  ASSERT_GT(spots[0], 5);
  ASSERT_GT(spots[1], 5);
  EXPECT_GT(size[1] / spots[1], 1.3 * size[0] / spots[0]) << "outer spots against inner ones";
}

// Every effect class at 0.5 s in one labelled sheet, against its golden (each channel within 2
// on all but 0.5 percent of the pixels). VARNE_UPDATE_GOLDEN=1 rewrites it.
TEST(VarnetoolFx, TheSheetOfEveryEffectClassMatchesItsGolden) {
  fs::path dir = fs::temp_directory_path() / ("varnetool-fx-all-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string shot = (dir / "all.png").string(), golden = VARNE_TEST_DATA "/effects/fx_all-0.5.png";
  std::vector<std::string> command = {VARNE_BINARY_DIR "/tools/varnetool", "fx", "--size", "640x360", "--data",
                                      VARNE_SOURCE_DIR "/game", "--all", "0.5", shot};
  ASSERT_EQ(RunProgram(command, (dir / "log").string(), (dir / "log").string()), 0);
  if (std::getenv("VARNE_UPDATE_GOLDEN")) fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
  PngPixels sheet;
  ASSERT_TRUE(Png_read(shot, &sheet));
  EXPECT_TRUE(Png_matchesGolden(shot, golden, 2, sheet.bgra.size() / 200)) << golden;
  fs::remove_all(dir);
}

// Where DIR is not the game folder (the current folder by default, or the game's data folder),
// the effects find none of their pictures: fx says so and writes nothing, in both of its forms.
// Its usage says that DIR is the game folder.
TEST(VarnetoolFx, WithoutTheGameFolderItSaysSoAndWritesNothing) {
  fs::path dir = fs::temp_directory_path() / ("varnetool-fx-nogame-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* what;
    std::string data;  // --data, or none
  } cases[] = {{"the current folder", ""},
               {"the game's data folder", VARNE_SOURCE_DIR "/game/data"},
               {"a folder that is not there", (dir / "missing").string()}};
  for (const Case& c : cases)
    for (const char* form : {"--all 0.5 out.png", "'effect_particle?src=sakura' 0.5 out"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + form);
      fs::remove(dir / "out.png");
      fs::remove(dir / "out-0.5.png");
      std::string command = "cd '" + dir.string() + "' && " VARNE_BINARY_DIR "/tools/varnetool fx --size 320x180 " +
                            (c.data.empty() ? "" : "--data '" + c.data + "' ") + form + " >log 2>&1";
      int status = std::system(command.c_str());
      std::ifstream in(dir / "log");
      std::string log((std::istreambuf_iterator<char>(in)), {});
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << log;
      EXPECT_NE(log.find("game folder"), std::string::npos) << log;
      EXPECT_FALSE(fs::exists(dir / "out.png") || fs::exists(dir / "out-0.5.png"));
    }
  ASSERT_EQ(RunProgram({VARNE_BINARY_DIR "/tools/varnetool", "fx", "--help"}, (dir / "help").string()), 0);
  std::ifstream in(dir / "help");
  std::string help((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(help.find("DIR is the game folder"), std::string::npos) << help;
  fs::remove_all(dir);
}

}  // namespace
