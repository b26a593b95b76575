// The save and load screen and the seen registry:
// - building the save screen (its document loaded and bound, the item template, the six items
//   of its first page, their thumbnails requested) inside the running sample game, at its first
//   click wait, against the 60 Hz frame period (16.7 ms): the first opening of the process
//   (template read, no pooled items) and a later one (template kept, items from the pool); the
//   screen is closed outside the timed part. The game runs once a process, after the registry's
//   benchmarks (so not under --benchmark_repetitions);
// - CGModeInfo_Save of 5,000 names against one write, fsync and rename of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "main/program.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/registry_store.h"
#include "platform/text.h"
#include "screens/file_screen.h"
#include "screens/gallery_mode.h"
#include "shell/app.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "shell/shell_game.h"
#include "stream/stream_io.h"
#include "system/varne_system.h"
#include "sample_game_run.h"

namespace fs = std::filesystem;

namespace {

FrameLayer* GameScreen() { return System_GetScreen(300); }

double ThreadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The builds timed, each screen closed outside the timed part; the mean build in milliseconds,
// wall and (in cpu) the main thread's processor time, which a loaded machine changes less.
double BuildSaveScreens(int count, benchmark::State* st, double* cpu) {
  double total = 0, used = 0;
  for (int i = 0; i < count; ++i) {
    auto start = std::chrono::steady_clock::now();
    double cpuStart = ThreadCpuMs();
    FrameLayer* screen = FileScreen_newInstance(GameScreen(), 1);
    used += ThreadCpuMs() - cpuStart;
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (st) st->PauseTiming();
    FileScreen_close(screen, GameScreen());
    if (st) st->ResumeTiming();
  }
  *cpu = used / count;
  return total / count;
}

// The first opening of the process in the benchmark's loop (the template and the pool reset
// before each), then later openings; both as milliseconds and as parts of a 60 Hz frame.
void BM_SaveScreenBuild(benchmark::State& st) {
  bool ran = Bench_RunSampleGame(st, [](benchmark::State& s) {
    double first = 0, firstCpu = 0, cpu = 0;
    int n = 0;
    for (auto _ : s) {
      s.PauseTiming();
      FileScreen_resetForTests();
      s.ResumeTiming();
      first += BuildSaveScreens(1, &s, &cpu);
      firstCpu += cpu;
      ++n;
    }
    double again = BuildSaveScreens(20, nullptr, &cpu);
    s.counters["first_ms"] = first / n;
    s.counters["first_x_frame"] = first / n / (1000.0 / 60);
    s.counters["first_cpu_ms"] = firstCpu / n;
    s.counters["again_ms"] = again;
    s.counters["again_x_frame"] = again / (1000.0 / 60);
    s.counters["again_cpu_ms"] = cpu;
  });
  if (!ran) st.SkipWithError("the sample game did not reach its first click wait");
}

// ---- the seen registry ----------------------------------------------------------------------------

struct Folder {
  fs::path dir;
  Folder() {
    DebugLog_setEnabled(false);
    char pattern[] = "/tmp/varne_bench_cgmode_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    dir = pattern;
    PathResolver_SetBase(dir);
    StreamIOMan_Setup();
    System_setSaveDataCode(0x11223344);
  }
  ~Folder() { fs::remove_all(dir); }
};

// 5,000 names, a third of them seen.
CGModeInfo* Registry5000() {
  CGModeInfo* registry = CGModeInfo_create();
  char name[32];
  for (int i = 0; i < 5000; ++i) {
    std::snprintf(name, sizeof name, "ev_%04d_%c", i, 'a' + i % 26);
    CGModeInfo_add(registry, Text_FromUtf8(name).c_str());
    if (i % 3 == 0) CGModeInfo_EntryCheck(registry, Text_FromUtf8(name).c_str());
  }
  return registry;
}

void BM_CGModeInfoSave5000(benchmark::State& st) {
  Folder folder;
  CGModeInfo* registry = Registry5000();
  std::u16string path = Text_FromUtf8((folder.dir / "cgmode.dat").string());
  for (auto _ : st)
    if (!CGModeInfo_Save(registry, path.c_str())) st.SkipWithError("save failed");
  std::error_code ec;
  st.counters["bytes"] = double(fs::file_size(folder.dir / "cgmode.dat", ec));
  CGModeInfo_destroy(registry);
}

// The same bytes written to a temporary file, flushed to the disk and renamed over the file.
void BM_WriteFsyncRename(benchmark::State& st) {
  Folder folder;
  CGModeInfo* registry = Registry5000();
  std::u16string saved = Text_FromUtf8((folder.dir / "saved.dat").string());
  CGModeInfo_Save(registry, saved.c_str());
  CGModeInfo_destroy(registry);
  std::ifstream in(folder.dir / "saved.dat", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::string tmp = (folder.dir / "cgmode.dat.tmp").string(), file = (folder.dir / "cgmode.dat").string();
  for (auto _ : st) {
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || fsync(fd) != 0) st.SkipWithError("write");
    close(fd);
    if (rename(tmp.c_str(), file.c_str()) != 0) st.SkipWithError("rename");
  }
  st.counters["bytes"] = double(bytes.size());
}

}  // namespace

BENCHMARK(BM_CGModeInfoSave5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteFsyncRename)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveScreenBuild)->Unit(benchmark::kMillisecond)->Iterations(20);
