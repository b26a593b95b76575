// The paged list controller of the game screens' item lists (save slots, scene, music, CG and
// movie thumbnails): a layer class whose private data is a `ScrollList`. The controller owns no
// item pictures. It moves three elements of the screen's document through their animation
// property objects (the item container, the cursor frame and the hover frame) with the tweener,
// and tells its owner (`ScrollListInterface`, one implementation per list) where items lie and
// when to build and release the items of a page.
//
// Pages lie side by side, `pageWidth` apart (1280 list units); the container rests at
// x = -(page offset of `page`). Keys move the cursor (grid or column-major), the wheel and
// horizontal flicks change page, a press moves the cursor and a release on the cursor item
// activates it. A page change is a 0.5 s tween of the container; keys are ignored meanwhile.
//
// Decisions of this implementation: a list without items has no page and ignores every input
// (no owner call ever sees a negative index); the wheel reads the sign of the high 16 bits of
// the low 32 bits of its WPARAM; a list deleted while its page tween runs gets no call from
// that tween's end; a release that snaps the container while a page slides (which takes the
// slide's place), or a request for the page the slide is heading to, still brings that page
// change to rest. The list layer answers the pointer's hit test over its own page area only
// (the rectangle around one page's items), not over the whole screen: the buttons a screen
// draws around its list are reached whatever the document's order, and a press inside holds the
// pointer (the capture) until its release, so drags go on outside. Since the list then hears no
// moves once the pointer is over another layer, a watch (a timer of its own while an item is
// under the pointer) takes the hover frame away when the pointer has left. Main thread only.
#pragma once
#include <cstdint>

#include "platform/win_msg.h"

struct FrameLayer;
struct FrameLayerTimer;
struct LayerAnimProps;
struct ValueArray;

// The owner of a list: item geometry and the list's notifications.
class ScrollListInterface {
public:
  virtual ~ScrollListInterface() = default;
  // The rectangle (left, top, right, bottom) of item `index`; the controller passes indexes of
  // the first page and adds the page offset itself. Always true.
  virtual bool itemRect(int index, int out[4]) = 0;
  virtual void activate() = 0;               // Enter, or a release on the cursor item
  virtual void cursorChanged() = 0;          // by a key, a press or the end of a page change
  virtual void pageChanged(int newPage) = 0;  // a page change begins (before `page` moves)
  virtual void scrollFinished() = 0;         // a page change came to rest
};

struct ScrollList {
  ScrollListInterface* owner = nullptr;  // owned: deleted with the list layer
  int32_t itemCount = 0;
  int32_t perPage = 0;
  int32_t cursor = 0;
  int32_t cursorShown = 0;  // the cursor element is shown and follows the cursor
  int32_t hover = -1;       // item under the pointer, -1 for none
  int32_t mode = 0;         // 0 grid, 1 column-major
  int32_t page = 0;
  int32_t pageCount = 0;
  int32_t direction = 0;    // 1 pages to the right, 0 to the left
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  int32_t columns = 1;
  int32_t rows = 1;
  bool scrolling = false;   // a page tween runs
  LayerAnimProps* cursorAnim = nullptr;
  LayerAnimProps* hitAnim = nullptr;
  LayerAnimProps* containerAnim = nullptr;
  ValueArray* doneToken = nullptr;  // handed to page tweens; cleared when the list goes
};

void ScrollList_init(ScrollList* list);
int ScrollList_pageOffset(const ScrollList* list, int page);
ScrollList* ScrollList_of(FrameLayer* layer);  // null for a layer of another kind

void ScrollList_setCursor(ScrollList* list, int index, int immediate);
void ScrollList_scrollToPage(ScrollList* list, int page, int immediate);
void ScrollList_snapToPage(ScrollList* list, int page);
void ScrollList_placeCursor(ScrollList* list, int index);  // the argument is not used
void ScrollList_hideCursor(ScrollList* list, int index);   // the argument is not used
int ScrollList_hitTest(ScrollList* list, int dx, float x, float y);
// The list's page area in the list layer's space: the rectangle around the item rectangles of
// one page (the container at rest). False for a list without items.
bool ScrollList_pageArea(ScrollList* list, int out[4]);
// Whether a point of the list layer's space lies in the page area (edges included).
bool ScrollList_inPageArea(ScrollList* list, float x, float y);
// Input, in the list layer's space; pointer is always 0. 1 when the key was handled.
int ScrollList_onKey(ScrollList* list, int kind, uint32_t code, LPARAM lparam);
void ScrollList_onMouseDown(ScrollList* list, int pointer, float x, float y);
void ScrollList_onMouseUp(ScrollList* list, int pointer, float x, float y);
void ScrollList_onMouseMove(ScrollList* list, int pointer, float x, float y);
void ScrollList_onWheel(ScrollList* list, WPARAM wparam);

// A list layer class: `create` makes the layer's record (ScrollList_createRecord) and owner;
// `timer` (may be null) polls what the owner loads; it receives the layer's timers but the
// controller's hover watch. The shared slots (destroy, key, mouse, timer, focus) are the
// controller's. Registered once per name.
void ScrollList_registerClass(const char16_t* name, int (*create)(FrameLayer*),
                              void (*timer)(FrameLayer*, FrameLayerTimer*));
// A new record on the layer (data), with its owner; the layer becomes a tab stop taking every key.
ScrollList* ScrollList_createRecord(FrameLayer* layer, ScrollListInterface* owner);

// Attaches a list to a screen's document: the list layer (class `className`, id 0) as the last
// child of the parent of `base`'s layer, shown and enabled; the container is `base`'s layer, the
// cursor and hover frames those of `cursor` and `hit` (either may be null). Timer 0 started.
// The list layer, or null when `base` has no layer.
FrameLayer* ScrollList_attach(const char16_t* className, FrameLayer* baseLayer, FrameLayer* cursorLayer,
                              FrameLayer* hitLayer);
