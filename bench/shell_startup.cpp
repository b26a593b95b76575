// The running program: the time from start to the first presented frame on the headless
// backend; for the sample game, from the exec of a fresh process through the whole start-up
// order to its first frame, and from the end question's yes to the process's exit; and the CPU
// it uses while idle, waiting with an unchanged picture (a background, a
// message window and a name plate as sprites; nothing animates), over 10 s: on the headless
// backend, and on the SDL backend with its audio output under Xvfb when Xvfb is installed.
// Each iteration forks a child that runs the program's entry, wired as the composition root
// wires it, in a temporary game folder; its scenario is an empty program, so nothing but the
// frame loop runs.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/common/box_answer.h"
#include "../tests/common/run_program.h"
#include "adv/flow/varne_flows.h"
#include "game_process.h"
#include "one_line_game.h"
#include "../tests/common/xvfb.h"
#include "adv/message/message_window.h"
#include "adv/message/scene_root.h"
#include "adv/message/varne_message.h"
#include "effects/effects.h"
#include "main/program.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "platform/window/headless.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/sprite3d.h"
#include "shell/app.h"
#include "shell/shell_game.h"
#include "system/config.h"

namespace fs = std::filesystem;

namespace {

// The pipe to the parent, written once the first frame was presented.
int g_notifyFd = -1;

// The waiting picture: plain-colour sprites on the logical screen's camera.
void BuildWaitingTree() {
  const struct {
    RectF rect;
    uint32_t colour;
  } parts[] = {{{0, 0, 1024, 600}, 0xFF305070}, {{40, 420, 984, 580}, 0xC0101020}, {{40, 380, 240, 416}, 0xE0402010}};
  int id = 9000;
  for (const auto& p : parts) {
    FrameLayer* l = Sprite3D_create(id++, FrameLayer_getRoot());
    FrameLayer_SetVisible(l, 1);
    FrameLayer_setCamera(l, 5);
    Sprite3D_setDestRect(l, &p.rect);
    Sprite3D_setColor(l, p.colour);
  }
}

void NotifyAfterFirstFrame(void*) {
  static bool built = false;
  if (!built) {
    built = true;
    BuildWaitingTree();
  }
  if (g_notifyFd < 0 || Render_frameCount() < 2) return;
  char c = 1;
  if (write(g_notifyFd, &c, 1) < 0) {
  }
  close(g_notifyFd);
  g_notifyFd = -1;
}

fs::path GameFolder() {
  fs::path dir = fs::temp_directory_path() / ("varne-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "data" / "system");
  fs::create_directories(dir / "run");
  std::ofstream(dir / "data" / "system" / "exec.dat") << "program";
  std::ofstream(dir / "varne") << "";  // the program file: the folder is the game folder
  return dir;
}

pid_t StartChild(const fs::path& dir, int* readFd, const char* window = "headless") {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (chdir(dir.c_str()) != 0) _exit(1);
    setenv("VARNE_WINDOW", window, 1);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    // The set-up writes InstallDir and makes the user's folders: keep them in the temporary
    // folder too.
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data-home").c_str(), 1);
    g_notifyFd = fds[1];
    Program_install();
    ShellGame game = ShellGame_get();
    game.Scenario_load = [](void*, const char16_t*) { return true; };  // an empty program
    game.VarneSystem_updateFrameUI = NotifyAfterFirstFrame;
    ShellGame_set(&game);
    char name[] = "varne";
    char* argv[] = {name, nullptr};
    _exit(App_main(1, argv));
  }
  close(fds[1]);
  *readFd = fds[0];
  return pid;
}

void BM_StartToFirstFrame(benchmark::State& state) {
  fs::path dir = GameFolder();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int fd = -1;
    pid_t pid = StartChild(dir, &fd);
    char c;
    if (read(fd, &c, 1) != 1) state.SkipWithError("no frame");
    auto elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    close(fd);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The sample game in a process of its own, exec'd as the program would be: once the title stands
// (presented, no transition running) it clicks the close box and answers the end question with
// 'Y' once the box takes input, and the process ends. The child reports the moments it passes
// over the pipe as "<steady-clock ns> <mark>" lines: "frame" (the first present), "close", "yes",
// and the quit path's own trace lines ("fade" and "faded" around the screen's fade-out,
// "shutdown" as the services start to stop). With VARNE_BENCH_TRACE set it also prints every
// trace line of the quit path to stderr, in milliseconds after "yes".
constexpr const char* kChildFd = "VARNE_BENCH_SAMPLE_FD";

struct SampleChild {
  int fd = -1;
  int step = 0;
  bool trace = false;
  int64_t yesAt = 0;
  void (*updateFrameUI)(void*) = nullptr;
  void* user = nullptr;
};

SampleChild& sampleChild() {
  static SampleChild c;
  return c;
}

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Mark(const char* mark) {
  char line[64];
  int n = std::snprintf(line, sizeof line, "%lld %s\n", static_cast<long long>(SteadyNs()), mark);
  if (write(sampleChild().fd, line, static_cast<size_t>(n)) < 0) {
  }
}

// The quit path's trace lines that mark its stages; every line after "yes" on stderr when traced.
void CaptureQuitTrace(void*, const char16_t* text) {
  SampleChild& c = sampleChild();
  if (c.step < 2) return;
  std::u16string line(text);
  if (line.rfind(u"begin fade out", 0) == 0) Mark("fade");
  else if (line.rfind(u"end fade out", 0) == 0) Mark("faded");
  else if (line.rfind(u"i shut-down", 0) == 0) Mark("shutdown");
  if (c.trace) std::fprintf(stderr, "%8.2f %s", static_cast<double>(SteadyNs() - c.yesAt) / 1e6, Text_ToUtf8(text).c_str());
}

// Every frame, in every loop: the title standing still, the close box; the box up, 'Y'.
void QuitProbeTimer(FrameLayer*, FrameLayerTimer*) {
  SampleChild& c = sampleChild();
  FrameLayer* top = FrameLayer_modalTop();
  bool still = top && (top->flags & FL_ENABLED) && !Effect_isRunning();
  if (c.step == 0 && still && !BoxAnswer_isBox(top)) {
    Mark("close");
    Headless_ClickCloseBox();
    c.step = 1;
  } else if (c.step == 1 && still && BoxAnswer_isBox(top)) {
    c.yesAt = SteadyNs();
    Mark("yes");
    c.step = 2;
    Headless_KeyDown('Y');
    Headless_KeyUp('Y');
  }
}

void SampleFrame(void*) {
  SampleChild& c = sampleChild();
  if (c.updateFrameUI) c.updateFrameUI(c.user);
  if (Headless_PresentCount() < 1 || FrameLayer_GetItem(FrameLayer_getRoot(), 91)) return;
  Mark("frame");
  FrameLayerClass cls{};
  std::u16string name = u"QUITPROBE";
  std::copy(name.begin(), name.end(), cls.name);
  cls.onTimer = QuitProbeTimer;
  FrameLayer_registerClass(&cls);
  FrameLayer_setTimer(FrameLayer_create(u"QUITPROBE", 91, FrameLayer_getRoot()), 0);
}

// Runs before the benchmark's main in the exec'd child.
const bool g_sampleChild = [] {
  const char* fd = std::getenv(kChildFd);
  if (!fd) return false;
  SampleChild& c = sampleChild();
  c.fd = std::atoi(fd);
  c.trace = std::getenv("VARNE_BENCH_TRACE") != nullptr;
  DebugLogHooks hooks{CaptureQuitTrace, nullptr};
  DebugLog_setHooks(&hooks);
  Program_install();
  ShellGame game = ShellGame_get();
  c.updateFrameUI = game.VarneSystem_updateFrameUI;
  c.user = game.user;
  game.VarneSystem_updateFrameUI = SampleFrame;
  game.user = nullptr;  // the system unit's slots ignore their user pointer
  ShellGame_set(&game);
  char name[] = "varne";
  char* argv[] = {name, nullptr};
  _exit(App_main(1, argv));
}();

// The child's marks, read to the end of the pipe: mark name to steady-clock nanoseconds.
std::map<std::string, int64_t> ReadMarks(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  std::map<std::string, int64_t> marks;
  std::istringstream lines(text);
  long long ns;
  std::string mark;
  while (lines >> ns >> mark) marks.emplace(mark, ns);
  return marks;
}

void BM_SampleGameExecToFirstFrameAndExit(benchmark::State& state) {
  fs::path dir = CopySampleGame(state, "sample");
  if (dir.empty()) return;
  // From "yes" to the exit, and its stages: to the fade's start, the fade, from its end to the
  // shut-down, and the shut-down to the exit.
  const char* stages[][3] = {{"yes_to_exit_ms", "yes", "exit"},
                             {"yes_to_fade_ms", "yes", "fade"},
                             {"fade_ms", "fade", "faded"},
                             {"faded_to_shutdown_ms", "faded", "shutdown"},
                             {"shutdown_to_exit_ms", "shutdown", "exit"}};
  std::map<std::string, double> sums;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) state.SkipWithError("no pipe");
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ExecSelfIn(dir, kChildFd, fds, "headless");
    int status = 0;
    // A game that does not end within a minute is stopped and the run fails.
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
      if (waited == 300000) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    int64_t exitNs = SteadyNs();
    std::map<std::string, int64_t> marks = ReadMarks(fds[0]);
    marks["exit"] = exitNs;
    close(fds[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the game did not end with 0");
    if (!marks.count("frame") || !marks.count("yes")) {
      state.SkipWithError("no frame or no end question");
      break;
    }
    int64_t startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    state.SetIterationTime(static_cast<double>(marks["frame"] - startNs) / 1e9);
    for (const auto& s : stages)
      if (marks.count(s[1]) && marks.count(s[2])) sums[s[0]] += static_cast<double>(marks[s[2]] - marks[s[1]]) / 1e6;
  }
  for (const auto& s : stages) state.counters[s[0]] = sums[s[0]] / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  fs::remove_all(dir);
}
BENCHMARK(BM_SampleGameExecToFirstFrameAndExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The child's CPU over 10 s of waiting, as a percentage of one core (its start-up excluded).
double IdleCpuPercent(const fs::path& dir, const char* window, benchmark::State& state) {
  int fd = -1;
  pid_t pid = StartChild(dir, &fd, window);
  char c;
  if (read(fd, &c, 1) != 1) state.SkipWithError("no frame");
  close(fd);
  auto cpuOf = [&] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    size_t at = text.rfind(')');
    std::istringstream fields(at == std::string::npos ? "" : text.substr(at + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  };
  double before = cpuOf();
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  double cpu = cpuOf() - before;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return 100.0 * cpu / wall;
}

void BM_IdleCpu(benchmark::State& state) {
  fs::path dir = GameFolder();
  double cpuPercent = 0;
  for (auto _ : state) cpuPercent = IdleCpuPercent(dir, "headless", state);
  state.counters["cpu_percent"] = cpuPercent;
  fs::remove_all(dir);
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with the SDL window and audio output on an Xvfb display of its own.
void BM_IdleCpuXvfb(benchmark::State& state) {
  XvfbServer xvfb;
  if (xvfb.display().empty()) {
    state.SkipWithError("no Xvfb display");
    return;
  }
  const std::string& display = xvfb.display();
  setenv("DISPLAY", display.c_str(), 1);
  fs::path dir = GameFolder();
  double cpuPercent = 0;
  for (auto _ : state) cpuPercent = IdleCpuPercent(dir, "sdl2", state);
  state.counters["cpu_percent"] = cpuPercent;
  fs::remove_all(dir);
}
BENCHMARK(BM_IdleCpuXvfb)->Iterations(1)->Unit(benchmark::kMillisecond);


// A story that opens with a background and a line, exec'd as the program: the time until the
// first presented frame with glyphs in the message window's text box. The story is converted
// and compiled with the sample game's library into a copy of the sample game; the child tells
// the parent from a per-frame layer timer (the reveal runs inside a modal wait) once a frame
// was drawn with the window shown and characters revealing, and ends there.
// On the headless backend, and on the SDL backend under Xvfb when Xvfb is installed.
constexpr const char* kGlyphFd = "VARNE_BENCH_GLYPH_FD";
constexpr const char* kNoFade = "VARNE_BENCH_NO_FADE";

// The first frame drawn after the window shows (some alpha) with characters being revealed: its
// glyphs are on screen, at least faintly.
void GlyphProbeTimer(FrameLayer*, FrameLayerTimer*) {
  static int drawnBefore = -1;
  FrameLayer* window = Cutin2_getMessage();
  if (drawnBefore < 0) {
    if (window && VarneMessage_getRevealEnd(window) > 0 && MessageWindow_getAlpha() > 0) drawnBefore = Render_frameCount();
    return;
  }
  if (Render_frameCount() <= drawnBefore) return;
  char byte = 1;
  if (write(std::atoi(std::getenv(kGlyphFd)), &byte, 1) < 0) {
  }
  _exit(0);
}

// On the first pass of the main loop: the probe layer whose timer runs every frame.
void MakeGlyphProbe() {
  static bool made = false;
  if (made) return;
  made = true;
  FrameLayerClass cls{};
  std::u16string name = u"GLYPHPROBE";
  std::copy(name.begin(), name.end(), cls.name);
  cls.onTimer = GlyphProbeTimer;
  FrameLayer_registerClass(&cls);
  if (std::getenv(kNoFade)) Config_setShowAnimation(false);  // the window shows at once
  FrameLayer_setTimer(FrameLayer_create(u"GLYPHPROBE", 78, FrameLayer_getRoot()), 1);
}

const bool g_glyphChild = [] {
  if (!std::getenv(kGlyphFd)) return false;
  Program_install();
  ShellGame game = ShellGame_get();
  static void (*unitSlot)(void*) = game.VarneSystem_updateFrameUI;
  static void* unitUser = game.user;
  game.VarneSystem_updateFrameUI = [](void*) {
    if (unitSlot) unitSlot(unitUser);
    MakeGlyphProbe();
  };
  ShellGame_set(&game);
  char name[] = "varne";
  char* argv[] = {name, nullptr};
  _exit(App_main(1, argv));
}();

void ExecToFirstLine(benchmark::State& state, const char* window, bool fade = true) {
  fs::path dir = OneLineGame();
  if (dir.empty()) {
    state.SkipWithError("the sample game or varnec is not built");
    return;
  }
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) state.SkipWithError("no pipe");
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ExecSelfIn(dir, kGlyphFd, fds, window, fade ? nullptr : kNoFade);
    char c;
    if (read(fds[0], &c, 1) != 1) state.SkipWithError("no frame with glyphs");
    auto shown = std::chrono::steady_clock::now();
    close(fds[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
  }
  fs::remove_all(dir);
}

void BM_ExecToFirstLine(benchmark::State& state) { ExecToFirstLine(state, "headless"); }
BENCHMARK(BM_ExecToFirstLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same with the window's 0.3 s fade-in switched off ("EnableShowAnimation").
void BM_ExecToFirstLineNoFade(benchmark::State& state) { ExecToFirstLine(state, "headless", false); }
BENCHMARK(BM_ExecToFirstLineNoFade)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void ExecToFirstLineXvfb(benchmark::State& state, bool fade) {
  XvfbServer xvfb;
  if (xvfb.display().empty()) {
    state.SkipWithError("no Xvfb display");
    return;
  }
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  ExecToFirstLine(state, "sdl2", fade);
}
void BM_ExecToFirstLineXvfb(benchmark::State& state) { ExecToFirstLineXvfb(state, true); }
BENCHMARK(BM_ExecToFirstLineXvfb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
void BM_ExecToFirstLineXvfbNoFade(benchmark::State& state) { ExecToFirstLineXvfb(state, false); }
BENCHMARK(BM_ExecToFirstLineXvfbNoFade)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
