// The emitter particle family (particle_emitters.h).
//
// Sections: the emitter machinery (schedule, slots, registration); the nine classes.
#include "effects/particle_emitters.h"

#include <cmath>
#include <vector>

#include "base/rect.h"
#include "base/wstr.h"
#include "effects/effects_internal.h"
#include "format/xml.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "scene/frame_layer.h"

namespace {

// Runs nine kinds of sprite particles on frame layers through one set of callback templates, each
// instantiated with a small struct that supplies settings, texture, birth values and quads.
// Prepare stores the XML settings in the layer's state, run loads the texture and starts the
// timer, a tick drops dead particles and adds new ones, and draw turns the rest into one triangle
// list. Particles keep only their birth values; position, angle and opacity are worked out from
// the clock at draw time. Prepare has to come before run, which uses the stored speed and source.
constexpr float kPi = 3.14159265f;

// ---- the emitter machinery ----------------------------------------------------------------------
//
// A class C gives: State, Particle, name, texture(State*), params(State*, node), spawn(State*,
// Particle*), build(State*, Particle, layer opacity, ParticleVertex[6]), additive(State*),
// and the flags camera3D (the 3D particle camera) and burst (effect_smoke3's schedule).

template <class C>
typename C::State* stateOf(FrameLayer* layer) {
  // layer->data is untyped, so C must be the class this layer was registered with; another C would
  // read the record as the wrong type.
  return static_cast<typename C::State*>(layer->data);
}

// The vertices of one emitter draw, kept by all the emitters (main thread).
std::vector<ParticleVertex>& drawVertices() {
  // The buffer keeps its capacity between draws. Its contents hold for one draw only, since the
  // next emitter overwrites them.
  static std::vector<ParticleVertex> v;
  return v;
}

// Appends a particle for the slot at birth, unless 1000 live; false when the cap was met.
template <class C>
bool spawnSlot(typename C::State* s, float birth) {
  if (s->particles.size() >= size_t(PARTICLE_MAX_LIVE)) return false;
  typename C::Particle p{};
  // Set before C::spawn, because Smoke3::spawn derives position, drift and size from the birth
  // time.
  p.birth = birth;
  C::spawn(s, &p);
  s->particles.push_back(p);
  return true;
}

// Spawns the slots from `spawned` up to elapsed (emitter seconds since the start); slots at
// times above `until` are not reached. Once 1000 live, the slots up to elapsed are passed at
// once: nothing is erased within a step, so each of them would find the cap.
template <class C>
void spawnSlots(typename C::State* s, float elapsed, float offset) {
  // Slot times are multiplied out from the slot number rather than summed, so rounding does not
  // build up. Slot 0 is due at once: at interval 0.25 with 1 second elapsed, slots 0 to 4 are
  // reached, which makes five particles.
  while (float(s->spawned) * s->interval <= elapsed) {
    // The offset moves a slot time onto the clock that ageOf subtracts from: start for the
    // continuous classes, 0 for a burst, whose clock already counts from its start.
    if (!spawnSlot<C>(s, float(s->spawned) * s->interval + offset)) {
      // Jumps to the first slot after elapsed: interval 0.25 and elapsed 2.6 give floor(10.4) + 1
      // = 11, the slot at 2.75.
      s->spawned = std::floor(double(elapsed) / double(s->interval)) + 1;
      break;
    }
    s->spawned += 1;
  }
}

// Erasing comes before spawning, so places freed under the cap can be filled in the same tick.
// Time is read afresh rather than added up per tick, so after a late tick a continuous class
// catches up on the slots it missed.
template <class C>
void step(typename C::State* s) {
  // Speed scales the whole clock and not just its rate, so a start taken under another speed does
  // not match it until the next restart.
  float now = ParticleFx_seconds() * s->speed;
  s->clock = C::burst ? now - s->start : now;
  // erase_if keeps the survivors in order and new particles go to the back, which keeps the vector
  // oldest first. A particle at exactly its full life stays for this tick, at an opacity of about
  // zero.
  std::erase_if(s->particles, [&](const typename C::Particle& p) { return (s->clock - p.birth) / p.life > 1; });
  if (!C::burst) spawnSlots<C>(s, s->clock - s->start, s->start);
  else if (s->clock <= 0.1f) spawnSlots<C>(s, s->clock, 0);
}

// The texture is loaded again on each run, which is when a source changed by Kaisou::params or
// Kawaii::params takes effect.
template <class C>
void restart(FrameLayer* layer) {
  typename C::State* s = stateOf<C>(layer);
  C::texture(s);
  // With 20 emitter seconds on the clock, a continuous class gets start 19, so an immediate tick
  // at interval 0.01 finds about 100 slots due. A burst gets start 20 and finds only slot 0 due.
  s->start = s->clock = ParticleFx_seconds() * s->speed - (C::burst ? 0 : 1);
  s->spawned = 0;
  FrameLayer_setTimer(layer, 0);
}

// The record handed to the lambda is the State passed in here, which makes the downcast valid. The
// lambda captures nothing, because ParticleFx_deviceEvent takes a plain function pointer.
template <class C>
void event(FrameLayer* layer, int code, intptr_t, void*) {
  ParticleFx_deviceEvent(stateOf<C>(layer), code,
                         [](ParticleFxRecord* r) { C::texture(static_cast<typename C::State*>(r)); });
}

// For EFFECT_CMD_PREPARE lparam is the XML node; for EFFECT_CMD_RUN it is not looked at. Other
// commands do nothing, and the result is 0 in all cases.
template <class C>
intptr_t command(FrameLayer* layer, int command, WPARAM, LPARAM lparam) {
  if (command == EFFECT_CMD_PREPARE) C::params(stateOf<C>(layer), reinterpret_cast<const XmlNode*>(lparam));
  else if (command == EFFECT_CMD_RUN) restart<C>(layer);
  return 0;
}

template <class C>
void timer(FrameLayer* layer, FrameLayerTimer*) {
  step<C>(stateOf<C>(layer));
  Render_invalidate();
}

// Returns before touching the device when there is no texture or no live particle, so the state is
// put back only on the path that changed it.
template <class C>
void draw(FrameLayer* layer, FrameLayerDrawContext* context) {
  typename C::State* s = stateOf<C>(layer);
  if (!s->texture || s->particles.empty()) return;
  Render_setTransform(D3DTS_WORLD, &context->world);
  // Replaces view and projection only; the layer's world transform set above still applies to the
  // 3D classes.
  if (C::camera3D) ParticleFx_apply3DCamera();
  Render_setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  ParticleFx_setBlend(C::additive(s));
  Render_setTexture(0, s->texture);
  Render_setFVF(PARTICLE_VERTEX_FVF);
  ParticleFx_setRecipe(PARTICLE_RECIPE_DIFFUSE);
  // One list of every particle's two triangles, oldest first: the picture of one draw per
  // particle, for one call.
  std::vector<ParticleVertex>& v = drawVertices();
  // resize leaves old vertices in place, so C::build has to write all six of its entries. 1000
  // particles make 6000 vertices and 2000 triangles.
  v.resize(s->particles.size() * 6);
  for (size_t i = 0; i < s->particles.size(); i++) C::build(s, s->particles[i], context->alpha, &v[i * 6]);
  Render_drawUP(D3DPT_TRIANGLELIST, uint32_t(s->particles.size() * 2), v.data(), sizeof(ParticleVertex));
  // Texture, blending and recipe go back to plain values, so that additive blending does not leak
  // into whatever is drawn next.
  Render_setTexture(0, nullptr);
  ParticleFx_setBlend(false);
  ParticleFx_setRecipe(PARTICLE_RECIPE_DIFFUSE);
  if (!C::burst) ParticleFx_restoreCamera3();
}

// The callbacks that are not assigned stay null. Create and destroy are chosen by State, because
// the record owns a vector, and in some classes a string, and must be destroyed as its real type.
template <class C>
void registerEmitter() {
  FrameLayerClass cls{};
  cls.onCreate = Effects_createRecord<typename C::State>;
  cls.onDestroy = ParticleFx_destroy<typename C::State>;
  cls.onEvent = event<C>;
  cls.onCommand = command<C>;
  cls.onDraw = draw<C>;
  cls.onTimer = timer<C>;
  Effects_registerClass(C::name, cls);
}

// Age fraction, age and opacity of a particle at the state's clock.
struct Age {
  // u goes from 0 at birth to 1 at the end of life, age is in emitter seconds, and o already
  // includes the layer's opacity.
  float u, age, o;
};
// Opacity is half a sine wave with its peak at mid-life: life 0.8 at age 0.2 gives u = 0.25 and
// about 0.71 of alpha. life must not be 0; the spawn functions give at least 0.1.
Age ageOf(const ParticleFxState* s, const EmitterParticle& p, float alpha) {
  float age = s->clock - p.birth, u = age / p.life;
  return {u, age, std::sin(kPi * u) * alpha};
}

// Half-extent h about (x, y, z), whole texture, unrotated.
void square(ParticleVertex out[6], float x, float y, float z, float h, uint32_t colour) {
  ParticlePlacement at;
  at.x = x;
  at.y = y;
  at.z = z;
  // h is half an edge, so a size of 10 draws a square 20 units wide.
  ParticleFx_quad(out, PARTICLE_EMITTER_ORDER, -h, -h, h, h, kParticleWholeTexture, colour, at);
}

// ---- the nine classes ---------------------------------------------------------------------------

void readSource(const XmlNode* node, std::u16string* source) {
  // Without a node text is null, so this relies on WStr_IsBlank counting null as blank. The text
  // is copied into source, so the reload after a device reset does not need the node.
  const char16_t* text = node ? XmlNode_getAttr(node, u"src") : nullptr;
  *source = WStr_IsBlank(text) ? u"kawaii" : text;
}

// source is a bare name without folder or extension.
void loadSource(ParticleFxRecord* record, const std::u16string& source) {
  std::u16string name = u"tex\\" + source + u".png";
  ParticleFx_loadTexture(record, name.c_str());
}

// Inherited by the classes that have only these two keys, and called directly by Kaisou and
// Kawaii. A count of 50 gives a slot every 0.02 emitter seconds.
struct CountSpeed {
  template <class S>
  static void params(S* s, const XmlNode* node) {
    ParticleFx_readCount(node, s, PARTICLE_MAX_LIVE, 1);
    ParticleFx_readSpeed(node, &s->speed);
  }
};

// Drifting petals: a quarter-grid cell swinging pi either way about its phase.
struct Hana : CountSpeed {
  using Particle = HanaParticle;
  using State = EmitterState<Particle>;
  static constexpr const char16_t* name = u"effect_hana";
  static constexpr bool camera3D = false, burst = false;
  static bool additive(const State*) { return false; }
  static void texture(State* s) { ParticleFx_loadTexture(s, u"tex\\hanabira.png"); }
  static void spawn(State*, Particle* p) {
    p->life = ParticleFx_range(0.5f, 1);
    p->x = ParticleFx_range(0, 1200);
    p->y = ParticleFx_range(0, 600);
    p->driftX = ParticleFx_range(-50, 50);
    // Drift is the whole way covered in a life, not a speed. y grows downward, so a negative
    // driftY carries the petal up.
    p->driftY = ParticleFx_range(-100, -200);
    p->size = ParticleFx_range(16, 32);
    p->phase = ParticleFx_range(0, 2 * kPi);
    p->cell = ParticleFx_choice(4);
  }
  static void petal(const Particle& p, const ParticleCell& cell, uint32_t colour, float u, float age,
                    ParticleVertex out[6]) {
    ParticlePlacement at;
    at.x = p.x + p.driftX * u;
    at.y = p.y + p.driftY * u;
    // The swing follows age in seconds, not u. Lives are at most 1, so the sine does not go
    // negative: a petal of life 1 turns by pi and back, one of life 0.5 ends at phase + pi.
    at.angle = kPi * std::sin(kPi * age) + p.phase;
    // size is the full edge here, unlike in the classes that draw through square.
    float h = p.size / 2;
    ParticleFx_quad(out, PARTICLE_EMITTER_ORDER, -h, -h, h, h, cell, colour, at);
  }
  static void build(const State* s, const Particle& p, float alpha, ParticleVertex out[6]) {
    Age a = ageOf(s, p, alpha);
    // The mask keeps the index inside the four-entry table.
    petal(p, kParticleQuarterGrid[p.cell & 3], ParticleFx_white(a.o), a.u, a.age, out);
  }
};

// Sprites drifting in from the border, tinted by "color", additive with "blend" "add".
struct Kaisou {
  using Particle = HanaParticle;
  using State = KaisouState;
  static constexpr const char16_t* name = u"effect_kaisou";
  static constexpr bool camera3D = false, burst = false;
  static bool additive(const State* s) { return s->blend == 1; }
  static void texture(State* s) { loadSource(s, s->source); }
  // A missing key resets count, colour, source and blend to their defaults, while speed keeps its
  // earlier value.
  static void params(State* s, const XmlNode* node) {
    CountSpeed::params(s, node);
    ParticleFx_readColour(node, &s->colour, 0xFFFFFFFF);
    readSource(node, &s->source);
    s->blend = ParticleFx_equalNoCase(node ? XmlNode_getAttr(node, u"blend") : nullptr, u"add") ? 1 : 0;
  }
  static void spawn(State*, Particle* p) {
    D3DXVECTOR2 border;
    Rect_randomBorderPoint(0, 12, 1024, 588, &border);
    // Two offsets of up to 50 add up to at most 100, with small sums likelier than large ones, so
    // births bunch around the border point.
    p->x = border.x + ParticleFx_range(-50, 50);
    p->x += ParticleFx_range(-50, 50);
    p->y = border.y + ParticleFx_range(-50, 50);
    p->y += ParticleFx_range(-50, 50);
    p->driftX = ParticleFx_range(-50, 50);
    p->driftY = ParticleFx_range(-50, 50);
    p->life = ParticleFx_range(0.5f, 1);
    p->size = ParticleFx_range(16, 128);
    p->phase = ParticleFx_range(0, 2 * kPi);
    p->cell = 0;
  }
  static void build(const State* s, const Particle& p, float alpha, ParticleVertex out[6]) {
    Age a = ageOf(s, p, alpha);
    // Shares Hana's motion. The white factor carries the fading alpha into the tint.
    Hana::petal(p, kParticleWholeTexture, Color_modulate(s->colour, ParticleFx_white(a.o)), a.u, a.age, out);
  }
};

// Twinkling sparkles that stay where they were born.
struct Kira : CountSpeed {
  using Particle = KiraParticle;
  using State = EmitterState<Particle>;
  static constexpr const char16_t* name = u"effect_kira";
  static constexpr bool camera3D = false, burst = false;
  static bool additive(const State*) { return true; }
  static void texture(State* s) { ParticleFx_loadTexture(s, u"tex\\kira.png"); }
  static void spawn(State*, Particle* p) {
    p->life = ParticleFx_range(0.5f, 1);
    p->x = ParticleFx_range(0, 1200);
    p->y = ParticleFx_range(0, 600);
    p->size = ParticleFx_range(10, 20);
  }
  static void build(const State* s, const Particle& p, float alpha, ParticleVertex out[6]) {
    square(out, p.x, p.y, 0, p.size, ParticleFx_white(ageOf(s, p, alpha).o));
  }
};

// Rising sparkles.
struct OtogiKira : CountSpeed {
  using Particle = DriftParticle;
  using State = EmitterState<Particle>;
  static constexpr const char16_t* name = u"effect_otogi_kira";
  static constexpr bool camera3D = false, burst = false;
  static bool additive(const State*) { return true; }
  static void texture(State* s) { ParticleFx_loadTexture(s, u"tex\\kira.png"); }
  static void spawn(State*, Particle* p) {
    p->x = ParticleFx_range(0, 1200);
    p->y = ParticleFx_range(0, 600);
    p->driftX = ParticleFx_range(-50, 50);
    p->driftY = ParticleFx_range(-100, -200);
    p->life = ParticleFx_range(0.5f, 1);
    p->size = ParticleFx_range(10, 20);
  }
  static void build(const State* s, const Particle& p, float alpha, ParticleVertex out[6]) {
    Age a = ageOf(s, p, alpha);
    // Motion is linear in u: born at y 300 with driftY -150, a sparkle is at y 225 halfway through
    // its life.
    square(out, p.x + p.driftX * a.u, p.y + p.driftY * a.u, 0, p.size, ParticleFx_white(a.o));
  }
};

// Rain streaks one unit wide, falling.
struct Rain : CountSpeed {
  using Particle = DriftParticle;
  using State = EmitterState<Particle>;
  static constexpr const char16_t* name = u"effect_rain";
  static constexpr bool camera3D = false, burst = false;
  static bool additive(const State*) { return false; }
  static void texture(State* s) { ParticleFx_loadTexture(s, u"tex\\hline.png"); }
  static void spawn(State*, Particle* p) {
    p->x = ParticleFx_range(0, 1200);
    p->y = ParticleFx_range(0, 600);
    p->driftX = 0;
    // Positive, so downward. Over lives of 0.5 to 1 this makes a fall of 100 to 400 units per
    // emitter second.
    p->driftY = ParticleFx_range(100, 200);
    p->life = ParticleFx_range(0.5f, 1);
    p->size = ParticleFx_range(50, 100);
  }
  static void build(const State* s, const Particle& p, float alpha, ParticleVertex out[6]) {
    Age a = ageOf(s, p, alpha);
    ParticlePlacement at;
    at.x = p.x + p.driftX * a.u;
    at.y = p.y + p.driftY * a.u;
    ParticleFx_quad(out, PARTICLE_EMITTER_ORDER, -0.5f, -p.size, 0.5f, p.size, kParticleWholeTexture,
                    ParticleFx_white(a.o), at);
  }
};

// The 3D particles' position: toward the viewer as they age.
void depthPosition(const DepthParticle& p, float u, float* x, float* y, float* z) {
  *x = p.x + std::sin(kPi * u);
  *y = p.y + std::cos(kPi * u);
  *z = p.depth * std::sin(kPi * u / 2);
}

// Small additive sprites that live at most half a second and come toward the viewer.
struct Hibana : CountSpeed {
  using Particle = DepthParticle;
  using State = EmitterState<Particle>;
  static constexpr const char16_t* name = u"effect_hibana";
  static constexpr bool camera3D = true, burst = false;
  static bool additive(const State*) { return true; }
  static void texture(State* s) { EffectHibana_loadTexture(s); }
  static void spawn(State*, Particle* p) {
    p->x = ParticleFx_range(0, 1200);
    p->y = ParticleFx_range(0, 600);
    p->depth = ParticleFx_range(-10, -100);
    p->life = ParticleFx_range(0.1f, 0.5f);
    p->size = ParticleFx_range(3, 5);
  }
  static void build(const State* s, const Particle& p, float alpha, ParticleVertex out[6]) {
    Age a = ageOf(s, p, alpha);
    float x, y, z;
    // z eases from 0 to depth on a quarter sine while x and y sway by at most 1 unit: with depth
    // -60, z is -30 at a third of the life and -60 at its end.
    depthPosition(p, a.u, &x, &y, &z);
    square(out, x, y, z, p.size, ParticleFx_white(a.o));
  }
};

// Pulsing tinted sprites.
struct Kawaii {
  using Particle = DepthParticle;
  using State = KawaiiState;
  static constexpr const char16_t* name = u"effect_kawaii";
  static constexpr bool camera3D = true, burst = false;
  static bool additive(const State*) { return false; }
  static void texture(State* s) { loadSource(s, s->source); }
  static void params(State* s, const XmlNode* node) {
    CountSpeed::params(s, node);
    ParticleFx_readColour(node, &s->colour, 0xFFFFFFFF);
    readSource(node, &s->source);
  }
  static void spawn(State*, Particle* p) {
    p->x = ParticleFx_range(0, 1200);
    p->y = ParticleFx_range(0, 600);
    p->depth = ParticleFx_range(-10, -100);
    p->life = ParticleFx_range(1, 2);
    p->size = ParticleFx_range(30, 50);
  }
  static void build(const State* s, const Particle& p, float alpha, ParticleVertex out[6]) {
    Age a = ageOf(s, p, alpha);
    float x, y, z;
    depthPosition(p, a.u, &x, &y, &z);
    // Two full pulses per life whatever its length, 10 percent either way: a size of 40 swells to
    // 44 at u = 1/8 and shrinks to 36 at u = 3/8.
    square(out, x, y, z, p.size * (1 + 0.1f * std::sin(4 * kPi * a.u)),
           Color_modulate(s->colour, ParticleFx_white(a.o)));
  }
};

// Particles spiralling from far away toward and past the eye.
struct Storm : CountSpeed {
  using Particle = StormParticle;
  using State = EmitterState<Particle>;
  static constexpr const char16_t* name = u"effect_storm";
  static constexpr bool camera3D = true, burst = false;
  static bool additive(const State*) { return true; }
  static void texture(State* s) { EffectHibana_loadTexture(s); }
  static void spawn(State*, Particle* p) {
    p->depth = ParticleFx_range(-2000, -5000);
    p->radius = ParticleFx_range(64, 2048);
    p->angle = ParticleFx_range(-2 * kPi, 2 * kPi);
    p->life = 1;
  }
  static void build(const State* s, const Particle& p, float alpha, ParticleVertex out[6]) {
    Age a = ageOf(s, p, alpha);
    // The angle doubles over the life, so pi / 2 ends at pi and a negative angle turns the other
    // way.
    float th = p.angle * (1 + a.u);
    // z starts at 1000 and falls by the size of depth. The camera's eye is at -300, so before the
    // world transform a depth of -2000 passes it at u = 0.65 and -5000 at u = 0.26.
    square(out, p.radius * std::cos(th), p.radius * std::sin(th), p.depth * a.u + 1000, 10, ParticleFx_white(a.o));
  }
};

// One burst of smoke from a side of the screen.
struct Smoke3 {
  using Particle = DriftParticle;
  using State = Smoke3State;
  static constexpr const char16_t* name = u"effect_smoke3";
  static constexpr bool camera3D = false, burst = true;
  static bool additive(const State*) { return false; }
  static void texture(State* s) { ParticleFx_loadTexture(s, u"tex\\smoke.png"); }
  static void params(State* s, const XmlNode* node) {
    // The interval is 1 / (100 * 10) = 0.001 by default, so about 100 slots fit in the 0.1 second
    // spawn window and count is roughly the size of the burst.
    ParticleFx_readCount(node, s, 100, 10);
    ParticleFx_readSpeed(node, &s->speed);
    const char16_t* dir = node ? XmlNode_getAttr(node, u"dir") : nullptr;
    // Only the first character counts and case matters: "left" works like "l", "L" does not.
    s->direction = WStr_IsBlank(dir) ? u'r' : dir[0];
  }
  static void spawn(State* s, Particle* p) {
    // Place of the birth within the burst, from 0 at its start to 1 at 0.1 seconds.
    float f = p->birth / 0.1f;
    // The birth point crosses the screen quickly at first and then slows: a third of the way
    // through the burst it has already covered 600 of the 1200 units.
    float e = ParticleFx_range(0, 160), sweep = 1200 * std::sin(f * kPi / 2);
    if (s->direction == u'l') {
      p->x = 10 - e + sweep;
      // Drift runs against the sweep, so the smoke trails back toward the side it came from.
      p->driftX = ParticleFx_range(-10, -100);
    } else {
      p->x = 1190 + e - sweep;
      p->driftX = ParticleFx_range(10, 100);
    }
    p->y = 700;
    // Early particles rise most: the added lift is 500 at f = 0 and nothing at f = 1.
    p->driftY = ParticleFx_range(-100, -200) - 500 * std::sin((1 - f) * kPi / 2);
    p->life = ParticleFx_range(0.75f, 1.5f);
    // Later particles are smaller: 100 to 200 at f = 0, 20 to 50 at f = 1.
    p->size = ParticleFx_range(100 - 80 * f, 200 - 150 * f);
  }
  static void build(const State* s, const Particle& p, float alpha, ParticleVertex out[6]) {
    Age a = ageOf(s, p, alpha);
    // The squared term pulls the smoke down late in life: a driftY of -150 ends 100 units up, not
    // 150.
    square(out, p.x + p.driftX * a.u, p.y + p.driftY * a.u + 50 * a.u * a.u, 0, p.size, ParticleFx_white(a.o));
  }
};

}  // namespace

// Each of these functions instantiates its own set of callbacks, while the vertex buffer stays
// common to all nine.
void EffectHana_registerClass() { registerEmitter<Hana>(); }
void EffectKaisou_registerClass() { registerEmitter<Kaisou>(); }
void EffectKira_registerClass() { registerEmitter<Kira>(); }
void EffectOtogiKira_registerClass() { registerEmitter<OtogiKira>(); }
void EffectRain_registerClass() { registerEmitter<Rain>(); }
void EffectHibana_registerClass() { registerEmitter<Hibana>(); }
void EffectKawaii_registerClass() { registerEmitter<Kawaii>(); }
void EffectStorm_registerClass() { registerEmitter<Storm>(); }
void EffectSmoke3_registerClass() { registerEmitter<Smoke3>(); }
