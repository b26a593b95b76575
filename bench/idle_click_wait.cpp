// The sample game waiting for a click: a one-line story (a background, then 花子's line) exec'd as
// the program; once its line stands at the click wait (and a second has passed for the window's
// fade and the first blinks of the click mark), the process's CPU time (utime + stime of all its
// threads) and its wakeups (voluntary context switches of all its threads) over three seconds (or
// VARNE_BENCH_IDLE_WINDOW_S seconds), with the frames the loop stepped and the frames it
// presented in that window. On the headless backend, and on the SDL backend with its audio output
// under Xvfb when Xvfb is installed; each
// also with a still click mark (the sample's message frame blinks it, a change in every frame),
// which leaves only the engine's own cost of waiting. The whole sample game too, at its title
// (once it has stood a few seconds) and at its story's first click wait (the title passed as if
// Start had been chosen). Beside them the peer, ONScripter (Debian's "onscripter", when
// installed), at the click wait of a one-line script on the same Xvfb display, measured the same
// way once it has run a few seconds (its click-wait cursor is its own default).
// The figures of each thread that ran in the window go to stderr, one line per thread.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "../tests/common/title_skip.h"
#include "../tests/common/xvfb.h"
#include "adv/message_flow.h"
#include "adv/varne_flows.h"
#include "game_process.h"
#include "main/program.h"
#include "one_line_game.h"
#include "render/direct3d.h"
#include "shell/app.h"
#include "shell/screens_services.h"
#include "shell/shell_game.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kIdleFd = "VARNE_BENCH_IDLE_FD";  // the child writes here
constexpr const char* kAskFd = "VARNE_BENCH_IDLE_ASK_FD";  // and reads the parent's questions here
constexpr const char* kAt = "VARNE_BENCH_IDLE_AT";  // "title": waits at the title, "story": passes it
constexpr auto kSettle = std::chrono::seconds(1);
// The measured window: three seconds, or VARNE_BENCH_IDLE_WINDOW_S seconds (CPU time is counted in
// ticks of 10 ms, a third of a percent of three seconds: a longer window tells finer figures).
std::chrono::seconds MeasuredWindow() {
  const char* text = std::getenv("VARNE_BENCH_IDLE_WINDOW_S");
  const int seconds = text ? std::atoi(text) : 0;
  return std::chrono::seconds(seconds > 0 ? seconds : 3);
}

struct FrameCounts {
  int32_t stepped = 0;     // Render_frameCount
  uint32_t presented = 0;  // the device's presents
};

// ---- the child ---------------------------------------------------------------------------------

// Answers each byte from the parent with the frame counts, until the parent closes its end.
void AnswerCounts(int askFd, int answerFd) {
  pthread_setname_np(pthread_self(), "bench-probe");
  char byte;
  while (read(askFd, &byte, 1) == 1) {
    FrameCounts counts;
    counts.stepped = Render_frameCount();
    if (IDirect3DDevice9* device = Direct3D_device()) counts.presented = device->presentCount();
    if (write(answerFd, &counts, sizeof counts) != sizeof counts) return;
  }
}

// The system unit's frame slot, and after it, once the line waits for its click (the click wait
// runs in the main loop): tells the parent and starts the thread that answers its questions.
struct IdleChild {
  void (*unitSlot)(void*) = nullptr;
  void* unitUser = nullptr;
  bool told = false;
};

IdleChild& idleChild() {
  static IdleChild c;
  return c;
}

void TellParent() {
  IdleChild& c = idleChild();
  if (c.told) return;
  c.told = true;
  const int answerFd = std::atoi(std::getenv(kIdleFd));
  char byte = 1;
  if (write(answerFd, &byte, 1) != 1) _exit(3);
  std::thread(AnswerCounts, std::atoi(std::getenv(kAskFd)), answerFd).detach();
}

bool AtTitle() {
  const char* at = std::getenv(kAt);
  return at && std::string(at) == "title";
}

void FrameThenProbe(void*) {
  IdleChild& c = idleChild();
  if (c.unitSlot) c.unitSlot(c.unitUser);
  if (!AtTitle() && VarneSystem_isWaitingClick()) TellParent();
}

// The title's slot: tells the parent as the title opens (its modal loop then runs until Start).
int (*g_titleOpen)(void*, FrameLayer*) = nullptr;
int TitleThenProbe(void* user, FrameLayer* parent) {
  TellParent();
  return g_titleOpen(user, parent);
}

// The exec'd child's whole run, from main: the program's own static objects (the window
// backend's table of SDL calls among them) are all made by then.
[[noreturn]] void RunIdleChild() {
  Program_install();
  ShellGame game = ShellGame_get();
  idleChild().unitSlot = game.VarneSystem_updateFrameUI;
  idleChild().unitUser = game.user;
  game.VarneSystem_updateFrameUI = FrameThenProbe;
  ShellGame_set(&game);
  if (const char* at = std::getenv(kAt); at && std::string(at) == "story") TitleSkip_install();
  if (AtTitle()) {
    ScreensServices screens = ScreensServices_get();
    g_titleOpen = screens.TitleScreen_open;
    screens.TitleScreen_open = TitleThenProbe;
    ScreensServices_set(&screens);
  }
  char program[] = "varne";
  char* argv[] = {program, nullptr};
  _exit(App_main(1, argv));
}

// ---- the parent --------------------------------------------------------------------------------

// The one-line game (bench/one_line_game.h: no title, the line comes first). A still mark: the
// message frame's script does not blink the click mark, so nothing on screen changes while the
// line waits.
fs::path IdleGame(bool stillMark) {
  fs::path dir = OneLineGame("idle");
  if (!dir.empty() && stillMark)
    std::ofstream(dir / "data" / "screen" / "messageframe" / "normal.nut") << "function onStart() {}\n";
  return dir;
}

struct ThreadTimes {
  std::string name;
  double cpuSeconds = 0;
  long wakeups = 0;  // voluntary context switches
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Every thread of the process by its id.
std::map<long, ThreadTimes> ReadThreads(pid_t pid) {
  std::map<long, ThreadTimes> threads;
  std::error_code error;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
    ThreadTimes t;
    std::string stat = ReadFile(task.path() / "stat");
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    t.name = stat.substr(open + 1, close - open - 1);
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
    t.cpuSeconds = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::istringstream status(ReadFile(task.path() / "status"));
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.wakeups = std::stol(line.substr(24));
    threads[std::stol(task.path().filename().string())] = t;
  }
  return threads;
}

bool AskCounts(int askFd, int answerFd, FrameCounts* counts) {
  char byte = 1;
  if (write(askFd, &byte, 1) != 1) return false;
  return read(answerFd, counts, sizeof *counts) == static_cast<ssize_t>(sizeof *counts);
}

// The process's CPU time and wakeups over the window (the benchmark's own probe thread left
// out), each thread that ran to stderr; between runs at the window's end (our child is asked
// for its frame counts there).
void MeasureWindow(benchmark::State& state, pid_t pid, const char* label, const std::function<void()>& between) {
  auto threadsBefore = ReadThreads(pid);
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(MeasuredWindow());
  auto threadsAfter = ReadThreads(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (between) between();
  double cpu = 0;
  long wakeups = 0;
  std::fprintf(stderr, "%s: threads at rest (cpu %% of a core, wakeups/s)\n", label);
  for (const auto& [tid, after] : threadsAfter) {
    auto before = threadsBefore.find(tid);
    const double threadCpu = after.cpuSeconds - (before == threadsBefore.end() ? 0 : before->second.cpuSeconds);
    const long threadWakeups = after.wakeups - (before == threadsBefore.end() ? 0 : before->second.wakeups);
    if (after.name == "bench-probe") continue;  // the benchmark's own questions
    cpu += threadCpu;
    wakeups += threadWakeups;
    if (threadCpu == 0 && threadWakeups == 0) continue;  // asleep all through
    std::fprintf(stderr, "  %-16s %7ld %6.2f %8.1f\n", after.name.c_str(), tid, 100.0 * threadCpu / wall,
                 static_cast<double>(threadWakeups) / wall);
  }
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
  state.counters["wakeups_per_s"] = static_cast<double>(wakeups) / wall;
  state.counters["threads"] = static_cast<double>(threadsAfter.size() - (between ? 1 : 0));
  state.counters["window_s"] = wall;
}

enum class Rest { kLineBlinking, kLineStill, kSampleStory, kSampleTitle };

void IdleClickWait(benchmark::State& state, const char* window, Rest rest = Rest::kLineBlinking) {
  const bool sample = rest == Rest::kSampleStory || rest == Rest::kSampleTitle;
  fs::path dir = sample ? CopySampleGame(state, "idle-sample") : IdleGame(rest == Rest::kLineStill);
  if (dir.empty()) {
    if (!sample) state.SkipWithError("the sample game or varnec is not built");
    return;
  }
  // The title's logo and its fade in are over by then.
  const auto settle = rest == Rest::kSampleTitle ? std::chrono::seconds(4) : kSettle;
  for (auto _ : state) {
    int answer[2], ask[2];
    if (pipe(answer) != 0 || pipe(ask) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    setenv(kAskFd, std::to_string(ask[0]).c_str(), 1);
    if (sample) setenv(kAt, rest == Rest::kSampleTitle ? "title" : "story", 1);
    pid_t pid = ExecSelfIn(dir, kIdleFd, answer, window);
    unsetenv(kAskFd);
    unsetenv(kAt);
    close(ask[0]);
    pollfd waiting{answer[0], POLLIN, 0};
    char byte;
    if (poll(&waiting, 1, 120000) != 1 || read(answer[0], &byte, 1) != 1) {
      state.SkipWithError("the game never came to rest");
    } else {
      std::this_thread::sleep_for(settle);
      FrameCounts countsBefore, countsAfter;
      bool counted = AskCounts(ask[1], answer[0], &countsBefore);
      MeasureWindow(state, pid, window, [&] { counted = AskCounts(ask[1], answer[0], &countsAfter) && counted; });
      const double wall = state.counters["window_s"];
      if (counted) {
        state.counters["frames_per_s"] = (countsAfter.stepped - countsBefore.stepped) / wall;
        state.counters["presents_per_s"] = (countsAfter.presented - countsBefore.presented) / wall;
      }
    }
    close(ask[1]);
    close(answer[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  fs::remove_all(dir);
}

void BM_IdleClickWait(benchmark::State& state) { IdleClickWait(state, "headless"); }
BENCHMARK(BM_IdleClickWait)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_IdleClickWaitStillMark(benchmark::State& state) { IdleClickWait(state, "headless", Rest::kLineStill); }
BENCHMARK(BM_IdleClickWaitStillMark)->Iterations(1)->Unit(benchmark::kMillisecond);

// Sets DISPLAY to a new Xvfb server for the run, or skips the state.
template <class Run>
void OnXvfb(benchmark::State& state, Run run) {
  XvfbServer xvfb;
  if (xvfb.display().empty()) {
    state.SkipWithError("no Xvfb display");
    return;
  }
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  run();
}

void BM_IdleClickWaitXvfb(benchmark::State& state) {
  OnXvfb(state, [&] { IdleClickWait(state, "sdl2"); });
}
BENCHMARK(BM_IdleClickWaitXvfb)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_IdleClickWaitXvfbStillMark(benchmark::State& state) {
  OnXvfb(state, [&] { IdleClickWait(state, "sdl2", Rest::kLineStill); });
}
BENCHMARK(BM_IdleClickWaitXvfbStillMark)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_IdleSampleStoryXvfb(benchmark::State& state) {
  OnXvfb(state, [&] { IdleClickWait(state, "sdl2", Rest::kSampleStory); });
}
BENCHMARK(BM_IdleSampleStoryXvfb)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_IdleSampleTitleXvfb(benchmark::State& state) {
  OnXvfb(state, [&] { IdleClickWait(state, "sdl2", Rest::kSampleTitle); });
}
BENCHMARK(BM_IdleSampleTitleXvfb)->Iterations(1)->Unit(benchmark::kMillisecond);

// The peer at the click wait of its one-line script (the line of ours, in CP932, in the IPA
// Gothic face), measured once it has run for the settle time and a few seconds more.
constexpr const char* kOnscripter = "/usr/games/onscripter";

void BM_IdleClickWaitXvfbOnscripter(benchmark::State& state) {
  if (access(kOnscripter, X_OK) != 0) {
    state.SkipWithError("onscripter is not installed (apt-get install onscripter)");
    return;
  }
  fs::path peer = OnscripterLineGame("idle-onscripter");
  if (peer.empty()) {
    state.SkipWithError("no IPA Gothic face for the peer (fonts-ipafont-gothic)");
    return;
  }
  OnXvfb(state, [&] {
    for (auto _ : state) {
      pid_t pid = fork();
      if (pid == 0) {
        // Its messages to a file of its folder (with /dev/null as its output it does not stay).
        int log = open((peer / "onscripter.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) dup2(log, 1), dup2(log, 2);
        execl(kOnscripter, kOnscripter, "-r", peer.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      std::this_thread::sleep_for(std::chrono::seconds(3) + kSettle);  // started, its line shown
      MeasureWindow(state, pid, "onscripter", nullptr);
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  });
  fs::remove_all(peer);
}
BENCHMARK(BM_IdleClickWaitXvfbOnscripter)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(kIdleFd) && std::getenv(kAskFd)) RunIdleChild();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
