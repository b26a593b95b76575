// Presenting frames through the SDL2 backend under Xvfb, read back from the X server. Xvfb
// offers no direct rendering, so the frame goes through the window's surface; with
// SDL_RENDER_DRIVER=software it goes through SDL's software renderer instead, whose picture the
// surface's must equal pixel for pixel: the frame letterboxed (black around its rectangle) and
// scaled nearest or linear, an overlay copied on top (overlays are opaque: an alpha below 255
// is not blended), a rectangle reaching past the window, a resized window, and the last frame
// presented again under other overlays; and only the changed rectangles of a frame, which must
// show what the whole changed frame shows. Skipped when Xvfb is not installed.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/xvfb.h"
#include "platform/window/backend.h"

// Last: they bring Xlib's names.
#include <SDL_syswm.h>

#include "common/x_client.h"

extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

constexpr int kFrameW = 64, kFrameH = 40;

// 8x8 cells of one colour each.
uint32_t CellColour(int x, int y) {
  int cx = x / 8, cy = y / 8;
  return 0xFF000000u | static_cast<uint32_t>(30 * cx) << 16 | static_cast<uint32_t>(40 * cy + 20) << 8 | 0x80u;
}

std::vector<uint32_t> Frame() {
  std::vector<uint32_t> f(kFrameW * kFrameH);
  for (int y = 0; y < kFrameH; ++y)
    for (int x = 0; x < kFrameW; ++x) f[y * kFrameW + x] = CellColour(x, y);
  return f;
}

// 60x30: the left half red with an alpha of 128 (copied as red all the same), the right half
// green.
constexpr int kOverlayW = 60, kOverlayH = 30;
std::vector<uint32_t> OverlayPixels() {
  std::vector<uint32_t> o(kOverlayW * kOverlayH);
  for (int y = 0; y < kOverlayH; ++y)
    for (int x = 0; x < kOverlayW; ++x) o[y * kOverlayW + x] = x < kOverlayW / 2 ? 0x80FF0000u : 0xFF00FF00u;
  return o;
}

struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The window's pixels as the X server holds them (through the Xlib SDL has loaded).
Shot ReadWindow(SDL_Window* window) {
  Shot shot;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return shot;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return shot;
  auto sync = reinterpret_cast<int (*)(Display*, int)>(dlsym(xlib, "XSync"));
  auto attributes = reinterpret_cast<int (*)(Display*, Window, XWindowAttributes*)>(dlsym(xlib, "XGetWindowAttributes"));
  auto get = reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
      dlsym(xlib, "XGetImage"));
  XWindowAttributes a;
  if (sync && attributes && get) {
    sync(info.info.x11.display, 0);
    if (attributes(info.info.x11.display, info.info.x11.window, &a) && a.map_state == IsViewable) {
      if (XImage* image = get(info.info.x11.display, info.info.x11.window, 0, 0, a.width, a.height, ~0ul, ZPixmap)) {
        shot.width = a.width;
        shot.height = a.height;
        for (int y = 0; y < a.height; ++y)
          for (int x = 0; x < a.width; ++x)
            shot.pixels.push_back(static_cast<uint32_t>(image->f.get_pixel(image, x, y)) & 0xFFFFFF);
        image->f.destroy_image(image);
      }
    }
  }
  dlclose(xlib);
  return shot;
}

SDL_Window* OnlyWindow() {
  for (uint32_t id = 1; id < 1000; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

struct Present {
  bool frame;  // false: the last frame again
  WndRect dst;
  bool overlay;
  int resizeTo[2] = {0, 0};  // the window's new size before this present
};

struct Case {
  const char* name;
  int width, height;  // the window
  std::vector<Present> presents;
  bool linear = false;
};

class SdlPresent : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not come up";
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    if (__lsan_disable) __lsan_disable();  // the X11 and D-Bus libraries keep allocations past exit
  }
  void TearDown() override {
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_RENDER_SCALE_QUALITY");
    if (__lsan_enable) __lsan_enable();
  }

  // Runs the case's presents on a window of its own and reads the window back; `renderer`
  // names SDL_RENDER_DRIVER (null: none, the window's surface presents).
  static Shot Run(const Case& c, const char* renderer) {
    if (renderer) setenv("SDL_RENDER_DRIVER", renderer, 1);
    else unsetenv("SDL_RENDER_DRIVER");
    if (c.linear) setenv("SDL_RENDER_SCALE_QUALITY", "linear", 1);
    else unsetenv("SDL_RENDER_SCALE_QUALITY");
    const WindowBackend* backend = WindowBackend_sdl2();
    Shot shot;
    EXPECT_TRUE(backend->open(c.width, c.height, u"varne-present-test"));
    SDL_Window* window = OnlyWindow();
    EXPECT_TRUE(window);
    if (!window) return shot;
    EXPECT_EQ(SDL_GetRenderer(window) != nullptr, renderer != nullptr) << "the path under test";
    EXPECT_FALSE(backend->hasVsync());
    backend->show(true);
    std::vector<uint32_t> frame = Frame(), overlay = OverlayPixels();
    for (const Present& p : c.presents) {
      if (p.resizeTo[0]) backend->setSize(p.resizeTo[0], p.resizeTo[1]);
      std::vector<WindowOverlay> overlays;
      if (p.overlay) overlays.push_back({overlay.data(), 20, 10, kOverlayW, kOverlayH});
      EXPECT_TRUE(backend->present(p.frame ? frame.data() : nullptr, kFrameW, kFrameH, kFrameW * 4, p.dst, overlays));
      std::vector<InputEvent> events;
      backend->poll(&events);
    }
    shot = ReadWindow(window);
    backend->close();
    return shot;
  }

  XvfbServer xvfb_;
};

class SdlPresentTest : public SdlPresent, public ::testing::WithParamInterface<Case> {};

// The first differing pixel, for the message.
std::string FirstDifference(const Shot& a, const Shot& b) {
  if (a.width != b.width || a.height != b.height)
    return std::to_string(a.width) + "x" + std::to_string(a.height) + " against " + std::to_string(b.width) + "x" +
           std::to_string(b.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y)) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): %06X against %06X", x, y, a.at(x, y), b.at(x, y));
        return text;
      }
  return "";
}

TEST_P(SdlPresentTest, TheWindowSurfaceShowsWhatTheSoftwareRendererShows) {
  const Case& c = GetParam();
  Shot surface = Run(c, nullptr);
  Shot rendered = Run(c, "software");
  ASSERT_FALSE(surface.pixels.empty());
  EXPECT_EQ(FirstDifference(surface, rendered), "");
}

const WndRect kLetterbox{40, 50, 280, 200};  // 240x150: the frame scaled by 3.75 both ways

INSTANTIATE_TEST_SUITE_P(
    Cases, SdlPresentTest,
    ::testing::Values(Case{"LetterboxNearest", 320, 220, {{true, kLetterbox, true}}},
                      Case{"LetterboxLinear", 320, 220, {{true, kLetterbox, true}}, true},
                      Case{"PastTheWindowNearest", 320, 220, {{true, {-40, 20, 360, 260}, true}}},
                      Case{"PastTheWindowLinear", 320, 220, {{true, {-40, 20, 360, 260}, true}}, true},
                      Case{"Resized", 320, 220, {{true, kLetterbox, true}, {true, {50, 40, 370, 240}, true, {420, 280}}}},
                      Case{"LastFrameAgainWithoutTheOverlay", 320, 220, {{true, kLetterbox, true}, {false, kLetterbox, false}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The probes: black bars, the frame's cells, the overlay over the bar and over the frame; after a
// resize the same at the new rectangle; the last frame again where the overlay was.
using SdlSurfaceProbeTest = SdlPresent;

TEST_F(SdlSurfaceProbeTest, BarsFrameAndOverlayAreWhereTheyBelong) {
  Case c{"probe", 320, 220, {{true, kLetterbox, true}}};
  Shot s = Run(c, nullptr);
  ASSERT_EQ(s.width, 320);
  ASSERT_EQ(s.height, 220);
  for (auto [x, y] : {std::pair{0, 0}, {319, 219}, {39, 120}, {280, 120}, {150, 49}, {150, 200}, {5, 215}})
    EXPECT_EQ(s.at(x, y), 0u) << x << "," << y;
  // A cell's middle: frame pixel (cx*8+4, cy*8+4) lands at 40 + 3.75 * that.
  for (auto [fx, fy] : {std::pair{4, 4}, {60, 36}, {28, 20}, {4, 36}}) {
    int x = 40 + fx * 15 / 4, y = 50 + fy * 15 / 4;
    EXPECT_EQ(s.at(x, y), CellColour(fx, fy) & 0xFFFFFF) << fx << "," << fy;
  }
  // The overlay (20,10)-(80,40) over the bar, and over the frame where the frame fills the window.
  for (const Shot& shot : {s, Run({"probe", 320, 220, {{true, {0, 0, 320, 220}, true}}}, nullptr)}) {
    ASSERT_EQ(shot.width, 320);
    EXPECT_EQ(shot.at(70, 20), 0x00FF00u);
    EXPECT_EQ(shot.at(30, 20), 0xFF0000u);
    EXPECT_EQ(shot.at(20, 10), 0xFF0000u);
    EXPECT_EQ(shot.at(79, 39), 0x00FF00u);
  }
}

TEST_F(SdlSurfaceProbeTest, AResizedWindowShowsTheFrameAtItsNewPlace) {
  Case c{"probe", 320, 220, {{true, kLetterbox, false}, {true, {100, 40, 400, 240}, true, {500, 300}}}};
  Shot s = Run(c, nullptr);
  ASSERT_EQ(s.width, 500);
  ASSERT_EQ(s.height, 300);
  for (auto [x, y] : {std::pair{99, 100}, {400, 100}, {450, 250}, {499, 299}, {200, 39}, {200, 240}, {60, 150}})
    EXPECT_EQ(s.at(x, y), 0u) << x << "," << y;
  // 300x200 from 64x40: a cell's middle at 100 + fx * 300/64, 40 + fy * 5.
  for (auto [fx, fy] : {std::pair{4, 4}, {60, 36}, {28, 20}})
    EXPECT_EQ(s.at(100 + fx * 300 / 64, 40 + fy * 5), CellColour(fx, fy) & 0xFFFFFF) << fx << "," << fy;
  EXPECT_EQ(s.at(70, 20), 0x00FF00u);
}

TEST_F(SdlSurfaceProbeTest, TheLastFrameAgainShowsTheFrameWhereTheOverlayWas) {
  Case c{"probe", 320, 220, {{true, {0, 0, 320, 220}, true}, {false, {0, 0, 320, 220}, false}}};
  Shot s = Run(c, nullptr);
  ASSERT_EQ(s.width, 320);
  EXPECT_EQ(s.at(70, 20), CellColour(70 * 64 / 320, 20 * 40 / 220) & 0xFFFFFF);
  EXPECT_EQ(s.at(30, 20), CellColour(30 * 64 / 320, 20 * 40 / 220) & 0xFFFFFF);
}

// A size change gives the window a new surface, which holds nothing of the last frame: presented
// again without a frame it is black (the engine draws the next frame on the change), with no
// pixels of what the overlays covered on the old surface.
TEST_F(SdlSurfaceProbeTest, ANewSurfaceIsBlackUntilTheNextFrame) {
  Case c{"probe", 320, 220, {{true, {0, 0, 320, 220}, true}, {false, {0, 0, 320, 220}, false, {200, 120}}}};
  Shot s = Run(c, nullptr);
  ASSERT_EQ(s.width, 200);
  ASSERT_EQ(s.height, 120);
  EXPECT_EQ(std::count(s.pixels.begin(), s.pixels.end(), 0u), 200 * 120);
}

// Only the changed rectangles of a frame, after the frame was presented whole: the window then
// shows what presenting the changed frame whole shows. Small rectangles go to the X server
// without a round trip, large ones SDL's way; where the frame fills the window, where it sits
// inside a larger one and where it reaches past the window's edges.
TEST_F(SdlSurfaceProbeTest, ChangedRectanglesShowWhatTheWholeChangedFrameShows) {
  struct RectsCase {
    const char* name;
    int frameW, frameH;
    WndRect dst;
    std::vector<WndRect> rects;
  } cases[] = {
      {"a small rectangle", 300, 240, {0, 0, 300, 240}, {{10, 10, 31, 25}}},
      {"two rectangles", 300, 240, {0, 0, 300, 240}, {{5, 200, 17, 214}, {250, 3, 290, 40}}},
      {"a rectangle past the frame's edge", 300, 240, {0, 0, 300, 240}, {{283, 226, 320, 260}}},
      // Sent as several requests of whole rows, the last one shorter.
      {"a rectangle of more rows than one request holds", 300, 240, {0, 0, 300, 240}, {{0, 20, 300, 121}}},
      {"the whole frame", 300, 240, {0, 0, 300, 240}, {{0, 0, 300, 240}}},
      {"a frame inside the window", 200, 120, {50, 40, 250, 160}, {{0, 0, 9, 7}, {190, 100, 200, 120}}},
      // Its rectangles cut at the window's edges, one of them wholly outside.
      {"a frame reaching past the window", 300, 240, {40, 30, 340, 270},
       {{250, 195, 300, 240}, {0, 0, 12, 9}, {280, 225, 300, 240}}},
      {"a frame reaching past the window's top-left corner", 300, 240, {-20, -15, 280, 225},
       {{10, 5, 40, 30}, {0, 0, 15, 10}}},
  };
  const WindowBackend* backend = WindowBackend_sdl2();
  for (const RectsCase& c : cases) {
    std::vector<uint32_t> before(size_t(c.frameW) * c.frameH), after;
    for (int y = 0; y < c.frameH; ++y)
      for (int x = 0; x < c.frameW; ++x) before[size_t(y) * c.frameW + x] = CellColour(x, y);
    after = before;
    for (const WndRect& r : c.rects)
      for (int y = std::max(r.top, 0); y < std::min(r.bottom, c.frameH); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, c.frameW); ++x)
          after[size_t(y) * c.frameW + x] ^= 0x00F0A050u;
    const int pitch = c.frameW * 4;
    Shot shots[2];
    for (int whole = 0; whole < 2; ++whole) {
      ASSERT_TRUE(backend->open(300, 240, u"varne-present-test"));
      SDL_Window* window = OnlyWindow();
      ASSERT_TRUE(window);
      backend->show(true);
      std::vector<InputEvent> events;
      EXPECT_TRUE(backend->present(before.data(), c.frameW, c.frameH, pitch, c.dst, {}));
      backend->poll(&events);
      if (whole) {
        EXPECT_TRUE(backend->present(after.data(), c.frameW, c.frameH, pitch, c.dst, {}));
      } else {
        EXPECT_TRUE(backend->presentRects(after.data(), c.frameW, c.frameH, pitch, c.dst, {}, c.rects.data(),
                                          static_cast<int>(c.rects.size())))
            << c.name;
      }
      backend->poll(&events);
      shots[whole] = ReadWindow(window);
      backend->close();
    }
    ASSERT_FALSE(shots[0].pixels.empty()) << c.name;
    EXPECT_EQ(FirstDifference(shots[0], shots[1]), "") << c.name;
  }
}

Window XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) ? info.info.x11.window : 0;
}

// Polls until one finds nothing: whatever the window's mapping brought is taken.
void TakeAll(const WindowBackend* backend) {
  std::vector<InputEvent> events;
  do {
    events.clear();
    backend->poll(&events);
  } while (!events.empty());
}

// The backend's window opened and shown, for the poll tests; null where it did not open.
SDL_Window* OpenShown(const WindowBackend* backend) {
  if (!backend->open(320, 220, u"varne-poll-test")) return nullptr;
  SDL_Window* window = OnlyWindow();
  if (window) backend->show(true);
  return window;
}

// Waits until the window's connection turns readable (bounded only against a hang).
bool ConnectionReadable(const WindowBackend* backend) {
  pollfd readable{backend->inputFd(), POLLIN, 0};
  return poll(&readable, 1, 30000) == 1;
}

// What reaches the window between two polls is taken by the next poll, also right after polls
// that found nothing (which may spare SDL's own pump only while nothing waits anywhere): a close
// request sent from another connection, once the window's connection turns readable, and an
// event in SDL's own queue.
TEST_F(SdlSurfaceProbeTest, AnEventThatArrivesBetweenPollsIsTakenByTheNextPoll) {
  const WindowBackend* backend = WindowBackend_sdl2();
  SDL_Window* window = OpenShown(backend);
  ASSERT_TRUE(window);
  std::vector<uint32_t> frame = Frame();
  EXPECT_TRUE(backend->present(frame.data(), kFrameW, kFrameH, kFrameW * 4, {0, 0, kFrameW, kFrameH}, {}));
  OtherClient other(XWindowOf(window));
  ASSERT_TRUE(other.ready());
  auto closeRequests = [](const std::vector<InputEvent>& events) {
    return std::count_if(events.begin(), events.end(), [](const InputEvent& e) { return e.kind == InputKind::CloseBox; });
  };
  std::vector<InputEvent> events;
  for (int round = 0; round < 3; ++round) {
    TakeAll(backend);
    other.closeRequest();
    ASSERT_TRUE(ConnectionReadable(backend)) << "round " << round;
    events.clear();
    backend->poll(&events);
    EXPECT_EQ(closeRequests(events), 1) << "round " << round;
    // One in SDL's queue.
    SDL_Event pushed{};
    pushed.type = SDL_WINDOWEVENT;
    pushed.window.event = SDL_WINDOWEVENT_CLOSE;
    pushed.window.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&pushed);
    events.clear();
    backend->poll(&events);
    EXPECT_EQ(closeRequests(events), 1) << "round " << round;
  }
  backend->close();
}

// A frame's changed rectangles go to the X server through a write that first takes in whatever
// the connection holds: an event that came before them is then no longer on the connection but
// waits in the library's queue, and the next poll still takes it, as it takes one that came after
// them. A close request, a key and a click, each both ways.
TEST_F(SdlSurfaceProbeTest, AnEventThatCameWhileAFrameWasSentIsTakenByTheNextPoll) {
  struct EventCase {
    const char* name;
    void (OtherClient::*send)();
    InputKind kind;
  } cases[] = {
      {"close request", &OtherClient::closeRequest, InputKind::CloseBox},
      {"key", &OtherClient::keyA, InputKind::KeyDown},
      {"click", &OtherClient::leftClick, InputKind::ButtonDown},
  };
  const WindowBackend* backend = WindowBackend_sdl2();
  SDL_Window* window = OpenShown(backend);
  ASSERT_TRUE(window);
  std::vector<uint32_t> frame = Frame();
  const WndRect dst{0, 0, kFrameW, kFrameH}, changed{8, 8, 24, 20};
  EXPECT_TRUE(backend->present(frame.data(), kFrameW, kFrameH, kFrameW * 4, dst, {}));
  // The first rectangles also make what the later ones are sent with (asking the server).
  EXPECT_TRUE(backend->presentRects(frame.data(), kFrameW, kFrameH, kFrameW * 4, dst, {}, &changed, 1));
  OtherClient other(XWindowOf(window));
  ASSERT_TRUE(other.ready());
  for (const EventCase& c : cases) {
    for (bool beforeTheFrame : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (beforeTheFrame ? ", before the frame" : ", after the frame"));
      TakeAll(backend);
      for (uint32_t& p : frame) p ^= 0x00102030u;
      if (beforeTheFrame) {
        (other.*c.send)();
        ASSERT_TRUE(ConnectionReadable(backend));
      }
      ASSERT_TRUE(backend->presentRects(frame.data(), kFrameW, kFrameH, kFrameW * 4, dst, {}, &changed, 1));
      if (!beforeTheFrame) {
        (other.*c.send)();
        ASSERT_TRUE(ConnectionReadable(backend));
      }
      std::vector<InputEvent> events;
      backend->poll(&events);
      const auto taken =
          std::count_if(events.begin(), events.end(), [&](const InputEvent& e) { return e.kind == c.kind; });
      EXPECT_EQ(taken, 1);
    }
  }
  backend->close();
}

}  // namespace
