// The save and load pages of the configuration screen (tabs 4 and 5, "./file.svg"). Sections:
// layout; generating the page's elements; showing a page; commands; saving and loading.
#include "screens/config_screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "adv/tag/tag_parser.h"
#include "base/rect.h"
#include "format/translation.h"
#include "format/xml.h"
#include "mixer/system_sound.h"
#include "platform/format.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "screens/file_screen.h"
#include "screens/message_box.h"
#include "screens/screen_tween.h"
#include "shell/display.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "system/config.h"
#include "adv/save/save_data.h"
#include "adv/save/save_file.h"
#include "system/setup.h"
#include "system/varne_system.h"
#include "widgets/svg_list.h"

namespace {

// A page is known by the number of its button: 3035 to 3044 are the ten ordinary pages, 3045 the
// quick saves and 3046 the automatic saves. Page arithmetic, the radio group and the commands all
// rely on this run having no gaps.
constexpr int kFirstPage = 3035, kQuickPage = 3045, kAutoPage = 3046;
constexpr int kFrame = 3066, kPageBase = 3067, kPageName = 3068, kComment = 3060, kDate = 3061, kChapter = 3065;
constexpr int kList = 3090, kPageUp = 3101, kPageDown = 3102;
// Each of these is one less than the number of its first element, because slots are counted from 1
// when bound: slot 1's picture is 3200 and its date 3250. The blocks lie 50 apart, so more than 50
// slots to a page would run into the next block's numbers.
constexpr int kThumb = 3199, kSlotDate = 3249, kSlotNo = 3299, kSlotComment = 3349, kSlotChapter = 3399;
constexpr int kNew = 3449, kAuto = 3499, kQuick = 3549;
constexpr int kAnswerYes = 6, kAnswerNo = 7;

FrameLayer* Doc() { return ConfigScreen_state().document; }
// The save and load tabs share the document and nearly all the code here; this is what tells them
// apart, read afresh at each call.
bool SaveTab() { return ConfigScreen_state().tab == CONFIG_TAB_SAVE; }

// ---------------------------------------------------------------------------------------------
// Layout

int PerPage() { return std::max(1, Setup_getIniInt(u"SYSTEM", u"SaveFileParPage", 6)); }

// The quick and automatic pages can be opened for loading but not on the save tab. A number
// outside the twelve pages is refused on both.
bool PageAllowed(int page) { return page >= kFirstPage && page <= kAutoPage && !(SaveTab() && page >= kQuickPage); }

// The newest-save search range of a page.
void SearchRange(int page, int* first, int* last) {
  // Both ends are inclusive. An ordinary page searches the whole ordinary range and not just its
  // own slots, so the newest save is found wherever it lies and showSlotPage decides whether it is
  // on the page shown.
  int per = PerPage();
  if (page == kQuickPage) {
    *first = Setup_getIniInt(u"SYSTEM", u"QuickSave", 48);
    *last = *first + per - 1;
  } else if (page == kAutoPage) {
    *first = Setup_getIniInt(u"SYSTEM", u"AutoSave", 54);
    *last = *first + per - 1;
  } else {
    *first = 0;
    *last = Setup_getIniInt(u"SYSTEM", u"SaveFileMax", 60) - 1;
  }
}

// Quick and automatic slots are labelled by their place on the page (i, from 1), ordinary ones by
// the slot number plus one: slot 13 reads "014". The overwrite question uses the same slot + 1, so
// the two must change together.
std::u16string Label(int page, int slot, int i) {
  if (page == kQuickPage) return Fmt_String(u"Q%02d", i);
  if (page == kAutoPage) return Fmt_String(u"A%02d", i);
  return Fmt_String(u"%03d", slot + 1);
}

void Bind(const char16_t* path, int number) { ConfigScreen_bindElement(Doc(), path, number); }

// Null when the element has no SVG node.
FrameLayer* ElementLayer(XmlNode* element) {
  SVGNode* node = SVGNode_fromElement(element);
  return node ? node->layer : nullptr;
}

}  // namespace

// The first slot, counted from 0: page 3037 with 6 slots to a page begins at slot 12. The quick
// and automatic pages go through the same formula, and both drawing and list commands use it, so a
// row means the same slot in each.
int ConfigScreen_pageFirstSlot(int page) { return (page - kFirstPage) * PerPage(); }

// Walks a ring in which the quick and automatic pages stand before the ordinary ones, passing over
// those the tab refuses. On the save tab, forward from 3044 meets 3045 and 3046, refuses both and
// gives 3035; backwards from 3035 gives 3044.
int ConfigScreen_nextPage(int page, bool backwards) {
  static const int kOrder[12] = {3045, 3046, 3035, 3036, 3037, 3038, 3039, 3040, 3041, 3042, 3043, 3044};
  // A page that is not in the ring counts as being at its start.
  int at = 0;
  for (int i = 0; i < 12; ++i)
    if (kOrder[i] == page) at = i;
  for (int step = 1; step <= 12; ++step) {
    // Going back adds 12 - step instead of subtracting, which keeps the left side of % from going
    // negative.
    int next = kOrder[(at + (backwards ? 12 - step : step)) % 12];
    if (PageAllowed(next)) return next;
  }
  return page;
}

// ---------------------------------------------------------------------------------------------
// Generating the page's elements

void ConfigScreen_buildFilePage() {
  // Expects a freshly loaded document: the elements are inserted without a look for earlier ones,
  // so a second call on the same document would add a second set with the same ids.
  FrameLayer* doc = Doc();
  int per = PerPage();
  XmlNode* base = SVGLayer2_find(doc, u"file#thumbnl_base");
  XmlNode* listElement = SVGLayer2_find(doc, u"file#list");
  XmlRect list = XmlNode_getRect(listElement);
  XmlRect date = XmlNode_getRect(SVGLayer2_find(doc, u"file#date_template"));
  XmlRect chapter = XmlNode_getRect(SVGLayer2_find(doc, u"file#chapter_template"));
  XmlRect comment = XmlNode_getRect(SVGLayer2_find(doc, u"file#comment_template"));
  FrameLayer* listLayer = ElementLayer(listElement);
  // Without the base element nothing is generated, but the binding below still runs, so slot
  // elements the document defines under the same ids are used.
  if (base) {
    for (int i = 1; i <= per; ++i) {
      // The rectangle is taken relative to the list. The picture therefore adds the list's corner,
      // while the texts add the item's offset to a template placed for an item at 0,0: with the
      // list at x 40, an item at 200 and a date template at 50, the picture goes to 240 and the
      // date to 250.
      RectF item{};
      SVGUIList_getItemRect(listLayer, i - 1, &item);
      double w = item.right - item.left, h = item.bottom - item.top;
      auto add = [&](XmlNode* node) {
        if (node) XmlNode_insertChild(base, -1, node);
      };
      add(Tag_format(u"<image id='thumbnl_%02d' x='%f' y='%f' width='%f' height='%f'>", i, double(item.left + list.left),
                     double(item.top + list.top), w, h));
      // The template's height serves as the font size, so resizing the template in the document
      // resizes the text.
      add(Tag_format(u"<ui:richtext id='date%02d' x='%f' y='%f' width='%f' height='%f' fontsize='%d' color='white' edge_color='black' align='left'>",
                     i, double(date.left + item.left), double(date.top + item.top), double(date.right - date.left),
                     double(date.bottom - date.top), int(date.bottom - date.top)));
      // Half the template's height is the font size here, unlike the date and chapter: a height of
      // 40 gives 20.
      add(Tag_format(u"<ui:richtext id='comment%02d' x='%f' y='%f' width='%f' height='%f' fontsize='%d' color='white' edge_color='black' align='left' valign='top'>",
                     i, double(comment.left + item.left), double(comment.top + item.top), double(comment.right - comment.left),
                     double(comment.bottom - comment.top), int(comment.bottom - comment.top) / 2));
      // No align is written, which Fitted takes as centred; an align added here is picked up
      // there.
      add(Tag_format(u"<ui:richtext id='chapter%02d' x='%f' y='%f' width='%f' height='%f' fontsize='%d' color='white' edge_color='black'>",
                     i, double(chapter.left + item.left), double(chapter.top + item.top), double(chapter.right - chapter.left),
                     double(chapter.bottom - chapter.top), int(chapter.bottom - chapter.top)));
      add(Tag_format(u"<use id='new%02d' transform='translate(%f %f)' xlink:href='#icon_new'>", i, double(item.left), double(item.top)));
      add(Tag_format(u"<use id='auto%02d' transform='translate(%f %f)' xlink:href='#icon_autosave'>", i, double(item.left), double(item.top)));
      add(Tag_format(u"<use id='quick%02d' transform='translate(%f %f)' xlink:href='#icon_quicksave'>", i, double(item.left), double(item.top)));
    }
    // One rebuild after all the insertions, and ahead of the binding, which looks the new ids up.
    SVGLayer2_rebuildElement(doc, base);
  }
  for (int i = 1; i <= per; ++i) {
    Bind(Fmt_String(u"file#thumbnl_%02d", i).c_str(), kThumb + i);
    Bind(Fmt_String(u"file#date%02d", i).c_str(), kSlotDate + i);
    // The slot number is not among the elements generated above; it has to come from the document
    // itself.
    Bind(Fmt_String(u"file#no%02d", i).c_str(), kSlotNo + i);
    Bind(Fmt_String(u"file#comment%02d", i).c_str(), kSlotComment + i);
    Bind(Fmt_String(u"file#chapter%02d", i).c_str(), kSlotChapter + i);
    Bind(Fmt_String(u"file#new%02d", i).c_str(), kNew + i);
    Bind(Fmt_String(u"file#auto%02d", i).c_str(), kAuto + i);
    Bind(Fmt_String(u"file#quick%02d", i).c_str(), kQuick + i);
  }
  Bind(u"file#frame", kFrame);
  // Two ids get the same number, so showSlotPage sets the page's artwork without asking which of
  // them the document uses.
  Bind(u"file#page_base", kPageBase);
  Bind(u"file#page_frame", kPageBase);
  Bind(u"file#page_name", kPageName);
  // Buttons 1 to 10 are the ordinary pages; 11 becomes 3045 (quick) and 12 becomes 3046
  // (automatic).
  for (int p = 1; p <= 12; ++p) Bind(Fmt_String(u"file#page_%02d_opt", p).c_str(), kFirstPage + p - 1);
  Bind(u"file#comment", kComment);
  Bind(u"file#date", kDate);
  Bind(u"file#chapter", kChapter);
  Bind(u"file#list", kList);
  SVGLayer2_setListCursor(doc, kList, 0);
}

// ---------------------------------------------------------------------------------------------
// Showing a page

void ConfigScreen_showFilePage(FrameLayer* screen) {
  ConfigScreenState& s = ConfigScreen_state();
  FrameLayer* doc = Doc();
  SVGLayer2_setAttr(doc, kFrame, u"xlink:href", SaveTab() ? u"#save_frame" : u"#load_frame");
  SVGLayer2_SetUIShow(doc, kQuickPage, SaveTab() ? 0 : 1);
  SVGLayer2_SetUIShow(doc, kAutoPage, SaveTab() ? 0 : 1);
  int page = s.page;
  // The remembered page may be one the load tab left behind. Coming to the save tab from 3045, the
  // ring refuses 3046 as well and settles on 3035.
  if (!PageAllowed(page)) page = ConfigScreen_nextPage(page, false);
  ConfigScreen_showSlotPage(screen, page);
}

// The position is the row on the page, from 0; the slot is the save it shows.
void ConfigScreen_slotThumbnail(FrameLayer*, int position, int slot) {
  FrameLayer* doc = Doc();
  int number = kThumb + position + 1;
  bool exists = SaveData_slotExists(slot);
  if (exists) {
    Resource* picture = FileList_loadSlotImage(slot);
    SVGLayer2_setImage(doc, uint32_t(number), picture);
    // Drops the reference that came with the load, once the element has been given the picture.
    if (picture) Resource_release(picture);
  }
  // An empty slot is hidden by its alpha alone; its element may still hold the picture of a page
  // shown earlier.
  Screen_tween(SVGLayer2_getAnimProps(doc, uint32_t(number)), {{u"alpha", exists ? 1.0f : 0.0f}}, 0);
}

// A text for the ui:richtext element bound to number, cut so that its characters stay inside
// limit (in the document's coordinates; the element's own box when null, below): a long chapter or
// comment (a save file may hold 1,023 characters) stays inside its slot and its line.
std::u16string Fitted(uint32_t number, const std::u16string& text, const XmlRect* limit) {
  XmlNode* element = SVGLayer2_getElement(Doc(), number);
  if (!element || text.empty()) return text;
  XmlRect r = XmlNode_getRect(element);
  auto is = [&](const char16_t* name, const char16_t* value) { return std::u16string(XmlNode_getAttr(element, name)) == value; };
  // The layout of the element's text layer: its box from its own origin, the line and block
  // alignment as the element reads them.
  int line = is(u"align", u"left") ? 0 : is(u"align", u"right") ? 2 : 1;
  // The line alignment uses the values 0 to 2 and this one 0x10 steps, so the two can be joined
  // with | below.
  int block = is(u"valign", u"top") ? 0x00 : is(u"valign", u"bottom") ? 0x20 : 0x10;
  RECT box{0, 0, int(r.right - r.left), int(r.bottom - r.top)};
  int size = int(XmlNode_getFloat(element, u"fontsize"));
  // Without a slot, the element's own box; a line keeps room for ruby above its characters
  // (half their size), which sinks them by as much below the box's top.
  RECT inside{0, 0, box.right, box.bottom + size / 2};
  // The limit comes in document coordinates and is moved to the element's origin: for an element
  // at x 250, a limit from 240 to 440 becomes -10 to 190.
  if (limit)
    inside = {int(limit->left - r.left), int(limit->top - r.top), int(limit->right - r.left), int(limit->bottom - r.top)};
  return FileList_fitText(text.c_str(), box, inside, size, line | block, XmlNode_getInheritedAttr(element, u"font-family"));
}

// A slot of -1 stands for "none" and is treated like an empty slot: the texts are cleared and
// hidden.
void ConfigScreen_showSlotInfo(FrameLayer*, int slot) {
  FrameLayer* doc = Doc();
  if (slot != -1 && SaveData_slotExists(slot)) {
    std::u16string chapter = SaveFile_slotChapter(slot), comment = SaveFile_slotComment(slot);
    // Chapter and comment share one line with a full-width slash between them; when one is empty
    // the other stands alone, without the slash. That is why kChapter is only ever cleared here.
    std::u16string line = comment.empty() ? chapter : chapter.empty() ? comment : chapter + u"\uFF0F" + comment;
    std::u16string date;
    SaveData_formatSlotDate(slot, &date);
    SVGLayer2_setText(doc, kComment, Fitted(kComment, line, nullptr).c_str());
    SVGLayer2_setText(doc, kDate, Fitted(kDate, date, nullptr).c_str());
    SVGLayer2_SetUIShow(doc, kComment, 1);
    SVGLayer2_SetUIShow(doc, kDate, 1);
    return;
  }
  for (int number : {kComment, kChapter, kDate}) SVGLayer2_setText(doc, uint32_t(number), u"");
  SVGLayer2_SetUIShow(doc, kComment, 0);
  SVGLayer2_SetUIShow(doc, kDate, 0);
}

void ConfigScreen_showSlotPage(FrameLayer* screen, int page) {
  ConfigScreenState& s = ConfigScreen_state();
  FrameLayer* doc = Doc();
  int per = PerPage();
  SVGLayer2_setAttr(doc, kFrame, u"xlink:href", SaveTab() ? u"#save_frame" : u"#load_frame");
  int first = 0, last = 0;
  SearchRange(page, &first, &last);
  // Negative when the range holds no save, hence the test below.
  int newest = SaveData_findNewestSlot(first, last);
  for (int k = 0; k < per; ++k) {
    // Slot numbers turn back into page and row: with 6 to a page, newest slot 13 gives 13 / 6 = 2,
    // page 3037, and 13 % 6 = 1, its second row.
    bool isNew = newest >= 0 && newest / per + kFirstPage == page && newest % per == k;
    SVGLayer2_SetUIShow(doc, uint32_t(kNew + k + 1), isNew ? 1 : 0);
    SVGLayer2_SetUIShow(doc, uint32_t(kQuick + k + 1), page == kQuickPage ? 1 : 0);
    SVGLayer2_SetUIShow(doc, uint32_t(kAuto + k + 1), page == kAutoPage ? 1 : 0);
  }
  // From 1 to 12, matching the numbering of the document's page ids: page 3045 gives "#page_11_i"
  // and, on the load tab, "#load_11".
  int index = page - kFirstPage + 1;
  SVGLayer2_setAttr(doc, kPageName, u"xlink:href", Fmt_String(u"#page_%02d_i", index).c_str());
  SVGLayer2_setRadio(doc, kFirstPage, kAutoPage, uint32_t(page));
  SVGLayer2_setAttr(doc, kPageBase, u"xlink:href", Fmt_String(u"#%s_%02d", SaveTab() ? u"save" : u"load", index).c_str());
  int firstSlot = ConfigScreen_pageFirstSlot(page);
  for (int i = 0; i < per; ++i) {
    int slot = firstSlot + i;
    std::u16string date;
    SaveData_formatSlotDate(slot, &date);
    bool exists = SaveData_slotExists(slot);
    SVGLayer2_setText(doc, uint32_t(kSlotNo + i + 1), Label(page, slot, i + 1).c_str());
    // The slot's texts stay inside the slot (its picture's rectangle).
    XmlRect item = XmlNode_getRect(SVGLayer2_getElement(doc, uint32_t(kThumb + i + 1)));
    // An empty slot gets empty texts, which wipes what the previous page left in the same
    // elements. Its number label is still set.
    auto fitted = [&](int number, const char16_t* text) {
      return Fitted(uint32_t(number + i + 1), exists ? std::u16string(text) : u"", &item);
    };
    SVGLayer2_setText(doc, uint32_t(kSlotDate + i + 1), fitted(kSlotDate, date.c_str()).c_str());
    SVGLayer2_setText(doc, uint32_t(kSlotChapter + i + 1), fitted(kSlotChapter, SaveFile_slotChapter(slot)).c_str());
    SVGLayer2_setText(doc, uint32_t(kSlotComment + i + 1), fitted(kSlotComment, SaveFile_slotComment(slot)).c_str());
    ConfigScreen_slotThumbnail(screen, i, slot);
  }
  // The cursor's row survives a page turn, so the information moves to the slot in the same row of
  // the new page.
  int cursor = SVGLayer2_getListCursor(doc, kList);
  ConfigScreen_showSlotInfo(screen, cursor < 0 ? -1 : firstSlot + cursor);
  s.page = page;
}

// ---------------------------------------------------------------------------------------------
// Commands

intptr_t ConfigScreen_onFileCommand(FrameLayer* screen, int number, int code, intptr_t) {
  ConfigScreenState& s = ConfigScreen_state();
  FrameLayer* doc = Doc();
  // Only code 0 turns the page; other codes are just passed on as sounds. A page the tab refuses
  // gives neither sound nor change.
  if (number >= kFirstPage && number <= kAutoPage) {
    if (code != 0) {
      VarneSystem_playUiSE2(code);
    } else if (PageAllowed(number)) {
      VarneSystem_playUiSE2(0);
      ConfigScreen_showSlotPage(screen, number);
    }
  } else if (number == kPageUp || number == kPageDown) {
    VarneSystem_PlaySystemSE(SYSTEM_SE_PAGE);
    // The code is not looked at: any command under these two numbers turns the page, kPageUp
    // backwards through the ring.
    ConfigScreen_showSlotPage(screen, ConfigScreen_nextPage(s.page, number == kPageUp));
  } else if (number == kList) {
    // List rows count from 0 within the page; the slot is this plus the row. A negative row means
    // no row, and must not be added.
    int first = ConfigScreen_pageFirstSlot(s.page);
    int row = SVGLayer2_getListCursor(doc, kList);
    switch (code) {
      case 1:
        VarneSystem_PlaySystemSE(SYSTEM_SE_FOCUS);
        ConfigScreen_showSlotInfo(screen, row < 0 ? -1 : first + row);
        break;
      case 4:
        VarneSystem_PlaySystemSE(SYSTEM_SE_FOCUS);
        break;
      case 100:
        if (row >= 0) ConfigScreen_confirmOverwrite(screen, first + row);
        break;
      case 101: {
        // The slot under the pointer takes precedence over the cursor's. With no slot under it,
        // the information silently returns to the cursor's slot.
        int hover = SVGLayer2_getListHover(doc, kList);
        if (hover >= 0) VarneSystem_PlaySystemSE(SYSTEM_SE_MOUSEOVER);
        int shown = hover >= 0 ? hover : row;
        ConfigScreen_showSlotInfo(screen, shown < 0 ? -1 : first + shown);
        break;
      }
      default:
        break;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Saving and loading

int ConfigScreen_askComment(FrameLayer* screen, int slot) {
  // The slot's comment may hold up to 1023 units in its file; the pending comment keeps 27.
  SaveFile_setComment(SaveFile_slotComment(slot));
  // With comment input switched off no box appears and the slot's present comment, made pending
  // above, goes into the new save.
  if (!Config_getInputComment()) return kAnswerYes;
  int length = Setup_getIniInt(u"SYSTEM", u"SaveCommentLength", 10);
  // The configured length is held to 0 to 10; the size passed to the box is one more, for the
  // terminating zero, so at most 11.
  if (length >= 10) length = 10;
  if (length < 0) length = 0;
  int size = length + 1;
  // Zero-filled, and at most 27 of its 32 units are copied into, so the text always ends in a
  // zero.
  char16_t buffer[32] = {};
  const std::u16string& pending = SaveFile_getComment();
  std::memcpy(buffer, pending.data(), std::min<size_t>(pending.size(), 27) * sizeof(char16_t));
  int answer = MessageBox_input(screen, u"mb_input", Translation_get(u"コメントを入力して下さい。"), buffer, size);
  if (answer == kAnswerYes) SaveFile_setComment(buffer);
  return answer;
}

// Returns what SaveData_save gave, nonzero for success. The thumbnail must exist before the save
// and is freed right after it; the page is redrawn whether or not the write succeeded.
int ConfigScreen_saveSlot(FrameLayer* screen, int slot) {
  SaveFile_makeThumbnailOnce();
  int saved = SaveData_save(slot);
  SaveFile_freeThumbnail();
  System_configChanged(0);
  if (Resource* picture = FileList_loadSlotImage(slot)) {
    // Reads the picture again from the slot just written, ahead of the redraw, which would
    // otherwise show the one loaded before the save.
    Resource_reload(picture);
    Resource_release(picture);
  }
  ConfigScreen_showSlotPage(screen, ConfigScreen_state().page);
  return saved;
}

// Serves both tabs: on the load tab it loads an occupied slot at once, without a question, and an
// empty one only gives the error sound.
void ConfigScreen_confirmOverwrite(FrameLayer* screen, int slot) {
  if (!SaveTab()) {
    if (SaveData_slotExists(slot)) SaveData_loadSlotFromMenu(slot);
    else VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);
    return;
  }
  VarneSystem_PlaySystemSE(SYSTEM_SE_OK);
  if (SaveData_slotExists(slot)) {
    std::u16string text = Fmt_String(Translation_get(u"No. %03d を上書きしますか？"), slot + 1);
    if (MessageBox_show(screen, u"mb_yesno", text.c_str()) == kAnswerNo) return;
  }
  // Blanks the information while the comment is asked for; saveSlot's redraw fills it in again.
  ConfigScreen_showSlotInfo(screen, -1);
  if (ConfigScreen_askComment(screen, slot) == kAnswerYes) {
    // A write that failed (the slot keeps what it held) is not greeted as a save: it is told.
    if (ConfigScreen_saveSlot(screen, slot)) SystemSound_PlayByName(u"save2");
    else SaveData_tellNotSaved(screen);
  }
  // The pending comment is dropped whether the save went ahead or not, so that it cannot reach a
  // later one. The returns above come before askComment sets it and have nothing to clear.
  SaveFile_clearComment();
}
