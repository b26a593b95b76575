// The mixer thread that fades and ends sounds. Not built yet: starting it does nothing.
#pragma once

void SoundMixer_Start();
void SoundMixer_Shutdown();  // stops the thread and frees its list
