// The main and render windows on the headless backend.
#include "shell_fixture.h"

namespace {

class WindowsTest : public ShellTest {};

TEST_F(WindowsTest, CloseBoxAsksTheEndConfirmationInsteadOfClosing) {
  OpenWindows();
  Headless_ClickCloseBox();
  Drain();
  Drain();
  EXPECT_TRUE(game.called("confirmEnd"));
  EXPECT_TRUE(Window_IsWindow(AppWnd_getMain()));
  // Confirmed: the window destroys itself and the quit message follows.
  Window_Send(AppWnd_getMain(), APPWND_DESTROY_SELF, 0, 0);
  EXPECT_FALSE(Window_IsWindow(AppWnd_getMain()));
  WinMsg msg;
  bool quit = false;
  while (Window_PeekMessage(&msg, true))
    if (msg.message == WM_QUIT) quit = true;
  EXPECT_TRUE(quit);
}

// A layer that takes the mouse (a drag) has the render window capture it, until it lets go.
TEST_F(WindowsTest, ALayerTakingTheMouseCapturesItForTheRenderWindow) {
  OpenWindows();
  FrameLayer_setCapture(probe);
  EXPECT_EQ(Window_GetCapture(), ImageWnd_get());
  EXPECT_TRUE(Headless_Native().mouseCaptured);
  FrameLayer_releaseCapture();
  EXPECT_EQ(Window_GetCapture(), nullptr);
  EXPECT_FALSE(Headless_Native().mouseCaptured);
}

TEST_F(WindowsTest, MaximiseSwitchesToFullScreen) {
  OpenWindows();
  Window_Send(AppWnd_getMain(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_EQ(Display_fullScreenRequest(), 1);
  EXPECT_FALSE(Window_IsMinimized(AppWnd_getMain()));
}

TEST_F(WindowsTest, ClickOnTheBarBesideThePictureReachesTheGame) {
  OpenWindows();
  Window_SetPos(ImageWnd_get(), 112, 0, 800, 600, SWP_NOZORDER);  // pillar-boxed picture
  int bar = Window_MenuBarHeight();      // the menu bar lies above the client area
  Headless_Button(0, true, 20, 300 + bar);  // on the left bar: the main window's client
  Headless_Button(0, false, 20, 300 + bar);
  Drain();
  Drain();
  Headless_Button(0, true, 212, 50 + bar);  // inside the picture
  Drain();
  std::vector<std::pair<uint32_t, LPARAM>> clicks;  // what reached the render window
  for (const WinMsg& m : drained)
    if (m.hwnd == ImageWnd_get() && (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP))
      clicks.push_back({m.message, m.lparam});
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(clicks[0].first, static_cast<uint32_t>(WM_LBUTTONDOWN));
  EXPECT_EQ(LParamX(clicks[0].second), -92);
  EXPECT_EQ(LParamY(clicks[0].second), 300);
  EXPECT_EQ(clicks[1].first, static_cast<uint32_t>(WM_LBUTTONUP));
  EXPECT_EQ(LParamX(clicks[2].second), 100);
  EXPECT_EQ(LParamY(clicks[2].second), 50);
}

TEST_F(WindowsTest, WheelArrivesInWholeNotches) {
  OpenWindows();
  FrameLayer_setCapture(probe);  // the probe takes the wheel wherever the pointer is
  Headless_Wheel(-120, 10, 10);  // one notch toward the user
  Headless_Wheel(60, 10, 10);    // half a notch: gathered, nothing yet
  Drain();
  EXPECT_EQ(wheel, std::vector<int>{-1});
  Headless_Wheel(60, 10, 10);
  Drain();
  EXPECT_EQ(wheel, (std::vector<int>{-1, 1}));
  // A delta of 60 that reaches the render window divides to 0 notches.
  Window_Send(ImageWnd_get(), WM_MOUSEWHEEL, static_cast<WPARAM>(60) << 16, MakeLParam(10, 10));
  EXPECT_EQ(wheel.back(), 0);
}

TEST_F(WindowsTest, CommandsArePassedToTheRenderWindowsExecutor) {
  OpenWindows();
  game.aspect = 0;
  Window_Send(AppWnd_getMain(), WM_COMMAND, CMD_ASPECT, 0);  // aspect switch: 16:9 -> 4:3
  Window_Send(AppWnd_getMain(), WM_COMMAND, 12345, 0);       // unknown: ignored
  Drain();
  EXPECT_TRUE(game.called("aspect3"));
  game.aspect = 3;
  Window_Send(AppWnd_getMain(), WM_COMMAND, CMD_ASPECT, 0);
  Drain();
  EXPECT_TRUE(game.called("aspect0"));
}

TEST_F(WindowsTest, ActivationGivesTheRenderWindowTheFocus) {
  OpenWindows();
  EXPECT_TRUE(App_isActive());
  EXPECT_TRUE(App_isForeground());
  Headless_SetForeground(false);
  Drain();
  EXPECT_FALSE(App_isActive());
  EXPECT_FALSE(App_isForeground());
  Headless_SetForeground(true);
  Drain();
  EXPECT_TRUE(App_isActive());
  EXPECT_EQ(Window_GetFocus(), ImageWnd_get());
}

TEST_F(WindowsTest, WindowCenterAndResize) {
  OpenWindows();
  Window_Center(AppWnd_getMain());
  WndRect rc;
  ASSERT_TRUE(Window_GetWindowRect(AppWnd_getMain(), &rc));
  int bar = Window_MenuBarHeight();
  EXPECT_EQ(rc.left, (1920 - 1024) / 2);
  EXPECT_EQ(rc.top, (1080 - 600 - bar) / 2);
  Window_Resize(ImageWnd_get(), 640, 480, true);
  ASSERT_TRUE(Window_GetClientRect(ImageWnd_get(), &rc));
  EXPECT_EQ(rc.right, 640);
  EXPECT_EQ(rc.bottom, 480);
  Window_Center(ImageWnd_get());
  RECT r{0, 0, 0, 0};
  Window_GetWindowRect(ImageWnd_get(), &rc);
  r = {rc.left, rc.top, rc.right, rc.bottom};
  Rect_ScreenToClient(&r, AppWnd_getMain());
  EXPECT_EQ(r.left, (1024 - 640) / 2);
  EXPECT_EQ(r.top, (600 + bar - 480) / 2 - bar);  // centred over the outer rectangle
  EXPECT_EQ(r.right, r.left + 640);
}

}  // namespace
