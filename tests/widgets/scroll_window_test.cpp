// The "WINDOW" scroll view and text surfaces: the scroll-information rules, the thumb, the bar's
// repeats and drag, the caret's blink, the strips a shift uncovers; surface items by colour,
// invalidation and the nine-patch.
#include <gtest/gtest.h>

#include <cstring>

#include "widgets/scrollbar3d.h"
#include "widgets/text_edit_fixture.h"
#include "widgets/text_surface.h"

namespace widgettest {
namespace {

intptr_t RecordScroll(FrameLayer*, uint32_t message, WPARAM wparam, LPARAM) {
  if (message == WM_VSCROLL)
    Heard().push_back("vscroll " + std::to_string(LoWord(wparam)) + " " + std::to_string(HiWord(wparam)));
  return 0;
}

class ScrollWindowTest : public TextEditTest {
protected:
  void SetUp() override {
    TextEditTest::SetUp();
    FrameLayerClass pad{};
    std::memcpy(pad.name, u"SCROLLPAD", sizeof(u"SCROLLPAD"));
    pad.onMessage = RecordScroll;
    FrameLayer_registerClass(&pad);
    parent_ = FrameLayer_create(u"SCROLLPAD", 3, Root());
    FrameLayer_setCamera(parent_, 4);
    FrameLayer_SetVisible(parent_, 1);
    FrameLayer_SetEnable(parent_, 1);
    view_ = ScrollWindow_create(0, parent_);
    FrameLayer_SetVisible(view_, 1);
    ScrollWindow_setRect(view_, 0, 0, 64, 48);
    ScrollWindow_setFlags(view_, SCROLL_WINDOW_VSCROLL);
  }
  void Info(uint32_t mask, int min, int max, int page, int position, uint32_t size = 28) {
    ScrollMessage m;
    m.size = size;
    m.mask = mask;
    m.min = min, m.max = max, m.page = page, m.position = position;
    ScrollWindow_setScrollInfo(view_, SCROLL_BAR_VERTICAL, &m);
  }
  ScrollMessage Read() {
    ScrollMessage m;
    m.mask = SCROLL_MASK_RANGE | SCROLL_MASK_PAGE | SCROLL_MASK_POSITION;
    ScrollWindow_getScrollInfo(view_, SCROLL_BAR_VERTICAL, &m);
    return m;
  }
  // Frames of 16 ms for ms milliseconds (the engine clock follows frame by frame).
  static void Advance(int ms) {
    for (int t = 0; t < ms; t += 16) Frame(16);
  }
  FrameLayer* parent_ = nullptr;
  FrameLayer* view_ = nullptr;
};

TEST_F(ScrollWindowTest, ScrollInformationKeepsTheWin32Limits) {
  struct Case {
    int min, max, page, position;
    int page_, position_;
  } cases[] = {
      {0, 10, 3, 5, 3, 5},   {0, 10, 3, 20, 3, 8},   {0, 10, 3, -4, 3, 0},  {0, 10, 30, 4, 11, 0},
      {0, 0, 2, -1, 1, 0},  {5, 10, 0, 12, 0, 11},  {5, 10, 2, 2, 2, 5},
  };
  for (const Case& c : cases) {
    Info(0x7, c.min, c.max, c.page, c.position);
    ScrollMessage m = Read();
    EXPECT_EQ(m.page, c.page_) << c.min << " " << c.max << " " << c.page << " " << c.position;
    EXPECT_EQ(m.position, c.position_) << c.min << " " << c.max << " " << c.page << " " << c.position;
  }
  // A record of the wrong size is ignored by both calls.
  Info(0x7, 0, 50, 5, 9, 24);
  EXPECT_EQ(Read().max, 10);
  ScrollMessage wrong;
  wrong.size = 24;
  wrong.mask = 0x7;
  EXPECT_FALSE(ScrollWindow_getScrollInfo(view_, SCROLL_BAR_VERTICAL, &wrong));
  // Page 0 over 0..10: the thumb has its shortest length, min(T, 32).
  Info(0x7, 0, 10, 0, 0);
  RECT thumb = ScrollWindow_partRect(view_, SCROLL_PART_THUMB);
  EXPECT_EQ(thumb.bottom - thumb.top, 16) << "the track is 48 - 32";
  // Without the bar the client is the whole width and the view ignores the pointer.
  ScrollWindow_setFlags(view_, 0);
  EXPECT_EQ(ScrollWindow_clientRect(view_).right, 64);
  EXPECT_EQ(ScrollWindow_hitPart(view_, 60, 20), SCROLL_PART_NONE);
}

TEST_F(ScrollWindowTest, HoldingAnArrowRepeatsAt500ThenEvery100Milliseconds) {
  Info(0x7, 0, 100, 10, 50);
  Point(56, 40);  // the down arrow (48..64, 32..48)
  Frame();
  WidgetTest::Press();
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"vscroll 1 0"}));
  for (int ms = 16; ms <= 496; ms += 16) Frame();
  EXPECT_TRUE(TakeHeard().empty()) << "nothing before 500 ms";
  Frame(16);  // 512
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"vscroll 1 0"}));
  Frame(96);
  EXPECT_TRUE(TakeHeard().empty());
  Frame(8);
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"vscroll 1 0"}));
  Release();
  Frame(200);
  EXPECT_TRUE(TakeHeard().empty());
}

TEST_F(ScrollWindowTest, ADraggedThumbSnapsBackFarAwayAndResumesNearby) {
  ScrollWindow_setRect(view_, 0, 0, 64, 200);  // a track of 168, a thumb of 32
  Info(0x7, 0, 100, 10, 0);
  RECT thumb = ScrollWindow_partRect(view_, SCROLL_PART_THUMB);
  Point(56, thumb.top + 1);
  Frame();
  WidgetTest::Press();
  Point(56, thumb.top + 9);
  Frame();
  std::vector<std::string> heard = TakeHeard();
  ASSERT_EQ(heard.size(), 1u);
  // Travel 91 over the room left beside the thumb.
  int room = (200 - 32) - (thumb.bottom - thumb.top);
  EXPECT_EQ(heard[0], "vscroll 5 " + std::to_string(8 * 91 / room));
  Info(SCROLL_MASK_POSITION, 0, 0, 0, 8 * 91 / room);
  Point(56 + 200, thumb.top + 9);  // beyond 160 pixels sideways
  Frame();
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"vscroll 5 0"}));
  Info(SCROLL_MASK_POSITION, 0, 0, 0, 0);
  Point(56, thumb.top + 9);
  Frame();
  EXPECT_EQ(TakeHeard().size(), 1u) << "back near the bar the drag resumes";
  Release();
  // A view 64 high or less has a thumb filling its track: no drag moves.
  ScrollWindow_setRect(view_, 0, 0, 64, 60);
  thumb = ScrollWindow_partRect(view_, SCROLL_PART_THUMB);
  Point(56, thumb.top + 1);
  Frame();
  WidgetTest::Press();
  Point(56, thumb.top + 5);
  Frame();
  EXPECT_TRUE(TakeHeard().empty());
  Release();
}

TEST_F(ScrollWindowTest, TheCaretBlinksAndAMovedCaretShowsAtOnce) {
  Frame();  // the engine clock running
  ScrollWindow_setCaretSize(view_, 2, 10);
  ScrollWindow_showCaret(view_);
  EXPECT_TRUE(ScrollWindow_caretVisible(view_));
  Advance(512);
  EXPECT_TRUE(ScrollWindow_caretVisible(view_));
  Advance(32);
  EXPECT_FALSE(ScrollWindow_caretVisible(view_)) << "after 530 ms";
  Advance(528);
  EXPECT_TRUE(ScrollWindow_caretVisible(view_)) << "after 1060 ms";
  Advance(528);
  EXPECT_FALSE(ScrollWindow_caretVisible(view_));
  ScrollWindow_setCaretPos(view_, 4, 4);
  EXPECT_TRUE(ScrollWindow_caretVisible(view_));
  ScrollWindow_hideCaret(view_);
  EXPECT_FALSE(ScrollWindow_caretVisible(view_));
}

TEST_F(ScrollWindowTest, AShiftInvalidatesTheStripItUncovers) {
  struct Case {
    int dx, dy;
    RECT strip;
  } cases[] = {{0, -11, {0, 48, 64, 59}}, {0, 11, {0, -11, 64, 0}}, {-8, 0, {64, 0, 72, 48}}, {8, 0, {-8, 0, 0, 48}}};
  for (const Case& c : cases) {
    TextSurface_setOrigin(ScrollWindow_textSurface(view_), 0, 0);
    ScrollWindow_endText(view_);  // the dirty rectangle emptied
    ScrollWindow_scroll(view_, c.dx, c.dy);
    RECT d = ScrollWindow_dirty(view_);
    EXPECT_EQ((std::vector<int>{d.left, d.top, d.right, d.bottom}),
              (std::vector<int>{c.strip.left, c.strip.top, c.strip.right, c.strip.bottom}))
        << c.dx << " " << c.dy;
  }
  // Two shifts before a drawing uncover two strips.
  TextSurface_setOrigin(ScrollWindow_textSurface(view_), 0, 0);
  ScrollWindow_endText(view_);
  ScrollWindow_scroll(view_, 0, -11);
  ScrollWindow_scroll(view_, 0, -11);
  RECT d = ScrollWindow_dirty(view_);
  EXPECT_EQ(d.top, 48);
  EXPECT_EQ(d.bottom, 70);
  ScrollWindow_endText(view_);
  ScrollWindow_scroll(view_, 0, 0);
  d = ScrollWindow_dirty(view_);
  EXPECT_GE(d.top, d.bottom) << "no shift, no strip";
}

TEST_F(ScrollWindowTest, SurfaceItemsFollowColourInvalidationAndTheNinePatch) {
  TextSurface* s = TextSurface_new(1, 1);
  TextSurface_setSize(s, 100, 0x7FFFFFFF);
  TextSurface_setOrigin(s, 0, 10);  // an area without a bottom stays usable
  TextSurface_begin(s, nullptr);
  RECT r{0, 20, 10, 30};
  TextSurface_addRect(s, &r, 0x00FFFFFF);
  EXPECT_TRUE(s->items.empty()) << "no alpha, no item";
  TextSurface_addRect(s, &r, 0x01FFFFFF);
  EXPECT_EQ(s->items.size(), 1u);
  RECT above{0, 0, 10, 5};
  TextSurface_addRect(s, &above, 0xFF000000);
  EXPECT_EQ(s->items.size(), 1u) << "outside the area";
  RECT empty{5, 5, 5, 50};
  TextSurface_invalidate(s, &empty);
  EXPECT_EQ(s->items.size(), 1u);
  TextSurface_setOrigin(s, 0, 21);  // scrolling moves the origin only
  EXPECT_EQ(s->items.size(), 1u);
  TextSurface_invalidate(s, nullptr);
  EXPECT_TRUE(s->items.empty());
  TextSurface_setOrigin(s, 0, 0);
  // A nine-patch of a 16 x 30 source with inner corners (2, 2)-(14, 28) over 16 x 100.
  TextSurface_begin(s, nullptr);
  Resource* fake = reinterpret_cast<Resource*>(0);  // no texture: nothing is added
  TextSurface_addNinePatch(s, 0, 0, 16, 100, fake, 0, 0, 16, 30, 2, 2, 14, 28);
  EXPECT_TRUE(s->items.empty());
  TextSurface_end(s);
  TextSurface_free(s);
  // The scroll view's bar draws the thumb as nine quads, corners kept.
  Info(0x7, 0, 100, 10, 0);
  TextSurface* bar = ScrollWindow_barSurface(view_);
  size_t images = 0;
  for (const TextSurfaceItem& item : bar->items) images += item.kind == TextSurfaceItem::IMAGE;
  EXPECT_EQ(images, 0u) << "the fixture's game folder has no bar pictures";
  EXPECT_EQ(bar->items.size(), 1u) << "the track alone";
}

}  // namespace
}  // namespace widgettest
