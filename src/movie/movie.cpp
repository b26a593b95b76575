// The movie player's owner side: opening, the owner's states, drawing, the volume, the finish
// test, references and pacing. The jobs are in movie_demux.cpp and movie_decode.cpp.
#include "movie/movie.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "mixer/background_voice.h"
#include "movie/movie_internal.h"
#include "movie/movie_threads.h"
#include "platform/audio/audio_device.h"
#include "platform/debug_log.h"
#include "render/yuv_shader.h"
#include "shell/clock.h"

namespace {

constexpr uint32_t kFirstFrameWaitMs = 200;
constexpr int64_t kLateNs = 330000000;
constexpr uint32_t kMovieVolumeKind = 5;

std::atomic<int>& skipCount() {
  static std::atomic<int> count{0};
  return count;
}

void destroy(Movie* m) {
  MovieThreads_removeMovie(m);
  YuvFrame_destroy(m->frame);
  if (m->vorbisReady) {
    vorbis_block_clear(&m->vorbisBlock);
    vorbis_dsp_clear(&m->vorbisDsp);
  }
  vorbis_comment_clear(&m->vorbisComment);
  vorbis_info_clear(&m->vorbisInfo);
  if (m->vpxReady) vpx_codec_destroy(&m->vpx);
  AudioBuffer_Release(m->sound);
  delete m->headers;
  delete m;
}

}  // namespace

// ---- the record ---------------------------------------------------------------------------------

bool Movie::ending() const {
  int32_t s = state.load();
  return s == MOVIE_STOP || s == MOVIE_CLOSE || MovieThreads_isStopping();
}

bool Movie::closing() const { return state.load() == MOVIE_CLOSE || MovieThreads_isStopping(); }

void Movie::setState(int32_t value) {
  std::lock_guard<std::mutex> guard(lock);
  state = value;
  waits.wakeReady();
}

void Movie::setJobState(std::atomic<int32_t>& field, int32_t value) {
  std::lock_guard<std::mutex> guard(lock);
  field = value;
  waits.wakeReady();
}

void Movie::wakeReady() {
  std::lock_guard<std::mutex> guard(lock);
  waits.wakeReady();
}

void Movie::wakeAll() {
  std::lock_guard<std::mutex> guard(lock);
  waits.wakeAll();
}

void Movie_addRef(Movie* movie) {
  std::lock_guard<std::mutex> guard(movie->lock);
  movie->refCount++;
}

bool Movie_addRefIfHeld(Movie* movie) {
  std::lock_guard<std::mutex> guard(movie->lock);
  if (movie->refCount == 0) return false;
  movie->refCount++;
  return true;
}

void Movie_Release(Movie* movie) {
  if (!movie) return;
  bool last;
  {
    std::lock_guard<std::mutex> guard(movie->lock);
    last = --movie->refCount == 0;
  }
  if (last) destroy(movie);
}

// ---- the owner's calls --------------------------------------------------------------------------

Movie* Movie_Open(const char16_t* path, int loop) {
  if (!path) path = u"";
  size_t length = 0;
  while (path[length]) length++;
  if (length >= kMovieNameMax) {
    DebugLog(u"! Movie_Open : a movie name of %d units is too long\n", static_cast<int>(length));
    return nullptr;
  }
  MovieThreads_Start();
  Movie* m = new (std::nothrow) Movie;
  if (!m) return nullptr;
  for (size_t i = 0; i < length; i++) m->fileName[i] = path[i];
  m->loop = loop;
  MovieThreads_addMovie(m);
  MovieThreads_Enqueue(MOVIE_JOB_DEMUX, m);
  return m;
}

void Movie_Play(Movie* movie) {
  if (!movie) return;
  std::lock_guard<std::mutex> guard(movie->lock);
  if (movie->state == MOVIE_OPENED) movie->state = MOVIE_PLAY;
  movie->waits.wakeReady();
}

void Movie_Stop(Movie* movie) {
  if (!movie) return;
  std::lock_guard<std::mutex> guard(movie->lock);
  if (movie->state == MOVIE_CLOSE) return;
  movie->ownerStopped = true;
  movie->state = MOVIE_STOP;
  movie->waits.wakeReady();
}

void Movie_Close(Movie* movie) {
  if (!movie) return;
  movie->setState(MOVIE_CLOSE);
  Movie_Release(movie);
}

int Movie_IsFinished(Movie* movie) {
  if (!movie) return 0;
  std::lock_guard<std::mutex> guard(movie->lock);
  // A movie not played yet plays nothing; while the state is 2 the jobs have not ended, so a
  // movie just played is not finished; after a stop it is once its jobs have ended.
  if (movie->state == MOVIE_OPENED) return 1;
  return movie->state != MOVIE_PLAY && movie->readAheadState == MOVIE_JOB_IDLE &&
         movie->videoState == MOVIE_JOB_IDLE && movie->audioState == MOVIE_JOB_IDLE;
}

void Movie_GetSize(Movie* movie, int32_t* width, int32_t* height) {
  int32_t w = movie ? movie->width.load() : 0, h = movie ? movie->height.load() : 0;
  if (width) *width = w;
  if (height) *height = h;
}

void Movie_Draw(Movie* m, const RectF* dst, const RectF* src) {
  if (!m || !dst || !src) return;
  if (m->framesUploaded == 0) {
    // Only the first draw of a playing movie waits, and only while a video track may come.
    if (m->drawWaited || m->state != MOVIE_PLAY) return;
    m->drawWaited = true;
    if (!Movie_waitFirstFrame(m, kFirstFrameWaitMs)) return;
  }
  YUVShader_lock();
  if (m->frame) {
    YUVShader_setFrame(m->frame);
    YUVShader_setQuad(dst, src, m->frame);
    YUVShader_draw();
    YUVShader_setFrame(nullptr);
  }
  YUVShader_unlock();
}

void Movie_Update(Movie* movie) {
  if (!movie) return;
  int percent = SoundVolume_ForKind(kMovieVolumeKind);
  std::lock_guard<std::mutex> guard(movie->lock);
  if (movie->sound) AudioBuffer_SetVolume(movie->sound, Movie_volumeFromPercent(percent));
}

int32_t Movie_volumeFromPercent(int percent) {
  if (percent <= 0) return AUDIOVOLUME_MIN;
  if (percent >= 100) return AUDIOVOLUME_MAX;
  return static_cast<int32_t>(2000.0 * std::log10(percent / 100.0));
}

bool Movie_getVolume(Movie* movie, int32_t* hundredthsDb) {
  if (!movie) return false;
  std::lock_guard<std::mutex> guard(movie->lock);
  return movie->sound && AudioBuffer_GetVolume(movie->sound, hundredthsDb) == AUDIO_OK;
}

bool Movie_waitFirstFrame(Movie* m, uint32_t timeoutMs) {
  if (!m) return false;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> guard(m->lock);
  m->waits.waitUntil(
      guard, [m] { return m->framesUploaded > 0 || m->state != MOVIE_PLAY || (m->setUp && !m->hasVideo); }, end);
  return m->framesUploaded > 0;
}

namespace {

// Movie_hasCaughtUp under the movie's lock.
bool caughtUp(Movie* m) {
  if (!m->setUp) return false;
  // A played movie's decoding job that has not started yet (all workers busy, or its thread not
  // run yet) is behind: its sub-state still reads 2, as after its end, but the clock must not
  // run on without it.
  if (m->state == MOVIE_PLAY && !MovieThreads_isStopping() &&
      ((m->hasVideo && !m->videoTakenUp) || (m->hasAudio && !m->audioTakenUp)))
    return false;
  // At the end of the data the demux stops the movie once the decoding jobs have taken every
  // block, and a stopped movie's read-ahead and audio job end: none of that waits for the clock,
  // so until it has happened the movie is behind. Else the clock would run on past the end, into
  // the sound too, for as long as those threads take to be scheduled.
  if (m->state == MOVIE_PLAY && m->parsed && m->videoBlocks.empty() && m->audioBlocks.empty()) return false;
  int64_t now = Movie_now();
  auto future = [now](int64_t until) { return until != kMovieNotWaiting && now < until; };
  // The video job too, unless it still shows its last frame until a time to come: one that
  // waited for a block when the movie stopped has only to be scheduled to end.
  if (m->ending() && (m->readAheadState == MOVIE_JOB_RUNNING || m->audioState == MOVIE_JOB_RUNNING ||
                      (m->videoState == MOVIE_JOB_RUNNING && !future(m->videoTimeWait))))
    return false;
  // A queue stays empty while the demux has nothing more, or waits for a time still to come.
  bool demuxIdle = m->parsed || future(m->demuxTimeWait);
  bool video = m->videoState != MOVIE_JOB_RUNNING || (m->videoBlockWait && m->videoBlocks.empty() && demuxIdle) ||
               future(m->videoTimeWait);
  if (!video) return false;
  if (m->audioState != MOVIE_JOB_RUNNING || !m->sound) return true;
  if (m->audioBlockWait && m->audioBlocks.empty() && demuxIdle) return true;
  if (!m->audioRoomWait) return false;
  // It waits for room: the room it needs must really be missing (the cursor may have moved).
  return Movie_soundRoomMissing(m);
}

std::atomic<bool>& clockAnnounced() {
  static std::atomic<bool> on{false};
  return on;
}

}  // namespace

bool Movie_hasCaughtUp(Movie* m) {
  if (!m) return true;
  if (!m->setUp) return false;
  std::lock_guard<std::mutex> guard(m->lock);
  return caughtUp(m);
}

bool Movie_waitCaughtUp(Movie* m, uint32_t timeoutMs) {
  if (!m) return true;
  // Every change that can make it catch up wakes the ready waits; the clock moving only takes it
  // back. It is looked at again only then, so a change that woke nobody shows as a wait run out.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> guard(m->lock);
  return m->waits.waitUntil(guard, [m] { return caughtUp(m); }, end);
}

void Movie_announceClock(bool on) { clockAnnounced() = on; }
void Movie_clockMoved() { MovieThreads_wakeMovies(); }

bool Movie_soundRoomMissing(Movie* m) {
  uint32_t play = 0, write = 0, size = AudioBuffer_GetSize(m->sound), w = m->writeOffset;
  AudioBuffer_GetCurrentPosition(m->sound, &play, &write);
  uint32_t free = w < play ? play - w : size - w + play;
  return m->soundStarted && (free == size || free < size / 3);
}

uint32_t Movie_waitSliceMs(int64_t dueMs) {
  if (clockAnnounced()) return 0;
  if (!Clock_isReal()) return kMoviePollMs;
  return static_cast<uint32_t>(std::clamp<int64_t>(dueMs, 1, kMovieLongWaitMs));
}

uint32_t Movie_framesUploaded(Movie* movie) { return movie ? movie->framesUploaded.load() : 0; }
int64_t Movie_shownTime(Movie* movie) { return movie ? movie->shownTime.load() : -1; }
int64_t Movie_duration(Movie* movie) { return movie ? movie->duration.load() : 0; }
int Movie_skipCount() { return skipCount().load(); }

// ---- pacing -------------------------------------------------------------------------------------

uint32_t Movie_now() { return GameTimer_realElapsed(); }

bool Movie_isLateAt(uint32_t elapsedMs, int64_t time) {
  if (time < 0) time = 0;
  return static_cast<int64_t>(elapsedMs) * 1000000 - time >= kLateNs;
}

bool Movie_IsLate(const Movie* movie, int64_t time) {
  if (!movie->clockStarted) return false;
  return Movie_isLateAt(Movie_now() - movie->clockStart.load(), time);
}

int Movie_countSkip() { return ++skipCount(); }
