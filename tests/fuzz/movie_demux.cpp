// Fuzzes the movie's demux and decoding jobs: any bytes as a movie file, opened, played and run
// on a clock of our own (with the null sound device mixing) until it finishes or a bound is
// reached, then closed. The seeds are small WebM files with a VP8 and a Vorbis track, so the
// track set-up (the Vorbis header split), the cluster walk and a few decoded frames and packets
// are reached, and a 16 x 16 track whose key frame says another size (8 x 8, 32 x 24,
// 16383 x 16383), which the video job refuses before the decoder sizes its buffers to it. The
// movie must be freed after its close, and nothing may hang.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_folder.h"
#include "movie/movie.h"
#include "movie/movie_threads.h"
#include "platform/audio/audio_device.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "shell/clock.h"
#include "sound/direct_sound.h"

namespace {

FakeClock g_clock{1000};

// Waits in real time, at most 5 s, for f(); aborts on a hang.
template <class F>
void within(F f) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) std::abort();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  FuzzFolder_create("varne_fuzz_movie_demux");
  Timer_SetSource(FakeClock_Source, &g_clock);
  GameTimer_init();
  AudioDevice_SetDefaultBackend(AudioBackend::Null);
  DirectSound_Init(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFolder_put("movie/m.webm", std::string(reinterpret_cast<const char*>(data), size));
  Movie* m = Movie_Open(u"movie\\m.webm", size > 0 && data[0] & 1);
  if (!m) std::abort();
  Movie_Play(m);
  std::vector<int16_t> out(2 * kAudioMixStepFrames);
  // Steps of half a second of the clock: a short movie ends, a long or looping one is cut.
  for (int step = 0; step < 40 && !Movie_IsFinished(m); step++) {
    within([m] { return Movie_hasCaughtUp(m); });
    g_clock.now += 500;
    for (int i = 0; i < 50; i++) AudioNull_Render(out.data(), kAudioMixStepFrames);
  }
  Movie_Close(m);
  within([] { return MovieThreads_liveMovies() == 0; });
  return 0;
}
