// The sample game the build makes (build/game) copied into a temporary folder with a home of its
// own and run headless from its story (the title passed as if Start were chosen) until its first
// click wait, where the body runs inside that pass of the main loop; then the program ends.
// `prepare`, when given, changes the copied game's folder before the program starts. Needs
// VARNE_BINARY_DIR. False when the game never reached its click wait.
#pragma once
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "adv/flow/message_flow.h"
#include "adv/flow/screen_openers.h"
#include "adv/flow/varne_flows.h"
#include "main/program.h"
#include "platform/registry_store.h"
#include "shell/app.h"
#include "shell/shell_game.h"
#include "system/varne_system.h"

struct BenchGameRun {
  benchmark::State* state = nullptr;
  void (*body)(benchmark::State&) = nullptr;
  bool ran = false;
  int passes = 0;
  void (*unitSlot)(void*) = nullptr;
  void* unitUser = nullptr;
};

inline BenchGameRun& Bench_gameRun() {
  static BenchGameRun r;
  return r;
}

inline bool Bench_RunSampleGame(benchmark::State& st, void (*body)(benchmark::State&),
                                void (*prepare)(const std::filesystem::path& game) = nullptr) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("varne-bench-screens-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::path game = root / "game";
  fs::create_directories(game);
  fs::create_directories(root / "run");
  fs::create_directories(root / "home");
  fs::copy(fs::path(VARNE_BINARY_DIR) / "game" / "data", game / "data", fs::copy_options::recursive);
  fs::copy_file(fs::path(VARNE_BINARY_DIR) / "game" / "as.ini", game / "as.ini");
  std::ofstream(game / "varne").put('\n');
  if (prepare) prepare(game);
  fs::path oldDir = fs::current_path();
  fs::current_path(game);
  setenv("VARNE_WINDOW", "headless", 1);
  setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  RegStore_SetFile({});

  BenchGameRun& r = Bench_gameRun();
  r = BenchGameRun{&st, body};
  Program_install();
  // The title the program opens first passes as if its Start had been chosen.
  ScreenOpeners_register(u"title", {[](void*, FrameLayer*) { return int32_t(0); }, nullptr});
  ShellGame table = ShellGame_get();
  r.unitSlot = table.VarneSystem_updateFrameUI;
  r.unitUser = table.user;
  table.VarneSystem_updateFrameUI = [](void*) {
    BenchGameRun& g = Bench_gameRun();
    if (g.unitSlot) g.unitSlot(g.unitUser);
    if (!g.ran && VarneSystem_isWaitingClick()) {
      g.ran = true;
      g.body(*g.state);
      App_exit();
    }
    if (++g.passes > 20000) App_exit();
  };
  ShellGame_set(&table);
  char name[] = "varne";
  char* argv[] = {name, nullptr};
  App_main(1, argv);
  Program_uninstall();
  fs::current_path(oldDir);
  fs::remove_all(root);
  return r.ran;
}
