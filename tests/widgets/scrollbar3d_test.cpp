// ScrollBar3D: range, page and position rules, thumb geometry and parts, the pointer (hover,
// steps with their repeat, thumb drags), keys, the wheel, and the projection onto a layer.
#include <gtest/gtest.h>

#include "widget_fixture.h"
#include "widgets/scrollbar3d.h"
#include "widgets/widget_pointer.h"

namespace widgettest {
namespace {

// Orientation, paging and direction are separate bits, so flags of 0 describe a horizontal bar
// that is paged and not inverse. The case tables below combine the bits with |.
constexpr uint32_t kVertical = SCROLLBAR3D_VERTICAL, kUnpaged = SCROLLBAR3D_UNPAGED, kInverse = SCROLLBAR3D_INVERSE;

class ScrollBar3DTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    pad_ = Notepad(1);
    bar_ = ScrollBar3D_create(0, pad_);
    FrameLayer_SetVisible(bar_, 1);
    // A disabled bar answers -1 to the hit test, so without this the pointer tests would find no
    // part under the pointer.
    FrameLayer_SetEnable(bar_, 1);
    Shape(kVertical | kUnpaged, 0, 100, 10, 0);
  }

  // A vertical bar covers (10, 4)-(20, 44), a horizontal one (4, 10)-(44, 20): 40 long.
  void Shape(uint32_t flags, int32_t min, int32_t max, int32_t page, int32_t position) {
    RectF rect = (flags & kVertical) ? RectF{10, 4, 20, 44} : RectF{4, 10, 44, 20};
    ScrollBar3D_setRect(bar_, &rect);
    ScrollBar3D_setFlags(bar_, flags);
    ScrollBar3D_setRange(bar_, min, max);
    ScrollBar3D_setPage(bar_, page);
    // The position goes in last because it is clamped against the flags, range and page in force
    // at that moment. With 0..100 and a page of 10, a paged bar keeps 90 but cuts 95 to 90.
    ScrollBar3D_setPosition(bar_, position);
  }

  // The thumb along the bar: "start..end".
  std::string Thumb() {
    RectF r;
    ScrollBar3D_getPart(bar_, SCROLLBAR3D_PART_THUMB, &r);
    bool vertical = ScrollBar3D_getFlags(bar_) & kVertical;
    // The casts drop fractions, so the expected strings hold whole pixels along the bar's own
    // axis.
    return std::to_string(int(vertical ? r.top : r.left)) + ".." + std::to_string(int(vertical ? r.bottom : r.right));
  }

  FrameLayer* pad_ = nullptr;
  FrameLayer* bar_ = nullptr;
};

TEST_F(ScrollBar3DTest, ANewBarAndItsRange) {
  FrameLayer* fresh = ScrollBar3D_create(5, pad_);
  EXPECT_EQ(ScrollBar3D_getMin(fresh), 0);
  EXPECT_EQ(ScrollBar3D_getMax(fresh), 100);
  EXPECT_EQ(ScrollBar3D_getPage(fresh), 10);
  EXPECT_EQ(ScrollBar3D_getFlags(fresh), kVertical);
  EXPECT_EQ(ScrollBar3D_getPointerPart(fresh), -1);
  // The setter returns the highest position the bar allows, not the one it stored: 100 - 10 = 90
  // here, while the 10 asked for is what getPosition gives back.
  EXPECT_EQ(ScrollBar3D_setPosition(fresh, 10), 90);
  EXPECT_EQ(ScrollBar3D_getPosition(fresh), 10);
  // Ends given in reverse still read back in order, so the minimum never exceeds the maximum
  // afterwards.
  ScrollBar3D_setRange(fresh, 100, 0);
  EXPECT_EQ(ScrollBar3D_getMin(fresh), 0);
  EXPECT_EQ(ScrollBar3D_getMax(fresh), 100);
}

TEST_F(ScrollBar3DTest, PositionsStopAtTheLastPageOnlyWhenPaged) {
  struct Case {
    uint32_t flags;
    // Paged, the limit is max - page = 90, so a request of 95 is stored as 90. Unpaged, the page
    // of 10 plays no part: 95 stays and 130 stops at 100.
    int32_t request, stored, limit;
  } cases[] = {{0, 95, 90, 90}, {0, -3, 0, 90}, {0, 40, 40, 90}, {kUnpaged, 95, 95, 100}, {kUnpaged, 130, 100, 100}};
  for (const Case& c : cases) {
    Shape(kVertical | c.flags, 0, 100, 10, 0);
    EXPECT_EQ(ScrollBar3D_setPosition(bar_, c.request), c.limit) << c.request;
    EXPECT_EQ(ScrollBar3D_getPosition(bar_), c.stored) << c.request;
  }
  // A new range clamps the position to its own ends, not to the last page.
  Shape(kVertical, 0, 100, 10, 90);
  // The last page of the new range would start at 95 - 10 = 85, yet 90 stays because it is below
  // 95. With 0..50 the same position is cut to 50, not to 40.
  ScrollBar3D_setRange(bar_, 0, 95);
  EXPECT_EQ(ScrollBar3D_getPosition(bar_), 90);
  ScrollBar3D_setRange(bar_, 0, 50);
  EXPECT_EQ(ScrollBar3D_getPosition(bar_), 50);
}

// The track is 40 long, from 4 to 44. The thumb takes its share of it but at least 16, and the
// rest is travel. At position 45 of 90 the travel is 40 - 16 = 24, so the thumb starts at 4 + 24 x
// 45 / 90 = 16. Unpaged, the position is divided by the whole range, and an inverse bar measures
// from the far end: 25 of 100 gives 4 + 24 x 75 / 100 = 22.
TEST_F(ScrollBar3DTest, ThumbGeometry) {
  struct Case {
    uint32_t flags;
    int32_t max, page, position;
    const char* thumb;
  } cases[] = {
      {kVertical, 100, 10, 0, "4..20"},          // paged: the minimum beats 40 x 10 / 100
      {kVertical, 100, 10, 90, "28..44"},        // the last page puts it at the end
      {kVertical, 100, 10, 45, "16..32"},
      {kVertical, 100, 50, 25, "14..34"},        // 40 x 50 / 100 = 20
      {kVertical, 100, 200, 0, "4..44"},         // a page over the whole track
      {kVertical, 0, 10, 0, "4..4"},             // no range: no thumb
      {kVertical | kUnpaged, 100, 10, 50, "16..32"},
      {kVertical | kUnpaged | kInverse, 100, 10, 0, "28..44"},
      {kVertical | kUnpaged | kInverse, 100, 10, 100, "4..20"},
      {kUnpaged, 100, 10, 25, "10..26"},         // horizontal
      {kUnpaged | kInverse, 100, 10, 25, "22..38"},
  };
  for (const Case& c : cases) {
    ScrollBar3D_setThumbMin(bar_, 16);
    Shape(c.flags, 0, c.max, c.page, c.position);
    EXPECT_EQ(Thumb(), c.thumb) << c.flags << " " << c.max << " " << c.page << " " << c.position;
  }
}

TEST_F(ScrollBar3DTest, PartsAndTheirHitTest) {
  // Position 50 puts the thumb in the middle whichever way the bar runs, so when a case turns the
  // direction round just the page areas 4 and 5 change places.
  Shape(kVertical | kUnpaged, 0, 100, 10, 50);  // thumb 16..32
  struct Case {
    uint32_t flags;
    float x, y;
    int32_t part;
  } cases[] = {
      {kVertical | kUnpaged, 15, 20, 1},  {kVertical | kUnpaged, 15, 4, 2},   {kVertical | kUnpaged, 10, 4, 4},
      {kVertical | kUnpaged, 15, 44, 3},  {kVertical | kUnpaged, 15, 10, 4},  {kVertical | kUnpaged, 20, 40, 5},
      {kVertical | kUnpaged, 25, 20, -1}, {kVertical | kUnpaged | kInverse, 15, 10, 5},
      {kVertical | kUnpaged | kInverse, 15, 40, 4}, {kUnpaged, 20, 15, 1}, {kUnpaged, 4, 15, 2},
      {kUnpaged, 8, 15, 4}, {kUnpaged, 40, 20, 5},
  };
  for (const Case& c : cases) {
    ScrollBar3D_setFlags(bar_, c.flags);
    RectF rect = (c.flags & kVertical) ? RectF{10, 4, 20, 44} : RectF{4, 10, 44, 20};
    ScrollBar3D_setRect(bar_, &rect);
    EXPECT_EQ(ScrollBar3D_hitPart(bar_, c.x, c.y), c.part) << c.flags << " at " << c.x << "," << c.y;
  }
  RectF r;
  ScrollBar3D_setFlags(bar_, kVertical | kUnpaged);
  RectF rect = {10, 4, 20, 44};
  ScrollBar3D_setRect(bar_, &rect);
  ASSERT_TRUE(ScrollBar3D_getPart(bar_, SCROLLBAR3D_PART_START, &r));
  // The start part has no length, and across the bar it runs from 11 to 21, one pixel to the right
  // of the bar's own 10..20. That is why the point (10, 4) above falls to the page area, part 4,
  // while (15, 4) finds part 2.
  EXPECT_EQ((std::vector<float>{r.left, r.top, r.right, r.bottom}), (std::vector<float>{11, 4, 21, 4}));
  ASSERT_TRUE(ScrollBar3D_getPart(bar_, SCROLLBAR3D_PART_PAGE_AFTER, &r));
  EXPECT_EQ((std::vector<float>{r.left, r.top, r.right, r.bottom}), (std::vector<float>{10, 32, 21, 44}));
  EXPECT_FALSE(ScrollBar3D_getPart(bar_, 6, &r));
  // A paged bar whose page covers the range has nothing to scroll, nor has a disabled one.
  Shape(kVertical, 0, 100, 100, 0);
  EXPECT_EQ(ScrollBar3D_hitPart(bar_, 15, 10), -1);
  Shape(kVertical | kUnpaged, 0, 100, 10, 50);
  FrameLayer_SetEnable(bar_, 0);
  EXPECT_EQ(ScrollBar3D_hitPart(bar_, 15, 20), -1);
}

// Code 10 reports the part the pointer came onto and code 11 the end of a hover. On a move from
// part to part the leaving comes first, so a listener never has two parts lit at once.
TEST_F(ScrollBar3DTest, ThePointerEntersAndLeavesParts) {
  Shape(kVertical | kUnpaged, 0, 100, 10, 50);  // thumb 16..32
  Point(15, 20);
  Frame();
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"notify 0 10 1"});
  Point(15, 40);
  Frame();
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"notify 0 11 1", "notify 0 10 5"}));
  EXPECT_EQ(ScrollBar3D_getPointerPart(bar_), 5);
  Point(50, 40);
  Frame();
  // When the pointer goes off the bar altogether, code 11 carries -1 and not the part 5 it was on,
  // so a listener can't take the part left behind from this value.
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"notify 0 11 -1"});
  EXPECT_EQ(ScrollBar3D_getPointerPart(bar_), -1);
}

TEST_F(ScrollBar3DTest, AHeldStepRepeatsAfterHalfASecondThenEveryTenthWhileOnItsPart) {
  Shape(kVertical | kUnpaged, 0, 100, 10, 0);  // thumb 4..20
  Point(15, 40);
  Frame();
  TakeHeard();
  Press();
  // The first step comes with the press itself. The bar only asks for it: its position stays 0
  // until someone sets it, so the thumb stays at 4..20 throughout this test.
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"notify 0 2 0"});
  EXPECT_EQ(FrameLayer_getCapture(), bar_);
  std::vector<int> repeats;
  for (int t = 100; t <= 800; t += 100) {
    Frame(100);
    // The list is emptied on each frame, so a time is noted just when that frame brought a repeat.
    if (!TakeHeard().empty()) repeats.push_back(t);
  }
  EXPECT_EQ(repeats, (std::vector<int>{500, 600, 700, 800}));
  // Off its part the repeats stop, the capture stays.
  Point(15, 10);
  Frame(100);
  Frame(100);
  EXPECT_TRUE(TakeHeard().empty());
  EXPECT_EQ(FrameLayer_getCapture(), bar_);
  EXPECT_EQ(ScrollBar3D_getPointerPart(bar_), 5) << "the hover stands still while a step repeats";
  Release();
  EXPECT_EQ(FrameLayer_getCapture(), nullptr);
  EXPECT_NE(FrameLayer_hasTimer(bar_, 1), 1);
  // Letting go of a step says nothing, unlike the end of a thumb drag, which sends code 5.
  EXPECT_TRUE(TakeHeard().empty());
}

// Parts 2 and 3 have no length: only a point exactly on an edge finds them (the hit test
// above); a pointer projected onto the bar lands in the page area next to the edge.
TEST_F(ScrollBar3DTest, APressStepsByItsPartUnlessThereIsNothingToScroll) {
  Shape(kVertical | kUnpaged, 0, 100, 10, 50);  // thumb 16..32
  Point(15, 10);
  Frame();
  TakeHeard();
  Press();
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"notify 0 3 0"});
  Release();
  // The page now covers the range, so the bar has no parts to hit. The pointer was on part 4, and
  // the next frame reports that it left.
  Shape(kVertical, 0, 100, 100, 0);
  Point(15, 30);
  Frame();
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"notify 0 11 -1"});
  Press();
  Release();
  EXPECT_TRUE(TakeHeard().empty());
}

TEST_F(ScrollBar3DTest, DraggingTheThumbAsksForPositions) {
  struct Case {
    uint32_t flags;
    int32_t page;
    int pressY;  // on the thumb
    std::vector<std::pair<int, std::string>> moves;  // pointer y, what the bar says
  } cases[] = {
      // Unpaged, thumb 4..20, 24 pixels of travel for 100.
      {kVertical | kUnpaged, 10, 10, {{22, "notify 0 4 50"}, {10, ""}, {40, "notify 0 4 125"}}},
      // Inverse: the thumb's top at the track's top is max.
      {kVertical | kUnpaged | kInverse, 10, 30, {{6, "notify 0 4 100"}, {18, "notify 0 4 50"}}},
      // Inverse and paged: the top is max - page, the bottom min.
      {kVertical | kInverse, 10, 30, {{6, "notify 0 4 90"}, {30, ""}, {29, "notify 0 4 3"}}},
  };
  for (const Case& c : cases) {
    // Each case starts from position 0, and the test never applies what the bar asks for. A move
    // that works out at 0 is therefore the bar's own position, and nothing is said.
    Shape(c.flags, 0, 100, c.page, 0);
    Point(15, c.pressY);
    Frame();
    TakeHeard();
    Press();
    EXPECT_EQ(FrameLayer_getCapture(), bar_);
    // Moving from 10 to 22 is 12 of 24 pixels, so the bar asks for 50. Moving to 40 is 30 pixels
    // and asks for 125: the request isn't held within the range, and a listener must expect that.
    // In the paged case one pixel is 90 / 24 = 3.75, cut to 3.
    for (const auto& [y, said] : c.moves) {
      Point(15, y);
      Frame();
      std::vector<std::string> expected;
      if (!said.empty()) expected.push_back(said);
      EXPECT_EQ(TakeHeard(), expected) << c.flags << " at " << y;
    }
    Release();
    EXPECT_EQ(TakeHeard(), std::vector<std::string>{"notify 0 5 0"}) << c.flags;
    // The pointer leaves before the next case, so that the notice for leaving is taken here and
    // doesn't turn up among that case's expected lines.
    Point(-100, -100);
    Frame();
    TakeHeard();
  }
}

// Inverse swaps code 0 with 1 and 2 with 3. On a horizontal bar the page keys go the other way
// from a vertical one, VK_PRIOR giving 2 and VK_NEXT 3, while the page arrows give 3 for left and
// 2 for right.
TEST_F(ScrollBar3DTest, KeysByOrientationAndDirection) {
  struct Case {
    uint32_t flags, key;
    const char* said;  // "" when the key goes to the focus group
  } cases[] = {
      {kVertical, VK_PRIOR, "3 0"},          {kVertical, VK_NEXT, "2 0"},           {kVertical, VK_UP, "1 0"},
      {kVertical, VK_DOWN, "0 0"},           {kVertical, VK_LEFT, ""},              {kVertical, VK_RIGHT, ""},
      {kVertical, VK_END, "4 100"},          {kVertical, VK_HOME, "4 0"},           {kVertical, VK_TAB, ""},
      {kVertical | kInverse, VK_PRIOR, "2 0"}, {kVertical | kInverse, VK_NEXT, "3 0"},
      {kVertical | kInverse, VK_UP, "0 0"},  {kVertical | kInverse, VK_DOWN, "1 0"},
      {0, VK_PRIOR, "2 0"},                  {0, VK_NEXT, "3 0"},                   {0, VK_LEFT, "1 0"},
      {0, VK_RIGHT, "0 0"},                  {0, VK_UP, ""},                        {0, VK_ESCAPE, ""},
      {SCROLLBAR3D_PAGE_ARROWS, VK_LEFT, "3 0"}, {SCROLLBAR3D_PAGE_ARROWS, VK_RIGHT, "2 0"}, {0, 'A', ""},
  };
  for (const Case& c : cases) {
    Shape(c.flags | kUnpaged, 0, 100, 10, 50);
    FrameLayer_callKey(bar_, KEY_DOWN, c.key, 0);
    std::vector<std::string> expected;
    if (*c.said) expected.push_back(std::string("notify 0 ") + c.said);
    EXPECT_EQ(TakeHeard(), expected) << c.flags << " key " << c.key;
  }
}

TEST_F(ScrollBar3DTest, TheWheelStepsOneNotchAtATime) {
  struct Case {
    uint32_t flags;
    int16_t notches;
    const char* said;
  } cases[] = {{kVertical, -1, "notify 0 0 0"}, {kVertical, 1, "notify 0 1 0"},
               {kVertical | kInverse, -1, "notify 0 1 0"}, {kVertical | kInverse, 2, "notify 0 0 0"}};
  for (const Case& c : cases) {
    Shape(c.flags | kUnpaged, 0, 100, 10, 50);
    // The notch count travels as a signed 16-bit number in the high word, so -1 is sent as
    // 0xFFFF0000. Two notches in one message still give a single step.
    FrameLayer_callMouse(bar_, MOUSE_WHEEL, WPARAM(uint16_t(c.notches)) << 16, 0, 0);
    EXPECT_EQ(TakeHeard(), std::vector<std::string>{c.said}) << c.flags << " " << c.notches;
  }
}

TEST_F(ScrollBar3DTest, ProjectionOntoALayer) {
  D3DXMATRIX move;
  D3DXMatrixTranslation(&move, 10, 2, 0);
  // The pad is moved and the bar has no matrix of its own, so the result shows that the parent's
  // matrix counts. 15.7 - 10 = 5.7 and 15.2 - 2 = 13.2 are then cut to whole pixels.
  FrameLayer_setMatrix(pad_, &move);
  D3DXVECTOR2 p = {15.7f, 15.2f};
  EXPECT_TRUE(Widget_projectToLayer(bar_, &p));
  EXPECT_FLOAT_EQ(p.x, 5);
  EXPECT_FLOAT_EQ(p.y, 13);
  // Seen edge-on through a perspective camera: the ray runs along the layer's surface.
  D3DXMATRIX projection, view;
  D3DXVECTOR3 eye = {0, 0, -10}, at = {0, 0, 0}, up = {0, 1, 0};
  D3DXMatrixPerspectiveFovLH(&projection, 1.0f, float(kW) / kH, 1, 100);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  FrameLayer_setCameraMatrices(1, &projection, &view);
  FrameLayer_setCamera(bar_, 1);
  D3DXMATRIX turned = {};
  turned._13 = -1, turned._22 = 1, turned._31 = 1, turned._44 = 1;  // a quarter turn about y
  // The pad's shift has to go, or the turned layer would stand beside the view axis. Without it
  // the ray through the centre of the screen lies in the layer's plane and has no single crossing
  // point.
  FrameLayer_resetMatrix(pad_);
  FrameLayer_setMatrix(bar_, &turned);
  p = {kW / 2.0f, kH / 2.0f};
  // On failure the point keeps its screen coordinates, so a caller must look at the result before
  // using it as a layer position.
  EXPECT_FALSE(Widget_projectToLayer(bar_, &p));
  EXPECT_EQ(p.x, kW / 2.0f);
  EXPECT_EQ(p.y, kH / 2.0f);
}

}  // namespace
}  // namespace widgettest
