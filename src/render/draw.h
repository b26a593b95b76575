// Draw state and basic primitives: the nine blend modes, thin wrappers over the device's state
// and draw calls, textured quads, colour fills, lines, rectangle outlines, and the active clip
// rectangle that the sprite and text draws clip their own rectangles against.
//
// Rectangles are left, top, right, bottom floats; colours 0xAARRGGBB. Texture coordinates of a
// source rectangle are taken half a texel in: (x + 0.5) / texture size.
#pragma once
#include <cstdint>

#include "base/rect.h"
#include "platform/gfx/gfx_device.h"

// Vertex layouts.
struct VertexPos {
  float x, y, z;
};
struct VertexColour {
  float x, y, z;
  uint32_t colour;
};
struct VertexTex {
  float x, y, z, u, v;
};
struct VertexColourTex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
struct VertexTwoTex {
  float x, y, z;
  uint32_t colour;
  float u0, v0, u1, v1;
};
inline constexpr uint32_t FVF_POS = D3DFVF_XYZ;
inline constexpr uint32_t FVF_COLOUR = D3DFVF_XYZ | D3DFVF_DIFFUSE;
inline constexpr uint32_t FVF_TEX = D3DFVF_XYZ | D3DFVF_TEX1;
inline constexpr uint32_t FVF_COLOUR_TEX = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
inline constexpr uint32_t FVF_TWO_TEX = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;

enum BlendMode : int {
  BLEND_NORMAL = 0,
  BLEND_TINTED = 1,
  BLEND_SCREEN = 2,
  BLEND_MULTIPLY = 3,
  BLEND_EXCLUSION = 4,
  BLEND_ADD = 5,
  BLEND_SUBTRACT = 6,
  BLEND_MAX = 7,
  BLEND_MIN = 8,
};

// Blend and stage state.
void Render_setBlendMode(uint32_t textureArg, uint32_t colour, int mode);
void Render_setTintBlend(uint32_t colour);
void Render_setDefaultStates();
void Render_setRenderState(D3DRENDERSTATETYPE state, uint32_t value);
void Render_setTexture(uint32_t stage, IDirect3DTexture9* texture);
void Render_setTextureStage(uint32_t stage, D3DTEXTURESTAGESTATETYPE state, uint32_t value);
// A stage's colour operation and arguments, then its alpha operation and arguments.
void Render_setStageOps(uint32_t stage, uint32_t colourOp, uint32_t colourArg1, uint32_t colourArg2, uint32_t alphaOp,
                        uint32_t alphaArg1, uint32_t alphaArg2);
// The same operation and arguments for a stage's colour and alpha.
void Render_setStageOps(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2);
void Render_setFVF(uint32_t fvf);
void Render_setTransform(D3DTRANSFORMSTATETYPE type, const D3DXMATRIX* m);
void Render_getTransform(D3DTRANSFORMSTATETYPE type, D3DXMATRIX* m);
void Render_drawUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                   uint32_t stride);
void Render_drawIndexedUP(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                          uint32_t primitiveCount, const void* indices, D3DFORMAT indexFormat,
                          const void* vertices, uint32_t stride);
// Each channel a x b / 255, rounded down.
uint32_t Color_modulate(uint32_t a, uint32_t b);

// Primitives.
void Render_drawQuad(const RectF* dst, const RectF* src, IDirect3DTexture9* texture,
                     uint32_t colour, int mode);
void Render_drawImage(const RectF* dst, const RectF* src, IDirect3DTexture9* texture,
                      uint32_t colour);
void Render_fillRectBlend(const RectF* rect, uint32_t colour, int mode);
void Render_fillRect(const RectF* rect, uint32_t colour);
void Render_drawRectOutline(const RectF* rect, uint32_t colour);
void Render_drawLine(float x0, float y0, float z0, float x1, float y1, float z1, uint32_t colour);
void Render_drawColorLine(float x0, float y0, float z0, uint32_t colour0, float x1, float y1,
                          float z1, uint32_t colour1);
// A solid fill under the device's world transform, cut to the active clip rectangle (in world
// space); nothing when nothing is left or the world transform cannot be inverted. Blend
// factors are the caller's; the stage states stay set.
void Draw_fillRect(const RectF* rect, uint32_t colour);
// Inverts the pixels under rect (null: the whole logical screen).
void Draw_invertRect(const RectF* rect);
// Texture coordinates of a source rectangle on a texture (level-0 size), half a texel in.
void Render_texCoords(IDirect3DTexture9* texture, const RectF* src, float* u0, float* v0,
                      float* u1, float* v1);

// Clip rectangle (module state, main thread).
void Render_setClipRect(const RectF* rect);
void Render_setClip(const RectF* rect, const D3DXMATRIX* matrix);
bool Render_hasClipRect();
bool Render_getClipRect(RectF* out);
bool Render_clipToClipRect(RectF* dst, RectF* src);
