// Rectangles (left, top, right, bottom): whole-pixel RECTs of windows and layers, float RectFs of
// the renderer and their arithmetic; and the text form of a GUID.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx_math.h"
#include "platform/win_msg.h"

struct RECT {
  int left;
  int top;
  int right;
  int bottom;
};

void Rect_Swap(int* a, int* b);
void Rect_Normalize(RECT* rect);  // left <= right, top <= bottom
void Rect_Set(RECT* rect, int left, int top, int right, int bottom);  // stores and normalises
void Rect_FromRect(RECT* rect, const RECT* source);                    // copies and normalises
// Moves inner, keeping its size, so that it is centred in outer (halves rounded toward zero).
void Rect_CenterIn(const RECT* outer, RECT* inner);
// The rectangle's corners from screen to the window's client coordinates.
void Rect_ScreenToClient(RECT* rect, HWND hwnd);

struct RectF {
  float left, top, right, bottom;
};

bool Rect_contains(const RectF* rect, const D3DXVECTOR2* point);
// False (out untouched) when the two do not overlap.
bool Rect_intersect(RectF* out, const RectF* a, const RectF* b);
// An empty side is left out; false and zero when both are empty.
bool Rect_union(RectF* out, const RectF* a, const RectF* b);
// Cuts rect to clip; false and zero when it lies outside.
bool Rect_clipTo(const RectF* clip, RectF* rect);
// Cuts dst to clip and src by the same proportions; false and both zero when dst lies outside.
bool Rect_clipWithSource(const RectF* clip, RectF* dst, RectF* src);
void Rect_transform2D(RectF* out, const RectF* rect, const D3DXMATRIX* matrix);
// The smallest rectangle holding the points' x and y (count > 0).
void Rect_boundPoints(RectF* out, const D3DXVECTOR3* points, int count);
// A random point on the border (the generator of platform/random.h): side n modulo 4, then a
// fraction along it; side 0 (left, top..bottom), 1 (left..right, top), 2 (right, top..bottom),
// 3 (left..right, bottom).
void Rect_randomBorderPoint(float left, float top, float right, float bottom, D3DXVECTOR2* out);

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hexadecimal digits, each field up to its
// width, braces required). 1 and the GUID filled on success; 0 and the GUID zeroed otherwise.
int GuidText_parse(const char16_t* text, GUID* out);
