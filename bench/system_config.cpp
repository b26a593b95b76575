// saveConfig (every setting, the user strings and the sound settings formatted and written to
// the registry store in one batch) against the least such a save can cost: one atomic write
// (temporary file, flush, rename, folder flush) of the same bytes the store holds afterwards.
// Both write into a temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/atomic_file.h"
#include "platform/debug_log.h"
#include "platform/registry_store.h"
#include "system/config.h"

namespace fs = std::filesystem;

namespace {

struct Folder {
  fs::path path;
  Folder() {
    char pattern[] = "/tmp/varne_bench_config_XXXXXX";
    path = mkdtemp(pattern);
    RegStore_SetFile(path / "registry");
    DebugLog_setEnabled(false);
    Config_init();
  }
  ~Folder() {
    Config_freeSoundChannels();
    RegStore_SetFile({});
    fs::remove_all(path);
  }
};

void BM_SaveConfig(benchmark::State& state) {
  Folder folder;
  saveConfig();
  for (auto _ : state) saveConfig();
  state.counters["bytes"] = static_cast<double>(fs::file_size(folder.path / "registry"));
}
BENCHMARK(BM_SaveConfig)->UseRealTime();

void BM_AtomicWriteOfTheSameBytes(benchmark::State& state) {
  Folder folder;
  saveConfig();
  std::ifstream in(folder.path / "registry", std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  fs::path target = folder.path / "copy";
  for (auto _ : state) benchmark::DoNotOptimize(AtomicFile_Replace(target, bytes));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_AtomicWriteOfTheSameBytes)->UseRealTime();

}  // namespace
