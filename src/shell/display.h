// Display modes, full screen, the picture's rectangle inside the main window, the conversion of
// screen points to logical (back-buffer) coordinates and the configuration-changed broadcast.
//
// Full screen: the main window becomes a borderless top-most popup covering its display (the
// window layer then makes it the display's full-screen window), after a change of the display
// mode to the best mode of the game's width when [DIRECT3D] ChangeResolution is set; the menu
// bar hides and comes back while the pointer touches the top of the display. The picture keeps
// its aspect ratio inside the window (letterbox or pillarbox).
//
// Left out, as the desktop here cannot do them: moving other programs' windows back after a
// mode change (the display mode changes for our window alone and returns when it leaves full
// screen), and changing the desktop's colour depth (a different depth is logged and left). Main
// thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/win_msg.h"

struct WndRect;

// Aspect modes 0..4 and their height / width ratios.
inline constexpr double ASPECT_RATIOS[5] = {0.5625, 0.5859375, 0.625, 0.75, 0.8};
double Display_aspectRatio(int mode);  // mode 0's ratio for a mode outside 0..4

// Full screen.
int System_SetFullScreen(int on);  // stores the request that the next frame's update applies; 1
bool System_isFullScreen();
int Display_fullScreenRequest();  // the stored request (0 window, 1 full screen)
// The per-frame display step: a pending full-screen request, an aspect change, the back buffer
// following the render window.
void Display_update();
bool Display_isUpdating();
// Applies full screen (1) or the window (0): the mode change when asked for, the placement.
int System_setFullScreenMode(int on);
void Display_applyPlacement(int fullScreen);
// Unless already minimised: remembers the full-screen state and minimises the main window.
void System_MinimizeScreen();
bool Display_isModeChanged();
void Display_sendResolutionEvent();  // layer event 16 to the whole tree

// The configuration changed: with a nonzero flag system command 10 goes to every layer so that
// screens refresh their settings. System_setConfigDirty takes no visible action.
void System_configChanged(int broadcast);
void System_setConfigDirty();

// The exit command's state (the end question disables exit while it asks).
void Display_setExitEnabled(int enabled);
bool Display_isExitEnabled();

// Colour depth and the desktop's mode.
int Display_colorDepth();  // 16 with [DIRECT3D] Hicolor, else 32
void System_checkColorDepth();
void Display_restoreMode();  // the end of the game: the desktop's mode back, full screen off

// The picture.
void Display_setWindow(HWND mainWindow);  // the reference window
void Display_adjustWindowRect();  // the saved window rectangle from the back-buffer size
// The picture inside the main window's client area: the back-buffer size scaled to it keeping
// its ratio, centred. False without a main window.
bool Display_renderRect(WndRect* out);
// The render window's rectangle (main window client coordinates) for the aspect mode.
bool Display_renderWindowRect(WndRect* out);
void Display_placeRenderWindow();
// A screen point in logical coordinates: the render window's client point scaled by back buffer
// / picture size; unchanged while the picture is narrower than one pixel, only the client
// conversion while it has no height.
void Display_screenToLogical(int* x, int* y);

// Displays and their modes.
struct DisplayModeEntry {
  uint32_t width, height, refreshRate;
};
void Display_setMonitor(int display);  // -1: none (the reference window's display is used)
int Display_currentMonitor();
int Display_countMonitors();
bool Display_isMultiMonitor();
int Display_otherMonitor();  // the first display that is not the current one; -1 with one display
// The largest width and height among all the modes of a display.
void Display_enumModes(int display, uint32_t* width, uint32_t* height);
// Per width the mode nearest to the ratio (never lower), of exactly 16 or 32 bits, appended in
// enumeration order (an equally good mode does not replace the first).
void System_enumDisplayModes(std::vector<DisplayModeEntry>* list, int display, double ratio, bool hicolor);
// The display's modes (every display for -1) for the ratio, sorted by width.
std::vector<DisplayModeEntry> Display_listModes(int display, double ratio, bool hicolor);
int Display_findMode(const std::vector<DisplayModeEntry>& list, uint32_t width);  // index or -1
double Display_modeAspect(const DisplayModeEntry& entry);  // height / width
// The height of the current display's mode of that width for the configured aspect mode.
bool Display_findModeHeight(uint32_t width, int depth, uint32_t* height);
// The current display in width x height at depth (its desktop mode: the change ends).
void System_changeDisplayMode(int width, int height, int depth);
// Other programs' windows cannot be moved here: both do nothing.
void Display_saveWindows();
void Display_restoreWindows();

// The menu bar while in full screen: hidden unless the pointer touches the top of the display.
void FullScreen_trackMenuBar();
void FullScreen_trackMenuBarOnMove();   // the render window's pointer moves, bar attached
void FullScreen_trackMenuBarOnTimer();  // the main window's timer 1, bar detached

void Display_resetForTests();  // every field back to its start value
