/*
 * Runs a list laid out in pages side by side, which slides a container layer to bring a page into
 * view and moves a cursor and a hover frame over the items. Keys, wheel, drags and clicks arrive
 * through the class slots and end in ScrollList_setCursor or ScrollList_scrollToPage, or in the
 * owner's activate. The owner supplies item rectangles and hears of page and cursor changes. A
 * slide sets `scrolling` and hides the cursor, and ScrollDone puts both right, so any path that
 * cancels a slide must still lead there or start another.
 */
#include "screens/scroll_list.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <unordered_map>
#include <utility>

#include "anim/tweener.h"
#include "anim/value.h"
#include "platform/debug_log.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"

namespace {

constexpr uint32_t kMagic = 0x5343524c;  // "SCRL": marks the layer data as a ScrollList
constexpr int kHoverWatch = 0x5057;       // the list's own timer; the owners' poll runs on 0

// The mark stands first, so that data of another layer class is judged by its first four bytes
// before anything else is read.
struct ListData {
  uint32_t magic = kMagic;
  ScrollList list;
};

using Keys = std::initializer_list<std::pair<const char16_t*, float>>;

// One tween of a property object (nothing for a missing one); time 0 applies at once.
void Tween(LayerAnimProps* target, Keys keys, float time = 0, ValueCallback done = nullptr, ValueArray* params = nullptr) {
  if (!target) return;
  // The parameter map is shared, so the lock is held from filling it until it is cleared.
  TweenLock lock;
  ValueMap& p = TweenParams();
  for (const auto& [key, value] : keys) ValueMap_setNumber(&p, key, value);
  if (time > 0) ValueMap_setNumber(&p, u"time", time);
  if (done) {
    Value_setCallback(&p.slot(u"onComplete"), done);
    if (params) Value_setArray(&p.slot(u"onCompleteParams"), params);
  }
  Tweener_addTween(target, &p);
  // Keys left behind would go out with the next tween built in this map; a stale "onComplete"
  // would end a slide that is not running.
  p.clear();
}

// Asked before dividing by perPage or clamping to itemCount - 1, both of which need at least one
// item and one place.
bool Empty(const ScrollList* l) { return l->itemCount <= 0 || l->perPage <= 0; }

// `index` is a place on the page, not an item of the whole list. The rectangle is zeroed first, so
// without an owner it is empty and ScrollList_pageArea skips it.
void Rect(ScrollList* l, int index, int r[4]) {
  r[0] = r[1] = r[2] = r[3] = 0;
  if (l->owner) l->owner->itemRect(index, r);
}

// The place at this moment, which differs from the page's resting place during a slide or a drag.
float ContainerX(const ScrollList* l) { return l->containerAnim ? ValueMap_getNumber(l->containerAnim, u"x") : 0.0f; }

// The cursor element onto the cursor item, faded in.
void MoveCursorElement(ScrollList* l) {
  if (!l->cursorAnim || Empty(l)) return;
  int r[4];
  Rect(l, l->cursor % l->perPage, r);
  // The page offset cancels the container's shift: on page 2 at width 1280 with direction 1, an
  // item at 100 puts the cursor at 2660 while the container rests at -2560, so it appears at 100.
  Tween(l->cursorAnim, {{u"x", float(r[0] + ScrollList_pageOffset(l, l->page))}, {u"y", float(r[1])}});
  // Drops to invisible first, so that the fade starts from nothing even if the cursor was showing
  // elsewhere.
  Tween(l->cursorAnim, {{u"alpha", 0.0f}});
  Tween(l->cursorAnim, {{u"alpha", 1.0f}}, 0.3f);
}

void CursorChanged(ScrollList* l) {
  if (l->owner) l->owner->cursorChanged();
}

// The item under the pointer (-1 none) and the hover frame over it.
void SetHover(ScrollList* l, int hit) {
  // Without this, each mouse move over one item would restart the fade.
  if (hit == l->hover) return;
  l->hover = hit;
  if (l->hitAnim) {
    if (hit == -1) {
      Tween(l->hitAnim, {{u"alpha", 0.0f}}, 0.1f);
    } else {
      int r[4];
      Rect(l, hit % l->perPage, r);
      Tween(l->hitAnim, {{u"x", float(r[0] + ScrollList_pageOffset(l, l->page))}, {u"y", float(r[1])}});
      Tween(l->hitAnim, {{u"alpha", 0.0f}});
      Tween(l->hitAnim, {{u"alpha", 1.0f}}, 0.3f);
    }
  }
  DebugLog(u"hit %d\r\n", l->hover);
}

// Ends a page change, called by the tween or directly when there is nothing to slide. The one
// parameter is a token pointing to the list.
void ScrollDone(SharedValueMap*, ValueArray* params) {
  if (!params || params->items.empty()) return;
  auto* l = static_cast<ScrollList*>(params->items[0].pointer);
  if (!l) return;  // the list went while its tween ran
  l->scrolling = false;
  l->cursorShown = 1;
  // The cursor keeps its place on the page but stops at the last item: with 27 items at 12 a page,
  // going from item 7 to page 2 gives 7 + 24 = 31, cut to 26.
  l->cursor = std::min(l->cursor % l->perPage + l->page * l->perPage, l->itemCount - 1);
  MoveCursorElement(l);
  CursorChanged(l);
  if (l->owner) l->owner->scrollFinished();
}

// ---------------------------------------------------------------------------------------------
// The class slots

void OnDestroy(FrameLayer* layer) {
  DebugLog(u"delete\r\n");
  auto* data = static_cast<ListData*>(layer->data);
  if (!data || data->magic != kMagic) return;
  // Cleared before the record is freed, so that ScrollList_of gives null for this layer from here
  // on.
  layer->data = nullptr;
  ScrollList& l = data->list;
  if (l.doneToken) {
    // A running tween may still hold the token. Emptying it lets ScrollDone see that the list is
    // gone, while the release gives up just the list's own reference.
    l.doneToken->items[0].pointer = nullptr;
    ValueArray_release(l.doneToken);
  }
  // The list owns its owner object and frees it with the layer.
  delete l.owner;
  delete data;
}

intptr_t OnKey(FrameLayer* layer, int kind, uint32_t code, LPARAM lparam) {
  ScrollList* l = ScrollList_of(layer);
  if (!l) return 0;
  // Keys are swallowed during a slide, since the cursor is hidden and gets its final item when the
  // page comes to rest.
  if (l->scrolling) return 1;
  if (ScrollList_onKey(l, kind, code, lparam)) return 1;
  return FrameLayer_groupKeyHandler(layer, kind, code, lparam);
}

intptr_t OnMouse(FrameLayer* layer, int kind, WPARAM wparam) {
  ScrollList* l = ScrollList_of(layer);
  if (!l) return 0;
  FrameLayerPoint point{};
  FrameLayer_screenToLayer(layer, &point);
  // The coordinates are taken as signed 16-bit values, so a point left of or above the layer stays
  // negative.
  float x = float(int16_t(point.x)), y = float(int16_t(point.y));
  switch (kind) {
    case MOUSE_MOVE:
      ScrollList_onMouseMove(l, 0, x, y);
      if (l->hover != -1 && FrameLayer_hasTimer(layer, kHoverWatch) != 1) FrameLayer_setTimer(layer, kHoverWatch);
      break;
    case MOUSE_LDOWN:
      // With the capture, a drag that leaves the page area still delivers its moves and its
      // release here.
      FrameLayer_setCapture(layer);
      FrameLayer_SetFocus(layer);
      ScrollList_onMouseDown(l, 0, x, y);
      break;
    case MOUSE_LUP:
      FrameLayer_releaseCapture();
      ScrollList_onMouseUp(l, 0, x, y);
      break;
    case MOUSE_HITTEST:
      return ScrollList_inPageArea(l, x, y) ? 1 : 0;
    case MOUSE_WHEEL:
      ScrollList_onWheel(l, wparam);
      break;
    default:
      break;
  }
  return 0;
}

// The owners' timer slots by list class (the thumbnails they poll on timer 0).
std::unordered_map<const FrameLayerClass*, void (*)(FrameLayer*, FrameLayerTimer*)>& OwnerTimers() {
  static std::unordered_map<const FrameLayerClass*, void (*)(FrameLayer*, FrameLayerTimer*)> timers;  // main thread
  return timers;
}

// The hover watch: once the pointer has left for another layer (which the list's moves no
// longer tell, the list answering its page area only), no item is under it any more.
void OnTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  if (timer && timer->id == kHoverWatch) {
    ScrollList* l = ScrollList_of(layer);
    // The pointer is still on this layer, so the timer keeps running and asks again next time.
    if (l && FrameLayer_getPointerTarget() == layer) return;
    if (l) SetHover(l, -1);
    FrameLayer_killTimer(layer, kHoverWatch);
    return;
  }
  auto found = OwnerTimers().find(layer->cls);
  if (found != OwnerTimers().end() && found->second) found->second(layer, timer);
}

void OnFocus(FrameLayer* layer, int gained) {
  ScrollList* l = ScrollList_of(layer);
  if (!l || !l->cursorAnim) return;
  if (gained) LayerAnim_pulseByType(l->cursorAnim);
  else LayerAnim_blinkByType(l->cursorAnim);
}

}  // namespace

// Overwrites the owner and the completion token without freeing them, so it is meant for a record
// not yet in use.
void ScrollList_init(ScrollList* list) { *list = ScrollList{}; }

// Where a page starts inside the container: page 2 at width 1280 is 2560 with direction 1, -2560
// with direction 0, and 0 with other values. The container rests at the negative of this.
int ScrollList_pageOffset(const ScrollList* list, int page) {
  if (list->direction == 0) return -(page * list->pageWidth);
  if (list->direction == 1) return page * list->pageWidth;
  return 0;
}

ScrollList* ScrollList_of(FrameLayer* layer) {
  if (!layer || !layer->data) return nullptr;
  auto* data = static_cast<ListData*>(layer->data);
  return data->magic == kMagic ? &data->list : nullptr;
}

// The index is ignored; the element goes to the list's current cursor, which has to be set first.
void ScrollList_placeCursor(ScrollList* list, int) { MoveCursorElement(list); }

// Fades the element and leaves cursorShown to the caller.
void ScrollList_hideCursor(ScrollList* list, int) { Tween(list->cursorAnim, {{u"alpha", 0.0f}}, 0.5f); }

void ScrollList_setCursor(ScrollList* l, int index, int immediate) {
  if (Empty(l)) return;
  // A hidden cursor is first shown where it stands, and the requested index is dropped: the first
  // arrow key after it was hidden reveals it without moving it.
  if (!l->cursorShown) {
    l->cursorShown = 1;
    MoveCursorElement(l);
    return;
  }
  index = std::clamp(index, 0, l->itemCount - 1);
  if (index == l->cursor) return;
  // Set before scrolling, because the page change keeps the cursor's place on the page: index 27
  // at 12 a page is place 3, and ScrollDone arrives at 3 + 24 = 27 again.
  l->cursor = index;
  if (index / l->perPage != l->page || immediate) ScrollList_scrollToPage(l, index / l->perPage, immediate);
  // A slide has just cleared cursorShown, so the cursor stays hidden until ScrollDone shows it on
  // the new page.
  if (l->cursorShown) MoveCursorElement(l);
  else ScrollList_hideCursor(l, index);
  CursorChanged(l);
  DebugLog(u"cursor : %d / %d\r\n", l->cursor, l->page);
}

void ScrollList_snapToPage(ScrollList* l, int page) {
  float x = float(-ScrollList_pageOffset(l, page));
  // A snap while a page slides (a release during the slide) takes the container's "x" from the
  // page tween, which then ends without its completion: the snap carries that completion, so
  // that the page change still comes to rest and the list takes keys again.
  if (l->scrolling) Tween(l->containerAnim, {{u"x", x}}, 0.5f, ScrollDone, l->doneToken);
  else Tween(l->containerAnim, {{u"x", x}}, 0.5f);
}

void ScrollList_scrollToPage(ScrollList* l, int p, int immediate) {
  if (Empty(l)) return;
  p = std::max(p, 0);
  p = std::min(p, l->pageCount - 1);
  float x = ContainerX(l);
  bool wasScrolling = l->scrolling;
  if (l->scrolling) {
    // The removed tween takes its ScrollDone with it, which is why the branches below finish the
    // change themselves or start a new slide.
    if (l->containerAnim) Tweener_removeProperty(l->containerAnim, u"x");
    l->scrolling = false;
  }
  if (p == l->page && wasScrolling) {
    // The page a slide is heading to, asked for again while it slides (the wheel clamped at the
    // last page, that page's button): the change still comes to rest there, the cursor with it.
    float target = float(-ScrollList_pageOffset(l, p));
    if (immediate) {
      Tween(l->containerAnim, {{u"x", target}});
      ScrollDone(nullptr, l->doneToken);
    } else {
      l->scrolling = true;
      Tween(l->containerAnim, {{u"x", target}}, 0.5f, ScrollDone, l->doneToken);
    }
    return;
  }
  if (p == l->page) {
    if (immediate) {
      // Writes back the place just read, so the container stays where it is instead of going to
      // the page's resting place.
      Tween(l->containerAnim, {{u"x", x}});
    } else {
      // The way back after a drag or a flick past the first or last page: the container returns
      // and the cursor hidden by the drag appears again.
      ScrollList_snapToPage(l, l->page);
      l->cursorShown = 1;
      Tween(l->cursorAnim, {{u"alpha", 1.0f}}, 0.5f);
    }
    return;
  }
  // Told before `page` changes, so the owner must use the number it is given; the list still holds
  // the old page.
  if (l->owner) l->owner->pageChanged(p);
  // Already the destination when the slide begins, so a second wheel step during the slide counts
  // on from there.
  l->page = p;
  float target = float(-ScrollList_pageOffset(l, p));
  if (!immediate) {
    l->cursorShown = 0;
    Tween(l->cursorAnim, {{u"alpha", 0.0f}});
    if (!l->containerAnim) {  // nothing to slide: the change comes to rest at once
      ScrollDone(nullptr, l->doneToken);
      return;
    }
    l->scrolling = true;
    Tween(l->containerAnim, {{u"x", target}}, 0.5f, ScrollDone, l->doneToken);
    return;
  }
  l->cursorShown = 1;
  // The same rule for the cursor as in ScrollDone, applied at once. The owner gets scrollFinished
  // here but no cursorChanged; ScrollList_setCursor sends that itself.
  l->cursor = std::min(l->cursor % l->perPage + p * l->perPage, l->itemCount - 1);
  MoveCursorElement(l);
  if (l->owner) l->owner->scrollFinished();
  Tween(l->containerAnim, {{u"x", target}});
}

bool ScrollList_pageArea(ScrollList* l, int out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (Empty(l)) return false;
  bool any = false;
  for (int i = 0; i < l->perPage; ++i) {
    int r[4];
    Rect(l, i, r);
    if (r[2] <= r[0] || r[3] <= r[1]) continue;  // no item there
    // The first real rectangle seeds the area. Starting from the zeros would stretch it to the
    // layer's corner: items beginning at 100 would give a left edge of min(0, 100) = 0.
    if (!any) {
      std::copy(r, r + 4, out);
      any = true;
      continue;
    }
    out[0] = std::min(out[0], r[0]);
    out[1] = std::min(out[1], r[1]);
    out[2] = std::max(out[2], r[2]);
    out[3] = std::max(out[3], r[3]);
  }
  return any;
}

bool ScrollList_inPageArea(ScrollList* l, float x, float y) {
  int a[4];
  return ScrollList_pageArea(l, a) && x >= float(a[0]) && x <= float(a[2]) && y >= float(a[1]) && y <= float(a[3]);
}

// `dx` is how far the page is from its resting place, page offset plus container position: page 2
// dragged 100 to the left gives 2560 - 2660 = -100, and the rectangles move with it. The result
// counts over all pages.
int ScrollList_hitTest(ScrollList* l, int dx, float x, float y) {
  if (Empty(l)) return -1;
  // The last page may be short: 27 items at 12 a page leave min(12, 27 - 24) = 3 on page 2, so its
  // empty places cannot be hit.
  int n = std::min(l->perPage, l->itemCount - l->perPage * l->page);
  for (int i = 0; i < n; ++i) {
    int r[4];
    Rect(l, i, r);
    if (x >= float(r[0] + dx) && x <= float(r[2] + dx) && y >= float(r[1]) && y <= float(r[3]))
      return l->page * l->perPage + i;
  }
  return -1;
}

int ScrollList_onKey(ScrollList* l, int kind, uint32_t code, LPARAM) {
  if (kind != KEY_DOWN || Empty(l)) return 0;
  if (code == VK_RETURN) {
    if (l->owner) l->owner->activate();
    return 1;
  }
  // The four arrow codes are consecutive (left, up, right, down), so Down is what reaches the
  // default cases below.
  if (code < VK_LEFT || code > VK_DOWN) return 0;
  int a = l->cursor, columns = std::max(l->columns, 1), rows = std::max(l->rows, 1);
  int column = a % columns, row = (a % l->perPage) / columns;
  int next = a;
  // In this mode items run down the columns, so left and right step by a whole column of `rows`
  // items.
  if (l->mode == 1) {
    switch (code) {
      case VK_LEFT: next = a - rows; break;
      case VK_UP: next = a - 1; break;
      case VK_RIGHT: next = a + rows; break;
      default: next = a + 1; break;
    }
  } else {
    // Left and right cross to the same row of the neighbouring page, up and down wrap inside the
    // page. With 4 columns and 3 rows at 12 a page, left from 12 gives 12 + 4 - 12 - 1 = 3, right
    // from 3 gives 12, up from 13 gives 21 and down from 21 gives 13. Results outside the list are
    // clamped by ScrollList_setCursor.
    switch (code) {
      case VK_LEFT: next = column == 0 ? a + columns - l->perPage - 1 : a - 1; break;
      case VK_UP: next = row == 0 ? a + (rows - 1) * columns : a - columns; break;
      case VK_RIGHT: next = column == columns - 1 ? a + l->perPage - columns + 1 : a + 1; break;
      default: next = row == rows - 1 ? a - (rows - 1) * columns : a + columns; break;
    }
  }
  ScrollList_setCursor(l, next, 0);
  return 1;
}

void ScrollList_onMouseDown(ScrollList* l, int pointer, float x, float y) {
  DebugLog(u"down: %f %f\r\n", double(x), double(y));
  if (Empty(l)) return;
  if (!l->scrolling) {
    int hit = ScrollList_hitTest(l, int(float(ScrollList_pageOffset(l, l->page)) + ContainerX(l)), x, y);
    if (hit != -1 && (!l->cursorShown || hit != l->cursor)) {
      l->cursorShown = 0;
      ScrollList_hideCursor(l, hit);
      l->cursor = hit;
      CursorChanged(l);
      l->cursorShown = 1;
      MoveCursorElement(l);
    }
  }
  // Begins even between items or during a slide, so a page can be dragged from any point that
  // reaches the list.
  ListFlick_begin(pointer, int(x), int(y), FLICK_AXIS_X | FLICK_AXIS_Y);
}

void ScrollList_onMouseMove(ScrollList* l, int pointer, float x, float y) {
  if (Empty(l)) return;
  if (ListFlick_isTracking()) {
    ListFlick_update(pointer, int(x), int(y));
    int dx = 0, dy = 0;
    ListFlick_getDelta(&dx, &dy);
    // The first sideways movement hides the cursor, and the release reads that as a drag and not a
    // click.
    if (l->cursorShown && dx != 0) {
      l->cursorShown = 0;
      ScrollList_hideCursor(l, l->cursor);
    }
    int sx = 0, sy = 0;
    ListFlick_getStart(&sx, &sy);
    float d = x - float(sx);
    // Pulling past the first or last page moves a quarter as far: with direction 1, 200 to the
    // right on page 0 shifts the container by 50.
    float factor = (l->page == 0 && d > 0) || (l->page == l->pageCount - 1 && d < 0) ? 0.25f : 1.0f;
    Tween(l->containerAnim, {{u"x", factor * d - float(ScrollList_pageOffset(l, l->page))}}, 0.1f);
    return;
  }
  SetHover(l, ScrollList_hitTest(l, int(float(ScrollList_pageOffset(l, l->page)) + ContainerX(l)), x, y));
}

void ScrollList_onMouseUp(ScrollList* l, int pointer, float x, float y) {
  // Ended before the empty check, so tracking stops even if the list lost its items while the
  // button was down.
  int gesture = ListFlick_end(pointer, int(x), int(y));
  if (Empty(l)) return;
  switch (gesture) {
    case -1:
      return;
    case FLICK_NONE:
      if (l->cursorShown) {
        int hit = ScrollList_hitTest(l, int(float(ScrollList_pageOffset(l, l->page)) + ContainerX(l)), x, y);
        ScrollList_snapToPage(l, l->page);
        // The press already put the cursor on its item, so activation needs press and release on
        // the same one.
        if (hit != -1 && hit == l->cursor) {
          DebugLog(u"o click %d\r\n", l->cursor);
          if (l->owner) l->owner->activate();
        }
      } else {
        ScrollList_snapToPage(l, l->page);
      }
      return;
    case FLICK_LEFT:
    case FLICK_RIGHT: {
      // With direction 1 a flick to the left goes to the next page and one to the right goes back;
      // with other directions it is the reverse.
      int step = (gesture == FLICK_LEFT) == (l->direction == 1) ? 1 : -1;
      ScrollList_scrollToPage(l, l->page + step, 0);
      return;
    }
    default:
      ScrollList_snapToPage(l, l->page);
      return;
  }
}

void ScrollList_onWheel(ScrollList* l, WPARAM wparam) {
  if (Empty(l)) return;
  // The signed high word is the wheel's turn: 120 goes one page back and -120 one page on with
  // direction 1. One message moves one page, however large the turn.
  auto delta = int16_t(uint16_t((uint32_t(wparam) >> 16) & 0xFFFF));
  int step = delta < 0 ? 1 : -1;
  if (l->direction != 1) step = -step;
  ScrollList_scrollToPage(l, l->page + step, 0);
}

void ScrollList_registerClass(const char16_t* name, int (*create)(FrameLayer*),
                              void (*timer)(FrameLayer*, FrameLayerTimer*)) {
  // The first registration of a name stands; a later call changes neither its slots nor its timer.
  if (FrameLayer_findClass(name)) return;
  FrameLayerClass cls{};
  size_t n = std::char_traits<char16_t>::length(name);
  // At most 31 characters are copied into the zeroed record, which leaves room for the end mark.
  std::memcpy(cls.name, name, std::min(n, size_t(31)) * sizeof(char16_t));
  cls.onCreate = create;
  cls.onDestroy = OnDestroy;
  cls.onKey = OnKey;
  cls.onMouse = OnMouse;
  cls.onTimer = OnTimer;
  cls.onFocus = OnFocus;
  FrameLayer_registerClass(&cls);
  // Looked up again because OnTimer searches by the record that layers point to, and `cls` is a
  // local copy.
  OwnerTimers()[FrameLayer_findClass(name)] = timer;
}

// Takes over `owner`, which is freed with the layer. Item count, columns and rows are still to be
// filled in by the caller.
ScrollList* ScrollList_createRecord(FrameLayer* layer, ScrollListInterface* owner) {
  auto* data = new ListData;
  ScrollList_init(&data->list);
  data->list.owner = owner;
  data->list.direction = 1;
  data->list.pageWidth = 1280;
  data->list.pageHeight = 720;
  // The token holds the record's address, so the record must stay where it was allocated.
  data->list.doneToken = ValueArray_newWithPointer(&data->list);
  layer->data = data;
  layer->flags |= FL_TAB_STOP;
  layer->inputMode |= IM_ALL_KEYS;
  return &data->list;
}

FrameLayer* ScrollList_attach(const char16_t* className, FrameLayer* baseLayer, FrameLayer* cursorLayer,
                              FrameLayer* hitLayer) {
  if (!baseLayer || !baseLayer->parent) return nullptr;
  FrameLayer* layer = FrameLayer_create(className, 0, baseLayer->parent);
  // The class's create slot is expected to make the record; without one the new layer is removed
  // again.
  ScrollList* l = ScrollList_of(layer);
  if (!l) {
    FrameLayer_delete(layer);
    return nullptr;
  }
  FrameLayer_SetVisible(layer, 1);
  FrameLayer_SetEnable(layer, 1);
  l->containerAnim = LayerAnim_props(baseLayer);
  int r0[4];
  Rect(l, 0, r0);
  l->cursorAnim = cursorLayer ? LayerAnim_props(cursorLayer) : nullptr;
  if (l->cursorAnim) {
    // The offset takes out the first item's position: with item 0 at 100 the offset is -100, so a
    // cursor x of 100 leaves the picture where the document draws it.
    Tween(l->cursorAnim, {{u"ox", float(-r0[0])}, {u"oy", float(-r0[1])}});
    LayerAnim_setBlinkType(l->cursorAnim, 0);
  }
  l->hitAnim = hitLayer ? LayerAnim_props(hitLayer) : nullptr;
  if (l->hitAnim) Tween(l->hitAnim, {{u"alpha", 0.0f}, {u"ox", float(-r0[0])}, {u"oy", float(-r0[1])}});
  // Timer 0 drives the owner's poll, and OnTimer passes it on to the slot registered with the
  // class.
  FrameLayer_setTimer(layer, 0);
  return layer;
}
