// The one sound device of the process: started and stopped at run time, with a silent looping
// keep-alive buffer while it runs. Sounds (sound.h) and the movie player create their buffers
// on it; while it is off, every creation fails.
#pragma once
#include <cstdint>

#include "platform/audio/audio_device.h"

// The primary format: PCM, 2 channels, 44100 Hz, 16 bits.
WaveFormat DirectSound_PrimaryFormat();
constexpr uint32_t kKeepAliveBytes = 17640;  // 0.1 s of the primary format

// Starts the device on the default backend (AudioDevice_SetDefaultBackend). 1 when it runs,
// also when it already did; 0 when it cannot start (nothing is left open).
int DirectSound_Init(void* window);
void DirectSound_Release();
bool DirectSound_IsReady();
// A buffer on the device, or null with the result in *result (when given).
AudioBuffer* DirectSound_CreateBuffer(const WaveFormat& format, uint32_t bytes, int32_t* result);
// Writes zeros over the first `bytes` bytes of a buffer. 1 or 0.
int DirectSound_ClearBuffer(AudioBuffer* buffer, uint32_t bytes);
// Logs "DirectSoundError : NAME" for a known error code; other codes log nothing.
void DirectSoundError(int32_t result);
const char16_t* DirectSound_ErrorName(int32_t result);  // null for unknown codes
