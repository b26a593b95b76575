// The movie tests: a headless layer tree on a fake clock (the scene fixture), the software device
// with the YUV effect, real sound on the null device, and WebM files written in the test by
// the project's writer (libvpx's encoder, libvorbisenc). The movie workers run for real; the
// tests step the fake clock and wait (in real time, bounded) until the workers have caught up
// with it, so what a test sees does not depend on how fast the machine is.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "common/sound_world.h"
#include "mixer/background_voice.h"
#include "movie/movie.h"
#include "movie/movie3d.h"
#include "movie/movie_internal.h"
#include "movie/movie_threads.h"
#include "platform/audio/audio_device.h"
#include "render/direct3d.h"
#include "render/render_fixture.h"
#include "render/yuv_shader.h"
#include "scene/scene_fixture.h"
#include "shell/clock.h"
#include "system/config.h"
#include "webm_writer.h"

namespace movietest {

using scene_test::W;

// Seconds of solid colours at 64 x 48 and 30 frames per second, without sound.
inline WebmSpec Colours(std::vector<uint32_t> colours, int w = 64, int h = 48) {
  WebmSpec s;
  s.width = w;
  s.height = h;
  s.frames = static_cast<int>(colours.size()) * 30;
  s.picture = [colours, w, h](int index, uint32_t* rgb) { std::fill(rgb, rgb + w * h, colours[size_t(index / 30)]); };
  return s;
}

// A tone of that many seconds on each channel (a different pitch per channel).
inline void AddTone(WebmSpec* s, int channels, int rate, double seconds) {
  s->channels = channels;
  s->rate = rate;
  s->samples = static_cast<int64_t>(seconds * rate);
  s->sound = [rate](int c, int64_t i) { return 0.4f * float(std::sin(2 * M_PI * (440.0 + 110 * c) * double(i) / rate)); };
}

// The distance of two colours: the largest channel difference.
inline int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
  return d;
}

class MovieTest : public scene_test::SceneTest {
protected:
  static constexpr int kW = 128, kH = 72;

  void SetUp() override {
    SceneTest::SetUp();
    log_ = std::make_unique<LogCapture>();
    sound_ = std::make_unique<SoundWorld>(nullptr);
    Config_init();
    write("data/shader/yuv.fx", "// the engine's YUV conversion\n");
    SetScreenSizes(kW, kH, kW, kH);
    ASSERT_TRUE(Direct3D_init(nullptr));
    FrameLayer_setupCameras();
    YUVShader_init();
    GameTimer_init();
  }
  void TearDown() override {
    Movie_announceClock(false);
    for (Movie* m : open_) Movie_Close(m);
    FrameLayer_shutdown();
    MovieThreads_Stop();
    EXPECT_EQ(MovieThreads_liveMovies(), 0);
    YUVShader_release();
    Direct3D_release();
    Config_freeSoundChannels();
    sound_.reset();
    log_.reset();
    SceneTest::TearDown();
  }

  std::filesystem::path folder() const { return sound_->folder(); }
  void write(const std::string& rel, const std::string& bytes) {
    std::filesystem::path file = folder() / rel;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // A movie file under data/movie; its name as the engine gives it.
  std::u16string file(const std::string& name, const std::vector<uint8_t>& bytes) {
    write("data/movie/" + name, std::string(bytes.begin(), bytes.end()));
    std::u16string path = u"data\\movie\\";
    for (char c : name) path += char16_t(c);
    return path;
  }
  // Opens and keeps a movie (closed at the end of the test).
  Movie* open(const std::u16string& path, int loop = 0) {
    Movie* m = Movie_Open(path.c_str(), loop);
    if (m) open_.push_back(m);
    return m;
  }
  void forget(Movie* m) { open_.erase(std::remove(open_.begin(), open_.end(), m), open_.end()); }

  // Waits in real time (bounded) until f() holds.
  template <class F>
  static bool Eventually(F f, int seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!f()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  static bool CaughtUp(Movie* m) { return Movie_hasCaughtUp(m); }
  // Advances the clock in 10 ms steps (rendering the null device's output, running the layer
  // timers), waiting for the movie at each step; the output is appended to out.
  void Run(Movie* m, int ms, std::vector<int16_t>* out = nullptr) {
    std::vector<int16_t> step(2 * kAudioMixStepFrames);
    for (int t = 0; t < ms; t += 10) {
      scene_test::SceneTest::Frame(10);
      AudioNull_Render(step.data(), kAudioMixStepFrames);
      if (out) out->insert(out->end(), step.begin(), step.end());
      if (m && !Eventually([m] { return CaughtUp(m); })) {
        ADD_FAILURE() << "the movie does not keep up at " << t << " ms: state " << m->state << ", jobs "
                      << m->readAheadState << m->videoState << m->audioState << ", shown " << Movie_shownTime(m);
        return;
      }
    }
  }
  // Plays until the first frame is up (the clock starts at the fake clock's reading).
  void StartPlaying(Movie* m) {
    Movie_Play(m);
    ASSERT_TRUE(Eventually([m] { return Movie_framesUploaded(m) > 0; }));
  }
  // Runs until the movie finished, at most `ms`.
  bool RunToEnd(Movie* m, int ms = 10000, std::vector<int16_t>* out = nullptr) {
    for (int t = 0; t < ms; t += 100) {
      Run(m, 100, out);
      if (Movie_IsFinished(m)) return true;
    }
    return Eventually([m] { return Movie_IsFinished(m) != 0; }, 2);
  }
  // Draws the layer's tree over a clear colour and reads one pixel.
  static void DrawTree(uint32_t clear) {
    Render_clearTarget(clear);
    FrameLayer_drawSubtree(FrameLayer_getRoot());
  }

  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<SoundWorld> sound_;
  std::vector<Movie*> open_;
};

}  // namespace movietest
