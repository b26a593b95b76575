/*
 * Plays sounds either from a buffer filled once or from a two-second ring buffer that a timer
 * keeps topping up. Opening joins a wave source to a device buffer; a buffer size of 0 marks the
 * filled-once kind. For a streamed sound, Sound_Play fills the whole ring and starts the timer,
 * whose callback writes into the part already played and, after the source ends, counts the
 * remaining bytes down to stop playback. The callback uses the source and ring without a lock, so
 * Sound_Play and Sound_Free stop the timer and wait for it before touching them.
 */
#include "sound/sound.h"

#include <algorithm>
#include <new>

#include "platform/debug_log.h"
#include "sound/direct_sound.h"

namespace {

Sound* newSound(int32_t id, uint32_t user) {
  Sound* sound = new (std::nothrow) Sound;
  if (!sound) return nullptr;
  sound->id = id;
  sound->user = user;
  WaveSource_Init(&sound->source);
  SoundBuffer_Init(&sound->buffer);
  MMTimer_Init(&sound->timer);
  return sound;
}

// Locks `bytes` at *offset; a lost buffer is restored and locked again from 0 over its whole
// size (which *offset and the out-parameters then describe).
int32_t lockRestoring(AudioBuffer* b, uint32_t* offset, uint32_t bytes, void** p1, uint32_t* n1,
                      void** p2, uint32_t* n2) {
  int32_t r = AudioBuffer_Lock(b, *offset, bytes, p1, n1, p2, n2, 0);
  if (r == AUDIOERR_BUFFERLOST) {
    AudioBuffer_Restore(b);
    *offset = 0;
    r = AudioBuffer_Lock(b, 0, 0, p1, n1, p2, n2, AUDIOLOCK_ENTIREBUFFER);
  }
  return r;
}

}  // namespace

void SoundBuffer_Init(SoundBuffer* buffer) {
  if (!buffer) return;
  buffer->buffer = nullptr;
  buffer->size = 0;
  buffer->writePos = 0;
}

bool SoundBuffer_CreateStream(SoundBuffer* buffer, const WaveFormat& format) {
  // Two seconds of audio: 16-bit stereo at 44100 Hz gives 2 * 176400 = 352800 bytes.
  const uint32_t bytes = 2 * format.avgBytesPerSec;
  int32_t result = AUDIO_OK;
  buffer->buffer = DirectSound_CreateBuffer(format, bytes, &result);
  if (!buffer->buffer) {
    DirectSoundError(result);
    return false;
  }
  buffer->size = bytes;
  buffer->writePos = 0;
  return true;
}

bool SoundBuffer_CreateStatic(SoundBuffer* buffer, const WaveFormat& format, uint32_t bytes) {
  buffer->buffer = DirectSound_CreateBuffer(format, bytes, nullptr);
  buffer->size = 0;
  buffer->writePos = 0;
  return buffer->buffer != nullptr;
}

uint32_t SoundBuffer_Fill(SoundBuffer* buffer, WaveSource* source, uint32_t bytes) {
  if (!buffer->buffer || bytes == 0) return 0;
  // writePos may rest at size after a full fill, so that Sound_Refill sees nothing free while the
  // play cursor is still at 0; the wrap waits until the next write.
  if (buffer->writePos == buffer->size) buffer->writePos = 0;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // After a restore the whole buffer is rewritten from 0, and the write position follows it.
  uint32_t offset = buffer->writePos;
  if (lockRestoring(buffer->buffer, &offset, bytes, &p1, &n1, &p2, &n2) != AUDIO_OK) return 0;
  uint32_t got = WaveSource_Read(source, p1, n1);
  buffer->writePos = offset + n1;
  // The second region is the start of the ring. With size 352800, writePos 350000 and 5000 bytes
  // to write, the first region takes 2800 and the second 2200, so writePos ends at 2200.
  if (p2 && n2) {
    got += WaveSource_Read(source, p2, n2);
    buffer->writePos = n2;
  }
  AudioBuffer_Unlock(buffer->buffer, p1, n1, p2, n2);
  return got;
}

bool SoundBuffer_Clear(SoundBuffer* buffer) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  int32_t r = AudioBuffer_Lock(buffer->buffer, 0, 0, &p1, &n1, &p2, &n2, AUDIOLOCK_ENTIREBUFFER);
  if (r == AUDIOERR_BUFFERLOST) {
    AudioBuffer_Restore(buffer->buffer);
    r = AudioBuffer_Lock(buffer->buffer, 0, 0, &p1, &n1, &p2, &n2, AUDIOLOCK_ENTIREBUFFER);
  }
  if (r != AUDIO_OK) return false;
  std::fill_n(static_cast<uint8_t*>(p1), n1, uint8_t(0));
  AudioBuffer_Unlock(buffer->buffer, p1, n1, p2, n2);
  return true;
}

void SoundBuffer_Release(SoundBuffer* buffer) {
  if (!buffer) return;
  AudioBuffer_Release(buffer->buffer);
  SoundBuffer_Init(buffer);
}

Sound* Sound_OpenStream(int32_t id, uint32_t user, const char16_t* path, int tag) {
  if (!DirectSound_IsReady()) return nullptr;
  Sound* sound = newSound(id, user);
  if (!sound) return nullptr;
  if (!WaveSource_OpenFile(&sound->source, path, tag) ||
      !SoundBuffer_CreateStream(&sound->buffer, sound->source.format)) {
    WaveSource_Close(&sound->source);
    delete sound;
    return nullptr;
  }
  Sound_SetVolume(sound, 10000);
  return sound;
}

Sound* Sound_OpenStatic(int32_t id, uint32_t user, const char16_t* path, int tag) {
  if (!DirectSound_IsReady()) return nullptr;
  WaveSource* source = WaveSource_Open(path, tag);
  if (!source) return nullptr;
  Sound* sound = newSound(id, user);
  if (!sound || !SoundBuffer_CreateStatic(&sound->buffer, source->format, source->totalBytes)) {
    delete sound;
    WaveSource_Free(source);
    return nullptr;
  }
  // The buffer is filled from a separate source, freed once its data is in; the sound's own source
  // is never opened.
  SoundBuffer_Fill(&sound->buffer, source, source->totalBytes);
  WaveSource_Free(source);
  return sound;
}

void Sound_Free(Sound* sound) {
  if (!sound) return;
  Sound_Stop(sound);
  // A lost buffer is not playing, so the stop above may have done nothing while the refill
  // timer still runs: stop it and wait for its callback in every case.
  MMTimer_Stop(&sound->timer);
  MMTimer_WaitIdle(&sound->timer);
  // The timer callback reads the source and writes the buffer, so both must outlive the wait
  // above.
  WaveSource_Close(&sound->source);
  SoundBuffer_Release(&sound->buffer);
  delete sound;
}

void Sound_Play(Sound* sound, int32_t start, bool loop) {
  if (!sound || !sound->buffer.buffer) return;
  AudioBuffer* b = sound->buffer.buffer;
  if (sound->buffer.size == 0) {
    AudioBuffer_SetCurrentPosition(b, 0);
    if (AudioBuffer_Play(b, loop ? AUDIOPLAY_LOOPING : 0) != AUDIO_OK) DebugLog(u"play error\n");
    return;
  }
  // The source is about to be seeked: no refill may be reading it.
  MMTimer_Stop(&sound->timer);
  MMTimer_WaitIdle(&sound->timer);
  sound->source.loop = loop ? 1 : 0;
  sound->source.ended = 0;
  SoundDecoder_Seek(sound->source.decoder, start);
  SoundBuffer_Clear(&sound->buffer);
  sound->buffer.writePos = 0;
  AudioBuffer_SetCurrentPosition(b, 0);
  sound->tail = 0;
  sound->tailCursor = 0;
  sound->ranOut.store(false);
  const uint32_t got = SoundBuffer_Fill(&sound->buffer, &sound->source, sound->buffer.size);
  // A source shorter than the ring ends in this fill. One second of 16-bit stereo at 44100 Hz sets
  // tail to 176400, counted from cursor 0, and the refills then only count it down.
  if (sound->source.ended) sound->tail = static_cast<int32_t>(got);
  if (AudioBuffer_Play(b, AUDIOPLAY_LOOPING) != AUDIO_OK) {
    DebugLog(u"play error\n");
    return;
  }
  // Started last, so the first callback finds the ring filled and tail, tailCursor and ranOut
  // reset.
  MMTimer_Start(&sound->timer, loop ? kSoundLoopRefillMs : kSoundRefillMs, Sound_TimerProc, sound);
}

void Sound_PlayFromStart(Sound* sound, bool loop) { Sound_Play(sound, 0, loop); }

// Waits for a running refill, so it must not be called from the timer callback, where busy stays 1
// until the callback returns.
void Sound_Stop(Sound* sound) {
  if (!sound || !sound->buffer.buffer || !Sound_IsPlaying(sound)) return;
  DebugLog(u"sound stop %p\n", static_cast<void*>(sound));
  AudioBuffer_Stop(sound->buffer.buffer);
  DebugLog(u"sound buffer stop %p\n", static_cast<void*>(sound));
  MMTimer_Stop(&sound->timer);
  MMTimer_WaitIdle(&sound->timer);
  DebugLog(u"play timer stop %p\n", static_cast<void*>(sound));
}

int32_t Sound_VolumeToAttenuation(int32_t volume) {
  volume = std::clamp(volume, 0, 10000);
  if (volume == 0) return AUDIOVOLUME_MIN;
  // 10000 gives 0, 5000 gives -2000 and 1 gives -3999 (cut toward zero); 0 leaves this scale above
  // and takes the device's minimum.
  return (volume - 10000) * 4000 / 10000;
}

void Sound_SetVolume(Sound* sound, int32_t volume) {
  if (!sound) return;
  sound->volume = std::clamp(volume, 0, 10000);
  if (sound->buffer.buffer) AudioBuffer_SetVolume(sound->buffer.buffer, Sound_VolumeToAttenuation(sound->volume));
}

void Sound_SetLoop(Sound* sound, bool enabled, int32_t begin, int32_t end) {
  if (sound) WaveSource_SetLoopPoints(&sound->source, enabled, begin, end);
}

bool Sound_IsPlaying(Sound* sound) {
  if (!sound || !sound->buffer.buffer) return false;
  // A running refill counts as playing even if the buffer reports otherwise, until ranOut says the
  // sound is over.
  return AudioBuffer_IsPlaying(sound->buffer.buffer) || (sound->timer.busy.load() && !sound->ranOut.load());
}

int32_t Sound_SampleCount(const Sound* sound) { return sound ? WaveSource_TotalSamples(&sound->source) : 0; }
int32_t Sound_SampleRate(const Sound* sound) {
  return sound && sound->source.decoder ? static_cast<int32_t>(sound->source.format.samplesPerSec) : 0;
}
int32_t Sound_Position(const Sound* sound) { return sound ? SoundDecoder_Position(sound->source.decoder) : 0; }

void Sound_Refill(Sound* sound) {
  SoundBuffer& sb = sound->buffer;
  AudioBuffer* b = sb.buffer;
  uint32_t status = 0;
  AudioBuffer_GetStatus(b, &status);
  if (status & AUDIOSTATUS_BUFFERLOST) AudioBuffer_Restore(b);
  uint32_t play = 0;
  AudioBuffer_GetCurrentPosition(b, &play, nullptr);
  // With play at 100000 and writePos at 60000, 40000 bytes are free. With play at 0 and writePos
  // at 352800, the unsigned subtraction wraps and adding a size of 352800 brings it to 0, a full
  // ring.
  uint32_t free = play - sb.writePos;
  if (play < sb.writePos) free += sb.size;
  // Real audio still waiting between the play cursor and where this fill starts.
  const uint32_t unplayed = sb.size - free;
  if (free > kSoundRefillMargin) free -= kSoundRefillMargin;
  free -= free % sound->source.format.blockAlign;  // whole samples only (1024 is not one of 6 channels)
  const bool wasEnded = sound->source.ended != 0;
  const uint32_t got = SoundBuffer_Fill(&sb, &sound->source, free);
  if (!sound->source.ended) return;
  if (!wasEnded) {
    // Ran out in this fill: what is left to hear is what waited plus what this fill wrote.
    sound->tail = static_cast<int32_t>(unplayed + got);
    sound->tailCursor = play;
    return;
  }
  // Count down what the play cursor has consumed since the last count; stop once the last
  // written sample has been played.
  const uint32_t consumed = (play + sb.size - sound->tailCursor) % sb.size;
  sound->tailCursor = play;
  sound->tail -= static_cast<int32_t>(consumed);
  if (sound->tail <= 0) {
    // This runs inside the callback, so it stops the timer but does not wait: MMTimer_WaitIdle
    // would wait for itself. ranOut is set before the buffer stops, so once it has stopped
    // Sound_IsPlaying answers false although busy is still 1.
    MMTimer_Stop(&sound->timer);
    sound->ranOut.store(true);
    AudioBuffer_Stop(b);  // tells the device's owner (the mixer drops the sound's entry)
  }
}

void Sound_TimerProc(uint32_t, uint32_t, void* user, uintptr_t, uintptr_t) {
  Sound_Refill(static_cast<Sound*>(user));
}
