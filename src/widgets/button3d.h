// The layer class "Button3D": the hit test, hover tracking, focus and click of every SVG button.
// It draws nothing (but its hit area under the "draw-debug" option) and reports to its parent
// through the notify slot, with itself as data:
//   0 click: key-down of Enter, or the release of the left button (the router decides which
//     layer receives the release; the hit area is not tested again)
//   1 keyboard focus gained, 2 keyboard focus left
//   5 the pointer entered (a move while not over), 6 the pointer left
// The pointer counts as over from the first move until the hover poll (timer 0, every frame)
// finds the cursor hidden, outside the back buffer, the layer disabled for input or another
// layer the pointer target. A release with the tab-stop flag first moves the keyboard focus to
// the button, with system sounds suppressed.
//
// The hit area is a rectangle in the layer's local space, tested against the cursor's picking
// ray through the layer's camera and world matrix. Main thread only.
#pragma once
#include <cstdint>

#include "base/rect.h"

struct FrameLayer;

// The codes above, as the button's parent and the owners of its SVG button receive them.
enum : int {
  BUTTON3D_NOTIFY_CLICK = 0,
  BUTTON3D_NOTIFY_FOCUS_GAINED = 1,
  BUTTON3D_NOTIFY_FOCUS_LEFT = 2,
  BUTTON3D_NOTIFY_ENTERED = 5,
  BUTTON3D_NOTIFY_LEFT = 6,
};

enum : uint32_t {
  BUTTON3D_ON = 0x2,    // the button's "on" state
  BUTTON3D_OVER = 0x4,  // the pointer is over it
};

void Button3D_registerClass();
FrameLayer* Button3D_create(int32_t id, FrameLayer* parent);
bool Button3D_is(const FrameLayer* layer);

uint32_t Button3D_getFlags(FrameLayer* layer);  // 0 for another class
void Button3D_setFlags(FrameLayer* layer, uint32_t flags);
bool Button3D_isOn(FrameLayer* layer);
// Sets or clears the on flag and nothing else (no notification, no redraw).
void Button3D_setOn(FrameLayer* layer, bool on);
void Button3D_setRect(FrameLayer* layer, const RectF* rect);
// Whether the cursor's picking ray hits the hit area.
bool Button3D_hitTest(FrameLayer* layer);
