// What the thumbnail pages of the extra screen share (the CG gallery, the scene list and the
// movie gallery): a page's elements found inside the include element of its sub-document, the
// paged thumbnail list (20 items a page, 5 x 4, pages 1280 apart) with its generated items and
// the thumbnails it loads on the loader threads, the row of page dots, the page slider, and the
// tween of an element's layer properties.
//
// Generated items are made from fixed element templates whose values (ids, positions, picture
// names, the "close" element's attributes) are set as attribute values, never formatted into
// element text: a name holding a quote, '<' or '&' keeps its element and value.
//
// A page's module state names its list layer; the list forgets itself there when it is
// deleted (with its document), so no page ever reaches a deleted list. Main thread only.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "svg/svg_node.h"

struct FrameLayer;
struct LayerAnimProps;
struct Resource;
struct ScrollList;
struct XmlNode;

// One tween of a property object under the tween lock (nothing for null); time 0 applies at once.
void Gallery_tween(LayerAnimProps* target, std::initializer_list<std::pair<const char16_t*, float>> keys,
                   float time = 0);
// The property object of an element's layer (null without element or layer).
LayerAnimProps* Gallery_props(XmlNode* element);

// The generated items' elements, from their fixed templates (not yet in any document).
// "c%02d": the closed picture, at (x, y) with width, height, xlink:href and m:srcrect copied from
// the template element "close" (attributes it lacks stay unset).
XmlNode* GalleryItem_closed(const char16_t* id, int x, int y, const XmlNode* close);
// "t%02d": the thumbnail "/data/picture/event/thumbnl/NAME.png" over the item's rectangle.
XmlNode* GalleryItem_thumbnail(const char16_t* id, const int rect[4], const char16_t* name);
// "d%02d": the variation signs at the rectangle's left and bottom, in the font family "diff".
XmlNode* GalleryItem_signs(const char16_t* id, int x, int y, const char16_t* text);
// The part of a name before its first '?'.
std::u16string Gallery_cutName(const char16_t* name);

// The command numbers of a thumbnail page.
struct GalleryCommands {
  int list = 0;      // sent with code 100 to the host when an item is activated
  int dot = 0;       // page dot n (from 1) is dot + n
  int option = 0;    // page option n (from 0, below the page count) is option + n
  int tab = 0;       // tab n (from 0, below the tab count) is tab + n
  int up = 0;        // previous page, wrapping
  int down = 0;      // next page, wrapping
  int slider = 0;    // the page slider
  int percent = 0;   // the completion text
  int pageText = 0;  // "pagei" (the page's number); "pagen" (the page count) is the next number
};

// A thumbnail page: its sub-document (prefix), its list class, its commands and the item owner
// answers.
struct GalleryPage {
  const char16_t* prefix = u"";     // "cg", "scene", "movie": elements are "prefix#id"
  const char16_t* listClass = u"";  // "CGLIST", "SCENELIST", "MOVIELIST"
  GalleryCommands commands;
  bool signs = false;                   // items get "d%02d" (CG)
  bool optionMovesSlider = false;       // a page option also sets the slider's position
  bool pageButtonsFollowCount = false;  // "pageprev" and "pagenext" shown with two pages or more
  // The page's notion of an item (its group, scene or movie).
  int (*itemCount)() = nullptr;
  bool (*isOpen)(int item) = nullptr;
  std::u16string (*thumbnailName)(int item) = nullptr;  // resolved for its texture, and the "t%02d" picture
  std::u16string (*signText)(int item) = nullptr;
  SVGUIHandler handler = nullptr;
  void (*showPage)(FrameLayer* ctx, int page) = nullptr;
  void (*selectTab)(FrameLayer* ctx, int tab) = nullptr;

  // State.
  FrameLayer* host = nullptr;
  FrameLayer* doc = nullptr;   // the host's screen object (child 1)
  FrameLayer* list = nullptr;  // null until attached, and once deleted
  std::map<int, Resource*> pending;
  int pageLeft = -1;
  int tab = 0;       // the current tab
  int tabCount = 0;  // tabs bound (0 to 10)
  int options = 0;   // page option buttons bound (0 to 10)
};

// "prefix#id" in the host's screen object.
XmlNode* GalleryPage_find(GalleryPage* page, const char16_t* id);
// Binds "prefix#id", else the plain id, to the number with the page's handler.
bool GalleryPage_bind(GalleryPage* page, const char16_t* id, int number);
// The layer of the include element that holds the page's document.
FrameLayer* GalleryPage_include(GalleryPage* page);
ScrollList* GalleryPage_list(GalleryPage* page);
int GalleryPage_pageCount(GalleryPage* page);  // 0 without a list
int GalleryPage_currentPage(GalleryPage* page);

// Registers the class, creates the list beside "list_base" with "cursor" and "hit", records the
// item count and page count at this moment, and loads page 0. False when the document lacks
// "list_base" or its layer.
bool GalleryPage_attach(GalleryPage* page, FrameLayer* host);
void GalleryPage_loadPage(GalleryPage* page, int p);
void GalleryPage_unloadPage(GalleryPage* page, int p);
// The list takes a new item count (a new selection of what it shows): the shown page's items go,
// the page dots of the old count with them, the cursor stays within the items, and the shown page
// is made again while it still holds items.
void GalleryPage_setItemCount(GalleryPage* page, int count);
// One step of the thumbnails in progress (the list's timer 0): at most one is completed.
void GalleryPage_pollThumbnails(GalleryPage* page);
// The item's thumbnail (and signs) now, when its page is shown or about to be.
void GalleryPage_insertThumbnail(GalleryPage* page, int item);
// Every pending thumbnail cancelled and released; the list forgotten.
void GalleryPage_reset(GalleryPage* page);
// Creates the item's closed picture and asks for its thumbnail when the item is open.
void GalleryPage_createItem(GalleryPage* page, int item);

// Page dots ("p%d_off", "p%d_on", "p%d_btn" under "page_base", from the templates "p_off" and
// "p_on"), made only with two pages or more.
void GalleryPage_buildDots(GalleryPage* page, int pageCount);
void GalleryPage_removeDots(GalleryPage* page, int pageCount);
void GalleryPage_updateDots(GalleryPage* page, int current, int pageCount);
// A dot's hover (grow to 1) and leave (back to the row's scale).
void GalleryPage_scaleDot(GalleryPage* page, int index, bool full, int pageCount);
// A fixed slot's picture (the image bound to `image`, list box row `row` of the box bound to
// `listBox`): for an open item its thumbnail (the slot hidden when it does not load), for a
// closed one the "./cg_none.png" beside the slot's document, past the items nothing (hidden).
// The row is enabled for an open item only.
enum GallerySlot { GALLERY_SLOT_PAST = -1, GALLERY_SLOT_CLOSED = 0, GALLERY_SLOT_OPEN = 1 };
void GalleryPage_setSlot(GalleryPage* page, uint32_t image, uint32_t listBox, int row, GallerySlot slot,
                         const char16_t* thumbnail);
// The close (2, 6) of a page's element handler: a nonzero code plays its interface sound; code 0
// stops the system music when the page's [SYSTEMBGM] entry differs from the title's, plays
// "CANCEL" and ends the modal loop with 2. False for another command.
bool GalleryPage_exitCommand(int command, int code, const char16_t* bgmName);
// The page commands the thumbnail pages share, with the page's numbers; false for another
// command. With `pages` pages and the current page `current`:
// - page dot n (dot + 1 + n): code 0 shows page n (after "CHECK") unless it is the current
//   one; 5 grows its dot (after "MOUSEOVER") and 6 shrinks it back, both only for another page;
// - page option n (option + n) and tab n (tab + n): code 0 shows page n ("CHECK",
//   then the slider's position when optionMovesSlider) or selects tab n (then "CHECK"), unless it
//   is the current one;
// - up and down: code 0 with two pages or more: "CHECK", the page before or after (wrapping),
//   the slider's position; other codes nothing;
// - the slider: code 9 shows the page of its position, other nonzero codes their notify sound.
// Other nonzero codes of the dots, options and tabs play their interface sound.
bool GalleryPage_pageCommand(GalleryPage* page, FrameLayer* ctx, int command, int code, intptr_t parameter, int pages,
                             int current);
// A tab chosen (after the page's own selection): the tab radio at it, the page dots made again
// for `pages`, the page options shown with two pages or more when the page has fixed slots
// (`slots`), the completion text "%3d%%" of `rate`, the slider from 0 and page 0 shown.
void GalleryPage_tabChosen(GalleryPage* page, FrameLayer* ctx, int pages, bool slots, int rate);
// The page dots for page p; with pageButtonsFollowCount (and "page_base") "pageprev" and
// "pagenext" shown with two pages or more.
void GalleryPage_updatePageButtons(GalleryPage* page, int p, int pages);
// The page numbers ("%d" of current + 1 and of pages) and the page buttons for page p.
void GalleryPage_showNumbers(GalleryPage* page, int p, int current, int pages);
// Binds "form" with n = 1 to `most` to first + n - 1 while the element exists; how many were bound.
int GalleryPage_bindRun(GalleryPage* page, const char16_t* form, int first, int most);
// What the three pages bind alike: "frame_text" to `frameCommand` (its xlink:href set to
// `frameText`), "list", "percent", "pagei", "pagen", "slider_sb", "up_btn", "down_btn" to their
// commands, the page options "page_%02d_opt" and the tabs `tabForm` (counted), and "exit_btn" to 6.
void GalleryPage_bindCommon(GalleryPage* page, int frameCommand, const char16_t* frameText, const char16_t* tabForm);
// The list's cursor applied again (its page scrolled to) and the keyboard focus to the list.
void GalleryPage_focusList(GalleryPage* page);
// The slider: range 0..max(pages - 1, 0), page 1, position 0; or only its position.
void GalleryPage_initSlider(GalleryPage* page, uint32_t number, int pageCount);
void GalleryPage_setSlider(GalleryPage* page, uint32_t number, int position);
