// Text image resources. TextBmp is an 8-bit coverage bitmap of a text in a font of the font list
// at a pixel size; TextTex is the same text as a white texture whose alpha is that coverage,
// built from the TextBmp of the same key, which is then released into its own cache. Both are
// keyed by text, size, font-list entry and mode, and both park released data within their
// budgets (TextTex 16,000,000 bytes, TextBmp 8,000,000), so texts that scroll away and come
// back are not rendered again; a TextTex whose texture was dropped comes back from its parked
// TextBmp without rendering.
//
// Three renderers make the bitmap, chosen by the font: installed faces draw through the GDI
// stand-in, horizontally as one-bit text at four times the size box-averaged down (17 levels),
// vertically as the first character's grey glyph outline (65 levels); the game's own faces draw
// through a FreeType drawing context, which fills a bitmap the size of the first character's
// box (text beyond it is cut off).
//
// Loads run on the main thread or the loader threads; the renderers use their own contexts.
#pragma once
#include <cstdint>

#include "platform/fonts/fonts.h"
#include "platform/gfx/gfx_device.h"

struct Resource;

// The key of both types.
struct TextKey {
  const char16_t* text;  // compared with case
  int size;
  int font;  // font-list entry
  int mode;  // 0 from every opener
};

// The data of a TextBmp: width x height coverage bytes, rows top first, packed.
struct TextBitmap {
  int16_t width;
  int16_t height;
  uint8_t* coverage() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* coverage() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

// The data of a TextTex.
struct TextTexRecord {
  IDirect3DTexture9* texture;  // owned; may be larger than the bitmap
  int width;                   // the bitmap's size
  int height;
};

int TextBmp_registerType();
int TextTex_registerType();

// The object with one reference, not loaded; null for a null or empty text. font -1 is the
// font list's current entry.
Resource* TextTex_open(const char16_t* text, int size, int font, int mode);
Resource* TextTex_openPlain(const char16_t* text, int size, int font);
// A loaded object's bitmap size; an unloaded one's text measured without rendering; 0 x 0 for
// null.
void TextTex_size(Resource* object, int* width, int* height);
const char16_t* TextTex_text(Resource* object);        // the key's text; null for null
IDirect3DTexture9* TextTex_texture(Resource* object);  // null until loaded
Resource* TextBmp_open(const char16_t* text, int size, int font, int mode);
void TextBmp_size(Resource* object, int* width, int* height);  // 0 x 0 until loaded

// The steps of the loads, also used by the tools.
TextBitmap* TextBitmap_create(int width, int height);  // zero coverage; null beyond 32767 a side
void TextBitmap_free(TextBitmap* bitmap);
// Grey glyph levels 0..64 (rows of pitch bytes) as a bitmap of white pixels with alpha
// level x 255 / 65 (at most 251).
GdiBitmap* GlyphBitmap_create(const uint8_t* levels, int pitch, int width, int height);
// A system-memory texture of the bitmap's size (made legal) in A8R8G8B8 (alpha the coverage),
// or A4R4G4B4 (alpha its top four bits) when 16-bit textures are configured; the rest of a
// larger texture is left as created. Null on failure.
IDirect3DTexture9* TextTex_createTexture(const TextBitmap* bitmap);
// How many text bitmaps were rendered since the process started.
int TextBmp_renderCount();
