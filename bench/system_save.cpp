// Save data against the least it can cost:
// - QuickJump_compress of a 1 MiB state (read and deflated in 1024-byte pieces into a memory
//   stream) against zlib's compress2 of the same bytes at the same level in one call;
// - a slot save (a 256 KiB game-state record, 50 quick-jump snapshots, the thumbnail, composed in
//   memory and written through FILE_O) against one write, fsync and rename of the same bytes.
// Both write into a temporary folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "script/compiler/compiler.h"
#include "script/processor.h"
#include "stream/stream_io.h"
#include "adv/save/quick_jump.h"
#include "adv/tag/tag_parser.h"
#include "adv/tag/tag_queue.h"
#include "format/xml.h"
#include "adv/save/save_data.h"
#include "adv/save/save_file.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

namespace {

// Text-like runs and noise, about as compressible as a game state.
std::string State(size_t size) {
  std::string bytes(size, '\0');
  uint32_t seed = 99;
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    switch ((i / 256) % 4) {
      case 0: bytes[i] = char('a' + (seed >> 16) % 26); break;  // names and texts
      case 1: bytes[i] = (i % 4) ? 0 : char(seed >> 16); break;  // small integers
      case 2: bytes[i] = 0; break;                              // cleared memory
      default: bytes[i] = char(seed >> 16); break;              // noise
    }
  }
  return bytes;
}

void BM_QuickJumpCompress(benchmark::State& state) {
  DebugLog_setEnabled(false);
  StreamIOMan_Setup();
  std::string plain = State(size_t(1) << 20);
  StreamIO* source = SaveFile_memoryStream(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
  size_t packed = 0;
  for (auto _ : state) {
    StreamIO_Seek(source, 0, SEEK_SET);
    StreamIO* out = QuickJump_compress(source);
    packed = MemStream_Size(out);
    StreamIO_Close(out);
  }
  StreamIO_Close(source);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
  state.counters["packed"] = double(packed);
}
BENCHMARK(BM_QuickJumpCompress)->Unit(benchmark::kMillisecond);

void BM_Compress2InOneCall(benchmark::State& state) {
  std::string plain = State(size_t(1) << 20);
  std::vector<Bytef> out(compressBound(uLong(plain.size())));
  uLongf packed = 0;
  for (auto _ : state) {
    packed = uLongf(out.size());
    compress2(out.data(), &packed, reinterpret_cast<const Bytef*>(plain.data()), uLong(plain.size()),
              Z_DEFAULT_COMPRESSION);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
  state.counters["packed"] = double(packed);
}
BENCHMARK(BM_Compress2InOneCall)->Unit(benchmark::kMillisecond);

// A game folder and a home in a temporary folder, a program in the main context, a record of about
// 256 KiB (delayed tags) and 50 snapshots.
struct Game {
  fs::path root;
  Game() {
    char pattern[] = "/tmp/varne_bench_save_XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "game/data/system");
    std::ofstream(root / "game/data/system/varne.ini") << "[SYSTEM]\r\nBRAND=Bench\r\nTITLE=Save\r\nPRODUCT=BENCH\r\n";
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    DebugLog_setEnabled(false);
    PathResolver_Reset();
    PathResolver_SetBase(root / "game");
    StreamIOMan_Setup();
    initAppDataFolder();
    loadSystemSettings();
    VarneSystem_init();
    // The record's bulk: 256 delayed tags of about 1 KiB each, saved with the game.
    TagQueue_create();
    for (int i = 0; i < 256; ++i) {
      std::u16string text = u"<layer parent='back' id='p" + Text_FromUtf8(std::to_string(i)) + u"' src='" +
                            std::u16string(480, u'a' + char16_t(i % 26)) + u"' delay='60'>";
      XmlNode* tag = TagParser_parse(text.c_str());
      TagQueue_add(tag);
      XmlNode_delete(tag);
    }
    CompileOptions options;
    options.globalScope = Compiler_NewGlobalScope();
    options.functions = FunctionTable_New();
    Program* program = Compiler_CompileText(u"bench.vx", u"int route;\nint plain;\nmain:\n", &options);
    ScenarioProcessor_Install(VarneSystem_getMainContext(), program, options.globalScope, options.functions);
    QuickJump_clear();
    while (QuickJump_snapshots().size() < 50) QuickJump_step();
  }
  ~Game() {
    QuickJump_clear();
    TagQueue_destroy();
    VarneSystem_freeContexts();
    StreamIOMan_Release();
    fs::remove_all(root);
  }
};

void BM_SaveSlot(benchmark::State& state) {
  Game game;
  SaveFile_makeThumbnailOnce();
  for (auto _ : state) benchmark::DoNotOptimize(SaveData_saveSlot(0));
  std::u16string path;
  SaveFile_slotPath(0, &path);
  state.counters["bytes"] = double(fs::file_size(Text_ToUtf8(path)));
  SaveFile_freeThumbnail();
}
BENCHMARK(BM_SaveSlot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteFsyncRenameOfTheSameBytes(benchmark::State& state) {
  Game game;
  SaveFile_makeThumbnailOnce();
  SaveData_saveSlot(0);
  SaveFile_freeThumbnail();
  std::u16string path;
  SaveFile_slotPath(0, &path);
  std::ifstream in(Text_ToUtf8(path), std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::string target = (game.root / "copy").string(), temp = target + ".tmp";
  for (auto _ : state) {
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
    fsync(fd);
    close(fd);
    std::rename(temp.c_str(), target.c_str());
  }
  state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_WriteFsyncRenameOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
