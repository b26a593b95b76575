#include "sound/sound_channel.h"

void SoundChannel_StopAll() {}
void VarneSystem_PlaySystemSE(int) {}
void SystemSound_Suppress(bool) {}
