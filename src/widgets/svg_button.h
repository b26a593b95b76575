// The layer class "SVGButton": the layer of a ui:button element. It wraps a Button3D (child id
// 0) that does the input work, shows the button's state by switching the document's state
// elements on and off, and reports to the screen that bound the element and to the element's
// script events:
//   click           owner code 0, "onClick"
//   focus gained    owner code 1, "onSetFocus"     focus left    owner code 2, "onKillFocus"
//   pointer entered owner code 5, "onOver"         pointer left  owner code 6, "onOut"
// The owner hears of each before the script does.
//
// State images: twelve slots on, on_over, on_out, on_focus, on_focusover, on_focusout, off,
// off_over, off_out, off_focus, off_focusover, off_focusout (on_out and on_focusout are never
// given). A refresh switches every slot but on_out and on_focusout off, then one on, chosen by
// the Button3D's on flag, its keyboard focus and its pointer-over flag (X/Y: X when on, Y when
// off; "at once" stands at the end state, "animated" plays from the start):
//   mode 0 (click, plain refresh), at once: focused and over focusover; focused focus; over
//     over; else the plain state
//   mode 1 (pointer entered or left): focused and over focusover, animated; focused focusout
//     animated when given, else focus at once; over over, animated; else out animated when
//     given, else the plain state at once
//   mode 2 (focus changed): not over: the plain state or focus, animated; over: over or
//     focusover, at once
// A chosen slot that is empty shows nothing. Main thread only.
#pragma once
#include <cstdint>

#include "base/rect.h"
#include "svg/svg_node.h"

struct FrameLayer;
struct XmlNode;

enum SVGButtonRefresh : int {
  SVGBUTTON_REFRESH_PLAIN = 0,
  SVGBUTTON_REFRESH_POINTER = 1,
  SVGBUTTON_REFRESH_FOCUS = 2,
};

void SVGButton_registerClass();
// A bare layer: enabled, with its Button3D (id 0, visible and enabled).
FrameLayer* SVGButton_create(int32_t id, FrameLayer* parent);
bool SVGButton_is(const FrameLayer* layer);
// The layer of a ui:button from its record (the element's render node's, else read here): the
// hit rectangle (x, y, x + width, y + height), the tab stop and the ten state references.
FrameLayer* SVGButton_createFromElement(int32_t id, FrameLayer* parent, XmlNode* element);
FrameLayer* SVGButton_getButton(FrameLayer* layer);  // the Button3D

// Stores both and writes "SVGButtonLayer_SetOwner %p, %p, %p\n" to the debug log.
void SVGButtonLayer_SetOwner(FrameLayer* layer, FrameLayer* owner, SVGUIHandler handler);
// The Button3D's on flag; a visible button shows its new state at once (mode 0).
void SVGButton_setChecked(FrameLayer* layer, bool on);
void SVGButton_setRect(FrameLayer* layer, const RectF* rect);
// On: the Button3D takes Enter, Space and Z as Enter and is a tab stop; off clears both.
void SVGButton_setTabStop(FrameLayer* layer, bool on);
void SVGButton_refreshState(FrameLayer* layer, int mode);
// A document event (11 to 14, 19, 20) with the node's flags (shown, enabled).
void SVGButton_onDocumentEvent(FrameLayer* layer, int code, uint32_t nodeFlags);
