// Draws beyond one textured quad: text glyphs with an outline and a two-colour gradient,
// nine-patch frames, an image through a mask, a horizontal wave, a grid distortion and the two
// rule (grey-scale mask) transitions, over device textures. The same draws over resources
// (glyph resources, masked picture resources, rule wipes between pictures) are in
// scene/resource_draws.h, above the resource manager.
//
// All draw inside a begun frame with the vertex layouts of render/draw.h, and take texture
// coordinates half a texel in against the level-0 size. Main thread.
#pragma once
#include <cstdint>

#include "base/rect.h"
#include "platform/gfx/gfx_device.h"

// Text colours (module state): top and bottom of the glyph gradient, and the outline.
void Render_setTextColor(uint32_t colour);  // top and bottom alike
void Render_setTextOutlineColor(uint32_t colour);
void Render_getTextColors(uint32_t* top, uint32_t* bottom, uint32_t* outline);

// Text styles: the low 4 bits pick the outline sides (0 all, 1 left with top and bottom, 3
// right with top and bottom, any other top and bottom only); 0x100 slants the glyph 15 degrees.
enum : uint32_t { TEXT_STYLE_SIDES = 0x0F, TEXT_STYLE_SLANT = 0x100 };

// A glyph one unit right and down of dst with up to eight outline copies around it, each clipped
// on its own to the active clip rectangle. Returns the number of quads drawn.
int Render_drawTextImage(const RectF* dst, const RectF* src, uint32_t top, uint32_t bottom,
                         uint32_t outline, IDirect3DTexture9* texture, uint32_t style);

// centre is relative to src's top-left: left and top are the border sizes, right and bottom the
// centre's far edges. Returns the number of triangles drawn (18, or 16 without the centre).
int Render_drawNinePatch(IDirect3DTexture9* texture, const RectF* dst, const RectF* src,
                         const RectF* centre, bool skipCentre);

// The mask texture stretched over maskRect (its whole maskW x maskH image), the image texture
// placed by dst and imageMatrix; the image's colour shows where both are opaque. imageMatrix
// is replaced by the placement used. World transforms the mask rectangle's corners.
void Render_drawMasked(const RectF* dst, const RectF* imageRect, const RectF* maskRect, float maskW,
                       float maskH, D3DXMATRIX* imageMatrix, const D3DXMATRIX* world,
                       IDirect3DTexture9* image, IDirect3DTexture9* mask, float alpha);

// Horizontal strips shifted by sin(y x 2 pi / wavelength + phase) x amplitude (a wavelength of 0
// shifts nothing). Returns the number of strips (at most 50, one per 4 units of height).
int Render_drawWave(const RectF* dst, const RectF* src, IDirect3DTexture9* texture, uint32_t colour,
                    float amplitude, float wavelength, float phase);

// A 16 x 16 grid whose texture coordinates move by the distortion table.
void Render_drawDistorted(const RectF* dst, const RectF* src, IDirect3DTexture9* texture, uint32_t colour,
                          float horizontalPhase, float verticalPhase);
// Bilinear lookup in the 16 x 16 distortion table (all zeros: nothing ships one); positions wrap.
void Distort_lookup(float x, float y, float* dx, float* dy);

// The rule transitions over textures: rect (whole units) is both the screen rectangle and the
// new image's rectangle read 1:1; the rule image stretches over the new image's extent. newW,
// newH, ruleW and ruleH are the images' sizes. The plain form reveals the new image where the
// rule is dark first (progress 0: target unchanged, 1: new image); the blend form mirrors it.
void Render_drawRuleWipeTextures(IDirect3DTexture9* image, float newW, float newH, IDirect3DTexture9* rule,
                                 float ruleW, float ruleH, const RectF* rect, float progress, bool blend);
