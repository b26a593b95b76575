// The kind volumes and the background voice with its ducking under the voice channel.
#include "anim/tweener.h"
#include "mixer/background_voice.h"
#include "mixer/sound_channel.h"
#include "mixer_fixture.h"
#include "stream/stream_io.h"
#include "system/config.h"

namespace {

// Checks how loud each kind of sound plays, and how the background voice starts, ducks, stops and
// survives a saved state, on top of the mixer fixture. The tests set volumes and voice groups
// through Config, start sounds by name, then step simulated time with frames(), since the ducking
// moves only when it is updated and the tweens are ticked. Results are read back from the mixer's
// entries and the log.
class BackgroundVoiceTest : public MixerTest {
protected:
  void SetUp() override {
    MixerTest::SetUp();
    Tweener_startup();
    Bgv_Init();
  }
  void TearDown() override {
    Tweener_cleanup();
    MixerTest::TearDown();
  }
  // Frames of 10 ms: the sound, the mixer, the ducking and the tweens.
  void frames(int ms) {
    // Counts whole 10 ms steps, so frames(20) makes two passes and a length such as 25 would make
    // three.
    for (int t = 0; t < ms; t += 10) {
      sound->run(10);
      Bgv_UpdateDucking();
      Tweener_tick();
    }
  }
};

TEST_F(BackgroundVoiceTest, KindVolumes) {
  ASSERT_EQ(Config_addVoiceGroup(u"hanako"), 0);
  // Static so that the captureless hook can read it while the cases change it.
  static float duck = 1.0f;
  hooks([](MixerHooks& h) { h.VarneSystem_getDuckFactor = [](void*) { return duck; }; });
  struct Case {
    const char* what;
    std::function<void()> set;
    uint32_t key;
    int percent;
  };
  // The high half is the voice group's index, 0 for the group just added; the low half tells voice
  // from background voice.
  const uint32_t hanakoVoice = 0x00009, hanakoBgv = 0x00006;
  // The cases build on each other, so their order matters: the third puts the master back to 100
  // after the first left it at 50, giving 80% of 50 = 40.
  const Case cases[] = {
      {"music at master 50, BGM 80", [] { Config_setVolume(8, 50), Config_setVolume(0, 80); }, 0, 40},
      {"... with FadeBGM and the voice fully ducking", [] { Config_setFadeBGM(true), duck = 0.5f; }, 0, 20},
      {"character voice 80 under voice 50", [] { Config_setVolume(8, 100), Config_setVolume(2, 50), Config_setVoiceGroupVolume(0, 80); }, hanakoVoice, 40},
      {"... the general voice muted", [] { Config_setMute(2, true); }, hanakoVoice, 40},
      {"... the character muted", [] { Config_setVoiceGroupMute(0, true); }, hanakoVoice, 0},
      {"background voice: character 80, BGV 50", [] { Config_setVoiceGroupMute(0, false), Config_setVolume(6, 50); }, hanakoBgv, 40},
      {"a key without setting reads 80", [] {}, 0x50007, 80},
      {"sound effects", [] { Config_setVolume(1, 70), Config_setVolume(8, 70); }, 1, 49},
      {"a muted kind", [] { Config_setMute(1, true); }, 1, 0},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(SoundVolume_ForKind(c.key), c.percent) << c.what;
  }
  duck = 1.0f;
}

TEST_F(BackgroundVoiceTest, TheBackgroundVoiceFallsSilentUnderAVoiceAndComesBack) {
  ASSERT_EQ(Config_addVoiceGroup(u"hanako"), 0);
  Config_setVoiceGroupVolume(0, 80);
  Config_setVolume(6, 50);
  sound->ogg("data/voice/hanako/v_hanako_bg.ogg", 5000);
  sound->ogg("data/voice/hanako/v_hanako001.ogg", 500);
  Bgv_Set(u"v_hanako_bg");
  ASSERT_TRUE(Bgv_IsRunning());
  EXPECT_EQ(SoundWorld::kinds(), std::vector<uint32_t>{0x00006});
  frames(20);
  // Taken while the background voice is the only entry; the same resource is measured through the
  // ducking and the return.
  Resource* bgv = SoundMixer_Entries().front().resource;
  EXPECT_EQ(soundPercent(bgv), 40);
  ASSERT_TRUE(SoundChannel_PlayVoiceVolume(u"v_hanako001", 1.0f));
  frames(300);
  EXPECT_EQ(soundPercent(bgv), 0) << "silent 0.3 s after the voice starts";
  // 700 ms have now passed since the 500 ms voice began.
  frames(400);  // the voice has ended
  EXPECT_FALSE(SoundChannel_IsPlaying(9));
  frames(1000);
  EXPECT_EQ(soundPercent(bgv), 40) << "back a second after it ended";
}

TEST_F(BackgroundVoiceTest, NamesWithoutACharacterKeyOrTooLongPlayNothing) {
  Bgv_Set(u"narration");
  EXPECT_FALSE(Bgv_IsRunning());
  EXPECT_FALSE(logged(u"bgv"));
  Bgv_Set(u"v_missing");
  EXPECT_TRUE(logged(u"bgv error: v_missing\r\n"));
  EXPECT_EQ(Bgv_Name(), u"v_missing") << "kept for a later resume";
  // 33 characters; the refused name also clears the one kept before.
  Bgv_Set(u"v_abcdefghijklmnopqrstuvwxyz01234");
  EXPECT_EQ(Bgv_Name(), u"");
  EXPECT_TRUE(logged(u"over 31 characters"));
}

TEST_F(BackgroundVoiceTest, ANameSetDuringAFastForwardStartsAtItsEnd) {
  sound->ogg("data/voice/a/v_a_bg.ogg", 3000);
  SoundChannel_FadeAllKeep();
  Bgv_Set(u"v_a_bg");
  EXPECT_FALSE(Bgv_IsRunning());
  SoundChannel_Resume();
  EXPECT_TRUE(Bgv_IsRunning());
  Bgv_Stop();
  EXPECT_EQ(Bgv_Name(), u"");
  EXPECT_FALSE(Bgv_IsRunning());
}

TEST_F(BackgroundVoiceTest, AfterALoadTheVoiceRestartsFromItsBeginning) {
  sound->ogg("data/voice/a/v_a_bg.ogg", 6000);
  Bgv_Set(u"v_a_bg");
  frames(1000);
  StreamIO* stream = StreamIO_Open(nullptr, u"MEM_IO");
  SoundChannel_WriteState(stream);
  // Writing left the position at the end, so rewind before reading.
  StreamIO_Seek(stream, 0, 0);
  SoundChannel_ReadState(stream);  // while the voice still runs: restarted, not doubled
  StreamIO_Close(stream);
  // One entry proves there is no second copy; the high half is FFFF because no voice group was
  // added for this name.
  ASSERT_EQ(SoundWorld::kinds(), (std::vector<uint32_t>{0xFFFF0006}));
  EXPECT_LT(SoundRes_positionMs(SoundMixer_Entries().front().resource), 2500);
}

}  // namespace
