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

void GfxRaster_Triangle(const GfxRasterContext& c, const GfxClipVertex& a, const GfxClipVertex& b,
                        const GfxClipVertex& d);
void GfxRaster_Line(const GfxRasterContext& c, const GfxClipVertex& a, const GfxClipVertex& b);
