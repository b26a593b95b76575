// The mixer on real sounds: fades on the fake clock, kind volumes, the entries' references and
// the end of a sound, one pass at a time (and the thread once).
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "mixer_fixture.h"

namespace {

// Checks the mixer's list directly: each test opens streams, plays them, moves the fake clock and
// then lets a pass apply the volumes. Most passes are run by hand with SoundMixer_RunPass or
// through sound->run; the tests that start the thread wait in real time until its passes show. The
// final volume is the entry's own times that of its kind, which here comes from kindVolume. Each
// test releases the references it opened, apart from those the mixer holds.
class SoundMixerTest : public MixerTest {
protected:
  void SetUp() override {
    MixerTest::SetUp();
    // Passes apply no volume until a kind-volume function is set, so this comes before any sound
    // is played.
    SoundMixer_SetKindVolumeFunc([](uint32_t key) { return kindVolume(key); });
  }
  // Only kind 0 can be changed by a test; every other key stays at 100, so a fade's own numbers
  // show unscaled.
  static int kindVolume(uint32_t key) { return key == 0 ? musicVolume : 100; }
  // The caller gets a reference of its own and must release it. The name is widened character by
  // character, so it has to be plain ASCII.
  Resource* stream(const char* name, int ms) {
    sound->ogg(std::string("data/") + name + ".ogg", ms);
    return SoundStream_open((u"data\\" + std::u16string(name, name + strlen(name)) + u".ogg").c_str());
  }
  // Shared by all tests of the class, so a test that changes it sets it back to 100.
  static inline int musicVolume = 100;
};

TEST_F(SoundMixerTest, AFadeInRisesLinearlyToItsVolumeAndStays) {
  Resource* r = stream("a", 3000);
  SoundMixer_Play(r, 1, 0, 80, 1000, true);
  EXPECT_EQ(soundPercent(r), 0) << "the first volume comes before the sound plays";
  EXPECT_TRUE(SoundRes_isPlaying(r));
  // The line from 0 to 80 over 1000 ms: at 250 ms it is 80 * 0.25 = 20. The step at 1500 ms lies
  // past the end and must still read 80.
  const struct {
    uint32_t at;
    int percent;
  } steps[] = {{250, 20}, {500, 40}, {1000, 80}, {1500, 80}};
  uint32_t start = clock->now();
  for (const auto& s : steps) {
    clock->set(start + s.at);
    SoundMixer_RunPass();
    EXPECT_EQ(soundPercent(r), s.percent) << s.at;
  }
  SoundMixerEntry e{};
  ASSERT_TRUE(SoundMixer_GetEntry(r, &e));
  EXPECT_EQ(e.fadeMode, SOUND_FADE) << "a reached fade holds its target";
  Resource_release(r);
}

TEST_F(SoundMixerTest, AVolumeSetDuringAFadeLastsOnePass) {
  Resource* r = stream("a", 3000);
  SoundMixer_PlayFull(r, 1, 0, true);
  SoundMixer_Fade(r, SOUND_FADE, 0, 1000);
  clock->advance(500);
  // Applied at once, without a pass. The fade goes on underneath: at 500 of 1000 ms from 100 to 0
  // it stands at 50, which the next pass writes over the 90.
  SoundMixer_SetVolume(r, 90);
  EXPECT_EQ(soundPercent(r), 90);
  SoundMixer_RunPass();
  EXPECT_EQ(soundPercent(r), 50) << "the fade's own line takes over";
  Resource_release(r);
}

TEST_F(SoundMixerTest, AKindVolumeChangeReachesAPlayingSoundOnTheNextPass) {
  Resource* r = stream("a", 3000);
  musicVolume = 100;
  SoundMixer_Play(r, 0, 0, 80, 0, true);
  EXPECT_EQ(soundPercent(r), 80);
  musicVolume = 50;
  // 80 * 50 / 100 = 40. Changing the variable tells the mixer nothing, so the pass has to ask for
  // the kind volume anew.
  SoundMixer_RunPass();
  EXPECT_EQ(soundPercent(r), 40);
  musicVolume = 0;  // a muted kind keeps playing at -100 dB
  SoundMixer_RunPass();
  EXPECT_EQ(attenuation(r), AUDIOVOLUME_MIN);
  EXPECT_TRUE(SoundRes_isPlaying(r));
  EXPECT_EQ(SoundMixer_Count(), 1);
  musicVolume = 100;
  Resource_release(r);
}

TEST_F(SoundMixerTest, AFadeOutOfZeroStopsAndRemovesOnTheNextPass) {
  Resource* r = stream("a", 3000);
  SoundMixer_PlayFull(r, 1, 0, true);
  EXPECT_EQ(Resource_refCount(r), 3) << "the caller's and the mixer's two";
  // Even a fade of 0 ms only marks the entry; the stop and the removal belong to the pass, which
  // is why one entry is still counted here.
  SoundMixer_FadeOut(r, 0);
  EXPECT_EQ(SoundMixer_Count(), 1);
  SoundMixer_RunPass();
  EXPECT_EQ(SoundMixer_Count(), 0);
  EXPECT_FALSE(SoundRes_isPlaying(r));
  EXPECT_EQ(Resource_refCount(r), 1);
  Resource_release(r);
}

TEST_F(SoundMixerTest, AOneShotReleasedByItsCallerPlaysToItsEndAndIsFreed) {
  Resource* r = stream("a", 300);
  SoundMixer_PlayFull(r, 1, 0, false);
  // From here only the mixer's two references keep the stream alive, so liveStreams shows when the
  // mixer lets go.
  Resource_release(r);
  std::vector<int16_t> out;
  sound->run(200, &out);
  EXPECT_EQ(SoundMixer_Count(), 1);
  EXPECT_EQ(liveStreams(), 1);
  sound->run(400, &out);
  EXPECT_EQ(SoundMixer_Count(), 0);
  EXPECT_EQ(liveStreams(), 0);
  int16_t peak = 0;
  // Looks at the first 20 blocks of 441 frames with two channels, 17640 samples, which is 200 ms
  // at 44100 Hz.
  for (size_t i = 0; i < 2 * 441 * 20; ++i) peak = std::max<int16_t>(peak, int16_t(std::abs(out[i])));
  EXPECT_GT(peak, 1000) << "it was heard";
}

TEST_F(SoundMixerTest, FadeOutKindTakesOnlyTheExactKey) {
  Resource* plain = stream("a", 3000);
  Resource* character = stream("b", 3000);
  Resource* other = stream("c", 3000);
  SoundMixer_PlayFull(plain, 9, 0, true);
  // Has the same low 16 bits as the plain key 9, so a comparison of those bits alone would fade it
  // out too.
  SoundMixer_PlayFull(character, 0x20009, 0, true);
  SoundMixer_PlayFull(other, 1, 0, true);
  EXPECT_EQ(SoundMixer_FadeOutKind(9, 100), 0);
  SoundMixerEntry e{};
  for (Resource* r : {plain, character, other}) {
    ASSERT_TRUE(SoundMixer_GetEntry(r, &e));
    EXPECT_EQ(e.fadeMode, r == plain ? SOUND_FADE_STOP : SOUND_FADE_NONE);
  }
  clock->advance(100);
  SoundMixer_RunPass();
  // The two sounds left keep the order in which they were started.
  EXPECT_EQ(SoundWorld::kinds(), (std::vector<uint32_t>{0x20009, 1}));
  for (Resource* r : {plain, character, other}) Resource_release(r);
}

TEST_F(SoundMixerTest, StartingAListedSoundAgainRestartsItWithTheNewKindAndVolume) {
  Resource* r = stream("a", 6000);
  SoundMixer_PlayFull(r, 1, 0, true);
  sound->run(500);
  // The same resource again, now as kind 0, from 1000 ms and at volume 60. The 500 ms already
  // played do not count.
  SoundMixer_Play(r, 0, 1000, 60, 0, true);
  EXPECT_EQ(SoundMixer_Count(), 1);
  SoundMixerEntry e{};
  ASSERT_TRUE(SoundMixer_GetEntry(r, &e));
  EXPECT_EQ(e.kindKey, 0u);
  EXPECT_EQ(e.volume, 60);
  EXPECT_EQ(Resource_refCount(r), 3) << "the old entry's references went with it";
  EXPECT_NEAR(SoundRes_positionMs(r), 1000 + 2000, 50) << "from 1 s, with the ring filled ahead";
  Resource_release(r);
}

TEST_F(SoundMixerTest, ShutdownStopsTheThreadAndReleasesWhatTheEntriesHold) {
  Resource* r = stream("a", 3000);
  SoundMixer_Start();
  EXPECT_TRUE(SoundMixer_IsRunning());
  SoundMixer_Play(r, 0, 0, 100, 0, true);
  // Nothing informs the mixer of this change, so the thread must notice it by looking again on its
  // own.
  musicVolume = 30;
  // The thread's passes apply the new kind volume by themselves.
  for (int i = 0; i < 2000 && soundPercent(r) != 30; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(soundPercent(r), 30);
  musicVolume = 100;
  // Given up before the shutdown, so that the count of 0 streams below proves the entries'
  // references were released.
  Resource_release(r);
  SoundMixer_Shutdown();
  EXPECT_FALSE(SoundMixer_IsRunning());
  EXPECT_EQ(SoundMixer_Count(), 0);
  EXPECT_EQ(liveStreams(), 0);
}

// Waits (real time, bounded) for the mixer thread to reach a state; whether it did.
template <typename Condition>
bool eventually(Condition condition) {
  // Sleeps at least 2000 times 1 ms, so a state that is never reached costs a little over two
  // seconds and does not hang the run.
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look, for a condition that came true during the final sleep.
  return condition();
}

TEST_F(SoundMixerTest, TheThreadSleepsWhileNothingIsListedAndWakesForEachNewSound) {
  SoundMixer_Start();
  ASSERT_TRUE(eventually(SoundMixer_IsAsleep)) << "nothing listed: no passes";
  Resource* r = stream("a", 3000);
  SoundMixer_Play(r, 1, 0, 80, 1000, true);
  // Half of the 1000 ms fade to 80, hence the 40 waited for.
  clock->advance(500);
  EXPECT_TRUE(eventually([&] { return soundPercent(r) == 40; })) << "the new entry woke the thread's passes";
  SoundMixer_FadeOut(r, 0);
  EXPECT_TRUE(eventually([] { return SoundMixer_Count() == 0 && SoundMixer_IsAsleep(); }))
      << "the pass that ended the fade-out left nothing to do";
  // Without a kind-volume function a pass applies nothing: the thread sleeps on with an entry,
  // and wakes when the function comes.
  SoundMixer_SetKindVolumeFunc(nullptr);
  SoundMixer_Play(r, 1, 0, 80, 1000, true);
  // The fade's time runs on although no pass applies it: once the function is set, the first pass
  // finds 250 of 1000 ms gone and gives 80 * 0.25 = 20.
  clock->advance(250);
  EXPECT_TRUE(SoundMixer_IsAsleep());
  SoundMixer_SetKindVolumeFunc([](uint32_t key) { return kindVolume(key); });
  EXPECT_TRUE(eventually([&] { return soundPercent(r) == 20; }));
  Resource_release(r);
  SoundMixer_Shutdown();  // wakes the thread even while it sleeps
  EXPECT_FALSE(SoundMixer_IsRunning());
}

TEST_F(SoundMixerTest, NullResourcesAndUnlistedSoundsAreIgnored) {
  SoundMixer_Play(nullptr, 0, 0, 100, 0, false);
  SoundMixer_FadeOut(nullptr, 100);
  SoundMixer_Stop(nullptr);
  Resource* r = stream("a", 3000);
  // The sound exists but was never played through the mixer. These calls must neither add an entry
  // nor take a reference, so the count stays at the caller's 1.
  SoundMixer_Fade(r, SOUND_FADE, 50, 100);
  SoundMixer_SetVolume(r, 50);
  SoundMixer_Stop(r);
  EXPECT_EQ(SoundMixer_Count(), 0);
  EXPECT_EQ(Resource_refCount(r), 1);
  Resource_release(r);
}

TEST(SoundMixerConversions, FactorsAndSecondsSaturate) {
  EXPECT_EQ(SoundMixer_percent(0.5f), 50);
  // The product is far outside the range of int, where a plain cast from float is undefined in
  // C++; the result is held at the nearest limit.
  EXPECT_EQ(SoundMixer_percent(1e30f), INT32_MAX);
  EXPECT_EQ(SoundMixer_percent(-1e30f), INT32_MIN);
  // NaN lies on neither side of the range, so no limit fits and it becomes 0.
  EXPECT_EQ(SoundMixer_percent(std::nanf("")), 0);
  EXPECT_EQ(SoundMixer_milliseconds(1.5f), 1500);
  // Seconds times 1000 go past the limit in the same way and are held at INT32_MAX.
  EXPECT_EQ(SoundMixer_milliseconds(1e12f), INT32_MAX);
}

}  // namespace
