#include "base/rect.h"

#include <algorithm>
#include <cstring>

#include "platform/random.h"
#include "platform/window/window.h"

void Rect_Swap(int* a, int* b) {
  int t = *a;
  *a = *b;
  *b = t;
}

void Rect_Normalize(RECT* rect) {
  if (rect->left > rect->right) Rect_Swap(&rect->left, &rect->right);
  if (rect->top > rect->bottom) Rect_Swap(&rect->top, &rect->bottom);
}

void Rect_Set(RECT* rect, int left, int top, int right, int bottom) {
  *rect = RECT{left, top, right, bottom};
  Rect_Normalize(rect);
}

void Rect_FromRect(RECT* rect, const RECT* source) {
  *rect = *source;
  Rect_Normalize(rect);
}

void Rect_CenterIn(const RECT* outer, RECT* inner) {
  long long width = static_cast<long long>(inner->right) - inner->left;
  long long height = static_cast<long long>(inner->bottom) - inner->top;
  long long left = outer->left + (static_cast<long long>(outer->right) - outer->left - width) / 2;
  long long top = outer->top + (static_cast<long long>(outer->bottom) - outer->top - height) / 2;
  inner->left = static_cast<int>(left);
  inner->top = static_cast<int>(top);
  inner->right = static_cast<int>(left + width);
  inner->bottom = static_cast<int>(top + height);
}

namespace {
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads 1 to width hexadecimal digits.
bool ReadHex(const char16_t*& p, int width, uint32_t* out) {
  uint32_t v = 0;
  int n = 0;
  for (int d; n < width && (d = HexDigit(*p)) >= 0; ++n, ++p) v = v << 4 | static_cast<uint32_t>(d);
  *out = v;
  return n > 0;
}

bool Expect(const char16_t*& p, char16_t c) {
  if (*p != c) return false;
  ++p;
  return true;
}
}  // namespace

int GuidText_parse(const char16_t* text, GUID* out) {
  if (!out) return 0;
  memset(out, 0, sizeof *out);
  if (!text) return 0;
  const char16_t* p = text;
  uint32_t v[11];
  static const int widths[11] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
  if (!Expect(p, u'{')) return 0;
  for (int i = 0; i < 11; ++i) {
    if ((i == 1 || i == 2 || i == 3 || i == 5) && !Expect(p, u'-')) return 0;
    if (!ReadHex(p, widths[i], &v[i])) return 0;
  }
  if (!Expect(p, u'}')) return 0;
  GUID g;
  g.Data1 = v[0];
  g.Data2 = static_cast<uint16_t>(v[1]);
  g.Data3 = static_cast<uint16_t>(v[2]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(v[3 + i]);
  *out = g;
  return 1;
}

void Rect_ScreenToClient(RECT* rect, HWND hwnd) {
  if (!rect) return;
  Window_ScreenToClient(hwnd, &rect->left, &rect->top);
  Window_ScreenToClient(hwnd, &rect->right, &rect->bottom);
}

// ---- float rectangles ----------------------------------------------------------------------

bool Rect_contains(const RectF* r, const D3DXVECTOR2* p) {
  return r->left <= p->x && p->x <= r->right && r->top <= p->y && p->y <= r->bottom;
}

bool Rect_intersect(RectF* out, const RectF* a, const RectF* b) {
  if (b->left >= a->right || b->top >= a->bottom || a->top >= b->bottom || a->left >= b->right)
    return false;
  *out = {std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
          std::min(a->bottom, b->bottom)};
  return true;
}

bool Rect_union(RectF* out, const RectF* a, const RectF* b) {
  bool ea = a->left == a->right || a->top == a->bottom;
  bool eb = b->left == b->right || b->top == b->bottom;
  if (ea && eb) {
    *out = {0, 0, 0, 0};
    return false;
  }
  if (ea) {
    *out = *b;
  } else if (eb) {
    *out = *a;
  } else {
    *out = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom)};
  }
  return true;
}

static bool outside(const RectF* c, const RectF* r) {
  return r->right <= c->left || r->left >= c->right || r->bottom <= c->top || r->top >= c->bottom;
}

bool Rect_clipTo(const RectF* c, RectF* r) {
  if (outside(c, r)) {
    *r = {0, 0, 0, 0};
    return false;
  }
  r->left = std::max(r->left, c->left);
  r->top = std::max(r->top, c->top);
  r->right = std::min(r->right, c->right);
  r->bottom = std::min(r->bottom, c->bottom);
  return true;
}

bool Rect_clipWithSource(const RectF* c, RectF* d, RectF* s) {
  if (outside(c, d)) {
    *d = {0, 0, 0, 0};
    *s = {0, 0, 0, 0};
    return false;
  }
  float dw = d->right - d->left, dh = d->bottom - d->top;
  float sx = dw != 0 ? (s->right - s->left) / dw : 0;
  float sy = dh != 0 ? (s->bottom - s->top) / dh : 0;
  if (d->left < c->left) {
    s->left += (c->left - d->left) * sx;
    d->left = c->left;
  }
  if (d->top < c->top) {
    s->top += (c->top - d->top) * sy;
    d->top = c->top;
  }
  if (d->right > c->right) {
    s->right -= (d->right - c->right) * sx;
    d->right = c->right;
  }
  if (d->bottom > c->bottom) {
    s->bottom -= (d->bottom - c->bottom) * sy;
    d->bottom = c->bottom;
  }
  return true;
}

void Rect_transform2D(RectF* out, const RectF* r, const D3DXMATRIX* m) {
  D3DXVECTOR2 a = {r->left, r->top}, b = {r->right, r->bottom};
  D3DXVec2TransformCoord(&a, &a, m);
  D3DXVec2TransformCoord(&b, &b, m);
  *out = {a.x, a.y, b.x, b.y};
}

void Rect_boundPoints(RectF* out, const D3DXVECTOR3* points, int count) {
  *out = {points[0].x, points[0].y, points[0].x, points[0].y};
  for (int i = 1; i < count; ++i) {
    out->left = std::min(out->left, points[i].x);
    out->top = std::min(out->top, points[i].y);
    out->right = std::max(out->right, points[i].x);
    out->bottom = std::max(out->bottom, points[i].y);
  }
}

void Rect_randomBorderPoint(float left, float top, float right, float bottom, D3DXVECTOR2* out) {
  int side = Random_Next() % 4;
  float r = float(Random_Next()) / float(RANDOM_MAX);
  switch (side) {
    case 0: *out = {left, top + r * (bottom - top)}; break;
    case 1: *out = {left + r * (right - left), top}; break;
    case 2: *out = {right, top + r * (bottom - top)}; break;
    default: *out = {left + r * (right - left), bottom}; break;
  }
}
