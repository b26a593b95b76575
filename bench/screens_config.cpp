// The configuration screen and the message boxes against a 60 Hz frame (16.7 ms), measured inside
// the running sample game (a copy of build/game, headless) at its first click wait:
//   BM_FirstBuild     the screen's build with "config\config.svg" and the game tab's document
//                     loaded afresh (transitions excluded), then one frame drawn;
//   BM_CachedBuild    the build of the cached screen (documents already loaded) and one frame;
//   BM_TabChange      a tab shown in place of another (text and game, in turn) and one frame;
//   BM_MessageBox     a yes/no box made, its layout loaded, its text set and one frame drawn.
// Needs VARNE_BINARY_DIR (the sample game built).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "adv/flow/message_flow.h"
#include "adv/flow/screen_openers.h"
#include "adv/flow/varne_flows.h"
#include "main/program.h"
#include "scene/frame_layer.h"
#include "screens/config_screen.h"
#include "screens/message_box.h"
#include "shell/app.h"
#include "shell/screens_services.h"
#include "shell/shell_game.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"

namespace {

namespace fs = std::filesystem;

FrameLayer*& Screen() {
  static FrameLayer* screen = nullptr;
  return screen;
}

void BM_FirstBuild(benchmark::State& state) {
  ConfigScreenState& s = ConfigScreen_state();
  for (auto _ : state) {
    state.PauseTiming();
    s.loaded = false;
    for (bool& b : s.bound) b = false;
    SVGLayer2_setAttr(s.document, 160, u"xlink:href", u"");
    s.tab = CONFIG_TAB_GAME;
    state.ResumeTiming();
    ConfigScreen_build(Screen());
    App_frameStep();
  }
}

void BM_CachedBuild(benchmark::State& state) {
  for (auto _ : state) {
    ConfigScreen_state().tab = CONFIG_TAB_GAME;
    ConfigScreen_build(Screen());
    App_frameStep();
  }
}

void BM_TabChange(benchmark::State& state) {
  int tab = CONFIG_TAB_TEXT;
  for (auto _ : state) {
    ConfigScreen_state().tab = tab;
    ConfigScreen_switchTab(Screen(), 0);
    App_frameStep();
    tab = tab == CONFIG_TAB_TEXT ? CONFIG_TAB_GAME : CONFIG_TAB_TEXT;
  }
}

void BM_MessageBox(benchmark::State& state) {
  for (auto _ : state) {
    FrameLayer* box = MessageBox_create();
    MessageBox_loadLayout(box, u"mb_yesno");
    SVGLayer2_setText(MessageBox_document(box), 2, u"よろしいですか？");
    FrameLayer_SetVisible(box, 1);
    App_frameStep();
    state.PauseTiming();
    FrameLayer_delete(box);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_FirstBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageBox)->Unit(benchmark::kMillisecond);

struct Run {
  void (*unitSlot)(void*) = nullptr;
  void* unitUser = nullptr;
  bool ran = false;
  int passes = 0;
};

Run& run() {
  static Run r;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  fs::path dir = fs::temp_directory_path() / ("varne-bench-config-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::path built = fs::path(VARNE_BINARY_DIR) / "game";
  if (!fs::exists(built / "data" / "system" / "exec.dat")) return 1;
  fs::copy(built, dir, fs::copy_options::recursive);
  fs::create_directories(dir / "run");
  fs::current_path(dir);
  setenv("VARNE_WINDOW", "headless", 1);
  setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir / "data-home").c_str(), 1);
  Program_install();
  // The title the program opens first passes as if its Start had been chosen.
  ScreenOpeners_register(u"title", {[](void*, FrameLayer*) { return int32_t(0); }, nullptr});
  ShellGame table = ShellGame_get();
  run().unitSlot = table.VarneSystem_updateFrameUI;
  run().unitUser = table.user;
  table.VarneSystem_updateFrameUI = [](void*) {
    Run& r = run();
    if (r.unitSlot) r.unitSlot(r.unitUser);
    if (!r.ran && ++r.passes > 20000) App_exit();  // never reached a click wait
    if (r.ran || !VarneSystem_isWaitingClick()) return;
    r.ran = true;
    Screen() = ConfigScreen_show(CONFIG_TAB_GAME, nullptr);
    if (Screen()) {
      benchmark::RunSpecifiedBenchmarks();
      ConfigScreen_close(Screen(), nullptr);
    }
    App_exit();
  };
  ShellGame_set(&table);
  char name[] = "varne";
  char* args[] = {name, nullptr};
  App_main(1, args);
  Program_uninstall();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return run().ran ? 0 : 1;
}
