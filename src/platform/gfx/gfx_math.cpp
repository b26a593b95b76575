// Matrix, vector, plane and ray arithmetic (row vectors, left-handed).
#include "platform/gfx/gfx_math.h"

#include <cmath>
#include <cstring>

// Builds 4x4 row-vector transforms, applies them to points and directions, and answers plane and
// triangle queries. Matrix and vector functions write through a caller-supplied pointer and return
// it, so calls can be nested. The larger builders rest on the small helpers: yaw-pitch-roll chains
// three axis rotations through the multiply, and look-at takes its axes from cross products and
// normalising. No state is kept between calls; an impossible inverse or plane intersection is
// reported as null and a missed triangle as false.
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  std::memset(out->m, 0, sizeof out->m);
  out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
  return out;
}

// The comparison is exact, with no tolerance: a product that should cancel to identity but carries
// rounding error gives false, and so does a NaN element, while -0.0 counts as 0.
bool D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      if (m->m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  // The product is collected in a local because out may be a or b; writing straight to out would
  // overwrite elements that later sums still read.
  D3DXMATRIX r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                  a->m[i][3] * b->m[3][j];
  *out = r;
  return out;
}

// Inverse by cofactors in double precision, so that the round trips of the picking code
// (screen point -> world ray -> layer point) stay exact for the usual affine matrices.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* mat) {
  // Copying the source into doubles also lets out be the same matrix as mat.
  double m[16], inv[16];
  for (int i = 0; i < 16; i++) m[i] = mat->m[i / 4][i % 4];
  // The entries are cofactors stored transposed: inv[4] (row 1, column 0) uses only elements
  // outside row 0 and column 1. Dividing them by the determinant then gives the inverse.
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
           m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
           m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
           m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
           m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
            m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
           m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
           m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
            m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
            m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
           m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
           m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
            m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
            m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expansion along the first row, reusing the cofactors at hand. For a scaling by 2, 4, 5 inv[0]
  // is 20 and det is 40, so the first inverse element becomes 0.5.
  double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // Stored before the singularity test, so a caller that gets null can still read the determinant.
  if (determinant) *determinant = static_cast<float>(det);
  // Only an exact zero counts as singular; a nearly singular matrix is still inverted, with large
  // elements. The finite test refuses matrices whose NaN or infinite elements reach the
  // determinant.
  if (det == 0.0 || !std::isfinite(det)) return nullptr;
  for (int i = 0; i < 16; i++) out->m[i / 4][i % 4] = static_cast<float>(inv[i] / det);
  return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
  // The local copy makes transposing in place possible, since each pair of mirrored elements is
  // read after one of them would have been replaced.
  D3DXMATRIX r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) r.m[i][j] = m->m[j][i];
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  D3DXMatrixIdentity(out);
  // With row vectors the offset sits in the fourth row, which a point picks up through its implied
  // w of 1: (1, 2, 3) moved by (10, 0, 0) gives (11, 2, 3).
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
  return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z) {
  D3DXMatrixIdentity(out);
  out->_11 = x;
  out->_22 = y;
  out->_33 = z;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float a) {
  D3DXMatrixIdentity(out);
  float c = std::cos(a), s = std::sin(a);
  // Each row is the image of one axis, so a quarter turn takes +y to +z.
  out->_22 = c;
  out->_23 = s;
  out->_32 = -s;
  out->_33 = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float a) {
  D3DXMatrixIdentity(out);
  float c = std::cos(a), s = std::sin(a);
  out->_11 = c;
  // The minus sign is in the first row here, unlike the other two rotations: a quarter turn takes
  // +z to +x and +x to -z.
  out->_13 = -s;
  out->_31 = s;
  out->_33 = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float a) {
  D3DXMatrixIdentity(out);
  float c = std::cos(a), s = std::sin(a);
  out->_11 = c;
  out->_12 = s;
  out->_21 = -s;
  out->_22 = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
  D3DXMATRIX z, x, y;
  D3DXMatrixRotationZ(&z, roll);
  D3DXMatrixRotationX(&x, pitch);
  D3DXMatrixRotationY(&y, yaw);
  // The left factor acts first on a row vector, so the order of the factors fixes the order of the
  // turns.
  D3DXMatrixMultiply(out, &z, &x);
  return D3DXMatrixMultiply(out, out, &y);
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  // The eye must differ from the target and up must not run along the view direction; otherwise
  // normalising yields zero axes and the matrix is singular.
  D3DXVECTOR3 z = {at->x - eye->x, at->y - eye->y, at->z - eye->z};
  D3DXVec3Normalize(&z, &z);
  D3DXVECTOR3 x;
  D3DXVec3Cross(&x, up, &z);
  D3DXVec3Normalize(&x, &x);
  D3DXVECTOR3 y;
  // z and x are already perpendicular and of unit length, so y needs no normalising.
  D3DXVec3Cross(&y, &z, &x);
  D3DXMatrixIdentity(out);
  // The axes go into the columns, which makes this the inverse of the camera's own rotation: it
  // takes world directions to view directions.
  out->_11 = x.x; out->_12 = y.x; out->_13 = z.x;
  out->_21 = x.y; out->_22 = y.y; out->_23 = z.y;
  out->_31 = x.z; out->_32 = y.z; out->_33 = z.z;
  // The eye itself must land on the origin. With the eye at (0, 0, -5) looking along +z, _43 is 5,
  // so the world origin appears 5 units ahead.
  out->_41 = -D3DXVec3Dot(&x, eye);
  out->_42 = -D3DXVec3Dot(&y, eye);
  out->_43 = -D3DXVec3Dot(&z, eye);
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn,
                                       float zf) {
  // Starting from zero rather than identity matters: _44 has to stay 0 so that the resulting w is
  // exactly the view-space z.
  std::memset(out->m, 0, sizeof out->m);
  float yScale = 1.0f / std::tan(fovY / 2);
  out->_11 = yScale / aspect;
  out->_22 = yScale;
  // Together with _43 this maps depth zn to 0 and zf to 1 after the divide. For zn 1 and zf 101
  // the terms are 1.01 and -1.01: z = 101 gives 101, over w = 101, which is 1. The two distances
  // must differ.
  out->_33 = zf / (zf - zn);
  out->_34 = 1.0f;
  out->_43 = -zn * zf / (zf - zn);
  return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
  D3DXMatrixIdentity(out);
  // A box w wide and h high around the view axis becomes -1 to 1. Depth runs from 0 to 1 without a
  // divide: for zn 1 and zf 5, z = 5 gives 5 * 0.25 - 0.25 = 1.
  out->_11 = 2.0f / w;
  out->_22 = 2.0f / h;
  out->_33 = 1.0f / (zf - zn);
  out->_43 = zn / (zn - zf);
  return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  D3DXVECTOR4 r;
  r.x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41;
  r.y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42;
  r.z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43;
  r.w = v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44;
  *out = r;
  return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  D3DXVECTOR4 r;
  D3DXVec3Transform(&r, v, m);
  // A w of 0 has no finite projection; the zero factor then returns the origin instead of
  // infinities.
  float inv = r.w != 0.0f ? 1.0f / r.w : 0.0f;
  *out = {r.x * inv, r.y * inv, r.z * inv};
  return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  // The length is not restored, so a scaling matrix also scales the direction.
  D3DXVECTOR3 r;
  r.x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31;
  r.y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32;
  r.z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33;
  *out = r;
  return out;
}

D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
  float x = v->x * m->_11 + v->y * m->_21 + m->_41;
  float y = v->x * m->_12 + v->y * m->_22 + m->_42;
  float w = v->x * m->_14 + v->y * m->_24 + m->_44;
  float inv = w != 0.0f ? 1.0f / w : 0.0f;
  *out = {x * inv, y * inv};
  return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  float len = D3DXVec3Length(v);
  // A zero vector stays zero instead of becoming NaN, and D3DXMatrixLookAtLH and
  // D3DXPlaneFromPoints inherit that behaviour.
  if (len == 0.0f) {
    *out = {0, 0, 0};
  } else {
    *out = {v->x / len, v->y / len, v->z / len};
  }
  return out;
}

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  // Callers may pass an input as out, so the result is completed before it is stored.
  D3DXVECTOR3 r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z,
                   a->x * b->y - a->y * b->x};
  *out = r;
  return out;
}

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z;
}

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3Dot(v, v)); }

D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b,
                               const D3DXVECTOR3* c) {
  D3DXVECTOR3 e1 = {b->x - a->x, b->y - a->y, b->z - a->z};
  D3DXVECTOR3 e2 = {c->x - a->x, c->y - a->y, c->z - a->z};
  D3DXVECTOR3 n;
  D3DXVec3Cross(&n, &e1, &e2);
  // Collinear points leave a zero normal and thus an all-zero plane, which D3DXPlaneIntersectLine
  // treats as parallel to any line.
  D3DXVec3Normalize(&n, &n);
  *out = {n.x, n.y, n.z, -D3DXVec3Dot(&n, a)};
  return out;
}

float D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v) {
  // With a unit normal this is the signed distance from the plane, positive on the side the normal
  // points to.
  return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}

D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* a,
                                    const D3DXVECTOR3* b) {
  // b is a second point on the line, not a direction. The line is unbounded, so the hit may lie
  // outside the stretch from a to b.
  D3DXVECTOR3 d = {b->x - a->x, b->y - a->y, b->z - a->z};
  float den = p->a * d.x + p->b * d.y + p->c * d.z;
  if (den == 0.0f) return nullptr;
  // For the plane z = 2, stored as (0, 0, 1, -2), and a line from z = 0 to z = 4, t is 2 / 4 =
  // 0.5.
  float t = -D3DXPlaneDotCoord(p, a) / den;
  *out = {a->x + t * d.x, a->y + t * d.y, a->z + t * d.z};
  return out;
}

// Moeller-Trumbore, accepting both faces.
bool D3DXIntersectTri(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                      const D3DXVECTOR3* pos, const D3DXVECTOR3* dir, float* u, float* v,
                      float* dist) {
  D3DXVECTOR3 e1 = {p1->x - p0->x, p1->y - p0->y, p1->z - p0->z};
  D3DXVECTOR3 e2 = {p2->x - p0->x, p2->y - p0->y, p2->z - p0->z};
  D3DXVECTOR3 pv;
  D3DXVec3Cross(&pv, dir, &e2);
  // Near zero when the ray runs parallel to the triangle or the triangle has no area. Its sign
  // tells the facing, which fabs ignores.
  float det = D3DXVec3Dot(&e1, &pv);
  if (std::fabs(det) < 1e-12f) return false;
  float inv = 1.0f / det;
  D3DXVECTOR3 tv = {pos->x - p0->x, pos->y - p0->y, pos->z - p0->z};
  float bu = D3DXVec3Dot(&tv, &pv) * inv;
  if (bu < 0.0f || bu > 1.0f) return false;
  D3DXVECTOR3 qv;
  D3DXVec3Cross(&qv, &tv, &e1);
  float bv = D3DXVec3Dot(dir, &qv) * inv;
  // No separate test of bv against 1 is needed: bu is at least 0 here, so the sum covers it.
  if (bv < 0.0f || bu + bv > 1.0f) return false;
  // t is in multiples of dir's length and may be negative: a triangle behind the origin also
  // counts as a hit, so callers that want only what lies ahead must check dist.
  float t = D3DXVec3Dot(&e2, &qv) * inv;
  if (u) *u = bu;
  if (v) *v = bv;
  if (dist) *dist = t;
  return true;
}
