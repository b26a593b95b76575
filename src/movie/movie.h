// Movies: WebM files (VP8 video, Vorbis audio) decoded by a worker pool and shown by the MOVIE3D
// layer class, which m:movie elements of the documents wrap.
//
// Not built yet: Movie_Probe answers false for every file, so nothing that needs a movie's size
// (the generated movie pages) is made; Movie3D_New makes no layer, opening fails and nothing
// plays. A test may stand in for the movie layer: every MOVIE3D placeholder passes its call to
// the stand-in (the function's name and its number or text).
#pragma once
#include <cstdint>

#include "base/rect.h"

struct FrameLayer;

// The video size of the movie file; false when it cannot be read.
bool Movie_Probe(const char16_t* path, int32_t* width, int32_t* height);

// Movie3D_GetState answers.
enum : int32_t {
  MOVIE3D_STOPPED = 0,
  MOVIE3D_PLAYING = 2,
  MOVIE3D_CREATED = 3,
  MOVIE3D_OPEN_FAILED = 4,
  MOVIE3D_OPENED = 5,
};

// A "MOVIE3D" layer under parent (null when none could be made).
FrameLayer* Movie3D_New(int32_t id, FrameLayer* parent);
// Opens the movie with the layer's loop flag: nonzero and state 5, or 0 and state 4.
int Movie3D_Open(FrameLayer* layer, const char16_t* path);
void Movie3D_Play(FrameLayer* layer);  // state 2; the end notifies the parent with 102
void Movie3D_Stop(FrameLayer* layer);  // state 0
int32_t Movie3D_GetState(FrameLayer* layer);
bool Movie3D_IsPlaying(FrameLayer* layer);  // until the movie finished
void Movie3D_SetLoop(FrameLayer* layer, bool loop);
// Colour in the frame's left half, mask in its right half.
void Movie3D_SetSplitAlpha(FrameLayer* layer, bool on);
void Movie3D_SetBlendMode(FrameLayer* layer, int mode);
void Movie3D_SetSourceRect(FrameLayer* layer, const RectF* rect);
void Movie3D_SetDestRect(FrameLayer* layer, const RectF* rect);

struct MovieStandIn {
  void (*called)(void* user, const char* function, int number, const char16_t* text);
  void* user;
};
void Movie_setStandInForTests(const MovieStandIn* standIn);  // copied; null removes it
