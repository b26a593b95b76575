// A text surface: a retained list of things to draw inside one rectangular area (glyph runs,
// filled or inverted rectangles, image quads), built only when something changed and drawn every
// frame with the layer's alpha. Items are kept in area coordinates; drawing subtracts the origin,
// so scrolling moves the origin only. A partial rebuild removes the items that touch an
// invalidated rectangle and adds again, in a build pass clipped to it, what intersects it.
// Area arithmetic saturates (a height of 0x7FFFFFFF stands for an area without a bottom).
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rect.h"

struct EditMeasure;
struct Resource;

struct TextSurfaceGlyph {
  Resource* texture = nullptr;  // a TextTex, referenced
  RECT rect{};
};

struct TextSurfaceItem {
  enum Kind : int32_t { GLYPHS = 1, RECTANGLE = 2, IMAGE = 3 };
  int32_t kind = RECTANGLE;
  RECT rect{};  // glyph run and rectangle; the image's destination
  uint32_t colour = 0;
  int32_t mode = 0;  // rectangle: 0 fill, 6 invert
  std::vector<TextSurfaceGlyph> glyphs;
  Resource* texture = nullptr;  // image, referenced
  RECT source{};
  uint32_t rasterOp = 0;  // kept, not used in drawing
};

enum : int32_t { TEXT_SURFACE_FILL = 0, TEXT_SURFACE_INVERT = 6 };

struct TextSurface {
  std::vector<TextSurfaceItem> items;  // drawing order
  uint32_t colour = 0xFFFFFFFF;        // of new glyph runs
  int32_t rectMode = TEXT_SURFACE_FILL;
  int32_t fontSize = 20;
  int32_t mask = 0;  // new glyph runs draw every character as "*"
  float scaleX = 1, scaleY = 1;
  int32_t originX = 0, originY = 0;
  int32_t width = 0, height = 0;
  RECT clip{};
  RECT visible{};  // area and clip
  const EditMeasure* context = nullptr;  // the open build pass's font, null outside one
  int32_t fontIndex = -1;                 // the face of the pass in the font list
};

TextSurface* TextSurface_new(float scaleX, float scaleY);
void TextSurface_free(TextSurface* surface);  // null ignored

void TextSurface_setColor(TextSurface* surface, uint32_t colour);
int32_t TextSurface_setRectMode(TextSurface* surface, int32_t mode);  // the old mode
void TextSurface_setFontSize(TextSurface* surface, int32_t size);       // the open pass follows
void TextSurface_setMask(TextSurface* surface, int32_t on);
void TextSurface_setOrigin(TextSurface* surface, int32_t x, int32_t y);
void TextSurface_setSize(TextSurface* surface, int32_t width, int32_t height);

// Opens a build pass with the current face at the font size; clip null: the whole area.
void TextSurface_begin(TextSurface* surface, const RECT* clip);
void TextSurface_end(TextSurface* surface);
void TextSurface_clear(TextSurface* surface);
// Null clears; an empty rectangle removes nothing; else every item that touches rect or lies
// outside the area goes.
void TextSurface_invalidate(TextSurface* surface, const RECT* rect);

// Added when it meets the visible rectangle and the colour's alpha is not 0; the current mode.
void TextSurface_addRect(TextSurface* surface, const RECT* rect, uint32_t colour);
// Added when the destination meets the clip; the texture gets a reference.
void TextSurface_addImage(TextSurface* surface, int x, int y, int width, int height, Resource* texture, int sx, int sy,
                          int sw, int sh, uint32_t rasterOp);
// Nine image quads: corners keep their size, edges and centre stretch.
void TextSurface_addNinePatch(TextSurface* surface, int x, int y, int width, int height, Resource* texture, int sx,
                              int sy, int sw, int sh, int innerLeft, int innerTop, int innerRight, int innerBottom);
// count characters of text as one run at (x, y) (the line's top), inside an open pass.
void TextSurface_addGlyphRun(TextSurface* surface, int x, int y, const char16_t* text, int count);

// Every item in order under the device's world transform, alpha 0..1.
void TextSurface_draw(TextSurface* surface, float alpha);

// True when a and b share some area (empty rectangles share none).
bool Rect_meets(const RECT& a, const RECT& b);
