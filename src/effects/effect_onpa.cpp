// effect_onpa (effect_onpa.h).
#include "effects/effect_onpa.h"

#include <cmath>
#include <unordered_set>

#include "anim/tweener.h"
#include "base/wstr.h"
#include "effects/effect_ef.h"
#include "effects/effects_internal.h"
#include "format/xml.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/textures.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "shell/clock.h"

namespace {

// Runs a looping screen echo: each draw copies the target drawn so far into a texture and draws it
// back through two tween targets, a and b. Prepare stores the speed and recipe name and calls
// buildRecipe, which also starts an empty tween of the same length; its completion calls
// buildRecipe again, and so the loop goes on. The live set ties the two ends together, since a
// completion may still name a state that has been destroyed.
struct OnpaState {
  Resource* image = nullptr;  // "OL3D$"
  SharedValueMap* a = nullptr;
  SharedValueMap* b = nullptr;
  std::u16string src;
  float speed = 0;
};

// The states alive: a completion whose parameter is not one of them does nothing.
std::unordered_set<const OnpaState*>& live() {
  static std::unordered_set<const OnpaState*> s;
  return s;
}

OnpaState* onpaOf(FrameLayer* layer) { return static_cast<OnpaState*>(layer->data); }

void openImage(OnpaState* s) {
  // The target is opened once but waited for on each call, so draw can call this every frame and
  // gets the image back after a device reset released it.
  if (!s->image) s->image = ImageRes_open(u"OL3D$");
  if (s->image) Resource_loadWait(s->image);
}

void releaseImage(OnpaState* s) {
  if (s->image) Resource_release(s->image);
  s->image = nullptr;
}

void buildRecipe(OnpaState* s);

void onComplete(SharedValueMap*, ValueArray* params) {
  if (!params || params->items.empty() || params->items[0].type != VT_POINTER) return;
  auto* s = static_cast<OnpaState*>(params->items[0].pointer);
  // The pointer is looked up by value before anything reads through it, because the state may
  // already be deleted.
  if (live().count(s)) buildRecipe(s);
}

void startTweenWithCallback(SharedValueMap* target, float time, OnpaState* s) {
  ValueArray* params = ValueArray_newWithPointer(s);
  // The value list is empty, so this tween changes nothing in the target and serves only as a
  // timer for the completion.
  Effects_addTween(target, {}, time, 0, nullptr, onComplete, params);
  ValueArray_release(params);
}

void buildRecipe(OnpaState* s) {
  // readSpeed must have run first: it keeps the speed above zero and the quotient finite. Speed 2
  // gives T = 0.5 s.
  const float T = 1.0f / s->speed;
  if (EffectEf_addRecipe(s->a, s->b, s->src.c_str(), T)) startTweenWithCallback(s->a, T, s);
}

// "speed": 1 when blank; 0 is taken as 0.001. A speed that is not a finite number at least 0
// would give a loop of no time, which the tweener ends at once, rebuilding the recipe inside
// itself without end: it counts as 1.
float readSpeed(const XmlNode* node) {
  if (!node || WStr_IsBlank(XmlNode_getAttr(node, u"speed"))) return 1.0f;
  float speed = XmlNode_getFloat(node, u"speed");
  if (speed == 0) return 0.001f;
  // The last test catches tiny speeds whose reciprocal overflows a float: 1e-39 would give 1e39,
  // past the limit of about 3.4e38.
  if (!std::isfinite(speed) || speed < 0 || !std::isfinite(1.0f / speed)) return 1.0f;
  return speed;
}

int create(FrameLayer* layer) {
  auto* s = new OnpaState;
  s->a = SharedValueMap_new();
  s->b = SharedValueMap_new();
  live().insert(s);
  layer->data = s;
  return 1;
}

void destroy(FrameLayer* layer) {
  OnpaState* s = onpaOf(layer);
  if (!s) return;
  // Leaves the set before the targets are freed, so a completion arriving during the teardown
  // finds nothing to rebuild.
  live().erase(s);
  releaseImage(s);
  EffectEf_freeTargets(&s->a, &s->b);
  delete s;
  layer->data = nullptr;
}

intptr_t command(FrameLayer* layer, int code, WPARAM, LPARAM lparam) {
  OnpaState* s = onpaOf(layer);
  if (code == EFFECT_CMD_PREPARE) {
    const auto* node = reinterpret_cast<const XmlNode*>(lparam);
    openImage(s);
    s->speed = readSpeed(node);
    const char16_t* src = node ? XmlNode_getAttr(node, u"src") : nullptr;
    s->src = src ? src : u"";
    buildRecipe(s);
    FrameLayer_SetVisible(layer, 1);
  } else if (code == EFFECT_CMD_RUN) {
    FrameLayer_setTimer(layer, EFFECT_TIMER_PROGRESS);
  }
  return 0;
}

void draw(FrameLayer* layer, FrameLayerDrawContext* context) {
  OnpaState* s = onpaOf(layer);
  openImage(s);
  IDirect3DTexture9* texture = s->image ? Texture_d3d(s->image) : nullptr;
  int width = 0, height = 0;
  Screen_getSize(&width, &height);
  GfxRect screen{0, 0, width, height};
  // Copied before this layer draws its sprites, so the copy holds only what lies below it.
  if (texture) Render_copyTargetToTexture(texture, &screen);
  Render_setTransform(D3DTS_WORLD, &context->world);
  if (!texture) return;
  EffectEf_drawCopies(s->a, s->b, texture, context->alpha, layer->camera);
}

}  // namespace

void EffectOnpa_startTween(SharedValueMap* target, float time, float delay, float y) {
  Effects_addTween(target, {{u"y", y}}, time, delay, u"easeInOutSine");
}

void EffectOnpa_registerClass() {
  FrameLayerClass cls{};
  cls.onCreate = create;
  cls.onDestroy = destroy;
  cls.onEvent = [](FrameLayer* layer, int code, intptr_t, void*) {
    if (code == DEVICE_EVENT_BEFORE_RESET) releaseImage(onpaOf(layer));
  };
  cls.onCommand = command;
  cls.onDraw = draw;
  cls.onTimer = [](FrameLayer*, FrameLayerTimer*) { Clock_now(); };
  Effects_registerClass(u"effect_onpa", cls);
}

bool EffectOnpa_view(FrameLayer* layer, EffectOnpaView* out) {
  if (!layer || !layer->cls || std::u16string_view(layer->cls->name) != u"effect_onpa" || !layer->data) return false;
  OnpaState* s = onpaOf(layer);
  *out = {s->a, s->b, s->src, s->speed, s->image != nullptr, s->image ? Texture_d3d(s->image) : nullptr};
  return true;
}
