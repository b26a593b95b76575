#include "movie/movie.h"

#include "platform/debug_log.h"

namespace {

MovieStandIn& standIn() {
  static MovieStandIn s{};  // set by tests on the main thread
  return s;
}

void report(const char* function, int number, const char16_t* text = nullptr) {
  const MovieStandIn& s = standIn();
  if (s.called) s.called(s.user, function, number, text);
}

}  // namespace

// STAND-IN(movie player): no movie is read; every probe fails with a debug line.
bool Movie_Probe(const char16_t* path, int32_t*, int32_t*) {
  DebugLog(u"! Movie_Probe : movies are not available : %s\n", path ? path : u"");
  return false;
}

// STAND-IN(movie player): makes no layer.
FrameLayer* Movie3D_New(int32_t id, FrameLayer*) {
  report("Movie3D_New", id);
  return nullptr;
}

// STAND-IN(movie player): every open fails.
int Movie3D_Open(FrameLayer*, const char16_t* path) {
  report("Movie3D_Open", 0, path);
  DebugLog(u"! Movie3D_Open : movies are not available : %s\n", path ? path : u"");
  return 0;
}

// STAND-IN(movie player): nothing plays.
void Movie3D_Play(FrameLayer*) { report("Movie3D_Play", 0); }

// STAND-IN(movie player): nothing plays, so nothing stops.
void Movie3D_Stop(FrameLayer*) { report("Movie3D_Stop", 0); }

// STAND-IN(movie player): every movie failed to open.
int32_t Movie3D_GetState(FrameLayer*) { return MOVIE3D_OPEN_FAILED; }

// STAND-IN(movie player): nothing plays.
bool Movie3D_IsPlaying(FrameLayer*) { return false; }

// STAND-IN(movie player): keeps no loop flag.
void Movie3D_SetLoop(FrameLayer*, bool loop) { report("Movie3D_SetLoop", loop ? 1 : 0); }

// STAND-IN(movie player): keeps no drawing mode.
void Movie3D_SetSplitAlpha(FrameLayer*, bool on) { report("Movie3D_SetSplitAlpha", on ? 1 : 0); }

// STAND-IN(movie player): keeps no blend mode.
void Movie3D_SetBlendMode(FrameLayer*, int mode) { report("Movie3D_SetBlendMode", mode); }

// STAND-IN(movie player): keeps no rectangle.
void Movie3D_SetSourceRect(FrameLayer*, const RectF*) { report("Movie3D_SetSourceRect", 0); }

// STAND-IN(movie player): keeps no rectangle.
void Movie3D_SetDestRect(FrameLayer*, const RectF*) { report("Movie3D_SetDestRect", 0); }

void Movie_setStandInForTests(const MovieStandIn* s) { standIn() = s ? *s : MovieStandIn{}; }
