// The scene list page. Sections: state; pages and tabs; commands and the replay.
#include "screens/scene_page.h"

#include <algorithm>
#include <string>

#include "adv/stage/media_path.h"
#include "format/xml.h"
#include "mixer/system_sound.h"
#include "platform/format.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "script/processor.h"
#include "screens/gallery_list.h"
#include "screens/gallery_mode.h"
#include "screens/message_box.h"
#include "screens/music_page.h"
#include "screens/scroll_list.h"
#include "shell/app.h"
#include "svg/image_name.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"
#include "widgets/listbox3d.h"
#include "widgets/svg_list.h"

namespace {

// kDot and kFrameText are both 307. The generated page buttons count up from kDot, starting at
// 308, so a new fixed number just above 307 would collide with them.
constexpr int kFrameText = 307, kList = 3400, kPercent = 303, kComment = 7, kSlider = 306, kPageI = 304, kUp = 300,
              kDown = 301, kThumb = 3100, kOption = 3500, kTab = 408, kDot = 307;

// The digit keys send 3500 to 3508 as literals, so this table and kOption have to change together.
const FrameLayerAccel kKeys[] = {{0, VK_NUMPAD0, 6}, {0, VK_ESCAPE, 6}, {0, VK_BACK, 6}, {0, 'E', 6},   {0, 'X', 6},
                                 {0, VK_PRIOR, kUp}, {0, VK_NEXT, kDown}, {0, VK_APPS, kDown}, {0, '1', 3500},
                                 {0, '2', 3501},     {0, '3', 3502},     {0, '4', 3503},   {0, '5', 3504}, {0, '6', 3505},
                                 {0, '7', 3506},     {0, '8', 3507},     {0, '9', 3508}};

std::u16string ThumbName(int scene) { return Gallery_cutName(SceneMode_getColumn3(scene)); }

struct SceneState {
  GalleryPage page;
  // Zero when the document has "list_base". The scroll list then does the page arithmetic, and the
  // loops over fixed thumbnails run no times.
  int perPage = 0;  // fixed thumbnails of the list-box layout
  int shown = 0;    // the page the list-box layout shows
  int played = -1;  // the scene last played: the list's cursor when the page comes back
};

// Built at the first call, so the callbacks are in place before a document is attached. Code that
// clears the state must leave them, since nothing else in this file sets them.
SceneState& ss() {
  static SceneState s = [] {
    SceneState st;
    GalleryPage& p = st.page;
    p.prefix = u"scene";
    p.listClass = u"SCENELIST";
    p.commands = {.list = kList, .dot = kDot, .option = kOption, .tab = kTab, .up = kUp, .down = kDown,
                  .slider = kSlider, .percent = kPercent, .pageText = kPageI};
    p.itemCount = SceneMode_count;
    p.isOpen = SceneMode_isAvailable;
    p.thumbnailName = ThumbName;
    p.handler = SceneListPage_onElement;
    p.optionMovesSlider = true;
    p.pageButtonsFollowCount = true;
    p.showPage = SceneListPage_setPage;
    p.selectTab = SceneListPage_selectTab;
    return st;
  }();
  return s;
}

GalleryPage* Page() { return &ss().page; }
FrameLayer* Doc() { return ss().page.doc; }

// The scroll list's own count when there is one, else a division rounded up: 25 scenes at 12 a
// page give (25 + 11) / 12 = 3. The lower bound of 1 prevents a division by zero when the document
// has neither layout. An empty table gives 0 pages.
int PageCount() {
  if (ScrollList* l = GalleryPage_list(Page())) return l->pageCount;
  int per = std::max(ss().perPage, 1);
  return (SceneMode_count() + per - 1) / per;
}

int CurrentPage() {
  if (ScrollList* l = GalleryPage_list(Page())) return l->page;
  return ss().shown;
}

// The type check matters because the callers hand the result straight to SVGUIList functions; an
// element of another kind counts as no list box.
FrameLayer* ListBox() {
  FrameLayer* box = SVGLayer2_getElementLayer(Doc(), kList);
  return box && SVGUIList_is(box) ? box : nullptr;
}

// `row` is the place on the page and `scene` the index in the whole table. The end of the table is
// tested first, so that a scene past it is not looked up: with 25 scenes at 12 a page, page 2 has
// scene 24 in row 0 and rows 1 to 11 are past the end.
void SetRow(int row, int scene) {
  GallerySlot slot = scene >= SceneMode_count() ? GALLERY_SLOT_PAST
                     : SceneMode_isAvailable(scene) ? GALLERY_SLOT_OPEN : GALLERY_SLOT_CLOSED;
  GalleryPage_setSlot(Page(), uint32_t(kThumb + row), kList, row, slot,
                      slot == GALLERY_SLOT_OPEN ? SceneMode_getColumn3(scene) : u"");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pages and tabs

void SceneListPage_setPage(FrameLayer*, int p) {
  ScrollList* l = GalleryPage_list(Page());
  // Asking for the page already shown is skipped here, because the scroll list would take it as a
  // request to slide back into place and show its cursor.
  if (l && p != l->page) ScrollList_scrollToPage(l, p, 0);
  ss().shown = p;
  for (int i = 0; i < ss().perPage; ++i) SetRow(i, p * ss().perPage + i);
  // Done after the rows have their new states, since the selection depends on which of them are
  // enabled now.
  if (ss().perPage > 0)
    if (FrameLayer* box = ListBox()) SVGUIList_selectFirstEnabled(box);
  // A scroll list takes its new page number when a slide starts, so the numbers already name the
  // destination while the page is still moving.
  GalleryPage_showNumbers(Page(), p, CurrentPage(), PageCount());
}

void SceneListPage_selectTab(FrameLayer* ctx, int t) {
  ss().page.tab = t;
  GalleryPage_tabChosen(Page(), ctx, PageCount(), ss().perPage > 0, SceneMode_completionRate());
}

// The order counts: the document is attached before elements are looked up in it, and perPage is
// known before the first tab is chosen, because the tab's page count and layout flag come from it.
void SceneListPage_bind(FrameLayer* ctx) {
  SceneState& s = ss();
  GalleryPage_attach(Page(), ctx);
  GalleryPage_bindCommon(Page(), kFrameText, u"#scene_text", u"scene_%02d_opt");
  for (auto [id, number] : {std::pair{u"comment", kComment}, {u"pageprev_btn", kUp}, {u"pagenext_btn", kDown}})
    GalleryPage_bind(Page(), id, number);
  s.perPage = GalleryPage_find(Page(), u"list_base") ? 0 : GalleryPage_bindRun(Page(), u"thumbnl_%02d", kThumb, 50);
  SceneListPage_selectTab(ctx, 0);
}

// ---------------------------------------------------------------------------------------------
// Commands and the replay

void SceneListPage_playScene(FrameLayer* ctx, int scene) {
  ScenarioProcessor* current = VarneSystem_currentContext();
  // Inside a nested context the call ends before it changes anything: the page stays enabled, the
  // music plays on and the remembered scene is kept.
  if (current && current->parent) return;
  FrameLayer_SetEnable(ctx, 0);
  SystemSound_StopBgm();
  MusicPage_pauseForOverlay(ctx);
  // Stored before the replay starts, because a replay that succeeds does not come back to this
  // function.
  ss().played = scene;
  SceneMode_replay(scene);
  // Reached when the replay returns, which means it failed. The page was disabled above and takes
  // input again once the message box is closed.
  VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);
  MessageBox_show(ctx, u"mb_yes", u"シーンの実行に失敗しました。\nerror.txtを参照して下さい。");
  FrameLayer_SetEnable(ctx, 1);
}

intptr_t SceneListPage_onCommand(FrameLayer* ctx, int command, WPARAM wparam, LPARAM parameter) {
  SceneState& s = ss();
  if (!s.page.list && s.perPage == 0) return 0;
  int code = int(wparam);
  int pages = PageCount(), page = CurrentPage();
  // Page buttons, dots, options, tabs and the slider are handled by the shared gallery code first;
  // what remains of interest here is the list itself.
  if (GalleryPage_pageCommand(Page(), ctx, command, code, intptr_t(parameter), pages, page)) return 0;
  if (command != kList) return 0;
  ScrollList* l = GalleryPage_list(Page());
  FrameLayer* box = ListBox();
  if (code == LISTBOX3D_NOTIFY_CURSOR_MOVED) {
    VarneSystem_PlaySystemSE(SYSTEM_SE_FOCUS);
    // The scroll list's cursor is what activation reads when both kinds of list exist, so the
    // box's cursor is copied into it.
    if (l && box) l->cursor = SVGUIList_getCursor(box);
  } else if (code == LISTBOX3D_NOTIFY_ACTIVATE) {
    int cursor = l ? l->cursor : (box ? SVGUIList_getCursor(box) : -1);
    // A scroll list counts its cursor over all pages, a list box over the rows of one page: row 3
    // on page 2 at 12 a page is scene 27.
    int scene = l ? cursor : cursor + page * s.perPage;
    // The cursor is tested and not the scene, because no selection (-1) on page 2 would otherwise
    // come out as scene 23, a real one.
    if (cursor >= 0 && scene < SceneMode_count() && SceneMode_isAvailable(scene)) {
      VarneSystem_PlaySystemSE(SYSTEM_SE_OK);
      SceneListPage_playScene(ctx, scene);
    } else {
      VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);
    }
  } else if (code == LISTBOX3D_NOTIFY_HOVER_CHANGED) {
    // A hover change to no row, when the pointer leaves the items, makes no sound.
    if (box && SVGUIList_getHover(box) >= 0) VarneSystem_PlaySystemSE(SYSTEM_SE_MOUSEOVER);
  }
  return 0;
}

int32_t SceneListPage_onElement(FrameLayer* ctx, int32_t command, int32_t code, intptr_t parameter) {
  if (GalleryPage_exitCommand(command, code, u"SCENEMODE")) return 0;
  return int32_t(SceneListPage_onCommand(ctx, command, WPARAM(uint32_t(code)), LPARAM(parameter)));
}

void SceneListPage_setAccelerators(FrameLayer* ctx) { FrameLayer_setAccelerators(ctx, kKeys, int(std::size(kKeys))); }

void SceneListPage_focusList() {
  if (ScrollList* l = GalleryPage_list(Page())) {
    // The scene last played stands under the cursor when the page shows again (the title brings
    // the page back at the end of a replay).
    int played = ss().played;
    if (played >= 0 && played < l->itemCount && played != l->cursor) {
      // Jumps without a slide. The jump keeps the old cursor's place on the page, so the cursor is
      // set after it: with 12 a page and the cursor at 0, scene 27 brings page 2 and cursor 24,
      // then 27.
      if (played / l->perPage != l->page) ScrollList_scrollToPage(l, played / l->perPage, 1);
      l->cursor = played;
      if (l->cursorShown) ScrollList_placeCursor(l, played);
    }
    GalleryPage_focusList(Page());
  } else if (FrameLayer* box = ListBox()) {
    SVGUIList_setCursor(box, SVGUIList_getCursor(box));
    FrameLayer_SetFocus(box);
  }
}

// Passes on just the gallery page, so `played` outlasts the call and SceneListPage_focusList can
// find the scene when the page returns.
void SceneListPage_reset() { GalleryPage_reset(Page()); }

FrameLayer* SceneListPage_list() { return ss().page.list; }
int SceneListPage_tab() { return ss().page.tab; }

void SceneListPage_resetForTests() {
  GalleryPage_reset(Page());
  SceneState& s = ss();
  s.perPage = s.page.options = s.page.tabCount = s.page.tab = s.shown = 0;
  s.played = -1;
  s.page.host = s.page.doc = nullptr;
}
