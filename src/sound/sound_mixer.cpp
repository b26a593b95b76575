#include "sound/sound_mixer.h"

// STAND-IN(sound mixer): no mixer thread starts.
void SoundMixer_Start() {}
// STAND-IN(sound mixer): no thread to stop.
void SoundMixer_Shutdown() {}
