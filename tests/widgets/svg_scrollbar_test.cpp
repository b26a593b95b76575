// SVGScrollBar: steps applied to the position, what the owner and the scripts hear, scroll
// records, and the slider images that follow the thumb.
#include <gtest/gtest.h>

#include <algorithm>

#include "svg/svg_records.h"
#include "widget_fixture.h"
#include "widgets/scrollbar3d.h"
#include "widgets/svg_scrollbar.h"

namespace widgettest {
namespace {

using svgtest::Doc;

// A vertical bar over (10, 4)-(20, 44) with a 16-pixel thumb; the three slider pictures are
// groups with a one-second animation.
const char16_t* const kBar =
    u"<g id='n' opacity='0'><rect><animate id='n_a' attributeName='x' from='0' to='1' dur='1s'/></rect></g>"
    u"<g id='o' opacity='0'><rect><animate id='o_a' attributeName='x' from='0' to='1' dur='1s'/></rect></g>"
    u"<g id='f' opacity='0'><rect><animate id='f_a' attributeName='x' from='0' to='1' dur='1s'/></rect></g>"
    u"<ui:scrollbar id='s' x='10' y='4' width='10' height='40' align='vertical' bar='16' min='0' max='100' "
    u"page='10' tabstop='true' slider-normal='#n' slider-over='#o' slider-focus='#f'/>";

class SvgScrollBar : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Load(Doc(kBar));
    NoteScripts();
    layer_ = Node(u"s")->layer;
    ASSERT_TRUE(SVGScrollBar_is(layer_));
    bar_ = SVGScrollBar_getBar(layer_);
    screenOwner_ = FrameLayer_create(u"NOTEPAD", 10, Notepad(9));
    SVGNode_bindHandler(Node(u"s"), 7, OwnerHandler, screenOwner_);
    state_->time = 5;
  }

  // The slider shown and whether it stands at its end.
  std::string Slider(bool* atOnce = nullptr) {
    std::string shown;
    for (const char16_t* id : {u"n", u"o", u"f"}) {
      if (Opacity(id) != 1.0f) continue;
      shown += Text_ToUtf8(id);
      if (atOnce) *atOnce = Node((std::u16string(id) + u"_a").c_str())->beginOffset == 4;
    }
    return shown;
  }

  // The y of the slider pictures' translation.
  float SliderY() {
    SVGTransformRecord* t = Node(u"n")->ops->transform(Node(u"n"));
    return t->base.m[5];
  }

  FrameLayer* layer_ = nullptr;
  FrameLayer* bar_ = nullptr;
  FrameLayer* screenOwner_ = nullptr;
};

TEST_F(SvgScrollBar, IsBuiltFromItsRecord) {
  EXPECT_EQ(ScrollBar3D_getFlags(bar_), uint32_t(SCROLLBAR3D_VERTICAL | SCROLLBAR3D_UNPAGED));
  EXPECT_EQ(ScrollBar3D_getMax(bar_), 100);
  EXPECT_EQ(ScrollBar3D_getPage(bar_), 10);
  EXPECT_EQ(SVGScrollBar_getPosition(layer_), 0);
  EXPECT_TRUE(bar_->flags & FL_TAB_STOP);
  EXPECT_TRUE(bar_->inputMode & IM_ALL_KEYS);
  // Without slider images the "on" element stands in for each; align other than vertical is
  // horizontal.
  Load(Doc(u"<g id='on' opacity='0'/><ui:scrollbar id='s' align='middle' inverse='true' width='40' height='8' on='#on' "
           u"slider-over='#none'/>"));
  FrameLayer* bar = SVGScrollBar_getBar(Node(u"s")->layer);
  EXPECT_EQ(ScrollBar3D_getFlags(bar), uint32_t(SCROLLBAR3D_UNPAGED | SCROLLBAR3D_INVERSE));
  SVGScrollBar_refresh(Node(u"s")->layer);
  EXPECT_FLOAT_EQ(Opacity(u"on"), 1.0f);
}

TEST_F(SvgScrollBar, StepsMoveThePositionAndPageStepsAlwaysEndADrag) {
  struct Case {
    int32_t from;
    int code;
    intptr_t data;
    int32_t to;
    std::vector<std::string> heard;
  } cases[] = {
      {50, 0, 0, 51, {"owner 7 9 0", "script s onChange"}},
      {50, 1, 0, 49, {"owner 7 9 0", "script s onChange"}},
      {100, 0, 0, 100, {}},
      {50, 3, 0, 40, {"owner 7 9 0", "script s onChange", "owner 7 5 0", "script s onDragEnd"}},
      {100, 2, 0, 100, {"owner 7 5 0", "script s onDragEnd"}},
      {0, 3, 0, 0, {"owner 7 5 0", "script s onDragEnd"}},
      {50, 4, 70, 70, {"owner 7 9 0", "script s onChange"}},
      {50, 4, 170, 100, {"owner 7 9 0", "script s onChange"}},
      {50, 5, 50, 50, {"owner 7 5 0", "script s onDragEnd"}},
      {50, 10, 1, 50, {"owner 7 10 1"}},
      {50, 11, -1, 50, {"owner 7 11 -1"}},
      {50, 6, 0, 50, {"owner 7 6 0"}},
      {50, 8, 0, 50, {}},
  };
  for (const Case& c : cases) {
    SVGScrollBar_setPosition(layer_, c.from);
    TakeHeard();
    FrameLayer_notifyParent(layer_, 0, c.code, c.data);
    EXPECT_EQ(SVGScrollBar_getPosition(layer_), c.to) << c.from << " code " << c.code;
    EXPECT_EQ(TakeHeard(), c.heard) << c.from << " code " << c.code;
  }
}

// The owner hears the change and unloads the document: the bar and its state are gone, so
// nothing more is told (neither the script's onChange nor the end of the page step).
TEST_F(SvgScrollBar, AnOwnerThatUnloadsTheDocumentEndsTheNotification) {
  SVGNode_bindHandler(Node(u"s"), 7, UnloadingOwner, screenOwner_);
  UnloadOn() = {state_, 9};
  SVGScrollBar_setPosition(layer_, 50);
  TakeHeard();
  LayerRef held(layer_);
  FrameLayer_notifyParent(layer_, 0, 3, 0);
  UnloadOn() = {};
  EXPECT_TRUE(layer_->flags & FL_DELETED);
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"owner 7 9 0"});
}

TEST_F(SvgScrollBar, ScrollRecordsSetRangeThenPositionThenPage) {
  ScrollMessage m;
  m.mask = SCROLL_MASK_RANGE | SCROLL_MASK_PAGE | SCROLL_MASK_POSITION;
  m.min = 10, m.max = 40, m.page = 5, m.position = 90;
  EXPECT_EQ(SVGNode_scrollMessage(Node(u"s"), &m), 40);
  EXPECT_EQ(ScrollBar3D_getMin(bar_), 10);
  EXPECT_EQ(ScrollBar3D_getPage(bar_), 5);
  ScrollMessage small = m;
  small.size = 24;
  small.position = 20;
  EXPECT_EQ(SVGScrollBar_applyMessage(layer_, &small), -1);
  EXPECT_EQ(SVGScrollBar_getPosition(layer_), 40);
  m.mask = SCROLL_MASK_POSITION;
  m.position = 25;
  EXPECT_EQ(SVGScrollBar_applyMessage(layer_, &m), 25);
  EXPECT_TRUE(TakeHeard().empty()) << "records tell no one";
  SVGScrollBar_setPosition(nullptr, 3);
}

// The screens give their bars the range 0 to total - view with the view as the page (the
// backlog tab, the wiki, the additional stories). The End key, page steps and a thumb dragged
// past the track all end at that maximum, where the view shows the content's last line, and the
// thumb stands at the track's end.
TEST_F(SvgScrollBar, ACallersRangeOfTotalLessViewIsScrolledToItsEnd) {
  constexpr int kView = 40;
  for (int total : {25, kView, 2 * kView, 2 * kView + 1, 7 * kView + 13}) {
    ScrollMessage range;
    range.mask = SCROLL_MASK_RANGE | SCROLL_MASK_PAGE;
    range.max = std::max(0, total - kView);
    range.page = std::min(kView, range.max + 1);
    SVGScrollBar_applyMessage(layer_, &range);
    auto shownToTheEnd = [&](const char* how) {
      EXPECT_EQ(SVGScrollBar_getPosition(layer_), range.max) << how << ", total " << total;
      EXPECT_GE(SVGScrollBar_getPosition(layer_) + kView, total) << how << ", total " << total;
      RectF thumb;
      ScrollBar3D_getPart(bar_, SCROLLBAR3D_PART_THUMB, &thumb);
      EXPECT_FLOAT_EQ(thumb.bottom, range.max > 0 ? 44.0f : 20.0f) << how << ", total " << total;
    };
    SVGScrollBar_setPosition(layer_, 0);
    FrameLayer_SetFocus(bar_);
    Key(VK_END);
    shownToTheEnd("End");
    SVGScrollBar_setPosition(layer_, 0);
    for (int step = 0; step < 20; ++step) FrameLayer_notifyParent(layer_, 0, 2, 0);
    shownToTheEnd("page steps");
    SVGScrollBar_setPosition(layer_, 0);
    Point(15, 10);
    Frame();
    Press();
    Point(15, 300);
    Frame();
    Release();
    shownToTheEnd("thumb drag");
    Point(-100, -100);
    Frame();
  }
}

TEST_F(SvgScrollBar, SliderImagesFollowThePointerTheFocusAndTheThumb) {
  SVGScrollBar_refresh(layer_);
  bool atOnce = false;
  EXPECT_EQ(Slider(&atOnce), "n");
  EXPECT_TRUE(atOnce);
  EXPECT_FLOAT_EQ(SliderY(), 12) << "the thumb 4..20";
  // Over the thumb: the over image, animated.
  Point(15, 10);
  Frame();
  EXPECT_EQ(Slider(&atOnce), "o");
  EXPECT_FALSE(atOnce);
  // A drag moves the position and the images with the thumb.
  Press();
  EXPECT_EQ(FrameLayer_getFocus(), bar_) << "a tab stop takes the focus";
  Point(15, 22);
  Frame();
  EXPECT_EQ(SVGScrollBar_getPosition(layer_), 50);
  EXPECT_FLOAT_EQ(SliderY(), 24) << "the thumb 16..32";
  Release();
  // Off the thumb while focused: the focus image.
  Point(50, 40);
  Frame();
  Frame();
  EXPECT_EQ(Slider(), "f");
  FrameLayer_SetFocus(screenOwner_);
  EXPECT_EQ(Slider(), "n");
  std::vector<std::string> heard = TakeHeard();
  EXPECT_NE(std::find(heard.begin(), heard.end(), "script s onDragEnd"), heard.end());
  // Over the thumb while focused: the over image at once.
  FrameLayer_SetFocus(bar_);
  EXPECT_EQ(Slider(), "f");
  Point(15, 24);
  Frame();
  EXPECT_EQ(Slider(&atOnce), "o");
  EXPECT_TRUE(atOnce);
}

TEST_F(SvgScrollBar, DocumentEventsEnableAndDisable) {
  SVGNode* node = Node(u"s");
  for (int code : {SVG_EVENT_REWIND, SVG_EVENT_RESET}) {
    FrameLayer_SetEnable(layer_, 1);
    Notify(code);
    EXPECT_FALSE(layer_->flags & FL_ENABLED) << code;
  }
  Notify(SVG_EVENT_START);
  EXPECT_TRUE(layer_->flags & FL_ENABLED);
  EXPECT_EQ(Slider(), "n");
  SVGNode_setEnable(node, 0);
  FrameLayer_SetEnable(layer_, 1);
  Notify(SVG_EVENT_BEGIN);
  EXPECT_FALSE(layer_->flags & FL_ENABLED);
}

}  // namespace
}  // namespace widgettest
