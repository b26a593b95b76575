/*
 * Turns an Ogg Vorbis stream into interleaved 16-bit samples. Opening first walks the page headers
 * for the total length, rewinds, then reads the three header packets and starts the decoder.
 * Reading moves data through four stages, from input bytes to pages, packets and decoded blocks,
 * and the reader's flags record which stage still has something left, so a read can stop in the
 * middle of a block and resume there. Seeking rebuilds the decoder and reads again from the start.
 * Files and memory differ only in the callbacks behind OggInput.
 */
#include "sound/ogg_reader.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "stream/stream_io.h"

namespace {

constexpr int kReadBlock = 4096;
constexpr uint32_t kEndOfStream = 0x1;   // reads return 0
constexpr uint32_t kBlockPending = 0x2;  // the decoded block may still hold samples
constexpr uint32_t kPageSubmitted = 0x4; // the current page is in the stream state

}  // namespace

struct OggReader {
  ogg_sync_state sync{};
  ogg_stream_state stream{};
  ogg_page page{};
  ogg_packet packet{};
  vorbis_info info{};
  vorbis_comment comment{};
  vorbis_dsp_state dsp{};
  vorbis_block block{};
  // The three ready flags tell closeReader which library states were set up, so a reader that
  // failed half way through opening is freed without clearing the others.
  bool streamReady = false;
  bool infoReady = false;
  bool dspReady = false;
  // The end-of-stream mark of the current page, kept when it is submitted: the page itself
  // points into the sync buffer, which the next read may move.
  bool pageEos = false;
  std::u16string path;
  uint32_t flags = 0;
  WaveFormat format;
  int32_t total = 0;
  std::atomic<int32_t> position{0};
  OggInput input;
};

namespace {

// Reads into the sync layer's buffer; returns the bytes added (0 at the end or on failure).
int feedSync(OggReader* r) {
  char* buffer = ogg_sync_buffer(&r->sync, kReadBlock);
  if (!buffer) return 0;
  int n = r->input.read(r->input.context, buffer, kReadBlock);
  if (n < 0) n = 0;
  ogg_sync_wrote(&r->sync, n);
  return n;
}

bool readExact(OggReader* r, void* buffer, int bytes) {
  // A page may have an empty segment table, and then the input is not asked at all.
  return bytes == 0 || r->input.read(r->input.context, buffer, bytes) == bytes;
}

// One page header of the length scan: the granule position, the header type and the length of
// the page's contents. False when no complete header could be read.
bool readPageHeader(OggReader* r, uint64_t* granule, uint8_t* type, int* bodyBytes) {
  uint8_t h[27];
  if (!readExact(r, h, 27) || std::memcmp(h, "OggS", 4) != 0) return false;
  uint8_t table[255];
  if (!readExact(r, table, h[26])) return false;
  int body = 0;
  // The contents are as long as the sum of the segment table, so entries 255, 255 and 10 make 520
  // bytes.
  for (int i = 0; i < h[26]; ++i) body += table[i];
  uint64_t g = 0;
  // The granule position is stored low byte first, so the loop starts at the highest byte: 44 AC
  // followed by six zero bytes gives 0xAC44, or 44100.
  for (int i = 7; i >= 0; --i) g = (g << 8) | h[6 + i];
  *granule = g;
  *type = h[5];
  *bodyBytes = body;
  return true;
}

// The total length: the granule position of the last page (low 32 bits). Pages on which no
// packet ends carry no position (all ones) and are passed over.
void scanLength(OggReader* r) {
  const int start = r->input.tell(r->input.context);
  uint32_t last = 0;
  uint64_t granule;
  uint8_t type;
  int body;
  while (readPageHeader(r, &granule, &type, &body)) {
    if (granule != ~uint64_t(0)) last = static_cast<uint32_t>(granule);
    // Only headers are read; the contents are skipped. A skip past the end of a memory input
    // succeeds, and the next header read then ends the scan.
    if (r->input.seek(r->input.context, body, SEEK_CUR) != 0) break;
    if (type & 0x4) break;
  }
  // begin reads from the same input, so it must be put back where the scan found it.
  r->input.seek(r->input.context, start < 0 ? 0 : start, SEEK_SET);
  if (static_cast<int32_t>(last) < 0) {
    DebugLog(u"OggReader: length %u beyond what is supported\n", last);
    last = 0;
  }
  r->total = static_cast<int32_t>(last);
}

bool beginFail(const OggReader* r, const char16_t* why) {
  DebugLog(u"OggReader: %s '%s'\n", why, r->path.c_str());
  return false;
}

// The three header packets, then the decoder.
bool begin(OggReader* r, int bits) {
  feedSync(r);
  if (ogg_sync_pageout(&r->sync, &r->page) != 1) return beginFail(r, u"not an Ogg stream");
  ogg_stream_init(&r->stream, ogg_page_serialno(&r->page));
  r->streamReady = true;
  vorbis_info_init(&r->info);
  vorbis_comment_init(&r->comment);
  r->infoReady = true;
  if (ogg_stream_pagein(&r->stream, &r->page) < 0 ||
      ogg_stream_packetout(&r->stream, &r->packet) != 1 ||
      vorbis_synthesis_headerin(&r->info, &r->comment, &r->packet) < 0) {
    return beginFail(r, u"not a Vorbis stream");
  }
  int headers = 0;
  // The two remaining header packets may share a page or stretch over several, so the loops go
  // from bytes to pages to packets. Each stops at exactly two, which leaves the first audio
  // packet, if it is on the same page, in the stream state.
  while (headers < 2) {
    while (headers < 2) {
      int result = ogg_sync_pageout(&r->sync, &r->page);
      if (result == 0) break;
      if (result < 0) continue;
      ogg_stream_pagein(&r->stream, &r->page);
      r->pageEos = ogg_page_eos(&r->page) != 0;
      while (headers < 2) {
        result = ogg_stream_packetout(&r->stream, &r->packet);
        if (result == 0) break;
        if (result < 0 || vorbis_synthesis_headerin(&r->info, &r->comment, &r->packet) < 0) {
          return beginFail(r, u"damaged Vorbis header");
        }
        ++headers;
      }
    }
    // After the last header this still reads one more block, which simply waits in the sync
    // buffer; an empty read is a failure only while headers are missing.
    if (feedSync(r) == 0 && headers < 2) return beginFail(r, u"the stream ends inside its headers");
  }
  if (vorbis_synthesis_init(&r->dsp, &r->info) != 0) return beginFail(r, u"cannot start the decoder");
  vorbis_block_init(&r->dsp, &r->block);
  r->dspReady = true;
  r->format = WaveFormat{};
  r->format.formatTag = 1;
  r->format.channels = static_cast<uint16_t>(r->info.channels);
  r->format.samplesPerSec = static_cast<uint32_t>(r->info.rate);
  r->format.bitsPerSample = static_cast<uint16_t>(bits);
  r->format.blockAlign = static_cast<uint16_t>(r->info.channels * bits / 8);
  r->format.avgBytesPerSec = r->format.blockAlign * r->format.samplesPerSec;
  // The page that held the last header is already submitted, so the first OggReader_Read looks for
  // packets there before it asks for another page.
  r->flags = kPageSubmitted;
  return true;
}

// Full scale is 32767, so 0.5 gives 16383 and -1.0 gives -32767. Louder values are clipped before
// the cast, which is undefined for a double outside the int16_t range.
int16_t toSample(float x) {
  const double v = x * 32767.0;
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  if (v == v) return static_cast<int16_t>(v);  // truncated toward zero
  return 0;                                     // NaN from a damaged packet
}

// Converts up to n decoded samples of the current packet; returns the samples taken.
int pcm(OggReader* r, int16_t* out, int n) {
  if (!(r->flags & kBlockPending)) {
    // A packet that does not decode adds nothing, so the loop below finds no samples and the
    // caller goes on to the next packet.
    if (vorbis_synthesis(&r->block, &r->packet) == 0) vorbis_synthesis_blockin(&r->dsp, &r->block);
    r->flags |= kBlockPending;
  }
  const int channels = r->info.channels;
  int taken = 0;
  while (taken < n) {
    float** data = nullptr;
    const int available = vorbis_synthesis_pcmout(&r->dsp, &data);
    if (available <= 0) {
      r->flags &= ~kBlockPending;
      break;
    }
    const int take = std::min(n - taken, available);
    // With 1024 samples decoded and n at 300, 724 stay for the next call and the flag stays set.
    // With n at 2000 all 1024 are taken, the flag is cleared and the caller fetches another packet
    // for the rest.
    if (take == available) r->flags &= ~kBlockPending;
    if (out) {
      for (int i = 0; i < take; ++i) {
        for (int c = 0; c < channels; ++c) *out++ = toSample(data[c][i]);
      }
    }
    vorbis_synthesis_read(&r->dsp, take);
    taken += take;
  }
  return taken;
}

void closeReader(OggReader* r) {
  if (r->input.close) r->input.close(r->input.context);
  if (r->streamReady) ogg_stream_clear(&r->stream);
  if (r->dspReady) {
    vorbis_block_clear(&r->block);
    vorbis_dsp_clear(&r->dsp);
  }
  if (r->infoReady) {
    vorbis_comment_clear(&r->comment);
    vorbis_info_clear(&r->info);
  }
  ogg_sync_clear(&r->sync);
  delete r;
}

// Inputs.
struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int memoryRead(void* context, void* buffer, int bytes) {
  MemoryInput* m = static_cast<MemoryInput*>(context);
  if (bytes <= 0 || m->pos >= m->size) return 0;
  const size_t n = std::min(static_cast<size_t>(bytes), m->size - m->pos);
  std::memcpy(buffer, m->data + m->pos, n);
  m->pos += n;
  return static_cast<int>(n);
}

int memorySeek(void* context, int offset, int whence) {
  MemoryInput* m = static_cast<MemoryInput*>(context);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->pos) : int64_t(m->size);
  const int64_t target = base + offset;
  if (target < 0) return -1;
  m->pos = static_cast<size_t>(target);
  return 0;
}

int memoryTell(void* context) {
  const size_t pos = static_cast<MemoryInput*>(context)->pos;
  return pos > 0x7FFFFFFF ? -1 : static_cast<int>(pos);
}

void memoryClose(void* context) { delete static_cast<MemoryInput*>(context); }

int streamRead(void* context, void* buffer, int bytes) {
  return StreamIO_Read(static_cast<StreamIO*>(context), buffer, bytes);
}
int streamSeek(void* context, int offset, int whence) {
  return StreamIO_Seek(static_cast<StreamIO*>(context), offset, whence);
}
int streamTell(void* context) { return StreamIO_Tell(static_cast<StreamIO*>(context)); }
void streamClose(void* context) { StreamIO_Close(static_cast<StreamIO*>(context)); }

// Owns the input from the first line on: a failure before the reader holds it closes it directly,
// a later one through closeReader, so it is closed once either way.
OggReader* openInput(const OggInput& input, int bits, const char16_t* path) {
  if (!input.read || !input.seek || !input.tell) {
    if (input.close) input.close(input.context);
    return nullptr;
  }
  OggReader* r = new (std::nothrow) OggReader;
  if (!r) {
    if (input.close) input.close(input.context);
    return nullptr;
  }
  r->input = input;
  if (path) r->path = path;
  // This comes before the bits check because closeReader clears the sync state without asking a
  // flag.
  ogg_sync_init(&r->sync);
  if (bits != 16) {
    DebugLog(u"OggReader: %d bits per sample not supported\n", bits);
    closeReader(r);
    return nullptr;
  }
  scanLength(r);
  if (!begin(r, bits)) {
    closeReader(r);
    return nullptr;
  }
  return r;
}

}  // namespace

OggReader* OggReader_OpenInput(const OggInput& input, int bitsPerSample) {
  return openInput(input, bitsPerSample, nullptr);
}

OggReader* OggReader_OpenMemory(const void* data, size_t size, int bitsPerSample) {
  if (!data && size) return nullptr;
  MemoryInput* m = new (std::nothrow) MemoryInput{static_cast<const uint8_t*>(data), size, 0};
  if (!m) return nullptr;
  OggInput input;
  input.context = m;
  input.read = memoryRead;
  input.seek = memorySeek;
  input.tell = memoryTell;
  input.close = memoryClose;
  return openInput(input, bitsPerSample, u"(memory)");
}

OggReader* OggReader_Open(const char16_t* path, int bitsPerSample) {
  if (!path) return nullptr;
  if (U16_Len(path) > kOggPathMax) {
    DebugLog(u"OggReader: path too long\n");
    return nullptr;
  }
  StreamIO* stream = StreamIO_OpenFile(path);
  if (!stream) {
    DebugLog(u"OggReader: cannot open '%s'\n", path);
    return nullptr;
  }
  OggInput input;
  input.context = stream;
  input.read = streamRead;
  input.seek = streamSeek;
  input.tell = streamTell;
  input.close = streamClose;
  return openInput(input, bitsPerSample, path);
}

int OggReader_Read(OggReader* r, void* buffer, int samples) {
  if (!r || samples <= 0 || (r->flags & kEndOfStream)) return 0;
  int16_t* out = static_cast<int16_t*>(buffer);
  int delivered = 0;
  while (delivered < samples && !(r->flags & kEndOfStream)) {
    // One pass does one step: fetch a page, take a packet from it, or convert samples. When the
    // page has no packets left the flag is dropped and the next pass fetches another, unless that
    // page carried the end mark.
    if (!(r->flags & kPageSubmitted)) {
      const int result = ogg_sync_pageout(&r->sync, &r->page);
      if (result > 0) {
        ogg_stream_pagein(&r->stream, &r->page);
        r->pageEos = ogg_page_eos(&r->page) != 0;
        r->flags |= kPageSubmitted;
      } else if (result == 0) {
        if (feedSync(r) == 0) r->flags |= kEndOfStream;
      }
      continue;  // a gap (negative) is passed over
    }
    if (!(r->flags & kBlockPending)) {
      const int result = ogg_stream_packetout(&r->stream, &r->packet);
      if (result < 0) continue;
      if (result == 0) {
        if (r->pageEos) r->flags |= kEndOfStream;
        r->flags &= ~kPageSubmitted;
        continue;
      }
    }
    const int n = pcm(r, out, samples - delivered);
    delivered += n;
    if (out) out += static_cast<size_t>(n) * r->info.channels;
  }
  // The sum is made in 64 bits and held at INT32_MAX, so a very long stream cannot turn the
  // position negative.
  const int64_t position = int64_t(r->position.load(std::memory_order_relaxed)) + delivered;
  r->position.store(static_cast<int32_t>(std::min<int64_t>(position, INT32_MAX)), std::memory_order_relaxed);
  return delivered;
}

int OggReader_Seek(OggReader* r, int sample) {
  if (!r) return 0;
  if (sample < 0) sample = 0;
  r->flags = 0;
  r->pageEos = false;
  // The decoder carries overlap from earlier blocks into the next one, and the sync and stream
  // states hold undecoded data from the old place; all of it must go before reading restarts. The
  // vorbis_info stays, as the stream is the same.
  vorbis_block_clear(&r->block);
  vorbis_dsp_clear(&r->dsp);
  ogg_sync_reset(&r->sync);
  ogg_stream_reset(&r->stream);
  r->dspReady = false;
  if (vorbis_synthesis_init(&r->dsp, &r->info) != 0) {
    DebugLog(u"OggReader: cannot restart the decoder\n");
    r->flags = kEndOfStream;
    return OggReader_Position(r);
  }
  vorbis_block_init(&r->dsp, &r->block);
  r->dspReady = true;
  // The header packets pass through the decoder again after this; it rejects them as not audio, so
  // they add no samples.
  r->input.seek(r->input.context, 0, SEEK_SET);
  r->position.store(0, std::memory_order_relaxed);
  // Decode from the start and drop everything before the target, in bounded steps.
  int left = sample;
  while (left > 0 && !(r->flags & kEndOfStream)) {
    const int n = OggReader_Read(r, nullptr, left);
    if (n == 0) break;
    left -= n;
  }
  r->position.store(sample, std::memory_order_relaxed);
  return sample;
}

int OggReader_Position(const OggReader* r) { return r ? r->position.load(std::memory_order_relaxed) : 0; }
int OggReader_TotalSamples(const OggReader* r) { return r ? r->total : 0; }
const WaveFormat& OggReader_Format(const OggReader* r) {
  static const WaveFormat none{};
  return r ? r->format : none;
}

void OggReader_Close(OggReader* r) {
  if (r) closeReader(r);
}
