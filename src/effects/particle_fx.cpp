// The particle effect base (particle_fx.h).
#include "effects/particle_fx.h"

#include <cmath>

#include "base/wstr.h"
#include "effects/effects.h"
#include "format/xml.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "scene/frame_layer.h"
#include "svg/color_value.h"

// Shared toolkit for particle effects: it builds textured quads, turns opacities into colours,
// draws random values, reads XML settings, owns the texture of a record and sets device state. An
// effect reads its settings first, loads its texture, then for each draw sets blend and recipe and
// fills vertices with quads. Camera changes made here are reported to the frame layer code, so it
// does not go on relying on the camera it applied last.
const ParticleCell kParticleQuarterGrid[4] = {
    {0, 0, 0.5f, 0.5f}, {0.5f, 0, 1, 0.5f}, {0, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 1, 1}};
// Four full-height columns, each a quarter of the texture wide.
const ParticleCell kParticleColumnStrips[4] = {
    {0, 0, 0.25f, 1}, {0.25f, 0, 0.5f, 1}, {0.5f, 0, 0.75f, 1}, {0.75f, 0, 1, 1}};

// ---- cells and quads ----------------------------------------------------------------------------

namespace {

// The four corners (l, t), (r, t), (r, b), (l, b) placed, and their coordinates.
struct Corners {
  D3DXVECTOR3 p[4];
  float u[4], v[4];
};

// Rotation is about the local origin, so extents must be symmetric, as -h to h, for a quad to turn
// about its middle. Scale follows rotation, then the shift to at, then the optional matrix, which
// therefore acts on the placed point.
Corners place(float left, float top, float right, float bottom, const ParticleCell& cell,
              const ParticlePlacement& at) {
  Corners c;
  const float xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
  const float us[4] = {cell.umin, cell.umax, cell.umax, cell.umin}, vs[4] = {cell.vmin, cell.vmin, cell.vmax, cell.vmax};
  float cs = std::cos(at.angle), sn = std::sin(at.angle);
  for (int i = 0; i < 4; i++) {
    // At an angle of pi / 2 the corner (-1, -1) goes to (1, -1): with y growing downward, the quad
    // turns clockwise.
    float x = xs[i] * cs - ys[i] * sn, y = xs[i] * sn + ys[i] * cs;
    c.p[i] = {x * at.scale + at.x, y * at.scale + at.y, at.z};
    // D3DX allows input and output to be the same vector, and this call also divides by w.
    if (at.matrix) D3DXVec3TransformCoord(&c.p[i], &c.p[i], at.matrix);
    c.u[i] = us[i];
    c.v[i] = vs[i];
  }
  return c;
}

// Indexed by ParticleQuadOrder, so its values must be 0 and 1. The first row cuts the quad from
// corner 0 to 2, the second from 1 to 3; both give the two triangles the same winding.
constexpr int kOrder[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 1, 3, 1, 2, 3}};

}  // namespace

void ParticleFx_quad(ParticleVertex out[6], ParticleQuadOrder order, float left, float top, float right,
                     float bottom, const ParticleCell& cell, uint32_t colour, const ParticlePlacement& at) {
  Corners c = place(left, top, right, bottom, cell, at);
  for (int i = 0; i < 6; i++) {
    int k = kOrder[order][i];
    out[i] = {c.p[k].x, c.p[k].y, c.p[k].z, colour, c.u[k], c.v[k]};
  }
}

// These vertices have no colour, so tint and opacity have to come from device state such as the
// texture factor.
void ParticleFx_quad(ParticleVertexUV out[6], ParticleQuadOrder order, float left, float top, float right,
                     float bottom, const ParticleCell& cell, const ParticlePlacement& at) {
  Corners c = place(left, top, right, bottom, cell, at);
  for (int i = 0; i < 6; i++) {
    int k = kOrder[order][i];
    out[i] = {c.p[k].x, c.p[k].y, c.p[k].z, c.u[k], c.v[k]};
  }
}

uint32_t ParticleFx_alphaByte(float opacity) {
  // Written as a negated test so that NaN gives 0 too, as does the negative sine of a particle
  // past its life.
  if (!(opacity > 0)) return 0;
  if (opacity >= 1) return 255;
  // Truncates: 0.5 becomes 127.
  return uint32_t(opacity * 255.0f);
}

// The shift binds before the or, so 0.5 gives 0x7FFFFFFF.
uint32_t ParticleFx_white(float opacity) { return ParticleFx_alphaByte(opacity) << 24 | 0xFFFFFF; }

// ---- random fractions ---------------------------------------------------------------------------

float ParticleFx_random() { return float(Random_Next()) / float(RANDOM_MAX); }
// a may be larger than b: from -100 to -200, a fraction of 0.25 gives -125.
float ParticleFx_range(float a, float b) { return a + ParticleFx_random() * (b - a); }
// k must not be 0; results stay below k.
int ParticleFx_choice(int k) { return Random_Next() % k; }

// ---- clocks ---------------------------------------------------------------------------------------

float ParticleFx_seconds() { return float(Timer_GetTime()) / 1000.0f; }
uint32_t ParticleFx_millis() { return Timer_GetTime(); }

// ---- parameters ----------------------------------------------------------------------------------

bool ParticleFx_equalNoCase(const char16_t* a, const char16_t* b) {
  // Null counts as the empty string, so a missing attribute can be passed straight in.
  if (!a) a = u"";
  if (!b) b = u"";
  // Folds ASCII letters only; other characters must match exactly.
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  for (; *a && lower(*a) == lower(*b); a++, b++) {
  }
  // The loop stops at the first difference or at the end of a. "ADD" and "add" both stop on the
  // terminator and match; "add" and "addx" compare the terminator with x and do not.
  return lower(*a) == lower(*b);
}

// Returns the first match in attribute order, or null if there is none.
const char16_t* ParticleFx_attrNoCase(const XmlNode* node, const char16_t* name) {
  if (!node) return nullptr;
  for (int i = 0, n = XmlNode_attrCount(node); i < n; i++)
    if (ParticleFx_equalNoCase(XmlNode_attrName(node, i), name)) return XmlNode_attrValue(node, i);
  return nullptr;
}

// A blank count gives the default again rather than keeping the earlier interval.
void ParticleFx_readCount(const XmlNode* node, ParticleFxState* state, int defaultCount, float perCount) {
  const char16_t* text = node ? XmlNode_getAttr(node, u"count") : nullptr;
  float count = float(defaultCount);
  if (!WStr_IsBlank(text)) {
    // Clamped as a float before it is truncated: a long digit string stays in range.
    float value = XmlNode_getFloat(node, u"count");
    // The negated test sends NaN, 0 and negative values to 1. "2.7" becomes 2 and "5000" becomes
    // the maximum.
    count = !(value >= 1) ? 1.0f : value > PARTICLE_MAX_LIVE ? float(PARTICLE_MAX_LIVE) : std::trunc(value);
  }
  // A count read from the node is at least 1, so the division is sound as long as perCount is not
  // 0. Count 100 with perCount 10 gives 0.001.
  state->interval = 1.0f / (count * perCount);
}

void ParticleFx_readSpeed(const XmlNode* node, float* speed) {
  const char16_t* text = node ? XmlNode_getAttr(node, u"speed") : nullptr;
  // Blank text leaves the speed as it was, unlike the count.
  if (WStr_IsBlank(text)) return;
  float value = XmlNode_getFloat(node, u"speed");
  if (value == 0) *speed = 1.0f;
  else if (value > 0) *speed = value;  // time running backwards is not taken
}

// The default is stored before parsing, so a missing colour also clears one set earlier.
void ParticleFx_readColour(const XmlNode* node, uint32_t* colour, uint32_t def) {
  *colour = def;
  const char16_t* text = node ? XmlNode_getAttr(node, u"color") : nullptr;
  if (!WStr_IsBlank(text)) Color_parse(text, colour);
}

void ParticleFx_setCountSpeed(FrameLayer* layer, WPARAM, const XmlNode* node) {
  // The pointer is untyped, so the record must begin with its ParticleFxState part.
  auto* state = static_cast<ParticleFxState*>(layer->data);
  ParticleFx_readCount(node, state, PARTICLE_MAX_LIVE, 1);
  ParticleFx_readSpeed(node, &state->speed);
}

// ---- textures --------------------------------------------------------------------------------------

void ParticleFx_freeTexture(ParticleFxRecord* record) {
  // Clearing the pointer after the release makes a second call harmless.
  if (!record || !record->texture) return;
  record->texture->Release();
  record->texture = nullptr;
}

void ParticleFx_releaseTexture(ParticleFxRecord* record) { ParticleFx_freeTexture(record); }

// The record owns one texture reference. The old one is released first, so it is gone even if the
// load yields nothing.
void ParticleFx_loadTexture(ParticleFxRecord* record, const char16_t* name) {
  ParticleFx_freeTexture(record);
  record->texture = Effect_loadTexture(name);
}

// Direct3D 9 wants default-pool resources released before a reset, hence free first and load again
// after it. The result tells whether the code was one of these two.
bool ParticleFx_deviceEvent(ParticleFxRecord* record, int code, void (*load)(ParticleFxRecord* record)) {
  if (code == DEVICE_EVENT_BEFORE_RESET) ParticleFx_freeTexture(record);
  else if (code == DEVICE_EVENT_AFTER_RESET) load(record);
  return code == DEVICE_EVENT_BEFORE_RESET || code == DEVICE_EVENT_AFTER_RESET;
}

// Returns a reference, so the caller can also replace the pointer.
void*& ParticleFx_layerData(FrameLayer* layer) { return layer->data; }

void EffectHibana_loadTexture(ParticleFxRecord* record) { ParticleFx_loadTexture(record, u"tex\\circle.png"); }

// ---- device state ----------------------------------------------------------------------------------

void ParticleFx_setRecipe(ParticleRecipe recipe) {
  switch (recipe) {
    case PARTICLE_RECIPE_DIFFUSE:
      Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
      break;
    case PARTICLE_RECIPE_FACTOR:
      Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
      break;
    case PARTICLE_RECIPE_TINT:
      Render_setStageOps(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
                         D3DTA_DIFFUSE);
      break;
    case PARTICLE_RECIPE_TEXTURE_COLOUR:
      Render_setStageOps(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
                         D3DTA_DIFFUSE);
      break;
    case PARTICLE_RECIPE_SOFT:
      Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE,
                         D3DTA_DIFFUSE);
      // A white factor multiplies by 1, so the texture passes through unchanged until another
      // factor is set.
      Render_setRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
      if (IDirect3DDevice9* device = Direct3D_device()) {
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
      }
      break;
  }
}

void ParticleFx_setBlend(bool additive) {
  Render_setRenderState(D3DRS_ALPHABLENDENABLE, 1);
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  // Source alpha weighs the sprite in both modes, so opacity 0 leaves the picture as it was.
  // Adding keeps the full background, while normal blending dims it by the sprite's alpha.
  Render_setRenderState(D3DRS_DESTBLEND, additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
}

// Overwrites the factor that PARTICLE_RECIPE_SOFT sets to white, so it has to follow that recipe.
void ParticleFx_setFactorOpacity(float opacity) {
  Render_setRenderState(D3DRS_TEXTUREFACTOR, ParticleFx_white(opacity));
}

void ParticleFx_apply3DCamera() {
  D3DXMATRIX projection, view;
  float w = float(Screen_getWidth()), h = float(Screen_getHeight());
  // A 90 degree view from 300 units away shows 600 units of height at z = 0, and 1024 of width on
  // a 1024 by 600 screen. The test on h avoids dividing by zero.
  D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, h > 0 ? w / h : 1.0f, 1, 3000);
  D3DXVECTOR3 eye{0, 0, -300}, at{0, 0, 0}, up{0, 1, 0};
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  Render_setTransform(D3DTS_PROJECTION, &projection);
  Render_setTransform(D3DTS_VIEW, &view);
  ParticleFx_cameraChanged();
}

// Invalidating after the camera is applied makes the next layer set its own again.
void ParticleFx_restoreCamera3() {
  FrameLayer_applyCamera(3);
  ParticleFx_cameraChanged();
}

void ParticleFx_cameraChanged() { FrameLayer_invalidateAppliedCamera(); }
