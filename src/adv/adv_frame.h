// The game screen's ADV frame and the hide-message-window mode.
//
// "ADV_FRAME" (id 4 under the game screen, invisible itself) holds the frame's screen layer
// (child 4, where the wait cursor shows), the choice window (child 9, made by the choice list)
// and child 7; it routes the frame's commands between the game screen, its children (1, 2, 3 and
// the choice buttons 10 to 19, made by their owners) and the choice list, and runs the wait
// cursor every frame (timer 9).
//
// "PSP_HIDE" is the hide mode: a modal layer that tweens the message window away (its hide
// amount to 1, the front container following it), runs its own message loop until a click,
// Enter, Space, "H" or a key assigned to the hide command (1004) asks for the window back, and
// tweens it in again. A quit message ends the loop too (and is posted again for the main loop).
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/win_msg.h"

struct FrameLayer;

// Registers the class on first use and creates the frame (the tree holds it).
FrameLayer* AdvFrame_create(FrameLayer* parent, int id);
FrameLayer* AdvFrame_getFrame();   // child 4 of screen 300
FrameLayer* AdvFrame_get(int id);  // a child of the frame
intptr_t AdvFrame_onCommand(FrameLayer* layer, int command, WPARAM index, LPARAM value);
void AdvFrame_resyncChoice();
bool AdvFrame_isPending();  // a click on the frame waits for the script

// Runs the hide mode modally (parent null: the dialog layer); the modal result.
int PspHide_run(FrameLayer* parent);
FrameLayer* PspHide_getLayer();  // the running mode's layer, else null
float PspHide_getHide();         // its "hide" value (0 shown, 1 hidden)

void AdvFrame_resetForTests();
