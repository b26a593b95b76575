// effect_bat_fly (effect_bat_fly.h).
#include "effects/effect_bat_fly.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "base/wstr.h"
#include "effects/effects_internal.h"
#include "format/xml.h"
#include "platform/text.h"
#include "platform/format.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "scene/frame_layer.h"
#include "svg/svg_node.h"
#include "svg/svg_opener.h"
#include "system/varne_system.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kBats = 50;
constexpr float kFrameAngles[6] = {31, 72, 110, 150, 12, 45};  // degrees: where each frame's bat faces

// Shared by all layers of the class: a sheet load or a clock update made through one layer shows
// in the others.
struct BatClass {
  BatFrames frames = {};
  uint32_t clock = 0;  // system milliseconds
};
BatClass& batClass() {
  static BatClass c;
  return c;
}

BatFlyState* stateOf(FrameLayer* layer) { return static_cast<BatFlyState*>(layer->data); }

// The four numbers of "m:srcrect" as a cell of the 512-texel sheet, half a texel in; a zero cell
// without four numbers.
ParticleCell cellOf(const XmlNode* element) {
  std::string text = Text_ToUtf8(element ? XmlNode_getAttr(element, u"m:srcrect") : u"");
  float x, y, w, h;
  if (std::sscanf(text.c_str(), "%f %f %f %f", &x, &y, &w, &h) != 4) return {0, 0, 0, 0};
  // Turns texels into texture coordinates: "128 0 128 128" gives 128.5 / 512 and 0.5 / 512 for the
  // left and top, 256.5 / 512 and 128.5 / 512 for the right and bottom.
  return {(x + 0.5f) / 512, (y + 0.5f) / 512, (x + w + 0.5f) / 512, (y + h + 0.5f) / 512};
}

void event(FrameLayer* layer, int code, intptr_t, void*) {
  // The cast down to BatFlyState holds because onCreate makes the layer's record of that type.
  ParticleFx_deviceEvent(stateOf(layer), code,
                         [](ParticleFxRecord* r) { EffectBatFly_loadAtlas(static_cast<BatFlyState*>(r)); });
}

intptr_t command(FrameLayer* layer, int command, WPARAM, LPARAM lparam) {
  BatFlyState* s = stateOf(layer);
  if (command == EFFECT_CMD_PREPARE) {
    EffectBatFly_loadAtlas(s);
    ParticleFx_readColour(reinterpret_cast<const XmlNode*>(lparam), &s->colour, 0xFF000000);
  } else if (command == EFFECT_CMD_RUN) {
    uint32_t now = ParticleFx_millis();
    batClass().clock = now;
    // Staggers the bats along their paths. The last one starts 588 ms back, less than the shortest
    // run of 600 ms, so none has ended at the first draw. The clock is set above, so no start time
    // lies ahead of it.
    for (int i = 0; i < kBats; i++) EffectBatFly_newRun(&s->bats[i], now - uint32_t(12 * i));
    FrameLayer_setTimer(layer, 0);
  }
  return 0;
}

void timer(FrameLayer*, FrameLayerTimer*) {
  batClass().clock = ParticleFx_millis();
  Render_invalidate();
}

void draw(FrameLayer* layer, FrameLayerDrawContext* context) {
  BatFlyState* s = stateOf(layer);
  uint32_t clock = batClass().clock;
  // Runs are renewed before the texture test, so they go on while there is no texture. The
  // unsigned difference stays right when the millisecond counter wraps, and a zeroed bat with
  // duration 0 gets its first run here.
  for (BatSprite& bat : s->bats)
    if (clock - bat.startTime >= bat.duration) EffectBatFly_newRun(&bat, clock);
  if (!s->texture) return;
  const BatFrames& frames = batClass().frames;
  // With the colour 0xFF102030 and an alpha byte of 0x80 the result is 0x80102030.
  uint32_t colour = ParticleFx_alphaByte(context->alpha) << 24 | (s->colour & 0xFFFFFF);
  for (int i = 0; i < kBats; i++) {
    const BatSprite& bat = s->bats[i];
    float t = bat.duration ? std::min(float(clock - bat.startTime) / float(bat.duration), 1.0f) : 1.0f;
    int f = bat.frame % 6;
    const float* r = frames.rect[f];
    ParticlePlacement at;
    at.x = bat.startX + (bat.endX - bat.startX) * t;
    at.y = bat.startY + (bat.endY - bat.startY) * t;
    at.angle = bat.heading;
    // Taking 128 from each side makes the layout point (128, 128) the origin of the quad, so that
    // point follows the path and the heading turns the frame about it.
    ParticleFx_quad(&s->vertices[i * 6], PARTICLE_POOL_ORDER, r[0] - 128, r[1] - 128, r[2] - 128, r[3] - 128,
                    frames.cell[f], colour, at);
  }
  Render_setTransform(D3DTS_WORLD, &context->world);
  Render_setRenderState(D3DRS_ALPHABLENDENABLE, 1);
  Render_setFVF(PARTICLE_VERTEX_FVF);
  ParticleFx_setRecipe(PARTICLE_RECIPE_TINT);
  ParticleFx_setBlend(false);
  Render_setTexture(0, s->texture);
  Render_drawUP(D3DPT_TRIANGLELIST, kBats * 2, s->vertices, sizeof(ParticleVertex));
  // Unbinds the texture and goes back to the factor recipe, so neither setting made for the bats
  // carries over into later drawing.
  Render_setTexture(0, nullptr);
  ParticleFx_setRecipe(PARTICLE_RECIPE_FACTOR);
}

}  // namespace

const BatFrames& EffectBatFly_frames() { return batClass().frames; }

void EffectBatFly_loadAtlas(BatFlyState* state) {
  ParticleFx_loadTexture(state, u"bat_fly\\layout_tex1.png");
  std::u16string path;
  VarneSystem_findEffectFile(u"bat_fly\\layout.svg", &path);
  XmlDocument* document = SVGDocument_openSvg(path.c_str());
  if (!document) return;
  BatFrames& frames = batClass().frames;
  for (int k = 1; k <= 6; k++) {
    std::u16string id = Fmt_String(u"#k%02d", k);
    XmlNode* element = XmlDocument_findByUrl(document, id.c_str());
    // Bounds and cells are copied into the tables as plain numbers, so the document can be freed
    // after the loop.
    SVGNode_bounds(element, frames.rect[k - 1]);
    frames.cell[k - 1] = cellOf(element);
  }
  XmlDocument_free(document);
}

// Chooses a start on a circle round the centre (512, 300) and an end 2R away, along the line
// through the centre turned by d. With d = 0 the bat crosses the centre; at 30 degrees it passes
// at a distance of R / 2. For th = 0, d = 0 and R = 700 it flies from (1212, 300) to (-188, 300).
void EffectBatFly_newRun(BatSprite* bat, uint32_t start) {
  bat->size = ParticleFx_range(0.25f, 1) * 128;
  // 352144 is 512 * 512 + 300 * 300, so its root, about 593.4, is the distance from the centre to
  // a corner; the size, 32 to 128, moves the start further out.
  float R = std::sqrt(2.0f) * bat->size + std::sqrt(352144.0f);
  float th = ParticleFx_range(0, 2 * kPi), d = ParticleFx_range(-kPi / 6, kPi / 6);
  bat->frame = ParticleFx_choice(6);
  // The flight direction is th + pi + d; taking off the angle at which the frame's bat is drawn
  // leaves the turn still needed. For th = 0, d = 0 and frame 0 that is 180 - 31 = 149 degrees.
  bat->heading = th + kPi + d - kFrameAngles[bat->frame] * kPi / 180;
  float ox = R * std::cos(th), oy = R * std::sin(th);
  bat->startX = 512 + ox;
  bat->startY = 300 + oy;
  // The vector from the start through the centre to the opposite point of the circle; the next
  // lines rotate it by d.
  float tx = -2 * ox, ty = -2 * oy;
  bat->endX = bat->startX + tx * std::cos(d) - ty * std::sin(d);
  bat->endY = bat->startY + tx * std::sin(d) + ty * std::cos(d);
  bat->duration = uint32_t(ParticleFx_range(600, 1200));
  bat->startTime = start;
}

void EffectBatFly_registerClass() {
  FrameLayerClass cls{};
  // The record type must be the same in onCreate and onDestroy, and it is the one stateOf casts to
  // in the callbacks.
  cls.onCreate = Effects_createRecord<BatFlyState>;
  cls.onDestroy = ParticleFx_destroy<BatFlyState>;
  cls.onEvent = event;
  cls.onCommand = command;
  cls.onDraw = draw;
  cls.onTimer = timer;
  Effects_registerClass(u"effect_bat_fly", cls);
}
