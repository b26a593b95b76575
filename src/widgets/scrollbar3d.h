// The layer class "ScrollBar3D": a scroll bar whose look the document draws around it. It owns
// the numbers (range, position, page), works out the thumb and the step areas inside its
// rectangle, follows the pointer, drags the thumb, repeats steps while the button is held,
// handles keys and the wheel, and reports everything to its parent as notification codes. It
// never moves its own position in reaction to input: the parent applies the codes.
//
// Codes to the parent (data in brackets): 0 one step toward max, 1 one step toward min, 2 one
// page toward max, 3 one page toward min, 4 set the position (the new position: thumb drag,
// Home, End), 5 the thumb drag ended (the position), 6 focus gained, 7 focus left, 10 the
// pointer entered a part (the part), 11 the pointer left a part (the part, -1 for none).
//
// Parts: 0 the whole bar, 1 the thumb, 2 the start edge, 3 the end edge (the bar has no arrow
// buttons: both have zero length), 4 the page area before the thumb, 5 the one after it (4 and
// 5 exchange sides when inverse).
//
// Thumb geometry along the bar's axis (track from S to E, length L): paged, the thumb length T
// is 0 when max is 0, else the larger of the thumb minimum and L x page / max, and L once it
// reaches L; unpaged, T is the thumb minimum. With the travel R = max - min - (page when paged),
// the offset is (L - T) x (position - min) / R truncated (0 when R < 1); the thumb runs from
// S + offset, or back from E - offset when inverse.
//
// One scroll bar can be pressed at a time: the thumb drag and the step repeat (after 500 ms,
// then every 100 ms while the pointer stays on the part) keep their state in the class. Main
// thread only.
#pragma once
#include <cstdint>

#include "base/rect.h"

struct FrameLayer;

enum : uint32_t {
  SCROLLBAR3D_VERTICAL = 0x1,
  SCROLLBAR3D_UNPAGED = 0x2,  // the position runs over the whole range; the thumb has its minimum length
  SCROLLBAR3D_INVERSE = 0x4,  // the position grows toward the start of the bar
  SCROLLBAR3D_PAGE_ARROWS = 0x8,  // Left and Right step by a page
};

enum : int32_t {
  SCROLLBAR3D_PART_NONE = -1,
  SCROLLBAR3D_PART_BAR = 0,
  SCROLLBAR3D_PART_THUMB = 1,
  SCROLLBAR3D_PART_START = 2,
  SCROLLBAR3D_PART_END = 3,
  SCROLLBAR3D_PART_PAGE_BEFORE = 4,
  SCROLLBAR3D_PART_PAGE_AFTER = 5,
};

// The codes the bar notifies its parent with (data: the position where one is named); the SVG
// scroll bar over it passes them on to its owner and adds SCROLLBAR3D_NOTIFY_CHANGED.
enum : int {
  SCROLLBAR3D_NOTIFY_STEP_TO_MAX = 0,
  SCROLLBAR3D_NOTIFY_STEP_TO_MIN = 1,
  SCROLLBAR3D_NOTIFY_PAGE_TO_MAX = 2,
  SCROLLBAR3D_NOTIFY_PAGE_TO_MIN = 3,
  SCROLLBAR3D_NOTIFY_SET_POSITION = 4,  // data: the position
  SCROLLBAR3D_NOTIFY_DRAG_END = 5,      // data: the position
  SCROLLBAR3D_NOTIFY_FOCUS_GAINED = 6,
  SCROLLBAR3D_NOTIFY_FOCUS_LEFT = 7,
  SCROLLBAR3D_NOTIFY_CHANGED = 9,       // the SVG scroll bar's position changed
  SCROLLBAR3D_NOTIFY_PART_ENTERED = 10, // data: the part
  SCROLLBAR3D_NOTIFY_PART_LEFT = 11,    // data: the part
};

// The scroll-information record passed between screens, scroll bars and the text edit, laid
// out as the Win32 record: size 28; mask 0x1 range, 0x2 page, 0x4 position, 0x8 disable no
// scroll, 0x10 track position.
struct ScrollMessage {
  uint32_t size = 28;
  uint32_t mask = 0;
  int32_t min = 0, max = 0, page = 0, position = 0, trackPosition = 0;
};
static_assert(sizeof(ScrollMessage) == 28);

enum : uint32_t {
  SCROLL_MASK_RANGE = 0x1,
  SCROLL_MASK_PAGE = 0x2,
  SCROLL_MASK_POSITION = 0x4,
};

void ScrollBar3D_registerClass();
// A new bar: range 0 to 100, position 10, page 10, thumb minimum 16, vertical, no rectangle.
FrameLayer* ScrollBar3D_create(int32_t id, FrameLayer* parent);
bool ScrollBar3D_is(const FrameLayer* layer);

// min = the smaller, max = the larger; the position is clamped into [min, max].
void ScrollBar3D_setRange(FrameLayer* layer, int32_t a, int32_t b);
// Clamps to [min, limit], limit = min + max(0, max - min - page) when paged, max when unpaged;
// returns the limit.
int32_t ScrollBar3D_setPosition(FrameLayer* layer, int32_t position);
void ScrollBar3D_setPage(FrameLayer* layer, int32_t page);
void ScrollBar3D_setThumbMin(FrameLayer* layer, float length);
void ScrollBar3D_setRect(FrameLayer* layer, const RectF* rect);
void ScrollBar3D_setFlags(FrameLayer* layer, uint32_t flags);

int32_t ScrollBar3D_getMin(FrameLayer* layer);
int32_t ScrollBar3D_getMax(FrameLayer* layer);
int32_t ScrollBar3D_getPosition(FrameLayer* layer);
int32_t ScrollBar3D_getPage(FrameLayer* layer);
uint32_t ScrollBar3D_getFlags(FrameLayer* layer);
int32_t ScrollBar3D_getPointerPart(FrameLayer* layer);  // -1 for none and for another class
// The part's rectangle (layer-local); false (out zero) for a part outside 0..5 or another class.
bool ScrollBar3D_getPart(FrameLayer* layer, int32_t part, RectF* out);
// -1 while the bar is disabled or has nothing to scroll (paged with page >= max - min); else
// the first of parts 1 to 5 holding the layer-local point (edges included), -1 for none.
int32_t ScrollBar3D_hitPart(FrameLayer* layer, float x, float y);
