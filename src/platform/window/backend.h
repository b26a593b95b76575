// The table a window backend fills (private to platform/window). The core turns the backend's
// input events into window messages; the backend only knows its one native window, whose
// client area is the first top-level window's outer rectangle (menu bar included).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/window.h"

enum class InputKind {
  KeyDown,      // vk
  KeyUp,        // vk
  Char,         // unit: one UTF-16 unit of typed text (a commit while composing included)
  MouseMove,    // x, y in the native window's client
  ButtonDown,   // button (0 left, 1 right, 2 middle), x, y
  ButtonUp,
  Wheel,        // delta in units of 120 per notch (whole notches only), x, y
  FocusGained,  // the native window became the foreground window
  FocusLost,
  Minimized,
  Restored,
  CloseBox,     // the user clicked the close box
  Exposed,      // the native window's contents were lost (shown again, uncovered, resized)
  // The input method's composition: text (empty: the composition was emptied), start and
  // length the range under conversion in UTF-16 units (start also the cursor).
  Composition,
};

struct InputEvent {
  InputKind kind;
  uint32_t vk = 0;
  char16_t unit = 0;
  int button = 0;
  int x = 0, y = 0;
  int delta = 0;
  std::u16string text{};  // Composition
  int start = 0, length = 0;
};

// A picture drawn over the frame at a point of the native window (the menu bar and its open
// drop-downs), opaque, rows top-down.
struct WindowOverlay {
  const uint32_t* pixels;
  int x, y, width, height;
};

// Whether a rectangle of the frame drawn at dst lies under one of the overlays.
inline bool WindowOverlay_covers(const std::vector<WindowOverlay>& overlays, const WndRect& dst, const WndRect& r) {
  for (const WindowOverlay& o : overlays)
    if (dst.left + r.left < o.x + o.width && o.x < dst.left + r.right && dst.top + r.top < o.y + o.height &&
        o.y < dst.top + r.bottom)
      return true;
  return false;
}

// What a native window can be: a window, a borderless window over the desktop of its display,
// or that display's exclusive owner in a display mode of its own.
enum class NativeFullscreen { Off, Desktop, Mode };

struct WindowBackend {
  const char* name;
  bool (*probe)();  // the window system can start (started and stopped again)
  bool (*open)(int width, int height, const std::u16string& title);
  void (*close)();
  void (*setTitle)(const std::u16string& title);
  void (*show)(bool shown);
  void (*minimize)(bool minimized);
  void (*setSize)(int width, int height);
  void (*setPos)(int x, int y);
  void (*getPos)(int* x, int* y);
  void (*desktopSize)(int* width, int* height);
  void (*raise)();
  void (*poll)(std::vector<InputEvent>* out);
  // The frame scaled into dst, black around it, the overlays on top. Null pixels present the
  // last frame again (with the overlays as they are now).
  bool (*present)(const uint32_t* pixels, uint32_t width, uint32_t height, int32_t pitch,
                  const WndRect& dst, const std::vector<WindowOverlay>& overlays);
  bool (*hasVsync)();
  int (*refreshRate)();  // 0 when unknown
  int (*messageBox)(const std::u16string& text, const std::u16string& caption, uint32_t type,
                    const std::vector<MessageBoxButton>& buttons, int defaultId, int cancelId);
  void (*showCursor)(bool shown);
  void* (*createCursor)(const uint32_t* argb, int width, int height, int hotX, int hotY);
  void (*freeCursor)(void* cursor);
  void (*setCursor)(void* cursor);  // null: the system arrow
  void (*warpCursor)(int x, int y);  // native client coordinates
  void (*textInput)(bool enabled);
  bool (*padRead)(PadState* out);
  void (*setStyle)(bool borderless, bool topmost);
  void (*setFullscreen)(NativeFullscreen kind, const DisplayMode& mode);  // mode: for Mode only
  int (*displayCount)();
  bool (*displayBounds)(int display, WndRect* out);  // in the display's current mode
  void (*displayModes)(int display, std::vector<DisplayMode>* out);
  bool (*desktopMode)(int display, DisplayMode* out);
  bool (*currentMode)(int display, DisplayMode* out);
  // Mouse input keeps coming while the pointer is outside the native window (a drag).
  void (*captureMouse)(bool captured);
  // Where the input method's candidate list must not cover (native client coordinates).
  void (*textInputRect)(const WndRect& rect);
  // The clipboard as text; get answers false when it holds none.
  bool (*setClipboard)(const std::u16string& text);
  bool (*getClipboard)(std::u16string* out);
  // Only the rectangles `rects` of a frame whose other pixels are those presented last, to the
  // same place and under the same overlays as last. False (nothing shown) where it cannot (a
  // rectangle under an overlay, a scaled frame): the caller presents the whole frame instead.
  // May be empty.
  bool (*presentRects)(const uint32_t* pixels, uint32_t width, uint32_t height, int32_t pitch,
                       const WndRect& dst, const std::vector<WindowOverlay>& overlays, const WndRect* rects,
                       int count);
  // A descriptor that turns readable when input arrives (the window system's connection), for
  // a wait to poll; -1 (or no slot) where input must be polled for (no window, a game pad open,
  // a window system without one).
  int (*inputFd)();
  // A wait that watched inputFd the whole time ended without input: the next poll may take that
  // for its own look at the descriptor. May be empty.
  void (*inputQuiet)();
};

// Between the window core (window.cpp) and its input-method part (ime.cpp).
const WindowBackend* WindowCore_backend();
// A window's client point in native client coordinates.
void WindowCore_clientToNative(HWND hwnd, int* x, int* y);
// A backend event the input method takes (a composition, a character while composing); target
// is the window that gets keyboard messages. True when taken.
bool WindowIme_translate(const InputEvent& e, HWND target);
// After each batch of backend events: a commit gathered from the batch becomes one result.
void WindowIme_endBatch(HWND target);
// The open state of the window's input method changed: text input runs while it is open or an
// edit holds the input method.
void WindowIme_setOpen(bool open);
bool WindowIme_textInputOn();
void WindowIme_reset();

const WindowBackend* WindowBackend_sdl2();
const WindowBackend* WindowBackend_headless();
