// The layer class "WINDOW": the client area of the text edit, in the manner of a Win32 edit
// window's. It keeps the scroll state of both axes in scroll-information records (Win32 rules:
// the page at most the range, the position within min .. max - page + 1, compared signed), draws
// an optional vertical scroll bar (16 pixels at the right edge: arrows and a bordered thumb from
// "common\up.png", "common\down.png" and "common\scrollbar.png" of the screen folder) and a
// blinking inverted caret, collects the dirty rectangle of the text, and owns the three text
// surfaces its text, caret and bar are drawn in. Scroll-bar input goes to the parent as
// WM_VSCROLL (SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_THUMBTRACK with the position in
// the high word), exactly as a Win32 scroll bar reports it; the parent answers by setting the
// scroll information. One view is operated at a time (hover, drag and repeat live in the class).
//
// Timers: 0 hover poll, 1 auto-repeat (500 ms, then every 100 ms while the pointer stays on the
// part), 2 caret blink (visible while the time since the caret moved mod 2B < B, B the desktop's
// caret blink time). Main thread only.
#pragma once
#include <cstdint>

#include "base/rect.h"

struct FrameLayer;
struct ScrollMessage;
struct TextSurface;

enum : uint32_t { SCROLL_WINDOW_VSCROLL = 0x200000 };
enum : int32_t {
  SCROLL_PART_NONE = -1, SCROLL_PART_UP = 0, SCROLL_PART_DOWN = 1, SCROLL_PART_PAGE_UP = 2,
  SCROLL_PART_PAGE_DOWN = 3, SCROLL_PART_THUMB = 4, SCROLL_PART_TRACK = 5,
};
enum : uint32_t {
  SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5,
  SB_TOP = 6, SB_BOTTOM = 7,
};
enum : uint32_t { WM_HSCROLL = 276, WM_VSCROLL = 277 };
enum : int32_t { SCROLL_BAR_HORIZONTAL = 0, SCROLL_BAR_VERTICAL = 1 };

FrameLayer* ScrollWindow_create(int32_t id, FrameLayer* parent);
bool ScrollWindow_is(const FrameLayer* layer);

void ScrollWindow_setRect(FrameLayer* layer, int x, int y, int width, int height);
RECT ScrollWindow_rect(FrameLayer* layer);        // (x, y, x + width, y + height)
RECT ScrollWindow_clientRect(FrameLayer* layer);  // (0, 0, width less the bar when shown, height)
uint32_t ScrollWindow_setFlags(FrameLayer* layer, uint32_t flags);  // the old flags
uint32_t ScrollWindow_flags(FrameLayer* layer);

// False for a record whose size is not 28; copies what the mask names (true when anything).
bool ScrollWindow_getScrollInfo(FrameLayer* layer, int bar, ScrollMessage* record);
// Nothing for a record whose size is not 28; range, then page (at most max - min + 1), track
// position, position (at least min, at most max - page + 1); then the bar is drawn again.
void ScrollWindow_setScrollInfo(FrameLayer* layer, int bar, const ScrollMessage* record);
int32_t ScrollWindow_hscrollPos(FrameLayer* layer);
int32_t ScrollWindow_vscrollPos(FrameLayer* layer);

void ScrollWindow_setCaretSize(FrameLayer* layer, int width, int height);
// Client coordinates; a shown caret is drawn at once and its blink starts over.
void ScrollWindow_setCaretPos(FrameLayer* layer, int x, int y);
void ScrollWindow_showCaret(FrameLayer* layer);
void ScrollWindow_hideCaret(FrameLayer* layer);
bool ScrollWindow_caretVisible(FrameLayer* layer);  // shown and in the visible phase

// Unites rect into the dirty rectangle (null: everything).
void ScrollWindow_invalidate(FrameLayer* layer, const RECT* rect);
RECT ScrollWindow_dirty(FrameLayer* layer);
// The text surface sized to the view, its dirty items removed and a pass begun clipped to the
// dirty rectangle; ScrollWindow_endText ends the pass and empties the dirty rectangle.
TextSurface* ScrollWindow_beginText(FrameLayer* layer);
void ScrollWindow_endText(FrameLayer* layer);
TextSurface* ScrollWindow_textSurface(FrameLayer* layer);
TextSurface* ScrollWindow_barSurface(FrameLayer* layer);
// Invalidates the strip that shifting the content by (dx, dy) uncovers.
void ScrollWindow_scroll(FrameLayer* layer, int dx, int dy);

// The part's rectangle (view coordinates); empty without the bar or outside 0..5.
RECT ScrollWindow_partRect(FrameLayer* layer, int32_t part);
// The first of thumb, page-down, page-up, up and down holding the point; -1 without the bar.
int32_t ScrollWindow_hitPart(FrameLayer* layer, int x, int y);
int32_t ScrollWindow_hoveredPart();
