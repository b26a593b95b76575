// The sound channels, the system sounds and their suppression.
//
// Not built yet: no channel plays, system sounds are silent, and stopping has nothing to stop.
#pragma once
#include <cstdint>

void SoundChannel_StopAll();  // channels 0 to 9 without fade (end of the program)

// Plays system sound index (0..11, the keys of [SYSTEMSE]) or, for another value, a system voice
// by name. Nothing while suppressed.
void VarneSystem_PlaySystemSE(int index);
// The system voice of that name (VarneSystem_PlaySystemSE with a name); 1. Not built yet: 0.
int SystemSound_PlayByName(const char16_t* name);
// Nesting counter: true adds one, false removes one (not below 0); above 0 system sounds are
// silent.
void SystemSound_Suppress(bool on);
// Fades the BGM out over 300 ms and forgets the system BGM.
void SystemSound_StopBgm();
// Remaining play time of the current BGM in milliseconds. Not built yet: 0 (nothing plays).
uint32_t getbgmtime();
