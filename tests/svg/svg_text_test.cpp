// Text laid out from SVG fonts: glyph copies in text order, the missing-glyph, dropped
// characters, tabs, the advance of the font, vertical text, a textPath, a font-face without
// units-per-em, and the text set again.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/text.h"
#include "svg_fixture.h"

namespace svgtest {
namespace {

// Font units: A advances 500, B takes the font's 600, the missing-glyph 400; 1000 per em.
const std::u16string kFonts =
    u"<defs>"
    u"<font horiz-adv-x='600'><font-face font-family='Test' units-per-em='1000'/>"
    u"<missing-glyph horiz-adv-x='400'><path d='M 0 0 L 400 0' stroke='white'/></missing-glyph>"
    u"<glyph unicode='A' horiz-adv-x='500'><path d='M 0 0 L 250 700 L 500 0' stroke='white'/></glyph>"
    u"<glyph unicode='B'><path d='M 0 0 L 0 700' stroke='white'/></glyph>"
    u"</font>"
    u"<font horiz-adv-x='500'><font-face font-family='Sparse' units-per-em='1000'/>"
    u"<glyph unicode='A'><path d='M 0 0 L 500 0'/></glyph></font>"
    u"<font horiz-adv-x='500'><font-face font-family='NoEm'/>"
    u"<glyph unicode='A'><path d='M 0 0 L 500 0'/></glyph></font>"
    u"<path id='down' d='M 0 0 L 0 100'/>"
    u"</defs>";

struct Placed {
  std::string character;
  float m11, m12, m21, m22, m41, m42;
};

class SvgText : public SvgTest {
protected:
  std::vector<Placed> Glyphs(const char16_t* id) {
    std::vector<Placed> out;
    FrameLayer* text = Node(id)->layer;
    for (int i = 0; i < SVGText_glyphCount(text); ++i) {
      SVGNode* glyph = SVGNode_fromElement(SVGText_glyphAt(text, i));
      EXPECT_NE(glyph, nullptr);
      if (!glyph || !glyph->layer) continue;
      EXPECT_EQ(glyph->layer->parent, text);
      const D3DXMATRIX& m = glyph->layer->matrix;
      out.push_back({Text_ToUtf8(glyph->layer->text ? glyph->layer->text : u""), m._11, m._12, m._21, m._22, m._41,
                     m._42});
    }
    return out;
  }
};

void ExpectPlaced(const std::vector<Placed>& got, const std::vector<Placed>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(what + " glyph " + std::to_string(i));
    EXPECT_EQ(got[i].character, want[i].character);
    EXPECT_NEAR(got[i].m11, want[i].m11, 1e-5);
    EXPECT_NEAR(got[i].m12, want[i].m12, 1e-5);
    EXPECT_NEAR(got[i].m21, want[i].m21, 1e-5);
    EXPECT_NEAR(got[i].m22, want[i].m22, 1e-5);
    EXPECT_NEAR(got[i].m41, want[i].m41, 1e-4);
    EXPECT_NEAR(got[i].m42, want[i].m42, 1e-4);
  }
}

constexpr float s = 20.0f / 1000.0f;  // font size 20 over 1000 units per em

TEST_F(SvgText, GlyphsFollowTheirAdvances) {
  struct Case {
    const char16_t* body;
    std::vector<Placed> want;
  } cases[] = {
      // A at pen 0, B (the font's advance) at 10, X through the missing-glyph at 22, A at 30.
      {u"<text id='t' font-family='test' font-size='20'>ABXA</text>",
       {{"A", s, 0, 0, -s, 0, 0}, {"B", s, 0, 0, -s, 10, 0}, {"X", s, 0, 0, -s, 22, 0}, {"A", s, 0, 0, -s, 30, 0}}},
      // No missing-glyph: X is dropped and the next A takes its place.
      {u"<text id='t' font-family='Sparse' font-size='20'>AXA</text>",
       {{"A", s, 0, 0, -s, 0, 0}, {"A", s, 0, 0, -s, 10, 0}}},
      // Vertical: the pen starts at half the first advance; glyphs go down, centred on x = 0.
      {u"<text id='t' font-family='test' font-size='20' writing-mode='TB'>AB</text>",
       {{"A", s, 0, 0, -s, -5, 10}, {"B", s, 0, 0, -s, -6, 21}}},
      // Along a path going down: turned a quarter, each centred on its distance along it.
      {u"<text id='t' font-family='test' font-size='20'><textPath xlink:href='#down'>AB</textPath></text>",
       {{"A", 0, s, s, 0, 0, 0}, {"B", 0, s, s, 0, 0, 10}}},
      // A font-face without units-per-em counts 1000 per em: finite matrices.
      {u"<text id='t' font-family='NoEm' font-size='20'>A</text>", {{"A", s, 0, 0, -s, 0, 0}}},
      // A family the document has no font for lays nothing out.
      {u"<text id='t' font-family='Other' font-size='20'>AB</text>", {}},
  };
  for (const Case& c : cases) {
    Load(Doc(kFonts + c.body));
    ASSERT_NE(Node(u"t"), nullptr);
    ASSERT_NE(Node(u"t")->layer, nullptr);
    ExpectPlaced(Glyphs(u"t"), c.want, Text_ToUtf8(c.body));
  }
}

TEST_F(SvgText, TheTextLayerStandsAtXPlusDxAndSettingTextLaysOutAgain) {
  Load(Doc(kFonts + u"<text id='t' x='10' dx='2' y='30' dy='-1' font-family='test' font-size='20'>A</text>"));
  FrameLayer* layer = Node(u"t")->layer;
  EXPECT_FLOAT_EQ(layer->matrix._41, 12);
  EXPECT_FLOAT_EQ(layer->matrix._42, 29);
  XmlNode* first = SVGText_glyphAt(layer, 0);
  ASSERT_NE(first, nullptr);
  // Tabs are skipped entirely.
  SVGNode_setText(Node(u"t"), u"B\tA");
  ExpectPlaced(Glyphs(u"t"), {{"B", s, 0, 0, -s, 0, 0}, {"A", s, 0, 0, -s, 12, 0}}, "set text");
  int nodes = state_->nodeCount;
  SVGNode_setText(Node(u"t"), u"");
  EXPECT_EQ(SVGText_glyphCount(layer), 0);
  EXPECT_EQ(state_->nodeCount, nodes - 4);  // two glyph groups and their two paths freed
}

TEST_F(SvgText, EvaluatingAnUnchangedTextAsksForNoFrame) {
  Load(Doc(kFonts + u"<text id='t' x='10' dx='2' y='30' font-family='test' font-size='20'>A</text>"));
  Eval(0);
  ASSERT_TRUE(FrameLayer_renderFrame(Root()));
  ASSERT_FALSE(Render_needsDraw());
  Eval(0.5f);
  EXPECT_FALSE(Render_needsDraw()) << "the text layer was given the matrix it had";
  EXPECT_FLOAT_EQ(Node(u"t")->layer->matrix._41, 12);
}

TEST_F(SvgText, GlyphCopiesTakeTheTextsEventsAndDraw) {
  Load(Doc(kFonts + u"<text id='t' x='10' y='30' font-family='test' font-size='20' opacity='0.5'>B</text>"));
  Eval(0);
  SVGNode* glyph = SVGNode_fromElement(SVGText_glyphAt(Node(u"t")->layer, 0));
  ASSERT_NE(glyph, nullptr);
  Draw();
  // B is a vertical stroke 700 units up from the baseline: 14 pixels at x = 10 + 6 - 6.
  EXPECT_NEAR(int(Pixel(10, 25) & 0xFF), 127, 2);
  EXPECT_EQ(Pixel(12, 25), 0u);
  // Freeing the document frees the copies too.
  XmlDocument_free(SVGLayerState_detach(state_));
  EXPECT_EQ(state_->nodeCount, 0);
}

TEST_F(SvgText, AGlyphWritingItsOwnFontDoesNotRecurse) {
  Load(Doc(u"<defs><font horiz-adv-x='500'><font-face font-family='Loop' units-per-em='1000'/>"
           u"<glyph unicode='A'><text font-family='Loop'>A</text></glyph></font></defs>"
           u"<text id='t' font-family='Loop' font-size='20'>AA</text>"));
  EXPECT_EQ(SVGText_glyphCount(Node(u"t")->layer), 2);
}

}  // namespace
}  // namespace svgtest
