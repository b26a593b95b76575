// The movie player: WebM files with one VP8 video track and one Vorbis audio track (the first
// of each kind is used). A `Movie` plays one file; the pool of movie workers (movie_threads.h)
// runs its four jobs: the demux (libwebm's callback parser over the job's own stream), the
// video (libvpx's VP8 decoder into the three YUV planes of render/yuv_shader.h), the audio
// (libvorbis into a sound buffer of its own) and a read-ahead that warms the file cache. The
// main thread only starts, stops, draws and closes it; the MOVIE3D layer (movie3d.h) is its owner.
//
// Pacing: video frames are shown on the real-time clock (GameTimer_realElapsed), which starts
// when the first frame reaches the planes; a frame 330 ms late or more is decoded but not shown;
// the file is read at most 5 s ahead of the clock. The sound is not paced: it plays as fast as
// its buffer (8192 sample frames at the track's own rate) takes it, at the Movie volume
// (SoundVolume_ForKind(5): the user's movie volume, mute and master volume).
//
// Sizes: the track's picture size is bounded (Movie_sizeAccepted), and a frame is decoded only
// when its key frame's header says that size: a frame of another size is refused before the
// decoder sees it (it would size the decoder's buffers), and so are the frames after it until a
// key frame of the track's size.
//
// Life: state 0 when opened, 2 by Movie_Play, 1 by Movie_Stop or at the end of a file that
// does not loop, 4 by Movie_Close. 1 and 4 are final: a stopped movie does not play again.
// Movie_IsFinished turns true once a played movie's jobs have all ended, never right after
// Movie_Play. A file that cannot be opened or read shows nothing and finishes as soon as it is
// played (with a debug line), so a story waiting for it goes on.
//
// Threads: jobs never touch a layer; video reaches the main thread only through the planes
// under YUVShader_lock, the sound never does. Thread priorities stay the default: raising them
// needs privileges a player does not have.
#pragma once
#include <cstdint>

#include "base/rect.h"

struct Movie;

// A movie on the file (its demux job queued; the pool started). Null only when the name has 260
// units or more, or no record can be made. The file is read later on a worker, so a bad file
// still gives a movie.
Movie* Movie_Open(const char16_t* path, int loop);
void Movie_Play(Movie* movie);   // from state 0 only
void Movie_Stop(Movie* movie);   // the jobs end; the movie does not play again
void Movie_Close(Movie* movie);  // drops the owner's reference; the jobs end and free it
// Draws the current frame: dst in drawing coordinates (under the caller's world transform and
// blend states), src in frame pixels. The first draw of a playing movie with a video track
// waits up to 200 ms for its first frame; without a frame nothing is drawn.
void Movie_Draw(Movie* movie, const RectF* dst, const RectF* src);
void Movie_Update(Movie* movie);  // every frame: the sound buffer's volume
// The track header's picture size; 0, 0 before the demux job read it (or without a movie).
void Movie_GetSize(Movie* movie, int32_t* width, int32_t* height);
int Movie_IsFinished(Movie* movie);

// The picture size of the file's first video track, read on the caller's thread. False when the
// file cannot be opened or parsed, or has no video track of a size Movie_sizeAccepted takes.
bool Movie_Probe(const char16_t* path, int32_t* width, int32_t* height);

// The pictures a movie may have: sides of 2 to 16383 (the most a VP8 frame can say; the planes
// need 2) and at most kDibMaxPixels pixels (2^26, the bound of every picture drawn whole; an 8K
// frame fits). A video track of another size is not set up (the movie plays without picture),
// and every tool that shows movies refuses it the same way.
bool Movie_sizeAccepted(int64_t width, int64_t height);

// What has reached the screen: frames copied into the planes, and the time (ns, loop offset
// included) of the one there now, -1 before the first.
uint32_t Movie_framesUploaded(Movie* movie);
int64_t Movie_shownTime(Movie* movie);
// The file's duration in nanoseconds once the demux read it; 0 before, or when it gives none.
int64_t Movie_duration(Movie* movie);
// For frame loops on a fake clock (tests, headless tools), which wait for it before drawing:
// a played movie's decoding jobs have started, the video shows what is due at the clock's
// reading (or has no more to show), and the audio job has filled its buffer as far as it does
// (or has nothing more to write).
bool Movie_hasCaughtUp(Movie* movie);
// Waits (at most timeoutMs of real time) until Movie_hasCaughtUp holds, without looking again
// and again: every change that makes it hold wakes the wait. False when the time ran out.
bool Movie_waitCaughtUp(Movie* movie, uint32_t timeoutMs);
// Waits (at most timeoutMs) until the first frame is up, or none can come (the movie does not
// play, or has no video); true with a frame up.
bool Movie_waitFirstFrame(Movie* movie, uint32_t timeoutMs);
// A frame loop that moves a fake clock and mixes the null sound device can announce each move
// with Movie_clockMoved (once both are done): after Movie_announceClock(true) the movies' waits
// for the clock or for room in their sound buffers sleep until that call instead of looking
// again every few milliseconds. On the real clock such waits sleep until their time anyway.
void Movie_announceClock(bool on);
void Movie_clockMoved();
// The sound buffer's volume in hundredths of a decibel; false without a buffer.
bool Movie_getVolume(Movie* movie, int32_t* hundredthsDb);
// The buffer volume of a Movie volume in percent: -10000 at 0 (or below), 0 at 100, else
// 2000 log10(v / 100) truncated toward zero.
int32_t Movie_volumeFromPercent(int percent);
// Whether a frame of `time` (ns) is late `elapsedMs` after the clock started: 330 ms or more.
bool Movie_isLateAt(uint32_t elapsedMs, int64_t time);
// Frames not shown because they were late, since the process started.
int Movie_skipCount();
