/*
 * Opens and closes the process's audio device and hands out buffers on it. One mutex-guarded state
 * records whether the device runs and holds a silent looping buffer for as long as it does.
 * Starting creates, clears and plays that buffer and only then marks the device ready; stopping
 * undoes this. Buffer creation is refused until the device is ready.
 */
#include "sound/direct_sound.h"

#include <cstring>
#include <mutex>

#include "platform/debug_log.h"

namespace {

// The device state: the keep-alive buffer while the device runs.
struct DeviceState {
  std::mutex lock;
  bool ready = false;
  AudioBuffer* keepAlive = nullptr;
};

DeviceState& state() {
  static DeviceState s;
  return s;
}

// The caller holds the lock. A start that fails half way also ends here, with ready still false,
// where DirectSound_Release would return without closing anything.
void releaseLocked(DeviceState& s) {
  if (s.keepAlive) {
    AudioBuffer_Stop(s.keepAlive);
    AudioBuffer_Release(s.keepAlive);
    s.keepAlive = nullptr;
  }
  AudioDevice_Close();
  s.ready = false;
}

}  // namespace

WaveFormat DirectSound_PrimaryFormat() { return WaveFormat_Pcm16(2, 44100); }

int DirectSound_Init(void*) {
  DeviceState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.ready) return 1;
  if (!AudioDevice_Open(AudioDevice_DefaultBackend())) return 0;
  int32_t result = AudioBuffer_Create(DirectSound_PrimaryFormat(), kKeepAliveBytes, &s.keepAlive);
  // The zeros go in before playback starts, since the loop would otherwise repeat whatever the new
  // buffer holds.
  if (result != AUDIO_OK || !DirectSound_ClearBuffer(s.keepAlive, kKeepAliveBytes) ||
      AudioBuffer_Play(s.keepAlive, AUDIOPLAY_LOOPING) != AUDIO_OK) {
    DirectSoundError(result);
    releaseLocked(s);
    return 0;
  }
  s.ready = true;
  DebugLog(u"DirectSound : 初期化完了\n");
  return 1;
}

void DirectSound_Release() {
  DeviceState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.ready) return;
  releaseLocked(s);
  DebugLog(u"DirectSound : 終了\n");
}

bool DirectSound_IsReady() {
  DeviceState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.ready;
}

AudioBuffer* DirectSound_CreateBuffer(const WaveFormat& format, uint32_t bytes, int32_t* result) {
  AudioBuffer* buffer = nullptr;
  // A caller gets this code when the device is off, because no creation is tried then.
  int32_t r = AUDIOERR_UNINITIALIZED;
  if (DirectSound_IsReady()) r = AudioBuffer_Create(format, bytes, &buffer);
  if (result) *result = r;
  return buffer;
}

int DirectSound_ClearBuffer(AudioBuffer* buffer, uint32_t bytes) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (AudioBuffer_Lock(buffer, 0, bytes, &p1, &n1, &p2, &n2, 0) != AUDIO_OK) return 0;
  std::memset(p1, 0, n1);
  if (p2) std::memset(p2, 0, n2);
  AudioBuffer_Unlock(buffer, p1, n1, p2, n2);
  return 1;
}

const char16_t* DirectSound_ErrorName(int32_t result) {
  // These codes have their top bit set and are negative as int32_t; the cast gives the unsigned
  // form the labels use.
  switch (static_cast<uint32_t>(result)) {
    case 0x80040110: return u"DSERR_NOAGGREGATION";
    case 0x80004001: return u"DSERR_UNSUPPORTED";
    case 0x8007000E: return u"DSERR_OUTOFMEMORY";
    case 0x80070057: return u"DSERR_INVALIDPARAM";
    case 0x8878000A: return u"DSERR_ALLOCATED";
    case 0x8878001E: return u"DSERR_CONTROLUNAVAIL";
    case 0x88780032: return u"DSERR_INVALIDCALL";
    case 0x88780064: return u"DSERR_BADFORMAT";
    case 0x887800AA: return u"DSERR_UNINITIALIZED";
    default: return nullptr;
  }
}

void DirectSoundError(int32_t result) {
  const char16_t* name = DirectSound_ErrorName(result);
  if (name) DebugLog(u"DirectSoundError : %s\n", name);
}
