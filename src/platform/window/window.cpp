// The window stand-in's core: window records, the message queue, timers, accelerators and
// the translation of backend input into window messages. See window.h.
#include "platform/window/window.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/wake.h"
#include "platform/gfx/gfx_types.h"
#include "platform/text.h"
#include "platform/window/backend.h"
#include "platform/window/menu_bar.h"

// The record behind an HWND. Window_Destroy only clears alive, and the record stays in
// WindowSystem::windows until Window_Shutdown, so a handle still held as focus, capture or parent
// can be tested with Alive after its window is gone.
struct PlatformWindow {
  std::u16string className;
  WNDPROC proc = nullptr;
  std::u16string text;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  Menu* menu = nullptr;  // the attached bar (top-level windows)
  HWND parent = nullptr;
  // A child's x and y count from its parent's client origin, a top-level window's from the screen.
  // The height of a top-level window includes its menu bar, which ClientHeight takes off again.
  int x = 0, y = 0, width = 0, height = 0;
  bool visible = false;
  // Set only on the native window; children learn of it through TopOf in Window_IsMinimized.
  bool minimized = false;
  bool alive = true;
  bool imeEnabled = true;
  // Stays false while imeEnabled is false: Window_ImeEnable clears it and Window_ImeSetOpen
  // refuses to set it.
  bool imeOpen = false;
};

// Belongs to the caller: Accel_Create allocates it and Accel_Destroy frees it, and Window_Shutdown
// does not touch it.
struct AccelTable {
  std::vector<ACCEL> entries;
};

struct WindowCursor {
  void* native = nullptr;  // the backend's; null: the system arrow
};

namespace {

// A timer is identified by hwnd and id together. It has no message in the queue:
// Window_PeekMessage makes one when it finds the timer due, and moves due on when that message is
// removed.
struct TimerRec {
  HWND hwnd;
  uintptr_t id;
  uint32_t interval;
  // A Timer_GetTime value, which wraps, so it is compared by the sign of a 32-bit difference and
  // not with a plain less-than.
  uint32_t due;
  TIMERPROC proc;
  uint32_t tolerance = 0;  // how late an input wait may let it run (Window_SetCoalescableTimer)
};

// The one window system of the process.
struct WindowSystem {
  const WindowBackend* backend = nullptr;
  std::map<std::u16string, WNDPROC> classes;  // folded class name -> procedure
  // In creation order, which decides which sibling WindowAt hits and which window
  // Window_GetTopLevel returns. The unique_ptr keeps each record at its address while the vector
  // grows, as HWNDs point straight at them.
  std::vector<std::unique_ptr<PlatformWindow>> windows;
  // Set by the first window created without a parent and kept until Window_Shutdown, even after
  // that window is destroyed. Code that uses it therefore tests Alive first.
  HWND native = nullptr;  // the top-level window the backend shows
  std::recursive_mutex queueLock;  // queue and quit request (Window_Post may come from any thread)
  // The _any kind is needed because std::condition_variable waits only on a std::mutex, and
  // queueLock is recursive.
  std::condition_variable_any posted;  // a message was posted (wakes Window_WaitMessage)
  std::deque<WinMsg> queue;
  // A flag and not a queued message, so that WM_QUIT comes out only after everything in the queue.
  bool quitPosted = false;
  int quitCode = 0;
  std::vector<TimerRec> timers;
  HWND active = nullptr;
  HWND focus = nullptr;
  HWND capture = nullptr;
  bool foreground = false;
  uint8_t keys[256] = {};      // as the input arrived (asynchronous state)
  uint8_t syncKeys[256] = {};  // as the key messages taken from the queue left it
  int cursorX = 0, cursorY = 0;
  int cursorCount = 0;
  // Timer_GetTime of the last paced present, meaningful only while presented is true.
  uint32_t lastPresent = 0;
  bool presented = false;
  bool framePresented = false;  // a frame went to the backend since the window system started
  // The part of a millisecond, counted in 1/rate units, that whole-millisecond frame intervals
  // still owe. See PacePresent.
  int paceCarry = 0;
  void (*sleep)(uint32_t, void*) = nullptr;
  void* sleepContext = nullptr;
  std::vector<InputEvent> pending;
  WndRect lastDst;  // where the last frame went in the native window
  std::vector<WindowOverlay> overlays;  // the menu bar's, gathered anew for each present
  std::vector<WindowOverlay> lastOverlays;  // the last present's, kept (with its storage) for the next
  std::vector<WndRect> presentedRects;  // Window_PresentRectsTarget's, kept for the next frame's
  std::vector<std::unique_ptr<WindowCursor>> cursors;  // every cursor made (system ones first)
  WindowCursor* systemCursors[2] = {};
  WindowCursor* cursor = nullptr;  // in use; null: the arrow
  std::map<int, DisplayMode> changedModes;  // display -> the mode asked for
  NativeFullscreen fullscreen = NativeFullscreen::Off;
  DisplayMode fullscreenMode;
};

WindowSystem& windowSystem() {
  static WindowSystem sys;
  return sys;
}

// Folds one code unit at a time. Window_RegisterClass and Window_Create both build their keys
// here, so that a class is found however its name's case was written. Null gives an empty key.
std::u16string FoldName(const char16_t* name) {
  std::u16string out;
  for (const char16_t* p = name; p && *p; ++p) out += U16_Fold(*p);
  return out;
}

// Reads the record itself, so hwnd must be null or a handle whose record still exists.
// Window_IsWindow compares the pointer with the list first and suits handles that may be stale.
bool Alive(HWND hwnd) { return hwnd && hwnd->alive; }

HWND TopOf(HWND hwnd) {
  while (hwnd && hwnd->parent) hwnd = hwnd->parent;
  return hwnd;
}

// Height of the menu bar above a top-level window's client area (0 without one).
int BarOf(HWND top) { return top && !top->parent && top->menu ? Window_MenuBarHeight() : 0; }

// Offset of a window's client origin inside the native window (below its menu bar).
void NativeOrigin(HWND hwnd, int* x, int* y) {
  *x = 0;
  *y = 0;
  // Adds up the offsets on the way to the top-level window, whose own x and y stay out because
  // they place the native window on the screen. With a bar 20 high, a child at (10, 20) gives (10,
  // 40), and a grandchild at (5, 5) inside it gives (15, 45).
  HWND w = hwnd;
  for (; w && w->parent; w = w->parent) {
    *x += w->x;
    *y += w->y;
  }
  *y += BarOf(w);
}

// BarOf is 0 for a child, so its full height is client area. A top-level window lower than its bar
// gets 0, not a negative height.
int ClientHeight(HWND hwnd) { return std::max(0, hwnd->height - BarOf(hwnd)); }

uint32_t MouseKeyFlags() {
  WindowSystem& s = windowSystem();
  uint32_t flags = 0;
  if (s.keys[VK_LBUTTON]) flags |= MK_LBUTTON;
  if (s.keys[VK_RBUTTON]) flags |= MK_RBUTTON;
  if (s.keys[VK_MBUTTON]) flags |= MK_MBUTTON;
  if (s.keys[VK_SHIFT]) flags |= MK_SHIFT;
  if (s.keys[VK_CONTROL]) flags |= MK_CONTROL;
  return flags;
}

// Queues input with the time and pointer position of its arrival. Unlike Window_Post it wakes
// nobody, because it runs inside the pump and the pump's callers look at the queue themselves
// afterwards.
void PostTimed(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
  WindowSystem& s = windowSystem();
  WinMsg msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wparam = wparam;
  msg.lparam = lparam;
  msg.time = Timer_GetTime();
  msg.ptX = s.cursorX;
  msg.ptY = s.cursorY;
  std::lock_guard<std::recursive_mutex> guard(s.queueLock);
  s.queue.push_back(msg);
}

// Moves activation and focus together. The new state is stored before either message goes out, so
// both procedures already see it. The old window hears first, and each message carries the other
// window in lparam. The new one is tested afterwards, since the old one's handler may have
// destroyed it.
void SetActive(HWND hwnd) {
  WindowSystem& s = windowSystem();
  if (s.active == hwnd) return;
  HWND old = s.active;
  s.active = hwnd;
  s.focus = hwnd;
  if (Alive(old)) Window_Send(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
  if (Alive(hwnd)) Window_Send(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
}

// The deepest visible child of the native window containing a native point, and the point in
// its client coordinates.
HWND WindowAt(int x, int y, int* cx, int* cy) {
  WindowSystem& s = windowSystem();
  HWND target = s.native;
  *cx = x;
  *cy = y - BarOf(target);
  bool descended = true;
  // Each turn goes one level down, with cx and cy relative to the current target's client area.
  // With a 20-high bar and a child at (10, 20), the native point (15, 45) becomes (15, 25) in the
  // top window and (5, 5) in the child.
  while (descended) {
    descended = false;
    for (auto& w : s.windows) {
      // Siblings are tried in creation order, so the earliest made wins where two overlap. A
      // hidden child is passed over together with everything inside it.
      if (!w->alive || w->parent != target || !w->visible) continue;
      if (*cx >= w->x && *cx < w->x + w->width && *cy >= w->y && *cy < w->y + w->height) {
        *cx -= w->x;
        *cy -= w->y;
        target = w.get();
        descended = true;
        break;
      }
    }
  }
  return target;
}

// The hit-test code in the low word of WM_SETCURSOR's lparam when the pointer is over the menu
// bar. Over a client area TranslateInput passes 1 instead.
enum : uint32_t { HTMENU = 5 };

// The control characters a key-down types (Backspace, Tab, Enter, Escape, Ctrl+letter), 0 for
// none: SDL's text input gives none of them.
char16_t ControlChar(uint32_t vk, bool ctrl) {
  switch (vk) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    // Ctrl+letter gives 1 to 26: Ctrl+C is 'C' - 'A' + 1 = 3.
    default: return ctrl && vk >= 'A' && vk <= 'Z' ? static_cast<char16_t>(vk - 'A' + 1) : 0;
  }
}

// Falls back to the active window when the focus window is gone. The result is null when no window
// is active.
HWND KeyboardTarget() {
  WindowSystem& s = windowSystem();
  return Alive(s.focus) ? s.focus : s.active;
}

// Takes one backend event through the input method, the key state and the menu bar, and then turns
// what is left into window messages. Keys, buttons and characters are posted for the message loop
// to fetch, while activation, size and cursor messages are sent at once, so window procedures can
// run in here.
void TranslateInput(const InputEvent& e) {
  WindowSystem& s = windowSystem();
  // An event the input method takes ends here, before the key state is touched.
  if (WindowIme_translate(e, KeyboardTarget())) return;
  HWND top = s.native;
  if (!Alive(top)) return;
  bool wasDown = false;
  // The state is updated ahead of the menu bar, so that Window_GetAsyncKeyState also knows keys
  // the bar consumes. The previous state is saved first because a key-down message reports it.
  if (e.kind == InputKind::KeyDown || e.kind == InputKind::KeyUp) {
    uint32_t vk = e.vk & 0xFF;
    wasDown = s.keys[vk] != 0;
    s.keys[vk] = e.kind == InputKind::KeyDown ? 1 : 0;
  } else if (e.kind == InputKind::ButtonDown || e.kind == InputKind::ButtonUp) {
    static const uint32_t vks[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    // A button number outside 0 to 2 counts as the left button, here and in the message chosen
    // below.
    s.keys[vks[e.button < 0 || e.button > 2 ? 0 : e.button]] = e.kind == InputKind::ButtonDown ? 1 : 0;
  }
  // The menu bar sees the input first; what it takes goes no further.
  if (MenuBar_input(e, top->width)) {
    // The pointer position follows the mouse even when the bar keeps the event, so
    // Window_GetCursorPos stays current.
    if (e.kind == InputKind::MouseMove || e.kind == InputKind::ButtonDown || e.kind == InputKind::ButtonUp) {
      s.cursorX = top->x + e.x;
      s.cursorY = top->y + e.y;
      if (!MenuBar_isActive())
        Window_Send(top, WM_SETCURSOR, reinterpret_cast<WPARAM>(top), MakeLParam(HTMENU, WM_MOUSEMOVE));
    }
    return;
  }
  switch (e.kind) {
    case InputKind::KeyDown:
    case InputKind::KeyUp: {
      bool down = e.kind == InputKind::KeyDown;
      uint32_t vk = e.vk & 0xFF;
      bool was = wasDown;
      HWND target = Alive(s.focus) ? s.focus : s.active;
      if (!target) return;
      // With Alt held, a key makes the WM_SYS messages. When Alt itself comes up its entry in keys
      // is already 0, so the test of vk is what still gives WM_SYSKEYUP.
      bool sys = s.keys[VK_MENU] || vk == VK_F10 || vk == VK_MENU;
      uint32_t message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
      // The low word is a repeat count of 1 and bit 30 says the key was already down, so the first
      // press carries 1 and an auto-repeat 0x40000001.
      LPARAM lparam = 1 | (was ? (1 << 30) : 0);
      // A key-up always carries 0xC0000001: previously down, now released. It is built as unsigned
      // and then widened, so that bit 31 is not spread into the upper half of a 64-bit LPARAM.
      if (!down) lparam = static_cast<LPARAM>(static_cast<uint32_t>(1u | (1u << 30) | (1u << 31)));
      PostTimed(target, message, vk, lparam);
      // Characters only while text input runs, so that layers reading keys alone never see them.
      if (down && !sys && WindowIme_textInputOn())
        if (char16_t c = ControlChar(vk, s.keys[VK_CONTROL] != 0)) PostTimed(target, WM_CHAR, c, 1);
      break;
    }
    case InputKind::Char: {
      HWND target = Alive(s.focus) ? s.focus : s.active;
      // Text typed with Alt held is dropped, in line with the WM_SYSKEYDOWN its key gave.
      if (target && !s.keys[VK_MENU]) PostTimed(target, WM_CHAR, e.unit, 1);
      break;
    }
    case InputKind::MouseMove:
    case InputKind::ButtonDown:
    case InputKind::ButtonUp: {
      // Events give native-window coordinates; the stored pointer position is in screen
      // coordinates.
      s.cursorX = top->x + e.x;
      s.cursorY = top->y + e.y;
      int cx, cy;
      HWND target = WindowAt(e.x, e.y, &cx, &cy);
      uint32_t message = WM_MOUSEMOVE;
      if (e.kind != InputKind::MouseMove) {
        static const uint32_t downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        int b = e.button < 0 || e.button > 2 ? 0 : e.button;
        // Each button's up message is its down message plus one: WM_LBUTTONDOWN is 0x0201 and
        // WM_LBUTTONUP 0x0202.
        message = downs[b] + (e.kind == InputKind::ButtonDown ? 0 : 1);
      }
      // Under capture the pointer may be anywhere, so the client coordinates can be negative or
      // lie beyond the window's size.
      if (Alive(s.capture)) {
        // The capturing window takes the message where it stands; no cursor is asked for.
        target = s.capture;
        cx = s.cursorX;
        cy = s.cursorY;
        Window_ScreenToClient(target, &cx, &cy);
        PostTimed(target, message, MouseKeyFlags(), MakeLParam(cx, cy));
        break;
      }
      // Sent and not posted, so the window has chosen its cursor before the mouse message is
      // queued. The handler may destroy the window, hence the test that follows.
      Window_Send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MakeLParam(1, static_cast<int>(message)));
      if (!Alive(target)) return;
      PostTimed(target, message, MouseKeyFlags(), MakeLParam(cx, cy));
      break;
    }
    case InputKind::Wheel: {
      s.cursorX = top->x + e.x;
      s.cursorY = top->y + e.y;
      HWND target = Alive(s.focus) ? s.focus : top;
      // The delta's low 16 bits go into the high word, so that a negative turn keeps its sign
      // there: -120 becomes 0xFF88, giving 0xFF880000 plus the key flags.
      WPARAM wparam = (static_cast<uint32_t>(e.delta & 0xFFFF) << 16) | MouseKeyFlags();
      // The wheel goes to the focus window and not to the one under the pointer, and its position
      // is in screen coordinates, unlike the other mouse messages.
      PostTimed(target, WM_MOUSEWHEEL, wparam, MakeLParam(s.cursorX, s.cursorY));
      break;
    }
    case InputKind::FocusGained:
      // A repeated event changes nothing, so WM_ACTIVATEAPP and WM_ACTIVATE go out once per
      // change. The program hears before the window when gaining focus, and after it when losing
      // focus.
      if (s.foreground) return;
      s.foreground = true;
      Window_Send(top, WM_ACTIVATEAPP, 1, 0);
      if (Alive(top)) SetActive(top);
      break;
    case InputKind::FocusLost:
      if (!s.foreground) return;
      s.foreground = false;
      SetActive(nullptr);
      // Releases that happen while another program has the keyboard do not arrive here. Without
      // the clearing, an Alt held while switching away would stay down and turn later keys into
      // WM_SYSKEYDOWN. No key-up messages are posted for the keys cleared.
      std::memset(s.keys, 0, sizeof s.keys);
      std::memset(s.syncKeys, 0, sizeof s.syncKeys);
      if (Alive(top)) Window_Send(top, WM_ACTIVATEAPP, 0, 0);
      break;
    case InputKind::Minimized:
      // Window_Show sets the flag before it calls the backend, so an event reporting that same
      // change is dropped here and WM_SIZE goes out once.
      if (top->minimized) return;
      top->minimized = true;
      Window_Send(top, WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case InputKind::Restored:
      if (!top->minimized) return;
      top->minimized = false;
      Window_Send(top, WM_SIZE, SIZE_RESTORED, MakeLParam(top->width, ClientHeight(top)));
      break;
    case InputKind::CloseBox:
      // Goes the long way round: Window_DefProc turns SC_CLOSE into WM_CLOSE, and that into
      // Window_Destroy, so the window's procedure can step in at either stage.
      PostTimed(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case InputKind::Exposed:
      PostTimed(top, WM_PAINT, 0, 0);
      break;
    case InputKind::Composition:  // taken by the input method above
      break;
  }
}

// The native window drawn again with the last frame, for a menu bar that changed.
void Repaint() {
  WindowSystem& s = windowSystem();
  if (!s.backend || !Alive(s.native)) return;
  // Leaves in overlays what is now on the screen, which PresentFrame compares with the next
  // frame's. The null pixels tell the backend to reuse the frame it has.
  s.overlays.clear();
  MenuBar_overlays(s.native->width, &s.overlays);
  s.backend->present(nullptr, 0, 0, 0, s.lastDst, s.overlays);
}

void PumpBackend() {
  WindowSystem& s = windowSystem();
  if (!s.backend) return;
  s.pending.clear();
  s.backend->poll(&s.pending);
  // Translating an event can run a window procedure that pumps again, and that inner call clears
  // and refills pending. The events being walked are therefore moved into a local vector first.
  std::vector<InputEvent> events;
  events.swap(s.pending);
  for (const InputEvent& e : events) TranslateInput(e);
  WindowIme_endBatch(KeyboardTarget());
  if (MenuBar_needsRepaint()) Repaint();
}

// The bounds of a display in the mode the program asked for (the backend reports the mode of
// its window; a headless display has none to switch).
bool EffectiveBounds(int display, WndRect* out) {
  WindowSystem& s = windowSystem();
  if (!s.backend || !s.backend->displayBounds(display, out)) return false;
  auto changed = s.changedModes.find(display);
  // Only the far edges move. A display at left 1920, top 0 with a 1024x768 mode asked for reaches
  // to right 2944 and bottom 768.
  if (changed != s.changedModes.end()) {
    out->right = out->left + changed->second.width;
    out->bottom = out->top + changed->second.height;
  }
  return true;
}

// A borderless native window covering its display becomes the display's full-screen window
// (in the mode asked for, when one was); any other is a window.
void UpdateFullscreen() {
  WindowSystem& s = windowSystem();
  HWND w = s.native;
  if (!s.backend || !Alive(w)) return;
  int display = Window_DisplayOf(w);
  WndRect b;
  // The mode asked for counts here, not the desktop's. A 640x480 popup at the display's origin
  // does not cover a 1920x1080 desktop, but does once 640x480 has been asked for.
  bool covers = (w->style & WS_POPUP) && EffectiveBounds(display, &b) && w->x <= b.left && w->y <= b.top &&
                w->x + w->width >= b.right && w->y + w->height >= b.bottom;
  auto changed = s.changedModes.find(display);
  NativeFullscreen kind = !covers ? NativeFullscreen::Off
                          : changed != s.changedModes.end() ? NativeFullscreen::Mode
                                                           : NativeFullscreen::Desktop;
  // changed may be the end iterator, so it is read only when kind is Mode, which implies that an
  // entry was found.
  DisplayMode mode = kind == NativeFullscreen::Mode ? changed->second : DisplayMode{};
  bool sameMode = mode.width == s.fullscreenMode.width && mode.height == s.fullscreenMode.height &&
                  mode.bitsPerPixel == s.fullscreenMode.bitsPerPixel && mode.refreshRate == s.fullscreenMode.refreshRate;
  // This runs after every Window_SetPos of the native window as well as on style and mode changes,
  // so the backend is called only when the outcome differs.
  if (kind == s.fullscreen && sameMode) return;
  s.fullscreen = kind;
  s.fullscreenMode = mode;
  s.backend->setFullscreen(kind, mode);
}

// The list owns the cursor and the caller gets a plain pointer, which stays good when the vector
// grows, until Window_DestroyCursor or Window_Shutdown.
WindowCursor* NewCursor(void* native) {
  auto cursor = std::make_unique<WindowCursor>();
  cursor->native = native;
  windowSystem().cursors.push_back(std::move(cursor));
  return windowSystem().cursors.back().get();
}

void DefaultSleep(uint32_t ms, void*) { Thread_Sleep(ms); }

}  // namespace

const WindowBackend* WindowCore_backend() { return windowSystem().backend; }

void WindowCore_clientToNative(HWND hwnd, int* x, int* y) {
  int ox = 0, oy = 0;
  if (Alive(hwnd)) NativeOrigin(hwnd, &ox, &oy);
  *x += ox;
  *y += oy;
}

// Chooses the backend by name. An explicit name wins, then a non-empty VARNE_WINDOW, then sdl2. An
// unknown name returns false and leaves no backend.
bool Window_Init(const char* backend) {
  WindowSystem& s = windowSystem();
  // Also true after a failed probe, which leaves its backend set, so another attempt starts from a
  // cleared state.
  if (s.backend) Window_Shutdown();
  if (!backend) {
    const char* env = std::getenv("VARNE_WINDOW");
    backend = env && *env ? env : "sdl2";
  }
  static const struct {
    const char* name;
    const WindowBackend* (*get)();
  } table[] = {{"sdl2", WindowBackend_sdl2}, {"headless", WindowBackend_headless}};
  for (const auto& entry : table) {
    if (std::strcmp(entry.name, backend) == 0) {
      s.backend = entry.get();
      if (!s.backend) return false;
      // A failed probe keeps the backend chosen, so that a message box can still be tried.
      if (!s.backend->probe()) return false;
      s.foreground = false;
      s.cursorCount = 0;
      return true;
    }
  }
  return false;
}

// Returns everything to the state before Window_Init except the sleep hook, which stays. Window
// records are freed without a WM_DESTROY, so no HWND or cursor pointer may be used afterwards.
void Window_Shutdown() {
  WindowSystem& s = windowSystem();
  MenuBar_reset();
  if (s.backend) {
    // The backend goes back to the arrow before native cursors are freed, so it is not left
    // showing one of them. All this has to come before backend is set to null.
    if (s.cursor) s.backend->setCursor(nullptr);
    for (auto& cursor : s.cursors)
      if (cursor->native) s.backend->freeCursor(cursor->native);
  }
  s.cursors.clear();
  s.systemCursors[0] = s.systemCursors[1] = nullptr;
  s.cursor = nullptr;
  s.changedModes.clear();
  s.fullscreen = NativeFullscreen::Off;
  s.fullscreenMode = DisplayMode{};
  s.lastDst = WndRect{};
  if (s.backend && s.native) s.backend->close();
  s.backend = nullptr;
  s.classes.clear();
  s.windows.clear();
  s.native = nullptr;
  {
    // The queue and quit request are the part other threads reach through Window_Post and
    // Window_PostQuit.
    std::lock_guard<std::recursive_mutex> guard(s.queueLock);
    s.queue.clear();
    s.quitPosted = false;
    s.quitCode = 0;
  }
  s.timers.clear();
  s.active = s.focus = s.capture = nullptr;
  s.foreground = false;
  std::memset(s.keys, 0, sizeof s.keys);
  std::memset(s.syncKeys, 0, sizeof s.syncKeys);
  s.cursorX = s.cursorY = 0;
  s.cursorCount = 0;
  s.presented = false;
  s.framePresented = false;
  s.pending.clear();
  WindowIme_reset();
}

const char* Window_BackendName() { return windowSystem().backend ? windowSystem().backend->name : nullptr; }

bool Window_RegisterClass(const char16_t* className, WNDPROC proc) {
  if (!className || !proc) return false;
  auto key = FoldName(className);
  auto& classes = windowSystem().classes;
  // A name already taken is refused and keeps its first procedure. Windows copy the procedure when
  // they are created.
  if (classes.count(key)) return false;
  classes[key] = proc;
  return true;
}

HWND Window_Create(const char16_t* className, const char16_t* title, uint32_t style, int x, int y,
                   int width, int height, HWND parent) {
  WindowSystem& s = windowSystem();
  if (!s.backend || !className) return nullptr;
  auto it = s.classes.find(FoldName(className));
  if (it == s.classes.end()) return nullptr;
  if (parent && !Alive(parent)) return nullptr;
  auto w = std::make_unique<PlatformWindow>();
  w->className = className;
  w->proc = it->second;
  w->text = title ? title : u"";
  w->style = style;
  w->parent = parent;
  w->x = x;
  w->y = y;
  w->width = width > 0 ? width : 0;
  w->height = height > 0 ? height : 0;
  HWND hwnd = w.get();
  // Only the first parentless window opens the backend's window; other windows are records alone.
  // If opening fails, w frees the record and nothing has been registered yet.
  if (!parent && !s.native) {
    if (!s.backend->open(w->width, w->height, w->text)) return nullptr;
    s.native = hwnd;
    s.backend->setPos(x, y);
  }
  // Has to come before WM_CREATE: Window_Send looks the handle up in this list and would drop the
  // message otherwise.
  s.windows.push_back(std::move(w));
  Window_Send(hwnd, WM_CREATE, 0, 0);
  // The result of WM_CREATE is not looked at. A handler that wants creation to fail destroys the
  // window, and the caller then gets null.
  if (!Alive(hwnd)) return nullptr;
  if (style & WS_VISIBLE) Window_Show(hwnd, SW_SHOW);
  return hwnd;
}

void Window_Destroy(HWND hwnd) {
  WindowSystem& s = windowSystem();
  if (!Alive(hwnd)) return;
  // Sent while the window is still alive, so the handler can use the handle. Children are
  // destroyed after their parent and receive WM_DESTROY later than it does.
  Window_Send(hwnd, WM_DESTROY, 0, 0);
  hwnd->alive = false;
  for (auto& w : s.windows)
    if (w->alive && w->parent == hwnd) Window_Destroy(w.get());
  // The index advances only when nothing was erased, as erasing moves the next timer into the same
  // place.
  for (size_t i = 0; i < s.timers.size();)
    if (s.timers[i].hwnd == hwnd) s.timers.erase(s.timers.begin() + i);
    else ++i;
  if (s.active == hwnd) s.active = nullptr;
  // Comes after active has been cleared, so focus cannot fall back to the window just destroyed.
  if (s.focus == hwnd) s.focus = s.active;
  // The window no longer counts as alive, so this releases the mouse without sending it
  // WM_CAPTURECHANGED.
  if (s.capture == hwnd) Window_ReleaseCapture();
  if (hwnd == MenuBar_owner()) MenuBar_attach(nullptr, nullptr);
  hwnd->menu = nullptr;
  // The native window is only hidden here; Window_Shutdown closes it.
  if (hwnd == s.native && s.backend) s.backend->show(false);
}

bool Window_IsWindow(HWND hwnd) {
  if (!hwnd) return false;
  // Looks for the pointer in the list and reads only the record found there, so hwnd itself is not
  // dereferenced.
  for (auto& w : windowSystem().windows)
    if (w.get() == hwnd) return w->alive;
  return false;
}

HWND Window_GetParent(HWND hwnd) { return Alive(hwnd) ? hwnd->parent : nullptr; }

HWND Window_GetTopLevel() {
  for (auto& w : windowSystem().windows)
    if (w->alive && !w->parent) return w.get();
  return nullptr;
}

// Calls the procedure directly on the calling thread, past the queue. An unknown or destroyed
// handle gives 0, so callers need not test before sending, only before using the window
// afterwards.
LRESULT Window_Send(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
  if (!Window_IsWindow(hwnd) || !hwnd->proc) return 0;
  return hwnd->proc(hwnd, message, wparam, lparam);
}

// The handle is not checked here: a message for a window that dies while it waits is discarded by
// Window_Dispatch.
bool Window_Post(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
  WindowSystem& s = windowSystem();
  WinMsg msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wparam = wparam;
  msg.lparam = lparam;
  msg.time = Timer_GetTime();
  {
    std::lock_guard<std::recursive_mutex> guard(s.queueLock);
    msg.ptX = s.cursorX;
    msg.ptY = s.cursorY;
    s.queue.push_back(msg);
  }
  // There are two ways to sleep in SleepUntilPosted, and each needs its own wake: the condition
  // variable for the plain wait, MainWake for the one in poll.
  s.posted.notify_all();
  MainWake_signal();
  return true;
}

void Window_PostQuit(int exitCode) {
  WindowSystem& s = windowSystem();
  std::lock_guard<std::recursive_mutex> guard(s.queueLock);
  s.quitPosted = true;
  s.quitCode = exitCode;
  s.posted.notify_all();
  MainWake_signal();
}

// Pumps the backend and then looks in a fixed order: queued messages, the quit request, due
// timers. A timer message therefore comes out only when nothing else waits. With remove false
// everything stays, and the next call finds it again.
bool Window_PeekMessage(WinMsg* out, bool remove) {
  WindowSystem& s = windowSystem();
  PumpBackend();
  {
    std::lock_guard<std::recursive_mutex> guard(s.queueLock);
    if (!s.queue.empty()) {
      *out = s.queue.front();
      if (remove) {
        s.queue.pop_front();
        // syncKeys follows the messages as they are taken, not the keyboard. If Ctrl was released
        // before the program got round to its Ctrl+S, the accelerator still sees Ctrl down when
        // the S message is handled.
        uint32_t m = out->message;
        if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_KEYUP || m == WM_SYSKEYUP)
          s.syncKeys[out->wparam & 0xFF] = (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) ? 1 : 0;
      }
      return true;
    }
    if (s.quitPosted) {
      *out = WinMsg{};
      out->message = WM_QUIT;
      out->wparam = static_cast<WPARAM>(s.quitCode);
      out->time = Timer_GetTime();
      // Until a removing call takes it, the quit request is reported again each time.
      if (remove) s.quitPosted = false;
      return true;
    }
  }
  uint32_t now = Timer_GetTime();
  for (TimerRec& t : s.timers) {
    // The signed difference survives the clock's wrap: with due 5 and now 0xFFFFFFFB it is -10, so
    // the timer still has 10 ms to go.
    if (!Alive(t.hwnd) || static_cast<int32_t>(now - t.due) < 0) continue;
    *out = WinMsg{};
    out->hwnd = t.hwnd;
    out->message = WM_TIMER;
    out->wparam = t.id;
    // Carries the callback to Window_Dispatch, which calls it in place of the window's procedure
    // when it is not null.
    out->lparam = reinterpret_cast<LPARAM>(t.proc);
    out->time = now;
    out->ptX = s.cursorX;
    out->ptY = s.cursorY;
    // Counts from now and not from the old due time, so missed intervals are not made up. A 100 ms
    // timer due at 1000 but taken at 1350 gives one message and is next due at 1450.
    if (remove) t.due = now + t.interval;
    return true;
  }
  return false;
}

namespace {

constexpr uint32_t kInputSliceMs = 16;  // how long input may wait where it cannot be watched

// Whether a wait can watch the backend's input and the main thread's wake together.
int WatchedInput(WindowSystem& s) {
  // Either descriptor missing gives -1: a poll on input alone would sleep through messages posted
  // by other threads.
  int fd = s.backend && s.backend->inputFd ? s.backend->inputFd() : -1;
  return MainWake_fd() >= 0 ? fd : -1;
}

// Sleeps up to ms: until a message is posted or, where input can be watched (input >= 0), until
// input arrives or the main thread is woken (then true).
bool SleepUntilPosted(WindowSystem& s, uint32_t ms, int input) {
  if (input < 0) {
    std::unique_lock<std::recursive_mutex> guard(s.queueLock);
    // The test and the start of the wait share the lock that Window_Post takes, so a message
    // cannot slip in between and leave this asleep. The wait may also end early for no reason, and
    // the callers look again.
    if (s.queue.empty() && !s.quitPosted) s.posted.wait_for(guard, std::chrono::milliseconds(ms));
    return false;
  }
  // Begun before the queue is tested: a message posted earlier is found by the test, and one
  // posted later signals a wait already announced. Each way out below ends the wait again.
  MainWake_beginWait();
  {
    std::lock_guard<std::recursive_mutex> guard(s.queueLock);
    if (!s.queue.empty() || s.quitPosted) return MainWake_endWait(), true;
  }
  pollfd fds[2] = {{input, POLLIN, 0}, {MainWake_fd(), POLLIN, 0}};
  // The timeout is an int, so 0xFFFFFFFF becomes -1, which poll takes as no time limit.
  poll(fds, 2, static_cast<int>(ms));
  return MainWake_endWait();
}

}  // namespace

// Returns true as soon as Window_PeekMessage would deliver something, which includes WM_QUIT and
// due timers, and leaves it in place for the caller to fetch.
bool Window_WaitMessage(uint32_t timeoutMs) {
  WindowSystem& s = windowSystem();
  uint32_t start = Timer_GetTime();
  for (;;) {
    WinMsg msg;
    if (Window_PeekMessage(&msg, false)) return true;
    // Unsigned subtraction gives the right span even if the clock wraps during the wait.
    uint32_t elapsed = Timer_GetTime() - start;
    if (elapsed >= timeoutMs) return false;
    uint32_t left = timeoutMs - elapsed;
    uint32_t now = Timer_GetTime();
    // Shortens the wait to the nearest timer. With 500 ms left and a timer due in 120, it sleeps
    // 120; an overdue timer gives 0.
    for (const TimerRec& t : s.timers)
      if (Alive(t.hwnd)) left = std::min(left, static_cast<uint32_t>(std::max<int32_t>(0, static_cast<int32_t>(t.due - now))));
    // Only a timer can bring this to 0, since time was left above. The next turn's peek reports
    // it.
    if (left == 0) continue;
    if (s.sleep) {
      s.sleep(left, s.sleepContext);  // tests: a fake clock moves on at once
    } else {
      // Where the input cannot be watched, what arrives meanwhile is taken at the end of the
      // wait (the next frame at the latest); a backend's own blocking wait would poll every
      // millisecond while a game controller is open, which costs more than it saves.
      SleepUntilPosted(s, left, WatchedInput(s));
    }
  }
}

// Waits for input, a posted message or quit, and lets timers run late within their tolerance. True
// means that something is known to wait. False can also follow a wake-up or a short slice of
// sleep, so the caller still has to look at the queue.
bool Window_WaitInput(uint32_t timeoutMs) {
  WindowSystem& s = windowSystem();
  const uint32_t start = Timer_GetTime();
  for (;;) {
    PumpBackend();
    {
      std::lock_guard<std::recursive_mutex> guard(s.queueLock);
      if (!s.queue.empty() || s.quitPosted) return true;
    }
    const uint32_t now = Timer_GetTime();
    const uint32_t elapsed = now - start;
    if (elapsed >= timeoutMs) return false;
    uint32_t left = timeoutMs - elapsed;
    for (const TimerRec& t : s.timers) {
      if (!Alive(t.hwnd)) continue;
      // With due 1000 and tolerance 50, a look at 1020 gives 30 and the wait may go on that long;
      // at 1050 it gives 0 and the timer's message counts as waiting.
      const int32_t late = static_cast<int32_t>(t.due + t.tolerance - now);
      if (late <= 0) return true;  // the timer's message waits
      left = std::min(left, static_cast<uint32_t>(late));
    }
    const int input = s.sleep ? -1 : WatchedInput(s);
    // Nothing would report input during such a sleep, so it is kept to one slice, after which the
    // function returns and the caller can pump again.
    if (input < 0) left = std::min(left, kInputSliceMs);
    if (s.sleep) {
      s.sleep(left, s.sleepContext);  // tests: a fake clock moves on at once
      return false;
    }
    // With watched input, an undisturbed sleep goes round again, to pump and to test the time and
    // the timers. After a wake, or where input is not watched, control returns to the caller.
    if (SleepUntilPosted(s, left, input) || input < 0) return false;
  }
}

// Drops queued messages from first to last, both included. Pumping first brings in input that has
// already arrived, so that it is dropped too. The quit request and timers are unaffected, and a
// key message dropped here does not reach syncKeys.
void Window_RemoveMessages(uint32_t first, uint32_t last) {
  WindowSystem& s = windowSystem();
  PumpBackend();
  std::lock_guard<std::recursive_mutex> guard(s.queueLock);
  std::deque<WinMsg> kept;
  for (const WinMsg& m : s.queue)
    if (m.message < first || m.message > last) kept.push_back(m);
  s.queue.swap(kept);
}

// Has nothing to do, because TranslateInput has already posted WM_CHAR; making characters here as
// well would double them.
void Window_Translate(const WinMsg*) {}

LRESULT Window_Dispatch(const WinMsg* msg) {
  // The window may have been destroyed while its message waited in the queue.
  if (!msg || !Window_IsWindow(msg->hwnd)) return 0;
  if (msg->message == WM_TIMER && msg->lparam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lparam);
    proc(msg->hwnd, WM_TIMER, msg->wparam, msg->time);
    return 0;
  }
  return Window_Send(msg->hwnd, msg->message, msg->wparam, msg->lparam);
}

LRESULT Window_DefProc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_CLOSE:
      Window_Destroy(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a WM_SYSCOMMAND code are not part of the command, so 0xF063 still
      // counts as SC_CLOSE, 0xF060.
      switch (wparam & 0xFFF0) {
        case SC_CLOSE:
          // Sent to the window's own procedure, which can keep the window open by not passing
          // WM_CLOSE on to here.
          Window_Send(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          Window_Show(hwnd, SW_MINIMIZE);
          break;
        case SC_RESTORE:
          Window_Show(hwnd, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    default:
      return 0;
  }
}

// Returns whether the window was visible before, not whether the call worked. The hide message
// goes out while the window still counts as visible, the show message once it does.
bool Window_Show(HWND hwnd, int command) {
  WindowSystem& s = windowSystem();
  if (!Alive(hwnd)) return false;
  bool was = hwnd->visible;
  bool isNative = hwnd == s.native;
  if (command == SW_HIDE) {
    if (!was) return false;
    Window_Send(hwnd, WM_SHOWWINDOW, 0, 0);
    hwnd->visible = false;
    if (isNative) s.backend->show(false);
    if (s.active == hwnd) SetActive(nullptr);
    return true;
  }
  if (!was) {
    hwnd->visible = true;
    if (isNative) s.backend->show(true);
    Window_Send(hwnd, WM_SHOWWINDOW, 1, 0);
  }
  if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED) {
    if (!hwnd->minimized && isNative) {
      // Stored before the backend is called, so that a Minimized event reported for this change is
      // ignored by TranslateInput.
      hwnd->minimized = true;
      s.backend->minimize(true);
      Window_Send(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    }
    return was;
  }
  // SW_SHOW is not among the commands that restore, so it leaves a minimized window minimized.
  if (hwnd->minimized && isNative && (command == SW_RESTORE || command == SW_SHOWNORMAL)) {
    hwnd->minimized = false;
    s.backend->minimize(false);
    Window_Send(hwnd, WM_SIZE, SIZE_RESTORED, MakeLParam(hwnd->width, ClientHeight(hwnd)));
  }
  if (isNative && !was && command != SW_HIDE) {
    // The headless desktop has no other program: a shown window becomes the foreground one.
    if (std::strcmp(s.backend->name, "headless") == 0 && !s.foreground) {
      // Runs through TranslateInput so that the headless window gets the same WM_ACTIVATEAPP and
      // WM_ACTIVATE sequence as one focused by a real desktop.
      InputEvent e{InputKind::FocusGained};
      TranslateInput(e);
    } else if (s.foreground) {
      SetActive(hwnd);
    }
  }
  return was;
}

bool Window_IsVisible(HWND hwnd) {
  if (!Alive(hwnd)) return false;
  // One hidden ancestor is enough to hide the window, whatever its own flag says.
  for (HWND w = hwnd; w; w = w->parent)
    if (!w->visible) return false;
  return true;
}

bool Window_IsMinimized(HWND hwnd) { return Alive(hwnd) && TopOf(hwnd)->minimized; }

void Window_SetText(HWND hwnd, const char16_t* text) {
  if (!Alive(hwnd)) return;
  hwnd->text = text ? text : u"";
  if (hwnd == windowSystem().native) windowSystem().backend->setTitle(hwnd->text);
}

std::u16string Window_GetText(HWND hwnd) { return Alive(hwnd) ? hwnd->text : std::u16string(); }

bool Window_GetWindowRect(HWND hwnd, WndRect* out) {
  if (!Alive(hwnd) || !out) return false;
  int x = hwnd->x, y = hwnd->y;
  if (hwnd->parent) {
    // A child's stored position is relative to its parent, so its screen corner is found by
    // mapping its client origin, which for a child is also its window corner.
    x = y = 0;
    Window_ClientToScreen(hwnd, &x, &y);
  }
  *out = {x, y, x + hwnd->width, y + hwnd->height};
  return true;
}

bool Window_GetClientRect(HWND hwnd, WndRect* out) {
  if (!Alive(hwnd) || !out) return false;
  *out = {0, 0, hwnd->width, ClientHeight(hwnd)};
  return true;
}

bool Window_SetPos(HWND hwnd, int x, int y, int width, int height, uint32_t flags) {
  WindowSystem& s = windowSystem();
  if (!Alive(hwnd)) return false;
  bool isNative = hwnd == s.native;
  if (!(flags & SWP_NOMOVE)) {
    hwnd->x = x;
    hwnd->y = y;
    if (isNative) s.backend->setPos(x, y);
  }
  if (!(flags & SWP_NOSIZE)) {
    width = width > 0 ? width : 0;
    height = height > 0 ? height : 0;
    // WM_SIZE goes out only for a real change, and not while minimized; the restore sends the size
    // then current. The backend gets the full height, while WM_SIZE carries the height below the
    // menu bar.
    if (width != hwnd->width || height != hwnd->height) {
      hwnd->width = width;
      hwnd->height = height;
      if (isNative) s.backend->setSize(width, height);
      if (!hwnd->minimized) Window_Send(hwnd, WM_SIZE, SIZE_RESTORED, MakeLParam(width, ClientHeight(hwnd)));
    }
  }
  if (isNative) UpdateFullscreen();
  return true;
}

void Window_ClientToScreen(HWND hwnd, int* x, int* y) {
  if (!Alive(hwnd)) return;
  int ox, oy;
  // With the top window at (100, 50), a 20-high bar and a child at (10, 20), the child's (0, 0) is
  // (110, 90) on the screen. Window_ScreenToClient takes off the same sums.
  NativeOrigin(hwnd, &ox, &oy);
  HWND top = TopOf(hwnd);
  *x += ox + top->x;
  *y += oy + top->y;
}

void Window_ScreenToClient(HWND hwnd, int* x, int* y) {
  if (!Alive(hwnd)) return;
  int ox, oy;
  NativeOrigin(hwnd, &ox, &oy);
  HWND top = TopOf(hwnd);
  *x -= ox + top->x;
  *y -= oy + top->y;
}

void Window_GetDesktopRect(WndRect* out) {
  // The size given when no backend is chosen.
  int w = 1920, h = 1080;
  if (windowSystem().backend) windowSystem().backend->desktopSize(&w, &h);
  *out = {0, 0, w, h};
}

void Window_AdjustRect(WndRect* rect, uint32_t, bool menu) {
  // Only the menu bar adds to the client size, and it grows upwards: {0, 0, 640, 480} with a
  // 20-high bar gets top -20, so the window must be 500 high.
  if (rect && menu) rect->top -= Window_MenuBarHeight();
}

void Window_SetStyle(HWND hwnd, uint32_t style) {
  WindowSystem& s = windowSystem();
  if (!Alive(hwnd)) return;
  hwnd->style = style;
  // For windows other than the native one the style is only stored. WS_POPUP enters the
  // full-screen decision, hence the update below; the extended style does not, so
  // Window_SetExStyle makes none.
  if (hwnd != s.native) return;
  s.backend->setStyle((style & WS_POPUP) != 0, (hwnd->exStyle & WS_EX_TOPMOST) != 0);
  UpdateFullscreen();
}

uint32_t Window_GetStyle(HWND hwnd) { return Alive(hwnd) ? hwnd->style : 0; }

void Window_SetExStyle(HWND hwnd, uint32_t exStyle) {
  WindowSystem& s = windowSystem();
  if (!Alive(hwnd)) return;
  hwnd->exStyle = exStyle;
  if (hwnd == s.native) s.backend->setStyle((hwnd->style & WS_POPUP) != 0, (exStyle & WS_EX_TOPMOST) != 0);
}

uint32_t Window_GetExStyle(HWND hwnd) { return Alive(hwnd) ? hwnd->exStyle : 0; }

// Only top-level windows take a bar. The menu stays the caller's: windows drop the pointer without
// freeing it.
bool Window_SetMenu(HWND hwnd, Menu* menu) {
  WindowSystem& s = windowSystem();
  if (!Alive(hwnd) || hwnd->parent) return false;
  if (hwnd->menu == menu) return true;
  hwnd->menu = menu;
  if (hwnd == s.native) MenuBar_attach(hwnd, menu);
  // The window keeps its size, but its client height changes with the bar, so it is told as if
  // resized.
  if (!hwnd->minimized)
    Window_Send(hwnd, WM_SIZE, SIZE_RESTORED, MakeLParam(hwnd->width, ClientHeight(hwnd)));
  Repaint();
  return true;
}

Menu* Window_GetMenu(HWND hwnd) { return Alive(hwnd) ? hwnd->menu : nullptr; }

void Window_DrawMenuBar(HWND hwnd) {
  if (!Alive(hwnd) || !hwnd->menu) return;
  MenuBar_markChanged();
  Repaint();
}

bool Window_MenuBarHit(HWND hwnd, int screenX, int screenY) {
  // Only the native window's bar is drawn, so only that one can be hit.
  if (!Alive(hwnd) || hwnd->parent || !hwnd->menu || hwnd != windowSystem().native) return false;
  return MenuBar_hit(screenX - hwnd->x, screenY - hwnd->y, hwnd->width);
}

bool Window_MenuActive() { return MenuBar_isActive(); }

int Window_DisplayCount() {
  WindowSystem& s = windowSystem();
  return s.backend ? s.backend->displayCount() : 0;
}

bool Window_DisplayBounds(int display, WndRect* out) { return out && EffectiveBounds(display, out); }

int Window_DisplayOf(HWND hwnd) {
  WndRect rc;
  if (!Window_GetWindowRect(hwnd, &rc)) return 0;
  // The window belongs to the display that holds its centre, or else to the nearest one. A window
  // that does not exist gives display 0.
  int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
  int best = 0;
  long long bestDistance = -1;
  for (int d = 0; d < Window_DisplayCount(); ++d) {
    WndRect b;
    if (!Window_DisplayBounds(d, &b)) continue;
    // The right and bottom edges are exclusive. With displays at 0 to 1920 and 1920 to 3840, a
    // centre at 1920 is at distance 1 from the first and 0 from the second. The squares are summed
    // as long long, as they could overflow an int.
    long long dx = cx < b.left ? b.left - cx : cx >= b.right ? cx - b.right + 1 : 0;
    long long dy = cy < b.top ? b.top - cy : cy >= b.bottom ? cy - b.bottom + 1 : 0;
    long long distance = dx * dx + dy * dy;
    // Strictly less, so the lower display number wins a tie.
    if (bestDistance < 0 || distance < bestDistance) {
      best = d;
      bestDistance = distance;
    }
  }
  return best;
}

std::vector<DisplayMode> Window_DisplayModes(int display) {
  std::vector<DisplayMode> modes;
  WindowSystem& s = windowSystem();
  if (s.backend) s.backend->displayModes(display, &modes);
  return modes;
}

bool Window_DesktopMode(int display, DisplayMode* out) {
  WindowSystem& s = windowSystem();
  return out && s.backend && s.backend->desktopMode(display, out);
}

bool Window_CurrentMode(int display, DisplayMode* out) {
  WindowSystem& s = windowSystem();
  if (!out || !s.backend) return false;
  auto changed = s.changedModes.find(display);
  // A mode asked for outranks what the backend reports, even while no full-screen window has put
  // it into effect.
  if (changed != s.changedModes.end()) {
    *out = changed->second;
    return true;
  }
  return s.backend->currentMode(display, out);
}

bool Window_ChangeDisplayMode(int display, const DisplayMode* mode) {
  WindowSystem& s = windowSystem();
  if (!s.backend || display < 0 || display >= Window_DisplayCount()) return false;
  // A null mode takes back the request, and the display counts with the backend's own mode again.
  if (!mode) {
    s.changedModes.erase(display);
    UpdateFullscreen();
    return true;
  }
  for (const DisplayMode& offered : Window_DisplayModes(display)) {
    if (offered.width != mode->width || offered.height != mode->height || offered.bitsPerPixel != mode->bitsPerPixel)
      continue;
    // A refresh rate of 0 accepts any, and the first offered mode that fits wins. The offered
    // entry is stored, so the request ends up with an actual rate.
    if (mode->refreshRate && offered.refreshRate != mode->refreshRate) continue;
    s.changedModes[display] = offered;
    UpdateFullscreen();
    return true;
  }
  return false;
}

HWND Window_GetActive() { return windowSystem().active; }
// The active window counts as foreground only while the program itself has the desktop's focus.
HWND Window_GetForeground() { return windowSystem().foreground ? windowSystem().active : nullptr; }
HWND Window_GetFocus() { return Alive(windowSystem().focus) ? windowSystem().focus : nullptr; }

void Window_SetFocus(HWND hwnd) {
  WindowSystem& s = windowSystem();
  if (!Alive(hwnd) || s.focus == hwnd) return;
  HWND old = s.focus;
  // Stored before the messages, so Window_GetFocus already names the new window inside both
  // handlers.
  s.focus = hwnd;
  if (Alive(old)) Window_Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  Window_Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

HWND Window_SetCapture(HWND hwnd) {
  WindowSystem& s = windowSystem();
  HWND old = Alive(s.capture) ? s.capture : nullptr;
  // A null handle changes nothing and does not release the capture; that takes
  // Window_ReleaseCapture.
  if (!Alive(hwnd) || hwnd == old) return old;
  s.capture = hwnd;
  if (old) Window_Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  // The backend is told only when capture begins; passing it from one window to another keeps it
  // on. A backend may leave captureMouse null.
  if (!old && s.backend && s.backend->captureMouse) s.backend->captureMouse(true);
  return old;
}

void Window_ReleaseCapture() {
  WindowSystem& s = windowSystem();
  HWND old = s.capture;
  if (!old) return;
  // Cleared before the message, so that a handler of WM_CAPTURECHANGED that releases the capture
  // again returns at once.
  s.capture = nullptr;
  if (s.backend && s.backend->captureMouse) s.backend->captureMouse(false);
  if (Alive(old)) Window_Send(old, WM_CAPTURECHANGED, 0, 0);
}

HWND Window_GetCapture() { return Alive(windowSystem().capture) ? windowSystem().capture : nullptr; }

void Window_BringToTop(HWND hwnd) {
  if (Alive(hwnd) && hwnd == windowSystem().native) windowSystem().backend->raise();
}

uintptr_t Window_SetTimer(HWND hwnd, uintptr_t id, uint32_t ms, TIMERPROC proc) {
  return Window_SetCoalescableTimer(hwnd, id, ms, proc, 0);
}

// The tolerance matters only to Window_WaitInput; Window_PeekMessage delivers the timer as soon as
// it is due.
uintptr_t Window_SetCoalescableTimer(HWND hwnd, uintptr_t id, uint32_t ms, TIMERPROC proc, uint32_t toleranceMs) {
  WindowSystem& s = windowSystem();
  if (!Alive(hwnd)) return 0;
  if (ms < 10) ms = 10;  // the desktop's minimum timer interval
  uint32_t due = Timer_GetTime() + ms;
  for (TimerRec& t : s.timers)
    if (t.hwnd == hwnd && t.id == id) {
      // Setting an existing timer again replaces all of it and starts its interval afresh, so one
      // window has at most one timer per id.
      t = {hwnd, id, ms, due, proc, toleranceMs};
      return id;
    }
  s.timers.push_back({hwnd, id, ms, due, proc, toleranceMs});
  return id;
}

bool Window_KillTimer(HWND hwnd, uintptr_t id) {
  auto& timers = windowSystem().timers;
  for (size_t i = 0; i < timers.size(); ++i)
    if (timers[i].hwnd == hwnd && timers[i].id == id) {
      timers.erase(timers.begin() + i);
      return true;
    }
  return false;
}

AccelTable* Accel_Create(const ACCEL* entries, int count) {
  if (!entries || count <= 0) return nullptr;
  auto* table = new AccelTable;
  table->entries.assign(entries, entries + count);
  return table;
}

void Accel_Destroy(AccelTable* table) { delete table; }

// Returns 1 when the key was an accelerator; its command has then already run, since WM_COMMAND is
// sent, and the caller should not dispatch the key as well. A null table matches nothing.
int Window_TranslateAccelerator(HWND hwnd, const AccelTable* table, const WinMsg* msg) {
  if (!table || !msg || !Alive(hwnd)) return 0;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
  WindowSystem& s = windowSystem();
  uint8_t mods = (s.syncKeys[VK_SHIFT] ? FSHIFT : 0) | (s.syncKeys[VK_CONTROL] ? FCONTROL : 0) |
                 (s.syncKeys[VK_MENU] ? FALT : 0);
  for (const ACCEL& a : table->entries) {
    if (!(a.fVirt & FVIRTKEY) || a.key != (msg->wparam & 0xFFFF)) continue;
    // The modifiers must match exactly: Ctrl+Shift+S does not trigger an entry for Ctrl+S.
    if ((a.fVirt & (FSHIFT | FCONTROL | FALT)) != mods) continue;
    // The 1 in the high word tells an accelerator's WM_COMMAND from a menu's, which has 0 there.
    Window_Send(hwnd, WM_COMMAND, static_cast<WPARAM>(a.cmd) | (1u << 16), 0);
    return 1;
  }
  return 0;
}

int16_t Window_GetAsyncKeyState(uint32_t vk) {
  WindowSystem& s = windowSystem();
  if (vk > 0xFF) return 0;
  bool down = s.keys[vk] != 0;
  // The general code is down when either side's key is, whichever of the codes the backend
  // reported.
  if (vk == VK_SHIFT) down = down || s.keys[VK_LSHIFT] || s.keys[VK_RSHIFT];
  if (vk == VK_CONTROL) down = down || s.keys[VK_LCONTROL] || s.keys[VK_RCONTROL];
  if (vk == VK_MENU) down = down || s.keys[VK_LMENU] || s.keys[VK_RMENU];
  // Only the top bit is used, which makes the result negative as int16_t. The low bit stays 0.
  return down ? static_cast<int16_t>(0x8000) : 0;
}

bool Window_ButtonsSwapped() { return false; }
int Window_KeyboardDelay() { return 1; }
int Window_KeyboardSpeed() { return 31; }

void Window_GetCursorPos(int* x, int* y) {
  *x = windowSystem().cursorX;
  *y = windowSystem().cursorY;
}

void Window_SetCursorPos(int x, int y) {
  WindowSystem& s = windowSystem();
  // Stored at once, so Window_GetCursorPos agrees before the backend reports any movement.
  s.cursorX = x;
  s.cursorY = y;
  if (s.backend && Alive(s.native)) s.backend->warpCursor(x - s.native->x, y - s.native->y);
}

int Window_ShowCursor(bool show) {
  WindowSystem& s = windowSystem();
  // A counter and not a switch: the pointer shows while it is 0 or more. Two hides take it to -2,
  // and two shows are needed to bring it back.
  s.cursorCount += show ? 1 : -1;
  if (s.backend) s.backend->showCursor(s.cursorCount >= 0);
  return s.cursorCount;
}

WindowCursor* Window_SystemCursor(int kind) {
  WindowSystem& s = windowSystem();
  if (!s.backend || (kind != CURSOR_ARROW && kind != CURSOR_BLANK)) return nullptr;
  // Each system cursor is made on first use and then shared. The arrow keeps a null native, which
  // stands for the backend's own arrow; the blank one is a single transparent pixel.
  if (!s.systemCursors[kind]) {
    void* native = nullptr;
    if (kind == CURSOR_BLANK) {
      const uint32_t clear = 0;
      native = s.backend->createCursor(&clear, 1, 1, 0, 0);
    }
    s.systemCursors[kind] = NewCursor(native);
  }
  return s.systemCursors[kind];
}

WindowCursor* Window_CreateCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) {
  WindowSystem& s = windowSystem();
  if (!s.backend || !argb || width <= 0 || height <= 0 || width > 256 || height > 256) return nullptr;
  // The hot spot is forced inside the image, so a 32-wide cursor takes at most 31.
  void* native = s.backend->createCursor(argb, width, height, std::clamp(hotX, 0, width - 1),
                                         std::clamp(hotY, 0, height - 1));
  return native ? NewCursor(native) : nullptr;
}

void Window_DestroyCursor(WindowCursor* cursor) {
  WindowSystem& s = windowSystem();
  // The system cursors are shared and stay until Window_Shutdown.
  if (!cursor || cursor == s.systemCursors[0] || cursor == s.systemCursors[1]) return;
  for (size_t i = 0; i < s.cursors.size(); ++i) {
    if (s.cursors[i].get() != cursor) continue;
    // Goes back to the arrow before the native cursor is freed, as the backend is still showing
    // it.
    if (s.cursor == cursor) Window_SetCursor(nullptr);
    if (cursor->native && s.backend) s.backend->freeCursor(cursor->native);
    s.cursors.erase(s.cursors.begin() + static_cast<ptrdiff_t>(i));
    return;
  }
}

void Window_SetCursor(WindowCursor* cursor) {
  WindowSystem& s = windowSystem();
  if (!s.backend) return;
  s.cursor = cursor;
  s.backend->setCursor(cursor ? cursor->native : nullptr);
}

WindowCursor* Window_GetCursor() { return windowSystem().cursor; }

void Window_ImeEnable(HWND hwnd, bool enabled) {
  if (!Alive(hwnd)) return;
  hwnd->imeEnabled = enabled;
  // Disabling also closes the input method, and enabling it again leaves it closed until
  // Window_ImeSetOpen.
  if (!enabled) hwnd->imeOpen = false;
  WindowIme_setOpen(hwnd->imeOpen);
}

void Window_ImeSetOpen(HWND hwnd, bool open) {
  if (!Alive(hwnd) || !hwnd->imeEnabled) return;
  hwnd->imeOpen = open;
  WindowIme_setOpen(open);
}

bool Window_ImeIsOpen(HWND hwnd) { return Alive(hwnd) && hwnd->imeOpen; }

int Window_MessageBox(HWND owner, const char16_t* text, const char16_t* caption, uint32_t type) {
  // The low four bits of type select the buttons. MB_YESNO gives two; any other value gives a
  // single OK button.
  bool yesNo = (type & 0xF) == MB_YESNO;
  std::vector<MessageBoxButton> buttons;
  if (yesNo) buttons = {{IDYES, u"はい"}, {IDNO, u"いいえ"}};
  else buttons = {{IDOK, u"OK"}};
  return Window_MessageBoxButtons(owner, text, caption, type, buttons, yesNo ? IDYES : IDOK, yesNo ? IDNO : IDOK);
}

int Window_MessageBoxButtons(HWND owner, const char16_t* text, const char16_t* caption, uint32_t type,
                             const std::vector<MessageBoxButton>& buttons, int defaultId, int cancelId) {
  (void)owner;
  WindowSystem& s = windowSystem();
  // When no box can be shown the answer is the cancel button's, as if the user had dismissed it:
  // IDNO for a yes/no question.
  if (!s.backend || buttons.empty()) return cancelId;
  MenuBar_close();
  return s.backend->messageBox(text ? text : u"", caption ? caption : u"", type, buttons, defaultId, cancelId);
}

bool Window_PadPresent() {
  PadState state;
  return Window_PadRead(&state);
}

bool Window_PadRead(PadState* out) {
  WindowSystem& s = windowSystem();
  *out = PadState{};
  return s.backend && s.backend->padRead(out);
}

namespace {

// Sleeps ms, watching the backend's input where it can be watched: a wait that saw none arrive
// tells the backend so; one that saw some sleeps out the rest (the next poll takes it).
void SleepWatchingInput(WindowSystem& s, uint32_t ms) {
  // Both calls are optional in a backend; watching is of use only if the quiet result can be
  // reported as well.
  const int input = s.backend->inputFd && s.backend->inputQuiet ? s.backend->inputFd() : -1;
  if (input < 0) {
    DefaultSleep(ms, nullptr);
    return;
  }
  const uint32_t start = Timer_GetTime();
  pollfd fd{input, POLLIN, 0};
  // Only 0 means that the full time passed without input. Input, or a failed poll, leads to
  // sleeping out the rest: of 16 ms with input after 5, another 11.
  if (poll(&fd, 1, static_cast<int>(ms)) == 0) {
    s.backend->inputQuiet();
    return;
  }
  const uint32_t slept = Timer_GetTime() - start;
  if (slept < ms) DefaultSleep(ms - slept, nullptr);
}

// Waits out the rest of the display's refresh since the last present, where the backend has no
// vertical sync of its own.
void PacePresent(WindowSystem& s) {
  if (s.backend->hasVsync()) return;
  int rate = s.backend->refreshRate();
  if (rate <= 0) rate = 60;
  // 1000 / rate milliseconds, the remainder carried so that 60 Hz alternates 16, 17, 17.
  uint32_t interval = static_cast<uint32_t>(1000 / rate);
  // At 60 Hz the remainder is 40. The carry goes to 40, then to 80 less 60, which is 20, then to
  // 60 less 60, which is 0: intervals of 16, 17 and 17 ms, or 50 ms for three frames.
  s.paceCarry += 1000 % rate;
  if (s.paceCarry >= rate) {
    s.paceCarry -= rate;
    ++interval;
  }
  uint32_t now = Timer_GetTime();
  if (s.presented) {
    uint32_t due = s.lastPresent + interval;
    int32_t wait = static_cast<int32_t>(due - now);
    // A wait above the interval would mean that the clock stands before the last present; the
    // frame then goes on without sleeping. A late frame does not wait either, and the next
    // interval counts from now, so lost time is not made up.
    if (wait > 0 && static_cast<uint32_t>(wait) <= interval) {
      if (s.sleep) s.sleep(static_cast<uint32_t>(wait), s.sleepContext);  // tests: a fake clock
      else SleepWatchingInput(s, static_cast<uint32_t>(wait));
      now = Timer_GetTime();
      // A sleep that ended a little early counts as ending on time, so the next frame's interval
      // starts where it should.
      if (static_cast<int32_t>(now - due) < 0) now = due;
    }
  }
  s.lastPresent = now;
  s.presented = true;
}

// The whole frame, or only its rectangles where the backend can show them alone (the frame
// goes to where the last one went, under the same overlays).
bool PresentFrame(HWND hwnd, const uint32_t* pixels, uint32_t width, uint32_t height, int32_t pitchBytes,
                  const WndRect* rects, int count) {
  WindowSystem& s = windowSystem();
  if (!s.backend || !Alive(hwnd) || !pixels || width == 0 || height == 0) return false;
  int ox, oy;
  NativeOrigin(hwnd, &ox, &oy);
  WndRect dst{ox, oy, ox + hwnd->width, oy + ClientHeight(hwnd)};
  bool sameDst = s.lastDst.left == dst.left && s.lastDst.top == dst.top && s.lastDst.right == dst.right &&
                 s.lastDst.bottom == dst.bottom;
  // The overlays (the menu bar) as they were drawn last: only then is the window's picture the
  // last frame's apart from the rectangles.
  bool sameOverlays = !MenuBar_needsRepaint();
  std::vector<WindowOverlay>& before = s.lastOverlays;
  // overlays still holds what was drawn last. Swapping keeps that for the comparison and hands
  // back the older vector, whose storage is reused without a new allocation.
  before.swap(s.overlays);
  s.overlays.clear();
  s.lastDst = dst;
  if (Alive(s.native)) MenuBar_overlays(s.native->width, &s.overlays);
  sameOverlays = sameOverlays && before.size() == s.overlays.size();
  for (size_t i = 0; sameOverlays && i < before.size(); ++i) {
    const WindowOverlay &a = before[i], &b = s.overlays[i];
    // Pixels are compared by address, not content, so a bar redrawn in the same buffer shows only
    // through MenuBar_needsRepaint.
    sameOverlays = a.pixels == b.pixels && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  }
  bool ok = false, shown = false;
  // Rectangles alone are enough only if everything outside them is already on the screen: an
  // earlier frame, the same place and the same overlays. If any of this fails, or the backend
  // declines, the whole frame is presented.
  if (rects && sameDst && s.framePresented && sameOverlays && s.backend->presentRects)
    shown = ok = s.backend->presentRects(pixels, width, height, pitchBytes, dst, s.overlays, rects, count);
  if (!shown) ok = s.backend->present(pixels, width, height, pitchBytes, dst, s.overlays);
  s.framePresented = true;
  PacePresent(s);
  return ok;
}

}  // namespace

bool Window_Present(HWND hwnd, const uint32_t* pixels, uint32_t width, uint32_t height,
                    int32_t pitchBytes) {
  return PresentFrame(hwnd, pixels, width, height, pitchBytes, nullptr, 0);
}

bool Window_PresentRects(HWND hwnd, const uint32_t* pixels, uint32_t width, uint32_t height,
                         int32_t pitchBytes, const WndRect* rects, int count) {
  return PresentFrame(hwnd, pixels, width, height, pitchBytes, rects, count);
}

bool Window_PresentRectsTarget(void* hwnd, const uint32_t* pixels, uint32_t width, uint32_t height,
                               int32_t pitchBytes, const GfxRect* rects, uint32_t count) {
  // The vector is kept between frames to save its allocation. hwnd must really be an HWND, since
  // the cast below checks nothing.
  std::vector<WndRect>& list = windowSystem().presentedRects;
  list.clear();
  for (uint32_t i = 0; i < count; ++i) list.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
  return Window_PresentRects(static_cast<HWND>(hwnd), pixels, width, height, pitchBytes, list.data(),
                             static_cast<int>(list.size()));
}

bool Window_PresentTarget(void* hwnd, const uint32_t* pixels, uint32_t width, uint32_t height,
                          int32_t pitchBytes) {
  return Window_Present(static_cast<HWND>(hwnd), pixels, width, height, pitchBytes);
}

bool Window_HasVsync() { return windowSystem().backend && windowSystem().backend->hasVsync(); }

// The hook takes the place of the real sleep in Window_WaitMessage, Window_WaitInput and
// PacePresent, which then do not watch input either. Passing null restores the real sleep.
void Window_SetSleepHook(void (*sleep)(uint32_t ms, void* context), void* context) {
  windowSystem().sleep = sleep;
  windowSystem().sleepContext = context;
}
