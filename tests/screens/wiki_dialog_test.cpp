// The wiki dialog inside the running sample game (screen_game.h): it opens over the game screen,
// which is invisible meanwhile, draws the sample page in its "right" element (cell fills probed
// in the frame), scrolls by keys and wheel within the bar's range, glides to a section's anchor
// in 0.3 s, and closes on cancel with 1 and the cancel sound, the game screen visible again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/log_capture.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "screen_game.h"
#include "screens/wiki_dialog.h"
#include "screens/wiki_doc.h"
#include "screens/wiki_layout.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"

namespace {

using screentest::Near;
using screentest::ScreenGame;

FrameLayer* GameScreen() { return System_GetScreen(300); }

constexpr int kLeft = 180, kTop = 60;  // the sample's "right" element, in the 1024 x 576 design

class WikiDialogTest : public ScreenGame {};

// The frame pixel at page point (x, y) seen at scroll position s.
uint32_t PagePixel(int x, int y, int s) {
  return ScreenGame::Pixel((kLeft + x) * 5 / 4, (kTop + y - s) * 5 / 4);
}

TEST_F(WikiDialogTest, TheSamplePageShowsItsTablesAndASectionButtonGlidesToItsAnchor) {
  ASSERT_TRUE(Run([] {
    FrameLayer* parent = GameScreen();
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
    {
      LogCapture log;
      Wiki_onCommand(dialog, 2, 0, 0);
      EXPECT_TRUE(log.contains(u"App_EndModal 1"));
    }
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
    FrameLayer* dialog = Wiki_show(GameScreen());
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
    FrameLayer* dialog = Wiki_show(GameScreen());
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

}  // namespace
