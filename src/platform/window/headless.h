// The headless window backend: no display. Tests feed it input as the user would give it
// (the core turns it into window messages at the next Window_PeekMessage) and read what the
// windows did: the native window's state, presented frames, message boxes, the cursor.
// A shown window becomes the foreground window at once; Headless_SetForeground(false) plays
// another program taking the focus.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/window.h"

void Headless_KeyDown(uint32_t vk);
void Headless_KeyUp(uint32_t vk);
void Headless_Char(char16_t unit);
// The input method's composition as SDL reports it: the text (empty: emptied) with the range
// under conversion (start, length, UTF-16 units). Typed text is Headless_Text: a commit while
// composing, otherwise characters.
void Headless_Compose(const std::u16string& text, int start, int length);
void Headless_Text(const std::u16string& text);
void Headless_ClearClipboard();
void Headless_MouseMove(int x, int y);  // native client coordinates
void Headless_Button(int button, bool down, int x, int y);  // 0 left, 1 right, 2 middle
// A wheel motion in units of 120 per notch; fractions of a notch are gathered until a whole
// notch is reached, as a high-resolution wheel would report them.
void Headless_Wheel(int delta, int x, int y);
void Headless_SetForeground(bool foreground);
void Headless_SetMinimized(bool minimized);
void Headless_ClickCloseBox();

void Headless_SetPad(bool present, const PadState& state);

// The answer of the next message boxes (0: the default button, IDOK or IDYES for the standard
// boxes).
void Headless_SetBoxAnswer(int answer);
// Answers for the next boxes, one each in order, before the answer above applies again.
void Headless_QueueBoxAnswers(const std::vector<int>& answers);
struct HeadlessBox {
  std::u16string text;
  std::u16string caption;
  uint32_t type;
  std::vector<std::u16string> buttons;  // labels, left to right
};
std::vector<HeadlessBox> Headless_Boxes();
void Headless_ClearBoxes();

struct HeadlessNative {
  bool open = false;
  bool shown = false;
  bool minimized = false;
  int x = 0, y = 0, width = 0, height = 0;
  std::u16string title;
  bool cursorShown = true;  // shown by the counter and not the blank picture
  std::string cursor = "arrow";  // "arrow", "blank", or "picture WxH at X,Y" (the hot spot)
  int warps = 0;
  int warpX = 0, warpY = 0;
  bool textInput = false;
  WndRect textInputRect;  // where the candidate list must not cover (native client coordinates)
  bool mouseCaptured = false;  // mouse input keeps coming from outside the window
  bool borderless = false, topmost = false;
  int fullscreen = 0;  // 0 a window, 1 over the desktop, 2 in a mode of its own
  DisplayMode fullscreenMode;
};
HeadlessNative Headless_Native();

// The displays: bounds in desktop coordinates, the modes offered (in that order), and the
// desktop mode. At start one display of 1920 x 1080 at 32 bits, 60 Hz, offering 1920 x 1080,
// 1280 x 720, 1024 x 768 and 800 x 600.
struct HeadlessDisplay {
  WndRect bounds;
  std::vector<DisplayMode> modes;
  DisplayMode desktop;
};
void Headless_SetDisplays(const std::vector<HeadlessDisplay>& displays);

// The last presented frame as given (before scaling) and the rectangle it went to.
bool Headless_LastFrame(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height,
                        WndRect* dst);
// One pixel (0xAARRGGBB) of the last presented frame, at x, y of the frame as given, read in place:
// a probe of a few pixels copies no frame. False before a frame was presented or outside it.
bool Headless_LastFramePixel(uint32_t x, uint32_t y, uint32_t* argb);
int Headless_PresentCount();  // frames presented (a menu drawn again over the last one aside)
// The native window as a person would see it: black, the last frame scaled into its rectangle
// (nearest pixel), the menu bar and open drop-downs on top. False before the window opened.
bool Headless_ComposedWindow(std::vector<uint32_t>* pixels, int* width, int* height);
