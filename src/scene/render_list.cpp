// The cameras, the render list and the frame render.
//
// Sections: camera table; render list (build, z-sort, draw, nested draws, bounds); frame pass and
// change tracking; screen scale.
//
// The list is one preallocated array used as a stack: a nested draw appends after the entries
// being drawn and restores the length when it is done. Building and drawing hold the tree lock,
// so draw slots may start nested draws of other subtrees.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/direct3d.h"
#include "render/draw.h"
#include "render/geometry.h"
#include "scene/aspect.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/scene_hooks.h"

namespace {

// What the fixed cameras were last made from; they are made again only when it changes or a
// camera was set from outside.
struct CameraInputs {
  int backBufferW, backBufferH, logicalW, logicalH, aspectMode;
  bool operator==(const CameraInputs&) const = default;
};

struct RenderState {
  FrameLayerCamera cameras[FRAMELAYER_CAMERA_COUNT] = {};
  FrameLayerRenderEntry entries[FRAMELAYER_RENDER_MAX];
  int length = 0;
  bool settingUp = false;
  bool camerasValid = false;
  CameraInputs cameraInputs = {};
  uint32_t appliedEpoch = 0;  // moved on when a draw sets the device's view or projection itself
};

RenderState& renderState() {
  static RenderState s;  // main thread (the change counter from any thread)
  return s;
}

// Scaling(1, -1, 1) x a left-handed look-at from eye to target with up (0, 1, 0): y grows down.
void screenView(D3DXMATRIX* out, float eyeX, float eyeY, float eyeZ, float targetX, float targetY) {
  D3DXMATRIX flip, look;
  D3DXVECTOR3 eye{eyeX, eyeY, eyeZ}, at{targetX, targetY, 0}, up{0, 1, 0};
  D3DXMatrixScaling(&flip, 1, -1, 1);
  D3DXMatrixLookAtLH(&look, &eye, &at, &up);
  D3DXMatrixMultiply(out, &flip, &look);
}

void ortho(D3DXMATRIX* out, float w, float h) { D3DXMatrixOrthoLH(out, w, h, 1, 1000); }

D3DXVECTOR3 transformPoint(const D3DXMATRIX& m, float x, float y, float z) {
  D3DXVECTOR3 p{x, y, z};
  D3DXVec3TransformCoord(&p, &p, &m);
  return p;
}

// The entry's alpha: parent x own x animation opacity.
float layerAlpha(const FrameLayer* layer, float parentAlpha) {
  float alpha = parentAlpha * layer->alpha;
  if (layer->anim) alpha *= LayerAnim_blinkAlpha(layer);
  return alpha;
}

// world = animation matrix x own matrix x parent world.
void layerWorld(const FrameLayer* layer, const D3DXMATRIX& parentWorld, D3DXMATRIX* out) {
  *out = parentWorld;
  if (layer->flags & FL_HAS_MATRIX) D3DXMatrixMultiply(out, &layer->matrix, out);
  D3DXMATRIX anim;
  if (layer->anim && LayerAnim_matrix(layer, &anim)) D3DXMatrixMultiply(out, &anim, out);
}

// Entries [from, length) appended under a z-sorting layer. The entries of the layer's own
// children are sorted by depth, larger (farther) first, equal depths in insertion order; every
// other entry travels with the child entry it follows (its descendants are drawn right after
// it, as without sorting). Entries before the first child entry (descendants of children that
// do not draw themselves) stay in front.
void zSort(RenderState& s, const FrameLayer* sortLayer, int from) {
  struct Run {
    int begin, end;
    float depth;
  };
  std::vector<Run> runs;
  int prefixEnd = s.length;
  for (int i = from; i < s.length; ++i) {
    if (s.entries[i].layer->parent != sortLayer) continue;
    if (runs.empty()) prefixEnd = i;
    else runs.back().end = i;
    runs.push_back({i, s.length, s.entries[i].depth});
  }
  if (runs.size() < 2) return;
  std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.depth > b.depth; });
  std::vector<FrameLayerRenderEntry> sorted(s.entries + prefixEnd, s.entries + s.length);
  int at = prefixEnd;
  for (const Run& run : runs)
    for (int i = run.begin; i < run.end; ++i) s.entries[at++] = sorted[static_cast<size_t>(i - prefixEnd)];
}

}  // namespace

// ---- camera table ------------------------------------------------------------------------------

void FrameLayer_setCameraMatrices(int index, const D3DXMATRIX* projection, const D3DXMATRIX* view) {
  if (!renderState().settingUp) renderState().camerasValid = false;
  if (index < 0 || index >= FRAMELAYER_CAMERA_COUNT) return;
  FrameLayerCamera& c = renderState().cameras[index];
  if (projection) c.projection = *projection;
  if (view) c.view = *view;
  D3DXMATRIX vp, m;
  D3DXMatrixMultiply(&vp, &c.view, &c.projection);
  if (!D3DXMatrixInverse(&m, nullptr, &vp)) return;  // a degenerate camera keeps its old values
  D3DXVECTOR3 a = transformPoint(m, 0, 0, 0), b = transformPoint(m, 0, 0, -1);
  c.eye = b;
  c.direction = {a.x - b.x, a.y - b.y, a.z - b.z};
  struct Corners {
    float p[3][3];
  } planes[6] = {
      {{{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}},  // near
      {{{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}}},    // far
      {{{-1, 1, 0}, {-1, 1, 1}, {-1, -1, 1}}},  // left
      {{{1, 1, 1}, {1, 1, 0}, {1, -1, 1}}},     // right
      {{{-1, 1, 0}, {1, 1, 0}, {-1, 1, 1}}},    // top
      {{{1, -1, 0}, {-1, -1, 0}, {-1, -1, 1}}}, // bottom
  };
  for (int i = 0; i < 6; ++i) {
    D3DXVECTOR3 p0 = transformPoint(m, planes[i].p[0][0], planes[i].p[0][1], planes[i].p[0][2]);
    D3DXVECTOR3 p1 = transformPoint(m, planes[i].p[1][0], planes[i].p[1][1], planes[i].p[1][2]);
    D3DXVECTOR3 p2 = transformPoint(m, planes[i].p[2][0], planes[i].p[2][1], planes[i].p[2][2]);
    D3DXPlaneFromPoints(&c.planes[i], &p0, &p1, &p2);
  }
}

void FrameLayer_getCameraMatrices(int index, D3DXMATRIX* projection, D3DXMATRIX* view) {
  FrameLayerCamera* c = FrameLayer_cameraEntry(index);
  D3DXMATRIX zero{};
  if (projection) *projection = c ? c->projection : zero;
  if (view) *view = c ? c->view : zero;
}

FrameLayerCamera* FrameLayer_cameraEntry(int index) {
  if (index < 0 || index >= FRAMELAYER_CAMERA_COUNT) return nullptr;
  return &renderState().cameras[index];
}

FrameLayerCamera* FrameLayer_cameraOf(const FrameLayer* layer) {
  return layer ? FrameLayer_cameraEntry(layer->camera) : nullptr;
}

void FrameLayer_setupCameras() {
  RenderState& s = renderState();
  int mode = Scene_aspectMode();
  int bw = 0, bh = 0, lw = 0, lh = 0;
  Screen_getSize(&bw, &bh);
  Screen_getLogicalSize(&lw, &lh);
  CameraInputs inputs{bw, bh, lw, lh, mode};
  if (s.camerasValid && inputs == s.cameraInputs) return;  // every frame step asks
  s.settingUp = true;
  FrameLayerCamera before[FRAMELAYER_CAMERA_COUNT];
  std::memcpy(before, s.cameras, sizeof before);
  D3DXMATRIX view, projection, scale;
  // 4: the back buffer.
  screenView(&view, bw / 2.0f, -bh / 2.0f, -300, bw / 2.0f, -bh / 2.0f);
  ortho(&projection, static_cast<float>(bw), static_cast<float>(bh));
  FrameLayer_setCameraMatrices(4, &projection, &view);
  // 5: the logical screen; 800 x 600 without projection scale in 4:3.
  if (mode == 3) lw = 800, lh = 600;
  screenView(&view, lw / 2.0f, -lh / 2.0f, -lh / 2.0f, lw / 2.0f, -lh / 2.0f);
  ortho(&projection, static_cast<float>(lw), static_cast<float>(lh));
  if (mode != 3) Aspect_applyProjectionScale(&projection);
  FrameLayer_setCameraMatrices(5, &projection, &view);
  D3DXMATRIX logical = projection;
  // 0: the design space.
  screenView(&view, 512, -288, -288, 512, -288);
  if (mode == 3) ortho(&projection, 768, 576);
  else projection = logical;
  FrameLayer_setCameraMatrices(0, &projection, &view);
  // 6: the design space again, 0.75 smaller in 4:3, 1024 x 600 otherwise.
  if (mode == 3) {
    ortho(&projection, 768, 576);
    D3DXMatrixScaling(&scale, 0.75f, 0.75f, 0.75f);
    D3DXMatrixMultiply(&projection, &projection, &scale);
  } else {
    ortho(&projection, 1024, 600);
    Aspect_applyProjectionScale(&projection);
  }
  FrameLayer_setCameraMatrices(6, &projection, &view);
  s.settingUp = false;
  s.camerasValid = true;
  s.cameraInputs = inputs;
  // A new back-buffer size, logical size or aspect mode changes the picture.
  if (std::memcmp(before, s.cameras, sizeof before) != 0) Render_invalidate();
}

void FrameLayer_applyCamera(int index) {
  FrameLayerCamera* c = FrameLayer_cameraEntry(index);
  if (!c) return;
  Render_setTransform(D3DTS_PROJECTION, &c->projection);
  Render_setTransform(D3DTS_VIEW, &c->view);
}

void FrameLayer_invalidateAppliedCamera() { renderState().appliedEpoch++; }

void FrameLayer_screenViewport(D3DVIEWPORT9* out) {
  int w = 0, h = 0;
  Screen_getSize(&w, &h);
  *out = D3DVIEWPORT9{0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0.0f, 1.0f};
}

void FrameLayer_screenToWorld(const FrameLayer* layer, float x, float y, Ray* out) {
  D3DVIEWPORT9 viewport;
  FrameLayer_screenViewport(&viewport);
  D3DXMATRIX projection, view;
  FrameLayer_getCameraMatrices(layer ? layer->camera : 0, &projection, &view);
  Render_screenToWorld(out, x, y, &viewport, &view, &projection);
}

// ---- render list ----------------------------------------------------------------------------

void FrameLayer_buildRenderList(FrameLayer* layer, const FrameLayerRenderEntry* parent) {
  if (!layer || !(layer->flags & FL_VISIBLE) || (layer->flags & FL_DELETED)) return;
  RenderState& s = renderState();
  FrameLayerRenderEntry context;
  context.layer = layer;
  context.alpha = layerAlpha(layer, parent->alpha);
  if (context.alpha == 0.0f) return;
  layerWorld(layer, parent->world, &context.world);
  context.clip = layer->clip ? layer->clip : parent->clip;
  context.order = s.length;
  context.depth = 0;
  if (layer->cls->onDraw && s.length < FRAMELAYER_RENDER_MAX) {
    const FrameLayerCamera& camera = s.cameras[layer->camera];
    D3DXVECTOR3 p = transformPoint(context.world, 0, 0, 0);
    context.depth = camera.direction.x * p.x + camera.direction.z * p.z;
    s.entries[s.length++] = context;
  }
  if (layer->flags & FL_DRAWS_CHILDREN) return;  // its onDraw draws them
  int from = s.length;
  int count = FrameLayer_childCount(layer);
  for (int i = 0; i < count; ++i) FrameLayer_buildRenderList(FrameLayer_childAt(layer, i), &context);
  if (layer->flags & FL_ZSORT) zSort(s, layer, from);
}

void FrameLayer_drawChild(FrameLayer* child, const D3DXMATRIX* parentWorld, float parentAlpha,
                          const FrameLayerClip* clip) {
  if (!child || (child->flags & FL_DELETED)) return;
  FrameLayerLock lock;
  RenderState& s = renderState();
  int from = s.length;
  FrameLayerRenderEntry parent{};
  parent.alpha = parentAlpha;
  parent.clip = clip;
  if (parentWorld) parent.world = *parentWorld;
  else D3DXMatrixIdentity(&parent.world);
  uint32_t visible = child->flags & FL_VISIBLE;
  child->flags |= FL_VISIBLE;
  FrameLayer_buildRenderList(child, &parent);
  child->flags = (child->flags & ~uint32_t(FL_VISIBLE)) | visible;
  FrameLayer_drawRenderList(child, 0, from, s.length);
  s.length = from;
}

void FrameLayer_collectRenderList(FrameLayer* layer, const D3DXMATRIX* base, int* from, int* to) {
  FrameLayerLock lock;
  RenderState& s = renderState();
  *from = s.length;
  if (layer) FrameLayer_applyCamera(layer->camera);
  FrameLayerRenderEntry context{};
  context.alpha = 1.0f;
  if (base) context.world = *base;
  else D3DXMatrixIdentity(&context.world);
  FrameLayer_buildRenderList(layer, &context);
  *to = s.length;
}

void FrameLayer_drawRenderList(FrameLayer* layer, uint32_t value, int from, int to) {
  (void)layer;
  RenderState& s = renderState();
  int camera = -1;
  uint32_t epoch = s.appliedEpoch;
  for (int i = from; i < to && i < s.length; ++i) {
    FrameLayerRenderEntry& e = s.entries[i];
    if (e.layer->camera != camera || s.appliedEpoch != epoch) {
      camera = e.layer->camera;
      epoch = s.appliedEpoch;
      FrameLayer_applyCamera(camera);
    }
    FrameLayerDrawContext context{};
    context.world = e.world;
    context.alpha = e.alpha;
    context.reserved[0] = value;
    context.clip = e.clip;
    // Each entry draws under its own inherited clip: one layer's clip never reaches the next.
    if (e.clip) {
      RectF rect{e.clip->rect[0], e.clip->rect[1], e.clip->rect[2], e.clip->rect[3]};
      Render_setClip(&rect, &e.clip->matrix);
    } else {
      Render_setClip(nullptr, nullptr);
    }
    if (e.layer->cls->onDraw && !(e.layer->flags & FL_DELETED)) e.layer->cls->onDraw(e.layer, &context);
    if (e.layer->flags & FL_DRAWS_CHILDREN) camera = -1;  // its nested draws set cameras of their own
  }
  Render_setClip(nullptr, nullptr);
}

void FrameLayer_drawTree(FrameLayer* layer, const D3DXMATRIX* base, uint32_t value) {
  FrameLayerLock lock;
  int from = 0, to = 0;
  FrameLayer_collectRenderList(layer, base, &from, &to);
  FrameLayer_drawRenderList(layer, value, from, to);
  renderState().length = from;
}

void FrameLayer_drawSubtree(FrameLayer* layer) {
  FrameLayerLock lock;
  renderState().length = 0;
  FrameLayer_drawTree(layer, nullptr, 0);
}

void FrameLayer_drawScene(FrameLayer* layer) { FrameLayer_drawSubtree(layer); }

void FrameLayer_getBounds(FrameLayer* layer, FrameLayerBounds* bounds) {
  if (!bounds) return;
  FrameLayerLock lock;
  RenderState& s = renderState();
  int from = 0, to = 0;
  D3DXMATRIX base = bounds->world;
  FrameLayer_collectRenderList(layer, &base, &from, &to);
  for (int i = from; i < to; ++i) {
    FrameLayerRenderEntry& e = s.entries[i];
    if (!e.layer->cls->onBounds) continue;
    bounds->world = e.world;
    e.layer->cls->onBounds(e.layer, bounds);
  }
  s.length = from;
}

int FrameLayer_renderCount() { return renderState().length; }

void FrameLayer_setRenderCount(int n) {
  if (n >= 0 && n <= FRAMELAYER_RENDER_MAX) renderState().length = n;
}

const FrameLayerRenderEntry* FrameLayer_renderEntry(int index) {
  RenderState& s = renderState();
  return index >= 0 && index < s.length ? &s.entries[index] : nullptr;
}

// ---- frame pass and change tracking -------------------------------------------------------

bool FrameLayer_renderFrame(FrameLayer* layer) {
  if (!Direct3D_beginScene()) return false;
  Render_clearTarget(Render_clearColor());
  FrameLayer_drawSubtree(layer);
  FrameLayer_applyCamera(3);
  D3DXMATRIX world;
  D3DXMatrixTranslation(&world, 512, 300, 0);
  Render_setTransform(D3DTS_WORLD, &world);
  Direct3D_endScene();
  Direct3D_presentAndPace();
  return true;
}


// ---- screen scale ---------------------------------------------------------------------------

void Layer_getScreenScale(const FrameLayer* layer, float* sx, float* sy) {
  float x = 1, y = 1;
  if (layer) {
    D3DXMATRIX m, projection, view;
    FrameLayer_worldMatrix(layer, &m);
    m._41 = m._42 = 0;
    FrameLayer_getCameraMatrices(layer->camera, &projection, &view);
    D3DXMatrixMultiply(&m, &m, &view);
    D3DXMatrixMultiply(&m, &m, &projection);
    int bw = 0, bh = 0;
    Screen_getSize(&bw, &bh);
    Matrix_screenAxisLengths(&m, bw, bh, &x, &y);
  }
  if (sx) *sx = x;
  if (sy) *sy = y;
}
