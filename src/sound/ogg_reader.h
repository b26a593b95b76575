// The Ogg Vorbis reader: interleaved signed 16-bit samples from an Ogg Vorbis stream through
// libogg and libvorbis, with the total length taken from the granule position of the last page
// and a seek that decodes from the start.
//
// The reader reads through a small input interface (read, seek, tell, close), so the same code
// reads files through the stream layer (OggReader_Open, class "FILE", which also resolves
// "archive|member" paths) and memory buffers (OggReader_OpenMemory).
//
// A reader has no lock: one thread at a time reads or seeks it. Its position may be read from
// another thread (OggReader_Position).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/audio/audio_device.h"

struct OggReader;

struct OggInput {
  void* context = nullptr;
  int (*read)(void* context, void* buffer, int bytes) = nullptr;  // bytes delivered, 0 at end
  int (*seek)(void* context, int offset, int whence) = nullptr;   // 0 when done
  int (*tell)(void* context) = nullptr;                           // -1 on failure
  void (*close)(void* context) = nullptr;                         // may be null
};

constexpr size_t kOggPathMax = 259;  // units of a path the reader accepts

// Opens a path through the stream layer. Only 16 bits per sample are produced. Null (with a
// debug line) for a missing file, a path longer than kOggPathMax, or a stream that is not
// Ogg Vorbis or whose headers are damaged or cut off.
OggReader* OggReader_Open(const char16_t* path, int bitsPerSample);
// Opens over an input; the reader owns it from here on (closed on failure too).
OggReader* OggReader_OpenInput(const OggInput& input, int bitsPerSample);
// Opens over bytes in memory, which must outlive the reader (nothing is copied).
OggReader* OggReader_OpenMemory(const void* data, size_t size, int bitsPerSample);

// Delivers up to `samples` samples (frames of all channels) into buffer, or decodes and drops
// them when buffer is null. Returns the samples delivered; 0 at the end of the stream.
int OggReader_Read(OggReader* reader, void* buffer, int samples);
// Goes back to the start and decodes up to `sample`; returns the new position.
int OggReader_Seek(OggReader* reader, int sample);
int OggReader_Position(const OggReader* reader);
int OggReader_TotalSamples(const OggReader* reader);
const WaveFormat& OggReader_Format(const OggReader* reader);
void OggReader_Close(OggReader* reader);  // null is ignored
