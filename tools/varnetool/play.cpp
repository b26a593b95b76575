// varnetool play FILE.ogg [--loop BEGIN END] [--volume P] [--out FILE.wav]
//
// Plays a file as a streaming Sound: on the real output device (until it ends, or until
// interrupted when it loops), or, with --out, on the null device, writing what was mixed as a
// 44100 Hz stereo WAV file. With loop points the written file holds the first pass and two
// more passes of the loop.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/audio/time_events.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "sound/direct_sound.h"
#include "sound/sound.h"
#include "stream/stream_io.h"

namespace {

std::atomic<bool> g_interrupted{false};

void onInterrupt(int) { g_interrupted.store(true); }

uint32_t clockSource(void* context) { return static_cast<std::atomic<uint32_t>*>(context)->load(); }

bool parseInt(const char* text, long min, long max, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < min || v > max) return false;
  *out = static_cast<int>(v);
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: varnetool play FILE.ogg [--loop BEGIN END] [--volume P] [--out FILE.wav]\n");
  return 2;
}

// Mixes on the null device with a clock of our own, 10 ms at a time, until the sound stops or
// `maxFrames` have been written.
bool renderToWav(Sound* sound, size_t maxFrames, const std::filesystem::path& out) {
  std::atomic<uint32_t> clock{1000};
  Timer_SetSource(clockSource, &clock);
  Sound_Play(sound, 0, false);
  std::vector<int16_t> mixed;
  std::vector<int16_t> step(2 * kAudioMixStepFrames);
  while (Sound_IsPlaying(sound) && mixed.size() / 2 < maxFrames) {
    AudioNull_Render(step.data(), kAudioMixStepFrames);
    mixed.insert(mixed.end(), step.begin(), step.end());
    clock.fetch_add(10);
    TimeEvent_Pump();
  }
  Sound_Stop(sound);
  Timer_SetSource(nullptr, nullptr);
  return AudioWav_Write(out, mixed.data(), mixed.size() / 2);
}

}  // namespace

int VarneTool_play(int argc, char** argv) {
  if (argc < 2) return usage();
  const char* file = argv[1];
  bool loop = false;
  int loopBegin = 0, loopEnd = 0, volume = 100;
  const char* outPath = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--loop") == 0 && i + 2 < argc) {
      if (!parseInt(argv[i + 1], 0, INT32_MAX, &loopBegin) || !parseInt(argv[i + 2], 0, INT32_MAX, &loopEnd)) return usage();
      loop = true;
      i += 2;
    } else if (std::strcmp(argv[i], "--volume") == 0 && i + 1 < argc) {
      if (!parseInt(argv[++i], 0, 100, &volume)) return usage();
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      outPath = argv[++i];
    } else {
      return usage();
    }
  }

  std::error_code ec;
  const std::filesystem::path host = std::filesystem::canonical(file, ec);
  if (ec || !std::filesystem::is_regular_file(host)) {
    std::fprintf(stderr, "play: cannot find %s\n", file);
    return 1;
  }
  PathResolver_SetBase(host.parent_path());
  StreamIOMan_Setup();
  AudioDevice_SetDefaultBackend(outPath ? AudioBackend::Null : AudioBackend::Sdl);
  if (!DirectSound_Init(nullptr)) {
    std::fprintf(stderr, "play: no sound device\n");
    StreamIOMan_Release();
    return 1;
  }
  const std::u16string name = Text_FromUtf8(host.filename().string());
  Sound* sound = Sound_OpenStream(0, 0, name.c_str(), 0);
  int status = 0;
  if (!sound) {
    std::fprintf(stderr, "play: %s is not an Ogg Vorbis file this engine can play\n", file);
    status = 1;
  } else {
    const int rate = Sound_SampleRate(sound);
    const int samples = Sound_SampleCount(sound);
    std::printf("%s: %d Hz, %d channels, %d samples (%.2f s)\n", file, rate, int(sound->source.format.channels),
                samples, rate ? double(samples) / rate : 0.0);
    if (samples <= 0) {
      // Headers without audio, or a last page whose end position cannot be right.
      std::fprintf(stderr, "play: %s holds no audio to play (no samples, or a damaged end position)\n", file);
      status = 1;
    } else {
      if (loop) {
        Sound_SetLoop(sound, true, loopBegin, loopEnd);
        if (!sound->source.loopPoints) std::fprintf(stderr, "play: loop points refused, playing without them\n");
      }
      const int p = 100 - volume;
      Sound_SetVolume(sound, 10000 - p * p);
      if (outPath) {
        // The whole file, plus two passes of the loop when there is one.
        const int64_t end = sound->source.loopEnd > 0 ? sound->source.loopEnd : samples;
        const int64_t span = sound->source.loopPoints ? end - sound->source.loopBegin : 0;
        const double seconds = rate ? double(samples + 2 * span) / rate + 1.0 : 0.0;
        if (renderToWav(sound, size_t(seconds * kAudioOutputRate), outPath)) {
          std::printf("wrote %s\n", outPath);
        } else {
          std::fprintf(stderr, "play: cannot write %s\n", outPath);
          status = 1;
        }
      } else {
        std::signal(SIGINT, onInterrupt);
        Sound_Play(sound, 0, false);
        while (Sound_IsPlaying(sound) && !g_interrupted.load()) Thread_Sleep(50);
        std::signal(SIGINT, SIG_DFL);
      }
    }
    Sound_Free(sound);
  }
  DirectSound_Release();
  TimeEvent_WaitThreadsEnded();
  StreamIOMan_Release();
  return status;
}

#include "commands.h"
VARNETOOL_COMMAND(play, "play FILE.ogg [--loop BEGIN END] [--volume P] [--out FILE.wav]   play a sound", VarneTool_play);
