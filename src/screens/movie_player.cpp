// The movie player dialog. Sections: state; building; the panel's animation; the class and the
// run.
#include "screens/movie_player.h"

#include <cmath>
#include <cstring>

#include "adv/stage/media_path.h"
#include "adv/stage/ol3d.h"
#include "adv/flow/varne_flows.h"
#include "format/xml.h"
#include "effects/effects.h"
#include "mixer/system_sound.h"
#include "movie/movie3d.h"
#include "platform/gfx/gfx_math.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "scene/scene_hooks.h"
#include "shell/app.h"
#include "shell/process.h"
#include "svg/svg_gen.h"
#include "svg/svg_layer2.h"
#include "svg/svg_opener.h"
#include "svg/transform.h"
#include "system/varne_system.h"
#include "widgets/svg_movie.h"

namespace {

constexpr int kMovieLayer = 10011, kPanelLayer = 10000;
constexpr int kClose = 1, kCancel = 2, kPlay = 10001, kPause = 10002, kStop = 10003, kCancel2 = 10004;
constexpr int kMovie = 10005, kSlider = 10006;
// The first four are the panel's states and also the ids of the timers that drive them, one at a
// time. kProgress is a timer of its own that runs beside them for the slider.
constexpr int kShown = 0, kHidden = 1, kIn = 2, kOut = 3, kProgress = 4;
constexpr float kPi = 3.14159265358979f;

const FrameLayerAccel kKeys[] = {{0, 'P', kPause}, {0, 'S', kStop}, {0, VK_RETURN, kClose}, {0, VK_SPACE, kPause}};

struct PlayerState {
  std::u16string name;
  std::u16string path;  // the resolved file
  bool movie = false;
  // Left, top, right and bottom of the area that brings the panel in; these values hold until
  // Build finds a "hit" element in the panel.
  int hit[4] = {0, 560, 800, 600};
  FrameLayer* player = nullptr;  // forgotten when it goes
  int previousTimer = 0;
  int animTimer = 0;
  // Where the current slide stood, from 0 to 1, when its timer was last started.
  float progress = 0;
  bool reverse = false;
  float visibility = 1;
  bool setting = false;  // the buttons' own notifications of a value set are not commands
};

PlayerState& ps() {
  static PlayerState s;  // main thread
  return s;
}

FrameLayer* MovieLayer(FrameLayer* player) { return FrameLayer_GetItem(player, kMovieLayer); }
FrameLayer* PanelLayer(FrameLayer* player) { return FrameLayer_GetItem(player, kPanelLayer); }

FrameLayer* MovieElementLayer(FrameLayer* player) {
  SVGNode* node = SVGNode_fromElement(SVGLayer2_getElement(MovieLayer(player), kMovie));
  return node ? node->layer : nullptr;
}

// The movie element's state: 0 stopped, 2 playing, 3 created, 4 open failed, 5 opened (-1 none).
int MovieState(FrameLayer* player) {
  FrameLayer* layer = MovieElementLayer(player);
  return layer && SVGMMovie_is(layer) ? SVGMMovie_getState(layer) : -1;
}

void UpdateButtons(FrameLayer* player) {
  int state = MovieState(player);
  // Setting a value can call back into MoviePlayer_onCommand, which returns at once while this is
  // set.
  ps().setting = true;
  SVGLayer2_setValue(PanelLayer(player), kPlay, state == 2 || state == 3);
  SVGLayer2_setValue(PanelLayer(player), kPause, state == 1);
  ps().setting = false;
}

bool EndsWith(const std::u16string& path, const char16_t* ext) {
  // The last dot counts and the extension is given without one: "a.b.webm" matches "webm", and a
  // path without a dot matches nothing.
  size_t dot = path.rfind(u'.');
  return dot != std::u16string::npos && U16_IEquals(path.c_str() + dot + 1, ext);
}

// The picture transform of the movie's file for the screen mode, on the document's "#image"
// group: its attribute, and the matrix of the group the layer built from it.
void ApplyTransform(XmlDocument* doc, const char16_t* path) {
  if (!doc || !Item_applyTransform(doc, path)) return;
  XmlNode* image = XmlDocument_findByUrl(doc, u"#image");
  SVGNode* node = image ? SVGNode_fromElement(image) : nullptr;
  // The node exists once the document has been given to a layer, so Build calls this after
  // SVGLayer2_setDocument. Without a node the attribute is changed but no matrix is set.
  if (!node) return;
  Affine m;
  Array* list = TransformList_parse(XmlNode_getAttr(image, u"transform"));
  TransformList_compose(list, &m);
  TransformList_free(list);
  SVGNode_setMatrix(node, &m);
}

void Build(FrameLayer* player) {
  PlayerState& s = ps();
  FrameLayer* movieLayer = MovieLayer(player);
  std::u16string path;
  // An unresolved name leaves both layers without documents and the path empty; the player still
  // opens and can be closed.
  if (!MediaPath_resolveMovie(nullptr, s.name.c_str(), &path) || path.empty()) return;
  s.path = path;
  s.movie = EndsWith(path, u"mpg") || EndsWith(path, u"webm");
  float scale = 1, offset = 0;
  XmlDocument* doc = nullptr;
  // A movie file is wrapped in a generated page; anything else is opened as a document itself and
  // fitted to the screen's width below.
  if (s.movie) {
    doc = SVGGen_openMoviePageSized(path.c_str(), 0);
  } else {
    doc = SVGDocument_openSvg(path.c_str());
    int screenW = 0, screenH = 0;
    Screen_getLogicalSize(&screenW, &screenH);
    float w = 0, h = 0;
    int at = doc ? XmlNode_findChild(doc->root, u"svg") : -1;
    if (at >= 0) {
      XmlNode* svg = XmlNode_child(doc->root, at);
      w = XmlNode_getFloat(svg, u"width");
      h = XmlNode_getFloat(svg, u"height");
    }
    // For a screen of 1280 x 720 and a document of 800 x 400 the scale is 1.6, the height becomes
    // 640 and the offset (720 - 640) / 2 = 40. A missing document, "svg" element or width leaves
    // scale 1 and offset 0.
    if (w > 0) {
      scale = float(screenW) / w;
      offset = (float(screenH) - h * scale) / 2;
    }
  }
  SVGLayer2_setDocument(movieLayer, doc);
  ApplyTransform(doc, path.c_str());
  D3DXMATRIX scaling, translation, m;
  D3DXMatrixScaling(&scaling, scale, scale, 1);
  D3DXMatrixTranslation(&translation, 0, offset, 0);
  // Scaling comes first in the product, so the offset stays in screen units and is not scaled
  // itself.
  D3DXMatrixMultiply(&m, &scaling, &translation);
  FrameLayer_setMatrix(movieLayer, &m);
  SVGLayer2_play(movieLayer);
  SVGLayer2_pause(movieLayer);
  auto handler = [](FrameLayer* layer, int32_t id, int32_t code, intptr_t data) {
    return int32_t(MoviePlayer_onCommand(layer, id, WPARAM(uint32_t(code)), LPARAM(data)));
  };
  if (SVGLayer2_find(movieLayer, u"movie")) SVGLayer2_bind(movieLayer, u"movie", kMovie, handler);

  FrameLayer* panel = PanelLayer(player);
  std::u16string panelPath;
  VarneSystem_screenFileExists(u"movieplayer\\player.svg", &panelPath);
  SVGLayer2_loadDocument(panel, panelPath.c_str());
  SVGLayer2_play(panel);
  SVGLayer2_pause(panel);
  for (auto [id, number] :
       {std::pair{u"stop_btn", kStop}, {u"play_chk", kPlay}, {u"pause_chk", kPause}, {u"sound_vol", kSlider}})
    if (SVGLayer2_find(panel, id)) SVGLayer2_bind(panel, id, uint32_t(number), handler);
  if (XmlNode* hit = SVGLayer2_find(panel, u"hit")) {
    float b[4];
    SVGNode_bounds(hit, b);
    for (int i = 0; i < 4; ++i) s.hit[i] = int(b[i]);
  }
}

// ---------------------------------------------------------------------------------------------
// The panel's animation

SVGNode* Window(FrameLayer* player) { return SVGNode_fromElement(SVGLayer2_find(PanelLayer(player), u"window")); }

void SetVisibility(FrameLayer* player, float x) {
  ps().visibility = x;
  SVGNode* window = Window(player);
  if (!window) return;
  Affine a;
  Affine_identity(&a);
  // The window shifts as its visibility falls: 0 at x = 1, 10 at 0.5 and 20 at 0.
  a.m[5] = 20 - 20 * x;
  SVGNode_setMatrix(window, &a);
  SVGNode_setAnimValue(window, x);
}

void EnableWindow(FrameLayer* player, bool on) {
  if (SVGNode* window = Window(player)) SVGNode_setEnable(window, on ? 1 : 0);
}

void SetPanelState(FrameLayer* player, int previous, int next) {
  PlayerState& s = ps();
  // Killed before the new one is set: MoviePlayer_show passes kShown for both, and the other order
  // would kill the timer just started.
  FrameLayer_killTimer(player, previous);
  FrameLayer_setTimer(player, next);
  s.previousTimer = previous;
  s.animTimer = next;
  s.progress = 0;
  s.reverse = false;
  // The window is enabled in the shown state alone; it is off from the first moment of a slide
  // until the panel is fully in again.
  EnableWindow(player, next == kShown);
}

bool Near() {
  // A captured pointer counts as near, so the panel stays while something in it is being dragged.
  if (FrameLayer_getCapture()) return true;
  // The pointer in the panel's own units, through the player's camera (the hit rectangle is the
  // panel's).
  FrameLayerPoint p{};
  FrameLayer_screenToLayer(ps().player ? PanelLayer(ps().player) : nullptr, &p);
  int x = p.x, y = p.y;
  const int* r = ps().hit;
  // Left and top belong to the area, right and bottom do not: with the starting values y = 560 is
  // inside and y = 600 outside.
  return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

void Reverse(FrameLayer* player, float d) {
  PlayerState& s = ps();
  // The slide goes on from d with the clock restarted: turned at 0.3, it stands at 0.3 - 0.2 = 0.1
  // after another 100 ms.
  s.progress = d;
  s.reverse = !s.reverse;
  FrameLayer_setTimer(player, s.animTimer);
}

void BackToPrevious(FrameLayer* player) {
  PlayerState& s = ps();
  // A slide undone completely returns to the resting state it left, with the window enabled if
  // that was the shown one.
  FrameLayer_killTimer(player, s.animTimer);
  FrameLayer_setTimer(player, s.previousTimer);
  s.animTimer = s.previousTimer;
  s.reverse = false;
  EnableWindow(player, s.previousTimer == kShown);
}

void Slide(FrameLayer* player, FrameLayerTimer* timer, bool in) {
  PlayerState& s = ps();
  float elapsed = float(Scene_now() - timer->startTime) / 500.0f;
  float d = s.reverse ? s.progress - elapsed : s.progress + elapsed;
  // The sine eases the end of the movement: halfway, at 0.5, a panel sliding in is at 0.71 and one
  // sliding out at 0.29.
  auto shape = [in](float v) {
    float x = std::sin(v * kPi / 2);
    return in ? x : 1 - x;
  };
  if (d >= 1) {
    SetPanelState(player, in ? kIn : kOut, in ? kShown : kHidden);
    SetVisibility(player, in ? 1.0f : 0.0f);
    return;
  }
  if (s.reverse && d <= 0) {
    BackToPrevious(player);
    SetVisibility(player, in ? 0.0f : 1.0f);
    return;
  }
  bool near = Near();
  // A forward slide turns when the pointer contradicts it, leaving during a slide in or coming
  // near during a slide out; a reversed slide turns again when the pointer goes back. The position
  // drawn below uses the same d, so a turn causes no jump.
  bool turn = in ? (s.reverse ? near : !near) : (s.reverse ? !near : near);
  if (turn) Reverse(player, d);
  SetVisibility(player, shape(d));
}

void OnTimer(FrameLayer* player, FrameLayerTimer* timer) {
  switch (timer->id) {
    case kShown:
      // A near pointer restarts the timer, so the count towards hiding begins again; the panel
      // starts to leave once 1000 ms have passed without one.
      if (Near()) FrameLayer_setTimer(player, kShown);
      else if (Scene_now() - timer->startTime > 999) SetPanelState(player, kShown, kOut);
      return;
    case kHidden:
      if (Near()) SetPanelState(player, kHidden, kIn);
      else FrameLayer_setTimer(player, kHidden);
      return;
    case kIn: Slide(player, timer, true); return;
    case kOut: Slide(player, timer, false); return;
    case kProgress: {
      FrameLayer* element = MovieElementLayer(player);
      // While the pointer is captured the slider isn't moved, so the update does not fight a drag.
      if (MovieState(player) != 2 || FrameLayer_getCapture() || !element) return;
      SVGNode* node = SVGNode_fromElement(SVGLayer2_getElement(MovieLayer(player), kMovie));
      int length = SVGNode_getMovieLength(node);
      if (length <= 0) return;
      ps().setting = true;
      // A position of 30000 in 120000 gives 25. The product is made in 64 bits because a position
      // above 21474836 times 100 would not fit an int.
      SVGLayer2_setScrollValue(PanelLayer(player), kSlider, int(int64_t(SVGNode_getMoviePosition(node)) * 100 / length));
      ps().setting = false;
      return;
    }
    default: return;
  }
}

// ---------------------------------------------------------------------------------------------
// The class

int OnCreate(FrameLayer* layer) {
  layer->flags |= FL_FOCUS_GROUP;
  // The logical screen's camera: the page is scaled to the logical width and the panel's hit
  // area is compared with the pointer in logical coordinates.
  FrameLayer_setCamera(layer, 5);
  return 1;
}

void Register() {
  if (FrameLayer_findClass(u"zelMoviePlayer")) return;
  FrameLayerClass cls{};
  std::memcpy(cls.name, u"zelMoviePlayer", sizeof(u"zelMoviePlayer"));
  cls.onCreate = OnCreate;
  cls.onDestroy = [](FrameLayer* layer) {
    if (ps().player == layer) ps().player = nullptr;
  };
  cls.onEvent = [](FrameLayer* layer, int code, intptr_t, void*) {
    if (code != LAYER_EVENT_RESOLUTION) return;
    if (!ps().path.empty()) ApplyTransform(SVGLayer2_getDocument(MovieLayer(layer)), ps().path.c_str());
  };
  cls.onCommand = MoviePlayer_onCommand;
  cls.onMouse = [](FrameLayer* layer, int kind, WPARAM) -> intptr_t {
    if (kind == MOUSE_LDOWN) FrameLayer_SendMessage(layer, kClose, 0, 0);
    return kind == MOUSE_HITTEST ? 1 : 0;
  };
  cls.onTimer = OnTimer;
  cls.onShow = [](FrameLayer* layer, int show) {
    if (!show) {
      // Covers kShown to kProgress; a timer added later needs the bound raised. Hiding also drops
      // both documents, so a hidden player cannot simply be made visible again.
      for (int id = 0; id <= 4; ++id) FrameLayer_killTimer(layer, id);
      SVGLayer2_unload(MovieLayer(layer));
      SVGLayer2_unload(PanelLayer(layer));
    }
    return 1;
  };
  FrameLayer_registerClass(&cls);
}

struct Opened {
  FrameLayer* modal = nullptr;
  FrameLayer* focus = nullptr;
};

Opened& opened() {
  static Opened o;  // main thread: the one player's surroundings
  return o;
}

}  // namespace

FrameLayer* MoviePlayer_create(int id, FrameLayer* parent) {
  Register();
  return FrameLayer_create(u"zelMoviePlayer", id, parent);
}

FrameLayer* MoviePlayer_show(const char16_t* name, FrameLayer* parent) {
  PlayerState& s = ps();
  // Both are read before the player takes the focus and the top modal level, or they would name
  // the player itself.
  opened().modal = FrameLayer_modalTop();
  opened().focus = FrameLayer_getFocus();
  s.name = name ? name : u"";
  // The resolution event acts on this path, so the one of the previous movie must not linger.
  s.path.clear();
  s.movie = false;
  FrameLayer* host = parent ? parent : VarneSystem_dialogLayer();
  if (!host) host = FrameLayer_getRoot();
  FrameLayer* player = MoviePlayer_create(0, host);
  if (!player) return nullptr;
  s.player = player;
  FrameLayer_SetFocus(player);
  FrameLayer_pushModal(player);
  FrameLayer* movieLayer = SVGLayer2_create(kMovieLayer, player);
  FrameLayer_setAlpha(movieLayer, 1);
  FrameLayer_SetVisible(movieLayer, 1);
  FrameLayer* panel = SVGLayer2_create(kPanelLayer, player);
  FrameLayer_SetEnable(panel, 1);
  FrameLayer_setAlpha(panel, 1);
  FrameLayer_SetVisible(panel, 1);
  Build(player);
  SVGLayer2_play(panel);
  SVGLayer2_pause(panel);
  Effect_start(u"<effect class='overlap' mask='center1' time='0.5'>");
  // The layer below is hidden and the player shown between the start and the wait, so a single
  // transition covers both changes.
  if (opened().modal) FrameLayer_SetVisible(opened().modal, 0);
  FrameLayer_SetVisible(player, 1);
  Effect_wait();
  SVGLayer2_play(MovieLayer(player));
  SVGLayer2_play(panel);
  FrameLayer_SetEnable(player, 1);
  UpdateButtons(player);
  SetPanelState(player, kShown, kShown);
  SetVisibility(player, 1);
  if (s.movie) FrameLayer_setTimer(player, kProgress);
  FrameLayer_setAccelerators(player, kKeys, int(std::size(kKeys)));
  return player;
}

void MoviePlayer_close(FrameLayer* player) {
  LayerRef keep(player);
  Effect_start(u"<effect class='overlap' mask='center2' time='0.5'>");
  FrameLayer_SetVisible(player, 0);
  // The layer is shown again unless it was deleted meanwhile, and before the wait, so that the
  // transition ends on it.
  if (opened().modal && !(opened().modal->flags & FL_DELETED)) FrameLayer_SetVisible(opened().modal, 1);
  Effect_wait();
  FrameLayer_popModal(player);
  if (opened().focus && !(opened().focus->flags & FL_DELETED)) FrameLayer_SetFocus(opened().focus);
  opened() = Opened{};
}

int MoviePlayer_runModal(const char16_t* name, FrameLayer* parent) {
  FrameLayer* player = MoviePlayer_show(name, parent);
  // A player that could not be made gives 2, the same as a cancel; 1 stands for kClose or a movie
  // that has ended.
  if (!player) return 2;
  int result = App_ModalLoop();
  MoviePlayer_close(player);
  return result;
}

intptr_t MoviePlayer_onCommand(FrameLayer* player, int command, WPARAM wparam, LPARAM) {
  int code = int(wparam);
  if (ps().setting) return 0;
  switch (command) {
    case kClose: App_EndModal(1); return 0;
    case kCancel:
    case kCancel2:
      if (code != 0) {
        VarneSystem_playUiSE(code);
        return 0;
      }
      VarneSystem_PlaySystemSE(SYSTEM_SE_CANCEL);
      App_EndModal(2);
      return 0;
    case kPlay:
    case kPause:
    case kStop:
      if (code != 0) {
        VarneSystem_playUiSE(code);
        return 0;
      }
      if (command == kStop) {
        // Stop ends the player rather than just the movie: it goes on as kCancel2, which sounds
        // the cancel and answers 2.
        FrameLayer_SendMessage(player, kCancel2, 0, 0);
        return 0;
      }
      if (FrameLayer* element = MovieElementLayer(player); element && SVGMMovie_is(element)) {
        int state = MovieState(player);
        // The movie element answers no pause request: a playing movie goes on.
        if (command == kPlay || state == 1) SVGMMovie_play(element);
      }
      // The marks are set from the movie's real state, whatever the click did to them.
      UpdateButtons(player);
      return 0;
    case kMovie:
      if (code == MOVIE3D_NOTIFY_UNSENT || code == MOVIE3D_NOTIFY_FINISHED) App_EndModal(1);
      return 0;
    case kSlider:
      // The movie element answers no seek request: the position stays.
      return 0;
    default: return 0;
  }
}

FrameLayer* MoviePlayer_current() { return ps().player; }
float MoviePlayer_panelVisibility() { return ps().visibility; }
int MoviePlayer_panelTimer() { return ps().animTimer; }
bool MoviePlayer_isMovie() { return ps().movie; }
void MoviePlayer_hitRect(int out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = ps().hit[i];
}
FrameLayer* MoviePlayer_movieLayer() { return ps().player ? MovieLayer(ps().player) : nullptr; }
FrameLayer* MoviePlayer_panelLayer() { return ps().player ? PanelLayer(ps().player) : nullptr; }

void MoviePlayer_resetForTests() {
  // This clears the flags and pointers; a player layer still open is not closed by it.
  ps() = PlayerState{};
  opened() = Opened{};
}
