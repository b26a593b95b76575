// The mixer group's tests: a temporary game folder with real sounds on the null device
// (SoundWorld), the mixer's hooks filled as the program fills them unless a test changes them,
// and helpers reading what a sound really gets.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/fake_time.h"
#include "common/game_folder.h"
#include "common/sound_world.h"
#include "mixer/mixer_hooks.h"
#include "mixer/sound_mixer.h"
#include "platform/audio/audio_device.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"
#include "sound/sound.h"
#include "system/config.h"

class MixerTest : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    clock = std::make_unique<FakeTime>(100000);
    sound = std::make_unique<SoundWorld>(dir_, clock.get());
    Config_init();  // the user volumes: 100 for the kinds, 80 for a key without setting
  }
  void TearDown() override {
    sound.reset();
    Config_freeSoundChannels();
    clock.reset();
    GameFolderTest::TearDown();
  }

  // Changes some of the mixer's hooks (the others stay as the program fills them).
  template <typename Fn>
  static void hooks(Fn change) {
    MixerHooks h = Mixer_hooks();
    change(h);
    Mixer_setHooks(&h);
  }

  // The percent the resource's sound was last given (from its 0..10000 volume on the square law).
  static int soundPercent(Resource* r) {
    Sound* s = SoundRes_sound(r);
    if (!s) return -1;
    for (int v = 0; v <= 100; ++v)
      if (10000 - (100 - v) * (100 - v) == s->volume) return v;
    return -1;
  }
  // Attenuation of the sound's device buffer, hundredths of a dB.
  static int32_t attenuation(Resource* r) {
    int32_t db = 0;
    AudioBuffer_GetVolume(SoundRes_sound(r)->buffer.buffer, &db);
    return db;
  }
  static int liveStreams() {
    int n = 0;
    ResMan_forEach(u"SOUND_STREAM", [](void* user, Resource*) { return ++*static_cast<int*>(user), 1; }, &n);
    return n;
  }

  std::unique_ptr<FakeTime> clock;
  std::unique_ptr<SoundWorld> sound;
};
