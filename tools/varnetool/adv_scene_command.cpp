// varnetool adv-scene TAGS.txt --at T[,T...] [--game DIR] OUT: the scene of a running scenario
// headless: the game screen with its scene root (containers, the layer cameras "0" and "1",
// the splitter, the message window) on a 1024 x 600 device and a game clock of its own, one
// frame every 1/60 s. The lines of TAGS.txt are applied in order when the run starts:
// - a tag ("<layer parent='back' id='sky' src='dawn'>", "<layercamera ..>",
//   "<layerclear ..>", any scenario tag): submitted as the script submits it (a "delay" waits in
//   the queue, which every frame polls);
// - "choice ID TEXT": a choice added (TEXT as the script gives it, a tag form included);
// - "choices": the choices opened without waiting (the window fades in meanwhile);
// - "post TEXT": a post on the bulletin board (the message frame becomes the board first);
// - empty lines and lines starting with "#" are skipped.
// The frames at T1, T2, .. seconds after the last line are written as OUT-T1.png, ... (the
// clock runs while the choices fade in; it stands while the loader threads load pictures, so
// the frames do not depend on how long the loaders took).
// Names are read as the game gives them, from the game folder: the current folder unless --game
// names another.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "adv/message/board.h"
#include "adv/stage/layer_camera.h"
#include "adv/flow/message_flow.h"
#include "adv/message/message_window.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/message/select.h"
#include "adv/tag/tag_queue.h"
#include "anim/tweener.h"
#include "commands.h"
#include "main/program.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_cache.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "stream/stream_io.h"
#include "svg/svg_template.h"
#include "system/config.h"
#include "system/varne_system.h"

namespace {

constexpr int kWidth = 1024, kHeight = 600;
constexpr uint32_t kFrameMs = 16;

struct Options {
  const char* tags = nullptr;
  const char* out = nullptr;
  const char* game = nullptr;
  std::vector<std::string> labels;  // the times as written
  std::vector<uint32_t> times;      // milliseconds
};

struct SceneClock {
  uint32_t now = 1000;
};

SceneClock& sceneClock() {
  static SceneClock c;
  return c;
}

uint32_t clockNow(void*) { return sceneClock().now; }
void clockSleep(uint32_t ms, void*) { sceneClock().now += ms ? ms : 1; }

bool ReadOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--at") && i + 1 < argc) {
      if (!Tool_ParseTimes(argv[++i], 600, &o->labels, &o->times)) return false;
    } else if (!std::strcmp(argv[i], "--game") && i + 1 < argc) {
      o->game = argv[++i];
    } else if (!o->tags) {
      o->tags = argv[i];
    } else if (!o->out) {
      o->out = argv[i];
    } else {
      return false;
    }
  }
  return o->tags && o->out && !o->times.empty();
}

// The engine's services the scene needs, as the message tool starts them, on the run's clock.
bool StartScene(const Options& o) {
  Timer_SetSource(clockNow, nullptr);
  Clock_setSource(clockNow, nullptr, clockSleep);
  Window_SetSleepHook(clockSleep, nullptr);
  Tool_OpenGame(o.game);
  if (!Window_Init("headless")) return false;
  App_setMainThread();
  App_installHooks();
  if (!Tool_StartSvgScene(kWidth, kHeight)) return false;
  SVGTemplate_install();  // page templates: the choices' included documents
  Tweener_startup();
  GameTimer_init();
  Tool_StartFonts();
  VarneSystem_init();
  TagQueue_create();
  CameraList_create();
  Tool_ShowGameScreen();
  Config_setShowAnimation(false);
  if (Config_getMessageOpacity() <= 0) Config_setMessageOpacity(100);  // no user settings here
  Render_setClearColor(0xFF000000);
  Clock_setTick(Clock_adjusted(Clock_realTime()));
  Clock_update();
  return true;
}

void StopScene() {
  Select_clear();
  System_freeScreenList();
  CameraList_destroy();
  TagQueue_destroy();
  MessageWindow_freeTweens();
  VarneSystem_freeContexts();
  FontList_free();
  FontList_freeSelection();
  Tool_StopSvgScene();
  Tweener_cleanup();
  FreeType_done();
  App_removeHooks();
  Window_Shutdown();
  Program_clearTables();
  Window_SetSleepHook(nullptr, nullptr);
  Clock_setSource(nullptr, nullptr, nullptr);
  Timer_SetSource(nullptr, nullptr);
  StreamIOMan_Release();
}

// One frame: the clock on by a frame, the game timer, the layer timers and the tweens, the queue.
// Pictures take no game time to load: the clock stands while the loader threads work, so the
// frames are the same however busy the machine is (a load shows from the next frame on).
void Step() {
  Tool_WaitForLoaders();
  sceneClock().now += kFrameMs;
  GameTimer_update();
  Clock_setTick(Clock_adjusted(Clock_realTime()));
  while (Clock_update()) {
  }
  Tweener_tick();
  TagQueue_poll();
  App_inputStep();
}

bool WriteFrame(const std::string& path) {
  FrameLayer_setupCameras();
  Render_invalidate();
  if (!FrameLayer_renderFrame(FrameLayer_getRootLayer())) return false;
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  return Direct3D_device()->GetLastPresentedFrame(&px, &w, &h) && Tool_WriteFramePng(path.c_str(), px, w, h);
}

std::string Trim(const std::string& line) {
  size_t a = line.find_first_not_of(" \t\r\n"), b = line.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : line.substr(a, b - a + 1);
}

// One line of the file; false (with a message) for a line it does not know.
bool ApplyLine(const std::string& line, int number) {
  if (line.empty() || line[0] == '#') return true;
  if (line[0] == '<') {
    tag(u"%s", Text_FromUtf8(line).c_str());
    return true;
  }
  std::string word = line.substr(0, line.find(' '));
  std::string rest = word.size() < line.size() ? Trim(line.substr(word.size())) : std::string();
  if (word == "choice") {
    char* end = nullptr;
    long id = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || (*end && *end != ' ')) {
      std::fprintf(stderr, "adv-scene: line %d: choice ID TEXT\n", number);
      return false;
    }
    Select_add(int(id), Text_FromUtf8(Trim(end)).c_str());
    return true;
  }
  if (word == "choices" && rest.empty()) {
    Select_begin(1);
    return true;
  }
  if (word == "post") {
    if (!BBS_isActive()) {  // the message window shows the board frame
      VarneSystem_setFrameType(FRAME_BOARD);
      BBS_attach(Cutin2_getParent(), true);
    }
    BBS_addPostText(Text_FromUtf8(rest).c_str());
    return true;
  }
  std::fprintf(stderr, "adv-scene: line %d: not a tag, choice, choices or post: %s\n", number, line.c_str());
  return false;
}

int AdvSceneCommand(int argc, char** argv) {
  Options o;
  if (!ReadOptions(argc, argv, &o)) {
    std::fprintf(stderr, "usage: varnetool adv-scene TAGS.txt --at T[,T...] [--game DIR] OUT\n");
    return 2;
  }
  std::ifstream file(o.tags);
  if (!file) {
    std::fprintf(stderr, "adv-scene: cannot read %s\n", o.tags);
    return 1;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(Trim(line));
  sceneClock() = SceneClock{};
  if (!StartScene(o)) {
    std::fprintf(stderr, "adv-scene: no headless device\n");
    StopScene();
    return 1;
  }
  int failed = 0;
  for (size_t i = 0; i < lines.size() && !failed; ++i)
    if (!ApplyLine(lines[i], int(i + 1))) failed = 1;
  uint32_t start = Clock_now();
  for (size_t next = 0; !failed && next < o.times.size();) {
    if (Clock_now() - start < o.times[next]) {
      Step();
      continue;
    }
    std::string path = std::string(o.out) + "-" + o.labels[next] + ".png";
    if (!WriteFrame(path)) {
      std::fprintf(stderr, "adv-scene: cannot write %s\n", path.c_str());
      failed = 1;
      break;
    }
    std::printf("%s: %u ms\n", path.c_str(), Clock_now() - start);
    ++next;
  }
  StopScene();
  return failed;
}

}  // namespace

static const bool varnetool_registered_adv_scene = ToolCommand_Register(
    {"adv-scene", "adv-scene TAGS.txt --at T[,T...] [--game DIR] OUT   scenario layers, cameras, choices and the board headless",
     AdvSceneCommand});
