// The window message record and the message numbers and virtual-key codes the engine uses.
// Numbers are those of the original's platform, so tables of messages and key codes in the
// engine and in game data keep their values.
#pragma once
#include <cstdint>

// Gives window messages and keys the numeric form the rest of the engine passes around. A WinMsg
// carries one message with two integer parameters, whose meaning depends on the message number.
// The small functions pack two 16-bit values into one parameter and take them out again, signed or
// unsigned. The enums have a fixed 32-bit base and are unscoped, so their names compare directly
// with the message field and with key codes without casts.
struct PlatformWindow;  // a window of the window stand-in
using HWND = PlatformWindow*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct WinMsg {
  HWND hwnd = nullptr;
  uint32_t message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  uint32_t time = 0;  // Timer_GetTime() when posted
  int ptX = 0, ptY = 0;  // pointer position (screen) when posted
};

// Both halves come back unsigned: a wheel turn of -120 in the high word reads as 65416 (0xFF88),
// so a signed value needs a cast to int16_t.
inline constexpr uint16_t LoWord(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
inline constexpr uint16_t HiWord(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
// The cast to int16_t restores the sign, which coordinates left of or above the client area need:
// 0xFFFB gives -5, not 65531.
inline constexpr int16_t LParamX(LPARAM l) { return static_cast<int16_t>(l & 0xFFFF); }
inline constexpr int16_t LParamY(LPARAM l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }
inline constexpr LPARAM MakeLParam(int lo, int hi) {
  // Masking keeps a negative low half from spilling into the high one: (-5, 10) packs to
  // 0x000AFFFB, and LParamX and LParamY give -5 and 10 back. The step through uint32_t leaves the
  // upper half of a 64-bit LPARAM zero, even for a negative hi.
  return static_cast<LPARAM>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}

// Message numbers.
enum : uint32_t {
  WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
  WM_SETTEXT = 0x000C, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018, WM_ACTIVATEAPP = 0x001C, WM_SETCURSOR = 0x0020,
  WM_MOUSEACTIVATE = 0x0021, WM_GETMINMAXINFO = 0x0024, WM_WINDOWPOSCHANGING = 0x0046,
  WM_WINDOWPOSCHANGED = 0x0047, WM_DISPLAYCHANGE = 0x007E, WM_NCHITTEST = 0x0084,
  // Each WM_SYS key message below is its plain counterpart plus 4, e.g. WM_KEYUP 0x0101 and
  // WM_SYSKEYUP 0x0105.
  WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_DEADCHAR = 0x0103,
  WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106,
  WM_IME_STARTCOMPOSITION = 0x010D, WM_IME_ENDCOMPOSITION = 0x010E, WM_IME_COMPOSITION = 0x010F,
  WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113,
  WM_INITMENU = 0x0116, WM_INITMENUPOPUP = 0x0117, WM_MENUSELECT = 0x011F,
  WM_ENTERIDLE = 0x0121, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
  // Down, up and double-click repeat in steps of 3 for left, right and middle: WM_LBUTTONDOWN + 3
  // * 2 is WM_MBUTTONDOWN, 0x0207.
  WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208,
  WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A, WM_XBUTTONDOWN = 0x020B,
  WM_XBUTTONUP = 0x020C, WM_MOUSEHWHEEL = 0x020E, WM_ENTERMENULOOP = 0x0211,
  WM_EXITMENULOOP = 0x0212, WM_SIZING = 0x0214, WM_CAPTURECHANGED = 0x0215,
  WM_ENTERSIZEMOVE = 0x0231, WM_EXITSIZEMOVE = 0x0232,
  WM_IME_SETCONTEXT = 0x0281, WM_IME_NOTIFY = 0x0282, WM_IME_CHAR = 0x0286,
  WM_MOUSEHOVER = 0x02A1, WM_MOUSELEAVE = 0x02A3, WM_WTSSESSION_CHANGE = 0x02B1,
  WM_GESTURE = 0x0119, WM_TOUCH = 0x0240,
  WM_USER = 0x0400, WM_APP = 0x8000,
};

// Key-state bits of mouse messages' wparam.
enum : uint32_t { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10 };

// Virtual-key codes. Letters and digits are their ASCII upper-case codes ('A' 0x41, '0' 0x30).
enum : uint32_t {
  VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04,
  VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D, VK_SHIFT = 0x10,
  VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_KANA = 0x15,
  VK_KANJI = 0x19, VK_ESCAPE = 0x1B, VK_CONVERT = 0x1C, VK_NONCONVERT = 0x1D, VK_SPACE = 0x20,
  VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
  VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SELECT = 0x29, VK_PRINT = 0x2A, VK_SNAPSHOT = 0x2C,
  VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F,
  VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D,
  // Consecutive, so a keypad digit is the code minus VK_NUMPAD0.
  VK_NUMPAD0 = 0x60, VK_NUMPAD1 = 0x61, VK_NUMPAD2 = 0x62, VK_NUMPAD3 = 0x63, VK_NUMPAD4 = 0x64,
  VK_NUMPAD5 = 0x65, VK_NUMPAD6 = 0x66, VK_NUMPAD7 = 0x67, VK_NUMPAD8 = 0x68, VK_NUMPAD9 = 0x69,
  VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74,
  VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A,
  // Sided codes come in left, right pairs in the order of VK_SHIFT, VK_CONTROL, VK_MENU:
  // VK_CONTROL is 0x11, its left and right keys 0xA2 and 0xA3.
  VK_F12 = 0x7B, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1,
  VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5,
  VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
  VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC,
  VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_PROCESSKEY = 0xE5,
};
