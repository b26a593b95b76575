// The additional stories' launcher "zelAS": its rows, its list and scroll bar, its commands and
// the launch of the cursor row.
#include <algorithm>
#include <cstring>
#include <string>

#include "adv/flow/varne_flows.h"
#include "effects/effects.h"
#include "format/translation.h"
#include "mixer/system_sound.h"
#include "platform/format.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "screens/another_story.h"
#include "screens/gallery_mode.h"
#include "screens/message_box.h"
#include "screens/screen_bind.h"
#include "shell/app.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"
#include "widgets/listbox3d.h"
#include "widgets/scrollbar3d.h"
#include "widgets/svg_list.h"

namespace {

constexpr int kDocument = 1000;
// These numbers serve twice: Build ties SVG elements to them, and AnotherStoryScreen_onCommand
// switches on the same values when an element or a key sends one.
constexpr int kClose = 4, kComment = 5, kUpdate = 7, kList = 8, kBar = 9, kUp = 10, kDown = 11;
constexpr int kPageUp = 12, kPageDown = 13, kNextFocus = 102;
// The document shows nine rows at a time, and the list scrolls in units of 40 per row, so topRow 3
// corresponds to a scroll of 120.
constexpr int kRows = 9, kRowHeight = 40;

// 0x5D is VK_APPS, the menu key. It moves the focus, while the paging keys move the list cursor by
// a whole screen of rows.
const FrameLayerAccel kAccel[] = {{0, VK_NUMPAD0, kClose}, {0, VK_ESCAPE, kClose}, {0, VK_BACK, kClose},
                                  {0, 'E', kClose},        {0, 'X', kClose},      {0, 'U', kUpdate},
                                  {0, 0x5D, kNextFocus},   {0, VK_PRIOR, kPageUp}, {0, VK_NEXT, kPageDown}};

struct LauncherState {
  // Set by Build and nulled by AnotherStoryScreen_close. The helpers below reach the SVG document
  // through it, so they need an open screen.
  FrameLayer* document = nullptr;
  int topRow = 0;  // carries over from one opening to the next
};

LauncherState& ls() {
  static LauncherState s;  // main thread
  return s;
}

// Adapts the binding callback to the command procedure. Going through uint32_t keeps a negative
// code from being sign-extended into a wider WPARAM; onCommand's cast to int brings the sign back,
// so -1 travels as 0xFFFFFFFF and arrives as -1.
int32_t Handler(FrameLayer* screen, int32_t id, int32_t code, intptr_t data) {
  return int32_t(AnotherStoryScreen_onCommand(screen, id, WPARAM(uint32_t(code)), LPARAM(data)));
}

// The bound element's layer is a wrapper, and the ListBox3D calls need the list inside it. The
// result is null while no element is bound as kList, so callers test it.
FrameLayer* ListBox() {
  FrameLayer* list = SVGLayer2_getElementLayer(ls().document, kList);
  return list ? SVGUIList_getList(list) : nullptr;
}

// An empty name, or a load that yields null, clears the image and hides the element, so a row
// without a story shows no leftover picture. The reference obtained from the load is dropped once
// the layer has been given the picture.
void SetPicture(int element, const std::u16string& name) {
  FrameLayer* doc = ls().document;
  std::u16string path;
  Resource* picture = nullptr;
  if (!name.empty()) {
    VarneSystem_screenFileExists(name.c_str(), &path);
    picture = ImageRes_load(path.c_str());
  }
  SVGLayer2_setImage(doc, uint32_t(element), picture);
  SVGLayer2_SetUIShow(doc, uint32_t(element), picture ? 1 : 0);
  if (picture) Resource_release(picture);
}

// Fills the nine visible rows from topRow onwards. Row r uses elements 100, 200, 300, 400 and 500
// plus r. With five stories, rows 5 to 8 get dashes and no pictures. Call it after each change of
// topRow, since the rows hold no link to the stories.
void LoadRows() {
  FrameLayer* doc = ls().document;
  int shown = std::min(AnotherStory_count(), kRows);
  for (int r = 0; r < kRows; ++r) {
    const AnotherStory* story = r < shown ? AnotherStory_get(ls().topRow + r) : nullptr;
    SetPicture(100 + r, story ? Fmt_String(u"as\\story\\%02d.png", story->storyType) : u"");
    SetPicture(200 + r, story ? Fmt_String(u"as\\banner\\Chara_%02d.png", story->character) : u"");
    SVGLayer2_setText(doc, uint32_t(300 + r), story ? story->title.c_str() : u"---");
    SVGLayer2_setText(doc, uint32_t(400 + r), story ? story->maker.c_str() : u"---");
    SVGLayer2_setText(doc, uint32_t(500 + r), story ? Fmt_String(u"%d KB", story->textSize).c_str() : u"---");
  }
  // The list's own scroll has to match the drawn rows, because its item rectangles decide which
  // story the cursor or the mouse is on.
  if (FrameLayer* box = ListBox()) ListBox3D_setScroll(box, float(ls().topRow * kRowHeight));
}

// Sends the position alone; the range and page were set in Build. It does not redraw the rows, so
// callers pair it with LoadRows.
void SetSlider() {
  ScrollMessage info;
  info.mask = SCROLL_MASK_POSITION;
  info.position = ls().topRow;
  SVGLayer2_scrollMessage(ls().document, kBar, &info);
}

// Takes an index into all the stories, not a visible row. An index without a story empties the
// comment.
void ShowComment(int index) {
  const AnotherStory* story = AnotherStory_get(index);
  SVGLayer2_setText(ls().document, kComment, story ? story->comment.c_str() : u"");
}

bool Bind(FrameLayer* doc, const std::u16string& path, int number) {
  return ScreenBind_path(doc, path.c_str(), uint32_t(number), Handler);
}

void Build(FrameLayer* screen) {
  LauncherState& s = ls();
  FrameLayer* doc = SVGLayer2_create(kDocument, screen);
  s.document = doc;
  FrameLayer_SetEnable(doc, 1);
  FrameLayer_setAlpha(doc, 1.0f);
  FrameLayer_SetVisible(doc, 1);
  std::u16string path;
  VarneSystem_screenFileExists(u"as\\main.svg", &path);
  SVGLayer2_loadDocument(doc, path.c_str());
  Bind(doc, u"list", kList);
  Bind(doc, u"Comment", kComment);
  Bind(doc, u"update_btn", kUpdate);
  Bind(doc, u"slider_sb", kBar);
  Bind(doc, u"up_btn", kUp);
  Bind(doc, u"down_btn", kDown);
  // Element names count from 01 while numbers count from the base: n = 1 binds "01#story" to 100
  // and "01#size" to 500, n = 9 binds them to 108 and 508. LoadRows relies on this mapping.
  int rows = SVGLayer2_getListCount(doc, kList);
  for (int n = 1; n <= rows; ++n) {
    Bind(doc, Fmt_String(u"%02d#story", n), 99 + n);
    Bind(doc, Fmt_String(u"%02d#banner", n), 199 + n);
    Bind(doc, Fmt_String(u"%02d#title", n), 299 + n);
    Bind(doc, Fmt_String(u"%02d#maker", n), 399 + n);
    Bind(doc, Fmt_String(u"%02d#size", n), 499 + n);
  }
  Bind(doc, u"exit_btn", kClose);

  VarneSystem_resetForNewGame();
  // Enumeration has to come before the count is read, as the scroll range, the list items and the
  // rows are all derived from it.
  AnotherStory_enumerate();
  AnotherStory_clearCurrent();
  SVGLayer2_seek(doc, 0);
  SVGLayer2_play(doc);
  int count = AnotherStory_count();
  ScrollMessage range;
  range.mask = SCROLL_MASK_RANGE | SCROLL_MASK_PAGE;
  range.min = 0;
  // The bar's value is the top row, so its maximum is the number of rows that don't fit. Twenty
  // stories give max 11 and page 9; five stories give max 0 and page 1.
  range.max = std::max(count - kRows, 0);
  range.page = std::min(range.max - range.min + 1, kRows);
  SVGLayer2_scrollMessage(doc, kBar, &range);
  // topRow survives from the previous opening, and the number of stories may have shrunk since, so
  // it is brought back into the new range before the rows are read.
  s.topRow = std::clamp(s.topRow, 0, range.max);
  if (FrameLayer* box = ListBox()) {
    ListBox3D_clear(box);
    // The list holds an item for every story, not just for the visible nine. Item 2 covers 80 to
    // 113, which leaves a gap of 7 units before item 3 starts at 120.
    for (int i = 0; i < count; ++i) {
      ListBox3D_addItem(box, i);
      RectF r{0, float(kRowHeight * i), 712, float(kRowHeight * i + 33)};
      ListBox3D_setItemRect(box, i, &r);
    }
  }
  LoadRows();
  SetSlider();
  // With no stories there is no cursor (-1), and the focus goes to the update button instead of
  // the empty list.
  SVGLayer2_setListCursor(doc, kList, count ? 0 : -1);
  SVGLayer2_setFocus(doc, count ? kList : kUpdate);
  FrameLayer_SetEnable(screen, 1);
  // The document is left paused while the opening effect runs; AnotherStoryScreen_show plays it
  // again afterwards.
  SVGLayer2_play(doc);
  SVGLayer2_pause(doc);
}

// Input is disabled before the launch is tried. When AnotherStory_launch returns false, the user
// gets the error sound and a message, and then the screen takes input again.
void Launch(FrameLayer* screen, int index) {
  // This test precedes the disabling, so a refused launch leaves the screen usable.
  ScenarioProcessor* current = VarneSystem_currentContext();
  if (current && current->parent) return;
  FrameLayer_SetEnable(screen, 0);
  if (AnotherStory_launch(index)) {
    SystemSound_StopBgm();
    AnotherStory_setActive();
    Screens_leaveToScenario();
  }
  VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);
  MessageBox_show(screen, u"mb_yes",
                  Translation_get(u"アナザーストーリーを\n実行できませんでした。\n_error.txtを参照してください。"));
  FrameLayer_SetEnable(screen, 1);
  VarneSystem_showCursor();
}

int ScreenCreate(FrameLayer* layer) {
  layer->flags |= FL_FOCUS_GROUP;
  return 1;
}

void Register() {
  // The screen registers its class at every opening; this test makes the later calls do nothing.
  if (FrameLayer_findClass(u"zelAS")) return;
  FrameLayerClass cls{};
  // The size of the literal includes its terminator: six char16_t units, 12 bytes.
  std::memcpy(cls.name, u"zelAS", sizeof(u"zelAS"));
  cls.onCreate = ScreenCreate;
  cls.onDestroy = [](FrameLayer*) {};
  cls.onCommand = AnotherStoryScreen_onCommand;
  cls.onShow = [](FrameLayer*, int) { return 1; };
  cls.onEvent = [](FrameLayer*, int code, intptr_t, void*) {
    if (code == LAYER_EVENT_DIALOG_OPEN) SystemSound_PlaySystemBgm(u"ANOTHERSTORY");
  };
  FrameLayer_registerClass(&cls);
}

}  // namespace

FrameLayer* AnotherStoryScreen_show(FrameLayer* parent) {
  // Undoes the AnotherStory_setActive of an earlier launch before the launcher appears again.
  AnotherStory_clearActive();
  Register();
  // The host is the given parent, else the dialog layer, else the root.
  FrameLayer* host = parent ? parent : VarneSystem_dialogLayer();
  if (!host) host = FrameLayer_getRoot();
  FrameLayer* screen = FrameLayer_create(u"zelAS", 0, host);
  if (!screen) return nullptr;
  FrameLayer_SetFocus(screen);
  FrameLayer_pushModal(screen);
  // Build sets the list cursor and the focus, which onCommand answers with focus sounds, so system
  // sounds are suppressed around it. The two calls must stay paired.
  SystemSound_Suppress(true);
  Build(screen);
  SystemSound_Suppress(false);
  Effect_start(u"<effect class='overlap' mask='center1' time='0.5'>");
  FrameLayer_SetVisible(screen, 1);
  Effect_wait();
  FrameLayer_SetEnable(screen, 1);
  SVGLayer2_play(ls().document);
  // The keys are attached after the effect has finished, so none of them reaches a half-shown
  // screen.
  FrameLayer_setAccelerators(screen, kAccel, int(sizeof kAccel / sizeof kAccel[0]));
  SVGLayer2_setFocus(ls().document, AnotherStory_count() ? kList : kUpdate);
  return screen;
}

void AnotherStoryScreen_close(FrameLayer* screen) {
  Effect_start(u"<effect class='overlap' mask='center2' time='0.5'>");
  FrameLayer_SetVisible(screen, 0);
  Effect_wait();
  // The pointer is dropped before the layer is popped. topRow stays, which lets the next opening
  // start at the same place.
  ls().document = nullptr;
  FrameLayer_popModal(screen);
}

// Runs the launcher as a modal dialog and returns the command that ended it, 2 or kClose. A screen
// that can't be created also gives 2, after the covered layer has been shown again.
int AnotherStoryScreen_open(FrameLayer* parent) {
  FrameLayer* covered = FrameLayer_modalTop();
  // The references are held across the modal loop so that the flags can still be read afterwards;
  // a layer marked FL_DELETED in the meantime is neither shown nor focused.
  LayerRef coveredRef(covered);
  LayerRef focus(FrameLayer_getFocus());
  if (covered) FrameLayer_SetVisible(covered, 0);
  FrameLayer* screen = AnotherStoryScreen_show(parent);
  if (!screen) {
    if (covered) FrameLayer_SetVisible(covered, 1);
    return 2;
  }
  int result = App_ModalLoop();
  if (covered && !(covered->flags & FL_DELETED)) FrameLayer_SetVisible(covered, 1);
  AnotherStoryScreen_close(screen);
  SystemSound_Suppress(true);
  if (focus.get() && !(focus.get()->flags & FL_DELETED)) FrameLayer_SetFocus(focus.get());
  SystemSound_Suppress(false);
  return result;
}

// For the buttons, code 0 is the press itself and other codes are notifications that just make a
// sound. The list and the bar have codes of their own.
intptr_t AnotherStoryScreen_onCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam) {
  LauncherState& s = ls();
  FrameLayer* doc = s.document;
  int code = int(wparam);
  int count = AnotherStory_count();
  switch (command) {
    case 2:
    case kClose:
      if (code != 0) {
        VarneSystem_playUiSE(code);
        break;
      }
      // If the launcher and the title share a track, both names give the same number and the music
      // plays on without a break.
      if (SystemSound_BgmNumber(u"ANOTHERSTORY") != SystemSound_BgmNumber(u"TITLE")) SystemSound_StopBgm();
      VarneSystem_PlaySystemSE(SYSTEM_SE_CANCEL);
      App_EndModal(command);
      break;
    case kList: {
      int cursor = SVGLayer2_getListCursor(doc, kList);
      if (code == LISTBOX3D_NOTIFY_CURSOR_MOVED) {
        VarneSystem_PlaySystemSE(SYSTEM_SE_FOCUS);
        // The division drops a partial row, and LoadRows then writes the scroll back as whole
        // rows: a scroll of 130 gives topRow 3 and is set to 120.
        if (FrameLayer* box = ListBox()) s.topRow = int(ListBox3D_getScroll(box) / kRowHeight);
        SetSlider();
        LoadRows();
        ShowComment(cursor);
      } else if (code == LISTBOX3D_NOTIFY_FOCUS_GAINED) {
        VarneSystem_PlaySystemSE(SYSTEM_SE_FOCUS);
      } else if (code == LISTBOX3D_NOTIFY_ACTIVATE) {
        VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
        VarneSystem_PlaySystemSE(SYSTEM_SE_OK);
        if (cursor >= 0) Launch(layer, cursor);
      } else if (code == LISTBOX3D_NOTIFY_HOVER_CHANGED) {
        int hover = SVGLayer2_getListHover(doc, kList);
        if (hover >= 0) VarneSystem_PlaySystemSE(SYSTEM_SE_MOUSEOVER);
        // When the mouse leaves the rows, the comment falls back to the story under the cursor.
        ShowComment(hover >= 0 ? hover : cursor);
      }
      break;
    }
    case kBar:
      if (code == SCROLLBAR3D_NOTIFY_CHANGED) {
        // The bar already stands at this value, so SetSlider isn't needed here.
        s.topRow = SVGLayer2_getScrollValue(doc, kBar);
        LoadRows();
      } else {
        VarneSystem_playUiNotifySE(code, int(lparam));
      }
      break;
    case kUp:
    case kDown:
      if (code != 0) {
        VarneSystem_playUiSE(code);
      } else if (command == kUp ? s.topRow > 0 : s.topRow + kRows < count) {
        s.topRow += command == kUp ? -1 : 1;
        SetSlider();
        LoadRows();
      }
      break;
    case kPageUp:
    case kPageDown: {
      FrameLayer* box = ListBox();
      if (!box || count == 0) break;
      int cursor = ListBox3D_getCursor(box);
      // Moves the cursor nine stories and stops at the ends: with 20 stories, 15 goes down to 19
      // and 4 goes up to 0. topRow is then read back from the list, which may have scrolled to
      // follow the cursor.
      int to = command == kPageUp ? std::max(cursor - kRows, 0) : (cursor + kRows < count ? cursor + kRows : count - 1);
      ListBox3D_setCursor(box, to);
      s.topRow = int(ListBox3D_getScroll(box) / kRowHeight);
      SetSlider();
      LoadRows();
      break;
    }
    case kNextFocus: FrameLayer_moveFocus(false); break;
    default: break;
  }
  return 0;
}

int AnotherStoryScreen_topRow() { return ls().topRow; }

void AnotherStoryScreen_resetForTests() { ls() = LauncherState{}; }
