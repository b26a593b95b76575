// The GDI stand-in: the font and text services the engine's GDI fonts call, on Linux.
//
// Installed faces come from fontconfig (scalable TrueType or CFF families that cover Japanese),
// glyphs and metrics from FreeType. A family is listed by its first family name and again in
// its '@' form, as Windows lists its vertical fonts. The engine's default system font
// ("ＭＳ ゴシック") is always listed; a face that is not installed, that one included, is drawn
// with the fallback face (IPAGothic unless set otherwise), or with fontconfig's best Japanese
// match when the fallback is missing too.
//
// What follows GDI: fonts are made from a LOGFONTW (a negative height is the em size in pixels,
// a positive one the cell height); NONANTIALIASED_QUALITY (every font of the engine) draws
// hinted one-bit glyphs, so text drawn at four times the size and box-averaged down has 17
// coverage levels; text extents are sums of whole-pixel advances and the height of the cell;
// glyph outlines of GGO_GRAY8_BITMAP have 65 levels (0..64) in rows padded to 4 bytes. A face
// name beginning with '@' is the vertical font: its extents run along the column (vertical
// advances), its glyphs are the upright vertical forms (through the 'vert' substitution that
// GdiHooks supplies), and a glyph outline's origin is measured from the rotated baseline, which
// lies tmDescent pixels right of the column's left edge: the glyph box starts at
// (gmptGlyphOrigin.x + tmDescent, -gmptGlyphOrigin.y) in a cell tmHeight wide.
//
// Device contexts are memory contexts over a selected bitmap. Bitmaps (DIB sections and GDI+
// bitmaps alike) are plain 32-bit buffers, top row first, 0xAARRGGBB. TextOut draws the text
// colour where a glyph bit is set and, in opaque background mode, fills the text's cell with
// the background colour first; pixels outside the bitmap are not written.
//
// Every call takes the stand-in's own lock, so fonts and contexts may be used from any thread
// (one context by one thread at a time).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int SHIFTJIS_CHARSET = 128;
constexpr int TRUETYPE_FONTTYPE = 4;
constexpr int NONANTIALIASED_QUALITY = 3;
constexpr int FW_NORMAL = 400;
constexpr int LF_FACESIZE = 32;
constexpr uint32_t GDI_ERROR = 0xFFFFFFFFu;

struct LOGFONTW {
  int32_t lfHeight;  // < 0: em size in pixels; > 0: cell height; 0: 16-pixel em
  int32_t lfWidth;
  int32_t lfEscapement;  // tenths of a degree; the engine gives -900 to '@' faces
  int32_t lfOrientation;
  int32_t lfWeight;
  uint8_t lfItalic;
  uint8_t lfUnderline;
  uint8_t lfStrikeOut;
  uint8_t lfCharSet;
  uint8_t lfOutPrecision;
  uint8_t lfClipPrecision;
  uint8_t lfQuality;
  uint8_t lfPitchAndFamily;
  char16_t lfFaceName[LF_FACESIZE];  // terminated
};

struct TEXTMETRICW {
  int32_t tmHeight;  // tmAscent + tmDescent
  int32_t tmAscent;
  int32_t tmDescent;
  int32_t tmInternalLeading;  // tmHeight - em size
  int32_t tmExternalLeading;
  int32_t tmAveCharWidth;
  int32_t tmMaxCharWidth;
  int32_t tmWeight;
  int32_t tmOverhang;
  int32_t tmDigitizedAspectX;
  int32_t tmDigitizedAspectY;
  char16_t tmFirstChar;
  char16_t tmLastChar;
  char16_t tmDefaultChar;
  char16_t tmBreakChar;
  uint8_t tmItalic;
  uint8_t tmUnderlined;
  uint8_t tmStruckOut;
  uint8_t tmPitchAndFamily;
  uint8_t tmCharSet;
};

struct SIZE {
  int32_t cx;
  int32_t cy;
};

struct GLYPHMETRICS {
  uint32_t gmBlackBoxX;
  uint32_t gmBlackBoxY;
  struct {
    int32_t x;
    int32_t y;  // upward from the baseline to the black box's top
  } gmptGlyphOrigin;
  int16_t gmCellIncX;
  int16_t gmCellIncY;
};

// A bitmap: width x height pixels, top row first, 0xAARRGGBB. `alpha` false is an RGB format
// (PixelFormat32bppRGB, DIB sections): its alpha byte is kept at 255.
struct GdiBitmap {
  int width;
  int height;
  bool alpha;
  int lastStatus;     // 0 Ok; GDI+'s status of the last failed call on the bitmap
  uint32_t* pixels;   // owned
};

struct GdiFont;  // HFONT
struct GdiDC;    // a memory device context

// The calls the stand-in makes up into the engine's font module.
struct GdiHooks {
  // The vertical form of a glyph through the face's GSUB 'vert' feature (the table's bytes).
  // Empty: the glyph itself.
  int (*verticalGlyph)(void* user, const uint8_t* gsub, size_t size, int glyph);
  void* user;
};
void Gdi_setHooks(const GdiHooks* hooks);  // copied; null empties it
GdiHooks Gdi_getHooks();                   // a copy of the table in use

// The face drawn for names that are not installed. Null or "" restores IPAGothic.
void Gdi_setFallbackFace(const char16_t* face);
// The engine's default system font, listed whether installed or not.
const char16_t* Gdi_defaultFaceName();  // "ＭＳ ゴシック"

// EnumFontFamiliesExW for a character set (SHIFTJIS_CHARSET: families covering Japanese; any
// other value: every scalable family): fn once per family and per its '@' form, sorted by name,
// then the default system font and its '@' form when they were not among them; but the face
// that names not installed are drawn with comes first (the fallback, or the default system font
// when the fallback is not installed), so that the first face listed is the same on every
// machine that has the fallback, whatever else it has.
void Gdi_enumFontFamilies(int charSet, void (*fn)(void* user, const LOGFONTW* font, int fontType), void* user);
// The font file (and face index) that a face name (with or without '@') is drawn from; false
// when there is none at all.
bool Gdi_faceFile(const char16_t* face, std::string* path, int* index);

// Fonts. Null when no file can draw the face.
GdiFont* Gdi_createFontIndirect(const LOGFONTW* font);
void Gdi_deleteFont(GdiFont* font);  // the stock font is never deleted
bool Gdi_getLogFont(const GdiFont* font, LOGFONTW* out);
GdiFont* Gdi_stockSystemFont();  // SYSTEM_FONT

// Memory device contexts: made with the stock font and a 1 x 1 bitmap of their own selected,
// black text on an opaque white background.
GdiDC* Gdi_createCompatibleDC();
void Gdi_deleteDC(GdiDC* dc);
GdiFont* Gdi_selectFont(GdiDC* dc, GdiFont* font);         // the previous one; null ignored
GdiBitmap* Gdi_selectBitmap(GdiDC* dc, GdiBitmap* bitmap);  // the previous one; null: its own
void Gdi_setTextColor(GdiDC* dc, uint32_t rgb);  // 0x00RRGGBB
void Gdi_setBkColor(GdiDC* dc, uint32_t rgb);
void Gdi_setBkOpaque(GdiDC* dc, bool opaque);
// GetTextExtentPoint32W: count units of text (a negative count gives false).
bool Gdi_getTextExtentPoint32(GdiDC* dc, const char16_t* text, int count, SIZE* size);
// TextOutW with the top-left alignment: (x, y) is the top-left corner of the text's cell.
bool Gdi_textOut(GdiDC* dc, int x, int y, const char16_t* text, int count);
bool Gdi_getTextMetrics(GdiDC* dc, TEXTMETRICW* metrics);
// GetGlyphOutlineW with GGO_GRAY8_BITMAP and the identity matrix: the bytes the levels need
// (rows of gmBlackBoxX levels padded to 4 bytes, 0 for a blank glyph), written into buffer
// when it is large enough; GDI_ERROR on failure.
uint32_t Gdi_getGlyphOutlineGray8(GdiDC* dc, char16_t ch, GLYPHMETRICS* metrics, uint32_t bufferSize,
                                  uint8_t* buffer);

// Bitmaps. Null (no bitmap) for a side below 1 or above 16384, or more than 2^26 pixels.
GdiBitmap* Gdi_createBitmap(int width, int height, bool alpha);  // zero-filled (RGB: opaque black)
void Gdi_freeBitmap(GdiBitmap* bitmap);
// GdipDrawImageI: src drawn over dst with its top-left at (x, y), source-over by src's alpha.
void Gdi_drawImage(GdiBitmap* dst, const GdiBitmap* src, int x, int y);

// Tests: the fallback and the hooks back to their defaults, the installed faces read again at
// the next call that needs them (under the FONTCONFIG_FILE of then); open faces stay cached.
void Gdi_resetForTests();
