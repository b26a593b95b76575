// Reading a 64 MiB archive member sequentially through FILE (plain and CFI-scrambled archive)
// and randomly in 4 KiB pieces through CACHE_I, against read(2) of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "stream/archive.h"
#include "stream/archive_writer.h"
#include "stream/scramble.h"
#include "stream/stream_io.h"

namespace fs = std::filesystem;

namespace {

// 64u << 20 is 67108864, which still fits the int offsets used by the random reads.
constexpr size_t kMember = 64u << 20;
// Shared by the raw and the archive reads, so both ask for the same piece size: 1024 full pieces
// make up the member.
constexpr int kChunk = 65536;

// The data shared by all the benchmarks here: a temporary folder with the same bytes in a plain
// archive, data1.dat, and a CFI-scrambled one, data2.dat.
struct Game {
  fs::path dir;
  int64_t plainOffset = 0;  // where the member's bytes start inside data1.dat

  Game() {
    DebugLog_setEnabled(false);
    char pattern[] = "/tmp/varne_bench_XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    dir = mkdtemp(pattern);
    PackNode member;
    member.name = u"big.bin";
    member.data.resize(kMember);
    uint32_t seed = 7;
    // A fixed seed gives the same bytes on every run. The product wraps at 32 bits and bits 16 to
    // 23 are kept; the first byte is 0x6C.
    for (char& c : member.data) c = char((seed = seed * 1103515245u + 12345u) >> 16);
    PackNode root;
    root.folder = true;
    root.children.push_back(member);
    std::string error;
    if (!LibArchive_writeTreeToFile(root, 0, dir / "data1.dat", &error)) std::abort();
    // The second name differs so that opening by name alone decides which archive is read.
    root.children[0].name = u"bigc.bin";
    if (!LibArchive_writeTreeToFile(root, kScrambleCfi, dir / "data2.dat", &error)) std::abort();
    PathResolver_SetBase(dir);
    StreamIOMan_Setup();
    plainOffset = 1024;  // one entry header sector, then the data
  }
  // Streams and archives are shut before the folder is deleted. The error code keeps a failed
  // removal from throwing out of the destructor.
  ~Game() {
    StreamIOMan_Release();
    DataArchives_closeAll();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Built on first use and destroyed at normal program exit. Callers reach it before their timed
// loop, which keeps the cost of writing the archives out of the results.
Game& game() {
  static Game g;
  return g;
}

// Opening and closing the stream are inside the timed loop, as they are in the raw version.
void readAllThrough(benchmark::State& state, const char16_t* path, const char16_t* cls) {
  game();
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    StreamIO* s = StreamIO_Open(path, cls);
    if (!s) {
      state.SkipWithError("open failed");
      return;
    }
    size_t total = 0;
    int got;
    while ((got = StreamIO_Read(s, buffer.data(), kChunk)) > 0) total += size_t(got);
    StreamIO_Close(s);
    // The read loop ends on zero and on a negative result alike, so the total is what reveals a
    // pass that stopped early.
    if (total != kMember) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMember));
}

void BM_RawSequential(benchmark::State& state) {
  Game& g = game();
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    int fd = open((g.dir / "data1.dat").c_str(), O_RDONLY);
    lseek(fd, g.plainOffset, SEEK_SET);
    size_t total = 0;
    while (total < kMember) {
      // The cap stops the read at the member's end, even if the archive file goes on after it.
      ssize_t got = read(fd, buffer.data(), std::min<size_t>(kChunk, kMember - total));
      if (got <= 0) break;
      total += size_t(got);
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMember));
}

void BM_FilePlainSequential(benchmark::State& state) { readAllThrough(state, u"big.bin", u"FILE"); }
void BM_FileCfiSequential(benchmark::State& state) { readAllThrough(state, u"bigc.bin", u"FILE"); }

// 4096 reads of 4 KiB at offsets from a fixed pseudo-random sequence.
std::vector<int> randomOffsets() {
  std::vector<int> out(4096);
  uint32_t seed = 11;
  // The shift leaves 28 bits, enough to span the member, and the modulus keeps offset + 4096
  // inside it. The first offset is 20482286, which is not a multiple of 4096, so reads may
  // straddle pages.
  for (int& o : out) o = int(((seed = seed * 1103515245u + 12345u) >> 4) % (kMember - 4096));
  return out;
}

void BM_RawRandom4K(benchmark::State& state) {
  Game& g = game();
  std::vector<int> offsets = randomOffsets();
  char buffer[4096];
  int fd = open((g.dir / "data1.dat").c_str(), O_RDONLY);
  for (auto _ : state) {
    for (int o : offsets) {
      // pread takes the position with the call, so this baseline spends one system call per piece
      // and no seek.
      if (pread(fd, buffer, sizeof buffer, g.plainOffset + o) != 4096) state.SkipWithError("short read");
    }
    benchmark::DoNotOptimize(buffer);
  }
  close(fd);
  // One iteration is 4096 reads of 4096 bytes, 16 MiB.
  state.SetBytesProcessed(int64_t(state.iterations()) * 4096 * 4096);
}

void BM_CacheRandom4K(benchmark::State& state) {
  game();
  std::vector<int> offsets = randomOffsets();
  // The argument is only tested for being above zero: another positive value would still open
  // "CACHE_I:64", so a new size needs a change here too.
  const char16_t* cls = state.range(0) > 0 ? u"CACHE_I:64" : u"CACHE_I";
  char buffer[4096];
  // One stream serves all iterations, so opening isn't timed and later iterations repeat the same
  // offsets on a stream already used.
  StreamIO* s = StreamIO_Open(u"big.bin", cls);
  for (auto _ : state) {
    for (int o : offsets) {
      StreamIO_Seek(s, o, 0);
      if (StreamIO_Read(s, buffer, 4096) != 4096) state.SkipWithError("short read");
    }
    benchmark::DoNotOptimize(buffer);
  }
  StreamIO_Close(s);
  state.SetBytesProcessed(int64_t(state.iterations()) * 4096 * 4096);
}

}  // namespace

BENCHMARK(BM_RawSequential)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilePlainSequential)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileCfiSequential)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRandom4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheRandom4K)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond);
