// The dynamic loader's share of a start: the time it spends mapping and relocating the shared
// libraries before main, as it reports it itself (LD_DEBUG=statistics), with the counts of
// symbol and relative relocations it made, for varnetool, the game and a peer, ONScripter
// (Debian's "onscripter", when installed), interleaved round by round. Each program is started
// with no window to open (DISPLAY unset, no arguments) and stopped as soon as the loader has
// reported, so only the start is measured; the loader counts its time in time-stamp-counter
// cycles, turned into milliseconds with the counter's rate measured here. The counts do not
// depend on the machine's load; the times do (minimum and median are given).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kOnscripter = "/usr/games/onscripter";

struct Report {
  double cycles = -1;
  double relocations = -1, relative = -1;
};

// The number after `key` in the loader's report, or -1.
double Field(const std::string& text, const char* key) {
  size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  return std::strtod(text.c_str() + at + std::char_traits<char>::length(key), nullptr);
}

// Starts the program in an empty folder with the loader's statistics on and reads its report.
Report Run(const char* program) {
  int pipeFds[2];
  Report r;
  if (pipe(pipeFds) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    if (chdir("/") != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(pipeFds[1], 2);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("LD_DEBUG", "statistics", 1);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  // The last line of the start's report.
  while (text.find("time needed to load objects") == std::string::npos) {
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  r.cycles = Field(text, "total startup time in dynamic loader:");
  r.relocations = Field(text, " number of relocations:");
  r.relative = Field(text, "number of relative relocations:");
  return r;
}

// Time-stamp-counter cycles per millisecond.
double CyclesPerMs() {
  auto t0 = std::chrono::steady_clock::now();
  unsigned long long c0 = __rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  unsigned long long c1 = __rdtsc();
  auto t1 = std::chrono::steady_clock::now();
  return static_cast<double>(c1 - c0) / std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_LoaderShare(benchmark::State& state) {
  struct Program {
    const char* tag;
    const char* path;
    std::vector<double> ms;
    Report last;
  };
  std::vector<Program> programs = {{"varnetool_", VARNE_TOOL, {}, {}}, {"varne_", VARNE_GAME, {}, {}}};
  if (access(kOnscripter, X_OK) == 0) programs.push_back({"ons_", kOnscripter, {}, {}});
  const double perMs = CyclesPerMs();
  for (auto _ : state) {
    for (Program& p : programs) {
      Report r = Run(p.path);
      if (r.cycles < 0) {
        state.SkipWithError((std::string("no loader report from ") + p.path).c_str());
        return;
      }
      p.ms.push_back(r.cycles / perMs);
      p.last = r;
    }
  }
  for (const Program& p : programs) {
    state.counters[std::string(p.tag) + "loader_ms"] = Median(p.ms);
    state.counters[std::string(p.tag) + "loader_min_ms"] = *std::min_element(p.ms.begin(), p.ms.end());
    state.counters[std::string(p.tag) + "relocations"] = p.last.relocations;
    state.counters[std::string(p.tag) + "relative_relocations"] = p.last.relative;
  }
}
BENCHMARK(BM_LoaderShare)->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace
