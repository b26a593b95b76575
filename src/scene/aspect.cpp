/*
 * Turns the current aspect mode into two corrections, a screen matrix and projection factors, and
 * maps the cursor into a layer's own coordinates. The mode is read again on each call, so a mode
 * change needs no refresh here. The apply functions multiply in place, after the caller's matrix,
 * so applying one twice scales twice. In mode 4 the screen matrix also depends on the cursor and
 * changes as it moves.
 */
#include "scene/aspect.h"

#include <algorithm>
#include <cmath>

#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"

float Aspect_windowRatio() {
  int w, h;
  Screen_getLogicalSize(&w, &h);
  // With no width, 9 makes the mode 0 factor exactly 1.
  if (w <= 0) return 9.0f;
  return 16.0f * static_cast<float>(h) / static_cast<float>(w);
}

void Aspect_screenMatrix(D3DXMATRIX* out) {
  if (!out) return;
  switch (Scene_aspectMode()) {
    case 2:
      D3DXMatrixScaling(out, 1.0666667f, 1.0f, 1.0f);
      break;
    case 3:
      D3DXMatrixScaling(out, 1.0f, 0.8675f, 1.0f);
      break;
    case 4:
      Aspect_panMatrix(out, 1.3653333f);
      break;
    default:
      D3DXMatrixIdentity(out);
      break;
  }
}

void Aspect_applyScreenScale(D3DXMATRIX* matrix) {
  if (!matrix) return;
  D3DXMATRIX correction;
  Aspect_screenMatrix(&correction);
  D3DXMatrixMultiply(matrix, matrix, &correction);
}

void Aspect_projectionFactors(float* x, float* y) {
  float fx = 1.0f, fy = 1.0f;
  switch (Scene_aspectMode()) {
    case 0: fy = Aspect_windowRatio() / 9.0f; break;
    // The reciprocal of the screen matrix's x scale: 1 / 1.0666667 = 0.9375, and likewise 1 /
    // 1.3653333 in mode 4.
    case 2: fy = 0.9375f; break;
    case 4: fy = 0.732421875f; break;
    default: break;
  }
  if (x) *x = fx;
  if (y) *y = fy;
}

void Aspect_projectionMatrix(D3DXMATRIX* out) {
  if (!out) return;
  float x, y;
  Aspect_projectionFactors(&x, &y);
  D3DXMatrixScaling(out, x, y, 1.0f);
}

void Aspect_applyProjectionScale(D3DXMATRIX* matrix) {
  if (!matrix) return;
  D3DXMATRIX projection;
  Aspect_projectionMatrix(&projection);
  D3DXMatrixMultiply(matrix, matrix, &projection);
}

void Aspect_panMatrix(D3DXMATRIX* out, float s) {
  if (!out) return;
  float k = s - 1.0f;
  int x, y, w, h;
  Scene_cursorPos(&x, &y);
  Screen_getSize(&w, &h);
  int half = w / 2;
  float u = half > 0 ? static_cast<float>(x - half) / static_cast<float>(half) * 2.0f : 0.0f;
  u = std::clamp(u, -1.0f, 1.0f);
  D3DXMATRIX scale, move;
  D3DXMatrixScaling(&scale, s, 1.0f, 1.0f);
  // Stops the pan at the widened picture's edge: with s = 1.3653333 and w = 1280, x = 960 gives u
  // = 1, so x = 1 maps to 1.3653333 - 0.3653333 = 1.
  D3DXMatrixTranslation(&move, -u * k, 0.0f, 0.0f);
  D3DXMatrixMultiply(out, &scale, &move);
}

void FrameLayer_screenToLayer(const FrameLayer* layer, FrameLayerPoint* point) {
  if (!point) return;
  int x, y;
  Scene_cursorPos(&x, &y);
  // Stored first, so the early returns below leave the raw cursor position.
  point->x = x;
  point->y = y;
  if (!layer) return;
  D3DXMATRIX screenProj, screenView, layerProj, layerView, world;
  FrameLayer_getCameraMatrices(4, &screenProj, &screenView);
  FrameLayer_getCameraMatrices(layer->camera, &layerProj, &layerView);
  FrameLayer_worldMatrix(layer, &world);
  D3DXMATRIX screen, chain, inverse, m;
  D3DXMatrixMultiply(&screen, &screenView, &screenProj);
  D3DXMatrixMultiply(&chain, &world, &layerView);
  D3DXMatrixMultiply(&chain, &chain, &layerProj);
  if (!D3DXMatrixInverse(&inverse, nullptr, &chain)) return;  // a flat layer: cursor unchanged
  D3DXMatrixMultiply(&m, &screen, &inverse);
  D3DXVECTOR4 p;
  D3DXVECTOR3 v{static_cast<float>(x), static_cast<float>(y), 0.0f};
  D3DXVec3Transform(&p, &v, &m);
  float lx = p.x / p.w, ly = p.y / p.w;
  // The negated comparison also rejects NaN, and the limit keeps both casts within int.
  if (!(std::fabs(lx) < 2e9f) || !(std::fabs(ly) < 2e9f)) return;  // w of 0, or far off
  point->x = static_cast<int>(lx);
  point->y = static_cast<int>(ly);
}
