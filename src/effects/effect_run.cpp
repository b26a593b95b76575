// effect_run and effect_run2 (effect_run.h).
#include "effects/effect_run.h"

#include <cmath>

#include "base/wstr.h"
#include "effects/effects.h"
#include "effects/effects_internal.h"
#include "format/xml.h"
#include "platform/random.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "scene/frame_layer.h"
#include "svg/color_value.h"

namespace {

// Draws two effects of lines rushing past the viewer. effect_run keeps short-lived trails in one
// list shared by its layers, renews them in the draw and builds each as a ribbon facing the eye.
// effect_run2 lays out a fixed set of streaks and dots at prepare, and its timer only adds up
// milliseconds, from which the draw works out where each line stands. Both get their texture at
// prepare, and neither draws without one.
constexpr float kPi = 3.14159265f;
// The list fills over five draws from empty, 10 trails at a time, so the first trails do not all
// share one age.
constexpr int kMaxTrails = 50, kNewTrailsPerDraw = 10;
// 100 / 1000 = 0.1 s.
constexpr float kTrailLife = (150 - 50) / 1000.0f;

// One instance serves every effect_run layer: trails made by one layer are also aged and drawn by
// the others, and strip is scratch space for one trail at a time.
struct RunShared {
  std::vector<RunTrail> trails;
  ParticleVertexUV strip[20];
  D3DXVECTOR3 eye = {0, 0, -300};
};
RunShared& shared() {
  static RunShared s;
  return s;
}

// "type": one of c, l, r, u, d in any case, upper-cased; 'C' for anything else.
char16_t readType(const XmlNode* node) {
  const char16_t* text = ParticleFx_attrNoCase(node, u"type");
  // Anything longer than one character is refused, so "left" gives 'C' and not 'L'.
  if (!text || !text[0] || text[1]) return u'C';
  char16_t c = text[0] >= u'a' && text[0] <= u'z' ? char16_t(text[0] - 32) : text[0];
  return c == u'C' || c == u'L' || c == u'R' || c == u'U' || c == u'D' ? c : u'C';
}

void event(FrameLayer* layer, int code, intptr_t, void*) {
  // Serves both classes by reading the data pointer as the common record, so that record must stay
  // at the start of both states.
  ParticleFx_deviceEvent(static_cast<ParticleFxRecord*>(layer->data), code, EffectHibana_loadTexture);
}

D3DXVECTOR3 unit(D3DXVECTOR3 v) {
  // A zero vector is returned unchanged, so a point without a direction gets no width instead of
  // an invalid one.
  if (D3DXVec3Length(&v) > 0) D3DXVec3Normalize(&v, &v);
  return v;
}

// ---- effect_run ---------------------------------------------------------------------------------

RunState* runOf(FrameLayer* layer) { return static_cast<RunState*>(layer->data); }

intptr_t runCommand(FrameLayer* layer, int command, WPARAM, LPARAM lparam) {
  RunState* s = runOf(layer);
  if (command == EFFECT_CMD_PREPARE) {
    EffectHibana_loadTexture(s);
    s->type = readType(reinterpret_cast<const XmlNode*>(lparam));
    s->radius = s->type == u'C' ? 1024 : 512;
    s->depth = s->type == u'C' ? 1024 : 2048;
  } else if (command == EFFECT_CMD_RUN) {
    s->clock = ParticleFx_seconds();
    FrameLayer_setTimer(layer, 0);
  }
  return 0;
}

void runTimer(FrameLayer* layer, FrameLayerTimer*) {
  runOf(layer)->clock = ParticleFx_seconds();
  Render_invalidate();
}

void renewTrails(const RunState* s) {
  std::vector<RunTrail>& trails = shared().trails;
  // Expired trails go first, so their places can be refilled in the same draw. The survivors have
  // an age below one life, which keeps t under 1 in runDraw.
  std::erase_if(trails, [&](const RunTrail& t) { return (s->clock - t.birth) / kTrailLife >= 1; });
  for (int added = 0; added < kNewTrailsPerDraw && trails.size() < size_t(kMaxTrails); added++)
    trails.push_back({s->radius, ParticleFx_random() * 2 * kPi, s->clock});
}

void runDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  RunState* s = runOf(layer);
  // The clock is read again here so that new trails are born at the time of this draw and start at
  // t = 0.
  s->clock = ParticleFx_seconds();
  renewTrails(s);
  if (!s->texture) return;
  RunShared& r = shared();
  D3DXMATRIX view, projection, turn, world;
  D3DXVECTOR3 origin{0, 0, 0}, up{0, 1, 0};
  r.eye = {0, 0, -300};
  D3DXMatrixLookAtLH(&view, &r.eye, &origin, &up);
  // Only the projection is taken from camera 3; the view was built above.
  FrameLayer_getCameraMatrices(3, &projection, nullptr);
  // The trails run along z, and the turn lays that axis on another one: far z goes to +y for 'D',
  // -y for 'U', -x for 'L' and +x for 'R'.
  switch (s->type) {
    case u'D': D3DXMatrixRotationX(&turn, -kPi / 2); break;
    case u'U': D3DXMatrixRotationX(&turn, kPi / 2); break;
    case u'L': D3DXMatrixRotationY(&turn, -kPi / 2); break;
    case u'R': D3DXMatrixRotationY(&turn, kPi / 2); break;
    default: D3DXMatrixIdentity(&turn); break;
  }
  D3DXMatrixMultiply(&world, &turn, &context->world);
  Render_setTransform(D3DTS_VIEW, &view);
  Render_setTransform(D3DTS_PROJECTION, &projection);
  Render_setTransform(D3DTS_WORLD, &world);
  // Follows the direct change of view and projection; ParticleFx_restoreCamera3 at the end of the
  // draw is its counterpart.
  ParticleFx_cameraChanged();
  Render_setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  Render_setTexture(0, s->texture);
  Render_setFVF(PARTICLE_VERTEX_UV_FVF);
  ParticleFx_setFactorOpacity(context->alpha);
  ParticleFx_setBlend(true);
  Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
  for (const RunTrail& trail : r.trails) {
    float t = (s->clock - trail.birth) / kTrailLife;
    D3DXVECTOR3 p[10];
    // All ten points are needed before the ribbon is built, because each direction is taken from
    // the neighbours on both sides.
    for (int k = 0; k < 10; k++) p[k] = EffectRun_trailPoint(trail, s->depth, k, t);
    for (int k = 0; k < 10; k++) {
      // The ends have one neighbour, so the point itself stands in for the other: k = 0 uses
      // points 0 and 1, k = 9 uses 8 and 9.
      const D3DXVECTOR3& a = p[k == 0 ? 0 : k - 1];
      const D3DXVECTOR3& b = p[k == 9 ? 9 : k + 1];
      D3DXVECTOR3 d = unit({b.x - a.x, b.y - a.y, b.z - a.z});
      D3DXVECTOR3 e = unit({r.eye.x - p[k].x, r.eye.y - p[k].y, r.eye.z - p[k].z});
      D3DXVECTOR3 side;
      // The cross product is at right angles to both the trail and the line to the eye, which
      // turns the ribbon's face to the viewer. It is not normalized, so a trail seen nearly end on
      // gets narrower; at most it is 10 units to each side.
      D3DXVec3Cross(&side, &d, &e);
      side = {side.x * 10, side.y * 10, side.z * 10};
      float v = float(k) / 9;
      r.strip[2 * k] = {p[k].x + side.x, p[k].y + side.y, p[k].z + side.z, 0, v};
      r.strip[2 * k + 1] = {p[k].x - side.x, p[k].y - side.y, p[k].z - side.z, 1, v};
    }
    // 20 vertices in a strip make 18 triangles.
    Render_drawUP(D3DPT_TRIANGLESTRIP, 18, r.strip, sizeof(ParticleVertexUV));
  }
  Render_setTexture(0, nullptr);
  ParticleFx_setBlend(false);
  ParticleFx_setRecipe(PARTICLE_RECIPE_DIFFUSE);
  ParticleFx_restoreCamera3();
}

// ---- effect_run2 --------------------------------------------------------------------------------

Run2State* run2Of(FrameLayer* layer) { return static_cast<Run2State*>(layer->data); }

// A number attribute (any case of its name), def when blank.
float readNumber(const XmlNode* node, const char16_t* name, float def) {
  const char16_t* text = ParticleFx_attrNoCase(node, name);
  return WStr_IsBlank(text) ? def : WStr_ToFloat(text);
}

Run2Line makeLine(char16_t type, float r, float phase) {
  Run2Line line{};
  auto ends = [&](float x0, float y0, float x1, float y1) {
    line.startX = x0, line.startY = y0, line.endX = x1, line.endY = y1;
  };
  float g1 = ParticleFx_random();
  if (type == u'C') {
    float g2 = ParticleFx_random();
    float r1 = r + g1 * 20 - 10, q = g2 * 2 * kPi, r2 = 593.41722f * 1.1f + r1;
    ends(512 + std::cos(q) * r1, 300 + std::sin(q) * r1, 512 + std::cos(q) * r2, 300 + std::sin(q) * r2);
  } else if (type == u'L' || type == u'R') {
    float y = g1 * 620 - 10;
    if (type == u'L') ends(r - 10, y, r + 1034, y);
    else ends(1034 - r, y, -10 - r, y);
  } else {
    float x = g1 * 1044 - 10;
    if (type == u'U') ends(x, r - 10, x, r + 610);
    else ends(x, 610 - r, x, -10 - r);
  }
  // Gives a rate of 0.75 to 1.25. For the straight types it also sets the final size, so faster
  // dots grow larger, from 3.75 up to 6.25.
  line.rate = float(double(ParticleFx_random()) * 0.5 - 0.25 + 1);
  line.endSize = type == u'C' ? 10 : 5 * line.rate;
  line.startSize = 0;
  line.phase = phase;
  return line;
}

intptr_t run2Command(FrameLayer* layer, int command, WPARAM, LPARAM lparam) {
  Run2State* s = run2Of(layer);
  if (command == EFFECT_CMD_PREPARE) {
    auto* node = reinterpret_cast<const XmlNode*>(lparam);
    EffectHibana_loadTexture(s);
    s->lastTick = ParticleFx_millis();
    s->elapsed = 0;
    s->type = readType(node);
    bool centre = s->type == u'C';
    // Clamped as a float before it is truncated: a long digit string stays in range.
    float count = readNumber(node, u"count", centre ? 500.0f : 100.0f);
    // The negated test also catches a value that is not a number, which becomes 1 like everything
    // below 1. 2.9 gives 2.
    s->count = !(count >= 1) ? 1 : count > 1000 ? 1000 : int32_t(count);
    s->radius = readNumber(node, u"radius", centre ? 150.0f : 100.0f);
    // White is set before the attribute is read and stays when it is blank. The alpha byte is not
    // used, as run2Draw masks it off.
    s->colour = 0xFFFFFFFF;
    const char16_t* colour = ParticleFx_attrNoCase(node, u"color");
    if (!WStr_IsBlank(colour)) Color_parse(colour, &s->colour);
    float speed = readNumber(node, u"speed", 1);
    s->speed = speed == 0 ? 1 : speed;
    s->dots.resize(size_t(s->count));
    s->streaks.resize(size_t(s->count));
    for (int i = 0; i < s->count; i++) {
      float phase = float(i) / float(s->count);
      s->dots[size_t(i)] = makeLine(s->type, s->radius, phase);
      s->streaks[size_t(i)] = makeLine(s->type, s->radius, phase);
    }
  } else if (command == EFFECT_CMD_RUN) {
    Effect_restartTimer(layer);
  }
  return 0;
}

void run2Timer(FrameLayer* layer, FrameLayerTimer*) {
  Run2State* s = run2Of(layer);
  uint32_t now = ParticleFx_millis();
  // Adds the gap since the last tick, the first one counted from prepare.
  s->elapsed += now - s->lastTick;
  s->lastTick = now;
  Render_invalidate();
}

// s is not clamped: values above 1 give points beyond the end, which the streaks rely on.
D3DXVECTOR3 pointAt(const Run2Line& line, float s) {
  return {line.startX + (line.endX - line.startX) * s, line.startY + (line.endY - line.startY) * s, 0};
}

// The vertices of one draw of effect_run2 (main thread).
struct Run2Buffers {
  std::vector<ParticleVertexUV> streaks;
  std::vector<ParticleVertex> dots;
};
// Shared by all effect_run2 layers and refilled in each draw, so nothing in it may be kept from
// one draw to the next.
Run2Buffers& run2Buffers() {
  static Run2Buffers b;
  return b;
}

void run2Draw(FrameLayer* layer, FrameLayerDrawContext* context) {
  Run2State* s = run2Of(layer);
  if (!s->texture || s->count <= 0) return;
  // The layer's opacity goes in the top byte above the colour: alpha byte 0x80 with red gives
  // 0x80FF0000.
  uint32_t factor = ParticleFx_alphaByte(context->alpha) << 24 | (s->colour & 0xFFFFFF);
  Run2Buffers& b = run2Buffers();
  // Each streak's strip of two triangles and each dot's pair, drawn in one list each: the same
  // picture as one draw a line.
  b.streaks.resize(s->streaks.size() * 6);
  for (size_t i = 0; i < s->streaks.size(); i++) {
    const Run2Line& line = s->streaks[i];
    float at = EffectRun2_position(line, s->speed, s->elapsed);
    // A streak is as long as its whole path and slides along it: at 0 it covers the path exactly,
    // at 0.5 it reaches from the middle to half a length past the end.
    D3DXVECTOR3 p0 = pointAt(line, at), p1 = pointAt(line, at + 1);
    D3DXVECTOR3 d = unit({p1.x - p0.x, p1.y - p0.y, 0});
    // The direction turned by 90 degrees and scaled to 5, making the streak 10 units wide.
    float sx = -d.y * 5, sy = d.x * 5;
    ParticleVertexUV v[4] = {{p0.x + sx, p0.y + sy, 0, 0, 0},
                             {p0.x - sx, p0.y - sy, 0, 1, 0},
                             {p1.x + sx, p1.y + sy, 0, 0, 1},
                             {p1.x - sx, p1.y - sy, 0, 1, 1}};
    ParticleVertexUV* out = &b.streaks[i * 6];
    // Triangles 0-1-2 and 2-1-3 share the edge 1-2 and cover the quad.
    out[0] = v[0], out[1] = v[1], out[2] = v[2], out[3] = v[2], out[4] = v[1], out[5] = v[3];
  }
  b.dots.resize(s->dots.size() * 6);
  for (size_t i = 0; i < s->dots.size(); i++) {
    const Run2Line& line = s->dots[i];
    float at = EffectRun2_position(line, s->speed, s->elapsed);
    D3DXVECTOR3 p = pointAt(line, at);
    // h is half the side, growing from nothing at the start: a 'C' dot halfway along has h = 5 and
    // is 10 units wide.
    float h = line.startSize + (line.endSize - line.startSize) * at;
    ParticlePlacement place;
    place.x = p.x;
    place.y = p.y;
    ParticleFx_quad(&b.dots[i * 6], PARTICLE_EMITTER_ORDER, -h, -h, h, h, kParticleWholeTexture, factor, place);
  }
  Render_setTransform(D3DTS_WORLD, &context->world);
  Render_setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  Render_setTexture(0, s->texture);
  // The streaks have no vertex colour and take it from this factor; the dots carry the same value
  // in their vertices, hence the change of format and recipe before the second draw.
  Render_setRenderState(D3DRS_TEXTUREFACTOR, factor);
  ParticleFx_setBlend(true);
  Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
  Render_setFVF(PARTICLE_VERTEX_UV_FVF);
  Render_drawUP(D3DPT_TRIANGLELIST, uint32_t(s->streaks.size() * 2), b.streaks.data(), sizeof(ParticleVertexUV));
  Render_setFVF(PARTICLE_VERTEX_FVF);
  ParticleFx_setRecipe(PARTICLE_RECIPE_DIFFUSE);
  Render_drawUP(D3DPT_TRIANGLELIST, uint32_t(s->dots.size() * 2), b.dots.data(), sizeof(ParticleVertex));
  Render_setTexture(0, nullptr);
  ParticleFx_setBlend(false);
}

}  // namespace

const std::vector<RunTrail>& EffectRun_trails() { return shared().trails; }

D3DXVECTOR3 EffectRun_trailPoint(const RunTrail& trail, float depth, int k, float t) {
  // c is how far point k has come: 0 is the far end, 1 the plane z = 0, and beyond that z is
  // negative. With depth 1024, point 5 at t = 0.5 has c = 1 and lies at z = 0. The angle is fixed,
  // so a trail stays parallel to the z axis.
  float c = 0.1f * float(k) + t;
  return {-trail.radius * std::sin(trail.angle), trail.radius * std::cos(trail.angle), depth * (1 - c)};
}

// Both integer parts and the modulo in double: what int arithmetic gives while int holds the
// product, and no overflow for a large speed or a long run (a product past the double range
// counts as none). The phase i / count is a float: the offset is taken a hair above it, so that
// line i starts at the whole thousandth 1000 i / count truncated.
float EffectRun2_position(const Run2Line& line, float speed, uint32_t m) {
  double travelled = std::trunc(double(line.rate) * double(speed) * double(m));
  if (!std::isfinite(travelled)) travelled = 0;
  double offset = std::trunc(double(line.phase) * 1000 + 1e-3);
  // The remainder starts a line over after each 1000 steps. Rate 1, speed 2 and 750 ms give 1500;
  // a phase of 0.25 adds 250, and 1750 leaves 750, a position of 0.75.
  return float(std::fmod(travelled + offset, 1000.0) / 1000.0);
}

void EffectRun_registerClass() {
  FrameLayerClass cls{};
  // Create and destroy must name the same state type, because the layer holds the record only as
  // an untyped pointer.
  cls.onCreate = Effects_createRecord<RunState>;
  cls.onDestroy = ParticleFx_destroy<RunState>;
  cls.onEvent = event;
  cls.onCommand = runCommand;
  cls.onDraw = runDraw;
  cls.onTimer = runTimer;
  Effects_registerClass(u"effect_run", cls);
}

void EffectRun2_registerClass() {
  FrameLayerClass cls{};
  cls.onCreate = Effects_createRecord<Run2State>;
  cls.onDestroy = ParticleFx_destroy<Run2State>;
  cls.onEvent = event;
  cls.onCommand = run2Command;
  cls.onDraw = run2Draw;
  cls.onTimer = run2Timer;
  Effects_registerClass(u"effect_run2", cls);
}
