// The source of one sound: opens a file by path, picks the decoder by extension and delivers
// 16-bit PCM on request, with two kinds of looping (the whole file, or between two sample
// positions) and silence after the end.
//
// SoundDecoder chooses the decoder: only the extension "ogg" (any case) has one, the Ogg
// Vorbis reader. WaveSource accepts "ogg" and "wav" paths, so a ".wav" name fails at the
// decoder.
//
// Threads: a streaming sound reads its source on its refill timer's thread and seeks it only
// while that timer is stopped. The loop points may be changed from another thread at any time
// (WaveSource_SetLoopPoints); each read takes them as one consistent snapshot.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/audio/audio_device.h"

struct OggReader;

struct SoundDecoder {
  int32_t kind = -1;  // -1 none, 1 Ogg Vorbis
  WaveFormat format;
  OggReader* reader = nullptr;
};

SoundDecoder* SoundDecoder_Open(const char16_t* path, int tag);
int SoundDecoder_Read(SoundDecoder* decoder, void* buffer, int bytes);  // bytes delivered
int SoundDecoder_Seek(SoundDecoder* decoder, int sample);
int SoundDecoder_Position(const SoundDecoder* decoder);
int SoundDecoder_TotalSamples(const SoundDecoder* decoder);
void SoundDecoder_Free(SoundDecoder* decoder);

enum class WaveSourceKind : int32_t { None = 0, Decoder = 1 };

struct WaveSource {
  uint32_t totalBytes = 0;            // total samples x block alignment
  WaveFormat* formatCopy = nullptr;   // owned copy of the format
  int32_t loop = 0;                   // at the end of the file, start again from sample 0
  int32_t ended = 0;                  // ran out: everything read afterwards is silence
  // Loop points (a loop end below 1 means the end of the file), written under loopLock.
  std::mutex loopLock;
  int32_t loopPoints = 0;
  int32_t loopBegin = 0;
  int32_t loopEnd = 0;
  WaveFormat format;
  WaveSourceKind kind = WaveSourceKind::None;
  SoundDecoder* decoder = nullptr;
};

void WaveSource_Init(WaveSource* source);
bool WaveSource_OpenFile(WaveSource* source, const char16_t* path, int tag);
WaveSource* WaveSource_Open(const char16_t* path, int tag);
void WaveSource_Close(WaveSource* source);
void WaveSource_Free(WaveSource* source);
// Fills `bytes` bytes: the data delivered first, silence after it. Returns the data bytes.
uint32_t WaveSource_Read(WaveSource* source, void* buffer, uint32_t bytes);
// Sets the loop points. Invalid points (begin negative or not before the end, the end taken
// as the total length when below 1 or beyond it) switch them off, with a debug line. Returns
// whether loop points are on afterwards.
bool WaveSource_SetLoopPoints(WaveSource* source, bool enabled, int32_t begin, int32_t end);
int WaveSource_TotalSamples(const WaveSource* source);
