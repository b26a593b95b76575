// A 1280 x 720 WebM played to its end by `varnetool movie` (headless, the sound written to a WAV)
// against libvpx's own player `vpxdec --noblit` (Debian's "vpx-tools", when installed) decoding
// the same file, each as a whole process, interleaved run by run. The file: 300 frames of noise
// over a moving gradient at about 3 Mbit/s with no sound, written once by the project's WebM
// writer. Per program the processor time (user + system, from the process's own accounting) and
// the wall time, each as median, minimum and maximum, the spread of single runs (max / min of the
// processor time), the ratio of the processor times pair by pair (median, min, max), and each
// program's thread switches (voluntary and involuntary) and page faults (median, min, max).
// The aim: varnetool within 1.5x vpxdec, in single runs as well as in the median.
// With VARNE_BENCH_KEEP set the folder is kept (its path on stderr), to run the programs by hand.
// With VARNE_BENCH_BEFORE set to another varnetool (a build from before a change), that one runs
// too in every round, just before, and its ratios are given beside ("before_"). Every pair's
// ratio is written to stderr.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "noise_movie.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kVpxdec = "/usr/bin/vpxdec";
constexpr int kW = 1280, kH = 720, kFrames = 300;

// The game folder varnetool needs (the YUV effect) with the movie in it.
fs::path WriteMovieFolder() {
  char pattern[] = "/tmp/varne_bench_movie_tool_XXXXXX";
  fs::path dir = mkdtemp(pattern);
  fs::create_directories(dir / "data/shader");
  std::ofstream(dir / "data/shader/yuv.fx") << "// yuv\n";
  std::vector<uint8_t> file = NoiseMovie(kW, kH, kFrames);
  std::ofstream(dir / "movie.webm", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return file.empty() ? fs::path() : dir;
}

struct Run {
  double cpuMs = -1, wallMs = -1;
  double switches = 0, faults = 0;
};

// Runs the command to its end with its output thrown away; -1 when it did not end well.
Run RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage use{};
  if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return {ms(use.ru_utime) + ms(use.ru_stime),
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
          double(use.ru_nvcsw + use.ru_nivcsw), double(use.ru_minflt + use.ru_majflt)};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Report(benchmark::State& state, const std::string& tag, const std::vector<double>& v,
            const std::string& unit = "_ms") {
  state.counters[tag + unit] = Median(v);
  state.counters[tag + "_min" + unit] = *std::min_element(v.begin(), v.end());
  state.counters[tag + "_max" + unit] = *std::max_element(v.begin(), v.end());
}

void BM_MovieToolVsVpxdec(benchmark::State& state) {
  if (access(kVpxdec, X_OK) != 0) {
    state.SkipWithError("vpxdec is not installed (vpx-tools)");
    return;
  }
  fs::path dir = WriteMovieFolder();
  if (dir.empty()) {
    state.SkipWithError("the movie could not be written");
    return;
  }
  std::string movie = (dir / "movie.webm").string();
  std::vector<std::string> tool = {VARNE_TOOL, "movie", movie, "--game", dir.string(), "--wav", (dir / "out.wav").string()};
  std::vector<std::string> peer = {kVpxdec, "--noblit", movie};
  std::vector<std::string> before = tool;
  const char* beforeTool = getenv("VARNE_BENCH_BEFORE");
  if (beforeTool) before[0] = beforeTool;
  // One of each first, not counted: the page cache and the programs' pages.
  if (beforeTool) RunProcess(before);
  RunProcess(tool);
  RunProcess(peer);
  std::vector<double> toolCpu, toolWall, peerCpu, peerWall, ratio, toolSwitches, peerSwitches, toolFaults, peerFaults;
  std::vector<double> beforeCpu, beforeRatio, beforeSwitches, beforeFaults;
  for (auto _ : state) {
    Run z = beforeTool ? RunProcess(before) : Run{0};
    Run a = RunProcess(tool);
    Run b = RunProcess(peer);
    if (a.cpuMs < 0 || b.cpuMs < 0 || z.cpuMs < 0) {
      state.SkipWithError(a.cpuMs < 0 ? "varnetool movie failed" : b.cpuMs < 0 ? "vpxdec failed" : "the varnetool before failed");
      break;
    }
    fprintf(stderr, "pair %zu: varnetool %.0f ms, vpxdec %.0f ms, ratio %.3f", ratio.size() + 1, a.cpuMs, b.cpuMs,
            a.cpuMs / b.cpuMs);
    if (beforeTool) {
      fprintf(stderr, "; before %.0f ms, ratio %.3f", z.cpuMs, z.cpuMs / b.cpuMs);
      beforeCpu.push_back(z.cpuMs);
      beforeRatio.push_back(z.cpuMs / b.cpuMs);
      beforeSwitches.push_back(z.switches);
      beforeFaults.push_back(z.faults);
    }
    fprintf(stderr, "\n");
    toolCpu.push_back(a.cpuMs);
    toolWall.push_back(a.wallMs);
    peerCpu.push_back(b.cpuMs);
    peerWall.push_back(b.wallMs);
    ratio.push_back(a.cpuMs / b.cpuMs);
    toolSwitches.push_back(a.switches);
    peerSwitches.push_back(b.switches);
    toolFaults.push_back(a.faults);
    peerFaults.push_back(b.faults);
  }
  if (getenv("VARNE_BENCH_KEEP")) fprintf(stderr, "kept %s\n", dir.c_str());
  else fs::remove_all(dir);
  if (ratio.empty()) return;
  Report(state, "varnetool_cpu", toolCpu);
  Report(state, "varnetool_wall", toolWall);
  Report(state, "vpxdec_cpu", peerCpu);
  Report(state, "vpxdec_wall", peerWall);
  Report(state, "varnetool_switches", toolSwitches, "");
  Report(state, "vpxdec_switches", peerSwitches, "");
  Report(state, "varnetool_faults", toolFaults, "");
  Report(state, "vpxdec_faults", peerFaults, "");
  state.counters["varnetool_cpu_spread"] =
      *std::max_element(toolCpu.begin(), toolCpu.end()) / *std::min_element(toolCpu.begin(), toolCpu.end());
  state.counters["vpxdec_cpu_spread"] =
      *std::max_element(peerCpu.begin(), peerCpu.end()) / *std::min_element(peerCpu.begin(), peerCpu.end());
  if (beforeTool) {
    Report(state, "before_cpu", beforeCpu);
    Report(state, "before_switches", beforeSwitches, "");
    Report(state, "before_faults", beforeFaults, "");
    Report(state, "before_ratio_cpu", beforeRatio, "");
  }
  state.counters["ratio_cpu"] = Median(ratio);
  state.counters["ratio_cpu_min"] = *std::min_element(ratio.begin(), ratio.end());
  state.counters["ratio_cpu_max"] = *std::max_element(ratio.begin(), ratio.end());
}
BENCHMARK(BM_MovieToolVsVpxdec)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
