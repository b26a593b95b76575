// One second of a 22050 Hz buffer brought to the output's 44100 Hz, in the mixer's passes of
// 441 frames: the doubler (the library's filter taps applied directly, as the device mixes such
// buffers) against libsamplerate's callback reader with the same converter, its peer, on the
// same input; mono (the sample's music and sounds) and stereo. Nine repetitions each with the
// minimum, median and maximum, and the machine's 1-minute load average as a counter.
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/audio/audio_doubler.h"

namespace {

constexpr int kPass = 441;
constexpr int kSecond = 44100;

struct Looping {
  std::vector<float> data;
  int channels = 1;
  size_t at = 0;
  std::vector<float> chunk;
};

Looping Music(int channels) {
  Looping in;
  in.channels = channels;
  in.data.resize(size_t(22050) * size_t(channels));
  uint32_t seed = 7;
  for (float& v : in.data) v = float(int32_t((seed = seed * 1664525u + 1013904223u) >> 16) - 32768) * 0.5f;
  return in;
}

int Pull(void* context, float* dst, int frames) {
  auto* in = static_cast<Looping*>(context);
  const size_t total = in->data.size() / size_t(in->channels);
  for (int i = 0; i < frames; ++i, in->at = (in->at + 1) % total)
    std::memcpy(dst + size_t(i) * in->channels, in->data.data() + in->at * in->channels, sizeof(float) * in->channels);
  return frames;
}

long Callback(void* context, float** data) {
  auto* in = static_cast<Looping*>(context);
  in->chunk.resize(size_t(kAudioDoublerChunkFrames) * in->channels);
  *data = in->chunk.data();
  return Pull(in, in->chunk.data(), kAudioDoublerChunkFrames);
}

double Load() {
  std::ifstream in("/proc/loadavg");
  double load = -1;
  in >> load;
  return load;
}

void BM_Doubler(benchmark::State& state) {
  const int channels = int(state.range(0));
  if (!AudioDoubler_Available()) {
    state.SkipWithError("the doubler does not give the library's output here");
    return;
  }
  Looping in = Music(channels);
  AudioDoubler d;
  AudioDoubler_Reset(&d, channels);
  std::vector<float> out(size_t(kPass) * channels);
  for (auto _ : state)
    for (int done = 0; done < kSecond; done += kPass)
      benchmark::DoNotOptimize(AudioDoubler_Read(&d, out.data(), kPass, Pull, &in));
  state.counters["load"] = Load();
}
BENCHMARK(BM_Doubler)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

void BM_Libsamplerate(benchmark::State& state) {
  const int channels = int(state.range(0));
  Looping in = Music(channels);
  int error = 0;
  SRC_STATE* src = src_callback_new(Callback, SRC_SINC_FASTEST, channels, &error, &in);
  std::vector<float> out(size_t(kPass) * channels);
  for (auto _ : state)
    for (int done = 0; done < kSecond; done += kPass) benchmark::DoNotOptimize(src_callback_read(src, 2.0, kPass, out.data()));
  src_delete(src);
  state.counters["load"] = Load();
}
BENCHMARK(BM_Libsamplerate)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

}  // namespace
