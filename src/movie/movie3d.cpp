/*
 * Shows a movie as a layer: callbacks registered for the layer class draw it and run its timer,
 * while the public functions open, play and configure it. The functions reach the data through
 * layerOf, so a call on a null layer or one of another class does nothing or gives a default.
 * Playing starts a timer; each tick first tests for the end, then asks for a redraw if the movie
 * has uploaded a frame since the last draw. Opening must come before playing, which does nothing
 * without a movie.
 */
#include "movie/movie3d.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <new>

#include "movie/movie.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "scene/frame_layer.h"

namespace {

constexpr int32_t kEndTimer = 0;

struct ClassState {
  // Recursive because Movie3D_New holds it across FrameLayer_create and onCreate takes it again
  // through Movie3D_SetBlendMode; a plain mutex would deadlock when creation calls back on the
  // same thread.
  std::recursive_mutex lock;  // the class lock
};

ClassState& cls() {
  static ClassState s;
  return s;
}

// The frame count the layer last drew, to redraw only when a new frame came.
struct Movie3DLayer {
  Movie3DData data;
  uint32_t framesDrawn;
};

Movie3DLayer* layerOf(FrameLayer* layer);

int onCreate(FrameLayer* layer) {
  // The empty braces zero the data: no movie, no looping, and an empty rectangle that onBounds
  // ignores.
  auto* d = new (std::nothrow) Movie3DLayer{};
  if (!d) return 0;
  d->data.state = MOVIE3D_CREATED;
  // Must be set before the blend mode, whose setter finds the data through the layer and would
  // otherwise silently drop the value.
  layer->data = d;
  Movie3D_SetBlendMode(layer, BLEND_TINTED);
  return 1;
}

void onDestroy(FrameLayer* layer) {
  // Closing needs the data, so it comes before the delete.
  Movie3D_Close(layer);
  delete layerOf(layer);
  layer->data = nullptr;
}

void onEvent(FrameLayer*, int, intptr_t, void*) {}  // the planes come back with the YUV shader

void onDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  Movie3DLayer* l = layerOf(layer);
  if (!l) return;
  Movie3DData& d = l->data;
  D3DXMATRIX kept;
  Render_getTransform(D3DTS_WORLD, &kept);
  Render_setTransform(D3DTS_WORLD, &context->world);
  Render_setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  Render_setRenderState(D3DRS_ALPHABLENDENABLE, 1);
  int32_t w = 0, h = 0;
  Movie3D_GetSize(layer, &w, &h);
  if (!d.movie) {
    Render_setTransform(D3DTS_WORLD, &kept);
    return;
  }
  // Taken before drawing, so a frame uploaded during the draw still differs at the next tick and
  // gets its own redraw.
  l->framesDrawn = Movie_framesUploaded(d.movie);
  auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  if (d.splitAlpha) {
    // The screen times one minus the mask, then the picture added.
    RectF mask = {fw * 0.5f, 0, fw, fh}, picture = {0, 0, fw * 0.5f, fh};
    // The mask pass must come first, or it would darken the picture too. With screen 0.8, mask
    // 0.25 and picture 0.2, the result is 0.8 * 0.75 + 0.2 = 0.8. A frame 640 wide has its picture
    // in 0 to 320 and its mask in 320 to 640, both drawn into the same layer rectangle.
    Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    Movie_Draw(d.movie, &d.layerRect, &mask);
    Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    Movie_Draw(d.movie, &d.layerRect, &picture);
  } else {
    Render_setBlendMode(D3DTA_TEXTURE, 0, d.blendMode);
    RectF source = {0, -1, fw, fh - 1};  // the frame sampled one row higher
    Movie_Draw(d.movie, &d.layerRect, &source);
  }
}

void onBounds(FrameLayer* layer, FrameLayerBounds* bounds) {
  Movie3DLayer* l = layerOf(layer);
  if (!l) return;
  const RectF& r = l->data.layerRect;
  // An empty rectangle leaves the bounds alone; any other widens them to take in the whole screen,
  // not just the rectangle.
  if (r.left == r.right || r.top == r.bottom) return;
  RectF screen = {0, 0, static_cast<float>(Screen_getWidth()), static_cast<float>(Screen_getHeight())};
  RectF current = {bounds->rect[0], bounds->rect[1], bounds->rect[2], bounds->rect[3]}, joined;
  Rect_union(&joined, &current, &screen);
  bounds->rect[0] = joined.left;
  bounds->rect[1] = joined.top;
  bounds->rect[2] = joined.right;
  bounds->rect[3] = joined.bottom;
}

void onTimer(FrameLayer* layer, FrameLayerTimer*) {
  Movie3D_CheckFinished(layer);
  // Looked up after the end test, because the parent notified there may close the movie.
  Movie3DLayer* l = layerOf(layer);
  if (!l || !l->data.movie) return;
  Movie_Update(l->data.movie);
  // Tests for a difference, not an increase: a newly opened movie has its own count, which can be
  // below the one last drawn.
  if (Movie_framesUploaded(l->data.movie) != l->framesDrawn) Render_invalidate();
}

void registerClass() {
  // Movie3D_New calls this under the class lock, so two threads cannot both find the class absent
  // and register it.
  if (FrameLayer_findClass(u"MOVIE3D")) return;
  FrameLayerClass c{};
  const char16_t name[] = u"MOVIE3D";
  for (size_t i = 0; i < sizeof name / sizeof name[0]; i++) c.name[i] = name[i];
  c.onCreate = onCreate;
  c.onDestroy = onDestroy;
  c.onEvent = onEvent;
  c.onDraw = onDraw;
  c.onBounds = onBounds;
  c.onTimer = onTimer;
  FrameLayer_registerClass(&c);
}

Movie3DLayer* layerOf(FrameLayer* layer) {
  // The creation callback identifies the class, which makes the cast of the untyped data valid.
  return layer && layer->cls && layer->cls->onCreate == onCreate ? static_cast<Movie3DLayer*>(layer->data) : nullptr;
}

}  // namespace

FrameLayer* Movie3D_New(int32_t id, FrameLayer* parent) {
  std::lock_guard<std::recursive_mutex> guard(cls().lock);
  registerClass();
  return FrameLayer_create(u"MOVIE3D", id, parent);
}

Movie3DData* Movie3D_data(FrameLayer* layer) {
  Movie3DLayer* l = layerOf(layer);
  return l ? &l->data : nullptr;
}

int Movie3D_Open(FrameLayer* layer, const char16_t* path) {
  Movie3DData* d = Movie3D_data(layer);
  if (!d) return 0;
  // The old movie goes first, so a failed open leaves the layer with none.
  Movie3D_Close(layer);
  d->movie = Movie_Open(path, d->loop);
  d->state = d->movie ? MOVIE3D_OPENED : MOVIE3D_OPEN_FAILED;
  Render_invalidate();
  return d->movie ? 1 : 0;
}

void Movie3D_Play(FrameLayer* layer) {
  Movie3DData* d = Movie3D_data(layer);
  if (!d || !d->movie) return;
  d->state = MOVIE3D_PLAYING;
  Movie_Play(d->movie);
  FrameLayer_setTimer(layer, kEndTimer);
}

void Movie3D_Stop(FrameLayer* layer) {
  Movie3DData* d = Movie3D_data(layer);
  if (!d) return;
  FrameLayer_killTimer(layer, kEndTimer);
  Movie_Stop(d->movie);
  // No longer playing, the layer fails the end test, so an explicit stop sends the parent no
  // finish notification.
  d->state = MOVIE3D_STOPPED;
}

void Movie3D_Close(FrameLayer* layer) {
  Movie3DData* d = Movie3D_data(layer);
  if (!d || !d->movie) return;
  Movie_Close(d->movie);
  // The timer is not killed here; its ticks return early while there is no movie.
  d->movie = nullptr;
  Render_invalidate();
}

int32_t Movie3D_GetState(FrameLayer* layer) {
  Movie3DData* d = Movie3D_data(layer);
  return d ? d->state : MOVIE3D_OPEN_FAILED;
}

bool Movie3D_IsPlaying(FrameLayer* layer) {
  Movie3DData* d = Movie3D_data(layer);
  if (!d || !d->movie) return false;
  std::lock_guard<std::recursive_mutex> guard(cls().lock);
  // Asks the movie, not the state, which stays at playing until the next tick notices the end.
  return !Movie_IsFinished(d->movie);
}

int32_t Movie3D_GetPositionMs(FrameLayer* layer) {
  Movie3DData* d = Movie3D_data(layer);
  if (!d || !d->movie) return 0;
  std::lock_guard<std::recursive_mutex> guard(cls().lock);
  int64_t shown = Movie_shownTime(d->movie);
  // Nanoseconds to whole milliseconds, rounded down: 1234567890 gives 1234. Zero or less gives 0,
  // and longer times stop at INT32_MAX.
  return shown > 0 ? int32_t(std::min<int64_t>(shown / 1000000, INT32_MAX)) : 0;
}

int32_t Movie3D_GetLengthMs(FrameLayer* layer) {
  Movie3DData* d = Movie3D_data(layer);
  if (!d || !d->movie) return 0;
  std::lock_guard<std::recursive_mutex> guard(cls().lock);
  return int32_t(std::min<int64_t>(Movie_duration(d->movie) / 1000000, INT32_MAX));
}

void Movie3D_GetSize(FrameLayer* layer, int32_t* width, int32_t* height) {
  Movie3DData* d = Movie3D_data(layer);
  if (d && d->movie) Movie_GetSize(d->movie, width, height);
}

void Movie3D_SetSourceRect(FrameLayer* layer, const RectF* rect) {
  Movie3DData* d = Movie3D_data(layer);
  if (!d || !rect) return;
  std::lock_guard<std::recursive_mutex> guard(cls().lock);
  d->layerRect = *rect;
  Render_invalidate();
}

void Movie3D_SetDestRect(FrameLayer* layer, const RectF* rect) {
  Movie3DData* d = Movie3D_data(layer);
  if (!d || !rect) return;
  std::lock_guard<std::recursive_mutex> guard(cls().lock);
  // No redraw is asked for, since drawing does not use this rectangle.
  d->secondRect = *rect;
}

void Movie3D_SetLoop(FrameLayer* layer, bool loop) {
  Movie3DData* d = Movie3D_data(layer);
  if (!d) return;
  std::lock_guard<std::recursive_mutex> guard(cls().lock);
  d->loop = loop ? 1 : 0;
}

void Movie3D_SetSplitAlpha(FrameLayer* layer, bool on) {
  Movie3DData* d = Movie3D_data(layer);
  if (!d) return;
  d->splitAlpha = on ? 1 : 0;
  Render_invalidate();
}

void Movie3D_SetBlendMode(FrameLayer* layer, int mode) {
  Movie3DData* d = Movie3D_data(layer);
  if (!d) return;
  std::lock_guard<std::recursive_mutex> guard(cls().lock);
  d->blendMode = mode;
  Render_invalidate();
}

void Movie3D_CheckFinished(FrameLayer* layer) {
  Movie3DData* d = Movie3D_data(layer);
  if (!d || d->loop || !d->movie || d->state != MOVIE3D_PLAYING || !Movie_IsFinished(d->movie)) return;
  // Changed before the parent is told, so a handler that calls back in sees a stopped layer and
  // later ticks do not report the end again.
  d->state = MOVIE3D_STOPPED;
  FrameLayer_notifyParent(layer->parent, layer->id, MOVIE3D_NOTIFY_FINISHED, 0);
}
