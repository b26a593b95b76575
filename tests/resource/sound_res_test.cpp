// Sound resources on the null device: the ".ogg" retry under the asked-for key, volumes on the
// square law, lengths in milliseconds (0 for a static sound), no device.
#include <gtest/gtest.h>

#include "resource/res_man.h"
#include "resource/sound_res.h"
#include "sound/direct_sound.h"
#include "sound/sound.h"
#include "sound/sound_fixture.h"

namespace {

// Tests encode short mono signals to Ogg files, open them through the static and streaming
// loaders, and check the resources that come back. SetUp starts the device before setting up the
// resource types, and TearDown resets the manager before the base fixture goes. Whatever a test
// opens it releases itself.
class SoundResTest : public soundtest::SoundTest {
protected:
  void SetUp() override {
    SoundTest::SetUp();
    ASSERT_EQ(DirectSound_Init(nullptr), 1);
    ResourceTypes_setup();
  }
  void TearDown() override {
    ResMan_resetForTests();
    SoundTest::TearDown();
  }
  void ogg(const std::string& name, int frames) {
    writeFile(name, soundtest::EncodeOgg(soundtest::Signal(frames, 1, 44100), 1, 44100));
  }
};

TEST_F(SoundResTest, WavMissingLoadsTheOggUnderTheWavKey) {
  ogg("se/a.ogg", 4410);
  ogg("se/b.ogg", 4410);
  Resource* r = LoadSound(u"se/a.wav");
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(logged(u"LoadSound se/a.wav"));
  // The key matches whatever its case, so this finds the same object and adds a reference, which
  // needs its own release.
  Resource* again = Resource_open(u"SE/A.WAV", u"SOUND_STATIC");
  EXPECT_EQ(again, r);
  Resource_release(again);
  Resource* noExt = SoundStream_open(u"se/b");
  EXPECT_NE(noExt, nullptr);
  EXPECT_EQ(LoadSound(u"se/none.wav"), nullptr);
  Resource_release(noExt);
  Resource_release(r);
}

TEST_F(SoundResTest, VolumesAndLengths) {
  ogg("bgm/long.ogg", 44100);
  ogg("bgm/short.ogg", 100);
  Resource* s = SoundStream_open(u"bgm/long.ogg");
  ASSERT_NE(s, nullptr);
  // Volumes are clamped to 0..100, then become 10000 - (100 - v)^2: 90 gives 10000 - 100 = 9900.
  struct Case {
    int volume, expected;
  } cases[] = {{150, 10000}, {-5, 0}, {50, 7500}, {90, 9900}, {0, 0}};
  for (const Case& c : cases) {
    SoundRes_setVolume(s, c.volume);
    EXPECT_EQ(SoundRes_sound(s)->volume, c.expected) << c.volume;
  }
  EXPECT_EQ(SoundRes_lengthMs(s), 1000);
  Resource* shortOne = SoundStream_open(u"bgm/short.ogg");
  // 100 frames at 44100 Hz last 2.27 ms, cut to 2.
  EXPECT_EQ(SoundRes_lengthMs(shortOne), 2);
  Resource* still = LoadSound(u"bgm/short.ogg");
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(SoundRes_sampleRate(still), 0);  // a static sound reports no rate
  EXPECT_EQ(SoundRes_lengthMs(still), 0);
  EXPECT_EQ(SoundRes_positionMs(still), 0);
  EXPECT_EQ(SoundRes_lengthMs(nullptr), 0);
  SoundRes_playFromStart(s, false);
  EXPECT_TRUE(SoundRes_isPlaying(s));
  // The purge drops only the data; s stays a valid handle and still needs its release below.
  ResMan_purgeType(u"SOUND_STREAM");  // sound switched off: unloaded, held on
  EXPECT_TRUE(Resource_isUnloaded(s));
  EXPECT_FALSE(SoundRes_isPlaying(s));
  Resource_release(still);
  Resource_release(shortOne);
  Resource_release(s);
}

TEST_F(SoundResTest, NoDeviceNoSound) {
  ogg("se/a.ogg", 441);
  // The file exists, so the null result comes from the released device.
  DirectSound_Release();
  EXPECT_EQ(LoadSound(u"se/a.ogg"), nullptr);
}

}  // namespace
