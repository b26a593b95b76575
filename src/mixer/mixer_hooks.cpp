#include "mixer/mixer_hooks.h"

#include "mixer/background_voice.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_mixer.h"
#include "mixer/system_sound.h"

namespace {

MixerHooks& table() {
  static MixerHooks h{};  // set on the main thread before the mixer thread starts
  return h;
}

}  // namespace

void Mixer_setHooks(const MixerHooks* hooks) {
  table() = hooks ? *hooks : MixerHooks{};
  SoundMixer_kindVolumesChanged();  // the kind volumes are read through the table
}
const MixerHooks& Mixer_hooks() { return table(); }

void Mixer_resetForTests() {
  SoundMixer_Shutdown();
  SoundChannel_resetForTests();
  Bgv_resetForTests();
  SoundMixer_resetForTests();
  SystemSound_resetForTests();
  Mixer_setHooks(nullptr);
}
