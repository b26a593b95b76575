// The pointer as the widget layers see it: the cursor position in the render window's logical
// client coordinates, its picking ray through a layer's camera, and the point where that ray
// meets a layer's own z = 0 surface (the text edit and the backlog project the pointer the
// same way). Main thread only.
#pragma once

#include "base/rect.h"
#include "render/geometry.h"

struct FrameLayer;

// The cursor position as two floats.
void Widget_getPointerPoint(D3DXVECTOR2* out);
// The picking ray of a window point (client coordinates) through the layer's camera over the
// whole back buffer, in world space.
void Widget_pointRay(const FrameLayer* layer, float x, float y, Ray* out);
// Whether the cursor's ray hits the rectangle (layer-local) under the layer's world matrix.
bool Widget_cursorHitsRect(const FrameLayer* layer, const RectF* rect);
// Where the ray of a window point meets the layer's z = 0 surface, in layer-local x and y;
// false (out untouched) when the ray runs parallel to it.
bool Widget_pointToLayer(const FrameLayer* layer, float x, float y, D3DXVECTOR2* out);
// The point (window client coordinates, truncated to integers) unprojected through the layer's
// camera and world matrix and met with the layer's z = 0 surface: on a meeting the point
// becomes its layer-local x and y and the answer is true; a ray parallel to the surface leaves
// the point as it was and answers false.
bool Widget_projectToLayer(const FrameLayer* layer, D3DXVECTOR2* point);
