// 2x3 affine matrices, SVG transform lists, and the on-screen length of a layer's unit axes.
//
// An affine matrix [a b c d e f] acts on row vectors: x' = a x + c y + e, y' = b x + d y + f.
// Products are written in the order the transforms apply: Affine_multiply(out, A, B) is
// "A, then B".
#pragma once
#include "base/array.h"

struct D3DXMATRIX;

struct Affine {
  float m[6];  // a, b, c, d, e, f
};

void Affine_copy(Affine* out, const Affine* in);
void Affine_identity(Affine* out);
// out = A then B. out may be A or B.
void Affine_multiply(Affine* out, const Affine* a, const Affine* b);
void Affine_rotate(Affine* out, float degrees);  // [cos, sin, -sin, cos, 0, 0]
void Affine_scale(Affine* out, float sx, float sy);
void Affine_skewX(Affine* out, float degrees);   // [1, 0, tan, 1, 0, 0]
void Affine_skewY(Affine* out, float degrees);   // [1, tan, 0, 1, 0, 0]
void Affine_translate(Affine* out, float tx, float ty);
// The point (x, y) under the matrix.
void Affine_apply(const Affine* m, float x, float y, float* outX, float* outY);
// The 4x4 layer form: rows (a, b, 0, 0), (c, d, 0, 0), (0, 0, 1, 0), (e, f, 0, 1).
void Affine_toMatrix4(D3DXMATRIX* out, const Affine* in);

enum TransformKind : int {
  TRANSFORM_MATRIX = 1,
  TRANSFORM_TRANSLATE = 2,
  TRANSFORM_SCALE = 3,
  TRANSFORM_ROTATE = 4,
  TRANSFORM_SKEWX = 5,
  TRANSFORM_SKEWY = 6,
};

struct TransformItem {
  int kind = TRANSFORM_MATRIX;
  Affine matrix;
  float angle = 0;  // degrees, for rotate, skewX and skewY
};

// Parses an SVG transform list under the value-parser lock: keywords (exact case) "matrix"
// (six numbers), "translate" (tx [ty], ty = 0), "scale" (sx [sy], sy = sx), "rotate" (a
// [cx cy], about the point when given), "skewX" (a), "skewY" (a), each with its arguments in
// parentheses, separated by blanks or one comma; transforms are separated by blanks only.
// Numbers have no exponent. The list (a pointer array of TransformItem in source order) is
// empty for blank text; null on any syntax error.
Array* TransformList_parse(const char16_t* text);
// The list's items composed so that the last item applies first, as SVG nests transforms:
// "translate(10 0) scale(2)" scales, then translates. Null or empty gives identity.
Affine* TransformList_compose(const Array* list, Affine* out);
// The list with its items; null accepted. Items are plain malloc blocks like path segments,
// so PathSegmentList_free frees a transform list as well.
void TransformList_free(Array* list);

