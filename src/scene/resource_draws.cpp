/*
 * Turns Resource handles into Direct3D textures and pixel sizes, then passes them to the
 * lower-level draw calls. The two glyph entry points filter by type and blank text, choose a style
 * and meet in drawGlyph, which waits for the load and fetches the current text colours. The masked
 * draw waits for its mask only, and swaps the world transform around the draw. Both rule wipes
 * share ruleWipe and make no load call of their own.
 */
#include "scene/resource_draws.h"

#include "render/direct3d.h"
#include "render/draw.h"
#include "render/special_draws.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"
#include "resource/text_image.h"
#include "resource/texture_res.h"

namespace {

// Only a string of exactly one space counts: null, an empty string or two spaces give false, so
// such a glyph still goes on to be drawn.
bool isBlank(const char16_t* text) {
  return text && (text[0] == u' ' || text[0] == 0x3000) && text[1] == 0;
}

bool isGlyphType(int type, bool* isTextTex) {
  const ResourceTypeIdTable& ids = ResourceTypeIds();
  *isTextTex = type == ids.textTex;
  // The sign test keeps a negative type from matching a table id that is itself negative.
  return type >= 0 && (type == ids.texture || type == ids.textTex);
}

// The key text: the text of a TextTex, the picture name of a TEXTURE.
const char16_t* glyphText(Resource* glyph, bool isTextTex) {
  if (isTextTex) return TextTex_text(glyph);
  const auto* key = static_cast<const TextureKey*>(Resource_key(glyph));
  return key ? key->name : nullptr;
}

// Loads the glyph (waiting) and draws it; 0 when it cannot be loaded.
int drawGlyph(const RectF* dst, const RectF* src, Resource* glyph, bool isTextTex, uint32_t style) {
  // The load must come first, as the texture is fetched from the glyph right after it.
  if (!Resource_loadWait(glyph)) return 0;
  IDirect3DTexture9* texture = isTextTex ? TextTex_texture(glyph) : Texture_d3d(glyph);
  if (!texture) return 0;
  uint32_t top = 0, bottom = 0, outline = 0;
  Render_getTextColors(&top, &bottom, &outline);
  return Render_drawTextImage(dst, src, top, bottom, outline, texture, style);
}

// The size comes from the picture's own rectangle, not from the texture: left 10 and right 110
// give w = 100. On false the outputs must not be used.
bool textureOf(Resource* picture, IDirect3DTexture9** texture, float* w, float* h) {
  RECT r{};
  *texture = Texture_d3d(picture);
  if (!*texture || !ImageRes_rect(picture, &r)) return false;
  *w = static_cast<float>(r.right - r.left);
  *h = static_cast<float>(r.bottom - r.top);
  return true;
}

void ruleWipe(Resource* image, Resource* rule, const RectF* rect, float progress, bool blend) {
  if (!image || !rule) return;
  IDirect3DTexture9 *imageTexture = nullptr, *ruleTexture = nullptr;
  float iw = 0, ih = 0, rw = 0, rh = 0;
  if (!textureOf(image, &imageTexture, &iw, &ih) || !textureOf(rule, &ruleTexture, &rw, &rh)) return;
  Render_drawRuleWipeTextures(imageTexture, iw, ih, ruleTexture, rw, rh, rect, progress, blend);
}

}  // namespace

int Render_drawTextRes(const RectF* dst, const RectF* src, Resource* glyph) {
  bool isTextTex = false;
  if (!isGlyphType(Resource_typeId(glyph), &isTextTex)) return 0;
  const char16_t* text = glyphText(glyph, isTextTex);
  if (isBlank(text)) return 0;
  // The whole text must be that one character; two of them in a row give style 0.
  uint32_t style = isTextTex && text && text[0] == 0x2015 && text[1] == 0 ? 1 : 0;
  return drawGlyph(dst, src, glyph, isTextTex, style);
}

int Render_drawTextResStyled(const RectF* dst, const RectF* src, Resource* glyph, uint32_t style) {
  bool isTextTex = false;
  if (!isGlyphType(Resource_typeId(glyph), &isTextTex)) return 0;
  // A TEXTURE whose name is a single space is therefore still drawn here, unlike in
  // Render_drawTextRes.
  if (isTextTex && isBlank(TextTex_text(glyph))) return 0;
  return drawGlyph(dst, src, glyph, isTextTex, style);
}

void Render_drawMaskedImage(const RectF* dst, const RectF* maskRect, D3DXMATRIX* imageMatrix,
                            const D3DXMATRIX* world, Resource* image, Resource* mask, float alpha) {
  if (!mask || !Resource_loadWait(mask)) return;
  int iw = 0, ih = 0, mw = 0, mh = 0;
  Texture_size(image, &iw, &ih);
  Texture_size(mask, &mw, &mh);
  RectF imageRect{0, 0, static_cast<float>(iw), static_cast<float>(ih)};
  if (IDirect3DDevice9* device = Direct3D_device()) {
    // Clamping makes coordinates outside 0..1 on sampler 1 repeat the edge texel instead of
    // wrapping round to the opposite side.
    device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  D3DXMATRIX saved, identity;
  // Must be read before identity is set, or the caller's transform would be lost.
  Render_getTransform(D3DTS_WORLD, &saved);
  D3DXMatrixIdentity(&identity);
  Render_setTransform(D3DTS_WORLD, &identity);
  Render_drawMasked(dst, &imageRect, maskRect, static_cast<float>(mw), static_cast<float>(mh), imageMatrix,
                    world, Texture_d3d(image), Texture_d3d(mask), alpha);
  Render_setTransform(D3DTS_WORLD, &saved);
}

void Render_drawRuleWipe(Resource* image, Resource* rule, const RectF* rect, float progress) {
  if (Resource_isUnloaded(image) || Resource_isUnloaded(rule)) return;
  ruleWipe(image, rule, rect, progress, false);
}

// Has no unloaded check up front; it stops only when a resource is null or textureOf finds no
// texture or rectangle.
void Render_drawRuleWipeBlend(Resource* image, Resource* rule, const RectF* rect, float progress) {
  ruleWipe(image, rule, rect, progress, true);
}
