// The table a window backend fills (private to platform/window). The core turns the backend's
// input events into window messages; the backend only knows its one native window, whose
// client area is the first top-level window's client area.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/window.h"

enum class InputKind {
  KeyDown,      // vk
  KeyUp,        // vk
  Char,         // unit: one UTF-16 unit of typed text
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
};

struct InputEvent {
  InputKind kind;
  uint32_t vk = 0;
  char16_t unit = 0;
  int button = 0;
  int x = 0, y = 0;
  int delta = 0;
};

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
  bool (*present)(const uint32_t* pixels, uint32_t width, uint32_t height, int32_t pitch,
                  const WndRect& dst);
  bool (*hasVsync)();
  int (*refreshRate)();  // 0 when unknown
  int (*messageBox)(const std::u16string& text, const std::u16string& caption, uint32_t type);
  void (*showCursor)(bool shown);
  void (*warpCursor)(int x, int y);  // native client coordinates
  void (*textInput)(bool enabled);
  bool (*padRead)(PadState* out);
};

const WindowBackend* WindowBackend_sdl2();
const WindowBackend* WindowBackend_headless();
