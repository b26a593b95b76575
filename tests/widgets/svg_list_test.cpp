// SVGUILIST: items from the element's children, the cursor, focus and over pictures placed on
// items, what the owner hears, and a modal screen ending the hover.
#include <gtest/gtest.h>

#include "svg/svg_records.h"
#include "widget_fixture.h"
#include "widgets/listbox3d.h"
#include "widgets/svg_list.h"
#include "widgets/widget_attrs.h"

namespace widgettest {
namespace {

using svgtest::Doc;

// Three items 10 high in a list at (4, 4), 20 x 20; the pictures are groups.
std::u16string ListDoc(const std::u16string& attributes) {
  // The attributes are pasted in just before the tag closes, so a caller passes them with a
  // leading space. All three pictures start at opacity 0, which Placed reports as "off" until the
  // list shows one.
  return Doc(u"<g id='cur' opacity='0'/><g id='ovr' opacity='0'/><g id='foc' opacity='0'/>"
             u"<ui:listbox id='l' x='4' y='4' width='20' height='20' cursor='#cur' over='#ovr'" + attributes + u">"
             u"<ui:item x='0' y='0' width='10' height='10'/>some text"
             u"<ui:item x='0' y='10.9' width='10' height='10'/>"
             u"<ui:item x='0' y='20' width='12' height='10'/></ui:listbox>");
}

class SvgList : public WidgetTest {
protected:
  // Loads a fresh document and looks up every pointer again, since the layers of an earlier load
  // must not be used after it. The attributes are part of the markup, so trying another set means
  // another load.
  void LoadList(const std::u16string& attributes) {
    Load(ListDoc(attributes));
    layer_ = Node(u"l")->layer;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(SVGUIList_is(layer_));
    list_ = SVGUIList_getList(layer_);
    screen_ = Notepad(9);
    listOwner_ = FrameLayer_create(u"NOTEPAD", 10, screen_);
    // The 3 given here is the first number in each "owner 3 ..." line the tests expect; the code
    // and its data follow it.
    SVGNode_bindHandler(Node(u"l"), 3, OwnerHandler, listOwner_);
  }

  // Where a picture was placed: "x,y" of its translation, or "off".
  std::string Placed(const char16_t* id) {
    // Only a picture at full opacity counts as shown; a half-faded one would also read as "off".
    if (Opacity(id) != 1.0f) return "off";
    const Affine& m = Node(id)->ops->transform(Node(id))->base;
    // Cuts after the first decimal instead of rounding: 5.0 becomes "5.000000" and then "5.0",
    // while 5.19 would give "5.1".
    auto text = [](float v) { return std::to_string(v).substr(0, std::to_string(v).find('.') + 2); };
    std::string placed = text(m.m[4]) + "," + text(m.m[5]);
    // The scale is added only when it differs from 1, so the plain cases can expect a bare "x,y".
    if (m.m[0] != 1 || m.m[3] != 1) placed += " scaled " + text(m.m[0]) + "," + text(m.m[3]);
    return placed;
  }

  FrameLayer* layer_ = nullptr;
  FrameLayer* list_ = nullptr;
  FrameLayer* screen_ = nullptr;
  FrameLayer* listOwner_ = nullptr;
};

TEST_F(SvgList, ItemsComeFromTheItemChildren) {
  LoadList(u" align='horizontal' row='2' column='3' tabstop='true'");
  ASSERT_EQ(ListBox3D_count(list_), 3);
  EXPECT_EQ(ListBox3D_getItemValue(list_, 0), 0);
  // An item's value is its index among all children: the first item is child 0, the text child 1
  // and the second item child 2.
  EXPECT_EQ(ListBox3D_getItemValue(list_, 1), 2) << "the text between counts as a child";
  RectF r;
  ASSERT_TRUE(SVGUIList_getItemRect(layer_, 1, &r));
  // The fraction of y='10.9' is dropped, not rounded, so the item runs from 10 to 20.
  EXPECT_EQ((std::vector<float>{r.left, r.top, r.right, r.bottom}), (std::vector<float>{0, 10, 10, 20}));
  // Index 3 is one past the last item and must be refused.
  EXPECT_FALSE(SVGUIList_getItemRect(layer_, 3, &r));
  EXPECT_EQ(ListBox3D_getFlags(list_), 0u) << "horizontal: row-major";
  // Three items fill just the first row, so nothing lies below item 0 and Down goes on to the next
  // item.
  EXPECT_EQ(ListBox3D_neighbour(list_, 0, VK_DOWN), 1) << "one row of three columns";
  EXPECT_TRUE(list_->flags & FL_TAB_STOP);
  // The placement is on the list's own matrix, which is why the item rectangles above start at 0
  // and not at 4.
  EXPECT_EQ(list_->matrix._41, 4);
  LoadList(u" align='vertical'");
  EXPECT_EQ(ListBox3D_getFlags(SVGUIList_getList(Node(u"l")->layer)), uint32_t(LISTBOX3D_COLUMN_MAJOR));
}

TEST_F(SvgList, PicturesFollowCursorFocusAndHover) {
  LoadList(u"");
  SVGUIList_setCursor(layer_, 1);
  // The picture stands at the item's centre in list coordinates: item 1 is (0, 10)-(10, 20), which
  // gives (5, 15).
  EXPECT_EQ(Placed(u"cur"), "5.0,15.0");
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"owner 3 1 0"});
  SVGUIList_setCursor(layer_, 1);
  EXPECT_TRUE(TakeHeard().empty()) << "the same cursor again";
  // Without a focus picture the cursor picture serves for the focus.
  FrameLayer_SetFocus(layer_);
  // Focusing the outer layer hands the focus to the inner list.
  EXPECT_EQ(FrameLayer_getFocus(), list_);
  EXPECT_EQ(Placed(u"cur"), "5.0,15.0");
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"owner 3 4 0"});
  // The over picture on the hovered item, the pointer through the list's placement.
  Point(8, 8);
  // The hover is worked out during a frame, so moving the pointer needs a Frame before the result
  // is read. The point (8, 8) less the list's (4, 4) is (4, 4), inside item 0.
  Frame();
  EXPECT_EQ(Placed(u"ovr"), "5.0,5.0");
  EXPECT_EQ(SVGUIList_getHover(layer_), 0);
  Point(40, 40);
  Frame();
  EXPECT_EQ(Placed(u"ovr"), "off");
  // Code 101 comes once for entering the item and once for leaving it.
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"owner 3 101 0", "owner 3 101 0"}));
  // Scrolled: the pictures stand where the item shows.
  SVGUIList_setCursor(layer_, 2);
  // Item 2 ends at 30 and the view is 20 high, so 10 is the least scroll that shows it whole.
  EXPECT_EQ(ListBox3D_getScroll(list_), 10);
  // The centre (6, 25) less the scroll of 10 gives (6, 15).
  EXPECT_EQ(Placed(u"cur"), "6.0,15.0");
}

TEST_F(SvgList, AFocusPictureTakesTheCursorsPlaceWhileFocused) {
  LoadList(u" focus='#foc'");
  SVGUIList_setCursor(layer_, 0);
  FrameLayer_SetFocus(layer_);
  EXPECT_EQ(Placed(u"cur"), "off");
  EXPECT_EQ(Placed(u"foc"), "5.0,5.0");
  // The focus goes to a layer outside the list, and the two pictures must swap back without a new
  // cursor being set.
  FrameLayer_SetFocus(screen_);
  EXPECT_EQ(Placed(u"foc"), "off");
  EXPECT_EQ(Placed(u"cur"), "5.0,5.0");
}

TEST_F(SvgList, CursorTypeAndCursorSizePlaceAndScale) {
  // LEFT puts the picture on the item's left edge and keeps the vertical centre. A given size
  // scales the picture to the item: width 12 / 6 = 2 and 12 / 4 = 3, height 10 / 5 = 2. An axis
  // without a size keeps scale 1.
  struct Case {
    const char16_t* attributes;
    const char* placed;
  } cases[] = {
      // Item 2 is (0, 20)-(12, 30), scrolled by 10 into the view.
      {u" cursor-type='LEFT'", "0.0,15.0"},
      {u" cursor-width='6'", "6.0,15.0 scaled 2.0,1.0"},
      {u" cursor-width='4' cursor-height='5'", "6.0,15.0 scaled 3.0,2.0"},
  };
  for (const Case& c : cases) {
    LoadList(c.attributes);
    SVGUIList_setCursor(layer_, 2);
    EXPECT_EQ(Placed(u"cur"), c.placed) << Text_ToUtf8(c.attributes);
  }
}

TEST_F(SvgList, AModalScreenOverAHoveredListEndsItsHover) {
  LoadList(u"");
  Point(8, 8);
  Frame();
  ASSERT_EQ(Placed(u"ovr"), "5.0,5.0");
  // A modal layer that holds the owner leaves the hover alone.
  FrameLayer_pushModal(screen_);
  // The owner was created under screen_, so this modal layer still contains it.
  Frame();
  EXPECT_EQ(SVGUIList_getHover(layer_), 0);
  FrameLayer* box = Notepad(50);
  FrameLayer_pushModal(box);
  // The pointer has not moved since the hover began, so the modal layer alone ends it here.
  Frame();
  EXPECT_EQ(SVGUIList_getHover(layer_), -1);
  EXPECT_EQ(Placed(u"ovr"), "off");
}

TEST_F(SvgList, DocumentEvents) {
  LoadList(u"");
  // Both pictures are switched on by hand first, so that finding them off after the begin event
  // shows that the event hid them.
  SVGElement_SetActive(Element(u"ovr"), 1, 1);
  SVGElement_SetActive(Element(u"cur"), 1, 1);
  Notify(SVG_EVENT_BEGIN);
  EXPECT_TRUE(layer_->flags & FL_ENABLED);
  EXPECT_EQ(Placed(u"ovr"), "off");
  EXPECT_EQ(Placed(u"cur"), "off") << "no cursor";
  for (int code : {SVG_EVENT_RESET, SVG_EVENT_REWIND}) {
    // Enabled again before each code, so that each event has to do the disabling itself.
    FrameLayer_SetEnable(layer_, 1);
    Notify(code);
    EXPECT_FALSE(layer_->flags & FL_ENABLED) << code;
  }
  SVGNode_setListCursor(Node(u"l"), 1);
  EXPECT_EQ(SVGNode_getListCursor(Node(u"l")), 1);
  EXPECT_EQ(SVGNode_getListCount(Node(u"l")), 3);
  EXPECT_TRUE(SVGUIList_selectFirstEnabled(layer_));
  EXPECT_FALSE(SVGUIList_selectFirstEnabled(nullptr));
}

}  // namespace
}  // namespace widgettest
