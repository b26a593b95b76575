// Large data files through the readers the engine uses: the peak of heap memory while a JSON
// file (json_loadFile) or a CSV table (CSV_Load) of 10 and 100 MB is read, against the file's
// size; and the time to free an XML document whose root has many children (linear, not
// quadratic, in their number).
//
// The heap is measured by this program's own operator new and delete (what the readers'
// containers use): live bytes as malloc reports the blocks, and their high-water mark.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>

#include "platform/debug_log.h"
#include "format/csv.h"
#include "format/json.h"
#include "format/xml.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "stream/stream_io.h"

namespace {
std::atomic<int64_t> g_live{0}, g_peak{0};

void* Counted(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  int64_t live = g_live.fetch_add(int64_t(malloc_usable_size(p))) + int64_t(malloc_usable_size(p));
  for (int64_t peak = g_peak.load(); live > peak && !g_peak.compare_exchange_weak(peak, live);) {
  }
  return p;
}

void Uncounted(void* p) {
  if (!p) return;
  g_live.fetch_sub(int64_t(malloc_usable_size(p)));
  std::free(p);
}
}  // namespace

void* operator new(size_t size) { return Counted(size); }
void* operator new[](size_t size) { return Counted(size); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }

namespace {

namespace fs = std::filesystem;

// A game folder in /tmp with the stream classes, removed at exit.
struct Folder {
  fs::path dir;
  Folder() {
    char pattern[] = "/tmp/varne_bench_files_XXXXXX";
    dir = mkdtemp(pattern);
    PathResolver_SetBase(dir);
    DebugLog_setEnabled(false);
    StreamIOMan_Setup();
  }
  ~Folder() {
    StreamIOMan_Release();
    fs::remove_all(dir);
  }
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

// Motion-character timelines: many small objects of numbers and short names.
std::string JsonText(size_t bytes) {
  std::string s = "{\"timelines\":[";
  unsigned seed = 7;
  auto rnd = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % unsigned(n));
  };
  for (int t = 0; s.size() < bytes; ++t) {
    s += "{\"name\":\"motion_" + std::to_string(t) + "\",\"loop\":null,\"frames\":[";
    for (int f = 0; f < 40; ++f) {
      s += "{\"time\":" + std::to_string(f * 33) + ".5,\"x\":" + std::to_string(rnd(1280)) + ".25,\"y\":-" +
           std::to_string(rnd(720)) + ".75,\"scale\":1." + std::to_string(rnd(100)) + ",\"pose\":\"pose_" +
           std::to_string(rnd(50)) + "\"},";
    }
    s += "]},";
  }
  return s + "]}";
}

// A game table in CP932: ids, file names, Japanese captions, numbers, a quoted cell.
std::string CsvText(size_t bytes) {
  std::string caption;
  Text_ToCp932(u"背景・森の小道", &caption);
  std::string s;
  for (int row = 0; s.size() < bytes; ++row) {
    s += std::to_string(100000 + row) + ",bg_forest_" + std::to_string(row % 97) + "," + caption + "," +
         std::to_string(row % 1280) + "," + std::to_string(row % 720) + ",0,1,\"a,b\"\n";
  }
  return s;
}

const fs::path& File(const std::string& name, size_t megabytes, std::string (*make)(size_t)) {
  static std::map<std::string, fs::path> made;
  std::string key = name + std::to_string(megabytes);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  fs::path path = TheFolder().dir / (std::to_string(megabytes) + name);
  std::string text = make(megabytes << 20);
  std::ofstream(path, std::ios::binary) << text;
  return made[key] = path;
}

// Runs load once per iteration and reports the peak of live heap above what was live before,
// in MB and as a multiple of the file's size.
template <typename Load>
void MeasurePeak(benchmark::State& state, const fs::path& file, Load load) {
  const double fileBytes = double(fs::file_size(file));
  double worst = 0;
  for (auto _ : state) {
    int64_t before = g_live.load();
    g_peak.store(before);
    load(Text_FromUtf8(file.filename().string()));
    worst = std::max(worst, double(g_peak.load() - before));
  }
  state.counters["file_MB"] = fileBytes / 1e6;
  state.counters["peak_MB"] = worst / 1e6;
  state.counters["peak_per_file_byte"] = worst / fileBytes;
}

void BM_JsonLoadPeak(benchmark::State& state) {
  const fs::path& file = File(".json", size_t(state.range(0)), JsonText);
  MeasurePeak(state, file, [](const std::u16string& path) {
    json::Value* v = json_loadFile(path.c_str());
    if (!v) std::abort();
    delete v;
  });
}
BENCHMARK(BM_JsonLoadPeak)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CsvLoadPeak(benchmark::State& state) {
  const fs::path& file = File(".csv", size_t(state.range(0)), CsvText);
  MeasurePeak(state, file, [](const std::u16string& path) {
    CsvTable* t = CSV_Load(path.c_str());
    if (CsvTable_GetCount(t) == 0) std::abort();
    CSV_Free(t);
  });
}
BENCHMARK(BM_CsvLoadPeak)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// Freeing a document whose root holds n empty elements.
void BM_XmlFreeSiblings(benchmark::State& state) {
  DebugLog_setEnabled(false);
  std::string text = "<r>";
  for (int64_t i = 0; i < state.range(0); ++i) text += "<e/>";
  text += "</r>";
  for (auto _ : state) {
    state.PauseTiming();
    XmlDocument* doc = XmlDocument_parseUtf8(text, u"siblings.xml");
    state.ResumeTiming();
    XmlDocument_free(doc);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_XmlFreeSiblings)->RangeMultiplier(4)->Range(1 << 12, 1 << 18)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
