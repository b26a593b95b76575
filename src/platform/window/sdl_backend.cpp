// The SDL2 window backend: one SDL window (the main window's outer rectangle), frames shown
// through its surface or a renderer with vertical sync where the display offers it, keyboard
// with virtual-key codes, mouse, wheel in units of 120, text input as WM_CHAR units, focus and
// minimise events, the close box, the first game controller as the game pad, cursors (pictures,
// the system arrow, a blank one), message boxes with buttons of their own, the displays and their
// modes, and full screen (borderless over the desktop, or the display in a mode of its own).
//
// The engine composes every frame itself, so presenting only copies (and scales) it into the
// window. An accelerated renderer is asked for only where a GPU can draw for the window (a
// render node, and on X11 a server offering direct rendering); elsewhere (Xvfb, a machine
// without a GPU) OpenGL would be a software stack (llvmpipe: tens of MB and eight threads), and
// the frame goes straight into the window's surface (on X11 a shared-memory image), scaled as
// SDL's software renderer scales a texture, with no copy of it in between. SDL_RENDER_DRIVER
// still chooses a renderer.
//
// What Windows could do and SDL cannot is left out: other programs' windows are not moved
// around a mode change (SDL changes the mode for our window alone and puts it back when the
// window leaves full screen), and the desktop's colour depth is never changed.
//
// SDL itself is loaded when the backend is first asked for (platform/sdl_library.h).
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/debug_log.h"
#include "platform/sdl_library.h"
#include "platform/text.h"
#include "platform/window/backend.h"

// Last: it brings Xlib's names (None, Bool, Display, ...).
#include <SDL_syswm.h>
#include <xcb/xcb.h>

namespace {

SDL_CALLS_HERE

struct OverlayTexture {
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;
};

// Presenting through the window's surface: surfaces over the engine's frame and the overlays
// (their pixels pointed at anew on each present), and what the overlays cover, put back when
// the last frame is presented again under other overlays.
struct SurfacePresent {
  SDL_Surface* frame = nullptr;
  bool linear = false;  // the scale quality asked for when the frame's surface was made
  SDL_Surface* scaled = nullptr;  // the frame scaled, where it cannot be scaled in place
  std::vector<SDL_Surface*> overlays;
  std::vector<SDL_Rect> underRects;  // in drawing order, clipped to the window
  std::vector<uint8_t> under;        // their pixels, one rectangle after another
};

// Small rectangles straight to the X server (see PutSmallRects).
struct XDirect {
  bool tried = false;  // looked up for this window (whether or not it could be)
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  XImage* image = nullptr;  // over the window surface's pixels, its data not owned
  int (*putImage)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned) = nullptr;
  int (*flush)(Display*) = nullptr;
  int (*freeGC)(Display*, GC) = nullptr;
  XImage* (*createImage)(Display*, Visual*, unsigned, int, int, char*, unsigned, unsigned, int, int) = nullptr;
};

// XCB under the window's Xlib connection (Xlib sends and reads through it), where the libraries
// offer what Poll and PutSmallRects use; all null otherwise.
struct XcbCalls {
  void* lib = nullptr;      // libxcb
  void* xlibXcb = nullptr;  // libX11-xcb
  xcb_connection_t* c = nullptr;
  uint64_t (*totalRead)(xcb_connection_t*) = nullptr;
  int (*flush)(xcb_connection_t*) = nullptr;
  xcb_void_cookie_t (*putImage)(xcb_connection_t*, uint8_t, xcb_drawable_t, xcb_gcontext_t, uint16_t, uint16_t,
                                int16_t, int16_t, uint8_t, uint8_t, uint32_t, const uint8_t*) = nullptr;
  XID (*gcId)(GC) = nullptr;  // XGContextFromGC
};

// XcbCalls::totalRead's count when the event queues were last seen empty: none known.
constexpr uint64_t kQueuesNotSeenEmpty = ~uint64_t{0};

struct Sdl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;  // null: frames go through the window's surface
  SDL_Texture* texture = nullptr;
  int textureWidth = 0, textureHeight = 0;
  std::vector<OverlayTexture> overlays;
  SurfacePresent surface;
  SDL_Cursor* arrow = nullptr;
  bool vsync = false;
  float wheelRest = 0;
  SDL_GameController* pad = nullptr;
  SDL_JoystickID padId = -1;
  int xFd = -1;  // the X connection's descriptor; -1 on other window systems
  // The window's X connection and Xlib (already loaded by SDL), where the window is on X11: for
  // polls that could skip SDL's pump (see Poll) and small rectangles sent straight (XDirect).
  void* xlib = nullptr;
  Display* xDisplay = nullptr;
  Window xWindow = 0;
  XDirect x;
  int (*eventsQueued)(Display*, int) = nullptr;
  XcbCalls xcb;
  // What the connection had read (XcbCalls::totalRead) when Xlib's and XCB's event queues were
  // last found empty, or kQueuesNotSeenEmpty.
  uint64_t queuesEmptyAt = kQueuesNotSeenEmpty;
  bool connectionQuiet = false;  // see InputQuiet
  std::vector<uint8_t> rowBand;  // PutSmallRects' rows of a rectangle, one after another
  int64_t lastPumpMs = 0;
  // Until when SDL's pump runs at least every kPumpBusyMs rather than every kPumpRestingMs: a
  // while after a pump that took something in (see NothingToPump).
  int64_t pumpBusyUntilMs = 0;
  // The window's display's refresh rate as last read (each present asks for it), and when;
  // -1: to be read again.
  int refreshRate = 0;
  int64_t refreshReadMs = -1;
  std::vector<SDL_Rect> sentRects;  // PresentRects' own, kept for the next frame's
};

Sdl& sdl() {
  static Sdl s;
  return s;
}

uint32_t VirtualKey(const SDL_Keysym& key) {
  SDL_Keycode k = key.sym;
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<uint32_t>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<uint32_t>('0' + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + static_cast<uint32_t>(k - SDLK_F1);
  switch (key.scancode) {
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_1: return VK_NUMPAD1;
    case SDL_SCANCODE_KP_2: return VK_NUMPAD2;
    case SDL_SCANCODE_KP_3: return VK_NUMPAD3;
    case SDL_SCANCODE_KP_4: return VK_NUMPAD4;
    case SDL_SCANCODE_KP_5: return VK_NUMPAD5;
    case SDL_SCANCODE_KP_6: return VK_NUMPAD6;
    case SDL_SCANCODE_KP_7: return VK_NUMPAD7;
    case SDL_SCANCODE_KP_8: return VK_NUMPAD8;
    case SDL_SCANCODE_KP_9: return VK_NUMPAD9;
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    default: break;
  }
  switch (k) {
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
  }
}

void OpenPad(int index) {
  Sdl& s = sdl();
  if (s.pad || !SDL_IsGameController(index)) return;
  s.pad = SDL_GameControllerOpen(index);
  if (s.pad) s.padId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(s.pad));
}

// Video on a display a player can see: SDL's drivers that show nothing (offscreen, dummy) are
// not chosen unless SDL_VIDEODRIVER names them, and a display that refuses the first
// connection (a server just started on a busy machine) is tried a few more times.
bool initVideo() {
  if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland,kmsdrm");
  for (int attempt = 1; attempt <= 5; ++attempt) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    DebugLogA("window: no video (%s), try %d of 5\n", SDL_GetError(), attempt);
    SDL_Delay(100 * attempt);
  }
  return false;
}

// The video a successful probe started stays for Open (SDL counts the starts of a subsystem):
// the window then opens on the probe's connection to the display rather than on a second one
// made from scratch.
bool& probeHeld() {
  static bool held = false;
  return held;
}

bool Probe() {
  if (probeHeld()) return true;
  if (!initVideo()) return false;
  probeHeld() = true;
  return true;
}

// Xlib ends the process with exit() when the display goes away (the X server stops) while the
// window is open. The program's threads still run then, so destroying its static state would
// crash: an exit with the window still open leaves at once instead.
void leaveAtOnceIfWindowOpen() {
  if (!sdl().window) return;
  std::fflush(nullptr);
  std::_Exit(1);
}

// Whether the X server of the window offers direct rendering (DRI3 or DRI2), asked through the
// Xlib SDL has loaded; false where it cannot be asked.
bool xServerRendersDirect(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return false;
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  auto query = reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension"));
  bool direct = false;
  int opcode, event, error;
  if (query)
    direct = query(info.info.x11.display, "DRI3", &opcode, &event, &error) ||
             query(info.info.x11.display, "DRI2", &opcode, &event, &error);
  dlclose(xlib);
  return direct;
}

// Whether a GPU can draw for the window: a DRM render node the process may open, and on X11 a
// server that lets clients render directly (Xvfb does not).
bool GpuCanDraw(SDL_Window* window) {
  bool node = false;
  for (int i = 128; i < 136 && !node; ++i) {
    std::string path = "/dev/dri/renderD" + std::to_string(i);
    node = access(path.c_str(), R_OK | W_OK) == 0;
  }
  if (!node) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) return xServerRendersDirect(window);
  return true;
}

// The renderer frames go through: the one SDL_RENDER_DRIVER names (or SDL's software one where
// that fails), or an accelerated one where a GPU can draw. Null elsewhere: the window's surface
// then takes the frames.
SDL_Renderer* CreateRenderer(SDL_Window* window) {
  if (SDL_getenv("SDL_RENDER_DRIVER")) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);  // the driver it names
    return renderer ? renderer : SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (GpuCanDraw(window))
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  return nullptr;
}

// XCB's calls for the window's connection, from libxcb (which Xlib runs on, loaded with it) and
// libX11-xcb; all of them or none.
XcbCalls FindXcb(Display* display) {
  XcbCalls x;
  x.lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
  x.xlibXcb = dlopen("libX11-xcb.so.1", RTLD_LAZY);
  void* xlib = sdl().xlib;
  auto find = [](void* lib, auto& pointer, const char* name) {
    pointer = lib ? reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(dlsym(lib, name)) : nullptr;
    return pointer != nullptr;
  };
  xcb_connection_t* (*connection)(Display*) = nullptr;
  if (find(x.xlibXcb, connection, "XGetXCBConnection") && find(x.lib, x.totalRead, "xcb_total_read") &&
      find(x.lib, x.flush, "xcb_flush") && find(x.lib, x.putImage, "xcb_put_image") &&
      find(xlib, x.gcId, "XGContextFromGC"))
    x.c = connection(display);
  if (!x.c) {
    if (x.lib) dlclose(x.lib);
    if (x.xlibXcb) dlclose(x.xlibXcb);
    x = XcbCalls{};
  }
  return x;
}

bool Open(int width, int height, const std::u16string& title) {
  Sdl& s = sdl();
  if (!initVideo()) return false;
  if (probeHeld()) {  // Open's own start now holds the video
    probeHeld() = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  static const bool guarded = std::atexit(leaveAtOnceIfWindowOpen) == 0;
  (void)guarded;
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // no pad support is no error
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Compositions longer than an event's text come whole (SDL_TEXTEDITING_EXT).
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  // The close box is a request the program may refuse; only a signal quits (SDL_QUIT below).
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  s.window = SDL_CreateWindow(Text_ToUtf8(title).c_str(), SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, width > 0 ? width : 1, height > 0 ? height : 1,
                              SDL_WINDOW_HIDDEN);
  if (!s.window) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  s.renderer = CreateRenderer(s.window);
  if (!s.renderer) {
    // The window's own surface, which SDL would otherwise make a texture of an accelerated
    // renderer; a window system without one gets whatever renderer SDL can make.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(s.window)) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_PRESENTVSYNC);
  }
  s.vsync = false;
  if (s.renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(s.renderer, &info) == 0)
      s.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) && !(info.flags & SDL_RENDERER_SOFTWARE) &&
                std::strcmp(info.name, "software") != 0;
  }
  SDL_StopTextInput();
  for (int i = 0; i < SDL_NumJoysticks(); ++i) OpenPad(i);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(s.window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) {
    s.xFd = ConnectionNumber(info.info.x11.display);
    s.xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (s.xlib) {
      s.xDisplay = info.info.x11.display;
      s.xWindow = info.info.x11.window;
      s.eventsQueued = reinterpret_cast<int (*)(Display*, int)>(dlsym(s.xlib, "XEventsQueued"));
      s.xcb = FindXcb(s.xDisplay);
      s.queuesEmptyAt = kQueuesNotSeenEmpty;
    }
  }
  return true;
}

// The X connection: once Poll has taken every event, nothing arrives unseen until it turns
// readable. An open pad's state and other window systems' events are polled for.
int InputFd() {
  Sdl& s = sdl();
  return s.window && !s.pad ? s.xFd : -1;
}

// Frees the image made over the window surface's pixels (the pixels stay the surface's).
void DropImage(XImage*& image) {
  if (!image) return;
  image->data = nullptr;
  image->f.destroy_image(image);
  image = nullptr;
}

void ForgetXDirect(Sdl& s) {
  XDirect& x = s.x;
  DropImage(x.image);
  if (x.gc && x.freeGC) x.freeGC(s.xDisplay, x.gc);
  x = XDirect{};
}

void Close() {
  Sdl& s = sdl();
  ForgetXDirect(s);
  if (s.xcb.lib) dlclose(s.xcb.lib);
  if (s.xcb.xlibXcb) dlclose(s.xcb.xlibXcb);
  if (s.xlib) dlclose(s.xlib);
  if (s.pad) SDL_GameControllerClose(s.pad);
  for (OverlayTexture& o : s.overlays)
    if (o.texture) SDL_DestroyTexture(o.texture);
  if (s.arrow) {
    SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_FreeCursor(s.arrow);
  }
  if (s.texture) SDL_DestroyTexture(s.texture);
  SDL_FreeSurface(s.surface.frame);
  SDL_FreeSurface(s.surface.scaled);
  for (SDL_Surface* o : s.surface.overlays) SDL_FreeSurface(o);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.window) SDL_DestroyWindow(s.window);
  s = Sdl{};
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SetTitle(const std::u16string& title) {
  if (sdl().window) SDL_SetWindowTitle(sdl().window, Text_ToUtf8(title).c_str());
}

void Show(bool shown) {
  if (!sdl().window) return;
  if (shown) {
    SDL_ShowWindow(sdl().window);
    SDL_RaiseWindow(sdl().window);
  } else {
    SDL_HideWindow(sdl().window);
  }
}

void Minimize(bool minimized) {
  if (!sdl().window) return;
  if (minimized) SDL_MinimizeWindow(sdl().window);
  else SDL_RestoreWindow(sdl().window);
}

void SetSize(int width, int height) {
  if (sdl().window) SDL_SetWindowSize(sdl().window, width > 0 ? width : 1, height > 0 ? height : 1);
}

void SetPos(int x, int y) {
  if (sdl().window) SDL_SetWindowPosition(sdl().window, x, y);
}

void GetPos(int* x, int* y) {
  *x = *y = 0;
  if (sdl().window) SDL_GetWindowPosition(sdl().window, x, y);
}

void DesktopSize(int* width, int* height) {
  SDL_Rect r;
  int display = sdl().window ? SDL_GetWindowDisplayIndex(sdl().window) : 0;
  if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &r) == 0) {
    *width = r.w;
    *height = r.h;
  } else {
    *width = 1920;
    *height = 1080;
  }
}

void Raise() {
  if (sdl().window) SDL_RaiseWindow(sdl().window);
}

// SDL's composition: UTF-8 text with the range under conversion counted in characters, here in
// UTF-16 units.
InputEvent Composition(const char* utf8, int start, int length) {
  InputEvent e{InputKind::Composition};
  std::string text = utf8 ? utf8 : "";
  e.text = Text_FromUtf8(text);
  auto units = [&](int characters) {
    int unit = 0;
    for (int i = 0; i < characters && unit < static_cast<int>(e.text.size()); ++i)
      unit += e.text[static_cast<size_t>(unit)] >= 0xD800 && e.text[static_cast<size_t>(unit)] <= 0xDBFF ? 2 : 1;
    return std::min(unit, static_cast<int>(e.text.size()));
  };
  e.start = units(std::max(0, start));
  e.length = units(std::max(0, start) + std::max(0, length)) - e.start;
  return e;
}

// How often SDL's pump runs at least while nothing arrives (see NothingToPump): every 100 ms for
// a second after a pump that read from the connection or delivered an event, where SDL may hold
// something to send on its own time (X11 sends a focus change 200 ms after it came), and every
// 500 ms once the window rests. Where what a pump read cannot be seen, always every 100 ms.
constexpr int64_t kPumpBusyMs = 100;
constexpr int64_t kPumpRestingMs = 500;
constexpr int64_t kPumpBusyForMs = 1000;

int64_t MonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether SDL's pump may be spared: on X11 with no game pad open and no text input running (SDL
// polls those itself), nothing waits in SDL's queue, nothing in Xlib's, nothing in XCB's (which
// takes in what arrived whenever it waits for the socket to write) and nothing on the connection.
// SDL's pump (six system calls a time on X11, with its joystick and input-method checks) then has
// nothing to deliver; it still runs every kPumpBusyMs or kPumpRestingMs for what it does on its
// own time (a termination signal becomes its quit event, a pad plugged in is found, a delayed
// focus change is sent). Each such pump of a resting window runs SDL's code and data from cold
// caches on a busy machine: at the display's refresh rate, ten of them a second cost a twentieth
// of the main thread's time.
//
// Xlib's and XCB's queues cannot be looked into without a lock and a read, but they only fill by
// reading the connection: while it has read nothing since the queues were last found empty, they
// still are, and whether the connection holds anything is all there is to know: a look (one
// system call), or the window core's word that a wait watching it just ended without input
// (`quiet`). Once it has read, Xlib takes what it read into its own queue and counts it (its reads
// that find nothing are two failed system calls; without XCB's read count that is the check
// every time).
bool NothingToPump(Sdl& s, bool quiet) {
  if (!s.eventsQueued || s.pad || SDL_IsTextInputActive()) return false;
  const int64_t now = MonotonicMs();
  const int64_t atLeast = !s.xcb.c || now < s.pumpBusyUntilMs ? kPumpBusyMs : kPumpRestingMs;
  if (now - s.lastPumpMs >= atLeast || now < s.lastPumpMs) return false;
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return false;
  if (!s.xcb.c) return s.eventsQueued(s.xDisplay, QueuedAfterReading) == 0;
  if (s.xcb.totalRead(s.xcb.c) != s.queuesEmptyAt) {
    if (s.eventsQueued(s.xDisplay, QueuedAfterReading) != 0) return false;
    s.queuesEmptyAt = s.xcb.totalRead(s.xcb.c);
    return true;
  }
  if (quiet) return true;
  pollfd connection{s.xFd, POLLIN, 0};
  return poll(&connection, 1, 0) == 0;
}

// The window core's wait on InputFd ended without input: the next Poll may take that for its look.
void InputQuiet() { sdl().connectionQuiet = true; }

void Poll(std::vector<InputEvent>* out) {
  Sdl& s = sdl();
  const bool quiet = std::exchange(s.connectionQuiet, false);
  if (s.window && NothingToPump(s, quiet)) return;
  s.lastPumpMs = MonotonicMs();
  // What SDL does around its reads is not known: the next look counts the queues afresh, unless
  // they were empty when the pump began and the pump read nothing from the connection (the queues
  // only fill by reading it), as on the pumps that run only because their interval passed.
  const uint64_t readBefore = s.xcb.c ? s.xcb.totalRead(s.xcb.c) : kQueuesNotSeenEmpty;
  const bool emptyBefore = s.xcb.c && s.queuesEmptyAt == readBefore;
  s.queuesEmptyAt = kQueuesNotSeenEmpty;
  SDL_Event ev;
  bool delivered = false;
  while (SDL_PollEvent(&ev)) {
    delivered = true;
    InputEvent e{InputKind::KeyDown};
    switch (ev.type) {
      case SDL_QUIT:  // SIGINT or SIGTERM: end the program's loops as a quit request does
        Window_PostQuit(0);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        e.kind = ev.type == SDL_KEYDOWN ? InputKind::KeyDown : InputKind::KeyUp;
        e.vk = VirtualKey(ev.key.keysym);
        if (e.vk) out->push_back(e);
        break;
      case SDL_TEXTEDITING:
        out->push_back(Composition(ev.edit.text, ev.edit.start, ev.edit.length));
        break;
      case SDL_TEXTEDITING_EXT:  // long compositions (the hint below asks for them)
        out->push_back(Composition(ev.editExt.text, ev.editExt.start, ev.editExt.length));
        SDL_free(ev.editExt.text);
        break;
      case SDL_TEXTINPUT: {
        for (char16_t unit : Text_FromUtf8(ev.text.text)) {
          InputEvent c{InputKind::Char};
          c.unit = unit;
          out->push_back(c);
        }
        break;
      }
      case SDL_MOUSEMOTION:
        e.kind = InputKind::MouseMove;
        e.x = ev.motion.x;
        e.y = ev.motion.y;
        out->push_back(e);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        e.kind = ev.type == SDL_MOUSEBUTTONDOWN ? InputKind::ButtonDown : InputKind::ButtonUp;
        e.button = ev.button.button == SDL_BUTTON_LEFT    ? 0
                   : ev.button.button == SDL_BUTTON_RIGHT ? 1
                   : ev.button.button == SDL_BUTTON_MIDDLE ? 2
                                                           : -1;
        e.x = ev.button.x;
        e.y = ev.button.y;
        if (e.button >= 0) out->push_back(e);
        break;
      case SDL_MOUSEWHEEL: {
        float y = ev.wheel.preciseY;
        if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        s.wheelRest += y * 120.0f;
        int notches = static_cast<int>(s.wheelRest / 120.0f);
        if (notches != 0) {
          s.wheelRest -= static_cast<float>(notches) * 120.0f;
          e.kind = InputKind::Wheel;
          e.delta = notches * 120;
          SDL_GetMouseState(&e.x, &e.y);
          out->push_back(e);
        }
        break;
      }
      case SDL_DISPLAYEVENT:
        s.refreshReadMs = -1;
        break;
      case SDL_WINDOWEVENT:
        s.refreshReadMs = -1;
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED: out->push_back({InputKind::FocusGained}); break;
          case SDL_WINDOWEVENT_FOCUS_LOST: out->push_back({InputKind::FocusLost}); break;
          case SDL_WINDOWEVENT_MINIMIZED: out->push_back({InputKind::Minimized}); break;
          case SDL_WINDOWEVENT_RESTORED: out->push_back({InputKind::Restored}); break;
          case SDL_WINDOWEVENT_CLOSE: out->push_back({InputKind::CloseBox}); break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_SIZE_CHANGED: out->push_back({InputKind::Exposed}); break;
          default: break;
        }
        break;
      case SDL_CONTROLLERDEVICEADDED:
        OpenPad(ev.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (s.pad && ev.cdevice.which == s.padId) {
          SDL_GameControllerClose(s.pad);
          s.pad = nullptr;
          s.padId = -1;
        }
        break;
      default:
        break;
    }
  }
  const bool readNothing = s.xcb.c && s.xcb.totalRead(s.xcb.c) == readBefore;
  if (emptyBefore && readNothing) s.queuesEmptyAt = readBefore;
  if (delivered || !readNothing) s.pumpBusyUntilMs = s.lastPumpMs + kPumpBusyForMs;
}

// Draws an overlay through the texture kept for its place in the list.
void DrawOverlay(size_t index, const WindowOverlay& o) {
  Sdl& s = sdl();
  if (s.overlays.size() <= index) s.overlays.resize(index + 1);
  OverlayTexture& t = s.overlays[index];
  if (!t.texture || t.width != o.width || t.height != o.height) {
    if (t.texture) SDL_DestroyTexture(t.texture);
    t.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, o.width, o.height);
    t.width = o.width;
    t.height = o.height;
    if (!t.texture) return;
  }
  if (SDL_UpdateTexture(t.texture, nullptr, o.pixels, o.width * 4) != 0) return;
  SDL_Rect rect{o.x, o.y, o.width, o.height};
  SDL_RenderCopy(s.renderer, t.texture, nullptr, &rect);
}

bool PresentRendered(const uint32_t* pixels, uint32_t width, uint32_t height, int32_t pitch,
                     const WndRect& dst, const std::vector<WindowOverlay>& overlays) {
  Sdl& s = sdl();
  if (pixels) {
    if (!s.texture || s.textureWidth != static_cast<int>(width) ||
        s.textureHeight != static_cast<int>(height)) {
      if (s.texture) SDL_DestroyTexture(s.texture);
      s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                    static_cast<int>(width), static_cast<int>(height));
      if (!s.texture) return false;
      s.textureWidth = static_cast<int>(width);
      s.textureHeight = static_cast<int>(height);
    }
    if (SDL_UpdateTexture(s.texture, nullptr, pixels, pitch) != 0) return false;
  }
  SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
  SDL_RenderClear(s.renderer);
  if (s.texture && dst.right > dst.left && dst.bottom > dst.top) {
    SDL_Rect rect{dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top};
    SDL_RenderCopy(s.renderer, s.texture, nullptr, &rect);
  }
  for (size_t i = 0; i < overlays.size(); ++i) DrawOverlay(i, overlays[i]);
  SDL_RenderPresent(s.renderer);
  return true;
}

// ---- presenting through the window's surface ----
//
// The picture is the one SDL's software renderer draws into the same surface: black around the
// frame, the frame copied or scaled into its rectangle (nearest or linear as
// SDL_HINT_RENDER_SCALE_QUALITY asks, with the blits that renderer uses, and a frame reaching
// past the window scaled whole first so that its proportions stay), the overlays copied on top.

// The user data of a window surface that holds our last composition (SDL makes a surface anew,
// without it, when the window's size changes).
char composedMark;

// SDL's reading of the scale quality for a texture made now: anything but nearest is linear.
bool ScaleLinear() {
  const char* hint = SDL_GetHint(SDL_HINT_RENDER_SCALE_QUALITY);
  if (!hint || SDL_strcasecmp(hint, "nearest") == 0) return false;
  if (SDL_strcasecmp(hint, "linear") == 0 || SDL_strcasecmp(hint, "best") == 0) return true;
  return SDL_atoi(hint) != 0;
}

// A surface over pixels owned elsewhere: the one kept if it has the size, format and pitch
// asked for (pointed at the pixels), else a new one in its place (`made` says so).
SDL_Surface* Wrap(SDL_Surface** kept, bool* made, const void* pixels, int width, int height, int pitch,
                  uint32_t format) {
  SDL_Surface* w = *kept;
  *made = false;
  if (w && w->w == width && w->h == height && w->pitch == pitch && w->format->format == format) {
    w->pixels = const_cast<void*>(pixels);
    return w;
  }
  SDL_FreeSurface(w);
  *kept = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), width, height, 32, pitch, format);
  *made = *kept != nullptr;
  // Copied, never blended (overlays are opaque; a texture made for them copies them too).
  if (*kept) SDL_SetSurfaceBlendMode(*kept, SDL_BLENDMODE_NONE);
  return *kept;
}

// Black where the frame's rectangle (clipped to the window) does not reach.
void FillAround(SDL_Surface* out, const SDL_Rect& frame) {
  int left = std::clamp(frame.x, 0, out->w), right = std::clamp(frame.x + frame.w, left, out->w);
  int top = std::clamp(frame.y, 0, out->h), bottom = std::clamp(frame.y + frame.h, top, out->h);
  const SDL_Rect bars[] = {{0, 0, out->w, top},
                           {0, bottom, out->w, out->h - bottom},
                           {0, top, left, bottom - top},
                           {right, top, out->w - right, bottom - top}};
  uint32_t black = SDL_MapRGB(out->format, 0, 0, 0);
  for (const SDL_Rect& bar : bars)
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(out, &bar, black);
}

// The frame into its rectangle of the window: copied at its size, scaled in place where the
// rectangle lies inside the window (and, for linear scaling, the formats agree), else scaled
// whole into a surface of the rectangle's size kept for the next frames, then copied.
bool DrawFrame(SurfacePresent& p, SDL_Surface* out, const SDL_Rect& rect) {
  SDL_Surface* frame = p.frame;
  SDL_Rect window{0, 0, out->w, out->h}, seen, to = rect;  // the blits clip `to` in place
  bool sameSize = rect.w == frame->w && rect.h == frame->h;
  bool shown = SDL_IntersectRect(&rect, &window, &seen) == SDL_TRUE;
  bool inPlace = sameSize || !shown ||
                 (SDL_RectEquals(&rect, &seen) && (!p.linear || out->format->format == frame->format->format));
  if (inPlace && p.scaled) {
    SDL_FreeSurface(p.scaled);
    p.scaled = nullptr;
  }
  if (sameSize) return SDL_BlitSurface(frame, nullptr, out, &to) == 0;
  if (!shown) return true;
  auto scale = [&](SDL_Surface* into, SDL_Rect* at) {
    return (p.linear ? SDL_SoftStretchLinear(frame, nullptr, into, at) : SDL_BlitScaled(frame, nullptr, into, at)) == 0;
  };
  if (inPlace) return scale(out, &to);
  if (!p.scaled || p.scaled->w != rect.w || p.scaled->h != rect.h) {
    SDL_FreeSurface(p.scaled);
    p.scaled = SDL_CreateRGBSurfaceWithFormat(0, rect.w, rect.h, 32, frame->format->format);
    if (!p.scaled) return false;
  }
  SDL_Rect whole{0, 0, rect.w, rect.h};
  return scale(p.scaled, &whole) && SDL_BlitSurface(p.scaled, nullptr, out, &to) == 0;
}

uint8_t* PixelAt(SDL_Surface* surface, int x, int y) {
  return static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch +
         static_cast<ptrdiff_t>(x) * surface->format->BytesPerPixel;
}

// Keeps the window's pixels under `area`, after those kept before.
void SaveUnder(SurfacePresent& p, SDL_Surface* out, const SDL_Rect& area) {
  SDL_Rect window{0, 0, out->w, out->h}, r{0, 0, 0, 0};
  SDL_IntersectRect(&area, &window, &r);
  p.underRects.push_back(r);
  size_t row = static_cast<size_t>(r.w) * out->format->BytesPerPixel, at = p.under.size();
  p.under.resize(at + row * static_cast<size_t>(r.h));
  for (int y = 0; y < r.h; ++y) std::memcpy(&p.under[at + row * static_cast<size_t>(y)], PixelAt(out, r.x, r.y + y), row);
}

// Puts back what the overlays covered, the last drawn first, and forgets it.
void RestoreUnder(SurfacePresent& p, SDL_Surface* out) {
  size_t end = p.under.size();
  for (size_t i = p.underRects.size(); i-- > 0;) {
    const SDL_Rect& r = p.underRects[i];
    size_t row = static_cast<size_t>(r.w) * out->format->BytesPerPixel;
    end -= row * static_cast<size_t>(r.h);
    for (int y = 0; y < r.h; ++y) std::memcpy(PixelAt(out, r.x, r.y + y), &p.under[end + row * static_cast<size_t>(y)], row);
  }
  p.underRects.clear();
  p.under.clear();
}

bool PresentThroughSurface(const uint32_t* pixels, uint32_t width, uint32_t height, int32_t pitch,
                           const WndRect& dst, const std::vector<WindowOverlay>& overlays) {
  Sdl& s = sdl();
  SurfacePresent& p = s.surface;
  SDL_Surface* out = SDL_GetWindowSurface(s.window);  // made anew after each change of size
  if (!out) return false;
  bool ok = true;
  if (pixels) {
    bool made;
    if (!Wrap(&p.frame, &made, pixels, static_cast<int>(width), static_cast<int>(height), pitch, SDL_PIXELFORMAT_RGB888))
      return false;
    if (made) p.linear = ScaleLinear();
  }
  if (!pixels && out->userdata == &composedMark) {
    RestoreUnder(p, out);  // the last frame as it was drawn
  } else {
    // A new frame, or a surface SDL made anew, which holds nothing of the last one: only a new
    // frame brings that back (the engine draws one when the window reports the change).
    p.underRects.clear();
    p.under.clear();
    SDL_Rect rect{dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top};
    if (pixels && rect.w > 0 && rect.h > 0) {
      FillAround(out, rect);
      if (!DrawFrame(p, out, rect)) {
        SDL_FillRect(out, &rect, SDL_MapRGB(out->format, 0, 0, 0));
        ok = false;
      }
    } else {
      SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
    }
  }
  if (p.overlays.size() < overlays.size()) p.overlays.resize(overlays.size(), nullptr);
  for (size_t i = 0; i < overlays.size(); ++i) {
    const WindowOverlay& o = overlays[i];
    if (o.width <= 0 || o.height <= 0) continue;
    SDL_Rect at{o.x, o.y, o.width, o.height};
    SaveUnder(p, out, at);
    bool made;
    if (SDL_Surface* w = Wrap(&p.overlays[i], &made, o.pixels, o.width, o.height, o.width * 4, SDL_PIXELFORMAT_ARGB8888))
      SDL_BlitSurface(w, nullptr, out, &at);
  }
  out->userdata = &composedMark;
  return SDL_UpdateWindowSurface(s.window) == 0 && ok;
}

bool Present(const uint32_t* pixels, uint32_t width, uint32_t height, int32_t pitch,
             const WndRect& dst, const std::vector<WindowOverlay>& overlays) {
  Sdl& s = sdl();
  if (s.renderer) return PresentRendered(pixels, width, height, pitch, dst, overlays);
  return s.window && PresentThroughSurface(pixels, width, height, pitch, dst, overlays);
}

// ---- small rectangles straight to the X server ----
//
// SDL sends the window surface's rectangles as shared-memory images and then waits for the X
// server to answer (XSync) before it returns, so that the surface may be drawn into again. For
// a frame of which only a little changed (a blinking mark: a few hundred pixels, sixty times a
// second) that round trip and the wake-up after it cost more than the pixels. Such rectangles
// are written into the requests themselves (XCB's image requests, else XPutImage), which the
// server reads its copy from: the surface is free again at once and nothing is waited for. The window's visual must have
// the surface's pixel layout; anything else, and larger rectangles (a shared image beats
// copying megabytes through the socket), go SDL's way.
constexpr int kDirectPixels = 64 * 1024;

// The X objects of the window, made on the first use; false where there are none.
bool XDirectReady(SDL_Surface* out) {
  Sdl& s = sdl();
  XDirect& x = s.x;
  if (!x.tried) {
    x.tried = true;
    if (!s.xlib) return false;
    auto find = [&](auto& pointer, const char* name) {
      pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(dlsym(s.xlib, name));
      return pointer != nullptr;
    };
    int (*attributes)(Display*, Window, XWindowAttributes*) = nullptr;
    GC (*createGC)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
    XWindowAttributes a;
    if (!find(x.putImage, "XPutImage") || !find(x.flush, "XFlush") || !find(x.freeGC, "XFreeGC") ||
        !find(x.createImage, "XCreateImage") || !find(attributes, "XGetWindowAttributes") ||
        !find(createGC, "XCreateGC") || !attributes(s.xDisplay, s.xWindow, &a)) {
      ForgetXDirect(s);
      x.tried = true;
      return false;
    }
    x.visual = a.visual;
    x.depth = a.depth;
    x.gc = createGC(s.xDisplay, s.xWindow, 0, nullptr);
  }
  if (!x.gc || out->format->BytesPerPixel != 4 || out->format->Rmask != x.visual->red_mask ||
      out->format->Gmask != x.visual->green_mask || out->format->Bmask != x.visual->blue_mask)
    return false;
  XImage* image = x.image;
  if (!image || image->data != out->pixels || image->width != out->w || image->height != out->h ||
      image->bytes_per_line != out->pitch) {
    DropImage(x.image);
    x.image = x.createImage(s.xDisplay, x.visual, static_cast<unsigned>(x.depth), ZPixmap, 0,
                            static_cast<char*>(out->pixels), static_cast<unsigned>(out->w),
                            static_cast<unsigned>(out->h), 32, out->pitch);
    if (x.image && x.image->bits_per_pixel != 32) DropImage(x.image);
  }
  return x.image != nullptr;
}

// Each request of PutViaXcb carries at most this many bytes of pixels: every X server takes a
// request of 16 KB (the least maximum request length the protocol allows).
constexpr size_t kBandBytes = 16384 - 32;

// The rectangles as XCB's image requests, in bands of whole rows copied out one after another,
// flushed without Xlib's look for events (a read of the connection that mostly finds nothing);
// false where a row alone is too long for a request.
bool PutViaXcb(SDL_Surface* out, const std::vector<SDL_Rect>& rects) {
  Sdl& s = sdl();
  XcbCalls& xcb = s.xcb;
  const xcb_gcontext_t gc = static_cast<xcb_gcontext_t>(xcb.gcId(s.x.gc));
  for (const SDL_Rect& r : rects)
    if (static_cast<size_t>(r.w) * 4 > kBandBytes) return false;
  for (const SDL_Rect& r : rects) {
    const size_t rowBytes = static_cast<size_t>(r.w) * 4;
    const int bandRows = static_cast<int>(kBandBytes / rowBytes);
    for (int top = 0; top < r.h; top += bandRows) {
      const int rows = std::min(bandRows, r.h - top);
      s.rowBand.resize(rowBytes * static_cast<size_t>(rows));
      for (int y = 0; y < rows; ++y)
        std::memcpy(&s.rowBand[rowBytes * static_cast<size_t>(y)], PixelAt(out, r.x, r.y + top + y), rowBytes);
      xcb.putImage(xcb.c, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(s.xWindow), gc,
                   static_cast<uint16_t>(r.w), static_cast<uint16_t>(rows), static_cast<int16_t>(r.x),
                   static_cast<int16_t>(r.y + top), 0, static_cast<uint8_t>(s.x.depth),
                   static_cast<uint32_t>(s.rowBand.size()), s.rowBand.data());
    }
  }
  xcb.flush(xcb.c);
  return true;
}

// The surface's rectangles (inside it) to the window without waiting; false where they must go
// SDL's way.
bool PutSmallRects(SDL_Surface* out, const std::vector<SDL_Rect>& rects) {
  long pixels = 0;
  for (const SDL_Rect& r : rects) pixels += static_cast<long>(r.w) * r.h;
  if (pixels > kDirectPixels || !XDirectReady(out)) return false;
  Sdl& s = sdl();
  if (s.xcb.c) return PutViaXcb(out, rects);
  XDirect& x = s.x;
  for (const SDL_Rect& r : rects)
    x.putImage(s.xDisplay, s.xWindow, x.gc, x.image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
  x.flush(s.xDisplay);
  return true;
}

// The rectangle r of the frame into the window's surface with its top-left corner at (x, y);
// `seen` is what of it lies inside the surface (empty: nothing). Where both hold the same pixel
// format (the frame's surface copies, never blends), its rows are copied as they are, which is
// what SDL's blit does then without going through its set-up; otherwise SDL's blit converts them.
bool CopyRect(SDL_Surface* frame, const SDL_Rect& r, SDL_Surface* out, int x, int y, SDL_Rect* seen) {
  const int left = std::clamp(x, 0, out->w), top = std::clamp(y, 0, out->h);
  *seen = SDL_Rect{left, top, std::clamp(x + r.w, left, out->w) - left, std::clamp(y + r.h, top, out->h) - top};
  if (seen->w <= 0 || seen->h <= 0) return true;
  if (frame->format->format != out->format->format || out->format->BytesPerPixel != 4 || SDL_MUSTLOCK(out)) {
    SDL_Rect from = r, to{x, y, r.w, r.h};
    return SDL_BlitSurface(frame, &from, out, &to) == 0;
  }
  const size_t rowBytes = static_cast<size_t>(seen->w) * 4;
  for (int row = 0; row < seen->h; ++row)
    std::memcpy(PixelAt(out, seen->x, seen->y + row), PixelAt(frame, r.x + seen->x - x, r.y + seen->y - y + row), rowBytes);
  return true;
}

// Only the rectangles of the frame, where the window still shows the last frame copied at its
// size (no scaling) and no overlay covers them: through the window's surface they are copied and
// sent alone (what the overlays cover stays kept); a renderer's texture takes them and is drawn
// again.
bool PresentRects(const uint32_t* pixels, uint32_t width, uint32_t height, int32_t pitch, const WndRect& dst,
                  const std::vector<WindowOverlay>& overlays, const WndRect* rects, int count) {
  Sdl& s = sdl();
  if (!pixels || dst.right - dst.left != static_cast<int>(width) || dst.bottom - dst.top != static_cast<int>(height))
    return false;
  for (int i = 0; i < count; ++i)
    if (WindowOverlay_covers(overlays, dst, rects[i])) return false;
  auto clipped = [&](const WndRect& r) {
    int left = std::clamp(r.left, 0, static_cast<int>(width)), top = std::clamp(r.top, 0, static_cast<int>(height));
    return SDL_Rect{left, top, std::clamp(r.right, left, static_cast<int>(width)) - left,
                    std::clamp(r.bottom, top, static_cast<int>(height)) - top};
  };
  if (s.renderer) {
    if (!s.texture || s.textureWidth != static_cast<int>(width) || s.textureHeight != static_cast<int>(height))
      return false;
    for (int i = 0; i < count; ++i) {
      SDL_Rect r = clipped(rects[i]);
      if (r.w <= 0 || r.h <= 0) continue;
      const auto* from = reinterpret_cast<const uint8_t*>(pixels) + static_cast<ptrdiff_t>(r.y) * pitch + r.x * 4;
      if (SDL_UpdateTexture(s.texture, &r, from, pitch) != 0) return false;
    }
    return PresentRendered(nullptr, width, height, pitch, dst, overlays);
  }
  SurfacePresent& p = s.surface;
  SDL_Surface* out = s.window ? SDL_GetWindowSurface(s.window) : nullptr;
  if (!out || out->userdata != &composedMark || !p.frame) return false;
  bool made;
  if (!Wrap(&p.frame, &made, pixels, static_cast<int>(width), static_cast<int>(height), pitch, SDL_PIXELFORMAT_RGB888) ||
      made)
    return false;
  std::vector<SDL_Rect>& sent = s.sentRects;
  sent.clear();
  for (int i = 0; i < count; ++i) {
    SDL_Rect r = clipped(rects[i]);
    if (r.w <= 0 || r.h <= 0) continue;
    SDL_Rect seen;
    if (!CopyRect(p.frame, r, out, dst.left + r.x, dst.top + r.y, &seen)) return false;
    if (seen.w > 0 && seen.h > 0) sent.push_back(seen);
  }
  if (sent.empty() || PutSmallRects(out, sent)) return true;
  return SDL_UpdateWindowSurfaceRects(s.window, sent.data(), static_cast<int>(sent.size())) == 0;
}

bool HasVsync() { return sdl().vsync; }

// Read again after a window or display event (a move to another display, a mode change) or a
// mode set here, and at least once a second for changes SDL tells no event of.
constexpr int64_t kRefreshRecheckMs = 1000;

int RefreshRate() {
  Sdl& s = sdl();
  const int64_t now = MonotonicMs();
  if (s.refreshReadMs >= 0 && now >= s.refreshReadMs && now - s.refreshReadMs < kRefreshRecheckMs)
    return s.refreshRate;
  SDL_DisplayMode mode;
  int display = s.window ? SDL_GetWindowDisplayIndex(s.window) : 0;
  s.refreshRate = SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 ? mode.refresh_rate : 0;
  s.refreshReadMs = now;
  return s.refreshRate;
}

// ---- message boxes and termination requests ----
//
// SDL shows a message box from a child process it forks and waits for that child; a
// termination request (SIGTERM, SIGINT) meanwhile only reaches SDL's own handler, which notes
// it for an event loop that is not running, so the box and the program behind it would stay
// until a click. While a box is up, such a signal ends the box's process instead: the box
// counts as closed without a choice and the request becomes a quit (Window_PostQuit), so the
// program ends as it does from the game screen. The box's process id reaches the handler
// through a shared page that the child fills in right after the fork. A request that SDL noted
// before the box (its quit event is waiting) shows no box at all.
struct BoxWatch {
  std::atomic<pid_t>* child = nullptr;  // in the shared page; 0 while no box process is known
  volatile sig_atomic_t showing = 0;
  volatile sig_atomic_t terminated = 0;
};

BoxWatch& boxWatch() {
  static BoxWatch watch;
  return watch;
}

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT};

void noteBoxProcess() {  // in every child forked while a box is being shown
  BoxWatch& w = boxWatch();
  if (w.showing && w.child) w.child->store(getpid());
}

void endBoxOnTermination(int) {
  BoxWatch& w = boxWatch();
  w.terminated = 1;
  pid_t child = w.child ? w.child->load() : 0;
  if (child > 0) kill(child, SIGKILL);
}

// Runs SDL_ShowMessageBox with the watch armed; true when a termination request ended it.
bool showWatched(const SDL_MessageBoxData& data, int* answer, int* result) {
  BoxWatch& w = boxWatch();
  static const bool armed = [] {
    void* page = mmap(nullptr, sizeof(std::atomic<pid_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) boxWatch().child = new (page) std::atomic<pid_t>(0);
    return pthread_atfork(nullptr, nullptr, noteBoxProcess) == 0;
  }();
  (void)armed;
  if (w.child) w.child->store(0);
  w.terminated = 0;
  struct sigaction handler {}, previous[std::size(kTerminationSignals)];
  handler.sa_handler = endBoxOnTermination;
  sigemptyset(&handler.sa_mask);
  for (size_t i = 0; i < std::size(kTerminationSignals); ++i) sigaction(kTerminationSignals[i], &handler, &previous[i]);
  w.showing = 1;
  *result = SDL_ShowMessageBox(&data, answer);
  w.showing = 0;
  for (size_t i = 0; i < std::size(kTerminationSignals); ++i) sigaction(kTerminationSignals[i], &previous[i], nullptr);
  return w.terminated != 0;
}

int MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t type,
               const std::vector<MessageBoxButton>& buttons, int defaultId, int cancelId) {
  std::string utf8Text = Text_ToUtf8(text), utf8Caption = Text_ToUtf8(caption);
  std::vector<std::string> labels;
  for (const MessageBoxButton& b : buttons) labels.push_back(Text_ToUtf8(b.label));
  std::vector<SDL_MessageBoxButtonData> data_buttons;
  for (size_t i = 0; i < buttons.size(); ++i) {
    uint32_t flags = 0;
    if (buttons[i].id == defaultId) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (buttons[i].id == cancelId) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data_buttons.push_back({flags, buttons[i].id, labels[i].c_str()});
  }
  uint32_t icon = type & 0xF0;
  SDL_MessageBoxData data{};
  data.flags = icon == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
               : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                        : SDL_MESSAGEBOX_INFORMATION;
  data.window = sdl().window;
  data.title = utf8Caption.c_str();
  data.message = utf8Text.c_str();
  data.numbuttons = static_cast<int>(data_buttons.size());
  data.buttons = data_buttons.data();
  int answer = -1, result = 0;
  SDL_PumpEvents();
  if (SDL_HasEvent(SDL_QUIT)) return cancelId;  // the quit is taken by the next Poll
  if (showWatched(data, &answer, &result)) {
    DebugLog(u"message box ended by a termination request\n");
    Window_PostQuit(0);
    return cancelId;
  }
  if (result != 0) {
    // No message box on this desktop (an X server without its fonts): the text goes to the
    // terminal and the box counts as closed without a choice.
    std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
    return cancelId;
  }
  return answer < 0 ? cancelId : answer;
}

void ShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void* CreateCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32,
                                                            width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return nullptr;
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
  SDL_FreeSurface(surface);
  return cursor;
}

void FreeCursor(void* cursor) {
  if (SDL_GetCursor() == cursor) SDL_SetCursor(SDL_GetDefaultCursor());
  SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor));
}

void SetCursor(void* cursor) {
  Sdl& s = sdl();
  if (!cursor && !s.arrow) s.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  SDL_Cursor* use = cursor ? static_cast<SDL_Cursor*>(cursor) : s.arrow;
  if (use) SDL_SetCursor(use);
}

void WarpCursor(int x, int y) {
  if (sdl().window) SDL_WarpMouseInWindow(sdl().window, x, y);
}

void TextInput(bool enabled) {
  if (enabled) SDL_StartTextInput();
  else SDL_StopTextInput();
}

bool VideoUp();

void TextInputRect(const WndRect& rect) {
  SDL_Rect r{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  SDL_SetTextInputRect(&r);
}

bool SetClipboard(const std::u16string& text) { return VideoUp() && SDL_SetClipboardText(Text_ToUtf8(text).c_str()) == 0; }

bool GetClipboard(std::u16string* out) {
  if (!VideoUp() || !SDL_HasClipboardText()) return false;
  char* text = SDL_GetClipboardText();
  if (!text) return false;
  *out = Text_FromUtf8(text);
  SDL_free(text);
  return true;
}

bool PadRead(PadState* out) {
  Sdl& s = sdl();
  if (!s.pad || !SDL_GameControllerGetAttached(s.pad)) return false;
  auto axis = [&](SDL_GameControllerAxis a) {
    return static_cast<int32_t>(SDL_GameControllerGetAxis(s.pad, a)) * 1000 / 32767;
  };
  out->x = axis(SDL_CONTROLLER_AXIS_LEFTX);
  out->y = axis(SDL_CONTROLLER_AXIS_LEFTY);
  // The directional pad counts as the stick at its ends.
  if (SDL_GameControllerGetButton(s.pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) out->x = -1000;
  if (SDL_GameControllerGetButton(s.pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) out->x = 1000;
  if (SDL_GameControllerGetButton(s.pad, SDL_CONTROLLER_BUTTON_DPAD_UP)) out->y = -1000;
  if (SDL_GameControllerGetButton(s.pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) out->y = 1000;
  static const SDL_GameControllerButton order[] = {
      SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,
      SDL_CONTROLLER_BUTTON_X,          SDL_CONTROLLER_BUTTON_Y,
      SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
      SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_START,
      SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,
      SDL_CONTROLLER_BUTTON_GUIDE};
  for (size_t i = 0; i < sizeof order / sizeof order[0]; ++i)
    out->buttons[i] = SDL_GameControllerGetButton(s.pad, order[i]) ? 0x80 : 0;
  return true;
}

void SetStyle(bool borderless, bool topmost) {
  if (!sdl().window) return;
  SDL_SetWindowBordered(sdl().window, borderless ? SDL_FALSE : SDL_TRUE);
  SDL_SetWindowAlwaysOnTop(sdl().window, topmost ? SDL_TRUE : SDL_FALSE);
}

void SetFullscreen(NativeFullscreen kind, const DisplayMode& mode) {
  SDL_Window* window = sdl().window;
  if (!window) return;
  if (kind == NativeFullscreen::Mode) {
    SDL_DisplayMode want{};
    want.w = mode.width;
    want.h = mode.height;
    want.refresh_rate = mode.refreshRate;
    SDL_DisplayMode closest;
    int display = SDL_GetWindowDisplayIndex(window);
    if (SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &closest)) SDL_SetWindowDisplayMode(window, &closest);
  }
  uint32_t flags = kind == NativeFullscreen::Off       ? 0
                   : kind == NativeFullscreen::Desktop ? SDL_WINDOW_FULLSCREEN_DESKTOP
                                                       : SDL_WINDOW_FULLSCREEN;
  SDL_SetWindowFullscreen(window, flags);
  sdl().refreshReadMs = -1;
}

bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

int DisplayCount() { return VideoUp() ? std::max(0, SDL_GetNumVideoDisplays()) : 0; }

bool DisplayBounds(int display, WndRect* out) {
  SDL_Rect r;
  if (!VideoUp() || SDL_GetDisplayBounds(display, &r) != 0) return false;
  *out = {r.x, r.y, r.x + r.w, r.y + r.h};
  return true;
}

// Depths as bytes per pixel x 8: SDL counts X8R8G8B8 as 24 bits, the display as 32.
DisplayMode FromSdl(const SDL_DisplayMode& m) {
  return {m.w, m.h, static_cast<int>(SDL_BYTESPERPIXEL(m.format)) * 8, m.refresh_rate};
}

void DisplayModes(int display, std::vector<DisplayMode>* out) {
  if (!VideoUp()) return;
  int count = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, i, &m) == 0) out->push_back(FromSdl(m));
  }
}

bool DesktopMode(int display, DisplayMode* out) {
  SDL_DisplayMode m;
  if (!VideoUp() || SDL_GetDesktopDisplayMode(display, &m) != 0) return false;
  *out = FromSdl(m);
  return true;
}

bool CurrentMode(int display, DisplayMode* out) {
  SDL_DisplayMode m;
  if (!VideoUp() || SDL_GetCurrentDisplayMode(display, &m) != 0) return false;
  *out = FromSdl(m);
  return true;
}

void CaptureMouse(bool captured) {
  if (VideoUp()) SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

const WindowBackend kSdl = {
    "sdl2",       Probe,      Open,         Close,      SetTitle,   Show,      Minimize, SetSize,
    SetPos,       GetPos,     DesktopSize,  Raise,      Poll,       Present,   HasVsync,
    RefreshRate,  MessageBox, ShowCursor,   CreateCursor, FreeCursor, SetCursor, WarpCursor,
    TextInput,    PadRead,    SetStyle,     SetFullscreen, DisplayCount, DisplayBounds,
    DisplayModes, DesktopMode, CurrentMode, CaptureMouse, TextInputRect, SetClipboard, GetClipboard,
    PresentRects, InputFd, InputQuiet,
};

}  // namespace

const WindowBackend* WindowBackend_sdl2() { return SdlLibrary_load() ? &kSdl : nullptr; }
