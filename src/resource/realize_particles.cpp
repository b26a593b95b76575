/*
 * Animates and draws the sparks attached to a motion model. Psb_setRealize stores the particles
 * and their matrix in the model, and Psb_drawRealize computes each spark's look from the clock
 * with RealizeParticles_sprite before placing it. No animation state is kept between frames.
 */
#include "resource/realize_particles.h"

#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "render/draw.h"
#include "resource/psb_res.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"

RealizeSprite RealizeParticles_sprite(const RealizeParticle& p, uint32_t nowMs) {
  RealizeSprite s;
  // Sparks show for the first 500 ms of the cycle and stay undrawn for the other 1500.
  const float d = std::fmod(float(nowMs) + p.startMs, 2000.0f);
  const float half = p.size / 2;
  if (d < 100) {
    float t = d / 100;
    // Fades in while swaying with shrinking swing: size 64 at 25 ms gives alpha 0.25 and a shift
    // of 32 x 1 x 0.75 = 24.
    s = {true, t, half, half, half * std::sin(2 * float(M_PI) * t) * (1 - t)};
  } else if (d < 400) {
    s = {true, 1, half, half, 0};
  } else if (d < 500) {
    float o = (d - 400) / 100;
    // Widens up to fivefold and flattens to a quarter while fading: size 64 at 450 ms gives alpha
    // 0.5, half-width 96 and half-height 20.
    s = {true, 1 - o, (4 * o + 1) * half, ((1 - o) * 0.75f + 0.25f) * half, 0};
  }
  return s;
}

int Psb_setRealize(PsbModel* model, RealizeParticles* particles, const float* matrix) {
  if (!model) {
    delete particles;
    return 0;
  }
  // Attaching the same particles again must not delete them.
  if (model->realize != particles) delete model->realize;
  model->realize = particles;
  if (matrix) std::memcpy(model->matrix, matrix, sizeof model->matrix);
  return 1;
}

int Psb_drawRealize(PsbModel* model, float x, float y) {
  if (!model || !model->realize) return 0;
  Resource* texture = Texture_open(u"tex\\realize.png");
  IDirect3DTexture9* t = Texture_d3d(texture);
  const float* m = model->matrix;
  const uint32_t now = Timer_GetTime();
  D3DSURFACE_DESC desc = {};
  if (t) t->GetLevelDesc(0, &desc);
  RectF src = {0, 0, float(desc.Width), float(desc.Height)};  // the whole picture
  for (const RealizeParticle& p : model->realize->particles) {
    RealizeSprite s = RealizeParticles_sprite(p, now);
    if (!s.drawn) continue;
    // The sway is added after the matrix, so it stays horizontal on screen however the model is
    // turned.
    float cx = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12] + s.shiftX + x;
    float cy = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13] + y;
    uint32_t alpha = uint32_t(std::fmin(255.0f, std::fmax(0.0f, s.alpha * 255 * p.alphaScale)));
    RectF dst = {cx - s.halfWidth, cy - s.halfHeight, cx + s.halfWidth, cy + s.halfHeight};
    Render_drawQuad(&dst, &src, t, alpha << 24 | 0xFFFFFF, BLEND_ADD);
  }
  Resource_release(texture);
  return 1;
}
