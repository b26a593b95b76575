// The emitter particle family: nine continuous effect classes whose particles are born on a
// clock schedule and erased when their life is over.
//
//   class                texture (restart)       1124 keys                     camera  blend
//   effect_hana          tex\hanabira.png        count, speed                  layer   normal
//   effect_kaisou        tex\<src>.png           count speed color src blend   layer   normal / add
//   effect_kira          tex\kira.png            count, speed                  layer   additive
//   effect_otogi_kira    tex\kira.png            count, speed                  layer   additive
//   effect_rain          tex\hline.png           count, speed                  layer   normal
//   effect_hibana        tex\circle.png          count, speed                  3D      additive
//   effect_kawaii        tex\<src>.png           count speed color src         3D      normal
//   effect_storm         tex\circle.png          count, speed                  3D      additive
//   effect_smoke3        tex\smoke.png           count, speed, dir             layer   normal
//
// Schedule (ParticleFxState, particle_fx.h): "count" (1..1000, default 1000; effect_smoke3 100)
// sets the interval 1 / count between spawn slots (effect_smoke3: 1 / (10 count)); "speed"
// scales the clock (system seconds x speed). The restart (1125) loads the texture, puts the
// schedule's start one emitter second back (so the first step fills a whole second at once),
// and starts timer 0; the particles alive keep living. Each step erases the particles past
// their life (age / life > 1), then spawns one particle per slot reached while fewer than 1000
// live; the slots that find 1000 are passed at once. effect_smoke3 is a burst: its clock counts
// from the restart and it spawns only in its first tenth of a second.
//
// The 2D classes spawn over x 0..1200, y 0..600 of the layer; the 3D classes draw through the
// 3D particle camera. Particles are drawn oldest first with the opacity o = sin(pi u) x layer
// opacity at age fraction u. After drawing, every class but effect_smoke3 leaves camera 3's view
// and projection on the device. Without its texture a class draws nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "effects/particle_fx.h"

struct EmitterParticle {
  float birth;  // emitter time of its spawn slot
  float life;   // emitter seconds
};
// effect_hana, effect_kaisou (cell always 0).
struct HanaParticle : EmitterParticle {
  float x, y, driftX, driftY, size, phase;
  int32_t cell;
};
// effect_otogi_kira, effect_rain (size: half length), effect_smoke3.
struct DriftParticle : EmitterParticle {
  float x, y, driftX, driftY, size;
};
struct KiraParticle : EmitterParticle {
  float x, y, size;
};
// effect_hibana, effect_kawaii.
struct DepthParticle : EmitterParticle {
  float x, y, depth, size;
};
struct StormParticle : EmitterParticle {
  float radius, angle, depth;
};

template <typename P>
struct EmitterState : ParticleFxState {
  std::vector<P> particles;  // the live ones, oldest first
};
struct KawaiiState : EmitterState<DepthParticle> {
  uint32_t colour = 0xFFFFFFFF;
  std::u16string source = u"kawaii";  // names "tex\%s.png"
};
struct KaisouState : EmitterState<HanaParticle> {
  uint32_t colour = 0xFFFFFFFF;
  std::u16string source = u"kawaii";
  int32_t blend = 0;  // 1: additive
};
struct Smoke3State : EmitterState<DriftParticle> {
  char16_t direction = u'r';  // only 'l' goes left
};

void EffectHana_registerClass();
void EffectKaisou_registerClass();
void EffectKira_registerClass();
void EffectOtogiKira_registerClass();
void EffectRain_registerClass();
void EffectHibana_registerClass();
void EffectKawaii_registerClass();
void EffectStorm_registerClass();
void EffectSmoke3_registerClass();
