/*
 * Plays a short animation over a picture of the screen. The start command renders the screen into
 * a texture and adds tweens that change the numbers in two value maps; each draw reads those maps
 * and paints the texture twice. A last tween marks the state as done, and the progress timer stops
 * on that mark. Recipe, drawing and cleanup take the maps as parameters, so they work without the
 * layer's own state. Tweens must be removed before the maps and the state they point to are freed.
 */
#include "effects/effect_ef.h"

#include <cmath>

#include "anim/tweener.h"
#include "effects/effect_onpa.h"
#include "effects/effects_internal.h"
#include "effects/particle_fx.h"
#include "effects/transition.h"
#include "format/xml.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "shell/process.h"

namespace {

struct EffectEfState {
  Resource* capture;  // "EFFECT$"
  SharedValueMap* a;  // the first sprite's values, drawn first
  SharedValueMap* b;  // the second sprite's, drawn over it
  bool done;          // the recipe's completion tween has fired
};

EffectEfState* efState(FrameLayer* layer) { return static_cast<EffectEfState*>(layer->data); }

void onComplete(SharedValueMap*, ValueArray* params) {
  // Params must hold the state pointer as their first item; with anything else the call is ignored
  // and the effect isn't marked as done.
  if (!params || params->items.empty() || params->items[0].type != VT_POINTER) return;
  static_cast<EffectEfState*>(params->items[0].pointer)->done = true;
}

// The completion tween: one second on sprite A with no key, ending the recipe.
void addCompletion(EffectEfState* s) {
  // The tween carries a bare pointer to the state, so the state must outlive it. efDestroy ensures
  // that by removing A's tweens before the delete.
  ValueArray* params = ValueArray_newWithPointer(s);
  Effects_addTween(s->a, {}, 1.0f, 0, nullptr, onComplete, params);
  ValueArray_release(params);
}

bool buildRecipe(EffectEfState* s, const char16_t* name) {
  // The recipe runs for 1 second, the same length as the completion tween added right after it, so
  // done is set as the last movement ends.
  if (!EffectEf_addRecipe(s->a, s->b, name, 1.0f)) return false;
  addCompletion(s);
  return true;
}

int efCreate(FrameLayer* layer) {
  layer->data = new EffectEfState{nullptr, SharedValueMap_new(), SharedValueMap_new(), false};
  return 1;
}

void efDestroy(FrameLayer* layer) {
  EffectEfState* s = efState(layer);
  if (!s) return;
  Transition_releaseCapture(&s->capture);
  // This must come before the delete: a completion tween still pending on A would otherwise write
  // done into freed memory.
  EffectEf_freeTargets(&s->a, &s->b);
  delete s;
  layer->data = nullptr;
}

void efStart(FrameLayer* layer, FrameLayer* captured, const XmlNode* tag) {
  EffectEfState* s = efState(layer);
  Transition_openCapture(&s->capture);
  Layer_renderToTexture(Transition_captureLayer(captured), s->capture);
  // An unknown name adds no tweens at all, not even the completion, so done is set here or the
  // timer would wait forever.
  if (!buildRecipe(s, XmlNode_getAttr(tag, u"src"))) s->done = true;
  FrameLayer_SetVisible(layer, 1);
}

void efDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  EffectEfState* s = efState(layer);
  Render_setTransform(D3DTS_WORLD, &context->world);
  IDirect3DTexture9* texture = Texture_d3d(s->capture);
  if (!texture) return;
  EffectEf_drawCopies(s->a, s->b, texture, 1, layer->camera);
}

void efTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  EffectEfState* s = efState(layer);
  if (timer->id != EFFECT_TIMER_PROGRESS) return;
  // Skipping ends the run at the next progress tick without waiting for the completion tween.
  if (s->done || System_IsSkipping()) FrameLayer_killTimer(layer, EFFECT_TIMER_PROGRESS);
}

}  // namespace

void EffectEf_camera(D3DXMATRIX* view, D3DXMATRIX* projection) {
  int width = 0, height = 0;
  Screen_getSize(&width, &height);
  // The near plane lies at the eye's distance from depth 0, so the sprites stand exactly on it:
  // 300 x tan(45 degrees) gives 300 units from the centre to the top or bottom edge.
  D3DXMatrixPerspectiveFovLH(projection, 3.14159265f / 2, height > 0 ? float(width) / float(height) : 1.0f, 300,
                             1000);
  D3DXVECTOR3 eye = {0, 0, -300}, at = {0, 0, 0}, up = {0, 1, 0};
  D3DXMATRIX flip, look;
  D3DXMatrixScaling(&flip, 1, -1, 1);
  D3DXMatrixLookAtLH(&look, &eye, &at, &up);
  // The flip comes first, so a sprite at y = 300 becomes -300 before the look-at and lands on the
  // bottom edge.
  D3DXMatrixMultiply(view, &flip, &look);
}

namespace {

void drawSprite(SharedValueMap* target, IDirect3DTexture9* texture, const D3DXMATRIX& viewProjection, float opacity) {
  float x, y, scale, alpha;
  bool add;
  {
    // The lock keeps the tweener from changing the map between these reads, so position, scale and
    // alpha belong to the same moment.
    TweenLock lock;
    x = ValueMap_getNumber(target, u"x");
    y = ValueMap_getNumber(target, u"y");
    scale = ValueMap_getNumber(target, u"scale");
    alpha = ValueMap_getNumber(target, u"alpha");
    add = U16_IEquals(PropertyMap_getOrEmpty(target, u"blend"), u"add");
  }
  alpha *= opacity;
  if (alpha == 0) return;
  D3DXMATRIX scaling, move, world, inverse;
  D3DXMatrixScaling(&scaling, scale, scale, 1);
  D3DXMatrixTranslation(&move, x, y, 0);
  // Scaling comes before the move, so the sprite grows around its own centre and x and y stay in
  // unscaled units.
  D3DXMatrixMultiply(&world, &scaling, &move);
  Render_setTransform(D3DTS_WORLD, &world);
  Render_setRenderState(D3DRS_TEXTUREFACTOR, ParticleFx_white(alpha));
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Render_setRenderState(D3DRS_DESTBLEND, add ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
  Render_setTexture(0, texture);
  Render_setFVF(FVF_TEX);
  // The inverse turns screen corners into points at depth 0. It leaves out the world matrix, so at
  // scale 1 without a move the quad covers the screen exactly, and the tweened values show as a
  // departure from that.
  if (!D3DXMatrixInverse(&inverse, nullptr, &viewProjection)) return;
  int width = 0, height = 0;
  Screen_getSize(&width, &height);
  D3DSURFACE_DESC desc;
  texture->GetLevelDesc(0, &desc);
  float W = float(width), H = float(height), TW = float(desc.Width), TH = float(desc.Height);
  // Direct3D 9 puts pixel centres on whole coordinates but texel centres on halves, hence the 0.5.
  // The texture may be larger than the screen: with 800 pixels on a 1024 texture, u runs from
  // 0.5/1024 to 800.5/1024.
  const float corners[4][4] = {{-1, 1, 0.5f, 0.5f}, {1, 1, W + 0.5f, 0.5f}, {1, -1, W + 0.5f, H + 0.5f}, {-1, -1, 0.5f, H + 0.5f}};
  VertexTex quad[4];
  for (int c = 0; c < 4; c++) {
    D3DXVECTOR3 ndc = {corners[c][0], corners[c][1], 0}, p;
    D3DXVec3TransformCoord(&p, &ndc, &inverse);
    quad[c] = {p.x, p.y, p.z, corners[c][2] / TW, corners[c][3] / TH};
  }
  Render_drawUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(VertexTex));
}

}  // namespace

void EffectEf_drawCopies(SharedValueMap* a, SharedValueMap* b, IDirect3DTexture9* texture, float opacity, int camera) {
  D3DXMATRIX view, projection, viewProjection;
  EffectEf_camera(&view, &projection);
  Render_setTransform(D3DTS_VIEW, &view);
  Render_setTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixMultiply(&viewProjection, &view, &projection);
  Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
  drawSprite(a, texture, viewProjection, opacity);
  drawSprite(b, texture, viewProjection, opacity);
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Render_setTexture(0, nullptr);
  // The view and projection set above replaced the layer's camera, so it is applied again for
  // whatever is drawn next.
  FrameLayer_applyCamera(camera);
}

namespace {

// The ghost of "effect3" and "effect4": fades out while it grows by a tenth over T.
void fadingGhost(SharedValueMap* b, float T) {
  // A tween of time 0 sets the starting values; the next one moves on from them.
  Effects_addTween(b, {{u"alpha", 1}, {u"scale", 1}}, 0, 0, nullptr);
  Effects_addTween(b, {{u"alpha", 0}, {u"scale", 1.1f}}, T, 0, u"easeOutSine");
}

}  // namespace

bool EffectEf_addRecipe(SharedValueMap* a, SharedValueMap* b, const char16_t* name, float T) {
  // Two parts of the movement, scaled with the run: for T = 1 they take 0.333 s and 0.1665 s, so a
  // bob is over after about half the time while the ghost goes on fading.
  const float third = float(double(T) * 0.333), sixth = float(double(T) * 0.1665);
  if (U16_IEquals(name, u"effect1")) {
    // A stays at alpha 0, which drawSprite skips, so the ghost B is all that is seen.
    Effects_addTween(a, {{u"alpha", 0}, {u"scale", 1}}, 0, 0, nullptr);
    Effects_addTween(b, {{u"alpha", 1}, {u"scale", 1}}, 0, 0, nullptr);
    Effects_addTween(b, {{u"alpha", 0}}, T, 0, u"easeInOutSine");
    Effects_addTween(b, {{u"scale", 1.05f}}, T, 0, nullptr);
  } else if (U16_IEquals(name, u"effect2")) {
    Effects_addTween(a, {{u"alpha", 1}, {u"scale", 1}, {u"y", -20}}, 0, 0, nullptr);
    const float jolt[8] = {-20, 15, -15, 10, -10, 5, -5, 0};
    // Step i begins as step i - 1 ends: the last starts at 0.4375 s and is over at 0.5 s, whatever
    // T is. The swings shrink from 20 units to 0.
    for (int i = 0; i < 8; i++) EffectOnpa_startTween(a, 0.0625f, 0.0625f * float(i), jolt[i]);
    {
      TweenLock lock;  // the target is the tweener's to read
      ValueMap_setString(b, u"blend", u"add");
    }
    Effects_addTween(b, {{u"alpha", 1}, {u"scale", 1.1f}}, 0, 0, nullptr);
    Effects_addTween(b, {{u"alpha", 0}, {u"scale", 3.0f}}, T, 0, nullptr);
  } else if (U16_IEquals(name, u"effect3")) {
    Effects_addTween(a, {{u"alpha", 1}, {u"scale", 1}, {u"y", 10}}, 0, 0, nullptr);
    // From 10 units below the centre to 10 above it; the next tween is delayed by the same third,
    // so it takes over where this one stops.
    Effects_addTween(a, {{u"y", -10}}, third, 0, u"easeInOutSine");
    Effects_addTween(a, {{u"y", 0}}, sixth, third, u"easeInSine");
    fadingGhost(b, T);
  } else if (U16_IEquals(name, u"effect4")) {
    Effects_addTween(a, {{u"alpha", 1}, {u"scale", 1}, {u"y", 0}}, 0, 0, nullptr);
    Effects_addTween(a, {{u"y", 20}}, third, 0, u"easeOutSine");
    // The settling step takes 0.1665 s whatever the length.
    Effects_addTween(a, {{u"y", 0}}, 0.1665f, third, u"easeInSine");
    fadingGhost(b, T);
  } else {
    return false;
  }
  return true;
}

void EffectEf_freeTargets(SharedValueMap** a, SharedValueMap** b) {
  for (SharedValueMap** target : {a, b}) {
    if (!*target) continue;
    // The tweens go before the reference is released, so the tweener has no work left on a map
    // that may be gone.
    Tweener_removeAll(*target);
    SharedValueMap_release(*target);
    *target = nullptr;
  }
}

void EffectEf_register() {
  FrameLayerClass cls{};
  cls.onCreate = efCreate;
  cls.onDestroy = efDestroy;
  cls.onCommand = Effects_transitionCommand<efStart, Transition_run>;
  cls.onDraw = efDraw;
  cls.onTimer = efTimer;
  Effects_registerClass(u"EFFECT_ef", cls);
}
