// The layer class "MOVIE3D": shows one movie (movie.h) in the layer tree. It owns the movie,
// draws its current frame into its rectangle with a blend mode or in split-alpha form (the
// picture in the frame's left half, a mask in its right half), applies the Movie volume every
// frame while it plays, and tells its parent with notification 102 when a movie that does not
// loop has finished. The m:movie elements of the documents wrap it (widgets/svg_movie.h).
//
// A layer drawn with an open movie before it plays draws nothing. Opening again closes the
// movie the layer held, so replays do not use up the movie workers. A class lock guards
// creation, the rectangle, loop and blend-mode setters and the playing test, so a layer can be
// configured on another thread; drawing, the timer, play, stop, open and close are the main
// thread's.
#pragma once
#include <cstdint>

#include "base/rect.h"

struct FrameLayer;
struct Movie;

// Movie3D_GetState answers.
enum : int32_t {
  MOVIE3D_STOPPED = 0,  // stopped, or finished
  MOVIE3D_PLAYING = 2,
  MOVIE3D_CREATED = 3,
  MOVIE3D_OPEN_FAILED = 4,
  MOVIE3D_OPENED = 5,
};

// The codes the movie element passes on to its owner: FINISHED, which this layer sends its parent
// when playback ends, and the one before it, which it never sends.
inline constexpr int MOVIE3D_NOTIFY_UNSENT = 101;
inline constexpr int MOVIE3D_NOTIFY_FINISHED = 102;

// The class data of a layer.
struct Movie3DData {
  Movie* movie;
  RectF layerRect;   // where the frame is drawn, in the layer's coordinates
  RectF secondRect;  // kept for the caller; not read here
  int32_t loop;      // a looping layer never reports the end
  int32_t splitAlpha;
  int32_t blendMode;  // BlendMode of render/draw.h; 1 at creation
  int32_t state;
};

// A "MOVIE3D" layer under parent (the class registered on first use).
FrameLayer* Movie3D_New(int32_t id, FrameLayer* parent);
Movie3DData* Movie3D_data(FrameLayer* layer);  // null for another class
// Opens the movie with the layer's loop flag, closing the one it held: nonzero and state 5, or
// 0 and state 4 when no movie could be made (a name of 260 units or more).
int Movie3D_Open(FrameLayer* layer, const char16_t* path);
void Movie3D_Play(FrameLayer* layer);  // with a movie: state 2 and timer 0 (the end test)
void Movie3D_Stop(FrameLayer* layer);  // timer 0 killed, the movie stopped, state 0
void Movie3D_Close(FrameLayer* layer);  // the movie closed; the state stays
int32_t Movie3D_GetState(FrameLayer* layer);
bool Movie3D_IsPlaying(FrameLayer* layer);  // a movie that has not finished
// The time of the frame shown and the movie's length, in milliseconds; 0 when unknown.
int32_t Movie3D_GetPositionMs(FrameLayer* layer);
int32_t Movie3D_GetLengthMs(FrameLayer* layer);
// The movie's picture size; without a movie the outputs are left as they are.
void Movie3D_GetSize(FrameLayer* layer, int32_t* width, int32_t* height);
void Movie3D_SetSourceRect(FrameLayer* layer, const RectF* rect);  // the layer rectangle
void Movie3D_SetDestRect(FrameLayer* layer, const RectF* rect);    // the second rectangle
void Movie3D_SetLoop(FrameLayer* layer, bool loop);  // the next open; the end test at once
void Movie3D_SetSplitAlpha(FrameLayer* layer, bool on);
void Movie3D_SetBlendMode(FrameLayer* layer, int mode);
// The end test of the timer: a playing layer that does not loop, whose movie finished, goes to
// state 0 and notifies its parent with 102 (once).
void Movie3D_CheckFinished(FrameLayer* layer);
