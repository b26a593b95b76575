// The layer class "SVGMMovie": the layer of an m:movie element. It wraps a MOVIE3D layer (child
// id 0) and lets the document clock and the screens play, stop and query it; the movie's
// notifications 101 and 102 (playback finished) go on to the screen that bound the element.
// The document's begin (when the element is active, not under defs and the clock runs) and
// its resume play the movie, always from its beginning; a reset stops it. Main thread only.
#pragma once
#include <cstdint>

struct FrameLayer;
struct SVGMovieRecord;
struct WidgetOwner;
struct XmlNode;

void SVGMMovie_registerClass();
FrameLayer* SVGMMovie_create(int32_t id, FrameLayer* parent);  // with its movie layer
bool SVGMMovie_is(const FrameLayer* layer);
// The layer of an m:movie: source rectangle (x, y, x + width, y + height), destination (0, 0,
// width, height), shown, the loop flag, and split-alpha drawing when "type" is "mask" in any
// case.
FrameLayer* SVGMMovie_createFromElement(int32_t id, FrameLayer* parent, const SVGMovieRecord* record,
                                        XmlNode* element);
WidgetOwner* SVGMMovie_ownerOf(FrameLayer* layer);  // null for another class

int SVGMMovie_open(FrameLayer* layer, const char16_t* path);  // the movie layer's answer
void SVGMMovie_play(FrameLayer* layer);
void SVGMMovie_stopPlayback(FrameLayer* layer);
void SVGMMovie_seek(FrameLayer* layer, float seconds);  // no effect: playback starts at 0
FrameLayer* SVGMMovie_getPlayer(FrameLayer* layer);
// The movie's shown time and length in milliseconds (0 when unknown).
int32_t SVGMMovie_getPositionMs(FrameLayer* layer);
int32_t SVGMMovie_getLengthMs(FrameLayer* layer);
int32_t SVGMMovie_getState(FrameLayer* layer);
bool SVGMMovie_isPlaying(FrameLayer* layer);
void SVGMMovie_setBlendMode(FrameLayer* layer, int mode);
// A document event (11, 12, 18) of an element whose begin conditions the caller checked.
void SVGMMovie_onDocumentEvent(FrameLayer* layer, int code, intptr_t argument);
