// The message flow (begin, show, page end, click, end), the frame
// preparation of a message and the message frame's selection and application. The system layer
// of the presentation turns the script's message commands into these calls.
#include <cstdlib>

#include "adv/adv_command.h"
#include "adv/adv_overlays.h"
#include "adv/board.h"
#include "adv/chara.h"
#include "adv/layer_tags.h"
#include "adv/message_flow.h"
#include "adv/message_log.h"
#include "adv/message_window.h"
#include "adv/quick_jump.h"
#include "adv/save_data.h"
#include "adv/scenario_tag.h"
#include "adv/scene_root.h"
#include "adv/tag_queue.h"
#include "adv/text_state.h"
#include "adv/varne_flows.h"
#include "adv/varne_message.h"
#include "adv/word_balloon.h"
#include "base/wstr.h"
#include "format/translation.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "shell/clock.h"
#include "shell/game_commands.h"
#include "shell/process.h"
#include "shell/windows.h"
#include "mixer/sound_channel.h"
#include "stream/stream_forms.h"
#include "svg/svg_layer2.h"
#include "system/config.h"
#include "system/game_state.h"
#include "system/varne_system.h"

namespace {

// The limit counts the lower-cased name and its query together.
constexpr size_t kFrameNameUnits = 28;  // "%s_bg" of it must fit 31 characters
constexpr int kTextModeNormal = 0;
constexpr int kTextModeSync = 1;
constexpr const char16_t* kFrameError = u"メッセージフレーム指定エラー (%s)";

// A null text becomes an empty one, because building a string_view from a null pointer is
// undefined.
const char16_t* orEmpty(const char16_t* text) { return text ? text : u""; }

// The concrete frame type of an auto frame, chosen by the speaker.
void chooseAutoFrame() {
  // Works on the state directly and leaves frameType at auto, so the choice is made anew for each
  // message. A blank name, or one that no character owns, gives the normal frame.
  MessageFlowState& s = MessageFlow_state();
  const char16_t* name = MessageLog_getCurrentName();
  int chosen = FRAME_NORMAL;
  int chara = -1;
  if (!WStr_IsBlank(name)) {
    chara = Chara_findByBalloonName(name);
    if (chara >= 0) {
      int mode = Chara_getMessageType(chara);
      // Message type 0 picks the balloon and 1 the window. Another value keeps the type that the
      // previous choice left, so such a character speaks in whichever frame was used last.
      chosen = mode == 0 ? FRAME_BALLOON : mode == 1 ? FRAME_NORMAL : s.autoFrameType;
    }
  }
  if (chosen != s.autoFrameType) {
    // The window is hidden only on the change to balloons. While balloons stay chosen, this is not
    // repeated for each message.
    if (chosen == FRAME_BALLOON) MessageWindow_hide();
    s.autoFrameType = chosen;
  }
  // Runs even when the type did not change, since the speaker may be a different character from
  // the last one.
  if (chosen == FRAME_BALLOON && chara >= 0) Chara_setWordBalloonChara(name);
}

}  // namespace

// The one instance is built with the header's start values at the first call. Callers keep the
// reference, and a test reset assigns into the same object, so held references stay valid.
MessageFlowState& MessageFlow_state() {
  static MessageFlowState s;  // main thread only
  return s;
}

void MessageFlow_resetForTests() { MessageFlow_state() = MessageFlowState{}; }

// ---- the state and the message frame ----

int VarneSystem_getFrameType() { return MessageFlow_state().frameType; }

void VarneSystem_setFrameType(int type) {
  MessageFlowState& s = MessageFlow_state();
  // The second test matters when auto is set twice: without it the auto type would become 2
  // itself, and the effective type would then match no concrete frame.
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
  // An override of 0 counts as a real value, fully transparent; only a negative one falls back to
  // the setting. An opacity of 70 gives 0.7.
  return alpha >= 0.0f ? alpha : static_cast<float>(Config_getMessageOpacity()) / 100.0f;
}

void VarneSystem_setMessageFrame(const char16_t* text) {
  MessageFlowState& s = MessageFlow_state();
  std::u16string_view whole = orEmpty(text);
  size_t question = whole.find(u'?');
  // Without a question mark the position is npos, and substr then takes the whole text as the
  // name.
  std::u16string name(whole.substr(0, question));
  // Only the name is folded. The query keeps its letter case, since its values go to the document
  // as written.
  for (char16_t& c : name) c = U16_Fold(c);
  std::u16string query = question == std::u16string_view::npos ? u"" : std::u16string(whole.substr(question));
  std::u16string frame = name + query;
  if (frame.size() > kFrameNameUnits) {
    DebugLog(u"! VarneSystem_setMessageFrame: %s is longer than %d characters\n", frame.c_str(),
             static_cast<int>(kFrameNameUnits));
    return;
  }
  // The check uses the name without its query. An empty name is looked up as "normal", but the
  // stored frame name stays empty.
  std::u16string file = u"messageframe\\" + (name.empty() ? std::u16string(u"normal") : name) + u".svg";
  std::u16string path;
  if (!VarneSystem_screenFileExists(file.c_str(), &path)) {
    AppWnd_messageBox(Fmt_String(Translation_get(kFrameError), name.c_str()).c_str(), MB_OK);
    return;
  }
  // The comparison also ignores case in the query, so "big?a=B" after "big?a=b" returns here and
  // the earlier spelling stays stored.
  if (U16_IEquals(frame, s.frameName)) return;
  s.frameName = frame;
  s.frameDirty = 1;
}

void VarneSystem_applyMessageFrame() {
  MessageFlowState& s = MessageFlow_state();
  uint32_t colour = Config_getWindowColor();
  int colourSwitch = Config_getWindowColorEnabled() ? 1 : 0;
  // Returns before the seen colour values are updated, so a colour changed during a fast-forward
  // is still noticed at the first call after it. A dirty flag likewise stays set.
  if (SceneSkip_isActive()) return;
  if (colour != s.seenWindowColor || colourSwitch != s.seenColorSwitch) {
    s.seenWindowColor = colour;
    s.seenColorSwitch = colourSwitch;
    s.frameDirty = 1;
  }
  if (!s.frameDirty) return;
  // Cleared before the loads, whose outcome is not looked at: a document that fails to load is not
  // tried again until something marks the frame dirty.
  s.frameDirty = 0;
  FrameLayer* message = Cutin2_getMessage();
  VarneMessage_loadFrame(message, s.frameName.c_str());
  // The companion document is named after the frame's name part and takes the same query.
  size_t query = s.frameName.find(u'?');
  std::u16string background = s.frameName.substr(0, query) + u"_bg";
  if (query != std::u16string::npos) background += s.frameName.substr(query);
  std::u16string path;
  VarneMessage_frameFileName(background.c_str(), &path);
  FrameLayer* second = Cutin2_getMessage2();
  SVGLayer2_loadWithSuffix(second, path.c_str(), nullptr);
  // Played, paused and played again: the document's clock starts over at 0.
  SVGLayer2_play(second);
  SVGLayer2_pause(second);
  SVGLayer2_play(second);
}

int VarneSystem_readMessageFrame(StreamIO* stream) {
  MessageFlowState& s = MessageFlow_state();
  char16_t* name = WStr_Read(stream);
  int32_t type = 0, vertical = 0, autoType = 0;
  // The reads stop at the first failure. The state is touched only when all four values have
  // arrived, so a short stream leaves the previous frame settings whole.
  bool ok = name && VarneSystem_readI32(stream, &type) && VarneSystem_readI32(stream, &vertical) &&
            VarneSystem_readI32(stream, &autoType);
  if (ok) {
    // Assigned directly and not through VarneSystem_setFrameType, because the auto type comes from
    // the stream and needs no seeding.
    s.frameType = type;
    s.verticalText = vertical;
    s.autoFrameType = autoType;
    VarneSystem_setMessageFrame(name);
  } else {
    DebugLog(u"! VarneSystem_readMessageFrame: the stream ends early\n");
  }
  // The name is freed on both paths; free accepts the null of a failed read. The result tells only
  // whether the stream was complete, so a name that VarneSystem_setMessageFrame refuses still
  // gives 1.
  free(name);
  return ok ? 1 : 0;
}

// ---- message flow ----

void VarneSystem_messageBegin(int32_t message) {
  // The log goes first, because the preparation at the end asks it for the current speaker when
  // the frame type is auto.
  MessageLog_begin(message);
  GameScreen_hook(SYSHOOK_MESSAGE_BEGIN);
  GameScreen_hook(SYSHOOK_MESSAGE_BEGIN2);
  VarneSystem_prepareMessageFrame();
}

void VarneSystem_prepareMessageFrame() {
  // The choice must come before the switch, which reads the auto type through the effective type.
  if (VarneSystem_getFrameType() == FRAME_AUTO) chooseAutoFrame();
  switch (VarneSystem_getEffectiveFrameType()) {
    case FRAME_BALLOON:
      if (SceneSkip_isActive()) break;
      // Leftover temporary balloons go before the new text is set, so that the text does not share
      // the screen with them.
      WordBalloon_removeTemporary();
      WordBalloonList_setText();
      break;
    case FRAME_BOARD:
      VarneSystem_applyMessageFrame();
      TextState_setFrameVisible(true);
      MessageWindow_updateShown();
      // The post is added during a fast-forward too; only the frame application above skips itself
      // then.
      BBS_addPost();
      break;
    case FRAME_NORMAL:
      // Set before the fast-forward test, so the window's text keeps up with the script while
      // frame and style are left alone.
      VarneMessage_setTextFromState();
      if (SceneSkip_isActive()) break;
      VarneSystem_applyMessageFrame();
      VarneMessage_applyStyle();
      break;
    default: break;
  }
}

void VarneSystem_messageShow() {
  VarneSystem_autoSkipCheck();
  MessageLog_nextSegment();
  VarneSystem_playMessageAt(0);
}

void VarneSystem_pageEnd() {
  // In sync mode a page end does nothing at all: no automatic wait, no quick save and no click
  // wait.
  if (TextState_getTextMode() == kTextModeSync) return;
  VarneSystem_startAutoWait();
  SaveData_quickSave();
  // Inside a balloon block the script runs on without a click, so several balloons can be on
  // screen together.
  if (!MessageFlow_state().balloonBlock) VarneSystem_waitClick();
}

void VarneSystem_waitClick() {
  MessageFlowState& s = MessageFlow_state();
  TextState_clearFullTextRequest();
  SceneSkip_checkStop();
  VarneSystem_setSavePoint(1);
  // Advancing and dropping both return at once unless this flag is set, so it marks the context as
  // one that a click may resume.
  s.waitingClick = 1;
  System_Await();
  FrameLayer_setTimer(System_GetScreen(SCREEN_GAME), 0);
  QuickJump_step();
}

void VarneSystem_advanceMessage() {
  MessageFlowState& s = MessageFlow_state();
  if (!s.waitingClick) return;
  VarneSystem_playVoiceTimeline();
  if (TextState_getTextMode() == kTextModeNormal && Config_getVoiceCut()) {
    CharaLayer_voiceStop(MessageLog_getCurrentVoice());
    SoundChannel_StopVoice(300);
  }
  // Cleared before the context resumes, so a new wait reached from there is not wiped afterwards,
  // and a second click for the same page finds nothing to do.
  s.waitingClick = 0;
  VarneSystem_resumeContext();
  VarneSystem_setSavePoint(0);
}

void VarneSystem_dropClickWait() {
  MessageFlowState& s = MessageFlow_state();
  if (!s.waitingClick) return;
  s.waitingClick = 0;
  VarneSystem_setSavePoint(0);
}

void VarneSystem_messageEnd() {
  VarneSystem_nextText();
  MessageLog_clearNameFlag();
  MessageLog_commit();
  VarneSystem_clearAutoSaved();
  switch (VarneSystem_getEffectiveFrameType()) {
    case FRAME_NORMAL:
      // Within a balloon block the window's text outlives the message.
      if (!MessageFlow_state().balloonBlock) VarneMessage_clearText();
      break;
    case FRAME_BALLOON: WordBalloon_removeTemporary(); break;
    default: break;
  }
}

bool VarneSystem_isWaitingClick() { return MessageFlow_state().waitingClick != 0; }

int VarneSystem_playMessageAt(int position) {
  // The position is kept so that VarneSystem_playMessage can start the same text again without
  // being told where.
  MessageFlow_state().playPosition = position;
  return VarneSystem_playMessage();
}

int VarneSystem_playMessage() {
  int position = MessageFlow_state().playPosition;
  switch (VarneSystem_getEffectiveFrameType()) {
    case FRAME_NORMAL:
      VarneMessage_playFromScript(position);
      return 1;
    case FRAME_BALLOON:
      // No balloon was prepared during a fast-forward, so there is none to play.
      if (SceneSkip_isActive()) return 0;
      WordBalloonList_playLast(position);
      return 1;
    default: return 0;
  }
}

bool VarneSystem_isRevealDone() {
  // Only the window's reveal is asked about; balloons and the board count as finished at once.
  if (VarneSystem_getEffectiveFrameType() != FRAME_NORMAL) return true;
  return VarneMessage_isRevealDone();
}

void VarneSystem_clearMessage() {
  // Clears both kinds whatever the current type is, since an auto frame may have switched between
  // them.
  VarneMessage_clearText();
  WordBalloon_removeTemporary();
}

void VarneSystem_resetFrameContent() {
  switch (VarneSystem_getEffectiveFrameType()) {
    case FRAME_NORMAL:
      ScenarioTag_faceclear(nullptr);
      MessageWindow_hide();
      break;
    case FRAME_BOARD: BBS_reset(); break;
    default: break;
  }
}

void VarneSystem_beginBalloonBlock() { MessageFlow_state().balloonBlock = 1; }
bool VarneSystem_inBalloonBlock() { return MessageFlow_state().balloonBlock != 0; }
void VarneSystem_endBalloonBlock() { MessageFlow_state().balloonBlock = 0; }
bool VarneSystem_isSystemWait() { return MessageFlow_state().systemWait != 0; }

void VarneSystem_beginSystemWait() {
  MessageFlowState& s = MessageFlow_state();
  // A repeated begin must not suspend the context again: one end resumes it once.
  if (s.systemWait) return;
  s.systemWait = 1;
  System_Await();
}

void VarneSystem_endSystemWait() {
  MessageFlowState& s = MessageFlow_state();
  if (!s.systemWait) return;
  s.systemWait = 0;
  VarneSystem_resumeContext();
}

void VarneSystem_updateFrameUI() {
  TextState_onClick();
  AutoMode_syncIndicator();
  TagQueue_poll();
}
int VarneSystem_startAutoWait() {
  MessageFlowState& s = MessageFlow_state();
  if (!VarneSystem_isAutoMode()) return 0;
  // Zero is set before the voice test, so while a voice plays VarneSystem_checkAutoAdvance waits
  // for the channel and not for an old time.
  s.autoWait = 0;
  if (SoundChannel_IsPlaying(VOICE_CHANNEL)) return 0;
  s.autoWaitStart = Clock_now();
  s.autoWait = MessageLog_currentVoiceLength();
  return 1;
}

int VarneSystem_checkAutoAdvance() {
  const MessageFlowState& s = MessageFlow_state();
  if (!VarneSystem_isAutoMode()) return 0;
  // With a start at 5000 and a wait of 2000, the page is due once the clock reads 7000. A wait of
  // 0 is due as soon as the voice channel is silent.
  bool due = s.autoWait > 0 ? static_cast<int64_t>(Clock_now() - s.autoWaitStart) >= s.autoWait
                            : !SoundChannel_IsPlaying(VOICE_CHANNEL);
  if (!due) return 0;
  VarneSystem_advanceMessage();
  return 1;
}
