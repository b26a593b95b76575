#include "sound/sound_mixer.h"

void SoundMixer_Start() {}
void SoundMixer_Shutdown() {}
