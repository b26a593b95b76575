// The widget elements' attribute records, their operation tables, and the state switches of
// their state elements.
#include <gtest/gtest.h>

#include "base/str_pool.h"
#include "svg/color_value.h"
#include "widget_fixture.h"
#include "widgets/widget_attrs.h"

namespace widgettest {
namespace {

using svgtest::Doc;

// Adds nothing to WidgetTest; it only gives these tests a suite name of their own while keeping
// its set-up, so each test starts with the widgets' services filled in and loads its own document.
class WidgetAttrs : public WidgetTest {};

// Runs through the forms a state reference can take: empty (off), a plain #id (on), url(#id)
// (on_over), an id that the document lacks (off_over). The first and the last both end as null, so
// only the log tells them apart.
TEST_F(WidgetAttrs, StateReferencesLogOnlyWhenTheyNameAMissingElement) {
  Load(Doc(u"<g id='lit' opacity='0'/>"
           u"<ui:button id='b' off='' on='#lit' off_over='#nope' on_over='url(#lit)'/>"));
  auto* r = static_cast<SVGButtonAttrs*>(Node(u"b")->attributes);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->element, Element(u"b"));
  EXPECT_EQ(r->off, nullptr);
  EXPECT_EQ(r->on, Element(u"lit"));
  EXPECT_EQ(r->onOver, Element(u"lit"));
  EXPECT_EQ(r->offOver, nullptr);
  // This has to hold for the count below to mean anything: find and rfind also agree when the text
  // occurs nowhere.
  EXPECT_TRUE(log_->contains(u"svg link error : #nope\n"));
  // The empty one and the ones left out wrote nothing.
  EXPECT_EQ(log_->text().find(u"svg link error"), log_->text().rfind(u"svg link error"));
}

TEST_F(WidgetAttrs, IncludeEnableIsTrueWhenMissingOrTrueInAnyCase) {
  struct Case {
    const char16_t* attribute;
    bool enabled;
  } cases[] = {{u"", true}, {u" enable='TRUE'", true}, {u" enable='true'", true}, {u" enable='yes'", false},
               {u" enable='false'", false}};
  // The document is loaded anew on each pass, so the record is fetched again inside the loop and
  // not kept across passes.
  for (const Case& c : cases) {
    Load(Doc(u"<ui:include id='i'" + std::u16string(c.attribute) + u"/>"));
    auto* r = static_cast<SVGIncludeAttrs*>(Node(u"i")->attributes);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->enable, c.enabled) << Text_ToUtf8(c.attribute);
    EXPECT_EQ(r->opacity.base, 1.0f);
  }
}

// Each word goes through both readers, so a row also shows that a word of one kind gives 0 in the
// other: "VERTICAL" is no ime mode and "ACTIVE" no alignment. "middle" and the empty text are 0 in
// both.
TEST_F(WidgetAttrs, KeywordKindsCompareWithoutCase) {
  struct Case {
    const char16_t* text;
    int32_t align;
    int32_t ime;
  } cases[] = {{u"VERTICAL", SVG_ALIGN_VERTICAL, 0}, {u"middle", 0, 0},          {u"Left", SVG_ALIGN_LEFT, 0},
               {u"center", SVG_ALIGN_CENTER, 0},     {u"right", SVG_ALIGN_RIGHT, 0}, {u"top", SVG_ALIGN_TOP, 0},
               {u"bottom", SVG_ALIGN_BOTTOM, 0},     {u"horizontal", SVG_ALIGN_HORIZONTAL, 0},
               {u"ACTIVE", 0, SVG_IME_ACTIVE},      {u"inactive", 0, SVG_IME_INACTIVE},
               {u"Disabled", 0, SVG_IME_DISABLED},   {u"", 0, 0}};
  for (const Case& c : cases) {
    SVGAlignValue align;
    SVGAlignValue_read(&align, c.text);
    SVGImeModeValue ime;
    SVGImeModeValue_read(&ime, c.text);
    EXPECT_EQ(align.kind, c.align) << Text_ToUtf8(c.text);
    EXPECT_EQ(ime.kind, c.ime) << Text_ToUtf8(c.text);
    // The source text is kept in its own case, and also when the word gave kind 0.
    EXPECT_EQ(align.text, c.text);
  }
  Load(Doc(u"<ui:scrollbar id='s' align='VERTICAL' min='-5x' max='20' bar='3.5' inverse='True'/>"
           u"<ui:textedit id='t' ime-mode='disabled' maxlength='12' password='true'/>"));
  auto* bar = static_cast<SVGScrollBarAttrs*>(Node(u"s")->attributes);
  EXPECT_EQ(bar->align.kind, SVG_ALIGN_VERTICAL);
  // The number is read up to the first character that does not fit, so "-5x" counts as -5 and not
  // as an error.
  EXPECT_EQ(bar->min, -5);
  EXPECT_EQ(bar->max, 20);
  EXPECT_EQ(bar->bar, 3.5f);
  EXPECT_TRUE(bar->inverse);
  auto* edit = static_cast<SVGTextEditAttrs*>(Node(u"t")->attributes);
  EXPECT_EQ(edit->imeMode.kind, SVG_IME_DISABLED);
  EXPECT_EQ(edit->maxlength, 12);
  EXPECT_TRUE(edit->password);
  EXPECT_FALSE(edit->readonly);
}

// Covers a colour with text, one with empty text, one left out, and a null pointer; only the first
// is given. Its six digits get full alpha, hence 0xFFFF0000.
TEST_F(WidgetAttrs, AColourWithAnEmptySourceTextCountsAsAbsent) {
  Load(Doc(u"<ui:richtext id='r' color='#ff0000' edge_color=''/>"));
  auto* r = static_cast<SVGRichTextAttrs*>(Node(u"r")->attributes);
  EXPECT_TRUE(SVGColor_isGiven(r->color));
  EXPECT_EQ(r->color->argb, 0xFFFF0000u);
  EXPECT_FALSE(SVGColor_isGiven(r->edgeColor));
  EXPECT_FALSE(SVGColor_isGiven(r->gradeColor));
  EXPECT_FALSE(SVGColor_isGiven(nullptr));
}

TEST_F(WidgetAttrs, RichTextStyleTakesColorEdgeColorWithAHyphenAndFontFamily) {
  Load(Doc(u"<ui:richtext id='r' color='#000000' edge_color='#111111' font-family='A'/>"));
  SVGNode* node = Node(u"r");
  std::vector<XmlAttr> style;
  auto add = [&](const char16_t* name, const char16_t* value) {
    style.push_back(XmlAttr{StrPool_intern(name), StrPool_intern(value), nullptr});
  };
  add(u"color", u"#102030");
  add(u"edge_color", u"#ffffff");  // the attribute's own name is not a style property
  add(u"font-family", u"B");
  SVGNode_applyStyle(node, &style);
  auto* r = static_cast<SVGRichTextAttrs*>(node->attributes);
  EXPECT_EQ(r->color->argb, 0xFF102030u);
  // Still the attribute's value: the style's edge_color entry was passed over.
  EXPECT_EQ(r->edgeColor->argb, 0xFF111111u);
  EXPECT_EQ(std::u16string(StrPool_text(r->fontFamily.base)), u"B");
  style.clear();
  add(u"edge-color", u"#222222");
  SVGNode_applyStyle(node, &style);
  EXPECT_EQ(r->edgeColor->argb, 0xFF222222u);
  // Applying a second style does not reset what the first one set: color is not in it and keeps
  // #102030.
  EXPECT_EQ(r->color->argb, 0xFF102030u);
  for (XmlAttr& a : style) StrPool_release(a.name), StrPool_release(a.value);
}

TEST_F(WidgetAttrs, AnIncludeAnimatesOnlyItsOpacity) {
  Load(Doc(u"<ui:include id='i' opacity='0.2'>"
           u"<animate attributeName='OPACITY' from='0' to='1' dur='2s'/>"
           u"<animate attributeName='x' from='0' to='9' dur='2s'/></ui:include>"
           u"<ui:button id='b' opacity='0.25'/>"));
  // One second into the two-second animation from 0 to 1 gives 0.5. The upper-case attribute name
  // still matches, and the base value stays at 0.2 because the animation does not write to it.
  Eval(1);
  EXPECT_FLOAT_EQ(Opacity(u"i"), 0.5f);
  auto* r = static_cast<SVGIncludeAttrs*>(Node(u"i")->attributes);
  EXPECT_FLOAT_EQ(r->opacity.base, 0.2f);
  // A button has no primary value: its look is its state elements' alone.
  EXPECT_EQ(SVGNode_setAnimValue(Node(u"b"), 0.0f), nullptr);
  // The opacity='0.25' in the markup has no effect on a button, so it reads as fully opaque.
  EXPECT_FLOAT_EQ(Opacity(u"b"), 1.0f);
}

// The animation of a state element as a switch leaves it, at document time 5 s: its begin
// offset tells "at once" (begun its length ago) from "animated" (begun now).
TEST_F(WidgetAttrs, SetActiveSwitchesTheValueAndTheAnimations) {
  // The animation ends 2.5 s after its start (begin 0.5 plus dur 2). An immediate switch at time 5
  // therefore sets the offset to 5 - 2.5 = 2.5, which puts the animation at its end, while an
  // animated switch sets it to 5 and lets it run from there.
  Load(Doc(u"<g id='s' opacity='0.3'><rect id='r'><animate id='a' attributeName='x' from='0' to='9' "
           u"begin='0.5s' dur='2s'/></rect></g>"));
  state_->time = 5;
  // A missing element is accepted and reported as 0, against 1 for a switch that was made.
  EXPECT_EQ(SVGElement_SetActive(nullptr, 1, 1), 0);
  struct Case {
    int on, immediate;
    float opacity;
    bool active;
    float begin;
  } cases[] = {{1, 1, 1.0f, true, 5 - 2.5f}, {1, 0, 1.0f, true, 5}, {0, 0, 0.0f, false, 5}};
  // The rows build on each other, as all of them switch the same element; the last one turns off
  // what the second left on, and the offset still reads 5.
  for (const Case& c : cases) {
    EXPECT_EQ(SVGElement_SetActive(Element(u"s"), c.on, c.immediate), 1);
    EXPECT_FLOAT_EQ(Opacity(u"s"), c.opacity);
    EXPECT_EQ((Node(u"a")->flags & SVG_FLAG_ACTIVE) != 0, c.active) << c.on << c.immediate;
    EXPECT_FLOAT_EQ(Node(u"a")->beginOffset, c.begin) << c.on << c.immediate;
  }
  // The switches replaced the opacity with 1 or 0; this brings back the 0.3 from the markup.
  SVGElement_restoreOpacity(Element(u"s"));
  EXPECT_FLOAT_EQ(Opacity(u"s"), 0.3f);
}

TEST_F(WidgetAttrs, NotifyCallsOnlyForAnEnabledLiveLayer) {
  // Static so that the lambda can count without a capture, which it needs to convert to a plain
  // function pointer. It is set to 0 separately because a static keeps its value if the test runs
  // again in the same process.
  static int calls;
  calls = 0;
  SVGWidgetCallback count = [](FrameLayer*, XmlNode*, int32_t, intptr_t) { ++calls; };
  FrameLayer* layer = Notepad(3);
  SVGWidget_notify(count, layer, nullptr, 0, 0);
  SVGWidget_notify(nullptr, layer, nullptr, 0, 0);
  SVGWidget_notify(count, nullptr, nullptr, 0, 0);
  // Disabled only now, since the first call needs an enabled layer. Of the four calls that one
  // alone counts; the others lack a callback, a layer or the enabled state.
  FrameLayer_SetEnable(layer, 0);
  SVGWidget_notify(count, layer, nullptr, 0, 0);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace widgettest
