// The sample game waiting for a click: a one-line story (a background, then 花子's line) exec'd as
// the program; once its line stands at the click wait (and a second has passed for the window's
// fade and the first blinks of the click mark), the process's CPU time (the run time of all its
// threads, /proc's schedstat) and its wakeups (voluntary context switches of all its threads)
// over a window of twenty seconds (or VARNE_BENCH_IDLE_WINDOW_S seconds), with the frames the
// loop stepped and the frames it presented in that window. On the headless backend, and on the
// SDL backend with its audio output under Xvfb when Xvfb is installed, as ./run.sh runs the game
// (SDL's silent audio driver without a sound card); each also with a still click mark (the
// sample's message frame blinks it, a change in every frame), which leaves only the engine's own
// cost of waiting. The whole sample game too, at its title (once it has stood a few seconds) and
// at its story's first click wait (the title passed as if Start had been chosen), each with its
// music playing, in five rounds (VARNE_BENCH_IDLE_ROUNDS) with minimum, median and maximum.
// Beside them the peer, ONScripter (Debian's "onscripter", when installed), at the click wait of
// a one-line script on the same kind of Xvfb display and audio driver, measured the same way once
// it has run a few seconds (its click-wait cursor is its own default), in twelve rounds
// interleaved with ours (VARNE_BENCH_IDLE_PEER_ROUNDS), the order turned every round; the ratio
// is taken round by round.
// The figures of each thread go to stderr: every round's, and over the rounds each thread's
// median (threads of one name summed; "main" is the main thread), with the main thread's run time
// for each frame stepped (microseconds, minimum, median and maximum). The 1-minute load average of
// the machine at the start of each round goes with them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/common/title_skip.h"
#include "../tests/common/xvfb.h"
#include "adv/flow/message_flow.h"
#include "adv/flow/screen_openers.h"
#include "adv/flow/varne_flows.h"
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
constexpr const char* kAt = "VARNE_BENCH_IDLE_AT";  // "title": waits at the title, "story": passes it
constexpr auto kSettle = std::chrono::seconds(1);

int EnvInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int value = text ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

// The measured window: twenty seconds, or VARNE_BENCH_IDLE_WINDOW_S seconds.
std::chrono::seconds MeasuredWindow() { return std::chrono::seconds(EnvInt("VARNE_BENCH_IDLE_WINDOW_S", 20)); }
int SampleRounds() { return EnvInt("VARNE_BENCH_IDLE_ROUNDS", 5); }
int PeerRounds() { return EnvInt("VARNE_BENCH_IDLE_PEER_ROUNDS", 12); }

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = -1;
  in >> load;
  return load;
}

// SDL's audio output as ./run.sh gives it: the silent driver where the machine has no sound
// card (and the driver was not chosen already), for our children and the peer alike.
void ChooseAudioDriver() {
  if (!std::filesystem::exists("/dev/snd") && !std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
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

// Read once: the frame slot asks on every frame, and the environment's search is not free.
bool AtTitle() {
  static const bool atTitle = [] {
    const char* at = std::getenv(kAt);
    return at && std::string(at) == "title";
  }();
  return atTitle;
}

void FrameThenProbe(void*) {
  IdleChild& c = idleChild();
  if (c.unitSlot) c.unitSlot(c.unitUser);
  if (!AtTitle() && VarneSystem_isWaitingClick()) TellParent();
}

// The title's opener: tells the parent as the title opens (its modal loop then runs until Start).
ScreenOpener g_titleOpen{};
int32_t TitleThenProbe(void*, FrameLayer* parent) {
  TellParent();
  return g_titleOpen.open(g_titleOpen.user, parent);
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
    ScreenOpeners_find(u"title", &g_titleOpen);
    ScreenOpeners_register(u"title", {TitleThenProbe, nullptr});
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

// What one window measured: the process's figures and each thread's (by name, summed over the
// threads of one name; the main thread is "main").
struct ThreadFigures {
  double cpuPercent = 0, wakeupsPerS = 0;
};
struct Window {
  double cpuPercent = 0, wakeupsPerS = 0, wall = 0, load = -1;
  double framesPerS = -1, presentsPerS = -1;
  int threads = 0;
  std::map<std::string, ThreadFigures> byThread;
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
    // The run time in nanoseconds (the first field of schedstat): finer than utime and stime,
    // which count 10 ms ticks.
    std::istringstream run(ReadFile(task.path() / "schedstat"));
    double ns = 0;
    run >> ns;
    t.cpuSeconds = ns / 1e9;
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
Window MeasureWindow(pid_t pid, const std::string& label, const std::function<void()>& between) {
  Window w;
  w.load = LoadAverage();
  auto threadsBefore = ReadThreads(pid);
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(MeasuredWindow());
  auto threadsAfter = ReadThreads(pid);
  w.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (between) between();
  double cpu = 0;
  long wakeups = 0;
  std::fprintf(stderr, "%s (load %.1f): threads at rest (cpu %% of a core, wakeups/s)\n", label.c_str(), w.load);
  for (const auto& [tid, after] : threadsAfter) {
    auto before = threadsBefore.find(tid);
    const double threadCpu = after.cpuSeconds - (before == threadsBefore.end() ? 0 : before->second.cpuSeconds);
    const long threadWakeups = after.wakeups - (before == threadsBefore.end() ? 0 : before->second.wakeups);
    if (after.name == "bench-probe") continue;  // the benchmark's own questions
    ++w.threads;
    cpu += threadCpu;
    wakeups += threadWakeups;
    ThreadFigures& named = w.byThread[tid == pid ? std::string("main") : after.name];
    named.cpuPercent += 100.0 * threadCpu / w.wall;
    named.wakeupsPerS += static_cast<double>(threadWakeups) / w.wall;
    if (threadCpu == 0 && threadWakeups == 0) continue;  // asleep all through
    std::fprintf(stderr, "  %-16s %7ld %6.2f %8.1f\n", after.name.c_str(), tid, 100.0 * threadCpu / w.wall,
                 static_cast<double>(threadWakeups) / w.wall);
  }
  w.cpuPercent = 100.0 * cpu / w.wall;
  w.wakeupsPerS = static_cast<double>(wakeups) / w.wall;
  std::fprintf(stderr, "  = %.2f%% of a core, %.1f wakeups/s\n", w.cpuPercent, w.wakeupsPerS);
  return w;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Minimum, median and maximum of one figure over the rounds, as counters tag_min, tag, tag_max.
void Spread(benchmark::State& state, const std::string& tag, const std::vector<double>& v) {
  if (v.empty()) return;
  state.counters[tag + "_min"] = *std::min_element(v.begin(), v.end());
  state.counters[tag] = Median(v);
  state.counters[tag + "_max"] = *std::max_element(v.begin(), v.end());
}

// The rounds' figures: the process's and, to stderr, each thread's median over the rounds.
void Report(benchmark::State& state, const std::string& label, const std::vector<Window>& rounds,
            const std::string& tag = "") {
  std::vector<double> cpu, wakeups, frames, presents, load, mainPerFrame;
  std::map<std::string, std::vector<double>> threadCpu, threadWakeups;
  for (const Window& w : rounds) {
    cpu.push_back(w.cpuPercent);
    wakeups.push_back(w.wakeupsPerS);
    load.push_back(w.load);
    if (w.framesPerS >= 0) frames.push_back(w.framesPerS);
    // The main thread's run time for each frame it stepped, in microseconds.
    if (auto main = w.byThread.find("main"); main != w.byThread.end() && w.framesPerS > 0)
      mainPerFrame.push_back(main->second.cpuPercent / 100.0 * 1e6 / w.framesPerS);
    if (w.presentsPerS >= 0) presents.push_back(w.presentsPerS);
  }
  for (const Window& w : rounds)
    for (const auto& [name, f] : w.byThread) {
      threadCpu[name].resize(rounds.size());
      threadWakeups[name].resize(rounds.size());
    }
  for (size_t i = 0; i < rounds.size(); ++i)
    for (const auto& [name, f] : rounds[i].byThread) {
      threadCpu[name][i] = f.cpuPercent;
      threadWakeups[name][i] = f.wakeupsPerS;
    }
  std::fprintf(stderr, "%s over %zu rounds of %.0f s: cpu %% min/median/max, wakeups/s median, load\n", label.c_str(),
               rounds.size(), rounds.empty() ? 0.0 : rounds[0].wall);
  std::fprintf(stderr, "  %-16s %6.2f %6.2f %6.2f %8.1f   load %.1f-%.1f\n", "(process)",
               *std::min_element(cpu.begin(), cpu.end()), Median(cpu), *std::max_element(cpu.begin(), cpu.end()),
               Median(wakeups), *std::min_element(load.begin(), load.end()), *std::max_element(load.begin(), load.end()));
  for (const auto& [name, values] : threadCpu) {
    const std::vector<double>& w = threadWakeups[name];
    std::fprintf(stderr, "  %-16s %6.2f %6.2f %6.2f %8.1f\n", name.c_str(), *std::min_element(values.begin(), values.end()),
                 Median(values), *std::max_element(values.begin(), values.end()), Median(w));
  }
  Spread(state, tag + "cpu_percent", cpu);
  if (!mainPerFrame.empty()) {
    Spread(state, tag + "main_us_per_frame", mainPerFrame);
    std::fprintf(stderr, "  main thread, us a frame: %.0f %.0f %.0f\n",
                 *std::min_element(mainPerFrame.begin(), mainPerFrame.end()), Median(mainPerFrame),
                 *std::max_element(mainPerFrame.begin(), mainPerFrame.end()));
  }
  state.counters[tag + "wakeups_per_s"] = Median(wakeups);
  if (!frames.empty()) state.counters[tag + "frames_per_s"] = Median(frames);
  if (!presents.empty()) state.counters[tag + "presents_per_s"] = Median(presents);
  if (tag.empty()) {
    Spread(state, "load", load);
    state.counters["rounds"] = static_cast<double>(rounds.size());
    state.counters["window_s"] = rounds.empty() ? 0.0 : rounds[0].wall;
  }
}

enum class Rest { kLineBlinking, kLineStill, kSampleStory, kSampleTitle };

// One run of our game in its folder until it rests, measured; false (with a reason) when it
// never came to rest.
bool MeasureOurs(const fs::path& dir, const char* window, Rest rest, Window* out, std::string* error) {
  const bool sample = rest == Rest::kSampleStory || rest == Rest::kSampleTitle;
  // The title's logo and its fade in are over by then.
  const auto settle = rest == Rest::kSampleTitle ? std::chrono::seconds(4) : kSettle;
  int answer[2], ask[2];
  if (pipe(answer) != 0) return *error = "no pipe", false;
  if (pipe(ask) != 0) {
    close(answer[0]), close(answer[1]);
    return *error = "no pipe", false;
  }
  setenv(kAskFd, std::to_string(ask[0]).c_str(), 1);
  if (sample) setenv(kAt, rest == Rest::kSampleTitle ? "title" : "story", 1);
  pid_t pid = ExecSelfIn(dir, kIdleFd, answer, window);
  unsetenv(kAskFd);
  unsetenv(kAt);
  close(ask[0]);
  pollfd waiting{answer[0], POLLIN, 0};
  char byte;
  bool rested = poll(&waiting, 1, 120000) == 1 && read(answer[0], &byte, 1) == 1;
  if (!rested) {
    *error = "the game never came to rest";
  } else {
    std::this_thread::sleep_for(settle);
    FrameCounts countsBefore, countsAfter;
    bool counted = AskCounts(ask[1], answer[0], &countsBefore);
    *out = MeasureWindow(pid, window, [&] { counted = AskCounts(ask[1], answer[0], &countsAfter) && counted; });
    if (counted) {
      out->framesPerS = (countsAfter.stepped - countsBefore.stepped) / out->wall;
      out->presentsPerS = static_cast<double>(countsAfter.presented - countsBefore.presented) / out->wall;
    }
  }
  close(ask[1]);
  close(answer[0]);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return rested;
}

fs::path OurGame(benchmark::State& state, Rest rest) {
  const bool sample = rest == Rest::kSampleStory || rest == Rest::kSampleTitle;
  fs::path dir = sample ? CopySampleGame(state, "idle-sample") : IdleGame(rest == Rest::kLineStill);
  if (dir.empty() && !sample) state.SkipWithError("the sample game or varnec is not built");
  return dir;
}

void IdleClickWait(benchmark::State& state, const char* window, Rest rest = Rest::kLineBlinking, int rounds = 1) {
  fs::path dir = OurGame(state, rest);
  if (dir.empty()) return;
  for (auto _ : state) {
    std::vector<Window> windows;
    for (int round = 0; round < rounds; ++round) {
      Window w;
      std::string error;
      if (!MeasureOurs(dir, window, rest, &w, &error)) {
        state.SkipWithError(error.c_str());
        break;
      }
      windows.push_back(w);
    }
    if (windows.size() == static_cast<size_t>(rounds)) Report(state, window, windows);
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
  ChooseAudioDriver();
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
// The whole sample with its music: at its story's first click wait, and at its title.
void BM_IdleSampleStoryXvfb(benchmark::State& state) {
  OnXvfb(state, [&] { IdleClickWait(state, "sdl2", Rest::kSampleStory, SampleRounds()); });
}
BENCHMARK(BM_IdleSampleStoryXvfb)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_IdleSampleTitleXvfb(benchmark::State& state) {
  OnXvfb(state, [&] { IdleClickWait(state, "sdl2", Rest::kSampleTitle, SampleRounds()); });
}
BENCHMARK(BM_IdleSampleTitleXvfb)->Iterations(1)->Unit(benchmark::kMillisecond);

// The peer at the click wait of its one-line script (the line of ours, in CP932, in the IPA
// Gothic face), measured once it has run for the settle time and a few seconds more.
constexpr const char* kOnscripter = "/usr/games/onscripter";

bool MeasurePeer(const fs::path& peer, Window* out) {
  pid_t pid = fork();
  if (pid == 0) {
    // Its messages to a file of its folder (with /dev/null as its output it does not stay).
    int log = open((peer / "onscripter.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) dup2(log, 1), dup2(log, 2);
    execl(kOnscripter, kOnscripter, "-r", peer.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return false;
  std::this_thread::sleep_for(std::chrono::seconds(3) + kSettle);  // started, its line shown
  *out = MeasureWindow(pid, "onscripter", nullptr);
  // A peer that is gone by the window's end (it did not start, or quit) measured nothing.
  const bool ran = waitpid(pid, nullptr, WNOHANG) == 0;
  if (ran) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return ran;
}

// The peer's window, started again when a run of it was gone before the window's end.
bool MeasurePeerRetrying(const fs::path& peer, Window* out) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (MeasurePeer(peer, out)) return true;
    std::fprintf(stderr, "onscripter was gone before the window's end; started again\n");
  }
  return false;
}

fs::path PeerGame(benchmark::State& state) {
  if (access(kOnscripter, X_OK) != 0) {
    state.SkipWithError("onscripter is not installed (apt-get install onscripter)");
    return {};
  }
  fs::path peer = OnscripterLineGame("idle-onscripter");
  if (peer.empty()) state.SkipWithError("no IPA Gothic face for the peer (fonts-ipafont-gothic)");
  return peer;
}

void BM_IdleClickWaitXvfbOnscripter(benchmark::State& state) {
  fs::path peer = PeerGame(state);
  if (peer.empty()) return;
  OnXvfb(state, [&] {
    for (auto _ : state) {
      Window w;
      if (MeasurePeerRetrying(peer, &w)) Report(state, "onscripter", {w});
      else state.SkipWithError("the peer did not stay");
    }
  });
  fs::remove_all(peer);
}
BENCHMARK(BM_IdleClickWaitXvfbOnscripter)->Iterations(1)->Unit(benchmark::kMillisecond);

// Our one-line game at its blinking click wait against the peer at its own, round by round:
// each round measures both, one after the other on the same display, the order turned every
// round. Counters: ours and the peer's CPU (min, median, max) and the ratio of each round's pair.
void BM_IdleLineVsOnscripterXvfb(benchmark::State& state) {
  fs::path peer = PeerGame(state);
  if (peer.empty()) return;
  fs::path dir = OurGame(state, Rest::kLineBlinking);
  if (dir.empty()) {
    fs::remove_all(peer);
    return;
  }
  OnXvfb(state, [&] {
    for (auto _ : state) {
      std::vector<Window> ours, theirs;
      std::vector<double> ratio;
      for (int round = 0; round < PeerRounds(); ++round) {
        Window a, b;
        std::string error;
        bool measured = true;
        for (int side = 0; side < 2 && measured; ++side) {
          if ((side + round) % 2 == 0) measured = MeasureOurs(dir, "sdl2", Rest::kLineBlinking, &a, &error);
          else measured = MeasurePeerRetrying(peer, &b) || (error = "the peer did not stay", false);
        }
        if (!measured) {
          state.SkipWithError(error.c_str());
          break;
        }
        ours.push_back(a);
        theirs.push_back(b);
        ratio.push_back(a.cpuPercent / std::max(b.cpuPercent, 1e-3));
        std::fprintf(stderr, "round %d: ours %.2f%%, onscripter %.2f%%, ratio %.2f\n", round + 1, a.cpuPercent,
                     b.cpuPercent, ratio.back());
      }
      if (ratio.size() != static_cast<size_t>(PeerRounds())) break;
      Report(state, "ours (one line, blinking mark)", ours);
      Report(state, "onscripter", theirs, "peer_");
      Spread(state, "ratio", ratio);
    }
  });
  fs::remove_all(dir);
  fs::remove_all(peer);
}
BENCHMARK(BM_IdleLineVsOnscripterXvfb)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(kIdleFd) && std::getenv(kAskFd)) RunIdleChild();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
