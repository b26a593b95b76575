// Geometry functions: rays, view volume, rectangles, nine-slice.
#include "render/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- rays --------------------------------------------------------------------------------------

void Render_screenToWorld(Ray* out, float x, float y, const D3DVIEWPORT9* vp,
                          const D3DXMATRIX* view, const D3DXMATRIX* proj) {
  // Pixels become clip-space coordinates and are then divided by the projection's scale, giving
  // view-space x and y at depth 1. With Width 320 and _11 = 2, x = 240 gives 0.5 and then px =
  // 0.25. The viewport's own X and Y are not used, so x and y count from its corner.
  float px = (2.0f * x / vp->Width - 1.0f) / proj->_11;
  float py = -(2.0f * y / vp->Height - 1.0f) / proj->_22;
  D3DXMATRIX v;
  if (!D3DXMatrixInverse(&v, nullptr, view)) D3DXMatrixIdentity(&v);
  // A perspective projection has _44 = 0 and an orthographic one has 1, so this element picks the
  // kind of ray. Orthographic rays differ by origin, perspective rays by direction.
  if (proj->_44 != 0.0f) {
    D3DXVECTOR3 p = {px, py, 0};
    D3DXVec3TransformCoord(&out->origin, &p, &v);
    out->direction = {0, 0, 1};
  } else {
    // The translation row of the inverse view is the eye, where every perspective ray starts. The
    // direction is (px, py, 1) turned by the upper three rows, leaving the translation out.
    out->origin = {v._41, v._42, v._43};
    out->direction = {px * v._11 + py * v._21 + v._31, px * v._12 + py * v._22 + v._32,
                      px * v._13 + py * v._23 + v._33};
  }
}

// Moves the corners out by m and tests the two triangles that share the diagonal from c[0] to
// c[2]. The ray must be in the space that m maps to.
bool Render_rayHitsRect(const Ray* ray, const D3DXMATRIX* m, const RectF* r) {
  D3DXVECTOR3 c[4] = {{r->left, r->top, 0}, {r->right, r->top, 0}, {r->right, r->bottom, 0},
                      {r->left, r->bottom, 0}};
  for (auto& p : c) D3DXVec3TransformCoord(&p, &p, m);
  return D3DXIntersectTri(&c[0], &c[1], &c[2], &ray->origin, &ray->direction, nullptr, nullptr,
                          nullptr) ||
         D3DXIntersectTri(&c[0], &c[2], &c[3], &ray->origin, &ray->direction, nullptr, nullptr,
                          nullptr);
}

// Works the other way round from Render_rayHitsRect: the ray is brought into the rectangle's
// space, where the hit point can be read off directly. out is also written when the point misses
// the rectangle, but not on the earlier false returns.
bool Render_rayToLocalPoint(const Ray* ray, const D3DXMATRIX* m, const RectF* r, D3DXVECTOR2* out) {
  // Without width or height the edge cross product is zero and there is no plane normal.
  if (r->right == r->left || r->bottom == r->top) return false;
  D3DXMATRIX inv;
  if (!D3DXMatrixInverse(&inv, nullptr, m)) return false;
  D3DXVECTOR3 o, d;
  D3DXVec3TransformCoord(&o, &ray->origin, &inv);
  // A direction must not pick up the matrix's translation, so it goes through TransformNormal
  // while the origin goes through TransformCoord.
  D3DXVec3TransformNormal(&d, &ray->direction, &inv);
  // The plane z = 0 through the rectangle, its normal from the rectangle's edges.
  D3DXVECTOR3 e1 = {r->right - r->left, 0, 0}, e2 = {0, r->bottom - r->top, 0}, n;
  D3DXVec3Cross(&n, &e1, &e2);
  D3DXVec3Normalize(&n, &n);
  float den = D3DXVec3Dot(&n, &d);
  // The ray runs parallel to the plane, and the division below would have no result.
  if (den == 0.0f) return false;
  D3DXVECTOR3 p0 = {r->left, r->top, 0}, rel = {p0.x - o.x, p0.y - o.y, p0.z - o.z};
  // With n = (0, 0, 1), o.z = -10 and d.z = 2, rel.z is 10 and t = 10 / 2 = 5. A normal of the
  // opposite sign flips both dot products and leaves t unchanged.
  float t = D3DXVec3Dot(&n, &rel) / den;
  float x = o.x + d.x * t, y = o.y + d.y * t;
  if (out) *out = {x, y};
  return r->left <= x && x <= r->right && r->top <= y && y <= r->bottom;
}

// ---- view volume ---------------------------------------------------------------------------

void Frustum_fromMatrix(Frustum* f, const D3DXMATRIX* m) {
  // The planes below are the same for every matrix. The matrix is kept because Frustum_testPoints
  // takes the points to clip space instead of moving the planes.
  f->matrix = *m;
  // Corners of the clip-space box; each plane through three of them, inside positive.
  auto P = [](float x, float y, float z) { return D3DXVECTOR3{x, y, z}; };
  // The order of the points fixes the sign of each normal: near gives (2,0,0) x (0,2,0) = (0,0,4),
  // pointing inward. Swapping two points of a row would turn that plane's test around.
  const D3DXVECTOR3 pts[6][3] = {
      {P(-1, -1, 0), P(1, -1, 0), P(-1, 1, 0)},  // near z = 0
      {P(-1, 1, 1), P(1, 1, 1), P(1, -1, 1)},    // far z = 1
      {P(-1, 1, 0), P(-1, 1, 1), P(-1, -1, 1)},  // left x = -1
      {P(1, 1, 1), P(1, 1, 0), P(1, -1, 1)},     // right x = 1
      {P(-1, 1, 0), P(1, 1, 0), P(-1, 1, 1)},    // top y = 1
      {P(1, -1, 0), P(-1, -1, 0), P(-1, -1, 1)}, // bottom y = -1
  };
  for (int i = 0; i < 6; i++) D3DXPlaneFromPoints(&f->planes[i], &pts[i][0], &pts[i][1], &pts[i][2]);
  f->count = 6;
}

// A conservative test: false only when all points lie outside one and the same plane. True can
// therefore also come back for a set that misses the volume, and an empty set counts as visible.
bool Frustum_testPoints(const Frustum* f, const D3DXVECTOR3* points, int count) {
  if (count <= 0) return true;
  unsigned all = ~0u;
  for (int i = 0; i < count; i++) {
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, &points[i], &f->matrix);
    unsigned code = 0;
    for (int k = 0; k < f->count && k < 6; k++)
      if (D3DXPlaneDotCoord(&f->planes[k], &p) < 0) code |= 1u << k;
    if (code == 0) return true;
    // Keeps only the planes that every point so far is outside of. One point beyond left (code 4)
    // and one beyond right (code 8) leave 0, so the result is true, as the shape between them may
    // cross the volume.
    all &= code;
  }
  return all == 0;
}

// ---- rectangles ------------------------------------------------------------------------------

float Geom_triangleArea(const D3DXVECTOR3* p1, const D3DXVECTOR3* p2, const D3DXVECTOR3* p3) {
  D3DXVECTOR3 a = {p1->x - p2->x, p1->y - p2->y, p1->z - p2->z};
  D3DXVECTOR3 b = {p3->x - p2->x, p3->y - p2->y, p3->z - p2->z}, c;
  D3DXVec3Cross(&c, &a, &b);
  // The cross product's length is the area of the parallelogram on the two edges from p2, twice
  // the triangle's. Perpendicular edges of 3 and 4 give 12 and so 6.
  return 0.5f * D3DXVec3Length(&c);
}

// ---- nine-slice ------------------------------------------------------------------------------

void NineSlice_rectMatrix(D3DXMATRIX* out, const RectF* from, const RectF* to) {
  D3DXMATRIX t1, s, t2;
  float fw = from->right - from->left, fh = from->bottom - from->top;
  D3DXMatrixTranslation(&t1, -from->left, -from->top, 0);
  // An empty source side gets scale 0, which puts its points on the destination's left or top edge
  // instead of dividing by zero.
  D3DXMatrixScaling(&s, fw != 0 ? (to->right - to->left) / fw : 0,
                    fh != 0 ? (to->bottom - to->top) / fh : 0, 1);
  D3DXMatrixTranslation(&t2, to->left, to->top, 0);
  // Row vectors take the leftmost matrix first: to the origin, scale, then to the destination.
  // Mapping 0..10 onto 100..120 sends 5 to 10 and then to 110.
  D3DXMatrixMultiply(out, &t1, &s);
  D3DXMatrixMultiply(out, out, &t2);
}

int NineSlice_region(const NineSlice* sl, const D3DXVECTOR2* p) {
  int col = p->x < sl->inner.left ? 1 : p->x < sl->inner.right ? 2 : 3;
  int row = p->y < sl->inner.top ? 0 : p->y < sl->inner.bottom ? 3 : 6;
  return col + row;
}

void NineSlice_build(NineSlice* sl, const RectF* D) {
  const RectF& in = sl->inner;
  const RectF& out = sl->outer;
  float s = sl->scale;
  // Borders keep their source size times scale, and the middle takes what is left. With outer
  // 0..30, inner 10..20, scale 2 and D 0..100, both borders are 20 wide, the middle runs 20..80,
  // and x = 15 maps to 50.
  float L = (in.left - out.left) * s, T = (in.top - out.top) * s;
  float R = (out.right - in.right) * s, B = (out.bottom - in.bottom) * s;
  float sxs[4] = {out.left, in.left, in.right, out.right};
  float sys[4] = {out.top, in.top, in.bottom, out.bottom};
  float dxs[4] = {D->left, D->left + L, D->right - R, D->right};
  float dys[4] = {D->top, D->top + T, D->bottom - B, D->bottom};
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) {
      RectF from = {sxs[col], sys[row], sxs[col + 1], sys[row + 1]};
      RectF to = {dxs[col], dys[row], dxs[col + 1], dys[row + 1]};
      // The index has to match the numbering of NineSlice_region.
      NineSlice_rectMatrix(&sl->region[1 + row * 3 + col], &from, &to);
    }
  D3DXVECTOR2 a;
  // Needs regions 1 to 9 filled in first. Region 0 then scales evenly about the anchor and puts it
  // exactly where its own region would.
  D3DXVec2TransformCoord(&a, &sl->anchor, &sl->region[NineSlice_region(sl, &sl->anchor)]);
  D3DXMATRIX t1, sc, t2;
  D3DXMatrixTranslation(&t1, -sl->anchor.x, -sl->anchor.y, 0);
  D3DXMatrixScaling(&sc, s, s, 1);
  D3DXMatrixTranslation(&t2, a.x, a.y, 0);
  D3DXMatrixMultiply(&sl->region[0], &t1, &sc);
  D3DXMatrixMultiply(&sl->region[0], &sl->region[0], &t2);
}

// NineSlice_build does not touch base, so it must be set before NineSlice_mapPoint is used.
void NineSlice_setMatrix(NineSlice* sl, const D3DXMATRIX* m) { sl->base = *m; }

void NineSlice_mapPoint(const NineSlice* sl, D3DXVECTOR2* out, const D3DXVECTOR2* p) {
  // passRect is tested in source coordinates and takes precedence over the nine regions.
  int k = Rect_contains(&sl->passRect, p) ? 0 : NineSlice_region(sl, p);
  D3DXMATRIX m;
  D3DXMatrixMultiply(&m, &sl->region[k], &sl->base);
  D3DXVec2TransformCoord(out, p, &m);
}

// ---- screen axis lengths --------------------------------------------------------------------

void Matrix_screenAxisLengths(const D3DXMATRIX* m, int backBufferWidth, int backBufferHeight,
                              float* x, float* y) {
  D3DXMATRIX scaling, n;
  // Clip space is 2 units across the screen, so half the back-buffer size turns it into pixels. A
  // vector of length 1 that m scales by 0.5 is 200 pixels long at width 800.
  D3DXMatrixScaling(&scaling, backBufferWidth / 2.0f, backBufferHeight / 2.0f, 1);
  D3DXMatrixMultiply(&n, m, &scaling);
  D3DXVECTOR3 points[3] = {{0, 0, 0}, {*x, 0, 0}, {0, *y, 0}};
  for (D3DXVECTOR3& p : points) D3DXVec3TransformCoord(&p, &p, &n);
  // Subtracting the transformed origin removes the translation, leaving just the vector.
  D3DXVECTOR3 dx{points[1].x - points[0].x, points[1].y - points[0].y, points[1].z - points[0].z};
  D3DXVECTOR3 dy{points[2].x - points[0].x, points[2].y - points[0].y, points[2].z - points[0].z};
  *x = D3DXVec3Length(&dx);
  *y = D3DXVec3Length(&dy);
}
