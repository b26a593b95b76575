// The movie's decoding jobs: the video job (VP8 into the YUV planes, paced on the real-time
// clock) and the audio job (Vorbis into the movie's sound buffer, not paced).
#include <cmath>
#include <cstring>

#include "movie/movie_internal.h"
#include "movie/movie_threads.h"
#include "platform/audio/audio_device.h"
#include "platform/debug_log.h"
#include "render/yuv_shader.h"
#include "stream/stream_io.h"

namespace {

// Bytes per millisecond of the movie's sound buffer, at least 1.
uint32_t soundBytesPerMs(AudioBuffer* buffer) {
  return std::max<uint32_t>(1, AudioBuffer_GetFormat(buffer).avgBytesPerSec / 1000);
}

// Waits for room in the sound buffer: until the play cursor has taken `bytes` more (the time
// that takes, or until the room shows at a change or at the clock's announced move), or the movie
// ends.
void roomWait(Movie* m, uint32_t bytes, uint32_t bytesPerMs) {
  std::unique_lock<std::mutex> guard(m->lock);
  m->audioRoomWait = true;  // read by Movie_hasCaughtUp
  m->waits.wakeReady();
  Movie_waitByTime(m, guard, (bytes + bytesPerMs - 1) / bytesPerMs,
                   [m] { return m->state == MOVIE_STOP || m->closing() || !Movie_soundRoomMissing(m); });
  m->audioRoomWait = false;
}

// ---- video --------------------------------------------------------------------------------------

// Copies rows of one component into a plane, as much as fits both.
void copyComponent(IDirect3DTexture9* plane, int width, int height, const uint8_t* source, int stride) {
  if (!plane || width <= 0 || height <= 0) return;
  D3DLOCKED_RECT locked;
  if (Gfx_Failed(plane->LockRect(0, &locked, nullptr, 0))) return;
  auto* target = static_cast<uint8_t*>(locked.pBits);
  for (int y = 0; y < height; y++)
    std::memcpy(target + static_cast<size_t>(y) * locked.Pitch, source + static_cast<ptrdiff_t>(y) * stride,
                static_cast<size_t>(width));
  plane->UnlockRect(0);
}

// The decoded picture into the planes: the displayed size, the chroma at half of it (rounded
// down), cut to the planes where the picture is larger than the track said.
void upload(Movie* m, const vpx_image_t* image) {
  if (image->fmt != VPX_IMG_FMT_I420) return;
  int w[3] = {static_cast<int>(image->d_w), static_cast<int>(image->d_w / 2), static_cast<int>(image->d_w / 2)};
  int h[3] = {static_cast<int>(image->d_h), static_cast<int>(image->d_h / 2), static_cast<int>(image->d_h / 2)};
  YUVShader_lock();
  if (YuvFrame* f = m->frame)
    for (int i = 0; i < 3; i++)
      copyComponent(f->plane[i], std::min(w[i], f->planeWidth[i]), std::min(h[i], f->planeHeight[i]),
                    image->planes[i], image->stride[i]);
  YUVShader_unlock();
}

// Whether a frame goes to the decoder: a key frame when its header says the track's size, an
// inter frame when its key frame went. A key frame of another size would have the decoder make
// buffers of that size (a few bytes can ask for 16383 x 16383), so it is refused before, and
// the frames built on it with it.
bool acceptFrame(Movie* m, const uint8_t* data, int32_t size) {
  if (size < 1) return false;
  if (data[0] & 1) return m->keyAccepted;
  int w = 0, h = 0;
  bool said = Movie_vp8KeyFrameSize(data, static_cast<size_t>(size), &w, &h);
  m->keyAccepted = said && w == m->width && h == m->height;
  if (!m->keyAccepted) {
    if (said)
      DebugLog(u"! Movie : %s : a frame of %d x %d in a track of %d x %d is not shown\n", m->fileName, w, h,
               static_cast<int>(m->width), static_cast<int>(m->height));
    else
      DebugLog(u"! Movie : %s : a key frame without its size is not shown\n", m->fileName);
  }
  return m->keyAccepted;
}

void decodeFrame(Movie* m, const uint8_t* data, int32_t size, int64_t time) {
  if (!acceptFrame(m, data, size)) return;
  if (vpx_codec_decode(&m->vpx, data, static_cast<unsigned>(size), nullptr, 0) != VPX_CODEC_OK) return;
  if (Movie_IsLate(m, time)) {
    DebugLog(u"frameskip %d\n", Movie_countSkip());
    return;
  }
  vpx_codec_iter_t iter = nullptr;
  const vpx_image_t* image = vpx_codec_get_frame(&m->vpx, &iter);
  if (!image) return;
  upload(m, image);
  if (!m->clockStarted) {
    m->clockStart = Movie_now();
    m->clockStarted = true;
    DebugLog(u"beginTime %d %d\r\n", static_cast<int>(m->clockStart.load()), static_cast<int>(Movie_now()));
  }
  m->shownTime = time;
  std::lock_guard<std::mutex> guard(m->lock);
  m->framesUploaded++;
  m->waits.wakeReady();
}

// ---- audio --------------------------------------------------------------------------------------

// Writes PCM into the ring ahead of the play cursor: before the buffer plays, as much as fits,
// starting it once two thirds are written; afterwards only when at least a third is free.
void writeSound(Movie* m, const uint8_t* data, uint32_t n) {
  AudioBuffer* buffer = m->sound;
  uint32_t size = AudioBuffer_GetSize(buffer), bytesPerMs = soundBytesPerMs(buffer);
  while (n > 0 && m->state != MOVIE_STOP && !m->closing()) {
    uint32_t play = 0, write = 0;
    int32_t result = AudioBuffer_GetCurrentPosition(buffer, &play, &write);
    if (result != AUDIO_OK) {
      DebugLog(u"Error GetCurrentPosition: %x\n", static_cast<unsigned>(result));
      return;
    }
    uint32_t w = m->writeOffset;
    uint32_t free = w < play ? play - w : size - w + play;
    if (m->soundStarted && (free == size || free < size / 3)) {
      roomWait(m, free == size ? size / 3 : size / 3 - free, bytesPerMs);
      continue;
    }
    uint32_t bytes = std::min(n, free);
    void *part1 = nullptr, *part2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    if (AudioBuffer_Lock(buffer, w, bytes, &part1, &bytes1, &part2, &bytes2, 0) != AUDIO_OK) {
      DebugLog(u"Unable to lock sound buffer !\n");
      return;
    }
    std::memcpy(part1, data, bytes1);
    if (part2) std::memcpy(part2, data + bytes1, bytes2);
    if (AudioBuffer_Unlock(buffer, part1, bytes1, part2, bytes2) != AUDIO_OK) DebugLog(u"Unable to unlock sound buffer !\n");
    w += bytes1 + bytes2;
    data += bytes1 + bytes2;
    n -= bytes1 + bytes2;
    if (!m->soundStarted && w >= size * 2 / 3) {
      AudioBuffer_Play(buffer, AUDIOPLAY_LOOPING);
      m->soundStarted = true;
    }
    m->writeOffset = w % size;
  }
}

// One Vorbis packet to 16-bit PCM (the scratch grows to the packet) and into the buffer.
void decodePacket(Movie* m, uint8_t* data, int32_t size, std::vector<int16_t>* pcm) {
  ogg_packet packet{};
  packet.packet = data;
  packet.bytes = size;
  packet.granulepos = -1;
  packet.packetno = m->packetNumber++;
  if (vorbis_synthesis(&m->vorbisBlock, &packet) != 0) return;
  if (vorbis_synthesis_blockin(&m->vorbisDsp, &m->vorbisBlock) != 0) return;
  float** out = nullptr;
  int channels = m->vorbisInfo.channels;
  for (int samples; (samples = vorbis_synthesis_pcmout(&m->vorbisDsp, &out)) > 0;) {
    pcm->resize(static_cast<size_t>(samples) * channels);
    for (int i = 0; i < samples; i++)
      for (int c = 0; c < channels; c++) {
        float v = out[c][i] * 32767.0f;
        v = std::isnan(v) ? 0.0f : std::clamp(v, -32768.0f, 32767.0f);
        (*pcm)[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(v);  // toward zero
      }
    m->granule += samples;
    writeSound(m, reinterpret_cast<const uint8_t*>(pcm->data()), static_cast<uint32_t>(pcm->size() * 2));
    vorbis_synthesis_read(&m->vorbisDsp, samples);
  }
}

}  // namespace

bool Movie_vp8KeyFrameSize(const uint8_t* data, size_t size, int* width, int* height) {
  // The 3-byte frame tag (bit 0 clear on a key frame), the start code 9d 01 2a, then the width
  // and the height as 16-bit little-endian values whose top two bits are the scaling.
  if (!data || size < 10 || (data[0] & 1) || data[3] != 0x9D || data[4] != 0x01 || data[5] != 0x2A) return false;
  *width = (data[6] | data[7] << 8) & 0x3FFF;
  *height = (data[8] | data[9] << 8) & 0x3FFF;
  return true;
}

bool Movie_takeBlock(Movie* m, std::deque<MovieBlock>& queue, MovieBlock* out, std::atomic<bool>* waiting) {
  std::unique_lock<std::mutex> guard(m->lock);
  if (waiting && queue.empty()) {
    *waiting = true;  // read by Movie_hasCaughtUp
    m->waits.wakeReady();
  }
  m->waits.wait(guard, [&] { return !queue.empty() || m->ending(); });
  if (waiting) *waiting = false;
  if (m->ending()) return false;
  *out = queue.front();
  queue.pop_front();
  m->waits.wakeReady();  // the demux waits for room in the queues, and for them to empty
  return true;
}

bool Movie_takeUpPlay(Movie* m, std::atomic<int32_t>& subState, std::atomic<bool>* takenUp) {
  Movie_waitFor(m, [&] { return subState != MOVIE_JOB_NONE || MovieThreads_isStopping(); });
  Movie_waitFor(m, [m] { return m->state != MOVIE_OPENED || MovieThreads_isStopping(); });
  std::lock_guard<std::mutex> guard(m->lock);
  if (m->state != MOVIE_PLAY || MovieThreads_isStopping()) return false;
  subState = MOVIE_JOB_RUNNING;
  if (takenUp) *takenUp = true;
  m->waits.wakeReady();
  return true;
}

void Movie_VideoWorker(Movie* m) {
  if (!Movie_takeUpPlay(m, m->videoState, &m->videoTakenUp)) return;
  StreamIO* stream = Movie_OpenStream(m->fileName);
  std::vector<uint8_t> scratch;
  MovieBlock block{};
  while (stream && Movie_takeBlock(m, m->videoBlocks, &block, &m->videoBlockWait)) {
    if (!Movie_readBlock(stream, block, &scratch)) continue;
    m->videoTime = block.time;
    decodeFrame(m, scratch.data(), block.size, block.time);
    // The frame stays until the next one's turn; the end of the file waits for it too.
    Movie_WaitUntil(m, block.time, [m] { return m->closing() || m->ownerStopped; }, &m->videoTimeWait);
  }
  m->setJobState(m->videoState, MOVIE_JOB_IDLE);
  StreamIO_Close(stream);
}

void Movie_AudioWorker(Movie* m) {
  if (!Movie_takeUpPlay(m, m->audioState, &m->audioTakenUp)) return;
  StreamIO* stream = Movie_OpenStream(m->fileName);
  std::vector<uint8_t> scratch;
  std::vector<int16_t> pcm;
  MovieBlock block{};
  while (stream && m->vorbisReady && Movie_takeBlock(m, m->audioBlocks, &block, &m->audioBlockWait))
    if (Movie_readBlock(stream, block, &scratch)) decodePacket(m, scratch.data(), block.size, &pcm);
  {
    // The sound stops with the job, whatever is still in the buffer.
    std::lock_guard<std::mutex> guard(m->lock);
    if (m->sound) {
      AudioBuffer_Stop(m->sound);
      AudioBuffer_Release(m->sound);
      m->sound = nullptr;
    }
    m->audioState = MOVIE_JOB_IDLE;
    m->waits.wakeReady();
  }
  StreamIO_Close(stream);
}
