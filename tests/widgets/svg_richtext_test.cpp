// SVGUIRICHTEXT: the "%" escapes, the settings a record gives the rich text, and the text of the
// element reaching its RICHTEXT3D.
#include <gtest/gtest.h>

#include "scene/rich_text3d.h"
#include "widget_fixture.h"
#include "widgets/svg_richtext.h"
#include "widgets/widget_attrs.h"

namespace widgettest {
namespace {

using svgtest::Doc;

TEST(RichTextEscapes, PercentAndDigitsBecomeAnExternalCharacter) {
  // An escape is a percent sign and one or two digits, written out as the unit 6 followed by the
  // number: "%12x" gives 6, 12 and "x", and in "%123" the third digit stays text. A doubled
  // percent is kept as both signs and starts no escape. The literals are split before "b" because
  // a hex escape in C++ would take that letter as another digit.
  struct Case {
    std::u16string text, expanded;
  } cases[] = {
      {u"a%5b", u"a\x06\x05" u"b"}, {u"%12x", u"\x06\x0c" u"x"}, {u"%123", u"\x06\x0c" u"3"},
      {u"%%", u"%%"},               {u"%%5", u"%%5"},            {u"ab%", u"ab%"},
      {u"%a", u"%a"},               {u"%07", u"\x06\x07"},       {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(SVGUIRichText_expand(c.text.c_str()), c.expanded) << Text_ToUtf8(c.text);
  EXPECT_EQ(SVGUIRichText_expand(nullptr), u"");
}

TEST(RichTextEscapes, TheTextStopsAt1023Units) {
  // Of the 1023 units, room1 leaves one free and room2 leaves two, just enough for a whole escape.
  std::u16string room1(1022, u'a'), room2(1021, u'a');
  EXPECT_EQ(SVGUIRichText_expand((room1 + u"%5").c_str()), room1 + u"\x06") << "one unit left: the code alone";
  EXPECT_EQ(SVGUIRichText_expand((room2 + u"%5").c_str()), room2 + u"\x06\x05");
  // No digit follows, so the percent is plain text; it takes the last unit and the "x" is cut.
  EXPECT_EQ(SVGUIRichText_expand((room1 + u"%x").c_str()), room1 + u"%");
  EXPECT_EQ(SVGUIRichText_expand(std::u16string(2000, u'b').c_str()).size(), 1023u);
}

class SvgRichText : public WidgetTest {};

TEST_F(SvgRichText, TheRecordGivesTheSettings) {
  // The alignment packs two hex digits: the low one is horizontal (left 0, centre 1, right 2), the
  // high one vertical (top 0, middle 1, bottom 2). Right and middle therefore give 0x12, and
  // centred both ways is the default. A six-digit colour becomes opaque, while eight digits bring
  // their own alpha.
  struct Case {
    const char16_t* attributes;
    uint32_t text, outline;
    int alignment;
  } cases[] = {
      {u"", 0xFFFFFFFF, 0, 0x11},
      {u" color='#ff0000' edge_color='#80000000'", 0xFFFF0000, 0x80000000, 0x11},
      {u" color='' edge_color=''", 0xFFFFFFFF, 0, 0x11},
      {u" align='LEFT' valign='top'", 0xFFFFFFFF, 0, 0x00},
      {u" align='center' valign='bottom'", 0xFFFFFFFF, 0, 0x21},
      {u" align='right' valign='middle'", 0xFFFFFFFF, 0, 0x12},
  };
  for (const Case& c : cases) {
    Load(Doc(u"<ui:richtext id='r' x='3' y='4' width='20.7' height='10.2' fontsize='18' ruby='true'" +
             std::u16string(c.attributes) + u"/>"));
    // The settings are computed from the record and the element alone, so they can be checked
    // without the text layer.
    SVGUIRichTextStyle style =
        SVGUIRichText_style(static_cast<SVGRichTextAttrs*>(Node(u"r")->attributes), Element(u"r"));
    EXPECT_EQ(style.textColour, c.text) << Text_ToUtf8(c.attributes);
    EXPECT_EQ(style.outlineColour, c.outline) << Text_ToUtf8(c.attributes);
    EXPECT_EQ(style.alignment, c.alignment) << Text_ToUtf8(c.attributes);
    // 20.7 and 10.2 lose their fractions. The element's position is kept apart from the box, in
    // the offsets.
    EXPECT_EQ(style.box.right, 20);
    EXPECT_EQ(style.box.bottom, 10);
    EXPECT_EQ(style.offsetX, 3);
    EXPECT_EQ(style.offsetY, 4);
    EXPECT_EQ(style.fontSize, 18);
    EXPECT_TRUE(style.ruby);
    EXPECT_EQ(style.fontScale, 1.0f);
  }
  Load(Doc(u"<ui:richtext id='r' font-scale='0.5'/>"));
  EXPECT_EQ(SVGUIRichText_style(static_cast<SVGRichTextAttrs*>(Node(u"r")->attributes), Element(u"r")).fontScale, 0.5f);
}

TEST_F(SvgRichText, TheElementsTextAndLaterTextsReachTheRichText) {
  Load(Doc(u"<ui:richtext id='r' width='40' height='20'>coin %3 x</ui:richtext>"));
  FrameLayer* layer = Node(u"r")->layer;
  ASSERT_TRUE(SVGUIRichText_is(layer));
  FrameLayer* text = SVGUIRichText_getText(layer);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->flags & FL_VISIBLE);
  EXPECT_EQ(std::u16string(RichText3D_getText(text)), u"coin \x06\x03 x");
  // A text set later goes through the same expansion as the element's own: both digits of "%10"
  // are taken, giving the unit 10.
  SVGNode_setText(Node(u"r"), u"%10!");
  EXPECT_EQ(std::u16string(RichText3D_getText(text)), u"\x06\x0a!");
}

}  // namespace
}  // namespace widgettest
