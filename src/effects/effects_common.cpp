/*
 * Helpers shared by the effect classes: class registration, a scoped switch of the render target,
 * and the building of tweens from a key list.
 */
#include <string_view>

#include "anim/tweener.h"
#include "effects/effects_internal.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"

void Effects_registerClass(const char16_t* name, FrameLayerClass cls) {
  if (FrameLayer_findClass(name)) return;
  std::u16string_view text(name);
  // One element is kept for the terminator: an array of 32 would take at most 31 characters, with
  // the zero at index 31.
  size_t n = std::min(text.size(), std::size(cls.name) - 1);
  text.copy(cls.name, n);
  cls.name[n] = 0;
  FrameLayer_registerClass(&cls);
}

EffectTargetScope::EffectTargetScope(IDirect3DTexture9* texture, const D3DVIEWPORT9* viewport) {
  IDirect3DDevice9* device = Direct3D_device();
  if (!device || !texture) return;
  // Saved before the switch, because SetRenderTarget resets the viewport to the whole new target.
  device->GetViewport(&viewport_);
  IDirect3DSurface9* level = nullptr;
  if (Gfx_Failed(texture->GetSurfaceLevel(0, &level)) || !level) return;
  device->GetRenderTarget(0, &previous_);
  if (!previous_ || Gfx_Failed(device->SetRenderTarget(0, level))) {
    level->Release();
    if (previous_) previous_->Release();
    // With both members null, the destructor does nothing and releases neither surface twice.
    previous_ = nullptr;
    return;
  }
  level_ = level;
  device->SetViewport(viewport ? viewport : &viewport_);
}

EffectTargetScope::~EffectTargetScope() {
  if (!level_) return;
  IDirect3DDevice9* device = Direct3D_device();
  if (device) {
    // Target first, then viewport, since setting the target would overwrite a viewport restored
    // earlier.
    device->SetRenderTarget(0, previous_);
    device->SetViewport(&viewport_);
  }
  previous_->Release();
  level_->Release();
}

void Effects_addTween(SharedValueMap* target, std::initializer_list<EffectTweenKey> keys, float time, float delay,
                      const char16_t* curve, ValueCallback onComplete, ValueArray* params) {
  // TweenParams is one shared map, so the lock is held from the first clear to the last, and no
  // key leaks from one tween into the next.
  TweenLock lock;
  ValueMap& map = TweenParams();
  map.clear();
  for (const EffectTweenKey& key : keys) ValueMap_setNumber(&map, key.name, key.value);
  if (time > 0) ValueMap_setNumber(&map, u"time", time);
  if (delay > 0) ValueMap_setNumber(&map, u"delay", delay);
  if (curve) ValueMap_setString(&map, u"transition", curve);
  if (onComplete) ValueMap_setFunction(&map, u"onComplete", onComplete);
  if (params) ValueMap_setObject(&map, u"onCompleteParams", params);
  Tweener_addTween(target, &map);
  map.clear();
}
