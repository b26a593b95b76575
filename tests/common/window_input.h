// Input as a player gives it, for harnesses that run the program on the headless window: pointer
// moves, clicks and keys go into the headless window's own input queue (the core turns them into
// window messages at its next look at the queue), at the native window's coordinates where the
// picture showed the point. A point is named in a layer's own space (an SVG document's
// coordinates, for the layer of the document) and followed through the layer's world matrix and
// its camera to the back buffer, then to where the last presented frame put the back buffer in
// the window (letterbox and menu bar included).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/window/headless.h"
#include "platform/gfx/gfx_math.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "svg/transform.h"

// The back-buffer pixel where the point (x, y) of the layer's own space is drawn.
inline bool WindowInput_layerPoint(const FrameLayer* layer, float x, float y, int* bx, int* by) {
  if (!layer) return false;
  D3DXMATRIX world, view, projection, all;
  FrameLayer_worldMatrix(layer, &world);
  FrameLayer_getCameraMatrices(layer->camera, &projection, &view);
  D3DXMatrixMultiply(&all, &world, &view);
  D3DXMatrixMultiply(&all, &all, &projection);
  D3DXVECTOR3 p = {x, y, 0}, ndc;
  D3DXVec3TransformCoord(&ndc, &p, &all);
  int w = 0, h = 0;
  Screen_getSize(&w, &h);
  if (w <= 0 || h <= 0) return false;
  *bx = int((ndc.x + 1) / 2 * float(w));
  *by = int((1 - ndc.y) / 2 * float(h));
  return true;
}

// The native window point where the back-buffer pixel (bx, by) was shown in the last presented
// frame; false before a frame was presented.
inline bool WindowInput_windowPoint(int bx, int by, int* nx, int* ny) {
  uint32_t w = 0, h = 0;
  WndRect dst{};
  if (!Headless_LastFrame(nullptr, &w, &h, &dst) || !w || !h) return false;
  *nx = dst.left + int(int64_t(bx) * (dst.right - dst.left) / int64_t(w));
  *ny = dst.top + int(int64_t(by) * (dst.bottom - dst.top) / int64_t(h));
  return true;
}

// The native window point of (x, y) in the layer's own space.
inline bool WindowInput_pointOf(const FrameLayer* layer, float x, float y, int* nx, int* ny) {
  int bx = 0, by = 0;
  return WindowInput_layerPoint(layer, x, y, &bx, &by) && WindowInput_windowPoint(bx, by, nx, ny);
}

// The pointer moves over (x, y) of the layer's space; false when the point has no place on
// screen yet (nothing posted then).
inline bool WindowInput_moveTo(const FrameLayer* layer, float x, float y) {
  int nx = 0, ny = 0;
  if (!WindowInput_pointOf(layer, x, y, &nx, &ny)) return false;
  Headless_MouseMove(nx, ny);
  return true;
}

// A click there: the pointer moves over the point, then the button goes down and up (0 left,
// 1 right, 2 middle). The button reaches the layer that a frame found under the pointer: for a
// point the pointer is not over yet, move there first (WindowInput_moveTo) and click once a
// frame or more has run, as a hand does.
inline bool WindowInput_clickAt(const FrameLayer* layer, float x, float y, int button = 0) {
  int nx = 0, ny = 0;
  if (!WindowInput_pointOf(layer, x, y, &nx, &ny)) return false;
  Headless_MouseMove(nx, ny);
  Headless_Button(button, true, nx, ny);
  Headless_Button(button, false, nx, ny);
  return true;
}

// The centre of an element of the document shown by an SVG2 layer (a path of SVGLayer2_find), in
// the document's coordinates: its x, y, width and height through its and its ancestors'
// transforms. False when the document has no such element.
inline bool WindowInput_elementCentre(FrameLayer* document, const char16_t* path, float* x, float* y) {
  XmlNode* element = document ? SVGLayer2_find(document, path) : nullptr;
  if (!element) return false;
  float rect[4];
  SVGNode_rect(element, rect);
  Affine total;
  SVGNode_totalTransform(element, &total);
  Affine_apply(&total, (rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2, x, y);
  return true;
}

// A click on the centre of that element.
inline bool WindowInput_clickElement(FrameLayer* document, const char16_t* path, int button = 0) {
  float x = 0, y = 0;
  return WindowInput_elementCentre(document, path, &x, &y) && WindowInput_clickAt(document, x, y, button);
}

// A key pressed and released (a virtual-key code).
inline void WindowInput_key(uint32_t vk) {
  Headless_KeyDown(vk);
  Headless_KeyUp(vk);
}

// Keys pressed one after another (a menu's mnemonics: Alt, then the letters).
inline void WindowInput_keys(const std::vector<uint32_t>& vks) {
  for (uint32_t vk : vks) WindowInput_key(vk);
}
