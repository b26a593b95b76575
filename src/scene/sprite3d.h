// The ready-made drawable layer class "Sprite3D": a picture (or a plain colour) drawn with a
// colour, a source and a destination rectangle and one of the blend modes, optionally through
// a mask, as a nine-patch, or distorted by a wave or a grid. Tiled pictures, deep-zoom images
// and motion data draw through their own calls. A sprite takes no input; event 103 reloads
// its picture; its bounds are the screen rectangle of its destination.
//
// The setters ask for the next frame to be drawn when they change something. Main thread.
#pragma once
#include <cstdint>

#include "base/rect.h"
#include "platform/gfx/gfx_math.h"

struct FrameLayer;
struct FrameLayerDrawContext;
struct Resource;

// Registers the class (once; Sprite3D_create does it on first use).
void Sprite3D_registerClass();
// A new sprite under parent (invisible and disabled like every new layer), or null.
FrameLayer* Sprite3D_create(int id, FrameLayer* parent);

// The sprite holds one reference on its picture and mask; null removes them. Setting a picture
// (even the same one) clears the mark of a failed load, so it is tried again.
void Sprite3D_setTexture(FrameLayer* layer, Resource* texture);
void Sprite3D_setMask(FrameLayer* layer, Resource* mask);
void Sprite3D_setColor(FrameLayer* layer, uint32_t argb);
void Sprite3D_setBlendMode(FrameLayer* layer, int mode);
void Sprite3D_setDestRect(FrameLayer* layer, const RectF* rect);
void Sprite3D_setSrcRect(FrameLayer* layer, const RectF* rect);
void Sprite3D_setMaskRect(FrameLayer* layer, const RectF* rect);
void Sprite3D_setMaskMatrix(FrameLayer* layer, const D3DXMATRIX* matrix);
void Sprite3D_setNinePatchMode(FrameLayer* layer, int mode);
// The nine-patch centre within the source (left and top: the border sizes; right and bottom:
// the centre's far edges); null returns to plain drawing.
void Sprite3D_setNinePatch(FrameLayer* layer, const RectF* border);
// Distortions; once set they stay until the sprite is destroyed (values can neutralise them).
void Sprite3D_setWave(FrameLayer* layer, float amplitude, float wavelength, float phase);
void Sprite3D_setGrid(FrameLayer* layer, float horizontalPhase, float verticalPhase);

// The context's clip rectangle in the sprite's local space; false without a clip.
bool Sprite3D_clipToLocal(const FrameLayerDrawContext* context, RectF* out);
