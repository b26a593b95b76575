// The fixed-pool sprite family (particle_pools.h).
//
// Sections: clocks and progress; the pool machinery (slots, registration); the classes.
#include "effects/particle_pools.h"

#include <algorithm>
#include <cmath>

#include "effects/effects_internal.h"
#include "format/xml.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"

namespace {

// Builds eight looping sprite effects from small class descriptions, which registerPool turns into
// layer slots through templates resolved at compile time. The prepare command loads the texture
// and reads parameters; the run command restarts the sprites and starts timer 0, whose ticks move
// a clock and ask for a redraw. A sprite stores the ends, start time and length of its run but no
// current position: each draw works that out from the clock, so the clock must be set before
// sprites are started or drawn. The clocks are shared by all layers of a class, except for
// effect_sakura, which keeps its own in the record.
constexpr float kPi = 3.14159265f;

// ---- clocks and progress --------------------------------------------------------------------------

// The class-wide clocks: system milliseconds (effect_syouten: seconds) at the last restart or tick
// of any layer of the class.
struct PoolClocks {
  uint32_t rakuu = 0, yuki = 0, hanahubuki = 0, ice2 = 0, smoke = 0, ryuusi = 0;
  float syouten = 0;
};
// One instance, built on first use and returned by reference, so the classes' clock() accessors
// can be assigned through.
PoolClocks& clocks() {
  static PoolClocks c;
  return c;
}

// Nothing here guards against a life of 0; a sprite that was given a run has a life of 5 to 7
// seconds.
float secondsProgress(float clock, float birth, float life) { return std::min((clock - birth) / life, 1.0f); }

}  // namespace

// A duration of 0 counts as finished, which also avoids dividing by zero. With clock 1500, start
// 1000 and duration 2000 the result is 500 / 2000 = 0.25.
float PoolSprite_progress(uint32_t clock, uint32_t startTime, uint32_t duration) {
  return duration ? std::min(float(clock - startTime) / float(duration), 1.0f) : 1.0f;
}

// The subtraction wraps with the clock: a start set 250 ms before clock 100 is stored as
// 4294967146, and 100 minus that is again 250. A zeroed sprite has duration 0 and is therefore
// over at any clock value; this is how sprites without a first run get one at the first draw.
bool PoolSprite_over(uint32_t clock, uint32_t startTime, uint32_t duration) { return clock - startTime >= duration; }

namespace {

// ---- the pool machinery -------------------------------------------------------------------------
//
// A class C gives: State, name, texture file, params(State*, node), restart(State*), tick(State*),
// respawn(State*) (before each draw), render(State*, opacity) (the device part, texture bound).

template <class C>
typename C::State* stateOf(FrameLayer* layer) {
  // The cast is unchecked: it relies on create having stored exactly this State in the layer.
  return static_cast<typename C::State*>(layer->data);
}

template <class C>
void loadTexture(typename C::State* s) {
  ParticleFx_loadTexture(s, C::file);
}

template <class C>
void event(FrameLayer* layer, int code, intptr_t, void*) {
  // The device event helper knows only the base record, so the loader casts back to the class's
  // State. The lambda captures nothing because it must convert to a plain function pointer.
  auto load = [](ParticleFxRecord* r) { loadTexture<C>(static_cast<typename C::State*>(r)); };
  // The class's own handler sees only the codes that the device event helper did not take.
  if (!ParticleFx_deviceEvent(stateOf<C>(layer), code, load)) C::otherEvent(layer, code);
}

template <class C>
intptr_t command(FrameLayer* layer, int command, WPARAM, LPARAM lparam) {
  typename C::State* s = stateOf<C>(layer);
  if (command == EFFECT_CMD_PREPARE) {
    loadTexture<C>(s);
    C::params(s, reinterpret_cast<const XmlNode*>(lparam));
  } else if (command == EFFECT_CMD_RUN) {
    // The restart sets the clock and the runs before the timer starts, so the first tick already
    // finds a consistent pool.
    C::restart(s);
    FrameLayer_setTimer(layer, 0);
  }
  return 0;
}

template <class C>
void timer(FrameLayer* layer, FrameLayerTimer*) {
  C::tick(stateOf<C>(layer));
  Render_invalidate();
}

template <class C>
void draw(FrameLayer* layer, FrameLayerDrawContext* context) {
  typename C::State* s = stateOf<C>(layer);
  // This comes before the texture test, so runs handled by respawn keep being renewed even while
  // there is no texture to draw.
  C::respawn(s);
  if (!s->texture) return;
  D3DXMATRIX world = context->world;
  if (C::tiltZ != 0 || C::tiltX != 0) {
    D3DXMATRIX z, x;
    D3DXMatrixRotationZ(&z, C::tiltZ);
    D3DXMatrixRotationX(&x, C::tiltX);
    // D3DX matrices act on row vectors, so the left factor applies first: the sprite plane is
    // turned about z, then about x, and only then placed by the layer's world matrix. Swapping the
    // factors would tilt the layer's position as well.
    D3DXMatrixMultiply(&z, &z, &x);
    D3DXMatrixMultiply(&world, &z, &context->world);
  }
  Render_setTransform(D3DTS_WORLD, &world);
  Render_setRenderState(D3DRS_ALPHABLENDENABLE, 1);
  C::render(s, context->alpha);
  // Unbinding keeps stage 0 from holding on to the record's texture after the draw, when a device
  // loss or the destroy slot may release it.
  Render_setTexture(0, nullptr);
}

template <class C>
void registerPool() {
  FrameLayerClass cls{};
  cls.onCreate = C::create;
  // The destroy slot deletes the record as C::State, so C::create must allocate that same type.
  cls.onDestroy = ParticleFx_destroy<typename C::State>;
  cls.onEvent = event<C>;
  cls.onCommand = command<C>;
  cls.onDraw = draw<C>;
  cls.onTimer = timer<C>;
  Effects_registerClass(C::name, cls);
}

// Defaults of a class's slots.
template <typename S>
struct PoolDefaults {
  using State = S;
  // A class overrides any of these by declaring the same name, which hides the default; nothing is
  // virtual, and the templates always ask through C.
  static constexpr float tiltZ = 0, tiltX = 0;
  static int create(FrameLayer* layer) { return Effects_createRecord<S>(layer); }
  static void params(State*, const XmlNode*) {}
  static void otherEvent(FrameLayer*, int) {}
};

// The factor recipe's draw of a record's UV vertices.
template <int N>
void drawFactor(ParticleFxRecord* s, const ParticleVertexUV* vertices, float opacity) {
  // These vertices carry no colour, so the layer's opacity goes through the texture factor and
  // applies to the whole pool alike; single sprites cannot fade here.
  ParticleFx_setFactorOpacity(opacity);
  Render_setFVF(PARTICLE_VERTEX_UV_FVF);
  ParticleFx_setRecipe(PARTICLE_RECIPE_FACTOR);
  ParticleFx_setBlend(false);
  Render_setTexture(0, s->texture);
  // Two triangles a sprite, so the array must hold N x 6 vertices.
  Render_drawUP(D3DPT_TRIANGLELIST, N * 2, vertices, sizeof(ParticleVertexUV));
}

// ---- the classes -------------------------------------------------------------------------------------

// A sprite swaying 32 units and turning up to half a turn either way, one sway a run.
void swaying(const PoolSprite& p, float t, const ParticleCell& cell, ParticleVertexUV* out) {
  // One full sine wave a run: 0 at t = 0, 0.5 and 1, so the sprite starts and ends upright on its
  // straight path. At t = 0.25 it is 32 units to the right and turned by pi, at t = 0.75 the same
  // to the other side.
  float g = std::sin(2 * kPi * t);
  ParticlePlacement at;
  at.x = p.startX + (p.endX - p.startX) * t + 32 * g;
  at.y = p.startY + (p.endY - p.startY) * t;
  at.angle = kPi * g;
  ParticleFx_quad(out, PARTICLE_POOL_ORDER, -p.size, -p.size, p.size, p.size, cell, at);
}

// The size is half the side of the quad: with sizeScale 64 it is 16 to 64, giving sprites 32 to
// 128 units wide. The start is passed in so that a restart can date runs back.
void fallingRun(PoolSprite* p, uint32_t start, float sizeScale, int cells) {
  p->startX = ParticleFx_range(-512, 512);
  p->endX = ParticleFx_range(-512, 512);
  p->size = ParticleFx_range(0.25f, 1) * sizeScale;
  // The start and end lie one half side beyond the -300..300 range, so the sprite is outside it
  // when its run is exchanged and the jump back is not seen.
  p->startY = -300 - p->size;
  p->endY = 300 + p->size;
  p->duration = uint32_t(ParticleFx_range(5000, 7000));
  p->cell = ParticleFx_choice(cells);
  p->startTime = start;
}

// The falling pools on the millisecond clock: effect_rakuu, _yuki, _hanahubuki and _ice2. D gives
// N, clock(), stagger (0: no first runs), newRun(PoolSprite*, start) and place(sprite, t,
// vertices).
template <class D, int N>
struct Falling : PoolDefaults<PoolState<PoolSprite, N, ParticleVertexUV>> {
  using State = PoolState<PoolSprite, N, ParticleVertexUV>;
  // With a stagger, sprite i begins stagger x i milliseconds in the past, which spreads the pool
  // along its path at once. With stagger 0 the sprites are left alone: new ones are still zeroed
  // and start at the next draw, while those of an earlier start carry on.
  static void restart(State* s) {
    uint32_t now = ParticleFx_millis();
    D::clock() = now;
    if (D::stagger)
      for (int i = 0; i < N; i++) D::newRun(&s->sprites[i], now - uint32_t(D::stagger * i));
  }
  static void tick(State*) { D::clock() = ParticleFx_millis(); }
  // New runs begin at the clock value of this draw, not at the moment the old run ended, so time
  // overshot by a late draw is dropped.
  static void respawn(State* s) {
    uint32_t clock = D::clock();
    for (PoolSprite& p : s->sprites)
      if (PoolSprite_over(clock, p.startTime, p.duration)) D::newRun(&p, clock);
  }
  // The default run and look: a falling, swaying sprite of a quarter-grid cell.
  static void newRun(PoolSprite* p, uint32_t start) { fallingRun(p, start, D::sizeScale, D::cells); }
  // The mask keeps the index inside the four-cell table whatever the cell holds.
  static void place(const PoolSprite& p, float t, ParticleVertexUV* out) {
    swaying(p, t, kParticleQuarterGrid[p.cell & 3], out);
  }
  // Placement goes through D, so a class's own place replaces the default. The clock is read once,
  // which puts every sprite of the frame at the same moment.
  static void render(State* s, float opacity) {
    uint32_t clock = D::clock();
    for (int i = 0; i < N; i++) {
      const PoolSprite& p = s->sprites[i];
      D::place(p, PoolSprite_progress(clock, p.startTime, p.duration), &s->vertices[i * 6]);
    }
    drawFactor<N>(s, s->vertices, opacity);
  }
};

// Leaves: 20, up to 64 units, three cells, a quarter of a second apart at first.
struct Rakuu : Falling<Rakuu, 20> {
  static constexpr const char16_t* name = u"effect_rakuu";
  static constexpr const char16_t* file = u"tex\\rakuu.png";
  // The last leaf starts 19 x 250 = 4750 ms back, less than the shortest run of 5000 ms, so no
  // leaf is already over at the restart. Raising the stagger or the count can break this.
  static constexpr int stagger = 250, cells = 3;
  static constexpr float sizeScale = 64;
  static uint32_t& clock() { return clocks().rakuu; }
};

// Snow: 40 flakes, up to 16 units, two cells, an eighth of a second apart at first.
struct Yuki : Falling<Yuki, 40> {
  static constexpr const char16_t* name = u"effect_yuki";
  static constexpr const char16_t* file = u"tex\\yuki.png";
  // Here too the oldest start, 39 x 125 = 4875 ms back, stays under the shortest run of 5000 ms.
  static constexpr int stagger = 125, cells = 2;
  static constexpr float sizeScale = 16;
  static uint32_t& clock() { return clocks().yuki; }
};

// Sprites that cross sideways from one edge to the other while turning once. It needs no sizeScale
// or cells, because its own newRun hides the default and the default's body is then never
// instantiated.
struct Hanahubuki : Falling<Hanahubuki, 20> {
  static constexpr const char16_t* name = u"effect_hanahubuki";
  static constexpr const char16_t* file = u"tex\\hanahubuki.png";
  static constexpr int stagger = 0;
  static uint32_t& clock() { return clocks().hanahubuki; }
  static void newRun(PoolSprite* p, uint32_t start) {
    p->size = ParticleFx_range(0.25f, 1) * 64;
    float far = 512 + p->size;
    // Half the runs go left to right and half the other way. Both ends lie one half side past 512,
    // so the sprite enters and leaves out of range.
    if (ParticleFx_choice(2) == 0) p->startX = -far, p->endX = far;
    else p->startX = far, p->endX = -far;
    p->startY = ParticleFx_range(-300, 300);
    p->endY = ParticleFx_range(-300, 300);
    p->duration = uint32_t(ParticleFx_range(1000, 3000));
    p->cell = ParticleFx_choice(3);
    p->startTime = start;
  }
  static void place(const PoolSprite& p, float t, ParticleVertexUV* out) {
    ParticlePlacement at;
    at.x = p.startX + (p.endX - p.startX) * t;
    at.y = p.startY + (p.endY - p.startY) * t;
    // Exactly one turn a run, in the same sense for both directions of travel; the sprite is
    // upright at both ends.
    at.angle = 2 * kPi * t;
    ParticleFx_quad(out, PARTICLE_POOL_ORDER, -p.size, -p.size, p.size, p.size, kParticleQuarterGrid[p.cell & 3], at);
  }
};

struct Ice2 : Falling<Ice2, 20> {
  static constexpr const char16_t* name = u"effect_ice2";
  static constexpr const char16_t* file = u"tex\\ice2.png";
  // Runs last 250 to 500 ms, so sprites from i = 2 on, dated back 500 ms or more, are already over
  // at the first draw and start afresh there; only the first two can keep their dated start.
  static constexpr int stagger = 250;
  static constexpr float tiltZ = 0.34906587f, tiltX = -0.17453294f;
  static uint32_t& clock() { return clocks().ice2; }
  static void newRun(PoolSprite* p, uint32_t start) {
    p->size = ParticleFx_range(0.25f, 1) * 256;
    // The fall is straight down in the class's own plane; the slant on screen comes from the tilt
    // that draw applies.
    p->startX = p->endX = ParticleFx_range(-600, 600);
    // The quad reaches one size above and below its centre, so two sizes of margin leave a gap of
    // one size to the -300..300 range. With size 100 the centre starts at -500 and the lower edge
    // at -400.
    p->startY = -300 - 2 * p->size;
    p->endY = 300 + 2 * p->size;
    p->duration = uint32_t(ParticleFx_range(250, 500));
    p->cell = ParticleFx_choice(3);
    p->startTime = start;
  }
  static void place(const PoolSprite& p, float t, ParticleVertexUV* out) {
    ParticlePlacement at;
    at.x = p.startX + (p.endX - p.startX) * t;
    at.y = p.startY + (p.endY - p.startY) * t;
    // A narrow streak, four times as high as wide: size 256 gives 128 by 512 units.
    ParticleFx_quad(out, PARTICLE_POOL_ORDER, -p.size / 4, -p.size, p.size / 4, p.size,
                    kParticleColumnStrips[p.cell & 3], at);
  }
};

// Rising, growing puffs tinted by "color".
struct Smoke : PoolDefaults<SmokeState> {
  static constexpr const char16_t* name = u"effect_smoke";
  static constexpr const char16_t* file = u"tex\\smoke.png";
  static void params(State* s, const XmlNode* node) { ParticleFx_readColour(node, &s->colour, 0xFFFFFFFF); }
  // Runs are kept as start plus change. With size 100 the puff goes from y = 400 by -800 to y =
  // -400, and changeX is the random end minus the start.
  static void newRun(SmokeSprite* p, uint32_t start) {
    p->size = ParticleFx_range(0.25f, 1) * 128;
    float far = 512 + p->size;
    p->startX = ParticleFx_range(-far, far);
    p->changeX = ParticleFx_range(-far, far) - p->startX;
    p->startY = 300 + p->size;
    p->changeY = -2 * (300 + p->size);
    p->duration = uint32_t(ParticleFx_range(5000, 7000));
    p->cell = 0;
    p->startTime = start;
  }
  static void restart(State* s) {
    uint32_t now = ParticleFx_millis();
    clocks().smoke = now;
    // The oldest puff is 4875 ms into a run of at least 5000 ms, so the restart leaves none
    // already over.
    for (int i = 0; i < 40; i++) newRun(&s->sprites[i], now - uint32_t(125 * i));
  }
  static void tick(State*) { clocks().smoke = ParticleFx_millis(); }
  static void respawn(State* s) {
    for (SmokeSprite& p : s->sprites)
      if (PoolSprite_over(clocks().smoke, p.startTime, p.duration)) newRun(&p, clocks().smoke);
  }
  static void render(State* s, float opacity) {
    for (int i = 0; i < 40; i++) {
      const SmokeSprite& p = s->sprites[i];
      float t = PoolSprite_progress(clocks().smoke, p.startTime, p.duration);
      ParticlePlacement at;
      at.x = p.startX + p.changeX * t + 32 * std::sin(2 * kPi * t);
      at.y = p.startY + p.changeY * t;
      // The puff grows from a point to five times its size; at size 100 and t = 0.5 its half side
      // is 250. The scale acts on the corners before the move, so the path is unaffected. The last
      // puffs reach back into view at the end of a run, but their alpha is 0 by then.
      at.scale = 5 * t;
      // The alpha comes from age and layer opacity alone, and the alpha byte of the read colour is
      // masked off. At t = 0.25 and opacity 1 it is 0.75 x 255, truncated to 191.
      uint32_t colour = ParticleFx_alphaByte((1 - t) * opacity) << 24 | (s->colour & 0xFFFFFF);
      ParticleFx_quad(&s->vertices[i * 6], PARTICLE_POOL_ORDER, -p.size, -p.size, p.size, p.size,
                      kParticleWholeTexture, colour, at);
    }
    Render_setFVF(PARTICLE_VERTEX_FVF);
    ParticleFx_setRecipe(PARTICLE_RECIPE_TINT);
    ParticleFx_setBlend(false);
    Render_setTexture(0, s->texture);
    Render_drawUP(D3DPT_TRIANGLELIST, 80, s->vertices, sizeof(ParticleVertex));
    // Puts stage 0 back on the factor recipe, so the tint set-up does not carry over into later
    // draws.
    ParticleFx_setRecipe(PARTICLE_RECIPE_FACTOR);
  }
};

// The soft recipe's draw of 40 sprites; afterwards the alpha takes the texture factor again.
void drawSoft(ParticleFxRecord* s, const ParticleVertex* vertices, bool additive) {
  Render_setFVF(PARTICLE_VERTEX_FVF);
  ParticleFx_setRecipe(PARTICLE_RECIPE_SOFT);
  ParticleFx_setBlend(additive);
  Render_setTexture(0, s->texture);
  Render_drawUP(D3DPT_TRIANGLELIST, 80, vertices, sizeof(ParticleVertex));
  // The soft recipe multiplied alpha by the vertex colour; later draws that carry their opacity in
  // the texture factor need this argument back. The blend is likewise returned to normal after an
  // additive draw.
  Render_setTextureStage(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
  ParticleFx_setBlend(false);
}

// Glowing specks rising on a tilted surface, their sway fading out.
struct Syouten : PoolDefaults<SyoutenState> {
  static constexpr const char16_t* name = u"effect_syouten";
  static constexpr const char16_t* file = u"tex\\yuki.png";
  static constexpr float tiltX = -0.08726647f;
  static void newRun(SecondsSprite* p, float start) {
    p->startX = ParticleFx_range(-512, 512);
    p->endX = p->startX + ParticleFx_range(-32, 32);
    p->size = ParticleFx_range(0.25f, 1) * 16;
    p->startY = 300 + p->size;
    // The end height varies from just above the middle to just past the top, so many specks finish
    // in plain view; they can do so unnoticed because their alpha has reached 0.
    p->endY = -300 * ParticleFx_random() - p->size;
    p->life = ParticleFx_range(5, 7);
    p->cell = 0;
    p->birth = start;
  }
  static void restart(State* s) {
    float now = ParticleFx_seconds();
    clocks().syouten = now;
    // The last speck starts 39 x 0.125 = 4.875 s back, under the shortest life of 5 s.
    for (int i = 0; i < 40; i++) newRun(&s->sprites[i], now - 0.125f * i);
  }
  static void tick(State*) { clocks().syouten = ParticleFx_seconds(); }
  // A zeroed sprite has birth and life 0 and so gets its run here, before render divides by the
  // life.
  static void respawn(State* s) {
    float clock = clocks().syouten;
    for (SecondsSprite& p : s->sprites)
      if (clock >= p.birth + p.life) newRun(&p, clock);
  }
  static void render(State* s, float opacity) {
    for (int i = 0; i < 40; i++) {
      const SecondsSprite& p = s->sprites[i];
      float t = secondsProgress(clocks().syouten, p.birth, p.life);
      ParticlePlacement at;
      // The factor 1 - t damps the sway: 32 x 0.75 = 24 units at t = 0.25, but only 8 the other
      // way at t = 0.75.
      at.x = p.startX + (p.endX - p.startX) * t + 32 * std::sin(2 * kPi * t) * (1 - t);
      at.y = p.startY + (p.endY - p.startY) * t;
      ParticleFx_quad(&s->vertices[i * 6], PARTICLE_POOL_ORDER, -p.size, -p.size, p.size, p.size,
                      kParticleQuarterGrid[0], ParticleFx_white((1 - t) * opacity), at);
    }
    drawSoft(s, s->vertices, true);
  }
};

// Cherry petals on the record's own clock, which a stall moves by at most 1/30 s.
const ParticleCell kSakuraCells[5] = {
    {0, 0, 0.25f, 0.25f}, {0.25f, 0, 0.5f, 0.25f}, {0.5f, 0, 0.75f, 0.25f}, {0.75f, 0, 1, 0.25f}, {0, 0.25f, 0.25f, 0.5f}};

struct Sakura : PoolDefaults<SakuraState> {
  static constexpr const char16_t* name = u"effect_sakura";
  static constexpr const char16_t* file = u"tex\\sakura.png";
  // Replaces the default create so that the first clock step is measured from the layer's creation
  // rather than from system time 0.
  static int create(FrameLayer* layer) {
    auto* s = new SakuraState{};
    s->lastTime = ParticleFx_seconds();
    layer->data = s;
    return 1;
  }
  static void params(State* s, const XmlNode* node) { ParticleFx_readSpeed(node, &s->speed); }
  // The clock moves only in step, which the timer and the restart call, so killing the timer
  // freezes the petals where they are and attaching resumes them.
  static void otherEvent(FrameLayer* layer, int code) {
    if (code == LAYER_EVENT_ATTACHED) FrameLayer_setTimer(layer, 0);
    else if (code == LAYER_EVENT_DETACHED) FrameLayer_killTimer(layer, 0);
  }
  // The cap applies before the speed: at speed 2 a tick of 0.016 s adds 0.032, while a stall of 5
  // s adds only 2 / 30. lastTime takes the true time regardless, so the rest of the stall is
  // dropped and not caught up later.
  static void step(State* s) {
    float now = ParticleFx_seconds(), dt = now - s->lastTime;
    s->lastTime = now;
    s->clock += s->speed * std::min(dt, 1.0f / 30);
  }
  static void newRun(SecondsSprite* p, float start) {
    p->startX = ParticleFx_range(0, 1024);
    p->endX = p->startX + ParticleFx_range(-32, 32);
    p->size = ParticleFx_range(0.25f, 1) * 16;
    p->startY = -p->size;
    p->endY = 600 + p->size;
    p->life = ParticleFx_range(5, 7);
    p->cell = ParticleFx_choice(5);
    p->birth = start;
  }
  static void restart(State* s) {
    // Stepping first brings the clock up to date, so the births set below are relative to the
    // present and the next tick does not count the same time again.
    step(s);
    for (int i = 0; i < 40; i++) newRun(&s->sprites[i], s->clock - 0.125f * i);
  }
  // Runs are renewed here and not before a draw, because this clock changes only in step; each
  // renewal thus follows directly on the change that ended the run.
  static void tick(State* s) {
    step(s);
    for (SecondsSprite& p : s->sprites)
      if (s->clock >= p.birth + p.life) newRun(&p, s->clock);
  }
  static void respawn(State*) {}
  static void render(State* s, float opacity) {
    for (int i = 0; i < 40; i++) {
      const SecondsSprite& p = s->sprites[i];
      float t = secondsProgress(s->clock, p.birth, p.life), g = std::sin(2 * kPi * t);
      ParticlePlacement at;
      at.x = p.startX + (p.endX - p.startX) * t + 32 * g * (1 - t);
      at.y = p.startY + (p.endY - p.startY) * t;
      at.angle = kPi * g;
      ParticleFx_quad(&s->vertices[i * 6], PARTICLE_POOL_ORDER, -p.size, -p.size, p.size, p.size,
                      kSakuraCells[std::clamp(p.cell, 0, 4)], ParticleFx_white((1 - t) * opacity), at);
    }
    drawSoft(s, s->vertices, false);
  }
};

// Additive beams shooting up from y = 300, and small rising, shrinking particles.
struct Ryuusi : PoolDefaults<RyuusiState> {
  static constexpr const char16_t* name = u"effect_ryuusi";
  static constexpr const char16_t* file = u"tex\\ryuusi.png";
  static constexpr float tiltX = -0.17453294f;
  // The two pools differ only in the ranges passed in. The start is the shared clock itself, so a
  // caller must have found the old run over at that same clock.
  static void run(RyuusiSprite* p, float size0, float size1, float rise1, float duration0, float duration1) {
    p->x = ParticleFx_range(-600, 600);
    p->size = ParticleFx_range(size0, size1);
    p->rise = ParticleFx_range(300, rise1);
    p->duration = uint32_t(ParticleFx_range(duration0, duration1));
    p->startTime = clocks().ryuusi;
  }
  // Only the clock is set. Zeroed sprites get their run at the first draw, and sprites already
  // under way keep theirs.
  static void restart(State*) { clocks().ryuusi = ParticleFx_millis(); }
  static void tick(State*) { clocks().ryuusi = ParticleFx_millis(); }
  static void respawn(State*) {}  // each pool in its turn, in render
  static uint32_t colourAt(float t, float opacity) {
    // Truncates twice: at t = 0.5 the age gives 127, and an opacity of 0.5 makes that 63. The
    // clamp keeps the product within a byte, so the shift cannot spill.
    uint32_t a = uint32_t(float(ParticleFx_alphaByte(1 - t)) * std::clamp(opacity, 0.0f, 1.0f));
    return a << 24 | 0xFFFFFF;
  }
  static void render(State* s, float opacity) {
    s->opacity = opacity;
    uint32_t clock = clocks().ryuusi;
    for (int i = 0; i < 40; i++) {
      RyuusiSprite& p = s->largeSprites[i];
      if (PoolSprite_over(clock, p.startTime, p.duration)) run(&p, 32, 64, 2400, 500, 1500);
      // Here the size is the full width. The lower edge stays at 300 while the upper one climbs,
      // so the beam starts with no height and stretches: with rise 1200 and t = 0.5 it spans -300
      // to 300.
      float t = PoolSprite_progress(clock, p.startTime, p.duration), h = p.size / 2;
      ParticleFx_quad(&s->large[i * 6], PARTICLE_POOL_ORDER, p.x - h, 300 - p.rise * t, p.x + h, 300,
                      {0, 0, 0.5f, 1}, colourAt(t, opacity), ParticlePlacement{});
    }
    for (int i = 0; i < 20; i++) {
      RyuusiSprite& p = s->smallSprites[i];
      if (PoolSprite_over(clock, p.startTime, p.duration)) run(&p, 8, 16, 1200, 1000, 3000);
      // The half side c shrinks to 0 over the run: size 16 gives 16 at first and 8 at t = 0.5. The
      // corners are already absolute, so the placement passed below is the identity.
      float t = PoolSprite_progress(clock, p.startTime, p.duration), c = p.size * (1 - t), top = 300 - p.rise * t;
      ParticleFx_quad(&s->small[i * 6], PARTICLE_POOL_ORDER, p.x - c, top, p.x + c, top + 2 * c, {0.5f, 0, 1, 0.5f},
                      colourAt(t, opacity), ParticlePlacement{});
    }
    Render_setFVF(PARTICLE_VERTEX_FVF);
    ParticleFx_setRecipe(PARTICLE_RECIPE_TEXTURE_COLOUR);
    ParticleFx_setBlend(true);
    Render_setTexture(0, s->texture);
    // Both pools share one texture and one device state, so the set-up is done once; the counts
    // are two triangles for each of 40 beams and 20 particles.
    Render_drawUP(D3DPT_TRIANGLELIST, 80, s->large, sizeof(ParticleVertex));
    Render_drawUP(D3DPT_TRIANGLELIST, 40, s->small, sizeof(ParticleVertex));
    ParticleFx_setBlend(false);
  }
};

}  // namespace

// The class descriptions are local to this translation unit, so these functions are how the rest
// of the program gets them registered.
void EffectRakuu_registerClass() { registerPool<Rakuu>(); }
void EffectYuki_registerClass() { registerPool<Yuki>(); }
void EffectSakura_registerClass() { registerPool<Sakura>(); }
void EffectSyouten_registerClass() { registerPool<Syouten>(); }
void EffectHanahubuki_registerClass() { registerPool<Hanahubuki>(); }
void EffectIce2_registerClass() { registerPool<Ice2>(); }
void EffectSmoke_registerClass() { registerPool<Smoke>(); }
void EffectRyuusi_registerClass() { registerPool<Ryuusi>(); }
