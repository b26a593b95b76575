// Rich-string layout: a message string (format/msg_text.h) into placed characters. The text is
// split into words, measured with a drawing context, broken into lines with kinsoku (closing
// punctuation may hang past the edge, opening brackets move down), ruby set above its base,
// lines aligned and justified horizontally or, for '@' faces, in vertical columns from the
// right; one RichGlyph per character is written for the caller to draw. Nothing is drawn here.
//
// Also here: the rich-text face table (slots 1..15, filled from the engine ini's FONTnn keys),
// the external characters (pictures "char\NN.png" drawn in place of code 6), and the cache of
// text rectangles that the message log keeps.
//
// Layout state is one set for the process, reused by every layout (its tables grow to the
// largest text seen and are kept, so a steady state allocates nothing), and guarded by the
// message-text lock: RichString_draw takes it itself; callers of RichString_begin and
// RichString_end hold it around the sequence (it is re-entrant). The layout reads the text only
// up to its terminating zero as the message-text walker finds it. The rectangle cache has its
// own lock.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rect.h"

class VX_DC;
struct Resource;

struct RichGlyph {
  uint16_t character;  // the UTF-16 unit, or 6 for an external character
  uint16_t exChar;     // external-character number, 0 for other characters
  RECT cell;           // the character's advance box on its line
  RECT ink;            // its glyph box (vertical text: the glyph box within the cell)
  uint32_t colour;     // red in the low byte, then green, then blue
  uint16_t face;       // slot of the face in the rich-text face table
  uint16_t size;       // the character size of its word
  uint16_t style;      // 0x100 slanted
  float scale;         // the size scale in force
  uint16_t textIndex;  // unit index of the character in the message string
};

constexpr int RICHSTRING_FLAG_OWN_TOP = 0x8000;  // place the block by its own top edge
constexpr uint16_t RICHGLYPH_SLANT = 0x100;

// alignment: line mode in bits 0..3 (0 left, 1 centre, 2 right, 3 justify, 4 spread), block
// placement in bits 4..7 (0 top / right column first, 1 centred, 2 bottom / left).
void RichString_begin(VX_DC* context, int alignment, int size, uint32_t colour, const char16_t* face, int flags);
// Lays text out in box; writes at most capacity records (logging ">>>>> error\n" when more were
// needed) and returns the number written; bounds gets the rectangle the text covers.
int RichString_draw(VX_DC* context, const char16_t* text, const RECT* box, RichGlyph* glyphs, int capacity,
                    RECT* bounds);
// The same; first and end are not used.
int RichString_drawRange(VX_DC* context, const char16_t* text, const RECT* box, RichGlyph* glyphs, int capacity,
                         RECT* bounds, int first, int end);
void RichString_end(VX_DC* context);
void RichString_setScale(float scale);  // fonts are made at trunc(size x scale)
float RichString_getScale();
void RichString_selectFont(VX_DC* context, int size);

// Face table: slots 1..15 (others ignored).
void RichString_setFace(int slot, const char16_t* face);
int RichString_faceIndex(const char16_t* face);  // the first slot holding it (any case), else 1
const char16_t* RichString_getFace(int slot);   // slot 1's name for an empty slot; "" when none

// External characters 0..99.
void RichString_SetExCharSize(int n, int width, int height);
// For every "char\NN.png" that the system unit finds under the screen folder: loaded as an image
// resource through the picture filter "font" (unfiltered while no filter is installed), its
// size recorded.
void ExtChar_loadImages();
void ExtChar_releaseImages();
// The picture of number n modulo 100, picture 0 when that one is missing; null when neither
// exists. No reference is added.
Resource* ExtChar_image(int n);

// Text-rectangle cache: rectangle lists by (id, line), the line taken as 16 bits.
void TextRectCache_Init();
void TextRectCache_Store(int id, int line, const RECT* rects, int count);  // replaces the key's list
int TextRectCache_Fetch(int id, int line, std::vector<RECT>* rects);       // 1 and a copy, else 0
void TextRectCache_Clear();

// Tests: the face table, external characters, scale and cache emptied.
void RichString_resetForTests();
