// Draw state and basic primitives.
#include "render/draw.h"

#include <algorithm>

#include "render/direct3d.h"
#include "render/geometry.h"

namespace {
// The rectangle is held in the coordinates that come out of the transform, not in those of the
// shape being drawn. Switching the clip off leaves the last rectangle in place, so `active` has to
// be read with it.
struct ClipState {
  bool active = false;
  RectF rect = {0, 0, 0, 0};
};
// Used by the main thread only (drawing never runs elsewhere).
ClipState& clip() {
  static ClipState c;
  return c;
}
}  // namespace

// ---- wrappers --------------------------------------------------------------------------------

void Render_setRenderState(D3DRENDERSTATETYPE st, uint32_t value) {
  // Like the other wrappers in this section, this looks the device up at each call and does
  // nothing without one, so callers need no check of their own.
  if (IDirect3DDevice9* d = Direct3D_device()) d->SetRenderState(st, value);
}

void Render_setTexture(uint32_t stage, IDirect3DTexture9* texture) {
  if (IDirect3DDevice9* d = Direct3D_device()) d->SetTexture(stage, texture);
}

void Render_setTextureStage(uint32_t stage, D3DTEXTURESTAGESTATETYPE st, uint32_t value) {
  if (IDirect3DDevice9* d = Direct3D_device()) d->SetTextureStageState(stage, st, value);
}

namespace {
void setStageOps(IDirect3DDevice9* d, uint32_t stage, uint32_t colourOp, uint32_t colourArg1, uint32_t colourArg2,
                 uint32_t alphaOp, uint32_t alphaArg1, uint32_t alphaArg2) {
  d->SetTextureStageState(stage, D3DTSS_COLOROP, colourOp);
  d->SetTextureStageState(stage, D3DTSS_COLORARG1, colourArg1);
  d->SetTextureStageState(stage, D3DTSS_COLORARG2, colourArg2);
  d->SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
  d->SetTextureStageState(stage, D3DTSS_ALPHAARG1, alphaArg1);
  d->SetTextureStageState(stage, D3DTSS_ALPHAARG2, alphaArg2);
}
}  // namespace

// Sets colour and alpha operations separately; the shorter overload below gives both the same
// operation and arguments.
void Render_setStageOps(uint32_t stage, uint32_t colourOp, uint32_t colourArg1, uint32_t colourArg2, uint32_t alphaOp,
                        uint32_t alphaArg1, uint32_t alphaArg2) {
  if (IDirect3DDevice9* d = Direct3D_device()) setStageOps(d, stage, colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2);
}

void Render_setStageOps(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
  Render_setStageOps(stage, op, arg1, arg2, op, arg1, arg2);
}

void Render_setTransform(D3DTRANSFORMSTATETYPE type, const D3DXMATRIX* m) {
  if (IDirect3DDevice9* d = Direct3D_device()) d->SetTransform(type, m);
}

void Render_getTransform(D3DTRANSFORMSTATETYPE type, D3DXMATRIX* m) {
  if (IDirect3DDevice9* d = Direct3D_device()) d->GetTransform(type, m);
}

// `count` is primitives, not vertices: a fan of 2 triangles reads 4 vertices. The vertices are
// taken from the caller's memory during the call, so arrays on the stack will do.
void Render_drawUP(D3DPRIMITIVETYPE type, uint32_t count, const void* vertices, uint32_t stride) {
  if (IDirect3DDevice9* d = Direct3D_device()) d->DrawPrimitiveUP(type, count, vertices, stride);
}

void Render_drawIndexedUP(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                          uint32_t count, const void* indices, D3DFORMAT indexFormat,
                          const void* vertices, uint32_t stride) {
  if (IDirect3DDevice9* d = Direct3D_device())
    d->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, count, indices, indexFormat, vertices,
                              stride);
}

void Render_setFVF(uint32_t fvf) {
  if (IDirect3DDevice9* d = Direct3D_device()) d->SetFVF(fvf);
}

// Multiplies the four channels separately, alpha included, rounding down: 0x80 by 0x80 is 16384 /
// 255 = 0x40. A channel of 255 leaves the other colour's value as it is, and no product can spill
// into the next channel.
uint32_t Color_modulate(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (int sh = 0; sh < 32; sh += 8) r |= (((a >> sh) & 255) * ((b >> sh) & 255) / 255) << sh;
  return r;
}

// ---- blend modes -----------------------------------------------------------------------------

void Render_setBlendMode(uint32_t arg, uint32_t colour, int mode) {
  // A mode outside the table changes no state at all, so a following draw uses whatever was set
  // before.
  if (mode < 0 || mode > 8) return;
  // Indexed by mode. With source s and screen d, mode 2 gives s(1 - d) + d, so two halves make
  // 0.75; mode 3 gives s x d, or 0.25; mode 4 gives s(1 - d) + d(1 - s). Modes 5 and 6 add the
  // source, scaled by its alpha, to the screen or subtract it from the screen. For 7 and 8, MAX
  // and MIN ignore the blend factors.
  static const struct {
    uint32_t src, dst, op;
  } blends[9] = {
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
      {D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE, D3DBLENDOP_ADD},
      {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD},
      {D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD},
      {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD},
      {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN},
  };
  // Screen, exclusion and add leave the screen as it is where the source is black: their
  // transparent texels fade towards black, not towards the colour (which, white, would invert
  // the screen under exclusion at low alpha).
  uint32_t factor = (mode == 0)                               ? 0xFFFFFFFF
                    : (mode == 2 || mode == 4 || mode == 5) ? (colour & 0xFF000000)
                                                             : colour;
  IDirect3DDevice9* d = Direct3D_device();
  if (!d) return;
  d->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
  // Modes 0 and 1 multiply the source by the factor. The others keep the source's colour and scale
  // only its alpha, which stage 1 then uses for the fade: under mode 3 with a white colour, a
  // texel of alpha 0 turns white and leaves the screen as it is.
  bool modulate = mode <= 1;
  setStageOps(d, 0, modulate ? D3DTOP_MODULATE : D3DTOP_SELECTARG1, arg, D3DTA_TFACTOR, D3DTOP_MODULATE, arg,
              D3DTA_TFACTOR);
  // Mode 1 touches stage 1 in neither branch, so whatever the caller set up there stays in force.
  if (mode == 0) {
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  } else if (mode >= 2) {
    // Transparent texels fade towards the factor colour: current x alpha + factor x (1 - alpha).
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  }
  d->SetRenderState(D3DRS_SRCBLEND, blends[mode].src);
  d->SetRenderState(D3DRS_DESTBLEND, blends[mode].dst);
  d->SetRenderState(D3DRS_BLENDOP, blends[mode].op);
}

// Multiplies texture by `colour`, alpha included, with ordinary alpha blending. Stage 1 is not
// touched, so it must already be off or set as wanted.
void Render_setTintBlend(uint32_t colour) {
  Render_setRenderState(D3DRS_TEXTUREFACTOR, colour);
  Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Render_setRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
}

// Returns to textured quads tinted by vertex colour, with stage 1 off. The blend operation is not
// among these states; drawing with Render_setBlendMode has to put it back itself.
void Render_setDefaultStates() {
  Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Render_setFVF(FVF_COLOUR_TEX);
  Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  Render_setTextureStage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  Render_setTextureStage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// ---- primitives ------------------------------------------------------------------------------

void Render_texCoords(IDirect3DTexture9* texture, const RectF* src, float* u0, float* v0,
                      float* u1, float* v1) {
  D3DSURFACE_DESC desc = {};
  // Without a usable texture size the coordinates are all 0, which also avoids a division by zero.
  if (!texture || Gfx_Failed(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0) {
    *u0 = *v0 = *u1 = *v1 = 0;
    return;
  }
  // Half a texel is added because Direct3D 9 puts pixel centres at whole coordinates; an unscaled
  // image then samples texel centres and stays sharp. At width 256, a source from 0 to 64 gives u
  // from 0.5 / 256 to 64.5 / 256.
  float w = static_cast<float>(desc.Width), h = static_cast<float>(desc.Height);
  *u0 = (src->left + 0.5f) / w;
  *v0 = (src->top + 0.5f) / h;
  *u1 = (src->right + 0.5f) / w;
  *v1 = (src->bottom + 0.5f) / h;
}

// Sets no blend or stage states: the caller chooses them first. The corners run round the
// rectangle, as a triangle fan needs.
static void texturedQuad(const RectF* dst, const RectF* src, IDirect3DTexture9* texture) {
  float u0, v0, u1, v1;
  Render_texCoords(texture, src, &u0, &v0, &u1, &v1);
  VertexTex q[4] = {{dst->left, dst->top, 0, u0, v0},
                    {dst->right, dst->top, 0, u1, v0},
                    {dst->right, dst->bottom, 0, u1, v1},
                    {dst->left, dst->bottom, 0, u0, v1}};
  IDirect3DDevice9* d = Direct3D_device();
  if (!d) return;
  d->SetFVF(FVF_TEX);
  d->SetTexture(0, texture);
  d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(VertexTex));
  // Unbound again so that the device keeps no reference to the texture after the draw.
  d->SetTexture(0, nullptr);
}

void Render_drawQuad(const RectF* dst, const RectF* src, IDirect3DTexture9* texture,
                     uint32_t colour, int mode) {
  if (!dst || !src) return;
  Render_setBlendMode(D3DTA_TEXTURE, colour, mode);
  texturedQuad(dst, src, texture);
  // Back to mode 0, which turns stage 1 off and restores the ADD operation. The flat fills set
  // neither, so a leftover MAX or fade stage would spoil them.
  Render_setBlendMode(D3DTA_TEXTURE, colour, 0);
}

void Render_drawImage(const RectF* dst, const RectF* src, IDirect3DTexture9* texture,
                      uint32_t colour) {
  if (!texture || !dst || !src) return;
  // These states stay set after the draw, unlike in Render_drawQuad, which ends by returning to
  // mode 0.
  Render_setTintBlend(colour);
  texturedQuad(dst, src, texture);
}

void Render_fillRectBlend(const RectF* r, uint32_t colour, int mode) {
  if (!r) return;
  // The colour travels in the vertices and the factor starts as white, so the colour's own alpha
  // alone sets the strength of the fade.
  Render_setBlendMode(D3DTA_DIFFUSE, 0xFFFFFFFF, mode);
  VertexColour q[4] = {{r->left, r->top, 0, colour},
                       {r->right, r->top, 0, colour},
                       {r->right, r->bottom, 0, colour},
                       {r->left, r->bottom, 0, colour}};
  Render_setFVF(FVF_COLOUR);
  Render_setTexture(0, nullptr);
  Render_drawUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(VertexColour));
  Render_setBlendMode(D3DTA_TEXTURE, 0xFFFFFFFF, 0);
}

void Draw_fillRect(const RectF* rect, uint32_t colour) {
  if (!rect) return;
  // The clip rectangle is in transformed coordinates, so the rectangle goes through the world
  // matrix, is clipped, and comes back through the inverse. With a scale of 2, (10,10)-(60,60)
  // becomes (20,20)-(120,120); a clip of (0,0)-(100,100) cuts it to (20,20)-(100,100), drawn as
  // (10,10)-(50,50). A matrix with no inverse draws nothing.
  D3DXMATRIX world, inverse;
  Render_getTransform(D3DTS_WORLD, &world);
  if (!D3DXMatrixInverse(&inverse, nullptr, &world)) return;
  D3DXVECTOR3 a = {rect->left, rect->top, 0}, b = {rect->right, rect->bottom, 0};
  D3DXVec3TransformCoord(&a, &a, &world);
  D3DXVec3TransformCoord(&b, &b, &world);
  // A mirroring matrix swaps the corners, so they are sorted before clipping. Only two corners are
  // transformed, which describes the result fully for moves and scales but not for rotation.
  RectF r = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  if (!Render_clipToClipRect(&r, nullptr) || r.left >= r.right || r.top >= r.bottom) return;
  a = {r.left, r.top, 0};
  b = {r.right, r.bottom, 0};
  D3DXVec3TransformCoord(&a, &a, &inverse);
  D3DXVec3TransformCoord(&b, &b, &inverse);
  Render_setTexture(0, nullptr);
  // The blend factors are left as the caller set them; Draw_invertRect depends on that.
  Render_setRenderState(D3DRS_TEXTUREFACTOR, colour);
  Render_setStageOps(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_TFACTOR);
  Render_setFVF(FVF_POS);
  VertexPos q[4] = {{a.x, a.y, 0}, {b.x, a.y, 0}, {b.x, b.y, 0}, {a.x, b.y, 0}};
  Render_drawUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(VertexPos));
}

void Draw_invertRect(const RectF* rect) {
  RectF screen = {0, 0, 0, 0};
  if (!rect) {
    int w = 0, h = 0;
    Screen_getLogicalSize(&w, &h);
    screen = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    rect = &screen;
  }
  // With a white source these factors give 1 - d, so a screen value of 0.25 becomes 0.75. They
  // must be set before Draw_fillRect and put back after it, since later draws expect ordinary
  // alpha blending. The blend operation has to be ADD already.
  Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_INVDESTCOLOR);
  Draw_fillRect(rect, 0xFFFFFFFF);
  Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
}

// Shared set-up for shapes in one colour: stage 0 passes the factor through and ignores any
// texture. Stage 1 and the blend operation are taken as they are.
static void flatColourStates(uint32_t colour) {
  Render_setRenderState(D3DRS_TEXTUREFACTOR, colour);
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Render_setStageOps(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_TFACTOR);
  Render_setFVF(FVF_POS);
}

// Applies no clip rectangle, unlike Draw_fillRect, and sets the alpha blending itself.
void Render_fillRect(const RectF* r, uint32_t colour) {
  if (!r) return;
  flatColourStates(colour);
  VertexPos q[4] = {{r->left, r->top, 0}, {r->right, r->top, 0}, {r->right, r->bottom, 0},
                    {r->left, r->bottom, 0}};
  Render_drawUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(VertexPos));
}

void Render_drawRectOutline(const RectF* r, uint32_t colour) {
  if (!r) return;
  flatColourStates(colour);
  VertexPos q[4] = {{r->left, r->top, 0}, {r->right, r->top, 0}, {r->right, r->bottom, 0},
                    {r->left, r->bottom, 0}};
  // The fifth index returns to the first corner, so one strip of 4 lines closes the outline.
  static const uint16_t idx[5] = {0, 1, 2, 3, 0};
  Render_drawIndexedUP(D3DPT_LINESTRIP, 0, 4, 4, idx, D3DFMT_INDEX16, q, sizeof(VertexPos));
}

void Render_drawLine(float x0, float y0, float z0, float x1, float y1, float z1, uint32_t colour) {
  flatColourStates(colour);
  VertexPos l[2] = {{x0, y0, z0}, {x1, y1, z1}};
  Render_drawUP(D3DPT_LINESTRIP, 1, l, sizeof(VertexPos));
}

// The colour runs evenly from c0 to c1. Only the vertex format is set here, so stage 0 must
// already take the diffuse colour, as after Render_setDefaultStates.
void Render_drawColorLine(float x0, float y0, float z0, uint32_t c0, float x1, float y1, float z1,
                          uint32_t c1) {
  Render_setFVF(FVF_COLOUR);
  VertexColour l[2] = {{x0, y0, z0, c0}, {x1, y1, z1, c1}};
  Render_drawUP(D3DPT_LINELIST, 1, l, sizeof(VertexColour));
}

// ---- clip rectangle --------------------------------------------------------------------------

void Render_setClipRect(const RectF* rect) {
  clip().active = rect != nullptr;
  if (rect) clip().rect = *rect;
}

// The corners are transformed once, now, so later changes to the matrix do not move the clip. A
// null matrix means the rectangle is already in the clip's coordinates; a null rectangle switches
// clipping off.
void Render_setClip(const RectF* rect, const D3DXMATRIX* matrix) {
  if (!rect) {
    clip().active = false;
    return;
  }
  D3DXMATRIX id;
  const D3DXMATRIX* m = matrix ? matrix : D3DXMatrixIdentity(&id);
  D3DXVECTOR3 a = {rect->left, rect->top, 0}, b = {rect->right, rect->bottom, 0};
  D3DXVec3TransformCoord(&a, &a, m);
  D3DXVec3TransformCoord(&b, &b, m);
  clip().rect = {a.x, a.y, b.x, b.y};
  clip().active = true;
}

bool Render_hasClipRect() { return clip().active; }

// `out` is filled even while clipping is off, with the last rectangle used, so go by the return
// value.
bool Render_getClipRect(RectF* out) {
  if (out) *out = clip().rect;
  return clip().active;
}

// With no clip active it returns true and leaves both rectangles alone. Given a source rectangle,
// it is passed along with the destination, so that the image part shown can follow the cut.
bool Render_clipToClipRect(RectF* dst, RectF* src) {
  if (!clip().active) return true;
  return src ? Rect_clipWithSource(&clip().rect, dst, src) : Rect_clipTo(&clip().rect, dst);
}
