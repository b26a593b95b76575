/*
 * Turns window points into picking rays and layer-local points. The rectangle test works in world
 * space, with the rectangle carried there by the layer's matrix. Widget_pointToLayer goes the
 * other way and brings the ray into layer space, so that it only has to meet z = 0.
 */
#include "widgets/widget_pointer.h"

#include <cmath>

#include "scene/frame_layer.h"
#include "shell/process.h"

void Widget_getPointerPoint(D3DXVECTOR2* out) {
  int x = 0, y = 0;
  Input_getCursorPos(&x, &y);
  out->x = static_cast<float>(x);
  out->y = static_cast<float>(y);
}

void Widget_pointRay(const FrameLayer* layer, float x, float y, Ray* out) {
  D3DVIEWPORT9 viewport;
  FrameLayer_screenViewport(&viewport);
  D3DXMATRIX projection, view;
  FrameLayer_getCameraMatrices(layer ? layer->camera : 0, &projection, &view);
  Render_screenToWorld(out, x, y, &viewport, &view, &projection);
}

bool Widget_cursorHitsRect(const FrameLayer* layer, const RectF* rect) {
  if (!layer) return false;
  D3DXVECTOR2 p;
  Widget_getPointerPoint(&p);
  Ray ray;
  Widget_pointRay(layer, p.x, p.y, &ray);
  D3DXMATRIX world;
  FrameLayer_worldMatrix(layer, &world);
  return Render_rayHitsRect(&ray, &world, rect);
}

bool Widget_pointToLayer(const FrameLayer* layer, float x, float y, D3DXVECTOR2* out) {
  const FrameLayerCamera* camera = FrameLayer_cameraOf(layer);
  if (!camera) return false;
  // The ray through the product of the world and view matrices is the ray in layer space.
  D3DXMATRIX world, view;
  FrameLayer_worldMatrix(layer, &world);
  // World comes first because D3DX multiplies row vectors: a local point passes through world,
  // then view.
  D3DXMatrixMultiply(&view, &world, &camera->view);
  D3DVIEWPORT9 viewport;
  FrameLayer_screenViewport(&viewport);
  Ray ray;
  Render_screenToWorld(&ray, x, y, &viewport, &view, &camera->projection);
  const D3DXPLANE surface = {0, 0, -1, 0};
  // The intersection takes two points and treats them as an endless line, so a meeting behind the
  // ray's origin counts too.
  D3DXVECTOR3 end = {ray.origin.x + ray.direction.x, ray.origin.y + ray.direction.y, ray.origin.z + ray.direction.z};
  D3DXVECTOR3 hit;
  if (!D3DXPlaneIntersectLine(&hit, &surface, &ray.origin, &end)) return false;
  out->x = hit.x;
  out->y = hit.y;
  return true;
}

bool Widget_projectToLayer(const FrameLayer* layer, D3DXVECTOR2* point) {
  // The coordinates are passed by value, so point can serve as input and output. Truncation goes
  // toward zero: 10.9 becomes 10.
  return point && Widget_pointToLayer(layer, std::trunc(point->x), std::trunc(point->y), point);
}
