// The wiki notation parsed into its tree (rows, spans, styles, paragraphs and their classes,
// runs, breaks, pictures, syntax errors that keep the complete blocks), the HTML of a tree, and
// the layout: flows that wrap on the 30-unit grid, column shares, minimum widths, row spans,
// the row after a row-spanning cell, block starts and anchors; and the line clipper.
#include <gtest/gtest.h>

#include <string>

#include "screens/wiki_doc.h"
#include "screens/wiki_layout.h"

namespace {

using Table::Node;

struct WikiDocDoc {
  Node* root;
  bool complete = false;
  explicit WikiDocDoc(const char16_t* text) { root = Wiki_parseText(text, &complete); }
  ~WikiDocDoc() { root->release(); }
  Node* block(int i) const { return root->child(i); }
  Table::TableElement* table(int i) const { return static_cast<Table::TableElement*>(block(i)); }
  Table::ElementNode* element(int i) const { return static_cast<Table::ElementNode*>(block(i)); }
};

std::u16string Text(Node* container, int i) { return static_cast<Table::TextNode*>(container->child(i))->text; }

TEST(WikiParse, RowsCellsAndTables) {
  struct Case {
    const char16_t* text;
    bool complete;
    int blocks;
    int rowsOfFirst;
    int cellsOfFirstRow;
  } cases[] = {
      {u"|a|b|\n", true, 1, 1, 2},
      {u"|a|b\n", false, 1, 0, 0},        // every cell needs its closing bar
      {u"|a|\n|b|\n", true, 1, 2, 1},     // consecutive rows: one table
      {u"|a|\n\n|b|\n", true, 2, 1, 1},   // a blank line: two tables
      {u"|a|\r\n|b|\r\n", true, 1, 2, 1}, // carriage returns dropped
      {u"|_a|_b|\n", true, 1, 1, 2},
      {u"|a|", false, 1, 0, 0},           // the last line needs its line feed
  };
  for (const Case& c : cases) {
    WikiDocDoc d(c.text);
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(d.complete, c.complete);
    ASSERT_EQ(d.root->childCount(), c.blocks);
    ASSERT_TRUE(d.block(0)->isTable());
    ASSERT_EQ(int(d.table(0)->rows.size()), c.rowsOfFirst);
    if (c.rowsOfFirst) { EXPECT_EQ(int(d.table(0)->rows[0].size()), c.cellsOfFirstRow); }
  }
  WikiDocDoc h(u"|_a|b|\n");
  EXPECT_TRUE(h.table(0)->rows[0][0].header);
  EXPECT_FALSE(h.table(0)->rows[0][1].header);
  EXPECT_EQ(Text(h.table(0)->rows[0][0].content, 0), u"a");
}

TEST(WikiParse, SpansAndStyles) {
  WikiDocDoc d(u"|/2.x|\\5.y|{width:100px}.w|{background:#f80}.c|{background:#ff8000}{border:0}.e|{}.f|\n");
  ASSERT_TRUE(d.complete);
  const auto& row = d.table(0)->rows[0];
  ASSERT_EQ(row.size(), 6u);
  EXPECT_EQ(row[0].rowSpan, 2);
  EXPECT_EQ(row[1].colSpan, 5);
  EXPECT_EQ(row[2].width, 125);
  EXPECT_EQ(row[3].background, 0xFFFF8800u);
  EXPECT_EQ(row[4].background, 0xFFFF8000u);
  EXPECT_EQ(row[4].border, 0);
  EXPECT_EQ(row[5].border, -1);
  EXPECT_EQ(Text(row[5].content, 0), u"f");

  // A colour without '#' sets nothing; the cell and the rest of the page are read.
  WikiDocDoc named(u"|{background:red}.a|{background:0}{border:1}.b|{background:}.c|\nafter\n");
  ASSERT_TRUE(named.complete);
  ASSERT_EQ(named.root->childCount(), 2);
  for (const Table::Cell& cell : named.table(0)->rows[0]) EXPECT_EQ(cell.background, 0u);
  EXPECT_EQ(named.table(0)->rows[0][1].border, 1);

  for (const char16_t* bad : {u"|{background:#ff80}.x|\n", u"|{background:red blue}.x|\n", u"|{width:1;border:1}.x|\n", u"|{colour:1}.x|\n",
                              u"|{border:1 x|\n", u"|\\x.y|\n"}) {
    WikiDocDoc e(bad);
    EXPECT_FALSE(e.complete);
    EXPECT_TRUE(e.root->childCount() == 0 || e.table(0)->rows.empty());
  }
}

TEST(WikiParse, ParagraphsRunsAndClasses) {
  WikiDocDoc d(u"p(#top). hello  world\np. text\nsimple line\n");
  ASSERT_TRUE(d.complete);
  ASSERT_EQ(d.root->childCount(), 3);
  EXPECT_EQ(d.element(0)->classText, u"#top");
  ASSERT_EQ(d.block(0)->childCount(), 2);
  EXPECT_EQ(Text(d.block(0), 0), u"hello ");  // a run ends with its first blank
  EXPECT_EQ(Text(d.block(0), 1), u"world");
  EXPECT_EQ(d.element(1)->classText, u"");
  EXPECT_EQ(Text(d.block(1), 0), u"text");
  EXPECT_TRUE(d.block(2)->isParagraph());

  WikiDocDoc word(u"pen and ink\n");  // a leading 'p' is the paragraph sign
  ASSERT_EQ(word.root->childCount(), 1);
  EXPECT_EQ(Text(word.block(0), 0), u"en ");

  for (const char16_t* bad : {u"see page 2\n", u"a (note)\n", u"text at the end"}) {
    WikiDocDoc e(bad);
    EXPECT_FALSE(e.complete);
    EXPECT_EQ(e.root->childCount(), 0) << "the paragraph being read is dropped";
  }
  WikiDocDoc inner(u"a.b/c(d)\n");  // the signs inside a word are text
  EXPECT_TRUE(inner.complete);
  EXPECT_EQ(Text(inner.block(0), 0), u"a.b/c(d)");
}

TEST(WikiParse, BreaksAndPictures) {
  WikiDocDoc d(u"a<br>b<BR/>c !x/y.png!!{width:100}.z.png!\n");
  ASSERT_TRUE(d.complete);
  Node* p = d.block(0);
  ASSERT_EQ(p->childCount(), 7);
  EXPECT_TRUE(p->child(1)->isBreak());
  EXPECT_TRUE(p->child(3)->isBreak());
  auto* bare = static_cast<Table::ImageElement*>(p->child(5));
  auto* sized = static_cast<Table::ImageElement*>(p->child(6));
  EXPECT_EQ(bare->fileName, u"x\\y.png");
  EXPECT_EQ(bare->width, -1);
  EXPECT_EQ(sized->fileName, u"z.png");
  EXPECT_EQ(sized->width, 100);
  WikiDocDoc blank(u"a<br />\n");  // a blank before the slash
  EXPECT_FALSE(blank.complete);
}

TEST(WikiParse, LongRunsGoOnAsFurtherRunsAndErrorsKeepCompleteBlocks) {
  std::u16string text(5000, u'あ');
  WikiDocDoc d((text + u"\n").c_str());
  ASSERT_TRUE(d.complete);
  Node* p = d.block(0);
  size_t total = 0;
  for (int i = 0; i < p->childCount(); ++i) {
    EXPECT_LE(Text(p, i).size(), 1023u);
    total += Text(p, i).size();
  }
  EXPECT_EQ(total, 5000u);
  EXPECT_EQ(p->childCount(), 5);

  WikiDocDoc partial(u"one\n|a|\n|b|\n|c\n");
  EXPECT_FALSE(partial.complete);
  ASSERT_EQ(partial.root->childCount(), 2);
  EXPECT_EQ(partial.table(1)->rows.size(), 2u) << "complete rows stay";
}

TEST(WikiParse, TreeOperationsAndHtml) {
  WikiDocDoc d(u"p. hi<br>\n|\\2{background:#123456}.a|\n|/3.b|c|\n");
  ASSERT_TRUE(d.complete);
  EXPECT_EQ(Wiki_html(d.root),
            u"<p>\nhi<br/>\n</p>\n"
            u"<table width='960' border='0' align='center' cellpadding='0' cellspacing='0'>\n"
            u"<tr>\n<td valign='center' bgcolor='#123456' colspan='2'>\na</td>\n</tr>\n"
            u"<tr>\n<td valign='center' bgcolor='#000000' rowspan='3'>\nb</td>\n"
            u"<td valign='center' bgcolor='#000000'>\nc</td>\n</tr>\n</table>");
  int before = Wiki_liveNodes();
  Node* copy = d.root->clone();
  EXPECT_EQ(copy->childCount(), 2);
  EXPECT_EQ(static_cast<Table::ElementNode*>(copy->child(1))->tag, u"table");
  EXPECT_FALSE(copy->child(1)->isTable()) << "a clone of a table is a plain element";
  copy->release();
  EXPECT_EQ(Wiki_liveNodes(), before);

  Node* a = new Node;
  Node* b = new Node;
  Node* c = new Node;
  Table::Node_addChild(a, c);
  Table::Node_addChild(b, c);  // moves
  EXPECT_EQ(a->childCount(), 0);
  EXPECT_EQ(c->parent, b);
  c->release();
  a->release();
  b->release();
  EXPECT_EQ(Wiki_liveNodes(), before);
}

// ---------------------------------------------------------------------------------------------

class WikiLayout : public ::testing::Test {
protected:
  WikiContext context;
  void SetUp() override {
    context.L = 30;
    context.A = 26;
    Wiki_setPageSize(960, 288);
  }
  void TearDown() override { WikiLayout_resetForTests(); }
};

TEST_F(WikiLayout, FlowsWrapOnTheGrid) {
  WikiDocDoc d((std::u16string(40, u'字') + u"\n").c_str());
  d.block(0)->layout(&context);
  EXPECT_EQ(d.block(0)->height, 60);  // 31 characters fit 946
  WikiDocDoc b(u"a<br>b<br><br>c\n");
  EXPECT_EQ(Wiki_flowHeight(&context, 946, b.block(0)), 120);
}

TEST_F(WikiLayout, ColumnsShareThePageWidth) {
  WikiDocDoc d((u"|" + std::u16string(4, u'x') + u"|" + std::u16string(10, u'y') + u"|\n").c_str());
  // natural widths 120 and 300 step to 134 and 314 (the margins)
  d.table(0)->layoutTable(&context);
  const auto& row = d.table(0)->rows[0];
  int64_t a = 134, b = 314;
  EXPECT_EQ(row[0].w, int(a * 961 / (a + b)));
  EXPECT_EQ(row[0].x, 0);
  EXPECT_EQ(row[1].x, row[0].w - 1);
  EXPECT_EQ(row[1].x + row[1].w, 960);
  EXPECT_EQ(row[0].h, 44);
}

TEST_F(WikiLayout, MinimumWidthsFixedWidthsAndRowSpans) {
  WikiDocDoc fixed(u"|{width:40}.x|abcdefghijklmnopqrstuvwxyz|\n");
  fixed.table(0)->layoutTable(&context);
  EXPECT_EQ(fixed.table(0)->rows[0][0].w, 50);
  EXPECT_EQ(fixed.table(0)->rows[0][1].w, 960 - 50 + 1);
  // A short column whose share would fall below its minimum keeps the minimum.
  WikiDocDoc d((u"|a|" + std::u16string(2000, u'b') + u"|\n").c_str());
  d.table(0)->layoutTable(&context);
  EXPECT_EQ(d.table(0)->rows[0][0].w, 44);
  EXPECT_EQ(d.table(0)->rows[0][1].x, 43);
  EXPECT_EQ(d.table(0)->rows[0][1].w, 960 - 44 + 1);

  WikiDocDoc span(u"|/2.a<br>b<br>c|x|\n|y|\n");
  auto* t = span.table(0);
  t->layoutTable(&context);
  // the spanning cell: 90 + 14 over two rows; the others 44 each
  EXPECT_EQ(t->rows[0][0].h, 104 / 2 * 2 - 1);
  ASSERT_EQ(t->rows[1].size(), 1u);
  EXPECT_GT(t->rows[1][0].x, 0) << "the second row's cell sits beside the spanning one";
  EXPECT_EQ(t->rows[1][0].x, t->rows[0][1].x);
  EXPECT_EQ(t->tableHeight, 104 / 2 * 2 - 2);

  WikiDocDoc after(u"|a|/2.b|\n|c|d|\n");  // a cell after the spanned column goes into a new column
  after.table(0)->layoutTable(&context);
  const auto& r1 = after.table(0)->rows[1];
  EXPECT_EQ(r1[1].x, r1[0].x + r1[0].w + after.table(0)->rows[0][1].w - 2);
  EXPECT_EQ(r1[1].x + r1[1].w, 960);
}

// Spans beyond the page: a table has at most kWikiMaxColumns (64) columns; a span reaching past
// the last one ends there and a cell starting past it is left out (w 0, not drawn), however
// large the spans and however many such cells a row holds.
TEST_F(WikiLayout, ATableKeepsItsFirst64Columns) {
  auto row = [](int cells, const char16_t* cell) {
    std::u16string text = u"|";
    for (int i = 0; i < cells; ++i) text += std::u16string(cell) + u"|";
    return text + u"\n";
  };
  WikiDocDoc wide(row(2, u"\\1000000.a").c_str());
  auto* t = wide.table(0);
  t->layoutTable(&context);
  EXPECT_EQ(t->rows[0][0].x, 0);
  EXPECT_EQ(t->rows[0][0].w, 960) << "the first cell takes every column of the page";
  EXPECT_EQ(t->rows[0][1].w, 0) << "the second starts past the last column";
  EXPECT_EQ(t->rows[0][1].h, 0);

  WikiDocDoc cut(u"|\\60.a|\\10.b|c|\n"), four(u"|\\60.a|\\4.b|\n");
  cut.table(0)->layoutTable(&context);
  four.table(0)->layoutTable(&context);
  const auto& r = cut.table(0)->rows[0];
  EXPECT_EQ(r[1].x, four.table(0)->rows[0][1].x) << "a span reaching past the last column ends there";
  EXPECT_EQ(r[1].w, four.table(0)->rows[0][1].w);
  EXPECT_EQ(r[2].w, 0);

  // Thousands of such cells (past 2,147 their columns would not fit an int) cost one each.
  WikiDocDoc many(row(3000, u"\\1000000.a").c_str());
  Table_layoutDocument(&context, many.root);
  EXPECT_EQ(many.table(0)->rows[0][0].w, 960);
  EXPECT_EQ(many.table(0)->rows[0][2999].w, 0);

  // Cells spanning every row take a column each until the columns run out.
  std::u16string rows;
  for (int i = 0; i < 70; ++i) rows += u"|/1000000.|\n";
  WikiDocDoc tall(rows.c_str());
  auto* tt = tall.table(0);
  tt->layoutTable(&context);
  // A row span reaching past the last row ends there too: both cells end at the table's end.
  EXPECT_EQ(tt->rows[0][0].y + tt->rows[0][0].h, tt->tableHeight + 1);
  EXPECT_EQ(tt->rows[63][0].y + tt->rows[63][0].h, tt->tableHeight + 1);
  EXPECT_GT(tt->rows[63][0].w, 0);
  EXPECT_GT(tt->rows[63][0].x, tt->rows[62][0].x);
  EXPECT_EQ(tt->rows[64][0].w, 0);
  EXPECT_EQ(tt->rows[69][0].w, 0);
}

TEST_F(WikiLayout, BlocksStackAndRecordAnchors) {
  WikiDocDoc d(u"|a|\n" u"p(#ac). one\n" u"p(#ac). two\n" u"three\n");
  int height = Table_layoutDocument(&context, d.root);
  const auto& starts = Wiki_blockStarts();
  ASSERT_EQ(starts.size(), 4u);
  int table = d.table(0)->tableHeight;
  EXPECT_EQ(table, 43);
  EXPECT_EQ(starts[1], table);
  int y = 0;
  ASSERT_TRUE(Wiki_anchor(u"#ac", &y));
  EXPECT_EQ(y, table + 30) << "a paragraph after a table starts a line lower";
  EXPECT_EQ(starts[2], table + 30 + 30 + 30);
  EXPECT_EQ(starts[3], starts[2] + 60);
  EXPECT_EQ(height, starts[3] + 60);
  EXPECT_FALSE(Wiki_anchor(u"#sa", &y));
}

TEST(WikiClip, LinesAreCutToTheRectangle) {
  RectF r{0, 0, 100, 50};
  struct Case {
    float x0, y0, x1, y1;
    bool inside;
    float cx0, cy0, cx1, cy1;
  } cases[] = {
      {10, 10, 90, 10, true, 10, 10, 90, 10},
      {-10, 10, 110, 10, true, 0, 10, 100, 10},
      {10, -20, 10, 80, true, 10, 0, 10, 50},
      {-10, -10, -5, 60, false, 0, 0, 0, 0},
      {120, 10, 150, 40, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    float x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    ASSERT_EQ(Wiki_clipLine(r, &x0, &y0, &x1, &y1), c.inside);
    if (!c.inside) continue;
    EXPECT_FLOAT_EQ(x0, c.cx0);
    EXPECT_FLOAT_EQ(y0, c.cy0);
    EXPECT_FLOAT_EQ(x1, c.cx1);
    EXPECT_FLOAT_EQ(y1, c.cy1);
  }
}

}  // namespace
