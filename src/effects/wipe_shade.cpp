// The transition classes EFFECT_wipe (the captured frame taken away by the wipe drawer its
// "wipe" attribute names, effects/wipe.h) and EFFECT_shade (the captured frame blurred a
// little more on every drawn frame while it fades out).
//
// The shade's blur step draws the front target into the back one in two passes of a quad that
// samples the front at two diagonal offsets of 1.5 texels (bilinear, so each sample is the mean
// of a 2 x 2 box): the first pass gives the main diagonal pair weights 128/255 and 127/255 and
// replaces the target, the second gives the other pair the same split and is blended over it
// with alpha 64/255. Then the targets swap. A step is made only once the previous one was
// drawn, so the blur compounds once per drawn frame.
//
// Sections: EFFECT_wipe; EFFECT_shade.
#include <algorithm>

#include "effects/effects_internal.h"
#include "effects/transition.h"
#include "effects/wipe.h"
#include "format/xml.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"

// ---- EFFECT_wipe ---------------------------------------------------------------------------------

namespace {

TransitionState* wipeState(FrameLayer* layer) { return static_cast<TransitionState*>(layer->data); }

void wipeDestroy(FrameLayer* layer) {
  TransitionState* s = wipeState(layer);
  if (!s) return;
  Wipe_delete(s->wipe);
  Transition_releaseCapture(&s->capture);
  delete s;
  layer->data = nullptr;
}

void wipeStart(FrameLayer* layer, FrameLayer* captured, const XmlNode* tag) {
  TransitionState* s = wipeState(layer);
  s->time = Transition_time(tag);
  Wipe_delete(s->wipe);
  s->wipe = Wipe_create(XmlNode_getAttr(tag, u"wipe"));
  Transition_openCapture(&s->capture);
  Layer_renderToTexture(Transition_captureLayer(captured), s->capture);
  s->progress = 0;
  FrameLayer_SetVisible(layer, 1);
}

void wipeDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  TransitionState* s = wipeState(layer);
  FrameLayer_applyCamera(EFFECT_CAMERA_PIXELS);
  Render_setTransform(D3DTS_WORLD, &context->world);
  if (s->wipe) {
    int width = 0, height = 0;
    Screen_getSize(&width, &height);
    RectF whole = {0, 0, float(width), float(height)};
    Wipe_draw(s->wipe, s->capture, &whole, s->progress, 1);
  }
  FrameLayer_applyCamera(layer->camera);
}

void wipeTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  TransitionState* s = wipeState(layer);
  Transition_tick(layer, timer, s->time, &s->progress, true);
}

}  // namespace

void EffectWipe_register() {
  FrameLayerClass cls{};
  cls.onCreate = Effects_createRecord<TransitionState>;
  cls.onDestroy = wipeDestroy;
  cls.onCommand = Effects_transitionCommand<wipeStart, Transition_run>;
  cls.onDraw = wipeDraw;
  cls.onTimer = wipeTimer;
  Effects_registerClass(u"EFFECT_wipe", cls);
}

// ---- EFFECT_shade --------------------------------------------------------------------------------

namespace {

struct ShadeState {
  Resource* front;  // the latest picture
  Resource* back;   // the other target
  float time;       // seconds
  float progress;   // the front picture's fade
  int stepsMade;
  int stepsShown;  // stepsMade when the layer was last drawn
};

// A vertex with two texture coordinate sets (XYZ | TEX2).
struct ShadeVertex {
  float x, y, z, u0, v0, u1, v1;
};
static_assert(sizeof(ShadeVertex) == 28);

ShadeState* shadeState(FrameLayer* layer) { return static_cast<ShadeState*>(layer->data); }

void shadeReleaseTargets(ShadeState* s) {
  Resource_release(s->front);
  Resource_release(s->back);
  s->front = s->back = nullptr;
}

void shadeDestroy(FrameLayer* layer) {
  ShadeState* s = shadeState(layer);
  if (!s) return;
  shadeReleaseTargets(s);
  delete s;
  layer->data = nullptr;
}

void shadeStart(FrameLayer* layer, FrameLayer* captured, const XmlNode* tag) {
  ShadeState* s = shadeState(layer);
  s->time = Transition_time(tag);
  shadeReleaseTargets(s);
  s->front = Texture_openAsync(u"SHADE0$");
  s->back = Texture_openAsync(u"SHADE1$");
  Resource_loadWait(s->front);
  Resource_loadWait(s->back);
  Layer_renderToTexture(Transition_captureLayer(captured), s->front);
  FrameLayer_SetVisible(layer, 1);
}

// Two passes of the blur quad over rect, sampling texture (of level-0 size tw x th).
void shadeQuad(const RectF& rect, IDirect3DTexture9* texture, float tw, float th) {
  IDirect3DDevice9* device = Direct3D_device();
  for (uint32_t stage = 0; stage < 2; stage++) {
    Render_setTexture(stage, texture);
    device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    Render_setTextureStage(stage, D3DTSS_TEXCOORDINDEX, stage);
  }
  Render_setRenderState(D3DRS_ALPHABLENDENABLE, 1);
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Render_setRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  Render_setStageOps(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TFACTOR,
                     D3DTA_CURRENT);
  Render_setStageOps(1, D3DTOP_LERP, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  Render_setTextureStage(1, D3DTSS_COLORARG0, D3DTA_TFACTOR);
  Render_setTextureStage(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
  Render_setFVF(D3DFVF_XYZ | D3DFVF_TEX2);
  struct Pass {
    uint32_t factor;
    float dx0, dy0, dx1, dy1;
  };
  const Pass passes[2] = {{0xFF7F7F7F, -1.5f, -1.5f, 1.5f, 1.5f}, {0x407F7F7F, 1.5f, -1.5f, -1.5f, 1.5f}};
  const float corners[4][2] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom}, {rect.left, rect.bottom}};
  for (const Pass& pass : passes) {
    Render_setRenderState(D3DRS_TEXTUREFACTOR, pass.factor);
    ShadeVertex quad[4];
    for (int c = 0; c < 4; c++) {
      float x = corners[c][0], y = corners[c][1];
      quad[c] = {x, y, 0, (x + 0.5f + pass.dx0) / tw, (y + 0.5f + pass.dy0) / th, (x + 0.5f + pass.dx1) / tw,
                 (y + 0.5f + pass.dy1) / th};
    }
    Render_drawUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ShadeVertex));
  }
  Render_setTexture(1, nullptr);
  Render_setTextureStage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// One blur step from the front target into the back one, then the two swap.
void shadeStep(ShadeState* s) {
  if (s->stepsMade != s->stepsShown) return;
  s->stepsMade++;
  IDirect3DTexture9* front = Texture_d3d(s->front);
  IDirect3DTexture9* back = Texture_d3d(s->back);
  if (!front || !back) return;
  {
    EffectTargetScope scope(back, nullptr);
    if (!scope.ok() || !Direct3D_beginScene()) return;
    Direct3D_device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    Render_setTransform(D3DTS_WORLD, &identity);
    FrameLayer_applyCamera(EFFECT_CAMERA_PIXELS);
    int width = 0, height = 0, tw = 0, th = 0;
    Texture_size(s->front, &width, &height);
    Texture_surfaceSize(s->front, &tw, &th);
    shadeQuad(RectF{0, 0, float(width), float(height)}, front, float(std::max(tw, 1)), float(std::max(th, 1)));
    Render_setTexture(0, nullptr);
    Direct3D_endScene();
  }
  std::swap(s->front, s->back);
  Render_invalidate();
}

void shadeDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  ShadeState* s = shadeState(layer);
  s->stepsShown = s->stepsMade;
  Render_setTransform(D3DTS_WORLD, &context->world);
  IDirect3DTexture9* front = Texture_d3d(s->front);
  if (!front || !Texture_d3d(s->back)) return;
  FrameLayer_applyCamera(EFFECT_CAMERA_PIXELS);
  int width = 0, height = 0;
  Texture_size(s->front, &width, &height);
  RectF whole = {0, 0, float(width), float(height)};
  uint32_t alpha = uint32_t((1.0f - s->progress) * 255.0f);
  Render_drawQuad(&whole, &whole, front, alpha << 24 | 0xFFFFFF, BLEND_TINTED);
  FrameLayer_applyCamera(layer->camera);
}

void shadeTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  ShadeState* s = shadeState(layer);
  float progress = s->progress;
  if (!Transition_tick(layer, timer, s->time, &progress, false) || s->time <= 0) return;
  s->progress = progress;
  shadeStep(s);
}

}  // namespace

void EffectShade_register() {
  FrameLayerClass cls{};
  cls.onCreate = Effects_createRecord<ShadeState>;
  cls.onDestroy = shadeDestroy;
  cls.onCommand = Effects_transitionCommand<shadeStart, Transition_run>;
  cls.onDraw = shadeDraw;
  cls.onTimer = shadeTimer;
  Effects_registerClass(u"EFFECT_shade", cls);
}
