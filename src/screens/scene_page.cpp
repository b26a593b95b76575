// The scene list page. Sections: state; pages and tabs; commands and the replay.
#include "screens/scene_page.h"

#include <algorithm>
#include <string>

#include "adv/media_path.h"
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

constexpr int kFrameText = 307, kList = 3400, kPercent = 303, kComment = 7, kSlider = 306, kPageI = 304,
              kPageN = 305, kUp = 300, kDown = 301, kThumb = 3100, kOption = 3500, kTab = 408, kDot = 307;
constexpr int kSoundOk = 0, kSoundFocus = 2, kSoundMouseOver = 3, kSoundError = 5, kSoundCheck = 6;

const FrameLayerAccel kKeys[] = {{0, VK_NUMPAD0, 6}, {0, VK_ESCAPE, 6}, {0, VK_BACK, 6}, {0, 'E', 6},   {0, 'X', 6},
                                 {0, VK_PRIOR, kUp}, {0, VK_NEXT, kDown}, {0, VK_APPS, kDown}, {0, '1', 3500},
                                 {0, '2', 3501},     {0, '3', 3502},     {0, '4', 3503},   {0, '5', 3504}, {0, '6', 3505},
                                 {0, '7', 3506},     {0, '8', 3507},     {0, '9', 3508}};

std::u16string ThumbName(int scene) { return Gallery_cutName(SceneMode_getColumn3(scene)); }

struct SceneState {
  GalleryPage page;
  int perPage = 0;  // fixed thumbnails of the list-box layout
  int options = 0;
  int tabCount = 0;
  int tab = 0;
  int shown = 0;  // the page the list-box layout shows
};

SceneState& ss() {
  static SceneState s = [] {
    SceneState st;
    GalleryPage& p = st.page;
    p.prefix = u"scene";
    p.listClass = u"SCENELIST";
    p.listCommand = kList;
    p.dotCommand = kDot;
    p.itemCount = SceneMode_count;
    p.isOpen = SceneMode_isAvailable;
    p.thumbnailName = ThumbName;
    p.elementName = ThumbName;
    p.pageChanged = [](FrameLayer*, int newPage) {
      GalleryPage_updateDots(&ss().page, newPage, GalleryPage_pageCount(&ss().page));
      bool many = GalleryPage_pageCount(&ss().page) > 1;
      for (const char16_t* id : {u"pageprev", u"pagenext"})
        if (XmlNode* e = GalleryPage_find(&ss().page, id)) SVGNode_setShown(SVGNode_fromElement(e), many ? 1 : 0);
    };
    p.handler = SceneListPage_onElement;
    return st;
  }();
  return s;
}

GalleryPage* Page() { return &ss().page; }
FrameLayer* Doc() { return ss().page.doc; }

int PageCount() {
  if (ScrollList* l = GalleryPage_list(Page())) return l->pageCount;
  int per = std::max(ss().perPage, 1);
  return (SceneMode_count() + per - 1) / per;
}

int CurrentPage() {
  if (ScrollList* l = GalleryPage_list(Page())) return l->page;
  return ss().shown;
}

FrameLayer* ListBox() {
  FrameLayer* box = SVGLayer2_getElementLayer(Doc(), kList);
  return box && SVGUIList_is(box) ? box : nullptr;
}

void UpdateButtons(int p) {
  int pages = PageCount();
  GalleryPage_updateDots(Page(), p, pages);
  if (!GalleryPage_find(Page(), u"page_base")) return;
  for (const char16_t* id : {u"pageprev", u"pagenext"})
    if (XmlNode* e = GalleryPage_find(Page(), id)) SVGNode_setShown(SVGNode_fromElement(e), pages > 1 ? 1 : 0);
}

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
  if (l && p != l->page) ScrollList_scrollToPage(l, p, 0);
  ss().shown = p;
  for (int i = 0; i < ss().perPage; ++i) SetRow(i, p * ss().perPage + i);
  if (ss().perPage > 0)
    if (FrameLayer* box = ListBox()) SVGUIList_selectFirstEnabled(box);
  SVGLayer2_setText(Doc(), kPageI, Fmt_String(u"%d", CurrentPage() + 1).c_str());
  SVGLayer2_setText(Doc(), kPageN, Fmt_String(u"%d", PageCount()).c_str());
  UpdateButtons(p);
}

void SceneListPage_selectTab(FrameLayer* ctx, int t) {
  SceneState& s = ss();
  s.tab = t;
  if (s.tabCount > 0) SVGLayer2_setRadio(Doc(), kTab, uint32_t(kTab + s.tabCount - 1), uint32_t(kTab + t));
  int pages = PageCount();
  GalleryPage_removeDots(Page(), pages);
  if (s.perPage > 0)
    for (int i = 0; i < s.options; ++i) SVGLayer2_SetUIShow(Doc(), uint32_t(kOption + i), pages > 1 && i < pages ? 1 : 0);
  SVGLayer2_setText(Doc(), kPercent, Fmt_String(u"%3d%%", SceneMode_completionRate()).c_str());
  GalleryPage_buildDots(Page(), pages);
  GalleryPage_initSlider(Page(), kSlider, pages);
  SceneListPage_setPage(ctx, 0);
}

void SceneListPage_bind(FrameLayer* ctx) {
  SceneState& s = ss();
  GalleryPage_attach(Page(), ctx);
  GalleryPage_bind(Page(), u"frame_text", kFrameText);
  for (auto [id, number] : {std::pair{u"list", kList}, {u"percent", kPercent}, {u"comment", kComment},
                            {u"slider_sb", kSlider}, {u"pagei", kPageI}, {u"pagen", kPageN}, {u"up_btn", kUp},
                            {u"pageprev_btn", kUp}, {u"down_btn", kDown}, {u"pagenext_btn", kDown}})
    GalleryPage_bind(Page(), id, number);
  s.perPage = 0;
  if (!GalleryPage_find(Page(), u"list_base"))
    for (int n = 1; n <= 50 && GalleryPage_bind(Page(), Fmt_String(u"thumbnl_%02d", n).c_str(), 3099 + n); ++n)
      s.perPage = n;
  s.options = 0;
  for (int n = 1; n <= 10 && GalleryPage_bind(Page(), Fmt_String(u"page_%02d_opt", n).c_str(), 3499 + n); ++n)
    s.options = n;
  s.tabCount = 0;
  for (int n = 1; n <= 10 && GalleryPage_bind(Page(), Fmt_String(u"scene_%02d_opt", n).c_str(), 407 + n); ++n)
    s.tabCount = n;
  GalleryPage_bind(Page(), u"exit_btn", 6);
  SVGLayer2_setHref(Doc(), kFrameText, u"#scene_text");
  SceneListPage_selectTab(ctx, 0);
}

// ---------------------------------------------------------------------------------------------
// Commands and the replay

void SceneListPage_playScene(FrameLayer* ctx, int scene) {
  ScenarioProcessor* current = VarneSystem_currentContext();
  if (current && current->parent) return;
  FrameLayer_SetEnable(ctx, 0);
  SystemSound_StopBgm();
  MusicPage_pauseForOverlay(ctx);
  SceneMode_replay(scene);
  VarneSystem_PlaySystemSE(kSoundError);
  MessageBox_show(ctx, u"mb_yes", u"シーンの実行に失敗しました。\nerror.txtを参照して下さい。");
  FrameLayer_SetEnable(ctx, 1);
}

intptr_t SceneListPage_onCommand(FrameLayer* ctx, int command, WPARAM wparam, LPARAM parameter) {
  SceneState& s = ss();
  if (!s.page.list && s.perPage == 0) return 0;
  int code = int(wparam);
  int pages = PageCount(), page = CurrentPage();
  if (GalleryPage_dotCommand(Page(), ctx, command, code, pages, page, SceneListPage_setPage)) return 0;
  if (command >= kOption && command < kOption + pages) {
    if (code != 0) {
      VarneSystem_playUiSE(code);
    } else if (command - kOption != page) {
      VarneSystem_PlaySystemSE(kSoundCheck);
      SceneListPage_setPage(ctx, command - kOption);
      GalleryPage_setSlider(Page(), kSlider, CurrentPage());
    }
    return 0;
  }
  if (command >= kTab && command < kTab + s.tabCount) {
    if (code != 0) {
      VarneSystem_playUiSE(code);
    } else if (command - kTab != s.tab) {
      SceneListPage_selectTab(ctx, command - kTab);
      VarneSystem_PlaySystemSE(kSoundCheck);
    }
    return 0;
  }
  switch (command) {
    case kUp:
    case kDown:
      if (code != 0 || pages < 2) return 0;
      VarneSystem_PlaySystemSE(kSoundCheck);
      SceneListPage_setPage(ctx, (page + (command == kUp ? -1 : 1) + pages) % pages);
      GalleryPage_setSlider(Page(), kSlider, CurrentPage());
      return 0;
    case kSlider:
      if (code == 9) SceneListPage_setPage(ctx, std::clamp(SVGLayer2_getScrollValue(Doc(), kSlider), 0, std::max(pages - 1, 0)));
      else if (code != 0) VarneSystem_playUiNotifySE(code, int(parameter));
      return 0;
    case kList: {
      ScrollList* l = GalleryPage_list(Page());
      FrameLayer* box = ListBox();
      if (code == 1) {
        VarneSystem_PlaySystemSE(kSoundFocus);
        if (l && box) l->cursor = SVGUIList_getCursor(box);
      } else if (code == 100) {
        int cursor = l ? l->cursor : (box ? SVGUIList_getCursor(box) : -1);
        int scene = l ? cursor : cursor + page * s.perPage;
        if (cursor >= 0 && scene < SceneMode_count() && SceneMode_isAvailable(scene)) {
          VarneSystem_PlaySystemSE(kSoundOk);
          SceneListPage_playScene(ctx, scene);
        } else {
          VarneSystem_PlaySystemSE(kSoundError);
        }
      } else if (code == 101) {
        if (box && SVGUIList_getHover(box) >= 0) VarneSystem_PlaySystemSE(kSoundMouseOver);
      }
      return 0;
    }
    default: return 0;
  }
}

int32_t SceneListPage_onElement(FrameLayer* ctx, int32_t command, int32_t code, intptr_t parameter) {
  if (GalleryPage_exitCommand(command, code, u"SCENEMODE")) return 0;
  return int32_t(SceneListPage_onCommand(ctx, command, WPARAM(uint32_t(code)), LPARAM(parameter)));
}

void SceneListPage_setAccelerators(FrameLayer* ctx) { FrameLayer_setAccelerators(ctx, kKeys, int(std::size(kKeys))); }

void SceneListPage_focusList() {
  if (GalleryPage_list(Page())) {
    GalleryPage_focusList(Page());
  } else if (FrameLayer* box = ListBox()) {
    SVGUIList_setCursor(box, SVGUIList_getCursor(box));
    FrameLayer_SetFocus(box);
  }
}

void SceneListPage_reset() { GalleryPage_reset(Page()); }

FrameLayer* SceneListPage_list() { return ss().page.list; }
int SceneListPage_tab() { return ss().tab; }

void SceneListPage_resetForTests() {
  GalleryPage_reset(Page());
  SceneState& s = ss();
  s.perPage = s.options = s.tabCount = s.tab = s.shown = 0;
  s.page.host = s.page.doc = nullptr;
}
