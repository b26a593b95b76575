// effect_particle: textured particles streaming across the whole screen in one direction, each
// on a straight path with a sideways sway and an animated texture. "src" picks the preset
// (any letter case; blank is "sakura"):
// - "sakura": 11 x 11 petals of "tex\sakura.png" drifting down and to the right;
// - "smoke": 256 x 256 puffs (64 x 64 cells of "tex\smoke.png") rising.
// The cells are the first row of the texture, as many as its width holds. Coordinates are the
// layer's, centred on (512, 300), the middle of a 1024 x 600 screen; the layer is on camera 4.
//
// Command 1124 picks the preset, lays out the paths (born a screen radius plus a sprite radius
// before the centre, dying as far after it) and fills the screen: 40 particles with ages 0 to
// 19.5 s. Command 1125 starts timer 1 (each tick moves every particle and removes those older than
// their life of 20 to 30 s) and timer 2 (a new particle each half second), and shows the layer.
// Particles are white shapes cut out by the texture's alpha, faded by the layer's alpha, drawn
// as one triangle list transformed on the processor. Times are the engine clock's.
//
// Another "src" sets nothing up: it emits and draws nothing (one debug line). Every 1124 adds 40
// particles; the vertex storage grows with them. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_math.h"

struct FrameLayer;

struct ParticleSystemParticle {
  D3DXVECTOR3 start, end, position;
  float life;   // seconds, 20 to 30
  float birth;  // engine seconds
  int32_t cell;
  float rate;   // animation cycles a second, and the sway's phase
  float sway;   // 6 pi x age / life
  float size;   // 0.5 to 1.5
};

// The layout of the paths, for tests: the start segment A-B, the end segment C-D and the sway
// axis, rotated onto the direction.
struct ParticleSystemGeometry {
  D3DXVECTOR3 a, b, c, d, direction, axis;
  float screenRadius, spriteRadius;
};

void EffectParticle_registerClass();
// The layer's particles, oldest first (empty for another class).
const std::vector<ParticleSystemParticle>& EffectParticle_particles(FrameLayer* layer);
// The layer's paths; false before a preset is set up.
bool EffectParticle_geometry(FrameLayer* layer, ParticleSystemGeometry* out);
