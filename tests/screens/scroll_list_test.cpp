// The paged list controller on a headless layer tree with a fake clock: a list of class
// "TESTLIST" whose owner notes its calls, attached to probe layers standing for the item
// container, the cursor frame and the hover frame. Cases are (mode, cursor, key or pointer) ->
// (cursor, page, cursor shown, owner calls).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/scene_fixture.h"
#include "screens/scroll_list.h"

namespace {

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// Items of 100 x 50, two columns 110 apart, rows 60 apart, pages 1280 apart.
class Owner : public ScrollListInterface {
public:
  bool itemRect(int i, int out[4]) override {
    out[0] = (i % 2) * 110;
    out[1] = ((i % 6) / 2) * 60;
    out[2] = out[0] + 100;
    out[3] = out[1] + 50;
    return true;
  }
  void activate() override { Calls().push_back("activate"); }
  void cursorChanged() override { Calls().push_back("cursor"); }
  void pageChanged(int page) override { Calls().push_back("page " + std::to_string(page)); }
  void scrollFinished() override { Calls().push_back("finished"); }
};

class ScrollListTest : public scene_test::SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    Calls().clear();
    ScrollList_registerClass(u"TESTLIST", [](FrameLayer* layer) {
      ScrollList_createRecord(layer, new Owner);
      return 1;
    }, nullptr);
    screen = Make(1, Root());
    container = Make(2, screen);
    cursor = Make(3, container);
    hit = Make(4, container);
  }

  // A list of `count` items, 6 per page in 2 x 3, in the mode, at rest with the cursor shown.
  ScrollList* List(int count, int mode = 0) {
    FrameLayer* layer = ScrollList_attach(u"TESTLIST", container, cursor, hit);
    ScrollList* l = ScrollList_of(layer);
    l->perPage = 6;
    l->columns = mode == 0 ? 2 : 2;
    l->rows = 3;
    l->mode = mode;
    l->itemCount = count;
    l->pageCount = (count + 5) / 6;
    l->cursorShown = 1;
    Calls().clear();
    return l;
  }

  void Settle() {
    for (int i = 0; i < 60; ++i) Frame();
  }
  float X(FrameLayer* layer) { return LayerAnim_get(LayerAnim_props(layer), u"x"); }
  float Alpha(FrameLayer* layer) { return LayerAnim_get(LayerAnim_props(layer), u"alpha"); }
  static std::vector<std::string> Take() {
    std::vector<std::string> calls;
    calls.swap(Calls());
    return calls;
  }

  FrameLayer *screen = nullptr, *container = nullptr, *cursor = nullptr, *hit = nullptr;
};

struct KeyCase {
  const char* name;
  int mode;
  int cursor;
  uint32_t key;
  int wantCursor;
  int wantPage;
};

// 20 items: pages 0..3, the last holding items 18 and 19.
TEST_F(ScrollListTest, ArrowsMoveTheCursorOnTheGridAndAcrossPages) {
  const KeyCase cases[] = {
      {"grid right inside a row", 0, 0, VK_RIGHT, 1, 0},
      {"grid right from the last column: next page, same row", 0, 3, VK_RIGHT, 8, 1},
      {"grid left from column 0: previous page, last column", 0, 8, VK_LEFT, 3, 0},
      {"grid left on page 0 column 0 clamps to item 0", 0, 2, VK_LEFT, 0, 0},
      {"grid up from row 0 wraps to the bottom row", 0, 1, VK_UP, 5, 0},
      {"grid down from the bottom row wraps to the top", 0, 4, VK_DOWN, 0, 0},
      {"grid down inside the page", 0, 0, VK_DOWN, 2, 0},
      {"grid right past the last item clamps to it", 0, 19, VK_RIGHT, 19, 3},
      {"column-major right steps a column", 1, 1, VK_RIGHT, 4, 0},
      {"column-major down steps an item", 1, 1, VK_DOWN, 2, 0},
      {"column-major up from 0 clamps", 1, 0, VK_UP, 0, 0},
      {"column-major left from 4", 1, 4, VK_LEFT, 1, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollList* l = List(20, c.mode);
    l->cursor = c.cursor;
    l->page = c.cursor / 6;
    EXPECT_EQ(ScrollList_onKey(l, KEY_DOWN, c.key, 0), 1);
    EXPECT_EQ(l->cursor, c.wantCursor);
    EXPECT_EQ(l->page, c.wantPage);
    bool moved = c.wantCursor != c.cursor;
    EXPECT_EQ(!Calls().empty(), moved);
    if (moved) { EXPECT_EQ(Calls().back(), "cursor"); }
    Settle();
    FrameLayer_delete(FrameLayer_GetItem(screen, 0));
  }
}

TEST_F(ScrollListTest, TheFirstArrowOnlyShowsTheCursorAndAPageChangeKeepsItsPlace) {
  ScrollList* l = List(20);
  l->cursorShown = 0;
  l->cursor = 3;
  ScrollList_onKey(l, KEY_DOWN, VK_RIGHT, 0);
  EXPECT_EQ(l->cursor, 3);
  EXPECT_EQ(l->cursorShown, 1);
  EXPECT_TRUE(Take().empty());

  // A page tween to the last page, which holds two items: slot 5 of the page does not exist.
  l->cursor = 5;
  ScrollList_scrollToPage(l, 3, 0);
  EXPECT_TRUE(l->scrolling);
  EXPECT_EQ(l->cursorShown, 0);
  EXPECT_EQ(ScrollList_onKey(l, KEY_DOWN, VK_LEFT, 0), 1) << "the list itself is asked only at rest";
  Settle();
  EXPECT_FALSE(l->scrolling);
  EXPECT_EQ(l->cursor, 19);
  EXPECT_EQ(l->page, 3);
  EXPECT_EQ(X(container), -3 * 1280.0f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"page 3", "cursor", "finished"}));
  EXPECT_EQ(Alpha(cursor), 1.0f);
}

TEST_F(ScrollListTest, EnterActivatesAndOtherKeysAreLeftToTheGroup) {
  ScrollList* l = List(20);
  EXPECT_EQ(ScrollList_onKey(l, KEY_DOWN, VK_RETURN, 0), 1);
  EXPECT_EQ(ScrollList_onKey(l, KEY_DOWN, 'A', 0), 0);
  EXPECT_EQ(ScrollList_onKey(l, KEY_CHAR, VK_RETURN, 0), 0);
  EXPECT_EQ(Take(), std::vector<std::string>{"activate"});
}

TEST_F(ScrollListTest, TheWheelTakesTheSignOfItsDeltaAndClampsAtTheEnds) {
  struct Case {
    const char* name;
    uint64_t wparam;
    int from, want;
  } cases[] = {
      {"towards the user: next page", uint64_t(uint32_t(-120) << 16), 0, 1},
      {"away: previous page", uint64_t(120) << 16, 1, 0},
      {"high bits above 32 are not the delta", (uint64_t(1) << 40) | (uint64_t(120) << 16), 1, 0},
      {"away on page 0: stays", uint64_t(120) << 16, 0, 0},
      {"towards the user on the last page: stays", uint64_t(uint32_t(-240) << 16), 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollList* l = List(20);
    ScrollList_scrollToPage(l, c.from, 1);
    Take();
    ScrollList_onWheel(l, WPARAM(c.wparam));
    Settle();
    EXPECT_EQ(l->page, c.want);
    EXPECT_EQ(X(container), -1280.0f * c.want);
    if (c.from == c.want) { EXPECT_TRUE(Take().empty()) << "a snap back tells the owner nothing"; }
    FrameLayer_delete(FrameLayer_GetItem(screen, 0));
  }
}

TEST_F(ScrollListTest, DragsOfNineteenUnitsClickAndOfTwentyFlick) {
  struct Case {
    const char* name;
    int dx, dy;
    int wantPage;
    std::vector<std::string> calls;
  } cases[] = {
      {"19 units right is a click on the cursor item", 19, 0, 0, {"activate"}},
      {"20 units left flicks to the next page", -20, 0, 1, {"page 1", "cursor", "finished"}},
      {"20 units right on page 0 snaps back", 20, 0, 0, {}},
      {"a vertical flick snaps back", 0, 40, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollList* l = List(20);
    // Press on item 0 (already the cursor), drag, release.
    ScrollList_onMouseDown(l, 0, 10, 10);
    ScrollList_onMouseMove(l, 0, float(10 + c.dx), float(10 + c.dy));
    ScrollList_onMouseUp(l, 0, float(10 + c.dx), float(10 + c.dy));
    Settle();
    EXPECT_EQ(l->page, c.wantPage);
    EXPECT_EQ(Take(), c.calls);
    EXPECT_EQ(X(container), -1280.0f * c.wantPage);
    FrameLayer_delete(FrameLayer_GetItem(screen, 0));
  }
}

TEST_F(ScrollListTest, APressMovesTheCursorAndTheReleaseOnItActivates) {
  ScrollList* l = List(20);
  ScrollList_onMouseDown(l, 0, 120, 70);  // item 3
  EXPECT_EQ(l->cursor, 3);
  EXPECT_EQ(Take(), std::vector<std::string>{"cursor"});
  ScrollList_onMouseUp(l, 0, 120, 70);
  EXPECT_EQ(Take(), std::vector<std::string>{"activate"});
  // A shared edge hits the lower index; a point between items hits nothing.
  EXPECT_EQ(ScrollList_hitTest(l, 0, 100, 0), 0);
  EXPECT_EQ(ScrollList_hitTest(l, 0, 105, 0), -1);
}

// The tree polls the pointer every frame and the list claims every point that reaches it.
TEST_F(ScrollListTest, TheHoverFrameFollowsThePointer) {
  ScrollList* l = List(20);
  FrameLayer_setCamera(screen, 4);
  for (FrameLayer* layer : {container, cursor, hit, FrameLayer_GetItem(screen, 0)}) FrameLayer_setCamera(layer, 4);
  scene_test::W().cursorX = 120;
  scene_test::W().cursorY = 70;
  Settle();
  EXPECT_EQ(l->hover, 3);
  EXPECT_EQ(X(hit), 110.0f);
  EXPECT_EQ(Alpha(hit), 1.0f);
  scene_test::W().cursorX = 500;
  scene_test::W().cursorY = 500;
  Settle();
  EXPECT_EQ(l->hover, -1);
  EXPECT_EQ(Alpha(hit), 0.0f);
}

// The list answers the pointer over its own page area (the rectangle around one page's items,
// the whole page also on a last page holding fewer items); a layer beside it, before it among
// the children, takes the points outside; a press on an item holds the pointer until its release.
TEST_F(ScrollListTest, TheListAnswersThePointerOverItsPageAreaOnly) {
  FrameLayer* beside = Make(5, screen);
  scene_test::W().behaviours[beside].hit = true;
  ScrollList* l = List(8);
  FrameLayer* list = FrameLayer_GetItem(screen, 0);
  for (FrameLayer* layer : {screen, container, cursor, hit, beside, list}) FrameLayer_setCamera(layer, 4);
  struct Case {
    int x, y, page;
    bool list;
  } cases[] = {{50, 25, 0, true},  {210, 170, 0, true}, {211, 25, 0, false}, {50, 171, 0, false},
               {-1, 10, 0, false}, {150, 150, 1, true}};  // the last: item 11's place, page 1 holding 6 and 7
  for (const Case& c : cases) {
    ScrollList_scrollToPage(l, c.page, 1);
    scene_test::W().cursorX = c.x;
    scene_test::W().cursorY = c.y;
    Frame();
    EXPECT_EQ(FrameLayer_getHover(), c.list ? list : beside) << c.x << "," << c.y << " on page " << c.page;
  }
  scene_test::W().cursorX = 50;  // item 6, on page 1
  scene_test::W().cursorY = 25;
  Frame();
  FrameLayer_injectMouse(nullptr, MOUSE_LDOWN, 0, 50, 25);
  scene_test::W().cursorX = 400;
  Frame();
  EXPECT_EQ(FrameLayer_getPointerTarget(), list) << "the drag goes on beside the list";
  FrameLayer_injectMouse(nullptr, MOUSE_LUP, 0, 400, 25);
  Settle();
  EXPECT_EQ(l->page, 0) << "a flick to the right: the page before";
  EXPECT_EQ(FrameLayer_getPointerTarget(), beside);
}

TEST_F(ScrollListTest, AnEmptyListHasNoPageAndIgnoresInput) {
  ScrollList* l = List(0);
  EXPECT_EQ(l->pageCount, 0);
  EXPECT_EQ(ScrollList_onKey(l, KEY_DOWN, VK_RIGHT, 0), 0);
  EXPECT_EQ(ScrollList_onKey(l, KEY_DOWN, VK_RETURN, 0), 0);
  ScrollList_onWheel(l, WPARAM(uint32_t(-120) << 16));
  ScrollList_onMouseDown(l, 0, 10, 10);
  ScrollList_onMouseUp(l, 0, 10, 10);
  ScrollList_setCursor(l, 3, 1);
  ScrollList_scrollToPage(l, 2, 0);
  Settle();
  EXPECT_EQ(l->cursor, 0);
  EXPECT_EQ(l->page, 0);
  EXPECT_EQ(ScrollList_hitTest(l, 0, 10, 10), -1);
  EXPECT_TRUE(Take().empty());
}

TEST_F(ScrollListTest, AListDeletedDuringItsPageTweenGetsNoCall) {
  ScrollList* l = List(20);
  ScrollList_scrollToPage(l, 1, 0);
  Take();
  FrameLayer_delete(FrameLayer_GetItem(screen, 0));
  Settle();
  EXPECT_TRUE(Take().empty());
}

TEST_F(ScrollListTest, ANewPageRequestCutsTheRunningTween) {
  ScrollList* l = List(20);
  ScrollList_scrollToPage(l, 1, 0);
  Frame();
  Frame();
  ScrollList_scrollToPage(l, 2, 0);
  Settle();
  EXPECT_EQ(l->page, 2);
  EXPECT_EQ(X(container), -2560.0f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"page 1", "page 2", "cursor", "finished"}));
}

// A click or a short drag released while a page slides snaps the container to that page: the
// page change still comes to rest (the cursor on the new page, the owner told), and the list
// takes keys again.
TEST_F(ScrollListTest, AClickOrDragDuringAPageTweenStillBringsThePageToRest) {
  struct Case {
    const char* name;
    int dx, dy;
  } cases[] = {{"a click", 0, 0}, {"a drag of 10 units", 10, 0}, {"a vertical flick", 0, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollList* l = List(20);
    l->cursor = 1;
    ScrollList_scrollToPage(l, 1, 0);
    Frame();
    Frame();
    ScrollList_onMouseDown(l, 0, 10, 10);
    ScrollList_onMouseMove(l, 0, float(10 + c.dx), float(10 + c.dy));
    ScrollList_onMouseUp(l, 0, float(10 + c.dx), float(10 + c.dy));
    Settle();
    EXPECT_FALSE(l->scrolling);
    EXPECT_EQ(l->cursorShown, 1);
    EXPECT_EQ(l->cursor, 7) << "the cursor keeps its place on the new page";
    EXPECT_EQ(X(container), -1280.0f);
    EXPECT_EQ(Alpha(cursor), 1.0f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"page 1", "cursor", "finished"}));
    FrameLayer_callKey(FrameLayer_GetItem(screen, 0), KEY_DOWN, VK_LEFT, 0);
    EXPECT_EQ(l->cursor, 6) << "the list takes keys again";
    FrameLayer_delete(FrameLayer_GetItem(screen, 0));
  }
}

// A request for the page a slide is heading to (the wheel clamped at the last page, the button of
// the page already chosen) while the slide runs: the change still comes to rest on that page, the
// cursor with it, instead of stopping between two pages with the cursor on the page left.
TEST_F(ScrollListTest, ARequestForThePageASlideIsHeadingToLetsItComeToRest) {
  for (int immediate : {0, 1}) {
    SCOPED_TRACE(immediate ? "at once" : "animated");
    ScrollList* l = List(12);
    l->cursor = 1;
    ScrollList_scrollToPage(l, 1, 0);
    Frame();
    Frame();
    ScrollList_scrollToPage(l, 1, immediate);
    Settle();
    EXPECT_FALSE(l->scrolling);
    EXPECT_EQ(l->cursorShown, 1);
    EXPECT_EQ(l->cursor, 7);
    EXPECT_EQ(X(container), -1280.0f);
    EXPECT_EQ(X(cursor), 1280.0f + 110.0f) << "the cursor frame on the new page's item";
    EXPECT_EQ(Take(), (std::vector<std::string>{"page 1", "cursor", "finished"}));
    FrameLayer_delete(FrameLayer_GetItem(screen, 0));
  }
}

}  // namespace
