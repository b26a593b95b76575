// The layer class "LISTBOX3D": the list behind every list of the SVG screens. A rectangle holds
// items laid out on a grid, with a cursor (the selected item), a hover item, a vertical scroll
// offset, keyboard navigation over enabled items and pointer picking through the layer's
// camera. It draws nothing but its debug frames; its parent places the document's cursor and
// hover pictures.
//
// Codes to the parent (or to the notify target when one is set; data 0): 1 the cursor moved or
// the scroll offset changed, 4 focus gained, 5 focus left, 100 activate the cursor item (Enter,
// Space, Z, or a left-button release on an item), 101 the hover item changed.
//
// Order: column-major (flag 0x1) runs items down a column of "rows" items, then on to the next
// column; row-major runs them along a row of "columns" items, then on to the next row. Rows or
// columns below 1 mean the item count: all items in one column, or all in one row. In
// column-major order the arrow keys act turned: Left as Up, Up as Left, Right as Down, Down as
// Right. Left and Right wrap around the list; Up and Down move by a line, going on to the end of
// the previous line or the start of the next one at the grid's edge. A key's search skips
// disabled items in its own direction (after Home forward, after End backward).
//
// Main thread only.
#pragma once
#include <cstdint>

#include "base/rect.h"

struct FrameLayer;

enum : uint32_t { LISTBOX3D_COLUMN_MAJOR = 0x1 };
// The codes above, as the list's parent and the owners of its SVG list receive them.
enum : int {
  LISTBOX3D_NOTIFY_CURSOR_MOVED = 1,
  LISTBOX3D_NOTIFY_FOCUS_GAINED = 4,
  LISTBOX3D_NOTIFY_FOCUS_LEFT = 5,
  LISTBOX3D_NOTIFY_ACTIVATE = 100,
  LISTBOX3D_NOTIFY_HOVER_CHANGED = 101,
};
enum : int32_t { LISTBOX3D_ITEM_DISABLED = 0x1 };

void ListBox3D_registerClass();
// A new list: empty, cursor and hover -1, 6 columns, 5 rows, scroll 0.
FrameLayer* ListBox3D_create(int32_t id, FrameLayer* parent);
bool ListBox3D_is(const FrameLayer* layer);

uint32_t ListBox3D_getFlags(FrameLayer* layer);
void ListBox3D_setFlags(FrameLayer* layer, uint32_t flags);

// Appends {flags 0, empty rectangle, value}.
void ListBox3D_addItem(FrameLayer* layer, int32_t value);
// Removes every item; cursor, hover and scroll stay as they were.
void ListBox3D_clear(FrameLayer* layer);
int32_t ListBox3D_count(FrameLayer* layer);
// Item rectangles are relative to the list area's top-left corner, before scrolling. False
// (out zero) when i is out of range.
bool ListBox3D_getItemRect(FrameLayer* layer, int32_t i, RectF* out);
void ListBox3D_setItemRect(FrameLayer* layer, int32_t i, const RectF* rect);  // i must exist
int32_t ListBox3D_getItemFlags(FrameLayer* layer, int32_t i);                 // 0 out of range
int32_t ListBox3D_setItemFlags(FrameLayer* layer, int32_t i, int32_t flags);  // the old flags
int32_t ListBox3D_getItemValue(FrameLayer* layer, int32_t i);                 // -1 out of range
void ListBox3D_setRect(FrameLayer* layer, const RectF* rect);
void ListBox3D_setGrid(FrameLayer* layer, int32_t rows, int32_t columns);
void ListBox3D_setNotifyTarget(FrameLayer* layer, FrameLayer* target);

// On a ScrollBar3D these two answer its position and its page.
int32_t ListBox3D_getCursor(FrameLayer* layer);  // -1 for none
int32_t ListBox3D_getHover(FrameLayer* layer);   // -1 for none
float ListBox3D_getScroll(FrameLayer* layer);

// Nothing for an empty list or the cursor already there. Otherwise the cursor moves and the item
// is scrolled into view: an item above the view puts its top at the list's top, one below it
// its bottom at the list's bottom (the scroll change sends code 1); an item in view sends code 1
// without scrolling.
void ListBox3D_setCursor(FrameLayer* layer, int32_t i);
// Stores the offset; code 1 when it changed.
void ListBox3D_setScroll(FrameLayer* layer, float offset);
// From the cursor backwards (wrapping) the first enabled item becomes the cursor: true; false
// when the cursor is -1 or no item is enabled.
bool ListBox3D_selectEnabled(FrameLayer* layer);
// The hover becomes -1 with code 101 (nothing when it is -1).
void ListBox3D_clearHover(FrameLayer* layer);

// The item a key leads to from item i (virtual keys Left, Up, Right, Down, Home, End); -1 where
// the grid ends or the list is empty. From -1 (no cursor) an arrow leads to item 0.
int32_t ListBox3D_neighbour(FrameLayer* layer, int32_t i, uint32_t key);
// The first enabled item under the window point (client coordinates), -1 for none.
int32_t ListBox3D_itemAt(FrameLayer* layer, float x, float y);
