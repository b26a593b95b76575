// What the text edit measures and draws its text with: the current face of the font list at a
// size, kept open with each character's advance remembered, and the measuring rules of the edit
// (tabs advance to the next multiple of the tab width, counted from the start of the text
// measured). Tests and benchmarks put a measure of their own in place of the font
// (EditFont_setMeasureForTests). Main thread only.
#pragma once
#include <cstdint>

#include "base/rect.h"

class VX_DC;

// The metrics and advances the edit lays text out with; every divisor in it is at least 1.
struct EditMeasure {
  int (*advance)(void* user, char16_t c);  // a character's advance, pixels
  void* user;
  int averageWidth = 1;  // at least 1
  int spaceWidth = 1;
  int tabWidth = 4;  // 4 x the average width, at least 1
  int ascent = 0;
  VX_DC* context = nullptr;  // the font's drawing context; null for a measure without a font
  bool mask = false;         // every character measured as "*" (a password)
};

// The measure of the current face at a size (below 1: the default 21). A face that cannot be
// opened gives a measure of equal advances (half the size), without a context. The answer stays
// valid until EditFont_resetForTests.
const EditMeasure* EditFont_get(int size, bool mask = false);
// A measure to use instead of every font (null: the fonts again).
void EditFont_setMeasureForTests(const EditMeasure* measure);
void EditFont_resetForTests();

// The width of count characters from the start of text (a tab to the next tab stop).
int Text_extent(const EditMeasure* m, const char16_t* text, int count);
// How many of count characters fit into width; at least 1 when count > 0, so that a character
// wider than the width still makes progress.
int Text_fit(const EditMeasure* m, const char16_t* text, int count, int width);
// The column nearest to x: 0 for negative x; the character whose span [left, left + w] holds x,
// plus 1 when x >= (2 x left + w + 3) / 2; count beyond the text.
int Text_columnAtX(const EditMeasure* m, const char16_t* text, int count, int x);
int Text_tabWidth(const EditMeasure* m);
// The advance of one character at pen x.
int Text_advanceAt(const EditMeasure* m, char16_t c, int penX);

// a + b saturated to the range of i32.
int32_t Int_saturatingAdd(int32_t a, int32_t b);
