// Special draws over device textures. Sections: text colours and glyphs; nine-patch; masked
// image; wave; grid distortion; rule transitions.
#include "render/special_draws.h"

#include <cmath>
#include <cstring>

#include "render/draw.h"

namespace {

// Draws textured shapes by building small vertex arrays on the stack and handing them to the
// device through the Render_ calls. Each draw first checks its pointers and reads the real level-0
// size of its textures, because source rectangles are in pixels and texture coordinates are
// fractions of that size. It then computes positions and coordinates, sets the texture and stages,
// and submits the vertices. The draws that use more than one texture stage switch the extra stages
// off and unbind their textures at the end, so that later single-texture draws are not affected.
// The text colours are the only changeable state kept here, and the glyph draw does not read them:
// it takes its colours as arguments.
struct TextColours {
  uint32_t top = 0xFFFFFFFF;
  uint32_t bottom = 0xFFFFFFFF;
  uint32_t outline = 0xFF000000;
};

TextColours& textColours() {
  static TextColours c;  // main thread
  return c;
}

// Level-0 size of a texture; false without one.
bool textureSize(IDirect3DTexture9* texture, float* w, float* h) {
  D3DSURFACE_DESC desc = {};
  // A zero side counts as failure because callers divide by both results. On failure w and h are
  // left untouched.
  if (!texture || Gfx_Failed(texture->GetLevelDesc(0, &desc)) || !desc.Width || !desc.Height) return false;
  *w = static_cast<float>(desc.Width);
  *h = static_cast<float>(desc.Height);
  return true;
}

// The distortion table: 16 x 16 pairs (dx, dy). No data ships one, so it stays zero.
struct DistortTable {
  // Indexed [row][column][component], component 0 being dx and 1 dy. Distort_lookup divides the
  // cells by 128, so a cell covers -1 to just under 1.
  int8_t cells[16][16][2] = {};
};

const DistortTable& distortTable() {
  static const DistortTable t;
  return t;
}

}  // namespace

// ---- text colours and glyphs --------------------------------------------------------------------

void Render_setTextColor(uint32_t colour) { textColours().top = textColours().bottom = colour; }
void Render_setTextOutlineColor(uint32_t colour) { textColours().outline = colour; }

// Each output may be null when the caller does not need it. Render_drawTextImage does not consult
// these values, so a caller that wants them used reads them here and passes them on.
void Render_getTextColors(uint32_t* top, uint32_t* bottom, uint32_t* outline) {
  if (top) *top = textColours().top;
  if (bottom) *bottom = textColours().bottom;
  if (outline) *outline = textColours().outline;
}

// Builds up to nine shifted copies of one quad, clips each against the clip rectangle and draws
// the survivors in a single call. The result is 9 quads with all sides, 6 with one side and 3 with
// top and bottom only, less the copies that are clipped away.
int Render_drawTextImage(const RectF* dst, const RectF* src, uint32_t top, uint32_t bottom,
                         uint32_t outline, IDirect3DTexture9* texture, uint32_t style) {
  if (!dst || !src) return 0;
  float tw = 0, th = 0;
  if (!textureSize(texture, &tw, &th)) return 0;
  D3DXMATRIX saved, inverse;
  // Kept for three uses: clipping in world space, the base of the slanted transform, and restoring
  // the device's world at the end.
  Render_getTransform(D3DTS_WORLD, &saved);
  // The clip works in world space: a world that cannot be undone draws nothing.
  if (!D3DXMatrixInverse(&inverse, nullptr, &saved)) return 0;
  // The shear works about the bottom left corner of dst, hence the move to the origin and back.
  // With D3DX row vectors the matrices apply from left to right, and the saved world comes last.
  if (style & TEXT_STYLE_SLANT) {
    D3DXMATRIX toOrigin, shear, back, world;
    D3DXMatrixTranslation(&toOrigin, -dst->left, -dst->bottom, 0);
    D3DXMatrixIdentity(&shear);
    // Above the bottom edge y is negative, so the negative factor moves the top to the right. For
    // a glyph 20 units high the top edge has y = -20 and shifts by -20 x -0.268 = 5.36 units,
    // while the bottom edge stays.
    shear._21 = std::tan(-15.0f * 3.14159265f / 180.0f);  // x += tan(-15 deg) x y
    D3DXMatrixTranslation(&back, dst->left, dst->bottom, 0);
    D3DXMatrixMultiply(&world, &toOrigin, &shear);
    D3DXMatrixMultiply(&world, &world, &back);
    D3DXMatrixMultiply(&world, &world, &saved);
    Render_setTransform(D3DTS_WORLD, &world);
  }
  uint32_t sides = style & TEXT_STYLE_SIDES;
  // Values other than 0, 1 and 3 leave both flags false, and only the top and bottom copies
  // remain.
  bool left = sides == 0 || sides == 1, right = sides == 0 || sides == 3;
  // Offsets surround (1, 1), where the glyph itself sits. The straight neighbours are 1 unit away
  // and the diagonal ones 0.75 on both axes, about 1.06 in length, so the outline is nearly even.
  // The glyph must stay last in the table: the quads are drawn in this order and it has to cover
  // the outline copies.
  struct Copy {
    float dx, dy;
    bool drawn;
  } copies[9] = {{0, 1, left},     {0.25f, 0.25f, left},  {0.25f, 1.75f, left},
                 {2, 1, right},    {1.75f, 0.25f, right}, {1.75f, 1.75f, right},
                 {1, 0, true},     {1, 2, true},          {1, 1, true}};
  VertexColourTex vertices[9 * 4];
  int quads = 0;
  for (int k = 0; k < 9; ++k) {
    if (!copies[k].drawn) continue;
    RectF q{dst->left + copies[k].dx, dst->top + copies[k].dy, dst->right + copies[k].dx,
            dst->bottom + copies[k].dy};
    // A fresh copy for each quad, since the clip call gets a pointer to it and must not affect the
    // next copy's source.
    RectF s = *src;
    // Each copy is clipped on its own, in world space.
    D3DXVECTOR2 a{q.left, q.top}, b{q.right, q.bottom};
    D3DXVec2TransformCoord(&a, &a, &saved);
    D3DXVec2TransformCoord(&b, &b, &saved);
    RectF w{a.x, a.y, b.x, b.y};
    // The texture coordinates are taken from s only after this call, so that they follow the
    // clipped edges.
    if (!Render_clipToClipRect(&w, &s)) continue;
    a = {w.left, w.top};
    b = {w.right, w.bottom};
    // Back to local space, because the device applies the world transform to the vertices again.
    D3DXVec2TransformCoord(&a, &a, &inverse);
    D3DXVec2TransformCoord(&b, &b, &inverse);
    q = {a.x, a.y, b.x, b.y};
    float u0 = (s.left + 0.5f) / tw, v0 = (s.top + 0.5f) / th;
    float u1 = (s.right + 0.5f) / tw, v1 = (s.bottom + 0.5f) / th;
    // Tested by table index and not by the count of quads, which falls behind k as soon as a copy
    // is skipped or clipped away.
    bool glyph = k == 8;
    uint32_t upper = glyph ? top : outline, lower = glyph ? bottom : outline;
    // Surviving quads are packed without gaps, so the first quads x 4 vertices and quads x 6
    // indices are exactly what is drawn.
    VertexColourTex* v = vertices + quads * 4;
    v[0] = {q.left, q.top, 0, upper, u0, v0};
    v[1] = {q.right, q.top, 0, upper, u1, v0};
    v[2] = {q.right, q.bottom, 0, lower, u1, v1};
    v[3] = {q.left, q.bottom, 0, lower, u0, v1};
    ++quads;
  }
  if (quads > 0) {
    static const uint16_t indices[11 * 6] = {
#define QUAD(k) 4 * (k), 4 * (k) + 1, 4 * (k) + 3, 4 * (k) + 1, 4 * (k) + 2, 4 * (k) + 3
        QUAD(0), QUAD(1), QUAD(2), QUAD(3), QUAD(4), QUAD(5), QUAD(6), QUAD(7), QUAD(8), QUAD(9), QUAD(10),
#undef QUAD
    };
    Render_setFVF(FVF_COLOUR_TEX);
    Render_setTexture(0, texture);
    Render_drawIndexedUP(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(quads * 4),
                         static_cast<uint32_t>(quads * 2), indices, D3DFMT_INDEX16, vertices,
                         sizeof(VertexColourTex));
  }
  // Also reached when every copy was clipped away, so the slanted world never outlasts this call.
  Render_setTransform(D3DTS_WORLD, &saved);
  return quads;
}

// ---- nine-patch -----------------------------------------------------------------------------------

int Render_drawNinePatch(IDirect3DTexture9* texture, const RectF* dst, const RectF* src,
                         const RectF* centre, bool skipCentre) {
  if (!dst || !src || !centre) return 0;
  float tw = 0, th = 0;
  if (!textureSize(texture, &tw, &th)) return 0;
  float sw = src->right - src->left, sh = src->bottom - src->top;
  // Grid lines in the source, in pixels. The offsets in centre are added to src's corner, so one
  // centre rectangle serves a frame anywhere in a larger texture.
  float tx[4] = {src->left, src->left + centre->left, src->left + centre->right, src->right};
  float ty[4] = {src->top, src->top + centre->top, src->top + centre->bottom, src->bottom};
  float sx[4] = {dst->left, dst->left + centre->left, dst->right - (sw - centre->right), dst->right};
  float sy[4] = {dst->top, dst->top + centre->top, dst->bottom - (sh - centre->bottom), dst->bottom};
  VertexTex vertices[9 * 6];
  int n = 0;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      if (skipCentre && row == 1 && col == 1) continue;
      VertexTex lt{sx[col], sy[row], 0, (tx[col] + 0.5f) / tw, (ty[row] + 0.5f) / th};
      VertexTex rt{sx[col + 1], sy[row], 0, (tx[col + 1] + 0.5f) / tw, (ty[row] + 0.5f) / th};
      VertexTex rb{sx[col + 1], sy[row + 1], 0, (tx[col + 1] + 0.5f) / tw, (ty[row + 1] + 0.5f) / th};
      VertexTex lb{sx[col], sy[row + 1], 0, (tx[col] + 0.5f) / tw, (ty[row + 1] + 0.5f) / th};
      // Two triangles sharing the diagonal from left top to right bottom. Separate triangles let a
      // skipped centre simply leave no vertices behind.
      VertexTex cell[6] = {lt, rt, rb, lt, rb, lb};
      std::memcpy(vertices + n, cell, sizeof cell);
      n += 6;
    }
  Render_setFVF(FVF_TEX);
  Render_setTexture(0, texture);
  Render_drawUP(D3DPT_TRIANGLELIST, static_cast<uint32_t>(n / 3), vertices, sizeof(VertexTex));
  // Three vertices per triangle: 54 vertices give 18, and 48 without the centre give 16.
  return n / 3;
}

// ---- masked image -------------------------------------------------------------------------------

void Render_drawMasked(const RectF* dst, const RectF* imageRect, const RectF* maskRect, float maskW,
                       float maskH, D3DXMATRIX* imageMatrix, const D3DXMATRIX* world,
                       IDirect3DTexture9* image, IDirect3DTexture9* mask, float alpha) {
  if (!dst || !imageRect || !maskRect || !imageMatrix || !world) return;
  float iw = 0, ih = 0, mw = 0, mh = 0;
  if (!textureSize(image, &iw, &ih) || !textureSize(mask, &mw, &mh)) return;
  float rw = imageRect->right - imageRect->left, rh = imageRect->bottom - imageRect->top;
  // Both sides are divisors in the scaling below.
  if (rw == 0 || rh == 0) return;
  // White with the given alpha, so the diffuse colour does not tint the image. The product is cut
  // down, 0.5 giving 127, and is not clamped: alpha must lie between 0 and 1.
  uint32_t diffuse = (static_cast<uint32_t>(alpha * 255.0f) << 24) | 0x00FFFFFF;
  // The image placement: translation to the destination, scaling to its size, then the matrix.
  D3DXMATRIX place, scale, m;
  D3DXMatrixTranslation(&place, dst->left, dst->top, 0);
  D3DXMatrixScaling(&scale, (dst->right - dst->left) / rw, (dst->bottom - dst->top) / rh, 1);
  D3DXMatrixMultiply(&m, &place, &scale);
  // The caller's matrix is an input here and is then overwritten with the product. A caller that
  // draws again must set it afresh, or the placement is applied twice.
  D3DXMatrixMultiply(&m, &m, imageMatrix);
  *imageMatrix = m;
  D3DXMATRIX inverse;
  // A placement that cannot be inverted, such as one scaled to zero width, draws nothing, but
  // imageMatrix has already been replaced by then.
  if (!D3DXMatrixInverse(&inverse, nullptr, &m)) return;
  const float corners[4][2] = {{maskRect->left, maskRect->top},
                               {maskRect->right, maskRect->top},
                               {maskRect->right, maskRect->bottom},
                               {maskRect->left, maskRect->bottom}};
  const float maskCorners[4][2] = {{0, 0}, {maskW, 0}, {maskW, maskH}, {0, maskH}};
  VertexTwoTex v[4];
  for (int i = 0; i < 4; ++i) {
    D3DXVECTOR3 p{corners[i][0], corners[i][1], 0};
    D3DXVec3TransformCoord(&p, &p, world);
    D3DXVECTOR3 q = p;
    // Taking the corner's world position back through the placement gives the image pixel that
    // lies under it. That is how the image moves on its own while the mask fixes the drawn shape.
    D3DXVec3TransformCoord(&q, &q, &inverse);
    v[i] = {p.x, p.y, p.z, diffuse, (maskCorners[i][0] + 0.5f) / mw, (maskCorners[i][1] + 0.5f) / mh,
            (q.x + 0.5f) / iw, (q.y + 0.5f) / ih};
  }
  Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  // The colour comes from the image and the white diffuse alone, while the alpha is multiplied
  // with that of stage 0. The mask's colour therefore does not show.
  Render_setStageOps(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
  // The order must match the vertices: their first coordinate set belongs to the mask and their
  // second to the image.
  Render_setTexture(0, mask);
  Render_setTexture(1, image);
  Render_setFVF(FVF_TWO_TEX);
  Render_drawUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(VertexTwoTex));
  Render_setTextureStage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  Render_setTextureStage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  Render_setTexture(0, nullptr);
  Render_setTexture(1, nullptr);
}

// ---- wave ----------------------------------------------------------------------------------------

int Render_drawWave(const RectF* dst, const RectF* src, IDirect3DTexture9* texture, uint32_t colour,
                    float amplitude, float wavelength, float phase) {
  if (!dst || !src) return 0;
  float tw = 0, th = 0;
  if (!textureSize(texture, &tw, &th)) return 0;
  float w = dst->right - dst->left, h = dst->bottom - dst->top;
  float sw = src->right - src->left, sh = src->bottom - src->top;
  // A height of 100 gives 26 strips. From a height of 196 the limit of 50 holds, which keeps the
  // 51 vertex rows within v; the lower limit keeps the divisions by n defined for a negative
  // height.
  int n = static_cast<int>(h * 0.25f + 1.0f);
  if (n > 50) n = 50;
  if (n < 1) n = 1;
  VertexColourTex v[2 * 51];
  for (int i = 0; i <= n; ++i) {
    // The wave depends on the absolute y, so moving dst vertically moves the picture through the
    // wave. With wavelength 40, phase 0 and amplitude 5, the row at y = 10 is a quarter wave in
    // and shifts by 5.
    float y = dst->top + i * h / n;
    // A wavelength of 0 (documents animate it) would divide by zero: no shift then.
    float offset = wavelength != 0 ? std::sin(y * 6.2831855f / wavelength + phase) * amplitude : 0.0f;
    // A tiny wavelength can overflow the quotient to infinity, whose sine is not a number.
    if (!std::isfinite(offset)) offset = 0;
    float vv = (i * sh / n + 0.5f) / th;
    v[2 * i] = {dst->left + offset, y, 0, colour, 0.5f / tw, vv};
    v[2 * i + 1] = {dst->left + offset + w, y, 0, colour, (sw + 0.5f) / tw, vv};
  }
  Render_setFVF(FVF_COLOUR_TEX);
  Render_setTexture(0, texture);
  // A strip of 2 x (n + 1) vertices holds 2 x n triangles.
  Render_drawUP(D3DPT_TRIANGLESTRIP, static_cast<uint32_t>(2 * n), v, sizeof(VertexColourTex));
  return n;
}

// ---- grid distortion ---------------------------------------------------------------------------

void Distort_lookup(float x, float y, float* dx, float* dy) {
  // Positions wrap: the fractional part (from the floor, so negative ones wrap too) times 16.
  float fxAll = (x - std::floor(x)) * 16.0f, fyAll = (y - std::floor(y)) * 16.0f;
  // The mask matters for tiny negative positions: their fraction can round up to 1.0, giving 16,
  // which wraps to cell 0. For x = -0.25 the fraction is 0.75 and the cell 12.
  int i = static_cast<int>(fxAll) & 15, j = static_cast<int>(fyAll) & 15;
  float fx = fxAll - std::floor(fxAll), fy = fyAll - std::floor(fyAll);
  // The last cell blends with the first, so the pattern repeats without a seam.
  int i1 = (i + 1) & 15, j1 = (j + 1) & 15;
  const DistortTable& t = distortTable();
  for (int c = 0; c < 2; ++c) {
    float top = t.cells[j][i][c] * (1 - fx) + t.cells[j][i1][c] * fx;
    float bottom = t.cells[j1][i][c] * (1 - fx) + t.cells[j1][i1][c] * fx;
    float value = (top * (1 - fy) + bottom * fy) / 128.0f;
    *(c == 0 ? dx : dy) = value;
  }
}

void Render_drawDistorted(const RectF* dst, const RectF* src, IDirect3DTexture9* texture, uint32_t colour,
                          float horizontalPhase, float verticalPhase) {
  if (!dst || !src) return;
  float tw = 0, th = 0;
  if (!textureSize(texture, &tw, &th)) return;
  float w = dst->right - dst->left, h = dst->bottom - dst->top;
  float sw = src->right - src->left, sh = src->bottom - src->top;
  Render_setTexture(0, texture);
  // Two vertices for each of 17 column lines, reused for every row of the grid.
  VertexColourTex strip[34];
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c <= 16; ++c)
      for (int k = 0; k < 2; ++k) {
        int row = r + k;
        float dx = 0, dy = 0;
        // The lower edge of one strip and the upper edge of the next use the same row value and so
        // get the same offset, which keeps the strips joined. Adding 1 to a phase gives the same
        // pattern again, because the lookup wraps.
        Distort_lookup(c / 16.0f + horizontalPhase, row / 16.0f + verticalPhase, &dx, &dy);
        strip[2 * c + k] = {dst->left + c * w / 16, dst->top + row * h / 16, 0, colour,
                            (c * sw / 16 + 0.5f) / tw + 0.005f * dx, (row * sh / 16 + 0.5f) / th + 0.005f * dy};
      }
    Render_drawUP(D3DPT_TRIANGLESTRIP, 32, strip, sizeof(VertexColourTex));
  }
}

// ---- rule transitions ------------------------------------------------------------------------

void Render_drawRuleWipeTextures(IDirect3DTexture9* image, float newW, float newH, IDirect3DTexture9* rule,
                                 float ruleW, float ruleH, const RectF* rect, float progress, bool blend) {
  if (!image || !rule || !rect || newW <= 0 || newH <= 0) return;
  float itw = 0, ith = 0, rtw = 0, rth = 0;
  if (!textureSize(image, &itw, &ith) || !textureSize(rule, &rtw, &rth)) return;
  // Maps progress 0 to 1 onto -1 to 1. The plain form's weight is m = rule + p, clamped to 0 to 1:
  // all zero at progress 0, all one at progress 1. At progress 0.25, p is -0.5, so a rule value of
  // 0.8 gives 0.3 and one of 0.4 still gives 0.
  float p = progress * 2 - 1;
  // The texture factor cannot be negative, so it carries the size of p and the stage operation
  // below carries its sign. The limit covers a progress outside 0 to 1.
  uint32_t g = static_cast<uint32_t>(std::fabs(p) * 255.0f);
  if (g > 255) g = 255;
  Render_setRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u + g * 0x010101u);
  Render_setRenderState(D3DRS_ALPHABLENDENABLE, 1);
  Render_setRenderState(D3DRS_LIGHTING, 0);
  Render_setRenderState(D3DRS_ZENABLE, 0);
  Render_setRenderState(D3DRS_ZWRITEENABLE, 0);
  Render_setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  const float corners[4][2] = {{rect->left, rect->top},
                               {rect->right, rect->top},
                               {rect->right, rect->bottom},
                               {rect->left, rect->bottom}};
  VertexColourTex one[4];
  VertexTwoTex two[4];
  for (int i = 0; i < 4; ++i) {
    float x = corners[i][0], y = corners[i][1];
    // Scales a position in the new image to the rule image: with newW 800 and ruleW 400, x = 200
    // reads rule pixel 100.
    float ru = (x * ruleW / newW + 0.5f) / rtw, rv = (y * ruleH / newH + 0.5f) / rth;
    one[i] = {x, y, 0, 0xFFFFFFFF, ru, rv};
    two[i] = {x, y, 0, 0xFFFFFFFF, ru, rv, (x + 0.5f) / itw, (y + 0.5f) / ith};
  }
  // Stage 0 (and, mirrored, stage 1) make the per-pixel weight m from the rule and the grey.
  if (!blend) {
    Render_setTextureStage(0, D3DTSS_COLOROP, p >= 0 ? D3DTOP_ADD : D3DTOP_SUBTRACT);
    Render_setTextureStage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Render_setTextureStage(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    Render_setTextureStage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  } else {
    // The two stages give (1 - rule) - p, which is 1 minus the plain form's weight. This form
    // therefore shows the new image at progress 0 and the old target at progress 1.
    Render_setTextureStage(0, D3DTSS_COLOROP, D3DTOP_SUBTRACT);  // white - rule
    Render_setTextureStage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Render_setTextureStage(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    Render_setTextureStage(1, D3DTSS_COLOROP, p > 0 ? D3DTOP_SUBTRACT : D3DTOP_ADD);
    Render_setTextureStage(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    Render_setTextureStage(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    Render_setTextureStage(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
  }
  // Pass 1: target x (1 - m).
  Render_setTexture(0, rule);
  // The target must be darkened before the image is added; in the other order the added image
  // would be darkened as well.
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
  Render_setFVF(FVF_COLOUR_TEX);
  Render_drawUP(D3DPT_TRIANGLEFAN, 2, one, sizeof(VertexColourTex));
  // Pass 2: + m x new image.
  uint32_t imageStage = blend ? 2 : 1;
  Render_setTextureStage(imageStage, D3DTSS_COLOROP, D3DTOP_MODULATE);
  Render_setTextureStage(imageStage, D3DTSS_COLORARG1, D3DTA_CURRENT);
  Render_setTextureStage(imageStage, D3DTSS_COLORARG2, D3DTA_TEXTURE);
  // The vertices carry only coordinate sets 0 and 1, while stage 2 reads set 2 by default. The
  // default is put back after the draw.
  if (blend) Render_setTextureStage(2, D3DTSS_TEXCOORDINDEX, 1);
  Render_setTexture(imageStage, image);
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  Render_setFVF(FVF_TWO_TEX);
  Render_drawUP(D3DPT_TRIANGLEFAN, 2, two, sizeof(VertexTwoTex));
  // What each leaves behind.
  if (!blend) {
    Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  } else {
    Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
    Render_setTextureStage(2, D3DTSS_TEXCOORDINDEX, 2);
    Render_setTextureStage(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
  }
  Render_setTextureStage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  Render_setTexture(0, nullptr);
  Render_setTexture(1, nullptr);
  Render_setTexture(2, nullptr);
  // Ordinary alpha blending and culling are set again. Blending stays enabled, and lighting, depth
  // test and depth writes stay off, for the caller to change if it needs them.
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Render_setRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}
