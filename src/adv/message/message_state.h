// The message flow's record and what reads or sets it plainly: the frame's name and types, its
// dirty flag with the window colour met last and the alpha override, the click and system waits,
// the balloon block, the play position and auto mode's wait. The flow's behaviour (message_flow.h)
// and the message window, word balloons, log and frame below it all read this one record, so it
// stands under them. Main thread only.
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

// The frame text is a name with an optional query from its first "?". The name is lower-cased
// and "messageframe\NAME.svg" ("normal" for an empty name) must exist under ".\data\screen\":
// else a box "メッセージフレーム指定エラー (NAME)" and nothing changes. Name and query unchanged
// become the frame name (over 28 characters: refused); a change in more than letter case marks
// the frame dirty. The frame is loaded into the window by VarneSystem_applyMessageFrame
// (varne_message.h).
void VarneSystem_setMessageFrame(const char16_t* text);
// A length-prefixed frame name, then frame type, vertical flag and auto frame type (i32 each);
// the name is applied with VarneSystem_setMessageFrame. 0 when the stream ends early.
int VarneSystem_readMessageFrame(StreamIO* stream);

// The waits and the balloon block as the flow left them.
bool VarneSystem_isWaitingClick();
bool VarneSystem_isSystemWait();
void VarneSystem_beginBalloonBlock();
bool VarneSystem_inBalloonBlock();
void VarneSystem_endBalloonBlock();
