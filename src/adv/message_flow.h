// The message flow (message_flow.cpp): the system layer's message commands (begin, show, page
// end, click, end), the frame preparation of a message, the message frame's selection and
// application, auto mode's wait at a page end, and the state they keep: the frame's name and
// types, its dirty flag with the window colour met last and the alpha override, the click and
// system waits, the balloon block and the play position. Main thread only.
#pragma once
#include <cstdint>
#include <string>

struct StreamIO;

enum : int { FRAME_NORMAL = 0, FRAME_BALLOON = 1, FRAME_AUTO = 2, FRAME_BOARD = 3 };

// The message flow's state, with the start value of every field.
struct MessageFlowState {
  int waitingClick = 0;
  int systemWait = 0;
  int balloonBlock = 0;
  int playPosition = 0;
  std::u16string frameName;  // lower-cased name and its query, at most 28 characters
  int frameType = FRAME_NORMAL;
  int verticalText = 0;
  int autoFrameType = FRAME_NORMAL;  // 0 or 1 in use while the frame type is 2
  int frameDirty = 0;
  uint32_t seenWindowColor = 0;  // the settings met at the last frame application
  int seenColorSwitch = 0;
  float windowAlphaOverride = -1.0f;
  uint32_t autoWaitStart = 0;  // engine clock
  int autoWait = 0;            // milliseconds; 0: until the voice has finished
};
MessageFlowState& MessageFlow_state();
void MessageFlow_resetForTests();

// Message frame. A frame name over 28 characters is refused.
int VarneSystem_getFrameType();
// A change to 2 (auto) from another type first gives the auto frame type the current type.
void VarneSystem_setFrameType(int type);
int VarneSystem_getAutoFrameType();
void VarneSystem_setAutoFrameType(int type);
int VarneSystem_getEffectiveFrameType();  // the frame type with 2 replaced by the auto type
bool VarneSystem_isVerticalText();
void VarneSystem_setVerticalText(int flag);
const std::u16string& VarneSystem_getMessageFrameName();
void VarneSystem_markFrameDirty();
void VarneSystem_setWindowAlphaOverride(float alpha);  // negative: the configuration's opacity
float VarneSystem_getWindowAlpha();                    // 0..1


// Message frame (message_flow.cpp).
// The frame text is a name with an optional query from its first "?". The name is lower-cased
// and "messageframe\NAME.svg" ("normal" for an empty name) must exist under ".\data\screen\":
// else a box "メッセージフレーム指定エラー (NAME)" and nothing changes. Name and query unchanged
// become the frame name (over 28 characters: refused); a change in more than letter case marks
// the frame dirty.
void VarneSystem_setMessageFrame(const char16_t* text);
// Reloads a dirty frame (also when WindowColor or EnableWindowColor changed since the last
// time) into the message window, and its background into the second message layer (the name
// part followed by "_bg", then the frame's query: "big?a=b" gives "big_bg?a=b"); nothing while a
// fast-forward runs.
void VarneSystem_applyMessageFrame();
// A length-prefixed frame name, then frame type, vertical flag and auto frame type (i32 each);
// the name is applied with VarneSystem_setMessageFrame. 0 when the stream ends early.
int VarneSystem_readMessageFrame(StreamIO* stream);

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
bool VarneSystem_isWaitingClick();
int VarneSystem_playMessageAt(int position);
int VarneSystem_playMessage();  // 1 when a text was started
bool VarneSystem_isRevealDone();
void VarneSystem_clearMessage();
void VarneSystem_resetFrameContent();
void VarneSystem_beginBalloonBlock();
bool VarneSystem_inBalloonBlock();
void VarneSystem_endBalloonBlock();
bool VarneSystem_isSystemWait();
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
