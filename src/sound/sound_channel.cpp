#include "sound/sound_channel.h"

void SoundChannel_StopAll() {}
void VarneSystem_PlaySystemSE(int) {}
int SystemSound_PlayByName(const char16_t*) { return 0; }
void SystemSound_Suppress(bool) {}
void SystemSound_StopBgm() {}
uint32_t getbgmtime() { return 0; }
