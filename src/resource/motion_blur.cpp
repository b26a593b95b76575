/*
 * Draws a motion player softened and faded. Blur_drawPlayer renders it into the first of two
 * off-screen textures, runs the blur passes back and forth between the two and draws the result
 * over the screen as one translucent image. Textures and effect live in one shared state:
 * Blur_init loads the effect, a blurred draw creates whichever texture is absent, and device loss
 * drops both so that a later draw makes them afresh. When a needed piece is absent, the player is
 * drawn straight to the screen instead.
 */
#include "resource/motion_blur.h"

#include <algorithm>

#include "platform/debug_log.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/post_blur.h"
#include "resource/motion_device.h"

namespace {

// Main thread only, as the drawing is.
struct BlurState {
  PostBlurEffect fx;
  IDirect3DTexture9* targets[2] = {};
};

BlurState& state() {
  static BlurState s;
  return s;
}

// Clearing each slot after its release makes a second call harmless and tells Blur_drawPlayer to
// create that texture again.
void releaseTargets() {
  for (IDirect3DTexture9*& t : state().targets) {
    if (t) t->Release();
    t = nullptr;
  }
}

void deviceLost(void*) { Motion_onDeviceLost(); }
void deviceRestored(void*) { Motion_onDeviceReset(); }

void drawDirectly(const MotionDevice* d, void* player) {
  if (d->draw) d->draw(d->user, player);
}

// Draws the player into the target's first level (cleared first), the screen squeezed into its
// square; false when the target cannot be drawn into.
bool drawInto(IDirect3DTexture9* target, const MotionDevice* d, void* player) {
  IDirect3DDevice9* device = Direct3D_device();
  IDirect3DSurface9 *previous = nullptr, *level = nullptr;
  // Both getters add a reference, given back below whether or not the draw happens.
  device->GetRenderTarget(0, &previous);
  target->GetSurfaceLevel(0, &level);
  bool ok = previous && level && !Gfx_Failed(device->SetRenderTarget(0, level));
  if (ok) {
    D3DSURFACE_DESC desc = {};
    target->GetLevelDesc(0, &desc);
    D3DVIEWPORT9 viewport = {0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    drawDirectly(d, player);
    // Direct3D 9 resets the viewport to the full target here, so Blur_drawPlayer puts back the one
    // it saved.
    device->SetRenderTarget(0, previous);
  }
  if (level) level->Release();
  if (previous) previous->Release();
  return ok;
}

}  // namespace

void Blur_init() {
  BlurState& s = state();
  releaseTargets();
  if (Gfx_Failed(PostBlurEffect_load(&s.fx, u".\\data\\shader\\blur.fx")) && !s.fx.effect)
    DebugLog(u"! Blur_init: no blur effect for motion players\n");
  Direct3D_removeResetListener(deviceLost, deviceRestored, nullptr);  // once, however often started
  Direct3D_addResetListener(RESET_PHASE_TARGETS, deviceLost, deviceRestored, nullptr);
}

void Blur_resetForTests() {
  releaseTargets();
  PostBlurEffect_release(&state().fx);
  Direct3D_removeResetListener(deviceLost, deviceRestored, nullptr);
}

void Blur_drawPlayer(void* player, float amount) {
  const MotionDevice* d = Motion_device();
  if (!d || !player) return;
  BlurState& s = state();
  IDirect3DDevice9* device = Direct3D_device();
  // Written as a negation so that a NaN amount also takes the direct path.
  if (!(amount > 0) || !s.fx.effect || !device) return drawDirectly(d, player);
  for (IDirect3DTexture9*& t : s.targets)
    if (!t) t = PostBlur_CreateTarget();
  D3DVIEWPORT9 viewport = {};
  device->GetViewport(&viewport);
  if (!s.targets[0] || !s.targets[1] || !drawInto(s.targets[0], d, player)) {
    device->SetViewport(&viewport);
    return drawDirectly(d, player);
  }
  // The passes and the way back work in clip space: identity transforms, the caller's kept.
  D3DXMATRIX kept[3], identity;
  const D3DTRANSFORMSTATETYPE kinds[3] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
  D3DXMatrixIdentity(&identity);
  for (int i = 0; i < 3; ++i) {
    Render_getTransform(kinds[i], &kept[i]);
    Render_setTransform(kinds[i], &identity);
  }
  PostBlurEffect_setupPass(&s.fx);
  // Each round ends in targets[0], the texture drawn back below.
  for (float spread : {3.5f, 1.0f}) {
    PostBlurEffect_pass(&s.fx, s.targets[1], s.targets[0], 0, spread);
    PostBlurEffect_pass(&s.fx, s.targets[0], s.targets[1], 1, spread);
  }
  device->SetViewport(&viewport);
  D3DSURFACE_DESC desc = {};
  s.targets[0]->GetLevelDesc(0, &desc);
  RectF screen = {-1, 1, 1, -1}, source = {0, 0, float(desc.Width), float(desc.Height)};
  // An amount of 0.25 gives 0.75 * 255 + 0.5 = 191.75, cut to 191; 1 or more gives 0, fully
  // transparent. The cap at 1 keeps the value from going negative, which has no defined conversion
  // to unsigned.
  uint32_t alpha = uint32_t((1.0f - std::min(amount, 1.0f)) * 255.0f + 0.5f);
  Render_drawImage(&screen, &source, s.targets[0], alpha << 24 | 0xFFFFFF);
  for (int i = 0; i < 3; ++i) Render_setTransform(kinds[i], &kept[i]);
}

void Motion_onDeviceLost() {
  if (const MotionDevice* d = Motion_device(); d && d->deviceLost) d->deviceLost(d->user);
  releaseTargets();
  PostBlurEffect_onLost(&state().fx);
}

void Motion_onDeviceReset() {
  const MotionDevice* d = Motion_device();
  if (!d) return;
  if (d->deviceReset) d->deviceReset(d->user);
  PostBlurEffect_onReset(&state().fx);
}
