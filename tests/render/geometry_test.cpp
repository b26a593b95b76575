// Geometry: rectangles, view volume, rays, nine-slice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "render/geometry.h"

namespace {

// Checks the geometry helpers against numbers small enough to work out by hand: rectangle
// operations, culling against a view volume, picking rays, nine-slice mapping, axis lengths on the
// screen and the matrix product. Each test builds its inputs locally and creates no device, so the
// tests do not depend on one another. Same compares exactly, which suits the rectangle cases
// because their results are whole numbers; results that go through projections or rotations are
// compared with a tolerance. The matrix product is held to the strictest standard, equality of the
// bits.
bool Same(const RectF& a, const RectF& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Geometry, Rectangles) {
  RectF out = {9, 9, 9, 9};
  RectF a = {0, 0, 10, 10}, touching = {10, 0, 20, 10}, overlap = {5, 5, 15, 15};
  // Sharing only the edge x = 10 is no intersection, and on failure the output keeps its earlier
  // contents, which the 9s make visible.
  EXPECT_FALSE(Rect_intersect(&out, &a, &touching));
  EXPECT_TRUE(Same(out, {9, 9, 9, 9}));
  EXPECT_TRUE(Rect_intersect(&out, &a, &overlap));
  EXPECT_TRUE(Same(out, {5, 5, 10, 10}));

  // Zero width makes it empty. The union must ignore it; otherwise the left side would become 3
  // instead of 5.
  RectF empty = {3, 3, 3, 8};
  EXPECT_TRUE(Rect_union(&out, &empty, &overlap));
  EXPECT_TRUE(Same(out, overlap));
  // Unlike a failed intersection, a failed union does write its output: all zeros.
  EXPECT_FALSE(Rect_union(&out, &empty, &empty));
  EXPECT_TRUE(Same(out, {0, 0, 0, 0}));
  EXPECT_TRUE(Rect_union(&out, &a, &overlap));
  EXPECT_TRUE(Same(out, {0, 0, 15, 15}));

  RectF clip = {10, 0, 50, 50}, r = {0, 5, 10, 20};
  // Clipping works in place, and a rectangle with nothing left is zeroed.
  EXPECT_FALSE(Rect_clipTo(&clip, &r));
  EXPECT_TRUE(Same(r, {0, 0, 0, 0}));
  r = {0, 5, 100, 20};
  EXPECT_TRUE(Rect_clipTo(&clip, &r));
  EXPECT_TRUE(Same(r, {10, 5, 50, 20}));

  RectF c2 = {20, -100, 1000, 1000}, dst = {0, 0, 100, 10}, src = {0, 0, 50, 5};
  // The destination is twice the size of the source, so cutting 20 from its left side cuts 10 from
  // the source and the scale stays the same.
  EXPECT_TRUE(Rect_clipWithSource(&c2, &dst, &src));
  EXPECT_TRUE(Same(dst, {20, 0, 100, 10}));
  EXPECT_TRUE(Same(src, {10, 0, 50, 5}));

  D3DXVECTOR2 edge = {10, 10}, outside = {10.5f, 3};
  // The right and bottom edges count as inside here.
  EXPECT_TRUE(Rect_contains(&a, &edge));
  EXPECT_FALSE(Rect_contains(&a, &outside));

  D3DXMATRIX m;
  D3DXMatrixScaling(&m, -2, 3, 1);
  Rect_transform2D(&out, &a, &m);
  EXPECT_TRUE(Same(out, {0, 0, -20, 30}));  // corners kept in their order

  D3DXVECTOR3 p1 = {0, 0, 0}, p2 = {4, 0, 0}, p3 = {0, 3, 0};
  EXPECT_FLOAT_EQ(Geom_triangleArea(&p1, &p2, &p3), 6.0f);
}

TEST(Geometry, FrustumTests) {
  Frustum f;
  D3DXMATRIX id;
  D3DXMatrixIdentity(&id);
  // With the identity matrix the volume is x and y from -1 to 1 and z from 0 to 1.
  Frustum_fromMatrix(&f, &id);
  EXPECT_EQ(f.count, 6);
  D3DXVECTOR3 straddle[2] = {{-2, 0, 0.5f}, {0.5f, 0, 0.5f}};
  D3DXVECTOR3 spanning[2] = {{-2, 0, 0.5f}, {2, 0, 0.5f}};  // both outside, different planes
  D3DXVECTOR3 left[3] = {{-2, 0, 0.5f}, {-1.5f, 0.5f, 0.2f}, {-3, -0.5f, 0.9f}};
  D3DXVECTOR3 behind[2] = {{0, 0, -1}, {0.5f, 0.5f, -0.1f}};
  EXPECT_TRUE(Frustum_testPoints(&f, straddle, 2));
  // A set of points is rejected only when one plane has them all outside. Here -2 fails the left
  // plane and 2 the right one, so the set is kept although neither point is visible.
  EXPECT_TRUE(Frustum_testPoints(&f, spanning, 2));
  EXPECT_FALSE(Frustum_testPoints(&f, left, 3));
  EXPECT_FALSE(Frustum_testPoints(&f, behind, 2));
  // With no points there is nothing to reject, so the answer is true.
  EXPECT_TRUE(Frustum_testPoints(&f, nullptr, 0));
  D3DXMATRIX s;
  D3DXMatrixScaling(&s, 0.1f, 0.1f, 0.1f);  // the stored matrix maps the points first
  Frustum_fromMatrix(&f, &s);
  // Outside the unit volume as given, but scaled by 0.1 it becomes (0.5, 0, 0.5), which is inside.
  D3DXVECTOR3 far[1] = {{5, 0, 5}};
  EXPECT_TRUE(Frustum_testPoints(&f, far, 1));
}

TEST(Geometry, Rays) {
  // Perspective: the centre of the viewport looks along the view's forward axis.
  D3DXMATRIX view, proj, inv;
  D3DXVECTOR3 eye = {3, 4, -10}, at = {5, 2, 0}, up = {0, 1, 0};
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&proj, 1.0f, 4.0f / 3.0f, 1, 100);
  D3DVIEWPORT9 vp = {0, 0, 640, 480, 0, 1};
  Ray ray;
  Render_screenToWorld(&ray, 320, 240, &vp, &view, &proj);
  D3DXMatrixInverse(&inv, nullptr, &view);
  EXPECT_NEAR(ray.origin.x, 3, 1e-4);
  // The ray starts at the eye itself; a start on the near plane would give a z of about -9.
  EXPECT_NEAR(ray.origin.z, -10, 1e-4);
  // The third row of the inverse view matrix is the forward axis in world space, with length 1, so
  // the direction must come out normalised too.
  EXPECT_NEAR(ray.direction.x, inv._31, 1e-5);
  EXPECT_NEAR(ray.direction.y, inv._32, 1e-5);
  EXPECT_NEAR(ray.direction.z, inv._33, 1e-5);

  // Orthographic screen camera: a point maps back onto the layer under it.
  D3DXMATRIX flip, look, ortho;
  D3DXVECTOR3 e2 = {320, -240, -300}, a2 = {320, -240, 0};
  D3DXMatrixScaling(&flip, 1, -1, 1);
  D3DXMatrixLookAtLH(&look, &e2, &a2, &up);
  // The flip applies first, turning y-down layer coordinates into y-up ones, which is why the
  // camera sits at y = -240. With a 640 by 480 projection one unit is one pixel: (150, 70) on the
  // screen is (150, 70) in the world, and minus the layer's offset (100, 50) it is (50, 20).
  D3DXMatrixMultiply(&view, &flip, &look);
  D3DXMatrixOrthoLH(&ortho, 640, 480, 1, 1000);
  Render_screenToWorld(&ray, 150, 70, &vp, &view, &ortho);
  D3DXMATRIX layer;
  D3DXMatrixTranslation(&layer, 100, 50, 0);
  RectF rect = {0, 0, 100, 40};
  D3DXVECTOR2 local;
  EXPECT_TRUE(Render_rayToLocalPoint(&ray, &layer, &rect, &local));
  EXPECT_NEAR(local.x, 50, 1e-3);
  EXPECT_NEAR(local.y, 20, 1e-3);
  EXPECT_TRUE(Render_rayHitsRect(&ray, &layer, &rect));
  Render_screenToWorld(&ray, 205, 70, &vp, &view, &ortho);
  // 205 - 100 = 105 lies past the right edge at 100. The answer is false, yet the local point is
  // still written.
  EXPECT_FALSE(Render_rayToLocalPoint(&ray, &layer, &rect, &local));
  EXPECT_NEAR(local.x, 105, 1e-3);
  EXPECT_FALSE(Render_rayHitsRect(&ray, &layer, &rect));
  RectF flat = {0, 0, 0, 40};
  // The output point may be null when only the answer matters.
  EXPECT_FALSE(Render_rayToLocalPoint(&ray, &layer, &flat, nullptr));
}

TEST(Geometry, NineSlice) {
  NineSlice s = {};
  s.outer = {0, 0, 30, 30};
  s.inner = {10, 10, 20, 20};
  s.scale = 1;
  s.anchor = {15, 15};
  // Placed away from the points tested first, so that they go through the nine regions.
  s.passRect = {-1, -1, -1, -1};
  D3DXMatrixIdentity(&s.base);
  D3DXVECTOR2 onEdge = {10, 5}, corner = {25, 25};
  // Regions count from 1, row by row. A point exactly on the inner left edge, x = 10, belongs to
  // the middle column.
  EXPECT_EQ(NineSlice_region(&s, &onEdge), 2);
  EXPECT_EQ(NineSlice_region(&s, &corner), 9);
  RectF dst = {100, 100, 200, 160};
  NineSlice_build(&s, &dst);
  D3DXVECTOR2 out, p = {25, 25};
  NineSlice_mapPoint(&s, &out, &p);
  // (25, 25) lies 5 from the outer right and bottom edges, and keeps that distance: 200 - 5 = 195
  // and 160 - 5 = 155.
  EXPECT_NEAR(out.x, 195, 1e-4);  // borders keep their size
  EXPECT_NEAR(out.y, 155, 1e-4);
  p = {15, 15};
  NineSlice_mapPoint(&s, &out, &p);
  // The inner span 10..20 is stretched over 110..190, so its middle, 15, lands on 150.
  EXPECT_NEAR(out.x, 150, 1e-4);  // the centre stretches
  EXPECT_NEAR(out.y, 130, 1e-4);
  s.passRect = {14, 14, 16, 16};
  // On the right edge of passRect, which counts as inside. One unit right of the anchor stays one
  // unit, 150 + 1 = 151; stretched with the centre it would land on 158.
  p = {16, 15};
  NineSlice_mapPoint(&s, &out, &p);  // region 0: scale s about the anchor's image
  EXPECT_NEAR(out.x, 151, 1e-4);
  EXPECT_NEAR(out.y, 130, 1e-4);
}

TEST(ScreenAxisLengths, ScalesByHalfTheBackBuffer) {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  float x = 1, y = 1;
  // x and y carry lengths in and pixels out: 1 * 1280 / 2 = 640.
  Matrix_screenAxisLengths(&m, 1280, 720, &x, &y);
  EXPECT_FLOAT_EQ(x, 640);
  EXPECT_FLOAT_EQ(y, 360);

  // A layer scaled by 2 in x and turned 90 degrees: lengths follow the axes, not the screen.
  D3DXMATRIX scale, rot;
  D3DXMatrixScaling(&scale, 2, 0.5f, 1);
  D3DXMatrixRotationZ(&rot, 1.5707963f);
  D3DXMatrixMultiply(&m, &scale, &rot);
  // Set again because the previous call overwrote them.
  x = 1, y = 1;
  Matrix_screenAxisLengths(&m, 1000, 1000, &x, &y);
  EXPECT_NEAR(x, 1000, 1e-2);  // (2, 0) turned to (0, 2), times 500
  EXPECT_NEAR(y, 250, 1e-2);
  // Translation does not change lengths.
  D3DXMATRIX move;
  D3DXMatrixTranslation(&move, 0.3f, -0.2f, 0);
  // 3 * 800 / 2 = 1200, and a zero length stays zero.
  x = 3, y = 0;
  Matrix_screenAxisLengths(&move, 800, 600, &x, &y);
  EXPECT_NEAR(x, 1200, 1e-3);
  EXPECT_EQ(y, 0);
}

// The product's elements are the written-out sums taken left to right in single precision (the
// frames drawn before and after any change to it stay the same bits), also when the result goes
// over one of the operands.
TEST(MatrixMultiply, SumsEachElementLeftToRightAndMayOverwriteAnOperand) {
  // Fills the matrix row by row; the list must not hold more than 16 values.
  auto matrix = [](std::initializer_list<float> values) {
    D3DXMATRIX m;
    std::copy(values.begin(), values.end(), &m.m[0][0]);
    return m;
  };
  // Multiplying by ones makes each element the sum of a row of the left operand, which exposes the
  // order of addition.
  const D3DXMATRIX ones = matrix({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  const struct {
    D3DXMATRIX a, b;
  } cases[] = {
      // 1e8 + 1 rounds to 1e8: only the left-to-right order leaves the last term, 1.
      {matrix({1e8f, 1, -1e8f, 1, 1, 1e8f, 1, -1e8f, 3, -2, 0.5f, 7, 0, 0, 0, 1}), ones},
      {matrix({0.1f, 0.2f, 0.3f, 0, -1, 2, -3, 0, 1e-3f, 1e3f, 1, 0, 5, 6, 7, 1}),
       matrix({1.5f, -2, 0.25f, 0, 3, 1e-7f, -4, 0, 1e7f, 2, 0.125f, 0, -8, 9, 10, 1})},
  };
  for (const auto& c : cases) {
    D3DXMATRIX want;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        // Keeping the running sum in a float spells out the order: each term is added to the total
        // of those before it.
        float sum = c.a.m[i][0] * c.b.m[0][j];
        sum = sum + c.a.m[i][1] * c.b.m[1][j];
        sum = sum + c.a.m[i][2] * c.b.m[2][j];
        want.m[i][j] = sum + c.a.m[i][3] * c.b.m[3][j];
      }
    D3DXMATRIX out, overA = c.a, overB = c.b;
    D3DXMatrixMultiply(&out, &c.a, &c.b);
    // The result goes over the left operand here and over the right one below; writing elements
    // before the operand has been fully read would spoil later sums.
    D3DXMatrixMultiply(&overA, &overA, &c.b);
    D3DXMatrixMultiply(&overB, &c.a, &overB);
    // Compares bits, so even 0 and -0 count as different.
    EXPECT_EQ(std::memcmp(&out, &want, sizeof want), 0);
    EXPECT_EQ(std::memcmp(&overA, &want, sizeof want), 0);
    EXPECT_EQ(std::memcmp(&overB, &want, sizeof want), 0);
  }
  D3DXMATRIX cancel;
  D3DXMatrixMultiply(&cancel, &cases[0].a, &ones);
  // Worked by hand, independent of the loop above: 1e8 + 1 stays 1e8, minus 1e8 is 0, plus 1 is 1.
  // Adding the large terms first would give 2.
  EXPECT_EQ(cancel._11, 1.0f);
  EXPECT_EQ(cancel._31, 8.5f);
}

}  // namespace
