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
void Headless_MouseMove(int x, int y);  // native client coordinates
void Headless_Button(int button, bool down, int x, int y);  // 0 left, 1 right, 2 middle
// A wheel motion in units of 120 per notch; fractions of a notch are gathered until a whole
// notch is reached, as a high-resolution wheel would report them.
void Headless_Wheel(int delta, int x, int y);
void Headless_SetForeground(bool foreground);
void Headless_SetMinimized(bool minimized);
void Headless_ClickCloseBox();

void Headless_SetPad(bool present, const PadState& state);

// The answer of the next message boxes (0: the first button, IDOK or IDYES).
void Headless_SetBoxAnswer(int answer);
struct HeadlessBox {
  std::u16string text;
  std::u16string caption;
  uint32_t type;
};
std::vector<HeadlessBox> Headless_Boxes();
void Headless_ClearBoxes();

struct HeadlessNative {
  bool open = false;
  bool shown = false;
  bool minimized = false;
  int x = 0, y = 0, width = 0, height = 0;
  std::u16string title;
  bool cursorShown = true;
  int warps = 0;
  int warpX = 0, warpY = 0;
  bool textInput = false;
};
HeadlessNative Headless_Native();

// The last presented frame as given (before scaling) and the rectangle it went to.
bool Headless_LastFrame(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height,
                        WndRect* dst);
int Headless_PresentCount();
