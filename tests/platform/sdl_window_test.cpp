// The SDL2 backend under Xvfb: the main window appears with a 1024x600 client, a screenshot
// of it has that size, the display's modes count 32 bits, and the close box reaches the window
// as a close request. Skipped when Xvfb is not installed.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/xvfb.h"
#include "platform/window/window.h"

namespace fs = std::filesystem;

// The X11, D-Bus and GL driver libraries SDL loads keep allocations past exit (some from
// modules already unloaded, which no suppression can name): their allocations are not
// leak-checked (weak, so that builds without the sanitizer link too).
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

bool g_closeRequested = false;

LRESULT TestProc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) {
    g_closeRequested = true;
    Window_Destroy(hwnd);
    return 0;
  }
  if (message == WM_DESTROY) {
    Window_PostQuit(0);
    return 0;
  }
  return Window_DefProc(hwnd, message, wparam, lparam);
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 512> buf;
    while (fgets(buf.data(), buf.size(), pipe)) out += buf.data();
    pclose(pipe);
  }
  return out;
}

uint32_t BigEndian(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

TEST(Xvfb, WindowAppearsWithItsClientSizeAndClosesOnTheCloseBox) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  XvfbServer xvfb;
  const std::string& display = xvfb.display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not come up";
  // Bounded by time, not by tries: on a loaded machine Xvfb and the window manager are slow.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto inTime = [&] { return std::chrono::steady_clock::now() < deadline; };
  setenv("DISPLAY", display.c_str(), 1);

  if (__lsan_disable) __lsan_disable();
  ASSERT_TRUE(Window_Init("sdl2"));
  ASSERT_TRUE(Window_RegisterClass(u"XvfbTest", TestProc));
  HWND main = Window_Create(u"XvfbTest", u"varne-xvfb-test", WS_CAPTION, 0, 0, 1024, 600, nullptr);
  ASSERT_TRUE(main);
  Window_Show(main, SW_SHOW);
  std::vector<uint32_t> frame(1024 * 600, 0xFF336699u);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(Window_Present(main, frame.data(), 1024, 600, 1024 * 4));
    WinMsg msg;
    while (Window_PeekMessage(&msg, true)) Window_Dispatch(&msg);
  }

  // The window is mapped asynchronously: ask until it is there (bounded). It is found by its
  // title in the tree of the root window, then described by its id.
  std::string info, tree;
  while (inTime() && info.find("IsViewable") == std::string::npos) {
    tree = Shell("xwininfo -display " + display + " -root -tree 2>&1");
    size_t at = tree.find("\"varne-xvfb-test\"");
    if (at != std::string::npos) {
      size_t line = tree.rfind('\n', at);
      line = line == std::string::npos ? 0 : line + 1;
      size_t idStart = tree.find("0x", line);
      std::string windowId = tree.substr(idStart, tree.find(' ', idStart) - idStart);
      info = Shell("xwininfo -display " + display + " -id " + windowId + " 2>&1");
    }
    WinMsg msg;
    while (Window_PeekMessage(&msg, true)) Window_Dispatch(&msg);
    if (info.find("IsViewable") == std::string::npos)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  SCOPED_TRACE(tree);
  EXPECT_NE(info.find("Width: 1024"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 600"), std::string::npos) << info;
  size_t id = info.find("Window id: ");
  if (id != std::string::npos && fs::exists("/usr/bin/xwd")) {
    std::string windowId = info.substr(id + 11, info.find(' ', id + 11) - (id + 11));
    std::string shot = (fs::temp_directory_path() / ("varne-shot-" + std::to_string(getpid()) + ".xwd")).string();
    Shell("xwd -silent -display " + display + " -id " + windowId + " -out " + shot);
    FILE* f = fopen(shot.c_str(), "rb");
    ASSERT_TRUE(f);
    unsigned char header[24];
    ASSERT_EQ(fread(header, 1, 24, f), 24u);
    fclose(f);
    EXPECT_EQ(BigEndian(header + 16), 1024u);  // pixmap width
    EXPECT_EQ(BigEndian(header + 20), 600u);   // pixmap height
    fs::remove(shot);
  }

  // The display of the 24-bit screen: its modes and the desktop mode count 32 bits (SDL names
  // X8R8G8B8 24 bits; the stand-in counts bytes per pixel).
  ASSERT_GE(Window_DisplayCount(), 1);
  DisplayMode desktop;
  ASSERT_TRUE(Window_DesktopMode(0, &desktop));
  EXPECT_EQ(desktop.bitsPerPixel, 32);
  EXPECT_EQ(desktop.width, 1280);
  std::vector<DisplayMode> modes = Window_DisplayModes(0);
  ASSERT_FALSE(modes.empty());
  for (const DisplayMode& m : modes) EXPECT_EQ(m.bitsPerPixel, 32) << m.width << "x" << m.height;

  // The close box: the window manager's close request as SDL reports it.
  SDL_Event ev{};
  ev.type = SDL_WINDOWEVENT;
  ev.window.event = SDL_WINDOWEVENT_CLOSE;
  ev.window.windowID = SDL_GetWindowID(SDL_GetWindowFromID(1)) ? 1 : 0;
  SDL_PushEvent(&ev);
  bool quit = false;
  for (int i = 0; i < 100 && !quit; ++i) {
    WinMsg msg;
    while (Window_PeekMessage(&msg, true)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        break;
      }
      Window_Dispatch(&msg);
    }
  }
  EXPECT_TRUE(g_closeRequested);
  EXPECT_TRUE(quit);
  EXPECT_FALSE(Window_IsWindow(main));
  Window_Shutdown();
  if (__lsan_enable) __lsan_enable();
}

}  // namespace
