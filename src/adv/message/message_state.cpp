// The message flow's record and the message frame's selection.
#include "adv/message/message_state.h"

#include <cstdlib>

#include "base/wstr.h"
#include "format/translation.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "shell/windows.h"
#include "stream/stream_forms.h"
#include "system/config.h"
#include "system/game_state.h"
#include "system/varne_system.h"

namespace {

constexpr size_t kFrameNameUnits = 28;  // "%s_bg" of it must fit 31 characters
constexpr const char16_t* kFrameError = u"メッセージフレーム指定エラー (%s)";

const char16_t* orEmpty(const char16_t* text) { return text ? text : u""; }

}  // namespace

MessageFlowState& MessageFlow_state() {
  static MessageFlowState s;  // main thread only
  return s;
}

void MessageFlow_resetForTests() { MessageFlow_state() = MessageFlowState{}; }

int VarneSystem_getFrameType() { return MessageFlow_state().frameType; }

void VarneSystem_setFrameType(int type) {
  MessageFlowState& s = MessageFlow_state();
  // Setting auto while already auto must not copy, or the auto type would itself become auto and
  // the effective type would no longer name a real frame. From balloon (1), a change to auto
  // stores 1, and the effective type stays 1.
  if (type == FRAME_AUTO && s.frameType != FRAME_AUTO) s.autoFrameType = s.frameType;
  s.frameType = type;
}

int VarneSystem_getAutoFrameType() { return MessageFlow_state().autoFrameType; }
void VarneSystem_setAutoFrameType(int type) { MessageFlow_state().autoFrameType = type; }

int VarneSystem_getEffectiveFrameType() {
  const MessageFlowState& s = MessageFlow_state();
  return s.frameType == FRAME_AUTO ? s.autoFrameType : s.frameType;
}

bool VarneSystem_isVerticalText() { return MessageFlow_state().verticalText != 0; }
void VarneSystem_setVerticalText(int flag) { MessageFlow_state().verticalText = flag; }
const std::u16string& VarneSystem_getMessageFrameName() { return MessageFlow_state().frameName; }
void VarneSystem_markFrameDirty() { MessageFlow_state().frameDirty = 1; }
void VarneSystem_setWindowAlphaOverride(float alpha) { MessageFlow_state().windowAlphaOverride = alpha; }

float VarneSystem_getWindowAlpha() {
  float alpha = MessageFlow_state().windowAlphaOverride;
  // An override of 0 counts as set and hides the window; only a negative one falls back to the
  // configuration, where an opacity of 80 gives 0.8.
  return alpha >= 0.0f ? alpha : static_cast<float>(Config_getMessageOpacity()) / 100.0f;
}

void VarneSystem_setMessageFrame(const char16_t* text) {
  MessageFlowState& s = MessageFlow_state();
  std::u16string_view whole = orEmpty(text);
  size_t question = whole.find(u'?');
  // Without a question mark the whole text is the name. "Normal?A=1" splits into "normal" and
  // "?A=1": only the name is folded, and the query keeps its case.
  std::u16string name(whole.substr(0, question));
  for (char16_t& c : name) c = U16_Fold(c);
  std::u16string query = question == std::u16string_view::npos ? u"" : std::u16string(whole.substr(question));
  std::u16string frame = name + query;
  // The limit covers name and query together and is checked before the file lookup, so an overlong
  // text is only logged and shows no box.
  if (frame.size() > kFrameNameUnits) {
    DebugLog(u"! VarneSystem_setMessageFrame: %s is longer than %d characters\n", frame.c_str(),
             static_cast<int>(kFrameNameUnits));
    return;
  }
  // The query takes no part in the lookup. A text of only a query checks normal.svg, while the
  // stored frame name keeps its empty name part.
  std::u16string file = u"messageframe\\" + (name.empty() ? std::u16string(u"normal") : name) + u".svg";
  std::u16string path;
  if (!VarneSystem_screenFileExists(file.c_str(), &path)) {
    AppWnd_messageBox(Fmt_String(Translation_get(kFrameError), name.c_str()).c_str(), MB_OK);
    return;
  }
  // The comparison ignores case, so a query that differs only in case keeps the stored spelling
  // and causes no reload.
  if (U16_IEquals(frame, s.frameName)) return;
  s.frameName = frame;
  s.frameDirty = 1;
}

int VarneSystem_readMessageFrame(StreamIO* stream) {
  MessageFlowState& s = MessageFlow_state();
  char16_t* name = WStr_Read(stream);
  int32_t type = 0, vertical = 0, autoType = 0;
  bool ok = name && VarneSystem_readI32(stream, &type) && VarneSystem_readI32(stream, &vertical) &&
            VarneSystem_readI32(stream, &autoType);
  // Nothing is set until all four values have been read. The type is written directly, without the
  // copying into the auto type that VarneSystem_setFrameType does, because the stream brings its
  // own auto type.
  if (ok) {
    s.frameType = type;
    s.verticalText = vertical;
    s.autoFrameType = autoType;
    VarneSystem_setMessageFrame(name);
  } else {
    DebugLog(u"! VarneSystem_readMessageFrame: the stream ends early\n");
  }
  // Freed on both paths; after a failed name read it is null, which free accepts. The result tells
  // only whether the stream was read whole, not whether the name was accepted.
  free(name);
  return ok ? 1 : 0;
}

bool VarneSystem_isWaitingClick() { return MessageFlow_state().waitingClick != 0; }

void VarneSystem_beginBalloonBlock() { MessageFlow_state().balloonBlock = 1; }
bool VarneSystem_inBalloonBlock() { return MessageFlow_state().balloonBlock != 0; }
void VarneSystem_endBalloonBlock() { MessageFlow_state().balloonBlock = 0; }
bool VarneSystem_isSystemWait() { return MessageFlow_state().systemWait != 0; }
