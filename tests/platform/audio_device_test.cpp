/*
 * Mixes sound by hand: each test opens the device on its null backend, fills buffers through lock
 * and unlock, plays them, and pulls the mixed stereo frames with AudioNull_Render. Time passes
 * only when a test renders, so cursors, ends of play and samples can be compared exactly.
 * Positions and sizes are in bytes of the buffer's own format, while rendered frames are pairs of
 * 16-bit samples at the output rate. Resampled sound is measured against libsamplerate run beside
 * the device. The WAV tests need no device and compare files byte for byte.
 */
#include "platform/audio/audio_device.h"

#include <gtest/gtest.h>
#include <samplerate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/audio/audio_doubler.h"

namespace {

// Gives each test a newly opened device and owns the buffers made through create(), so a test can
// leave at a failed assertion without releasing them.
class AudioDeviceTest : public ::testing::Test {
protected:
  // A fatal failure here makes GoogleTest skip the test's body, so no test runs without a device.
  void SetUp() override { ASSERT_TRUE(AudioDevice_Open(AudioBackend::Null)); }
  // Buffers go before the device. One test has closed the device itself by now, so both the
  // release and a second close have to work after that.
  void TearDown() override {
    for (AudioBuffer* b : buffers_) AudioBuffer_Release(b);
    AudioDevice_Close();
  }

  // `bytes` is the whole size, not a count of frames: 100 frames of 16-bit stereo are 400. A
  // failure is recorded but does not end the test, and the caller then gets null.
  AudioBuffer* create(int channels, uint32_t rate, uint32_t bytes) {
    AudioBuffer* b = nullptr;
    EXPECT_EQ(AudioBuffer_Create(WaveFormat_Pcm16(uint16_t(channels), rate), bytes, &b), AUDIO_OK);
    if (b) buffers_.push_back(b);
    return b;
  }

  // The samples must fill the buffer exactly, as the length check demands: 441 stereo frames are
  // 882 samples and 1764 bytes. A failed assertion leaves only this helper; the calling test goes
  // on.
  static void write(AudioBuffer* b, const std::vector<int16_t>& samples) {
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(AudioBuffer_Lock(b, 0, 0, &p1, &n1, &p2, &n2, AUDIOLOCK_ENTIREBUFFER), AUDIO_OK);
    ASSERT_EQ(n1, samples.size() * 2);
    std::memcpy(p1, samples.data(), n1);
    ASSERT_EQ(AudioBuffer_Unlock(b, p1, n1, p2, n2), AUDIO_OK);
  }

  // Moves the device on by `frames` and returns two samples per frame, left then right, whatever
  // the buffers' channel counts. Every playing buffer is in the result, so a test stops those it
  // no longer wants to hear.
  static std::vector<int16_t> render(int frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    EXPECT_EQ(AudioNull_Render(out.data(), frames), frames);
    return out;
  }

  // The play position in bytes; the write position is dropped.
  static uint32_t cursor(AudioBuffer* b) {
    uint32_t play = 0, write = 0;
    AudioBuffer_GetCurrentPosition(b, &play, &write);
    return play;
  }

  std::vector<AudioBuffer*> buffers_;
};

// Steps of 37 between -10000 and 9999, starting -10000, -9963. No value comes twice in the lengths
// used here, so sound shifted by even one sample does not compare equal.
std::vector<int16_t> Ramp(size_t n) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = int16_t((i * 37) % 20000 - 10000);
  return v;
}

}  // namespace

TEST_F(AudioDeviceTest, LockHandsOutTwoRegionsAcrossTheEnd) {
  AudioBuffer* b = create(2, 44100, 1000);
  void *p1, *p2;
  uint32_t n1, n2;
  // 800 + 300 passes the end at 1000: 200 bytes up to the end, then 100 from the start.
  ASSERT_EQ(AudioBuffer_Lock(b, 800, 300, &p1, &n1, &p2, &n2, 0), AUDIO_OK);
  EXPECT_EQ(n1, 200u);
  EXPECT_EQ(n2, 100u);
  // The refused call gets the same variables, and the fills below still use the first lock's
  // regions, so a refusal must leave them as they were.
  EXPECT_EQ(AudioBuffer_Lock(b, 0, 4, &p1, &n1, &p2, &n2, 0), AUDIOERR_INVALIDCALL);  // one at a time
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  ASSERT_EQ(AudioBuffer_Unlock(b, p1, n1, p2, n2), AUDIO_OK);
  ASSERT_EQ(AudioBuffer_Lock(b, 0, 0, &p1, &n1, &p2, &n2, AUDIOLOCK_ENTIREBUFFER), AUDIO_OK);
  const uint8_t* all = static_cast<const uint8_t*>(p1);
  EXPECT_EQ(n1, 1000u);
  EXPECT_EQ(p2, nullptr);
  // The second region landed on bytes 0 to 99. Byte 100 was never written and shows that a new
  // buffer holds zeros.
  EXPECT_EQ(all[0], 0x22);
  EXPECT_EQ(all[99], 0x22);
  EXPECT_EQ(all[100], 0);
  EXPECT_EQ(all[800], 0x11);
  EXPECT_EQ(all[999], 0x11);
  // Nothing was written under this lock, so both lengths are given as 0.
  ASSERT_EQ(AudioBuffer_Unlock(b, p1, 0, p2, 0), AUDIO_OK);
  // An offset equal to the size, an empty range without the entire-buffer flag, and a range one
  // frame longer than the buffer.
  struct Bad {
    uint32_t offset, bytes;
  } bad[] = {{1000, 4}, {0, 0}, {0, 1004}};
  for (const Bad& c : bad) EXPECT_EQ(AudioBuffer_Lock(b, c.offset, c.bytes, &p1, &n1, &p2, &n2, 0), AUDIOERR_INVALIDPARAM);
  EXPECT_EQ(AudioBuffer_GetSize(b), 1000u);
}

TEST_F(AudioDeviceTest, CreateChecksFormatSizeAndDevice) {
  AudioBuffer* b = nullptr;
  WaveFormat eightBit = WaveFormat_Pcm16(2, 44100);
  eightBit.bitsPerSample = 8;
  // Two channels of one byte each: the format agrees with itself, so only the sample depth can be
  // the reason for the refusal.
  eightBit.blockAlign = 2;
  EXPECT_EQ(AudioBuffer_Create(eightBit, 400, &b), AUDIOERR_BADFORMAT);
  // Nine channels make 18-byte frames and 1800 is 100 of them, so the size is valid and the
  // channel count is what is refused.
  EXPECT_EQ(AudioBuffer_Create(WaveFormat_Pcm16(9, 44100), 1800, &b), AUDIOERR_BADFORMAT);
  EXPECT_EQ(AudioBuffer_Create(WaveFormat_Pcm16(2, 0), 400, &b), AUDIOERR_BADFORMAT);
  // 402 is not a multiple of the 4-byte frame.
  EXPECT_EQ(AudioBuffer_Create(WaveFormat_Pcm16(2, 44100), 402, &b), AUDIOERR_INVALIDPARAM);
  EXPECT_EQ(AudioBuffer_Create(WaveFormat_Pcm16(2, 44100), 0, &b), AUDIOERR_INVALIDPARAM);
  EXPECT_EQ(b, nullptr);
  AudioBuffer* kept = create(2, 44100, 400);
  AudioDevice_Close();
  EXPECT_EQ(AudioBuffer_Create(WaveFormat_Pcm16(2, 44100), 400, &b), AUDIOERR_UNINITIALIZED);
  // A buffer outlives the device; nothing mixes it.
  EXPECT_EQ(AudioBuffer_Play(kept, 0), AUDIO_OK);
  int16_t out[8];
  EXPECT_EQ(AudioNull_Render(out, 4), 0);
}

TEST_F(AudioDeviceTest, PlaysOnceOrLoopsAndTheCursorIsWhatWasMixed) {
  const std::vector<int16_t> ramp = Ramp(2 * 1000);
  AudioBuffer* b = create(2, 44100, 4000);
  write(b, ramp);
  ASSERT_EQ(AudioBuffer_Play(b, 0), AUDIO_OK);
  std::vector<int16_t> out = render(300);
  EXPECT_EQ(cursor(b), 1200u);
  // 700 frames are left, so the last 200 of these 900 lie past the end: 1400 samples of ramp, then
  // 400 zeros.
  out = render(700 + 200);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 1400), std::vector<int16_t>(ramp.begin() + 600, ramp.end()));
  EXPECT_EQ(std::vector<int16_t>(out.begin() + 1400, out.end()), std::vector<int16_t>(400, 0));
  uint32_t status = 1;
  AudioBuffer_GetStatus(b, &status);
  EXPECT_EQ(status, 0u);
  // 400 bytes are 100 frames or 200 samples, hence the ramp from its sample 200 below.
  AudioBuffer_SetCurrentPosition(b, 400);
  ASSERT_EQ(AudioBuffer_Play(b, AUDIOPLAY_LOOPING), AUDIO_OK);
  AudioBuffer_GetStatus(b, &status);
  EXPECT_EQ(status, AUDIOSTATUS_PLAYING | AUDIOSTATUS_LOOPING);
  // Exactly one turn of the loop, from frame 100 round to frame 100, which is why the cursor reads
  // 400 again after the stop.
  out = render(1000);
  std::vector<int16_t> expected(ramp.begin() + 200, ramp.end());
  expected.insert(expected.end(), ramp.begin(), ramp.begin() + 200);
  EXPECT_EQ(out, expected);
  AudioBuffer_Stop(b);
  EXPECT_EQ(render(10), std::vector<int16_t>(20, 0));
  EXPECT_EQ(cursor(b), 400u);
}

TEST_F(AudioDeviceTest, VolumeScalesInDecibelsAndSilenceStillConsumes) {
  std::vector<int16_t> loud(2 * 441, 20000);
  AudioBuffer* b = create(2, 44100, 441 * 4);
  write(b, loud);
  // Volume is in hundredths of a decibel, a gain of 10^(volume / 2000): -600 gives 20000 * 0.5012
  // = 10024, and -10000 gives 0.2, which rounds to 0.
  struct Case {
    int32_t volume;
    int expected;
  } cases[] = {{0, 20000}, {-600, 10024}, {-2000, 2000}, {-10000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    ASSERT_EQ(AudioBuffer_SetVolume(b, c.volume), AUDIO_OK);
    AudioBuffer_SetCurrentPosition(b, 0);
    AudioBuffer_Play(b, 0);
    const std::vector<int16_t> out = render(441);
    EXPECT_NEAR(out[0], c.expected, 1);
    // Sample 881 is the last of the 441 frames: the volume holds over the whole render, with no
    // fade.
    EXPECT_NEAR(out[881], c.expected, 1);
    uint32_t status = 1;
    AudioBuffer_GetStatus(b, &status);
    EXPECT_EQ(status, 0u);  // played to its end, audible or not
  }
  EXPECT_EQ(AudioBuffer_SetVolume(b, 1), AUDIOERR_INVALIDPARAM);
  EXPECT_EQ(AudioBuffer_SetVolume(b, -10001), AUDIOERR_INVALIDPARAM);
}

// A buffer of silence (made so, or written with zeros) only moves its cursor; what is written
// into it later, in any part, is heard from then on.
TEST_F(AudioDeviceTest, SilenceMovesTheCursorAndWhatIsWrittenLaterIsHeard) {
  AudioBuffer* b = create(2, 44100, 1000 * 4);
  write(b, std::vector<int16_t>(2 * 1000, 0));
  ASSERT_EQ(AudioBuffer_Play(b, AUDIOPLAY_LOOPING), AUDIO_OK);
  EXPECT_EQ(render(700), std::vector<int16_t>(2 * 700, 0));
  EXPECT_EQ(cursor(b), 2800u);
  const std::vector<int16_t> ramp = Ramp(2 * 100);
  void *p1, *p2;
  uint32_t n1, n2;
  // Frames 900 to 999 come back as the first region and 0 to 99 as the second. The ramp's 100
  // frames start 50 into the first, at 950, and end at frame 49.
  ASSERT_EQ(AudioBuffer_Lock(b, 900 * 4, 200 * 4, &p1, &n1, &p2, &n2, 0), AUDIO_OK);
  std::memset(p1, 0, n1);  // zeros, then the ramp across the end
  std::memcpy(static_cast<uint8_t*>(p1) + 50 * 4, ramp.data(), 50 * 4);
  std::memcpy(p2, ramp.data() + 100, 50 * 4);
  ASSERT_EQ(AudioBuffer_Unlock(b, p1, n1, p2, n2), AUDIO_OK);
  std::vector<int16_t> expected(2 * 400, 0);  // frames 700 to 999, then 0 to 99
  // Rendering resumes at frame 700, so the ramp from frame 950 comes out 250 frames in.
  std::copy(ramp.begin(), ramp.end(), expected.begin() + 2 * 250);
  EXPECT_EQ(render(400), expected);
  // One that plays once stops at its end, silent or not.
  AudioBuffer* once = create(1, 44100, 100 * 2);
  ASSERT_EQ(AudioBuffer_Play(once, 0), AUDIO_OK);
  render(99);
  EXPECT_TRUE(AudioBuffer_IsPlaying(once));
  render(1);
  EXPECT_FALSE(AudioBuffer_IsPlaying(once));
}

// The mix is rounded to the nearest sample and held to 16 bits (17 frames: whole groups of
// samples and a rest).
TEST_F(AudioDeviceTest, MixRoundsToTheNearestSampleAndSaturates) {
  // -602 is a gain of about 0.50003, so 3 becomes just over 1.5 and must round to 2, where cutting
  // off gives 1. The last three pairs add up past the 16-bit range and must stop at its ends.
  struct Case {
    int16_t a, b;  // the samples of two buffers, each at about half volume
  } cases[] = {{20001, 20003}, {3, 0}, {5, 1}, {-3, 0}, {-5, -1}, {32767, 32767}, {-32768, -32768}, {32767, 32765}};
  const float half = static_cast<float>(std::pow(10.0, -602 / 2000.0));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
    // Buffers of earlier cases stay alive in the fixture, but they played once and reached their
    // end at 17 frames, so they add nothing here.
    AudioBuffer* x = create(2, 44100, 17 * 4);
    AudioBuffer* y = create(2, 44100, 17 * 4);
    write(x, std::vector<int16_t>(2 * 17, c.a));
    write(y, std::vector<int16_t>(2 * 17, c.b));
    AudioBuffer_SetVolume(x, -602);
    AudioBuffer_SetVolume(y, -602);
    AudioBuffer_Play(x, 0);
    AudioBuffer_Play(y, 0);
    const float sum = float(c.a) * half + float(c.b) * half;
    const int16_t want = int16_t(std::clamp(std::nearbyint(sum), -32768.0f, 32767.0f));
    EXPECT_EQ(render(17), std::vector<int16_t>(2 * 17, want));
  }
}

TEST_F(AudioDeviceTest, ManyChannelsAreDownmixedToStereo) {
  // Vorbis 5.1 order: front left, centre, front right, rear left, rear right, LFE.
  struct Case {
    int channel;
    bool left, right;
  } cases[] = {{0, true, false}, {1, true, true}, {2, false, true}, {3, true, false}, {4, false, true}, {5, false, false}};
  AudioBuffer* b = create(6, 44100, 12 * 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    std::vector<int16_t> pcm(6 * 100, 0);
    for (int i = 0; i < 100; ++i) pcm[size_t(i) * 6 + c.channel] = 16000;
    write(b, pcm);
    AudioBuffer_SetCurrentPosition(b, 0);
    AudioBuffer_Play(b, 0);
    const std::vector<int16_t> out = render(100);
    // Samples 100 and 101 are the left and right of frame 50. The centre must reach both sides
    // equally and the LFE neither.
    EXPECT_EQ(out[100] > 0, c.left);
    EXPECT_EQ(out[101] > 0, c.right);
    if (c.left && c.right) { EXPECT_EQ(out[100], out[101]); }
  }
  // Everything at full scale does not clip on either side.
  write(b, std::vector<int16_t>(6 * 100, 32767));
  AudioBuffer_SetCurrentPosition(b, 0);
  AudioBuffer_Play(b, 0);
  const std::vector<int16_t> out = render(100);
  // Near full scale as well as unclipped: the weights of the channels on each side have to add up
  // to about 1.
  EXPECT_NEAR(out[50], 32767, 2);
  EXPECT_NEAR(out[51], 32767, 2);
}

TEST_F(AudioDeviceTest, ResampledBufferConsumesAtItsOwnRate) {
  AudioBuffer* b = create(1, 22050, 2 * 22050);
  write(b, std::vector<int16_t>(22050, 8000));
  AudioBuffer_Play(b, AUDIOPLAY_LOOPING);
  // 4410 frames at 44100 Hz take half as many at 22050 Hz. Frame 4000 is probed because the filter
  // has long settled there, and a mono buffer must sound the same on both sides.
  const std::vector<int16_t> out = render(4410);  // 100 ms
  // 2205 source frames, give or take what the resampler holds in its filter.
  EXPECT_NEAR(double(cursor(b)) / 2, 2205, 80);
  EXPECT_NEAR(out[2 * 4000], 8000, 80);
  EXPECT_EQ(out[2 * 4000], out[2 * 4000 + 1]);
}

// What the library's converter makes of a buffer's samples at the mixer's request: input pulled
// in chunks of 64 frames from a cursor that wraps (looping) or stops at the end, as the device
// pulls it, the output scaled by the gain and rounded as the mixer rounds it.
struct LibraryPlay {
  std::vector<int16_t> samples;
  int channels = 1;
  bool loop = false, playing = true;
  size_t cursor = 0;  // frames
  // A member because the converter reads the samples after pull() has returned.
  std::vector<float> chunk;
  // Owned: made by restart(), freed there and in the destructor. It keeps a pointer to this
  // object, which must therefore stay in place once started.
  SRC_STATE* src = nullptr;

  // Gives up to 64 frames and fewer at the end of a buffer played once: 1234 frames come as 19
  // chunks of 64 and one of 18. After that it returns 0, which tells the library the input is
  // over.
  static long pull(void* context, float** data) {
    auto* p = static_cast<LibraryPlay*>(context);
    const size_t frames = p->samples.size() / size_t(p->channels);
    p->chunk.assign(size_t(64 * p->channels), 0.0f);
    *data = p->chunk.data();
    long done = 0;
    while (done < 64 && p->playing) {
      // Samples keep their 16-bit scale as floats, so the output needs only the gain and rounding.
      for (int c = 0; c < p->channels; ++c) p->chunk[size_t(done * p->channels + c)] = p->samples[p->cursor * size_t(p->channels) + size_t(c)];
      ++done;
      if (++p->cursor == frames) {
        p->cursor = 0;
        p->playing = p->loop;
      }
    }
    return done;
  }
  // A new converter forgets the samples held in the old one's filter, so the sound after a move of
  // the cursor owes nothing to what played before.
  void restart(size_t at) {
    if (src) src_delete(src);
    int error = 0;
    src = src_callback_new(pull, SRC_SINC_FASTEST, channels, &error, this);
    cursor = at;
    playing = true;
  }
  ~LibraryPlay() {
    if (src) src_delete(src);
  }
  // `frames` output frames in mixing steps of at most 441, as stereo 16-bit.
  std::vector<int16_t> render(int frames, float gain) {
    std::vector<int16_t> out;
    for (int done = 0; done < frames;) {
      const int step = std::min(frames - done, kAudioMixStepFrames);
      std::vector<float> mixed(size_t(2 * step), 0.0f), got(size_t(step * channels), 0.0f);
      // `playing` is looked at once per step: the step in which the input ends is still converted,
      // and later steps are silent. Fewer frames than asked leave the rest of the step at zero.
      const long n = playing ? src_callback_read(src, 2.0, step, got.data()) : 0;
      for (long i = 0; i < n; ++i)
        for (int side = 0; side < 2; ++side) mixed[size_t(2 * i + side)] += got[size_t(i * channels + (channels == 1 ? 0 : side))] * gain;
      for (float v : mixed) {
        const float r = std::nearbyint(v);
        out.push_back(r >= 32767.0f ? 32767 : r <= -32768.0f ? -32768 : int16_t(r));
      }
      done += step;
    }
    return out;
  }
};

// A 22050 Hz buffer sounds at 44100 exactly as the library converts it, sample for sample, and
// takes its input as the library would: mono and stereo, looping or played once (ending inside a
// step), through a volume, across a move of the cursor and a new play.
TEST_F(AudioDeviceTest, DoubledRateIsTheLibrarysConversion) {
  EXPECT_TRUE(AudioDoubler_Available());
  struct Case {
    int channels;
    size_t frames;
    bool loop;
    int32_t volume;
  } cases[] = {{1, 3000, true, 0}, {2, 2500, true, -600}, {1, 1234, false, -300}, {2, 999, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.frames << " frames, loop " << c.loop);
    LibraryPlay lib;
    lib.channels = c.channels;
    lib.loop = c.loop;
    lib.samples.resize(c.frames * size_t(c.channels));
    uint32_t seed = 99;
    // Noise over the whole 16-bit range from a fixed seed, so every run compares the same samples.
    for (int16_t& v : lib.samples) v = int16_t((seed = seed * 1103515245u + 12345u) >> 16);
    AudioBuffer* b = create(c.channels, 22050, uint32_t(lib.samples.size() * 2));
    write(b, lib.samples);
    AudioBuffer_SetVolume(b, c.volume);
    AudioBuffer_Play(b, c.loop ? AUDIOPLAY_LOOPING : 0);
    lib.restart(0);
    const float gain = float(std::pow(10.0, c.volume / 2000.0));
    // Lengths that do not fit the mixing step: 1000 is 441 + 441 + 118. Together they need about
    // 2388 source frames, so both buffers played once end within them.
    for (int frames : {1000, 1, 441, 3333}) {
      EXPECT_EQ(render(frames), lib.render(frames, gain)) << frames;
      // Exact, because both sides pull whole chunks ahead of what is heard: equal cursors mean the
      // device asked for input at the same moments.
      EXPECT_EQ(cursor(b), lib.cursor * 2 * size_t(c.channels)) << frames;
    }
    // The cursor moved while it plays, then a new play from the start.
    AudioBuffer_SetCurrentPosition(b, uint32_t(100 * 2 * c.channels));
    lib.restart(100);
    // Moving the cursor does not start a buffer that has ended, but restart() sets `playing`, so
    // the model takes the device's state.
    lib.playing = AudioBuffer_IsPlaying(b);
    EXPECT_EQ(render(2000), lib.render(2000, gain));
    AudioBuffer_Stop(b);
    AudioBuffer_SetCurrentPosition(b, 0);
    AudioBuffer_Play(b, c.loop ? AUDIOPLAY_LOOPING : 0);
    lib.restart(0);
    EXPECT_EQ(render(4000), lib.render(4000, gain));
    // The fixture keeps the buffer until the test ends, and a looping one would sound in the next
    // case.
    AudioBuffer_Stop(b);
  }
}

TEST_F(AudioDeviceTest, LostBufferRefusesUntilRestored) {
  AudioBuffer* b = create(2, 44100, 400);
  write(b, std::vector<int16_t>(200, 5000));
  AudioBuffer_Play(b, AUDIOPLAY_LOOPING);
  AudioBuffer_Lose(b);
  uint32_t status = 0;
  AudioBuffer_GetStatus(b, &status);
  // Equal to the one flag, not merely containing it: losing the buffer also ended its looping
  // play.
  EXPECT_EQ(status, AUDIOSTATUS_BUFFERLOST);
  void *p1, *p2;
  uint32_t n1, n2;
  EXPECT_EQ(AudioBuffer_Lock(b, 0, 4, &p1, &n1, &p2, &n2, 0), AUDIOERR_BUFFERLOST);
  EXPECT_EQ(AudioBuffer_Play(b, 0), AUDIOERR_BUFFERLOST);
  EXPECT_EQ(render(50), std::vector<int16_t>(100, 0));
  EXPECT_EQ(AudioBuffer_Restore(b), AUDIO_OK);
  AudioBuffer_GetStatus(b, &status);
  // Restoring brings back a stopped buffer full of zeros, not the 5000s written before; the sound
  // has to be written and played again.
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(AudioBuffer_Lock(b, 0, 0, &p1, &n1, &p2, &n2, AUDIOLOCK_ENTIREBUFFER), AUDIO_OK);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1), std::vector<uint8_t>(400, 0));
  AudioBuffer_Unlock(b, p1, 0, nullptr, 0);
}

// The WAV file: a 44-byte header with the lengths, then every sample little-endian, for lengths
// around the writer's buffer as well as none at all.
TEST(AudioWav, HeaderAndEverySampleLittleEndian) {
  namespace fs = std::filesystem;
  fs::path file = fs::temp_directory_path() / ("varne-wav-" + std::to_string(getpid()) + ".wav");
  for (size_t frames : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(20000)}) {
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(uint16_t(i * 40503u + 7));
    ASSERT_TRUE(AudioWav_Write(file, samples.data(), frames)) << frames;
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 44 + frames * 4) << frames;
    // The top byte is widened before its shift, since 0x80 or more moved up 24 bits does not fit
    // an int.
    auto le32 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24); };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF length leaves out its own first 8 bytes: one frame makes a 48-byte file and a
    // length of 40.
    EXPECT_EQ(le32(4), 36 + frames * 4);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(24), uint32_t(kAudioOutputRate));
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(le32(40), frames * 4);
    // Counted, so a broken writer gives one failure with a number instead of up to 40000 failures.
    size_t wrong = 0;
    for (size_t i = 0; i < samples.size(); ++i)
      wrong += bytes[44 + 2 * i] != uint8_t(samples[i]) || bytes[45 + 2 * i] != uint8_t(uint16_t(samples[i]) >> 8);
    EXPECT_EQ(wrong, 0u) << frames;
  }
  fs::remove(file);
}

// Written as the sound comes, in pieces of any size, the file is the one written at once: to a
// file, and to a pipe, which cannot be written at its start again.
TEST(AudioWav, WrittenInPiecesIsTheFileWrittenAtOnce) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("varne-wav-pieces-" + std::to_string(getpid()));
  // mkfifo fails on a path that exists, so leftovers under the same process id have to go first.
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto read = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  std::vector<int16_t> samples(2 * 9000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(uint16_t(i * 2654435761u >> 7));
  struct Case {
    const char* name;
    // The uneven pieces add up to 9000: 1 + 4095 reaches 4096 exactly, the next two run across
    // 8192, and empty pieces must succeed without changing the file.
    std::vector<size_t> pieces;  // frames per Add
  } cases[] = {{"one", {9000}}, {"none", {}}, {"uneven", {0, 1, 4095, 2, 4096, 0, 806}}, {"small", {441, 441, 441}}};
  for (const Case& c : cases) {
    size_t total = 0;
    for (size_t n : c.pieces) total += n;
    ASSERT_TRUE(AudioWav_Write(dir / "whole.wav", samples.data(), total));
    std::vector<char> whole = read(dir / "whole.wav");
    ASSERT_EQ(whole.size(), 44 + total * 4);
    for (bool pipe : {false, true}) {
      fs::path out = dir / (std::string(c.name) + (pipe ? ".fifo" : ".wav"));
      std::vector<char> got;
      std::thread reader;
      if (pipe) {
        ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
        // Started before the writer opens the pipe: each end's open waits for the other, so on one
        // thread it would hang.
        reader = std::thread([&] { got = read(out); });
      }
      AudioWavWriter* wav = AudioWav_Begin(out);
      ASSERT_NE(wav, nullptr) << c.name;
      size_t at = 0;
      for (size_t n : c.pieces) {
        EXPECT_TRUE(AudioWav_Add(wav, samples.data() + 2 * at, n));
        at += n;
      }
      EXPECT_TRUE(AudioWav_End(wav)) << c.name;
      // The reader returns only once the writing end is closed, so the join follows AudioWav_End;
      // `got` belongs to that thread until then.
      if (pipe) reader.join();
      else got = read(out);
      EXPECT_TRUE(got == whole) << c.name << (pipe ? " through a pipe" : "") << ": " << got.size() << " bytes";
    }
  }
  // Missing folders are not made: the writer gives null.
  EXPECT_EQ(AudioWav_Begin(dir / "no" / "such" / "folder.wav"), nullptr);
  fs::remove_all(dir);
}
