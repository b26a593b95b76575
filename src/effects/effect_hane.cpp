// effect_hane and the mesh emitter (effect_hane.h).
#include "effects/effect_hane.h"

#include <cmath>
#include <cstring>

#include "effects/effects.h"
#include "effects/effects_internal.h"
#include "format/xml.h"
#include "platform/gfx/gfx_mesh.h"
#include "platform/random.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/geometry.h"
#include "scene/frame_layer.h"

namespace {

constexpr float kPi = 3.14159265f;
// Must agree with HaneState, whose arrays hold 100 particles and 600 vertices, six for a
// particle's two triangles.
constexpr int kParticles = 100;

// Written by the run command and the timer and read by draw, so a redraw between two ticks shows
// the particles unmoved.
float& haneClock() {
  static float clock = 0;
  return clock;
}

// The mesh's buffers locked read-only for the scope.
class MeshReader {
public:
  explicit MeshReader(GfxMesh* mesh) : mesh_(mesh) {
    void* v = nullptr;
    void* i = nullptr;
    if (!mesh || Gfx_Failed(mesh->LockVertexBuffer(D3DLOCK_READONLY, &v))) return;
    // Both locks are held or neither. vertices_ is set after both succeed, so it also tells
    // triangles() and the destructor whether there is anything to read or unlock.
    if (Gfx_Failed(mesh->LockIndexBuffer(D3DLOCK_READONLY, &i))) {
      mesh->UnlockVertexBuffer();
      return;
    }
    vertices_ = static_cast<const uint8_t*>(v);
    indices_ = static_cast<const uint16_t*>(i);
    stride_ = mesh->GetNumBytesPerVertex();
    triangles_ = int(mesh->GetNumFaces());
  }
  ~MeshReader() {
    if (!vertices_) return;
    mesh_->UnlockIndexBuffer();
    mesh_->UnlockVertexBuffer();
  }
  MeshReader(const MeshReader&) = delete;
  MeshReader& operator=(const MeshReader&) = delete;
  int triangles() const { return vertices_ ? triangles_ : 0; }
  // Corner c (0..2) of triangle t.
  D3DXVECTOR3 corner(int t, int c) const {
    // The position is taken from the start of the vertex. Callers check t against triangles()
    // first, as nothing is checked here.
    D3DXVECTOR3 p;
    std::memcpy(&p, vertices_ + size_t(indices_[t * 3 + c]) * stride_, sizeof p);
    return p;
  }

private:
  GfxMesh* mesh_;
  const uint8_t* vertices_ = nullptr;
  const uint16_t* indices_ = nullptr;
  uint32_t stride_ = 0;
  int triangles_ = 0;
};

// a + s (b - a) + s t (c - b), with s and t two fresh fractions.
D3DXVECTOR3 pointOn(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
  // With s and t from 0 to 1 the point stays inside the triangle: s = 0 gives a, s = 1 with t =
  // 0.5 the middle of the side from b to c.
  float s = ParticleFx_random(), t = ParticleFx_random();
  return {a.x + s * (b.x - a.x) + s * t * (c.x - b.x), a.y + s * (b.y - a.y) + s * t * (c.y - b.y),
          a.z + s * (b.z - a.z) + s * t * (c.z - b.z)};
}

D3DXVECTOR3 midpoint(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}

HaneState* stateOf(FrameLayer* layer) { return static_cast<HaneState*>(layer->data); }

void release(HaneState* s) {
  if (s->texture) s->texture->Release();
  if (s->mesh) s->mesh->Release();
  // Cleared so that a second release, as when load or destroy follows a device event, does
  // nothing.
  s->texture = nullptr;
  s->mesh = nullptr;
}

void load(HaneState* s) {
  release(s);
  // meshName stays in the state, which lets the event after a device reset load the same mesh
  // again. The vertex format is position only, as MeshReader expects.
  s->mesh = loadMesh(s->meshName.c_str(), D3DFVF_XYZ);
  s->texture = Effect_loadTexture(u"tex\\yuki.png");
}

// A new life for the particle, born at b; nothing without a mesh with triangles.
void spawn(HaneState* s, HaneParticle* p, float b) {
  MeshReader mesh(s->mesh);
  if (mesh.triangles() == 0) return;
  // Every triangle has the same chance whatever its area, so finely divided parts of the mesh give
  // off more particles. The area table below isn't used here.
  int t = Random_Next() % mesh.triangles();
  p->start = pointOn(mesh.corner(t, 0), mesh.corner(t, 1), mesh.corner(t, 2));
  p->start.x *= 1000;
  p->start.y *= 1000;
  // Half sizes run from 4 to 16.
  p->halfSize = (ParticleFx_random() * 0.75f + 0.25f) * 16;
  D3DXVECTOR3 d{ParticleFx_random() * 2 - 1, ParticleFx_random() * 2 - 1, ParticleFx_random() * 2 - 1};
  // The direction is random and independent of the triangle. A zero vector can't be normalised, so
  // it is left as it is and the particle stays in place.
  if (D3DXVec3Length(&d) > 0) D3DXVec3Normalize(&d, &d);
  // A unit pull against the movement. It is small beside speeds of 10 to 50, so particles slow
  // down slightly and don't turn back within their life of at most 1 s.
  p->acceleration = {-d.x, -d.y, -d.z};
  float speed = ParticleFx_random() * 40 + 10;
  p->velocity = {d.x * speed, d.y * speed, d.z * speed};
  p->birth = b;
  p->life = ParticleFx_random() * 0.5f + 0.5f;
}

void destroy(FrameLayer* layer) {
  HaneState* s = stateOf(layer);
  if (!s) return;
  release(s);
  delete s;
  layer->data = nullptr;
}

void event(FrameLayer* layer, int code, intptr_t, void*) {
  if (code == DEVICE_EVENT_BEFORE_RESET) release(stateOf(layer));
  else if (code == DEVICE_EVENT_AFTER_RESET) load(stateOf(layer));
}

intptr_t command(FrameLayer* layer, int command, WPARAM, LPARAM lparam) {
  HaneState* s = stateOf(layer);
  if (command == EFFECT_CMD_PREPARE) {
    auto* node = reinterpret_cast<const XmlNode*>(lparam);
    s->meshName = node ? XmlNode_getAttr(node, u"mesh-src") : u"";
    load(s);
  } else if (command == EFFECT_CMD_RUN) {
    float clock = haneClock() = ParticleFx_seconds();
    // Particle i is born i/100 s in the past, so they don't all pulse together. One with i = 80
    // and a life of 0.6 s is already over and is reborn at the first draw.
    for (int i = 0; i < kParticles; i++) spawn(s, &s->particles[i], clock - float(i) / 100);
    FrameLayer_setTimer(layer, 0);
  }
  return 0;
}

void timer(FrameLayer*, FrameLayerTimer*) {
  // Nothing moves here: draw works out each position from the clock, so late or missed ticks don't
  // change the paths.
  haneClock() = ParticleFx_seconds();
  Render_invalidate();
}

void draw(FrameLayer* layer, FrameLayerDrawContext* context) {
  HaneState* s = stateOf(layer);
  if (!s->mesh) return;
  float clock = haneClock(), a = context->alpha;
  // Expired particles are replaced before the vertices are built, so a new one starts this frame
  // at age 0 and alpha 0.
  for (HaneParticle& p : s->particles)
    if (p.birth + p.life <= clock) spawn(s, &p, clock);
  for (int i = 0; i < kParticles; i++) {
    const HaneParticle& p = s->particles[i];
    float t = clock - p.birth;
    // At full layer alpha this rises from 0 to 1 at half the life and falls back: age 0.2 of 0.8 s
    // gives sin(45 degrees), about 0.71. A particle that was never spawned has life 0 and stays
    // invisible, with no division by zero.
    float alpha = p.life > 0 ? std::sin(t / p.life * a * kPi) : 0;
    ParticlePlacement at;
    // The pull enters as t squared without a half: speed 30 along x against a pull of 1 gives 15 -
    // 0.25 = 14.75 units after 0.5 s.
    at.x = p.start.x + p.velocity.x * t + p.acceleration.x * t * t;
    at.y = p.start.y + p.velocity.y * t + p.acceleration.y * t * t;
    at.z = p.start.z + p.velocity.z * t + p.acceleration.z * t * t;
    float h = p.halfSize;
    ParticleFx_quad(&s->vertices[i * 6], PARTICLE_POOL_ORDER, -h, -h, h, h, kParticleQuarterGrid[0],
                    ParticleFx_white(alpha), at);
  }
  if (!s->texture) return;
  Render_setTransform(D3DTS_WORLD, &context->world);
  Render_setRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
  Render_setFVF(PARTICLE_VERTEX_FVF);
  // Colour is the texture times the white factor; alpha is the texture's times the vertex's, which
  // carries the fade of each particle.
  Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  ParticleFx_setBlend(true);
  Render_setTexture(0, s->texture);
  Render_drawUP(D3DPT_TRIANGLELIST, kParticles * 2, s->vertices, sizeof(ParticleVertex));
  Render_setTexture(0, nullptr);
  ParticleFx_setBlend(false);
}

}  // namespace

float EffectHane_clock() { return haneClock(); }

std::vector<float>* MeshEmitter_buildAreaTable(std::vector<float>* table, GfxMesh* mesh) {
  MeshReader reader(mesh);
  int n = reader.triangles();
  table->assign(size_t(n), 0.0f);
  double total = 0;
  for (int t = 0; t < n; t++) {
    D3DXVECTOR3 a = reader.corner(t, 0), b = reader.corner(t, 1), c = reader.corner(t, 2);
    // Summed in double so that small triangles still count once the total is large. Areas 1, 3 and
    // 4 end up as 0.125, 0.5 and 1.
    total += Geom_triangleArea(&a, &b, &c);
    (*table)[size_t(t)] = float(total);
  }
  for (int t = 0; t < n; t++)
    (*table)[size_t(t)] = total > 0 ? float((*table)[size_t(t)] / total) : float(t + 1) / float(n);
  // Rounding could leave the last entry just below 1, and a search with a fraction above it would
  // then find no triangle.
  if (n > 0) table->back() = 1.0f;
  return table;
}

int MeshEmitter_randomPoint(GfxMesh* mesh, int triangle, D3DXVECTOR3* out) {
  MeshReader reader(mesh);
  // Also catches a null mesh or one that can't be locked, as the reader then reports 0 triangles.
  if (triangle < 0 || triangle >= reader.triangles()) return 0;
  D3DXVECTOR3 a = reader.corner(triangle, 0), b = reader.corner(triangle, 1), c = reader.corner(triangle, 2);
  for (int i = 0; i < 8; i++) {
    // The midpoints cut the triangle into four of equal area: one at each corner and one in the
    // middle. They are computed before the switch because the cases overwrite the corners. Eight
    // rounds pick one of 65536 equal pieces, which spreads the points evenly over the area.
    D3DXVECTOR3 ab = midpoint(a, b), bc = midpoint(b, c), ac = midpoint(a, c);
    switch (Random_Next() % 4) {
      case 0: b = ab, c = ac; break;
      case 1: a = ab, c = bc; break;
      case 2: a = bc, b = ab, c = ac; break;
      default: a = ac, b = bc; break;
    }
  }
  D3DXVECTOR3 p = pointOn(a, b, c);
  *out = {p.x * 1000, p.y * 1000, 0};
  return 1;
}

void EffectHane_registerClass() {
  FrameLayerClass cls{};
  cls.onCreate = Effects_createRecord<HaneState>;
  cls.onDestroy = destroy;
  cls.onEvent = event;
  cls.onCommand = command;
  cls.onDraw = draw;
  cls.onTimer = timer;
  Effects_registerClass(u"effect_hane", cls);
}
