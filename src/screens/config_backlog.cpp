// The configuration screen's backlog tab: the backlog layer (adv/message/backlog.h) placed into the tab
// document "./backlog.svg", its scroll bar and buttons, and its reports turned into voice replays,
// quick jumps and closing. Sections: binding; scrolling; commands; refresh.
#include <algorithm>

#include "adv/message/backlog.h"
#include "adv/message/message_log.h"
#include "format/msg_text.h"
#include "format/translation.h"
#include "format/xml.h"
#include "mixer/sound_channel.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "screens/config_screen.h"
#include "screens/message_box.h"
#include "shell/windows.h"
#include "svg/svg_layer2.h"
#include "adv/save/quick_jump.h"
#include "system/varne_system.h"
#include "widgets/button3d.h"
#include "widgets/scrollbar3d.h"

namespace {

constexpr int kUp = 4002, kDown = 4003, kTop = 4004, kEnd = 4005, kBar = 4006, kLog = 4007;
constexpr int kCancel = 2;
constexpr int kAnswerYes = 6;
constexpr const char16_t* kJumpQuestion = u"クイックジャンプしますか？";

struct BacklogTab {
  FrameLayer* list = nullptr;  // the backlog layer, made once and kept for the process
  int scroll = 0;              // pixels from the top
};

BacklogTab& bt() {
  static BacklogTab s;  // main thread
  return s;
}

FrameLayer* Doc() { return ConfigScreen_state().document; }

int Whole(const XmlNode* node, const char16_t* name) { return node ? int(XmlNode_getFloat(node, name)) : 0; }

// The list's reports reach the screen as the commands of element 4007.
void Notify(FrameLayer*, XmlNode*, int32_t code, intptr_t data) {
  if (FrameLayer* screen = ConfigScreen_state().screen) ConfigScreen_onElement(screen, kLog, WPARAM(uint32_t(code)), LPARAM(data));
}

// ---------------------------------------------------------------------------------------------
// Scrolling

void SetRange() {
  FrameLayer* list = bt().list;
  int width = 0, height = 0;
  Backlog_getViewSize(list, &width, &height);
  ScrollMessage range;
  range.mask = SCROLL_MASK_RANGE | SCROLL_MASK_PAGE;
  range.min = 0;
  range.max = std::max(0, Backlog_getTotalHeight(list) - height);
  range.page = std::min(height, range.max + 1);
  SVGLayer2_scrollMessage(Doc(), kBar, &range);
}

void SetBarPosition() {
  ScrollMessage position;
  position.mask = SCROLL_MASK_POSITION;
  position.position = bt().scroll;
  SVGLayer2_scrollMessage(Doc(), kBar, &position);
}

void ScrollList() {
  Backlog_scrollTo(bt().list, bt().scroll);
  Backlog_updateVisibleRows(bt().list);
}

// The selection put on a link, then the bar and the list at the position: the list's report of
// the scroll that brought the link into view (the first link lies a few pixels down) does not
// keep the list there.
void SelectAndScroll(const BacklogPair& link, bool found, int position) {
  if (found) Backlog_scrollToSelection(bt().list, link);
  bt().scroll = position;
  SetBarPosition();
  ScrollList();
}

void ScrollToEnd() {
  FrameLayer* list = bt().list;
  int count = MessageLog_count();
  if (!list || count == 0) return;
  int width = 0, height = 0;
  Backlog_getViewSize(list, &width, &height);
  BacklogPair last;
  bool found = Backlog_findLink(BacklogPair{count - 1, -1}, &last, true);
  SelectAndScroll(last, found, std::max(0, Backlog_getTotalHeight(list) - height));
}

void ScrollToTop() {
  if (!bt().list) return;
  BacklogPair first;
  bool found = Backlog_findLink(BacklogPair{}, &first, false);
  SelectAndScroll(first, found, 0);
}

// The voice span that starts at the segment of a logged entry, played; nothing without one.
void PlayVoice(int entry, int segment) {
  const char16_t* text = MessageLog_getText(entry);
  int at = text && segment >= 0 ? MsgText_VoiceOfSegment(text, segment) : -1;
  if (at >= 0) SoundChannel_PlayVoice(text + at);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Binding

namespace {

// The list under the layer of "backlog#log", at the element's place, sized and configured: made
// the first time, made again should the document's rebuild have taken it.
void PlaceList() {
  FrameLayer* doc = Doc();
  XmlNode* log = SVGLayer2_getElement(doc, kLog);
  FrameLayer* host = SVGLayer2_getElementLayer(doc, kLog);
  BacklogTab& s = bt();
  if (s.list && (s.list->flags & FL_DELETED)) {
    FrameLayer_release(s.list);
    s.list = nullptr;
  }
  if (!host) return;
  if (!s.list) {
    s.list = VarneSystem_Backlog_create(kLog, host);
    if (!s.list) return;
    FrameLayer_addRef(s.list);  // kept for the process, across closings of the screen
  } else if (s.list->parent != host) {
    FrameLayer_setParent(s.list, host);
  }
  D3DXMATRIX at;
  D3DXMatrixTranslation(&at, XmlNode_getFloat(log, u"x"), XmlNode_getFloat(log, u"y"), 0);
  FrameLayer_setMatrix(s.list, &at);
  Backlog_initButtons(s.list, doc);
  Backlog_setNotify(s.list, log, Notify);
  Backlog_setView(s.list, Whole(log, u"width"), Whole(log, u"height"));
  int nameX = Whole(SVGLayer2_find(doc, u"backlog#name"), u"x");
  int messageX = Whole(SVGLayer2_find(doc, u"backlog#message"), u"x");
  if (nameX > 0) Backlog_setMargin(s.list, messageX - nameX);
}

}  // namespace

void ConfigScreen_bindBacklog(FrameLayer*) {
  FrameLayer* doc = Doc();
  for (const char16_t* path : {u"backlog#back_btn", u"backlog#up_btn"}) ConfigScreen_bindElement(doc, path, kUp);
  for (const char16_t* path : {u"backlog#next_btn", u"backlog#down_btn"}) ConfigScreen_bindElement(doc, path, kDown);
  ConfigScreen_bindElement(doc, u"backlog#slider_sb", kBar);
  ConfigScreen_bindElement(doc, u"backlog#log", kLog);
  ConfigScreen_bindElement(doc, u"backlog#bl_close_btn", 5047);
  PlaceList();
}

void ConfigScreen_showBacklog(FrameLayer*, bool focus) {
  PlaceList();
  FrameLayer* list = bt().list;
  if (!list) return;
  BacklogLayer_UpdateLog(list);
  FrameLayer_SetVisible(list, 1);
  FrameLayer_SetEnable(list, 1);
  SetRange();
  ScrollToEnd();
  if (focus) FrameLayer_SetFocus(list);
}

// ---------------------------------------------------------------------------------------------
// Commands

void ConfigScreen_confirmQuickJump(FrameLayer* screen, int point) {
  if (MessageBox_show(screen, u"mb_yesno", Translation_get(kJumpQuestion)) == kAnswerYes) QuickJump_jump(point);
}

intptr_t ConfigScreen_onBacklogCommand(FrameLayer* screen, int number, int code, intptr_t data) {
  BacklogTab& s = bt();
  switch (number) {
    case kUp:
    case kDown:
      if (code == BUTTON3D_NOTIFY_CLICK) Window_Send(ImageWnd_get(), WM_KEYDOWN, number == kUp ? VK_UP : VK_DOWN, 0);
      else VarneSystem_playUiSE(code);
      break;
    case kTop:
      if (code == BUTTON3D_NOTIFY_CLICK) ScrollToTop();
      break;
    case kEnd:
      if (code == BUTTON3D_NOTIFY_CLICK) ScrollToEnd();
      break;
    case kBar:
      if (code == SCROLLBAR3D_NOTIFY_CHANGED) {
        s.scroll = SVGLayer2_getScrollValue(Doc(), kBar);
        ScrollList();
      } else {
        VarneSystem_playUiNotifySE(code, data);
      }
      break;
    case kLog:
      if (!s.list) break;
      if (code == BACKLOG_SCROLLED) {
        s.scroll = Backlog_getScroll(s.list);
        Backlog_scrollTo(s.list, s.scroll);
        SVGLayer2_setScrollValue(Doc(), kBar, s.scroll);
      } else if (code == BACKLOG_ACTIVATE) {
        BacklogPair selected;
        Backlog_getSelection(s.list, &selected);
        PlayVoice(selected.entry, selected.segment);
      } else if (code == BACKLOG_VOICE) {
        PlayVoice(int(data), 0);
      } else if (code == BACKLOG_QUICK_JUMP) {
        ConfigScreen_confirmQuickJump(screen, MessageLog_getJumpPoint(int(data)));
      } else if (code == BACKLOG_PAST_END) {
        FrameLayer_SendMessage(screen, kCancel, 0, 0);
      }
      break;
    default: break;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Refresh

void ConfigScreen_refresh() {
  if (!bt().list) return;
  BacklogLayer_UpdateLog(bt().list);
  SetRange();
  ScrollToEnd();
}

FrameLayer* ConfigScreen_backlogList() { return bt().list; }

void ConfigScreen_resetBacklogForTests() {
  if (bt().list) FrameLayer_release(bt().list);
  bt() = BacklogTab{};
}
