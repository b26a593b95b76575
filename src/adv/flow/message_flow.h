// The message flow (message_flow.cpp): the system layer's message commands (begin, show, page
// end, click, end), the frame preparation of a message, auto mode's wait at a page end and the
// per-pass advance while the script waits for a click. Its record and the message frame's
// selection are in message_state.h. Main thread only.
#pragma once
#include <cstdint>

#include "adv/message/message_state.h"  // the record the flow keeps, and its plain getters

// Message flow: the system layer's message commands.
void VarneSystem_messageBegin(int32_t message);
void VarneSystem_prepareMessageFrame();
void VarneSystem_messageShow();
void VarneSystem_pageEnd();
void VarneSystem_waitClick();
void VarneSystem_advanceMessage();  // only while waiting for a click
// Ends a click wait without going on from it (the context is sent elsewhere): the flag and the
// save point cleared, no voice played.
void VarneSystem_dropClickWait();
void VarneSystem_messageEnd();
int VarneSystem_playMessageAt(int position);
int VarneSystem_playMessage();  // 1 when a text was started
bool VarneSystem_isRevealDone();
void VarneSystem_clearMessage();
void VarneSystem_resetFrameContent();
void VarneSystem_beginSystemWait();
void VarneSystem_endSystemWait();
// Once per pass of the main loop: the text-click handling, the auto-mode indicator, the
// delayed tags.
void VarneSystem_updateFrameUI();

// Auto mode at a page end (message_flow.cpp).
// At a page end in auto mode: 0 (wait for the voice) while channel 9 plays, else the wait of
// the message log's segment starts now on the engine clock and 1.
int VarneSystem_startAutoWait();
int VarneSystem_checkAutoAdvance();  // 1 when it advanced the message
