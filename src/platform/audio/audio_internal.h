// Between the mixer and the backends of the output device.
#pragma once
#include <cstdint>

// Mixes `frames` frames of interleaved stereo into out (silence while the device is closed),
// in steps of at most 10 ms. Takes the device lock.
void AudioMixer_Render(int16_t* out, int frames);
// The SDL backend: opens SDL's audio output and starts its callback, or stops and closes it.
bool AudioSdl_Start();
void AudioSdl_Stop();
