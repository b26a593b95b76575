// The sample game waiting for a click: a one-line story (a background, then 花子's line) exec'd as
// the program; once its line stands at the click wait (and a second has passed for the window's
// fade and the first blinks of the click mark), the process's CPU time (utime + stime of all its
// threads) and its wakeups (voluntary context switches of all its threads) over three seconds,
// with the frames the loop stepped and the frames it presented in that window. On the headless
// backend, and on the SDL backend with its audio output under Xvfb when Xvfb is installed; each
// also with a still click mark (the sample's message frame blinks it, a change in every frame),
// which leaves only the engine's own cost of waiting.
// The figures of each thread that ran in the window go to stderr, one line per thread.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "../tests/common/xvfb.h"
#include "game_process.h"
#include "main/program.h"
#include "one_line_game.h"
#include "render/direct3d.h"
#include "shell/app.h"
#include "shell/shell_game.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kIdleFd = "VARNE_BENCH_IDLE_FD";  // the child writes here
constexpr const char* kAskFd = "VARNE_BENCH_IDLE_ASK_FD";  // and reads the parent's questions here
constexpr auto kSettle = std::chrono::seconds(1);
constexpr auto kWindow = std::chrono::seconds(3);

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

void FrameThenProbe(void*) {
  IdleChild& c = idleChild();
  if (c.unitSlot) c.unitSlot(c.unitUser);
  if (c.told || !VarneSystem_isWaitingClick()) return;
  c.told = true;
  const int answerFd = std::atoi(std::getenv(kIdleFd));
  char byte = 1;
  if (write(answerFd, &byte, 1) != 1) _exit(3);
  std::thread(AnswerCounts, std::atoi(std::getenv(kAskFd)), answerFd).detach();
}

// Runs before the benchmark's main in the exec'd child.
const bool g_idleChild = [] {
  if (!std::getenv(kIdleFd) || !std::getenv(kAskFd)) return false;
  Program_install();
  ShellGame game = ShellGame_get();
  idleChild().unitSlot = game.VarneSystem_updateFrameUI;
  idleChild().unitUser = game.user;
  game.VarneSystem_updateFrameUI = FrameThenProbe;
  ShellGame_set(&game);
  char program[] = "varne";
  char* argv[] = {program, nullptr};
  _exit(App_main(1, argv));
}();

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

void IdleClickWait(benchmark::State& state, const char* window, bool stillMark = false) {
  fs::path dir = IdleGame(stillMark);
  if (dir.empty()) {
    state.SkipWithError("the sample game or varnec is not built");
    return;
  }
  for (auto _ : state) {
    int answer[2], ask[2];
    if (pipe(answer) != 0 || pipe(ask) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    setenv(kAskFd, std::to_string(ask[0]).c_str(), 1);
    pid_t pid = ExecSelfIn(dir, kIdleFd, answer, window);
    unsetenv(kAskFd);
    close(ask[0]);
    pollfd waiting{answer[0], POLLIN, 0};
    char byte;
    if (poll(&waiting, 1, 120000) != 1 || read(answer[0], &byte, 1) != 1) {
      state.SkipWithError("the line never waited for its click");
    } else {
      std::this_thread::sleep_for(kSettle);
      FrameCounts countsBefore, countsAfter;
      bool counted = AskCounts(ask[1], answer[0], &countsBefore);
      auto threadsBefore = ReadThreads(pid);
      auto start = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(kWindow);
      auto threadsAfter = ReadThreads(pid);
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      counted = AskCounts(ask[1], answer[0], &countsAfter) && counted;
      double cpu = 0;
      long wakeups = 0;
      std::fprintf(stderr, "%s: threads at the click wait (cpu %% of a core, wakeups/s)\n", window);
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
      state.counters["threads"] = static_cast<double>(threadsAfter.size() - 1);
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
void BM_IdleClickWaitStillMark(benchmark::State& state) { IdleClickWait(state, "headless", true); }
BENCHMARK(BM_IdleClickWaitStillMark)->Iterations(1)->Unit(benchmark::kMillisecond);

void IdleClickWaitXvfb(benchmark::State& state, bool stillMark) {
  XvfbServer xvfb;
  if (xvfb.display().empty()) {
    state.SkipWithError("no Xvfb display");
    return;
  }
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  IdleClickWait(state, "sdl2", stillMark);
}
void BM_IdleClickWaitXvfb(benchmark::State& state) { IdleClickWaitXvfb(state, false); }
BENCHMARK(BM_IdleClickWaitXvfb)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_IdleClickWaitXvfbStillMark(benchmark::State& state) { IdleClickWaitXvfb(state, true); }
BENCHMARK(BM_IdleClickWaitXvfbStillMark)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
