// A copy of the sample game whose program is a one-line story (a background, then 花子's line),
// for the start-up benchmarks: converted and compiled with the sample game's library by the
// varnec the build made. Needs VARNE_BINARY_DIR and VARNE_SOURCE_DIR.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/common/run_program.h"

// The folder made (under the temporary folder, named after `tag` and the process), or empty
// when the sample game or varnec is not built.
inline std::filesystem::path OneLineGame(const std::string& tag = "line") {
  namespace fs = std::filesystem;
  fs::path built = fs::path(VARNE_BINARY_DIR) / "game";
  fs::path dir = fs::temp_directory_path() / ("varne-bench-" + tag + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  if (!fs::exists(built / "data" / "system" / "exec.dat")) return {};
  fs::copy(built, dir, fs::copy_options::recursive);
  fs::create_directories(dir / "run");
  std::ofstream(dir / "line.vx") << "start:\n&CG bg_room 0;\n#花子 おはよう。今日は早いね。\n";
  std::string log = (dir / "varnec.txt").string();
  if (RunProgram({std::string(VARNE_BINARY_DIR) + "/tools/varnec", "build", (dir / "conv").string(),
                  (dir / "line.vx").string(), "--lib", std::string(VARNE_SOURCE_DIR) + "/game/script/exec.vx", "-o",
                  (dir / "data" / "system" / "exec.dat").string()},
                 log, log) != 0)
    return {};
  return dir;
}
