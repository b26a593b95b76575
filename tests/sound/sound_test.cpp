/*
 * Plays Sound objects on the null device under a fake clock and compares the mixed output with
 * what the decoder delivers for the same file. A test encodes a signal, opens it as a stream or a
 * static sound, then renders in 10 ms steps; after each render the clock advances and the timers
 * are pumped, so stream refills happen at known moments. DirectSound has to be running before a
 * sound is opened. The tests free their sounds before the base fixture releases the device and
 * waits for the timer threads.
 */
#include "sound/sound.h"

#include <gtest/gtest.h>

#include "sound/mmtimer.h"
#include "sound_fixture.h"

using namespace soundtest;

namespace {

class SoundObjectTest : public SoundTest {
protected:
  void SetUp() override {
    SoundTest::SetUp();
    ASSERT_EQ(DirectSound_Init(nullptr), 1);
  }

  // Writes an Ogg file and returns what the decoder delivers from it.
  std::vector<int16_t> makeFile(const std::string& rel, int frames, int channels = 2, int rate = 44100,
                                double hz = 440.0) {
    // Vorbis is lossy, so the expected samples come from decoding these same bytes and not from
    // the signal itself.
    const std::string ogg = EncodeOgg(Signal(frames, channels, rate, hz), channels, rate);
    writeFile(rel, ogg);
    return DecodeAll(ogg);
  }

  // Runs in 10 ms steps until the sound stops or `ms` have passed; returns the milliseconds run.
  // The timers see the clock only every `timerStepMs` (a multiple of 10), so their callbacks
  // come late by varying amounts, as a busy system's timer threads do.
  int runUntilStopped(Sound* s, int ms, std::vector<int16_t>* out, int timerStepMs = 10) {
    std::vector<int16_t> step(2 * kAudioMixStepFrames);
    for (int t = 0; t < ms; t += 10) {
      // The check comes before the step, so the result counts only rendered time. A sound that
      // never stops gives `ms`, which callers must treat as the limit being reached.
      if (!Sound_IsPlaying(s)) return t;
      EXPECT_EQ(AudioNull_Render(step.data(), kAudioMixStepFrames), kAudioMixStepFrames);
      if (out) out->insert(out->end(), step.begin(), step.end());
      clock_->advance(10);
      // t + 10 is the time after this step. With timerStepMs 30 the timers are pumped at 30, 60,
      // 90 and so on, while the device goes on consuming audio every 10 ms.
      if ((t + 10) % timerStepMs == 0) TimeEvent_Pump();
    }
    return ms;
  }

  // The bounds count single samples, not stereo frames, so callers double frame numbers. Nothing
  // is clamped: `from` must not exceed `to`, nor `to` the size of the vector.
  static std::vector<int16_t> part(const std::vector<int16_t>& v, size_t from, size_t to) {
    return std::vector<int16_t>(v.begin() + from, v.begin() + to);
  }
};

}  // namespace

TEST_F(SoundObjectTest, DeviceLifecycle) {
  makeFile("a.ogg", 4000);
  EXPECT_EQ(DirectSound_Init(nullptr), 1);  // already running: nothing new
  EXPECT_TRUE(logged(u"DirectSound : 初期化完了"));
  DirectSound_Release();
  EXPECT_TRUE(logged(u"DirectSound : 終了"));
  // The file exists and opens again after the next Init, so the null results here come from the
  // released device alone.
  EXPECT_EQ(Sound_OpenStream(0, 0, u"a.ogg", 0), nullptr);
  EXPECT_EQ(Sound_OpenStatic(0, 0, u"a.ogg", 0), nullptr);
  ASSERT_EQ(DirectSound_Init(nullptr), 1);
  Sound* s = Sound_OpenStream(0, 0, u"a.ogg", 0);
  ASSERT_NE(s, nullptr);
  Sound_Free(s);
}

TEST_F(SoundObjectTest, OpenFailuresReturnNull) {
  const std::string ogg = EncodeOgg(Signal(4000, 2, 44100), 2, 44100);
  // 100 bytes end inside the Vorbis headers, so decoding cannot be set up. The text file has the
  // Ogg page mark but no page behind it.
  writeFile("cut.ogg", ogg.substr(0, 100));
  writeFile("text.ogg", "OggS is not enough");
  for (const char16_t* path : {u"cut.ogg", u"text.ogg", u"missing.ogg"}) {
    EXPECT_EQ(Sound_OpenStream(0, 0, path, 0), nullptr);
    EXPECT_EQ(Sound_OpenStatic(0, 0, path, 0), nullptr);
  }
}

TEST_F(SoundObjectTest, VolumeTable) {
  makeFile("a.ogg", 4000);
  Sound* s = Sound_OpenStream(0, 0, u"a.ogg", 0);
  ASSERT_NE(s, nullptr);
  struct Case {
    int32_t in, stored, attenuation;
  } cases[] = {{-5, 0, -10000}, {20000, 10000, 0}, {1, 1, -3999}, {5000, 5000, -2000}, {10000, 10000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Sound_SetVolume(s, c.in);
    EXPECT_EQ(s->volume, c.stored);
    // No case expects 1, so a query that writes nothing shows up as a mismatch.
    int32_t v = 1;
    AudioBuffer_GetVolume(s->buffer.buffer, &v);
    EXPECT_EQ(v, c.attenuation);
  }
  Sound_Free(s);
}

TEST_F(SoundObjectTest, StreamPlaysEveryDecodedSampleThenSilenceThenStops) {
  // Lengths ending in the first fill and at several offsets within later refills (a refill
  // writes about 8820 samples).
  struct Case {
    int frames, timerStepMs;
  } cases[] = {{30000, 10},
               {88200 + 3 * 8820 + 100, 10},  {88200 + 3 * 8820 + 3000, 30}, {88200 + 3 * 8820 + 6000, 10},
               {88200 + 3 * 8820 + 6000, 30}, {88200 + 3 * 8820 + 6000, 70}, {88200 + 3 * 8820 + 8700, 30},
               {88200 + 3 * 8820 + 8700, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " samples, timers every " << c.timerStepMs << " ms");
    const std::vector<int16_t> decoded = makeFile("end.ogg", c.frames);
    Sound* s = Sound_OpenStream(0, 0, u"end.ogg", 0);
    ASSERT_NE(s, nullptr);
    Sound_Play(s, 0, false);
    std::vector<int16_t> out;
    const int ranMs = runUntilStopped(s, 8000, &out, c.timerStepMs);
    // Length of the audio in whole milliseconds; size / 2 turns samples into stereo frames. 30000
    // frames give 680 ms.
    const int endMs = int(decoded.size() / 2 * 1000 / 44100);
    // This has to be an ASSERT, since the slices below would run past the end of a shorter output.
    ASSERT_GE(out.size(), decoded.size());
    EXPECT_EQ(part(out, 0, decoded.size()), decoded) << "audio lost before the end";
    EXPECT_EQ(part(out, decoded.size(), out.size()), std::vector<int16_t>(out.size() - decoded.size(), 0));
    EXPECT_FALSE(Sound_IsPlaying(s));
    // The slack is 200 ms, the time 8820 samples last at 44100 Hz, plus one late timer step and
    // one render step. For 30000 frames with 10 ms timers the limit is 680 + 200 + 10 + 10 = 900
    // ms.
    EXPECT_LE(ranMs, endMs + 200 + c.timerStepMs + 10) << "kept playing silence";
    Sound_Free(s);
  }
}

TEST_F(SoundObjectTest, LoopingStreamRepeatsTheDecoderFromTheLoopBegin) {
  const std::vector<int16_t> decoded = makeFile("bgm.ogg", 44100 * 3);
  Sound* s = Sound_OpenStream(0, 0, u"bgm.ogg", 0);
  ASSERT_NE(s, nullptr);
  Sound_SetLoop(s, true, 44100, 88200);
  Sound_Play(s, 0, true);
  std::vector<int16_t> out;
  // The expected output is two seconds up to the loop end and two more passes of one second, 4000
  // ms in all, so 4500 ms covers it.
  run(4500, &out);
  EXPECT_TRUE(Sound_IsPlaying(s));
  const std::vector<int16_t> span = part(decoded, 2 * 44100, 2 * 88200);
  std::vector<int16_t> expected = part(decoded, 0, 2 * 88200);
  for (int i = 0; i < 2; ++i) expected.insert(expected.end(), span.begin(), span.end());
  EXPECT_EQ(part(out, 0, expected.size()), expected);
  Sound_Stop(s);
  EXPECT_FALSE(Sound_IsPlaying(s));
  // Stopping a stream also ends its refill timer.
  EXPECT_EQ(TimeEvent_LiveCount(), 0);
  Sound_Free(s);
}

TEST_F(SoundObjectTest, LoopEndZeroLoopsTheWholeFileAndPlayStartsAtTheGivenSample) {
  const std::vector<int16_t> decoded = makeFile("bgm.ogg", 30000);
  Sound* s = Sound_OpenStream(0, 0, u"bgm.ogg", 0);
  ASSERT_NE(s, nullptr);
  Sound_SetLoop(s, true, 1000, 0);
  // The loop points apply although the last argument is false. From sample 20000 the file plays
  // 10000 samples to its end, then 29000 from the loop begin twice. That makes 68000 samples,
  // about 1542 ms, which fits in the 2000 ms run.
  Sound_Play(s, 20000, false);
  std::vector<int16_t> out;
  run(2000, &out);
  std::vector<int16_t> expected = part(decoded, 2 * 20000, 2 * 30000);
  for (const auto& p : {part(decoded, 2 * 1000, 2 * 30000), part(decoded, 2 * 1000, 2 * 30000)})
    expected.insert(expected.end(), p.begin(), p.end());
  EXPECT_EQ(part(out, 0, expected.size()), expected);
  EXPECT_EQ(Sound_SampleCount(s), 30000);
  EXPECT_EQ(Sound_SampleRate(s), 44100);
  Sound_Free(s);
}

TEST_F(SoundObjectTest, MonoSourceAtHalfRatePlaysAtThePitchAndLengthOfTheFile) {
  // One second of a 441 Hz tone at 22050 Hz: on the 44100 Hz output, 441 cycles in 44100 frames.
  makeFile("mono.ogg", 22050, 1, 22050, 441.0);
  for (bool stream : {true, false}) {
    SCOPED_TRACE(stream);
    Sound* s = stream ? Sound_OpenStream(0, 0, u"mono.ogg", 0) : Sound_OpenStatic(0, 0, u"mono.ogg", 0);
    ASSERT_NE(s, nullptr);
    Sound_Play(s, 0, false);
    std::vector<int16_t> out;
    runUntilStopped(s, 3000, &out);
    int first = -1, last = -1, crossings = 0;
    // Stops one frame early because the crossing test below also reads the next frame's left
    // sample.
    for (size_t i = 0; i + 1 < out.size() / 2; ++i) {
      const int l = out[2 * i], r = out[2 * i + 1];
      ASSERT_EQ(l, r);  // mono goes to both sides
      // Values up to 200 count as silence, so first and last enclose the audible part.
      if (std::abs(l) > 200) {
        if (first < 0) first = int(i);
        last = int(i);
      }
      // Counts sign changes of the left side within 43100 frames from the first audible one.
      // Leaving out the last 1000 frames keeps the end of the tone from disturbing the count.
      if ((out[2 * i] < 0) != (out[2 * i + 2] < 0) && first >= 0 && int(i) < first + 44100 - 1000) ++crossings;
    }
    EXPECT_LE(first, 50);
    EXPECT_NEAR(last - first, 44100, 300);
    // Crossings over 43100 frames of a 441 Hz tone: 2 x 441 x 43100 / 44100 = 862.
    EXPECT_NEAR(crossings, 862, 6);
    Sound_Free(s);
  }
}

TEST_F(SoundObjectTest, StaticSoundPlaysOnceOrLoopsFromTheStart) {
  const std::vector<int16_t> decoded = makeFile("se.ogg", 5000);
  Sound* s = Sound_OpenStatic(0, 0, u"se.ogg", 0);
  ASSERT_NE(s, nullptr);
  // A static sound answers 0 to these three queries, although its file holds 5000 samples.
  EXPECT_EQ(Sound_SampleCount(s), 0);
  EXPECT_EQ(Sound_SampleRate(s), 0);
  EXPECT_EQ(Sound_Position(s), 0);
  Sound_Play(s, 3000, false);  // the start sample does not apply to a static sound
  std::vector<int16_t> out;
  // 300 ms is 13230 frames at 44100 Hz, more than twice the 5000 of the file. That leaves silence
  // to check here and a complete second pass to check in the looping run below.
  run(300, &out);
  EXPECT_FALSE(Sound_IsPlaying(s));
  const size_t n = 2 * 5000;  // the static buffer holds the file's length
  EXPECT_EQ(part(out, 0, n), part(decoded, 0, n));
  EXPECT_EQ(part(out, n, out.size()), std::vector<int16_t>(out.size() - n, 0));
  Sound_Play(s, 0, true);
  out.clear();
  run(300, &out);
  EXPECT_TRUE(Sound_IsPlaying(s));
  // The second pass is compared, as it matches only if the buffer wraps straight to its first
  // sample.
  EXPECT_EQ(part(out, n, 2 * n), part(decoded, 0, n));
  Sound_Stop(s);
  EXPECT_FALSE(Sound_IsPlaying(s));
  Sound_Free(s);
}

TEST_F(SoundObjectTest, StopOnAStoppedSoundLogsNothing) {
  makeFile("a.ogg", 4000);
  Sound* s = Sound_OpenStream(0, 0, u"a.ogg", 0);
  ASSERT_NE(s, nullptr);
  // Opening the sound may have logged lines; clearing them leaves only what Stop writes to be
  // counted.
  clearLog();
  Sound_Stop(s);
  EXPECT_EQ(log_->count(), 0u);
  Sound_Free(s);
}

TEST_F(SoundObjectTest, TimerResolutionIsRaisedOnceForAnyNumberOfTimers) {
  makeFile("a.ogg", 44100 * 3);
  Sound* a = Sound_OpenStream(0, 0, u"a.ogg", 0);
  Sound* b = Sound_OpenStream(0, 0, u"a.ogg", 0);
  ASSERT_TRUE(a && b);
  Sound_Play(a, 0, true);
  Sound_Play(b, 0, true);
  // Two timers run but the resolution is raised one level. It must stay raised while either sound
  // plays and drop only with the last stop.
  EXPECT_EQ(TimePeriod_Depth(), 1);
  EXPECT_EQ(MMTimer_RunningCount(), 2);
  run(500);
  Sound_Stop(a);
  EXPECT_EQ(TimePeriod_Depth(), 1);
  Sound_Stop(b);
  EXPECT_EQ(TimePeriod_Depth(), 0);
  EXPECT_EQ(MMTimer_RunningCount(), 0);
  Sound_Free(a);
  Sound_Free(b);
}

TEST_F(SoundObjectTest, LostBufferIsRestoredByTheRefillAndFreedSafely) {
  makeFile("a.ogg", 44100 * 4);
  Sound* s = Sound_OpenStream(0, 0, u"a.ogg", 0);
  ASSERT_NE(s, nullptr);
  Sound_Play(s, 0, true);
  run(300);
  AudioBuffer_Lose(s->buffer.buffer);
  run(400);  // refills restore it; it stays stopped while the timer keeps running
  uint32_t status = 0;
  AudioBuffer_GetStatus(s->buffer.buffer, &status);
  // Both flags must be clear: the refill brought the memory back but did not start playback again.
  EXPECT_EQ(status & (AUDIOSTATUS_BUFFERLOST | AUDIOSTATUS_PLAYING), 0u);
  EXPECT_EQ(TimeEvent_LiveCount(), 1);
  Sound_Stop(s);  // not playing: nothing to do
  EXPECT_EQ(TimeEvent_LiveCount(), 1);
  Sound_Free(s);  // must still end the refill timer before the record goes
  EXPECT_EQ(TimeEvent_LiveCount(), 0);
  EXPECT_EQ(MMTimer_RunningCount(), 0);
  // Time goes on after the free, so a refill callback still alive would run here on the freed
  // record.
  run(500);
}

TEST_F(SoundObjectTest, FillIntoALostBufferRewritesItFromTheStart) {
  makeFile("a.ogg", 44100 * 4);
  Sound* s = Sound_OpenStream(0, 0, u"a.ogg", 0);
  ASSERT_NE(s, nullptr);
  // A write position in the middle shows that Fill gives it up for a lost buffer: 2000 bytes are
  // asked for, but the whole buffer is written and its size returned.
  s->buffer.writePos = 1000;
  AudioBuffer_Lose(s->buffer.buffer);
  EXPECT_EQ(SoundBuffer_Fill(&s->buffer, &s->source, 2000), s->buffer.size);
  EXPECT_EQ(s->buffer.writePos, s->buffer.size);  // the next fill starts again at 0
  uint32_t status = 0;
  AudioBuffer_GetStatus(s->buffer.buffer, &status);
  EXPECT_EQ(status & AUDIOSTATUS_BUFFERLOST, 0u);
  Sound_Free(s);
}
