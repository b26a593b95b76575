// The SDL2 backend under Xvfb: the main window appears with a 1024x600 client, a screenshot
// of it has that size, the display's modes count 32 bits, and the close box reaches the window
// as a close request; input that comes while a frame waits out the display's refresh is taken
// after the frame; a termination signal while the window rests becomes a quit. Skipped when Xvfb
// is not installed.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/xvfb.h"
#include "platform/window/window.h"

// Last: they bring Xlib's names.
#include <SDL_syswm.h>

#include "common/x_client.h"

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

// The system call a thread of this process waits in, as the kernel shows it: its number and its
// first three arguments (hexadecimal); -1 while the thread runs.
struct Waiting {
  long call = -1;
  unsigned long long args[3] = {0, 0, 0};
};
Waiting WaitingIn(pid_t thread) {
  Waiting w;
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
  std::string number, a0, a1, a2;
  if (!(in >> number >> a0 >> a1 >> a2) || number == "running") return w;
  w.call = std::stol(number);
  w.args[0] = std::stoull(a0, nullptr, 16);
  w.args[1] = std::stoull(a1, nullptr, 16);
  w.args[2] = std::stoull(a2, nullptr, 16);
  return w;
}

constexpr long kPollCall = 7, kSleepCall = 230;  // x86-64: poll, clock_nanosleep

// A frame presented in part waits out the rest of the display's refresh (Xvfb has no vertical
// sync) watching the window's connection, and the look for messages right after the frame may
// rest on that wait having seen nothing. Input that came while it waited (a close request, a
// key, a click) is taken by that look. Another thread of the test sees the frame's wait (a
// poll with a timeout of a refresh at most: the libraries' own polls wait without one, the look
// for input not at all), sends the input, and sees the frame sleep out the rest of its
// refresh after it: the input came during the wait. Rounds where it came otherwise are tried
// again.
TEST(Xvfb, InputThatComesWhileAFrameWaitsIsTakenAfterTheFrame) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
#if !defined(__x86_64__)
  GTEST_SKIP() << "the system call numbers are x86-64's";
#endif
  XvfbServer xvfb;
  ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not come up";
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto inTime = [&] { return std::chrono::steady_clock::now() < deadline; };
  if (__lsan_disable) __lsan_disable();
  ASSERT_TRUE(Window_Init("sdl2"));
  ASSERT_TRUE(Window_RegisterClass(u"XvfbPaceTest", [](HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return message == WM_SYSCOMMAND || message == WM_CLOSE ? LRESULT{0} : Window_DefProc(hwnd, message, wparam, lparam);
  }));
  constexpr int kW = 320, kH = 220;
  HWND main = Window_Create(u"XvfbPaceTest", u"varne-pace-test", WS_POPUP, 0, 0, kW, kH, nullptr);
  ASSERT_TRUE(main);
  Window_Show(main, SW_SHOW);
  std::vector<uint32_t> frame(kW * kH, 0xFF336699u);
  const WndRect changed{8, 8, 24, 20};
  auto nextFrame = [&] {
    for (int y = changed.top; y < changed.bottom; ++y)
      for (int x = changed.left; x < changed.right; ++x) frame[y * kW + x] ^= 0x00102030u;
    return Window_PresentRects(main, frame.data(), kW, kH, kW * 4, &changed, 1);
  };
  ASSERT_TRUE(Window_Present(main, frame.data(), kW, kH, kW * 4));
  ASSERT_TRUE(nextFrame());
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  SDL_Window* window = SDL_GetWindowFromID(1);
  ASSERT_TRUE(window && SDL_GetWindowWMInfo(window, &info));
  OtherClient other(info.info.x11.window);
  ASSERT_TRUE(other.ready());
  const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
  const struct {
    const char* name;
    void (OtherClient::*send)();
    uint32_t message;
  } cases[] = {
      {"close request", &OtherClient::closeRequest, WM_SYSCOMMAND},
      {"key", &OtherClient::keyA, WM_KEYDOWN},
      {"click", &OtherClient::leftClick, WM_LBUTTONDOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool checked = false;
    while (!checked && inTime()) {
      WinMsg msg;
      while (Window_PeekMessage(&msg, true)) {}
      std::atomic<int> frames{0};     // frames begun
      std::atomic<int> cameAt{-1};    // the frame whose wait the input came in
      std::atomic<bool> done{false};
      std::thread sender([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        auto now = [] { return std::chrono::steady_clock::now(); };
        Waiting w;
        while (now() < until) {
          w = WaitingIn(self);
          if (w.call == kPollCall && w.args[1] == 1 && w.args[2] > 0 && w.args[2] <= 100) break;
        }
        const int frame = frames.load();
        if (now() < until) {
          (other.*c.send)();
          // The rest of the refresh slept out: the wait ended on the input.
          for (const auto rest = now() + std::chrono::milliseconds(100); now() < rest;) {
            const Waiting after = WaitingIn(self);
            if (after.call == kSleepCall && frames.load() == frame) {
              cameAt = frame;
              break;
            }
            if (frames.load() != frame) break;
          }
        }
        done = true;
      });
      std::vector<std::pair<int, uint32_t>> taken;  // frame, message
      while (!done) {
        const int f = ++frames;
        ASSERT_TRUE(nextFrame());
        while (Window_PeekMessage(&msg, true)) taken.push_back({f, msg.message});
      }
      sender.join();
      while (Window_PeekMessage(&msg, true)) taken.push_back({frames.load() + 1, msg.message});
      if (cameAt < 0) continue;  // the input came otherwise: again
      checked = true;
      int takenAt = -1;
      for (auto [f, message] : taken)
        if (message == c.message && takenAt < 0) takenAt = f;
      EXPECT_EQ(takenAt, cameAt.load()) << "-1: not taken";
    }
    EXPECT_TRUE(checked) << "no round saw the input come during a frame's wait";
  }
  Window_Shutdown();
  if (__lsan_enable) __lsan_enable();
}

// A termination signal while the window rests (its pumps have long found nothing) still becomes
// a quit: SDL notes the signal for its pump, and the backend, which spares the pump while nothing
// arrives, still runs it now and then.
TEST(Xvfb, ATerminationSignalWhileTheWindowRestsBecomesAQuit) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  XvfbServer xvfb;
  ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not come up";
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  if (__lsan_disable) __lsan_disable();
  ASSERT_TRUE(Window_Init("sdl2"));
  ASSERT_TRUE(Window_RegisterClass(u"XvfbRestTest", TestProc));
  constexpr int kW = 160, kH = 120;
  HWND main = Window_Create(u"XvfbRestTest", u"varne-rest-test", WS_POPUP, 0, 0, kW, kH, nullptr);
  ASSERT_TRUE(main);
  Window_Show(main, SW_SHOW);
  std::vector<uint32_t> frame(kW * kH, 0xFF336699u);
  ASSERT_TRUE(Window_Present(main, frame.data(), kW, kH, kW * 4));
  struct sigaction current {};
  sigaction(SIGTERM, nullptr, &current);
  if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) {
    Window_Destroy(main);
    Window_Shutdown();
    if (__lsan_enable) __lsan_enable();
    GTEST_SKIP() << "SDL did not take SIGTERM";
  }
  // The window's first events taken, then two seconds of looks that find nothing.
  WinMsg msg;
  for (auto rest = std::chrono::steady_clock::now() + std::chrono::seconds(2); std::chrono::steady_clock::now() < rest;) {
    while (Window_PeekMessage(&msg, true)) {
      EXPECT_NE(msg.message, WM_QUIT) << "a quit before the signal";
      Window_Dispatch(&msg);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  raise(SIGTERM);
  bool quit = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !quit && std::chrono::steady_clock::now() < until;) {
    while (Window_PeekMessage(&msg, true))
      if (msg.message == WM_QUIT) quit = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  EXPECT_TRUE(quit);
  Window_Destroy(main);
  Window_Shutdown();
  if (__lsan_enable) __lsan_enable();
}

}  // namespace
