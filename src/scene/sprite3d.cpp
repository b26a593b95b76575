/*
 * Draws a layer that shows one picture or a flat rectangle of colour. Sprite3D_registerClass gives
 * the layer system five callbacks, which share one SpriteData per layer through layer->data. The
 * setters only change that record and ask for a frame; onDraw and onBounds read it afterwards.
 * onDraw works out the final colour, waits for the picture and hands over to drawTexture, which
 * chooses the drawing call by the resource's type first and by the sprite's wave, grid, mask or
 * nine-patch second.
 */
#include "scene/sprite3d.h"

#include <cstring>
#include <memory>
#include <optional>

#include "base/debug_opt.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/special_draws.h"
#include "resource/deep_zoom.h"
#include "resource/motion_blur.h"
#include "resource/motion_device.h"
#include "resource/psb_res.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/resource_draws.h"

namespace {

constexpr int kEventReload = 103;

// Owned by the layer from onCreate to onDestroy. The texture and the mask each hold one reference,
// so they are changed through swapResource. The default destination is empty, and onDraw skips an
// empty destination: a new sprite shows nothing until Sprite3D_setDestRect is called.
struct SpriteData {
  Resource* texture = nullptr;
  uint32_t colour = 0xFFFFFFFF;
  RectF destination = {0, 0, 0, 0};
  RectF source = {0, 0, 0, 0};
  int blendMode = BLEND_TINTED;
  Resource* mask = nullptr;
  D3DXMATRIX maskMatrix = {};  // all zero until set
  RectF maskRect = {0, 0, 0, 0};
  // Keeps onDraw from waiting for a broken picture again on every frame.
  bool loadFailed = false;
  // The presence of a value chooses the nine-patch drawing, so a border of four zeros is not the
  // same as no border. The wave and the grid work the same way.
  std::optional<RectF> ninePatch;
  int ninePatchMode = 0;
  std::optional<D3DXVECTOR3> wave;  // amplitude, wavelength, phase
  std::optional<D3DXVECTOR2> grid;  // horizontal and vertical phase
};

// Declared early because dataOf recognises a sprite by the address of this function.
int onCreate(FrameLayer* layer);

// The sprite's data; null for null layers and layers of other classes.
SpriteData* dataOf(FrameLayer* layer) {
  // The class is checked before the cast because layer->data belongs to whichever class made the
  // layer. The setters rely on the null result to ignore foreign layers.
  return layer && layer->cls && layer->cls->onCreate == onCreate ? static_cast<SpriteData*>(layer->data) : nullptr;
}

// Stores value when it differs and asks for the next frame.
template <class T>
void store(T& field, const T& value) {
  // Compares bytes, so T must be a plain type without padding. 0.0 and -0.0 count as different
  // here, which costs no more than an extra frame.
  if (std::memcmp(&field, &value, sizeof(T)) == 0) return;
  field = value;
  Render_invalidate();
}

// The new resource gains its reference before the old one loses its own, so a value kept alive
// only through the old one survives the swap. Null reaches both calls when a field is first filled
// or is emptied.
void swapResource(Resource*& field, Resource* value) {
  if (field == value) return;
  Resource_addRef(value);
  Resource_release(field);
  field = value;
  Render_invalidate();
}

int onCreate(FrameLayer* layer) {
  layer->data = new SpriteData();
  return 1;
}

// The pointer is cleared after the delete, so dataOf gives null for this layer from then on and a
// late setter does nothing.
void onDestroy(FrameLayer* layer) {
  auto* d = static_cast<SpriteData*>(layer->data);
  if (!d) return;
  Resource_release(d->texture);
  Resource_release(d->mask);
  delete d;
  layer->data = nullptr;
}

void onEvent(FrameLayer* layer, int code, intptr_t, void*) {
  SpriteData* d = dataOf(layer);
  if (d && code == kEventReload && d->texture) {
    Resource_loadWait(d->texture);
    Render_invalidate();
  }
}

// One 8-bit channel: channel(0x80FF4020, 24) is 0x80 and channel(0x80FF4020, 8) is 0x40.
uint32_t channel(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

// Expects a loaded texture, and the world matrix and blend state already set by onDraw. The three
// special types return early, so the wave, grid, mask and nine-patch apply to ordinary textures
// only.
void drawTexture(FrameLayer* layer, SpriteData* d, const FrameLayerDrawContext* context, uint32_t colour,
                 uint32_t alpha) {
  const ResourceTypeIdTable& ids = ResourceTypeIds();
  int type = Resource_typeId(d->texture);
  if (type == ids.imageTex) {
    int w = 0, h = 0;
    ImageTex_size(d->texture, &w, &h);
    if (w <= 0 || h <= 0) return;
    D3DXMATRIX scale, move, world;
    // The matrix takes the picture's corner (0, 0) to the destination's left top and (w, h) to its
    // right bottom. A 200x100 picture with the destination 50, 20, 450, 220 is scaled by 2 both
    // ways, then moved by 50, 20. The layer's world matrix comes last, so the order of the
    // products matters.
    D3DXMatrixScaling(&scale, (d->destination.right - d->destination.left) / w,
                      (d->destination.bottom - d->destination.top) / h, 1);
    D3DXMatrixTranslation(&move, d->destination.left, d->destination.top, 0);
    D3DXMatrixMultiply(&world, &scale, &move);
    D3DXMatrixMultiply(&world, &world, &context->world);
    Render_setTransform(D3DTS_WORLD, &world);
    ImageTex_draw(d->texture, &d->destination, &d->source);
    return;
  }
  if (type == ids.psb) {
    // A motion model: its player through the blur at its "realize" amount, then the player's two
    // values handed back while it realizes. The caller's world and view come back afterwards.
    D3DXMATRIX world, view;
    Render_getTransform(D3DTS_WORLD, &world);
    Render_getTransform(D3DTS_VIEW, &view);
    float realize = Motion_getVariable(d->texture, u"realize");
    PsbModel* model = PsbRes_model(d->texture);
    Blur_drawPlayer(model ? model->player : nullptr, realize);
    if (realize != 0 && model) {
      float a = 0, b = 0;
      Motion_getPlayerInfo(model->player, &a, &b);
      Motion_setPlayerValues(d->texture, a, b);
    }
    Render_setTransform(D3DTS_WORLD, &world);
    Render_setTransform(D3DTS_VIEW, &view);
    return;
  }
  if (type == ids.dzi) {
    RectF dst = d->destination, src = d->source, clip;
    // Without a clip the rectangles stay whole. With one, destination and source are passed
    // together so that they keep matching, and a false answer ends the drawing.
    if (Sprite3D_clipToLocal(context, &clip) && !Rect_clipWithSource(&clip, &dst, &src)) return;
    RECT source = {static_cast<int>(src.left), static_cast<int>(src.top), static_cast<int>(src.right),
                   static_cast<int>(src.bottom)};
    DZI_drawRect(&dst, &context->world, d->texture, &source);
    if (DebugOpt_getDrawDebug()) Render_drawRectOutline(&dst, 0xFFFF0000);
    return;
  }
  IDirect3DTexture9* texture = Texture_d3d(d->texture);
  if (!texture) return;
  // Only one of these effects is drawn, the first that is set: a sprite with both a wave and a
  // mask shows the wave without the mask.
  if (d->wave) {
    Render_drawWave(&d->destination, &d->source, texture, colour, d->wave->x, d->wave->y, d->wave->z);
  } else if (d->grid) {
    Render_drawDistorted(&d->destination, &d->source, texture, colour, d->grid->x, d->grid->y);
  } else if (d->mask) {
    D3DXMATRIX placement;
    FrameLayer_worldMatrix(layer, &placement);
    // This call takes the opacity alone, as a fraction: alpha 51 becomes 0.2. The red, green and
    // blue of the colour are not passed to it.
    Render_drawMaskedImage(&d->destination, &d->maskRect, &placement, &d->maskMatrix, d->texture, d->mask,
                           static_cast<float>(alpha) / 255.0f);
  } else if (d->ninePatch) {
    Render_drawNinePatch(texture, &d->destination, &d->source, &*d->ninePatch, d->ninePatchMode != 0);
  } else {
    Render_drawQuad(&d->destination, &d->source, texture, colour, d->blendMode);
  }
}

// The tests for an empty destination and for zero alpha come before the load, so a sprite that
// would show nothing does not wait for its picture.
void onDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  SpriteData* d = dataOf(layer);
  if (!d || d->destination.left == d->destination.right || d->destination.top == d->destination.bottom) return;
  uint32_t anim = LayerAnim_color(layer);
  // The sprite's and the animation's alpha are multiplied and scaled back to 0..255, then the
  // context's alpha is applied. With 128, 255 and 0.5 this gives 128, then 64. Both steps round
  // down, so a very faint sprite can reach 0 and is skipped.
  uint32_t a = channel(d->colour, 24) * channel(anim, 24) / 255;
  auto alpha = static_cast<uint32_t>(static_cast<float>(a) * context->alpha);
  if (alpha == 0) return;
  Render_setTransform(D3DTS_WORLD, &context->world);
  uint32_t colour = alpha << 24;
  // Red, green and blue are multiplied in the same way but without the context's alpha: 200 with
  // an animation value of 128 gives 100.
  for (int shift : {16, 8, 0}) colour |= (channel(d->colour, shift) * channel(anim, shift) / 255) << shift;
  if (!d->texture) {
    if (Render_hasClipRect())
      Draw_fillRect(&d->destination, colour);
    else
      Render_fillRectBlend(&d->destination, colour, d->blendMode);
    return;
  }
  if (d->loadFailed) return;
  if (!Resource_loadWait(d->texture)) {
    d->loadFailed = true;  // not tried again until a picture is set
    return;
  }
  // Set before drawTexture because, of its drawing calls, only Render_drawQuad is given the blend
  // mode directly.
  Render_setBlendMode(D3DTA_TEXTURE, colour, d->blendMode);
  drawTexture(layer, d, context, colour, alpha);
  // Resets the state so that the next drawing does not inherit this sprite's colour and blend
  // mode. The early returns in drawTexture also end up here.
  Render_setBlendMode(D3DTA_TEXTURE, 1, 0);
}

// Ordinary pictures and plain colours are bounded by the destination rectangle. Deep-zoom images
// and motion models grow the bounds by a screen rectangle worked out below.
void onBounds(FrameLayer* layer, FrameLayerBounds* bounds) {
  SpriteData* d = dataOf(layer);
  if (!d || d->destination.left == d->destination.right || d->destination.top == d->destination.bottom) return;
  const RectF& dst = d->destination;
  const ResourceTypeIdTable& ids = ResourceTypeIds();
  int type = Resource_typeId(d->texture);
  if (type < 0 || (type != ids.dzi && type != ids.psb)) {
    FrameLayer_boundRect(layer, bounds, dst);
    return;
  }
  RectF screen{};
  if (type == ids.dzi) {
    // The visible part can only be asked for once the image is loaded; a failed load leaves the
    // bounds as they were.
    if (!Resource_loadWait(d->texture)) return;
    const FrameLayerCamera* camera = FrameLayer_cameraOf(layer);
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &bounds->world, &camera->view);
    D3DXMatrixMultiply(&m, &m, &camera->projection);
    const RectF& src = d->source;
    float sw = src.right - src.left, sh = src.bottom - src.top;
    // The scale below divides by both sizes.
    if (sw == 0 || sh == 0) return;
    D3DXMATRIX layout, step;
    // Builds the way from source pixels to the destination, then through world, view and
    // projection. With the source from 100 to 300 and the destination from 50 to 450, x = 150
    // becomes 50, is scaled by 2 to 100 and moved to 150.
    D3DXMatrixTranslation(&layout, -src.left, -src.top, 0);
    D3DXMatrixScaling(&step, (dst.right - dst.left) / sw, (dst.bottom - dst.top) / sh, 1);
    D3DXMatrixMultiply(&layout, &layout, &step);
    D3DXMatrixTranslation(&step, dst.left, dst.top, 0);
    D3DXMatrixMultiply(&layout, &layout, &step);
    D3DXMatrixMultiply(&layout, &layout, &m);
    RECT source = {static_cast<int>(src.left), static_cast<int>(src.top), static_cast<int>(src.right),
                   static_cast<int>(src.bottom)};
    // The view must be updated first, since the visible rectangle is asked for after it.
    DZI_updateView(d->texture, &layout, &source);
    DZI_visibleRect(d->texture, &screen);
  } else {
    // drawTexture does not use the destination to place a motion model, so the whole screen is
    // taken as its bounds.
    int bw = 0, bh = 0;
    Screen_getSize(&bw, &bh);
    screen = {0, 0, static_cast<float>(bw), static_cast<float>(bh)};
  }
  RectF grown{bounds->rect[0], bounds->rect[1], bounds->rect[2], bounds->rect[3]};
  // A union, so what the bounds already covered is kept.
  Rect_union(&grown, &grown, &screen);
  std::memcpy(bounds->rect, &grown, sizeof bounds->rect);
}

}  // namespace

void Sprite3D_registerClass() {
  if (FrameLayer_findClass(u"Sprite3D")) return;
  FrameLayerClass c{};
  // sizeof counts the closing zero as well: 9 characters, 18 bytes.
  std::memcpy(c.name, u"Sprite3D", sizeof(u"Sprite3D"));
  c.onCreate = onCreate;
  c.onDestroy = onDestroy;
  c.onEvent = onEvent;
  c.onDraw = onDraw;
  c.onBounds = onBounds;
  FrameLayer_registerClass(&c);
}

FrameLayer* Sprite3D_create(int id, FrameLayer* parent) {
  Sprite3D_registerClass();
  return FrameLayer_create(u"Sprite3D", id, parent);
}

void Sprite3D_setTexture(FrameLayer* layer, Resource* texture) {
  SpriteData* d = dataOf(layer);
  if (!d) return;
  // Needed for setting the same picture again: swapResource returns early then and would not ask
  // for a frame.
  if (d->loadFailed) Render_invalidate();  // tried again on the next frame
  d->loadFailed = false;
  swapResource(d->texture, texture);
}

void Sprite3D_setMask(FrameLayer* layer, Resource* mask) {
  if (SpriteData* d = dataOf(layer)) swapResource(d->mask, mask);
}

void Sprite3D_setColor(FrameLayer* layer, uint32_t argb) {
  if (SpriteData* d = dataOf(layer)) store(d->colour, argb);
}

void Sprite3D_setBlendMode(FrameLayer* layer, int mode) {
  if (SpriteData* d = dataOf(layer)) store(d->blendMode, mode);
}

void Sprite3D_setDestRect(FrameLayer* layer, const RectF* rect) {
  if (SpriteData* d = dataOf(layer); d && rect) store(d->destination, *rect);
}

void Sprite3D_setSrcRect(FrameLayer* layer, const RectF* rect) {
  if (SpriteData* d = dataOf(layer); d && rect) store(d->source, *rect);
}

void Sprite3D_setMaskRect(FrameLayer* layer, const RectF* rect) {
  if (SpriteData* d = dataOf(layer); d && rect) store(d->maskRect, *rect);
}

void Sprite3D_setMaskMatrix(FrameLayer* layer, const D3DXMATRIX* matrix) {
  if (SpriteData* d = dataOf(layer); d && matrix) store(d->maskMatrix, *matrix);
}

void Sprite3D_setNinePatchMode(FrameLayer* layer, int mode) {
  if (SpriteData* d = dataOf(layer)) store(d->ninePatchMode, mode);
}

void Sprite3D_setNinePatch(FrameLayer* layer, const RectF* border) {
  SpriteData* d = dataOf(layer);
  if (!d) return;
  if (!border) {
    if (d->ninePatch) Render_invalidate();
    d->ninePatch.reset();
  } else if (!d->ninePatch) {
    // The first border is stored directly because store needs an existing value to compare with.
    d->ninePatch = *border;
    Render_invalidate();
  } else {
    store(*d->ninePatch, *border);
  }
}

void Sprite3D_setWave(FrameLayer* layer, float amplitude, float wavelength, float phase) {
  SpriteData* d = dataOf(layer);
  if (!d) return;
  // Switching the wave on changes the drawing call even when all three values are 0. store would
  // find them equal to the zeros put in below and ask for nothing, so the frame is requested here.
  if (!d->wave) Render_invalidate();
  if (!d->wave) d->wave = D3DXVECTOR3{0, 0, 0};
  store(*d->wave, D3DXVECTOR3{amplitude, wavelength, phase});
}

void Sprite3D_setGrid(FrameLayer* layer, float horizontalPhase, float verticalPhase) {
  SpriteData* d = dataOf(layer);
  if (!d) return;
  // As in Sprite3D_setWave. A grid is not visible while a wave is set, because drawTexture tests
  // the wave first.
  if (!d->grid) Render_invalidate();
  if (!d->grid) d->grid = D3DXVECTOR2{0, 0};
  store(*d->grid, D3DXVECTOR2{horizontalPhase, verticalPhase});
}

// Takes two opposite corners of the clip to world space and back through the inverse of the
// layer's world matrix. With a clip from 0, 0 to 200, 200 under an identity matrix and a layer
// moved by 100, 50, the result is -100, -50, 100, 150.
bool Sprite3D_clipToLocal(const FrameLayerDrawContext* context, RectF* out) {
  if (!context || !context->clip) return false;
  D3DXMATRIX inverse, m;
  // A world matrix without an inverse, such as one with a zero scale, also answers false, which
  // drawTexture treats like having no clip.
  if (!D3DXMatrixInverse(&inverse, nullptr, &context->world)) return false;
  D3DXMatrixMultiply(&m, &context->clip->matrix, &inverse);
  D3DXVECTOR3 a = {context->clip->rect[0], context->clip->rect[1], 0};
  D3DXVECTOR3 b = {context->clip->rect[2], context->clip->rect[3], 0};
  D3DXVec3TransformCoord(&a, &a, &m);
  D3DXVec3TransformCoord(&b, &b, &m);
  *out = {a.x, a.y, b.x, b.y};
  return true;
}
