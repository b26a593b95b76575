// Sections: the shared capture, run and tick; EFFECT_overlap.
#include "effects/transition.h"

#include "base/wstr.h"
#include "effects/effects_internal.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "platform/win_msg.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "scene/resource_draws.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "svg/value_parse.h"
#include "system/config.h"
#include "system/setup.h"

// ---- the shared capture, run and tick ----------------------------------------------------------

float Effects_tagSeconds(const XmlNode* tag, const char16_t* name, float def) {
  // Only a blank or missing value takes def; any other text is parsed starting from 0.
  const char16_t* value = XmlNode_getAttr(tag, name);
  if (WStr_IsBlank(value)) return def;
  float seconds = 0;
  ValueParse_time(value, &seconds);
  return seconds;
}

void Transition_openCapture(Resource** slot) {
  if (!*slot) *slot = Texture_openAsync(u"EFFECT$");
  // A slot that was already filled is checked too, since its resource may have been unloaded since
  // it was opened.
  if (Resource_isUnloaded(*slot)) Resource_loadWait(*slot);
}

void Transition_releaseCapture(Resource** slot) {
  Resource_release(*slot);
  *slot = nullptr;
}

int Layer_renderToTexture(FrameLayer* layer, Resource* target) {
  Resource_loadWait(target);
  IDirect3DTexture9* texture = Texture_d3d(target);
  if (!texture) return 0;
  int width = 0, height = 0;
  Screen_getSize(&width, &height);
  D3DVIEWPORT9 viewport = {0, 0, uint32_t(width), uint32_t(height), 0.0f, 1.0f};
  // The scope lasts until the function returns, so the scene is ended while the texture is still
  // the target. If the target or the scene cannot be set up the result is still 1, with nothing
  // drawn.
  EffectTargetScope scope(texture, &viewport);
  if (!scope.ok() || !Direct3D_beginScene()) return 1;
  Render_clear();
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  Render_setTransform(D3DTS_WORLD, &identity);
  // A null layer leaves a cleared texture.
  if (layer) {
    FrameLayer_applyCamera(layer->camera);
    FrameLayer_drawSubtree(layer);
  }
  Direct3D_endScene();
  return 1;
}

void Transition_run(FrameLayer* layer) {
  // Waiting runs frames, in which the layer could be dropped by others; the reference keeps it
  // valid for the hiding at the end.
  LayerRef hold(layer);
  // The timer must exist before the wait, which ends when Transition_tick kills it.
  FrameLayer_setTimer(layer, EFFECT_TIMER_PROGRESS);
  App_waitTimer(layer, EFFECT_TIMER_PROGRESS, 0);
  FrameLayer_SetVisible(layer, 0);
}

bool Transition_tick(FrameLayer* layer, FrameLayerTimer* timer, float time, float* progress, bool trace) {
  if (timer->id != EFFECT_TIMER_PROGRESS) return false;
  float elapsed = float(Clock_now() - timer->startTime) / 1000.0f;
  bool skipping = System_IsSkipping();
  if (trace && !skipping && (Input_getKeyState(VK_SHIFT) & 0x8000)) DebugLog(u"! ol skip\n");
  // Elapsed time is cut to time, so the last tick gives a progress of exactly 1 however late it
  // comes. With time 2, a tick at 500 ms gives 0.25 and one at 2300 ms gives 1.
  if (elapsed >= time || skipping) {
    elapsed = time;
    FrameLayer_killTimer(layer, EFFECT_TIMER_PROGRESS);
  }
  // Keeps a run of no time from dividing by zero; its progress stays at the 0 set by the start.
  if (time > 0) {
    float p = elapsed / time;
    // A redraw is requested only when the progress has moved, so a repeated tick within the same
    // millisecond costs none.
    if (p != *progress) Render_invalidate();
    *progress = p;
  }
  return true;
}

float Transition_time(const XmlNode* tag) {
  // The type is looked at before the user's setting, so a "system" transition keeps its time even
  // with effects switched off.
  bool system = U16_IEquals(XmlNode_getAttr(tag, u"type"), u"system");
  if (!system && Config_getCGEffectSkip()) return 0;
  return Effects_tagSeconds(tag, u"time", 1.0f);
}

FrameLayer* Transition_captureLayer(FrameLayer* wparamLayer) { return wparamLayer ? wparamLayer : Effects_sceneBase(); }

// ---- EFFECT_overlap ------------------------------------------------------------------------------

namespace {

TransitionState* overlapState(FrameLayer* layer) { return static_cast<TransitionState*>(layer->data); }

void overlapDestroy(FrameLayer* layer) {
  TransitionState* s = overlapState(layer);
  if (!s) return;
  Resource_release(s->mask);
  Transition_releaseCapture(&s->capture);
  delete s;
  layer->data = nullptr;
}

void overlapStart(FrameLayer* layer, FrameLayer* captured, const XmlNode* tag) {
  TransitionState* s = overlapState(layer);
  const char16_t* mask = XmlNode_getAttr(tag, u"mask");
  s->time = Transition_time(tag);
  // The old mask is released only when the tag names a new one; a tag without a mask keeps what
  // the layer already holds.
  if (!WStr_IsBlank(mask)) {
    Resource_release(s->mask);
    s->mask = Setup_loadScenarioImage(mask);
  }
  // A run of no time ends at its first tick: the old frame is not kept, and every frame drawn
  // shows the new one (the capture target of the screen's size is not even made).
  if (s->time > 0) {
    Transition_openCapture(&s->capture);
    Layer_renderToTexture(Transition_captureLayer(captured), s->capture);
  } else {
    Transition_releaseCapture(&s->capture);
  }
  // Progress is reset before the layer is shown, so its first frame is the whole old picture and
  // not the end of an earlier run.
  s->progress = 0;
  FrameLayer_SetVisible(layer, 1);
}

void overlapDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  TransitionState* s = overlapState(layer);
  FrameLayer_applyCamera(EFFECT_CAMERA_PIXELS);
  Render_setTransform(D3DTS_WORLD, &context->world);
  if (IDirect3DTexture9* capture = Texture_d3d(s->capture)) {
    int width = 0, height = 0;
    Screen_getSize(&width, &height);
    RectF whole = {0, 0, float(width), float(height)};
    // Waits for the mask to load; a missing or failed one falls through to the cross-fade. The
    // layer's opacity enters only the cross-fade, as the dissolve is given no alpha.
    if (s->mask && Resource_loadWait(s->mask)) {
      Render_drawRuleWipeBlend(s->capture, s->mask, &whole, s->progress);
    } else {
      // At progress 0.25 and opacity 1 this is 0.75 x 255 = 191.25, cut to 191.
      uint32_t alpha = uint32_t((1.0f - s->progress) * context->alpha * 255.0f);
      Render_drawQuad(&whole, &whole, capture, alpha << 24 | 0xFFFFFF, BLEND_TINTED);
    }
  }
  // Puts back the layer's own camera, because the quad above was drawn in pixel coordinates.
  FrameLayer_applyCamera(layer->camera);
}

void overlapTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  TransitionState* s = overlapState(layer);
  Transition_tick(layer, timer, s->time, &s->progress, true);
}

}  // namespace

void EffectOverlap_register() {
  FrameLayerClass cls{};
  // overlapStart releases the mask before setting it, so the record has to begin with null
  // pointers; overlapDestroy deletes it.
  cls.onCreate = Effects_createRecord<TransitionState>;
  cls.onDestroy = overlapDestroy;
  cls.onCommand = Effects_transitionCommand<overlapStart, Transition_run>;
  cls.onDraw = overlapDraw;
  cls.onTimer = overlapTimer;
  Effects_registerClass(u"EFFECT_overlap", cls);
}
