/*
 * Keeps the list of named cameras and turns their tracks into view and projection matrices. Tags
 * and loads change the tracks; CameraList_update then evaluates them at the game time and stores
 * the matrices, which the getters copy out. The current index decides which camera a tag without
 * an id changes and which one the current-camera queries read. Splitter state travels with the
 * cameras: each camera tag is passed on to it, and its record follows theirs in the saved stream.
 */
#include "adv/stage/layer_camera.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "adv/stage/chara.h"
#include "adv/stage/layer_tags.h"
#include "adv/tag/splitter.h"
#include "format/bin_io.h"
#include "format/format_io.h"
#include "format/xml.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "scene/aspect.h"
#include "svg/svg_records.h"
#include "svg/value_parse.h"
#include "system/setup.h"

namespace {

// Pi / 180: 90 degrees become about 1.5708 radians.
constexpr float kDegree = 0.017453292f;
// A saved list holds at most this many cameras (a scene names a handful).
constexpr uint32_t kMaxSavedCameras = 1024;

struct CameraListState {
  std::vector<std::unique_ptr<Camera>> cameras;
  int current = 0;
};

CameraListState& list() {
  static CameraListState s;  // main thread
  return s;
}

// Start and target get the same values, so the tracks rest there. The point (400, 300) is the
// middle of an 800 by 600 stage, and from 300 units away a 90 degree view spans 2 * 300 * tan(45)
// = 600 units at depth 0. The field of view is left unset, for which perspective() supplies the
// default.
std::unique_ptr<Camera> newCamera(const char16_t* name) {
  auto camera = std::make_unique<Camera>();
  camera->name = name ? name : u"";
  camera->position.to[0] = camera->position.from[0] = 400;
  camera->position.to[1] = camera->position.from[1] = 300;
  camera->position.to[2] = camera->position.from[2] = -300;
  camera->zoom.to[0] = camera->zoom.from[0] = 1;
  camera->zoom.to[1] = camera->zoom.from[1] = 1;
  D3DXMatrixIdentity(&camera->view);
  D3DXMatrixIdentity(&camera->projection);
  return camera;
}

void point(D3DXVECTOR3* out, float x, float y, float z, const D3DXMATRIX& m) {
  D3DXVECTOR3 p{x, y, z};
  D3DXVec3TransformCoord(out, &p, &m);
}

// Builds the camera's own placement in the world, then reads eye, look-at point and up vector from
// it by transforming the origin, the z axis and the y axis.
void perspective(Camera* c, uint32_t t) {
  float px, py, pz, r, zx, zy, f;
  Tween3_evaluate(&c->position, t, &px, &py, &pz);
  Tween3_evaluate(&c->rotation, t, &r, nullptr, nullptr);
  Tween3_evaluate(&c->zoom, t, &zx, &zy, nullptr);
  Tween3_evaluate(&c->fieldOfView, t, &f, nullptr, nullptr);
  D3DXMATRIX m, step;
  D3DXMatrixScaling(&m, zx, zy, 1);
  D3DXMatrixRotationZ(&step, r * kDegree);
  D3DXMatrixMultiply(&m, &m, &step);
  // Stage y runs downward while the view's runs upward. The flip in the view negates every point's
  // y, so the camera's y is negated as well: at y 300 it stands at -300, where a layer point of y
  // 300 also lands.
  D3DXMatrixTranslation(&step, px, -py, pz);
  D3DXMatrixMultiply(&m, &m, &step);
  D3DXVECTOR3 eye, at, up;
  point(&eye, 0, 0, 0, m);
  point(&at, 0, 0, 1, m);
  D3DXVECTOR3 y{0, 1, 0};
  D3DXVec3TransformNormal(&up, &y, &m);
  D3DXMATRIX flip, look;
  D3DXMatrixScaling(&flip, 1, -1, 1);
  D3DXMatrixLookAtLH(&look, &eye, &at, &up);
  D3DXMatrixMultiply(&c->view, &flip, &look);
  int w = 0, h = 0;
  Screen_getLogicalSize(&w, &h);
  float aspect = h > 0 ? float(w) / float(h) : 16.0f / 9.0f;
  // A camera never given a field of view (or a degenerate one) looks through 90 degrees.
  if (!(f > 0 && f < 180)) f = CAMERA_DEFAULT_FOV;
  D3DXMatrixPerspectiveFovLH(&c->projection, f * kDegree, aspect, 1, 5000);
}

// While the position track runs, the travel is rescaled by the zoom, so a pan combined with a zoom
// moves evenly on screen. With from 400, px 500, zoom 1 now and 2 at the pan's end, the ratio is 2
// and x is 600; at the end both zooms agree, the ratio is 1 and x lands on the target.
void orthographic(Camera* c, uint32_t t) {
  float z = 1;
  Tween3_evaluate(&c->zoom, t, &z, nullptr, nullptr);
  // Looking ahead to the pan's end may change the zoom track's active flag, so the flag from the
  // evaluation at t is kept and put back.
  int32_t active = c->zoom.active;
  float ze = z;
  Tween3_evaluate(&c->zoom, c->position.start + Tween3_milliseconds(c->position.duration), &ze, nullptr, nullptr);
  c->zoom.active = active;
  float px, py;
  Tween3_evaluate(&c->position, t, &px, &py, nullptr);
  float ratio = z != 0 ? ze / z : 1;
  float x = c->position.from[0] + (px - c->position.from[0]) * ratio;
  float y = c->position.from[1] + (py - c->position.from[1]) * ratio;
  // With no pan running the evaluated position stands as it is; otherwise a zoom alone could shift
  // the camera.
  if (!c->position.active) x = px, y = py;
  float r = 0;
  Tween3_evaluate(&c->rotation, t, &r, nullptr, nullptr);
  D3DXMATRIX m, step;
  D3DXMatrixRotationZ(&m, r * kDegree);
  D3DXMatrixTranslation(&step, x, y, 0);
  // Rotation first, then translation, so the camera turns about its own centre and not about the
  // stage origin.
  D3DXMatrixMultiply(&m, &m, &step);
  D3DXVECTOR3 eye, at, up;
  point(&eye, 0, 0, -300, m);
  point(&at, 0, 0, 0, m);
  D3DXVECTOR3 yAxis{0, 1, 0};
  D3DXVec3TransformNormal(&up, &yAxis, &m);
  D3DXMatrixLookAtLH(&c->view, &eye, &at, &up);
  // The stage is 800 wide, and 600 or 450 high: 4:3 or 16:9.
  float height = CfgIni_getAspectMode() == 3 ? 600.0f : 450.0f;
  // Guards the divisions below. Zoom 2 shows 400 units across, half the stage.
  if (z == 0 || !std::isfinite(z)) z = 1;
  D3DXMATRIX flip, ortho;
  // Here the y flip sits in the projection and not in the view, which is why the position's y is
  // not negated as it is in perspective().
  D3DXMatrixScaling(&flip, 1, -1, 1);
  D3DXMatrixOrthoLH(&ortho, 800 / z, height / z, 1, 1000);
  D3DXMatrixMultiply(&c->projection, &flip, &ortho);
}

// The order of fields must match CameraList_save. Flags are reduced to 0 or 1 whatever number the
// record holds.
bool readCamera(BinSource* source, Camera* c) {
  uint32_t perspective = 0, visible = 0;
  if (!LpStr_Read(source, &c->name) || !Bin_ReadU32(source, &perspective) || !Bin_ReadU32(source, &visible))
    return false;
  c->perspective = perspective ? 1 : 0;
  c->visible = visible ? 1 : 0;
  return Tween3_read(&c->fieldOfView, source) && Tween3_read(&c->position, source) &&
         Tween3_read(&c->rotation, source) && Tween3_read(&c->zoom, source);
}

}  // namespace

void CameraList_create() { CameraList_reset(); }

void CameraList_destroy() {
  CameraListState& s = list();
  s.cameras.clear();
  s.current = 0;
}

void CameraList_reset() {
  CameraListState& s = list();
  s.cameras.clear();
  CameraList_add(u"0");
  CameraList_add(u"1");
  s.current = 0;
  s.cameras[0]->visible = 1;
  // Fills the matrices now, so they can be read before the next frame's update.
  CameraList_update();
}

// Names are not checked for duplicates; CameraList_find returns the first match. Cameras are held
// by pointer, so growing the list does not move them and a Camera* stays valid until the list is
// cleared or replaced.
int CameraList_add(const char16_t* name) {
  CameraListState& s = list();
  s.cameras.push_back(newCamera(name));
  return int(s.cameras.size()) - 1;
}

int CameraList_find(const char16_t* name) {
  CameraListState& s = list();
  for (size_t i = 0; i < s.cameras.size(); ++i)
    if (U16_IEquals(s.cameras[i]->name.c_str(), name ? name : u"")) return int(i);
  return -1;
}

int CameraList_count() { return int(list().cameras.size()); }

Camera* CameraList_get(int index) {
  CameraListState& s = list();
  return index >= 0 && size_t(index) < s.cameras.size() ? s.cameras[size_t(index)].get() : nullptr;
}

int CameraList_current() { return list().current; }

void CameraList_setCurrent(int index) {
  // An index outside the list is ignored and the current camera stays.
  if (CameraList_get(index)) list().current = index;
}

void CameraList_updateCamera(Camera* camera, uint32_t time) {
  if (!camera) return;
  if (camera->perspective) perspective(camera, time);
  else orthographic(camera, time);
}

void CameraList_update() {
  uint32_t now = Camera_now();
  for (auto& camera : list().cameras) CameraList_updateCamera(camera.get(), now);
}

bool Camera_getMatrices(int index, D3DXMATRIX* view, D3DXMATRIX* projection) {
  Camera* c = CameraList_get(index);
  if (!c) {
    if (view) D3DXMatrixIdentity(view);
    if (projection) D3DXMatrixIdentity(projection);
    return false;
  }
  if (view) *view = c->view;
  if (projection) {
    *projection = c->projection;
    // The correction goes onto the caller's copy; applied to the stored matrix it would pile up
    // with each call.
    if (CfgIni_getAspectMode() != 3) Aspect_applyScreenScale(projection);
  }
  return true;
}

bool Camera_getCurrentMatrices(D3DXMATRIX* view, D3DXMATRIX* projection) {
  return Camera_getMatrices(list().current, view, projection);
}

bool Camera_isVisible(int index) {
  Camera* c = CameraList_get(index);
  return c && c->visible;
}

void Camera_getPosition(float out[3]) {
  Camera* c = CameraList_get(list().current);
  for (int i = 0; i < 3; ++i) out[i] = c ? c->position.to[i] : 0;
}

uint32_t Camera_getEndTime() {
  Camera* c = CameraList_get(list().current);
  if (!c) return 0;
  uint32_t end = 0;
  for (const Tween3* t : {&c->fieldOfView, &c->position, &c->rotation, &c->zoom}) end = std::max(end, Tween3_endTime(t));
  return end;
}

void Camera_applyTag(const XmlNode* tag) {
  const char16_t* id = XmlNode_getAttr(tag, u"id");
  if (*id) {
    // An unknown id makes a new camera. The choice lasts: later tags without an id change this
    // same camera.
    int index = CameraList_find(id);
    if (index < 0) index = CameraList_add(id);
    CameraList_setCurrent(index);
  }
  Camera* c = CameraList_get(list().current);
  if (c) {
    int easing = Layer_easingFromTag(tag);
    float time = 0;
    ValueParse_time(XmlNode_getAttr(tag, u"time"), &time);
    // A time that is negative or not finite counts as zero, and then apply sets the track without
    // starting it.
    if (!std::isfinite(time) || time < 0) time = 0;
    auto apply = [&](Tween3* track, const float v[3]) {
      Tween3_set(track, v[0], v[1], v[2], time, easing);
      if (time > 0) Tween3_start(track);
    };
    const char16_t* visible = XmlNode_getAttr(tag, u"visible");
    if (*visible) c->visible = U16_IEquals(visible, u"true") ? 1 : 0;
    const char16_t* type = XmlNode_getAttr(tag, u"type");
    if (U16_IEquals(type, u"perspective")) c->perspective = 1;
    else if (U16_IEquals(type, u"ortho")) c->perspective = 0;
    const char16_t* fov = XmlNode_getAttr(tag, u"fieldofview");
    if (*fov) {
      // Only x carries the angle; the other two targets are passed back unchanged.
      float v[3] = {SVG_parseLength(fov), c->fieldOfView.to[1], c->fieldOfView.to[2]};
      apply(&c->fieldOfView, v);
    }
    float v[3];
    std::copy(c->position.to, c->position.to + 3, v);
    if (Chara_parsePosition(tag, v)) apply(&c->position, v);
    for (auto [name, track] : {std::pair{u"zoom", &c->zoom}, std::pair{u"rotate", &c->rotation}}) {
      const char16_t* text = XmlNode_getAttr(tag, name);
      if (!*text) continue;
      // Seeded with the present target, so a component the parser leaves alone keeps heading where
      // it was.
      std::copy(track->to, track->to + 3, v);
      ValueParse_vec3Keep(text, &v[0], &v[1], &v[2]);
      apply(track, v);
    }
  }
  Splitter_applyTag(tag);
}

void CameraList_save(StreamIO* stream) {
  CameraListState& s = list();
  StreamBinSink sink(stream);
  Bin_WriteU32(&sink, uint32_t(s.current));
  Bin_WriteU32(&sink, uint32_t(s.cameras.size()));
  for (auto& c : s.cameras) {
    LpStr_Write(&sink, c->name);
    Bin_WriteU32(&sink, uint32_t(c->perspective));
    Bin_WriteU32(&sink, uint32_t(c->visible));
    for (const Tween3* t : {&c->fieldOfView, &c->position, &c->rotation, &c->zoom}) Tween3_write(t, &sink);
  }
  Splitter_save(stream);
}

// Everything is read into a separate list that replaces the live one only after the cameras and
// the splitter have both loaded, so a damaged record cannot leave a half-filled list.
bool CameraList_load(StreamIO* stream) {
  StreamBinSource source(stream);
  uint32_t current = 0, count = 0;
  std::vector<std::unique_ptr<Camera>> read;
  bool ok = Bin_ReadU32(&source, &current) && Bin_ReadU32(&source, &count);
  // A camera takes a string's length, two numbers and four tracks.
  constexpr int64_t kSmallestCamera = 4 + 8 + 4 * TWEEN3_BYTES;
  int64_t left = source.Remaining();
  // The count is bounded before any camera is made, and the current index must name one of the
  // cameras read: with 2 cameras only 0 or 1 pass, with none only 0.
  ok = ok && count <= kMaxSavedCameras && (left < 0 || int64_t(count) * kSmallestCamera <= left) &&
       (count == 0 ? current == 0 : current < count);
  for (uint32_t i = 0; ok && i < count; ++i) {
    read.push_back(newCamera(u""));
    ok = readCamera(&source, read.back().get());
  }
  ok = ok && Splitter_load(stream);
  if (!ok) {
    CameraList_reset();
    return false;
  }
  CameraListState& s = list();
  s.cameras = std::move(read);
  s.current = int(current);
  // Matrices are not part of the record, so they are computed from the loaded tracks.
  CameraList_update();
  return true;
}
