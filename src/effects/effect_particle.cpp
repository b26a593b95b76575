// effect_particle (effect_particle.h).
#include "effects/effect_particle.h"

#include <cmath>
#include <string>

#include "base/wstr.h"
#include "effects/effects_internal.h"
#include "effects/particle_fx.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/random.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "shell/clock.h"
#include "system/varne_system.h"

namespace {

// Streams textured sprites across the screen from a particle list kept in the layer's data.
// Prepare picks a preset, setup turns a square of paths onto its direction, and emit adds
// particles that run from one edge of the square to the opposite one. One timer recomputes each
// position from the particle's age, another adds particles, and draw turns the list into quads.
// The preset's sizes must be stored before setup, and setup must run before emit, which does
// nothing until the system is ready.
constexpr float kPi = 3.14159265f;
constexpr int kFillCount = 40;
// The oldest of the 40 starts at 39 x 0.5 = 19.5 s, under the shortest life of 20 s, so the whole
// fill starts alive. The step equals kEmitEvery, which gives the fill the same density as the
// later stream.
constexpr float kFillStep = 0.5f;      // seconds between the ages of the first particles
constexpr uint32_t kEmitEvery = 500;   // engine milliseconds
constexpr int kTimerMove = 1, kTimerEmit = 2;

// Cell sizes are in texture pixels and sprite sizes in layer units: smoke draws a 64 pixel cell
// 256 units wide before the random size is applied.
struct Preset {
  const char16_t* name;
  const char16_t* texture;
  float cellWidth, cellHeight, spriteWidth, spriteHeight;
  D3DXVECTOR3 direction;
};
// The first entry is the one a blank "src" gets, so the order matters. Directions need not be unit
// vectors, as setup normalizes them.
constexpr Preset kPresets[] = {
    {u"sakura", u"tex\\sakura.png", 11, 11, 11, 11, {1, 1, 0}},
    {u"smoke", u"tex\\smoke.png", 64, 64, 256, 256, {0, -1, 0}},
};

struct ParticleSystem {
  Resource* texture = nullptr;  // owned reference
  int32_t frameCount = 0;
  bool ready = false;  // a preset is set up
  ParticleSystemGeometry geometry{};
  std::vector<ParticleSystemParticle> particles;
  std::vector<ParticleVertexUV> vertices;
  float cellWidth = 0, cellHeight = 0, spriteWidth = 0, spriteHeight = 0;
};

ParticleSystem* systemOf(FrameLayer* layer) { return static_cast<ParticleSystem*>(layer->data); }

D3DXVECTOR3 operator+(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3DXVECTOR3 operator-(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3DXVECTOR3 operator*(const D3DXVECTOR3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }

float engineSeconds() { return float(Clock_now()) / 1000.0f; }
float fraction() { return float(Random_Next()) / float(RANDOM_MAX); }

// Builds a square of half side r around the origin and turns it so that its +y axis points along
// d. For sakura r is 593.4 + 7.8 = 601.2, which puts both edges beyond the corners of the screen.
void setup(ParticleSystem* s, D3DXVECTOR3 d) {
  ParticleSystemGeometry& g = s->geometry;
  D3DXVec3Normalize(&g.direction, &d);
  g.screenRadius = std::sqrt(512.0f * 512.0f + 300.0f * 300.0f);
  g.spriteRadius = std::hypot(s->spriteWidth / 2, s->spriteHeight / 2);
  float r = g.screenRadius + g.spriteRadius;
  float angle = std::acos(g.direction.y);
  // acos yields only 0 to pi, so the side comes from x. Direction (0.707, 0.707) gives 45 degrees,
  // negated to -45, and that rotation carries (0, 1) onto the direction.
  if (g.direction.x > 0) angle = -angle;
  D3DXMATRIX turn;
  D3DXMatrixRotationZ(&turn, angle);
  const D3DXVECTOR3 a{-r, -r, 0}, b{r, -r, 0}, c{-r, r, 0}, e{r, r, 0}, axis{1, 0, 0};
  D3DXVec3TransformCoord(&g.a, &a, &turn);
  D3DXVec3TransformCoord(&g.b, &b, &turn);
  D3DXVec3TransformCoord(&g.c, &c, &turn);
  // The fourth corner is called e here because d is the direction parameter.
  D3DXVec3TransformCoord(&g.d, &e, &turn);
  D3DXVec3TransformCoord(&g.axis, &axis, &turn);
  s->ready = true;
}

void emit(ParticleSystem* s, float offset) {
  if (!s->ready) return;
  const ParticleSystemGeometry& g = s->geometry;
  float b = fraction();
  // The end point lies within 0.3 of the edge's length from the start's fraction, clamped to the
  // edge: b = 0.9 with a shift of +0.3 gives 1.2, held at 1.
  float c = std::fmin(std::fmax(fraction() * 0.6f - 0.3f + b, 0.0f), 1.0f);
  ParticleSystemParticle p{};
  p.start = g.a + (g.b - g.a) * b;
  p.end = g.c + (g.d - g.c) * c;
  p.position = p.start;
  p.life = 20 + 10 * fraction();
  // A negative offset makes a particle that is already under way; its position is only right after
  // the next update.
  p.birth = engineSeconds() + offset;
  p.rate = 0.9f + 0.2f * fraction();
  p.size = 0.5f + fraction();
  s->particles.push_back(p);
}

void update(ParticleSystem* s) {
  float now = engineSeconds();
  // Walks backwards so that an erase shifts only particles already handled; erasing also keeps the
  // rest in order.
  for (size_t i = s->particles.size(); i-- > 0;) {
    ParticleSystemParticle& p = s->particles[i];
    float age = now - p.birth;
    if (age >= p.life) {
      s->particles.erase(s->particles.begin() + std::ptrdiff_t(i));
      continue;
    }
    float t = age / p.life, sway = 6 * kPi * t;
    // The position is worked out afresh from the age, so uneven ticks do not add up to an error.
    // The sway makes three full waves of 30 units in a life, across the direction of travel.
    p.position = p.start + (p.end - p.start) * t + s->geometry.axis * (30 * std::sin(sway + p.rate));
    float cycles = p.rate * age;
    // The fraction of the current cycle picks the cell: 2.75 cycles with 8 cells gives 0.75 x 8 =
    // cell 6. The result stays below frameCount when there are cells.
    p.cell = int32_t((cycles - std::floor(cycles)) * float(s->frameCount));
    p.sway = sway;
  }
}

void clear(ParticleSystem* s) {
  s->particles.clear();
  s->vertices.clear();
  if (s->texture) Resource_release(s->texture);
  s->texture = nullptr;
}

void setParams(ParticleSystem* s, const XmlNode* node) {
  const char16_t* src = ParticleFx_attrNoCase(node, u"src");
  // A blank name is settled here, and the test in the loop then skips the comparison, so a null
  // src is never compared.
  const Preset* preset = WStr_IsBlank(src) ? &kPresets[0] : nullptr;
  for (const Preset& p : kPresets)
    if (!preset && ParticleFx_equalNoCase(src, p.name)) preset = &p;
  // Returns before anything is changed, so a preset set up earlier keeps running.
  if (!preset) {
    DebugLog(u"effect_particle: no preset \"%s\"\n", src);
    return;
  }
  if (s->texture) Resource_release(s->texture);
  s->texture = nullptr;
  std::u16string path;
  if (VarneSystem_findEffectFile(preset->texture, &path)) s->texture = Texture_open(path.c_str());
  s->cellWidth = preset->cellWidth;
  s->cellHeight = preset->cellHeight;
  s->spriteWidth = preset->spriteWidth;
  s->spriteHeight = preset->spriteHeight;
  int w = 0, h = 0;
  if (s->texture) Texture_surfaceSize(s->texture, &w, &h);
  // Only whole cells count: a width of 128 with cells of 11 gives 11 and leaves 7 pixels unused.
  s->frameCount = int32_t(float(w) / s->cellWidth);
  setup(s, preset->direction);
  for (int k = 0; k < kFillCount; k++) emit(s, -kFillStep * float(k));
}

void draw(ParticleSystem* s, const FrameLayerDrawContext* context) {
  if (!s->ready || s->particles.empty()) return;
  IDirect3DTexture9* texture = s->texture && Resource_loadWait(s->texture) ? Texture_d3d(s->texture) : nullptr;
  if (!texture) return;
  D3DSURFACE_DESC desc;
  texture->GetLevelDesc(0, &desc);
  // The texture coordinates are fractions of the Direct3D surface itself. Cell 3 of sakura on a
  // surface 128 wide runs from 33/128 to 44/128.
  float W = float(desc.Width), H = float(desc.Height);
  D3DXMATRIX centre, base, identity;
  D3DXMatrixTranslation(&centre, 512, 300, 0);
  // The shift to the middle of the screen comes first and the layer's world matrix after it, so
  // the layer's transform moves the centred picture as a whole.
  D3DXMatrixMultiply(&base, &centre, &context->world);
  D3DXMatrixIdentity(&identity);
  s->vertices.resize(s->particles.size() * 6);
  ParticleVertexUV* out = s->vertices.data();
  for (const ParticleSystemParticle& p : s->particles) {
    float hw = p.size * 0.5f * s->spriteWidth, hh = p.size * 0.5f * s->spriteHeight;
    ParticleCell cell{float(p.cell) * s->cellWidth / W, 0, float(p.cell + 1) * s->cellWidth / W, s->cellHeight / H};
    ParticlePlacement at;
    at.x = p.position.x;
    at.y = p.position.y;
    at.z = p.position.z;
    at.matrix = &base;
    ParticleFx_quad(out, PARTICLE_EMITTER_ORDER, -hw, -hh, hw, hh, cell, at);
    out += 6;
  }
  // The quads already went through base, so a world matrix set here would be applied a second
  // time.
  Render_setTransform(D3DTS_WORLD, &identity);
  Render_setTexture(0, texture);
  Render_setFVF(PARTICLE_VERTEX_UV_FVF);
  ParticleFx_setBlend(false);
  ParticleFx_setFactorOpacity(context->alpha);
  // Colour comes from the factor alone and alpha from texture times factor.
  Render_setStageOps(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE,
                     D3DTA_TFACTOR);
  Render_drawUP(D3DPT_TRIANGLELIST, uint32_t(s->particles.size() * 2), s->vertices.data(), sizeof(ParticleVertexUV));
  // Puts the colour operation back to modulate, so that later draws do not inherit the factor-only
  // colour.
  Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
}

int create(FrameLayer* layer) {
  layer->data = new ParticleSystem;
  FrameLayer_setCamera(layer, EFFECT_CAMERA_PIXELS);
  return 1;
}

void destroy(FrameLayer* layer) {
  ParticleSystem* s = systemOf(layer);
  if (!s) return;
  clear(s);
  delete s;
  layer->data = nullptr;
}

intptr_t command(FrameLayer* layer, int code, WPARAM, LPARAM lparam) {
  ParticleSystem* s = systemOf(layer);
  if (code == EFFECT_CMD_PREPARE) {
    setParams(s, reinterpret_cast<const XmlNode*>(lparam));
  } else if (code == EFFECT_CMD_RUN) {
    FrameLayer_setTimer(layer, kTimerMove);
    FrameLayer_setTimer(layer, kTimerEmit);
    FrameLayer_SetVisible(layer, 1);
  }
  return 0;
}

void timer(FrameLayer* layer, FrameLayerTimer* t) {
  ParticleSystem* s = systemOf(layer);
  if (t->id == kTimerMove) {
    update(s);
    if (!s->particles.empty()) Render_invalidate();
  } else if (t->id == kTimerEmit && Clock_now() - t->startTime >= kEmitEvery) {
    emit(s, 0);
    // Set again after each particle, so a late tick emits one particle and does not catch up on
    // the missed ones.
    FrameLayer_setTimer(layer, kTimerEmit);
  }
}

}  // namespace

void EffectParticle_registerClass() {
  FrameLayerClass cls{};
  cls.onCreate = create;
  cls.onDestroy = destroy;
  cls.onCommand = command;
  cls.onDraw = [](FrameLayer* layer, FrameLayerDrawContext* context) { draw(systemOf(layer), context); };
  cls.onTimer = timer;
  Effects_registerClass(u"effect_particle", cls);
}

const std::vector<ParticleSystemParticle>& EffectParticle_particles(FrameLayer* layer) {
  // A lasting empty list, so that the returned reference stays valid when the layer does not
  // match.
  static const std::vector<ParticleSystemParticle> none;
  if (!layer || !layer->cls || std::u16string_view(layer->cls->name) != u"effect_particle" || !layer->data) return none;
  return systemOf(layer)->particles;
}

bool EffectParticle_geometry(FrameLayer* layer, ParticleSystemGeometry* out) {
  if (!layer || !layer->cls || std::u16string_view(layer->cls->name) != u"effect_particle" || !layer->data) return false;
  ParticleSystem* s = systemOf(layer);
  if (!s->ready) return false;
  *out = s->geometry;
  return true;
}
