// The wiki dialog inside the running sample game (screen_game.h): it opens over the game screen,
// which is invisible meanwhile, draws the sample page in its "right" element (cell fills probed
// in the frame), scrolls by keys and wheel within the bar's range, glides to a section's anchor
// in 0.3 s, and closes on cancel with 1 and the cancel sound, the game screen visible again.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "common/pointer_input.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "screen_game.h"
#include "screens/wiki_dialog.h"
#include "screens/wiki_doc.h"
#include "screens/wiki_layout.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"

namespace {

using screentest::Near;
using screentest::ScreenGame;

FrameLayer* WikiDialogGameScreen() { return System_GetScreen(SCREEN_GAME); }

constexpr int kLeft = 180, kTop = 60;  // the sample's "right" element, in the 1024 x 576 design

class WikiDialogTest : public ScreenGame {};

// The frame pixel at page point (x, y) seen at scroll position s.
uint32_t PagePixel(int x, int y, int s) {
  return ScreenGame::Pixel((kLeft + x) * 5 / 4, (kTop + y - s) * 5 / 4);
}

TEST_F(WikiDialogTest, TheSamplePageShowsItsTablesAndASectionButtonGlidesToItsAnchor) {
  ASSERT_TRUE(Run([] {
    FrameLayer* parent = WikiDialogGameScreen();
    FrameLayer* dialog = Wiki_show(parent);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(parent->alpha, 0.0f) << "the parent is invisible while the dialog is open";
    ASSERT_NE(Wiki_textLayer(), nullptr);
    EXPECT_EQ(Wiki_pageWidth(), 780);
    EXPECT_EQ(Wiki_viewHeight(), 480);
    Table::Node* root = Wiki_root();
    ASSERT_NE(root, nullptr);
    int y = 0;
    for (const char16_t* anchor : {u"#ac", u"#sa", u"#sg", u"#br", u"#ss", u"#bf", u"#aw"})
      EXPECT_TRUE(Wiki_anchor(anchor, &y)) << Text_ToUtf8(anchor);
    ScreenGame::Frames(3);

    // The header cell of the first table: its fill inside the margin.
    auto* table = static_cast<Table::TableElement*>(root->child(1));
    ASSERT_TRUE(table->isTable());
    const Table::Cell& header = table->rows[0][0];
    int top = Wiki_blockStarts()[1];
    EXPECT_TRUE(Near(PagePixel(header.x + 3, top + header.y + 3, 0), 0x333355)) << std::hex << PagePixel(header.x + 3, top + header.y + 3, 0);
    EXPECT_TRUE(Near(PagePixel(header.x, top + header.y + 10, 0), 0xFFFFFF)) << "the cell's outline";

    // "#sa" (button 2): half way at 0.15 s, there at 0.3 s; its table's first cell at the top.
    int anchor = 0;
    ASSERT_TRUE(Wiki_anchor(u"#sa", &anchor));
    Wiki_onCommand(dialog, 14, 0, 0);
    ScreenGame::Frames(9);
    float half = Wiki_scrollValue();
    EXPECT_GT(half, 0.0f);
    EXPECT_LT(half, float(anchor));
    ScreenGame::Frames(12);
    EXPECT_EQ(Wiki_scrollValue(), float(anchor));
    auto* places = static_cast<Table::TableElement*>(root->child(3));
    ASSERT_TRUE(places->isTable());
    const Table::Cell& garden = places->rows[0][0];
    int tableTop = Wiki_blockStarts()[3];
    EXPECT_TRUE(Near(PagePixel(garden.x + 3, tableTop + garden.y + 3, anchor), 0x224433))
        << std::hex << PagePixel(garden.x + 3, tableTop + garden.y + 3, anchor);

    // Cancel closes with 1 and the cancel sound; the parent shows again.
    Wiki_onCommand(dialog, 2, 0, 0);
    EXPECT_EQ(ScreenGame::ModalEnd(0), 1);
    Wiki_close(dialog);
    EXPECT_EQ(parent->alpha, 1.0f);
    EXPECT_EQ(Wiki_document(), nullptr);
  }));
}

TEST_F(WikiDialogTest, KeysAndTheWheelScrollWithinTheBarsRange) {
  std::string page;
  for (int i = 0; i < 60; ++i) page += "line " + std::to_string(i) + "\r\n";
  std::ofstream(game / "data" / "screen" / "wiki" / "wiki.txt", std::ios::binary) << page;
  ASSERT_TRUE(Run([] {
    FrameLayer* dialog = Wiki_show(WikiDialogGameScreen());
    FrameLayer* text = Wiki_textLayer();
    ASSERT_NE(text, nullptr);
    int H = Wiki_viewHeight(), max = Wiki_pageHeight() - H;
    ASSERT_GT(max, 2 * H) << "a page of three views and more";
    FrameLayer* doc = Wiki_document();
    for (int k = 1; (k - 1) * H < max; ++k) {
      Wiki_onKey(text, 0, VK_NEXT, 0);
      EXPECT_EQ(SVGLayer2_getScrollValue(doc, 11), std::min(k * H, max)) << "page " << k;
    }
    ScreenGame::Frames(20);
    EXPECT_EQ(Wiki_scrollValue(), float(max));
    Wiki_onKey(text, 0, VK_UP, 0);
    EXPECT_EQ(SVGLayer2_getScrollValue(doc, 11), max - 168);
    ScreenGame::Frames(20);
    for (int k = 0; k < 4; ++k) Wiki_onMouse(text, 6, WPARAM(uint32_t(120) << 16));  // notches up
    EXPECT_EQ(SVGLayer2_getScrollValue(doc, 11), std::max(max - 168 - 4 * 168, 0));
    int at = SVGLayer2_getScrollValue(doc, 11);
    Wiki_onKey(text, 0, VK_PRIOR, 0);
    EXPECT_EQ(SVGLayer2_getScrollValue(doc, 11), std::max(at - H, 0));
    for (int k = 0; k * H < max; ++k) Wiki_onKey(text, 0, VK_PRIOR, 0);
    EXPECT_EQ(SVGLayer2_getScrollValue(doc, 11), 0);
    Wiki_close(dialog);
  }));
}

// A page shorter than the view has nothing to scroll: the bar's range stays 0 to 0, so neither
// Page Up nor Page Down moves the page off its place.
TEST_F(WikiDialogTest, APageShorterThanTheViewStaysInPlace) {
  std::ofstream(game / "data" / "screen" / "wiki" / "wiki.txt", std::ios::binary) << "line 0\r\nline 1\r\n";
  ASSERT_TRUE(Run([] {
    FrameLayer* dialog = Wiki_show(WikiDialogGameScreen());
    FrameLayer* text = Wiki_textLayer();
    ASSERT_NE(text, nullptr);
    ASSERT_LT(Wiki_pageHeight(), Wiki_viewHeight());
    FrameLayer* doc = Wiki_document();
    for (uint32_t key : {VK_PRIOR, VK_UP, VK_NEXT, VK_DOWN}) {
      Wiki_onKey(text, 0, key, 0);
      EXPECT_EQ(SVGLayer2_getScrollValue(doc, 11), 0) << "key " << key;
    }
    ScreenGame::Frames(20);
    EXPECT_EQ(Wiki_scrollValue(), 0.0f);
    Wiki_close(dialog);
  }));
}

// The inked runs of columns (glyphs) of a band of the frame, the band given in page units of the
// wiki's text layer: each glyph's columns and the rows its white fill covers, on the back buffer.
struct Glyph {
  int left, right, top, bottom;
};

std::vector<Glyph> GlyphsOfBand(float pageTop, float pageBottom, float pageWidth) {
  std::vector<Glyph> glyphs;
  FrameLayer* text = Wiki_textLayer();
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!Pointer_layerToBackBuffer(text, 0, pageTop, &x0, &y0) || !Pointer_layerToBackBuffer(text, pageWidth, pageBottom, &x1, &y1))
    return glyphs;
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  WndRect dst;
  int bw = 0, bh = 0;
  Screen_getSize(&bw, &bh);
  if (!Headless_LastFrame(&px, &w, &h, &dst) || int(w) != bw || int(h) != bh) return glyphs;
  auto ink = [&](int x, int y) {
    uint32_t c = px[size_t(y) * w + size_t(x)];
    return std::min({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}) > 160;  // the white fill
  };
  Glyph current{-1, -1, 1 << 30, -1};
  for (int x = int(x0); x <= int(x1) && x < int(w); ++x) {
    int top = -1, bottom = -1;
    for (int y = std::max(int(y0), 0); y <= int(y1) && y < int(h); ++y)
      if (ink(x, y)) {
        if (top < 0) top = y;
        bottom = y;
      }
    if (top >= 0) {
      if (current.left < 0) current.left = x;
      current.right = x;
      current.top = std::min(current.top, top);
      current.bottom = std::max(current.bottom, bottom);
    } else if (current.left >= 0) {
      glyphs.push_back(current);
      current = Glyph{-1, -1, 1 << 30, -1};
    }
  }
  if (current.left >= 0) glyphs.push_back(current);
  return glyphs;
}

// Characters stand on one baseline with the spacing of their font: "。" at the foot of its line
// (not raised like a degree sign), Latin letters with and without ascenders ending on the same
// row, no wide gaps between the letters of a word, and lines that wrap where the letters fill
// the page's width.
TEST_F(WikiDialogTest, CharactersStandOnTheLinesBaselineWithTheirFontsSpacing) {
  // CP932: "エ。エ。エ", then "abdhkx".
  std::ofstream(game / "data" / "screen" / "wiki" / "wiki.txt", std::ios::binary)
      << "\x83\x47\x81\x42\x83\x47\x81\x42\x83\x47\r\nabdhkx\r\n" << std::string(100, 'a') << "\r\n";
  ASSERT_TRUE(Run([] {
    FrameLayer* dialog = Wiki_show(WikiDialogGameScreen());
    ASSERT_NE(Wiki_textLayer(), nullptr);
    ScreenGame::Frames(5);
    float width = float(Wiki_pageWidth());
    // The first paragraph's line is page rows 0 to 30, the second's 60 to 90 (a line's gap).
    std::vector<Glyph> kana = GlyphsOfBand(0, 36, width);
    ASSERT_EQ(kana.size(), 5u) << "エ。エ。エ";
    const Glyph& e = kana[0];
    int height = e.bottom - e.top;
    ASSERT_GT(height, 10);
    for (int i : {1, 3}) {
      const Glyph& stop = kana[size_t(i)];
      EXPECT_GT(stop.top - e.top, height / 2) << "\"。\" " << i << " sits in the lower half of the line";
      EXPECT_GE(stop.bottom, e.bottom - 1) << "\"。\" " << i << " reaches the baseline (as the rich text draws it, a little below)";
      EXPECT_LE(stop.bottom - e.bottom, height / 2) << "\"。\" " << i;
    }
    for (int i : {2, 4}) EXPECT_NEAR(kana[size_t(i)].bottom, e.bottom, 1) << "エ " << i;

    std::vector<Glyph> latin = GlyphsOfBand(56, 96, width);
    ASSERT_EQ(latin.size(), 6u) << "abdhkx";
    // Back-buffer pixels per page unit.
    float left = 0, right = 0, y = 0;
    ASSERT_TRUE(Pointer_layerToBackBuffer(Wiki_textLayer(), 0, 0, &left, &y));
    ASSERT_TRUE(Pointer_layerToBackBuffer(Wiki_textLayer(), width, 0, &right, &y));
    float scale = (right - left) / width;
    for (size_t i = 1; i < latin.size(); ++i) {
      EXPECT_NEAR(latin[i].bottom, latin[0].bottom, 1) << "letter " << i << " on the baseline of \"a\"";
      EXPECT_LE(float(latin[i].left - latin[i - 1].right), 7 * scale) << "the gap before letter " << i;
    }

    // A paragraph wraps where its letters, at their own advance, fill the page's width.
    int advance = Wiki_charAdvance(u'a');
    EXPECT_LT(advance, 30) << "a half-width letter";
    int perLine = (Wiki_pageWidth() - 2 * kWikiMargin) / advance;
    EXPECT_EQ(Wiki_root()->child(2)->height, (100 + perLine - 1) / perLine * 30);
    Wiki_close(dialog);
  }));
}

}  // namespace
