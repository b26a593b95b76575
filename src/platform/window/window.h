// The window stand-in: windows with procedures, one message queue, window timers, accelerator
// tables, keyboard and mouse state, the cursor, message boxes, the game pad and presenting
// frames, shaped after what the engine's window code calls.
//
// Message numbers and key codes are those of platform/win_msg.h. A window is a record with a
// class (a procedure) and a rectangle in its parent's client coordinates. There is one real
// top-level window per backend: the backend's native window is the outer rectangle of the
// first top-level window; child windows are rectangles inside it (the render window is the
// letterboxed picture). Outer and client rectangles of a window are the same (the desktop's
// window manager draws the frame), but for an attached menu bar, which takes the top of the
// outer rectangle.
//
// Backends are chosen by name: "sdl2" (a real window) or "headless" (platform/window/headless.h,
// for tests: they feed input and read what the windows did). Everything but Window_Post and
// Window_PostQuit belongs to the thread that called Window_Init.
//
// Handles stay valid (as addresses) until Window_Shutdown; a destroyed window answers false to
// Window_IsWindow and receives nothing more.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_msg.h"

struct GfxRect;

using WNDPROC = LRESULT (*)(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
using TIMERPROC = void (*)(HWND hwnd, uint32_t message, uintptr_t id, uint32_t time);

struct WndRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Window styles the engine passes or reads. A top-level window with WS_POPUP has no border;
// WS_EX_TOPMOST keeps it above other programs' windows. A popup that covers its display is
// that display's full-screen window.
enum : uint32_t {
  WS_OVERLAPPED = 0x0, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000,
  WS_DISABLED = 0x08000000, WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000,
  WS_CAPTION = 0x00C00000, WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000,
  WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000,
  WS_EX_TOPMOST = 0x00000008, WS_EX_CLIENTEDGE = 0x00000200,
};
// Show commands.
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOW = 5, SW_MINIMIZE = 6, SW_RESTORE = 9 };
// System commands (WM_SYSCOMMAND wparam).
enum : uint32_t {
  SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120,
  SC_SCREENSAVE = 0xF140, SC_MONITORPOWER = 0xF170,
};
// WM_ACTIVATE states and WM_SIZE kinds.
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1 };
// Window_SetPos flags.
enum : uint32_t {
  SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOACTIVATE = 0x10, SWP_FRAMECHANGED = 0x20,
};
// Message boxes: types and answers.
enum : uint32_t {
  MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNO = 0x4, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };
// Accelerator flags.
enum : uint8_t { FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10 };

// Backends.
bool Window_Init(const char* backend);  // "sdl2", "headless"; null: $VARNE_WINDOW, else "sdl2"
void Window_Shutdown();                 // destroys every window, the queue and the backend
const char* Window_BackendName();       // null before Window_Init

// Classes and windows. Window_Create sends WM_CREATE before it returns.
bool Window_RegisterClass(const char16_t* className, WNDPROC proc);
HWND Window_Create(const char16_t* className, const char16_t* title, uint32_t style, int x, int y,
                   int width, int height, HWND parent);
void Window_Destroy(HWND hwnd);  // WM_DESTROY to the window, then to its children
bool Window_IsWindow(HWND hwnd);
HWND Window_GetParent(HWND hwnd);
HWND Window_GetTopLevel();  // the first top-level window still alive, null when none

// Messages.
LRESULT Window_Send(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
bool Window_Post(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);  // any thread
void Window_PostQuit(int exitCode);  // WM_QUIT once the queue is otherwise empty
// Takes (or with remove false only looks at) the next message: posted and input messages in
// order, then WM_QUIT, then the first due window timer as WM_TIMER. False when none waits.
bool Window_PeekMessage(WinMsg* out, bool remove);
// Waits until a message is waiting (a posted message, the quit request, a due window timer) or
// timeoutMs have passed; true when one waits. Messages posted from other threads end the wait;
// input that arrives meanwhile is found when it ends. With a sleep hook set (tests), it sleeps
// through the hook instead.
bool Window_WaitMessage(uint32_t timeoutMs);
// Waits until a message waits (a posted message, input, the quit request, a window timer due
// past its tolerance) or timeoutMs have passed, or the main thread is woken (MainWake_signal);
// true when a message waits. Where the backend's input
// cannot be watched (and with a sleep hook set) it returns after a refresh at most, so that the
// caller looks at the input and at what other threads changed as often as a frame.
bool Window_WaitInput(uint32_t timeoutMs);
// Removes every queued message whose number lies in first..last (both included).
void Window_RemoveMessages(uint32_t first, uint32_t last);
// Characters arrive as WM_CHAR from the backend's text input, so translation does nothing.
void Window_Translate(const WinMsg* msg);
// Calls the window's procedure (or the timer's callback for WM_TIMER with one); 0 for a
// message to a destroyed window.
LRESULT Window_Dispatch(const WinMsg* msg);
// Default handling: WM_CLOSE destroys the window; WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE,
// SC_MINIMIZE minimises, SC_RESTORE restores; anything else gives 0.
LRESULT Window_DefProc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);

// State and geometry. Rectangles of child windows are in the parent's client coordinates;
// screen coordinates are those of the desktop.
bool Window_Show(HWND hwnd, int command);  // the previous visibility; sends WM_SHOWWINDOW / WM_SIZE
bool Window_IsVisible(HWND hwnd);          // the window and all its parents are shown
bool Window_IsMinimized(HWND hwnd);
void Window_SetText(HWND hwnd, const char16_t* text);
std::u16string Window_GetText(HWND hwnd);
bool Window_GetWindowRect(HWND hwnd, WndRect* out);  // screen coordinates
bool Window_GetClientRect(HWND hwnd, WndRect* out);  // 0, 0, width, height
bool Window_SetPos(HWND hwnd, int x, int y, int width, int height, uint32_t flags);  // sends WM_SIZE
void Window_ClientToScreen(HWND hwnd, int* x, int* y);
void Window_ScreenToClient(HWND hwnd, int* x, int* y);
void Window_GetDesktopRect(WndRect* out);
// Outer rectangle for a client rectangle: the same, since the frame is the desktop's, but for a
// menu bar, which lies inside the outer rectangle above the client area.
void Window_AdjustRect(WndRect* rect, uint32_t style, bool menu);
// The style bits (WS_DISABLED aside, which the stand-in keeps but does not act on) of a
// top-level window take effect at once: WS_POPUP drops the border, WS_EX_TOPMOST keeps it on
// top. Other windows keep them only.
void Window_SetStyle(HWND hwnd, uint32_t style);
uint32_t Window_GetStyle(HWND hwnd);
void Window_SetExStyle(HWND hwnd, uint32_t exStyle);
uint32_t Window_GetExStyle(HWND hwnd);

// Menu bars (platform/window/menu.h). A bar attached to a top-level window is drawn inside its
// outer rectangle, above the client area, which shrinks by Window_MenuBarHeight (and grows
// back when it is detached); WM_SIZE follows. The window does not own the menu.
struct Menu;
bool Window_SetMenu(HWND hwnd, Menu* menu);  // null detaches; false for a child window
Menu* Window_GetMenu(HWND hwnd);
void Window_DrawMenuBar(HWND hwnd);  // draws the bar again after its items changed
int Window_MenuBarHeight();          // the menu-bar metric, pixels
// True when the screen point lies on the bar attached to the window.
bool Window_MenuBarHit(HWND hwnd, int screenX, int screenY);
bool Window_MenuActive();  // the bar has the keyboard or a drop-down is open

// Displays and their modes. Depths are bytes per pixel x 8 (a 32-bit mode without alpha is
// 32). The desktop mode is the one the display was set to before the program changed it.
struct DisplayMode {
  int width = 0, height = 0, bitsPerPixel = 0, refreshRate = 0;
};
int Window_DisplayCount();
bool Window_DisplayBounds(int display, WndRect* out);  // desktop coordinates, in its current mode
int Window_DisplayOf(HWND hwnd);  // the display nearest to the window's centre; 0 when unknown
std::vector<DisplayMode> Window_DisplayModes(int display);  // in the display's own order
bool Window_DesktopMode(int display, DisplayMode* out);
bool Window_CurrentMode(int display, DisplayMode* out);
// The mode of the display while a full-screen window covers it (null: the desktop mode). The
// change is temporary: it ends with the full-screen window or with the program. False for an
// unknown display or a mode it does not offer.
bool Window_ChangeDisplayMode(int display, const DisplayMode* mode);

// Activation and focus. The active window is the top-level window that has the user's input;
// it is null while another program has it (the foreground window is then null too).
HWND Window_GetActive();
HWND Window_GetForeground();
HWND Window_GetFocus();
void Window_SetFocus(HWND hwnd);
// The mouse capture: every mouse message goes to the capturing window, in its own client
// coordinates, wherever the pointer is (also outside the native window), until it is released
// or the window is destroyed; the window that loses it gets WM_CAPTURECHANGED. Set: the window
// that had it before (null for none).
HWND Window_SetCapture(HWND hwnd);
void Window_ReleaseCapture();
HWND Window_GetCapture();
void Window_BringToTop(HWND hwnd);

// Window timers: WM_TIMER every `ms` milliseconds of Timer_GetTime while the window lives.
// A second call with the same window and id replaces the timer.
uintptr_t Window_SetTimer(HWND hwnd, uintptr_t id, uint32_t ms, TIMERPROC proc);
// The same with a tolerance: a wait for input (Window_WaitInput) may let the timer run up to
// toleranceMs late, with the next step of the loop, instead of ending for it.
uintptr_t Window_SetCoalescableTimer(HWND hwnd, uintptr_t id, uint32_t ms, TIMERPROC proc, uint32_t toleranceMs);
bool Window_KillTimer(HWND hwnd, uintptr_t id);

// Accelerator tables (virtual-key entries): a WM_KEYDOWN or WM_SYSKEYDOWN whose key and
// Shift, Ctrl and Alt state (as the key messages taken so far left them) match an entry sends WM_COMMAND (command | 1 << 16, 0) to hwnd.
struct ACCEL {
  uint8_t fVirt;
  uint16_t key;
  uint16_t cmd;
};
struct AccelTable;
AccelTable* Accel_Create(const ACCEL* entries, int count);
void Accel_Destroy(AccelTable* table);
int Window_TranslateAccelerator(HWND hwnd, const AccelTable* table, const WinMsg* msg);

// Keyboard and mouse state as the input messages left it: bit 15 set while the key or button
// is down. The system keyboard settings are the desktop defaults (delay 1, speed 31).
int16_t Window_GetAsyncKeyState(uint32_t vk);
bool Window_ButtonsSwapped();
int Window_KeyboardDelay();  // 0..3: (delay + 1) * 250 ms before the first repeat
int Window_KeyboardSpeed();  // 0..31
void Window_GetCursorPos(int* x, int* y);  // screen coordinates
void Window_SetCursorPos(int x, int y);    // moves the pointer (screen coordinates)
int Window_ShowCursor(bool show);          // the display counter (shown while >= 0)
// The pointer's picture. The system ones (the arrow, a blank picture that hides the pointer)
// belong to the window layer; made ones (rows top-down, straight alpha) to their maker.
struct WindowCursor;
enum : int { CURSOR_ARROW = 0, CURSOR_BLANK = 1 };
WindowCursor* Window_SystemCursor(int kind);
WindowCursor* Window_CreateCursor(const uint32_t* argb, int width, int height, int hotX, int hotY);
void Window_DestroyCursor(WindowCursor* cursor);  // the arrow replaces it when it is in use
void Window_SetCursor(WindowCursor* cursor);      // null: the arrow
WindowCursor* Window_GetCursor();

// The input-method editor of a window: whether text input may reach it, and its open state.
// Text input (typed characters, compositions) runs while the input method is open or an edit
// holds it (Window_ImeSetEditTarget), whatever the open state: the desktop's input method
// itself cannot be switched on or off from here (SDL offers no such call), only whether its
// text reaches the program.
void Window_ImeEnable(HWND hwnd, bool enabled);
void Window_ImeSetOpen(HWND hwnd, bool open);
bool Window_ImeIsOpen(HWND hwnd);
void Window_ImeSetEditTarget(bool held);
bool Window_TextInputOn();

// The composition, as the input method's messages report it. While text input runs, the
// backend's composition becomes WM_IME_STARTCOMPOSITION, then WM_IME_COMPOSITION with
// GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS at each change; a commit (however
// many pieces the backend splits it into) one WM_IME_COMPOSITION with GCS_RESULTSTR; an
// emptied composition one with flags 0; then WM_IME_ENDCOMPOSITION. The backend has no
// clauses: the range under conversion is one clause (attribute ATTR_TARGET_CONVERTED), the
// text before and after it one clause each (ATTR_INPUT). Key-downs of Backspace, Tab, Enter,
// Escape and Ctrl+A..Z also give WM_CHAR (8, 9, 13, 27, 1..26) while text input runs.
enum : uint32_t {
  GCS_COMPREADSTR = 0x1, GCS_COMPREADATTR = 0x2, GCS_COMPREADCLAUSE = 0x4, GCS_COMPSTR = 0x8,
  GCS_COMPATTR = 0x10, GCS_COMPCLAUSE = 0x20, GCS_CURSORPOS = 0x80, GCS_DELTASTART = 0x100,
  GCS_RESULTREADSTR = 0x200, GCS_RESULTREADCLAUSE = 0x400, GCS_RESULTSTR = 0x800,
  GCS_RESULTCLAUSE = 0x1000, CS_INSERTCHAR = 0x2000, CS_NOMOVECARET = 0x4000,
};
enum : uint8_t { ATTR_INPUT = 0, ATTR_TARGET_CONVERTED = 1, ATTR_CONVERTED = 2, ATTR_TARGET_NOTCONVERTED = 3 };
enum : uint32_t { IMN_CHANGECANDIDATE = 3, IMN_OPENCANDIDATE = 5, IMN_CLOSECANDIDATE = 4 };
enum : uint32_t { CFS_EXCLUDE = 0x80 };
// What the input method reads for a part: GCS_COMPSTR and GCS_RESULTSTR UTF-16 units,
// GCS_COMPATTR one byte per unit, GCS_COMPCLAUSE u32 offsets (each clause's start, then the
// end); at most `bytes` bytes are copied (whole elements), and the answer is the bytes copied,
// or with bytes 0 the bytes there are. GCS_CURSORPOS answers the cursor (units). Other parts: 0.
int32_t Window_ImmGetCompositionString(HWND hwnd, uint32_t part, void* buffer, uint32_t bytes);
// The candidate list's place: the point and the area it must leave free, in hwnd's client
// coordinates. The area goes to the backend (SDL_SetTextInputRect).
struct CandidateForm {
  uint32_t index = 0;
  uint32_t style = 0;
  int x = 0, y = 0;
  WndRect area;
};
bool Window_ImmSetCandidateWindow(HWND hwnd, const CandidateForm* form);
bool Window_ImmGetCandidateWindow(HWND hwnd, CandidateForm* out);  // false before a form was set
void Window_ImmCloseCandidate(HWND hwnd);

// The clipboard as UTF-16 text (the desktop's through SDL, as UTF-8; headless, a store of its
// own kept the same way). Get answers false when the clipboard holds no text.
bool Window_SetClipboardText(std::u16string_view text);
bool Window_GetClipboardText(std::u16string* out);
// The desktop's double-click time and caret blink time; SDL has neither: 500 and 530 ms.
uint32_t Window_GetDoubleClickTime();
uint32_t Window_GetCaretBlinkTime();

// A modal message box; the answer (IDOK, IDYES, IDNO...). Pending input is not dispatched.
int Window_MessageBox(HWND owner, const char16_t* text, const char16_t* caption, uint32_t type);
// A modal message box with buttons of its own, left to right; the id of the button chosen,
// cancelId when the box is closed without one. The icon comes from the MB_ICON bits of type.
struct MessageBoxButton {
  int id;
  std::u16string label;
};
int Window_MessageBoxButtons(HWND owner, const char16_t* text, const char16_t* caption,
                             uint32_t type, const std::vector<MessageBoxButton>& buttons,
                             int defaultId, int cancelId);

// The first game pad: absolute axes -1000..1000, button bytes with bit 7 set while down.
struct PadState {
  int32_t x = 0, y = 0;
  uint8_t buttons[32] = {};
};
bool Window_PadPresent();
bool Window_PadRead(PadState* out);  // false when no pad or the pad was lost

// Presenting: X8R8G8B8 rows top-down, scaled into hwnd's rectangle inside the native window
// (black around it). Without vertical sync the stand-in paces presents to the display's
// refresh (60 Hz when unknown). The second form has the shape of a device's present target
// (context = the window).
bool Window_Present(HWND hwnd, const uint32_t* pixels, uint32_t width, uint32_t height,
                    int32_t pitchBytes);
bool Window_PresentTarget(void* hwnd, const uint32_t* pixels, uint32_t width, uint32_t height,
                          int32_t pitchBytes);
// A frame of which only the rectangles `rects` (frame pixels) changed since the last present:
// only they are copied to the window where the backend can, else the whole frame is presented.
// Paced as Window_Present. The second form has the shape of a device's present target.
bool Window_PresentRects(HWND hwnd, const uint32_t* pixels, uint32_t width, uint32_t height,
                         int32_t pitchBytes, const WndRect* rects, int count);
bool Window_PresentRectsTarget(void* hwnd, const uint32_t* pixels, uint32_t width, uint32_t height,
                               int32_t pitchBytes, const GfxRect* rects, uint32_t count);
bool Window_HasVsync();
// How pacing sleeps (tests move a fake clock instead); null restores Thread_Sleep.
void Window_SetSleepHook(void (*sleep)(uint32_t ms, void* context), void* context);
