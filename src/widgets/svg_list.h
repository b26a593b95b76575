// The layer class "SVGUILIST": the layer of a ui:listbox element. It owns a LISTBOX3D (child id
// 1) filled from the element's ui:item children, and shows the selection with the document's
// own pictures: the cursor image on the cursor item (the focus image instead while the list
// holds the keyboard focus; without one the cursor image serves for both) and the over image
// on the hovered item. Every notification of the list box reaches the screen that bound the
// element unchanged, after the pictures were placed: 1 cursor or scroll changed, 4 focus
// gained, 5 focus left, 100 activate, 101 hover changed. A modal screen opening over a hovered
// list ends its hover.
//
// Placing an image on an item (l, t, r, b) with the list's scroll s: its transform becomes the
// translation to ((l + r) / 2, (t + b) / 2 - s), or to (l, (t + b) / 2 - s) for cursor-type
// "left"; with a cursor width or height above 0 it is scaled by (item width / cursor width,
// item height / cursor height) first (1 where the size is 0). Main thread only.
#pragma once
#include <cstdint>

#include "base/rect.h"
#include "svg/svg_node.h"

struct FrameLayer;
struct WidgetOwner;
struct XmlNode;

void SVGUIList_registerClass();
FrameLayer* SVGUIList_create(int32_t id, FrameLayer* parent);  // with its LISTBOX3D
bool SVGUIList_is(const FrameLayer* layer);
// The layer of a ui:listbox from its record: tab stop (all keys), order (row-major only for
// align "horizontal"), grid (row, column), the list box placed at (x, y) with the area (0, 0,
// width, height), the images, and one item per ui:item child whose value is its index among all
// the children and whose rectangle is its x, y, width and height.
FrameLayer* SVGUIList_createFromElement(int32_t id, FrameLayer* parent, XmlNode* element);
FrameLayer* SVGUIList_getList(FrameLayer* layer);  // the LISTBOX3D
WidgetOwner* SVGUIList_ownerOf(FrameLayer* layer);  // null for another class

int32_t SVGUIList_count(FrameLayer* layer);      // 0 without the list box
int32_t SVGUIList_getCursor(FrameLayer* layer);  // -1 without
int32_t SVGUIList_getHover(FrameLayer* layer);   // -1 without
// Moves the list box cursor; when it changed, the cursor images follow, animated.
void SVGUIList_setCursor(FrameLayer* layer, int32_t i);
bool SVGUIList_getItemRect(FrameLayer* layer, int32_t i, RectF* out);
int32_t SVGUIList_setItemFlags(FrameLayer* layer, int32_t i, int32_t flags);  // the old flags
bool SVGUIList_selectFirstEnabled(FrameLayer* layer);
// The over image off, and the cursor image too when there is no cursor.
void SVGUIList_hideImages(FrameLayer* layer);
// A document event (11 to 14) with the node's flags.
void SVGUIList_onDocumentEvent(FrameLayer* layer, int code, uint32_t nodeFlags);
