// Sound output costs on the null device:
//  - BM_StreamingSounds/N: CPU for one second of output with N streaming sounds playing
//    (mixing plus the 200 ms refills that decode), for 44.1 kHz and 22.05 kHz (resampled) files;
//  - BM_LoopWrap/S: one wrap to a loop begin S seconds into a 4-minute file (the seek decodes
//    from the start), to be set against the 2-second streaming ring;
//  - BM_PlayLatency: Sound_Play (seek, clear, two seconds decoded into the ring) until the first
//    sample is in the output; the counter "frames" is the output frames before it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ogg_material.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/time_events.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "sound/direct_sound.h"
#include "sound/sound.h"
#include "sound/wave_source.h"
#include "stream/stream_io.h"

namespace {

uint32_t ClockSource(void* context) { return static_cast<std::atomic<uint32_t>*>(context)->load(); }

// A game folder with the fixtures, the stream classes, a fake clock and the null device.
struct World {
  std::filesystem::path dir;
  std::atomic<uint32_t> clock{1000};
  World() {
    DebugLog_setEnabled(false);
    dir = std::filesystem::temp_directory_path() / "varne_sound_bench";
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, const std::string& bytes) {
      if (!std::filesystem::exists(dir / name)) std::ofstream(dir / name, std::ios::binary) << bytes;
    };
    write("music44.ogg", Encode(44100 * 20, 2, 44100));
    write("music22.ogg", Encode(22050 * 20, 2, 22050));
    write("long.ogg", Encode(44100 * 240, 2, 44100));
    PathResolver_SetBase(dir);
    StreamIOMan_Setup();
    Timer_SetSource(ClockSource, &clock);
    AudioDevice_SetDefaultBackend(AudioBackend::Null);
    DirectSound_Init(nullptr);
  }
  void step(std::vector<int16_t>* out) {
    AudioNull_Render(out->data(), kAudioMixStepFrames);
    clock.fetch_add(10);
    TimeEvent_Pump();
  }
};

World& world() {
  static World w;
  return w;
}

void BM_StreamingSounds(benchmark::State& state) {
  World& w = world();
  const char16_t* file = state.range(1) == 44100 ? u"music44.ogg" : u"music22.ogg";
  std::vector<Sound*> sounds;
  for (int i = 0; i < state.range(0); ++i) {
    Sound* s = Sound_OpenStream(0, 0, file, 0);
    Sound_SetVolume(s, 3000);
    Sound_Play(s, i * 1000, true);
    sounds.push_back(s);
  }
  std::vector<int16_t> out(2 * kAudioMixStepFrames);
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) w.step(&out);  // one second of output
  }
  state.counters["cpu_per_output_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  for (Sound* s : sounds) Sound_Free(s);
}
BENCHMARK(BM_StreamingSounds)
    ->ArgsProduct({{1, 8, 32}, {44100, 22050}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

void BM_LoopWrap(benchmark::State& state) {
  world();
  WaveSource source;
  WaveSource_OpenFile(&source, u"long.ogg", 0);
  const int begin = int(state.range(0) * 44100);
  for (auto _ : state) SoundDecoder_Seek(source.decoder, begin);
  WaveSource_Close(&source);
}
BENCHMARK(BM_LoopWrap)->Arg(0)->Arg(60)->Arg(120)->Arg(230)->Unit(benchmark::kMillisecond);

void BM_PlayLatency(benchmark::State& state) {
  World& w = world();
  const char16_t* file = state.range(0) == 44100 ? u"music44.ogg" : u"music22.ogg";
  Sound* s = Sound_OpenStream(0, 0, file, 0);
  std::vector<int16_t> out(2 * kAudioMixStepFrames);
  int64_t framesBefore = 0;
  for (auto _ : state) {
    Sound_Play(s, 0, false);
    int64_t frames = 0;
    for (bool heard = false; !heard;) {
      AudioNull_Render(out.data(), 1);
      heard = out[0] != 0 || out[1] != 0;
      if (!heard) ++frames;
    }
    framesBefore = frames;
    state.PauseTiming();
    Sound_Stop(s);
    state.ResumeTiming();
  }
  state.counters["frames"] = double(framesBefore);
  Sound_Free(s);
  (void)w;
}
BENCHMARK(BM_PlayLatency)->Arg(44100)->Arg(22050)->Unit(benchmark::kMillisecond);

}  // namespace
