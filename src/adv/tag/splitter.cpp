/*
 * Keeps a point and an angle twice: as a target, and as values in a map that the tweener moves. A
 * tag changes the target at once and tweens the map; the clip planes follow the map, while saving
 * stores the target. Before Splitter_create and after Splitter_destroy there is no map, and the
 * target stands in for the animated values.
 */
#include "adv/tag/splitter.h"

#include <cmath>

#include "anim/tweener.h"
#include "anim/value.h"
#include "base/wstr.h"
#include "format/bin_io.h"
#include "format/format_io.h"
#include "format/xml.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "svg/value_parse.h"

namespace {

constexpr float kDegree = 0.017453292f;
constexpr float kDefaultX = 512, kDefaultY = 300, kDefaultRotate = 195;

struct SplitterState {
  float target[3] = {kDefaultX, kDefaultY, kDefaultRotate};
  SharedValueMap* values = nullptr;  // "x", "y", "rotate"
};

SplitterState& splitter() {
  static SplitterState s;  // main thread
  return s;
}

void setValues(const float v[3]) {
  SharedValueMap* map = splitter().values;
  if (!map) return;
  ValueMap_setNumber(map, u"x", v[0]);
  ValueMap_setNumber(map, u"y", v[1]);
  ValueMap_setNumber(map, u"rotate", v[2]);
}

// Carries the splitter's local Y axis from logical pixels to clip space, then back through the
// inverse of view and projection to the space the view matrix starts from. On a 1024 by 576
// screen, the point (512, 300) becomes x = 512 * 2 / 1024 - 1 = 0 and y = 1 - 300 * 2 / 576, about
// -0.04.
void plane(D3DXPLANE* out, bool sideA) {
  float x, y, rotate;
  Splitter_get(&x, &y, &rotate);
  D3DXMATRIX m, step, n, u, vp, view, projection;
  D3DXMatrixRotationZ(&m, rotate * kDegree);
  D3DXMatrixTranslation(&step, x, y, 0);
  D3DXMatrixMultiply(&m, &m, &step);
  int w = 0, h = 0;
  Screen_getLogicalSize(&w, &h);
  // Keeps the divisions below from meeting a zero size.
  if (w <= 0 || h <= 0) w = 1024, h = 576;
  D3DXMatrixScaling(&n, 2.0f / float(w), -2.0f / float(h), 1);
  D3DXMatrixTranslation(&step, -1, 1, 0);
  D3DXMatrixMultiply(&n, &n, &step);
  D3DXMatrixIdentity(&view);  // kept without a device
  D3DXMatrixIdentity(&projection);
  Render_getTransform(D3DTS_VIEW, &view);
  Render_getTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixMultiply(&vp, &view, &projection);
  // A matrix without an inverse leaves the plane in clip space.
  if (!D3DXMatrixInverse(&u, nullptr, &vp)) D3DXMatrixIdentity(&u);
  D3DXMatrixMultiply(&m, &m, &n);
  D3DXMatrixMultiply(&m, &m, &u);
  // Three points with local x = 0 at depths 0 and 1, so the plane holds the splitter line and runs
  // into the depth of the view. Swapping the last two below turns its normal round for the other
  // side.
  D3DXVECTOR3 p[3] = {{0, 1, 0}, {0, -1, 1}, {0, 1, 1}};
  for (D3DXVECTOR3& q : p) D3DXVec3TransformCoord(&q, &q, &m);
  if (sideA) D3DXPlaneFromPoints(out, &p[0], &p[1], &p[2]);
  else D3DXPlaneFromPoints(out, &p[0], &p[2], &p[1]);
}

}  // namespace

void Splitter_create() {
  SplitterState& s = splitter();
  if (s.values) SharedValueMap_release(s.values);
  s.values = SharedValueMap_new();
  float defaults[3] = {kDefaultX, kDefaultY, kDefaultRotate};
  setValues(defaults);
  for (int i = 0; i < 3; ++i) s.target[i] = defaults[i];
}

void Splitter_destroy() {
  SplitterState& s = splitter();
  if (s.values) {
    // Tweens on the map go first, while its pointer is still held.
    Tweener_removeTarget(s.values, nullptr);
    SharedValueMap_release(s.values);
  }
  s.values = nullptr;
  s.target[0] = kDefaultX, s.target[1] = kDefaultY, s.target[2] = kDefaultRotate;
}

bool Splitter_exists() { return splitter().values != nullptr; }

void Splitter_get(float* x, float* y, float* rotate) {
  SplitterState& s = splitter();
  if (!s.values) {
    *x = s.target[0], *y = s.target[1], *rotate = s.target[2];
    return;
  }
  *x = ValueMap_getNumber(s.values, u"x");
  *y = ValueMap_getNumber(s.values, u"y");
  *rotate = ValueMap_getNumber(s.values, u"rotate");
}

void Splitter_getTarget(float* x, float* y, float* rotate) {
  SplitterState& s = splitter();
  *x = s.target[0], *y = s.target[1], *rotate = s.target[2];
}

void Splitter_applyTag(const XmlNode* tag) {
  SplitterState& s = splitter();
  float v[3];
  // Values the tag does not give stay where they are now: at (512, 300), a tag with only a
  // rotation of 90 tweens to (512, 300) and 90.
  Splitter_get(&v[0], &v[1], &v[2]);
  const char16_t* position = XmlNode_getAttr(tag, u"splitter-position");
  if (*position) {
    ValueParse_vec2(position, &v[0], &v[1]);
    s.target[0] = v[0], s.target[1] = v[1];
  }
  const char16_t* rotate = XmlNode_getAttr(tag, u"splitter-rotate");
  if (*rotate) {
    v[2] = WStr_ToFloat(rotate);
    s.target[2] = v[2];
  }
  float time = XmlNode_getFloat(tag, u"time");
  if (!std::isfinite(time) || time < 0) time = 0;
  // Without a map the new target is enough, since Splitter_get answers it directly.
  if (!s.values) return;
  TweenLock lock;
  ValueMap params;
  ValueMap_setNumber(&params, u"time", time);
  ValueMap_setNumber(&params, u"x", v[0]);
  ValueMap_setNumber(&params, u"y", v[1]);
  ValueMap_setNumber(&params, u"rotate", v[2]);
  Tweener_addTween(s.values, &params);
}

void Splitter_getClipPlaneA(D3DXPLANE* out) { plane(out, true); }
void Splitter_getClipPlaneB(D3DXPLANE* out) { plane(out, false); }

void Splitter_save(StreamIO* stream) {
  StreamBinSink sink(stream);
  // A save in the middle of a tween stores its end, so loading shows the finished position.
  for (float v : splitter().target) Bin_WriteF32(&sink, v);
}

bool Splitter_load(StreamIO* stream) {
  StreamBinSource source(stream);
  // Read aside so that a short read changes neither the target nor the map.
  float v[3];
  for (float& f : v)
    if (!Bin_ReadF32(&source, &f)) return false;
  SplitterState& s = splitter();
  for (int i = 0; i < 3; ++i) s.target[i] = v[i];
  if (s.values) {
    // A tween still running would overwrite the loaded values at its next step.
    Tweener_removeTarget(s.values, nullptr);
    setValues(v);
  }
  return true;
}
