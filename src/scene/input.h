// Input routing and focus: window messages reach layers only through the dispatcher, which
// offers each one in turn to the game screen's key assignment, the accelerators of the current
// modal level, the focused layer, the layer under the mouse (or holding the capture), the
// modal layer and finally the focus group. Mouse movement is polled once per frame (the hover
// step). Focus moves with Tab and the arrows inside focus groups. Commands that must not run
// inside a callback are queued and delivered at the start of the next frame update.
//
// Key states and the pointer come from the scene host (scene/scene_host.h). Main thread only.
//
// A key or mouse slot runs holding a reference on its layer; when the slot leaves by one of
// the engine's exits (platform/exits.h) the reference is dropped and the exit passes on.
//
// Queued commands hold a reference on their layer and are dropped when it is deleted. A flush
// delivers what was queued and what the deliveries queue, round after round, up to 64 rounds;
// anything still queued then waits for the next frame (logged), so a command that requeues
// itself forever cannot hang the frame.
#pragma once
#include <cstdint>

#include "platform/win_msg.h"
#include "scene/frame_layer.h"

LRESULT FrameLayer_dispatchWindowMessage(HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);
// Kinds as the mouse slot's; kind 5 answers the hit-test layer (as an integer).
LRESULT FrameLayer_injectMouse(FrameLayer* layer, int kind, WPARAM wparam, int x, int y);
FrameLayer* FrameLayer_hitTest(FrameLayer* layer, int x, int y);
void FrameLayer_updateHover();

intptr_t FrameLayer_callKey(FrameLayer* layer, int kind, uint32_t code, LPARAM lparam);
intptr_t FrameLayer_callMouse(FrameLayer* layer, int kind, WPARAM wparam, int x, int y);
intptr_t FrameLayer_groupKeyHandler(FrameLayer* layer, int kind, uint32_t key, LPARAM lparam);

FrameLayer* FrameLayer_focusGroup(FrameLayer* layer);
FrameLayer* FrameLayer_findNextFocus(FrameLayer* group, FrameLayer* from, bool backward);
void FrameLayer_moveFocusFrom(FrameLayer* layer, bool backward);
void FrameLayer_moveFocus(bool backward);
void FrameLayer_focusAndLog(FrameLayer* layer);

int FrameLayer_runAccelerators(FrameLayer* owner, const FrameLayerAccel* table, int count,
                               uint32_t key, LPARAM lparam);

void FrameLayer_setActiveScreen(FrameLayer* layer);
FrameLayer* FrameLayer_getActiveScreen();

int FrameLayer_postCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam);
void FrameLayer_flushCommands();
int FrameLayer_pendingCommands();
void FrameLayer_dropCommands(FrameLayer* layer);  // the layer's queued commands
// Called when a layer is deleted or freed: its queued commands go, and it stops being the
// active screen.
void FrameLayer_forgetLayer(FrameLayer* layer);
void FrameLayer_clearCommands();                  // every queued command (at shut-down)

void FrameLayer_updateInput();
void FrameLayer_frameUpdate();
HWND FrameLayer_mainWindow();

// The mouse-move filter: forgets the last delivered position (the next move is delivered).
void FrameLayer_resetMouseFilter();
