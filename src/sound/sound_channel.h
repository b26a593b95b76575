// The sound channels, the system sounds and their suppression.
//
// Not built yet: no channel plays, system sounds are silent, and stopping has nothing to stop.
#pragma once

void SoundChannel_StopAll();  // channels 0 to 9 without fade (end of the program)

// Plays system sound index (0..11, the keys of [SYSTEMSE]) or, for another value, a system voice
// by name. Nothing while suppressed.
void VarneSystem_PlaySystemSE(int index);
// Nesting counter: true adds one, false removes one (not below 0); above 0 system sounds are
// silent.
void SystemSound_Suppress(bool on);
