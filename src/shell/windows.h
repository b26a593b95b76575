// The main window (class "APP") and the render window (class "ImageWnd", its child, into
// which frames are presented and to which all game input goes), with their message handlers
// and the executor of menu and accelerator commands; and the window helpers of the base layer
// (centre, resize, rectangle to client, input-method switch).
#pragma once
#include <cstdint>

#include "base/rect.h"
#include "platform/win_msg.h"

// Messages of the main window.
enum : uint32_t {
  APPWND_DESTROY_SELF = WM_USER,  // 1024: the main window destroys itself
  IMAGEWND_TAKE_FOCUS = 1057,
  APPWND_SHOW_MENU = 1065,
  APPWND_HIDE_MENU = 1066,
  WM_POWERBROADCAST = 0x0218,
  MM_MCINOTIFY_MODE = 1224,
};

inline constexpr int APP_CLIENT_WIDTH = 1024;
inline constexpr int APP_CLIENT_HEIGHT = 600;

HWND AppWnd_create(void* instance, HWND parent);
HWND ImageWnd_create(HWND mainWindow);
HWND AppWnd_getMain();
HWND ImageWnd_get();
int AppWnd_messageBox(const char16_t* text, uint32_t type);
bool AppWnd_isSystemBoxOpen();
bool AppWnd_isConsoleConnected();
bool AppWnd_isSuspended();
void AppWnd_setClientSize(int width, int height);
void AppWnd_getClientSize(int* width, int* height);
void VarneSystem_updateResolution();
void AppWnd_syncClientSize();

LRESULT AppWnd_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
void AppWnd_onCommand(int id, int code, LPARAM lparam);
LRESULT ImageWnd_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
void ImageWnd_onCommand(int id, int code, LPARAM lparam);

void AppWnd_resetForTests();  // forgets both windows and every flag

// Window helpers.
void Window_Center(HWND hwnd);  // over its parent, else the desktop; size kept
void Window_Resize(HWND hwnd, int width, int height, bool repaint);  // position kept
void Ime_SetOpen(HWND hwnd, bool open);
