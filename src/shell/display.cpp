#include "shell/display.h"

#include <cstdint>

#include "platform/window/window.h"
#include "render/direct3d.h"
#include "shell/windows.h"

namespace {

struct DisplayState {
  int fullScreen = 0;           // the state in effect
  int fullScreenRequest = 0;    // set by System_SetFullScreen
  int minimizedFromFullScreen = 0;
};

DisplayState& state() {
  static DisplayState s;  // main thread only
  return s;
}

}  // namespace

void Display_setWindow(HWND) {}
void Display_adjustWindowRect() {}
void Display_placeRenderWindow() {}
void Display_applyPlacement(int) {}
void Display_update() {}
bool Display_renderRect(int*, int*, int*, int*) { return false; }

void Display_screenToLogical(int* x, int* y) {
  WndRect rc;
  if (!Window_GetClientRect(ImageWnd_get(), &rc)) return;
  int width = rc.right - rc.left, height = rc.bottom - rc.top;
  if (width < 1 || height <= 0) return;
  int bbWidth = 0, bbHeight = 0;
  Screen_getSize(&bbWidth, &bbHeight);
  *x = static_cast<int>(static_cast<int64_t>(*x) * bbWidth / width);
  *y = static_cast<int>(static_cast<int64_t>(*y) * bbHeight / height);
}

bool System_isFullScreen() { return state().fullScreen != 0; }
void System_SetFullScreen(int on) { state().fullScreenRequest = on ? 1 : 0; }
int Display_fullScreenRequest() { return state().fullScreenRequest; }

void System_MinimizeScreen() {
  HWND main = AppWnd_getMain();
  if (!main || Window_IsMinimized(main)) return;
  state().minimizedFromFullScreen = state().fullScreen;
  Window_Show(main, SW_MINIMIZE);
}

void Display_resetForTests() { state() = DisplayState{}; }
void System_checkColorDepth() {}
void FullScreen_trackMenuBarOnTimer() {}
void FullScreen_trackMenuBarOnMove() {}

void AppMenu_build() {}
void AppMenu_show() {}
void AppMenu_hide() {}
void AppMenu_refresh() {}
