// Text image resources. Sections: keys and records; renderers; TextBmp; TextTex.
#include "resource/text_image.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/dib_image.h"
#include "platform/debug_log.h"
#include "render/direct3d.h"
#include "render/textures.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_man.h"

namespace {

// ---- keys and records ------------------------------------------------------------------------------

int hashKey(const void* key) {
  auto* k = static_cast<const TextKey*>(key);
  // Unsigned sums wrap without undefined behaviour, and the final mask keeps the result
  // non-negative. Order does not count, so "ab" and "ba" share a hash and equalKey has to tell
  // them apart.
  uint32_t sum = uint32_t(k->size) + uint32_t(k->font) + uint32_t(k->mode);
  for (const char16_t* p = k->text; p && *p; ++p) sum += *p;
  return int(sum & 0x7FFFFFFF);
}

int equalKey(const void* a, const void* b) {
  auto* x = static_cast<const TextKey*>(a);
  auto* y = static_cast<const TextKey*>(b);
  // The cheap integer fields go first. The text is then compared with case, and both pointers must
  // be non-null, which openKeyed ensures by refusing null text.
  if (x->size != y->size || x->font != y->font || x->mode != y->mode) return 0;
  const char16_t *p = x->text, *q = y->text;
  while (*p && *p == *q) p++, q++;
  // The loop stops at the first difference or at the end of x's text, so the units are equal here
  // only if both strings ended together: "ab" against "abc" compares 0 with 'c' and fails.
  return *p == *q;
}

void* copyKey(const void* key) {
  auto* k = static_cast<const TextKey*>(key);
  auto* copy = static_cast<TextKey*>(std::malloc(sizeof(TextKey)));
  if (!copy) return nullptr;
  *copy = *k;
  // The struct copy above still points at the caller's string; the key needs its own, since
  // openKeyed builds its key on the stack around borrowed text. freeKey releases both blocks with
  // std::free.
  copy->text = static_cast<const char16_t*>(ResourceKey_copyName(k->text));
  return copy;
}

void freeKey(void* key) {
  if (!key) return;
  std::free(const_cast<char16_t*>(static_cast<TextKey*>(key)->text));
  std::free(key);
}

int registerTextType(const char16_t* name, void* (*load)(const void*), void (*free)(void*), int (*size)(const void*)) {
  ResourceType t;
  for (int i = 0; name[i] && i < kResourceTypeNameMax; i++) t.name[i] = name[i];
  // Both text types share these key functions, which lets loadTextTex open its TextBmp with the
  // very key it was given.
  t.hash = hashKey;
  t.copyKey = copyKey;
  t.freeKey = freeKey;
  t.equal = equalKey;
  t.load = load;
  t.free = free;
  t.size = size;
  return ResMan_registerType(&t);
}

std::atomic<int>& renders() {
  static std::atomic<int> n{0};
  return n;
}

// Byte 0 (blue) of each pixel, rows top first.
TextBitmap* fromBlue(const GdiBitmap* b) {
  TextBitmap* bitmap = TextBitmap_create(b->width, b->height);
  if (!bitmap) return nullptr;
  uint8_t* out = bitmap->coverage();
  // The cast keeps the low byte of the 32-bit pixel: 0x00FFC080 yields 0x80.
  for (size_t i = 0; i < size_t(b->width) * size_t(b->height); i++) out[i] = uint8_t(b->pixels[i]);
  return bitmap;
}

// ---- renderers -----------------------------------------------------------------------------------

// Installed faces, horizontally: one-bit text at four times the size, box-averaged down.
TextBitmap* renderGdi(GdiFont* font, const char16_t* text) {
  int length = int(std::char_traits<char16_t>::length(text));
  // Empty text leaves before any drawing object exists, so there is nothing to clean up.
  if (length == 0) return nullptr;
  LOGFONTW lf{};
  Gdi_getLogFont(font, &lf);
  // Multiplying keeps the sign, which in a LOGFONT selects character height or cell height: -24
  // becomes -96.
  lf.lfHeight *= 4;
  GdiFont* large = Gdi_createFontIndirect(&lf);
  if (!large) return nullptr;
  GdiDC* dc = Gdi_createCompatibleDC();
  GdiFont* previous = Gdi_selectFont(dc, large);
  SIZE extent{};
  TextBitmap* bitmap = nullptr;
  GdiBitmap* canvas = nullptr;
  DibImage *big = nullptr, *small = nullptr;
  // Each step runs only if the one before succeeded, and a failure falls through to the common
  // cleanup with bitmap still null. An extent under 4 is refused because dividing it by 4 would
  // give an empty image.
  if (Gdi_getTextExtentPoint32(dc, text, length, &extent) && extent.cx >= 4 && extent.cy >= 4 &&
      (canvas = Gdi_createBitmap(extent.cx, extent.cy, false)) != nullptr &&
      (big = DibImage_create(24, extent.cx, extent.cy)) != nullptr &&
      (small = DibImage_create(24, extent.cx / 4, extent.cy / 4)) != nullptr) {
    Gdi_selectBitmap(dc, canvas);
    Gdi_setTextColor(dc, 0xFFFFFF);
    Gdi_setBkColor(dc, 0);
    Gdi_setBkOpaque(dc, true);
    Gdi_textOut(dc, 0, 0, text, length);
    // The canvas leaves the drawing context before its pixels are read directly and before it is
    // freed below.
    Gdi_selectBitmap(dc, nullptr);
    for (int y = 0; y < extent.cy; y++) {
      uint8_t* row = DibImage_rowFromTop(big, y);
      const uint32_t* src = canvas->pixels + size_t(y) * size_t(extent.cx);
      for (int x = 0; x < extent.cx; x++) {
        // Splits each 32-bit pixel into the three bytes of a 24-bit row, lowest byte first.
        row[3 * x] = uint8_t(src[x]);
        row[3 * x + 1] = uint8_t(src[x] >> 8);
        row[3 * x + 2] = uint8_t(src[x] >> 16);
      }
    }
    // Averaging turns one-bit edges into grey levels: a 4x4 block with half its pixels set becomes
    // about 127. Sizes are cut to whole pixels, so a 403x98 canvas gives 100x24.
    DibImage_scaleInto(small, big);
    bitmap = TextBitmap_create(extent.cx / 4, extent.cy / 4);
    for (int y = 0; bitmap && y < bitmap->height; y++) {
      const uint8_t* row = DibImage_rowFromTop(small, y);
      // White text on black has equal channels, so the first byte of each pixel is enough as
      // coverage.
      for (int x = 0; x < bitmap->width; x++) bitmap->coverage()[size_t(y) * size_t(bitmap->width) + size_t(x)] = row[3 * x];
    }
  }
  DibImage_free(small);
  DibImage_free(big);
  Gdi_freeBitmap(canvas);
  // The old font goes back first, since a GDI font must not be deleted while it is selected.
  Gdi_selectFont(dc, previous);
  Gdi_deleteDC(dc);
  Gdi_deleteFont(large);
  return bitmap;
}

// Installed faces, vertically: the character's grey glyph outline, placed in an upright cell
// (its width the text height, its height the advance).
TextBitmap* renderVerticalGlyph(GdiFont* font, char16_t ch) {
  GdiDC* dc = Gdi_createCompatibleDC();
  GdiFont* previous = Gdi_selectFont(dc, font);
  TEXTMETRICW tm{};
  GLYPHMETRICS gm{};
  SIZE extent{};
  TextBitmap* bitmap = nullptr;
  // The call without a buffer only asks for the byte count. A blank character such as a space
  // needs 0 bytes, so it yields no bitmap.
  uint32_t needed = Gdi_getGlyphOutlineGray8(dc, ch, &gm, 0, nullptr);
  if (needed != GDI_ERROR && needed > 0 && Gdi_getTextMetrics(dc, &tm) && Gdi_getTextExtentPoint32(dc, &ch, 1, &extent)) {
    std::vector<uint8_t> levels(needed);
    Gdi_getGlyphOutlineGray8(dc, ch, &gm, needed, levels.data());
    // Outline rows are padded to a multiple of 4 bytes: a box 13 wide has a pitch of 16.
    int pitch = int((gm.gmBlackBoxX + 3) & ~3u);
    GdiBitmap* glyph = GlyphBitmap_create(levels.data(), pitch, int(gm.gmBlackBoxX), int(gm.gmBlackBoxY));
    GdiBitmap* cell = Gdi_createBitmap(extent.cy, extent.cx, false);
    if (glyph && cell) {
      // Height less ascent is the descent, which shifts the glyph right: origin x 1, height 24 and
      // ascent 20 give x 5. The origin's y counts upwards and the cell's rows downwards, hence the
      // minus sign.
      Gdi_drawImage(cell, glyph, gm.gmptGlyphOrigin.x + tm.tmHeight - tm.tmAscent, -gm.gmptGlyphOrigin.y);
      bitmap = fromBlue(cell);
    }
    Gdi_freeBitmap(cell);
    Gdi_freeBitmap(glyph);
  }
  Gdi_selectFont(dc, previous);
  Gdi_deleteDC(dc);
  return bitmap;
}

// The game's own faces: the drawing context fills a bitmap the size of the first character's
// box.
TextBitmap* renderContext(VX_FONT* font, const char16_t* text, int size) {
  VX_DC* context = FontDC_create(font);
  if (!context) return nullptr;
  FontDC_selectFont(context, font);
  TextBitmap* bitmap = nullptr;
  RECT box{};
  GdiBitmap* target = nullptr;
  if (FontDC_charRect(context, text[0], &box) &&
      (target = Gdi_createBitmap(box.right - box.left, box.bottom - box.top, true)) != nullptr) {
    FontDC_setTarget(context, target);
    // A face name starting with '@' marks vertical text, which is drawn from x = size instead of
    // 0.
    bool vertical = font->faceName()[0] == u'@';
    FontDC_textOut(context, vertical ? size : 0, 0, text, -1);
    // Font and target are detached before the pixels are read and before the context and the
    // target are destroyed.
    FontDC_selectFont(context, nullptr);
    FontDC_setTarget(context, nullptr);
    bitmap = fromBlue(target);
  }
  FontDC_destroy(context);
  Gdi_freeBitmap(target);
  return bitmap;
}

// ---- TextBmp -------------------------------------------------------------------------------------

void* loadTextBmp(const void* key) {
  auto* k = static_cast<const TextKey*>(key);
  if (!k->text || !k->text[0]) return nullptr;
  // Counted before the font is made, so an attempt that fails counts too. The key's mode has no
  // effect on the rendering; it only keeps cache entries apart.
  renders()++;
  TextBitmap* bitmap = nullptr;
  if (FontList_isSystemFont(k->font)) {
    VX_FONT* font = FontList_createFont(k->font, k->size);
    if (!font) return nullptr;
    // A GDI handle means an installed face. The vertical renderer takes only the first character,
    // the horizontal one the whole text.
    if (GdiFont* handle = Font_gdiHandle(font))
      bitmap = FontList_isVertical(k->font) ? renderVerticalGlyph(handle, k->text[0]) : renderGdi(handle, k->text);
    else
      bitmap = renderContext(font, k->text, k->size);  // the list names the face twice: a face file won
    Font_release(font);
  } else {
    std::u16string face = FontList_faceName(k->font);
    VX_FONT* font = Font_create(k->size, face.c_str());
    if (!font) return nullptr;
    bitmap = renderContext(font, k->text, k->size);
    Font_release(font);
  }
  return bitmap;
}

void freeTextBmp(void* data) { TextBitmap_free(static_cast<TextBitmap*>(data)); }

int sizeTextBmp(const void* data) {
  auto* b = static_cast<const TextBitmap*>(data);
  // One byte of coverage per pixel, the header not counted: 100x24 reports 2400.
  return b->width * b->height;
}

// ---- TextTex -------------------------------------------------------------------------------------

void* loadTextTex(const void* key) {
  auto* k = static_cast<const TextKey*>(key);
  Resource* bmp = Resource_open(k, u"TextBmp");
  if (!bmp) return nullptr;
  // The texture is built from the finished coverage, so this load waits for the other one. Each
  // path from here on releases bmp exactly once.
  if (!Resource_loadWait(bmp)) {
    Resource_release(bmp);
    return nullptr;
  }
  auto* bitmap = static_cast<const TextBitmap*>(Resource_record(bmp));
  IDirect3DTexture9* texture = TextTex_createTexture(bitmap);
  TextTexRecord* record = nullptr;
  // The dimensions are copied because the bitmap belongs to bmp and must not be read after the
  // release below. Without a texture the record stays null and the load fails.
  if (texture) record = new TextTexRecord{texture, bitmap->width, bitmap->height};
  Resource_release(bmp);  // its data is parked in the TextBmp cache
  return record;
}

void freeTextTex(void* data) {
  auto* r = static_cast<TextTexRecord*>(data);
  // The record owns the one texture reference that TextTex_createTexture returned.
  if (r->texture) r->texture->Release();
  delete r;
}

int sizeTextTex(const void* data) {
  auto* r = static_cast<const TextTexRecord*>(data);
  D3DSURFACE_DESC desc{};
  // The result is at least 1, even when the surface cannot be described.
  if (!r->texture || Gfx_Failed(r->texture->GetLevelDesc(0, &desc))) return 1;
  return int(std::max<int64_t>(1, Texture_recordByteSize(&desc)));
}

Resource* openKeyed(const char16_t* text, int size, int font, int mode, const char16_t* type) {
  if (!text || !text[0]) return nullptr;
  // A font of -1 is resolved now, so the key names a definite font and a later change of the
  // current one does not affect this object.
  TextKey key{text, size, font == -1 ? FontList_getCurrentIndex() : font, mode};
  return Resource_open(&key, type);
}

}  // namespace

TextBitmap* TextBitmap_create(int width, int height) {
  // The upper limit is what the int16_t width and height fields can hold.
  if (width < 1 || height < 1 || width > 32767 || height > 32767) return nullptr;
  size_t bytes = sizeof(TextBitmap) + size_t(width) * size_t(height);
  // Header and coverage share one zeroed block, so a new bitmap is blank and a single std::free
  // releases it.
  auto* b = static_cast<TextBitmap*>(std::calloc(1, bytes));
  if (!b) return nullptr;
  b->width = int16_t(width);
  b->height = int16_t(height);
  return b;
}

void TextBitmap_free(TextBitmap* bitmap) { std::free(bitmap); }

GdiBitmap* GlyphBitmap_create(const uint8_t* levels, int pitch, int width, int height) {
  GdiBitmap* b = Gdi_createBitmap(width, height, true);
  if (!b || !levels) return b;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      // Levels run from 0 to 64, and larger ones are capped: 64 gives alpha 251, 32 gives 125. The
      // colour is white throughout and only alpha varies. Source rows advance by pitch, target
      // rows by width.
      uint32_t alpha = uint32_t(std::min<int>(levels[size_t(y) * size_t(pitch) + size_t(x)], 64)) * 255 / 65;
      b->pixels[size_t(y) * size_t(width) + size_t(x)] = alpha << 24 | 0xFFFFFF;
    }
  return b;
}

IDirect3DTexture9* TextTex_createTexture(const TextBitmap* bitmap) {
  if (!bitmap) return nullptr;
  bool wide = Render_use32BitTextures();
  D3DFORMAT format = wide ? D3DFMT_A8R8G8B8 : D3DFMT_A4R4G4B4;
  // System memory lets the CPU lock and fill the texture directly.
  IDirect3DTexture9* t = Render_createTexture(bitmap->width, bitmap->height, 0, format, D3DPOOL_SYSTEMMEM);
  if (!t) return nullptr;
  D3DLOCKED_RECT lr;
  if (Gfx_Failed(t->LockRect(0, &lr, nullptr, D3DLOCK_NOSYSLOCK))) {
    t->Release();
    return nullptr;
  }
  for (int y = 0; y < bitmap->height; y++) {
    const uint8_t* src = bitmap->coverage() + size_t(y) * size_t(bitmap->width);
    // Rows are found through the locked Pitch, which may be larger than the width in bytes.
    uint8_t* row = static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch);
    for (int x = 0; x < bitmap->width; x++) {
      // Coverage becomes alpha over white. The 16-bit format keeps only its top four bits: 0x9C
      // gives 0x9CFFFFFF in the wide format and 0x9FFF in the narrow one.
      if (wide)
        reinterpret_cast<uint32_t*>(row)[x] = uint32_t(src[x]) << 24 | 0xFFFFFF;
      else
        reinterpret_cast<uint16_t*>(row)[x] = uint16_t((src[x] >> 4) << 12 | 0xFFF);
    }
  }
  t->UnlockRect(0);
  return t;
}

int TextBmp_renderCount() { return renders().load(); }

int TextBmp_registerType() { return registerTextType(u"TextBmp", loadTextBmp, freeTextBmp, sizeTextBmp); }
// Loading a TextTex opens a TextBmp by type name, so that type has to be registered before the
// first such load.
int TextTex_registerType() { return registerTextType(u"TextTex", loadTextTex, freeTextTex, sizeTextTex); }

Resource* TextTex_open(const char16_t* text, int size, int font, int mode) {
  return openKeyed(text, size, font, mode, u"TextTex");
}

Resource* TextTex_openPlain(const char16_t* text, int size, int font) { return TextTex_open(text, size, font, 0); }

Resource* TextBmp_open(const char16_t* text, int size, int font, int mode) {
  return openKeyed(text, size, font, mode, u"TextBmp");
}

void TextTex_size(Resource* object, int* width, int* height) {
  int w = 0, h = 0;
  if (object) {
    // The lock covers the reading of the record; after the unlock the pointer is only tested for
    // null, not followed.
    Resource_lock(object);
    auto* record = static_cast<const TextTexRecord*>(Resource_record(object));
    if (record) {
      w = record->width;
      h = record->height;
    }
    Resource_unlock(object);
    if (!record) {
      auto* key = static_cast<const TextKey*>(Resource_key(object));
      SIZE extent{};
      // Without a loaded record the size is measured from the key, so layout can ask for it
      // without rendering. If measuring fails, the result stays 0 x 0.
      if (FontList_textExtent(key->text, -1, key->font, key->size, &extent)) {
        w = extent.cx;
        h = extent.cy;
      }
    }
  }
  if (width) *width = w;
  if (height) *height = h;
}

const char16_t* TextTex_text(Resource* object) {
  auto* key = static_cast<const TextKey*>(Resource_key(object));
  // The string belongs to the object's key; callers must not free it.
  return key ? key->text : nullptr;
}

IDirect3DTexture9* TextTex_texture(Resource* object) {
  auto* record = static_cast<const TextTexRecord*>(Resource_record(object));
  // No reference is added: the texture stays owned by the record, and a caller that keeps it must
  // hold the resource.
  return record ? record->texture : nullptr;
}

void TextBmp_size(Resource* object, int* width, int* height) {
  // Nothing is measured here, unlike TextTex_size: without a record both dimensions are 0.
  auto* bitmap = static_cast<const TextBitmap*>(Resource_record(object));
  if (width) *width = bitmap ? bitmap->width : 0;
  if (height) *height = bitmap ? bitmap->height : 0;
}
