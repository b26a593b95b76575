// Internal to the software device: clipping and rasterisation of triangles and lines.
#pragma once
#include "platform/gfx/gfx_pixel.h"

// A vertex after the world-view-projection transform.
struct GfxClipVertex {
  float pos[4];     // clip space x, y, z, w
  float dist;       // user clip plane distance (world space), kept where >= 0
  float col[4];     // diffuse b, g, r, a as 0..255
  float tex[2][2];  // two coordinate sets (u, v)
};

struct GfxRasterContext {
  const GfxPixelPipeline* pipe = nullptr;
  GfxRect scissor = {};  // the viewport within the render target
  double vpX = 0, vpY = 0, vpW = 0, vpH = 0;
  bool cullCCW = false;
  bool clipPlane = false;
  bool constColour = false;  // every vertex carries the same colour
};

// Internal to the rasteriser: one edge's bound of a row, floor(C / d), walked down the rows as
// quotient and remainder.
struct EdgeWalk {
  int64_t q, r, dq, dr, d;
  void step();
};

// Internal to the rasteriser: a triangle set up for drawing row by row.
struct GfxTriSetup {
  int64_t eA[3], eB[3], eC0[3], bias[3];
  EdgeWalk walk[3];
  int64_t yTop, yBottom, xLo, xHi;
  double x0, y0;  // the vertex the attribute planes start from
  bool persp, perPixelColour, useSet[2];
  int used[9], nUsed;  // attributes the pipeline reads
  double base[9], ddx[9], ddy[9];
  uint32_t constCol;
  double footU[2], footV[2];
  GfxWalkSteps steps[2];  // known for a set that one stage alone samples
  // The opacity at which the pipeline blends its opaque texture over a walk turned on it (see
  // GfxPixel_blendTurnedOpaque), or -1.
  int turnedAlpha;
  // The next triangle shares this one's attribute planes (the other half of a quad): where
  // their parts of a row meet, the row is drawn as one span.
  bool pairNext;
};

// The triangles of one draw. Gathered a few at a time and drawn row by row, every gathered
// triangle's part of a row in draw order: each pixel sees the triangles in the order they were
// added, as if drawn one after another, while the rows of a quad's two halves are written
// together. Destroying the batch draws what is left.
class GfxTriangleBatch {
public:
  explicit GfxTriangleBatch(const GfxRasterContext& c) : c_(c) {}
  ~GfxTriangleBatch() { flush(); }
  GfxTriangleBatch(const GfxTriangleBatch&) = delete;
  GfxTriangleBatch& operator=(const GfxTriangleBatch&) = delete;
  // Clips, culls and gathers one triangle (drawing the gathered ones first when full).
  void add(const GfxClipVertex& a, const GfxClipVertex& b, const GfxClipVertex& d);
  // The quad of the triangles (a, b, c) and (a, c, d), as add() would draw them, drawn at once
  // when it needs no clipping and is a rectangle on the screen with one set of attribute
  // planes (a sprite, a glyph): its rows then need no edge walk. False, having drawn nothing,
  // for any other quad (the caller adds its two triangles).
  bool addRectangle(const GfxClipVertex& a, const GfxClipVertex& b, const GfxClipVertex& c,
                    const GfxClipVertex& d);
  // The same for two triangles of a list, first (a, b, c) then (d, e, f), which must share the
  // rectangle's diagonal; false, having drawn nothing, also when add() would not shade the two
  // as one pair (the caller then adds them).
  bool addRectangle(const GfxClipVertex* const first[3], const GfxClipVertex* const second[3]);
  void flush();

private:
  static constexpr int kMaxTriangles = 16;
  const GfxRasterContext& c_;
  int count_ = 0;
  GfxTriSetup tri_[kMaxTriangles];
};

void GfxRaster_Triangle(const GfxRasterContext& c, const GfxClipVertex& a, const GfxClipVertex& b,
                        const GfxClipVertex& d);
void GfxRaster_Line(const GfxRasterContext& c, const GfxClipVertex& a, const GfxClipVertex& b);
