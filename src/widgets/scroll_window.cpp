// The "WINDOW" scroll view. Sections: state; geometry; scroll information; caret; text; input;
// drawing; the class.
#include "widgets/scroll_window.h"

#include <algorithm>
#include <string>

#include "platform/debug_log.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"
#include "system/varne_system.h"
#include "widgets/edit_font.h"
#include "widgets/scrollbar3d.h"
#include "widgets/text_surface.h"
#include "widgets/widget_common.h"
#include "widgets/widget_pointer.h"

namespace {

// --- State ---------------------------------------------------------------------------------------------

constexpr int kBar = 16;
// Bits of barState. A press on the thumb sets kDragging and a press on an arrow or page area sets
// kRepeating; the release clears both.
constexpr uint32_t kDragging = 0x1, kRepeating = 0x4;
constexpr int kHoverTimer = 0, kRepeatTimer = 1, kBlinkTimer = 2;
// A held arrow or page area steps once at the press, again after at least 500 ms, and from then on
// after waits of at least 100 ms.
constexpr int kFirstRepeatMs = 500, kNextRepeatMs = 100;
// Contains any int rectangle, so uniting further dirty areas with it leaves it unchanged.
const RECT kEverything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// One per layer, kept in layer->data: onCreate allocates it together with its surfaces and
// pictures, onDestroy gives them all back.
struct ScrollWindowState {
  uint32_t flags = 0;
  int x = 0, y = 0, width = 0, height = 0;
  // Area of the text still to be redrawn, in text surface coordinates (scroll origin included),
  // not view coordinates. It grows through ScrollWindow_invalidate and is emptied by
  // ScrollWindow_endText.
  RECT dirty{};
  TextSurface* text = nullptr;
  bool caretShown = false;
  int caretX = 0, caretY = 0, caretWidth = 0, caretHeight = 0;
  TextSurface* caret = nullptr;
  // 1 while the caret is in the visible half of its blink, 0 in the other half; it matters only
  // while caretShown is set.
  int blinkPhase = 1;
  // Both directions are stored and can be read back, but only v has a bar and takes part in the
  // geometry below.
  ScrollMessage h, v;
  TextSurface* bar = nullptr;
  uint32_t barState = 0;
  int repeatDelay = kFirstRepeatMs;
  // These three stay null when the picture file is not found; the bar is then drawn without them,
  // while its parts can still be hit.
  Resource* up = nullptr;
  Resource* down = nullptr;
  Resource* thumb = nullptr;
};

// What one pressed view keeps for the class.
struct ClassState {
  // Written by a press on an arrow or page area, by pointer moves and by the hover timer; the
  // repeat timer reads it to choose the step.
  int32_t hovered = SCROLL_PART_NONE;
  // Both belong to a thumb drag: the pointer's y at the press, and how far below the thumb's top
  // edge it was.
  int pressY = 0, grabOffset = 0;
  // The scroll position at the press, which a drag goes back to when the pointer strays too far
  // from the track.
  int32_t pressPosition = 0;
};

// A single record shared by all layers of the class and built on first use, so hover and drag
// values are not kept per window.
ClassState& cls() {
  static ClassState s;
  return s;
}

// Declared ahead because stateOf passes its address before the body appears.
int onCreate(FrameLayer* layer);

// May give null, so the callers check the result and fall back to doing nothing or returning a
// neutral value.
ScrollWindowState* stateOf(const FrameLayer* layer) { return WidgetData_of<ScrollWindowState>(layer, onCreate); }

// Edges are half-open, so a rectangle of zero width or height, or a reversed one, is empty.
bool empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Gives the bounding box of both. Empty inputs are left out so that a cleared rectangle at 0,0
// does not stretch the result: {0,0,0,0} with {50,60,70,80} stays {50,60,70,80}.
RECT unite(const RECT& a, const RECT& b) {
  if (empty(a)) return b;
  if (empty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The right and bottom edges are outside, so neighbouring parts never both claim a pixel on their
// common border.
bool holds(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

Resource* loadPicture(const char16_t* name) {
  std::u16string path;
  if (!VarneSystem_screenFileExists(name, &path)) return nullptr;
  return ImageRes_load(path.c_str());
}

// --- Geometry ------------------------------------------------------------------------------------------

bool hasBar(const ScrollWindowState* s) { return (s->flags & SCROLL_WINDOW_VSCROLL) != 0; }
// What remains between the two arrows; 0 for a view of 32 pixels or less.
int trackLength(const ScrollWindowState* s) { return std::max(0, s->height - 2 * kBar); }

// The thumb takes the page's share of the range, but at least 32 pixels, or the whole track if
// that is shorter. With height 232 the track is 200; range 0 to 99 and page 25 give 200 * 25 / 100
// = 50, while page 10 would give 20 and is raised to 32. The 64-bit sums keep a range spanning all
// of int32_t from overflowing.
int thumbLength(const ScrollWindowState* s) {
  int64_t t = trackLength(s);
  int64_t range = int64_t(s->v.max) - s->v.min;
  int64_t shortest = std::min<int64_t>(t, 32);
  int64_t byPage = range + 1 > 0 ? t * std::max(0, s->v.page) / (range + 1) : 0;
  return static_cast<int>(std::min(t, std::max(shortest, byPage)));
}

// Maps the position onto the free part of the track. Travel is the distance between the first and
// last scroll position: with range 0 to 99 and page 25 it is 75, the room is 200 - 50 = 150, and
// position 30 puts the thumb at 150 * 30 / 75 = 60. The clamp matters because a later change of
// range or page alone does not adjust the stored position.
int thumbOffset(const ScrollWindowState* s) {
  int64_t travel = int64_t(s->v.max) - s->v.min - s->v.page + 1;
  // The page covers the whole range, so the thumb rests at the top and a division by zero is
  // avoided.
  if (travel <= 0) return 0;
  int64_t room = trackLength(s) - thumbLength(s);
  return static_cast<int>(std::clamp<int64_t>(room * (int64_t(s->v.position) - s->v.min) / travel, 0, std::max<int64_t>(0, room)));
}

// Rectangles are in view coordinates. The page areas are the pieces of track above and below the
// thumb and come out empty when the thumb touches that end. It does not look at the bar flag;
// callers check hasBar where it matters.
RECT partOf(const ScrollWindowState* s, int32_t part) {
  int w = s->width, h = s->height, left = w - kBar;
  int top = kBar + thumbOffset(s), bottom = top + thumbLength(s);
  switch (part) {
    case SCROLL_PART_UP: return {left, 0, w, kBar};
    case SCROLL_PART_DOWN: return {left, h - kBar, w, h};
    case SCROLL_PART_PAGE_UP: return {left, kBar, w, top};
    case SCROLL_PART_PAGE_DOWN: return {left, bottom, w, h - kBar};
    case SCROLL_PART_THUMB: return {left, top, w, bottom};
    case SCROLL_PART_TRACK: return {left, kBar, w, h - kBar};
    default: return {};
  }
}

// SCROLL_PART_TRACK is never returned: the thumb and the two page areas already cover it.
int32_t hitPart(const ScrollWindowState* s, int x, int y) {
  if (!hasBar(s)) return SCROLL_PART_NONE;
  // The order decides where parts overlap: in a view lower than 32 pixels the arrows do, and the
  // up arrow wins.
  for (int32_t part : {SCROLL_PART_THUMB, SCROLL_PART_PAGE_DOWN, SCROLL_PART_PAGE_UP, SCROLL_PART_UP, SCROLL_PART_DOWN})
    if (holds(partOf(s, part), x, y)) return part;
  return SCROLL_PART_NONE;
}

// The pointer in view coordinates.
void pointer(FrameLayer* layer, const ScrollWindowState* s, int* x, int* y) {
  D3DXVECTOR2 p;
  Widget_getPointerPoint(&p);
  Widget_projectToLayer(layer, &p);
  *x = static_cast<int>(p.x) - s->x;
  *y = static_cast<int>(p.y) - s->y;
}

// --- Scroll bar and caret surfaces ---------------------------------------------------------------------

void rebuildBar(ScrollWindowState* s) {
  // With the flag off the surface is left as it is; ScrollWindow_setFlags does the clearing in
  // that case.
  if (!hasBar(s)) return;
  // The bar is recorded anew each time, so this must run after any change to the size, range, page
  // or position.
  TextSurface_clear(s->bar);
  TextSurface_setSize(s->bar, s->width, s->height);
  TextSurface_begin(s->bar, nullptr);
  RECT track = partOf(s, SCROLL_PART_TRACK);
  TextSurface_addRect(s->bar, &track, 0x40000000);
  RECT thumb = partOf(s, SCROLL_PART_THUMB);
  if (s->thumb && !empty(thumb))
    TextSurface_addNinePatch(s->bar, thumb.left, thumb.top, thumb.right - thumb.left, thumb.bottom - thumb.top, s->thumb, 0,
                             0, 16, 30, 2, 2, 14, 28);
  for (auto [part, picture] : {std::pair{SCROLL_PART_UP, s->up}, {SCROLL_PART_DOWN, s->down}}) {
    RECT r = partOf(s, part);
    if (picture) TextSurface_addImage(s->bar, r.left, r.top, r.right - r.left, r.bottom - r.top, picture, 0, 0, 16, 16, 0x00CC0020);
  }
  TextSurface_end(s->bar);
  Render_invalidate();
}

// The surface is emptied first and filled only in the visible phase, so a rebuild in phase 0 is
// what makes the caret disappear.
void rebuildCaret(ScrollWindowState* s) {
  if (!s->caretShown) return;
  TextSurface_clear(s->caret);
  TextSurface_setSize(s->caret, s->width, s->height);
  if (s->blinkPhase) {
    TextSurface_begin(s->caret, nullptr);
    // The surface keeps its rectangle mode between calls, so the old one is put back after the
    // caret is drawn.
    int32_t old = TextSurface_setRectMode(s->caret, TEXT_SURFACE_INVERT);
    RECT r{s->caretX, s->caretY, s->caretX + s->caretWidth, s->caretY + s->caretHeight};
    TextSurface_addRect(s->caret, &r, 0xFFFFFFFF);
    TextSurface_setRectMode(s->caret, old);
    TextSurface_end(s->caret);
  }
  Render_invalidate();
}

// Packed as WM_VSCROLL expects: the code in the low word, the position in the high word, so only
// the position's low 16 bits travel. The window does not move its own position here; the parent
// answers by calling ScrollWindow_setScrollInfo.
void sendScroll(FrameLayer* layer, uint32_t code, int32_t position = 0) {
  WPARAM wparam = code | (static_cast<WPARAM>(static_cast<uint16_t>(position)) << 16);
  FrameLayer_callMessage(layer->parent, WM_VSCROLL, wparam, 0);
}

uint32_t stepCode(int32_t part) {
  switch (part) {
    case SCROLL_PART_UP: return SB_LINEUP;
    case SCROLL_PART_DOWN: return SB_LINEDOWN;
    case SCROLL_PART_PAGE_UP: return SB_PAGEUP;
    default: return SB_PAGEDOWN;
  }
}

// --- Input ---------------------------------------------------------------------------------------------

void onPress(FrameLayer* layer, ScrollWindowState* s) {
  int x = 0, y = 0;
  pointer(layer, s, &x, &y);
  int32_t part = hitPart(s, x, y);
  ClassState& c = cls();
  // The press missed the bar, or there is no bar.
  if (part < 0) return;
  // Relies on the order of the part codes: the arrows and page areas come up to
  // SCROLL_PART_PAGE_DOWN, which leaves the thumb for the code below.
  if (part <= SCROLL_PART_PAGE_DOWN) {
    // The previous press may have left the short delay here, so the long first wait is restored.
    s->repeatDelay = kFirstRepeatMs;
    s->barState |= kRepeating;
    FrameLayer_setTimer(layer, kRepeatTimer);
    FrameLayer_setCapture(layer);
    c.hovered = part;
    // The first step goes out at once; the timer only adds further ones.
    sendScroll(layer, stepCode(part));
    return;
  }
  c.pressY = y;
  s->barState |= kDragging;
  // Keeps the grabbed point of the thumb under the pointer. With the thumb's top at 76, a press at
  // y 90 stores 14.
  c.grabOffset = y - partOf(s, SCROLL_PART_THUMB).top;
  c.pressPosition = s->v.position;
  FrameLayer_setCapture(layer);
}

// Turns the pointer's height back into a scroll position, the reverse of thumbOffset, and sends it
// to the parent as SB_THUMBTRACK.
void onDrag(FrameLayer* layer, ScrollWindowState* s) {
  int x = 0, y = 0;
  pointer(layer, s, &x, &y);
  ClassState& c = cls();
  RECT track = partOf(s, SCROLL_PART_TRACK);
  // The drag follows the pointer up to 160 pixels beside the track and 48 above or below it.
  // Beyond that the position from the press is sent again, as Windows scroll bars do.
  RECT near{track.left - 160, track.top - 48, track.right + 160, track.bottom + 48};
  int32_t position = c.pressPosition;
  if (holds(near, x, y)) {
    if (y == c.pressY) return;
    int64_t room = trackLength(s) - thumbLength(s);
    int64_t travel = int64_t(s->v.max) - s->v.min - s->v.page + 1;
    if (room < 1) return;  // the thumb fills the track: nothing to drag
    // Where the thumb's top would be, measured from the top of the track. With a grab offset of 14
    // and the track starting at 16, a pointer at y 116 gives 86; travel 75 over room 150 then
    // makes position 43.
    int64_t offset = y - (c.grabOffset + track.top);
    position = travel < 1 ? s->v.min : static_cast<int32_t>(std::clamp<int64_t>(s->v.min + offset * travel / room, INT32_MIN, INT32_MAX));
  }
  // The stored position changes only through ScrollWindow_setScrollInfo, so this drops repeats
  // only once the parent has written the new position back.
  if (position == s->v.position) return;
  DebugLog(u"drag : %d , %d, %d\n", y - (c.grabOffset + track.top), position, c.pressPosition);
  sendScroll(layer, SB_THUMBTRACK, position);
}

// Acts only when the part under the pointer changes. The hover timer runs while some part is
// hovered and is started afresh on a move from one part to another.
void onHover(FrameLayer* layer, ScrollWindowState* s) {
  int x = 0, y = 0;
  pointer(layer, s, &x, &y);
  int32_t part = hitPart(s, x, y);
  ClassState& c = cls();
  if (part == c.hovered) return;
  if (c.hovered >= 0) FrameLayer_killTimer(layer, kHoverTimer);
  DebugLog(u"move _sb_ht = %d\n", c.hovered);
  DebugLog(u"ht = %d\n", part);
  c.hovered = part;
  if (part >= 0) FrameLayer_setTimer(layer, kHoverTimer);
}

intptr_t onMouse(FrameLayer* layer, int kind, WPARAM) {
  ScrollWindowState* s = stateOf(layer);
  if (!s) return 0;
  switch (kind) {
    case MOUSE_LDOWN: onPress(layer, s); return 0;
    case MOUSE_MOVE:
      if (s->barState & kDragging) onDrag(layer, s);
      else onHover(layer, s);
      return 0;
    case MOUSE_LUP:
      if (s->barState & kRepeating) {
        s->barState &= ~kRepeating;
        FrameLayer_killTimer(layer, kRepeatTimer);
      }
      s->barState &= ~kDragging;
      // Released only if this layer still holds it, so that another layer's capture is not taken
      // away.
      if (FrameLayer_getCapture() == layer) FrameLayer_releaseCapture();
      return 0;
    // Only the bar answers 1; the text area answers 0, and so does the whole view when it has no
    // bar.
    case MOUSE_HITTEST: {
      int x = 0, y = 0;
      pointer(layer, s, &x, &y);
      return hitPart(s, x, y) >= 0 ? 1 : 0;
    }
    default: return 1;
  }
}

// Serves three timers: hover notices that the pointer has left the bar even without a further
// move, repeat sends the steps of a held part, and blink switches the caret's phase.
void onTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  ScrollWindowState* s = stateOf(layer);
  if (!s) return;
  ClassState& c = cls();
  if (timer->id == kHoverTimer) {
    // A running press keeps c.hovered, which the repeat branch below still needs.
    if (s->barState & (kDragging | kRepeating)) return;
    int x = 0, y = 0;
    pointer(layer, s, &x, &y);
    int32_t part = hitPart(s, x, y);
    if (part < 0) {
      c.hovered = SCROLL_PART_NONE;
      FrameLayer_killTimer(layer, kHoverTimer);
      DebugLog(u"over _ht = %d\n", part);
    } else {
      c.hovered = part;
    }
  } else if (timer->id == kRepeatTimer) {
    uint32_t elapsed = Scene_now() - timer->startTime;
    if (elapsed < static_cast<uint32_t>(s->repeatDelay)) return;
    DebugLog(u"%d\n", static_cast<int>(elapsed));
    int x = 0, y = 0;
    pointer(layer, s, &x, &y);
    if (hitPart(s, x, y) == c.hovered) sendScroll(layer, stepCode(c.hovered));
    // Setting the timer again begins a new wait, now with the short delay.
    FrameLayer_setTimer(layer, kRepeatTimer);
    s->repeatDelay = kNextRepeatMs;
  } else if (timer->id == kBlinkTimer) {
    // At least 1, since the next line divides by twice this value.
    uint32_t blink = std::max<uint32_t>(1, Window_GetCaretBlinkTime());
    // One full blink is two halves. With 530 ms the caret shows from 0 to 529, is hidden from 530
    // to 1059, and shows again at 1060.
    int phase = (Scene_now() - timer->startTime) % (2 * blink) < blink ? 1 : 0;
    // The surface is rebuilt only when the phase flips, not at each timer call.
    if (phase != s->blinkPhase) {
      s->blinkPhase = phase;
      rebuildCaret(s);
    }
  }
}

// --- Drawing and the class -----------------------------------------------------------------------------

void onDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  ScrollWindowState* s = stateOf(layer);
  if (!s) return;
  D3DXMATRIX move, world;
  D3DXMatrixTranslation(&move, static_cast<float>(s->x), static_cast<float>(s->y), 0);
  // The view's offset is applied first and the layer's own transform after it, so the surfaces can
  // be drawn in view coordinates.
  D3DXMatrixMultiply(&world, &move, &context->world);
  Render_setTransform(D3DTS_WORLD, &world);
  RectF clip{static_cast<float>(s->x), static_cast<float>(s->y), static_cast<float>(s->x + s->width),
             static_cast<float>(s->y + s->height)};
  // The clip rectangle already contains the view's x and y, so it goes with the layer's transform
  // and not with the moved one.
  Render_setClip(&clip, &context->world);
  // The order matters: the caret inverts what lies beneath it and so follows the text, and the bar
  // covers both.
  TextSurface_draw(s->text, context->alpha);
  TextSurface_draw(s->caret, context->alpha);
  TextSurface_draw(s->bar, context->alpha);
  // Without this reset, whatever is drawn next would still be cut to this view.
  Render_setClip(nullptr, nullptr);
}

int onCreate(FrameLayer* layer) {
  auto* s = new ScrollWindowState;
  // Stored before the rest is set up, so that the layer already owns the state.
  layer->data = s;
  s->up = loadPicture(u"common\\up.png");
  s->down = loadPicture(u"common\\down.png");
  s->thumb = loadPicture(u"common\\scrollbar.png");
  float sx = 1, sy = 1;
  Layer_getScreenScale(layer, &sx, &sy);
  s->text = TextSurface_new(sx, sy);
  s->caret = TextSurface_new(sx, sy);
  s->bar = TextSurface_new(sx, sy);
  s->h.mask = s->v.mask = 0;
  FrameLayer_SetEnable(layer, 1);
  return 1;
}

void onDestroy(FrameLayer* layer) {
  ScrollWindowState* s = stateOf(layer);
  if (!s) return;
  TextSurface_free(s->text);
  TextSurface_free(s->caret);
  TextSurface_free(s->bar);
  Resource_release(s->up);
  Resource_release(s->down);
  Resource_release(s->thumb);
  // A layer destroyed in the middle of a press must not keep the pointer capture.
  if (FrameLayer_getCapture() == layer) FrameLayer_releaseCapture();
  delete s;
  layer->data = nullptr;
}

// Runs at each ScrollWindow_create, before the layer is made by class name, so no separate
// start-up call is needed.
void registerClass() {
  FrameLayerClass c{};
  c.onCreate = onCreate;
  c.onDestroy = onDestroy;
  c.onDraw = onDraw;
  c.onMouse = onMouse;
  c.onTimer = onTimer;
  Widget_registerClass(u"WINDOW", c);
}

}  // namespace

FrameLayer* ScrollWindow_create(int32_t id, FrameLayer* parent) {
  registerClass();
  return FrameLayer_create(u"WINDOW", id, parent);
}

bool ScrollWindow_is(const FrameLayer* layer) { return stateOf(layer) != nullptr; }

// Position and size are in layer coordinates, and a negative size becomes 0. The bar is rebuilt at
// once, while the text and caret surfaces take the new size at their next rebuild. The dirty area
// is not touched, so text that must be drawn anew needs ScrollWindow_invalidate.
void ScrollWindow_setRect(FrameLayer* layer, int x, int y, int width, int height) {
  ScrollWindowState* s = stateOf(layer);
  if (!s) return;
  s->x = x;
  s->y = y;
  s->width = std::max(0, width);
  s->height = std::max(0, height);
  rebuildBar(s);
  Render_invalidate();
}

RECT ScrollWindow_rect(FrameLayer* layer) {
  ScrollWindowState* s = stateOf(layer);
  return s ? RECT{s->x, s->y, s->x + s->width, s->y + s->height} : RECT{};
}

// The area left for text, in view coordinates from 0,0: a view 300 wide with a bar leaves 284.
RECT ScrollWindow_clientRect(FrameLayer* layer) {
  ScrollWindowState* s = stateOf(layer);
  if (!s) return {};
  return {0, 0, hasBar(s) ? std::max(0, s->width - kBar) : s->width, s->height};
}

uint32_t ScrollWindow_setFlags(FrameLayer* layer, uint32_t flags) {
  ScrollWindowState* s = stateOf(layer);
  if (!s) return 0;
  uint32_t old = s->flags;
  s->flags = flags;
  // rebuildBar returns early without the flag, so the old picture has to be cleared here when the
  // bar is switched off.
  if (hasBar(s)) rebuildBar(s);
  else TextSurface_clear(s->bar);
  Render_invalidate();
  return old;
}

uint32_t ScrollWindow_flags(FrameLayer* layer) {
  ScrollWindowState* s = stateOf(layer);
  return s ? s->flags : 0;
}

// Works like GetScrollInfo: copies only the fields named in the mask and returns false if none
// was. Any bar value other than SCROLL_BAR_VERTICAL means the horizontal record.
bool ScrollWindow_getScrollInfo(FrameLayer* layer, int bar, ScrollMessage* record) {
  ScrollWindowState* s = stateOf(layer);
  // The caller must fill in the size field first, as with SCROLLINFO; any other size is refused.
  if (!s || !record || record->size != 28) return false;
  const ScrollMessage& from = bar == SCROLL_BAR_VERTICAL ? s->v : s->h;
  bool any = false;
  if (record->mask & SCROLL_MASK_PAGE) record->page = from.page, any = true;
  if (record->mask & SCROLL_MASK_POSITION) record->position = from.position, any = true;
  if (record->mask & SCROLL_MASK_RANGE) record->min = from.min, record->max = from.max, any = true;
  // Returns what was last set through ScrollWindow_setScrollInfo; dragging the thumb does not
  // update it.
  if (record->mask & 0x10) record->trackPosition = from.trackPosition, any = true;
  return any;
}

// Range, page and position are taken in this order because each limit is worked out from the
// values before it. No message goes to the parent, so it can be called from the parent's
// WM_VSCROLL handler without looping.
void ScrollWindow_setScrollInfo(FrameLayer* layer, int bar, const ScrollMessage* record) {
  ScrollWindowState* s = stateOf(layer);
  if (!s || !record || record->size != 28) return;
  ScrollMessage& to = bar == SCROLL_BAR_VERTICAL ? s->v : s->h;
  if (record->mask & SCROLL_MASK_RANGE) to.min = record->min, to.max = record->max;
  if (record->mask & SCROLL_MASK_PAGE) {
    // A page cannot exceed the number of positions: with range 0 to 99, a page of 150 is stored as
    // 100.
    int64_t most = int64_t(to.max) - to.min + 1;
    to.page = static_cast<int32_t>(std::clamp<int64_t>(record->page, INT32_MIN, std::max<int64_t>(0, most)));
  }
  if (record->mask & 0x10) to.trackPosition = record->trackPosition;
  if (record->mask & SCROLL_MASK_POSITION) {
    // Compared signed: a negative position is min, and a line up at the top stays there.
    int64_t highest = int64_t(to.max) - to.page + 1;
    // The last position still shows a full page: with range 0 to 99 and page 25 it is 75, so a
    // request for 90 becomes 75. The minimum is applied afterwards and wins if the two limits
    // cross.
    int64_t p = std::min<int64_t>(record->position, highest);
    to.position = static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(p, to.min), INT32_MIN, INT32_MAX));
    DebugLog(u"%d (%d,%d)\n", to.position, to.min, to.max);
  }
  rebuildBar(s);
}

int32_t ScrollWindow_hscrollPos(FrameLayer* layer) {
  ScrollWindowState* s = stateOf(layer);
  return s ? s->h.position : 0;
}

int32_t ScrollWindow_vscrollPos(FrameLayer* layer) {
  ScrollWindowState* s = stateOf(layer);
  return s ? s->v.position : 0;
}

// Only stores the size; it shows at the next rebuild, caused by a caret move,
// ScrollWindow_showCaret or a change of blink phase.
void ScrollWindow_setCaretSize(FrameLayer* layer, int width, int height) {
  if (ScrollWindowState* s = stateOf(layer)) s->caretWidth = width, s->caretHeight = height;
}

// Takes view coordinates. A visible caret restarts its blink in the shown phase, so it stays solid
// while it moves; a hidden one only remembers the place.
void ScrollWindow_setCaretPos(FrameLayer* layer, int x, int y) {
  ScrollWindowState* s = stateOf(layer);
  if (!s) return;
  DebugLog(u"CARETPOS : %d,%d\n", x, y);
  s->caretX = x;
  s->caretY = y;
  if (!s->caretShown) return;
  s->blinkPhase = 1;
  rebuildCaret(s);
  FrameLayer_setTimer(layer, kBlinkTimer);
}

void ScrollWindow_showCaret(FrameLayer* layer) {
  ScrollWindowState* s = stateOf(layer);
  if (!s) return;
  // Must come before rebuildCaret, which does nothing while this is false.
  s->caretShown = true;
  s->blinkPhase = 1;
  rebuildCaret(s);
  FrameLayer_setTimer(layer, kBlinkTimer);
}

void ScrollWindow_hideCaret(FrameLayer* layer) {
  ScrollWindowState* s = stateOf(layer);
  if (!s) return;
  // Cleared directly, since rebuildCaret draws nothing new but also clears nothing once caretShown
  // is false.
  TextSurface_clear(s->caret);
  FrameLayer_killTimer(layer, kBlinkTimer);
  s->caretShown = false;
  Render_invalidate();
}

// Follows the blink as well: false during the hidden half even though the caret is switched on.
bool ScrollWindow_caretVisible(FrameLayer* layer) {
  ScrollWindowState* s = stateOf(layer);
  return s && s->caretShown && s->blinkPhase;
}

// The rectangle is in text surface coordinates, origin included; null marks everything. Areas are
// merged into one bounding box until ScrollWindow_endText.
void ScrollWindow_invalidate(FrameLayer* layer, const RECT* rect) {
  ScrollWindowState* s = stateOf(layer);
  if (!s) return;
  s->dirty = rect ? unite(s->dirty, *rect) : kEverything;
  Render_invalidate();
}

RECT ScrollWindow_dirty(FrameLayer* layer) {
  ScrollWindowState* s = stateOf(layer);
  return s ? s->dirty : RECT{};
}

// Opens the text surface for redrawing just the dirty area. The caller draws into the returned
// surface, which the window still owns, and must finish with ScrollWindow_endText.
TextSurface* ScrollWindow_beginText(FrameLayer* layer) {
  ScrollWindowState* s = stateOf(layer);
  if (!s) return nullptr;
  TextSurface_setSize(s->text, s->width, s->height);
  TextSurface_invalidate(s->text, &s->dirty);
  TextSurface_begin(s->text, &s->dirty);
  return s->text;
}

void ScrollWindow_endText(FrameLayer* layer) {
  ScrollWindowState* s = stateOf(layer);
  if (!s) return;
  TextSurface_end(s->text);
  // Emptied only now, so an area invalidated between begin and end is dropped along with the rest.
  s->dirty = RECT{};
}

TextSurface* ScrollWindow_textSurface(FrameLayer* layer) {
  ScrollWindowState* s = stateOf(layer);
  return s ? s->text : nullptr;
}

TextSurface* ScrollWindow_barSurface(FrameLayer* layer) {
  ScrollWindowState* s = stateOf(layer);
  return s ? s->bar : nullptr;
}

// Shifts the content by dx, dy: negative dy moves it up and uncovers a strip at the bottom. With
// origin 0, height 200 and dy -20, rows 200 to 220 become dirty and the origin moves to 20. Only
// the uncovered strips are marked, but a diagonal shift merges its two strips into one box that
// spans the view.
void ScrollWindow_scroll(FrameLayer* layer, int dx, int dy) {
  ScrollWindowState* s = stateOf(layer);
  if (!s || (dx == 0 && dy == 0)) return;
  const TextSurface* t = s->text;
  int left = t->originX, top = t->originY;
  int right = Int_saturatingAdd(left, s->width), bottom = Int_saturatingAdd(top, s->height);
  if (dy < 0) {
    RECT r{left, bottom, right, Int_saturatingAdd(bottom, -dy)};
    ScrollWindow_invalidate(layer, &r);
  } else if (dy > 0) {
    RECT r{left, Int_saturatingAdd(top, -dy), right, top};
    ScrollWindow_invalidate(layer, &r);
  }
  if (dx < 0) {
    RECT r{right, top, Int_saturatingAdd(right, -dx), bottom};
    ScrollWindow_invalidate(layer, &r);
  } else if (dx > 0) {
    RECT r{Int_saturatingAdd(left, -dx), top, left, bottom};
    ScrollWindow_invalidate(layer, &r);
  }
  // The origin follows at once, so that a second shift before the next drawing finds its strip
  // beside this one.
  TextSurface_setOrigin(s->text, Int_saturatingAdd(left, -dx), Int_saturatingAdd(top, -dy));
}

RECT ScrollWindow_partRect(FrameLayer* layer, int32_t part) {
  ScrollWindowState* s = stateOf(layer);
  // The flag is tested here because partOf would give rectangles even for a view without a bar.
  return s && hasBar(s) ? partOf(s, part) : RECT{};
}

int32_t ScrollWindow_hitPart(FrameLayer* layer, int x, int y) {
  ScrollWindowState* s = stateOf(layer);
  return s ? hitPart(s, x, y) : SCROLL_PART_NONE;
}

// Takes no layer because the hovered part is shared by the whole class.
int32_t ScrollWindow_hoveredPart() { return cls().hovered; }
