// The save and load screen. Sections: state and template; items and thumbnails; the list's
// owner; commands, saving and loading; the screen class and its opening.
#include "screens/file_screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "adv/flow/varne_flows.h"
#include "base/rect.h"
#include "effects/effects.h"
#include "format/msg_text.h"
#include "format/translation.h"
#include "format/xml.h"
#include "mixer/system_sound.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/gfx/gfx_math.h"
#include "resource/dib_res.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_cache.h"
#include "resource/res_man.h"
#include "resource/rich_string.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "scene/rich_text3d.h"
#include "scene/sprite3d.h"
#include "screens/message_box.h"
#include "screens/scroll_list.h"
#include "shell/app.h"
#include "shell/display.h"
#include "stream/stream_forms.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "system/config.h"
#include "adv/save/save_data.h"
#include "adv/save/save_file.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace {

// The document is found under the screen by this number: OnCreate creates it with it and
// FileScreen_newInstance looks it up again.
constexpr int kDocument = 100;
// The item of a slot has the number kItemBase + slot, so slot 9 is layer 10043. The load mode's 60
// slots take 10034 to 10093; a new number in that range could be mistaken for an item if it were
// given to a layer beside them.
constexpr int kItems = 10026, kPool = 10027, kItemBase = 10034;
constexpr int kLabel = 10028, kDate = 10029, kThumb = 10030, kBadge = 10031, kComment = 10033;
constexpr int kPagePrev = 10002, kPageNext = 10003, kSlotChosen = 10004, kFrameText = 10007;
constexpr int kBack = 10010, kSaveChk = 10011, kLoadChk = 10012, kToggleA = 10013, kToggleB = 10014;
// The page buttons must stay consecutive: number less kPageFirst is the page. 10015 to 10022 are
// pages 0 to 7, 10023 (quick) is page 8 and 10024 (auto) is page 9.
constexpr int kPageFirst = 10015, kPageQuick = 10023, kPageAuto = 10024;
constexpr int kPerPage = 6;
constexpr int kAnswerNo = 7, kAnswerYes = 6;
constexpr const char16_t* kClass = u"korFile";
constexpr const char16_t* kListClass = u"FILELIST";

const FrameLayerAccel kAccel[] = {{0, VK_PRIOR, kPagePrev}, {0, VK_NEXT, kPageNext}, {0, VK_ESCAPE, kBack}};

// Measures taken from the document's sample elements. They are read once and kept across openings,
// since closing the screen does not clear them.
struct Template {
  bool read = false;
  RectF num{}, date{}, comment{}, thumb{}, badge{};  // relative to "item_base"
  RectF base{};                                      // the item itself: (0, 0, width, height)
  RectF badgeSource{};
  RectF frames[2][5]{};  // [mode][route], each relative to its own whole-number left and top
};

// What the screen, the list's callbacks and the thumbnail poll share. The layer pointers are set
// only while the screen is open; lastCursor and tmpl outlive it.
struct FileState {
  FrameLayer* screen = nullptr;
  FrameLayer* document = nullptr;
  FrameLayer* list = nullptr;
  FrameLayer* items = nullptr;
  int mode = 0;        // 0 load, 1 save
  int lastCursor = 0;  // shared by both modes
  // The slot that wears the badge, among the slots of the current page's kind (ordinary, quick or
  // auto); -1 when there is none.
  int newest = -1;
  // The page scrolling out of view, whose items are still to be released; -1 when no page is.
  int pageLeft = -1;
  std::map<int, Resource*> pending;  // slot -> thumbnail resource on the loader threads
  bool ownThumbnail = false;  // the pending thumbnail was taken at this opening
  Template tmpl;
};

FileState& fs() {
  static FileState s;  // main thread
  return s;
}

RectF Relative(const XmlRect& r, float x, float y) { return {r.left - x, r.top - y, r.right - x, r.bottom - y}; }

// Needs the document loaded, since it measures the element as it stands there.
XmlRect ElementRect(const char16_t* id) { return XmlNode_getRect(SVGLayer2_find(fs().document, id)); }

// Null when the element has no node in the document; Build tests for this before it creates the
// items' layer.
FrameLayer* ElementLayer(const char16_t* id) {
  SVGNode* node = SVGNode_fromElement(SVGLayer2_find(fs().document, id));
  return node ? node->layer : nullptr;
}

// Must run after the document is loaded and before the first item is made, because CreateItem,
// SetItemFrame and FillItem take their rectangles from here.
void ReadTemplate() {
  Template& t = fs().tmpl;
  if (t.read) return;
  t.read = true;
  XmlRect base = ElementRect(u"item_base");
  t.base = Relative(base, base.left, base.top);
  t.num = Relative(ElementRect(u"item_num"), base.left, base.top);
  t.date = Relative(ElementRect(u"item_date"), base.left, base.top);
  t.comment = Relative(ElementRect(u"item_comment"), base.left, base.top);
  t.thumb = Relative(ElementRect(u"item_thumbnl"), base.left, base.top);
  XmlRect badge = ElementRect(u"new");
  t.badge = Relative(badge, base.left, base.top);
  t.badgeSource = {0, 0, badge.right - badge.left, badge.bottom - badge.top};
  for (int mode = 0; mode < 2; ++mode)
    for (int route = 0; route < 5; ++route) {
      std::u16string id = Fmt_String(u"%s_%d", mode ? u"save" : u"load", route);
      XmlRect r = ElementRect(id.c_str());
      // Taking off the whole part alone keeps the fraction: an element at left 100.5 and right
      // 610.5 gives 0.5 to 510.5. SetItemFrame uses this as the source rectangle in the picture.
      t.frames[mode][route] = Relative(r, std::floor(r.left), std::floor(r.top));
    }
}

// Saving has 8 pages, 48 slots; loading adds the quick and auto pages for 60. Code that walks
// slots therefore depends on the current mode.
int SlotCount(int mode) { return kPerPage * (mode ? 8 : 10); }

// The same file gives the route (SaveFile_readRoute) and the slot's picture (Texture_openAsync,
// ImageRes_load), so this one path serves them all.
std::u16string SlotPath(int slot) {
  std::u16string path;
  SaveFile_slotPath(slot, &path);
  return path;
}

RECT ToRect(const RectF& r) { return {int(r.left), int(r.top), int(r.right), int(r.bottom)}; }

// Pages lie side by side, 1280 apart, with two columns and three rows on each. Slot 9 is place 3
// of page 1: left 1280 + 522 + 124 = 1926, top 164 + 171 = 335, right 2436, bottom 488. The 2 and
// 3 must agree with the columns and rows set in ListCreate.
void ItemRect(int slot, int out[4]) {
  int i = slot % kPerPage;
  out[0] = (slot / kPerPage) * 1280 + (i % 2) * 522 + 124;
  out[1] = (i / 2) * 164 + 171;
  out[2] = out[0] + 510;
  out[3] = out[1] + 153;
}

// ---------------------------------------------------------------------------------------------
// Items and thumbnails

FrameLayer* FindItem(int slot) { return FrameLayer_GetItem(fs().items, slot + kItemBase); }

// Items no longer shown wait here for NewItem to use them again. The pool hangs under the dialog
// layer or the root, not under the screen, so its items survive the closing; it is hidden and
// disabled so they neither draw nor take input. Null when there is no host or the layer cannot be
// made.
FrameLayer* PoolLayer() {
  FrameLayer* host = VarneSystem_dialogLayer();
  if (!host) host = FrameLayer_getRoot();
  if (!host) return nullptr;
  if (FrameLayer* pool = FrameLayer_GetItem(host, kPool)) return pool;
  FrameLayer* pool = GroupLayer_create(kPool, host);
  if (!pool) return nullptr;
  FrameLayer_SetVisible(pool, 0);
  FrameLayer_SetEnable(pool, 0);
  return pool;
}

FrameLayer* Child(FrameLayer* item, int id) { return FrameLayer_GetItem(item, id); }

void Show(FrameLayer* layer, bool on) { FrameLayer_SetVisible(layer, on ? 1 : 0); }

FrameLayer* MakeText(FrameLayer* item, int id, const RectF& rect, int size, const char16_t* text) {
  FrameLayer* layer = RichText3D_create(id, item);
  if (!layer) return nullptr;
  RichText3D_setFontSize(layer, size);
  RichText3D_setTextColor(layer, 0xFF000000);
  RichText3D_setOutlineColor(layer, 0xFFFFFFFF);
  RECT r = ToRect(rect);
  RichText3D_setRect(layer, &r);
  RichText3D_setText(layer, text);
  Show(layer, true);
  return layer;
}

// Builds the layers with placeholder texts; NewItem and FillItem put in the real ones. Date and
// comment start hidden because an empty slot shows just its frame and label.
FrameLayer* CreateItem(int slot, FrameLayer* container) {
  const Template& t = fs().tmpl;
  FrameLayer* item = Sprite3D_create(slot + kItemBase, container);
  if (!item) return nullptr;
  // The pictures first: the texts are drawn over them.
  for (int id : {kThumb, kBadge}) Sprite3D_create(id, item);
  MakeText(item, kLabel, t.num, int(t.num.bottom - t.num.top), u"NUM");
  Show(MakeText(item, kDate, t.date, int(t.date.bottom - t.date.top), u"DATE"), false);
  // A third of the box's height is the font size, so the comment has room for about three lines: a
  // box 60 high gives size 20. FillItem must use the same size when it cuts the text.
  Show(MakeText(item, kComment, t.comment, int((t.comment.bottom - t.comment.top) / 3), u""), false);
  return item;
}

// Puts the frame picture for the mode and route on the item. It is set again whenever an item is
// reused or filled, since a pooled item may carry another slot's or mode's frame.
void SetItemFrame(FrameLayer* item, int mode, int route) {
  // A route outside 0 to 4 takes the first frame; it would otherwise index past the template's
  // five.
  if (route < 0 || route > 4) route = 0;
  std::u16string id = Fmt_String(u"%s_%d", mode ? u"save" : u"load", route);
  XmlNode* element = SVGLayer2_find(fs().document, id.c_str());
  std::u16string path = SVGLayer2_resolvePath(fs().document, XmlNode_getAttr(element, u"xlink:href"));
  // When the picture named by the document is not on disk, the same name with the extension "dzi"
  // is tried: "a.png" becomes "a.dzi".
  if (!path.empty() && !File_Exists(path.c_str())) {
    size_t dot = path.rfind(u'.');
    if (dot != std::u16string::npos) path = path.substr(0, dot + 1) + u"dzi";
  }
  Resource* picture = path.empty() ? nullptr : ImageRes_load(path.c_str());
  Sprite3D_setTexture(item, picture);
  if (picture) Resource_release(picture);
  RectF source = fs().tmpl.frames[mode][route];
  Sprite3D_setSrcRect(item, &source);
  // Drawn from the item's corner at the source's own size, so the frame is not scaled: a source of
  // 0.5 to 510.5 is drawn 0 to 510.
  RectF dest{0, 0, source.right - source.left, source.bottom - source.top};
  Sprite3D_setDestRect(item, &dest);
}

// A text of the item laid out in rect (relative to the item) at size, cut to the item.
std::u16string SlotText(const char16_t* text, const RectF& rect, int size) {
  const RectF& item = fs().tmpl.base;
  RECT box = ToRect(rect);
  RECT limit{int(item.left), int(item.top), int(item.right), int(item.bottom)};
  return FileList_fitText(text, box, limit, size, 0, u"");
}

// Sets the picture, date, comment and badge from the save file. The badge depends on fs().newest,
// so UpdateNewest has to run before this whenever the newest slot may have changed.
void FillItem(FrameLayer* item, int slot) {
  const Template& t = fs().tmpl;
  bool exists = SaveData_slotExists(slot);
  FrameLayer* thumb = Child(item, kThumb);
  if (exists) {
    // The image load returns a reference that belongs to this function; it is released once the
    // sprite has been given the picture.
    Resource* texture = FileList_loadSlotImage(slot);
    int w = 0, h = 0;
    Texture_size(texture, &w, &h);
    Sprite3D_setTexture(thumb, texture);
    if (texture) Resource_release(texture);
    RectF source{0, 0, float(w), float(h)};
    Sprite3D_setSrcRect(thumb, &source);
    Sprite3D_setDestRect(thumb, &t.thumb);
  }
  Show(thumb, exists);
  // The texts are cut to what the item holds: a long comment (a file may hold 1,023
  // characters) stays inside its slot.
  std::u16string date;
  SaveData_formatSlotDate(slot, &date);
  RichText3D_setText(Child(item, kDate), SlotText(date.c_str(), t.date, int(t.date.bottom - t.date.top)).c_str());
  Show(Child(item, kDate), true);
  RichText3D_setText(Child(item, kComment),
                     SlotText(SaveFile_slotComment(slot), t.comment, int((t.comment.bottom - t.comment.top) / 3)).c_str());
  Show(Child(item, kComment), true);
  FrameLayer* badge = Child(item, kBadge);
  bool newest = slot == fs().newest;
  if (newest) {
    XmlNode* element = SVGLayer2_find(fs().document, u"new");
    std::u16string path = SVGLayer2_resolvePath(fs().document, XmlNode_getAttr(element, u"xlink:href"));
    Resource* picture = path.empty() ? nullptr : ImageRes_load(path.c_str());
    Sprite3D_setTexture(badge, picture);
    if (picture) Resource_release(picture);
    Sprite3D_setDestRect(badge, &t.badge);
    Sprite3D_setSrcRect(badge, &t.badgeSource);
  }
  Show(badge, newest);
}

// Completes an item once its picture can be had. The route is read again because the file may have
// been written since the item was made. When the slot's page has been released there is no item,
// and nothing happens.
void InsertThumbnail(int slot) {
  std::u16string path = SlotPath(slot);
  int route = SaveFile_readRoute(path.c_str());
  DebugLog(u"insertThumbnl %d %d", slot, route);
  FrameLayer* item = FindItem(slot);
  if (!item) return;
  SetItemFrame(item, fs().mode, route);
  FillItem(item, slot);
}

// The request is cancelled before the map's reference is released, so the loader is not left with
// a request for a texture this screen has let go.
void DropThumbnail(int slot) {
  auto it = fs().pending.find(slot);
  if (it == fs().pending.end()) return;
  ResourceCache_cancel(it->second);
  Resource_release(it->second);
  fs().pending.erase(it);
}

// Fills the item at once when the texture is already loaded, could not be opened or could not be
// queued; otherwise it leaves the texture in pending for FileList_pollThumbnails to finish.
void RequestThumbnail(int slot) {
  std::u16string path = SlotPath(slot);
  Resource* texture = Texture_openAsync(path.c_str());
  // A thumbnail whose load already failed is dropped as the poll drops one that fails later:
  // the item keeps its label and shows no date or comment.
  if (texture && Resource_loadFailed(texture)) {
    Resource_release(texture);
    return;
  }
  if (texture && Resource_isUnloaded(texture)) {
    // The slot is already waiting and the map holds its reference. The one from this open is extra
    // and is released, or it would leak.
    if (fs().pending.count(slot)) {
      Resource_release(texture);
      return;
    }
    if (ResourceCache_request(texture)) {
      fs().pending[slot] = texture;  // the reference of the open stays with the map
      return;
    }
  }
  if (texture) Resource_release(texture);
  InsertThumbnail(slot);
}

// Places an item for the slot and shows frame and label straight away; picture, date and comment
// follow when the thumbnail is ready. It does not look for an existing item, so callers check
// FindItem or release the old one first.
void NewItem(int slot) {
  FileState& s = fs();
  if (!s.items) return;
  std::u16string path = SlotPath(slot);
  int route = SaveFile_readRoute(path.c_str());
  int rect[4];
  ItemRect(slot, rect);
  FrameLayer* item = nullptr;
  FrameLayer* pool = PoolLayer();
  if (pool && FrameLayer_childCount(pool) > 0) {
    item = FrameLayer_childAt(pool, 0);
    // The new number is what makes FindItem find a reused item under its new slot.
    item->id = slot + kItemBase;
    FrameLayer_setParent(item, s.items);
  } else {
    item = CreateItem(slot, s.items);
  }
  if (!item) return;
  DebugLog(u"item create %d (%d)", slot, route);
  SetItemFrame(item, s.mode, route);
  std::u16string label;
  SaveData_formatSlotLabel(slot, &label);
  RichText3D_setText(Child(item, kLabel), label.c_str());
  // A reused item still shows the texts and badge of its former slot. They must be hidden before
  // RequestThumbnail, which may fill the item at once; hiding them afterwards would undo that.
  Show(Child(item, kDate), false);
  Show(Child(item, kComment), false);
  Show(Child(item, kBadge), false);
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, float(rect[0]), float(rect[1]), 0);
  FrameLayer_setMatrix(item, &m);
  // A pooled item still holds the thumbnail of the slot it showed before: hidden until this
  // slot's own arrives.
  Show(Child(item, kThumb), false);
  if (SaveData_slotExists(slot)) RequestThumbnail(slot);
  Show(item, true);
}

// Parks the item in the pool, or deletes it when there is no pool. Its waiting thumbnail is a
// separate matter for DropThumbnail.
void ReleaseItem(int slot) {
  FrameLayer* item = FindItem(slot);
  if (!item) return;
  Show(item, false);
  if (FrameLayer* pool = PoolLayer()) FrameLayer_setParent(item, pool);
  else FrameLayer_delete(item);
}

// The slot count comes from the current mode, so a page has to be released before the mode
// changes. Page 8 covers slots 48 to 53 when loading, but in save mode the count is 48 and the
// loop would release nothing.
void ReleasePage(int page) {
  int count = SlotCount(fs().mode);
  for (int slot = page * kPerPage; slot < (page + 1) * kPerPage && slot < count; ++slot) {
    ReleaseItem(slot);
    DropThumbnail(slot);
  }
}

void ReleaseAll() {
  for (int page = 0; page < 10; ++page) ReleasePage(page);
}

// Slots that already have an item are left untouched, frame included. After a change of mode the
// old items must therefore have been released first, or they would keep the other mode's frame.
void BuildPage(int page) {
  for (int slot = page * kPerPage; slot < (page + 1) * kPerPage && slot < SlotCount(fs().mode); ++slot)
    if (!FindItem(slot)) NewItem(slot);
}

// The newest slot is sought among slots of the page's own kind. If quickSave were 48 and
// saveFileParPage 6, page 8 would search 48 to 53, and pages 0 to 7 would search 0 to 47.
void UpdateNewest(int page) {
  const SaveSlotSettings& slots = Setup_saveSlotSettings();
  if (page == 8) fs().newest = SaveData_findNewestSlot(slots.quickSave, slots.quickSave + slots.saveFileParPage - 1);
  else if (page == 9) fs().newest = SaveData_findNewestSlot(slots.autoSave, slots.autoSave + slots.saveFileParPage - 1);
  else fs().newest = SaveData_findNewestSlot(0, slots.quickSave - 1);
}

void SelectPageButton(int page) { SVGLayer2_setRadio(fs().document, kPageFirst, kPageAuto, kPageFirst + page); }

// ---------------------------------------------------------------------------------------------
// The list's owner

class FileScrollListInterface : public ScrollListInterface {
public:
  bool itemRect(int index, int out[4]) override {
    ItemRect(index, out);
    return true;
  }
  // The 100 tells a chosen slot from a button's notification; FileScreen_onCommand ignores
  // kSlotChosen with another value.
  void activate() override { FrameLayer_SendMessage(fs().screen, kSlotChosen, 100, 0); }
  void cursorChanged() override {
    if (ScrollList* l = FileList_current()) fs().lastCursor = l->cursor;
  }
  // The page being left keeps its items while it scrolls out, and scrollFinished releases them.
  // Turning again before that releases the earlier page here. Going from 2 to 3 and straight back
  // releases page 2, notes 3 as the page left and builds 2 again from the pool.
  void pageChanged(int page) override {
    // Before BuildPage, because a thumbnail already loaded is filled in at once and compares its
    // slot with the newest.
    UpdateNewest(page);
    if (fs().pageLeft != -1) ReleasePage(fs().pageLeft);
    if (ScrollList* l = FileList_current()) fs().pageLeft = l->page;
    BuildPage(page);
    SelectPageButton(page);
  }
  void scrollFinished() override {
    if (fs().pageLeft == -1) return;
    ReleasePage(fs().pageLeft);
    fs().pageLeft = -1;
  }
};

// Two columns by three rows make the six slots of kPerPage and match the layout in ItemRect.
int ListCreate(FrameLayer* layer) {
  ScrollList* l = ScrollList_createRecord(layer, new FileScrollListInterface);
  l->columns = 2;
  l->rows = 3;
  l->mode = 0;
  return 1;
}

void ListTimer(FrameLayer*, FrameLayerTimer* timer) {
  if (timer && timer->id == 0) FileList_pollThumbnails();
}

// Switches the list, the items and the buttons to the mode. The caller releases the shown items
// beforehand, while fs().mode still has the old value.
void SetMode(int mode) {
  FileState& s = fs();
  ScrollList* l = FileList_current();
  s.mode = mode;
  if (l) {
    l->itemCount = SlotCount(mode);
    // Rounded up: 60 slots by 6 give (60 + 5) / 6 = 10 pages, and 48 give 8. The max keeps the
    // division from a zero perPage.
    l->pageCount = (l->itemCount + l->perPage - 1) / std::max(l->perPage, 1);
    // Pages 8 and 9 do not exist when saving, so the list goes back to page 0. The page is read
    // from the list again below for that reason.
    if (mode == 1 && l->page >= 8) ScrollList_scrollToPage(l, 0, 1);
  }
  int page = l ? l->page : 0;
  UpdateNewest(page);
  BuildPage(page);
  SelectPageButton(page);
  SVGLayer2_setAttr(s.document, kFrameText, u"xlink:href", mode ? u"save_text" : u"load_text");
  SVGLayer2_setRadio(s.document, kSaveChk, kLoadChk, mode ? kSaveChk : kLoadChk);
  SVGLayer2_SetUIShow(s.document, kPageAuto, mode ? 0 : 1);
  SVGLayer2_SetUIShow(s.document, kPageQuick, mode ? 0 : 1);
}

// ---------------------------------------------------------------------------------------------
// Saving and loading

void LoadSlot(int slot) {
  if (!SaveData_slotExists(slot)) return;
  FrameLayer_SetEnable(fs().screen, 0);
  SaveData_loadSlotFromMenu(slot);
}

// Sets the pending comment that the save will write. With comment input turned off, an overwritten
// slot keeps its old comment, cut as described below.
void AskComment(int slot) {
  // The save header keeps 27 characters of comment: the slot's own text (up to 1023 in its
  // file) is cut to that before it becomes the pending comment.
  SaveFile_setComment(SaveFile_slotComment(slot));
  if (!Config_getInputComment()) return;
  int length = Setup_getIniInt(u"SYSTEM", u"SaveCommentLength", 20);
  // Room for the text and its terminator: the default 20 gives 21, a setting of 100 is also held
  // to 21, and 0 or less gives 1, which leaves no room for text. All of these fit the buffer of
  // 32.
  int size = std::clamp(length + 1, 1, 21);
  char16_t buffer[32] = {};
  std::u16string present = SaveFile_getComment();
  size_t n = std::min(present.size(), size_t(size - 1));
  std::memcpy(buffer, present.data(), n * sizeof(char16_t));
  // Whatever the box answers the save goes ahead; closed without writing, the pending comment
  // stays the slot's whole one, not the part the box showed.
  if (MessageBox_input(fs().screen, u"mb_input", Translation_get(u"コメントを入力して下さい。"), buffer, size) != kAnswerYes)
    return;
  buffer[size - 1] = 0;
  SaveFile_setComment(buffer);
}

// Asks before overwriting, takes the comment, writes the file and rebuilds the slot's item. The
// newest slot is noted before the write so that its badge can be taken away afterwards.
void SaveSlot(int slot) {
  FileState& s = fs();
  int newestBefore = s.newest;
  SYSTEMTIME time{};
  if (SaveData_slotTime(slot, &time)) {
    // Slots count from 0 but are shown from 1: slot 0 is asked about as "No. 001".
    std::u16string text = Fmt_String(Translation_get(u"No. %03d を上書きしますか？"), slot + 1);
    if (MessageBox_show(s.screen, u"mb_yesno", text.c_str()) == kAnswerNo) return;
  }
  AskComment(slot);
  SaveFile_makeThumbnailOnce();
  // A write that failed leaves the slot as it was (its item is made anew from it below); the
  // player is told instead of being left with silence.
  if (!SaveData_save(slot)) SaveData_tellNotSaved(s.screen);
  // The picture taken when the screen opened serves every save of this opening: the game
  // screen is hidden behind the screen now and would render nothing.
  if (!s.ownThumbnail) SaveFile_freeThumbnail();
  System_configChanged(0);
  std::u16string path = SlotPath(slot);
  if (Resource* texture = Texture_openAsync(path.c_str())) {
    // A texture of this path may still hold the picture from before the save. Unloading it makes
    // RequestThumbnail see it as unloaded and queue a fresh load.
    Resource_unload(texture);
    Resource_release(texture);
  }
  ScrollList* l = FileList_current();
  UpdateNewest(l ? l->page : 0);
  ReleaseItem(slot);
  // Must come before NewItem: with the slot still in pending, RequestThumbnail would take the new
  // request for a duplicate and give it up.
  DropThumbnail(slot);
  NewItem(slot);
  // The former newest slot is filled again, which hides its badge. If it lies on a page without
  // items, InsertThumbnail finds nothing to change.
  if (newestBefore != -1 && newestBefore != s.newest) InsertThumbnail(newestBefore);
}

// ---------------------------------------------------------------------------------------------
// The screen class

int32_t Bound(FrameLayer* screen, int32_t id, int32_t code, intptr_t data) {
  return int32_t(FileScreen_onCommand(screen, id, WPARAM(uint32_t(code)), LPARAM(data)));
}

// Runs while FrameLayer_create is still working, before fs().screen and fs().document are set, so
// it uses the layer it is given and not the shared state.
int OnCreate(FrameLayer* layer) {
  layer->inputMode |= IM_ALL_KEYS;
  FrameLayer_setCamera(layer, 6);
  VarneSystem_addBackdrop(layer);
  FrameLayer* doc = SVGLayer2_create(kDocument, layer);
  if (!doc) return 0;
  // The document is laid out on the list's 1280 x 720 page: one unit per back-buffer pixel.
  FrameLayer_setCamera(doc, 4);
  FrameLayer_SetVisible(doc, 1);
  FrameLayer_SetEnable(doc, 1);
  return 1;
}

// Called at each opening; the screen's class is registered just once, as the lookup shows whether
// it is there.
void RegisterClasses() {
  if (!FrameLayer_findClass(kClass)) {
    FrameLayerClass cls{};
    std::memcpy(cls.name, kClass, sizeof(u"korFile"));
    cls.onCreate = OnCreate;
    cls.onDestroy = [](FrameLayer*) {};
    cls.onCommand = FileScreen_onCommand;
    FrameLayer_registerClass(&cls);
  }
  ScrollList_registerClass(kListClass, ListCreate, ListTimer);
}

void Bind(const char16_t* id, int number) { SVGLayer2_bind(fs().document, id, uint32_t(number), Bound); }

// The order matters: elements can be bound and measured only once the document is loaded, and
// SetMode comes after the list, the template and the items' layer because it creates the first
// page's items.
void Build() {
  FileState& s = fs();
  SVGLayer2_load(s.document, u".\\data\\screen\\file\\file.svg");
  Bind(u"pageprev_btn", kPagePrev);
  Bind(u"pagenext_btn", kPageNext);
  Bind(u"load_chk", kLoadChk);
  Bind(u"save_chk", kSaveChk);
  Bind(u"back_btn", kBack);
  for (int i = 0; i < 8; ++i) Bind(Fmt_String(u"page_%02d_opt", i + 1).c_str(), kPageFirst + i);
  Bind(u"page_quick_opt", kPageQuick);
  Bind(u"page_auto_opt", kPageAuto);
  Bind(u"frame_text", kFrameText);
  s.list = ScrollList_attach(kListClass, ElementLayer(u"list_base"), ElementLayer(u"cursor"), ElementLayer(u"hit"));
  if (ScrollList* l = FileList_current()) {
    // Set before SetMode, which divides by perPage to get the page count.
    l->perPage = kPerPage;
    l->itemCount = SlotCount(s.mode);
    DebugLog(u"itemMax: %d\r\n", l->itemCount);
    l->pageCount = (l->itemCount + kPerPage - 1) / kPerPage;
  }
  // Without a game in progress there is nothing to save. The toggle commands read this same
  // enabled state before they switch.
  SVGLayer2_setEnable(s.document, kSaveChk, VarneSystem_isGameInProgress() ? 1 : 0);
  ReadTemplate();
  if (FrameLayer* base = ElementLayer(u"items_base")) {
    s.items = GroupLayer_create(kItems, base);
    FrameLayer_SetVisible(s.items, 1);
  }
  SetMode(s.mode);
  SVGLayer2_play(s.document);
  SVGLayer2_pause(s.document);
  SVGLayer2_play(s.document);
  if (s.list) FrameLayer_SetFocus(s.list);
}

void DropPending() {
  for (auto& [slot, texture] : fs().pending) {
    ResourceCache_cancel(texture);
    Resource_release(texture);
  }
  fs().pending.clear();
}

// Shows the screen, waits in the modal loop until command 2 ends it, then closes it. Returns the
// loop's result, or 0 when the screen could not be made.
int Open(FrameLayer* parent, int mode) {
  // Held by reference through the modal loop, as the layer may be deleted meanwhile; focus goes
  // back to it only if it was not.
  LayerRef focus(FrameLayer_getFocus());
  FrameLayer* screen = FileScreen_show(parent, mode);
  if (!screen) return 0;
  int result = App_ModalLoop();
  FileScreen_close(screen, parent);
  if (focus.get() && !(focus.get()->flags & FL_DELETED)) FrameLayer_SetFocus(focus.get());
  return result;
}

}  // namespace

// Creates and fills the screen without the transition or the modal loop. Null when the layer
// cannot be created.
FrameLayer* FileScreen_newInstance(FrameLayer* parent, int mode) {
  FileState& s = fs();
  RegisterClasses();
  s.mode = mode;
  s.pageLeft = -1;
  FrameLayer* screen = FrameLayer_create(kClass, 0, VarneSystem_dialogLayer() ? VarneSystem_dialogLayer() : FrameLayer_getRoot());
  if (!screen) return nullptr;
  // Set before Build, whose helpers reach the screen, document and list through fs().
  s.screen = screen;
  s.document = FrameLayer_GetItem(screen, kDocument);
  FrameLayer_pushModalDisabling(screen, parent);
  Build();
  FrameLayer_setCamera(screen, 4);
  return screen;
}

FrameLayer* FileScreen_show(FrameLayer* parent, int mode) {
  FileState& s = fs();
  FrameLayer* screen = FileScreen_newInstance(parent, mode);
  if (!screen) return nullptr;
  // The scene for the saves' thumbnails, while the game screen still shows it.
  s.ownThumbnail = !SaveFile_pendingThumbnail();
  SaveFile_makeThumbnailOnce();
  // The visibility changes fall between the start of the effect and the wait, so the transition
  // runs from the parent to the screen. FileScreen_close does the same the other way round.
  Effect_start(u"<effect class='overlap' mask='center1' type='system' time='0.5'>");
  if (parent) FrameLayer_SetVisible(parent, 0);
  if (ScrollList* l = FileList_current()) {
    l->cursorShown = 1;
    ScrollList_placeCursor(l, 0);
    ScrollList_setCursor(l, s.lastCursor, 1);
  }
  FrameLayer_SetVisible(screen, 1);
  Effect_wait();
  // Enabled, and given its keys, only after the transition has ended, so that no command comes
  // from the screen halfway through.
  FrameLayer_SetEnable(screen, 1);
  FrameLayer_setAccelerators(screen, kAccel, int(sizeof kAccel / sizeof kAccel[0]));
  return screen;
}

// Undoes FileScreen_show and deletes the screen. Pending loads are dropped first, so no thumbnail
// arrives for an item that is going away.
void FileScreen_close(FrameLayer* screen, FrameLayer* parent) {
  Effect_start(u"<effect class='overlap' mask='center2' type='system' time='0.5'>");
  FrameLayer_SetVisible(screen, 0);
  if (parent) FrameLayer_SetVisible(parent, 1);
  Effect_wait();
  DropPending();
  if (fs().ownThumbnail) SaveFile_freeThumbnail();
  fs().ownThumbnail = false;
  // The items shown go back to the pool before the screen's layers are deleted.
  if (fs().items) ReleaseAll();
  FileState& s = fs();
  // Cleared after ReleaseAll, which finds the items through fs().items, and before popModal, so
  // that nothing reads a pointer to a deleted layer.
  s.screen = s.document = s.list = s.items = nullptr;
  s.pageLeft = -1;
  FrameLayer_popModal(screen);  // deletes the screen
}

int FileScreen_openLoad(FrameLayer* parent) { return Open(parent, 0); }
int FileScreen_openSave(FrameLayer* parent) { return Open(parent, 1); }

// Takes the commands of buttons, keys and the list. Button cases act on wparam 0; the list's
// choice carries 100.
intptr_t FileScreen_onCommand(FrameLayer* screen, int command, WPARAM wparam, LPARAM) {
  FileState& s = fs();
  ScrollList* l = FileList_current();
  switch (command) {
    case 2:
      App_EndModal(0);
      break;
    case kPagePrev:
      // No wrap at either end: page 0 has no previous page and the last page no next.
      if (wparam == 0 && l && l->page >= 1) ScrollList_scrollToPage(l, l->page - 1, 0);
      break;
    case kPageNext:
      if (wparam == 0 && l && l->page < l->pageCount - 1) ScrollList_scrollToPage(l, l->page + 1, 0);
      break;
    case kSlotChosen:
      if (wparam != 100 || !l) break;
      if (s.mode == 1) SaveSlot(l->cursor);
      else LoadSlot(l->cursor);
      break;
    case kBack:
      // Posted and not ended here, so the button's own notification finishes before command 2 ends
      // the modal loop.
      if (wparam == 0) FrameLayer_postCommand(screen, 2, 0, 0);
      break;
    case kSaveChk:
      if (wparam == 0 && s.mode == 0) {
        // Before SetMode: released in load mode, pages 8 and 9 are still within the slot count.
        if (l) ReleasePage(l->page);
        SetMode(1);
      }
      break;
    case kLoadChk:
      if (wparam == 0 && s.mode == 1) {
        if (l) ReleasePage(l->page);
        SetMode(0);
      }
      break;
    // Switches between saving and loading when the save button is enabled. ReleaseAll also takes
    // the items of a page still scrolling out.
    case kToggleA:
    case kToggleB:
      if (wparam == 0 && SVGLayer2_isEnabled(s.document, kSaveChk)) {
        ReleaseAll();
        SetMode(s.mode ? 0 : 1);
      }
      break;
    default:
      if (command >= kPageFirst && command <= kPageAuto && wparam == 0 && l) {
        int target = command - kPageFirst;
        // A neighbouring page is reached with flag 0, as the paging buttons do, and others with 1.
        // From page 3, button 10019 (page 4) uses 0 and button 10022 (page 7) uses 1.
        ScrollList_scrollToPage(l, target, target == l->page - 1 || target == l->page + 1 ? 0 : 1);
      }
      break;
  }
  return 0;
}

// Returns the text whole when its characters, laid out in box, stay inside limit; otherwise the
// longest beginning that does so with an ellipsis added, or an empty string when not even one
// character fits with it. Text without visible characters, or a size of 0 or less, is returned
// unmeasured.
std::u16string FileList_fitText(const char16_t* text, const RECT& box, const RECT& limit, int size, int alignment,
                                const char16_t* face) {
  std::u16string whole = text ? text : u"";
  int n = MsgText_VisibleLength(whole.c_str());
  if (n <= 0 || size <= 0) return whole;
  std::u16string fontFace = face && *face ? std::u16string(face) : std::u16string(FontList_getSystemFont());
  // Laid out as a text layer lays it out: the box less the outline's room, at scale 1.
  RECT area = box;
  area.right -= 2;
  area.bottom -= 2;
  std::vector<RichGlyph> glyphs;
  // Lays the string out and leaves its character cells in glyphs, replacing the previous result.
  // The global text scale is set to 1 for the measurement and put back before the lock is
  // released.
  auto layOut = [&](const std::u16string& s) {
    glyphs.assign(size_t(MsgText_VisibleLength(s.c_str())) + 1, RichGlyph{});
    MsgText_Lock();
    VX_FONT* font = Font_create(size, fontFace.c_str());
    VX_DC* context = FontDC_create(font);
    FontDC_selectFont(context, font);
    Font_release(font);
    float scale = RichString_getScale();
    RichString_setScale(1.0f);
    RichString_begin(context, alignment, size, 0, fontFace.c_str(), 0);
    RECT bounds{};
    int count = RichString_draw(context, s.c_str(), &area, glyphs.data(), int(glyphs.size()), &bounds);
    RichString_end(context);
    RichString_setScale(scale);
    FontDC_destroy(context);
    MsgText_Unlock();
    // Trimmed to the characters really laid out, so the spare entries with empty cells are not
    // tested; a negative count leaves none.
    glyphs.resize(size_t(std::max(count, 0)));
  };
  auto inside = [&](const RECT& r) {
    // A cell that just touches the limit's edge counts as inside.
    return r.left >= limit.left && r.top >= limit.top && r.right <= limit.right && r.bottom <= limit.bottom;
  };
  // The first character that leaves the limit, -1 when none does.
  auto firstOutside = [&]() {
    for (size_t i = 0; i < glyphs.size(); ++i)
      if (!inside(glyphs[i].cell)) return int(i);
    return -1;
  };
  layOut(whole);
  if (firstOutside() < 0) return whole;
  // The longest head that fits with an ellipsis after it, found by halving: a centred block
  // moves up as its text grows, so the first character outside the whole text's layout does not
  // tell where to cut.
  std::vector<size_t> ends;  // the text up to and with each character
  for (const RichGlyph& g : glyphs) {
    size_t end = size_t(g.textIndex) + 1;
    // With a surrogate pair at 3 and 4, the end moves from 4 to 5; cutting at 4 would leave half a
    // character before the ellipsis.
    if (end < whole.size() && (whole[end - 1] & 0xFC00) == 0xD800) ++end;  // a surrogate pair kept whole
    ends.push_back(end);
  }
  auto head = [&](size_t k) { return whole.substr(0, ends[k - 1]) + u"\u2026"; };
  // With 8 characters of which 5 fit, 4 fits (lo 4), 6 does not (hi 6), 5 fits (lo 5), and the
  // search stops. The upper end needs no trial, as the whole text has already failed.
  size_t lo = 0, hi = ends.size();  // a head of lo characters fits (0: none tried); hi does not
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    layOut(head(mid));
    (firstOutside() < 0 ? lo : hi) = mid;
  }
  if (lo > 0) return head(lo);
  return u"";
}

// The caller owns the returned reference and releases it, as FillItem does.
Resource* FileList_loadSlotImage(int slot) { return ImageRes_load(SlotPath(slot).c_str()); }

int FileList_slotCount(int mode) { return SlotCount(mode); }

// Callers test for null, as there is no list before Build attaches it or after the screen closes.
ScrollList* FileList_current() { return ScrollList_of(fs().list); }
FrameLayer* FileList_itemsContainer() { return fs().items; }
int FileList_newestSlot() { return fs().newest; }

// Looks the pool up without creating it, unlike PoolLayer, so asking does not change the layers.
int FileList_pooledItems() {
  FrameLayer* host = VarneSystem_dialogLayer() ? VarneSystem_dialogLayer() : FrameLayer_getRoot();
  return FrameLayer_childCount(FrameLayer_GetItem(host, kPool));
}

// Called from the list's timer. Each call removes the failed loads it meets and fills at most one
// item, the lowest ready slot, which spreads the work of a full page over several ticks.
void FileList_pollThumbnails() {
  auto& pending = fs().pending;
  for (auto it = pending.begin(); it != pending.end();) {
    Resource* texture = it->second;
    // Failure is tested first, so a failed texture leaves the map whatever its loaded state says.
    if (Resource_loadFailed(texture)) {
      Resource_release(texture);
      it = pending.erase(it);
      continue;
    }
    if (!Resource_isUnloaded(texture)) {
      // The slot is copied before the erase, which makes the iterator invalid; the return below
      // means the loop does not use it again.
      int slot = it->first;
      pending.erase(it);
      InsertThumbnail(slot);
      // Released after the item is filled, so the loaded texture is still held while FillItem
      // loads the picture from the same path.
      Resource_release(texture);
      return;
    }
    ++it;
  }
}

void FileScreen_resetForTests() {
  // The pending references go first; replacing the state would otherwise lose the map that holds
  // them. The template and the last cursor are forgotten as well, so the next opening measures the
  // document again.
  DropPending();
  FileState& s = fs();
  s = FileState{};
}
