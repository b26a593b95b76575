#include "shell/windows.h"

#include "base/debug_log.h"
#include "platform/window/window.h"
#include "shell/app.h"
#include "shell/services.h"
#include "shell/system.h"

namespace {

// The two windows and their flags (main thread).
struct WindowsState {
  HWND main = nullptr;
  HWND image = nullptr;
  bool appRegistered = false;
  bool imageRegistered = false;
  int systemBox = 0;
  int consoleDisconnected = 0;
  int suspended = 0;
  int moving = 0;
  int clientWidth = 1, clientHeight = 1;
};

WindowsState g_win;

enum : uint32_t {
  WTS_CONSOLE_CONNECT = 1, WTS_CONSOLE_DISCONNECT = 2, WTS_REMOTE_CONNECT = 3,
  WTS_REMOTE_DISCONNECT = 4, WTS_SESSION_LOGON = 5, WTS_SESSION_LOGOFF = 6,
  WTS_SESSION_LOCK = 7, WTS_SESSION_UNLOCK = 8,
};
enum : uint32_t { PBT_APMQUERYSUSPENDFAILED = 2, PBT_APMSUSPEND = 4, PBT_APMRESUMESUSPEND = 7 };
enum : uint32_t { MCI_MODE_STOP = 525 };
enum : uint32_t { HTCLIENT = 1 };

bool InList(int id) {
  static const int ids[] = {1011,  40001, 40021, 40022, 40023, 40024, 40026, 40027, 40034, 40035,
                            40036, 40039, 40040, 40041, 40049, 40050, 40052, 40053, 40071, 40075,
                            40076, 40077};
  for (int v : ids)
    if (v == id) return true;
  return false;
}

void ConfigSaved() {
  Svc()->System_configChanged(1);
  Svc()->saveConfig();
}

// A point of the main window's client area in the render window's client coordinates.
LPARAM ToRenderClient(LPARAM lparam) {
  int x = LParamX(lparam), y = LParamY(lparam);
  Window_ClientToScreen(g_win.main, &x, &y);
  Window_ScreenToClient(g_win.image, &x, &y);
  return MakeLParam(x, y);
}

}  // namespace

HWND AppWnd_create(void*, HWND parent) {
  Svc()->AppMenu_build();
  if (!g_win.appRegistered) g_win.appRegistered = Window_RegisterClass(u"APP", AppWnd_proc);
  (void)parent;
  g_win.main = Window_Create(u"APP", u"",
                             WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU |
                                 WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                             0, 0, APP_CLIENT_WIDTH, APP_CLIENT_HEIGHT, nullptr);
  return g_win.main;
}

HWND ImageWnd_create(HWND mainWindow) {
  if (!g_win.imageRegistered) g_win.imageRegistered = Window_RegisterClass(u"ImageWnd", ImageWnd_proc);
  g_win.image = Window_Create(u"ImageWnd", u"ImageWnd", WS_CHILD | WS_CLIPSIBLINGS, 0, 0,
                              APP_CLIENT_WIDTH, APP_CLIENT_HEIGHT, mainWindow);
  return g_win.image;
}

HWND AppWnd_getMain() { return g_win.main; }
HWND ImageWnd_get() { return g_win.image; }

int AppWnd_messageBox(const char16_t* text, uint32_t type) {
  g_win.systemBox = 1;
  int answer = Window_MessageBox(g_win.main, text, Svc()->Setup_getTitle(), type);
  g_win.systemBox = 0;
  return answer;
}

bool AppWnd_isSystemBoxOpen() { return g_win.systemBox != 0; }
bool AppWnd_isConsoleConnected() { return !g_win.consoleDisconnected; }
bool AppWnd_isSuspended() { return g_win.suspended != 0; }

void AppWnd_setClientSize(int width, int height) {
  if (width > 0) g_win.clientWidth = width;
  if (height > 0) g_win.clientHeight = height;
}

void AppWnd_getClientSize(int* width, int* height) {
  *width = g_win.clientWidth;
  *height = g_win.clientHeight;
}

void VarneSystem_updateResolution() {
  Svc()->Display_placeRenderWindow();
  WndRect rc;
  if (Window_GetClientRect(g_win.image, &rc)) AppWnd_setClientSize(rc.right, rc.bottom);
}

void AppWnd_syncClientSize() {
  ShellServices* s = Svc();
  if (!Window_IsVisible(g_win.main) || Window_IsMinimized(g_win.main)) return;
  int width = 0, height = 0;
  if (!s->Direct3D_backBufferSize(&width, &height)) return;
  if (width == g_win.clientWidth && height == g_win.clientHeight) return;
  s->Direct3D_setBackBufferSize(g_win.clientWidth, g_win.clientHeight);
  s->Direct3D_handleDeviceReset();
  s->WordBalloon_redrawAll();
  s->VarneMessage_refreshText();
  s->NamedLayer_postChangeResolution();
}

void AppWnd_resetResolution() { Svc()->FrameLayer_broadcast(16, 0, 0); }

LRESULT AppWnd_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
  ShellServices* s = Svc();
  switch (message) {
    case WM_CREATE:
      s->Display_setWindow(hwnd);
      Window_Resize(hwnd, APP_CLIENT_WIDTH, APP_CLIENT_HEIGHT, false);
      Window_SetTimer(hwnd, 1, 66, nullptr);
      return 0;
    case WM_DESTROY:
      Window_Post(hwnd, APPWND_HIDE_MENU, 0, 0);
      Window_Show(hwnd, SW_HIDE);
      Window_PostQuit(0);
      return 0;
    case WM_SIZE:
      if (g_win.moving) s->Display_placeRenderWindow();
      else VarneSystem_updateResolution();
      return Window_DefProc(hwnd, message, wparam, lparam);
    case WM_ACTIVATE:
      if (LoWord(wparam) != WA_INACTIVE) {
        Window_Post(g_win.image, IMAGEWND_TAKE_FOCUS, 0, 0);
        return 0;
      }
      return Window_DefProc(hwnd, message, wparam, lparam);
    case WM_CLOSE:
      Window_Send(hwnd, WM_COMMAND, 40050, 0);
      return 0;
    case WM_SHOWWINDOW:
      if (wparam) {
        s->Display_applyPlacement(0);
        if (!s->System_isFullScreen()) {
          Window_Post(hwnd, APPWND_SHOW_MENU, 0, 0);
          s->System_configChanged(1);
        }
        Window_Center(hwnd);
        Window_Show(g_win.image, SW_SHOW);
      }
      return Window_DefProc(hwnd, message, wparam, lparam);
    case WM_ACTIVATEAPP: {
      HWND active = Window_GetActive();
      bool ours = active == hwnd || (active && Window_GetParent(active) == hwnd);
      // One monitor is all the stand-in knows.
      if (!wparam && s->System_isFullScreen() && !ours && !Window_IsMinimized(hwnd)) {
        Window_Send(hwnd, WM_COMMAND, 40001, 0);
        Window_SetTimer(hwnd, 0, 10, nullptr);
      }
      return Window_DefProc(hwnd, message, wparam, lparam);
    }
    case WM_SETCURSOR: {
      if (LoWord(static_cast<uintptr_t>(lparam)) == HTCLIENT) {
        int left, top, right, bottom;
        int x, y;
        Window_GetCursorPos(&x, &y);
        Window_ScreenToClient(hwnd, &x, &y);
        if (s->Display_renderRect(&left, &top, &right, &bottom) &&
            (x < left || x >= right || y < top || y >= bottom)) {
          s->VarneSystem_setArrowCursor();
          return 1;
        }
      }
      return Window_DefProc(hwnd, message, wparam, lparam);
    }
    case WM_COMMAND:
      AppWnd_onCommand(LoWord(wparam), HiWord(wparam), lparam);
      return 0;
    case WM_SYSCOMMAND: {
      uint32_t command = static_cast<uint32_t>(wparam) & 0xFFF0;
      if (command == SC_MAXIMIZE) {
        s->System_SetFullScreen(1);
        return 0;
      }
      if ((command == SC_SCREENSAVE || command == SC_MONITORPOWER) && s->System_isFullScreen()) return 0;
      return Window_DefProc(hwnd, message, wparam, lparam);
    }
    case WM_TIMER:
      if (wparam == 1) {
        s->FullScreen_trackMenuBarOnTimer();
      } else if (wparam == 0) {
        if (Window_GetForeground() != hwnd) {
          HWND fg = Window_GetForeground();
          if (fg) Window_BringToTop(fg);
        }
        Window_KillTimer(hwnd, 0);
      }
      return 0;
    case WM_INITMENU:
      s->AppMenu_refresh();
      return Window_DefProc(hwnd, message, wparam, lparam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      Window_Post(g_win.image, message, 0, ToRenderClient(lparam));
      return 0;
    case WM_EXITMENULOOP:
      if (s->System_isFullScreen()) s->AppMenu_hide();
      return 0;
    case WM_POWERBROADCAST:
      if (wparam == PBT_APMSUSPEND) g_win.suspended = 1;
      else if (wparam == PBT_APMQUERYSUSPENDFAILED || wparam == PBT_APMRESUMESUSPEND) g_win.suspended = 0;
      return Window_DefProc(hwnd, message, wparam, lparam);
    case WM_ENTERSIZEMOVE:
      g_win.moving = 1;
      return 0;
    case WM_EXITSIZEMOVE:
      g_win.moving = 0;
      VarneSystem_updateResolution();
      return 0;
    case WM_WTSSESSION_CHANGE: {
      static const char16_t* names[] = {u"WTS_CONSOLE_CONNECT", u"WTS_CONSOLE_DISCONNECT",
                                        u"WTS_REMOTE_CONNECT",  u"WTS_REMOTE_DISCONNECT",
                                        u"WTS_SESSION_LOGON",   u"WTS_SESSION_LOGOFF",
                                        u"WTS_SESSION_LOCK",    u"WTS_SESSION_UNLOCK"};
      if (wparam == WTS_CONSOLE_CONNECT) g_win.consoleDisconnected = 0;
      if (wparam == WTS_CONSOLE_DISCONNECT) g_win.consoleDisconnected = 1;
      if (wparam >= 1 && wparam <= 8) DebugLog(u"Wnd_OnWTSSessionChange : %s\n", names[wparam - 1]);
      return 0;
    }
    case APPWND_DESTROY_SELF:
      Window_Destroy(hwnd);
      return 0;
    case APPWND_SHOW_MENU:
      s->AppMenu_show();
      return 0;
    case APPWND_HIDE_MENU:
      s->AppMenu_hide();
      return 0;
    case MM_MCINOTIFY_MODE:
      if (wparam == MCI_MODE_STOP && System_GetScreen(301)) s->FrameLayer_sendCommand(301, 200, 0, 0);
      return 0;
    default:
      return Window_DefProc(hwnd, message, wparam, lparam);
  }
}

void AppWnd_onCommand(int id, int code, LPARAM lparam) {
  ShellServices* s = Svc();
  int perPage = s->SaveData_slotsPerPage();
  bool quick = id >= 0x6000 && id < 0x6000 + perPage;
  bool autoSave = id >= 0x7000 && id < 0x7000 + perPage;
  if (quick || autoSave || InList(id)) {
    Window_Post(g_win.image, WM_COMMAND, static_cast<WPARAM>(id) | (static_cast<WPARAM>(code) << 16), lparam);
    return;
  }
  if (id == 40044) {
    g_win.systemBox = 1;
    s->VarneSystem_PlaySystemSE(0);
    s->VersionDlg_show(g_win.main);
    g_win.systemBox = 0;
  } else if (id == 40048) {
    s->System_MinimizeScreen();
  }
}

LRESULT ImageWnd_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
  ShellServices* s = Svc();
  switch (message) {
    case WM_CREATE:
      Window_ImeEnable(hwnd, false);
      Window_SetText(hwnd, s->Setup_getTitle());
      Window_Resize(hwnd, APP_CLIENT_WIDTH, APP_CLIENT_HEIGHT, false);
      return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
      return s->FrameLayer_dispatchWindowMessage(hwnd, message, wparam, lparam);
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (wparam == VK_MENU) {
        Window_Post(g_win.main, message, wparam, lparam);
        return 0;
      }
      return Window_DefProc(hwnd, message, wparam, lparam);
    case WM_MOUSEMOVE:
      s->FullScreen_trackMenuBarOnMove();
      return 0;
    case WM_MOUSEWHEEL: {
      int x = LParamX(lparam), y = LParamY(lparam);
      Window_ScreenToClient(hwnd, &x, &y);
      int notches = static_cast<int16_t>(HiWord(wparam)) / 120;
      WPARAM flags = (wparam & 0xFFFF) | (static_cast<WPARAM>(static_cast<uint16_t>(notches)) << 16);
      s->FrameLayer_injectMouse(6, x, y, flags);
      return 0;
    }
    case WM_COMMAND:
      ImageWnd_onCommand(LoWord(wparam), HiWord(wparam), lparam);
      return 0;
    case WM_SETCURSOR:
      s->VarneSystem_showCursor();
      return Window_DefProc(hwnd, message, wparam, lparam);
    case IMAGEWND_TAKE_FOCUS:
      Window_SetFocus(hwnd);
      return 0;
    default:
      return Window_DefProc(hwnd, message, wparam, lparam);
  }
}

void ImageWnd_onCommand(int id, int, LPARAM) {
  ShellServices* s = Svc();
  int perPage = s->SaveData_slotsPerPage();
  if (id >= 0x6000 && id < 0x6000 + perPage) {
    s->AdvCommand_quickLoad(s->SaveData_firstQuickSlot() + (id - 0x6000));
    return;
  }
  if (id >= 0x7000 && id < 0x7000 + perPage) {
    int slot = s->SaveData_firstAutoSlot() + (id - 0x7000);
    if (System_getAutoSave() && s->VarneSystem_isAutoSaveAllowed() && s->SaveData_slotExists(slot))
      s->SaveData_loadSlotFromMenu(slot);
    return;
  }
  switch (id) {
    case 1011: AppWnd_resetResolution(); break;
    case 1019: s->FrameLayer_SetVisible(System_GetScreen(300), false); break;
    case 1043: Window_Post(g_win.image, WM_CLOSE, 0, 0); break;
    case 1309:
      s->Direct3D_handleDeviceReset();
      s->WordBalloon_redrawAll();
      s->VarneMessage_refreshText();
      s->FrameLayer_broadcast(100, 0, 0);
      break;
    case 40001: s->System_SetFullScreen(s->System_isFullScreen() ? 0 : 1); break;
    case 40021:
      if (s->VarneSystem_isWaitingClick() || s->Select_isActive()) s->VarneSystem_enterAutoMode();
      break;
    case 40022:
      if (s->VarneSystem_isAutoMode()) s->VarneSystem_leaveAutoMode();
      break;
    case 40023:
    case 40024:
      s->Config_setSkipReadOnly(id == 40023 ? 1 : 0);
      ConfigSaved();
      break;
    case 40026:
    case 40027:
      s->Config_setAutoSave(id == 40026 ? 1 : 0);
      ConfigSaved();
      break;
    case 40034: s->AdvCommand_resetQuickSave(); break;
    case 40035: s->AdvCommand_resetAutoSave(); break;
    case 40036:
      s->Config_setAutoMSG(s->Config_getAutoMSG() ? 0 : 1);
      ConfigSaved();
      break;
    case 40039: s->FrameLayer_sendCommand(300, 1019, 0, 0); break;
    case 40040: s->FrameLayer_sendCommand(300, 1020, 0, 0); break;
    case 40041: s->FrameLayer_sendCommand(300, 1101, 0, 0); break;
    case 40071: s->FrameLayer_sendCommand(300, 1100, 0, 0); break;
    case 40049: s->VarneSystem_toggleShortcutList(); break;
    case 40050: s->VarneSystem_confirmEnd(); break;
    case 40052: s->VarneSystem_confirmTitle(); break;
    case 40075:
      Window_Send(g_win.image, WM_COMMAND, s->CfgIni_getAspectMode() == 0 ? 40077 : 40076, 0);
      break;
    case 40076:
    case 40077:
      s->CfgIni_setAspectMode(id == 40076 ? 0 : 3);
      s->System_setConfigDirty();
      s->Display_placeRenderWindow();
      VarneSystem_updateResolution();
      break;
    default: break;
  }
}

void AppWnd_resetForTests() { g_win = WindowsState{}; }

void Window_Center(HWND hwnd) {
  WndRect self, ref;
  if (!Window_GetWindowRect(hwnd, &self)) return;
  HWND parent = Window_GetParent(hwnd);
  if (parent) Window_GetWindowRect(parent, &ref);
  else Window_GetDesktopRect(&ref);
  RECT outer{ref.left, ref.top, ref.right, ref.bottom};
  RECT inner{self.left, self.top, self.right, self.bottom};
  Rect_CenterIn(&outer, &inner);
  int x = inner.left, y = inner.top;
  if (parent) Window_ScreenToClient(parent, &x, &y);
  Window_SetPos(hwnd, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window_Resize(HWND hwnd, int width, int height, bool) {
  Window_SetPos(hwnd, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Rect_ScreenToClient(RECT* rect, HWND hwnd) {
  if (!rect) return;
  Window_ScreenToClient(hwnd, &rect->left, &rect->top);
  Window_ScreenToClient(hwnd, &rect->right, &rect->bottom);
}

void Ime_SetOpen(HWND hwnd, bool open) { Window_ImeSetOpen(hwnd, open); }
