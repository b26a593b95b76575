// The "realize" particles of a motion model: 1000 sparks over a mesh's surface that bloom, hold
// and stretch away in a two-second cycle, drawn additively with "tex\realize.png" around the
// model. Made from a mesh by RealizeParticles_fromMesh (adv/stage/motion.h), attached to a model with
// Psb_setRealize and drawn with Psb_drawRealize.
#pragma once
#include <cstdint>

struct PsbModel;

struct RealizeParticle {
  float startMs = 0;       // offset into the cycle
  float x = 0, y = 0, z = 0;
  float alphaScale = 0;    // 0.5 .. 1
  float size = 0;          // 64 .. 127
};

struct RealizeParticles {
  static constexpr int kCount = 1000;
  RealizeParticle particles[kCount];
};

// One particle at a time in its cycle: drawn or not, its alpha (0..1 before the particle's own
// scale), its half-sizes and how far its centre moves sideways.
struct RealizeSprite {
  bool drawn = false;
  float alpha = 0, halfWidth = 0, halfHeight = 0, shiftX = 0;
};
RealizeSprite RealizeParticles_sprite(const RealizeParticle& particle, uint32_t nowMs);

// Attaches particles (the model takes them; null detaches) and the 4x4 matrix (row-major, row
// vectors) that places their points.
int Psb_setRealize(PsbModel* model, RealizeParticles* particles, const float* matrix);
// Draws the particles at the current time offset by (x, y); nothing without particles.
int Psb_drawRealize(PsbModel* model, float x, float y);
