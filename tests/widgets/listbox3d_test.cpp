// LISTBOX3D: grid navigation in both orders (and grids given no rows or columns), the key
// search over disabled items, the cursor scrolled into view, picking, and what the parent hears.
#include <gtest/gtest.h>

#include "widget_fixture.h"
#include "widgets/listbox3d.h"
#include "widgets/scrollbar3d.h"
#include "widgets/widget_common.h"

namespace widgettest {
namespace {

// Checks a list box, id 1 on a notepad, through its navigation function, its key and mouse
// handlers and whole frames. Fill rebuilds the items and sets the grid; the cells stay stacked in
// one column whatever the grid says, so the navigation tests deal in item numbers while picking
// and scrolling use the cells. Notifications collect until TakeHeard takes them: code 1 is a
// cursor change, 100 an activation, 101 a hover change, 4 and 5 focus gained and lost.
class ListBox3DTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    pad_ = Notepad(1);
    list_ = ListBox3D_create(1, pad_);
    FrameLayer_SetVisible(list_, 1);
    FrameLayer_SetEnable(list_, 1);
  }

  // n items, each a 10 x 10 cell down the list's left edge (item i at y = 10 i), in a list area
  // (4, 4)-(24, 24) whose order and grid are given.
  void Fill(int n, uint32_t flags, int32_t rows, int32_t columns) {
    // Clearing removes the items but leaves the cursor, so a test that fills repeatedly sets the
    // cursor itself where it matters.
    ListBox3D_clear(list_);
    for (int i = 0; i < n; ++i) {
      ListBox3D_addItem(list_, 100 + i);
      RectF cell = {0, 10.0f * i, 10, 10.0f * i + 10};
      ListBox3D_setItemRect(list_, i, &cell);
    }
    RectF area = {4, 4, 24, 24};
    ListBox3D_setRect(list_, &area);
    // For a list box the private head is its flags word, which selects row-major or column-major
    // order.
    Layer_setPrivateHead(list_, flags);
    ListBox3D_setGrid(list_, rows, columns);
  }

  FrameLayer* pad_ = nullptr;
  FrameLayer* list_ = nullptr;
};

// One expected step; a result of -1 means there is no item to go to.
struct Move {
  int32_t from;
  uint32_t key;
  int32_t to;
};

void ExpectMoves(FrameLayer* list, const std::vector<Move>& moves, const char* grid) {
  for (const Move& m : moves)
    EXPECT_EQ(ListBox3D_neighbour(list, m.from, m.key), m.to) << grid << ": from " << m.from << " key " << m.key;
}

// Down adds 6. From 3 that gives 9, past the last item, so the step turns to the top of the next
// column, item 4; from 5 there is no next column. Up from 2 likewise turns to the bottom of the
// column before, item 7. Left and Right run through the numbers and wrap at both ends, and with no
// cursor (-1) Down starts at item 0.
TEST_F(ListBox3DTest, RowMajorNavigation) {
  Fill(8, 0, 5, 6);  // row 1 holds items 6 and 7
  ExpectMoves(list_,
              {{0, VK_DOWN, 6}, {3, VK_DOWN, 4}, {7, VK_DOWN, 2}, {5, VK_DOWN, -1}, {2, VK_UP, 7},
               {0, VK_UP, -1}, {6, VK_UP, 0}, {7, VK_RIGHT, 0}, {0, VK_LEFT, 7}, {4, VK_HOME, 0},
               {4, VK_END, 7}, {-1, VK_DOWN, 0}},
              "8 in rows of 6");
}

// Left and Right now move by 3 and Up and Down by 1. Right from 4 would reach 7, past the end, so
// it turns to the start of the next row, item 2; Left from 1 turns to the end of the row above,
// item 6.
TEST_F(ListBox3DTest, ColumnMajorNavigationTurnsTheArrows) {
  Fill(7, LISTBOX3D_COLUMN_MAJOR, 3, 6);  // columns 0-2, 3-5, 6
  ExpectMoves(list_,
              {{4, VK_LEFT, 1}, {1, VK_LEFT, 6}, {0, VK_LEFT, -1}, {1, VK_RIGHT, 4}, {4, VK_RIGHT, 2},
               {6, VK_RIGHT, 1}, {5, VK_RIGHT, -1}, {0, VK_UP, 6}, {6, VK_DOWN, 0}},
              "7 in columns of 3");
}

TEST_F(ListBox3DTest, GridsWithoutRowsOrColumnsHoldEveryItemInOneLine) {
  struct Grid {
    uint32_t flags;
    int32_t rows, columns;
  } grids[] = {{LISTBOX3D_COLUMN_MAJOR, 0, 6}, {LISTBOX3D_COLUMN_MAJOR, -2, 6}, {0, 5, 0}, {0, 5, -3}};
  // With all 8 items in one row, Down from 2 would reach 10, so it turns to the next column, item
  // 3; from 7 no column is left.
  for (const Grid& g : grids) {
    Fill(8, g.flags, g.rows, g.columns);
    // One column (column-major) or one row: the step along the line goes to the next item, the
    // step across it back to the one before.
    uint32_t along = g.flags ? VK_RIGHT : VK_DOWN, across = g.flags ? VK_LEFT : VK_UP;
    std::string name = std::to_string(g.flags) + " rows " + std::to_string(g.rows) + " columns " + std::to_string(g.columns);
    ExpectMoves(list_, {{2, along, 3}, {7, along, -1}, {3, across, 2}, {0, across, -1}}, name.c_str());
  }
  ListBox3D_clear(list_);
  // An empty list has no neighbour to give, even for item 0.
  EXPECT_EQ(ListBox3D_neighbour(list_, 0, VK_DOWN), -1);
}

TEST_F(ListBox3DTest, KeysSearchPastDisabledItems) {
  struct Case {
    std::vector<int> disabled;
    int32_t cursor;
    uint32_t key;
    int32_t to;
  } cases[] = {
      {{0, 1}, 5, VK_HOME, 2},  {{7}, 0, VK_END, 6},         {{1, 2}, 0, VK_RIGHT, 3},
      {{3}, 4, VK_LEFT, 2},     {{0, 1, 2, 3, 4, 5, 6, 7}, 4, VK_HOME, 4},
  };
  for (const Case& c : cases) {
    Fill(8, 0, 5, 8);
    // Set while the items are still enabled, so that the last case can start on an item disabled
    // afterwards. With everything disabled, the key leaves the cursor where it is.
    ListBox3D_setCursor(list_, c.cursor);
    for (int i : c.disabled) ListBox3D_setItemFlags(list_, i, LISTBOX3D_ITEM_DISABLED);
    FrameLayer_callKey(list_, KEY_DOWN, c.key, 0);
    EXPECT_EQ(ListBox3D_getCursor(list_), c.to) << "key " << c.key << " from " << c.cursor;
  }
}

TEST_F(ListBox3DTest, TheCursorIsScrolledIntoView) {
  Fill(6, 0, 5, 1);  // a view of 20 over items 10 high
  ListBox3D_setCursor(list_, 1);
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"notify 1 1 0"});
  EXPECT_EQ(ListBox3D_getScroll(list_), 0);
  ListBox3D_setCursor(list_, 1);
  EXPECT_TRUE(TakeHeard().empty()) << "the same cursor again";
  ListBox3D_setCursor(list_, 4);
  // Item 4 spans 40 to 50, and 50 less the view's 20 gives 30.
  EXPECT_EQ(ListBox3D_getScroll(list_), 30) << "the bottom at the view's bottom";
  ListBox3D_setCursor(list_, 2);
  EXPECT_EQ(ListBox3D_getScroll(list_), 20) << "the top at the view's top";
  ListBox3D_setCursor(list_, 3);
  // Item 3 spans 30 to 40, already inside the view of 20 to 40, so nothing scrolls.
  EXPECT_EQ(ListBox3D_getScroll(list_), 20);
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"notify 1 1 0", "notify 1 1 0", "notify 1 1 0"}));
  ListBox3D_clear(list_);
  ListBox3D_setCursor(list_, 0);
  EXPECT_EQ(ListBox3D_getCursor(list_), 3) << "an empty list keeps its cursor";
}

TEST_F(ListBox3DTest, PickingHoverAndActivation) {
  Fill(3, 0, 5, 1);  // item 0 at (4, 4)-(14, 14), item 1 below it
  ListBox3D_setItemFlags(list_, 1, LISTBOX3D_ITEM_DISABLED);
  EXPECT_EQ(ListBox3D_itemAt(list_, 8, 8), 0);
  // The area starts at (4, 4), so this point is (4, 14) in the list, within item 1's cell.
  EXPECT_EQ(ListBox3D_itemAt(list_, 8, 18), -1) << "disabled";
  EXPECT_EQ(ListBox3D_itemAt(list_, 20, 8), -1) << "inside the list, on no item";
  EXPECT_EQ(ListBox3D_itemAt(list_, 30, 8), -1) << "off the list";
  // A press on a disabled item moves neither the cursor nor the hover.
  Point(8, 18);
  Frame();
  Press();
  EXPECT_EQ(ListBox3D_getCursor(list_), -1);
  EXPECT_EQ(ListBox3D_getHover(list_), -1);
  EXPECT_TRUE(TakeHeard().empty());
  Point(8, 8);
  Frame();
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"notify 1 101 0"});
  EXPECT_EQ(ListBox3D_getHover(list_), 0);
  Press();
  Release();
  // The press moves the cursor to the item and the release activates it.
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"notify 1 1 0", "notify 1 100 0"}));
  // The hover ends with the poll once the pointer leaves the items.
  Point(20, 8);
  Frame();
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"notify 1 101 0"});
  EXPECT_EQ(ListBox3D_getHover(list_), -1);
  EXPECT_NE(FrameLayer_hasTimer(list_, 1), 1);
}

TEST_F(ListBox3DTest, KeysWheelAndFocus) {
  Fill(3, 0, 5, 1);
  ListBox3D_setCursor(list_, 0);
  TakeHeard();
  for (uint32_t key : {uint32_t(VK_RETURN), uint32_t(VK_SPACE), uint32_t('Z')}) FrameLayer_callKey(list_, KEY_DOWN, key, 0);
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"notify 1 100 0", "notify 1 100 0", "notify 1 100 0"}));
  // The high word of wparam is the signed wheel travel: -1 steps down an item, 1 steps up.
  FrameLayer_callMouse(list_, MOUSE_WHEEL, WPARAM(uint16_t(-1)) << 16, 0, 0);
  EXPECT_EQ(ListBox3D_getCursor(list_), 1) << "the wheel down acts as Down";
  FrameLayer_callMouse(list_, MOUSE_WHEEL, WPARAM(1) << 16, 0, 0);
  EXPECT_EQ(ListBox3D_getCursor(list_), 0);
  TakeHeard();
  FrameLayer_SetFocus(list_);
  FrameLayer_SetFocus(pad_);
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"notify 1 4 0", "notify 1 5 0"}));
  ListBox3D_clear(list_);
  // The cursor still holds its old number after the clear, so the key must be checked against the
  // item count.
  FrameLayer_callKey(list_, KEY_DOWN, VK_RETURN, 0);
  EXPECT_TRUE(TakeHeard().empty()) << "an empty list activates nothing";
}

TEST_F(ListBox3DTest, SelectEnabledLooksBackward) {
  Fill(5, 0, 5, 1);
  EXPECT_FALSE(ListBox3D_selectEnabled(list_)) << "no cursor";
  ListBox3D_setCursor(list_, 3);
  ListBox3D_setItemFlags(list_, 3, LISTBOX3D_ITEM_DISABLED);
  ListBox3D_setItemFlags(list_, 2, LISTBOX3D_ITEM_DISABLED);
  // The search starts at the cursor and goes down the numbers: 3 and 2 are disabled, so it settles
  // on 1.
  EXPECT_TRUE(ListBox3D_selectEnabled(list_));
  EXPECT_EQ(ListBox3D_getCursor(list_), 1);
  for (int i = 0; i < 5; ++i) ListBox3D_setItemFlags(list_, i, LISTBOX3D_ITEM_DISABLED);
  EXPECT_FALSE(ListBox3D_selectEnabled(list_));
}

TEST_F(ListBox3DTest, SharedAccessorsAnswerByClass) {
  FrameLayer* bar = ScrollBar3D_create(2, pad_);
  ScrollBar3D_setRange(bar, 5, 50);
  ScrollBar3D_setPosition(bar, 20);
  ScrollBar3D_setPage(bar, 7);
  // On a scroll bar the same calls read other fields: hover gives the position, cursor the page,
  // and the private head the first range value. A notepad, being neither class, answers 0 and -1.
  EXPECT_EQ(ListBox3D_getHover(bar), 20);
  EXPECT_EQ(ListBox3D_getCursor(bar), 7);
  EXPECT_EQ(Layer_getPrivateHead(bar), 5u);
  Layer_setPrivateHead(list_, LISTBOX3D_COLUMN_MAJOR);
  EXPECT_EQ(ListBox3D_getFlags(list_), uint32_t(LISTBOX3D_COLUMN_MAJOR));
  EXPECT_EQ(Layer_getPrivateHead(pad_), 0u);
  EXPECT_EQ(ListBox3D_getCursor(pad_), -1);
}

}  // namespace
}  // namespace widgettest
