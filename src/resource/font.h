// Fonts and drawing contexts: every text the engine measures or draws goes through a font
// (VX_FONT) and a drawing context (VX_DC). The game's own faces (".\data\font\NAME.otf", in the
// archives or on disk) are FreeType fonts (FT_FONT, FT_DC); faces the font list flags as
// installed are GDI fonts (W_FONT, W_DC) over the GDI stand-in (platform/fonts). A face name
// beginning with '@' is the vertical form: FreeType fonts then take glyph forms from the face's
// GSUB 'vert' feature and lay glyphs out top to bottom; GDI fonts get an escapement of -900.
//
// Sizes are pixel sizes: a FreeType face is set to size x 64 in 26.6 units without hinting, a
// GDI font gets the height -size.
//
// FreeType reads its face files through FontFile_*: each file is opened once through the stream
// class "FILE" (archives included) and kept for the process, a loose file open on disk (FreeType
// reads the pieces it needs from it, so it is never held in memory whole), a file inside an
// archive read whole into a block; every FreeType stream over it reads from there. Faces are
// opened once per face name (with its '@') and kept until FreeType_done.
//
// Locks: one re-entrant lock (Font_lock) guards every font and context operation, the FreeType
// library and the face cache; the font-file cache has its own. The GSUB walk keeps its cursor
// on the caller's stack and needs none (so the GDI stand-in may call it under its own lock
// without ordering it against Font_lock). The usual
// sequence is Font_create, FontDC_create, FontDC_selectFont, Font_release (the context now
// holds the only reference), work, FontDC_destroy (which destroys the font).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/rect.h"
#include "platform/fonts/fonts.h"
#include "platform/sync.h"

// ---- fonts and contexts -------------------------------------------------------------------------

class VX_FONT {
public:
  virtual ~VX_FONT() = default;
  virtual int isFreeType() const = 0;
  virtual const char16_t* faceName() const { return face_.c_str(); }

  int refCount = 1;  // changed under Font_lock

protected:
  explicit VX_FONT(const char16_t* face) : face_(face ? face : u"") {}
  std::u16string face_;  // with any leading '@'
};

class VX_DC {
public:
  virtual ~VX_DC() = default;
  // Width and height of count units (count -1: the whole string); 1 on success.
  virtual int textExtent(const char16_t* text, int count, SIZE* size) = 0;
  // Draws count units (-1: all) with (x, y) the top-left of the line; 1 on success. A
  // FreeType context writes opaque grey coverage into its target with the first glyph's box
  // at the target's top-left corner and later glyphs beside it, cut to the target (one-bit
  // glyphs of embedded bitmaps go to their box as white of alpha 255 or 0); a GDI context
  // draws into its own memory bitmap.
  virtual int textOut(int x, int y, const char16_t* text, int count) = 0;
  virtual void setTarget(GdiBitmap* bitmap) = 0;
  // Releases the selected font and takes a reference on the new one (null: none).
  virtual void selectFont(VX_FONT* font) = 0;
  virtual int textMetrics(TEXTMETRICW* metrics) = 0;
  // The glyph box of one character relative to the pen (the baseline for horizontal fonts,
  // the column's centre line and top for vertical ones); 1 on success.
  virtual int charRect(char16_t ch, RECT* rect) = 0;
  virtual VX_FONT* currentFont() = 0;
};

// The largest font size in pixels: a glyph's picture is at most about this many pixels a side.
inline constexpr int kFontMaxSize = 4096;

// A new font with one reference, or null when its FreeType face cannot be opened or the size is
// not 1 to kFontMaxSize (a size from a damaged save can be millions of pixels, or negative). A
// face that the font list flags as installed gives a GDI font, every other name a FreeType font.
VX_FONT* Font_create(int size, const char16_t* face);
void Font_addRef(VX_FONT* font);
void Font_release(VX_FONT* font);  // the last reference destroys it; null ignored
// The GDI handle of a GDI font (owned by the font), null for FreeType fonts.
GdiFont* Font_gdiHandle(VX_FONT* font);

// FT_DC for a FreeType font, else W_DC; no font is selected yet. Null for a null font.
VX_DC* FontDC_create(VX_FONT* font);
void FontDC_destroy(VX_DC* context);  // releases its font; an FT_DC deletes a target still set
void FontDC_selectFont(VX_DC* context, VX_FONT* font);
// FT_DC keeps the bitmap (the previous one is not deleted); W_DC ignores it.
void FontDC_setTarget(VX_DC* context, GdiBitmap* bitmap);
// count -1 means the whole string, for both kinds of context.
int FontDC_textExtent(VX_DC* context, const char16_t* text, int count, SIZE* size);
// height x 65536 + (width & 0xFFFF); 0 when nothing could be measured.
int FontDC_textExtentPacked(VX_DC* context, const char16_t* text, int count);
int FontDC_textMetrics(VX_DC* context, TEXTMETRICW* metrics);
int FontDC_textOut(VX_DC* context, int x, int y, const char16_t* text, int count);
int FontDC_charRect(VX_DC* context, char16_t ch, RECT* rect);
const char16_t* FontDC_getFaceName(VX_DC* context);  // "" without a selected font

// Once per process (and again after FreeType_done): logs "FreeType: init\r\n" and starts the
// FreeType library. FreeType_done closes the library with every cached face; fonts must be
// released before.
void FreeType_init();
void FreeType_done();
RecursiveLock& Font_lock();

// ---- font files ---------------------------------------------------------------------------------

struct FontFileData;  // a cached file, shared by every handle over it

struct FontFile {
  FontFileData* data;  // null for an unreadable file
  long length;
  long position;
};

void FontFile_initLock();
// A handle over a game path, opened through "FILE" on first use and kept (its length taken then).
// A file that cannot be read gives a handle of length 0 and is not cached.
FontFile* FontFile_open(const char16_t* path);
// Copies count x elementSize bytes from the position, or what is left before the end; returns
// the whole elements copied (fewer when the file has shrunk since it was opened).
size_t FontFile_read(void* buffer, size_t elementSize, size_t count, FontFile* file);
// whence 0/1/2: from the start, the position, the end. The position stays within 0..length.
int FontFile_seek(FontFile* file, long offset, int whence);
long FontFile_tell(FontFile* file);
void FontFile_close(FontFile* file);  // the handle only; the file stays cached
// Tests: forgets the cached files (game folders change between tests).
void FontFile_resetForTests();

// ---- vertical glyph forms -----------------------------------------------------------------------

// A GSUB table's bytes. Every read is checked against size, so a damaged table leaves glyphs as
// they are.
struct GsubTable {
  const uint8_t* data;
  size_t size;
};

// The glyph's form through the 'vert' features' single-substitution lookups, else the glyph.
int Gsub_findVerticalGlyph(const GsubTable* table, int glyph);
// The substitute of the glyph by one lookup of the lookup list, -1 when the lookup is not a
// single substitution, lies beyond the list or does not cover the glyph.
int Gsub_lookupSingle(const GsubTable* table, int lookupIndex, int glyph);
