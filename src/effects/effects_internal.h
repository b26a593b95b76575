// Shared by the modules of the effects group, not part of its interface: the calls up into the
// presentation above (its scene root and tags), and the constants of the effect layer protocol.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "anim/value.h"
#include "effects/effects.h"
#include "platform/win_msg.h"
#include "scene/frame_layer.h"

#include "platform/gfx/gfx_device.h"

struct XmlNode;

// Timers and cameras of the effect layer protocol (its commands: effects/effects.h).
inline constexpr int EFFECT_TIMER_PROGRESS = 1;
inline constexpr int EFFECT_CAMERA_PIXELS = 4;  // one unit per back-buffer pixel, y down

// Registers the class under the name unless a class of that name exists (the name is copied
// into the record).
void Effects_registerClass(const char16_t* name, FrameLayerClass cls);

// The create slot of a class whose private record is a zeroed State.
template <typename State>
int Effects_createRecord(FrameLayer* layer);
// The command slot of a transition class: 1124 prepares it (wparam the subtree to capture,
// lparam the effect tag), 1125 runs it; every command answers 0.
template <void (*prepare)(FrameLayer* layer, FrameLayer* captured, const XmlNode* tag), void (*run)(FrameLayer* layer)>
intptr_t Effects_transitionCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam);

// The registration of each transition class (once each).
void EffectOverlap_register();
void EffectWipe_register();
void EffectShade_register();
void EffectEf_register();
void EffectBreak_register();
// Frees the break mesh (a run frees it at its end).
void EffectBreak_releaseMesh();

// The presentation's scene root: its BASE layer and the container of scene effects (null
// without a scene root).
FrameLayer* Effects_sceneBase();
FrameLayer* Effects_sceneEffectRoot();
// Issues a tag to the presentation (the shake's wait).
void Effects_issueTag(const char16_t* text);
// An effect tag parsed by the presentation's tag grammar (freed with XmlNode_delete), or null
// when the text is no well-formed tag.
XmlNode* Effects_parseTag(const char16_t* text);

// An attribute of an effect tag as seconds: def when blank or missing, 0 when it is not a clock
// value ("0.5", "300ms", "1s", "0:01.5").
float Effects_tagSeconds(const XmlNode* tag, const char16_t* name, float def);

// A tween of the keys of the target, built under the tweener lock: over `time` seconds after
// `delay` (a time of 0 gives the tween no "time": the values are set at once), along `curve`
// (null: the tweener's default, easeOutExpo), calling onComplete with params at its end when
// given (params keeps the caller's reference).
struct EffectTweenKey {
  const char16_t* name;
  float value;
};
void Effects_addTween(SharedValueMap* target, std::initializer_list<EffectTweenKey> keys, float time, float delay,
                      const char16_t* curve, ValueCallback onComplete = nullptr, ValueArray* params = nullptr);

// Level 0 of a texture as render target 0 for the scope: the render target and the viewport
// are saved and put back when it ends. The viewport on the texture is the one given, else the
// saved one. ok() is false (nothing changed) when the texture cannot be drawn into.
class EffectTargetScope {
public:
  EffectTargetScope(IDirect3DTexture9* texture, const D3DVIEWPORT9* viewport);
  ~EffectTargetScope();
  EffectTargetScope(const EffectTargetScope&) = delete;
  EffectTargetScope& operator=(const EffectTargetScope&) = delete;
  bool ok() const { return level_ != nullptr; }

private:
  IDirect3DSurface9* previous_ = nullptr;
  IDirect3DSurface9* level_ = nullptr;
  D3DVIEWPORT9 viewport_ = {};
};

template <typename State>
int Effects_createRecord(FrameLayer* layer) {
  layer->data = new State{};
  return 1;
}

template <void (*prepare)(FrameLayer*, FrameLayer*, const XmlNode*), void (*run)(FrameLayer*)>
intptr_t Effects_transitionCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam) {
  if (command == EFFECT_CMD_PREPARE)
    prepare(layer, reinterpret_cast<FrameLayer*>(wparam), reinterpret_cast<const XmlNode*>(lparam));
  else if (command == EFFECT_CMD_RUN)
    run(layer);
  return 0;
}
