// Characters: the mouth's timeline of a 10 s voice (LipSync_fromVoice) against the Ogg reader
// decoding that voice in the same blocks of 735 samples; the aim is the first within 1.2 times
// the second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "ogg_material.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "resource/motion_timeline.h"
#include "sound/ogg_reader.h"
#include "stream/stream_io.h"

namespace {

// A game folder holding a 10 s voice at 44100 Hz; once.
void startFolder() {
  static bool started = false;
  if (started) return;
  started = true;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "varne_bench_adv_characters";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "voice.ogg", std::ios::binary) << Encode(44100 * 10, 1, 44100);
  DebugLog_setEnabled(false);
  PathResolver_SetBase(dir);
  StreamIOMan_Setup();
}

void BM_LipSyncOfATenSecondVoice(benchmark::State& state) {
  startFolder();
  for (auto _ : state) {
    Timeline* timeline = LipSync_fromVoice(u"voice.ogg");
    if (!timeline) state.SkipWithError("no timeline");
    Timeline_delete(timeline);
  }
}
BENCHMARK(BM_LipSyncOfATenSecondVoice)->Unit(benchmark::kMillisecond);

void BM_OggDecodeOfATenSecondVoice(benchmark::State& state) {
  startFolder();
  std::vector<int16_t> block(735);
  for (auto _ : state) {
    OggReader* reader = OggReader_Open(u"voice.ogg", 16);
    while (OggReader_Read(reader, block.data(), 735) > 0) {
    }
    OggReader_Close(reader);
  }
}
BENCHMARK(BM_OggDecodeOfATenSecondVoice)->Unit(benchmark::kMillisecond);

}  // namespace
