// The mouse capture of the window stand-in, on the headless backend: the capturing window takes
// every mouse message in its own client coordinates wherever the pointer is, the backend keeps
// the mouse while it lasts, the window losing it hears so, and a destroyed window lets it go.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/headless.h"
#include "platform/window/window.h"

namespace {

std::vector<WinMsg> g_windowCaptureSeen;  // what the test windows received (sent or dispatched)

LRESULT WindowCaptureRecordingProc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
  g_windowCaptureSeen.push_back({hwnd, message, wparam, lparam});
  return Window_DefProc(hwnd, message, wparam, lparam);
}

class WindowCaptureTest : public ::testing::Test {
protected:
  HWND top = nullptr, left = nullptr, right = nullptr;

  void SetUp() override {
    g_windowCaptureSeen.clear();
    ASSERT_TRUE(Window_Init("headless"));
    ASSERT_TRUE(Window_RegisterClass(u"CAPTURETEST", WindowCaptureRecordingProc));
    top = Window_Create(u"CAPTURETEST", u"capture", WS_POPUP, 0, 0, 200, 100, nullptr);
    left = Window_Create(u"CAPTURETEST", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top);
    right = Window_Create(u"CAPTURETEST", u"", WS_CHILD | WS_VISIBLE, 100, 0, 100, 100, top);
    ASSERT_TRUE(top && left && right);
    Window_Show(top, SW_SHOW);
    Pump();
    g_windowCaptureSeen.clear();
  }
  void TearDown() override { Window_Shutdown(); }

  static void Pump() {
    WinMsg msg;
    for (int i = 0; i < 100 && Window_PeekMessage(&msg, true); ++i) Window_Dispatch(&msg);
  }
  // The mouse messages that reached a window: (x, y) of each.
  static std::vector<std::pair<int, int>> Moves(HWND hwnd) {
    std::vector<std::pair<int, int>> at;
    for (const WinMsg& m : g_windowCaptureSeen)
      if (m.hwnd == hwnd && m.message == WM_MOUSEMOVE) at.push_back({LParamX(m.lparam), LParamY(m.lparam)});
    return at;
  }
  static int Count(HWND hwnd, uint32_t message) {
    int n = 0;
    for (const WinMsg& m : g_windowCaptureSeen) n += m.hwnd == hwnd && m.message == message;
    return n;
  }
};

TEST_F(WindowCaptureTest, TheCapturingWindowTakesTheMouseWhereverThePointerIs) {
  EXPECT_EQ(Window_SetCapture(left), nullptr);
  EXPECT_EQ(Window_GetCapture(), left);
  EXPECT_TRUE(Headless_Native().mouseCaptured);
  Headless_MouseMove(150, 40);  // over the right window
  Headless_MouseMove(250, 40);  // outside the native window
  Pump();
  EXPECT_EQ(Moves(left), (std::vector<std::pair<int, int>>{{150, 40}, {250, 40}}));
  EXPECT_TRUE(Moves(right).empty());
  EXPECT_EQ(Count(right, WM_SETCURSOR), 0) << "no cursor is asked for while captured";

  g_windowCaptureSeen.clear();
  Window_ReleaseCapture();
  EXPECT_EQ(Window_GetCapture(), nullptr);
  EXPECT_FALSE(Headless_Native().mouseCaptured);
  EXPECT_EQ(Count(left, WM_CAPTURECHANGED), 1);
  Headless_MouseMove(150, 40);
  Pump();
  EXPECT_EQ(Moves(right), (std::vector<std::pair<int, int>>{{50, 40}}));
  EXPECT_TRUE(Moves(left).empty());
}

TEST_F(WindowCaptureTest, ATakeOverTellsTheLoserAndADestroyedWindowLetsGo) {
  Window_SetCapture(left);
  g_windowCaptureSeen.clear();
  EXPECT_EQ(Window_SetCapture(right), left);
  EXPECT_EQ(Count(left, WM_CAPTURECHANGED), 1);
  EXPECT_TRUE(Headless_Native().mouseCaptured);
  Window_Destroy(right);
  EXPECT_EQ(Window_GetCapture(), nullptr);
  EXPECT_FALSE(Headless_Native().mouseCaptured);
  Headless_MouseMove(50, 40);
  Pump();
  EXPECT_EQ(Moves(left), (std::vector<std::pair<int, int>>{{50, 40}}));
}

}  // namespace
