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

// The peer's one-line game for ONScripter, in a new folder named after the tag: the same line in
// CP932 and the IPA Gothic face as its font. Empty (the folder removed) without that face.
inline std::filesystem::path OnscripterLineGame(const std::string& tag) {
  namespace fs = std::filesystem;
  fs::path peer = fs::temp_directory_path() / ("varne-bench-" + tag + "-" + std::to_string(getpid()));
  fs::create_directories(peer);
  std::ofstream(peer / "0.txt") << "*define\ngame\n*start\n"
                                   "\x82\xa8\x82\xcd\x82\xe6\x82\xa4\x81\x42\x8d\xa1\x93\xfa\x82\xcd\x91\x81\x82\xa2\x82\xcb\x81\x42\\\n"
                                   "end\n";
  std::error_code ec;
  fs::copy_file("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", peer / "default.ttf", ec);
  if (ec) {
    fs::remove_all(peer);
    return {};
  }
  return peer;
}
