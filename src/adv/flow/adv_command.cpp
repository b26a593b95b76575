#include "adv/flow/adv_command.h"

#include <deque>

#include "adv/message/adv_overlays.h"
#include "adv/message/scene_root.h"
#include "adv/message/select.h"
#include "adv/message/varne_message.h"
#include "adv/flow/varne_system_layer.h"
#include "base/hooks.h"
#include "format/translation.h"
#include "mixer/sound_channel.h"
#include "mixer/system_sound.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "shell/windows.h"
#include "stream/stream_io.h"
#include "adv/save/save_data.h"
#include "adv/save/save_file.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace {

constexpr int kAnswerYes = 6;

struct CommandState {
  int menuDisabled = 0;
  std::deque<StreamIO*> ring;  // oldest first
  StreamIO* pending = nullptr;
};

CommandState& cmd() {
  static CommandState s;  // main thread
  return s;
}

bool sceneReplay() { return Hook_call(ScreensServices_get(), &ScreensServices::SceneMode_isReplaying); }

// A box on the current screen with the translated text: the game's own when the screens
// provide it, else the system's. 6 yes (or OK), 7 no.
int ask(const char16_t* type, const char16_t* text) {
  const char16_t* shown = Translation_get(text);
  const ScreensServices& screens = ScreensServices_get();
  if (screens.MessageBox_show)
    return screens.MessageBox_show(screens.user, System_GetScreen(System_getCurrentScreenId()), type, shown);
  bool question = U16_IEquals(type, u"mb_yesno");
  int answer = AppWnd_messageBox(shown, question ? MB_YESNO : MB_OK);
  return answer == IDYES || (!question && answer == IDOK) ? 6 : 7;
}

// The question of a command: sound 0, the menu disabled while it is open and again enabled on
// "no". True on "yes" (the menu then stays disabled for the command to enable).
bool confirm(const char16_t* question) {
  VarneSystem_PlaySystemSE(SYSTEM_SE_OK);
  VarneSystem_Menu_disable();
  if (ask(u"mb_yesno", question) == kAnswerYes) return true;
  VarneSystem_Menu_enable();
  return false;
}

int newestQuickSave() {
  const SaveSlotSettings& slots = Setup_saveSlotSettings();
  return SaveData_findNewestSlot(slots.quickSave, slots.quickSave + slots.saveFileParPage - 1);
}

void closeStream(StreamIO*& stream) {
  if (stream) StreamIO_Close(stream);
  stream = nullptr;
}

}  // namespace

// ---- predicates ----

bool AdvCommand_isEnabled() { return !cmd().menuDisabled && Input_isEnabled(); }
bool AdvCommand_canUse() { return AdvCommand_isEnabled() && !SceneSkip_isActive(); }
bool AdvCommand_canUseAlias() { return AdvCommand_canUse(); }
bool AdvCommand_canResume() { return VarneSystem_isAutoSaveAllowed() && !sceneReplay(); }
bool AdvCommand_canSave() { return AdvCommand_canUse() && AdvCommand_canResume(); }
bool AdvCommand_canQuickSave() { return AdvCommand_isEnabled() && VarneSystem_isGameInProgress(); }
bool AdvCommand_canBacklog() {
  return AdvCommand_canUse() && VarneSystem_isAutoSaveAllowed() && VarneSystem_canSave();
}
bool AdvCommand_canSkip() { return AdvCommand_canBacklog() && VarneSystem_canQuickSave(); }
bool AdvCommand_canMenu() { return AdvCommand_canUse() && !sceneReplay() && !Select_isActive(); }
bool AdvCommand_canNextSelect() { return AdvCommand_isEnabled() && SceneSkip_canStart(); }
bool AdvCommand_canPrevSelect() { return AdvCommand_isEnabled() && PrevSelect_exists(); }
bool AdvCommand_hasQuickSave() { return AdvCommand_canResume() && newestQuickSave() >= 0; }
bool AdvCommand_canQuickLoad() {
  return AdvCommand_isEnabled() && AdvCommand_hasQuickSave() && System_GetScreen(SCREEN_GAME) != nullptr;
}

// ---- commands ----

void AdvCommand_quickLoad(int slot) {
  if (!AdvCommand_canQuickLoad()) return;
  if (slot == -1 && (slot = newestQuickSave()) < 0) return;
  // The menu is enabled again on every way out: a load restarts the main loop and does not come
  // back here, also when the file could not be loaded after all (nothing else would enable it).
  struct EnableOnExit {
    ~EnableOnExit() { VarneSystem_Menu_enable(); }
  } enable;
  if (SaveData_slotExists(slot)) {
    SystemSound_PlayByName(u"qload");
    VarneSystem_Menu_disable();
    if (ask(u"mb_yesno", u"クイックロードしますか？") == kAnswerYes) SaveData_loadSlotFromMenu(slot);
  } else {
    VarneSystem_Menu_disable();
    ask(u"mb_yes", u"クイックセーブファイルが存在しません。");
  }
}

void AdvCommand_nextSelect() {
  if (!SceneSkip_canStart()) {
    VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);
    return;
  }
  if (confirm(u"次の選択肢へ進みます。\nよろしいでしょうか？")) SceneSkip_start();
}

void AdvCommand_prevSelect() {
  if (!PrevSelect_exists()) return;
  if (!confirm(u"前の選択肢へ戻ります。\nよろしいでしょうか？")) return;
  CommandState& s = cmd();
  if (s.ring.empty()) {  // the box's wait may have let the ring go
    VarneSystem_Menu_enable();
    return;
  }
  // Held here while the fades and the load run: a quit inside them unwinds through this frame,
  // and the snapshot (out of the ring by then) is closed on the way.
  struct Held {
    StreamIO* stream;
    ~Held() { closeStream(stream); }
  } snapshot{s.ring.back()};
  s.ring.pop_back();
  VarneSystem_fade(1, 300);
  VarneSystem_beginLoad();
  loadStreamIO(snapshot.stream);
  VarneSystem_endLoad();
  VarneSystem_fade(0, 300);
  closeStream(s.pending);
  s.pending = snapshot.stream;
  snapshot.stream = nullptr;
  VarneSystem_Menu_enable();  // the restored game takes commands again
}

void AdvCommand_nextScene() {
  SystemSound_PlayByName(u"jump");
  if (!confirm(u"次のシーンへ進みます。\nよろしいでしょうか？")) return;
  SceneSkip_setSceneSkip();
  SceneSkip_start();
}

void AdvCommand_resetAutoSave() {
  if (!confirm(u"オートセーブデータを初期化します。\nよろしいでしょうか？")) return;
  SaveData_clearAutoSlots();
  VarneSystem_Menu_enable();
}

void AdvCommand_resetQuickSave() {
  if (!confirm(u"クイックセーブデータを初期化します。\nよろしいでしょうか？")) return;
  SaveData_clearQuickSlots();
  VarneSystem_Menu_enable();
}

void VarneSystem_Menu_disable() { cmd().menuDisabled = 1; }
void VarneSystem_Menu_enable() { cmd().menuDisabled = 0; }
bool VarneSystem_Menu_isDisabled() { return cmd().menuDisabled != 0; }

// ---- fast-forward ----

bool SceneSkip_isAllowed() {
  return !FrameLayer_modalTop() && !Select_isActive() && VarneSystem_isGameInProgress() && VarneSystem_canSkipText();
}
bool SceneSkip_canStart() { return !SceneSkip_state().running && SceneSkip_isAllowed(); }

void SceneSkip_start() {
  SceneSkipState& s = SceneSkip_state();
  if (s.running || Select_isActive()) return;
  NowLoading_begin();
  Input_setEnabled(false);
  SoundChannel_FadeAllKeep();
  s.running = 1;
  s.startTime = Timer_GetTime();
  DebugLog(u"SceneSkip_start %s\n", s.sceneSkip ? u"scene" : u"choice");
}

void SceneSkip_stop() {
  if (!SceneSkip_state().running) return;
  SceneSkip_end();
  Cutin2_refreshLayers(0);
  VarneMessage_reloadFrame();
  SoundChannel_Resume();
  NowLoading_end();
  Input_setEnabled(true);
}

void SceneSkip_checkStop() {
  if (SceneSkip_state().running && !SceneSkip_isAllowed()) SceneSkip_stop();
}

void SceneSkip_end() {
  VarneSystem_Menu_enable();
  SceneSkip_state().running = 0;
}

void SceneSkip_stopSceneSkip() {
  if (!SceneSkip_state().sceneSkip) return;
  SceneSkip_clearSceneSkip();
  SceneSkip_stop();
}

// ---- previous-choice ring ----

bool PrevSelect_exists() { return !FrameLayer_modalTop() && !cmd().ring.empty(); }

void PrevSelect_capture() {
  CommandState& s = cmd();
  closeStream(s.pending);
  s.pending = savePrevSelect();
}

void PrevSelect_push() {
  CommandState& s = cmd();
  if (!s.pending) return;
  while (s.ring.size() >= size_t(PREV_SELECT_MAX)) {
    closeStream(s.ring.front());
    s.ring.pop_front();
  }
  s.ring.push_back(s.pending);
  s.pending = nullptr;
}

void PrevSelect_clear() {
  CommandState& s = cmd();
  for (StreamIO*& stream : s.ring) closeStream(stream);
  s.ring.clear();
  closeStream(s.pending);
}

int PrevSelect_count() { return int(cmd().ring.size()); }
bool PrevSelect_hasPending() { return cmd().pending != nullptr; }

// The streams are gone by now (the engine reset frees them first): the ring is only forgotten.
void AdvCommand_resetForTests() {
  cmd() = CommandState{};
  SceneSkip_state() = SceneSkipState{};
}
