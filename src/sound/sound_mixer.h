// The mixer thread that fades and ends sounds. Not built yet: starting it does nothing.
#pragma once

void SoundMixer_Start();
