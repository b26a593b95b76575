// The mixer's thread on the fake clock: a pass at each millisecond at which a fade's volume moves
// and at none between, a fade-out that ends on its millisecond, a sound that ends leaving the
// list at once, and the program's kind-volume changes applied at once. The thread runs; the test
// moves the fake clock one millisecond at a time and, at each, waits until the thread has run
// every pass due by then (SoundMixer_isWaiting). The thread's own recheck (500 ms of real time)
// is put out of the way, so every pass counted is one something asked for.
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/hang_limit.h"
#include "mixer/background_voice.h"
#include "mixer_fixture.h"
#include "platform/audio/time_events.h"

namespace {

class MixerThreadTest : public MixerTest {
protected:
  void SetUp() override {
    MixerTest::SetUp();
    // The device's stops reach the mixer as the program wires them.
    AudioDeviceHooks audio{};
    audio.bufferStopped = [](void*) { SoundMixer_soundsStopped(); };
    AudioDevice_setHooks(&audio);
    SoundMixer_setRecheckForTests(3600 * 1000);
    SoundMixer_Start();
  }
  void TearDown() override {
    SoundMixer_Shutdown();
    AudioDevice_setHooks(nullptr);
    MixerTest::TearDown();
  }
  Resource* stream(const char* name, int ms) {
    sound->ogg(std::string("data/") + name + ".ogg", ms);
    return SoundStream_open((u"data\\" + std::u16string(name, name + std::strlen(name)) + u".ogg").c_str());
  }
  // Waits (real time, bounded against a hang) until the condition holds.
  static bool eventually(const std::function<bool()>& condition) {
    HangLimit limit;
    while (!condition()) {
      if (limit.reached()) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // Waits until the thread has run every pass due at the clock's time (or sleeps with nothing
  // listed).
  static bool settled() {
    return eventually([] { return SoundMixer_isWaiting() || (SoundMixer_Count() == 0 && SoundMixer_IsAsleep()); });
  }
  // Moves the clock a millisecond and lets the thread catch up.
  bool tick() {
    clock->advance(1);
    return settled();
  }
  // The volume a fade from `from` to `to` over `duration` ms gives after `elapsed` ms.
  static int line(int from, int to, int duration, int elapsed) {
    return static_cast<int>(float(to - from) * (float(elapsed) / float(duration)) + float(from));
  }
};

TEST_F(MixerThreadTest, AFadeRunsOnePassAtEachMillisecondItsVolumeMovesAndNoneBetween) {
  Resource* r = stream("a", 3000);
  SoundMixer_Play(r, 1, 0, 80, 1000, true);
  ASSERT_TRUE(settled());
  const uint64_t before = SoundMixer_passCount();
  int steps = 0;
  for (int t = 1; t <= 1000; ++t) {
    ASSERT_TRUE(tick()) << t;
    const int expected = line(0, 80, 1000, t);
    steps += expected != line(0, 80, 1000, t - 1);
    ASSERT_EQ(soundPercent(r), expected) << "at " << t << " ms, as a pass every millisecond gives";
  }
  EXPECT_EQ(steps, 80);
  EXPECT_EQ(SoundMixer_passCount() - before, uint64_t(steps)) << "one pass for each volume step, none between";
  // Held at its target, the sound needs no pass at all.
  const uint64_t held = SoundMixer_passCount();
  for (int t = 1; t <= 1000; ++t) ASSERT_TRUE(tick()) << t;
  EXPECT_EQ(SoundMixer_passCount(), held);
  EXPECT_EQ(soundPercent(r), 80);
  Resource_release(r);
}

TEST_F(MixerThreadTest, AFadeOutEndsOnItsLastMillisecondAndItsEntryGoes) {
  Resource* r = stream("a", 3000);
  SoundMixer_PlayFull(r, 1, 0, true);
  ASSERT_TRUE(settled());
  SoundMixer_FadeOut(r, 300);
  ASSERT_TRUE(settled());
  for (int t = 1; t < 300; ++t) {
    ASSERT_TRUE(tick()) << t;
    ASSERT_EQ(SoundMixer_Count(), 1) << t;
    ASSERT_EQ(soundPercent(r), line(100, 0, 300, t)) << t;
  }
  ASSERT_TRUE(tick());
  EXPECT_EQ(SoundMixer_Count(), 0) << "stopped and removed at 300 ms";
  EXPECT_FALSE(SoundRes_isPlaying(r));
  EXPECT_EQ(Resource_refCount(r), 1);
  Resource_release(r);
}

// A sound that plays to its end leaves the list as it stops, with the clock standing still: a
// stream whose refill stops it, a static sound the device stops at its buffer's end.
TEST_F(MixerThreadTest, ASoundThatEndsLeavesTheListAsItStops) {
  sound->ogg("data/se/short.ogg", 300);
  struct Case {
    const char* name;
    std::function<Resource*()> open;
  } cases[] = {
      {"stream", [] { return SoundStream_open(u"data\\se\\short.ogg"); }},
      {"static", [] { return LoadSound(u"data\\se\\short.ogg"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Resource* r = c.open();
    ASSERT_NE(r, nullptr);
    SoundMixer_PlayFull(r, 1, 0, false);
    ASSERT_TRUE(settled());
    std::vector<int16_t> out(2 * kAudioMixStepFrames);
    for (int ms = 0; SoundRes_isPlaying(r); ms += 10) {
      ASSERT_LT(ms, 3000) << "it never ended";
      ASSERT_EQ(SoundMixer_Count(), 1) << "listed while it plays";
      AudioNull_Render(out.data(), kAudioMixStepFrames);
      clock->advance(10);
      TimeEvent_Pump();
      ASSERT_TRUE(settled());
    }
    EXPECT_TRUE(eventually([] { return SoundMixer_Count() == 0; }));
    EXPECT_EQ(Resource_refCount(r), 1) << "the entry's references went with it";
    Resource_release(r);
  }
}

// Stopping a sound takes its entry away at once: the device's word that the sound stopped
// asks the thread for no pass, for one sound left listed or none.
TEST_F(MixerThreadTest, StoppingASoundRunsNoPass) {
  for (int others = 0; others <= 1; ++others) {
    SCOPED_TRACE(others);
    Resource* other = others ? stream("b", 3000) : nullptr;
    if (other) SoundMixer_PlayFull(other, 1, 0, true);
    Resource* r = stream("a", 3000);
    SoundMixer_PlayFull(r, 1, 0, true);
    ASSERT_TRUE(settled());
    const uint64_t before = SoundMixer_passCount();
    SoundMixer_Stop(r);
    ASSERT_TRUE(settled());
    EXPECT_EQ(SoundMixer_Count(), others);
    EXPECT_EQ(SoundMixer_passCount(), before);
    EXPECT_FALSE(SoundRes_isPlaying(r));
    Resource_release(r);
    if (other) {
      SoundMixer_Stop(other);
      Resource_release(other);
    }
  }
}

// What the kind volumes read, changed the way the program changes it, reaches a playing sound
// at once: the clock does not move, so no look of the thread's own comes.
TEST_F(MixerThreadTest, TheProgramsKindVolumeChangesReachAPlayingSoundAtOnce) {
  SoundMixer_SetKindVolumeFunc(SoundVolume_ForKind);
  Resource* r = stream("a", 3000);
  SoundMixer_PlayFull(r, 0, 0, true);
  ASSERT_TRUE(settled());
  ASSERT_EQ(soundPercent(r), 100);
  const struct {
    const char* change;
    std::function<void()> make;
    int percent;
  } changes[] = {
      {"music volume", [] { Config_setVolume(0, 50); }, 50},
      {"master volume", [] { Config_setVolume(8, 50); }, 25},
      {"music muted", [] { Config_setMute(0, true); }, 0},
      {"music heard again", [] { Config_setMute(0, false); }, 25},
  };
  for (const auto& c : changes) {
    c.make();
    EXPECT_TRUE(eventually([&] { return soundPercent(r) == c.percent; })) << c.change;
  }
  Resource_release(r);
}

}  // namespace
