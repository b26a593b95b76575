#include "scene/guide_cursor.h"

#include <cstring>

#include "base/hooks.h"
#include "platform/debug_log.h"
#include "render/draw.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"
#include "scene/screen_ids.h"

namespace {

constexpr int kCursorBackBufferCamera = 4;

FrameLayerClass namedClass(const char16_t* name) {
  FrameLayerClass c{};
  std::memcpy(c.name, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t));
  return c;
}

int guideCreate(FrameLayer*) { return 1; }
void guideDestroy(FrameLayer*) {}
void guideDraw(FrameLayer*, FrameLayerDrawContext* context) { Render_setTransform(D3DTS_WORLD, &context->world); }
intptr_t guideMouse(FrameLayer*, int, WPARAM) { return 0; }

// The last pointer position the cursor screen saw (one cursor screen exists).
struct CursorState {
  int x = 0;
  int y = 0;
};

CursorState& cursorState() {
  static CursorState s;  // main thread
  return s;
}

int cursorCreate(FrameLayer* layer) {
  FrameLayer_setCamera(layer, kCursorBackBufferCamera);
  const SceneHooks& h = Scene_hooks();
  if (FrameLayer* picture = Hook_call(h, &SceneHooks::svgDocumentCreate, 0, layer))
    FrameLayer_SetVisible(picture, 1);
  FrameLayer_setTimer(layer, 0);
  return 1;
}

void cursorTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  if (timer->id != 0) return;
  FrameLayer* picture = FrameLayer_GetItem(layer, 0);
  int x = 0, y = 0;
  Scene_cursorPos(&x, &y);
  CursorState& s = cursorState();
  if (x != s.x || y != s.y) {
    FrameLayer_setAlpha(picture, 1.0f);
    s.x = x;
    s.y = y;
  }
  if (picture) {
    D3DXMATRIX move;
    D3DXMatrixTranslation(&move, static_cast<float>(x), static_cast<float>(y), 0);
    FrameLayer_setMatrix(picture, &move);
  }
}

// The picture follows the pointer: once it stands where the pointer is, the timer has nothing
// to do until the pointer moves. The digest holds all the timer reads and writes (the picture,
// the pointer, the picture's matrix and whether it has one), so that a timer left as it was
// rests (the class's timerRestsWhenSettled) until one of them changes.
uint64_t cursorTimerState(FrameLayer* layer, const FrameLayerTimer* timer) {
  if (timer->id != 0) return 1;
  int x = 0, y = 0;
  Scene_cursorPos(&x, &y);
  const CursorState& s = cursorState();
  if (x != s.x || y != s.y) return 0;
  FrameLayerStateDigest digest;
  FrameLayer* picture = FrameLayer_GetItem(layer, 0);
  digest.add(picture), digest.add(x), digest.add(y);
  if (picture) digest.add(picture->matrix), digest.add(picture->flags & FL_HAS_MATRIX);
  return digest.result();
}

}  // namespace

void ImageGuideLayer_registerClass() {
  if (FrameLayer_findClass(u"IMAGEGUIDLAYER")) return;
  FrameLayerClass c = namedClass(u"IMAGEGUIDLAYER");
  c.onCreate = guideCreate;
  c.onDestroy = guideDestroy;
  c.onDraw = guideDraw;
  c.onMouse = guideMouse;
  FrameLayer_registerClass(&c);
}

FrameLayer* ImageGuideLayer_create(int id, FrameLayer* parent) {
  ImageGuideLayer_registerClass();
  return FrameLayer_create(u"IMAGEGUIDLAYER", id, parent);
}

void CursorScreen_registerClass() {
  if (FrameLayer_findClass(u"CURSOR_SCREEN")) return;
  cursorState() = {};  // a fresh registry starts from (0, 0)
  FrameLayerClass c = namedClass(u"CURSOR_SCREEN");
  c.onCreate = cursorCreate;
  c.onTimer = cursorTimer;
  c.timerState = cursorTimerState;
  c.timerRestsWhenSettled = true;
  FrameLayer_registerClass(&c);
}

FrameLayer* CursorScreen_create(int id, FrameLayer* parent) {
  CursorScreen_registerClass();
  return FrameLayer_create(u"CURSOR_SCREEN", id, parent);
}

void CursorScreen_loadImage(const char16_t* path) {
  const SceneHooks& h = Scene_hooks();
  FrameLayer* screen = Hook_call(h, &SceneHooks::systemScreen, SCREEN_CURSOR);
  if (!screen) {
    DebugLog(u"CursorScreen_loadImage: no cursor screen (%d)\n", SCREEN_CURSOR);
    return;
  }
  FrameLayer* picture = FrameLayer_GetItem(screen, 0);
  Hook_call(h, &SceneHooks::svgDocumentLoad, picture, path);
  Hook_call(h, &SceneHooks::svgDocumentSeek, picture, 0.0f);
  Hook_call(h, &SceneHooks::svgDocumentPlay, picture);
}
