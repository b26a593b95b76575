// The message flow (begin, show, page end, click, end) and the frame preparation of a message.
// The system layer of the presentation turns the script's message commands into these calls.
#include "adv/flow/adv_command.h"
#include "adv/message/adv_overlays.h"
#include "adv/message/board.h"
#include "adv/stage/chara.h"
#include "adv/stage/layer_tags.h"
#include "adv/flow/message_flow.h"
#include "adv/message/message_log.h"
#include "adv/message/message_window.h"
#include "adv/save/quick_jump.h"
#include "adv/save/save_data.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/tag/tag_queue.h"
#include "adv/message/text_state.h"
#include "adv/flow/varne_flows.h"
#include "adv/message/varne_message.h"
#include "adv/message/word_balloon.h"
#include "base/wstr.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "shell/clock.h"
#include "shell/game_commands.h"
#include "shell/process.h"
#include "shell/windows.h"
#include "mixer/sound_channel.h"
#include "system/config.h"
#include "system/game_state.h"
#include "system/varne_system.h"

namespace {

constexpr int kTextModeNormal = 0;
constexpr int kTextModeSync = 1;

// The concrete frame type of an auto frame, chosen by the speaker.
void chooseAutoFrame() {
  MessageFlowState& s = MessageFlow_state();
  const char16_t* name = MessageLog_getCurrentName();
  // A blank speaker, or a name that belongs to no character, ends up with the normal window.
  int chosen = FRAME_NORMAL;
  int chara = -1;
  if (!WStr_IsBlank(name)) {
    chara = Chara_findByBalloonName(name);
    if (chara >= 0) {
      int mode = Chara_getMessageType(chara);
      // Message type 0 gives the balloon and 1 the window. Other values keep the type chosen for
      // the message before, so the frame does not change.
      chosen = mode == 0 ? FRAME_BALLOON : mode == 1 ? FRAME_NORMAL : s.autoFrameType;
    }
  }
  if (chosen != s.autoFrameType) {
    if (chosen == FRAME_BALLOON) MessageWindow_hide();
    s.autoFrameType = chosen;
  }
  // Done even when the type stays the same, since two balloon messages in a row can have different
  // speakers.
  if (chosen == FRAME_BALLOON && chara >= 0) Chara_setWordBalloonChara(name);
}

// The per-pass advance check while the script waits for a click: skipping advances at once,
// else the auto mode decides.
void advanceOnClick() {
  // A modal layer on top holds back both the skip and the auto advance, so the message under a
  // dialog stays where it is.
  if (!VarneSystem_isWaitingClick() || FrameLayer_modalTop()) return;
  FrameLayer* screen = System_GetScreen(SCREEN_GAME);
  constexpr uint32_t kShown = FL_ENABLED | FL_VISIBLE;
  // Both bits must be set: a game screen that is visible but disabled does not skip here and falls
  // through to the auto check.
  if (screen && (screen->flags & kShown) == kShown && System_IsSkipping()) {
    VarneSystem_advanceMessage();
    return;
  }
  VarneSystem_checkAutoAdvance();
}

}  // namespace





// ---- message flow ----

void VarneSystem_messageBegin(int32_t message) {
  // The log comes first, because the automatic frame choice in the preparation reads the speaker's
  // name from it.
  MessageLog_begin(message);
  GameScreen_hook(SYSHOOK_MESSAGE_BEGIN);
  GameScreen_hook(SYSHOOK_MESSAGE_BEGIN2);
  VarneSystem_prepareMessageFrame();
}

void VarneSystem_prepareMessageFrame() {
  // An automatic frame is settled before the switch asks for the effective type, so that the
  // speaker of this message counts.
  if (VarneSystem_getFrameType() == FRAME_AUTO) chooseAutoFrame();
  switch (VarneSystem_getEffectiveFrameType()) {
    case FRAME_BALLOON:
      if (SceneSkip_isActive()) break;
      WordBalloon_removeTemporary();
      WordBalloonList_setText();
      break;
    case FRAME_BOARD:
      VarneSystem_applyMessageFrame();
      TextState_setFrameVisible(true);
      MessageWindow_updateShown();
      BBS_addPost();
      break;
    case FRAME_NORMAL:
      // The text is handed over even during a scene skip; the frame and the style are what the
      // skip leaves out.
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
  // In sync mode a page end neither saves nor waits, and the script runs on.
  if (TextState_getTextMode() == kTextModeSync) return;
  // The auto wait is set up before the click wait begins, since the per-pass check measures from
  // the start time stored here.
  VarneSystem_startAutoWait();
  SaveData_quickSave();
  // Inside a balloon block the page end does not stop the script; the closing wbblk tag makes the
  // one click wait for the block.
  if (!MessageFlow_state().balloonBlock) VarneSystem_waitClick();
}

void VarneSystem_waitClick() {
  MessageFlowState& s = MessageFlow_state();
  TextState_clearFullTextRequest();
  SceneSkip_checkStop();
  VarneSystem_setSavePoint(1);
  // This flag marks the wait as open. Advancing and dropping return at once without it, and both
  // clear it together with the save point.
  s.waitingClick = 1;
  System_Await();
  FrameLayer_setTimer(System_GetScreen(SCREEN_GAME), 0);
  QuickJump_step();
}

void VarneSystem_advanceMessage() {
  MessageFlowState& s = MessageFlow_state();
  // A second advance for the same wait stops here, so the voice is not cut and the context not
  // resumed twice.
  if (!s.waitingClick) return;
  VarneSystem_playVoiceTimeline();
  if (TextState_getTextMode() == kTextModeNormal && Config_getVoiceCut()) {
    CharaLayer_voiceStop(MessageLog_getCurrentVoice());
    SoundChannel_StopVoice(300);
  }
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
      // Within a balloon block the window keeps its text when a message ends.
      if (!MessageFlow_state().balloonBlock) VarneMessage_clearText();
      break;
    case FRAME_BALLOON: WordBalloon_removeTemporary(); break;
    default: break;
  }
}


int VarneSystem_playMessageAt(int position) {
  // The position is stored rather than passed on, so a later VarneSystem_playMessage alone starts
  // again from the same place.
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
      if (SceneSkip_isActive()) return 0;
      WordBalloonList_playLast(position);
      return 1;
    default: return 0;
  }
}

bool VarneSystem_isRevealDone() {
  // Frames other than the normal window report done at once, so code that waits for the reveal is
  // not held up by them.
  if (VarneSystem_getEffectiveFrameType() != FRAME_NORMAL) return true;
  return VarneMessage_isRevealDone();
}

void VarneSystem_clearMessage() {
  // Both are cleared without asking for the frame type, so text left from a type used earlier goes
  // too.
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


void VarneSystem_beginSystemWait() {
  MessageFlowState& s = MessageFlow_state();
  // The flag does not count: two begins are ended by one end, and an extra end does nothing.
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
  advanceOnClick();
  AutoMode_syncIndicator();
  TagQueue_poll();
}
int VarneSystem_startAutoWait() {
  MessageFlowState& s = MessageFlow_state();
  if (!VarneSystem_isAutoMode()) return 0;
  // Zero tells VarneSystem_checkAutoAdvance to go by the voice channel. It stays zero while a
  // voice plays, so the message advances when that voice ends.
  s.autoWait = 0;
  if (SoundChannel_IsPlaying(VOICE_CHANNEL)) return 0;
  s.autoWaitStart = Clock_now();
  s.autoWait = MessageLog_currentVoiceLength();
  return 1;
}

int VarneSystem_checkAutoAdvance() {
  const MessageFlowState& s = MessageFlow_state();
  if (!VarneSystem_isAutoMode()) return 0;
  // With a start of 1000 and a wait of 2500 the message is due once the clock reads 3500. With no
  // wait it is due as soon as the voice channel is silent.
  bool due = s.autoWait > 0 ? static_cast<int64_t>(Clock_now() - s.autoWaitStart) >= s.autoWait
                            : !SoundChannel_IsPlaying(VOICE_CHANNEL);
  if (!due) return 0;
  VarneSystem_advanceMessage();
  return 1;
}
