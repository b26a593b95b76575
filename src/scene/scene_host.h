// The services the layer tree reads from outside itself: the window stand-in (key states, the
// pointer, the render window and its capture, the IME), the program's switches (input enabled,
// cursor shown, animations on, the aspect mode), the game screen and the system unit, the wait
// loop, and the cameras of the render list.
//
// The composition root fills one table at start-up (`SceneHost_set`); tests fill it with fakes.
// A hook left null gives the neutral answer noted beside it, so the tree runs headless with an
// empty table. Key codes and message numbers are those of platform/win_msg.h.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx_math.h"
#include "platform/win_msg.h"

struct FrameLayer;

struct SceneHost {
  // Window stand-in ---------------------------------------------------------------------------
  HWND (*mainWindow)() = nullptr;                 // the render window; null: none yet
  int16_t (*getKeyState)(uint32_t vk) = nullptr;  // bit 0x8000 while held; null: nothing held
  // The cursor in logical client (back-buffer) coordinates; null: (0, 0).
  void (*getCursorPos)(int* x, int* y) = nullptr;
  // True when the window under the cursor is the render window or its parent; null: true.
  bool (*cursorOverWindow)() = nullptr;
  void (*setWindowCapture)(bool capture) = nullptr;  // SetCapture / ReleaseCapture
  void (*setImeOpen)(bool open) = nullptr;
  // Default processing of a window message (the IME context message); null: 0.
  LRESULT (*defWindowProc)(HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) = nullptr;

  // Program state -----------------------------------------------------------------------------
  bool (*inputEnabled)() = nullptr;     // user input on; null: true
  bool (*cursorShown)() = nullptr;      // the mouse cursor is shown; null: true
  bool (*showAnimation)() = nullptr;    // the user's animation setting; null: true
  int (*aspectMode)() = nullptr;        // 0..4; null: 1 (16:9.375, no correction)
  void (*logicalSize)(int* w, int* h) = nullptr;     // null: 1024 x 600
  void (*backBufferSize)(int* w, int* h) = nullptr;  // null: 1024 x 600

  // Other subsystems ----------------------------------------------------------------------------
  bool (*effectRunning)() = nullptr;  // a screen effect runs; null: false
  // The game screen's key assignment; true when it took the key. Null: false.
  bool (*keyConfigDispatch)(uint32_t message, WPARAM wparam, LPARAM lparam) = nullptr;
  FrameLayer* (*currentScreen)() = nullptr;  // the active system screen; null: none
  void (*armIdleTimer)() = nullptr;          // the game screen's cursor-idle timer
  void (*gamePadPoll)() = nullptr;
  void (*gamePadDispatchKeys)() = nullptr;
  // Restores a remembered focus with the focus sounds suppressed; null: FrameLayer_SetFocus.
  void (*restoreFocus)(FrameLayer* layer) = nullptr;
  // The text edit's window hook (window move and IME messages); null: 0.
  LRESULT (*textEditWndHook)(HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) = nullptr;
  // Re-lays out the document of a named screen's inner SVG layer; null: nothing.
  void (*refreshSvgLayer)(FrameLayer* layer) = nullptr;
  // Runs frames while condition(context) is true. Null: a wait returns at once (logged).
  void (*waitWhile)(bool (*condition)(void* context), void* context) = nullptr;
  // The view and projection of a camera slot; false (identity used) when not known.
  bool (*cameraMatrices)(int index, D3DXMATRIX* projection, D3DXMATRIX* view) = nullptr;
};

// Copies the table (null empties it). Set on the main thread before the tree starts.
void SceneHost_set(const SceneHost* host);
const SceneHost& SceneHost_get();

// The hooks with their neutral answers.
HWND SceneHost_mainWindow();
bool SceneHost_keyHeld(uint32_t vk);  // bit 0x8000 of the key state
int16_t SceneHost_keyState(uint32_t vk);
void SceneHost_cursorPos(int* x, int* y);
bool SceneHost_inputEnabled();
bool SceneHost_effectRunning();
bool SceneHost_showAnimation();
int SceneHost_aspectMode();
void SceneHost_logicalSize(int* w, int* h);
void SceneHost_backBufferSize(int* w, int* h);
void SceneHost_cameraMatrices(int index, D3DXMATRIX* projection, D3DXMATRIX* view);
