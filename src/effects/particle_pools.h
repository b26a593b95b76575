// The fixed-pool sprite family: eight continuous effect classes that keep a fixed number of
// sprites, each on its own run from a start point to an end point, and give a sprite a new
// random run as soon as its run is over.
//
//   class              texture            sprites   first runs at 1125       recipe   blend  tilt
//   effect_rakuu       tex\rakuu.png      20        now - 250 i ms           factor   normal
//   effect_yuki        tex\yuki.png       40        now - 125 i ms           factor   normal
//   effect_hanahubuki  tex\hanahubuki.png 20        all at the first draw    factor   normal
//   effect_ice2        tex\ice2.png       20        now - 250 i ms           factor   normal  z 20, x -10
//   effect_smoke       tex\smoke.png      40        now - 125 i ms           tint     normal
//   effect_syouten     tex\yuki.png       40        now - 0.125 i s          soft     add     x -5
//   effect_sakura      tex\sakura.png     40        clock - 0.125 i          soft     normal
//   effect_ryuusi      tex\ryuusi.png     40 + 20   all at the first draw    texture  add     x -10
//
// The texture is loaded on command 1124, which also reads "color" (effect_smoke) or "speed"
// (effect_sakura). Each class keeps one clock for all its layers, the system milliseconds
// (effect_syouten: seconds), set by the restart and by every layer's timer; effect_sakura keeps
// its clock in its record, advancing it by speed x the time passed, at most 1/30 s a tick, and
// stops while its layer is detached (event 105) until it is attached again (104). The draw slot
// gives the sprites whose run is over a new run (effect_sakura's timer does), builds every
// vertex into the record and draws them with one call (effect_ryuusi: two). Coordinates centre
// on the layer's origin (x -512..512, y -300..300), but effect_sakura's run over x 0..1024, y
// 0..600. Progress on the millisecond clocks is taken from unsigned differences, so runs that
// began "before" a clock near 0 are still in order. Without its texture a class draws nothing.
#pragma once
#include <cstdint>

#include "effects/particle_fx.h"

// A sprite on the millisecond clock (effect_rakuu, _yuki, _hanahubuki, _ice2).
struct PoolSprite {
  float startX, endX, startY, endY, size;
  int32_t cell;
  uint32_t startTime, duration;  // milliseconds of the class clock
};
// effect_smoke's sprite: a start and a change in place of start and end.
struct SmokeSprite {
  float startX, startY, changeX, changeY, size;
  int32_t cell;
  uint32_t startTime, duration;
};
// effect_sakura's and effect_syouten's sprite, on a seconds clock.
struct SecondsSprite {
  float startX, endX, startY, endY, size;
  int32_t cell;
  float birth, life;
};
struct RyuusiSprite {
  float x, size, rise;
  uint32_t startTime, duration;
};

template <typename Sprite, int N, typename Vertex>
struct PoolState : ParticleFxRecord {
  Sprite sprites[N] = {};
  Vertex vertices[N * 6] = {};
};
struct SmokeState : ParticleFxRecord {
  uint32_t colour = 0xFFFFFFFF;
  SmokeSprite sprites[40] = {};
  ParticleVertex vertices[40 * 6] = {};
};
struct SakuraState : ParticleFxRecord {
  SecondsSprite sprites[40] = {};
  ParticleVertex vertices[40 * 6] = {};
  float speed = 1.0f;
  float clock = 0;     // seconds
  float lastTime = 0;  // system seconds of the last clock step (creation at first)
};
struct RyuusiState : ParticleFxRecord {
  ParticleVertex small[20 * 6] = {};
  ParticleVertex large[40 * 6] = {};
  RyuusiSprite largeSprites[40] = {};
  RyuusiSprite smallSprites[20] = {};
  float opacity = 1.0f;
};
using RakuuState = PoolState<PoolSprite, 20, ParticleVertexUV>;
using YukiState = PoolState<PoolSprite, 40, ParticleVertexUV>;
using SyoutenState = PoolState<SecondsSprite, 40, ParticleVertex>;

void EffectRakuu_registerClass();
void EffectYuki_registerClass();
void EffectSakura_registerClass();
void EffectSyouten_registerClass();
void EffectHanahubuki_registerClass();
void EffectIce2_registerClass();
void EffectSmoke_registerClass();
void EffectRyuusi_registerClass();

// Progress of a run on a millisecond clock: the unsigned time since its start over its
// duration, at most 1; over when that time reaches the duration.
float PoolSprite_progress(uint32_t clock, uint32_t startTime, uint32_t duration);
bool PoolSprite_over(uint32_t clock, uint32_t startTime, uint32_t duration);
