// varnetool fx: frames of each transition class and of a shake against golden pictures (each
// channel within 2 on all but 0.5 percent of the pixels). VARNE_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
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
      {"break", {"<effect class='break' time='1'>"}, {"0.4", "0.8"}},
      {"shake", {"--shake", "shake?amp=20&time=0.5", ""}, {"0.1"}},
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

}  // namespace
