// Display modes, full screen, the render rectangle inside the main window and the menu bar.
//
// Built so far: the conversion of render-window points to back-buffer coordinates, the stored
// full-screen request and minimising. Not built yet: the window stays a window of the logical
// size, the render window fills its client area, nothing applies a full-screen request, there
// is no menu bar; the calls below answer so.
#pragma once
#include "platform/win_msg.h"

void Display_setWindow(HWND mainWindow);
void Display_adjustWindowRect();
void Display_placeRenderWindow();
void Display_applyPlacement(int flag);
void Display_update();  // per frame: a pending full-screen request and aspect change
// The rectangle of the main window's client area into which frames are presented; false when
// none is known.
bool Display_renderRect(int* left, int* top, int* right, int* bottom);
// A client point of the render window scaled by back buffer / render window; unchanged while
// the window is narrower than one pixel or has no height.
void Display_screenToLogical(int* x, int* y);

bool System_isFullScreen();
void System_SetFullScreen(int on);  // stores the request that the next frame's update applies
int Display_fullScreenRequest();    // the stored request (0 window, 1 full screen)
// Unless already minimised: remembers the full-screen state and minimises the main window.
void System_MinimizeScreen();
void System_checkColorDepth();
void FullScreen_trackMenuBarOnTimer();
void FullScreen_trackMenuBarOnMove();

void AppMenu_build();
void AppMenu_show();
void AppMenu_hide();
void AppMenu_refresh();

void Display_resetForTests();  // the full-screen state and request back to window
