// varnetool screen NAME [--tab N] [--events FILE] [--shot OUT.png] [--seen NAMES] [--game DIR]:
// the game of DIR (the current folder unless given; it must hold the program "varne", as
// build/game does) run as the program runs it, with the user's folders in a temporary home; once
// the story stands at its first click wait (or after 3000 passes of the main loop) the system
// screen NAME opens as the dialog dispatcher opens it, over the game screen. The names are the
// dispatcher's (SCREEN_NAMES); "wiki" is the wiki dialog the game screen opens (its command
// 1041), and "end" the end confirmation that the window's close asks for (the dispatcher posts
// the close). "--tab N" opens the configuration screen on tab N (0 game .. 10 skill); the name
// "cgview GROUP" shows the CG viewer on the gallery group GROUP with every picture of it counted
// as seen. --seen marks the comma-separated picture and movie names seen in the gallery registry
// before the screen opens (the "cg" and "movie" galleries then show them as to a player who has
// seen them).
//
// With --events or --shot it runs headless on a fake clock: once the screen stands open (a modal
// level above the game's, enabled, its own loop waiting for input, its opening animation over)
// it plays the events file (as "varnetool ui" reads it, one event a frame; see input_events.h)
// inside the screen, then writes the last frame to OUT.png and ends. Paths given are relative to
// the folder the tool was started in. Without them it opens a window in which a person drives
// the screen; the program ends when the screen closes.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adv/flow/message_flow.h"
#include "adv/flow/screen_openers.h"
#include "adv/flow/varne_flows.h"
#include "commands.h"
#include "input_events.h"
#include "main/program.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "resource/res_cache.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "screens/cg_view.h"
#include "screens/config_screen.h"
#include "screens/gallery_mode.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "shell/shell_game.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

// The names the dialog dispatcher opens (in the usage as well as in the message of a bad call).
#define SCREEN_NAMES                                                                                                   \
  "save, load, backlog, config, textconfig, soundconfig, voiceconfig, shortcut, keyconfig, skill, wiki, title, award, " \
  "extra, extra2, cg, movie, scene, scenerestore, music, route, as, story, menu, end"

namespace {

struct ScreenRun {
  std::u16string name;
  std::vector<std::string> events;
  std::vector<std::u16string> seen;
  const char* shot = nullptr;  // as given
  std::string shotPath;         // the same from the folder the tool was started in
  bool headless = false;
  std::atomic<uint32_t> now{1000};
  size_t next = 0;     // the next event line
  int waitFrames = 0;  // frames left of a wait
  int shotFrames = -1;  // frames until the shot, once the events are played
  int status = 0;
  int passes = 0;
  bool opened = false;
  int tab = -1;    // --tab: the configuration screen's tab
  int group = -1;  // "cgview GROUP"
  FrameLayer* base = nullptr;  // the modal level the game stood on when the screen was asked for
  bool started = false;  // the screen stands open: events and the shot may go on
  ToolPointer pointer;
  void (*unitSlot)(void*) = nullptr;
  void* unitUser = nullptr;
  ScreenOpener titleSlot{};
  bool titlePassed = false;
};

ScreenRun& run() {
  static ScreenRun r;
  return r;
}

uint32_t FakeNow(void*) { return run().now.load(); }
void FakeSleep(uint32_t ms, void*) { run().now.fetch_add(ms); }

void UseFakeClock(bool on) {
  Timer_SetSource(on ? FakeNow : nullptr, nullptr);
  Clock_setSource(on ? FakeNow : nullptr, nullptr, on ? FakeSleep : nullptr);
  Window_SetSleepHook(on ? FakeSleep : nullptr, nullptr);
}

void WriteShot() {
  ScreenRun& r = run();
  std::vector<uint32_t> pixels;
  uint32_t w = 0, h = 0;
  WndRect placed;
  if (Headless_LastFrame(&pixels, &w, &h, &placed) && Tool_WriteFramePng(r.shotPath.c_str(), pixels, w, h)) {
    std::printf("wrote %s (%ux%u)\n", r.shot, w, h);
  } else {
    std::fprintf(stderr, "screen: cannot write %s\n", r.shot);
    r.status = 1;
  }
}

// Every frame inside the screen, once it stands open: its modal level enabled, its own loop
// stepping (a screen may show and enable itself while it is built, before its opening transition
// has run) and its layer's opening animation over (a box slides in inside its loop). Then the
// next event, or the frames of a wait, then the shot.
void PlayTimer(FrameLayer*, FrameLayerTimer*) {
  ScreenRun& r = run();
  if (!r.started) {
    FrameLayer* screen = FrameLayer_modalTop();
    if (!screen || screen == r.base || !(screen->flags & FL_ENABLED) || !App_isRestingStep() ||
        LayerAnim_isRunning(screen->anim))
      return;
    r.started = true;
  }
  if (r.waitFrames > 0) {
    --r.waitFrames;
    return;
  }
  if (r.next < r.events.size()) {
    int ms = 0;
    size_t line = r.next++;
    if (!Tool_PostEvent("screen", r.events[line], int(line + 1), &r.pointer, &ms)) {
      r.status = 2;
      App_exit();
    }
    r.waitFrames = (ms + 15) / 16;
    return;
  }
  if (r.shotFrames < 0) {
    // Pictures still with the loaders (a gallery's thumbnails) come first.
    if (ResourceCache_isBusy()) {
      Tool_WaitForLoaders();
      return;
    }
    r.shotFrames = 2;
    Render_invalidate();  // the last frame drawn and presented whatever changed
    return;
  }
  if (--r.shotFrames > 0) return;
  if (r.shot) WriteShot();
  App_exit();
}

void OpenOnce() {
  ScreenRun& r = run();
  ++r.passes;
  if (r.opened || (!VarneSystem_isWaitingClick() && r.passes < 3000)) return;
  r.opened = true;
  r.base = FrameLayer_modalTop();
  for (const std::u16string& name : r.seen) CGMode_markSeen(name.c_str());
  if (r.headless) {
    FrameLayerClass cls{};
    std::memcpy(cls.name, u"SCREENPLAYER", sizeof(u"SCREENPLAYER"));
    cls.onTimer = PlayTimer;
    FrameLayer_registerClass(&cls);
    FrameLayer* player = FrameLayer_create(u"SCREENPLAYER", 76, FrameLayer_getRoot());
    FrameLayer_setTimer(player, 1);
  }
  if (r.tab >= 0) {
    ConfigScreen_open(r.tab);
    App_exit();
    return;
  }
  if (r.group >= 0) {
    for (int i = 0; i < CGMode_variationCount(r.group); ++i) CGMode_markSeen(CGMode_cell(r.group, i));
    CgView_begin(r.group, 0, System_GetScreen(300));
    App_exit();
    return;
  }
  // "wiki" is opened as the game opens it: the game screen's command 1041. For "end" the
  // dispatcher posts the window's close, whose end command is posted in turn: the confirmation
  // at the end of that chain is asked here at once, so that it opens before the tool ends.
  int32_t result = 0;
  if (r.name == u"wiki") result = int32_t(FrameLayer_SendMessage(System_GetScreen(300), 1041, 0, 0));
  else if (r.name == u"end") VarneSystem_confirmEnd();
  else result = VarneSystem_openDialogByName(r.name.c_str(), System_GetScreen(300));
  if (result == -1) {
    std::fprintf(stderr, "screen: no screen is named %s\n", Text_ToUtf8(r.name).c_str());
    r.status = 1;
  }
  App_exit();
}

struct EnvVar {
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }
  const char* name_;
  std::string old_;
  bool had_ = false;
};

int ScreenCommand(int argc, char** argv) {
  ScreenRun& r = run();
  const char* events = nullptr;
  const char* game = nullptr;
  const char* name = nullptr;
  std::string seen;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--events") && i + 1 < argc) events = argv[++i];
    else if (!std::strcmp(argv[i], "--shot") && i + 1 < argc) r.shot = argv[++i];
    else if (!std::strcmp(argv[i], "--game") && i + 1 < argc) game = argv[++i];
    else if (!std::strcmp(argv[i], "--tab") && i + 1 < argc) r.tab = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--seen") && i + 1 < argc) seen = argv[++i];
    else if (name && !std::strcmp(name, "cgview") && r.group < 0) r.group = std::atoi(argv[i]);
    else if (!name) name = argv[i];
    else name = nullptr, i = argc;
  }
  if (!name && r.tab >= 0) name = "config";
  if (!name || (!std::strcmp(name, "cgview") && r.group < 0)) {
    std::fprintf(stderr,
                 "usage: varnetool screen NAME|cgview GROUP [--tab N] [--events FILE] [--shot OUT.png] [--seen NAMES] "
                 "[--game DIR]\nNAME: " SCREEN_NAMES "\n");
    return 2;
  }
  r.name = Text_FromUtf8(name);
  for (size_t at = 0; at < seen.size();) {
    size_t comma = std::min(seen.find(',', at), seen.size());
    if (comma > at) r.seen.push_back(Text_FromUtf8(seen.substr(at, comma - at)));
    at = comma + 1;
  }
  if (events) {
    std::ifstream in(events);
    if (!in) {
      std::fprintf(stderr, "screen: cannot read %s\n", events);
      return 1;
    }
    for (std::string line; std::getline(in, line);) r.events.push_back(line);
  }
  std::error_code ec;
  // The shot goes where the tool was started, though the game runs in its own folder.
  if (r.shot) r.shotPath = fs::absolute(r.shot, ec).string();
  fs::path folder = game ? fs::path(game) : fs::current_path(ec);
  if (!fs::exists(folder / "varne", ec)) {
    std::fprintf(stderr, "screen: %s holds no game (no program \"varne\")\n", folder.string().c_str());
    return 1;
  }
  fs::path old = fs::current_path(ec);
  fs::current_path(folder, ec);
  // The player's own folders stay untouched: saves and settings go to a temporary home.
  fs::path home = fs::temp_directory_path() / ("varnetool-screen-" + std::to_string(getpid()));
  fs::create_directories(home / "run", ec);
  r.headless = events || r.shot;
  std::vector<std::unique_ptr<EnvVar>> env;
  env.push_back(std::make_unique<EnvVar>("HOME", (home / "home").string()));
  env.push_back(std::make_unique<EnvVar>("XDG_CONFIG_HOME", (home / "config").string()));
  env.push_back(std::make_unique<EnvVar>("XDG_DATA_HOME", (home / "data").string()));
  env.push_back(std::make_unique<EnvVar>("XDG_RUNTIME_DIR", (home / "run").string()));
  if (r.headless) {
    env.push_back(std::make_unique<EnvVar>("VARNE_WINDOW", "headless"));
    UseFakeClock(true);
    Headless_SetBoxAnswer(0);
  }
  Program_install();
  // The program opens its title first: passed as if its Start were chosen, so that the screen
  // opens over the story; a screen named "title" is the real one.
  ScreenOpeners_find(u"title", &r.titleSlot);
  ScreenOpeners_register(u"title", {[](void*, FrameLayer* parent) -> int32_t {
                                      ScreenOpener title = run().titleSlot;
                                      if (!run().titlePassed) return run().titlePassed = true, 0;
                                      return title.open ? title.open(title.user, parent) : 2;
                                    },
                                    nullptr});
  ShellGame table = ShellGame_get();
  r.unitSlot = table.VarneSystem_updateFrameUI;
  r.unitUser = table.user;
  table.VarneSystem_updateFrameUI = [](void*) {
    if (run().unitSlot) run().unitSlot(run().unitUser);
    OpenOnce();
  };
  ShellGame_set(&table);
  char program[] = "varne";
  char* args[] = {program, nullptr};
  App_main(1, args);
  Program_uninstall();
  if (r.headless) UseFakeClock(false);
  env.clear();
  fs::current_path(old, ec);
  fs::remove_all(home, ec);
  return r.status;
}

}  // namespace

VARNETOOL_COMMAND(screen,
                  "screen NAME|cgview GROUP [--tab N] [--events FILE] [--shot OUT.png] [--seen NAMES] [--game DIR]   a "
                  "system screen over the game; NAME: " SCREEN_NAMES,
                  ScreenCommand);
