// The wiki page laid out and drawn: text runs and pictures measured on a grid of 30 x 30
// character boxes, table columns resolved (fixed widths, spans, shares of the page width,
// minimum widths), tables and paragraphs stacked into one vertical page with the paragraphs'
// anchors, and the part of the page inside the view drawn each frame (cell fills and outlines,
// one text image per character, picture quads), clipped to the view.
//
// Text in a flow (a paragraph, a cell) advances by the text font's own advance of each
// character at size 30 (Wiki_charAdvance), where lines wrap and where the characters are drawn,
// so words keep their natural spacing; each character's image stands on the line's baseline as
// the rich text places its glyphs (its glyph box from the pen and the baseline). The 30-unit box
// stays the line height of text and the width a table's columns reserve for a character.
//
// Page: width W and view height H (the dialog's "right" element; 960 x 288 until set), cell
// margin M 7, cell spacing S -1 (neighbouring cells share their border line). Paragraphs are laid
// out in W - 2M; the line height L and ascent A come from the wiki font (a 30-high
// "ＭＳ ゴシック"), the characters are drawn with the engine's current text font.
//
// Decisions: a table whose flexible columns have no width at all shares the page among them
// equally; a column array grows after the columns busy with an earlier row's span are passed,
// so a row after a row-spanning cell never places a cell beyond it. A table has at most
// kWikiMaxColumns columns, and a span reaching past its last column or row ends there. Text images are drawn at
// their size divided by the text scale, so they keep their layout size under any screen scale.
//
// Main thread, after the parse has ended.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/rect.h"
#include "screens/wiki_doc.h"

struct FrameLayer;
struct FrameLayerDrawContext;

constexpr int kWikiMargin = 7;
constexpr int kWikiSpacing = -1;
constexpr int kWikiBox = 30;
// The columns of one table. A column is at least 2M wide and shares a border line with the next
// (S), so 64 columns at their least (64 x 14 - 63 = 833) still fit the 960 of the page; more
// columns could only run off its right edge. Cells starting past the last column are not laid
// out or drawn; a span reaching past it ends there.
constexpr int kWikiMaxColumns = 64;

struct WikiDrawItem;

struct WikiContext {
  int y = 0;
  RectF rect{};  // the clip rectangle while drawing; a flow's line box inside it
  RectF clip{};  // the picture clip rectangle
  int penX = 0;
  int lineHeight = 0;        // the line's largest height
  int largestAscent = 0;
  int largestItemHeight = 0;
  int baseline = 0;
  int L = 30, A = 26;     // the wiki font's height and ascent
  float textScale = 0;  // the layer's vertical screen scale while drawing
  std::vector<WikiDrawItem*>* items = nullptr;  // the line being drawn
};

// The page size (the "right" element's width and height).
void Wiki_setPageSize(int width, int height);
int Wiki_pageWidth();
int Wiki_viewHeight();

// The advance of a character in the engine's current text font at size 30, remembered until the
// next Wiki_layout; 30 when the font cannot measure it.
int Wiki_charAdvance(char16_t ch);
// The wiki font's line height and ascent into the context (a GDI font, made and freed).
void Wiki_fontMetrics(WikiContext* context);
int Wiki_flowHeight(WikiContext* context, int available, Table::Node* container);
void Wiki_naturalSize(WikiContext* context, Table::Node* container, WikiSize* size);

// Lays the document out (block starts, anchors, heights); the page height.
int Table_layoutDocument(WikiContext* context, Table::Node* root);
// The whole page of the current tree with the wiki font; sets the range of the scroll bar
// (element 11 of document, when given) and answers the page height.
int Wiki_layout(FrameLayer* document);
int Wiki_pageHeight();
bool Wiki_anchor(const std::u16string& classText, int* y);
const std::vector<int>& Wiki_blockStarts();

// Draws the page scrolled to scrollY under the draw context's matrix, at the text scale of the
// layer (its vertical screen scale).
void Wiki_drawPage(const FrameLayerDrawContext* context, float scrollY, float textScale);
// Clips the segment to the rectangle (outcodes left, right, top, bottom); false when nothing of
// it is inside.
bool Wiki_clipLine(const RectF& clip, float* x0, float* y0, float* x1, float* y1);

void WikiLayout_resetForTests();
