// The mixer's costs with 32 streaming sounds, half of them at 22.05 kHz (fades, kind volumes through SoundVolume_ForKind,
// a background voice among them):
//  - BM_MixerAgainstDevice: in one run, 100 mixer passes (what the thread does in about 100 ms)
//    against the null device mixing 100 ms of the same 32 streams; the counter "mixer_share" is
//    the mixer's time over the device's (goal: under 0.10), and "pass_vs_step" one pass against
//    one 10 ms mixing step;
//  - BM_MainThreadWait: with the mixer thread running, the wait of a main-thread mixer call
//    (SoundMixer_SetVolume, which takes the mixer's lock); the counters are its 99th percentile
//    and the pass interval (1 ms of sleep plus a pass) in microseconds, and "p99_share" their
//    quotient (goal: under 0.20).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "mixer/background_voice.h"
#include "mixer/mixer_hooks.h"
#include "mixer/sound_mixer.h"
#include "ogg_material.h"
#include "platform/audio/audio_device.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/format.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"
#include "sound/direct_sound.h"
#include "stream/stream_io.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSounds = 32;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// 32 looping streams in the mixer: kinds BGM, SE, voices of two groups and one background voice;
// every fourth fading.
struct World {
  std::vector<Resource*> sounds;
  World() {
    DebugLog_setEnabled(false);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "varne_mixer_bench";
    std::filesystem::create_directories(dir);
    // Half at 44.1 kHz, half at 22.05 kHz (the sample game's rate, resampled by the device).
    if (!std::filesystem::exists(dir / "a.ogg")) std::ofstream(dir / "a.ogg", std::ios::binary) << Encode(44100 * 10, 2, 44100);
    if (!std::filesystem::exists(dir / "b.ogg")) std::ofstream(dir / "b.ogg", std::ios::binary) << Encode(22050 * 10, 2, 22050);
    for (int i = 0; i < kSounds; ++i) {
      const std::filesystem::path copy = dir / ("s" + std::to_string(i) + ".ogg");
      if (!std::filesystem::exists(copy)) std::filesystem::copy_file(dir / (i % 2 ? "b.ogg" : "a.ogg"), copy);
    }
    PathResolver_SetBase(dir);
    StreamIOMan_Setup();
    AudioDevice_SetDefaultBackend(AudioBackend::Null);
    DirectSound_Init(nullptr);
    ResMan_init();
    SoundStatic_registerType();
    SoundStream_registerType();
    MixerHooks h{};
    h.Config_getVolume = [](void*, uint32_t key) { return key == 8 ? 90 : 80; };
    h.Config_isMuted = [](void*, uint32_t) { return false; };
    h.Config_getFadeBGM = [](void*) { return true; };
    h.VarneSystem_getDuckFactor = [](void*) { return 0.75f; };
    Mixer_setHooks(&h);
    Bgv_Init();
    SoundMixer_SetKindVolumeFunc(SoundVolume_ForKind);
    const uint32_t kinds[] = {0, 1, 0x10009, 0x20009, 0x10006};
    for (int i = 0; i < kSounds; ++i) {
      Resource* r = SoundStream_open(Fmt_String(u"s%d.ogg", i).c_str());
      sounds.push_back(r);
      SoundMixer_Play(r, kinds[i % 5], 0, 100, 0, true);
      if (i % 4 == 0) SoundMixer_Fade(r, SOUND_FADE, 0, 1000000);  // a slow fade: heard all along
    }
  }
};

World& world() {
  static World w;
  return w;
}

void BM_MixerAgainstDevice(benchmark::State& state) {
  world();
  std::vector<int16_t> out(2 * kAudioMixStepFrames);
  Clock::duration mixer{}, device{};
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    for (int i = 0; i < 100; ++i) SoundMixer_RunPass();
    Clock::time_point t1 = Clock::now();
    for (int i = 0; i < 10; ++i) AudioNull_Render(out.data(), kAudioMixStepFrames);
    Clock::time_point t2 = Clock::now();
    mixer += t1 - t0;
    device += t2 - t1;
  }
  state.counters["mixer_us_per_100_passes"] = 1e6 * Seconds(mixer) / double(state.iterations());
  state.counters["device_us_per_100ms"] = 1e6 * Seconds(device) / double(state.iterations());
  state.counters["mixer_share"] = Seconds(mixer) / Seconds(device);
  // One pass against one 10 ms mixing step of the device.
  state.counters["pass_vs_step"] = (Seconds(mixer) / 100) / (Seconds(device) / 10);
}
BENCHMARK(BM_MixerAgainstDevice)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_MainThreadWait(benchmark::State& state) {
  World& w = world();
  // One pass alone, for the interval.
  Clock::time_point p0 = Clock::now();
  for (int i = 0; i < 1000; ++i) SoundMixer_RunPass();
  const double passUs = 1e6 * Seconds(Clock::now() - p0) / 1000.0;
  SoundMixer_Start();
  std::vector<double> waits;
  size_t n = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    SoundMixer_SetVolume(w.sounds[n++ % kSounds], 100);
    waits.push_back(1e6 * Seconds(Clock::now() - t0));
    // Calls come at the main thread's own pace, not back to back.
    std::this_thread::sleep_for(std::chrono::microseconds(137));
  }
  SoundMixer_Shutdown();  // stops every sound: this benchmark runs last
  std::sort(waits.begin(), waits.end());
  const double p99 = waits.empty() ? 0 : waits[std::min(waits.size() - 1, size_t(double(waits.size()) * 0.99))];
  const double intervalUs = 1000.0 + passUs;
  state.counters["p99_wait_us"] = p99;
  state.counters["pass_interval_us"] = intervalUs;
  state.counters["p99_share"] = p99 / intervalUs;
}
BENCHMARK(BM_MainThreadWait)->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
