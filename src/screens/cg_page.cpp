// The CG gallery page. Sections: state and the list's items; slots and counters; tabs and pages;
// commands and entry points.
#include "screens/cg_page.h"

#include <algorithm>
#include <string>
#include <vector>

#include "adv/stage/media_path.h"
#include "format/xml.h"
#include "mixer/system_sound.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "screens/cg_view.h"
#include "screens/gallery_list.h"
#include "screens/gallery_mode.h"
#include "screens/scroll_list.h"
#include "shell/app.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"
#include "widgets/listbox3d.h"
#include "widgets/svg_include.h"
#include "widgets/svg_list.h"

namespace {

constexpr int kFrameText = 207, kList = 2400, kPercent = 203, kPageI = 204, kSlider = 206;
// kDot is one below the first dot, 210, which is why it can equal kPageNext.
constexpr int kUp = 200, kDown = 201, kPagePrev = 208, kPageNext = 209, kDot = 209;
// Bases to which a slot index is added. kNumer and kDenom lie 50 apart, which matches the limit of
// 50 slots in CGModePage_bind; more slots would make the two ranges overlap.
constexpr int kSlot = 2100, kSigns = 2600, kNumer = 2800, kDenom = 2850, kFrame = 2900;
constexpr int kVarPrev = 410, kVarNext = 510, kTab = 2700, kOption = 2500;

// The digits 1 to 9 send kOption to kOption + 8, and 6 is the number bound to the close button.
const FrameLayerAccel kKeys[] = {
    {0, VK_NUMPAD0, 6}, {0, VK_ESCAPE, 6},      {0, VK_BACK, 6},      {0, 'E', 6},       {0, 'X', 6},
    {0, VK_PRIOR, kPagePrev}, {0, VK_NEXT, kPageNext}, {0, VK_APPS, kDown}, {0, '1', 2500}, {0, '2', 2501},
    {0, '3', 2502},     {0, '4', 2503},         {0, '5', 2504},       {0, '6', 2505},    {0, '7', 2506},
    {0, '8', 2507},     {0, '9', 2508},         {0, 'C', 1000},       {0, 'S', 1002},    {0, 'D', 1001},
    {0, 'M', 1003}};

// A null or empty cell counts as unseen, so Step and FirstSeen pass over gaps in a group's row.
bool VariationSeen(int group, int v) {
  const char16_t* cell = CGMode_cell(group, v);
  return cell && *cell && CGMode_isSeen(cell);
}

// Empty cells add no character, so a position in the text isn't always a variation index: for a
// seen cell, an empty one and an unseen one the result is "10".
std::u16string Signs(int group) {
  std::u16string out;
  for (int v = 0; v < CGMode_variationCount(group); ++v) {
    const char16_t* cell = CGMode_cell(group, v);
    if (cell && *cell) out += VariationSeen(group, v) ? u'1' : u'0';
  }
  return out;
}

bool InGroups(int group) { return group >= 0 && group < CGMode_groupCount(); }

struct CgState {
  GalleryPage page;
  // How many complete thumbnail slots the document has, and the groups per page in the slot
  // arithmetic. Zero means there are no fixed slots.
  int slots = 0;
  // Set by BuildCounters when the document has a "diff_base". It decides whether a slot shows
  // numbers or the text of signs.
  bool counters = false;
  std::vector<int> variation;  // one per group of the selection
};

CgState& cs();

std::u16string ThumbName(int group) { return Gallery_cutName(CGMode_cell(group, 0)); }

// Configures the generic gallery page once, at first use. The function pointers are the way
// GalleryPage code calls back into this page, so they must stay set for as long as the page is
// used.
CgState& cs() {
  static CgState s = [] {
    CgState st;
    GalleryPage& p = st.page;
    p.prefix = u"cg";
    p.listClass = u"CGLIST";
    p.commands = {.list = kList, .dot = kDot, .option = kOption, .tab = kTab, .up = kUp, .down = kDown,
                  .slider = kSlider, .percent = kPercent, .pageText = kPageI};
    p.signs = true;
    p.itemCount = CGMode_groupCount;
    // The bounds test comes first because the list can ask about items beyond the current
    // selection's groups.
    p.isOpen = [](int item) { return InGroups(item) && CGMode_isGroupSeen(item); };
    p.thumbnailName = ThumbName;
    p.signText = Signs;
    p.handler = CGModePage_dialogProc;
    p.showPage = CGModePage_showPage;
    p.selectTab = CGModePage_selectChara;
    return st;
  }();
  return s;
}

GalleryPage* Page() { return &cs().page; }
FrameLayer* Doc() { return cs().page.doc; }
int CurrentPage() { return GalleryPage_currentPage(Page()); }
int PageCount() { return GalleryPage_pageCount(Page()); }

// The result is the starting variation of a group, with -1 when there is nothing to show.
int FirstSeen(int group) {
  for (int v = 0; v < CGMode_variationCount(group); ++v)
    if (VariationSeen(group, v)) return v;
  return -1;
}

// Looks for the next seen variation in the given direction, wrapping at both ends. The last try, k
// = count, returns to the starting one, so a group with a single seen variation keeps it. If none
// is seen, the stored value stays.
void Step(int group, int direction) {
  if (!InGroups(group) || size_t(group) >= cs().variation.size()) return;
  int count = CGMode_variationCount(group);
  if (count <= 0) return;
  int b = cs().variation[size_t(group)];
  for (int k = 1; k <= count; ++k) {
    // The remainder is negative for a negative operand, hence the second addition: with count 4, b
    // = 0 and direction -1, it goes from -1 to 3.
    int c = ((b + direction * k) % count + count) % count;
    if (VariationSeen(group, c)) {
      cs().variation[size_t(group)] = c;
      DebugLog(u"thumbnl index (%d) = %d\r\n", group, c);
      return;
    }
  }
}

FrameLayer* ListBox() { return SVGLayer2_getElementLayer(Doc(), kList); }

void RowEnabled(int row, bool on) {
  if (FrameLayer* box = ListBox()) SVGUIList_setItemFlags(box, row, on ? 0 : LISTBOX3D_ITEM_DISABLED);
}

// Unlike an unused slot, a slot without a picture remains shown. The reference from the load is
// released after the image has been set.
void SetSlotPicture(int slot, const std::u16string& path) {
  Resource* picture = path.empty() ? nullptr : ImageRes_load(path.c_str());
  SVGLayer2_setImage(Doc(), uint32_t(kSlot + slot), picture);
  if (picture) Resource_release(picture);
  SVGLayer2_SetUIShow(Doc(), uint32_t(kSlot + slot), 1);
}

// Element names count from 1, slots from 0. Each button has a plain element and a "_btn" one, and
// names absent from the document are skipped.
void ShowVariationButtons(int slot, bool on) {
  for (const char16_t* form : {u"cgprev%d", u"cgprev%d_btn", u"cgnext%d", u"cgnext%d_btn"}) {
    XmlNode* element = GalleryPage_find(Page(), Fmt_String(form, slot + 1).c_str());
    if (element) SVGNode_setShown(SVGNode_fromElement(element), on ? 1 : 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Counters

void BuildCounters() {
  XmlNode* base = GalleryPage_find(Page(), u"diff_base");
  // Cleared before the early return, so a document without the template never keeps the setting of
  // an earlier one.
  cs().counters = false;
  if (!base) return;
  float f[4], n[4], d[4], s1[4];
  // The template boxes are drawn for the first slot. Their offset from that slot's box is what
  // gets repeated for the others; bounds come as left, top, right, bottom.
  SVGNode_bounds(GalleryPage_find(Page(), u"diff_frame"), f);
  SVGNode_bounds(GalleryPage_find(Page(), u"diff_numer"), n);
  SVGNode_bounds(GalleryPage_find(Page(), u"diff_denom"), d);
  SVGNode_bounds(SVGLayer2_getElement(Doc(), kSlot), s1);
  for (int slot = 0; slot < cs().slots; ++slot) {
    float sn[4];
    SVGNode_bounds(SVGLayer2_getElement(Doc(), uint32_t(kSlot + slot)), sn);
    XmlNode* use = XmlNode_create(u"use", nullptr);
    // The frame is a reference to the template, shifted by the distance between the slots: with
    // slot 0 at x 100 and this one at 260, it is translated by 160.
    XmlNode_setAttr(use, u"id", Fmt_String(u"diff2_%02d_frame", slot + 1).c_str());
    XmlNode_setAttr(use, u"transform",
                    Fmt_String(u"translate(%f %f)", double(sn[0] - s1[0]), double(sn[1] - s1[1])).c_str());
    XmlNode_setAttr(use, u"xlink:href", u"diff_frame");
    XmlNode_insertChild(base, -1, use);
    const float* boxes[] = {n, d};
    const char16_t* names[] = {u"diff2_%02d_numer", u"diff2_%02d_denom"};
    for (int k = 0; k < 2; ++k) {
      const float* b = boxes[k];
      XmlNode* text = XmlNode_create(u"text", nullptr);
      XmlNode_setAttr(text, u"id", Fmt_String(names[k], slot + 1).c_str());
      XmlNode_setAttr(text, u"x", Fmt_String(u"%f", double(sn[0] + (b[0] - s1[0]))).c_str());
      // SVG places text by its baseline, so the box height is added to its top. For slots at y 50
      // and a template box from 60 to 76, y becomes 50 + 10 + 16 = 76, with a font size of 16px.
      XmlNode_setAttr(text, u"y", Fmt_String(u"%f", double(sn[1] + (b[1] - s1[1]) + (b[3] - b[1]))).c_str());
      XmlNode_setAttr(text, u"width", Fmt_String(u"%f", double(b[2] - b[0])).c_str());
      XmlNode_setAttr(text, u"height", Fmt_String(u"%f", double(b[3] - b[1])).c_str());
      XmlNode_setAttr(text, u"font-size", Fmt_String(u"%dpx", int(b[3] - b[1])).c_str());
      XmlNode_setAttr(text, u"font-family", u"num");
      XmlNode_insertChild(base, -1, text);
    }
  }
  (void)f;
  // The new elements are so far only in the XML. The include has to rebuild the base before they
  // can be bound by id below.
  if (FrameLayer* include = GalleryPage_include(Page())) SVGUIInclude_rebuildElement(include, base);
  cs().counters = true;
  for (int slot = 0; slot < cs().slots; ++slot) {
    GalleryPage_bind(Page(), Fmt_String(u"diff2_%02d_frame", slot + 1).c_str(), kFrame + slot);
    GalleryPage_bind(Page(), Fmt_String(u"diff2_%02d_numer", slot + 1).c_str(), kNumer + slot);
    GalleryPage_bind(Page(), Fmt_String(u"diff2_%02d_denom", slot + 1).c_str(), kDenom + slot);
    // The variation buttons are bound here, past the early return, so they send commands only in
    // documents that have counters.
    GalleryPage_bind(Page(), Fmt_String(u"cgprev%d_btn", slot + 1).c_str(), kVarPrev + slot);
    GalleryPage_bind(Page(), Fmt_String(u"cgnext%d_btn", slot + 1).c_str(), kVarNext + slot);
  }
}

// The group's seen pictures full screen, from the variation; returns when the viewer closes.
void RunViewer(int group, int variation, FrameLayer* gallery) { CgView_begin(group, variation, gallery); }

// The groups the shown page's items stand for, by their first cells (null past the selection).
std::vector<const char16_t*> ShownGroups() {
  std::vector<const char16_t*> cells;
  ScrollList* l = GalleryPage_list(Page());
  if (!l) return cells;
  // Covers one page and stops at the end of the list: page 2 with 12 per page is items 24 to 35.
  // The cells are returned as pointers, and CGModePage_selectChara compares those, not the text.
  for (int i = l->page * l->perPage; i < (l->page + 1) * l->perPage && i < l->itemCount; ++i)
    cells.push_back(InGroups(i) ? CGMode_cell(i, 0) : nullptr);
  return cells;
}

void SelectFirstEnabled() {
  if (FrameLayer* box = ListBox(); box && SVGUIList_is(box)) SVGUIList_selectFirstEnabled(box);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Slots, tabs and pages

void CGModePage_refreshSlot(FrameLayer*, int slot) {
  FrameLayer* doc = Doc();
  // Slots repeat from page to page: slot 3 on page 2 with 12 slots is group 27.
  int g = slot + CurrentPage() * cs().slots;
  bool e = false;
  int seen = 0, total = 0;
  if (InGroups(g)) {
    std::u16string signs;
    // With counters, the group statistics decide whether the slot is open and also fill in the
    // numbers. Without them, total stays 0, which keeps the variation buttons hidden at the end.
    if (cs().counters) e = CGMode_groupStats(g, &seen, &total);
    else e = !(signs = Signs(g)).empty() && CGMode_isGroupSeen(g);
    if (e) {
      // A stored -1 becomes variation 0, so the cell lookup gets a valid column.
      int v = size_t(g) < cs().variation.size() ? std::max(cs().variation[size_t(g)], 0) : 0;
      std::u16string path;
      MediaPath_resolveThumbnail(Gallery_cutName(CGMode_cell(g, v)).c_str(), &path);
      SetSlotPicture(slot, path);
    } else {
      // A group that exists but isn't open gets a placeholder picture from beside the SVG
      // document. A slot past the last group is hidden altogether in the outer else branch.
      XmlNode* element = SVGLayer2_getElement(doc, uint32_t(kSlot + slot));
      SetSlotPicture(slot, element ? XmlDocument_resolvePath(element->document, u"./cg_none.png") : u"");
    }
    RowEnabled(slot, e);
    if (cs().counters) {
      SVGLayer2_setText(doc, uint32_t(kNumer + slot), e ? Fmt_String(u"%2d", seen).c_str() : u"");
      SVGLayer2_setText(doc, uint32_t(kDenom + slot), e ? Fmt_String(u"%d", total).c_str() : u"");
      SVGLayer2_SetUIShow(doc, uint32_t(kFrame + slot), 1);
      SVGLayer2_setText(doc, uint32_t(kSigns + slot), u"");
    } else {
      SVGLayer2_setText(doc, uint32_t(kSigns + slot), e ? signs.c_str() : u"");
    }
  } else {
    RowEnabled(slot, false);
    SVGLayer2_setImage(doc, uint32_t(kSlot + slot), nullptr);
    SVGLayer2_SetUIShow(doc, uint32_t(kSlot + slot), 0);
    SVGLayer2_setText(doc, uint32_t(kSigns + slot), u"");
    if (cs().counters) {
      SVGLayer2_setText(doc, uint32_t(kNumer + slot), u"");
      SVGLayer2_setText(doc, uint32_t(kDenom + slot), u"");
      SVGLayer2_SetUIShow(doc, uint32_t(kFrame + slot), 0);
    }
  }
  ShowVariationButtons(slot, e && total > 1);
}

void CGModePage_showPage(FrameLayer* ctx, int page) {
  ScrollList* l = GalleryPage_list(Page());
  if (!l) return;
  // The scroll comes before the slots are refreshed, because they work out their groups from the
  // current page.
  if (page != l->page) ScrollList_scrollToPage(l, page, 0);
  for (int slot = 0; slot < cs().slots; ++slot) CGModePage_refreshSlot(ctx, slot);
  // Refreshing sets the rows' disabled flags, so the first enabled row can be chosen only
  // afterwards.
  SelectFirstEnabled();
  GalleryPage_showNumbers(Page(), page, l->page, l->pageCount);
}

void CGModePage_selectChara(FrameLayer* ctx, int tab) {
  CgState& s = cs();
  s.page.tab = tab;
  DebugLog(u"cg char tab (%d)\r\n", tab);
  // Taken before the selection changes, since the function reads the cells of whichever selection
  // is current.
  std::vector<const char16_t*> before = ShownGroups();
  // Tabs count from 0 and characters from 1: tab 0 selects "ch01".
  CGMode_selectChara(Fmt_String(u"ch%02d", tab + 1).c_str());
  // The list follows the selection: as many items and pages as the tab has groups, whatever
  // selection was current when the list was made; the same groups on the shown page keep their
  // items.
  ScrollList* l = GalleryPage_list(Page());
  if (l && l->itemCount != std::max(CGMode_groupCount(), 0)) {
    GalleryPage_setItemCount(Page(), CGMode_groupCount());
  } else if (l && ShownGroups() != before) {
    GalleryPage_unloadPage(Page(), l->page);
    GalleryPage_loadPage(Page(), l->page);
  }
  // Group indexes mean something else after a new selection, so the chosen variations are rebuilt
  // from scratch. This must be done before GalleryPage_tabChosen, ahead of any slot refresh it
  // leads to.
  s.variation.assign(size_t(std::max(CGMode_groupCount(), 0)), -1);
  for (int g = 0; g < CGMode_groupCount(); ++g) s.variation[size_t(g)] = FirstSeen(g);
  GalleryPage_tabChosen(Page(), ctx, PageCount(), s.slots > 0, CGMode_completionRate());
}

void CGModePage_bind(FrameLayer* ctx) {
  CgState& s = cs();
  GalleryPage_attach(Page(), ctx);
  GalleryPage_bindCommon(Page(), kFrameText, u"#cg_text", u"chara_%02d_opt");
  GalleryPage_bind(Page(), u"pageprev_btn", kPagePrev);
  GalleryPage_bind(Page(), u"pagenext_btn", kPageNext);
  s.slots = 0;
  // Counting stops at the first missing element. thumbnl_01 and diff_01 become 2100 and 2600; if
  // thumbnl_05 exists without diff_05, slots stays at 4.
  for (int n = 1; n <= 50; ++n) {
    if (!GalleryPage_bind(Page(), Fmt_String(u"thumbnl_%02d", n).c_str(), 2099 + n)) break;
    if (!GalleryPage_bind(Page(), Fmt_String(u"diff_%02d", n).c_str(), 2599 + n)) break;
    s.slots = n;
  }
  // Needs the slot count and the slot numbers bound above, and must come before the tab is
  // selected, which fills the slots.
  BuildCounters();
  GalleryPage_bind(Page(), u"close_btn", 6);
  CGModePage_selectChara(ctx, s.page.tab);
}

void CGModePage_openViewer(FrameLayer* ctx, int group) {
  // The list command has already tested this, but the function can also be called from outside, so
  // it refuses unseen groups itself.
  if (!InGroups(group) || !CGMode_isGroupSeen(group)) {
    VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);
    return;
  }
  VarneSystem_PlaySystemSE(SYSTEM_SE_OK);
  int v = size_t(group) < cs().variation.size() ? std::max(cs().variation[size_t(group)], 0) : 0;
  // The viewer runs its own modal loop inside this call. The focus lines below therefore execute
  // after it has closed.
  RunViewer(group, v, ctx);
  SVGLayer2_setFocus(Doc(), kList);
  if (cs().page.list) FrameLayer_SetFocus(cs().page.list);
}

// ---------------------------------------------------------------------------------------------
// Commands and entry points

intptr_t CGModePage_onCommand(FrameLayer* ctx, int command, WPARAM wparam, LPARAM parameter) {
  CgState& s = cs();
  ScrollList* l = GalleryPage_list(Page());
  if (!l) return 0;
  int code = int(wparam);
  int pages = l->pageCount, page = l->page;
  // The shared gallery code gets the command first, and what it reports as handled goes no
  // further.
  if (GalleryPage_pageCommand(Page(), ctx, command, code, intptr_t(parameter), pages, page)) return 0;
  // With 12 slots the ranges are 410 to 421 and 510 to 521. Without slots both are empty.
  bool prev = command >= kVarPrev && command < kVarPrev + s.slots;
  if (prev || (command >= kVarNext && command < kVarNext + s.slots)) {
    if (code != 0) {
      VarneSystem_playUiSE(code);
      return 0;
    }
    int slot = prev ? command - kVarPrev : command - kVarNext;
    int group = slot + page * s.slots;
    if (!InGroups(group)) return 0;
    Step(group, prev ? -1 : 1);
    CGModePage_refreshSlot(ctx, slot);
    return 0;
  }
  switch (command) {
    case kPagePrev:
    case kPageNext:
      if (code != 0) {
        VarneSystem_playUiSE(code);
        return 0;
      }
      if (command == kPagePrev && page > 0) ScrollList_scrollToPage(l, page - 1, 0);
      else if (command == kPageNext && page < pages - 1) ScrollList_scrollToPage(l, page + 1, 0);
      return 0;
    case kList:
      if (code == LISTBOX3D_NOTIFY_CURSOR_MOVED) {
        VarneSystem_PlaySystemSE(SYSTEM_SE_FOCUS);
      } else if (code == LISTBOX3D_NOTIFY_ACTIVATE) {
        int cursor = l->cursor;
        if (FrameLayer* box = ListBox(); box && SVGUIList_is(box)) cursor = SVGUIList_getCursor(box);
        // The SVG list knows just the visible slots, so the page is added: cursor 4 on page 1 with
        // 12 slots is group 16. Without fixed slots the cursor is the group already.
        int group = cursor + (s.slots > 0 ? page * s.slots : 0);
        if (InGroups(group) && CGMode_isGroupSeen(group)) CGModePage_openViewer(ctx, group);
        else VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);
      } else if (code == LISTBOX3D_NOTIFY_HOVER_CHANGED) {
        if (SVGLayer2_getListHover(Doc(), kList) >= 0) VarneSystem_PlaySystemSE(SYSTEM_SE_MOUSEOVER);
      }
      return 0;
    default: return 0;
  }
}

int32_t CGModePage_dialogProc(FrameLayer* ctx, int32_t command, int32_t code, intptr_t parameter) {
  // Exit commands are dealt with before the page sees them; everything else goes on to
  // CGModePage_onCommand.
  if (GalleryPage_exitCommand(command, code, u"CGMODE")) return 0;
  return int32_t(CGModePage_onCommand(ctx, command, WPARAM(uint32_t(code)), LPARAM(parameter)));
}

void CGModePage_restoreFocus(FrameLayer*) { GalleryPage_focusList(Page()); }

void CGModePage_reset() { GalleryPage_reset(Page()); }

void CGModePage_bindKeys(FrameLayer* ctx) { FrameLayer_setAccelerators(ctx, kKeys, int(std::size(kKeys))); }

GalleryPage* CGModePage_gallery() { return Page(); }
FrameLayer* CGModePage_list() { return cs().page.list; }
int CGModePage_tab() { return cs().page.tab; }
int CGModePage_slotCount() { return cs().slots; }
int CGModePage_variation(int group) {
  return group >= 0 && size_t(group) < cs().variation.size() ? cs().variation[size_t(group)] : -1;
}
std::u16string CGModePage_signs(int group) { return Signs(group); }

void CGModePage_resetForTests() {
  GalleryPage_reset(Page());
  CgState& s = cs();
  // Fields are cleared one by one because the callbacks and command numbers are set only when cs()
  // first runs. Replacing the whole state would lose them.
  s.page.tab = s.page.tabCount = s.page.options = s.slots = 0;
  s.counters = false;
  s.variation.clear();
  s.page.host = s.page.doc = nullptr;
}
