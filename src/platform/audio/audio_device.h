// The sound output device: secondary buffers mixed to 44100 Hz, 16-bit stereo.
//
// A buffer holds PCM in its own format (16-bit, 1 to 8 channels, any rate). A playing buffer is
// read at its play cursor by the mixer, converted to stereo (more than two channels are
// down-mixed in the Vorbis channel order), resampled to 44100 Hz with libsamplerate when its rate
// differs (22050 Hz with the library's filter applied directly: audio_doubler.h), scaled by its
// volume and added to the output. Static buffers play once or loop;
// streaming callers keep a looping buffer filled ahead of its play cursor.
//
// The play cursor is the position the mixer has consumed: every byte before it has been copied
// out of the buffer, and nothing after it has. It moves in mixing steps of at most 10 ms.
//
// Every buffer operation is thread-safe and may be called from any thread while the output
// runs; volume is an atomic store. Lock hands out a private copy of the locked region, which
// Unlock writes back, so a caller filling a buffer never races the mixer.
//
// Backends: SDL2 audio (a real device, mixed on SDL's callback thread) and a null device that
// mixes only when a test (or a tool) asks for output with AudioNull_Render. The device can be
// opened and closed at run time; buffers outlive it (a closed device simply mixes nothing).
#pragma once
#include <cstdint>
#include <filesystem>
#include <system_error>

// The PCM format of a buffer (the fields of a WAVEFORMATEX).
struct WaveFormat {
  uint16_t formatTag = 0;        // 1 = PCM
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
};
// 16-bit PCM with the derived fields filled in.
WaveFormat WaveFormat_Pcm16(uint16_t channels, uint32_t rate);

constexpr uint32_t kAudioOutputRate = 44100;
constexpr int kAudioMixStepFrames = 441;  // 10 ms of output

// Result codes (the values of the DirectSound results they stand for).
constexpr int32_t AUDIO_OK = 0;
constexpr int32_t AUDIOERR_OUTOFMEMORY = int32_t(0x8007000E);
constexpr int32_t AUDIOERR_INVALIDPARAM = int32_t(0x80070057);
constexpr int32_t AUDIOERR_INVALIDCALL = int32_t(0x88780032);
constexpr int32_t AUDIOERR_BADFORMAT = int32_t(0x88780064);
constexpr int32_t AUDIOERR_UNINITIALIZED = int32_t(0x887800AA);
constexpr int32_t AUDIOERR_BUFFERLOST = int32_t(0x88780096);

// Status bits.
constexpr uint32_t AUDIOSTATUS_PLAYING = 0x1;
constexpr uint32_t AUDIOSTATUS_BUFFERLOST = 0x2;
constexpr uint32_t AUDIOSTATUS_LOOPING = 0x4;
// Play and lock flags.
constexpr uint32_t AUDIOPLAY_LOOPING = 0x1;
constexpr uint32_t AUDIOLOCK_ENTIREBUFFER = 0x2;
// Volume limits, hundredths of a decibel.
constexpr int32_t AUDIOVOLUME_MIN = -10000;
constexpr int32_t AUDIOVOLUME_MAX = 0;

enum class AudioBackend { Sdl, Null };

// Device. Open returns false (with a debug line) when the backend cannot start; opening an
// open device returns true and changes nothing. Close stops the output; existing buffers stay
// valid but are no longer mixed.
bool AudioDevice_Open(AudioBackend backend);
void AudioDevice_Close();
bool AudioDevice_IsOpen();
// The backend the engine's device start uses (SDL unless a test or tool chooses the null one).
void AudioDevice_SetDefaultBackend(AudioBackend backend);
AudioBackend AudioDevice_DefaultBackend();

// The device's call up: told when a playing buffer stops (it played to its end, was stopped,
// or lost its memory), on the thread that stopped it (the output's own for an end), with none
// of the device's locks held. The slot must return quickly and must not wait for a buffer
// operation. Empty: nothing.
struct AudioDeviceHooks {
  void (*bufferStopped)(void* user);
  void* user;
};
void AudioDevice_setHooks(const AudioDeviceHooks* hooks);  // copied; null empties it
AudioDeviceHooks AudioDevice_getHooks();                   // a copy of the table in use

// Null device: mixes `frames` frames of output (interleaved stereo) on the calling thread, in
// steps of at most 10 ms. Returns the frames written, 0 when the null device is not open.
int AudioNull_Render(int16_t* out, int frames);

// Writes 16-bit stereo 44100 Hz samples as a WAV file. False with a debug line on failure.
bool AudioWav_Write(const std::filesystem::path& file, const int16_t* samples, size_t frames);
// The same file written as the sound comes, for a recording whose length shows only at its end:
// Begin makes the file, Add appends samples, End fills in the lengths and closes it (the writer
// is gone after End, whatever it returns). Where the file cannot be written at its start again
// (a pipe), the samples are held until End. Begin returns null, Add and End false, with a debug
// line, on failure; Begin and End also give the system's reason (a folder, a full disk) in
// `error` when one is asked for: End the first one met since Begin.
struct AudioWavWriter;
AudioWavWriter* AudioWav_Begin(const std::filesystem::path& file, std::error_code* error = nullptr);
bool AudioWav_Add(AudioWavWriter* wav, const int16_t* samples, size_t frames);
bool AudioWav_End(AudioWavWriter* wav, std::error_code* error = nullptr);

struct AudioBuffer;

// Buffers. Create needs an open device; the size must be a positive multiple of the format's
// block alignment. A new buffer holds silence, is stopped, at position 0 and volume 0 dB.
int32_t AudioBuffer_Create(const WaveFormat& format, uint32_t bytes, AudioBuffer** out);
void AudioBuffer_Release(AudioBuffer* buffer);  // null is ignored
uint32_t AudioBuffer_GetSize(const AudioBuffer* buffer);  // the capacity in bytes (GetCaps)
WaveFormat AudioBuffer_GetFormat(const AudioBuffer* buffer);
// Lock `bytes` from `offset` (or the whole buffer with AUDIOLOCK_ENTIREBUFFER): the first part
// runs to the end of the buffer at most, the second (null, 0 when none) wraps to the start.
// One lock at a time per buffer. A lost buffer refuses with AUDIOERR_BUFFERLOST.
int32_t AudioBuffer_Lock(AudioBuffer* buffer, uint32_t offset, uint32_t bytes, void** part1,
                         uint32_t* bytes1, void** part2, uint32_t* bytes2, uint32_t flags);
// Writes back the first bytes1 and bytes2 of the two parts.
int32_t AudioBuffer_Unlock(AudioBuffer* buffer, void* part1, uint32_t bytes1, void* part2,
                           uint32_t bytes2);
// The play cursor and the write cursor (one mixing step ahead), both in bytes.
int32_t AudioBuffer_GetCurrentPosition(AudioBuffer* buffer, uint32_t* play, uint32_t* write);
int32_t AudioBuffer_SetCurrentPosition(AudioBuffer* buffer, uint32_t position);
int32_t AudioBuffer_GetStatus(AudioBuffer* buffer, uint32_t* status);
// Whether the buffer plays, without taking its lock (for callers that poll often).
bool AudioBuffer_IsPlaying(const AudioBuffer* buffer);
int32_t AudioBuffer_Play(AudioBuffer* buffer, uint32_t flags);
int32_t AudioBuffer_Stop(AudioBuffer* buffer);
// Gives a lost buffer its memory back (filled with silence); the buffer stays stopped.
int32_t AudioBuffer_Restore(AudioBuffer* buffer);
int32_t AudioBuffer_SetVolume(AudioBuffer* buffer, int32_t hundredthsDb);  // -10000..0
int32_t AudioBuffer_GetVolume(AudioBuffer* buffer, int32_t* hundredthsDb);
// Simulates the system taking the buffer's memory away: contents gone, playing stops, status
// reports AUDIOSTATUS_BUFFERLOST until Restore.
void AudioBuffer_Lose(AudioBuffer* buffer);
