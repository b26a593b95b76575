// LISTBOX3D: items, cursor and scrolling, grid navigation, picking, keys, pointer and timers.
//
// Sections: the record; the grid; picking; input; the class and its operations.
#include "widgets/listbox3d.h"

#include <algorithm>
#include <vector>

#include "base/debug_opt.h"
#include "render/draw.h"
#include "scene/frame_layer.h"
#include "shell/process.h"
#include "widgets/scrollbar3d.h"
#include "widgets/widget_common.h"
#include "widgets/widget_pointer.h"

namespace {

// Runs while an item is hovered; onTimer uses it to notice that the pointer has gone.
constexpr int kHoverTimer = 1;


// The rectangle is relative to the top left of the list's content, before scrolling. The value is
// a number kept for the caller; nothing in the list acts on it.
struct ListBox3DItem {
  int32_t flags = 0;
  RectF rect = {0, 0, 0, 0};
  int32_t value = 0;
};

// hover and cursor are item indices, with -1 for none. rect is the visible area in the layer's own
// coordinates, and scroll is how far the content has moved up inside it.
struct ListBox3DData {
  uint32_t flags = 0;
  std::vector<ListBox3DItem> items;
  int32_t hover = -1;
  int32_t cursor = -1;
  int32_t columns = 6;
  int32_t rows = 5;
  float scroll = 0;
  RectF rect = {0, 0, 0, 0};
  FrameLayer* notifyTarget = nullptr;
};

// Also serves as the mark of the class: dataOf and ListBox3D_is recognise a list by this function.
constexpr auto onCreate = WidgetData_create<ListBox3DData>;

ListBox3DData* dataOf(const FrameLayer* layer) { return WidgetData_of<ListBox3DData>(layer, onCreate); }

void notify(FrameLayer* layer, const ListBox3DData* d, int code) {
  // A notify target replaces the parent as the receiver, but the id sent is still that of the
  // list.
  FrameLayer_notifyParent(d->notifyTarget ? d->notifyTarget : layer->parent, layer->id, code, 0);
}

int32_t count(const ListBox3DData* d) { return static_cast<int32_t>(d->items.size()); }

bool enabled(const ListBox3DData* d, int32_t i) {
  // The range is tested first, so -1 and stale indices count as not enabled.
  return i >= 0 && i < count(d) && !(d->items[size_t(i)].flags & LISTBOX3D_ITEM_DISABLED);
}

// --- The grid -------------------------------------------------------------------------------------------

// Items per line of the order: columns (row-major) or rows (column-major); below 1 the count.
int32_t lineLength(const ListBox3DData* d) {
  int32_t k = (d->flags & LISTBOX3D_COLUMN_MAJOR) ? d->rows : d->columns;
  // With no usable setting all items form a single line. The result is 0 only for an empty list,
  // which neighbour turns away before anything is divided by it.
  return k < 1 ? count(d) : k;
}

// Lines that hold an item at place p of a line.
int32_t linesAt(int32_t n, int32_t k, int32_t p) { return p <= (n - 1) % k ? (n - 1) / k + 1 : (n - 1) / k; }

// Up and Down along the lines, as the row-major order names them (column-major order turns the
// keys before it comes here).
int32_t lineStep(int32_t n, int32_t k, int32_t i, bool up) {
  // Example with 8 items in lines of 3, the last line holding 6 and 7. Up from 2 finds no line
  // above and goes to the bottom of the place before it, item 7; Down from 7 goes to the top of
  // the next place, item 2. Up from 0 and Down from 5 have nowhere to go and give -1.
  int32_t line = i / k, place = i % k;
  if (up) {
    if (line > 0) return i - k;
    if (place == 0) return -1;
    return (linesAt(n, k, place - 1) - 1) * k + place - 1;
  }
  if (i + k < n) return i + k;
  // The minimum covers a list shorter than one line, where places beyond the last item do not
  // exist.
  if (place + 1 < std::min(k, n)) return place + 1;
  return -1;
}

int32_t neighbour(const ListBox3DData* d, int32_t i, uint32_t key) {
  int32_t n = count(d);
  if (n == 0) return -1;
  if (key == VK_HOME) return 0;
  if (key == VK_END) return n - 1;
  // Without a valid starting item an arrow key goes to the first one. Home and End are answered
  // above because they do not depend on the start.
  if (i < 0 || i >= n) return 0;
  // In column-major order neighbouring indices lie below each other, so the keys are exchanged and
  // the row-major rules apply. With 5 rows, Right from item 2 becomes Down and gives item 7.
  if (d->flags & LISTBOX3D_COLUMN_MAJOR) {
    switch (key) {
      case VK_LEFT: key = VK_UP; break;
      case VK_UP: key = VK_LEFT; break;
      case VK_RIGHT: key = VK_DOWN; break;
      case VK_DOWN: key = VK_RIGHT; break;
      default: break;
    }
  }
  switch (key) {
    // Left and Right run through the whole order and wrap at its ends; adding n keeps the
    // remainder from being negative at item 0.
    case VK_LEFT: return (i + n - 1) % n;
    case VK_RIGHT: return (i + 1) % n;
    case VK_UP: return lineStep(n, lineLength(d), i, true);
    case VK_DOWN: return lineStep(n, lineLength(d), i, false);
    default: return -1;
  }
}

// --- Picking -----------------------------------------------------------------------------------------------

bool holds(const RectF& r, float x, float y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

// The point where the window point's ray meets the layer's surface, layer-local.
bool localPoint(const FrameLayer* layer, float x, float y, D3DXVECTOR2* out) {
  Ray ray;
  Widget_pointRay(layer, x, y, &ray);
  D3DXMATRIX world, inverse;
  FrameLayer_worldMatrix(layer, &world);
  // A layer scaled to nothing has no inverse and cannot be hit.
  if (!D3DXMatrixInverse(&inverse, nullptr, &world)) return false;
  D3DXVECTOR3 origin, direction;
  // The origin is a point and takes the translation too; the direction is turned and scaled only.
  D3DXVec3TransformCoord(&origin, &ray.origin, &inverse);
  D3DXVec3TransformNormal(&direction, &ray.direction, &inverse);
  // In local space the surface is the plane z = 0. A ray parallel to it has no crossing, and a
  // negative t lies behind the ray's origin. An origin z of -10 with a direction z of 2 crosses at
  // t = 5.
  if (direction.z == 0) return false;
  float t = -origin.z / direction.z;
  if (t < 0) return false;
  out->x = origin.x + t * direction.x;
  out->y = origin.y + t * direction.y;
  return true;
}

int32_t itemAt(const FrameLayer* layer, const ListBox3DData* d, float x, float y) {
  D3DXVECTOR2 p;
  if (!localPoint(layer, x, y, &p) || !holds(d->rect, p.x, p.y)) return -1;
  // Item rectangles do not move when the list scrolls, so the point is moved into the content
  // instead. With a top of 100 and a scroll of 40, a point at y 130 is tested at 70.
  float dx = p.x - d->rect.left, dy = p.y - (d->rect.top - d->scroll);
  // Edges belong to both neighbours, so on a shared edge the item with the lower index wins.
  // Disabled items are passed over and let an item beneath them be found.
  for (size_t i = 0; i < d->items.size(); ++i) {
    const ListBox3DItem& item = d->items[i];
    if (!(item.flags & LISTBOX3D_ITEM_DISABLED) && holds(item.rect, dx, dy)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t itemAtCursor(const FrameLayer* layer, const ListBox3DData* d) {
  D3DXVECTOR2 p;
  Widget_getPointerPoint(&p);
  return itemAt(layer, d, p.x, p.y);
}

// --- Input -------------------------------------------------------------------------------------------------

void setHover(FrameLayer* layer, ListBox3DData* d, int32_t item) {
  if (item != -1) FrameLayer_setTimer(layer, kHoverTimer);
  else FrameLayer_killTimer(layer, kHoverTimer);
  // Stored before the notification, so that a receiver asking for the hover gets the new item.
  d->hover = item;
  notify(layer, d, LISTBOX3D_NOTIFY_HOVER_CHANGED);
}

void moveByKey(FrameLayer* layer, ListBox3DData* d, uint32_t key) {
  int32_t n = count(d);
  int32_t candidate = neighbour(d, d->cursor, key);
  // At most n candidates are tried, which ends the search when every item is disabled; the cursor
  // then stays where it is.
  for (int32_t step = 0; step < n && candidate != -1; ++step) {
    if (enabled(d, candidate)) {
      ListBox3D_setCursor(layer, candidate);
      return;
    }
    // neighbour gives the same answer for Home and End each time, so the search goes on from the
    // candidate by hand, forward from the first item or backward from the last. With items 0 and 1
    // disabled, Home reaches 2.
    if (key == VK_HOME) candidate = (candidate + 1) % n;
    else if (key == VK_END) candidate = (candidate + n - 1) % n;
    else candidate = neighbour(d, candidate, key);
  }
}

intptr_t onKey(FrameLayer* layer, int kind, uint32_t key, LPARAM lparam) {
  ListBox3DData* d = dataOf(layer);
  if (!d || kind != KEY_DOWN) return 0;
  switch (key) {
    case VK_TAB: FrameLayer_moveFocus((Input_getKeyState(VK_SHIFT) & 0x8000) != 0); return 0;
    case VK_RETURN:
    case VK_SPACE:
    case 'Z':
      // The notification carries no index; the receiver can ask for the cursor.
      if (count(d) > 0) notify(layer, d, LISTBOX3D_NOTIFY_ACTIVATE);
      return 0;
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: moveByKey(layer, d, key); return 0;
    default: return FrameLayer_groupKeyHandler(layer, kind, key, lparam);
  }
}

intptr_t onMouse(FrameLayer* layer, int kind, WPARAM wparam) {
  ListBox3DData* d = dataOf(layer);
  if (!d) return 0;
  switch (kind) {
    case MOUSE_MOVE: {
      int32_t item = itemAtCursor(layer, d);
      // Moves within the same item send nothing.
      if (item != d->hover) setHover(layer, d, item);
      return 0;
    }
    case MOUSE_LDOWN: {
      if (layer->flags & FL_TAB_STOP) FrameLayer_SetFocus(layer);
      int32_t item = itemAtCursor(layer, d);
      if (item != -1) ListBox3D_setCursor(layer, item);
      return 0;
    }
    case MOUSE_LUP:
      // The release must be over an enabled item, but what is activated is the cursor, which the
      // press has normally set.
      if (itemAtCursor(layer, d) != -1 && d->cursor != -1) notify(layer, d, LISTBOX3D_NOTIFY_ACTIVATE);
      return 0;
    case MOUSE_HITTEST: {
      D3DXVECTOR2 p;
      Widget_getPointerPoint(&p);
      // The whole list area counts as hit, gaps and disabled items included. p goes in as the
      // window point and comes back as the local one before holds reads it.
      return localPoint(layer, p.x, p.y, &p) && holds(d->rect, p.x, p.y) ? 1 : 0;
    }
    // The high word is signed: 0xFF88 is -120 and moves Down. A wheel turn moves the cursor by one
    // item, like a key.
    case MOUSE_WHEEL: moveByKey(layer, d, static_cast<int16_t>(HiWord(wparam)) < 0 ? VK_DOWN : VK_UP); return 0;
    default: return 0;
  }
}

void onTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  ListBox3DData* d = dataOf(layer);
  if (!d || timer->id != kHoverTimer) return;
  // onMouse updates the hover only when a move arrives. This check also ends it when the pointer
  // has left without one, is hidden, or the layer no longer takes input.
  if (FrameLayer_isInputEnabled(layer) && System_isCursorShown() && itemAtCursor(layer, d) != -1) return;
  d->hover = -1;
  notify(layer, d, LISTBOX3D_NOTIFY_HOVER_CHANGED);
  FrameLayer_killTimer(layer, kHoverTimer);
}

void onFocus(FrameLayer* layer, int gained) {
  if (ListBox3DData* d = dataOf(layer)) notify(layer, d, gained ? LISTBOX3D_NOTIFY_FOCUS_GAINED : LISTBOX3D_NOTIFY_FOCUS_LEFT);
}

void onDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  ListBox3DData* d = dataOf(layer);
  // Nothing is drawn outside debug drawing; the items' own appearance is not the list's business.
  if (!d || !DebugOpt_getDrawDebug()) return;
  Render_setTransform(D3DTS_WORLD, &context->world);
  Render_fillRect(&d->rect, FrameLayer_isInputEnabled(layer) ? 0x40FFFF00u : 0x400000FFu);
  // Outlines are drawn at the rectangles as stored, without the list's origin or scroll.
  for (const ListBox3DItem& item : d->items)
    Render_drawRectOutline(&item.rect, (item.flags & LISTBOX3D_ITEM_DISABLED) ? 0xFFFFFF00u : 0xFF0000FFu);
}

}  // namespace

// --- The class and its operations ---------------------------------------------------------------------------

void ListBox3D_registerClass() {
  FrameLayerClass c{};
  c.onCreate = onCreate;
  c.onDestroy = WidgetData_destroy<ListBox3DData>;
  c.onDraw = onDraw;
  c.onKey = onKey;
  c.onMouse = onMouse;
  c.onTimer = onTimer;
  c.onFocus = onFocus;
  Widget_registerClass(u"LISTBOX3D", c);
}

FrameLayer* ListBox3D_create(int32_t id, FrameLayer* parent) {
  ListBox3D_registerClass();
  return FrameLayer_create(u"LISTBOX3D", id, parent);
}

bool ListBox3D_is(const FrameLayer* layer) { return layer && layer->cls && layer->cls->onCreate == onCreate; }

uint32_t ListBox3D_getFlags(FrameLayer* layer) {
  ListBox3DData* d = dataOf(layer);
  return d ? d->flags : 0;
}

void ListBox3D_setFlags(FrameLayer* layer, uint32_t flags) {
  if (ListBox3DData* d = dataOf(layer)) d->flags = flags;
}

void ListBox3D_addItem(FrameLayer* layer, int32_t value) {
  ListBox3DData* d = dataOf(layer);
  if (!d) return;
  ListBox3DItem item;
  item.value = value;
  // A new item is enabled but has a zero rectangle; it needs ListBox3D_setItemRect before it
  // offers an area to pick.
  d->items.push_back(item);
}

void ListBox3D_clear(FrameLayer* layer) {
  if (ListBox3DData* d = dataOf(layer)) d->items.clear();
}

int32_t ListBox3D_count(FrameLayer* layer) {
  ListBox3DData* d = dataOf(layer);
  return d ? count(d) : 0;
}

bool ListBox3D_getItemRect(FrameLayer* layer, int32_t i, RectF* out) {
  ListBox3DData* d = dataOf(layer);
  *out = {0, 0, 0, 0};
  // The output has already been zeroed, so a caller that ignores the result reads an empty
  // rectangle.
  if (!d || i < 0 || i >= count(d)) return false;
  *out = d->items[size_t(i)].rect;
  return true;
}

void ListBox3D_setItemRect(FrameLayer* layer, int32_t i, const RectF* rect) {
  ListBox3DData* d = dataOf(layer);
  if (d && rect && i >= 0 && i < count(d)) d->items[size_t(i)].rect = *rect;
}

int32_t ListBox3D_getItemFlags(FrameLayer* layer, int32_t i) {
  ListBox3DData* d = dataOf(layer);
  return d && i >= 0 && i < count(d) ? d->items[size_t(i)].flags : 0;
}

int32_t ListBox3D_setItemFlags(FrameLayer* layer, int32_t i, int32_t flags) {
  ListBox3DData* d = dataOf(layer);
  // 0 is answered for a bad index, the same as for an item that had no flags.
  if (!d || i < 0 || i >= count(d)) return 0;
  int32_t old = d->items[size_t(i)].flags;
  d->items[size_t(i)].flags = flags;
  return old;
}

int32_t ListBox3D_getItemValue(FrameLayer* layer, int32_t i) {
  ListBox3DData* d = dataOf(layer);
  // -1 marks a bad index or layer, and cannot be told from a stored value of -1.
  return d && i >= 0 && i < count(d) ? d->items[size_t(i)].value : -1;
}

void ListBox3D_setRect(FrameLayer* layer, const RectF* rect) {
  ListBox3DData* d = dataOf(layer);
  if (d && rect) d->rect = *rect;
}

void ListBox3D_setGrid(FrameLayer* layer, int32_t rows, int32_t columns) {
  ListBox3DData* d = dataOf(layer);
  if (!d) return;
  // Stored as given; lineLength handles values below 1 when the grid is used.
  d->rows = rows;
  d->columns = columns;
}

void ListBox3D_setNotifyTarget(FrameLayer* layer, FrameLayer* target) {
  if (ListBox3DData* d = dataOf(layer)) d->notifyTarget = target;
}

int32_t ListBox3D_getCursor(FrameLayer* layer) {
  // A scroll bar layer is accepted as well and answers with its page; ListBox3D_getHover likewise
  // answers with its position.
  if (ScrollBar3D_is(layer)) return ScrollBar3D_getPage(layer);
  ListBox3DData* d = dataOf(layer);
  return d ? d->cursor : -1;
}

int32_t ListBox3D_getHover(FrameLayer* layer) {
  if (ScrollBar3D_is(layer)) return ScrollBar3D_getPosition(layer);
  ListBox3DData* d = dataOf(layer);
  return d ? d->hover : -1;
}

float ListBox3D_getScroll(FrameLayer* layer) {
  ListBox3DData* d = dataOf(layer);
  return d ? d->scroll : 0;
}

void ListBox3D_setCursor(FrameLayer* layer, int32_t i) {
  ListBox3DData* d = dataOf(layer);
  if (!d || d->items.empty() || i == d->cursor) return;
  // The index is not checked against the items: -1 is accepted and clears the cursor, with the
  // notification sent just below as there is no rectangle to scroll to.
  d->cursor = i;
  RectF item;
  if (!ListBox3D_getItemRect(layer, i, &item)) {
    notify(layer, d, LISTBOX3D_NOTIFY_CURSOR_MOVED);
    return;
  }
  float height = d->rect.bottom - d->rect.top;
  // Scrolls only as far as the item needs. With a scroll of 40 and a height of 100, an item from
  // 130 to 170 ends below 140, so the scroll becomes 70. ListBox3D_setScroll sends the cursor
  // notification itself, which is why only the last branch does so here.
  if (item.top < d->scroll) ListBox3D_setScroll(layer, item.top);
  else if (d->scroll + height < item.bottom) ListBox3D_setScroll(layer, item.bottom - height);
  else notify(layer, d, LISTBOX3D_NOTIFY_CURSOR_MOVED);
}

void ListBox3D_setScroll(FrameLayer* layer, float offset) {
  ListBox3DData* d = dataOf(layer);
  if (!d) return;
  bool changed = d->scroll != offset;
  d->scroll = offset;
  // A change of scroll is reported with the same code as a cursor move. The offset is not limited
  // to the content.
  if (changed) notify(layer, d, LISTBOX3D_NOTIFY_CURSOR_MOVED);
}

bool ListBox3D_selectEnabled(FrameLayer* layer) {
  ListBox3DData* d = dataOf(layer);
  if (!d || d->cursor == -1) return false;
  int32_t n = count(d);
  int32_t i = d->cursor;
  // Starts at the cursor itself and goes backward, wrapping at the front. With 5 items, the cursor
  // on 1 and items 1 and 0 disabled, it settles on 4. A cursor that is already enabled stays,
  // without a notification.
  for (int32_t step = 0; step < n; ++step, i = (i + n - 1) % n) {
    if (enabled(d, i)) {
      ListBox3D_setCursor(layer, i);
      return true;
    }
  }
  return false;
}

void ListBox3D_clearHover(FrameLayer* layer) {
  ListBox3DData* d = dataOf(layer);
  // Without a hover there is nothing to report, and the timer is not running.
  if (!d || d->hover == -1) return;
  d->hover = -1;
  notify(layer, d, LISTBOX3D_NOTIFY_HOVER_CHANGED);
  FrameLayer_killTimer(layer, kHoverTimer);
}

int32_t ListBox3D_neighbour(FrameLayer* layer, int32_t i, uint32_t key) {
  ListBox3DData* d = dataOf(layer);
  return d ? neighbour(d, i, key) : -1;
}

int32_t ListBox3D_itemAt(FrameLayer* layer, float x, float y) {
  ListBox3DData* d = dataOf(layer);
  return d ? itemAt(layer, d, x, y) : -1;
}
