// The frame the headless backend keeps of the last present, read a pixel at a time: what a whole
// present and a present of changed rectangles left there, and nothing outside the frame.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/headless.h"
#include "platform/window/window.h"

namespace {

LRESULT Proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
  return Window_DefProc(hwnd, message, wparam, lparam);
}

TEST(HeadlessFrameTest, APixelOfTheLastFrameIsReadWhereItWasPresented) {
  ASSERT_TRUE(Window_Init("headless"));
  ASSERT_TRUE(Window_RegisterClass(u"FRAMETEST", Proc));
  HWND window = Window_Create(u"FRAMETEST", u"frame", WS_POPUP, 0, 0, 300, 200, nullptr);
  ASSERT_NE(window, nullptr);
  Window_Show(window, SW_SHOW);
  uint32_t argb = 0;
  EXPECT_FALSE(Headless_LastFramePixel(0, 0, &argb)) << "no frame yet";

  // Three columns and two rows, each pixel its own; rows padded to a pitch of 4 pixels.
  const uint32_t w = 3, h = 2;
  std::vector<uint32_t> frame(4 * h, 0xFFFFFFFF);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) frame[y * 4 + x] = 0xFF000000 | (y << 16) | (x << 8) | 0x40;
  ASSERT_TRUE(Window_Present(window, frame.data(), w, h, 4 * 4));
  std::vector<uint32_t> whole;
  uint32_t fw = 0, fh = 0;
  WndRect dst{};
  ASSERT_TRUE(Headless_LastFrame(&whole, &fw, &fh, &dst));
  ASSERT_EQ(whole.size(), size_t(w * h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      ASSERT_TRUE(Headless_LastFramePixel(x, y, &argb)) << x << ", " << y;
      EXPECT_EQ(argb, frame[y * 4 + x]) << x << ", " << y;
      EXPECT_EQ(argb, whole[y * w + x]) << x << ", " << y;
    }
  argb = 0x12345678;
  EXPECT_FALSE(Headless_LastFramePixel(w, 0, &argb)) << "right of the frame";
  EXPECT_FALSE(Headless_LastFramePixel(0, h, &argb)) << "below the frame";
  EXPECT_EQ(argb, 0x12345678u) << "left alone outside the frame";

  // Only the middle column changes: the pixels read show it, the others stay.
  for (uint32_t y = 0; y < h; ++y) frame[y * 4 + 1] = 0xFFFF0000 | y;
  WndRect changed{1, 0, 2, int(h)};
  ASSERT_TRUE(Window_PresentRects(window, frame.data(), w, h, 4 * 4, &changed, 1));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      ASSERT_TRUE(Headless_LastFramePixel(x, y, &argb)) << x << ", " << y;
      EXPECT_EQ(argb, frame[y * 4 + x]) << x << ", " << y;
    }
  Window_Shutdown();
}

}  // namespace
