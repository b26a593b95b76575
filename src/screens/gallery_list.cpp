// The thumbnail pages' shared machinery. Sections: tweens and item templates; the page's
// elements; the list class, its owner and the thumbnails; page dots and the slider.
#include "screens/gallery_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "adv/stage/media_path.h"
#include "anim/tweener.h"
#include "anim/value.h"
#include "format/xml.h"
#include "mixer/system_sound.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "resource/dib_res.h"
#include "resource/res_cache.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "screens/screen_bind.h"
#include "screens/scroll_list.h"
#include "shell/app.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"
#include "widgets/button3d.h"
#include "widgets/listbox3d.h"
#include "widgets/scrollbar3d.h"
#include "widgets/svg_include.h"
#include "widgets/svg_list.h"

namespace {

// Must stay equal to the 5 columns times 4 rows set in CreateList and laid out by GridRect, since
// paging, item numbers and the poll's page test all divide by it.
constexpr int kPerPage = 20;

// The grid of every thumbnail list: 5 x 4 items of 197 x 111, pages 1280 apart.
void GridRect(int i, int out[4]) {
  // Left, top, right and bottom in list coordinates. Item 27 is on page 1 in column 2 and row 1,
  // so it starts at x = 1280 + 2 * 209 + 125 = 1823 and y = 123 + 171 = 294 and ends at 2020, 405.
  // Steps of 209 and 123 leave 12 between neighbours.
  out[0] = (i / kPerPage) * 1280 + (i % kPerPage % 5) * 209 + 125;
  out[1] = (i % kPerPage / 5) * 123 + 171;
  out[2] = out[0] + 197;
  out[3] = out[1] + 111;
}

// Items count from 0 but ids from 1: item 0 with letter "c" is "c01". The letter tells an item's
// layers apart: "c" is the closed picture, "t" the thumbnail, "d" the text over it.
std::u16string ItemId(const char16_t* letter, int item) { return Fmt_String(u"%s%02d", letter, item + 1); }

// Carries the page into CreateList, whose only argument is the new layer. GalleryPage_attach sets
// it just around the list's creation, so it is null at other times.
GalleryPage*& Attaching() {
  static GalleryPage* page = nullptr;  // main thread: the page whose list is being created
  return page;
}

// Connects one list's callbacks to its page. It keeps a plain pointer to the page, so the page
// must outlive the list.
class Owner : public ScrollListInterface {
public:
  explicit Owner(GalleryPage* page) : page_(page) {}
  ~Owner() override {
    // The page may already have been reset or attached to a newer list, so its pointer is cleared
    // only if it still names this layer.
    if (layer_ && page_->list == layer_) page_->list = nullptr;
  }
  void setLayer(FrameLayer* layer) { layer_ = layer; }
  GalleryPage* page() const { return page_; }

  bool itemRect(int index, int out[4]) override {
    GridRect(index, out);
    return true;
  }
  void activate() override { FrameLayer_SendMessage(page_->host, page_->commands.list, 100, 0); }
  void cursorChanged() override {}
  // The page being left stays in the tree while the list slides and is removed by scrollFinished.
  // At most one such page is remembered, in pageLeft.
  void pageChanged(int newPage) override {
    // A second page change can come before the first slide ends. Going from page 0 to 1 and
    // straight back, page 0 is still marked as left: it is removed here and built afresh below, so
    // scrollFinished removes page 1 and not the page on show.
    if (page_->pageLeft != -1) GalleryPage_unloadPage(page_, page_->pageLeft);
    ScrollList* l = GalleryPage_list(page_);
    // Relies on the list still holding the old page number during this call; newPage is the one it
    // is moving to.
    page_->pageLeft = l ? l->page : -1;
    GalleryPage_loadPage(page_, newPage);
    GalleryPage_updatePageButtons(page_, newPage, l ? l->pageCount : 0);
  }
  void scrollFinished() override {
    if (page_->pageLeft != -1) GalleryPage_unloadPage(page_, page_->pageLeft);
    page_->pageLeft = -1;
  }

private:
  GalleryPage* page_;
  FrameLayer* layer_ = nullptr;
};

// The cast gives null for a list whose owner is of another class, so callers must check the
// result.
Owner* OwnerOf(FrameLayer* layer) {
  ScrollList* l = ScrollList_of(layer);
  return l ? dynamic_cast<Owner*>(l->owner) : nullptr;
}

// Runs inside ScrollList_attach. With no page being attached it returns 0 and makes no record.
int CreateList(FrameLayer* layer) {
  GalleryPage* page = Attaching();
  if (!page) return 0;
  auto* owner = new Owner(page);
  owner->setLayer(layer);
  ScrollList* l = ScrollList_createRecord(layer, owner);
  l->itemCount = page->itemCount ? page->itemCount() : 0;
  l->perPage = kPerPage;
  // Rounded up so that a part-filled page counts: 41 items give (41 + 19) / 20 = 3 pages, and no
  // items give 0.
  l->pageCount = (l->itemCount + kPerPage - 1) / kPerPage;
  l->mode = 0;
  l->columns = 5;
  l->rows = 4;
  return 1;
}

void ListTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  if (timer->id != 0) return;
  if (Owner* owner = OwnerOf(layer)) GalleryPage_pollThumbnails(owner->page());
}

FrameLayer* ElementLayer(XmlNode* element) {
  SVGNode* node = SVGNode_fromElement(element);
  return node ? node->layer : nullptr;
}

// The element inserted into "list_base" at the index, built, and faded in over 0.3 s.
void InsertItem(GalleryPage* page, XmlNode* element, int index) {
  // Takes over the element: it is either put into the tree or deleted here, so a caller must not
  // use its pointer afterwards.
  XmlNode* base = GalleryPage_find(page, u"list_base");
  FrameLayer* include = GalleryPage_include(page);
  if (!base || !include) {
    XmlNode_delete(element);
    return;
  }
  // Kept as a string because the element is looked up again by id once the rebuild is done.
  std::u16string id = XmlNode_getAttr(element, u"id");
  XmlNode_insertChild(base, index, element);
  SVGUIInclude_rebuildElement(include, element);
  LayerAnimProps* props = Gallery_props(GalleryPage_find(page, id.c_str()));
  // Without a time the alpha is set at once, which gives the fade on the next line its starting
  // point of 0.
  Gallery_tween(props, {{u"alpha", 0.0f}});
  Gallery_tween(props, {{u"alpha", 1.0f}}, 0.3f);
}

// An id that is not there is passed over, so callers may try every form an item can have.
void RemoveItem(GalleryPage* page, const std::u16string& id) {
  XmlNode* element = GalleryPage_find(page, id.c_str());
  if (!element) return;
  // Held over both steps, so the tree stays locked from the unload event, which still needs the
  // element, until the element is gone.
  FrameLayerLock tree;
  XmlNode_fireUnload(element);
  XmlNode_delete(element);
}

// Withdraws the load request, then gives up the reference the map held. An item with nothing
// pending is left alone.
void DropPending(GalleryPage* page, int item) {
  auto it = page->pending.find(item);
  if (it == page->pending.end()) return;
  ResourceCache_cancel(it->second);
  Resource_release(it->second);
  page->pending.erase(it);
}

// The open returns a texture in one of three states. A failed one is dropped and the closed
// picture stays; an unloaded one is queued and kept in the map for the poll; a loaded one has its
// thumbnail inserted at once.
void RequestThumbnail(GalleryPage* page, int item) {
  std::u16string path;
  MediaPath_resolveThumbnail(page->thumbnailName(item).c_str(), &path);
  Resource* texture = path.empty() ? nullptr : Texture_openAsync(path.c_str());
  if (!texture) return;
  if (Resource_loadFailed(texture)) {
    Resource_release(texture);
    return;
  }
  if (Resource_isUnloaded(texture)) {
    // The map already holds one reference for this item. Storing a second would lose the first
    // without a release, so the new one is given back.
    if (page->pending.count(item)) {
      Resource_release(texture);
      return;
    }
    // A refused request means the picture is already on its way (a loader still reading it for
    // a page left a moment ago, or queued by another owner): the poll waits for it all the same.
    ResourceCache_request(texture);
    page->pending[item] = texture;  // the open's reference stays with the map
    return;
  }
  Resource_release(texture);
  GalleryPage_insertThumbnail(page, item);
}

int ChildCount(GalleryPage* page) { return XmlNode_childCount(GalleryPage_find(page, u"list_base")); }

// The dot row's geometry from the "p_off" template.
struct DotRow {
  // cx and cy are the template's centre, e is the edge of a dot at rest, step the distance between
  // dot centres, scale the resting size against the template's, and start the first dot's offset
  // from the centre.
  float cx = 0, cy = 0, e = 0, step = 0, scale = 1, start = 0;
};

DotRow Row(GalleryPage* page, int pageCount) {
  float b[4];
  SVGNode_bounds(GalleryPage_find(page, u"p_off"), b);
  DotRow r;
  r.cx = (b[0] + b[2]) / 2;
  r.cy = (b[1] + b[3]) / 2;
  // A template 24 wide gives e = 20, step = 34 and scale = 20 / 24, about 0.83. A zero width takes
  // scale 1 to avoid dividing by zero.
  int w = int(b[2] - b[0]);
  r.e = float(w - 4);
  r.step = r.e + 14;
  r.scale = w != 0 ? r.e / float(w) : 1.0f;
  // Centres the row on the template: three pages with a step of 34 start at -34, which puts the
  // dots at -34, 0 and 34.
  r.start = float(pageCount - 1) * r.step * -0.5f;
  return r;
}

// A generated "use" of a template under "page_base", built, its properties set at once.
void AppendDot(GalleryPage* page, XmlNode* base, const std::u16string& id, const char16_t* href, float x,
               const DotRow& r, bool hidden) {
  XmlNode* use = XmlNode_create(u"use", nullptr);
  XmlNode_setAttr(use, u"id", id.c_str());
  XmlNode_setAttr(use, u"xlink:href", href);
  XmlNode_insertChild(base, -1, use);
  SVGUIInclude_rebuildElement(GalleryPage_include(page), use);
  LayerAnimProps* props = Gallery_props(GalleryPage_find(page, id.c_str()));
  Gallery_tween(props, {{u"x", x}, {u"y", r.cy}, {u"cx", r.cx}, {u"cy", r.cy}, {u"sx", r.scale}, {u"sy", r.scale}});
  // The dot is only made transparent, not left out, so that GalleryPage_updateDots can fade it in
  // later.
  if (hidden) Gallery_tween(props, {{u"alpha", 0.0f}});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tweens and item templates

void Gallery_tween(LayerAnimProps* target, std::initializer_list<std::pair<const char16_t*, float>> keys, float time) {
  // A null target does nothing, which lets callers pass the result of a lookup without checking
  // it.
  if (!target) return;
  // The parameter map is shared, so the lock covers filling it, handing it over and emptying it.
  TweenLock lock;
  ValueMap& p = TweenParams();
  for (const auto& [key, value] : keys) ValueMap_setNumber(&p, key, value);
  if (time > 0) ValueMap_setNumber(&p, u"time", time);
  Tweener_addTween(target, &p);
  // Keys left behind, "time" above all, would otherwise carry over into the next tween.
  p.clear();
}

LayerAnimProps* Gallery_props(XmlNode* element) {
  FrameLayer* layer = ElementLayer(element);
  return layer ? LayerAnim_props(layer) : nullptr;
}

// Makes an element outside the tree; the caller owns it until InsertItem takes it. Position comes
// from the arguments, size and picture from the page's "close" element.
XmlNode* GalleryItem_closed(const char16_t* id, int x, int y, const XmlNode* close) {
  XmlNode* node = XmlNode_create(u"image", nullptr);
  XmlNode_setAttr(node, u"id", id);
  XmlNode_setAttr(node, u"x", Fmt_String(u"%d", x).c_str());
  XmlNode_setAttr(node, u"y", Fmt_String(u"%d", y).c_str());
  for (const char16_t* name : {u"width", u"height", u"xlink:href", u"m:srcrect"}) {
    // An attribute the template lacks or leaves empty is not written to the copy at all.
    const char16_t* value = XmlNode_getAttr(close, name);
    if (value && *value) XmlNode_setAttr(node, name, value);
  }
  return node;
}

// rect holds left, top, right and bottom, so the width and height are differences: a grid cell
// gives 197 and 111. The name is given without folder or extension.
XmlNode* GalleryItem_thumbnail(const char16_t* id, const int rect[4], const char16_t* name) {
  XmlNode* node = XmlNode_create(u"image", nullptr);
  XmlNode_setAttr(node, u"id", id);
  XmlNode_setAttr(node, u"x", Fmt_String(u"%d", rect[0]).c_str());
  XmlNode_setAttr(node, u"y", Fmt_String(u"%d", rect[1]).c_str());
  XmlNode_setAttr(node, u"width", Fmt_String(u"%d", rect[2] - rect[0]).c_str());
  XmlNode_setAttr(node, u"height", Fmt_String(u"%d", rect[3] - rect[1]).c_str());
  XmlNode_setAttr(node, u"xlink:href", (std::u16string(u"/data/picture/event/thumbnl/") + name + u".png").c_str());
  return node;
}

XmlNode* GalleryItem_signs(const char16_t* id, int x, int y, const char16_t* text) {
  XmlNode* node = XmlNode_create(u"text", nullptr);
  XmlNode_setAttr(node, u"id", id);
  XmlNode_setAttr(node, u"x", Fmt_String(u"%d", x).c_str());
  XmlNode_setAttr(node, u"y", Fmt_String(u"%d", y).c_str());
  XmlNode_setAttr(node, u"font-size", u"10px");
  XmlNode_setAttr(node, u"font-family", u"diff");
  if (text && *text) XmlNode_setAttr(XmlNode_appendNew(node, u""), u"", text);  // a new element has no text node
  return node;
}

std::u16string Gallery_cutName(const char16_t* name) {
  std::u16string s = name ? name : u"";
  size_t q = s.find(u'?');
  // Keeps what stands before the first question mark: "a?b" becomes "a". A null name gives an
  // empty string.
  if (q != std::u16string::npos) s.resize(q);
  return s;
}

// ---------------------------------------------------------------------------------------------
// The page's elements

XmlNode* GalleryPage_find(GalleryPage* page, const char16_t* id) {
  // The prefix is the path of the page's include element, so adding "#" and the id searches within
  // that include. Before a document is attached the result is null.
  if (!page->doc) return nullptr;
  std::u16string path = std::u16string(page->prefix) + u"#" + id;
  return SVGLayer2_find(page->doc, path.c_str());
}

// The result tells whether the binding was made; GalleryPage_bindRun uses it to find the end of a
// numbered row.
bool GalleryPage_bind(GalleryPage* page, const char16_t* id, int number) {
  std::u16string path = std::u16string(page->prefix) + u"#" + id;
  return ScreenBind_path(page->doc, path.c_str(), uint32_t(number), page->handler);
}

FrameLayer* GalleryPage_include(GalleryPage* page) {
  return page->doc ? ElementLayer(SVGLayer2_find(page->doc, page->prefix)) : nullptr;
}

ScrollList* GalleryPage_list(GalleryPage* page) { return ScrollList_of(page->list); }

int GalleryPage_pageCount(GalleryPage* page) {
  ScrollList* l = GalleryPage_list(page);
  return l ? l->pageCount : 0;
}

int GalleryPage_currentPage(GalleryPage* page) {
  ScrollList* l = GalleryPage_list(page);
  return l ? l->page : 0;
}

// ---------------------------------------------------------------------------------------------
// The list, its owner and the thumbnails

bool GalleryPage_attach(GalleryPage* page, FrameLayer* host) {
  // Drops whatever an earlier attachment still had pending before the new host and document are
  // taken.
  GalleryPage_reset(page);
  page->host = host;
  page->doc = FrameLayer_GetItem(host, 1);
  ScrollList_registerClass(page->listClass, CreateList, ListTimer);
  FrameLayer* base = ElementLayer(GalleryPage_find(page, u"list_base"));
  // CreateList reads this during the ScrollList_attach call below, so it must be set before the
  // call and cleared after it.
  Attaching() = page;
  FrameLayer* list = ScrollList_attach(page->listClass, base, ElementLayer(GalleryPage_find(page, u"cursor")),
                                       ElementLayer(GalleryPage_find(page, u"hit")));
  Attaching() = nullptr;
  // Must be stored before the first page is loaded, because GalleryPage_loadPage reaches the list
  // through the page.
  page->list = list;
  if (!list) return false;
  GalleryPage_loadPage(page, 0);
  return true;
}

// Does nothing if the item is already built, so loading a page twice makes no duplicates.
void GalleryPage_createItem(GalleryPage* page, int item) {
  std::u16string id = ItemId(u"c", item);
  if (GalleryPage_find(page, id.c_str())) return;
  int r[4];
  GridRect(item, r);
  // Index 0 puts the closed picture before the other children; the thumbnail later goes in just
  // after it and so is drawn over it.
  InsertItem(page, GalleryItem_closed(id.c_str(), r[0], r[1], GalleryPage_find(page, u"close")), 0);
  if (page->isOpen(item)) RequestThumbnail(page, item);
}

void GalleryPage_loadPage(GalleryPage* page, int p) {
  ScrollList* l = GalleryPage_list(page);
  if (!l) return;
  for (int s = 0; s < kPerPage; ++s) {
    int item = p * kPerPage + s;
    // Cuts the last page short: with 45 items, page 2 builds only items 40 to 44.
    if (item < l->itemCount) GalleryPage_createItem(page, item);
  }
}

void GalleryPage_unloadPage(GalleryPage* page, int p) {
  ScrollList* l = GalleryPage_list(page);
  int count = l ? l->itemCount : 0;
  for (int s = 0; s < kPerPage; ++s) {
    int item = p * kPerPage + s;
    if (item >= count) break;
    // An item has only some of these at a time, and RemoveItem skips the rest.
    for (const char16_t* letter : {u"t", u"c", u"h", u"d"}) RemoveItem(page, ItemId(letter, item));
    // Withdraws the item's load as well, so no picture arrives later for a page that is gone.
    DropPending(page, item);
  }
  DebugLog(u"count = %d\r\n", ChildCount(page));
}

// Swaps the list's contents. The old items and dots are removed while the old counts still stand,
// because GalleryPage_unloadPage stops at itemCount: going from 35 items to 5 on page 1, a count
// lowered first would leave items 20 to 34 in the tree.
void GalleryPage_setItemCount(GalleryPage* page, int count) {
  ScrollList* l = GalleryPage_list(page);
  if (!l) return;
  count = std::max(count, 0);
  if (page->pageLeft != -1) GalleryPage_unloadPage(page, page->pageLeft);
  page->pageLeft = -1;
  GalleryPage_unloadPage(page, l->page);
  GalleryPage_removeDots(page, l->pageCount);
  l->itemCount = count;
  l->pageCount = (count + kPerPage - 1) / kPerPage;
  l->cursor = std::clamp(l->cursor, 0, std::max(count - 1, 0));
  // The list's page number is not changed here. If it lies beyond the new count nothing is built,
  // and the caller has to show a valid page; new dots are also left to the caller.
  if (l->page < l->pageCount) GalleryPage_loadPage(page, l->page);
}

void GalleryPage_insertThumbnail(GalleryPage* page, int item) {
  std::u16string tid = ItemId(u"t", item);
  // An item gets one thumbnail, and a missing closed picture below means its page has been
  // unloaded, so nothing is inserted then either.
  if (GalleryPage_find(page, tid.c_str())) return;
  XmlNode* closed = GalleryPage_find(page, ItemId(u"c", item).c_str());
  if (!closed) return;
  int r[4];
  GridRect(item, r);
  std::u16string name = page->thumbnailName(item);
  InsertItem(page, GalleryItem_thumbnail(tid.c_str(), r, name.c_str()), XmlNode_indexOf(closed) + 1);
  if (page->signs && page->signText) {
    // Looked up again because InsertItem may have deleted the element; the text goes in directly
    // after the thumbnail and so lies over it.
    XmlNode* thumb = GalleryPage_find(page, tid.c_str());
    std::u16string text = page->signText(item);
    if (thumb)
      InsertItem(page, GalleryItem_signs(ItemId(u"d", item).c_str(), r[0], r[3], text.c_str()),
                 XmlNode_indexOf(thumb) + 1);
  }
  DebugLog(u"count = %d\r\n", ChildCount(page));
}

// Inserts at most one finished picture per call, which spreads the building of a page over several
// timer ticks. Failed loads are dropped on the way, and those still loading are passed over.
void GalleryPage_pollThumbnails(GalleryPage* page) {
  ScrollList* l = GalleryPage_list(page);
  for (auto it = page->pending.begin(); it != page->pending.end();) {
    Resource* texture = it->second;
    if (Resource_loadFailed(texture)) {
      Resource_release(texture);
      it = page->pending.erase(it);
      continue;
    }
    if (Resource_isUnloaded(texture)) {
      ++it;
      continue;
    }
    int item = it->first;
    // Only the current page gets the picture: item 27 belongs to page 27 / 20 = 1. A picture for
    // another page is just released.
    if (l && item / kPerPage == l->page) GalleryPage_insertThumbnail(page, item);
    // Released after the insertion, so the texture is still referenced while the element using it
    // is built.
    Resource_release(texture);
    page->pending.erase(it);
    return;
  }
}

// Forgets the list without destroying its layer. Each pending load is cancelled and its reference
// given back, so call this before the page goes away.
void GalleryPage_reset(GalleryPage* page) {
  for (auto& [item, texture] : page->pending) {
    ResourceCache_cancel(texture);
    Resource_release(texture);
  }
  page->pending.clear();
  page->pageLeft = -1;
  page->list = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Page dots and the slider

void GalleryPage_buildDots(GalleryPage* page, int pageCount) {
  XmlNode* base = GalleryPage_find(page, u"page_base");
  if (pageCount < 2 || !base) return;
  DotRow r = Row(page, pageCount);
  for (int n = 1; n <= pageCount; ++n) {
    // Cut to whole units, toward zero on both sides: a template 23 wide has a step of 33, so two
    // dots starting at -16.5 land at -16 and 16.
    float offset = float(int(float(n - 1) * r.step + r.start));
    AppendDot(page, base, Fmt_String(u"p%d_off", n), u"#p_off", offset + r.cx, r, false);
    // Looked up again after each insertion, since the include has been rebuilt in between.
    base = GalleryPage_find(page, u"page_base");
    AppendDot(page, base, Fmt_String(u"p%d_on", n), u"#p_on", offset + r.cx, r, true);
    base = GalleryPage_find(page, u"page_base");
    if (!base) return;
    XmlNode* button = XmlNode_create(u"ui:button", nullptr);
    std::u16string id = Fmt_String(u"p%d_btn", n);
    XmlNode_setAttr(button, u"id", id.c_str());
    // The button covers the dot at its resting size, hence half of e back from the centre.
    XmlNode_setAttr(button, u"x", XmlFloat_format(offset + r.cx - r.e / 2).c_str());
    XmlNode_setAttr(button, u"y", XmlFloat_format(r.cy - r.e / 2).c_str());
    XmlNode_setAttr(button, u"width", XmlFloat_format(r.e).c_str());
    XmlNode_setAttr(button, u"height", XmlFloat_format(r.e).c_str());
    XmlNode_insertChild(base, -1, button);
    SVGUIInclude_rebuildElement(GalleryPage_include(page), button);
    // Dot commands count from 1 as the ids do; DotCommand takes the 1 off again.
    GalleryPage_bind(page, id.c_str(), page->commands.dot + n);
    base = GalleryPage_find(page, u"page_base");
  }
}

// pageCount must be the number the dots were built with, or the last ones stay behind.
void GalleryPage_removeDots(GalleryPage* page, int pageCount) {
  if (!GalleryPage_find(page, u"page_base")) return;
  for (int n = 1; n <= pageCount; ++n)
    for (const char16_t* form : {u"p%d_off", u"p%d_on", u"p%d_btn"}) RemoveItem(page, Fmt_String(form, n));
}

void GalleryPage_updateDots(GalleryPage* page, int current, int pageCount) {
  if (!GalleryPage_find(page, u"page_base") || pageCount < 2) return;
  DotRow r = Row(page, pageCount);
  for (int n = 0; n < pageCount; ++n) {
    // The current dot grows to the template's full size and its "on" form fades in over the "off"
    // form; the others shrink back to the resting scale.
    float s = n == current ? 1.0f : r.scale;
    Gallery_tween(Gallery_props(GalleryPage_find(page, Fmt_String(u"p%d_off", n + 1).c_str())), {{u"sx", s}, {u"sy", s}},
                  0.5f);
    Gallery_tween(Gallery_props(GalleryPage_find(page, Fmt_String(u"p%d_on", n + 1).c_str())),
                  {{u"sx", s}, {u"sy", s}, {u"alpha", n == current ? 1.0f : 0.0f}}, 0.5f);
  }
}

// For the pointer entering or leaving a dot. Only the "off" form changes, as the "on" form of a
// page that is not current is transparent.
void GalleryPage_scaleDot(GalleryPage* page, int index, bool full, int pageCount) {
  float s = full ? 1.0f : Row(page, pageCount).scale;
  Gallery_tween(Gallery_props(GalleryPage_find(page, Fmt_String(u"p%d_off", index + 1).c_str())), {{u"sx", s}, {u"sy", s}},
                0.5f);
}

// An open slot shows its thumbnail, a closed one the placeholder found beside the element's own
// document, and any other value clears the picture and hides the element.
void GalleryPage_setSlot(GalleryPage* page, uint32_t image, uint32_t listBox, int row, GallerySlot slot,
                         const char16_t* thumbnail) {
  FrameLayer* doc = page->doc;
  Resource* picture = nullptr;
  if (slot == GALLERY_SLOT_OPEN) {
    std::u16string path;
    MediaPath_resolveThumbnail(thumbnail, &path);
    picture = path.empty() ? nullptr : ImageRes_load(path.c_str());
  } else if (slot == GALLERY_SLOT_CLOSED) {
    XmlNode* element = SVGLayer2_getElement(doc, image);
    std::u16string path = element ? XmlDocument_resolvePath(element->document, u"./cg_none.png") : u"";
    picture = path.empty() ? nullptr : ImageRes_load(path.c_str());
  }
  SVGLayer2_setImage(doc, image, picture);
  // An open slot whose picture could not be loaded is hidden, while a closed slot stays shown even
  // without one.
  SVGLayer2_SetUIShow(doc, image, slot == GALLERY_SLOT_CLOSED || picture ? 1 : 0);
  if (picture) Resource_release(picture);
  FrameLayer* box = SVGLayer2_getElementLayer(doc, listBox);
  if (box && SVGUIList_is(box))
    SVGUIList_setItemFlags(box, row, slot == GALLERY_SLOT_OPEN ? 0 : LISTBOX3D_ITEM_DISABLED);
}

namespace {

// Page dot n's command (see GalleryPage_pageCommand).
bool DotCommand(GalleryPage* page, FrameLayer* ctx, int command, int code, int pages, int current) {
  // Commands dot + 1 to dot + pages become pages 0 to pages - 1; anything else is reported as not
  // a dot.
  int n = command - page->commands.dot - 1;
  if (n < 0 || n >= pages) return false;
  if (code == BUTTON3D_NOTIFY_CLICK) {
    if (n == current) return true;
    VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
    page->showPage(ctx, n);
  } else if (code == BUTTON3D_NOTIFY_ENTERED || code == BUTTON3D_NOTIFY_LEFT) {
    // The current dot already stands at full size, and shrinking it when the pointer leaves would
    // make it look unselected.
    if (n == current) return true;
    if (code == BUTTON3D_NOTIFY_ENTERED) VarneSystem_PlaySystemSE(SYSTEM_SE_MOUSEOVER);
    GalleryPage_scaleDot(page, n, code == BUTTON3D_NOTIFY_ENTERED, pages);
  } else {
    VarneSystem_playUiSE(code);
  }
  return true;
}

// Page p shown, then the slider at the page the page now stands on.
void ShowWithSlider(GalleryPage* page, FrameLayer* ctx, int p) {
  page->showPage(ctx, p);
  ScrollList* l = GalleryPage_list(page);
  GalleryPage_setSlider(page, uint32_t(page->commands.slider), l ? l->page : p);
}

}  // namespace

// Returns true when the command belongs to the paging controls, even if nothing came of it, so the
// caller handles only what gets false. A code of 0 is a click; other codes mostly just play their
// sound.
bool GalleryPage_pageCommand(GalleryPage* page, FrameLayer* ctx, int command, int code, intptr_t parameter, int pages,
                             int current) {
  const GalleryCommands& c = page->commands;
  if (DotCommand(page, ctx, command, code, pages, current)) return true;
  auto within = [&](int first, int count) { return command >= first && command < first + count; };
  bool option = within(c.option, pages), tab = within(c.tab, page->tabCount);
  if (option || tab) {
    if (code != 0) {
      VarneSystem_playUiSE(code);
    } else if (option && command - c.option != current) {
      VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
      if (page->optionMovesSlider) ShowWithSlider(page, ctx, command - c.option);
      else page->showPage(ctx, command - c.option);
    } else if (tab && command - c.tab != page->tab) {
      page->selectTab(ctx, command - c.tab);
      VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
    }
    return true;
  }
  // Wraps at both ends: with 5 pages, up from page 0 gives (0 - 1 + 5) % 5 = 4 and down from page
  // 4 gives 0. Adding pages first matters because % in C++ keeps a negative sign.
  if (command == c.up || command == c.down) {
    if (code != 0 || pages < 2) return true;
    VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
    ShowWithSlider(page, ctx, (current + (command == c.up ? -1 : 1) + pages) % pages);
    return true;
  }
  if (command == c.slider) {
    // The slider itself is not moved, as the change came from it. The inner max keeps the upper
    // bound from falling below 0 when there are no pages.
    if (code == SCROLLBAR3D_NOTIFY_CHANGED)
      page->showPage(ctx, std::clamp(SVGLayer2_getScrollValue(page->doc, uint32_t(c.slider)), 0,
                                     std::max(pages - 1, 0)));
    else if (code != 0)
      VarneSystem_playUiNotifySE(code, int(parameter));
    return true;
  }
  return false;
}

// Brings the controls in line with the chosen tab, then shows page 0 last, when the dots and the
// slider's range already fit the new page count.
void GalleryPage_tabChosen(GalleryPage* page, FrameLayer* ctx, int pages, bool slots, int rate) {
  const GalleryCommands& c = page->commands;
  if (page->tabCount > 0)
    SVGLayer2_setRadio(page->doc, uint32_t(c.tab), uint32_t(c.tab + page->tabCount - 1),
                       uint32_t(c.tab + page->tab));
  GalleryPage_removeDots(page, pages);
  // Page buttons appear only for pages that exist and only when there is more than one: 3 pages
  // show the first three, a single page shows none.
  if (slots)
    for (int n = 0; n < page->options; ++n)
      SVGLayer2_SetUIShow(page->doc, uint32_t(c.option + n), pages > 1 && n < pages ? 1 : 0);
  SVGLayer2_setText(page->doc, uint32_t(c.percent), Fmt_String(u"%3d%%", rate).c_str());
  GalleryPage_buildDots(page, pages);
  GalleryPage_initSlider(page, uint32_t(c.slider), pages);
  page->showPage(ctx, 0);
}

void GalleryPage_updatePageButtons(GalleryPage* page, int p, int pages) {
  GalleryPage_updateDots(page, p, pages);
  // The dots follow on every page; the previous and next buttons are hidden for a single page only
  // where the page asks for it.
  if (!page->pageButtonsFollowCount || !GalleryPage_find(page, u"page_base")) return;
  for (const char16_t* id : {u"pageprev", u"pagenext"})
    if (XmlNode* e = GalleryPage_find(page, id)) SVGNode_setShown(SVGNode_fromElement(e), pages > 1 ? 1 : 0);
}

// p drives the dots and current the printed number; both count from 0, and 1 is added for display.
// The total goes to the text command right after pageText.
void GalleryPage_showNumbers(GalleryPage* page, int p, int current, int pages) {
  const GalleryCommands& c = page->commands;
  SVGLayer2_setText(page->doc, uint32_t(c.pageText), Fmt_String(u"%d", current + 1).c_str());
  SVGLayer2_setText(page->doc, uint32_t(c.pageText + 1), Fmt_String(u"%d", pages).c_str());
  GalleryPage_updatePageButtons(page, p, pages);
}

// Binds numbered ids until one is missing or most is reached, and returns how many were bound. A
// gap in the numbering therefore ends the row: with 01, 02 and 04 present the result is 2.
int GalleryPage_bindRun(GalleryPage* page, const char16_t* form, int first, int most) {
  int n = 0;
  while (n < most && GalleryPage_bind(page, Fmt_String(form, n + 1).c_str(), first + n)) ++n;
  return n;
}

void GalleryPage_bindCommon(GalleryPage* page, int frameCommand, const char16_t* frameText, const char16_t* tabForm) {
  const GalleryCommands& c = page->commands;
  // Bound first, because the next line addresses the element by this command number.
  GalleryPage_bind(page, u"frame_text", frameCommand);
  SVGLayer2_setHref(page->doc, uint32_t(frameCommand), frameText);
  for (auto [id, number] : {std::pair{u"list", c.list}, {u"percent", c.percent},
                            {u"pagei", c.pageText}, {u"pagen", c.pageText + 1},
                            {u"slider_sb", c.slider}, {u"up_btn", c.up},
                            {u"down_btn", c.down}})
    GalleryPage_bind(page, id, number);
  // These counts come from what the document holds; GalleryPage_pageCommand and
  // GalleryPage_tabChosen rely on them, so this runs before either.
  page->options = GalleryPage_bindRun(page, u"page_%02d_opt", c.option, 10);
  page->tabCount = GalleryPage_bindRun(page, tabForm, c.tab, 10);
  // The same number that GalleryPage_exitCommand accepts.
  GalleryPage_bind(page, u"exit_btn", 6);
}

void GalleryPage_focusList(GalleryPage* page) {
  ScrollList* l = GalleryPage_list(page);
  if (!l) return;
  ScrollList_setCursor(l, l->cursor, 0);
  FrameLayer_SetFocus(page->list);
}

// True means the command was an exit command, whether it closed the screen or only played a sound.
bool GalleryPage_exitCommand(int command, int code, const char16_t* bgmName) {
  if (command != 2 && command != 6) return false;
  if (code != 0) {
    VarneSystem_playUiSE(code);
    return true;
  }
  // Music that is already the title's plays on without a break; anything else is stopped before
  // the screen closes.
  if (SystemSound_BgmNumber(bgmName) != SystemSound_BgmNumber(u"TITLE")) SystemSound_StopBgm();
  VarneSystem_PlaySystemSE(SYSTEM_SE_CANCEL);
  App_EndModal(2);
  return true;
}

void GalleryPage_initSlider(GalleryPage* page, uint32_t number, int pageCount) {
  ScrollMessage info;
  info.mask = SCROLL_MASK_RANGE | SCROLL_MASK_PAGE | SCROLL_MASK_POSITION;
  info.min = 0;
  // Positions are page numbers: 5 pages give 0 to 4, and one page or none gives a range of 0 to 0.
  info.max = pageCount > 1 ? pageCount - 1 : 0;
  info.page = 1;
  info.position = 0;
  SVGLayer2_scrollMessage(page->doc, number, &info);
}

void GalleryPage_setSlider(GalleryPage* page, uint32_t number, int position) {
  ScrollMessage info;
  // Only the position is named in the mask, so the range set by GalleryPage_initSlider stays as it
  // was.
  info.mask = SCROLL_MASK_POSITION;
  info.position = position;
  SVGLayer2_scrollMessage(page->doc, number, &info);
}
