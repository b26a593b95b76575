// Inside the movie player: the `Movie` record its jobs share, the waits they make on it, and
// the jobs themselves (movie_demux.cpp, movie_decode.cpp). Not for callers outside src/movie.
//
// Waiting: every wait names its condition on the movie's wait list (movie_waits.h), under the
// movie's lock. Every change of the state, the sub-states, the queues, the frame count and the
// waits' own flags asks the list to wake the waits it made ready, so a change wakes only the
// jobs (or the owner) whose condition now holds, and an idle movie costs nothing. What nothing
// announces, the clock (pacing) and the sound buffer's play cursor, is waited for by time: on the
// real clock until the moment it is due; on a fake clock until its owner says it moved
// (Movie_clockMoved, which wakes the waits then due), or, when it does not, looking again every
// kMoviePollMs. Stopping the pool wakes every wait, and each ends as a close would.
#pragma once
#include <vorbis/codec.h>
#include <vpx/vpx_decoder.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "movie/movie.h"
#include "movie/movie_waits.h"

struct AudioBuffer;
struct StreamIO;
struct YuvFrame;

inline constexpr uint32_t kMoviePollMs = 2;
inline constexpr uint32_t kMovieLongWaitMs = 500;  // the longest sleep of a wait on the real clock
inline constexpr int kMovieNameMax = 260;  // UTF-16 units with the terminator
inline constexpr int kMovieMaxSide = 16383;  // a VP8 frame header's 14-bit width and height

// Owner's states and the jobs' sub-states.
enum : int32_t {
  MOVIE_OPENED = 0,
  MOVIE_STOP = 1,
  MOVIE_PLAY = 2,
  MOVIE_CLOSE = 4,
};
enum : int32_t {
  MOVIE_JOB_NONE = 0,     // not set up
  MOVIE_JOB_IDLE = 2,     // waiting for play, or ended
  MOVIE_JOB_RUNNING = 3,
};
enum : int32_t {
  MOVIE_JOB_DEMUX = 0,
  MOVIE_JOB_VIDEO = 1,
  MOVIE_JOB_AUDIO = 2,
  MOVIE_JOB_READ_AHEAD = 3,
};

struct MovieBlock {
  int64_t time;      // nanoseconds: the block's time plus the loop offset
  int64_t position;  // byte offset of the frame's data in the file
  int32_t size;      // bytes
};

// The three Vorbis header packets of the audio track, split from its codec-private bytes.
struct VorbisHeaders {
  uint32_t channels;  // the low 8 bits of the track's channel count
  std::vector<uint8_t> packet[3];  // identification, comment, setup
};

struct Movie {
  char16_t fileName[kMovieNameMax] = {};
  int32_t loop = 0;

  std::mutex lock;  // the state, the sub-states, the queues, the count and the sound buffer
  MovieWaitList waits;  // under the lock
  int32_t refCount = 1;

  std::atomic<int32_t> state{MOVIE_OPENED};
  std::atomic<bool> ownerStopped{false};  // Movie_Stop (not the end of the file)
  std::atomic<int32_t> readAheadState{MOVIE_JOB_NONE}, videoState{MOVIE_JOB_NONE}, audioState{MOVIE_JOB_NONE};
  std::atomic<bool> setUp{false};  // the demux job has read the tracks (or given up)
  // The decoding jobs have taken up the play (set once, under the lock). Until then a played
  // movie's job waits for a worker or for its thread to run.
  std::atomic<bool> videoTakenUp{false}, audioTakenUp{false};
  std::deque<MovieBlock> allBlocks, videoBlocks, audioBlocks;

  // Video: set by the demux job before it queues the video job.
  std::atomic<int32_t> width{0}, height{0};
  std::atomic<bool> hasVideo{false};  // the video job is set up
  vpx_codec_ctx_t vpx{};
  bool vpxReady = false;
  YuvFrame* frame = nullptr;  // the planes, filled and drawn under the YUV lock
  bool keyAccepted = false;   // video job: the last key frame had the track's size
  std::atomic<int64_t> videoTime{0};  // the block the video job is decoding
  std::atomic<int64_t> shownTime{-1};  // the frame in the planes; -1 before the first
  std::atomic<bool> videoBlockWait{false};  // the video job waits for a block
  std::atomic<int64_t> videoTimeWait{INT64_MIN};  // the clock reading it waits for
  std::atomic<uint32_t> framesUploaded{0};
  std::atomic<uint32_t> clockStart{0};
  std::atomic<bool> clockStarted{false};
  bool drawWaited = false;  // main thread: Movie_Draw waited for the first frame once

  // Audio: set by the demux job before it queues the audio job; the decoder is the audio
  // job's alone afterwards.
  VorbisHeaders* headers = nullptr;
  vorbis_info vorbisInfo{};
  vorbis_comment vorbisComment{};
  vorbis_dsp_state vorbisDsp{};
  vorbis_block vorbisBlock{};
  bool vorbisReady = false;
  int64_t packetNumber = 0;
  int64_t granule = 0;
  std::atomic<bool> hasAudio{false};  // the audio job is set up
  AudioBuffer* sound = nullptr;  // released by the audio job's end, under the lock
  bool soundStarted = false;
  uint32_t writeOffset = 0;
  std::atomic<bool> audioBlockWait{false};  // the audio job waits for a block
  std::atomic<bool> audioRoomWait{false};   // the audio job waits for room in its buffer

  std::atomic<int64_t> duration{0};  // nanoseconds; 0 when the file gives none
  std::atomic<int64_t> demuxTimeWait{INT64_MIN};  // the clock reading the demux waits for
  std::atomic<bool> parsed{false};  // the demux queues nothing more

  bool ending() const;  // the state is 1 or 4, or the pool stops
  bool closing() const;  // the state is 4, or the pool stops
  // Under the lock: sets a field and wakes the waits it made ready.
  void setState(int32_t value);
  void setJobState(std::atomic<int32_t>& field, int32_t value);
  // Takes the lock and wakes the waits that are ready now (after a change not made under it:
  // the clock's move).
  void wakeReady();
  void wakeAll();  // takes the lock and wakes every wait (the pool stops)
};

// References (the job queue holds one per job).
void Movie_addRef(Movie* movie);
void Movie_Release(Movie* movie);
// A reference more, unless the last one has gone (the movie is being freed): false then.
bool Movie_addRefIfHeld(Movie* movie);

// Pacing on the real-time clock (GameTimer_realElapsed).
uint32_t Movie_now();
bool Movie_IsLate(const Movie* movie, int64_t time);
int Movie_countSkip();  // one more late frame: the new count
// Waits until the clock reaches `time`; returns early when `stop` says so (checked each slice).
// `waitingFor` (when given) holds the clock reading it waits for, kMovieNotWaiting otherwise.
inline constexpr int64_t kMovieNotWaiting = INT64_MIN;
template <class Stop>
void Movie_WaitUntil(Movie* movie, int64_t time, Stop stop, std::atomic<int64_t>* waitingFor = nullptr);

// How long a wait for something due `dueMs` from now, on the clock or the sound buffer's play
// cursor, sleeps before it looks again (see the waiting above): 0 until it is woken (the clock's
// moves are announced), else 1 to kMovieLongWaitMs.
uint32_t Movie_waitSliceMs(int64_t dueMs);
// One such wait on the movie, its lock held by guard: it ends when ready() holds at a change or
// at the clock's announced move, or after the slice.
template <class Ready>
void Movie_waitByTime(Movie* movie, std::unique_lock<std::mutex>& guard, int64_t dueMs, Ready ready) {
  uint32_t slice = Movie_waitSliceMs(dueMs);
  if (slice) movie->waits.sleepFor(guard, ready, std::chrono::milliseconds(slice));
  else movie->waits.sleepUntilWoken(guard, ready);
}

// Waits on the movie until pred() holds (evaluated under the lock, by this thread and by the
// threads whose changes may make it hold).
template <class Pred>
void Movie_waitFor(Movie* movie, Pred pred) {
  std::unique_lock<std::mutex> guard(movie->lock);
  movie->waits.wait(guard, pred);
}

template <class Stop>
void Movie_WaitUntil(Movie* movie, int64_t time, Stop stop, std::atomic<int64_t>* waitingFor) {
  if (time < 0) time = 0;
  // The clock reading it waits for moves once, when the clock starts.
  auto target = [movie, time] {
    uint32_t start = movie->clockStarted.load() ? movie->clockStart.load() : 0;
    return static_cast<int64_t>(time / 1000000) + start;
  };
  auto due = [&target, &stop] { return target() - static_cast<int64_t>(Movie_now()) <= 0 || stop(); };
  std::unique_lock<std::mutex> guard(movie->lock);
  while (!due()) {
    int64_t t = target();
    if (waitingFor && *waitingFor != t) {
      *waitingFor = t;  // read by Movie_hasCaughtUp
      movie->waits.wakeReady();
    }
    Movie_waitByTime(movie, guard, t - static_cast<int64_t>(Movie_now()), due);
  }
  if (waitingFor) *waitingFor = kMovieNotWaiting;
}

// Opens the movie's file for a job: "CACHE_I", else "FILE". Null when neither opens.
StreamIO* Movie_OpenStream(const char16_t* fileName);
// Reads `size` bytes at `position` into scratch (grown to fit). False on a short read.
bool Movie_readBlock(StreamIO* stream, const MovieBlock& block, std::vector<uint8_t>* scratch);
// The picture size a VP8 key frame's header says (its 14-bit width and height, without the
// scaling bits); false for an inter frame, or a key frame too short or without its start code.
bool Movie_vp8KeyFrameSize(const uint8_t* data, size_t size, int* width, int* height);
// Splits the Xiph-laced codec-private bytes; false when the lacing does not fit the bytes.
bool Movie_SplitVorbisHeaders(const uint8_t* data, size_t size, uint32_t channels, VorbisHeaders* out);

// A job's start: waits until it is set up and the owner played, stopped or closed the movie;
// true (sub-state 3 and `takenUp` when given, under the lock) when it plays. Once the state is
// 1 or 4 no job starts.
bool Movie_takeUpPlay(Movie* movie, std::atomic<int32_t>& subState, std::atomic<bool>* takenUp = nullptr);

// Takes the oldest block of one of the movie's queues, waiting for one; false when the movie
// ends first.
// `waiting` (when given) is true while it waits, set and cleared under the lock.
bool Movie_takeBlock(Movie* movie, std::deque<MovieBlock>& queue, MovieBlock* out,
                     std::atomic<bool>* waiting = nullptr);

// Under the lock, with a sound buffer: the buffer plays and the room a write waits for is missing
// (all of it free, the write caught up with the cursor, or less than a third free).
bool Movie_soundRoomMissing(Movie* movie);

// The jobs, run by the pool's workers.
void Movie_DemuxWorker(Movie* movie);
void Movie_VideoWorker(Movie* movie);
void Movie_AudioWorker(Movie* movie);
void Movie_ReadAheadWorker(Movie* movie);
