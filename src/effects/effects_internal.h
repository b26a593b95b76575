// Shared by the modules of the effects group, not part of its interface: the calls up into the
// presentation above (its scene root and tags), and the constants of the effect layer protocol.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "anim/value.h"

#include "platform/gfx/gfx_device.h"

struct FrameLayer;
struct FrameLayerClass;
struct XmlNode;

// Commands, timers and cameras of the effect layer protocol.
inline constexpr int EFFECT_CMD_PREPARE = 1124;  // wparam: the subtree to capture; lparam: the parameter node
inline constexpr int EFFECT_CMD_RUN = 1125;
inline constexpr int EFFECT_TIMER_PROGRESS = 1;
inline constexpr int EFFECT_CAMERA_PIXELS = 4;  // one unit per back-buffer pixel, y down

// Registers the class under the name unless a class of that name exists (the name is copied
// into the record).
void Effects_registerClass(const char16_t* name, FrameLayerClass cls);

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
// A fast-forward of the scene runs.
bool Effects_sceneSkipActive();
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
