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
#include "shell/game_commands.h"

struct FrameLayer;

// The frame's id under the game screen; the frame passes its word balloons' notices on to the
// game screen as a command of this number (GAME_CMD_MESSAGE).
inline constexpr int ADV_FRAME_ID = 4;

// The commands of the frame (AdvFrame_onCommand (frame, command, index, value)): what its
// children report (a child's id is its command) and what the game screen passes on (the game
// screen's numbers). One name for each number; the numbers are kept as they are: the script
// library, the frame's documents and the word balloons send them.
enum AdvFrameCommand : int {
  ADV_FRAME_CMD_OK = 1,               // to the game screen as GAME_CMD_CLICK
  ADV_FRAME_CMD_CANCEL = 2,           // to the game screen as GAME_CMD_ESCAPE
  ADV_FRAME_CMD_BALLOON_NOTICE = 3,   // from child 3, the word balloons: index a GameMessageNotice
  ADV_FRAME_CMD_CHOICE_BUTTON = 10,   // 10..19: choice button command - 10; index 0 activated, 1 focused
  ADV_FRAME_CMD_CHOICE_BUTTON_LAST = 19,
  ADV_FRAME_CMD_CHOOSE = 60,          // index 0: the focused choice is taken
  ADV_FRAME_CMD_BALLOONS_500 = 500,   // 500 and the 5000s but 5011: to child 3 unchanged
  ADV_FRAME_CMD_VISIBILITY = GAME_CMD_FRAME_VISIBILITY,  // index 0: children 1, 2 and 3 hidden, else shown
  ADV_FRAME_CMD_CHOICE = GAME_CMD_FRAME_CHOICE,  // the choice cursor again, or a click waits for the script
  ADV_FRAME_CMD_BALLOONS_5001 = GAME_CMD_FRAME_5001,
  ADV_FRAME_CMD_BALLOONS_5002 = GAME_CMD_FRAME_5002,
  ADV_FRAME_CMD_BALLOONS_5008 = GAME_CMD_FRAME_5008,
  ADV_FRAME_CMD_BALLOONS_5010 = GAME_CMD_FRAME_5010,
  ADV_FRAME_CMD_TEXT_COLOR = GAME_CMD_TEXT_COLOR,  // value: the script's text colour
  ADV_FRAME_CMD_BALLOONS_5012 = 5012,
  ADV_FRAME_CMD_BALLOONS_5013 = GAME_CMD_FRAME_5013,
  ADV_FRAME_CMD_RESYNC_CHOICE = 6000, // the open choice window's document clock again (after a configuration change)
  ADV_FRAME_CMD_NAME_0 = 0x1000000,   // 0x1000000 and 0x1000001: to child 1, the name, unchanged
  ADV_FRAME_CMD_NAME_1 = 0x1000001,
};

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
