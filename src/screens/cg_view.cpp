// The CG viewer. Sections: state; pages and placing; the class; running.
#include "screens/cg_view.h"

#include <cstring>
#include <string>
#include <vector>

#include "adv/stage/media_path.h"
#include "adv/stage/ol3d.h"
#include "adv/tag/system_commands.h"
#include "adv/flow/varne_flows.h"
#include "base/rect.h"
#include "effects/effects.h"
#include "mixer/system_sound.h"
#include "platform/debug_log.h"
#include "platform/gfx/gfx_math.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "scene/screen_ids.h"
#include "scene/sprite3d.h"
#include "screens/gallery_mode.h"
#include "screens/music_page.h"
#include "shell/app.h"
#include "shell/process.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "system/varne_system.h"
#include "widgets/svg_movie.h"

namespace {

constexpr const char16_t* kClass = u"CG_VIEW";
constexpr int kDocument = 1, kBackground = 3;
constexpr int kPlaceTimer = 6, kMovieTimer = 9;
constexpr int kAddPage = 601, kPlayVoice = 603, kStart = 604, kNext = 11, kClose = 10;
// The viewer works in a space of 800 by 600 units whatever the screen size; mouse positions are
// converted to it.
constexpr float kViewW = 800, kViewH = 600;

struct Page {
  std::u16string picture;
  std::u16string voice;
};

struct ViewState {
  FrameLayer* viewer = nullptr;
  std::vector<Page> pages;
  int current = 0;
  // True while a page change waits for its effect. A further kNext arriving in that time is
  // dropped.
  bool changing = false;
  float accX = 0, accY = 0;  // the drag accumulators
  int scrollX = 0, scrollY = 0;
  // The press position tells a click from a drag at release, and the last position gives the step
  // of each move.
  int pressX = 0, pressY = 0, lastX = 0, lastY = 0;
  bool pressed = false;
  // At least the size of the view, so the scroll range, page size minus view size, can't be
  // negative.
  float pageW = kViewW, pageH = kViewH;
  // Records that the movie timer runs and the music was paused, so that both are undone exactly
  // once.
  bool moviePage = false;
  // Kept after loading because ApplyTransform needs it again when the resolution changes.
  std::u16string resolved;  // the current page's picture path
  // The gallery layer the viewer runs over: the screen that hands its commands and timers to the
  // music room, so a movie page pauses and resumes a playing track through it.
  FrameLayer* gallery = nullptr;
};

ViewState& vs() {
  static ViewState s;  // main thread
  return s;
}

FrameLayer* Doc(FrameLayer* viewer) { return FrameLayer_GetItem(viewer, kDocument); }

// Moves the document against the scroll: scrollX 100 shifts it 100 units to the left. Dragging
// only updates the numbers; the place timer calls this to make them visible.
void Place(FrameLayer* viewer) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, -float(vs().scrollX), -float(vs().scrollY), 0);
  FrameLayer_setMatrix(Doc(viewer), &m);
}

void LeaveMoviePage(FrameLayer* viewer) {
  ViewState& s = vs();
  // The flag makes a second call harmless. On the last page kNext calls this and then sends
  // kClose, which calls it again.
  if (!s.moviePage) return;
  FrameLayer_killTimer(viewer, kMovieTimer);
  MusicPage_resumeAfterOverlay(s.gallery);
  s.moviePage = false;
}

FrameLayer* MovieLayer(FrameLayer* viewer) {
  SVGNode* node = SVGNode_fromElement(SVGLayer2_find(Doc(viewer), u"movie"));
  return node ? node->layer : nullptr;
}

void ApplyTransform(FrameLayer* viewer) {
  if (!vs().resolved.empty()) Item_applyTransform(SVGLayer2_getDocument(Doc(viewer)), vs().resolved.c_str());
}

// ---------------------------------------------------------------------------------------------
// The class

void OnDestroy(FrameLayer* layer) {
  FrameLayer_killTimer(layer, kPlaceTimer);
  ViewState& s = vs();
  // CgView_close nulls the viewer before popping it, so a destroy that follows leaves the pages in
  // place. CgView_onCreate empties them for the next run.
  if (s.viewer == layer) {
    s.pages.clear();
    s.current = 0;
  }
}

void OnEvent(FrameLayer* layer, int code, intptr_t, void*) {
  if (code == LAYER_EVENT_RESOLUTION) ApplyTransform(layer);
}

intptr_t OnNotify(FrameLayer* layer, int childId, int code, intptr_t) {
  if (childId == 0 && code == 0) FrameLayer_SendMessage(layer, kNext, 0, 0);
  return 0;
}

intptr_t OnMouse(FrameLayer* layer, int kind, WPARAM) {
  int x = 0, y = 0, w = 0, h = 0;
  Input_getCursorPos(&x, &y);
  Screen_getSize(&w, &h);
  // Without a usable size the position can't be scaled. The hit test still answers 1, so the
  // viewer keeps claiming the mouse.
  if (w <= 0 || h <= 0) return kind == MOUSE_HITTEST ? 1 : 0;
  // On a screen 1600 wide, pixel 400 becomes 400 * 800 / 1600 = 200.
  return CgView_mouseAt(layer, kind, x * 800 / w, y * 600 / h);
}

void OnTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  if (timer->id == kPlaceTimer) {
    Place(layer);
  } else if (timer->id == kMovieTimer) {
    FrameLayer* movie = MovieLayer(layer);
    // A movie that has ended, or whose layer is gone, turns the page. The timer is killed before
    // the command is posted, so one ending causes one page change.
    if (!movie || !SVGMMovie_isPlaying(movie)) {
      FrameLayer_killTimer(layer, kMovieTimer);
      FrameLayer_postCommand(layer, kNext, 0, 0);
    }
  }
}

int OnShow(FrameLayer* layer, int show) {
  // Hiding stops the placing; kStart sets the timer again.
  if (!show) FrameLayer_killTimer(layer, kPlaceTimer);
  return 1;
}

}  // namespace

void CgView_register() {
  if (FrameLayer_findClass(kClass)) return;
  FrameLayerClass cls{};
  // The literal is measured because kClass is a pointer, whose size would be wrong here. Eight
  // units with the terminator make 16 bytes.
  std::memcpy(cls.name, kClass, sizeof(u"CG_VIEW"));
  cls.onCreate = CgView_onCreate;
  cls.onDestroy = OnDestroy;
  cls.onEvent = OnEvent;
  cls.onCommand = CgView_onCommand;
  cls.onNotify = OnNotify;
  cls.onMouse = OnMouse;
  cls.onTimer = OnTimer;
  cls.onShow = OnShow;
  FrameLayer_registerClass(&cls);
}

int CgView_onCreate(FrameLayer* layer) {
  ViewState& s = vs();
  FrameLayer* bg = Sprite3D_create(kBackground, layer);
  if (!bg) return 0;
  FrameLayer_setText(bg, u"cgview:bg");
  // Opaque black behind the document covers what lies under the viewer wherever the picture leaves
  // room.
  Sprite3D_setColor(bg, 0xFF000000u);
  int w = 0, h = 0;
  Screen_getLogicalSize(&w, &h);
  RectF rect{0, 0, float(w), float(h)};
  Sprite3D_setDestRect(bg, &rect);
  FrameLayer_setAlpha(bg, 1.0f);
  FrameLayer_SetVisible(bg, 1);
  FrameLayer* doc = SVGLayer2_create(kDocument, layer);
  if (!doc) return 0;
  FrameLayer_setCamera(doc, 3);
  FrameLayer_SetEnable(doc, 1);
  FrameLayer_setAlpha(doc, 1.0f);
  FrameLayer_SetVisible(doc, 1);
  layer->flags |= FL_FOCUS_GROUP;
  FrameLayer_setText(layer, u"cgview");
  // Pages are emptied at creation, so they can be added only after the layer exists, as
  // CgView_show does.
  s.pages.clear();
  s.current = 0;
  return 1;
}

FrameLayer* CgView_create(int id, FrameLayer* parent) {
  CgView_register();
  return FrameLayer_create(kClass, id, parent);
}

// ---------------------------------------------------------------------------------------------
// Pages

int CgView_loadImage(FrameLayer* viewer, int index) {
  ViewState& s = vs();
  int count = int(s.pages.size());
  // An index outside the pages leaves the shown document untouched. The return value is the page
  // count either way, not a sign of success.
  if (index >= count || index < 0) return count;
  FrameLayer* doc = Doc(viewer);
  s.accX = s.accY = 0;
  s.resolved.clear();
  MediaPath_resolveCG(u"", s.pages[size_t(index)].picture.c_str(), &s.resolved);
  SVGLayer2_loadDocument(doc, s.resolved.c_str());
  ApplyTransform(viewer);
  SVGLayer2_seek(doc, 0);
  SVGLayer2_play(doc);
  // The page waits at its start during the transition; kStart, or the end of kNext, plays it.
  SVGLayer2_pause(doc);
  float w = 0, h = 0;
  SVGLayer2_getSize(doc, &w, &h);
  // A page 640 wide counts as 800 and can't be scrolled sideways, while one 1000 wide can move by
  // 200.
  s.pageW = w < kViewW ? kViewW : w;
  s.pageH = h < kViewH ? kViewH : h;
  s.scrollX = s.scrollY = 0;
  Place(viewer);
  // Only a page with a "movie" element starts the polling timer and pauses the music room's track.
  if (SVGLayer2_find(doc, u"movie")) {
    s.moviePage = true;
    FrameLayer_setTimer(viewer, kMovieTimer);
    MusicPage_pauseForOverlay(s.gallery);
  }
  return count;
}

intptr_t CgView_onCommand(FrameLayer* viewer, int command, WPARAM wparam, LPARAM lparam) {
  ViewState& s = vs();
  switch (command) {
    case kAddPage: {
      // The texts arrive as pointers inside the message parameters and are copied into the page.
      // Null becomes an empty string.
      const char16_t* voice = reinterpret_cast<const char16_t*>(wparam);
      const char16_t* picture = reinterpret_cast<const char16_t*>(lparam);
      s.pages.push_back({picture ? picture : u"", voice ? voice : u""});
      return 0;
    }
    case kPlayVoice:
      if (s.current < int(s.pages.size()) && !s.pages[size_t(s.current)].voice.empty())
        FrameLayer_SendMessage(System_GetScreen(SCREEN_SYSTEM_LAYER), SYSCMD_VOICE_FULL, 0,
                               reinterpret_cast<LPARAM>(s.pages[size_t(s.current)].voice.c_str()));
      return 0;
    case kStart:
      FrameLayer_setTimer(viewer, kPlaceTimer);
      SVGLayer2_play(Doc(viewer));
      return 0;
    case kNext: {
      if (s.changing) {
        DebugLog(u"debug\n");
        return 0;
      }
      // Input stays off until the next page is ready. On the last page it isn't enabled again,
      // since the viewer closes.
      FrameLayer_SetEnable(viewer, 0);
      SVGLayer2_reset(Doc(viewer));
      // Must precede the load: the next page may be a movie too, and it sets the timer, the pause
      // and the flag anew.
      LeaveMoviePage(viewer);
      ++s.current;
      if (s.current < int(s.pages.size())) {
        s.changing = true;
        VarneSystem_PlaySystemSE(SYSTEM_SE_OK);
        Effect_start(u"<effect class='overlap' time='0.5'>");
        CgView_loadImage(viewer, s.current);
        Effect_wait();
        s.changing = false;
        FrameLayer_SetEnable(viewer, 1);
        FrameLayer* doc = Doc(viewer);
        if (doc->flags & FL_VISIBLE) {
          SVGLayer2_seek(doc, 0);
          SVGLayer2_play(doc);
        }
        FrameLayer_SetFocus(nullptr);
        // The voice starts after the transition, with current already at the new page.
        FrameLayer_SendMessage(viewer, kPlayVoice, 0, 0);
      } else {
        FrameLayer_SendMessage(viewer, kClose, 0, 0);
      }
      return 0;
    }
    case 2:
    case kClose:
      LeaveMoviePage(viewer);
      VarneSystem_PlaySystemSE(SYSTEM_SE_CANCEL);
      // This just ends the modal loop in CgView_begin; hiding and popping the layer follow in
      // CgView_close.
      App_EndModal(command);
      return 0;
    default:
      return 0;
  }
}

intptr_t CgView_mouseAt(FrameLayer* viewer, int kind, int x, int y) {
  ViewState& s = vs();
  switch (kind) {
    case MOUSE_LDOWN:
      FrameLayer_setCapture(viewer);
      s.pressed = true;
      s.pressX = s.lastX = x;
      s.pressY = s.lastY = y;
      return 1;
    case MOUSE_MOVE: {
      if (!s.pressed || FrameLayer_getCapture() != viewer) return 0;
      // The page follows the pointer, so moving right lowers the scroll: from 100, a move of 30
      // gives 70. The result is held between 0 and the page size minus the view.
      s.accX -= float(x - s.lastX);
      s.accY -= float(y - s.lastY);
      s.accX = s.accX < 0 ? 0 : s.accX > s.pageW - kViewW ? s.pageW - kViewW : s.accX;
      s.accY = s.accY < 0 ? 0 : s.accY > s.pageH - kViewH ? s.pageH - kViewH : s.accY;
      s.scrollX = int(s.accX);
      s.scrollY = int(s.accY);
      DebugLog(u"_scroll %f, %f\r\n", double(s.accX), double(s.accY));
      s.lastX = x, s.lastY = y;
      return 1;
    }
    case MOUSE_LUP: {
      if (!s.pressed || FrameLayer_getCapture() != viewer) return 0;
      int dx = x - s.pressX, dy = y - s.pressY;
      // A release less than 4 units from the press is a click and turns the page: an offset of 2
      // and 3 gives 13 and counts, while 4 and 0 gives 16 and doesn't.
      if (dx * dx + dy * dy < 16) FrameLayer_postCommand(viewer, kNext, 0, 0);
      FrameLayer_releaseCapture();
      s.pressed = false;
      return 1;
    }
    case MOUSE_HITTEST:
      return 1;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Running

FrameLayer* CgView_current() { return vs().viewer; }
int CgView_pageCount() { return int(vs().pages.size()); }
int CgView_currentPage() { return vs().current; }

// Returns a reference into the page list, or to a static empty string for a bad index, so it
// shouldn't be held across a change of pages.
const std::u16string& CgView_pageName(int index) {
  static const std::u16string empty;
  const ViewState& s = vs();
  return index >= 0 && index < int(s.pages.size()) ? s.pages[size_t(index)].picture : empty;
}

void CgView_scroll(int* x, int* y) {
  *x = vs().scrollX;
  *y = vs().scrollY;
}

void CgView_pageSize(float* width, float* height) {
  *width = vs().pageW;
  *height = vs().pageH;
}

FrameLayer* CgView_show(int group, int startVariation, FrameLayer* gallery) {
  ViewState& s = vs();
  FrameLayer* host = VarneSystem_dialogLayer();
  FrameLayer* viewer = CgView_create(0, host ? host : FrameLayer_getRoot());
  if (!viewer) return nullptr;
  s.viewer = viewer;
  // Has to be set before CgView_loadImage, which hands it to the music room if the first page is a
  // movie.
  s.gallery = gallery;
  FrameLayer_pushModal(viewer);
  FrameLayer_setText(viewer, u"cgview");
  for (int i = 0; i < CGMode_variationCount(group); ++i) {
    const char16_t* name = CGMode_cell(group, i);
    // Unseen variations get no page, so page and variation indexes differ. With variations 0, 2
    // and 3 seen, starting at 2 means page 1. If the start variation was skipped, current stays 0.
    if (!name || !*name || !CGMode_isSeen(name)) continue;
    FrameLayer_SendMessage(viewer, kAddPage, reinterpret_cast<WPARAM>(u""), reinterpret_cast<LPARAM>(name));
    if (i == startVariation) s.current = int(s.pages.size()) - 1;
  }
  Effect_start(u"<effect class='overlap' mask='lrp' time='0.5'>");
  CgView_loadImage(viewer, s.current);
  // The viewer appears and the gallery disappears within the same effect; playing and input start
  // after the wait.
  FrameLayer_SetVisible(viewer, 1);
  FrameLayer_SetVisible(gallery, 0);
  Effect_wait();
  FrameLayer_SendMessage(viewer, kStart, 0, 0);
  FrameLayer_SetEnable(viewer, 1);
  FrameLayer_SetFocus(nullptr);
  return viewer;
}

void CgView_close(FrameLayer* viewer, FrameLayer* gallery) {
  Effect_start(u"<effect class='overlap' mask='lrp' time='0.5'>");
  FrameLayer_SetVisible(viewer, 0);
  FrameLayer_SetVisible(gallery, 1);
  Effect_wait();
  vs().viewer = nullptr;
  vs().gallery = nullptr;
  FrameLayer_popModal(viewer);
}

// Blocks until the viewer is closed. If it can't be created, the gallery is left as it was. The
// references keep the viewer and the earlier focus readable across the modal loop, and a focus
// layer deleted meanwhile isn't restored.
void CgView_begin(int group, int startVariation, FrameLayer* gallery) {
  LayerRef focus(FrameLayer_getFocus());
  FrameLayer* viewer = CgView_show(group, startVariation, gallery);
  if (!viewer) return;
  LayerRef hold(viewer);
  App_ModalLoop();
  CgView_close(viewer, gallery);
  if (focus.get() && !(focus.get()->flags & FL_DELETED)) VarneSystem_restoreFocus(focus.get());
}

void CgView_resetForTests() { vs() = ViewState{}; }
