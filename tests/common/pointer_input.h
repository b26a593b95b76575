// Pointer input at window coordinates, through the headless window backend's own input path
// (the events the SDL backend posts: pointer moves and button presses in native client
// coordinates, turned into window messages by the window core), never sent to layers directly.
//
// Gestures are queued and posted one event per frame by a driver layer's timer, so they run
// inside whatever loop steps frames (a screen's or a box's modal loop included), and the hover
// layer is recomputed between a move and the press that follows it, as with a real pointer:
//   Pointer_click(x, y)  the pointer moves there, rests a frame, then presses and releases
//   Pointer_drag(...)    presses at the start, moves in steps, releases at the end
//   Pointer_idle()       every queued event has been posted
// A test that steps frames itself (ScreenGame::Frames) gets the same by stepping until idle.
//
// Where to point: Pointer_windowPoint maps a back-buffer pixel to the native window through
// the rectangle the last frame was presented into; Pointer_layerPoint maps a point of a layer's
// own space (the space its hit test reads the cursor in: its world matrix and its camera), and
// Pointer_elementCentre finds the point of a document's element in its layer's space.
//
// Keys (Pointer_key) go into the same queue of the window at once, as a keyboard gives them.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/gfx/gfx_math.h"
#include "platform/window/headless.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "svg/transform.h"

namespace pointer_input {

enum class Kind { Move, Down, Up, Rest, RightDown, RightUp };

struct Event {
  Kind kind;
  int x, y;
};

struct Driver {
  std::deque<Event> queue;
  FrameLayer* layer = nullptr;
  int rootSerial = -1;  // the root the layer lives under (roots come and go between runs)

  static Driver& get() {
    static Driver d;
    return d;
  }
};

inline void PostNext(FrameLayer*, FrameLayerTimer*) {
  Driver& d = Driver::get();
  if (d.queue.empty()) return;
  Event e = d.queue.front();
  d.queue.pop_front();
  switch (e.kind) {
    case Kind::Move: Headless_MouseMove(e.x, e.y); break;
    case Kind::Down: Headless_Button(0, true, e.x, e.y); break;
    case Kind::Up: Headless_Button(0, false, e.x, e.y); break;
    case Kind::RightDown: Headless_Button(1, true, e.x, e.y); break;
    case Kind::RightUp: Headless_Button(1, false, e.x, e.y); break;
    case Kind::Rest: break;
  }
}

// The driver layer under the current root, made again when the root changed.
inline void EnsureDriver() {
  Driver& d = Driver::get();
  FrameLayer* root = FrameLayer_getRoot();
  if (!root) return;
  if (d.layer && d.rootSerial == root->serial) return;
  if (!FrameLayer_findClass(u"POINTERINPUT")) {
    FrameLayerClass cls{};
    std::memcpy(cls.name, u"POINTERINPUT", sizeof(u"POINTERINPUT"));
    cls.onCreate = [](FrameLayer*) { return 1; };
    cls.onTimer = PostNext;
    FrameLayer_registerClass(&cls);
  }
  d.layer = FrameLayer_create(u"POINTERINPUT", 76543, root);
  d.rootSerial = root->serial;
  FrameLayer_setTimer(d.layer, 0);
}

inline void Queue(std::initializer_list<Event> events) {
  EnsureDriver();
  for (const Event& e : events) Driver::get().queue.push_back(e);
}

}  // namespace pointer_input

// Forgets queued events (a test's end; the driver layer goes with its root).
inline void Pointer_reset() { pointer_input::Driver::get().queue.clear(); }
inline bool Pointer_idle() { return pointer_input::Driver::get().queue.empty(); }

inline void Pointer_move(int x, int y) { pointer_input::Queue({{pointer_input::Kind::Move, x, y}}); }
inline void Pointer_rest(int frames = 1) {
  for (int i = 0; i < frames; ++i) pointer_input::Queue({{pointer_input::Kind::Rest, 0, 0}});
}
inline void Pointer_press(int x, int y) { pointer_input::Queue({{pointer_input::Kind::Down, x, y}}); }
inline void Pointer_release(int x, int y) { pointer_input::Queue({{pointer_input::Kind::Up, x, y}}); }

inline void Pointer_click(int x, int y) {
  using pointer_input::Kind;
  pointer_input::Queue({{Kind::Move, x, y}, {Kind::Rest, 0, 0}, {Kind::Down, x, y}, {Kind::Up, x, y}});
}

inline void Pointer_rightClick(int x, int y) {
  using pointer_input::Kind;
  pointer_input::Queue({{Kind::Move, x, y}, {Kind::Rest, 0, 0}, {Kind::RightDown, x, y}, {Kind::RightUp, x, y}});
}

// Presses at (x0, y0), moves to (x1, y1) in `steps` equal steps a frame apart, releases there.
inline void Pointer_drag(int x0, int y0, int x1, int y1, int steps = 6) {
  using pointer_input::Kind;
  pointer_input::Queue({{Kind::Move, x0, y0}, {Kind::Rest, 0, 0}, {Kind::Down, x0, y0}});
  for (int i = 1; i <= steps; ++i)
    pointer_input::Queue({{Kind::Move, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps}});
  pointer_input::Queue({{Kind::Rest, 0, 0}, {Kind::Up, x1, y1}});
}

// The native window point of a back-buffer pixel (its centre), through the rectangle the last
// frame went to. False before a frame was presented.
inline bool Pointer_windowPoint(float bx, float by, int* wx, int* wy) {
  uint32_t w = 0, h = 0;
  WndRect dst;
  if (!Headless_LastFrame(nullptr, &w, &h, &dst) || w == 0 || h == 0) return false;
  int bw = 0, bh = 0;
  Screen_getSize(&bw, &bh);
  if (bw <= 0 || bh <= 0) return false;
  *wx = dst.left + int(std::floor((bx + 0.5f) * float(dst.right - dst.left) / float(bw)));
  *wy = dst.top + int(std::floor((by + 0.5f) * float(dst.bottom - dst.top) / float(bh)));
  return true;
}

// The back-buffer pixel under which the layer's hit test sees its own point (x, y): the point
// through the layer's world matrix (animation matrices aside, as the hit tests read it) and
// its camera. False behind the camera.
inline bool Pointer_layerToBackBuffer(const FrameLayer* layer, float x, float y, float* bx, float* by) {
  const FrameLayerCamera* camera = FrameLayer_cameraOf(layer);
  if (!camera) return false;
  D3DXMATRIX world, worldView, all;
  FrameLayer_worldMatrix(layer, &world);
  D3DXMatrixMultiply(&worldView, &world, &camera->view);
  D3DXMatrixMultiply(&all, &worldView, &camera->projection);
  D3DXVECTOR3 p = {x, y, 0}, ndc;
  float w = p.x * all._14 + p.y * all._24 + all._44;
  if (w <= 0) return false;
  D3DXVec3TransformCoord(&ndc, &p, &all);
  D3DVIEWPORT9 viewport;
  FrameLayer_screenViewport(&viewport);
  *bx = (ndc.x + 1.0f) * 0.5f * float(viewport.Width);
  *by = (1.0f - ndc.y) * 0.5f * float(viewport.Height);
  return true;
}

inline bool Pointer_layerPoint(const FrameLayer* layer, float x, float y, int* wx, int* wy) {
  float bx = 0, by = 0;
  return Pointer_layerToBackBuffer(layer, x, y, &bx, &by) && Pointer_windowPoint(std::floor(bx), std::floor(by), wx, wy);
}

// The centre of an element of the document an SVG2 layer shows (a path of SVGLayer2_find), in
// the document's coordinates (the layer's own space): its rectangle's centre through its and its
// ancestors' transforms. False when the document has no such element.
inline bool Pointer_elementCentre(FrameLayer* document, const char16_t* path, float* x, float* y) {
  XmlNode* element = document ? SVGLayer2_find(document, path) : nullptr;
  if (!element) return false;
  float rect[4];
  SVGNode_rect(element, rect);
  Affine total;
  SVGNode_totalTransform(element, &total);
  Affine_apply(&total, (rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2, x, y);
  return true;
}

// A key pressed and released (a virtual-key code).
inline void Pointer_key(uint32_t vk) {
  Headless_KeyDown(vk);
  Headless_KeyUp(vk);
}
