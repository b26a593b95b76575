// Special draws over resources: glyph resources (TEXTURE or TextTex) with the current text
// colours, a picture through a mask picture, and the rule transitions between two pictures.
// They load what they draw (waiting) and hand the device textures to render/special_draws.h.
// Main thread, inside a begun frame.
#pragma once
#include <cstdint>

#include "base/rect.h"
#include "platform/gfx/gfx_math.h"

struct Resource;

// A glyph resource in dst (src in its texels) with the current text colours. A blank glyph (a
// key text of " " or U+3000) draws nothing and answers 0; a TextTex of U+2015 is drawn with
// style 1 (its junction copies), every other glyph with style 0. Other types draw nothing.
// Answers the number of quads drawn.
int Render_drawTextRes(const RectF* dst, const RectF* src, Resource* glyph);
// The same with the style given; only TextTex glyphs are tested for blanks.
int Render_drawTextResStyled(const RectF* dst, const RectF* src, Resource* glyph, uint32_t style);

// The picture (a loaded TEXTURE) placed by dst and imageMatrix, shown through the mask picture
// stretched over maskRect. World transforms the mask rectangle; the device's world transform is
// identity during the draw and restored after. Nothing is drawn without a loadable mask.
void Render_drawMaskedImage(const RectF* dst, const RectF* maskRect, D3DXMATRIX* imageMatrix,
                            const D3DXMATRIX* world, Resource* image, Resource* mask, float alpha);

// The rule transitions between the target and a new picture over rect, by the rule picture's
// grey levels (both TEXTURE resources). Nothing is drawn when either is missing; the plain form
// also draws nothing while either is not loaded.
void Render_drawRuleWipe(Resource* image, Resource* rule, const RectF* rect, float progress);
void Render_drawRuleWipeBlend(Resource* image, Resource* rule, const RectF* rect, float progress);
