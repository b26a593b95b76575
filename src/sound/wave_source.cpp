/*
 * Delivers decoded audio from a sound file as a run of bytes, looping over the whole file or
 * between two sample positions. Opening builds a decoder over an Ogg reader and hands it to the
 * source, which owns it until it is closed. Reading pulls whole frames from the decoder until the
 * request is met or the stream ends, wraps at the loop points on the way, and fills the rest with
 * silence. The loop points are shared under a lock, and each read works on a copy taken at its
 * start.
 */
#include "sound/wave_source.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/path.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "sound/ogg_reader.h"

namespace {

bool hasExtension(const char16_t* path, const char16_t* extension) {
  const char16_t* ext = Path_GetExtension(path);
  return ext && U16_ICmp(ext, extension) == 0;
}

}  // namespace

SoundDecoder* SoundDecoder_Open(const char16_t* path, int) {
  if (!path || !hasExtension(path, u"ogg")) return nullptr;
  OggReader* reader = OggReader_Open(path, 16);
  if (!reader) return nullptr;
  SoundDecoder* decoder = new (std::nothrow) SoundDecoder;
  if (!decoder) {
    OggReader_Close(reader);
    return nullptr;
  }
  decoder->kind = 1;
  decoder->reader = reader;
  decoder->format = OggReader_Format(reader);
  return decoder;
}

int SoundDecoder_Read(SoundDecoder* decoder, void* buffer, int bytes) {
  if (!decoder || decoder->kind != 1 || decoder->format.blockAlign == 0) return 0;
  const int align = decoder->format.blockAlign;
  // The reader counts in frames, the callers in bytes. With 4-byte frames a request for 10 bytes
  // asks for 2 frames and returns at most 8.
  return OggReader_Read(decoder->reader, buffer, bytes / align) * align;
}

int SoundDecoder_Seek(SoundDecoder* decoder, int sample) {
  return decoder && decoder->kind == 1 ? OggReader_Seek(decoder->reader, sample) : 0;
}

int SoundDecoder_Position(const SoundDecoder* decoder) {
  return decoder && decoder->kind == 1 ? OggReader_Position(decoder->reader) : 0;
}

int SoundDecoder_TotalSamples(const SoundDecoder* decoder) {
  return decoder && decoder->kind == 1 ? OggReader_TotalSamples(decoder->reader) : 0;
}

void SoundDecoder_Free(SoundDecoder* decoder) {
  if (!decoder) return;
  OggReader_Close(decoder->reader);
  delete decoder;
}

void WaveSource_Init(WaveSource* source) {
  // The pointers are overwritten without being freed, so whatever the source owns must be released
  // first, as WaveSource_Close does.
  if (!source) return;
  source->totalBytes = 0;
  source->formatCopy = nullptr;
  source->loop = 0;
  source->ended = 0;
  {
    std::lock_guard<std::mutex> lock(source->loopLock);
    source->loopPoints = 0;
    source->loopBegin = 0;
    source->loopEnd = 0;
  }
  source->format = WaveFormat{};
  source->kind = WaveSourceKind::None;
  source->decoder = nullptr;
}

bool WaveSource_OpenFile(WaveSource* source, const char16_t* path, int tag) {
  if (!source || !path) return false;
  DebugLog(u"'%s' %d\n", path, tag);
  // Releases the former file and resets the loop flag and loop points, so these have to be set
  // after opening. When opening fails later on, the source stays closed. Its pointers must already
  // be null or owned at this point.
  WaveSource_Close(source);
  if (!hasExtension(path, u"ogg") && !hasExtension(path, u"wav")) return false;
  SoundDecoder* decoder = SoundDecoder_Open(path, tag);
  if (!decoder) return false;
  // Allocated before the source is filled in, so a failure here has only the decoder to undo.
  WaveFormat* copy = new (std::nothrow) WaveFormat(decoder->format);
  if (!copy) {
    SoundDecoder_Free(decoder);
    return false;
  }
  source->kind = WaveSourceKind::Decoder;
  source->decoder = decoder;
  source->format = decoder->format;
  source->formatCopy = copy;
  // Multiplied in 64 bits and then capped: 2,000,000,000 samples of 4 bytes would be 8,000,000,000
  // and are stored as 4,294,967,295. A negative sample count becomes 0.
  const uint64_t total = uint64_t(std::max(SoundDecoder_TotalSamples(decoder), 0)) * source->format.blockAlign;
  source->totalBytes = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
  return true;
}

WaveSource* WaveSource_Open(const char16_t* path, int tag) {
  WaveSource* source = new (std::nothrow) WaveSource;
  if (!source) return nullptr;
  if (!WaveSource_OpenFile(source, path, tag)) {
    delete source;
    return nullptr;
  }
  return source;
}

void WaveSource_Close(WaveSource* source) {
  if (!source) return;
  SoundDecoder_Free(source->decoder);
  delete source->formatCopy;
  WaveSource_Init(source);
}

void WaveSource_Free(WaveSource* source) {
  if (!source) return;
  WaveSource_Close(source);
  delete source;
}

int WaveSource_TotalSamples(const WaveSource* source) {
  return source ? SoundDecoder_TotalSamples(source->decoder) : 0;
}

bool WaveSource_SetLoopPoints(WaveSource* source, bool enabled, int32_t begin, int32_t end) {
  if (!source) return false;
  const int32_t total = WaveSource_TotalSamples(source);
  if (enabled) {
    if (end > total) {
      DebugLog(u"loop end %d beyond the length %d: the length is used\n", end, total);
      end = total;
    }
    // An end below 1 stands for the end of the file. It is resolved here just for the check and
    // stored as given; WaveSource_Read resolves it again.
    const int32_t effectiveEnd = end < 1 ? total : end;
    // The loop must hold at least one sample, or reading could not advance. With a length of 1000,
    // begin 200 and end 1500 become 200..1000, while begin 1000 is refused.
    if (begin < 0 || begin >= effectiveEnd) {
      DebugLog(u"loop points %d..%d refused (length %d)\n", begin, end, total);
      enabled = false;
    }
  }
  // All three values change under one lock, so a reader cannot pair a new begin with an old end.
  std::lock_guard<std::mutex> lock(source->loopLock);
  source->loopPoints = enabled ? 1 : 0;
  source->loopBegin = enabled ? begin : 0;
  source->loopEnd = enabled ? end : 0;
  return enabled;
}

uint32_t WaveSource_Read(WaveSource* source, void* buffer, uint32_t bytes) {
  if (!source || !buffer) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t delivered = 0;
  SoundDecoder* decoder = source->decoder;
  if (source->kind == WaveSourceKind::Decoder && decoder && source->format.blockAlign) {
    const uint32_t align = source->format.blockAlign;
    int32_t loopPoints, loopBegin, loopEnd;
    {
      // Copied so that decoding runs without the lock. Points set during a read take effect at the
      // next one.
      std::lock_guard<std::mutex> lock(source->loopLock);
      loopPoints = source->loopPoints;
      loopBegin = source->loopBegin;
      loopEnd = source->loopEnd;
    }
    const int32_t end = loopEnd < 1 ? SoundDecoder_TotalSamples(decoder) : loopEnd;
    bool rewound = false;  // the last step went back to sample 0 after a read of nothing
    // Stops when less than one frame of room is left. The ended flag outlasts the call, so later
    // reads deliver only silence until it is reset.
    while (!source->ended && bytes - delivered >= align) {
      uint32_t want = (bytes - delivered) / align * align;
      if (loopPoints) {
        int32_t p = SoundDecoder_Position(decoder);
        if (p >= end) {
          // At or past the loop end (also when playing started there): wrap at once.
          SoundDecoder_Seek(decoder, loopBegin);
          p = loopBegin;
        }
        // Cuts the read at the loop end: at sample 990 with end 1000 and 4-byte frames, a want of
        // 100 bytes becomes 40, and the next pass wraps.
        want = static_cast<uint32_t>(std::min<uint64_t>(want, uint64_t(end - p) * align));
      }
      // The decoder takes a signed count, so a huge request is capped and the loop fetches the
      // rest.
      int got = SoundDecoder_Read(decoder, out + delivered, static_cast<int>(std::min<uint32_t>(want, INT32_MAX / 2)));
      if (got <= 0) {
        // A loop back to the start that again brings nothing would never end: stop instead.
        if (!source->loop || rewound) {
          source->ended = 1;
          break;
        }
        SoundDecoder_Seek(decoder, 0);
        rewound = true;
        continue;
      }
      rewound = false;
      delivered += static_cast<uint32_t>(got);
    }
  }
  // Silence is the midpoint 128 for unsigned 8-bit samples and 0 otherwise. The padding is not
  // counted in the result, which tells the caller how much real audio it got.
  std::memset(out + delivered, source->format.bitsPerSample == 8 ? 128 : 0, bytes - delivered);
  return delivered;
}
