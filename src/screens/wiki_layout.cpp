// The wiki page's layout and drawing. Sections: measuring; flows; tables; the document; drawing.
#include "screens/wiki_layout.h"

#include <algorithm>
#include <unordered_map>

#include "platform/fonts/fonts.h"
#include "render/draw.h"
#include "render/special_draws.h"
#include "resource/deep_zoom.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_man.h"
#include "resource/text_image.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "scene/resource_draws.h"
#include "svg/svg_layer2.h"
#include "widgets/scrollbar3d.h"

namespace {

// Shared between the layout and the drawing: Table_layoutDocument fills the starts and anchors,
// Wiki_layout stores the page height, and DrawDocument reads the starts back, so a page has to be
// laid out before it can be drawn.
struct LayoutState {
  int width = 960;
  int height = 288;
  int pageHeight = 0;
  int fontHeight = 0, fontAscent = 0;  // the wiki font's metrics, once read
  // The y of each child of the root, in child order and never descending, because DrawDocument
  // searches it by bisection.
  std::vector<int> starts;
  std::map<std::u16string, int> anchors;
  // The items of the line being placed, owned by the list until FinishLine draws and deletes them;
  // it is empty again after each flow.
  std::vector<WikiDrawItem*> items;
  // The text font's glyphs, measured once per layout: the advance at the layout size, and the
  // glyph box of a text image relative to the pen and the baseline at each drawn size.
  std::unordered_map<char16_t, int> advances;
  std::unordered_map<uint32_t, RECT> inks;  // size << 16 | character
};

LayoutState& ls() {
  static LayoutState s;  // main thread
  return s;
}

// busyUntil is the first row in which the column is free again. fixed marks a width that
// ShareWidths must leave alone.
struct Column {
  int busyUntil = 0;
  int width = 0;
  int minimum = 0;
  bool fixed = false;
};

}  // namespace

// Wiki_flowHeight and DrawFlow both advance by this value, which keeps the measured and the drawn
// line breaks the same. A failed or zero measurement counts as a full box, so the pen still moves
// on.
int Wiki_charAdvance(char16_t ch) {
  auto& advances = ls().advances;
  auto found = advances.find(ch);
  if (found != advances.end()) return found->second;
  SIZE extent{};
  int advance = FontList_textExtent(&ch, 1, -1, kWikiBox, &extent) && extent.cx > 0 ? int(extent.cx) : kWikiBox;
  advances.emplace(ch, advance);
  return advance;
}

// ---------------------------------------------------------------------------------------------
// Measuring

namespace Table {

void Node::measure(WikiContext*, WikiSize* size) { *size = WikiSize{}; }

int Node::minWidth(WikiContext* context) {
  WikiSize s;
  measure(context, &s);
  return s.cx;
}

// The width less both margins is the one DrawDocument hands to DrawFlow; if the two differed,
// lines would break elsewhere than measured.
void Node::layout(WikiContext* context) {
  height = Wiki_flowHeight(context, ls().width - 2 * kWikiMargin, this);
}

// A rough natural size of one full box for each unit, used to weigh table columns against each
// other. Line breaking takes the real advances from Wiki_charAdvance instead.
void TextNode::measure(WikiContext*, WikiSize* size) { *size = WikiSize{int(text.size()) * kWikiBox, kWikiBox}; }

// Text may break between any two units, so a column need only hold one box.
int TextNode::minWidth(WikiContext*) { return text.empty() ? 0 : kWikiBox; }

void TextNode::layout(WikiContext* context) {
  WikiSize s;
  measure(context, &s);
  height = s.cy;
}

void PElement::layout(WikiContext* context) { Node::layout(context); }

// No width but a full line of height: the flow takes this as the starting height of the next line,
// so two breaks in a row leave a blank line.
void BrElement::measure(WikiContext* context, WikiSize* size) { *size = WikiSize{0, context->L}; }

void BrElement::layout(WikiContext* context) { height = context->L; }

// Without a picture or its width the size stays zero, which also keeps the division below from
// dividing by zero. With a 200x100 picture and a given width of 100, h is 50 and the result
// 187x93, fractions being dropped.
void ImageElement::measure(WikiContext*, WikiSize* size) {
  *size = WikiSize{};
  if (!picture || pictureWidth <= 0) return;
  if (width < 1) {
    *size = WikiSize{int(pictureWidth * 1.875), int(pictureHeight * 1.875)};
  } else {
    // The product is taken in 64 bits because height times width could overflow an int.
    int h = int(int64_t(pictureHeight) * width / pictureWidth);
    *size = WikiSize{int(width * 1.875), int(h * 1.875)};
  }
}

void ImageElement::layout(WikiContext* context) {
  WikiSize s;
  measure(context, &s);
  height = s.cy;
}

void TableElement::layout(WikiContext* context) { layoutTable(context); }

}  // namespace Table

// ---------------------------------------------------------------------------------------------
// Flows

int Wiki_flowHeight(WikiContext* context, int available, Table::Node* container) {
  // x is the pen, y the height of the finished lines and line the height of the current one. The
  // wrapping here must stay in step with Place and FinishLine, which repeat it when drawing.
  int x = 0, y = 0, line = 0;
  for (Table::Node* child : container->children) {
    if (child->kind == Table::kText) {
      for (char16_t ch : static_cast<Table::TextNode*>(child)->text) {
        int advance = Wiki_charAdvance(ch);
        x += advance;
        // The unit that does not fit opens the next line. If it is too wide even for an empty
        // first line, line is still 0 and no blank line is added.
        if (x > available) {
          y += line;
          x = advance;
          line = kWikiBox;
        } else {
          line = std::max(line, kWikiBox);
        }
      }
      continue;
    }
    WikiSize s;
    child->measure(context, &s);
    // A break closes the current line whatever its width, and the new line starts with the break's
    // own height.
    if (child->isBreak()) {
      y += line;
      x = s.cx;
      line = s.cy;
      continue;
    }
    x += s.cx;
    if (x > available) {
      y += line;
      x = s.cx;
      line = s.cy;
    } else {
      line = std::max(line, s.cy);
    }
  }
  // The last line has not been added to y yet; an empty container gives 0.
  return y + line;
}

// The size the content would take if only breaks ended its lines. layoutTable uses just the width,
// as the column's wish; a null container gives zero.
void Wiki_naturalSize(WikiContext* context, Table::Node* container, WikiSize* size) {
  int lineWidth = 0, above = 0, largest = 0, widest = 0, tallest = 0;
  if (container) {
    for (Table::Node* child : container->children) {
      WikiSize s;
      child->measure(context, &s);
      if (child->isBreak()) {
        above += largest;
        lineWidth = 0;
      } else {
        lineWidth += s.cx;
        largest = std::max(largest, s.cy);
      }
      widest = std::max(widest, lineWidth);
      tallest = std::max(tallest, above + s.cy);
    }
  }
  *size = WikiSize{widest, tallest};
}

// ---------------------------------------------------------------------------------------------
// Tables

namespace {

// Content can wrap between children, so the widest single child sets the minimum, not their sum.
int MinContentWidth(WikiContext* context, Table::Node* content) {
  int m = 0;
  if (content)
    for (Table::Node* child : content->children) m = std::max(m, child->minWidth(context));
  return m;
}

// Moves c (and x by the widths) past the columns still covered by an earlier row's span.
void SkipBusy(const std::vector<Column>& cols, int r, int* c, int* x = nullptr) {
  // A cell in row 0 spanning two rows sets busyUntil to 2: row 1 steps over its columns and row 2
  // uses them again.
  while (size_t(*c) < cols.size() && cols[size_t(*c)].busyUntil > r) {
    if (x) *x += cols[size_t(*c)].width;
    ++*c;
  }
}

// The columns a cell starting at column c takes: its span, cut at the table's last column; 0
// when it starts past it (the cell is not laid out).
int SpanAt(const Table::Cell& cell, int c) { return std::clamp(kWikiMaxColumns - c, 0, cell.colSpan); }

// The rows a cell of row r takes among the table's R: its span, cut at the last row.
int RowsAt(const Table::Cell& cell, int r, int R) { return std::clamp(R - r, 1, cell.rowSpan); }

// Shares what the gaps and fixed columns leave among the flexible ones, in proportion to their
// widths. With 300 left, widths 100 and 500 become 50 and 250; if the first needs 80 it is fixed
// there, and the next round gives the second 220. Each repeat fixes at least one more column, so
// the loop ends.
void ShareWidths(std::vector<Column>& cols, int pageWidth) {
  for (bool again = true; again;) {
    again = false;
    int64_t sumFixed = 0, sumFlex = 0, flexCount = 0;
    for (const Column& col : cols) {
      if (col.fixed) sumFixed += col.width;
      else sumFlex += col.width, ++flexCount;
    }
    // With only fixed columns left there is nothing to share, and the table may end up narrower or
    // wider than the page.
    if (flexCount == 0) break;
    int64_t available = pageWidth - int64_t(cols.size() - 1) * kWikiSpacing - sumFixed;
    bool equal = sumFlex <= 0;  // no flexible width at all: equal shares
    int64_t total = equal ? flexCount : sumFlex;
    int64_t acc = 0, previous = 0;
    for (Column& col : cols) {
      if (col.fixed) continue;
      acc += equal ? 1 : col.width;
      // Shares are differences of running edges, so rounding loses nothing: three equal columns in
      // 100 have edges at 33, 66 and 100 and get 33, 33 and 34.
      int64_t edge = acc * available / total;
      int share = int(edge - previous);
      if (share < col.minimum) {
        col.width = col.minimum;
        col.fixed = true;
        again = true;
      } else {
        col.width = share;
      }
      // Moves on even past a column just fixed at its minimum; what that column took beyond its
      // share is settled in the next round.
      previous = edge;
    }
  }
  // layoutTable walks the rows a second time from row 0, and marks left from the first walk would
  // make it skip columns that are free there.
  for (Column& col : cols) col.busyUntil = 0;
}

}  // namespace

// Works in three passes: column widths from the cells' wishes, then cell widths and row heights
// from the content flowed at those widths, then vertical positions once all row heights are known.
// Cell positions are relative to the table; DrawTable adds the page offset.
void Table::TableElement::layoutTable(WikiContext* context) {
  const int M = kWikiMargin, S = kWikiSpacing;
  const int R = int(rows.size());
  std::vector<WikiSize> natural;
  for (auto& row : rows)
    for (Cell& cell : row) {
      WikiSize s;
      Wiki_naturalSize(context, cell.content, &s);
      natural.push_back(s);
    }

  // At most kWikiMaxColumns columns: a span reaching past the last one ends there, and a cell
  // that starts past it is left out (w and h 0, not drawn), so the work and the arrays stay in
  // proportion to the cells whatever spans the page asks for.
  std::vector<Column> cols;
  // Index into natural, which holds the cells in row order.
  size_t k = 0;
  for (int r = 0; r < R; ++r) {
    int c = 0;
    for (Cell& cell : rows[size_t(r)]) {
      // Taken before a cell can be left out, so that k stays in step with the cells.
      const WikiSize& nat = natural[k++];
      SkipBusy(cols, r, &c);
      const int span = SpanAt(cell, c);
      if (span == 0) continue;
      if (cols.size() < size_t(c + span)) cols.resize(size_t(c + span));
      Column& first = cols[size_t(c)];
      if (!first.fixed) {
        bool fixedWidth = cell.width > 0;
        int m = fixedWidth ? cell.width : MinContentWidth(context, cell.content);
        // A spanning cell spreads its need evenly, each column adding both margins: 120 over two
        // columns asks 60 plus two margins of each.
        int minPer = m / span + 2 * M;
        int natPer = (fixedWidth ? cell.width : nat.cx) / span + 2 * M;
        for (int j = c; j < c + span; ++j) {
          Column& col = cols[size_t(j)];
          col.fixed = fixedWidth;
          col.busyUntil = r + cell.rowSpan;
          // A flexible column keeps the largest demand met so far. A given width replaces it and
          // goes whole to each spanned column, so 100 over two columns makes both 100 wide.
          col.width = fixedWidth ? cell.width : std::max({col.width, natPer, minPer});
          col.minimum = fixedWidth ? cell.width : std::max(col.minimum, minPer);
        }
      }
      c += span;
    }
  }
  // A table without columns must not get there, as cols.size() - 1 would wrap round.
  if (!cols.empty()) ShareWidths(cols, ls().width);

  std::vector<int> rowHeight(size_t(R), 0);
  for (int r = 0; r < R; ++r) {
    int x = 0, c = 0;
    for (Cell& cell : rows[size_t(r)]) {
      SkipBusy(cols, r, &c, &x);
      const int span = SpanAt(cell, c);
      if (span == 0) {
        cell.x = cell.y = cell.w = cell.h = cell.contentHeight = 0;
        continue;
      }
      // A spanning cell also covers the gaps between its columns.
      int w = (span - 1) * S;
      for (int j = c; j < c + span && size_t(j) < cols.size(); ++j) {
        w += cols[size_t(j)].width;
        cols[size_t(j)].busyUntil = r + cell.rowSpan;
      }
      cell.w = w;
      // The content is flowed in the final width less the margins, the same width DrawTable later
      // passes to DrawFlow.
      cell.contentHeight = cell.content ? Wiki_flowHeight(context, w - 2 * M, cell.content) : 0;
      int h = cell.contentHeight + 2 * M;
      const int down = RowsAt(cell, r, R);
      // Each spanned row is asked for an equal part: a height of 100 over two rows asks 50 of
      // each, and a row already taller keeps its height.
      for (int j = r; j < r + down; ++j) rowHeight[size_t(j)] = std::max(rowHeight[size_t(j)], h / down);
      cell.x = c * S + x;
      x += w;
      c += span;
    }
  }

  // Row tops without the gaps; cell.y adds one gap for each row above.
  std::vector<int> top(size_t(R), 0);
  int sum = 0;
  for (int r = 0; r < R; ++r) {
    top[size_t(r)] = sum;
    sum += rowHeight[size_t(r)];
  }
  // A gap follows every row, the last included, which sets the table off from the next block. Rows
  // of 40 and 60 give 100 plus two gaps.
  tableHeight = sum + R * S;
  height = tableHeight;
  for (int r = 0; r < R; ++r)
    for (Cell& cell : rows[size_t(r)]) {
      if (cell.w == 0) continue;  // left out
      cell.y = top[size_t(r)] + r * S;
      // Cut at the last row, so a span written too large cannot index past rowHeight.
      const int down = RowsAt(cell, r, R);
      int h = (down - 1) * S;
      for (int j = r; j < r + down; ++j) h += rowHeight[size_t(j)];
      cell.h = h;
    }
}

// ---------------------------------------------------------------------------------------------
// The document

void Wiki_setPageSize(int width, int height) {
  // Only stores the size; the blocks keep their old widths until the next Wiki_layout.
  ls().width = width;
  ls().height = height;
}
int Wiki_pageWidth() { return ls().width; }
int Wiki_viewHeight() { return ls().height; }
int Wiki_pageHeight() { return ls().pageHeight; }
const std::vector<int>& Wiki_blockStarts() { return ls().starts; }

// Looks up the position found by the last layout, by the whole class text. When it is unknown, *y
// is left untouched.
bool Wiki_anchor(const std::u16string& classText, int* y) {
  auto it = ls().anchors.find(classText);
  if (it == ls().anchors.end()) return false;
  *y = it->second;
  return true;
}

void Wiki_fontMetrics(WikiContext* context) {
  // A height above zero marks the metrics as read. After a failure it stays 0, the context keeps
  // the values it had, and the next call tries again.
  if (ls().fontHeight > 0) {
    context->L = ls().fontHeight;
    context->A = ls().fontAscent;
    return;
  }
  LOGFONTW lf{};
  lf.lfHeight = 30;
  const char16_t* face = Gdi_defaultFaceName();
  // Stops one short of the array, so the zeroed structure still ends the name.
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  GdiFont* font = Gdi_createFontIndirect(&lf);
  GdiDC* dc = Gdi_createCompatibleDC();
  TEXTMETRICW tm{};
  if (font && dc) {
    GdiFont* old = Gdi_selectFont(dc, font);
    if (Gdi_getTextMetrics(dc, &tm)) {
      context->L = ls().fontHeight = tm.tmHeight;
      context->A = ls().fontAscent = tm.tmAscent;
    }
    // The old font goes back first, so that the font is no longer selected when it is deleted.
    Gdi_selectFont(dc, old);
  }
  if (dc) Gdi_deleteDC(dc);
  if (font) Gdi_deleteFont(font);
}

// Stacks the blocks from the top and returns the page's height. DrawDocument repeats the same
// steps of y, so a change to the spacing here has to be made there too.
int Table_layoutDocument(WikiContext* context, Table::Node* root) {
  LayoutState& s = ls();
  s.anchors.clear();
  s.starts.clear();
  int y = 0;
  if (!root) return 0;
  for (int i = 0; i < root->childCount(); ++i) {
    Table::Node* block = root->child(i);
    // Recorded before the blank line that precedes a paragraph, because DrawDocument adds that
    // line itself. After a table of 100, with L at 30, the paragraph starts at 100, its anchor is
    // 130, and with a height of 60 the next block starts at 220.
    s.starts.push_back(y);
    if (block->isTable()) {
      auto* table = static_cast<Table::TableElement*>(block);
      table->layoutTable(context);
      y += table->tableHeight;
    } else if (block->isParagraph()) {
      if (i > 0 && !root->child(i - 1)->isParagraph()) y += context->L;
      const std::u16string& cls = static_cast<Table::ElementNode*>(block)->classText;
      if (!cls.empty()) s.anchors.emplace(cls, y);  // the first paragraph of a class keeps it
      block->layout(context);
      y += context->L + block->height;
    } else {
      block->layout(context);
      y += block->height;
    }
  }
  return y;
}

// Run this after the tree or the page size changes, since drawing relies on the starts and heights
// it stores.
int Wiki_layout(FrameLayer* document) {
  ls().advances.clear();  // the text font may have changed since the last page
  ls().inks.clear();
  WikiContext context;
  Wiki_fontMetrics(&context);
  ls().pageHeight = Table_layoutDocument(&context, Wiki_root());
  if (document) {
    ScrollMessage info;
    info.mask = SCROLL_MASK_RANGE | SCROLL_MASK_PAGE | 0x8;
    info.min = 0;
    // A page shorter than the view has nothing to scroll (a negative maximum would become the
    // range's minimum and let the page slide down).
    info.max = std::max(0, ls().pageHeight - ls().height);
    info.page = ls().height;
    // Each layout sends the page back to its top.
    info.position = 0;
    SVGLayer2_scrollMessage(document, 11, &info);
  }
  return ls().pageHeight;
}

// ---------------------------------------------------------------------------------------------
// Drawing

struct WikiDrawItem {
  // Virtual because FinishLine deletes the items through this base.
  virtual ~WikiDrawItem() = default;
  virtual void draw(WikiContext* context) = 0;
  // The item's left edge, counted from the left of its line; Place sets it.
  int penX = 0;
};

namespace {

// The box of the character's text image relative to the pen and the baseline at a drawn size:
// a face file's image is the glyph's own box (the drawing context's glyph box), an installed
// face's image is the character's whole cell, from the font's ascent above the baseline.
// Without a font to ask, the image's top stands at the ascent given (the wiki font's).
RECT InkBox(char16_t ch, int size, int width, int height, int ascent) {
  auto& inks = ls().inks;
  // The size fills the upper half and the character the lower, so size 32 with 'A' gives
  // 0x00200041. Sizes have to stay below 65,536 to keep keys distinct.
  uint32_t key = uint32_t(size) << 16 | ch;
  auto found = inks.find(key);
  if (found != inks.end()) return found->second;
  RECT box{0, -ascent, width, height - ascent};
  VX_FONT* font = FontList_createFont(-1, size);
  if (VX_DC* dc = FontDC_create(font)) {
    FontDC_selectFont(dc, font);
    TEXTMETRICW metrics{};
    RECT glyph{};
    if (Font_gdiHandle(font)) {
      if (FontDC_textMetrics(dc, &metrics)) box = RECT{0, -metrics.tmAscent, width, height - metrics.tmAscent};
    } else if (FontDC_charRect(dc, ch, &glyph)) {
      box = glyph;
    }
    FontDC_destroy(dc);
  }
  Font_release(font);
  inks.emplace(key, box);
  return box;
}

struct TextItem : WikiDrawItem {
  // One character and the terminator TextTex_open reads up to.
  char16_t text[2] = {0, 0};
  int ascent = 0;
  float scale = 1;
  void draw(WikiContext* context) override {
    // The image is made at the drawn size and divided by the scale again below, so enlarged text
    // gains detail without moving: at scale 2 an image 60 wide covers 30 layout units. A scale of
    // zero or less counts as 1.
    int size = int(kWikiBox * (scale > 0 ? scale : 1));
    Resource* image = TextTex_open(text, size, -1, 0);
    if (!image) return;
    Resource_loadWait(image);
    int w = 0, h = 0;
    TextTex_size(image, &w, &h);
    float unit = scale > 0 ? scale : 1;
    Render_setDefaultStates();
    Render_setTextColor(0xFFFFFFFF);
    Render_setTextOutlineColor(0xFF000000);
    // On the line's baseline, as the rich text places its glyphs: the image's box from the pen
    // and the baseline, in layout units.
    RECT ink = InkBox(text[0], size, w, h, int(float(context->A) * unit));
    float left = context->rect.left + float(penX) + float(ink.left) / unit;
    float top = float(context->baseline) + float(ink.top) / unit;
    RectF dst{left, top, left + float(w) / unit, top + float(h) / unit};
    RectF src{0, 0, float(w), float(h)};
    Render_drawTextRes(&dst, &src, image);
    Resource_release(image);
  }
};

struct ImageItem : WikiDrawItem {
  Table::ImageElement* image = nullptr;
  WikiSize size;
  void draw(WikiContext* context) override {
    Resource* picture = image->picture;
    if (!picture || size.cx <= 0 || size.cy <= 0) return;
    Resource_loadWait(picture);
    float left = context->rect.left + float(penX);
    // Centred in the line's height: a picture of 40 in a line of 100 starts 30 below its top.
    float top = context->rect.top + float(int(context->rect.bottom - context->rect.top - float(size.cy)) / 2);
    RectF dst{left, top, left + float(size.cx), top + float(size.cy)};
    RectF src{0, 0, float(image->pictureWidth), float(image->pictureHeight)};
    // Cuts target and source together, so a picture partly out of view is cropped instead of
    // squeezed.
    if (!Rect_clipWithSource(&context->clip, &dst, &src)) return;
    if (image->deepZoom) {
      D3DXMATRIX world;
      Render_getTransform(D3DTS_WORLD, &world);
      Render_setBlendMode(2, 0xFFFFFFFF, 1);
      RECT source{int(src.left), int(src.top), int(src.right), int(src.bottom)};
      DZI_drawRect(&dst, &world, picture, &source);
    } else if (IDirect3DTexture9* texture = Texture_d3d(picture)) {
      Render_drawQuad(&dst, &src, texture, 0xFFFFFFFF, 1);
    }
  }
};

// Items wait until their line is complete, because the baseline depends on the tallest of them. In
// a line of 40 whose items reach 30 with an ascent of 24, the baseline lies 5 + 24 = 29 below the
// top. A line without items just moves down by its height.
void FinishLine(WikiContext* context) {
  WikiContext& c = *context;
  int top = int(c.rect.top);
  c.rect.bottom = float(top + c.lineHeight);
  c.baseline = top + (c.lineHeight - c.largestItemHeight) / 2 + c.largestAscent;
  for (WikiDrawItem* item : *c.items) {
    item->draw(context);
    delete item;
  }
  c.items->clear();
  c.rect.top = c.rect.bottom;
  c.penX = 0;
  c.lineHeight = 0;
  c.largestAscent = 0;
  c.largestItemHeight = 0;
}

// Takes ownership of the item. One that does not fit finishes the line first and becomes the first
// item of the next, as in Wiki_flowHeight.
void Place(WikiContext* c, WikiDrawItem* item, int width, int height, int ascent, int available) {
  c->penX += width;
  if (c->penX > available) {
    FinishLine(c);
    c->penX = width;
  }
  item->penX = c->penX - width;
  c->lineHeight = std::max(c->lineHeight, height);
  c->largestItemHeight = std::max(c->largestItemHeight, height);
  c->largestAscent = std::max(c->largestAscent, ascent);
  c->items->push_back(item);
}

// Strict comparisons: boxes that merely share an edge do not meet.
bool Meets(const RectF& a, const RectF& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void DrawFlow(WikiContext* context, Table::Node* container, int x, int y, int width, int height) {
  if (!container || container->children.empty()) return;
  RectF box{float(x), float(y), float(x + width), float(y + height)};
  // The height serves only this test, which spares a flow outside the view from making any items.
  if (!Meets(box, context->rect)) return;
  // A copy, so the line's rectangle and pen do not disturb the caller's page rectangle and y. The
  // items pointer still leads to the shared list.
  WikiContext c = *context;
  c.rect = RectF{float(x), float(y), float(x + width), float(y)};
  c.penX = c.lineHeight = c.largestAscent = c.largestItemHeight = 0;
  for (Table::Node* child : container->children) {
    if (child->kind == Table::kText) {
      for (char16_t ch : static_cast<Table::TextNode*>(child)->text) {
        auto* item = new TextItem;
        item->text[0] = ch;
        item->ascent = c.A;
        item->scale = c.textScale;
        // The advance is the layout's, whatever the text scale, so zooming never changes the line
        // breaks.
        Place(&c, item, Wiki_charAdvance(ch), kWikiBox, c.A, width);
      }
    } else if (child->isBreak()) {
      FinishLine(&c);
      // FinishLine cleared the height; setting it again keeps an empty line one line high,
      // matching BrElement::measure.
      c.lineHeight = c.L;
    } else if (child->isImage()) {
      auto* item = new ImageItem;
      item->image = static_cast<Table::ImageElement*>(child);
      child->measure(&c, &item->size);
      // The picture's whole height counts as ascent, so where it is the tallest item the text
      // beside it stands on its lower edge.
      Place(&c, item, item->size.cx, item->size.cy, item->size.cy, width);
    }
  }
  // The last line has no wrap to finish it, and its items would otherwise stay in the shared list.
  FinishLine(&c);
}

void DrawEdge(const RectF& clip, float x0, float y0, float x1, float y1) {
  if (Wiki_clipLine(clip, &x0, &y0, &x1, &y1)) Render_drawLine(x0, y0, 0, x1, y1, 0, 0xFFFFFFFF);
}

void DrawTable(WikiContext* context, Table::TableElement* table) {
  const float M = kWikiMargin;
  for (auto& row : table->rows)
    for (Table::Cell& cell : row) {
      if (cell.w <= 0) continue;  // past the table's last column
      RectF r{float(cell.x), float(context->y + cell.y), float(cell.x + cell.w), float(context->y + cell.y + cell.h)};
      // Border 0 drops the fill as well as the edges; the default of -1 draws both. The fill is
      // made opaque, so a cell without a background is black.
      if (cell.border != 0) {
        RectF fill = r;
        if (Rect_clipTo(&context->clip, &fill)) Render_fillRect(&fill, cell.background | 0xFF000000u);
        DrawEdge(context->rect, r.left, r.top, r.right, r.top);
        DrawEdge(context->rect, r.right, r.top, r.right, r.bottom);
        DrawEdge(context->rect, r.right, r.bottom, r.left, r.bottom);
        DrawEdge(context->rect, r.left, r.bottom, r.left, r.top);
      }
      RectF in{r.left + M, r.top + M, r.right - M, r.bottom - M};
      int h = int(in.bottom - in.top);
      // Content shorter than the cell is centred: 40 in an inner height of 100 starts 30 down.
      DrawFlow(context, cell.content, int(in.left), int(in.top) + (h - cell.contentHeight) / 2, int(in.right - in.left), h);
    }
  context->y += table->tableHeight;
}

void DrawDocument(WikiContext* context, Table::Node* root) {
  const std::vector<int>& starts = ls().starts;
  // Starts that do not match the tree's block count belong to another layout, and indexing by them
  // could run past the children.
  if (!root || starts.empty() || size_t(root->childCount()) != starts.size()) return;
  // The last block starting above the view's top may still reach into it, hence the step back by
  // one. With starts 0, 100 and 250 and a scroll of 120, the search stops at index 2 and drawing
  // begins with block 1.
  int first = int(std::lower_bound(starts.begin(), starts.end(), -context->y) - starts.begin()) - 1;
  first = std::max(first, 0);
  int view = ls().height - context->y;
  // The last block starting above the view's bottom; in that example a view of 288 ends at 408, so
  // block 2 is still drawn.
  int last = int(std::lower_bound(starts.begin(), starts.end(), view) - starts.begin()) - 1;
  last = std::clamp(last, first, int(starts.size()) - 1);
  // From here y is the block's position in the view, negative when it starts above the top.
  context->y += starts[size_t(first)];
  const int W = ls().width, M = kWikiMargin;
  for (int i = first; i <= last; ++i) {
    Table::Node* block = root->child(i);
    if (block->isTable()) {
      DrawTable(context, static_cast<Table::TableElement*>(block));
    } else if (block->isParagraph()) {
      if (i > 0 && !root->child(i - 1)->isParagraph()) context->y += context->L;
      DrawFlow(context, block, 0, context->y, W - 2 * M, block->height);
      context->y += context->L + block->height;
    } else {
      DrawFlow(context, block, 0, context->y, W - 2 * M, block->height);
      context->y += block->height;
    }
  }
}

enum : int { OUT_LEFT = 1, OUT_RIGHT = 2, OUT_TOP = 4, OUT_BOTTOM = 8 };

// A point on an edge counts as inside. At most one horizontal and one vertical bit is set.
int Outcode(const RectF& r, float x, float y) {
  int code = 0;
  if (x < r.left) code |= OUT_LEFT;
  else if (x > r.right) code |= OUT_RIGHT;
  if (y < r.top) code |= OUT_TOP;
  else if (y > r.bottom) code |= OUT_BOTTOM;
  return code;
}

}  // namespace

// Cohen-Sutherland clipping: each round moves one outside end onto an edge of the rectangle.
// Between 0 and 100, a line from (-50, 50) to (50, 50) comes to start at (0, 50). The ends may
// have been changed even when the result is false.
bool Wiki_clipLine(const RectF& r, float* x0, float* y0, float* x1, float* y1) {
  int a = Outcode(r, *x0, *y0), b = Outcode(r, *x1, *y1);
  // The limit ends the loop should rounding keep leaving an end just outside.
  for (int guard = 0; guard < 8; ++guard) {
    if (!(a | b)) return true;
    // Both ends lie beyond the same side, so no part can be visible.
    if (a & b) return false;
    int out = a ? a : b;
    float x = 0, y = 0;
    float dx = *x1 - *x0, dy = *y1 - *y0;
    // The other end is not above the top too, or the test before would have returned, so dy is not
    // zero; the same holds for the divisor of each other side.
    if (out & OUT_TOP) {
      x = *x0 + dx * (r.top - *y0) / dy;
      y = r.top;
    } else if (out & OUT_BOTTOM) {
      x = *x0 + dx * (r.bottom - *y0) / dy;
      y = r.bottom;
    } else if (out & OUT_RIGHT) {
      y = *y0 + dy * (r.right - *x0) / dx;
      x = r.right;
    } else {
      y = *y0 + dy * (r.left - *x0) / dx;
      x = r.left;
    }
    if (out == a) {
      *x0 = x, *y0 = y;
      a = Outcode(r, x, y);
    } else {
      *x1 = x, *y1 = y;
      b = Outcode(r, x, y);
    }
  }
  return false;
}

void Wiki_drawPage(const FrameLayerDrawContext* draw, float scrollY, float textScale) {
  Render_setTransform(D3DTS_WORLD, &draw->world);
  WikiContext context;
  Wiki_fontMetrics(&context);
  // The document's top relative to the view, in whole units: a scroll of 120.7 gives -120.
  context.y = -int(scrollY);
  context.rect = RectF{0, 0, float(ls().width), float(ls().height)};
  context.clip = context.rect;
  context.textScale = textScale;
  context.items = &ls().items;
  Render_setClip(&context.rect, &draw->world);
  DrawDocument(&context, Wiki_root());
  // Lifted again so that later drawing is not cut to the page.
  Render_setClip(nullptr, nullptr);
}

void WikiLayout_resetForTests() {
  // The list holds plain pointers, so the items have to be deleted before the state is replaced.
  for (WikiDrawItem* item : ls().items) delete item;
  ls() = LayoutState{};
}
