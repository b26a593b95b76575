// A typical scenario program on the machine: the sample story, converted and compiled with the
// script library by the built `varnec`, run from its "main" label the way `varnetool run` runs
// it (every native answers 0, System_GetResult answers the choice, qj_flag passes its argument
// on, nothing awaits). Three figures: loading the image (the install's preparation of the code
// included), loading and running it (what starting a story costs), and the run alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/debug_log.h"
#include "script/natives.h"
#include "script/processor.h"
#include "script/program.h"
#include "script/script_memory.h"

namespace {
namespace fs = std::filesystem;

struct Story {
  std::vector<uint8_t> image;
  uint64_t calls = 0;
};

Story& story() {
  static Story s;
  return s;
}

int32_t Native(ScenarioProcessor* p, const int32_t* cells, int32_t count) {
  ++story().calls;
  const FunctionEntry* entry = FunctionTable_Get(p->memory->functions, VM_CurrentNative());
  if (!entry) return 0;
  if (entry->name == u"System_GetResult") return 1;
  if (entry->name == u"qj_flag") return count > 0 ? cells[0] : 0;
  return 0;
}

// Builds the sample story's image once with the varnec beside this program's build.
bool BuildImage() {
  if (!story().image.empty()) return true;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  fs::path source = fs::path(__FILE__).parent_path().parent_path();
  fs::path varnec = exe.parent_path().parent_path() / "tools" / "varnec";
  fs::path dir = fs::temp_directory_path() / ("varne_bench_story_" + std::to_string(::getpid()));
  fs::remove_all(dir, ec);
  std::string command = varnec.string() + " build " + (dir / "conv").string() + " " +
                        (source / "game/story/prologue.vx").string() + " " +
                        (source / "game/story/macros.vx").string() + " --lib " +
                        (source / "game/script/exec.vx").string() + " -o " + (dir / "exec.dat").string() +
                        " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  std::ifstream in(dir / "exec.dat", std::ios::binary);
  story().image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove_all(dir, ec);
  return !story().image.empty();
}

ScenarioProcessor* Load() {
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  if (!ScenarioProcessor_LoadImage(p, story().image.data(), story().image.size())) {
    ScenarioProcessor_Free(p);
    return nullptr;
  }
  for (FunctionEntry* entry : p->memory->functions->entries)
    if (entry->callType != CALL_SCRIPT) FunctionTable_Link(p->memory->functions, entry->name, CALL_CDECL, Native);
  return p;
}

void LoadOnly(benchmark::State& state) {
  DebugLog_setEnabled(false);
  if (!BuildImage()) {
    state.SkipWithError("the sample story did not build (varnec missing?)");
    return;
  }
  for (auto _ : state) {
    ScenarioProcessor* p = Load();
    if (!p) {
      state.SkipWithError("image refused");
      break;
    }
    ScenarioProcessor_Free(p);
  }
}
BENCHMARK(LoadOnly)->Unit(benchmark::kMicrosecond);

void LoadAndRun(benchmark::State& state) {
  DebugLog_setEnabled(false);
  if (!BuildImage()) {
    state.SkipWithError("the sample story did not build (varnec missing?)");
    return;
  }
  story().calls = 0;
  for (auto _ : state) {
    ScenarioProcessor* p = Load();
    if (!p) {
      state.SkipWithError("image refused");
      break;
    }
    ScenarioProcessor_Jump(p, u"main");
    ScenarioProcessor_Run(p);
    ScenarioProcessor_Free(p);
  }
  state.counters["imageBytes"] = double(story().image.size());
  state.counters["nativeCalls"] = double(story().calls) / double(state.iterations());
}
BENCHMARK(LoadAndRun)->Unit(benchmark::kMicrosecond);

void RunOnly(benchmark::State& state) {
  DebugLog_setEnabled(false);
  if (!BuildImage()) {
    state.SkipWithError("the sample story did not build (varnec missing?)");
    return;
  }
  ScenarioProcessor* p = Load();
  if (!p) {
    state.SkipWithError("image refused");
    return;
  }
  uint64_t steps = 0;
  for (auto _ : state) {
    ScenarioProcessor_Jump(p, u"main");
    steps += VM_Run(&p->registers);
  }
  state.counters["steps"] = double(steps) / double(state.iterations());
  ScenarioProcessor_Free(p);
}
BENCHMARK(RunOnly)->Unit(benchmark::kMicrosecond);
}  // namespace
