// A copy of the sample game whose program is a one-line story (a background, then 花子's line),
// for the start-up benchmarks. Its program is its own, as a scenario writer would write one: the
// sample's script library and the converted story from the label "main" on, with no title in
// front (the sample's own program opens its title, and the title its logo, before the story).
// Converted and compiled by the varnec the build made. Needs VARNE_BINARY_DIR and
// VARNE_SOURCE_DIR.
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
  // The program's sources: the library the sample's program includes, and a root file that
  // starts the story at once.
  fs::path program = dir / "program";
  fs::create_directories(program);
  std::error_code ec;
  fs::copy_file(fs::path(VARNE_SOURCE_DIR) / "game" / "script" / "varne_lib.vx", program / "varne_lib.vx", ec);
  if (ec) return {};
  std::ofstream(program / "exec.vx") << "#include \"varne_lib.vx\"\n#include \"_varnevalue.vx\"\n\n"
                                        "main:\n#include \"_varnescenario.vx\"\n\nVX_HALT:\n";
  std::ofstream(dir / "line.vx") << "start:\n&CG bg_room 0;\n#花子 おはよう。今日は早いね。\n";
  std::string log = (dir / "varnec.txt").string();
  if (RunProgram({std::string(VARNE_BINARY_DIR) + "/tools/varnec", "build", (dir / "conv").string(),
                  (dir / "line.vx").string(), "--lib", (program / "exec.vx").string(), "-o",
                  (dir / "data" / "system" / "exec.dat").string()},
                 log, log) != 0)
    return {};
  return dir;
}
