// Geometry of the renderer: picking rays and their tests against transformed rectangles, the
// view-volume test for point sets, triangle area and the nine-slice point mapping (rectangle
// arithmetic is base/rect.h). Matrices apply to row vectors; rectangles are left, top, right, bottom floats.
#pragma once
#include "platform/gfx/gfx_math.h"
#include "platform/gfx/gfx_types.h"
#include "render/draw.h"

struct Ray {
  D3DXVECTOR3 origin;
  D3DXVECTOR3 direction;  // not normalised
};

struct Frustum {
  D3DXPLANE planes[6];  // near, far, left, right, top, bottom; inside on the positive side
  int count;            // 6
  D3DXMATRIX matrix;
};

struct NineSlice {
  RectF inner;        // stretchable centre of the source
  RectF outer;        // the whole source
  float reserved[4];  // owned by the caller
  D3DXVECTOR2 anchor;
  RectF passRect;     // points inside are mapped by region 0
  float scale;        // border scale
  D3DXMATRIX base;    // applied after the region's matrix
  D3DXMATRIX region[10];
};

void Render_screenToWorld(Ray* out, float x, float y, const D3DVIEWPORT9* viewport,
                          const D3DXMATRIX* view, const D3DXMATRIX* projection);
bool Render_rayHitsRect(const Ray* ray, const D3DXMATRIX* matrix, const RectF* rect);
bool Render_rayToLocalPoint(const Ray* ray, const D3DXMATRIX* matrix, const RectF* rect,
                            D3DXVECTOR2* out);

void Frustum_fromMatrix(Frustum* f, const D3DXMATRIX* matrix);
bool Frustum_testPoints(const Frustum* f, const D3DXVECTOR3* points, int count);

float Geom_triangleArea(const D3DXVECTOR3* p1, const D3DXVECTOR3* p2, const D3DXVECTOR3* p3);

// Replaces x and y by the on-screen lengths in pixels of the vectors (x, 0, 0) and (0, y, 0)
// under the layer matrix M followed by Scaling(back-buffer width / 2, height / 2, 1); the caller
// gives the back-buffer size.
void Matrix_screenAxisLengths(const D3DXMATRIX* m, int backBufferWidth, int backBufferHeight,
                              float* x, float* y);

void NineSlice_rectMatrix(D3DXMATRIX* out, const RectF* from, const RectF* to);
int NineSlice_region(const NineSlice* slice, const D3DXVECTOR2* point);
void NineSlice_build(NineSlice* slice, const RectF* dst);
void NineSlice_setMatrix(NineSlice* slice, const D3DXMATRIX* matrix);
void NineSlice_mapPoint(const NineSlice* slice, D3DXVECTOR2* out, const D3DXVECTOR2* point);
