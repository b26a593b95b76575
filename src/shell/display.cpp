// Sections: state; full screen; configuration and exit; the picture; displays and modes; the
// menu bar in full screen.
#include "shell/display.h"

#include <algorithm>
#include <cmath>

#include "platform/debug_log.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "shell/app_menu.h"
#include "shell/process.h"
#include "shell/shell_game.h"
#include "shell/windows.h"

namespace {

// The saved window style: overlapped with a sizing frame, caption, system menu, minimise and
// maximise boxes, clip-siblings and clip-children; extended: client edge.
constexpr uint32_t kSavedStyle = 0x06CF0000;
constexpr uint32_t kSavedExStyle = WS_EX_CLIENTEDGE;

// The display state (main thread).
struct DisplayState {
  int fullScreen = 0;
  // Kept apart from fullScreen so that a request can arrive at any point of a frame;
  // Display_update compares the two and switches when they differ.
  int fullScreenRequest = 0;
  // Set while full screen runs in a changed display mode. It tells System_setFullScreenMode that
  // leaving must undo the change, and Display_applyPlacement which size to use.
  int modeChanged = 0;
  int colorDepthChanged = 0;
  int updating = 0;
  int exitDisabled = 0;
  int minimizedFromFullScreen = 0;
  WndRect savedRect;
  uint32_t savedStyle = kSavedStyle;
  uint32_t savedExStyle = kSavedExStyle;
  // No mode from 0 to 4 equals -1, so with such a mode the first Display_update sends the
  // resolution event.
  int lastAspect = -1;
  int monitor = -1;  // the full-screen display; -1: the reference window's
  HWND reference = nullptr;
};

DisplayState& state() {
  static DisplayState s;
  return s;
}

int AspectMode() { return ShellGame_call(&ShellGame::CfgIni_getAspectMode); }

// The window given to Display_setWindow takes precedence over the application's main window.
HWND Main() { return state().reference ? state().reference : AppWnd_getMain(); }

// The picture's size for the aspect mode: the back buffer's for 16:9, 800 x 600 for 4:3, and for
// the other modes the back buffer's width with the height of the mode's ratio.
void PictureSize(int* width, int* height) {
  int mode = AspectMode();
  if (mode == 3) {
    *width = 800;
    *height = 600;
    return;
  }
  Screen_getBackBufferSize(width, height);
  // In mode 1 a back buffer 1024 wide gives a height of 1024 * 0.5859375 = 600. A fractional
  // height is cut off.
  if (mode == 1 || mode == 2 || mode == 4) *height = static_cast<int>(*width * Display_aspectRatio(mode));
}

// The picture's size scaled to the area keeping its ratio, centred (letterbox or pillarbox);
// divisions toward zero.
void FitInto(int areaW, int areaH, int pictureW, int pictureH, WndRect* out) {
  // Full height is tried first, and full width replaces it if the result is too wide. A 1280 x 720
  // picture in a 1920 x 1200 area would be 2133 wide, so it becomes 1920 x 1080 with top 60. An
  // 800 x 600 picture in 1920 x 1080 becomes 1440 x 1080 with left 240. The picture's sizes must
  // not be zero, which both callers ensure, and the 64-bit products cannot overflow.
  int w = static_cast<int>(static_cast<int64_t>(areaH) * pictureW / pictureH), h = areaH;
  if (w > areaW) {
    w = areaW;
    h = static_cast<int>(static_cast<int64_t>(areaW) * pictureH / pictureW);
  }
  out->left = (areaW - w) / 2;
  out->top = (areaH - h) / 2;
  out->right = out->left + w;
  out->bottom = out->top + h;
}

}  // namespace

double Display_aspectRatio(int mode) { return mode >= 0 && mode <= 4 ? ASPECT_RATIOS[mode] : ASPECT_RATIOS[0]; }

// ---------------------------------------------------------------------------------------------
// Full screen

int System_SetFullScreen(int on) {
  state().fullScreenRequest = on ? 1 : 0;
  return 1;
}

bool System_isFullScreen() { return state().fullScreen != 0; }
int Display_fullScreenRequest() { return state().fullScreenRequest; }
bool Display_isUpdating() { return state().updating != 0; }

void Display_update() {
  DisplayState& s = state();
  // A call made while a step is still running, for instance from a handler it triggers, returns
  // here instead of switching or broadcasting a second time.
  if (s.updating) return;
  s.updating = 1;
  // The configuration is saved only when a switch was applied, not on every frame.
  if (s.fullScreenRequest != s.fullScreen && System_setFullScreenMode(s.fullScreenRequest)) {
    System_configChanged(1);
    ShellGame_call(&ShellGame::saveConfig);
  }
  int aspect = AspectMode();
  if (aspect != s.lastAspect) {
    s.lastAspect = aspect;
    Display_sendResolutionEvent();
  }
  // This comes last so that it works with the window as the full-screen switch above left it.
  AppWnd_syncClientSize();
  s.updating = 0;
}

// Entering looks for a mode of the back buffer's width; when the setting is off or no such mode
// exists, the display keeps its mode and the window alone is resized. Leaving goes back to the
// desktop's size, but only if entering had changed the mode.
int System_setFullScreenMode(int on) {
  DisplayState& s = state();
  on = on ? 1 : 0;
  int display = Display_currentMonitor();
  DisplayMode desktop;
  Window_DesktopMode(display, &desktop);
  int width = desktop.width, height = desktop.height;
  bool change = false;
  if (on) {
    Screen_getBackBufferSize(&width, &height);
    uint32_t found = 0;
    if (ShellGame_call(&ShellGame::CfgIni_getChangeResolution) &&
        Display_findModeHeight(static_cast<uint32_t>(width), Display_colorDepth(), &found)) {
      change = true;
      height = static_cast<int>(found);
    }
  } else {
    change = s.modeChanged != 0;
  }
  s.fullScreen = on;
  if (change) {
    // The display is fixed before the mode changes, so that later calls to Display_currentMonitor
    // keep naming it even if the window is reported elsewhere meanwhile. Leaving releases it, and
    // the window's own position decides again.
    s.monitor = on ? Window_DisplayOf(Main()) : -1;
    Display_saveWindows();
    System_changeDisplayMode(width, height, Display_colorDepth());
    Display_restoreWindows();
    // Must be set before Display_applyPlacement, which reads it to choose between the changed
    // mode's size and the current one.
    s.modeChanged = on;
  }
  Display_applyPlacement(on);
  System_configChanged(1);
  return 1;
}

// Width and height start as the display's bounds and are replaced by the chosen or current mode
// where one is found; they matter for the full-screen branch only. A minimised window keeps its
// styles and position, but the menu request and the resolution update still follow.
void Display_applyPlacement(int fullScreen) {
  DisplayState& s = state();
  HWND main = Main();
  if (!Window_IsWindow(main)) return;
  int display = Display_currentMonitor();
  WndRect bounds;
  Window_DisplayBounds(display, &bounds);
  int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  if (s.modeChanged) {
    int bbHeight = 0;
    Screen_getBackBufferSize(&width, &bbHeight);
    uint32_t found = 0;
    if (Display_findModeHeight(static_cast<uint32_t>(width), Display_colorDepth(), &found)) height = static_cast<int>(found);
  } else {
    DisplayMode mode;
    if (Window_CurrentMode(display, &mode)) {
      width = mode.width;
      height = mode.height;
    }
  }
  if (!Window_IsMinimized(main)) {
    // The disabled bit is taken from the window as it is now and carried into the new style. The
    // saved style has it masked out, so switching neither re-enables a window that is disabled at
    // the moment nor brings back an old disabled state.
    uint32_t disabled = Window_GetStyle(main) & WS_DISABLED;
    if (!fullScreen) {
      // Top-most belongs to full screen and is removed even if the saved extended style contained
      // it.
      Window_SetExStyle(main, s.savedExStyle & ~static_cast<uint32_t>(WS_EX_TOPMOST));
      Window_SetStyle(main, (s.savedStyle & ~static_cast<uint32_t>(WS_DISABLED)) | disabled);
      // Before Display_adjustWindowRect there is no rectangle to go back to: the window stays.
      if (s.savedRect.right > s.savedRect.left && s.savedRect.bottom > s.savedRect.top)
        Window_SetPos(main, s.savedRect.left, s.savedRect.top, s.savedRect.right - s.savedRect.left,
                      s.savedRect.bottom - s.savedRect.top, SWP_NOACTIVATE | SWP_FRAMECHANGED);
    } else {
      if (!s.minimizedFromFullScreen) {
        Window_GetWindowRect(main, &s.savedRect);
        s.savedStyle = Window_GetStyle(main) & ~static_cast<uint32_t>(WS_DISABLED);
        s.savedExStyle = Window_GetExStyle(main);
      }
      // Both styles are set before the move, whose SWP_FRAMECHANGED flag makes the new frame take
      // effect.
      Window_SetExStyle(main, WS_EX_TOPMOST);
      Window_SetStyle(main, WS_POPUP | WS_VISIBLE | disabled);
      Window_SetPos(main, bounds.left, bounds.top, width, height, SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
  }
  AppMenu_postShow(fullScreen ? 0 : 1);
  VarneSystem_updateResolution();
}

void System_MinimizeScreen() {
  HWND main = AppWnd_getMain();
  if (!main || Window_IsMinimized(main)) return;
  state().minimizedFromFullScreen = state().fullScreen;
  Window_Show(main, SW_MINIMIZE);
}

bool Display_isModeChanged() { return state().modeChanged != 0; }

void Display_sendResolutionEvent() { FrameLayer_broadcast(nullptr, LAYER_EVENT_RESOLUTION, 0, nullptr); }

// ---------------------------------------------------------------------------------------------
// Configuration and exit

void System_configChanged(int broadcast) {
  if (broadcast) System_sendCommand(10, 0, 0);
}

void System_setConfigDirty() {}

// Stored inverted, so that a zeroed state, as at start or after Display_resetForTests, means exit
// is enabled.
void Display_setExitEnabled(int enabled) { state().exitDisabled = enabled ? 0 : 1; }
bool Display_isExitEnabled() { return state().exitDisabled == 0; }

int Display_colorDepth() { return ShellGame_call(&ShellGame::CfgIni_getHicolor) ? 16 : 32; }

void System_checkColorDepth() {
  DisplayMode desktop;
  // Returns quietly when the desktop's mode cannot be read or its depth already matches.
  if (!Window_DesktopMode(Display_currentMonitor(), &desktop) || desktop.bitsPerPixel == Display_colorDepth()) return;
  // The desktop's depth cannot be changed here: the game draws at its own depth and the window
  // layer converts.
  DebugLog(u"i display: desktop depth %d, wanted %d (left as it is)\n", desktop.bitsPerPixel, Display_colorDepth());
}

// Does nothing in a window. Otherwise the null mode ends the display's mode change; the window's
// styles and rectangle are not touched here.
void Display_restoreMode() {
  DisplayState& s = state();
  if (!s.colorDepthChanged && !s.fullScreen) return;
  s.colorDepthChanged = 0;
  s.fullScreen = 0;
  Window_ChangeDisplayMode(Display_currentMonitor(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The picture

void Display_setWindow(HWND mainWindow) { state().reference = mainWindow; }

void Display_adjustWindowRect() {
  DisplayState& s = state();
  int width = 0, height = 0;
  Screen_getSize(&width, &height);
  WndRect rc{0, 0, width, height};
  // The back buffer's size is taken as the client area and extended by the saved style's frame and
  // a menu bar. The result is an outer rectangle, the kind Display_applyPlacement passes to
  // Window_SetPos.
  Window_AdjustRect(&rc, s.savedStyle, true);
  s.savedRect = rc;
}

namespace {
// The picture's rectangle in the client area for a back buffer of that size.
bool RenderRectOf(int width, int height, WndRect* out) {
  WndRect client;
  if (!out || !Window_GetClientRect(Main(), &client)) return false;
  // An empty picture or client area yields the whole client rectangle, which also keeps a zero
  // divisor out of FitInto.
  if (width <= 0 || height <= 0 || client.right <= 0 || client.bottom <= 0) *out = client;
  else FitInto(client.right, client.bottom, width, height, out);
  return true;
}
}  // namespace

bool Display_renderRect(WndRect* out) {
  int width = 0, height = 0;
  Screen_getSize(&width, &height);
  return RenderRectOf(width, height, out);
}

bool Display_renderWindowRect(WndRect* out) {
  HWND main = Main();
  WndRect area;
  // In full screen with the bar attached the client area is shorter by the bar. Measuring the
  // outer rectangle instead keeps the picture from changing size each time the bar comes and goes.
  bool outer = System_isFullScreen() && Window_GetMenu(main);
  if (!out || !(outer ? Window_GetWindowRect(main, &area) : Window_GetClientRect(main, &area))) return false;
  int areaW = area.right - area.left, areaH = area.bottom - area.top;
  int pictureW = 0, pictureH = 0;
  PictureSize(&pictureW, &pictureH);
  // Without a usable picture size a square is fitted, so the division in FitInto stays valid.
  if (pictureW <= 0 || pictureH <= 0) pictureW = pictureH = 1;
  FitInto(areaW, areaH, pictureW, pictureH, out);
  // Over the outer rectangle the bar covers the picture's top instead of moving it down.
  if (outer) {
    // The result is in client coordinates, whose origin lies below the bar. With a bar of 20 and a
    // 1080 high picture filling the display, top and bottom become -20 and 1060, which is 0 to
    // 1080 on the screen.
    out->top -= Window_MenuBarHeight();
    out->bottom -= Window_MenuBarHeight();
  }
  return true;
}

void Display_placeRenderWindow() {
  WndRect rc;
  HWND image = ImageWnd_get();
  if (!Window_IsWindow(image) || !Display_renderWindowRect(&rc)) return;
  Window_SetPos(image, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The back buffer's size is read once (under the device's lock) for the rectangle and the scale:
// the pointer is mapped several times on every frame.
void Display_screenToLogical(int* x, int* y) {
  // With a 1280 x 720 back buffer shown at 1920 x 1080, client point 960, 540 becomes 640, 360.
  // Nothing is clamped, so a point outside the picture gives coordinates outside the back buffer.
  int bbWidth = 0, bbHeight = 0;
  Screen_getSize(&bbWidth, &bbHeight);
  WndRect picture;
  if (!RenderRectOf(bbWidth, bbHeight, &picture)) return;
  int w = picture.right - picture.left, h = picture.bottom - picture.top;
  if (w < 1) return;
  Window_ScreenToClient(ImageWnd_get(), x, y);
  if (h <= 0) return;
  *x = static_cast<int>(static_cast<int64_t>(*x) * bbWidth / w);
  *y = static_cast<int>(static_cast<int64_t>(*y) * bbHeight / h);
}

// ---------------------------------------------------------------------------------------------
// Displays and modes

void Display_setMonitor(int display) { state().monitor = display; }

int Display_currentMonitor() {
  // A display set explicitly, or fixed for a mode change, wins over the one the window is on.
  if (state().monitor >= 0) return state().monitor;
  return Window_DisplayOf(Main());
}

int Display_countMonitors() { return Window_DisplayCount(); }
bool Display_isMultiMonitor() { return Display_countMonitors() > 1; }

int Display_otherMonitor() {
  int current = Display_currentMonitor();
  for (int d = 0; d < Display_countMonitors(); ++d)
    if (d != current) return d;
  return -1;
}

// The two maxima are independent and may come from different modes: 2560 x 1080 and 1920 x 1200
// give 2560 x 1200. A display without modes gives 0 x 0.
void Display_enumModes(int display, uint32_t* width, uint32_t* height) {
  *width = *height = 0;
  for (const DisplayMode& m : Window_DisplayModes(display)) {
    *width = std::max(*width, static_cast<uint32_t>(m.width));
    *height = std::max(*height, static_cast<uint32_t>(m.height));
  }
}

double Display_modeAspect(const DisplayModeEntry& entry) {
  return entry.width ? static_cast<double>(entry.height) / entry.width : 0.0;
}

void System_enumDisplayModes(std::vector<DisplayModeEntry>* list, int display, double ratio, bool hicolor) {
  uint32_t maxWidth = 0, maxHeight = 0;
  Display_enumModes(display, &maxWidth, &maxHeight);
  int bits = hicolor ? 16 : 32;
  for (const DisplayMode& m : Window_DisplayModes(display)) {
    if (m.bitsPerPixel != bits || m.width <= 0 || m.height <= 0) continue;
    DisplayModeEntry entry{static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height),
                           static_cast<uint32_t>(std::max(0, m.refreshRate))};
    // Drops widths whose picture would be taller than the display's tallest mode, and modes too
    // flat for the ratio. For 0.5625, 1366 x 768 is dropped because its ratio is about 0.5622,
    // while 1280 x 720 passes exactly.
    if (std::floor(entry.width * ratio) > maxHeight || Display_modeAspect(entry) < ratio) continue;
    // One entry is kept per width. If 1280 x 1024 is listed and 1280 x 720 follows for ratio
    // 0.5625, the distances are 0.2375 and 0, so the later mode takes the same place in the list.
    int at = Display_findMode(*list, entry.width);
    if (at < 0) {
      list->push_back(entry);
    } else if (std::fabs(Display_modeAspect(entry) - ratio) <
               std::fabs(Display_modeAspect((*list)[static_cast<size_t>(at)]) - ratio)) {
      (*list)[static_cast<size_t>(at)] = entry;
    }
  }
}

std::vector<DisplayModeEntry> Display_listModes(int display, double ratio, bool hicolor) {
  std::vector<DisplayModeEntry> list;
  list.reserve(32);
  if (display >= 0) {
    System_enumDisplayModes(&list, display, ratio, hicolor);
  } else {
    // All displays share one list, so a width offered by several of them still gets a single
    // entry, the one nearest to the ratio.
    for (int d = 0; d < Display_countMonitors(); ++d) System_enumDisplayModes(&list, d, ratio, hicolor);
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const DisplayModeEntry& a, const DisplayModeEntry& b) { return a.width < b.width; });
  return list;
}

// A linear search, because System_enumDisplayModes calls it while the list is still in enumeration
// order.
int Display_findMode(const std::vector<DisplayModeEntry>& list, uint32_t width) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].width == width) return static_cast<int>(i);
  return -1;
}

bool Display_findModeHeight(uint32_t width, int depth, uint32_t* height) {
  std::vector<DisplayModeEntry> list =
      Display_listModes(Display_currentMonitor(), Display_aspectRatio(AspectMode()), depth == 16);
  int at = Display_findMode(list, width);
  // On failure the caller's height is left as it was.
  if (at < 0) return false;
  *height = list[static_cast<size_t>(at)].height;
  return true;
}

void System_changeDisplayMode(int width, int height, int depth) {
  int display = Display_currentMonitor();
  DisplayMode desktop;
  // When the target equals the desktop's own mode, a null mode ends the change instead of setting
  // an identical mode.
  if (Window_DesktopMode(display, &desktop) && desktop.width == width && desktop.height == height &&
      desktop.bitsPerPixel == depth) {
    state().colorDepthChanged = 0;
    Window_ChangeDisplayMode(display, nullptr);
    return;
  }
  DisplayMode mode{width, height, depth, 0};
  if (!Window_ChangeDisplayMode(display, &mode))
    DebugLog(u"! display: no mode %d x %d at %d bits\n", width, height, depth);
}

void Display_saveWindows() {}
void Display_restoreWindows() {}

// ---------------------------------------------------------------------------------------------
// The menu bar in full screen

void FullScreen_trackMenuBar() {
  if (!System_isFullScreen()) return;
  HWND main = Main();
  WndRect bounds;
  if (!Window_IsWindow(main) || !Window_DisplayBounds(Display_currentMonitor(), &bounds)) return;
  int x = 0, y = 0;
  Window_GetCursorPos(&x, &y);
  bool attached = Window_GetMenu(main) != nullptr;
  // An open menu keeps the bar even when the pointer has left it, since its entries hang below the
  // bar and would lose it while in use.
  if (attached && !Window_MenuBarHit(main, x, y) && !Window_MenuActive()) AppMenu_postShow(0);
  else if (!attached && y - bounds.top <= 3) AppMenu_postShow(1);
}

// Pointer moves handle just the hiding half. With the bar detached this returns, and the timer
// function below covers the showing half.
void FullScreen_trackMenuBarOnMove() {
  if (Window_GetMenu(Main())) FullScreen_trackMenuBar();
}

void FullScreen_trackMenuBarOnTimer() {
  if (!Window_GetMenu(Main())) FullScreen_trackMenuBar();
}

void Display_resetForTests() { state() = DisplayState{}; }
