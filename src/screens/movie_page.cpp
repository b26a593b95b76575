// The movie gallery page. Sections: state; tabs and pages; commands and entry points.
#include "screens/movie_page.h"

#include <iterator>
#include <string>
#include <utility>

#include "adv/stage/media_path.h"
#include "adv/flow/varne_flows.h"
#include "format/xml.h"
#include "mixer/system_sound.h"
#include "platform/format.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "screens/gallery_list.h"
#include "screens/gallery_mode.h"
#include "screens/movie_player.h"
#include "screens/music_page.h"
#include "screens/scroll_list.h"
#include "shell/app.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"
#include "widgets/listbox3d.h"
#include "widgets/svg_list.h"

namespace {

constexpr int kFrameText = 407, kList = 4400, kPercent = 403, kComment = 7, kSlider = 406, kPageI = 404, kUp = 400,
              kDown = 401, kSlot = 4100, kOption = 4500, kTab = 508, kDot = 407;

// The digit d picks page option d - 1: '3' sends 4502, which is kOption + 2.
const FrameLayerAccel kKeys[] = {{0, VK_NUMPAD0, 6}, {0, VK_ESCAPE, 6}, {0, VK_BACK, 6}, {0, 'E', 6},   {0, 'X', 6},
                                 {0, VK_PRIOR, kUp}, {0, VK_NEXT, kDown}, {0, VK_APPS, kDown}, {0, '1', 4500},
                                 {0, '2', 4501},     {0, '3', 4502},     {0, '4', 4503},   {0, '5', 4504}, {0, '6', 4505},
                                 {0, '7', 4506},     {0, '8', 4507},     {0, '9', 4508}};

std::u16string ThumbName(int movie) { return Gallery_cutName(MovieMode_getName(movie)); }

struct MovieState {
  GalleryPage page;
  int slots = 0;
};

// The initializer runs once, on first use, and hands the shared gallery code this page's numbers
// and callbacks, through which it reaches MovieModePage_showPage and MovieModePage_selectTab.
MovieState& ms() {
  static MovieState s = [] {
    MovieState st;
    GalleryPage& p = st.page;
    p.prefix = u"movie";
    p.listClass = u"MOVIELIST";
    p.commands = {.list = kList, .dot = kDot, .option = kOption, .tab = kTab, .up = kUp, .down = kDown,
                  .slider = kSlider, .percent = kPercent, .pageText = kPageI};
    p.itemCount = MovieMode_count;
    p.isOpen = MovieMode_isSeen;
    p.thumbnailName = ThumbName;
    p.handler = MovieModePage_dialogProc;
    p.optionMovesSlider = true;
    p.pageButtonsFollowCount = true;
    p.showPage = MovieModePage_showPage;
    p.selectTab = MovieModePage_selectTab;
    return st;
  }();
  return s;
}

GalleryPage* Page() { return &ms().page; }
FrameLayer* Doc() { return ms().page.doc; }

// Null when the element has no layer or another kind of layer; callers then do without it or use
// the ScrollList's cursor.
FrameLayer* ListBox() {
  FrameLayer* box = SVGLayer2_getElementLayer(Doc(), kList);
  return box && SVGUIList_is(box) ? box : nullptr;
}

void SetComment(int movie) { SVGLayer2_setText(Doc(), kComment, movie >= 0 ? MovieMode_getComment() : u""); }

void UpdateComment() {
  ScrollList* l = GalleryPage_list(Page());
  if (!l) return;
  // With 12 slots, page 2 and cursor 3 the movie is 2 * 12 + 3 = 27. An unseen movie or a number
  // out of range clears the comment.
  int m = l->page * ms().slots + l->cursor;
  SetComment(m >= 0 && m < MovieMode_count() && MovieMode_isSeen(m) ? m : -1);
}

void SetSlot(int slot, int m) {
  // The range test comes first so that MovieMode_isSeen isn't asked about a movie past the end.
  // With 14 movies and 12 slots, page 1 holds movies 12 and 13 in slots 0 and 1, and slots 2 to 11
  // are past the end.
  GallerySlot state = m >= MovieMode_count() ? GALLERY_SLOT_PAST : MovieMode_isSeen(m) ? GALLERY_SLOT_OPEN : GALLERY_SLOT_CLOSED;
  GalleryPage_setSlot(Page(), uint32_t(kSlot + slot), kList, slot, state,
                      state == GALLERY_SLOT_OPEN ? MovieMode_getThumbnail(m) : u"");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tabs and pages

void MovieModePage_showPage(FrameLayer*, int page) {
  ScrollList* l = GalleryPage_list(Page());
  if (!l) return;
  if (page != l->page) ScrollList_scrollToPage(l, page, 0);
  // The slots are fixed elements, so turning a page refills each of them. They are set before the
  // first enabled one is selected, and the comment comes after the selection.
  for (int s = 0; s < ms().slots; ++s) SetSlot(s, page * ms().slots + s);
  if (FrameLayer* box = ListBox()) SVGUIList_selectFirstEnabled(box);
  UpdateComment();
  GalleryPage_showNumbers(Page(), page, l->page, l->pageCount);
}

void MovieModePage_selectTab(FrameLayer* ctx, int tab) {
  ms().page.tab = tab;
  GalleryPage_tabChosen(Page(), ctx, GalleryPage_pageCount(Page()), ms().slots > 0, MovieMode_completionRate());
}

void MovieModePage_bind(FrameLayer* ctx) {
  MovieState& s = ms();
  // The order matters: attaching comes first since binding works on the attached page, and the tab
  // is chosen last because showing a page needs the slot count.
  GalleryPage_attach(Page(), ctx);
  GalleryPage_bindCommon(Page(), kFrameText, u"#movie_text", u"movie_%02d_opt");
  for (auto [id, number] : {std::pair{u"comment", kComment}, {u"pageprev_btn", kUp}, {u"pagenext_btn", kDown}})
    GalleryPage_bind(Page(), id, number);
  // The number of thumbnails bound, at most 50, is the page size used throughout.
  s.slots = GalleryPage_bindRun(Page(), u"thumbnl_%02d", kSlot, 50);
  MovieModePage_selectTab(ctx, 0);
}

// ---------------------------------------------------------------------------------------------
// Commands and entry points

void MovieModePage_play(FrameLayer* ctx, int movie) {
  // The player runs modally, so the resume is reached after it has closed.
  MusicPage_pauseForOverlay(ctx);
  MoviePlayer_runModal(MovieMode_getName(movie), VarneSystem_dialogLayer());
  MusicPage_resumeAfterOverlay(ctx);
}

intptr_t MovieModePage_onCommand(FrameLayer* ctx, int command, WPARAM wparam, LPARAM parameter) {
  MovieState& s = ms();
  ScrollList* l = GalleryPage_list(Page());
  if (!l) return 0;
  int code = int(wparam);
  int pages = l->pageCount, page = l->page;
  if (GalleryPage_pageCommand(Page(), ctx, command, code, intptr_t(parameter), pages, page)) return 0;
  if (command != kList) return 0;
  FrameLayer* box = ListBox();
  if (code == LISTBOX3D_NOTIFY_CURSOR_MOVED) {
    VarneSystem_PlaySystemSE(SYSTEM_SE_FOCUS);
    UpdateComment();
  } else if (code == LISTBOX3D_NOTIFY_ACTIVATE) {
    int c = box ? SVGUIList_getCursor(box) : l->cursor;
    int m = c + page * s.slots;
    // The cursor is tested on its own as well: with 12 slots on page 1 a cursor of -1 would give
    // 11, a valid movie of the page before.
    if (c >= 0 && c < MovieMode_count() && m < MovieMode_count() && MovieMode_isSeen(m)) {
      VarneSystem_PlaySystemSE(SYSTEM_SE_OK);
      MovieModePage_play(ctx, m);
    } else {
      VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);
    }
  } else if (code == LISTBOX3D_NOTIFY_HOVER_CHANGED) {
    int hover = box ? SVGUIList_getHover(box) : -1;
    // With nothing under the pointer the comment returns to the movie at the cursor.
    if (hover < 0) {
      UpdateComment();
    } else {
      VarneSystem_PlaySystemSE(SYSTEM_SE_MOUSEOVER);
      int m = hover + page * s.slots;
      SetComment(m < MovieMode_count() && MovieMode_isSeen(m) ? m : -1);
    }
  }
  return 0;
}

int32_t MovieModePage_dialogProc(FrameLayer* ctx, int32_t command, int32_t code, intptr_t parameter) {
  // The exit command is tried first; what it takes does not reach the page.
  if (GalleryPage_exitCommand(command, code, u"MOVIEMODE")) return 0;
  return int32_t(MovieModePage_onCommand(ctx, command, WPARAM(uint32_t(code)), LPARAM(parameter)));
}

void MovieModePage_close(FrameLayer*) { GalleryPage_focusList(Page()); }

void MovieModePage_bindKeys(FrameLayer* ctx) { FrameLayer_setAccelerators(ctx, kKeys, int(std::size(kKeys))); }

void MovieModePage_reset() { GalleryPage_reset(Page()); }

FrameLayer* MovieModePage_list() { return ms().page.list; }

void MovieModePage_resetForTests() {
  GalleryPage_reset(Page());
  MovieState& s = ms();
  // The numbers and callbacks in the page stay, because the initializer in ms() does not run a
  // second time.
  s.page.tab = s.page.tabCount = s.page.options = s.slots = 0;
  s.page.host = s.page.doc = nullptr;
}
