// What the layer tree reads from the groups above it: the window stand-in (key states, the
// pointer, the render window and its capture, the IME) and the wait loop, which the spine
// fills; the program's switches (input enabled, cursor shown, animations on, the aspect mode,
// skipping); the game screen, the screen effects, the SVG layers and the text speed of the
// higher groups.
//
// One table, copied by Scene_setHooks; every slot gets the table's user pointer first, and an
// empty slot gives the neutral answer noted beside it, so the tree runs headless with an empty
// table. Key codes and message numbers are those of platform/win_msg.h. Main thread only.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx_math.h"
#include "platform/win_msg.h"

struct FrameLayer;

struct SceneHooks {
  // Window stand-in ---------------------------------------------------------------------------
  HWND (*mainWindow)(void* user);                 // the render window; empty: none yet
  int16_t (*getKeyState)(void* user, uint32_t vk);  // bit 0x8000 while held; empty: nothing held
  // The cursor in logical client (back-buffer) coordinates; empty: (0, 0).
  void (*getCursorPos)(void* user, int* x, int* y);
  // True when the window under the cursor is the render window or its parent; empty: true.
  bool (*cursorOverWindow)(void* user);
  void (*setWindowCapture)(void* user, bool capture);  // SetCapture / ReleaseCapture
  void (*setImeOpen)(void* user, bool open);
  // Default processing of a window message (the IME context message); empty: 0.
  LRESULT (*defWindowProc)(void* user, HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);

  // Program state -----------------------------------------------------------------------------
  // The engine clock (milliseconds, as of the current frame step): the time base of the layer
  // timers. Empty: the system millisecond timer.
  uint32_t (*engineTime)(void* user);
  bool (*inputEnabled)(void* user);   // user input on; empty: true
  bool (*cursorShown)(void* user);    // the mouse cursor is shown; empty: true
  bool (*showAnimation)(void* user);  // the user's animation setting; empty: true
  int (*aspectMode)(void* user);      // 0..4; empty: 1 (16:9.375, no correction)

  // Other subsystems --------------------------------------------------------------------------
  // A running screen effect holds the keys and wheel turns; empty: false.
  bool (*effectHoldsInput)(void* user);
  // The game screen's key assignment; true when it took the key. Empty: false.
  bool (*keyConfigDispatch)(void* user, uint32_t message, WPARAM wparam, LPARAM lparam);
  FrameLayer* (*currentScreen)(void* user);  // the active system screen; empty: none
  void (*armIdleTimer)(void* user);          // the game screen's cursor-idle timer
  void (*gamePadPoll)(void* user);
  void (*gamePadDispatchKeys)(void* user);
  // Restores a remembered focus with the focus sounds suppressed; empty: FrameLayer_SetFocus.
  void (*restoreFocus)(void* user, FrameLayer* layer);
  // The text edit's window hook (window move and IME messages); empty: 0.
  LRESULT (*textEditWndHook)(void* user, HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);
  // Re-lays out the document of a named screen's inner SVG layer; empty: nothing.
  void (*refreshSvgLayer)(void* user, FrameLayer* layer);
  // An SVG document layer under parent; empty: none.
  FrameLayer* (*svgDocumentCreate)(void* user, int id, FrameLayer* parent);
  // Loads the document at path into an SVG document layer, moves its clock (seconds), runs it;
  // empty: nothing.
  void (*svgDocumentLoad)(void* user, FrameLayer* layer, const char16_t* path);
  void (*svgDocumentSeek)(void* user, FrameLayer* layer, float seconds);
  void (*svgDocumentPlay)(void* user, FrameLayer* layer);
  FrameLayer* (*systemScreen)(void* user, int id);  // a screen of the system list; empty: none
  // Runs frames while condition(context) is true. Empty: a wait returns at once (logged).
  void (*waitWhile)(void* user, bool (*condition)(void* context), void* context);
  // The presentation's text speed: how much the fades of consecutive revealed characters
  // overlap (the textspeed tag may give any value). Empty: 0.5.
  float (*textOverlap)(void* user);

  void* user;
};

// Copies the table (null empties it). Set on the main thread before the tree starts.
void Scene_setHooks(const SceneHooks* hooks);
const SceneHooks& Scene_hooks();

// The slots with their neutral answers.
uint32_t Scene_now();  // engine time
HWND Scene_mainWindow();
bool Scene_keyHeld(uint32_t vk);  // bit 0x8000 of the key state
int16_t Scene_keyState(uint32_t vk);
void Scene_cursorPos(int* x, int* y);
bool Scene_inputEnabled();
bool Scene_effectHoldsInput();
bool Scene_showAnimation();
int Scene_aspectMode();
float Scene_textOverlap();
