// Aspect correction: the matrices that fit the design space to the configured display mode
// (0 "16:9", 1 "16:9.375", 2 "16:10", 3 "4:3", 4 "5:4"), and the cursor in a layer's local
// space. Matrices apply to row vectors: m x correction applies m first.
#pragma once
#include "platform/gfx/gfx_math.h"


float Aspect_windowRatio();  // 16 x logical height / logical width
void Aspect_screenMatrix(D3DXMATRIX* out);
void Aspect_applyScreenScale(D3DXMATRIX* matrix);
// Mode 3 has no projection factors (the cameras never apply them there): (1, 1).
void Aspect_projectionFactors(float* x, float* y);
void Aspect_projectionMatrix(D3DXMATRIX* out);
void Aspect_applyProjectionScale(D3DXMATRIX* matrix);
// Horizontal scale s that pans with the cursor: scaling (s, 1, 1) x translation (-u (s - 1)),
// u running from -1 to 1 as the cursor moves within a quarter width of the centre.
void Aspect_panMatrix(D3DXMATRIX* out, float s);
