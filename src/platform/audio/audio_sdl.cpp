// The SDL2 backend of the output device: SDL converts our 44100 Hz 16-bit stereo to whatever
// the hardware takes and calls the mixer from its own thread in small periods. SDL is loaded
// when the device first opens (platform/sdl_library.h).
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_internal.h"
#include "platform/debug_log.h"
#include "platform/sdl_library.h"

namespace {

SDL_CALLS_HERE

// 1024 frames (23 ms) per callback: SDL's thread wakes about 43 times a second (at most 50 is
// the aim: each wake costs more than the mixing of a few hundred frames), and a sound started
// or stopped reaches the output at most 17 ms later than with 256-frame periods. Play cursors
// move by whole callbacks in time, which the stream refills (at most 500 ms apart, 2 s rings)
// and the movie's sound (a third of its ring free before it writes) never come near.
constexpr Uint16 kCallbackFrames = 1024;
// SDL's silent driver (chosen where the machine has no sound card) plays nothing and only
// sleeps a callback's length between callbacks, so no period can be heard late: there the
// callback takes 4096 frames (93 ms) and the thread wakes 11 times a second, each wake costing
// about as much as the mixing of the whole period. Play cursors then move by 93 ms at a time:
// half of the movie's 8192-frame ring at 44.1 kHz (54% at 48 kHz), within the two thirds that
// its writer keeps ahead of them; a sound's end is seen at most 93 ms late, by nobody's ear.
constexpr Uint16 kSilentCallbackFrames = 4096;

// Whether SDL's audio runs on its silent driver, which only keeps time.
bool silentDriver() {
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver && SDL_strcasecmp(driver, "dummy") == 0;
}

// The open SDL device (one per process; touched only under the device's open/close lock).
SDL_AudioDeviceID& sdlDevice() {
  static SDL_AudioDeviceID id = 0;
  return id;
}

void SDLCALL fillCallback(void*, Uint8* stream, int len) {
  AudioMixer_Render(reinterpret_cast<int16_t*>(stream), len / 4);
}

bool start() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    DebugLogA("audio: SDL audio unavailable: %s\n", SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kAudioOutputRate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = silentDriver() ? kSilentCallbackFrames : kCallbackFrames;
  want.callback = fillCallback;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    DebugLogA("audio: cannot open the SDL audio device: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  sdlDevice() = id;
  SDL_PauseAudioDevice(id, 0);
  return true;
}

void stop() {
  SDL_AudioDeviceID& id = sdlDevice();
  if (id == 0) return;
  SDL_CloseAudioDevice(id);  // waits for a running callback
  id = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

bool AudioSdl_Start() {
  if (!SdlLibrary_load()) {
    DebugLogA("audio: SDL is not loaded\n");
    return false;
  }
  return start();
}

void AudioSdl_Stop() { stop(); }
