// effect_kik_site (effect_kik_site.h).
#include "effects/effect_kik_site.h"

#include <cmath>
#include <cstdlib>

#include "effects/effects_internal.h"
#include "platform/random.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "scene/frame_layer.h"

namespace {

constexpr float kPi = 3.14159265f;
// Rings and bands are therefore 16 pi, about 50.27, high, which is also the step between
// neighbours, so they stack without gaps.
constexpr float kHalf = 25.132742f;  // 8 pi: the half height of rings and bands
// Minus 10 degrees in radians, applied to rings and panels but not to bands.
constexpr float kTilt = -0.17453294f;

uint32_t& kikClock() {
  static uint32_t clock = 0;
  return clock;
}

KikSiteState* stateOf(FrameLayer* layer) { return static_cast<KikSiteState*>(layer->data); }

ParticleVertexUV at(float angle, float radius, float y, float u, float v) {
  return {std::cos(angle) * radius, y, std::sin(angle) * radius, u, v};
}

// The segment k of 64 as a quad: corners at the angles a1 and a0, heights -h and +h, with the
// coordinates (u1, vb), (u0, vb), (u1, vt), (u0, vt).
void segment(ParticleVertexUV* out, int k, float radius, float h, float u1, float u0, float vb, float vt) {
  // Segment 0 starts at -pi and segment 63 ends at +pi, so the 64 pieces of 5.625 degrees close
  // the circle.
  float a0 = k * 2 * kPi / 64 - kPi, a1 = (k + 1) * 2 * kPi / 64 - kPi;
  out[0] = at(a1, radius, -h, u1, vb);
  out[1] = at(a0, radius, -h, u0, vb);
  out[2] = at(a1, radius, h, u1, vt);
  out[3] = at(a0, radius, -h, u0, vb);
  out[4] = at(a0, radius, h, u0, vt);
  out[5] = at(a1, radius, h, u1, vt);
}

void draw(const ParticleVertexUV* vertices, int triangles, const D3DXMATRIX& world) {
  Render_setTransform(D3DTS_WORLD, &world);
  Render_drawUP(D3DPT_TRIANGLELIST, uint32_t(triangles), vertices, sizeof(ParticleVertexUV));
}

void render(KikSiteState* s, float opacity) {
  uint32_t grey = ParticleFx_alphaByte(opacity);
  ParticleFx_setBlend(true);
  Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
  // The layer's alpha goes into the colour, with the factor's own alpha kept at full: the picture
  // is added to the screen, so darker means fainter. A grey of 128 gives 0xFF808080.
  Render_setRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000 | grey << 16 | grey << 8 | grey);
  Render_setTexture(0, s->texture);
  Render_setFVF(PARTICLE_VERTEX_UV_FVF);
  uint32_t now = kikClock();
  D3DXMATRIX tilt, world, turn, move;
  D3DXMatrixRotationX(&tilt, kTilt);
  // Two sets of 18 bands, which bandY moves in opposite directions through the same column.
  for (int flag = 0; flag < 2; flag++)
    for (int i = 0; i < 18; i++) {
      D3DXMatrixTranslation(&world, 0, EffectKikSite_bandY(i, flag, now), 0);
      draw(flag ? s->band1 : s->band0, 128, world);
    }
  // One turn in 30 s. The remainder is taken while the clock is still an integer, so the float
  // keeps its precision however large the clock gets.
  float spin = 2 * kPi * float(now % 30000) / 30000;
  D3DXMatrixRotationY(&turn, -spin);
  // Turn first, then tilt: the panels spin around their own axis and that axis leans. The other
  // order would make the axis itself swing round.
  D3DXMatrixMultiply(&world, &turn, &tilt);
  draw(s->panels1, 64, world);
  D3DXMatrixRotationY(&turn, spin);
  D3DXMatrixMultiply(&world, &turn, &tilt);
  draw(s->panels0, 64, world);
  // Eighteen rings at heights from about -553 to 302, each with its own speed from ringMatrix.
  for (int i = -11; i <= 6; i++) {
    EffectKikSite_ringMatrix(i, now, &move);
    D3DXMatrixMultiply(&world, &move, &tilt);
    draw(s->ring, 128, world);
  }
  Render_setTexture(0, nullptr);
  ParticleFx_setBlend(false);
}

void setCamera() {
  D3DXMATRIX flip, look, view, projection;
  // The eye stands 300 from the axis while the shapes have radii of 512 and 544, so the viewer
  // looks out from inside them. The flip makes y grow downwards.
  D3DXVECTOR3 eye{0, 0, -300}, origin{0, 0, 0}, up{0, 1, 0};
  D3DXMatrixScaling(&flip, 1, -1, 1);
  D3DXMatrixLookAtLH(&look, &eye, &origin, &up);
  D3DXMatrixMultiply(&view, &flip, &look);
  float w = float(Screen_getWidth()), h = float(Screen_getHeight());
  D3DXMatrixPerspectiveFovLH(&projection, 0.9424778f, h > 0 ? w / h : 1.0f, 0.1f, 20000);
  Render_setTransform(D3DTS_VIEW, &view);
  Render_setTransform(D3DTS_PROJECTION, &projection);
  ParticleFx_cameraChanged();
}

void loadTexture(ParticleFxRecord* s) { ParticleFx_loadTexture(s, u"tex\\kik_site.png"); }

void event(FrameLayer* layer, int code, intptr_t, void*) { ParticleFx_deviceEvent(stateOf(layer), code, loadTexture); }

intptr_t command(FrameLayer* layer, int command, WPARAM, LPARAM) {
  KikSiteState* s = stateOf(layer);
  if (command == EFFECT_CMD_PREPARE) {
    loadTexture(s);
    // The shapes are built here and kept in the record, so drawing needs nothing but new matrices.
    // Rings and panels use random numbers, so another prepare changes their look.
    EffectKikSite_buildRing(s->ring);
    EffectKikSite_buildBand(s->band0, 0);
    EffectKikSite_buildBand(s->band1, 1);
    EffectKikSite_buildPanels(s->panels1, 32, 1);
    EffectKikSite_buildPanels(s->panels0, 32, 0);
  } else if (command == EFFECT_CMD_RUN) {
    kikClock() = ParticleFx_millis();
    FrameLayer_setTimer(layer, 0);
  }
  return 0;
}

void timer(FrameLayer*, FrameLayerTimer*) {
  kikClock() = ParticleFx_millis();
  Render_invalidate();
}

void drawSlot(FrameLayer* layer, FrameLayerDrawContext* context) {
  KikSiteState* s = stateOf(layer);
  // Without a texture the camera is left untouched too.
  if (!s->texture) return;
  setCamera();
  render(s, context->alpha);
}

}  // namespace

void EffectKikSite_buildRing(ParticleVertexUV out[384]) {
  for (int k = 0; k < 64; k++) {
    // Picks the left or right half of the texture for this segment: 0 gives u from 0 to 0.5, 1
    // gives 0.5 to 1.
    float h = float(Random_Next() % 2);
    segment(&out[k * 6], k, 512, kHalf, h / 2, (h + 1) / 2, 0, 0.5f);
  }
}

void EffectKikSite_buildBand(ParticleVertexUV out[384], int flag) {
  float ub = flag ? 0.25f : 0, ut = flag ? 0 : 0.25f;
  for (int k = 0; k < 64; k++) {
    ParticleVertexUV* q = &out[k * 6];
    segment(q, k, 512, kHalf, 0, 0, 0.75f, 0.75f);
    // Replaces the zeros passed to segment: u depends on the height alone and v is fixed, so the
    // band shows one texture row as a gradient from edge to edge. The flag turns the gradient
    // round.
    for (int i = 0; i < 6; i++) q[i].u = q[i].y < 0 ? ub : ut;
  }
}

void EffectKikSite_buildPanels(ParticleVertexUV out[192], int count, int flag) {
  // 3418.053 is the circumference at radius 544, so half a panel's height is eight times its share
  // of the circle: about 854.5 for 32 panels.
  float uo = flag ? 0 : 0.25f, um = flag ? 0.25f : 0, T = 8 * (3418.053f / float(count));
  // The limit of 32 keeps the writes within the 192 vertices; a smaller count leaves the rest of
  // the array as it was.
  for (int k = 1; k <= count && k <= 32; k++) {
    float r1 = ParticleFx_random(), r2 = ParticleFx_random();
    float c = r1 * 2 / 17 + k * 2 * kPi / float(count) - kPi;
    // Panels are 2/17 to 4/17 radians wide (0.118 to 0.235) on a spacing of 0.196 for 32, so
    // neighbours may overlap or leave gaps.
    float c2 = c - (r2 * 2 / 17 + 2.0f / 17);
    ParticleVertexUV* q = &out[(k - 1) * 6];
    q[0] = at(c, 544, -T, uo, 0.5f);
    q[1] = at(c2, 544, -T, um, 0.5f);
    q[2] = at(c, 544, T, uo, 1);
    q[3] = at(c2, 544, -T, um, 0.5f);
    q[4] = at(c2, 544, T, um, 1);
    q[5] = at(c, 544, T, uo, 1);
    // Removing this would shift the random numbers of all later panels.
    Random_Next();  // a third number after each panel
  }
}

void EffectKikSite_ringMatrix(int i, uint32_t now, D3DXMATRIX* out) {
  float sign = i % 2 == 0 ? 1.0f : -1.0f;
  // Rings further from 0 turn more slowly: 5 s a turn for ring 0, 15 s for rings 1 and -1, 115 s
  // for ring -11. Odd rings turn the other way.
  uint32_t period = uint32_t(std::abs(i)) * 10000 + 5000;
  float angle = float(now % period) * sign * 2 * kPi / float(period) + float(i) * 0.1f;
  D3DXMATRIX turn, move;
  D3DXMatrixRotationY(&turn, angle);
  D3DXMatrixTranslation(&move, 0, float(i) * 16 * kPi, 0);
  D3DXMatrixMultiply(out, &turn, &move);
}

float EffectKikSite_bandY(int i, int flag, uint32_t now) {
  float s = float(now % 50000) / 50000;
  if (flag == 0) s = -s;
  const float column = 904.7787f;  // 288 pi
  // The added column keeps the sum from going negative, where fmod would return a negative
  // remainder. With i = 0, flag 0 and 12500 ms, s is -0.25: 904.8 - 226.2 = 678.6, less half the
  // column gives 226.2. A band leaving one end comes back at the other.
  return std::fmod(float(i) * 50.265484f + s * column + column, column) - 452.38934f;
}

void EffectKikSite_registerClass() {
  FrameLayerClass cls{};
  cls.onCreate = Effects_createRecord<KikSiteState>;
  cls.onDestroy = ParticleFx_destroy<KikSiteState>;
  cls.onEvent = event;
  cls.onCommand = command;
  cls.onDraw = drawSlot;
  cls.onTimer = timer;
  Effects_registerClass(u"effect_kik_site", cls);
}
