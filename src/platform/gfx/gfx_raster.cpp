// Clipping and rasterisation of the software device.
//
// Rules (those of Direct3D 9): a pixel's sample point is its integer coordinate (pixel (x, y)
// samples the screen point x, y), so a rectangle from 0 to 64 covers pixels 0..63; a pixel on
// a triangle edge belongs to the triangle only when the edge is a top or a left edge, so the
// two triangles of a quad never both draw a pixel. Positions are snapped to 1/256 pixel for
// coverage; attributes are interpolated from the unsnapped positions, perspective-correct when
// the vertices' w differ. Primitives are clipped in clip space to 0 <= z <= w, to a guard band
// around the viewport (|x|, |y| <= g w, so screen positions stay within fixed-point range) and to
// the user clip plane when enabled; the viewport then scissors the rest.
//
// Lines light the pixels whose centres the line passes along its major axis, first pixel
// included and last excluded, so a closed strip draws each corner once.
#include "platform/gfx/gfx_raster.h"

#include "platform/gfx/gfx_simd.h"
#include "platform/gfx/gfx_simd_fx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Asks for the cache line holding p ahead of its use. An asm statement, not _mm_prefetch: gcc
// takes a function whose only work is prefetches for one without effects and drops the calls
// to it (the lambdas of GfxTriangleBatch::flush), so its builds fetched nothing ahead.
inline void fetchLine(const void* p) { asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p))); }

constexpr int kAttrs = 8;  // colour a, r, g, b (0..255), then u0, v0, u1, v1

struct Vtx {
  double p[4];
  double dist;
  double a[kAttrs];
};

Vtx toVtx(const GfxClipVertex& v) {
  Vtx r;
  for (int i = 0; i < 4; i++) r.p[i] = v.pos[i];
  r.dist = v.dist;
  r.a[0] = v.col[3];
  r.a[1] = v.col[2];
  r.a[2] = v.col[1];
  r.a[3] = v.col[0];
  r.a[4] = v.tex[0][0];
  r.a[5] = v.tex[0][1];
  r.a[6] = v.tex[1][0];
  r.a[7] = v.tex[1][1];
  return r;
}

// A vertex whose position or clip distance is not finite (NaN or infinite coordinates from a
// document, an overflowing transform) cannot be clipped or placed: its primitive is dropped, so
// nothing below ever converts such a value to an integer.
bool placeable(const Vtx& v) {
  return std::isfinite(v.p[0]) && std::isfinite(v.p[1]) && std::isfinite(v.p[2]) && std::isfinite(v.p[3]) &&
         std::isfinite(v.dist);
}

Vtx lerp(const Vtx& a, const Vtx& b, double t) {
  Vtx r;
  for (int i = 0; i < 4; i++) r.p[i] = a.p[i] + (b.p[i] - a.p[i]) * t;
  r.dist = a.dist + (b.dist - a.dist) * t;
  for (int i = 0; i < kAttrs; i++) r.a[i] = a.a[i] + (b.a[i] - a.a[i]) * t;
  return r;
}

double guard(const GfxRasterContext& c) {
  double m = std::max({c.vpW, c.vpH, 1.0});
  return 16384.0 / m;
}

// Signed distance of a vertex to clip plane k (inside >= 0).
double planeDist(const Vtx& v, int k, double g) {
  switch (k) {
    case 0: return v.p[2];
    case 1: return v.p[3] - v.p[2];
    case 2: return v.p[0] + g * v.p[3];
    case 3: return g * v.p[3] - v.p[0];
    case 4: return v.p[1] + g * v.p[3];
    case 5: return g * v.p[3] - v.p[1];
    case 6: return v.p[3] - 1e-7;
    default: return v.dist;
  }
}

int clipPolygon(const GfxRasterContext& c, Vtx* poly, int n, Vtx* scratch) {
  double g = guard(c);
  int planes = c.clipPlane ? 8 : 7;
  Vtx* in = poly;
  Vtx* out = scratch;
  for (int k = 0; k < planes && n > 0; k++) {
    bool allIn = true;
    for (int i = 0; i < n; i++)
      if (planeDist(in[i], k, g) < 0) allIn = false;
    if (allIn) continue;
    int m = 0;
    for (int i = 0; i < n; i++) {
      const Vtx& a = in[i];
      const Vtx& b = in[(i + 1) % n];
      double da = planeDist(a, k, g), db = planeDist(b, k, g);
      if (da >= 0) out[m++] = a;
      if ((da >= 0) != (db >= 0)) out[m++] = lerp(a, b, da / (da - db));
    }
    std::swap(in, out);
    n = m;
  }
  if (in != poly)
    for (int i = 0; i < n; i++) poly[i] = in[i];
  return n;
}

struct Scr {
  double x, y, q;
  int64_t fx, fy;
  double a[kAttrs];  // multiplied by q when perspective
};

Scr toScreen(const GfxRasterContext& c, const Vtx& v) {
  Scr s;
  double q = 1.0 / v.p[3];
  s.x = c.vpX + (v.p[0] * q + 1.0) * c.vpW * 0.5;
  s.y = c.vpY + (1.0 - v.p[1] * q) * c.vpH * 0.5;
  s.q = q;
  s.fx = GfxRoundHalfAway(s.x * 256.0);  // within the guard band: far below 2^52
  s.fy = GfxRoundHalfAway(s.y * 256.0);
  for (int i = 0; i < kAttrs; i++) s.a[i] = v.a[i];
  return s;
}

int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  if ((a % b != 0) && (a < 0)) q--;
  return q;
}

inline uint32_t packColour(double a, double r, double g, double b) {
  // Rounds half away from zero like lround, without the library call (per pixel on gradients);
  // negative values and NaN give 0.
  auto ch = [](double v) { return v >= 0.5 ? (v < 254.5 ? static_cast<uint32_t>(v + 0.5) : 255u) : 0u; };
  return ch(a) << 24 | ch(r) << 16 | ch(g) << 8 | ch(b);
}

}  // namespace

void EdgeWalk::step() {
  // Without a branch: whether the remainder carries changes from row to row unpredictably.
  q += dq;
  r += dr;
  const int64_t carry = r >= d;
  q += carry;
  r -= d & -carry;
}

namespace {

// What of a triangle's set-up a caller uses: all of it, all but the edge walks (a rectangle
// finds its rows itself), or its attribute planes alone (to compare them with another's).
enum class SetupPart { kAll, kNoWalks, kPlanes };

// Sets up one triangle; false when it covers no pixel.
bool setupTriangle(const GfxRasterContext& c, const Scr& v0, const Scr& p1, const Scr& p2, GfxTriSetup* t,
                   SetupPart part = SetupPart::kAll) {
  int64_t area = (p1.fx - v0.fx) * (p2.fy - v0.fy) - (p2.fx - v0.fx) * (p1.fy - v0.fy);
  if (area == 0) return false;
  const bool swapped = area < 0;  // taken clockwise
  const Scr& v1 = swapped ? p2 : p1;
  const Scr& v2 = swapped ? p1 : p2;
  const Scr* v[3] = {&v0, &v1, &v2};

  // Edge functions in 1/256 pixel units.
  int64_t* eA = t->eA;
  int64_t* eB = t->eB;
  int64_t* eC0 = t->eC0;
  int64_t* bias = t->bias;
  for (int e = 0; e < 3; e++) {
    const Scr& a = *v[e];
    const Scr& b = *v[(e + 1) % 3];
    int64_t dx = b.fx - a.fx, dy = b.fy - a.fy;
    bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    eA[e] = -dy * 256;
    eB[e] = dx;
    eC0[e] = -dx * a.fy + dy * a.fx;
    bias[e] = topLeft ? 0 : 1;
  }
  int64_t minFy = std::min({v0.fy, v1.fy, v2.fy}), maxFy = std::max({v0.fy, v1.fy, v2.fy});
  int64_t minFx = std::min({v0.fx, v1.fx, v2.fx}), maxFx = std::max({v0.fx, v1.fx, v2.fx});
  int64_t y0 = std::max<int64_t>(c.scissor.top, floorDiv(minFy, 256));
  int64_t y1 = std::min<int64_t>(c.scissor.bottom - 1, floorDiv(maxFy, 256) + 1);
  t->xLo = std::max<int64_t>(c.scissor.left, floorDiv(minFx, 256));
  t->xHi = std::min<int64_t>(c.scissor.right - 1, floorDiv(maxFx, 256) + 1);
  if (y0 > y1 || t->xLo > t->xHi) return false;
  t->yTop = y0;
  t->yBottom = y1;

  // Attribute planes: value(x, y) = base + ddx (x - x0) + ddy (y - y0).
  bool persp = std::fabs(v1.q - v0.q) > 1e-9 * std::fabs(v0.q) ||
               std::fabs(v2.q - v0.q) > 1e-9 * std::fabs(v0.q);
  double ex1 = v1.x - v0.x, ey1 = v1.y - v0.y, ex2 = v2.x - v0.x, ey2 = v2.y - v0.y;
  double det = ex1 * ey2 - ex2 * ey1;
  if (det == 0.0) return false;
  double inv = 1.0 / det;
  t->persp = persp;
  t->x0 = v0.x;
  t->y0 = v0.y;
  const GfxPixelPipeline& pipe = *c.pipe;
  // A draw mixing colours (a glyph over its outline copies) still has one colour per triangle.
  bool flat = c.constColour || (v0.a[0] == v1.a[0] && v0.a[1] == v1.a[1] && v0.a[2] == v1.a[2] &&
                                v0.a[3] == v1.a[3] && v0.a[0] == v2.a[0] && v0.a[1] == v2.a[1] &&
                                v0.a[2] == v2.a[2] && v0.a[3] == v2.a[3]);
  t->perPixelColour = pipe.usesDiffuse && !flat;
  // Only the attributes the pipeline reads: per-pixel colour, the sampled coordinate sets, and
  // 1/w when perspective.
  t->useSet[0] = t->useSet[1] = false;
  for (int s = 0; s < pipe.stageCount; s++)
    if (pipe.samples[s]) t->useSet[pipe.texSet[s]] = true;
  if (pipe.shade) t->useSet[0] = true;
  int nUsed = 0;
  if (t->perPixelColour)
    for (int i = 0; i < 4; i++) t->used[nUsed++] = i;
  for (int k = 0; k < 2; k++)
    if (t->useSet[k]) {
      t->used[nUsed++] = 4 + 2 * k;
      t->used[nUsed++] = 5 + 2 * k;
    }
  if (persp) t->used[nUsed++] = kAttrs;
  t->nUsed = nUsed;
  for (int j = 0; j < nUsed; j++) {
    int i = t->used[j];
    double a0, a1, a2;
    if (i == kAttrs) {
      a0 = v0.q; a1 = v1.q; a2 = v2.q;
    } else if (persp) {
      a0 = v0.a[i] * v0.q; a1 = v1.a[i] * v1.q; a2 = v2.a[i] * v2.q;
    } else {
      a0 = v0.a[i]; a1 = v1.a[i]; a2 = v2.a[i];
    }
    t->base[i] = a0;
    t->ddx[i] = ((a1 - a0) * ey2 - (a2 - a0) * ey1) * inv;
    t->ddy[i] = ((a2 - a0) * ex1 - (a1 - a0) * ex2) * inv;
  }
  t->constCol = packColour(v0.a[0], v0.a[1], v0.a[2], v0.a[3]);
  if (part == SetupPart::kPlanes) return true;
  // Footprints (texels per pixel) of the affine walks are the same for every span, and so are
  // the filter and steps of a set only one stage samples.
  for (int k = 0; k < 2; k++) {
    t->footU[k] = t->footV[k] = 0;
    t->steps[k] = GfxWalkSteps();
    if (t->useSet[k] && !persp) {
      t->footU[k] = std::max(std::fabs(t->ddx[4 + 2 * k]), std::fabs(t->ddy[4 + 2 * k]));
      t->footV[k] = std::max(std::fabs(t->ddx[5 + 2 * k]), std::fabs(t->ddy[5 + 2 * k]));
      int sampler = -1, samplers = 0;
      for (int st = 0; st < pipe.stageCount; st++)
        if (pipe.samples[st] && pipe.texSet[st] == k) {
          sampler = st;
          samplers++;
        }
      if (samplers == 1) {
        GfxSpanCoords sc;
        sc.du = t->ddx[4 + 2 * k];
        sc.dv = t->ddx[5 + 2 * k];
        sc.footU = t->footU[k];
        sc.footV = t->footV[k];
        GfxPixel_WalkSteps(pipe.sampler[sampler], sc, &t->steps[k]);
      }
    }
  }

  t->turnedAlpha = -1;
  const int set = pipe.texSet[0];
  if (!persp && !t->perPixelColour && pipe.stageCount == 1 && pipe.samples[0] && t->useSet[set] &&
      t->steps[set].known && t->steps[set].dy16 != 0)
    t->turnedAlpha = GfxPixel_turnedOpaqueAlpha(pipe, t->constCol);

  if (part == SetupPart::kNoWalks) return true;
  // Each edge bounds a row's pixels at floor(C / |A|), C = eB (256 y) + eC0 - bias: walked from
  // row to row as quotient and remainder, so no row divides.
  for (int e = 0; e < 3; e++) {
    EdgeWalk& w = t->walk[e];
    w = EdgeWalk{0, 0, 0, 0, 1};
    int64_t A = eA[e];
    if (A == 0) continue;
    int64_t d = A > 0 ? A : -A;
    int64_t C = eB[e] * (y0 * 256) + eC0[e] - bias[e];
    int64_t stepC = eB[e] * 256;
    w.d = d;
    w.q = floorDiv(C, d);
    w.r = C - w.q * d;
    w.dq = floorDiv(stepC, d);
    w.dr = stepC - w.dq * d;
  }
  return true;
}

struct RowScratch {
  uint32_t colours[GFX_SPAN_MAX];
  float us[2][GFX_SPAN_MAX], vs[2][GFX_SPAN_MAX];
};

// The pixels of row y a triangle covers, lo to hi (empty when lo > hi); rows must come one
// after another from yTop. gcc would pair each edge's quotient and remainder updates into vector
// operations that take twice the instructions of the plain ones (a row of a small piece costs
// about as much here as its pixels' blend).
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-slp-vectorize")))
#endif
void rowBounds(GfxTriSetup& t, int64_t y, int64_t* outLo, int64_t* outHi) {
  int64_t lo = t.xLo, hi = t.xHi;
  for (int e = 0; e < 3; e++) {
    int64_t A = t.eA[e];
    if (A > 0) {
      lo = std::max(lo, -t.walk[e].q);  // ceil(-C / A)
      t.walk[e].step();
    } else if (A < 0) {
      hi = std::min(hi, t.walk[e].q);
      t.walk[e].step();
    } else if (t.eB[e] * (y * 256) + t.eC0[e] - t.bias[e] < 0) {
      hi = lo - 1;
    }
  }
  *outLo = lo;
  *outHi = hi;
}

// Shades pixels lo to hi of row y with the triangle's attribute planes.
void shadeRow(const GfxRasterContext& c, const GfxTriSetup& t, int64_t y, int64_t lo, int64_t hi, GfxSpan& span,
              RowScratch& scratch) {
  const GfxPixelPipeline& pipe = *c.pipe;
  const double* base = t.base;
  const double* ddx = t.ddx;
  const double* ddy = t.ddy;
  if (lo > hi) return;
  uint32_t* colours = scratch.colours;
  double fy = static_cast<double>(y) - t.y0;
  for (int64_t xs = lo; xs <= hi; xs += GFX_SPAN_MAX) {
    int n = static_cast<int>(std::min<int64_t>(GFX_SPAN_MAX, hi - xs + 1));
    double fx = static_cast<double>(xs) - t.x0;
    if (t.turnedAlpha >= 0) {  // the coordinates as worked out below, straight to the one-pass blend
      const int u = 4 + 2 * pipe.texSet[0], v = u + 1;
      if (GfxPixel_blendTurnedOpaque(pipe, base[u] + ddx[u] * fx + ddy[u] * fy, base[v] + ddx[v] * fx + ddy[v] * fy,
                                     t.steps[pipe.texSet[0]], static_cast<int>(xs), static_cast<int>(y), n,
                                     static_cast<uint32_t>(t.turnedAlpha)))
        continue;
    }
    span.x = static_cast<int>(xs);
    span.y = static_cast<int>(y);
    span.n = n;
    double at[kAttrs + 1];
    for (int j = 0; j < t.nUsed; j++) {
      int i = t.used[j];
      at[i] = base[i] + ddx[i] * fx + ddy[i] * fy;
    }
    span.diffuse = nullptr;
    span.diffuseConst = t.constCol;
    if (!t.persp) {
      if (t.perPixelColour) {
        double a = at[0], r = at[1], g = at[2], b = at[3];
        for (int i = 0; i < n; i++)
          colours[i] = packColour(a + ddx[0] * i, r + ddx[1] * i, g + ddx[2] * i, b + ddx[3] * i);
        span.diffuse = colours;
      }
      for (int k = 0; k < 2; k++) {
        if (!t.useSet[k]) continue;
        GfxSpanCoords& sc = span.coords[k];
        sc.texels = nullptr;
        sc.affine = true;
        sc.u0 = at[4 + 2 * k];
        sc.v0 = at[5 + 2 * k];
        sc.du = ddx[4 + 2 * k];
        sc.dv = ddx[5 + 2 * k];
        sc.footU = t.footU[k];
        sc.footV = t.footV[k];
        sc.steps = t.steps[k];
      }
    } else {
      // Without per-pixel colours, the same coordinates four pixels at a time.
      const bool wide = !t.perPixelColour && GfxSimd_HasAVX2();
      for (int k = 0; k < 2 && wide; k++)
        if (t.useSet[k])
          GfxSimd_PerspectiveCoordsAVX2(at[kAttrs], ddx[kAttrs], at[4 + 2 * k], ddx[4 + 2 * k], at[5 + 2 * k],
                                        ddx[5 + 2 * k], n, scratch.us[k], scratch.vs[k]);
      for (int i = 0; i < n && !wide; i++) {
        double q = at[kAttrs] + ddx[kAttrs] * i;
        double w = q != 0.0 ? 1.0 / q : 0.0;
        if (t.perPixelColour)
          colours[i] = packColour((at[0] + ddx[0] * i) * w, (at[1] + ddx[1] * i) * w,
                                  (at[2] + ddx[2] * i) * w, (at[3] + ddx[3] * i) * w);
        for (int k = 0; k < 2; k++) {
          if (!t.useSet[k]) continue;
          scratch.us[k][i] = static_cast<float>((at[4 + 2 * k] + ddx[4 + 2 * k] * i) * w);
          scratch.vs[k][i] = static_cast<float>((at[5 + 2 * k] + ddx[5 + 2 * k] * i) * w);
        }
      }
      if (t.perPixelColour) span.diffuse = colours;
      for (int k = 0; k < 2; k++) {
        if (!t.useSet[k]) continue;
        GfxSpanCoords& sc = span.coords[k];
        sc.texels = nullptr;
        sc.affine = false;
        sc.u = scratch.us[k];
        sc.v = scratch.vs[k];
        double q = at[kAttrs];
        double w = q != 0.0 ? 1.0 / q : 0.0;
        sc.footU = std::fabs(ddx[4 + 2 * k] * w) + std::fabs(ddy[4 + 2 * k] * w);
        sc.footV = std::fabs(ddx[5 + 2 * k] * w) + std::fabs(ddy[5 + 2 * k] * w);
      }
    }
    GfxPixel_ShadeSpan(pipe, span);
  }
}

// Scaled rows read the same texture rows as the rows next to them: each is mixed along the row
// once for them all, unless the draw reads its own target.
void keepRowMixes(const GfxPixelPipeline& pipe, GfxSpan& span) {
  for (const GfxSampler& sampler : pipe.sampler)
    if (sampler.surf && sampler.surf == pipe.target) return;
  span.coords[0].rowMixes = span.coords[1].rowMixes = GfxPixel_beginRowMixes();
}

// The texels that rows y .. y + count - 1 of an unscaled rectangle read in place, row y at
// v = vRow + vDown (y - planeY) (null where a row reads none), as GfxPixel_unscaledRow finds each.
// Where the first and the last row read rows one texel apart each, and both lie well inside the
// window of positions that count as on a centre, so does every row between: the rows' positions
// are an affine function of the row, computed to within far less than the margin left, so each
// lies between the first's and the last's offsets from its own centre. Those rows are then
// stepped to instead of found one by one.
void unscaledRows(const GfxSurfaceData& surf, int64_t column, double vRow, double vDown, int64_t y, double planeY,
                  int count, const GfxWalkSteps& steps, const uint32_t** rows) {
  auto at = [&](int r) { return vRow + vDown * (static_cast<double>(y + r) - planeY); };
  int64_t first = 0, last = 0, firstOff = 0, lastOff = 0;
  constexpr int64_t kMargin = 16;  // of the window's -128 .. 127, in 1/65536 texel
  if (count > 2 && column >= 0 && GfxPixel_unscaledRowAt(surf, at(0), steps, &first, &firstOff) &&
      GfxPixel_unscaledRowAt(surf, at(count - 1), steps, &last, &lastOff) &&
      std::max(firstOff, lastOff) <= 127 - kMargin && std::min(firstOff, lastOff) >= -128 + kMargin &&
      (last - first == count - 1 || first - last == count - 1)) {
    const int64_t step = last > first ? 1 : -1;
    for (int r = 0; r < count; r++)
      rows[r] = reinterpret_cast<const uint32_t*>(surf.row(static_cast<uint32_t>(first + step * r))) + column;
    return;
  }
  for (int r = 0; r < count; r++) rows[r] = GfxPixel_unscaledRow(surf, column, at(r), steps);
}

// Whether b's attribute planes are a's (the two halves of a parallelogram, up to rounding).
bool samePlanes(const GfxTriSetup& a, const GfxTriSetup& b) {
  if (a.persp || b.persp || a.perPixelColour != b.perPixelColour || a.nUsed != b.nUsed) return false;
  if (!a.perPixelColour && a.constCol != b.constCol) return false;
  auto close = [](double x, double y) { return std::fabs(x - y) <= 1e-9 * (std::fabs(x) + std::fabs(y)) + 1e-12; };
  for (int j = 0; j < a.nUsed; j++) {
    int i = a.used[j];
    if (b.used[j] != i || !close(a.ddx[i], b.ddx[i]) || !close(a.ddy[i], b.ddy[i])) return false;
    double atB = a.base[i] + a.ddx[i] * (b.x0 - a.x0) + a.ddy[i] * (b.y0 - a.y0);
    if (!close(atB, b.base[i])) return false;
  }
  return true;
}

// Whether the six vertices of a rectangle's two halves (s, snapped to the rectangle's corners,
// right column xr and bottom row yb) carry attributes that each change along the rows alone or
// down the columns alone (a picture read along the rectangle's sides, a colour fading from top
// to bottom), at one depth. Then each is one affine function over the rectangle: both halves
// have its planes (what samePlanes finds after working them out, to far below its tolerance),
// both are drawn flat or both not, and a flat colour is the same in both.
bool alongSides(const GfxRasterContext& c, const Scr* s, int64_t xr, int64_t yb) {
  const GfxPixelPipeline& pipe = *c.pipe;
  const Scr* at[4] = {};
  for (int i = 0; i < 6; i++) {
    const Scr*& corner = at[(s[i].fx == xr) + 2 * (s[i].fy == yb)];
    if (!corner) {
      corner = &s[i];
    } else if (corner->q != s[i].q || std::memcmp(corner->a, s[i].a, sizeof s[i].a) != 0) {
      return false;  // one corner, two vertices
    }
  }
  for (int i = 1; i < 4; i++)
    if (at[i]->q != at[0]->q) return false;
  auto sides = [&](int k) {
    double lt = at[0]->a[k], rt = at[1]->a[k], lb = at[2]->a[k], rb = at[3]->a[k];
    return (lt == lb && rt == rb) || (lt == rt && lb == rb);
  };
  if (pipe.usesDiffuse) {
    for (int k = 0; k < 4; k++)
      if (!sides(k)) return false;
  } else if (packColour(s[0].a[0], s[0].a[1], s[0].a[2], s[0].a[3]) !=
             packColour(s[3].a[0], s[3].a[1], s[3].a[2], s[3].a[3])) {
    return false;
  }
  bool sets[2] = {pipe.shade != nullptr, false};
  for (int st = 0; st < pipe.stageCount; st++)
    if (pipe.samples[st]) sets[pipe.texSet[st]] = true;
  for (int k = 0; k < 2; k++)
    if (sets[k] && (!sides(4 + 2 * k) || !sides(5 + 2 * k))) return false;
  return true;
}

}  // namespace

void GfxTriangleBatch::add(const GfxClipVertex& a, const GfxClipVertex& b, const GfxClipVertex& d) {
  Vtx poly[16], scratch[16];
  poly[0] = toVtx(a);
  poly[1] = toVtx(b);
  poly[2] = toVtx(d);
  if (!placeable(poly[0]) || !placeable(poly[1]) || !placeable(poly[2])) return;
  int n = clipPolygon(c_, poly, 3, scratch);
  if (n < 3) return;
  Scr s[16];
  for (int i = 0; i < n; i++) s[i] = toScreen(c_, poly[i]);
  // Orientation of the whole polygon decides culling (clockwise on screen is the front).
  double area = 0;
  for (int i = 0; i < n; i++) {
    const Scr& p = s[i];
    const Scr& q = s[(i + 1) % n];
    area += p.x * q.y - q.x * p.y;
  }
  if (c_.cullCCW && area < 0) return;
  for (int i = 1; i + 1 < n; i++) {
    if (count_ == kMaxTriangles) flush();
    GfxTriSetup& t = tri_[count_];
    if (!setupTriangle(c_, s[0], s[i], s[i + 1], &t)) continue;
    t.pairNext = false;
    GfxTriSetup* prev = count_ > 0 ? &tri_[count_ - 1] : nullptr;
    bool prevTaken = count_ > 1 && tri_[count_ - 2].pairNext;
    if (prev && !prevTaken && samePlanes(*prev, t)) prev->pairNext = true;
    count_++;
  }
}

bool GfxTriangleBatch::addRectangle(const GfxClipVertex& a, const GfxClipVertex& b, const GfxClipVertex& c,
                                    const GfxClipVertex& d) {
  const GfxClipVertex* const first[3] = {&a, &b, &c};
  const GfxClipVertex* const second[3] = {&a, &c, &d};
  return addRectangle(first, second);
}

bool GfxTriangleBatch::addRectangle(const GfxClipVertex* const firstHalf[3], const GfxClipVertex* const secondHalf[3]) {
  // add() pairs the second triangle with the first unless the first would pair with a triangle
  // gathered before, or the batch fills between them.
  if (count_ != 0 && count_ != kMaxTriangles && !(count_ > 1 && tri_[count_ - 2].pairNext && count_ + 2 <= kMaxTriangles))
    return false;
  // Inside every clip plane: nothing to clip. A vertex that cannot be placed goes to the general
  // path, which drops its primitive. The vertices the halves share are placed once.
  const GfxClipVertex* const in[6] = {firstHalf[0],  firstHalf[1],  firstHalf[2],
                                      secondHalf[0], secondHalf[1], secondHalf[2]};
  double g = guard(c_);
  int planes = c_.clipPlane ? 8 : 7;
  Scr s[6];
  for (int i = 0; i < 6; i++) {
    int same = i;
    for (int j = 0; j < i && same == i; j++)
      if (in[j] == in[i]) same = j;
    if (same != i) {
      s[i] = s[same];
      continue;
    }
    Vtx v = toVtx(*in[i]);
    if (!placeable(v)) return false;
    for (int k = 0; k < planes; k++)
      if (planeDist(v, k, g) < 0) return false;
    s[i] = toScreen(c_, v);
  }
  // A rectangle: two columns and two rows of snapped positions, each half taking three corners
  // and the two sharing a diagonal.
  int64_t xl = s[0].fx, xr = s[0].fx, yt = s[0].fy, yb = s[0].fy;
  for (const Scr& p : s) {
    xl = std::min(xl, p.fx);
    xr = std::max(xr, p.fx);
    yt = std::min(yt, p.fy);
    yb = std::max(yb, p.fy);
  }
  if (xl == xr || yt == yb) return false;
  int corners[2] = {0, 0};
  for (int i = 0; i < 6; i++) {
    const Scr& p = s[i];
    if ((p.fx != xl && p.fx != xr) || (p.fy != yt && p.fy != yb)) return false;
    int bit = 1 << ((p.fx == xr) + 2 * (p.fy == yb));
    if (corners[i / 3] & bit) return false;
    corners[i / 3] |= bit;
  }
  int shared = corners[0] & corners[1];
  if ((corners[0] | corners[1]) != 15 || (shared != 0b1001 && shared != 0b0110)) return false;
  // Culling as add() decides it for each half.
  auto area = [](const Scr& p, const Scr& q, const Scr& r) {
    return (p.x * q.y - q.x * p.y) + (q.x * r.y - r.x * q.y) + (r.x * p.y - p.x * r.y);
  };
  if (c_.cullCCW && (area(s[0], s[1], s[2]) < 0 || area(s[3], s[4], s[5]) < 0)) return false;
  // The halves' attribute planes: one set, as a pair shades with its first half's. Where the
  // attributes run along the rectangle's sides the second half's are the first's (see
  // alongSides); else they are worked out and compared.
  GfxTriSetup first, second;
  if (!setupTriangle(c_, s[0], s[1], s[2], &first, SetupPart::kNoWalks) || first.persp) return false;
  if (!alongSides(c_, s, xr, yb) &&
      (!setupTriangle(c_, s[3], s[4], s[5], &second, SetupPart::kPlanes) || !samePlanes(first, second)))
    return false;
  flush();  // what was gathered before is drawn first
  // The pixels whose sample points lie inside: left and top edges included, right and bottom
  // edges not (one of the two halves takes each pixel of the diagonal).
  int64_t x0 = std::max<int64_t>(c_.scissor.left, floorDiv(xl + 255, 256));
  int64_t x1 = std::min<int64_t>(c_.scissor.right - 1, floorDiv(xr + 255, 256) - 1);
  int64_t y0 = std::max<int64_t>(c_.scissor.top, floorDiv(yt + 255, 256));
  int64_t y1 = std::min<int64_t>(c_.scissor.bottom - 1, floorDiv(yb + 255, 256) - 1);
  if (x0 > x1) return true;
  GfxSpan span;
  RowScratch scratch;
  // One texture read unscaled along the rows (a sprite or a glyph at its size): each row reads
  // its texels in place where the sampler would, found with the row's coordinates as shadeRow
  // works them out; the rest of the pipeline is the span's as ever.
  const GfxPixelPipeline& pipe = *c_.pipe;
  int n = static_cast<int>(x1 - x0 + 1);
  int k = pipe.texSet[0];
  if (!pipe.shade && pipe.stageCount == 1 && pipe.samples[0] && pipe.sampler[0].surf && !first.perPixelColour &&
      n <= GFX_SPAN_MAX && first.steps[k].known && first.ddy[4 + 2 * k] == 0 && first.ddx[5 + 2 * k] == 0) {
    const double fx = static_cast<double>(x0) - first.x0;
    span.x = static_cast<int>(x0);
    span.n = n;
    span.diffuse = nullptr;
    span.diffuseConst = first.constCol;
    // u does not change along a column (its ddy is 0), so the rows share their first column;
    // v's partial sum before its ddy term is the same for every row too.
    const GfxSurfaceData& surf = *pipe.sampler[0].surf;
    const double fy0 = static_cast<double>(y0) - first.y0;
    const int64_t column = GfxPixel_unscaledColumn(
        surf, first.base[4 + 2 * k] + first.ddx[4 + 2 * k] * fx + first.ddy[4 + 2 * k] * fy0, n, first.steps[k]);
    const double vRow = first.base[5 + 2 * k] + first.ddx[5 + 2 * k] * fx, vDown = first.ddy[5 + 2 * k];
    // The rows' texels are found a batch at a time before any is shaded: each row's look-up is
    // a chain of dependent steps, and rows apart overlap where no shading comes between them.
    constexpr int kRows = 32;
    const uint32_t* rows[kRows];
    for (int64_t yc = y0; yc <= y1; yc += kRows) {
      int count = static_cast<int>(std::min<int64_t>(kRows, y1 - yc + 1));
      unscaledRows(surf, column, vRow, vDown, yc, first.y0, count, first.steps[k], rows);
      // Rows whose texels are not read in place are mixed between texel centres as the sampler
      // would (a sprite moved by a fraction of a pixel), else go through the sampler, in their
      // turn.
      for (int r = 0; r < count;) {
        int run = r;
        while (run < count && rows[run]) run++;
        GfxPixel_ShadeTexelRows(pipe, span, k, static_cast<int>(yc + r), rows + r, run - r);
        if (run < count) {
          const uint32_t* mixed = GfxPixel_unscaledMix(
              pipe.sampler[0], first.base[4 + 2 * k] + first.ddx[4 + 2 * k] * fx + first.ddy[4 + 2 * k] * fy0,
              vRow + vDown * (static_cast<double>(yc + run) - first.y0), n, first.steps[k], scratch.colours);
          if (mixed) {
            GfxPixel_ShadeTexelRows(pipe, span, k, static_cast<int>(yc + run), &mixed, 1);
          } else {
            if (!span.coords[k].rowMixes) keepRowMixes(pipe, span);
            span.coords[k].texels = nullptr;
            shadeRow(c_, first, yc + run, x0, x1, span, scratch);
            span.x = static_cast<int>(x0);
            span.n = n;
            span.diffuse = nullptr;
            span.diffuseConst = first.constCol;
          }
        }
        r = run + 1;
      }
    }
    span.coords[k].texels = nullptr;
    return true;
  }
  // A pixel function with a form over whole rectangles (the movie frame's) takes the rectangle
  // at once where its coordinates run along the rows and down the columns.
  if (pipe.shade && pipe.shadeRect && first.useSet[0] && first.ddy[4] == 0 && first.ddx[5] == 0 &&
      GfxPixel_fastPaths()) {
    GfxRectSpans r;
    r.x0 = x0;
    r.x1 = x1;
    r.y0 = y0;
    r.y1 = y1;
    r.planeX = first.x0;
    r.planeY = first.y0;
    for (int i = 0; i < 2; i++) {
      r.base[i] = first.base[4 + i];
      r.ddx[i] = first.ddx[4 + i];
      r.ddy[i] = first.ddy[4 + i];
    }
    r.footU = first.footU[0];
    r.footV = first.footV[0];
    r.diffuse = first.constCol;
    if (pipe.shadeRect(pipe, r)) return true;
  }
  keepRowMixes(pipe, span);
  for (int64_t y = y0; y <= y1; y++) shadeRow(c_, first, y, x0, x1, span, scratch);
  return true;
}

// Row by row over the gathered triangles, each row in draw order: a pixel that several
// triangles cover sees them in the order they were drawn, as if drawn one after another.
void GfxTriangleBatch::flush() {
  if (count_ == 0) return;
  int64_t top = tri_[0].yTop, bottom = tri_[0].yBottom;
  for (int i = 1; i < count_; i++) {
    top = std::min(top, tri_[i].yTop);
    bottom = std::max(bottom, tri_[i].yBottom);
  }
  GfxSpan span;
  RowScratch scratch;
  keepRowMixes(*c_.pipe, span);
  auto inRow = [](const GfxTriSetup& t, int64_t y) { return y >= t.yTop && y <= t.yBottom; };
  // The target's rows lie a page or more apart, so the processor does not fetch the next row's
  // part of a span ahead by itself: each span asks for the part a few rows below it.
  const GfxSurfaceData& target = *c_.pipe->target;
  constexpr int64_t kAhead = 3;
  auto fetchAhead = [&](int64_t y, int64_t lo, int64_t hi) {
    if (lo > hi || y + kAhead > c_.scissor.bottom - 1) return;
    const uint8_t* row = target.row(static_cast<uint32_t>(y + kAhead));
    for (int64_t x = lo & ~int64_t(15); x <= hi; x += 16) fetchLine(row + 4 * x);
  };
  // Pieces of a picture turned on it (GfxTriSetup::turnedAlpha) read texels rows apart along
  // each span, and the next rows of a piece read most of them again: drawn one after another,
  // each whole, their texels stay close at hand from row to row (a pixel still sees the
  // triangles in the order they were drawn). Each piece's first rows are asked for before it.
  bool turned = true;
  for (int i = 0; i < count_ && turned; i++) turned = tri_[i].turnedAlpha >= 0 && !tri_[i].pairNext;
  if (turned) {
    // The texels a piece's row y reads from column lo to hi, every eight pixels from lo on
    // (the two texel rows of each pixel's filter), asked for kTexAhead rows before the row is
    // drawn: a turned walk crosses texture rows, which the processor does not fetch ahead.
    constexpr int64_t kTexAhead = 4;
    const int u = 4 + 2 * c_.pipe->texSet[0], v = u + 1;
    auto fetchTexels = [&](const GfxTriSetup& t, const GfxTurnedBlend& b, int64_t y, int64_t lo, int64_t hi) {
      if (lo > hi) return;
      const double fx = static_cast<double>(lo) - t.x0, fy = static_cast<double>(y) - t.y0;
      double tu = (t.base[u] + t.ddx[u] * fx + t.ddy[u] * fy) * b.width - 0.5;
      double tv = (t.base[v] + t.ddx[v] * fx + t.ddy[v] * fy) * b.height - 0.5;
      const double stepU = t.ddx[u] * b.width * 8, stepV = t.ddx[v] * b.height * 8;
      const double uEnd = b.width - 1, vEnd = b.height - 1;
      for (int64_t x = lo; x < hi + 8; x += 8, tu += stepU, tv += stepV) {
        if (!(tu >= 0 && tv >= 0 && tu < uEnd && tv < vEnd)) continue;
        const uint8_t* at = b.texels + static_cast<int64_t>(tv) * b.pitch + 4 * static_cast<int64_t>(tu);
        fetchLine(at);
        fetchLine(at + b.pitch);
      }
    };
    // The same for the rows after the first few, from the first walk of the row kTexAhead rows
    // before (its texel position moved down by those rows), in the walk's own steps.
    auto fetchWalkAhead = [](const GfxTurnedBlend& b, const GfxSimdWalk& w, int64_t aheadX, int64_t aheadY, int64_t n) {
      int64_t x = w.x + aheadX, y = w.y + aheadY;
      for (int64_t i = 0; i < n + 7; i += 8, x += 8 * b.dx16, y += 8 * b.dy16) {
        if (static_cast<uint64_t>(x) >= b.xLimit || static_cast<uint64_t>(y) >= b.yLimit) continue;
        const uint8_t* at = b.texels + (y >> 16) * b.pitch + 4 * (x >> 16);
        fetchLine(at);
        fetchLine(at + b.pitch);
      }
    };
    constexpr int kWalks = 32;
    GfxSimdWalk walks[kWalks];
    for (int i = 0; i < count_; i++) {
      GfxTriSetup& t = tri_[i];
      // The pass's checks of the texture and the steps once for the piece; each span works out
      // its coordinates as shadeRow does and goes to shadeRow where the pass does not take it.
      GfxTurnedBlend blend;
      const bool prepared = GfxPixel_prepareTurned(*c_.pipe, t.steps[c_.pipe->texSet[0]],
                                                   static_cast<uint32_t>(t.turnedAlpha), &blend);
      for (int64_t y = t.yTop - kAhead; y < t.yTop; y++) fetchAhead(y, t.xLo, t.xHi);
      int64_t aheadX = 0, aheadY = 0;  // kTexAhead rows down, in 1/65536 texel
      if (prepared) {
        for (int64_t y = t.yTop; y < t.yTop + kTexAhead && y <= t.yBottom; y++) fetchTexels(t, blend, y, t.xLo, t.xHi);
        const double down[2] = {t.ddy[u] * blend.width * 65536.0 * kTexAhead, t.ddy[v] * blend.height * 65536.0 * kTexAhead};
        if (std::fabs(down[0]) < 1e9 && std::fabs(down[1]) < 1e9) {
          aheadX = static_cast<int64_t>(down[0]);
          aheadY = static_cast<int64_t>(down[1]);
        }
      }
      // The piece's spans are gathered and drawn a batch at a time (one set-up of the pass for
      // all of them); a span the pass does not take is shaded after the batch before it.
      int walkCount = 0;
      for (int64_t y = t.yTop; y <= t.yBottom; y++) {
        int64_t lo, hi;
        rowBounds(t, y, &lo, &hi);
        // The target's rows ahead a little wider than this one: a turned piece's rows shift.
        fetchAhead(y, std::max<int64_t>(lo - 8, c_.scissor.left), std::min<int64_t>(hi + 8, c_.scissor.right - 1));
        if (!prepared) {
          shadeRow(c_, t, y, lo, hi, span, scratch);
          continue;
        }
        const double fy = static_cast<double>(y) - t.y0;
        for (int64_t xs = lo; xs <= hi; xs += GFX_SPAN_MAX) {
          const int64_t xe = std::min<int64_t>(hi, xs + GFX_SPAN_MAX - 1);
          const double fx = static_cast<double>(xs) - t.x0;
          if (GfxPixel_turnedWalk(blend, t.base[u] + t.ddx[u] * fx + t.ddy[u] * fy,
                                  t.base[v] + t.ddx[v] * fx + t.ddy[v] * fy, static_cast<int>(xs),
                                  static_cast<int>(y), static_cast<int>(xe - xs + 1), &walks[walkCount])) {
            if (xs == lo) fetchWalkAhead(blend, walks[walkCount], aheadX, aheadY, hi - lo + 1);
            if (++walkCount == kWalks) {
              GfxPixel_drawTurned(blend, walks, walkCount);
              walkCount = 0;
            }
            continue;
          }
          GfxPixel_drawTurned(blend, walks, walkCount);
          walkCount = 0;
          shadeRow(c_, t, y, xs, xe, span, scratch);
        }
      }
      GfxPixel_drawTurned(blend, walks, walkCount);
    }
    count_ = 0;
    return;
  }
  for (int64_t y = top; y <= bottom; y++)
    for (int i = 0; i < count_; i++) {
      GfxTriSetup& t = tri_[i];
      if (!inRow(t, y)) continue;
      int64_t lo, hi;
      rowBounds(t, y, &lo, &hi);
      fetchAhead(y, lo, hi);
      if (t.pairNext && i + 1 < count_ && inRow(tri_[i + 1], y)) {
        // The two halves of a quad: one span where their parts meet (they never overlap).
        int64_t lo2, hi2;
        rowBounds(tri_[++i], y, &lo2, &hi2);
        // Both parts are shaded with the first half's planes (the second's are the same up to
        // rounding), so a quad shades alike whichever half covers a pixel.
        if (lo <= hi && lo2 <= hi2 && (hi + 1 == lo2 || hi2 + 1 == lo)) {
          shadeRow(c_, t, y, std::min(lo, lo2), std::max(hi, hi2), span, scratch);
        } else {
          shadeRow(c_, t, y, lo, hi, span, scratch);
          shadeRow(c_, t, y, lo2, hi2, span, scratch);
        }
        continue;
      }
      shadeRow(c_, t, y, lo, hi, span, scratch);
    }
  count_ = 0;
}



void GfxRaster_Triangle(const GfxRasterContext& c, const GfxClipVertex& a, const GfxClipVertex& b,
                        const GfxClipVertex& d) {
  GfxTriangleBatch batch(c);
  batch.add(a, b, d);
}

void GfxRaster_Line(const GfxRasterContext& c, const GfxClipVertex& a, const GfxClipVertex& b) {
  Vtx va = toVtx(a), vb = toVtx(b);
  if (!placeable(va) || !placeable(vb)) return;
  double g = guard(c);
  double t0 = 0, t1 = 1;
  int planes = c.clipPlane ? 8 : 7;
  for (int k = 0; k < planes; k++) {
    double da = planeDist(va, k, g), db = planeDist(vb, k, g);
    if (da < 0 && db < 0) return;
    if (da < 0) t0 = std::max(t0, da / (da - db));
    if (db < 0) t1 = std::min(t1, da / (da - db));
  }
  if (t0 >= t1) return;
  Vtx p0 = lerp(va, vb, t0), p1 = lerp(va, vb, t1);
  Scr s0 = toScreen(c, p0), s1 = toScreen(c, p1);
  double dx = s1.x - s0.x, dy = s1.y - s0.y;
  bool xMajor = std::fabs(dx) >= std::fabs(dy);
  double start = xMajor ? s0.x : s0.y, end = xMajor ? s1.x : s1.y, len = xMajor ? dx : dy;
  if (len == 0) return;
  int64_t i0 = static_cast<int64_t>(std::floor(start + 0.5));
  int64_t i1 = static_cast<int64_t>(std::floor(end + 0.5));
  int step = i1 > i0 ? 1 : -1;
  // Steps along the major axis outside the scissor draw nothing: the walk starts and stops at its
  // edges (a partial frame's scissor holds a few pixels of lines that cross it).
  const int64_t lo = xMajor ? c.scissor.left : c.scissor.top, hi = xMajor ? c.scissor.right : c.scissor.bottom;
  if (step > 0) {
    i0 = std::max(i0, lo);
    i1 = std::min(i1, hi);
    if (i0 >= i1) return;
  } else {
    i0 = std::min(i0, hi - 1);
    i1 = std::max(i1, lo - 1);
    if (i0 <= i1) return;
  }
  const GfxPixelPipeline& pipe = *c.pipe;
  // Ends of one colour in whole channel values, under stages that sample nothing: each pixel's
  // colour, interpolated between two equal values by weights that sum to one within rounding,
  // rounds back to that colour, and no texture coordinate is read; both are left out.
  bool oneColour = pipe.constantStages && GfxPixel_fastPaths() && s0.q > 0 && s1.q > 0;
  for (int k = 0; k < 4 && oneColour; k++) oneColour = s0.a[k] == s1.a[k] && s0.a[k] == std::floor(s0.a[k]);
  if (oneColour) GfxPixel_countFastPath(GfxFastPath::OneColourLine);
  GfxSpan pixel;  // the one-colour line's pixel, moved along it
  pixel.n = 1;
  pixel.diffuseConst = oneColour ? packColour(s0.a[0], s0.a[1], s0.a[2], s0.a[3]) : 0;
  for (int64_t i = i0; i != i1; i += step) {
    double t = (static_cast<double>(i) - start) / len;
    t = std::clamp(t, 0.0, 1.0);
    double other = xMajor ? s0.y + dy * t : s0.x + dx * t;
    int64_t o = static_cast<int64_t>(std::floor(other + 0.5));
    int64_t x = xMajor ? i : o, y = xMajor ? o : i;
    if (x < c.scissor.left || x >= c.scissor.right || y < c.scissor.top || y >= c.scissor.bottom)
      continue;
    if (oneColour) {
      pixel.x = static_cast<int>(x);
      pixel.y = static_cast<int>(y);
      GfxPixel_ShadeSpan(pipe, pixel);
      continue;
    }
    // Perspective-correct attributes along the line.
    double q = s0.q + (s1.q - s0.q) * t;
    double wa = (1 - t) * s0.q / q, wb = t * s1.q / q;
    double at[kAttrs];
    for (int k = 0; k < kAttrs; k++) at[k] = s0.a[k] * wa + s1.a[k] * wb;
    GfxSpan span;
    span.x = static_cast<int>(x);
    span.y = static_cast<int>(y);
    span.n = 1;
    span.diffuseConst = packColour(at[0], at[1], at[2], at[3]);
    float us[2], vs[2];
    for (int k = 0; k < 2; k++) {
      us[k] = static_cast<float>(at[4 + 2 * k]);
      vs[k] = static_cast<float>(at[5 + 2 * k]);
      span.coords[k].affine = false;
      span.coords[k].u = &us[k];
      span.coords[k].v = &vs[k];
    }
    GfxPixel_ShadeSpan(pipe, span);
  }
}
