// ScrollBar3D: geometry, hit test, pointer, keys, timers and the debug frame.
//
// Sections: the record and the class state; geometry; input; the class and its operations.
#include "widgets/scrollbar3d.h"

#include <algorithm>
#include <cmath>

#include "base/debug_opt.h"
#include "render/draw.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"
#include "shell/process.h"
#include "mixer/system_sound.h"
#include "widgets/widget_common.h"
#include "widgets/widget_pointer.h"

namespace {

// The hover timer runs while the pointer is on a part. Its handler hit-tests the pointer again, so
// a pointer that has left is noticed even when no further move message arrives.
constexpr int kHoverTimer = 0;
constexpr int kRepeatTimer = 1;
constexpr uint32_t kFirstRepeatMs = 500;
constexpr uint32_t kNextRepeatMs = 100;

// A press sets one of these bits: kDragging for the thumb, kRepeating for the edges and page
// areas. While either is set the hover poll stands still, and onRelease clears them.
enum : uint32_t { kDragging = 0x2, kRepeating = 0x4 };

struct ScrollBar3DData {
  int32_t min = 0, max = 100;
  int32_t position = 10;
  int32_t page = 10;
  uint32_t state = 0;
  uint32_t flags = SCROLLBAR3D_VERTICAL;
  float thumbMin = 16.0f;
  // The part last found under the pointer. It is frozen during a press, where onTimer also reads
  // it as the part whose step is repeated.
  int32_t pointerPart = SCROLLBAR3D_PART_NONE;
  RectF rect = {0, 0, 0, 0};
};

// One scroll bar can be pressed at a time.
struct PressState {
  // The wait before the next repeat. onPress sets it to the long delay, and onTimer to the short
  // one once the first wait is over.
  uint32_t repeatDelay = kFirstRepeatMs;
  // The position when the thumb was pressed, which dragPosition gives back when the pointer
  // returns to its press coordinate.
  int32_t pressPosition = 0;
  float grabOffset = 0;   // pointer coordinate minus the thumb's start, along the bar
  float pressCoord = 0;   // pointer coordinate along the bar at the press
};

// A single instance serves all bars, so its values mean something only for the bar whose state has
// kDragging or kRepeating set.
PressState& press() {
  static PressState s;
  return s;
}

// This function also serves as the mark of the class: ScrollBar3D_is compares a layer's onCreate
// with it, and dataOf hands it to the record look-up.
constexpr auto onCreate = WidgetData_create<ScrollBar3DData>;

ScrollBar3DData* dataOf(const FrameLayer* layer) { return WidgetData_of<ScrollBar3DData>(layer, onCreate); }

// A field of the bar's record, or the fallback for another class.
template <class F>
F field(FrameLayer* layer, F ScrollBar3DData::*member, F fallback) {
  ScrollBar3DData* d = dataOf(layer);
  return d ? d->*member : fallback;
}

void notify(FrameLayer* layer, int code, intptr_t data = 0) {
  FrameLayer_notifyParent(layer->parent, layer->id, code, data);
}

// --- Geometry ------------------------------------------------------------------------------------------

bool vertical(const ScrollBar3DData* d) { return (d->flags & SCROLLBAR3D_VERTICAL) != 0; }
bool paged(const ScrollBar3DData* d) { return !(d->flags & SCROLLBAR3D_UNPAGED); }
bool inverse(const ScrollBar3DData* d) { return (d->flags & SCROLLBAR3D_INVERSE) != 0; }

float trackStart(const ScrollBar3DData* d) { return vertical(d) ? d->rect.top : d->rect.left; }
float trackEnd(const ScrollBar3DData* d) { return vertical(d) ? d->rect.bottom : d->rect.right; }

// With a track of 200, page 10 and max 100, the paged length is 200 x 10 / 100 = 20. A track of
// 100 gives 10, which the default minimum raises to 16.
float thumbLength(const ScrollBar3DData* d) {
  float length = trackEnd(d) - trackStart(d);
  if (!paged(d)) return d->thumbMin;
  // The test for max 0 keeps the division from running with a zero divisor.
  float t = d->max == 0 ? 0.0f : std::max(d->thumbMin, length * static_cast<float>(d->page) / static_cast<float>(d->max));
  // The minimum can exceed a short track: 16 on a track of 10 becomes 10, so the thumb never
  // overruns its track.
  return t >= length ? length : t;
}

// The number of positions the thumb can move through, 100 - 0 - 10 = 90 for a new bar. It drops to
// zero or below when the page covers the range, so callers must guard before dividing by it.
int32_t travel(const ScrollBar3DData* d) { return d->max - d->min - (paged(d) ? d->page : 0); }

// The thumb from a to b along the bar.
void thumbSpan(const ScrollBar3DData* d, float* a, float* b) {
  float s = trackStart(d), e = trackEnd(d), t = thumbLength(d);
  int32_t r = travel(d);
  // On a track from 0 to 200 with a thumb of 20, position 10 of travel 90 gives 180 x 10 / 90 =
  // 20. The thumb then covers 20 to 40, or 160 to 180 when inverse.
  float offset = r >= 1 ? std::trunc((e - s - t) * static_cast<float>(d->position - d->min) / static_cast<float>(r)) : 0.0f;
  if (inverse(d)) *a = e - offset - t, *b = e - offset;
  else *a = s + offset, *b = s + offset + t;
}

// The page areas are whatever the thumb leaves free on either side, so they are derived from its
// span on each call and follow a changed position, range or rectangle without any refresh.
RectF partRect(const ScrollBar3DData* d, int32_t part) {
  float l = d->rect.left, t = d->rect.top, r = d->rect.right, b = d->rect.bottom;
  float a = 0, z = 0;
  thumbSpan(d, &a, &z);
  bool inv = inverse(d);
  if (vertical(d)) {
    switch (part) {
      case SCROLLBAR3D_PART_THUMB: return {l, a, r, z};
      case SCROLLBAR3D_PART_START: return {l + 1, t, r + 1, t};
      case SCROLLBAR3D_PART_END: return {l + 1, b, r + 1, b};
      case SCROLLBAR3D_PART_PAGE_BEFORE: return inv ? RectF{l, z, r + 1, b} : RectF{l, t, r + 1, a};
      case SCROLLBAR3D_PART_PAGE_AFTER: return inv ? RectF{l, t, r + 1, a} : RectF{l, z, r + 1, b};
      default: return {l, t, r, b};
    }
  }
  switch (part) {
    case SCROLLBAR3D_PART_THUMB: return {a, t, z, b};
    case SCROLLBAR3D_PART_START: return {l, t + 1, l, b + 1};
    case SCROLLBAR3D_PART_END: return {r, t + 1, r, b + 1};
    case SCROLLBAR3D_PART_PAGE_BEFORE: return inv ? RectF{z, t, r, b + 1} : RectF{l, t, a, b + 1};
    case SCROLLBAR3D_PART_PAGE_AFTER: return inv ? RectF{l, t, a, b + 1} : RectF{z, t, r, b + 1};
    default: return {l, t, r, b};
  }
}

// All four edges count as inside. Neighbouring parts therefore share their border, and a
// zero-length edge part can still be hit exactly on its line.
bool holds(const RectF& r, float x, float y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

// Hover and presses depend on this through hitPart; the wheel and the keys notify the parent
// without asking it.
bool isActive(const FrameLayer* layer, const ScrollBar3DData* d) {
  return (layer->flags & FL_ENABLED) && (!paged(d) || d->page < d->max - d->min);
}

int32_t hitPart(const FrameLayer* layer, const ScrollBar3DData* d, float x, float y) {
  if (!isActive(layer, d)) return SCROLLBAR3D_PART_NONE;
  // The loop relies on the numeric order of the part constants: the thumb comes first and wins a
  // border it shares with a page area, and the edge parts win over the page areas.
  for (int32_t part = SCROLLBAR3D_PART_THUMB; part <= SCROLLBAR3D_PART_PAGE_AFTER; ++part)
    if (holds(partRect(d, part), x, y)) return part;
  return SCROLLBAR3D_PART_NONE;
}

// The pointer in the bar's own coordinates (the unprojected point when it misses the surface).
D3DXVECTOR2 pointerPoint(const FrameLayer* layer) {
  D3DXVECTOR2 p;
  Widget_getPointerPoint(&p);
  Widget_projectToLayer(layer, &p);
  return p;
}

float along(const ScrollBar3DData* d, const D3DXVECTOR2& p) { return vertical(d) ? p.y : p.x; }

// The step code of part 2 to 5.
int stepCode(int32_t part) {
  switch (part) {
    case SCROLLBAR3D_PART_START: return SCROLLBAR3D_NOTIFY_STEP_TO_MIN;
    case SCROLLBAR3D_PART_END: return SCROLLBAR3D_NOTIFY_STEP_TO_MAX;
    case SCROLLBAR3D_PART_PAGE_BEFORE: return SCROLLBAR3D_NOTIFY_PAGE_TO_MIN;
    default: return SCROLLBAR3D_NOTIFY_PAGE_TO_MAX;
  }
}

// --- Input -----------------------------------------------------------------------------------------------

// The position a drag to coordinate p along the bar asks for.
int32_t dragPosition(const ScrollBar3DData* d, float p) {
  const PressState& s = press();
  // Truncation loses fractions in both directions. On a track of 100 with a thumb of 16, position
  // 10 puts the thumb at 9, and 9 x 90 / 84 converts back to 9. Without this return, pressing the
  // thumb without moving would ask for 9.
  if (p == s.pressCoord) return s.pressPosition;
  float start = trackStart(d);
  float room = std::trunc(trackEnd(d) - start - thumbLength(d));
  // A thumb that fills the track leaves no room, and the divisions below need a non-zero one.
  if (room == 0) return 0;
  float r = static_cast<float>(std::max(0, travel(d)));
  // Inverse: the thumb's start at the track's start stands for min + travel (max - page when
  // paged, max when unpaged), its start at the end of its room for min.
  if (inverse(d)) return static_cast<int32_t>(std::trunc(static_cast<float>(d->min) + r - (p - s.grabOffset - start) * r / room));
  // With room 180, travel 90 and a thumb grabbed 5 past its start, the pointer at 115 gives (115 -
  // 5) x 90 / 180 = 55. A pointer beyond the track gives a value outside the range;
  // ScrollBar3D_setPosition is what clamps it.
  return static_cast<int32_t>(std::trunc((p - start - s.grabOffset) * r / room + static_cast<float>(d->min)));
}

void onMove(FrameLayer* layer, ScrollBar3DData* d) {
  D3DXVECTOR2 p = pointerPoint(layer);
  if (d->state & kDragging) {
    int32_t next = dragPosition(d, along(d, p));
    // The comparison is with the position the parent has applied. If the parent does not apply the
    // request, the next move asks again.
    if (next != d->position) notify(layer, SCROLLBAR3D_NOTIFY_SET_POSITION, next);
    return;
  }
  // While a step repeats the part it repeats stays the pointer part: moving off it only stops
  // the repeats.
  if (d->state & kRepeating) return;
  int32_t part = hitPart(layer, d, p.x, p.y);
  if (part == d->pointerPart) return;
  if (d->pointerPart != SCROLLBAR3D_PART_NONE) {
    FrameLayer_killTimer(layer, kHoverTimer);
    notify(layer, SCROLLBAR3D_NOTIFY_PART_LEFT, d->pointerPart);
  }
  // The part changes between the two notifications, so ScrollBar3D_getPointerPart still gives the
  // old part during PART_LEFT and already the new one during PART_ENTERED.
  d->pointerPart = part;
  if (part != SCROLLBAR3D_PART_NONE) {
    FrameLayer_setTimer(layer, kHoverTimer);
    notify(layer, SCROLLBAR3D_NOTIFY_PART_ENTERED, part);
  }
}

void onPress(FrameLayer* layer, ScrollBar3DData* d) {
  // The press acts on the part found by the last move or poll and does no hit test of its own, so
  // a press with no hover before it does nothing.
  int32_t part = d->pointerPart;
  if (part == SCROLLBAR3D_PART_NONE) return;
  if (layer->flags & FL_TAB_STOP) {
    // The suppression spans only the focus change and is lifted before a step is notified.
    SystemSound_Suppress(true);
    FrameLayer_SetFocus(layer);
    SystemSound_Suppress(false);
  }
  PressState& s = press();
  if (part == SCROLLBAR3D_PART_THUMB) {
    float a = 0, b = 0;
    thumbSpan(d, &a, &b);
    d->state |= kDragging;
    s.pressCoord = along(d, pointerPoint(layer));
    // Keeps the pointer at the same spot of the thumb during the drag: a thumb starting at 20 and
    // pressed at 25 gives 5, which dragPosition subtracts again.
    s.grabOffset = s.pressCoord - a;
    s.pressPosition = d->position;
    FrameLayer_setCapture(layer);
  } else if (part >= SCROLLBAR3D_PART_START) {
    // The first step goes out at once; the timer started below only supplies the later ones.
    notify(layer, stepCode(part));
    s.repeatDelay = kFirstRepeatMs;
    d->state |= kRepeating;
    FrameLayer_setTimer(layer, kRepeatTimer);
    FrameLayer_setCapture(layer);
  }
}

void onRelease(FrameLayer* layer, ScrollBar3DData* d) {
  if (d->state & kRepeating) {
    d->state &= ~kRepeating;
    FrameLayer_killTimer(layer, kRepeatTimer);
  }
  // A press that hit no part never took the capture, so a release may find it elsewhere and must
  // leave it alone.
  if (FrameLayer_getCapture() == layer) FrameLayer_releaseCapture();
  if (d->state & kDragging) {
    // Cleared before the notification, so the parent's handler finds the drag already over. The
    // position sent is the one the parent last applied, not one computed from the pointer.
    d->state &= ~kDragging;
    notify(layer, SCROLLBAR3D_NOTIFY_DRAG_END, d->position);
  }
}

intptr_t onMouse(FrameLayer* layer, int kind, WPARAM wparam) {
  ScrollBar3DData* d = dataOf(layer);
  if (!d) return 0;
  switch (kind) {
    case MOUSE_MOVE: onMove(layer, d); return 0;
    case MOUSE_LDOWN: onPress(layer, d); return 0;
    case MOUSE_LUP: onRelease(layer, d); return 0;
    // Tests the whole rectangle without asking isActive, so a disabled bar or one with nothing to
    // scroll still reports a hit.
    case MOUSE_HITTEST: {
      D3DXVECTOR2 p = pointerPoint(layer);
      return holds(d->rect, p.x, p.y) ? 1 : 0;
    }
    case MOUSE_WHEEL: {
      // The cast restores the sign of the wheel delta: a high word of 0xFF88 is -120, while as an
      // unsigned 65416 it would never count as down.
      bool down = static_cast<int16_t>(HiWord(wparam)) < 0;
      // Turning down moves toward the bottom or right end, which is max on a normal bar and min on
      // an inverse one. Each message gives one step, whatever the size of the delta.
      bool towardEnd = down != inverse(d);
      notify(layer, stepCode(towardEnd ? SCROLLBAR3D_PART_END : SCROLLBAR3D_PART_START));
      return 0;
    }
    default: return 1;
  }
}

void onTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  ScrollBar3DData* d = dataOf(layer);
  if (!d) return;
  if (timer->id == kHoverTimer) {
    // A press owns the pointer part until the release; changing it here would change which step is
    // repeated.
    if (d->state & (kDragging | kRepeating)) return;
    D3DXVECTOR2 p = pointerPoint(layer);
    int32_t part = hitPart(layer, d, p.x, p.y);
    if (part == SCROLLBAR3D_PART_NONE) {
      // Here the part is cleared before the notification and -1 is sent, whereas onMove sends the
      // part that was left. The parent can receive either form.
      d->pointerPart = SCROLLBAR3D_PART_NONE;
      FrameLayer_killTimer(layer, kHoverTimer);
      notify(layer, SCROLLBAR3D_NOTIFY_PART_LEFT, SCROLLBAR3D_PART_NONE);
    } else if (part != d->pointerPart) {
      notify(layer, SCROLLBAR3D_NOTIFY_PART_LEFT, d->pointerPart);
      d->pointerPart = part;
      notify(layer, SCROLLBAR3D_NOTIFY_PART_ENTERED, part);
    }
  } else if (timer->id == kRepeatTimer) {
    PressState& s = press();
    if (Scene_now() - timer->startTime < s.repeatDelay) return;
    D3DXVECTOR2 p = pointerPoint(layer);
    // Off the part only the step is skipped; the timer goes on, so returning resumes the repeats.
    // Paging also pauses when the thumb arrives under the pointer, because the hit test then finds
    // the thumb instead of the page area.
    if (hitPart(layer, d, p.x, p.y) == d->pointerPart) notify(layer, stepCode(d->pointerPart));
    // Restarting the timer gives it a new start time, from which the next delay is measured.
    FrameLayer_setTimer(layer, kRepeatTimer);
    s.repeatDelay = kNextRepeatMs;
  }
}

intptr_t onKey(FrameLayer* layer, int kind, uint32_t key, LPARAM lparam) {
  ScrollBar3DData* d = dataOf(layer);
  if (!d || kind != KEY_DOWN) return 0;
  bool vert = vertical(d), inv = inverse(d);
  auto pass = [&] { return FrameLayer_groupKeyHandler(layer, kind, key, lparam); };
  switch (key) {
    // On a vertical bar Page Up moves toward the top, which is max when inverse. On a horizontal
    // bar it moves toward max, with or without the inverse flag.
    case VK_PRIOR: notify(layer, !vert ? SCROLLBAR3D_NOTIFY_PAGE_TO_MAX : inv ? SCROLLBAR3D_NOTIFY_PAGE_TO_MAX : SCROLLBAR3D_NOTIFY_PAGE_TO_MIN); break;
    case VK_NEXT: notify(layer, !vert ? SCROLLBAR3D_NOTIFY_PAGE_TO_MIN : inv ? SCROLLBAR3D_NOTIFY_PAGE_TO_MIN : SCROLLBAR3D_NOTIFY_PAGE_TO_MAX); break;
    // On a paged bar max lies beyond the last valid position: End asks for 100 on a new bar, and
    // ScrollBar3D_setPosition brings that down to 90.
    case VK_END: notify(layer, SCROLLBAR3D_NOTIFY_SET_POSITION, d->max); break;
    case VK_HOME: notify(layer, SCROLLBAR3D_NOTIFY_SET_POSITION, d->min); break;
    case VK_LEFT:
      // Arrow keys across the bar's axis are left to the group key handler, as are Tab and Escape.
      if (vert) return pass();
      notify(layer, (d->flags & SCROLLBAR3D_PAGE_ARROWS) ? SCROLLBAR3D_NOTIFY_PAGE_TO_MIN : SCROLLBAR3D_NOTIFY_STEP_TO_MIN);
      break;
    case VK_RIGHT:
      if (vert) return pass();
      notify(layer, (d->flags & SCROLLBAR3D_PAGE_ARROWS) ? SCROLLBAR3D_NOTIFY_PAGE_TO_MAX : SCROLLBAR3D_NOTIFY_STEP_TO_MAX);
      break;
    case VK_UP:
      if (!vert) return pass();
      notify(layer, inv ? SCROLLBAR3D_NOTIFY_STEP_TO_MAX : SCROLLBAR3D_NOTIFY_STEP_TO_MIN);
      break;
    case VK_DOWN:
      if (!vert) return pass();
      notify(layer, inv ? SCROLLBAR3D_NOTIFY_STEP_TO_MIN : SCROLLBAR3D_NOTIFY_STEP_TO_MAX);
      break;
    case VK_TAB:
    case VK_ESCAPE: return pass();
    default: break;
  }
  return 0;
}

void onFocus(FrameLayer* layer, int gained) { notify(layer, gained ? SCROLLBAR3D_NOTIFY_FOCUS_GAINED : SCROLLBAR3D_NOTIFY_FOCUS_LEFT); }

void onDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  ScrollBar3DData* d = dataOf(layer);
  // Nothing is painted outside the debug mode. There the fill is translucent yellow when input is
  // enabled and blue when not, inside a red outline.
  if (!d || !DebugOpt_getDrawDebug()) return;
  Render_setTransform(D3DTS_WORLD, &context->world);
  Render_fillRect(&d->rect, FrameLayer_isInputEnabled(layer) ? 0x40FFFF00u : 0x400000FFu);
  Render_drawRectOutline(&d->rect, 0xFFFF0000u);
}

}  // namespace

// --- The class and its operations ---------------------------------------------------------------------

void ScrollBar3D_registerClass() {
  FrameLayerClass c{};
  c.onCreate = onCreate;
  c.onDestroy = WidgetData_destroy<ScrollBar3DData>;
  c.onDraw = onDraw;
  c.onKey = onKey;
  c.onMouse = onMouse;
  c.onTimer = onTimer;
  c.onFocus = onFocus;
  Widget_registerClass(u"ScrollBar3D", c);
}

FrameLayer* ScrollBar3D_create(int32_t id, FrameLayer* parent) {
  // Registration is repeated for each new bar, so the class exists before the layer is created and
  // callers need no set-up step.
  ScrollBar3D_registerClass();
  return FrameLayer_create(u"ScrollBar3D", id, parent);
}

bool ScrollBar3D_is(const FrameLayer* layer) { return layer && layer->cls && layer->cls->onCreate == onCreate; }

void ScrollBar3D_setRange(FrameLayer* layer, int32_t a, int32_t b) {
  ScrollBar3DData* d = dataOf(layer);
  if (!d) return;
  d->min = std::min(a, b);
  d->max = std::max(a, b);
  // Clamps to the bare range without regard to the page, so a paged bar may stand past its limit
  // until ScrollBar3D_setPosition is called.
  d->position = std::clamp(d->position, d->min, d->max);
}

int32_t ScrollBar3D_setPosition(FrameLayer* layer, int32_t position) {
  ScrollBar3DData* d = dataOf(layer);
  if (!d) return 0;
  // The span is taken in 64 bits because max - min can exceed 32: a range over all int32_t values
  // spans 4294967295.
  int64_t span = int64_t(d->max) - d->min;
  // A page larger than the span makes the limit equal to min, which also keeps the clamp's lower
  // bound from exceeding its upper one.
  int64_t limit = d->min + (paged(d) ? std::max<int64_t>(0, span - d->page) : span);
  d->position = static_cast<int32_t>(std::clamp<int64_t>(position, d->min, limit));
  return static_cast<int32_t>(limit);
}

void ScrollBar3D_setPage(FrameLayer* layer, int32_t page) {
  // The position stays as it is. When the page of a 0 to 100 bar grows from 10 to 20, the limit
  // falls from 90 to 80, and a position of 90 needs another ScrollBar3D_setPosition to follow.
  if (ScrollBar3DData* d = dataOf(layer)) d->page = page;
}

void ScrollBar3D_setThumbMin(FrameLayer* layer, float length) {
  if (ScrollBar3DData* d = dataOf(layer)) d->thumbMin = length;
}

void ScrollBar3D_setRect(FrameLayer* layer, const RectF* rect) {
  ScrollBar3DData* d = dataOf(layer);
  if (d && rect) d->rect = *rect;
}

void ScrollBar3D_setFlags(FrameLayer* layer, uint32_t flags) {
  // Replaces the whole set, so callers must repeat the flags they want to keep; 0 makes the bar
  // horizontal, paged and not inverse.
  if (ScrollBar3DData* d = dataOf(layer)) d->flags = flags;
}

int32_t ScrollBar3D_getMin(FrameLayer* layer) { return field(layer, &ScrollBar3DData::min, 0); }
int32_t ScrollBar3D_getMax(FrameLayer* layer) { return field(layer, &ScrollBar3DData::max, 0); }
int32_t ScrollBar3D_getPosition(FrameLayer* layer) { return field(layer, &ScrollBar3DData::position, 0); }
int32_t ScrollBar3D_getPage(FrameLayer* layer) { return field(layer, &ScrollBar3DData::page, 0); }
uint32_t ScrollBar3D_getFlags(FrameLayer* layer) { return field(layer, &ScrollBar3DData::flags, 0u); }
int32_t ScrollBar3D_getPointerPart(FrameLayer* layer) {
  return field(layer, &ScrollBar3DData::pointerPart, int32_t(SCROLLBAR3D_PART_NONE));
}

bool ScrollBar3D_getPart(FrameLayer* layer, int32_t part, RectF* out) {
  // The result is zeroed before the checks, so out must not be null even when the call returns
  // false.
  ScrollBar3DData* d = dataOf(layer);
  *out = {0, 0, 0, 0};
  if (!d || part < SCROLLBAR3D_PART_BAR || part > SCROLLBAR3D_PART_PAGE_AFTER) return false;
  *out = partRect(d, part);
  return true;
}

int32_t ScrollBar3D_hitPart(FrameLayer* layer, float x, float y) {
  ScrollBar3DData* d = dataOf(layer);
  return d ? hitPart(layer, d, x, y) : SCROLLBAR3D_PART_NONE;
}
