// Deep-zoom images (DZI). Not built yet: the type is registered and its loads fail; the tile
// loaders do not exist, so there is nothing to stop or start around resets and shut-down, and
// the view and draw calls do nothing (no visible rectangle, nothing drawn).
#pragma once
#include "base/rect.h"
#include "platform/gfx/gfx_math.h"

struct Resource;

int DZI_registerType();
// Lays the picture out for matrix (picture pixels to clip space) over source.
void DZI_updateView(Resource* image, const D3DXMATRIX* matrix, const RECT* source);
// The screen rectangle the last layout found visible.
void DZI_visibleRect(Resource* image, RectF* out);
// The source part of the picture into dst under matrix.
void DZI_drawRect(const RectF* dst, const D3DXMATRIX* matrix, Resource* image, const RECT* source);
