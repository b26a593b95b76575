// Button3D: the hit test through the camera, pointer over and its end, clicks by key and by
// release, focus, and the debug frame.
#include <gtest/gtest.h>

#include "base/debug_opt.h"
#include "widget_fixture.h"
#include "widgets/button3d.h"

namespace widgettest {
namespace {

// Drives one button, id 7 on a notepad, with a hit area of (10, 10)-(30, 20), and checks what its
// parent is told. Helpers supply pointer, keys and frames, and TakeHeard returns the notifications
// since the last take, so a test must take the expected ones before it can check for silence. The
// number after the id is the event: 5 pointer over, 6 its end, 0 a click, 1 focus gained, 2 focus
// lost.
class Button3DTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    pad_ = Notepad(1);
    button_ = Button3D_create(7, pad_);
    FrameLayer_SetVisible(button_, 1);
    FrameLayer_SetEnable(button_, 1);
    RectF hit = {10, 10, 30, 20};
    Button3D_setRect(button_, &hit);
  }

  // Puts the pointer over the button and lets the tree find it.
  void Enter() {
    Point(15, 15);
    Frame();
    // The whole list is compared, so earlier notifications must have been taken already. A failed
    // ASSERT leaves this helper but not the calling test.
    ASSERT_EQ(TakeHeard(), std::vector<std::string>{"notify 7 5 layer"});
  }

  FrameLayer* pad_ = nullptr;
  FrameLayer* button_ = nullptr;
};

// A parent moved by 20 shifts the area to x 30 to 50, so (45, 15) hits and (15, 15) no longer
// does.
TEST_F(Button3DTest, TheHitAreaIsTestedWhereTheLayerIsDrawn) {
  struct Case {
    int x, y;
    float moveX;  // the parent's translation
    bool hit;
  } cases[] = {{15, 15, 0, true},  {11, 11, 0, true}, {31, 15, 0, false}, {15, 21, 0, false},
               {45, 15, 20, true}, {15, 15, 20, false}};
  for (const Case& c : cases) {
    D3DXMATRIX move;
    D3DXMatrixTranslation(&move, c.moveX, 0, 0);
    FrameLayer_setMatrix(pad_, &move);
    Point(c.x, c.y);
    EXPECT_EQ(Button3D_hitTest(button_), c.hit) << c.x << "," << c.y << " moved " << c.moveX;
  }
}

TEST_F(Button3DTest, PointerOverIsReportedOnceAndEndsWithTheHoverPoll) {
  struct Way {
    const char* name;
    void (*leave)(FrameLayer* button);
    int frames;  // until the poll notices
  } ways[] = {
      {"cursor hidden", [](FrameLayer*) { System_setCursorShown(false); }, 1},
      {"layer disabled", [](FrameLayer* b) { FrameLayer_SetEnable(b, 0); }, 1},
      {"pointer moved away", [](FrameLayer*) { Point(50, 40); }, 2},
      {"pointer off the back buffer", [](FrameLayer*) { Point(70, 15); }, 1},
  };
  for (const Way& way : ways) {
    // Undoes what the previous way of leaving changed, since the same button serves all four.
    System_setCursorShown(true);
    FrameLayer_SetEnable(button_, 1);
    Enter();
    Frame();
    EXPECT_TRUE(TakeHeard().empty()) << way.name << ": a second move over the button says nothing";
    EXPECT_TRUE(Button3D_getFlags(button_) & BUTTON3D_OVER);
    way.leave(button_);
    // Runs the silent frames before the one that reports the end: with frames at 2, one passes
    // here and the Frame below is the second.
    for (int i = 1; i < way.frames; ++i) Frame();
    EXPECT_TRUE(TakeHeard().empty()) << way.name;
    Frame();
    EXPECT_EQ(TakeHeard(), std::vector<std::string>{"notify 7 6 layer"}) << way.name;
    EXPECT_FALSE(Button3D_getFlags(button_) & BUTTON3D_OVER) << way.name;
    EXPECT_NE(FrameLayer_hasTimer(button_, 0), 1) << way.name;
    // Parked off the button, the pointer makes the next Enter a fresh arrival.
    Point(-100, -100);
    Frame();
  }
}

TEST_F(Button3DTest, AReleaseClicksAndMovesTheFocusOnlyToATabStop) {
  Enter();
  Release();
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"notify 7 0 layer"});
  EXPECT_EQ(FrameLayer_getFocus(), nullptr);
  // As a tab stop the button takes the focus before it reports the click, and that focus
  // notification arrives while system sounds are suppressed.
  button_->flags |= FL_TAB_STOP;
  Release();
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"notify 7 1 layer suppressed", "notify 7 0 layer"}));
  EXPECT_FALSE(SystemSound_IsSuppressed());
  EXPECT_EQ(FrameLayer_getFocus(), button_);
  FrameLayer_SetFocus(pad_);
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"notify 7 2 layer"});
}

TEST_F(Button3DTest, EnterClicksAndEnterKeysModeTakesSpaceAndZ) {
  FrameLayer_callKey(button_, KEY_DOWN, VK_RETURN, 0);
  FrameLayer_callKey(button_, KEY_DOWN, VK_SPACE, 0);
  FrameLayer_callKey(button_, KEY_CHAR, VK_RETURN, 0);
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"notify 7 0 layer"});
  // Through the router, to the focused button, by its input mode.
  struct Case {
    uint32_t inputMode, key;
    bool clicks;
  } cases[] = {{IM_ENTER_KEYS, VK_RETURN, true}, {IM_ENTER_KEYS, VK_SPACE, true}, {IM_ENTER_KEYS, 'Z', true},
               {IM_ENTER_KEYS, 'A', false},      {IM_ALL_KEYS, VK_RETURN, true},  {IM_ALL_KEYS, VK_SPACE, false}};
  FrameLayer_SetFocus(button_);
  // Drops the focus notification, so that the loop hears clicks alone.
  TakeHeard();
  for (const Case& c : cases) {
    button_->inputMode = c.inputMode;
    Key(c.key);
    std::vector<std::string> expected;
    if (c.clicks) expected.push_back("notify 7 0 layer");
    EXPECT_EQ(TakeHeard(), expected) << c.inputMode << " key " << c.key;
  }
}

TEST_F(Button3DTest, DrawDebugFillsTheHitAreaByItsInputState) {
  Draw();
  EXPECT_EQ(Pixel(15, 15) & 0xFFFFFF, 0u) << "nothing without the option";
  DebugOpt_setDrawDebug(1);
  struct Case {
    int enabled;
    uint32_t rgb;  // 0x40 of yellow or of blue over black
  } cases[] = {{1, 0x404000}, {0, 0x000040}};
  for (const Case& c : cases) {
    FrameLayer_SetEnable(button_, c.enabled);
    Draw();
    uint32_t p = Pixel(15, 15);
    // Red, green and blue are compared apart, with a difference of 2 allowed for rounding in the
    // blend.
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(int(p >> shift & 0xFF), int(c.rgb >> shift & 0xFF), 2) << c.enabled << " shift " << shift;
    // x 40 lies right of the area, which ends at 30, so it stays black.
    EXPECT_EQ(Pixel(40, 15) & 0xFFFFFF, 0u);
  }
}

}  // namespace
}  // namespace widgettest
