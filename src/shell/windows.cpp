/*
 * Runs the program's two windows: the main window with caption and menu, and its child, the render
 * window. The main window posts clicks and game commands on to the child, which hands input to the
 * layer tree and carries out commands through the ShellGame and AdvServices tables. Both
 * procedures share one WindowsState with the handles, flags and client size. AppWnd_create has to
 * run before ImageWnd_create, whose window needs the main one as parent. A resize records the
 * client size, and the back buffer follows when AppWnd_syncClientSize is called.
 */
#include "shell/windows.h"

#include "platform/debug_log.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "scene/named_layer.h"
#include "scene/screen_ids.h"
#include "shell/adv_services.h"
#include "shell/app.h"
#include "shell/app_menu.h"
#include "shell/display.h"
#include "shell/game_commands.h"
#include "shell/process.h"
#include "shell/shell_game.h"
#include "shell/version_dialog.h"
#include "mixer/system_sound.h"

namespace {

// The two windows and their flags (main thread).
struct WindowsState {
  HWND main = nullptr;
  HWND image = nullptr;
  bool appRegistered = false;
  bool imageRegistered = false;
  // Nonzero while AppWnd_messageBox or the version dialog is up; a flag, not a count.
  int systemBox = 0;
  int consoleDisconnected = 0;
  int suspended = 0;
  // Nonzero between WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE; WM_SIZE then leaves the recorded client
  // size alone.
  int moving = 0;
  // Starts at 1 and accepts positive values only, so the size handed to the back buffer is never
  // zero.
  int clientWidth = 1, clientHeight = 1;
};

WindowsState& windows() {
  static WindowsState s;
  return s;
}

// The numbers are those Windows passes in wparam of WM_WTSSESSION_CHANGE; the name table in that
// handler is indexed by them minus one.
enum : uint32_t {
  WTS_CONSOLE_CONNECT = 1, WTS_CONSOLE_DISCONNECT = 2, WTS_REMOTE_CONNECT = 3,
  WTS_REMOTE_DISCONNECT = 4, WTS_SESSION_LOGON = 5, WTS_SESSION_LOGOFF = 6,
  WTS_SESSION_LOCK = 7, WTS_SESSION_UNLOCK = 8,
};
enum : uint32_t { PBT_APMQUERYSUSPENDFAILED = 2, PBT_APMSUSPEND = 4, PBT_APMRESUMESUSPEND = 7 };
enum : uint32_t { MCI_MODE_STOP = 525 };
// Hit-test codes of WM_SETCURSOR for which the arrow shows outside the picture.
bool ArrowArea(uint32_t hit) {
  // The sizing borders (10 to 17) are not listed, so WM_SETCURSOR leaves them to the default
  // procedure.
  enum : uint32_t { HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3, HTMENU = 5, HTHSCROLL = 6, HTVSCROLL = 7,
                    HTMINBUTTON = 8, HTMAXBUTTON = 9, HTCLOSE = 20 };
  for (uint32_t code : {HTCLIENT, HTCAPTION, HTSYSMENU, HTMENU, HTHSCROLL, HTVSCROLL, HTMINBUTTON, HTMAXBUTTON, HTCLOSE})
    if (hit == code) return true;
  return false;
}

// The commands the main window hands on to the render window.
bool InList(int id) {
  static const int ids[] = {
      CMD_RESET_RESOLUTION,  CMD_FULLSCREEN,        CMD_AUTO_ON,      CMD_AUTO_OFF,
      CMD_SKIP_READ_ONLY,    CMD_SKIP_ALL,          CMD_AUTOSAVE_ON,  CMD_AUTOSAVE_OFF,
      CMD_RESET_QUICK_SAVES, CMD_RESET_AUTO_SAVES,  CMD_AUTO_MESSAGE, CMD_QUICK_LOAD,
      CMD_QUICK_SAVE,        CMD_SKIP_NEXT_CHOICE,  CMD_SHORTCUT_LIST, CMD_END,
      CMD_TITLE,             CMD_UNUSED_40053,      CMD_BACK_PREV_CHOICE, CMD_ASPECT,
      CMD_ASPECT_16_9,       CMD_ASPECT_4_3};
  for (int v : ids)
    if (v == id) return true;
  return false;
}

// Call it after the Config setter, so that the save sees the new value.
void ConfigSaved() {
  System_configChanged(1);
  ShellGame_call(&ShellGame::saveConfig);
}

const char16_t* Title() { return ShellGame_callOr(u"", &ShellGame::Setup_getTitle); }

// A command to one of the screens under the root layer (nothing when it does not exist).
void SendToScreen(int id, int command) { FrameLayer_SendMessage(System_GetScreen(id), command, 0, 0); }

// The layer tree's work after the back buffer changed size.
void AfterResolutionChange() {
  Direct3D_handleDeviceReset();
  Hook_call(AdvServices_get(), &AdvServices::WordBalloon_redrawAll);
  Hook_call(AdvServices_get(), &AdvServices::VarneMessage_refreshText);
}

// A point of the main window's client area in the render window's client coordinates.
LPARAM ToRenderClient(LPARAM lparam) {
  int x = LParamX(lparam), y = LParamY(lparam);
  Window_ClientToScreen(windows().main, &x, &y);
  Window_ScreenToClient(windows().image, &x, &y);
  return MakeLParam(x, y);
}

}  // namespace

HWND AppWnd_create(void*, HWND parent) {
  AppMenu_build();
  // A window class can be registered once per process, so the flag skips this on a later create; a
  // failed attempt leaves it false and is tried again.
  if (!windows().appRegistered) windows().appRegistered = Window_RegisterClass(u"APP", AppWnd_proc);
  (void)parent;
  windows().main = Window_Create(u"APP", u"",
                             WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU |
                                 WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                             0, 0, APP_CLIENT_WIDTH, APP_CLIENT_HEIGHT, nullptr);
  return windows().main;
}

HWND ImageWnd_create(HWND mainWindow) {
  if (!windows().imageRegistered) windows().imageRegistered = Window_RegisterClass(u"ImageWnd", ImageWnd_proc);
  // Created without WS_VISIBLE: the child stays hidden until WM_SHOWWINDOW of the main window
  // shows it.
  windows().image = Window_Create(u"ImageWnd", u"ImageWnd", WS_CHILD | WS_CLIPSIBLINGS, 0, 0,
                              APP_CLIENT_WIDTH, APP_CLIENT_HEIGHT, mainWindow);
  return windows().image;
}

HWND AppWnd_getMain() { return windows().main; }
HWND ImageWnd_get() { return windows().image; }

int AppWnd_messageBox(const char16_t* text, uint32_t type) {
  // The box is modal but messages still run while it is open, so other code can ask
  // AppWnd_isSystemBoxOpen meanwhile.
  windows().systemBox = 1;
  int answer = Window_MessageBox(windows().main, text, Title(), type);
  windows().systemBox = 0;
  return answer;
}

bool AppWnd_isSystemBoxOpen() { return windows().systemBox != 0; }
bool AppWnd_isConsoleConnected() { return !windows().consoleDisconnected; }
bool AppWnd_isSuspended() { return windows().suspended != 0; }

// Each side is checked by itself: (0, 600) changes the height and keeps the old width.
void AppWnd_setClientSize(int width, int height) {
  if (width > 0) windows().clientWidth = width;
  if (height > 0) windows().clientHeight = height;
}

void AppWnd_getClientSize(int* width, int* height) {
  *width = windows().clientWidth;
  *height = windows().clientHeight;
}

// The render window is placed first and measured afterwards; the other way round would record the
// size from before the placement.
void VarneSystem_updateResolution() {
  Display_placeRenderWindow();
  WndRect rc;
  if (Window_GetClientRect(windows().image, &rc)) AppWnd_setClientSize(rc.right, rc.bottom);
}

// Brings the back buffer to the recorded client size. When they already match it returns early, so
// repeated calls cost little. With a buffer of 1280x720 and a client size of 1600x900, the buffer
// becomes 1600x900, the texts are redrawn and the change is announced to the layers.
void AppWnd_syncClientSize() {
  // A hidden or minimized window keeps its buffer, and the difference is picked up by a call after
  // it is shown again.
  if (!Window_IsVisible(windows().main) || Window_IsMinimized(windows().main)) return;
  int width = 0, height = 0;
  if (!Direct3D_backBufferSize(&width, &height)) return;
  if (width == windows().clientWidth && height == windows().clientHeight) return;
  Direct3D_setBackBufferSize(windows().clientWidth, windows().clientHeight);
  AfterResolutionChange();
  NamedLayer_postChangeResolution();
}

LRESULT AppWnd_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      Display_setWindow(hwnd);
      Window_Resize(hwnd, APP_CLIENT_WIDTH, APP_CLIENT_HEIGHT + Window_MenuBarHeight(), false);
      // It watches where the pointer stands: the input that moves it wakes a resting loop.
      Window_SetCoalescableTimer(hwnd, 1, 66, nullptr, kAppIdleFrameGapMax);
      return 0;
    case WM_DESTROY:
      Window_Post(hwnd, APPWND_HIDE_MENU, 0, 0);
      Window_Show(hwnd, SW_HIDE);
      Window_PostQuit(0);
      return 0;
    case WM_SIZE:
      Render_invalidate();
      // During a drag the render window is placed but its size is not recorded, so the back buffer
      // is not resized for each step; WM_EXITSIZEMOVE records the final size.
      if (windows().moving) Display_placeRenderWindow();
      else VarneSystem_updateResolution();
      return Window_DefProc(hwnd, message, wparam, lparam);
    case WM_ACTIVATE:
      // The keyboard focus belongs to the render window. It is posted so that it is taken after
      // the activation has run its course, and the default procedure is skipped because it would
      // focus the main window.
      if (LoWord(wparam) != WA_INACTIVE) {
        Window_Post(windows().image, IMAGEWND_TAKE_FOCUS, 0, 0);
        return 0;
      }
      return Window_DefProc(hwnd, message, wparam, lparam);
    case WM_CLOSE:
      // Closing is only a request here: CMD_END is posted on to the render window, where
      // VarneSystem_confirmEnd decides. The window itself is destroyed by APPWND_DESTROY_SELF.
      Window_Send(hwnd, WM_COMMAND, CMD_END, 0);
      return 0;
    case WM_PAINT:  // the window's contents were lost: draw the next frame
      Render_invalidate();
      return 0;
    case WM_SHOWWINDOW:
      if (wparam) {
        // The placement comes before the centring, which works from the window's current size.
        Display_applyPlacement(0);
        if (!System_isFullScreen()) {
          Window_Post(hwnd, APPWND_SHOW_MENU, 0, 0);
          System_configChanged(1);
        }
        Window_Center(hwnd);
        Window_Show(windows().image, SW_SHOW);
      }
      return Window_DefProc(hwnd, message, wparam, lparam);
    case WM_ACTIVATEAPP: {
      HWND active = Window_GetActive();
      // Counts the main window and windows whose parent it is as ours, so that one of the
      // program's own boxes becoming active does not end full screen.
      bool ours = active == hwnd || (active && Window_GetParent(active) == hwnd);
      if (!wparam && !Display_isMultiMonitor() && System_isFullScreen() && !ours && !Window_IsMinimized(hwnd)) {
        // On a single monitor, switching to another application leaves full screen. The command is
        // a toggle, hence the full screen test above. Timer 0 then raises the other application's
        // window 10 ms later.
        Window_Send(hwnd, WM_COMMAND, CMD_FULLSCREEN, 0);
        Window_SetTimer(hwnd, 0, 10, nullptr);
      }
      return Window_DefProc(hwnd, message, wparam, lparam);
    }
    case WM_SETCURSOR: {
      // The low word of lparam is the hit-test code. The pointer is compared with the picture in
      // client coordinates, where right and bottom are already outside; over the caption y is
      // negative. Returning 1 ends the cursor processing, so the default procedure cannot replace
      // the arrow.
      if (ArrowArea(LoWord(static_cast<uintptr_t>(lparam)))) {
        WndRect picture;
        int x, y;
        Window_GetCursorPos(&x, &y);
        Window_ScreenToClient(hwnd, &x, &y);
        if (Display_renderRect(&picture) &&
            (x < picture.left || x >= picture.right || y < picture.top || y >= picture.bottom)) {
          ShellGame_call(&ShellGame::VarneSystem_setArrowCursor);
          return 1;
        }
      }
      return Window_DefProc(hwnd, message, wparam, lparam);
    }
    case WM_COMMAND:
      AppWnd_onCommand(LoWord(wparam), HiWord(wparam), lparam);
      return 0;
    case WM_SYSCOMMAND: {
      // Windows uses the low four bits itself: a double click on the caption sends 0xF032, which
      // has to be masked to 0xF030 to equal SC_MAXIMIZE.
      uint32_t command = static_cast<uint32_t>(wparam) & 0xFFF0;
      if (command == SC_MAXIMIZE) {
        System_SetFullScreen(1);
        return 0;
      }
      // Swallowing these two keeps the screen saver and monitor power-down from starting over a
      // full screen game.
      if ((command == SC_SCREENSAVE || command == SC_MONITORPOWER) && System_isFullScreen()) return 0;
      return Window_DefProc(hwnd, message, wparam, lparam);
    }
    case WM_TIMER:
      // Timer 1 repeats every 66 ms from WM_CREATE on. Timer 0 is set by WM_ACTIVATEAPP and kills
      // itself at its first tick, which makes it a one-shot.
      if (wparam == 1) {
        FullScreen_trackMenuBarOnTimer();
      } else if (wparam == 0) {
        if (Window_GetForeground() != hwnd) {
          HWND fg = Window_GetForeground();
          if (fg) Window_BringToTop(fg);
        }
        Window_KillTimer(hwnd, 0);
      }
      return 0;
    case WM_INITMENU:
      AppMenu_refresh();
      return Window_DefProc(hwnd, message, wparam, lparam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      // Clicks that land on the main window still reach the game, with the point converted for the
      // render window; the key flags in wparam are replaced by 0.
      Window_Post(windows().image, message, 0, ToRenderClient(lparam));
      return 0;
    case WM_EXITMENULOOP:
      // In full screen the menu bar is hidden again once the user has left the menu.
      if (System_isFullScreen()) AppMenu_hide();
      return 0;
    case WM_POWERBROADCAST:
      if (wparam == PBT_APMSUSPEND) windows().suspended = 1;
      else if (wparam == PBT_APMQUERYSUSPENDFAILED || wparam == PBT_APMRESUMESUSPEND) windows().suspended = 0;
      return Window_DefProc(hwnd, message, wparam, lparam);
    case WM_ENTERSIZEMOVE:
      windows().moving = 1;
      return 0;
    case WM_EXITSIZEMOVE:
      windows().moving = 0;
      VarneSystem_updateResolution();
      return 0;
    case WM_WTSSESSION_CHANGE: {
      static const char16_t* names[] = {u"WTS_CONSOLE_CONNECT", u"WTS_CONSOLE_DISCONNECT",
                                        u"WTS_REMOTE_CONNECT",  u"WTS_REMOTE_DISCONNECT",
                                        u"WTS_SESSION_LOGON",   u"WTS_SESSION_LOGOFF",
                                        u"WTS_SESSION_LOCK",    u"WTS_SESSION_UNLOCK"};
      // Only the two console events change state; the others, such as locking the session, are
      // just logged.
      if (wparam == WTS_CONSOLE_CONNECT) windows().consoleDisconnected = 0;
      if (wparam == WTS_CONSOLE_DISCONNECT) windows().consoleDisconnected = 1;
      if (wparam >= 1 && wparam <= 8) DebugLog(u"Wnd_OnWTSSessionChange : %s\n", names[wparam - 1]);
      return 0;
    }
    case APPWND_DESTROY_SELF:
      Window_Destroy(hwnd);
      return 0;
    case APPWND_SHOW_MENU:
      AppMenu_show();
      return 0;
    case APPWND_HIDE_MENU:
      AppMenu_hide();
      return 0;
    case MM_MCINOTIFY_MODE:
      if (wparam == MCI_MODE_STOP) SendToScreen(SCREEN_MOVIE, SCREEN_MOVIE_CMD_STOPPED);
      return 0;
    default:
      return Window_DefProc(hwnd, message, wparam, lparam);
  }
}

// Splits menu commands between the windows: listed ids and save slots are posted to the render
// window, the version box and minimizing are done here, and other ids are ignored.
void AppWnd_onCommand(int id, int code, LPARAM lparam) {
  int perPage = ShellGame_call(&ShellGame::SaveData_slotsPerPage);
  // With 10 slots per page the range runs from CMD_QUICK_SAVE_SLOTS to CMD_QUICK_SAVE_SLOTS + 9.
  bool quick = id >= CMD_QUICK_SAVE_SLOTS && id < CMD_QUICK_SAVE_SLOTS + perPage;
  bool autoSave = id >= CMD_AUTO_SAVE_SLOTS && id < CMD_AUTO_SAVE_SLOTS + perPage;
  if (quick || autoSave || InList(id)) {
    // Packs id and code the way WM_COMMAND carries them, since ImageWnd_proc takes them apart with
    // LoWord and HiWord: id 5 with code 1 travels as 0x10005.
    Window_Post(windows().image, WM_COMMAND, static_cast<WPARAM>(id) | (static_cast<WPARAM>(code) << 16), lparam);
    return;
  }
  if (id == CMD_VERSION) {
    windows().systemBox = 1;
    VarneSystem_PlaySystemSE(SYSTEM_SE_OK);
    VersionDlg_show(windows().main);
    windows().systemBox = 0;
  } else if (id == CMD_MINIMIZE) {
    System_MinimizeScreen();
  }
}

LRESULT ImageWnd_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      Window_ImeEnable(hwnd, false);
      Window_SetText(hwnd, Title());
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
      return FrameLayer_dispatchWindowMessage(hwnd, message, wparam, lparam);
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // The menu belongs to the main window, so the Alt key itself is passed there, where the
      // default procedure handles it. Other keys pressed with Alt stay with this window.
      if (wparam == VK_MENU) {
        Window_Post(windows().main, message, wparam, lparam);
        return 0;
      }
      return Window_DefProc(hwnd, message, wparam, lparam);
    case WM_MOUSEMOVE:
      FullScreen_trackMenuBarOnMove();
      return 0;
    case WM_MOUSEWHEEL: {
      // Wheel messages carry screen coordinates, unlike the button messages, so the point is
      // converted first.
      int x = LParamX(lparam), y = LParamY(lparam);
      Window_ScreenToClient(hwnd, &x, &y);
      // The signed cast keeps the direction: 240 gives 2 and -120 gives -1. The division drops
      // fractions, so a delta of 60 gives 0.
      int notches = static_cast<int16_t>(HiWord(wparam)) / 120;
      // Puts the notches back in the high word beside the key flags. The cast to 16 bits turns -1
      // into 0xFFFF; without it the sign would spread into the bits above.
      WPARAM flags = (wparam & 0xFFFF) | (static_cast<WPARAM>(static_cast<uint16_t>(notches)) << 16);
      FrameLayer_injectMouse(nullptr, MOUSE_WHEEL, flags, x, y);
      return 0;
    }
    case WM_COMMAND:
      ImageWnd_onCommand(LoWord(wparam), HiWord(wparam), lparam);
      return 0;
    case WM_SETCURSOR:
      ShellGame_call(&ShellGame::VarneSystem_showCursor);
      return Window_DefProc(hwnd, message, wparam, lparam);
    case IMAGEWND_TAKE_FOCUS:
      Window_SetFocus(hwnd);
      return 0;
    default:
      return Window_DefProc(hwnd, message, wparam, lparam);
  }
}

void ImageWnd_onCommand(int id, int, LPARAM) {
  int perPage = ShellGame_call(&ShellGame::SaveData_slotsPerPage);
  if (id >= CMD_QUICK_SAVE_SLOTS && id < CMD_QUICK_SAVE_SLOTS + perPage) {
    int first = ShellGame_call(&ShellGame::SaveData_firstQuickSlot);
    // The position in the menu becomes a slot number: if the first quick slot is 100, the third
    // entry (id offset 2) loads slot 102.
    Hook_call(AdvServices_get(), &AdvServices::AdvCommand_quickLoad, first + (id - CMD_QUICK_SAVE_SLOTS));
    return;
  }
  if (id >= CMD_AUTO_SAVE_SLOTS && id < CMD_AUTO_SAVE_SLOTS + perPage) {
    int slot = ShellGame_call(&ShellGame::SaveData_firstAutoSlot) + (id - CMD_AUTO_SAVE_SLOTS);
    // Conditions are tested at the moment of the command; if auto save is off or not allowed now,
    // or the slot has no file, the choice does nothing.
    if (System_getAutoSave() && ShellGame_call(&ShellGame::VarneSystem_isAutoSaveAllowed) &&
        ShellGame_call(&ShellGame::SaveData_slotExists, slot))
      ShellGame_call(&ShellGame::SaveData_loadSlotFromMenu, slot);
    return;
  }
  switch (id) {
    case CMD_RESET_RESOLUTION: Display_sendResolutionEvent(); break;
    case CMD_HIDE_GAME_SCREEN: FrameLayer_SetVisible(System_GetScreen(SCREEN_GAME), 0); break;
    case CMD_CLOSE_RENDER_WINDOW: Window_Post(windows().image, WM_CLOSE, 0, 0); break;
    case CMD_RESET_DEVICE:
      AfterResolutionChange();
      FrameLayer_broadcast(nullptr, LAYER_EVENT_DEVICE_RESET, 0, nullptr);
      break;
    case CMD_FULLSCREEN: System_SetFullScreen(System_isFullScreen() ? 0 : 1); break;
    case CMD_AUTO_ON:
      // Auto mode can start only while the text waits for a click or a choice is active; at other
      // times the command is ignored.
      if (ShellGame_call(&ShellGame::VarneSystem_isWaitingClick) || Hook_call(AdvServices_get(), &AdvServices::Select_isActive))
        ShellGame_call(&ShellGame::VarneSystem_enterAutoMode);
      break;
    case CMD_AUTO_OFF:
      if (ShellGame_call(&ShellGame::VarneSystem_isAutoMode)) ShellGame_call(&ShellGame::VarneSystem_leaveAutoMode);
      break;
    case CMD_SKIP_READ_ONLY:
    case CMD_SKIP_ALL:
      // The two ids are the two values of one setting, so neither is a toggle; the auto save pair
      // below works the same way.
      ShellGame_call(&ShellGame::Config_setSkipReadOnly, id == CMD_SKIP_READ_ONLY ? 1 : 0);
      ConfigSaved();
      break;
    case CMD_AUTOSAVE_ON:
    case CMD_AUTOSAVE_OFF:
      ShellGame_call(&ShellGame::Config_setAutoSave, id == CMD_AUTOSAVE_ON ? 1 : 0);
      ConfigSaved();
      break;
    case CMD_RESET_QUICK_SAVES: Hook_call(AdvServices_get(), &AdvServices::AdvCommand_resetQuickSave); break;
    case CMD_RESET_AUTO_SAVES: Hook_call(AdvServices_get(), &AdvServices::AdvCommand_resetAutoSave); break;
    case CMD_AUTO_MESSAGE:
      ShellGame_call(&ShellGame::Config_setAutoMSG, ShellGame_call(&ShellGame::Config_getAutoMSG) ? 0 : 1);
      ConfigSaved();
      break;
    case CMD_QUICK_LOAD: SendToScreen(SCREEN_GAME, GAME_CMD_QUICK_LOAD); break;
    case CMD_QUICK_SAVE: SendToScreen(SCREEN_GAME, GAME_CMD_QUICK_SAVE); break;
    case CMD_SKIP_NEXT_CHOICE: SendToScreen(SCREEN_GAME, GAME_CMD_NEXT_CHOICE); break;
    case CMD_BACK_PREV_CHOICE: SendToScreen(SCREEN_GAME, GAME_CMD_PREV_CHOICE); break;
    case CMD_SHORTCUT_LIST: ShellGame_call(&ShellGame::VarneSystem_toggleShortcutList); break;
    case CMD_END: ShellGame_call(&ShellGame::VarneSystem_confirmEnd); break;
    case CMD_TITLE: ShellGame_call(&ShellGame::VarneSystem_confirmTitle); break;
    case CMD_ASPECT:
      // Flips the ratio by sending this window the matching explicit command, so the setting is
      // changed in one place. Mode 0 goes to 4:3; every other mode goes to 16:9.
      Window_Send(windows().image, WM_COMMAND,
                  ShellGame_call(&ShellGame::CfgIni_getAspectMode) == 0 ? CMD_ASPECT_4_3 : CMD_ASPECT_16_9, 0);
      break;
    case CMD_ASPECT_16_9:
    case CMD_ASPECT_4_3:
      // The stored mode is 0 for 16:9 and 3 for 4:3.
      ShellGame_call(&ShellGame::CfgIni_setAspectMode, id == CMD_ASPECT_16_9 ? 0 : 3);
      System_setConfigDirty();
      Display_placeRenderWindow();
      VarneSystem_updateResolution();
      break;
    default: break;
  }
}

// Forgets the handles without destroying the windows, and clears the registration flags, so the
// next create registers its class again.
void AppWnd_resetForTests() { windows() = WindowsState{}; }

// Centres the window over its parent, or over the desktop when it has none; nothing moves if its
// own rectangle cannot be read.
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
  // The sum is done in screen coordinates, but a child window is positioned in its parent's client
  // coordinates.
  if (parent) Window_ScreenToClient(parent, &x, &y);
  Window_SetPos(hwnd, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Changes the size and keeps the position, as SWP_NOMOVE makes the two zeros meaningless. Width
// and height are those of the whole window with its frame; the last argument is ignored.
void Window_Resize(HWND hwnd, int width, int height, bool) {
  Window_SetPos(hwnd, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Ime_SetOpen(HWND hwnd, bool open) { Window_ImeSetOpen(hwnd, open); }
