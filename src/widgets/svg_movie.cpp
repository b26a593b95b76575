/*
 * Wraps a movie player layer so that a document element can own it, set it up from a parsed record
 * and drive it by document events. Creation allocates the state and adds the player as child 0;
 * later calls look the player up again as that child, so no pointer to it is kept. Playback calls
 * go straight down to the player, while two of its notifications travel up to the bound owner.
 */
#include "widgets/svg_movie.h"

#include <new>

#include "format/xml.h"
#include "movie/movie3d.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "svg/svg_node.h"
#include "widgets/widget_common.h"

namespace {

struct SVGMMovieState {
  WidgetOwner bound;
};

int onCreate(FrameLayer* layer) {
  // When the allocation fails no player is made and 0 is returned.
  layer->data = new (std::nothrow) SVGMMovieState;
  if (!layer->data) return 0;
  FrameLayer* player = Movie3D_New(0, layer);
  FrameLayer_SetVisible(player, 1);
  FrameLayer_SetEnable(player, 1);
  return 1;
}

SVGMMovieState* stateOf(const FrameLayer* layer) {
  return SVGMMovie_is(layer) ? static_cast<SVGMMovieState*>(layer->data) : nullptr;
}

intptr_t onNotify(FrameLayer* layer, int childId, int code, intptr_t) {
  SVGMMovieState* s = stateOf(layer);
  // The notification's own data is dropped: the owner gets this layer, the code and 0. Other codes
  // end here.
  if (s && childId == 0 && (code == MOVIE3D_NOTIFY_UNSENT || code == MOVIE3D_NOTIFY_FINISHED)) WidgetOwner_call(s->bound, layer, code, 0);
  return 0;
}

}  // namespace

void SVGMMovie_registerClass() {
  FrameLayerClass c{};
  c.onCreate = onCreate;
  c.onDestroy = WidgetData_destroy<SVGMMovieState>;
  c.onNotify = onNotify;
  Widget_registerClass(u"SVGMMovie", c);
}

FrameLayer* SVGMMovie_create(int32_t id, FrameLayer* parent) {
  SVGMMovie_registerClass();
  return FrameLayer_create(u"SVGMMovie", id, parent);
}

// The creation callback serves as the class mark. It is local to these functions, so stateOf can
// rely on it before casting the layer's data.
bool SVGMMovie_is(const FrameLayer* layer) { return layer && layer->cls && layer->cls->onCreate == onCreate; }

FrameLayer* SVGMMovie_createFromElement(int32_t id, FrameLayer* parent, const SVGMovieRecord* r, XmlNode* element) {
  FrameLayer* layer = SVGMMovie_create(id, parent);
  if (!stateOf(layer) || !r) return layer;
  FrameLayer* player = SVGMMovie_getPlayer(layer);
  float x = r->x.base, y = r->y.base, w = r->width.base, h = r->height.base;
  // For x 10, y 20, width 100 and height 50 the source is (10, 20, 110, 70) and the destination
  // (0, 0, 100, 50): equal sizes, so the picture is moved to the origin without scaling.
  RectF source = {x, y, x + w, y + h};
  RectF destination = {0, 0, w, h};
  Movie3D_SetSourceRect(player, &source);
  Movie3D_SetDestRect(player, &destination);
  FrameLayer_SetVisible(player, 1);
  Movie3D_SetLoop(player, r->loop != 0);
  Movie3D_SetSplitAlpha(player, U16_ICmp(XmlNode_getAttr(element, u"type"), u"mask") == 0);
  return layer;
}

WidgetOwner* SVGMMovie_ownerOf(FrameLayer* layer) {
  SVGMMovieState* s = stateOf(layer);
  return s ? &s->bound : nullptr;
}

FrameLayer* SVGMMovie_getPlayer(FrameLayer* layer) { return stateOf(layer) ? FrameLayer_GetItem(layer, 0) : nullptr; }
int SVGMMovie_open(FrameLayer* layer, const char16_t* path) { return Movie3D_Open(SVGMMovie_getPlayer(layer), path); }
void SVGMMovie_play(FrameLayer* layer) { Movie3D_Play(SVGMMovie_getPlayer(layer)); }
void SVGMMovie_stopPlayback(FrameLayer* layer) { Movie3D_Stop(SVGMMovie_getPlayer(layer)); }
void SVGMMovie_seek(FrameLayer*, float) {}
int32_t SVGMMovie_getState(FrameLayer* layer) { return Movie3D_GetState(SVGMMovie_getPlayer(layer)); }
int32_t SVGMMovie_getPositionMs(FrameLayer* layer) { return Movie3D_GetPositionMs(SVGMMovie_getPlayer(layer)); }
int32_t SVGMMovie_getLengthMs(FrameLayer* layer) { return Movie3D_GetLengthMs(SVGMMovie_getPlayer(layer)); }
bool SVGMMovie_isPlaying(FrameLayer* layer) { return Movie3D_IsPlaying(SVGMMovie_getPlayer(layer)); }
void SVGMMovie_setBlendMode(FrameLayer* layer, int mode) { Movie3D_SetBlendMode(SVGMMovie_getPlayer(layer), mode); }

void SVGMMovie_onDocumentEvent(FrameLayer* layer, int code, intptr_t argument) {
  if (!stateOf(layer)) return;
  // A pause event with argument 0 is the resume and takes the same path as begin. With another
  // argument it matches neither branch and leaves the player as it is.
  if (code == SVG_EVENT_BEGIN || (code == SVG_EVENT_PAUSE && argument == 0)) {
    SVGMMovie_seek(layer, 0);
    SVGMMovie_play(layer);
  } else if (code == SVG_EVENT_RESET) {
    SVGMMovie_stopPlayback(layer);
  }
}
