// The layer class "SVGScrollBar": the layer of a ui:scrollbar element. It wraps a ScrollBar3D
// (child id 0, unpaged: the position runs over the whole range) that does the input work,
// applies its step codes to the position, moves the document's slider images with the thumb
// and chooses among them (over while the pointer is on the thumb, else focus while the bar
// holds the keyboard focus, else normal; a missing slider image falls back to the "on"
// element). It reports to the screen that bound the element and to the element's scripts:
//   owner code 9 "onChange"   the position changed (a step, a page step or a drag)
//   owner code 5 "onDragEnd"  after a page step or the end of a thumb drag, changed or not
//   owner codes 6, 7, 10, 11  passed through from the ScrollBar3D with its data
// Main thread only.
#pragma once
#include <cstdint>

#include "svg/svg_node.h"

struct FrameLayer;
struct ScrollMessage;
struct WidgetOwner;
struct XmlNode;

void SVGScrollBar_registerClass();
// A bare layer with its ScrollBar3D: thumb minimum 16, unpaged horizontal, range 0 to 100,
// position 0, visible and enabled.
FrameLayer* SVGScrollBar_create(int32_t id, FrameLayer* parent);
bool SVGScrollBar_is(const FrameLayer* layer);
// The layer of a ui:scrollbar from its record: tab stop (all keys), rectangle, thumb minimum
// (bar), orientation (vertical only for align "vertical"), inverse, range, position 0, page and
// the slider images.
FrameLayer* SVGScrollBar_createFromElement(int32_t id, FrameLayer* parent, XmlNode* element);
FrameLayer* SVGScrollBar_getBar(FrameLayer* layer);  // the ScrollBar3D
WidgetOwner* SVGScrollBar_ownerOf(FrameLayer* layer);  // null for another class

void SVGScrollBar_setOwner(FrameLayer* layer, FrameLayer* owner, SVGUIHandler handler);
int32_t SVGScrollBar_getPosition(FrameLayer* layer);
// Clamps and stores the position and places the slider images; no notification, no script
// event. A null layer is ignored.
void SVGScrollBar_setPosition(FrameLayer* layer, int32_t position);
// -1 unless the record's size is 28; else mask 0x1 sets the range, then 0x4 the position (as
// SVGScrollBar_setPosition), then 0x2 the page; the resulting position.
int32_t SVGScrollBar_applyMessage(FrameLayer* layer, const ScrollMessage* message);
// The slider image chosen again and shown at once, and the images placed on the thumb.
void SVGScrollBar_refresh(FrameLayer* layer);
// A document event (11 to 14) with the node's flags.
void SVGScrollBar_onDocumentEvent(FrameLayer* layer, int code, uint32_t nodeFlags);
