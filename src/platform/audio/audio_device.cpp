// The device record, the buffers and the mixer. The SDL backend lives in audio_sdl.cpp.
//
// Locks: the device lock guards the buffer list and the mixer's scratch memory and is held for
// one mixing pass; each buffer's lock guards its memory, cursor and state. The order is device
// lock, then buffer lock; buffer operations take only their buffer's lock.
#include "platform/audio/audio_device.h"

#include <samplerate.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/audio/audio_doubler.h"
#include "platform/audio/audio_internal.h"
#include "platform/debug_log.h"

namespace {

constexpr uint32_t kMaxBufferBytes = 1u << 30;
constexpr int kSrcChunkFrames = kAudioDoublerChunkFrames;  // input frames handed to the resampler at a time
constexpr size_t kKeepStagingBytes = 256 * 1024;

}  // namespace

struct AudioBuffer {
  std::mutex mutex;
  WaveFormat format;
  uint32_t size = 0;
  std::vector<int16_t> data;
  uint32_t cursor = 0;  // bytes consumed by the mixer, block aligned
  // Changed under the mutex; also read without it (AudioBuffer_IsPlaying).
  std::atomic<bool> playing{false};
  bool looping = false;
  bool lost = false;
  // Every sample is 0 (as made, or lost): its frames are skipped instead of mixed. A write
  // of anything else clears it for good.
  bool silent = true;
  // The one outstanding lock: a private copy of the region.
  bool locked = false;
  uint32_t lockOffset = 0;
  uint32_t lockBytes1 = 0;
  uint32_t lockBytes2 = 0;
  std::vector<uint8_t> staging;
  std::atomic<int32_t> volume{0};
  // Conversion to the output: channels fed to the mix (1 or 2) and down-mix weights.
  int mixChannels = 2;
  float downmix[8][2] = {};
  // Resampling (rates other than 44100): 22050 Hz doubled, other rates through the library.
  std::unique_ptr<AudioDoubler> doubler;
  SRC_STATE* src = nullptr;
  bool srcNeedsReset = false;
  std::vector<float> srcInput;
  // Mixer-owned (device lock): the gain of the last volume seen.
  int32_t gainVolume = 0;
  float gain = 1.0f;
};

namespace {

struct Device {
  std::mutex lifecycle;  // serialises open and close
  std::mutex mutex;      // buffer list and scratch; held for one mixing pass
  bool open = false;
  AudioBackend backend = AudioBackend::Null;
  std::vector<AudioBuffer*> buffers;
  std::vector<float> mix;
  std::vector<float> scratch;
  bool stoppedInPass = false;  // a buffer played to its end in the pass under way
  std::atomic<AudioBackend> defaultBackend{AudioBackend::Sdl};
  std::mutex hooksLock;  // the table is read by the output's thread
  AudioDeviceHooks hooks{};
};

Device& device() {
  static Device d;
  return d;
}

// Tells the table's owner that a buffer stopped; with none of the device's locks held.
void tellStopped() {
  Device& d = device();
  AudioDeviceHooks hooks;
  {
    std::lock_guard<std::mutex> lock(d.hooksLock);
    hooks = d.hooks;
  }
  if (hooks.bufferStopped) hooks.bufferStopped(hooks.user);
}

float gainOf(int32_t volume) {
  if (volume <= AUDIOVOLUME_MIN) return 0.0f;
  if (volume >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

// Weights of Vorbis channel layouts (3 to 8 channels) on the left and right outputs, scaled
// so that a full-scale signal on every channel does not exceed full scale on either side.
void setDownmix(AudioBuffer* b) {
  const int ch = b->format.channels;
  if (ch <= 2) {
    b->mixChannels = ch;
    return;
  }
  b->mixChannels = 2;
  constexpr float h = 0.70710678f;
  enum Role { L, R, C, SL, SR, BC, LFE };
  static const Role layouts[6][8] = {
      {L, C, R},                        // 3
      {L, R, SL, SR},                   // 4
      {L, C, R, SL, SR},                // 5
      {L, C, R, SL, SR, LFE},           // 5.1
      {L, C, R, SL, SR, BC, LFE},       // 6.1
      {L, C, R, SL, SR, SL, SR, LFE},   // 7.1 (rear pairs fold onto the sides)
  };
  float sum = 0.0f;
  for (int c = 0; c < ch; ++c) {
    float l = 0.0f, r = 0.0f;
    switch (layouts[ch - 3][c]) {
      case L: l = 1.0f; break;
      case R: r = 1.0f; break;
      case C: l = r = h; break;
      case SL: l = h; break;
      case SR: r = h; break;
      case BC: l = r = 0.5f; break;
      case LFE: break;
    }
    b->downmix[c][0] = l;
    b->downmix[c][1] = r;
    sum += l;
  }
  for (int c = 0; c < ch; ++c) {
    b->downmix[c][0] /= sum;
    b->downmix[c][1] /= sum;
  }
}

// Copies up to n frames from the play cursor as mixChannels floats per frame (none without a
// dst), advancing the cursor, wrapping a looping buffer and stopping one that reaches its end.
// Buffer lock held.
int pullFrames(AudioBuffer* b, float* dst, int n) {
  const int ch = b->format.channels;
  const uint32_t align = b->format.blockAlign;
  int done = 0;
  while (done < n && b->playing) {
    const uint32_t framesToEnd = (b->size - b->cursor) / align;
    const int k = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(n - done), framesToEnd));
    const int16_t* s = b->data.data() + b->cursor / 2;
    float* d = dst ? dst + static_cast<size_t>(done) * b->mixChannels : nullptr;
    if (d && ch <= 2) {
      for (int i = 0; i < k * ch; ++i) d[i] = s[i];
    } else if (d) {
      for (int i = 0; i < k; ++i, s += ch) {
        float l = 0.0f, r = 0.0f;
        for (int c = 0; c < ch; ++c) {
          l += b->downmix[c][0] * s[c];
          r += b->downmix[c][1] * s[c];
        }
        d[2 * i] = l;
        d[2 * i + 1] = r;
      }
    }
    done += k;
    b->cursor += static_cast<uint32_t>(k) * align;
    if (b->cursor >= b->size) {
      b->cursor = 0;
      if (!b->looping) b->playing = false;
    }
  }
  return done;
}

int doublerPull(void* context, float* dst, int frames) {
  return pullFrames(static_cast<AudioBuffer*>(context), dst, frames);
}

long srcInputCallback(void* context, float** data) {
  AudioBuffer* b = static_cast<AudioBuffer*>(context);
  *data = b->srcInput.data();
  return pullFrames(b, b->srcInput.data(), kSrcChunkFrames);
}

// Adds one buffer's next `frames` output frames to the stereo mix; false when it added
// nothing. Device lock held.
bool mixBuffer(Device& d, AudioBuffer* b, int frames) {
  std::lock_guard<std::mutex> lock(b->mutex);
  if (!b->playing || b->lost) return false;
  if (b->silent && !b->doubler && !b->src) {
    // Nothing to hear (a buffer that keeps the output running): only its cursor moves.
    pullFrames(b, nullptr, frames);
    if (!b->playing) d.stoppedInPass = true;
    return false;
  }
  const int32_t volume = b->volume.load(std::memory_order_relaxed);
  if (volume != b->gainVolume) {
    b->gainVolume = volume;
    b->gain = gainOf(volume);
  }
  float* tmp = d.scratch.data();
  long got;
  if (b->doubler) {
    if (b->srcNeedsReset) {
      AudioDoubler_Reset(b->doubler.get(), b->mixChannels);
      b->srcNeedsReset = false;
    }
    got = AudioDoubler_Read(b->doubler.get(), tmp, frames, doublerPull, b);
  } else if (!b->src) {
    got = pullFrames(b, tmp, frames);
  } else {
    if (b->srcNeedsReset) {
      src_reset(b->src);
      b->srcNeedsReset = false;
    }
    got = src_callback_read(b->src, double(kAudioOutputRate) / b->format.samplesPerSec, frames, tmp);
    if (got < 0) got = 0;
  }
  if (!b->playing) d.stoppedInPass = true;  // it played to its end
  const float g = b->gain;
  if (g == 0.0f) return false;
  float* m = d.mix.data();
  if (b->mixChannels == 1) {
    for (long i = 0; i < got; ++i) {
      const float v = tmp[i] * g;
      m[2 * i] += v;
      m[2 * i + 1] += v;
    }
  } else {
    for (long i = 0; i < 2 * got; ++i) m[i] += tmp[i] * g;
  }
  return got > 0;
}

// The mix rounded to the nearest sample (ties to even) and held to 16 bits.
void toPcm16(const float* mix, int16_t* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  // The conversion rounds as the default rounding mode does, as nearbyint does; the clamp
  // before it keeps every value within the pack's saturation.
  const __m128 most = _mm_set1_ps(32767.0f), least = _mm_set1_ps(-32768.0f);
  for (; i + 8 <= n; i += 8) {
    const __m128 a = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(mix + i), most), least);
    const __m128 b = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(mix + i + 4), most), least);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
  }
#endif
  for (; i < n; ++i) {
    const float v = std::nearbyint(mix[i]);
    out[i] = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : static_cast<int16_t>(v);
  }
}

}  // namespace

// One mixing pass of at most one step, into interleaved stereo. Device lock held.
void AudioMixer_MixLocked(int16_t* out, int frames) {
  Device& d = device();
  std::fill(d.mix.begin(), d.mix.begin() + 2 * frames, 0.0f);
  bool heard = false;
  if (d.open) {
    for (AudioBuffer* b : d.buffers) heard = mixBuffer(d, b, frames) || heard;
  }
  if (heard) toPcm16(d.mix.data(), out, 2 * frames);
  else std::fill_n(out, 2 * frames, int16_t(0));
}

namespace {

// Mixes `frames` frames in steps; true when a buffer played to its end in them. Device lock held.
bool mixStepsLocked(Device& d, int16_t* out, int frames) {
  while (frames > 0) {
    const int step = std::min(frames, kAudioMixStepFrames);
    AudioMixer_MixLocked(out, step);
    out += 2 * step;
    frames -= step;
  }
  return std::exchange(d.stoppedInPass, false);
}

}  // namespace

void AudioMixer_Render(int16_t* out, int frames) {
  Device& d = device();
  bool stopped;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    stopped = mixStepsLocked(d, out, frames);
  }
  if (stopped) tellStopped();
}

WaveFormat WaveFormat_Pcm16(uint16_t channels, uint32_t rate) {
  WaveFormat f;
  f.formatTag = 1;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.bitsPerSample = 16;
  f.blockAlign = static_cast<uint16_t>(channels * 2);
  f.avgBytesPerSec = rate * f.blockAlign;
  return f;
}

bool AudioDevice_Open(AudioBackend backend) {
  Device& d = device();
  std::lock_guard<std::mutex> life(d.lifecycle);
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.open) return true;
    d.mix.assign(2 * kAudioMixStepFrames, 0.0f);
    // The resampler may hand back a few frames more than a step's input would suggest; the
    // scratch holds a whole step of stereo output either way.
    d.scratch.assign(2 * kAudioMixStepFrames, 0.0f);
  }
  if (backend == AudioBackend::Sdl && !AudioSdl_Start()) return false;
  std::lock_guard<std::mutex> lock(d.mutex);
  d.backend = backend;
  d.open = true;
  DebugLog(u"audio: device open (%s)\n", backend == AudioBackend::Sdl ? u"SDL" : u"null");
  return true;
}

void AudioDevice_Close() {
  Device& d = device();
  std::lock_guard<std::mutex> life(d.lifecycle);
  AudioBackend backend;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!d.open) return;
    d.open = false;
    d.buffers.clear();  // buffers stay valid for their owners, unmixed
    backend = d.backend;
  }
  if (backend == AudioBackend::Sdl) AudioSdl_Stop();
}

bool AudioDevice_IsOpen() {
  Device& d = device();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.open;
}

void AudioDevice_SetDefaultBackend(AudioBackend backend) { device().defaultBackend.store(backend); }
AudioBackend AudioDevice_DefaultBackend() { return device().defaultBackend.load(); }

int AudioNull_Render(int16_t* out, int frames) {
  Device& d = device();
  bool stopped;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!d.open || d.backend != AudioBackend::Null || frames <= 0) return 0;
    stopped = mixStepsLocked(d, out, frames);
  }
  if (stopped) tellStopped();
  return frames;
}

void AudioDevice_setHooks(const AudioDeviceHooks* hooks) {
  Device& d = device();
  std::lock_guard<std::mutex> lock(d.hooksLock);
  d.hooks = hooks ? *hooks : AudioDeviceHooks{};
}

AudioDeviceHooks AudioDevice_getHooks() {
  Device& d = device();
  std::lock_guard<std::mutex> lock(d.hooksLock);
  return d.hooks;
}

namespace {

constexpr uint64_t kWavMostDataBytes = 0xFFFFFFFFull - 36;

void le16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool writeWavHeader(FILE* f, uint64_t dataBytes) {
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  le32(h + 4, uint32_t(36 + dataBytes));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  le32(h + 16, 16);
  le16(h + 20, 1);
  le16(h + 22, 2);
  le32(h + 24, kAudioOutputRate);
  le32(h + 28, kAudioOutputRate * 4);
  le16(h + 32, 4);
  le16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  le32(h + 40, uint32_t(dataBytes));
  return std::fwrite(h, 1, sizeof h, f) == sizeof h;
}

// The samples little-endian through a small buffer, not a second copy of the whole sound.
bool writeWavSamples(FILE* f, const int16_t* samples, size_t count) {
  uint8_t bytes[16384];
  for (size_t done = 0; done < count;) {
    size_t n = std::min(count - done, sizeof bytes / 2);
    for (size_t i = 0; i < n; ++i) le16(bytes + 2 * i, uint16_t(samples[done + i]));
    if (std::fwrite(bytes, 1, 2 * n, f) != 2 * n) return false;
    done += n;
  }
  return true;
}

}  // namespace

bool AudioWav_Write(const std::filesystem::path& file, const int16_t* samples, size_t frames) {
  const uint64_t dataBytes = uint64_t(frames) * 4;
  if (dataBytes > kWavMostDataBytes) {
    DebugLog(u"audio: WAV output too long\n");
    return false;
  }
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) {
    DebugLog(u"audio: cannot write the WAV file\n");
    return false;
  }
  bool ok = writeWavHeader(f, dataBytes) && writeWavSamples(f, samples, frames * 2);
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) DebugLog(u"audio: writing the WAV file failed\n");
  return ok;
}

struct AudioWavWriter {
  FILE* file = nullptr;
  bool seekable = false;
  bool ok = true;
  std::error_code error;  // why the first write that failed did
  uint64_t dataBytes = 0;
  std::vector<int16_t> held;  // what a file that cannot seek gets at the end
};

namespace {

// The writer fails with the system's reason (errno of the call that just failed), kept once.
bool wavFailed(AudioWavWriter* wav, int code) {
  if (!wav->error) wav->error = std::error_code(code ? code : EIO, std::generic_category());
  return wav->ok = false;
}

}  // namespace

AudioWavWriter* AudioWav_Begin(const std::filesystem::path& file, std::error_code* error) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) {
    int code = errno;
    if (error) *error = std::error_code(code ? code : EIO, std::generic_category());
    DebugLog(u"audio: cannot write the WAV file\n");
    return nullptr;
  }
  auto* wav = new AudioWavWriter;
  wav->file = f;
  wav->seekable = std::fseek(f, 0, SEEK_SET) == 0;
  if (wav->seekable && !writeWavHeader(f, 0)) wavFailed(wav, errno);  // its lengths at the end
  return wav;
}

bool AudioWav_Add(AudioWavWriter* wav, const int16_t* samples, size_t frames) {
  if (!wav->ok) return false;
  if (uint64_t(frames) * 4 > kWavMostDataBytes - wav->dataBytes) {
    DebugLog(u"audio: WAV output too long\n");
    return wavFailed(wav, EFBIG);
  }
  wav->dataBytes += uint64_t(frames) * 4;
  if (wav->seekable) {
    if (!writeWavSamples(wav->file, samples, frames * 2)) wavFailed(wav, errno);
  } else {
    wav->held.insert(wav->held.end(), samples, samples + frames * 2);
  }
  if (!wav->ok) DebugLog(u"audio: writing the WAV file failed\n");
  return wav->ok;
}

bool AudioWav_End(AudioWavWriter* wav, std::error_code* error) {
  bool ok = wav->ok;
  if (ok && wav->seekable) ok = std::fseek(wav->file, 0, SEEK_SET) == 0 && writeWavHeader(wav->file, wav->dataBytes);
  else if (ok) ok = writeWavHeader(wav->file, wav->dataBytes) && writeWavSamples(wav->file, wav->held.data(), wav->held.size());
  if (!ok) wavFailed(wav, errno);
  // What stayed in the stream's buffer is written at the close: a full disk often shows there.
  if (std::fclose(wav->file) != 0) ok = wavFailed(wav, errno);
  if (!ok) DebugLog(u"audio: writing the WAV file failed\n");
  if (error) *error = ok ? std::error_code() : wav->error;
  delete wav;
  return ok;
}

int32_t AudioBuffer_Create(const WaveFormat& format, uint32_t bytes, AudioBuffer** out) {
  if (!out) return AUDIOERR_INVALIDPARAM;
  *out = nullptr;
  if (format.formatTag != 1 || format.bitsPerSample != 16 || format.channels < 1 ||
      format.channels > 8 || format.blockAlign != format.channels * 2 ||
      !src_is_valid_ratio(double(kAudioOutputRate) / std::max<uint32_t>(format.samplesPerSec, 1)) ||
      format.samplesPerSec == 0) {
    DebugLog(u"audio: unsupported buffer format (%d channels, %d Hz, %d bits)\n",
             int(format.channels), int(format.samplesPerSec), int(format.bitsPerSample));
    return AUDIOERR_BADFORMAT;
  }
  if (bytes == 0 || bytes % format.blockAlign != 0) return AUDIOERR_INVALIDPARAM;
  if (bytes > kMaxBufferBytes) return AUDIOERR_OUTOFMEMORY;
  Device& d = device();
  AudioBuffer* b = new (std::nothrow) AudioBuffer;
  if (!b) return AUDIOERR_OUTOFMEMORY;
  try {
    b->data.assign(bytes / 2, 0);
  } catch (const std::bad_alloc&) {
    delete b;
    return AUDIOERR_OUTOFMEMORY;
  }
  b->format = format;
  b->size = bytes;
  setDownmix(b);
  if (2 * format.samplesPerSec == kAudioOutputRate && AudioDoubler_Available()) {
    b->doubler.reset(new (std::nothrow) AudioDoubler);
    if (!b->doubler) {
      delete b;
      return AUDIOERR_OUTOFMEMORY;
    }
    AudioDoubler_Reset(b->doubler.get(), b->mixChannels);
  } else if (format.samplesPerSec != kAudioOutputRate) {
    int error = 0;
    b->src = src_callback_new(srcInputCallback, SRC_SINC_FASTEST, b->mixChannels, &error, b);
    if (!b->src) {
      DebugLog(u"audio: resampler: %s\n", u"cannot start");
      delete b;
      return AUDIOERR_OUTOFMEMORY;
    }
    b->srcInput.assign(size_t(kSrcChunkFrames) * b->mixChannels, 0.0f);
  }
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!d.open) {
    if (b->src) src_delete(b->src);
    delete b;
    return AUDIOERR_UNINITIALIZED;
  }
  d.buffers.push_back(b);
  *out = b;
  return AUDIO_OK;
}

void AudioBuffer_Release(AudioBuffer* buffer) {
  if (!buffer) return;
  {
    Device& d = device();
    std::lock_guard<std::mutex> lock(d.mutex);
    auto it = std::find(d.buffers.begin(), d.buffers.end(), buffer);
    if (it != d.buffers.end()) d.buffers.erase(it);
  }
  if (buffer->src) src_delete(buffer->src);
  delete buffer;
}

uint32_t AudioBuffer_GetSize(const AudioBuffer* buffer) { return buffer ? buffer->size : 0; }
WaveFormat AudioBuffer_GetFormat(const AudioBuffer* buffer) { return buffer ? buffer->format : WaveFormat{}; }

int32_t AudioBuffer_Lock(AudioBuffer* b, uint32_t offset, uint32_t bytes, void** part1,
                         uint32_t* bytes1, void** part2, uint32_t* bytes2, uint32_t flags) {
  if (!b || !part1 || !bytes1) return AUDIOERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(b->mutex);
  if (b->lost) return AUDIOERR_BUFFERLOST;
  if (b->locked) return AUDIOERR_INVALIDCALL;
  if (flags & AUDIOLOCK_ENTIREBUFFER) {
    offset = 0;
    bytes = b->size;
  }
  if (offset >= b->size || bytes == 0 || bytes > b->size) return AUDIOERR_INVALIDPARAM;
  const uint32_t n1 = std::min(bytes, b->size - offset);
  const uint32_t n2 = bytes - n1;
  if (n2 && (!part2 || !bytes2)) return AUDIOERR_INVALIDPARAM;
  try {
    b->staging.resize(bytes);
  } catch (const std::bad_alloc&) {
    return AUDIOERR_OUTOFMEMORY;
  }
  const uint8_t* mem = reinterpret_cast<const uint8_t*>(b->data.data());
  std::memcpy(b->staging.data(), mem + offset, n1);
  if (n2) std::memcpy(b->staging.data() + n1, mem, n2);
  b->locked = true;
  b->lockOffset = offset;
  b->lockBytes1 = n1;
  b->lockBytes2 = n2;
  *part1 = b->staging.data();
  *bytes1 = n1;
  if (part2) *part2 = n2 ? b->staging.data() + n1 : nullptr;
  if (bytes2) *bytes2 = n2;
  return AUDIO_OK;
}

namespace {

bool allZero(const uint8_t* bytes, uint32_t n) {
  return std::all_of(bytes, bytes + n, [](uint8_t v) { return v == 0; });
}

}  // namespace

int32_t AudioBuffer_Unlock(AudioBuffer* b, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) {
  if (!b) return AUDIOERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(b->mutex);
  if (!b->locked || part1 != b->staging.data() || bytes1 > b->lockBytes1 || bytes2 > b->lockBytes2 ||
      (bytes2 && part2 != b->staging.data() + b->lockBytes1)) {
    return AUDIOERR_INVALIDPARAM;
  }
  if (!b->lost) {
    uint8_t* mem = reinterpret_cast<uint8_t*>(b->data.data());
    std::memcpy(mem + b->lockOffset, b->staging.data(), bytes1);
    if (bytes2) std::memcpy(mem, b->staging.data() + b->lockBytes1, bytes2);
    if (b->silent) b->silent = allZero(b->staging.data(), bytes1) && allZero(b->staging.data() + b->lockBytes1, bytes2);
  }
  b->locked = false;
  if (b->staging.capacity() > kKeepStagingBytes) std::vector<uint8_t>().swap(b->staging);
  return AUDIO_OK;
}

int32_t AudioBuffer_GetCurrentPosition(AudioBuffer* b, uint32_t* play, uint32_t* write) {
  if (!b) return AUDIOERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(b->mutex);
  if (play) *play = b->cursor;
  if (write) {
    const uint64_t ahead = uint64_t(kAudioMixStepFrames) * b->format.samplesPerSec / kAudioOutputRate;
    *write = uint32_t((b->cursor + ahead * b->format.blockAlign) % b->size);
  }
  return AUDIO_OK;
}

int32_t AudioBuffer_SetCurrentPosition(AudioBuffer* b, uint32_t position) {
  if (!b) return AUDIOERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(b->mutex);
  if (position >= b->size) return AUDIOERR_INVALIDPARAM;
  b->cursor = position - position % b->format.blockAlign;
  b->srcNeedsReset = true;
  return AUDIO_OK;
}

int32_t AudioBuffer_GetStatus(AudioBuffer* b, uint32_t* status) {
  if (!b || !status) return AUDIOERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(b->mutex);
  *status = (b->playing ? AUDIOSTATUS_PLAYING : 0) | (b->playing && b->looping ? AUDIOSTATUS_LOOPING : 0) |
            (b->lost ? AUDIOSTATUS_BUFFERLOST : 0);
  return AUDIO_OK;
}

bool AudioBuffer_IsPlaying(const AudioBuffer* b) { return b && b->playing.load(std::memory_order_acquire); }

int32_t AudioBuffer_Play(AudioBuffer* b, uint32_t flags) {
  if (!b) return AUDIOERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(b->mutex);
  if (b->lost) return AUDIOERR_BUFFERLOST;
  if (!b->playing) b->srcNeedsReset = true;
  b->playing = true;
  b->looping = (flags & AUDIOPLAY_LOOPING) != 0;
  return AUDIO_OK;
}

int32_t AudioBuffer_Stop(AudioBuffer* b) {
  if (!b) return AUDIOERR_INVALIDPARAM;
  bool was;
  {
    std::lock_guard<std::mutex> lock(b->mutex);
    was = b->playing.exchange(false);
  }
  if (was) tellStopped();
  return AUDIO_OK;
}

int32_t AudioBuffer_Restore(AudioBuffer* b) {
  if (!b) return AUDIOERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(b->mutex);
  if (b->lost) {
    b->lost = false;
    b->srcNeedsReset = true;
  }
  return AUDIO_OK;
}

int32_t AudioBuffer_SetVolume(AudioBuffer* b, int32_t volume) {
  if (!b) return AUDIOERR_INVALIDPARAM;
  if (volume < AUDIOVOLUME_MIN || volume > AUDIOVOLUME_MAX) return AUDIOERR_INVALIDPARAM;
  b->volume.store(volume, std::memory_order_relaxed);
  return AUDIO_OK;
}

int32_t AudioBuffer_GetVolume(AudioBuffer* b, int32_t* volume) {
  if (!b || !volume) return AUDIOERR_INVALIDPARAM;
  *volume = b->volume.load(std::memory_order_relaxed);
  return AUDIO_OK;
}

void AudioBuffer_Lose(AudioBuffer* b) {
  if (!b) return;
  bool was;
  {
    std::lock_guard<std::mutex> lock(b->mutex);
    b->lost = true;
    was = b->playing.exchange(false);
    std::fill(b->data.begin(), b->data.end(), int16_t(0));
    b->silent = true;
  }
  if (was) tellStopped();
}
