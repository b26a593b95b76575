// The system layer "VARNESYSTEM": its command table, fades, voice wait and ducking timers, save
// and load events, the tag built by commands; the load hooks and the voice routine.
//
// Sections: state and small helpers; fades, voice and ducking; image block and queries; load
// hooks; the command table; the class.
#include "adv/flow/varne_system_layer.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>

#include "adv/flow/adv_command.h"
#include "adv/stage/chara.h"
#include "adv/tag/chara_commands.h"
#include "adv/stage/layer_tags.h"
#include "adv/stage/media_path.h"
#include "adv/flow/message_flow.h"
#include "adv/message/message_log.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/message/select.h"
#include "adv/tag/system_commands.h"
#include "adv/tag/tag_parser.h"
#include "adv/message/text_state.h"
#include "adv/flow/varne_flows.h"
#include "effects/effect_screen.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "scene/screen_ids.h"
#include "script/processor.h"
#include "script/script_address.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/game_commands.h"
#include "shell/process.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_mixer.h"
#include "mixer/sound_path.h"
#include "mixer/system_sound.h"
#include "stream/stream_io.h"
#include "system/config.h"
#include "adv/save/save_data.h"
#include "adv/save/save_file.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace {

// All these timers run on the one system layer, so the ids must stay distinct: VarneSystem_onTimer
// picks the handler by id alone. Fade in and fade out share a handler, which reads the direction
// from the id.
constexpr int kTimerVoiceWait = 2, kTimerFadeIn = 3, kTimerFadeOut = 4, kTimerFade = 9, kTimerVoiceEnd = 10,
              kTimerDuck = 100;
constexpr int kPointerEntries = 32;

// A voice takes the state from off to falling, held, rising and back to off. A new voice sets it
// to falling from any state, and VarneSystem_endVoiceDuck may turn falling straight into rising.
enum DuckState : int { DUCK_OFF = 0, DUCK_FALLING = 1, DUCK_HELD = 2, DUCK_RISING = 3 };

// The single instance behind state(). It owns the two XML nodes, which are deleted before their
// pointers are replaced; the layer pointer is not owned.
struct LayerState {
  FrameLayer* self = nullptr;         // the created layer (weak: the tree owns it)
  XmlNode* building = nullptr;        // the tag of SYSCMD_TAG_START .. SYSCMD_TAG_ISSUE
  uint32_t fadeNotify = 0;            // layer handle told when a SYSCMD_SCRIPT_FADE fade ends; 0 none
  int fadeDirection = 0;              // 1 faded (fading) out, 0 in
  // Set before a fade out begins and cleared only after a fade in has finished, while
  // fadeDirection already changes at the start of either.
  int fadedOut = 0;
  int fadeDuration = 0;               // milliseconds of the running blocking fade
  int duckState = DUCK_OFF;
  uint32_t duckStart = 0;             // engine time the duck phase counts from
  float duckLevel = 1;                // 1 no ducking, 0 fully ducked
  XmlNode* imageBlockTag = nullptr;   // the opening "imgblk" tag
  int32_t values[2] = {};             // command 108
  int32_t pointers[kPointerEntries] = {};  // SYSCMD_POINTER (script cells as given)
  // Replaces the platform clock when set; null means platformLocalTime is used.
  bool (*localTime)(VarneLocalTime* out) = nullptr;
};

LayerState& state() {
  static LayerState s;
  return s;
}

bool platformLocalTime(VarneLocalTime* out) {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1 here.
  if (!localtime_r(&now, &parts)) return false;
  *out = {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
  return true;
}

FrameLayer* fadeLayer() { return FrameLayer_GetItem(FrameLayer_getRoot(), SCREEN_FADE); }
FrameLayer* gameScreen() { return System_GetScreen(SCREEN_GAME); }
FrameLayer* charaLayer() { return Cutin2_getCharaSystem(); }

void setFadeAlpha(float alpha) {
  if (FrameLayer* fade = fadeLayer()) FrameLayer_setAlpha(fade, alpha);
}

// A text argument: a script's command carries a script address, the engine's a host pointer.
const char16_t* textArg(FrameLayer* layer, int code, intptr_t value) {
  if (!value) return nullptr;
  // Script values are 32-bit addresses and must be resolved; casting one straight to a host
  // pointer would read unrelated memory.
  if (VarneSystem_isScriptCommand(layer, code)) return Script_ResolveText(static_cast<uint32_t>(value));
  return reinterpret_cast<const char16_t*>(value);
}

const char16_t* orEmpty(const char16_t* text) { return text ? text : u""; }

// A layer argument as a handle, so that it can be looked up safely later.
uint32_t layerArg(FrameLayer* layer, int code, intptr_t value) {
  if (!value) return 0;
  // A script already passes a handle, so it is kept as it is; only the engine's pointer has to be
  // turned into one.
  if (VarneSystem_isScriptCommand(layer, code)) return static_cast<uint32_t>(value);
  return VarneSystem_layerHandle(reinterpret_cast<FrameLayer*>(value));
}

// A null name is looked up as the empty name, so callers need no check of their own.
int charaOf(const char16_t* name) { return Chara_find(orEmpty(name)); }

// ---- timers ----

void onFadeTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  LayerState& s = state();
  uint32_t elapsed = Clock_now() - timer->startTime;
  // Skipping ends the fade on the next tick, whatever time is left.
  if (elapsed >= static_cast<uint32_t>(s.fadeDuration) || System_IsSkipping()) {
    // After a fade in the layer is hidden; after a fade out it stays visible, because it is what
    // covers the screen.
    if (!s.fadeDirection) FrameLayer_SetVisible(fadeLayer(), 0);
    FrameLayer_killTimer(layer, kTimerFade);
    // Ends the modal loop in which VarneSystem_fade is waiting.
    App_EndModal(0);
    // Pinning the time to the duration makes the last alpha exactly 0 or 1 even when the tick
    // comes late or the fade was skipped.
    elapsed = static_cast<uint32_t>(s.fadeDuration);
  }
  // A duration below 1 counts as finished, which avoids dividing by zero. With 500 ms and 125
  // elapsed x is 0.25, giving alpha 0.25 when fading out and 0.75 when fading in.
  float x = s.fadeDuration < 1 ? 1.0f : static_cast<float>(elapsed) / static_cast<float>(s.fadeDuration);
  setFadeAlpha(s.fadeDirection ? x : 1 - x);
}

// The script's one-second fade (SYSCMD_SCRIPT_FADE): timer 3 fades in, timer 4 out.
void onScriptFadeTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  LayerState& s = state();
  int id = timer->id;
  uint32_t elapsed = Clock_now() - timer->startTime;
  if (elapsed > 1000) {
    if (id == kTimerFadeIn) FrameLayer_SetVisible(fadeLayer(), 0);
    FrameLayer_killTimer(layer, id);
    // Releases the script that scriptFade put to wait with System_Await.
    VarneSystem_resumeContext();
    if (s.fadeNotify) {
      // The handle is copied and cleared before the message goes out, so a receiver that starts
      // another fade with its own handle does not have that one wiped.
      uint32_t handle = s.fadeNotify;
      s.fadeNotify = 0;
      // A layer that has gone since the fade began no longer resolves, and the notice is then
      // dropped.
      if (FrameLayer* notify = VarneSystem_layerFromHandle(handle))
        FrameLayer_SendMessage(notify, SYSCMD_FADE_ENDED_NOTICE, id == kTimerFadeOut ? 1 : 0, 0);
    }
    elapsed = 1000;
  }
  float x = static_cast<float>(elapsed) / 1000.0f;
  // Only the alpha is moved here; fadeDirection and fadedOut belong to VarneSystem_fade, so
  // VarneSystem_isFadedOut does not report a script fade.
  setFadeAlpha(id == kTimerFadeIn ? 1 - x : x);
}

void onVoiceWaitTimer(FrameLayer* layer) {
  if (System_IsSkipping()) SoundChannel_StopVoice(0);
  // The timer goes on only while both hold: the system wait is still on and the voice still plays.
  // If either ends, the wait is closed and the timer removed.
  if (VarneSystem_isSystemWait() && SoundChannel_IsPlaying(VOICE_CHANNEL)) return;
  VarneSystem_endSystemWait();
  FrameLayer_killTimer(layer, kTimerVoiceWait);
}

void onVoiceEndTimer(FrameLayer* layer) {
  if (System_IsSkipping()) SoundChannel_StopVoice(0);
  // VarneSystem_waitVoiceEnd waits on this timer, so it has to live until the voice channel is
  // quiet.
  if (SoundChannel_IsPlaying(VOICE_CHANNEL)) return;
  SoundChannel_FadeStop(VOICE_CHANNEL, 300);
  FrameLayer_killTimer(layer, kTimerVoiceEnd);
}

// The mixer thread reads the level (VarneSystem_getDuckFactor) while the duck timer moves it;
// each move has its next pass run at once.
void setDuckLevel(LayerState& s, float level) {
  // The level is stored before the mixer is told, so that the pass this triggers already sees the
  // new value.
  std::atomic_ref<float>(s.duckLevel).store(level);
  SoundMixer_kindVolumesChanged();
}

void onDuckTimer(FrameLayer* layer) {
  LayerState& s = state();
  // Time along the current ramp. The start may lie in the past, so that a ramp can begin partway
  // when ducking is reversed.
  uint32_t c = Clock_now() - s.duckStart;
  switch (s.duckState) {
    case DUCK_FALLING:
      if (c > 299) {
        s.duckState = DUCK_HELD;
        // Clamped so that the held level is exactly 0. Before that the level falls evenly: 150 ms
        // gives 0.5.
        c = 300;
      }
      setDuckLevel(s, 1.0f - static_cast<float>(c) / 300.0f);
      break;
    case DUCK_HELD:
      // The held phase has no time limit; it polls the voice channel, and the rise begins on a
      // later tick.
      if (!SoundChannel_IsPlaying(VOICE_CHANNEL)) VarneSystem_endVoiceDuck();
      break;
    case DUCK_RISING:
      if (c > 999) {
        s.duckState = DUCK_OFF;
        FrameLayer_killTimer(layer, kTimerDuck);
        // The rise takes a full second against 300 ms for the fall: 250 ms gives 0.25, and the
        // clamp makes the last level exactly 1.
        c = 1000;
      }
      setDuckLevel(s, static_cast<float>(c) / 1000.0f);
      break;
    // In the off state there is nothing to move, so a timer still running is removed.
    default: FrameLayer_killTimer(layer, kTimerDuck); break;
  }
}

// ---- commands ----

int32_t localTimePart(int part) {
  LayerState& s = state();
  VarneLocalTime now{};
  // When the clock cannot be read the answer is 0, the same as for an unknown part.
  if (!(s.localTime ? s.localTime : platformLocalTime)(&now)) return 0;
  DebugLog(u"time = %02d:%02d:%02d\n", now.hour, now.minute, now.second);
  switch (part) {
    // Scripts get the C library's counting, so the offsets added in platformLocalTime are taken
    // off again: 2024 gives 124, and January gives 0.
    case LOCAL_TIME_YEAR: return now.year - 1900;
    case LOCAL_TIME_MONTH: return now.month - 1;
    case LOCAL_TIME_DAY: return now.day;
    case LOCAL_TIME_HOUR: return now.hour;
    case LOCAL_TIME_MINUTE: return now.minute;
    case LOCAL_TIME_SECOND: return now.second;
    default: return 0;
  }
}

// A script's context gets the slot text in its text arena (the previous answer's text released);
// the engine gets the host text.
intptr_t slotText(FrameLayer* layer, int code, int slot) {
  const char16_t* text = System_getSlotName(slot);
  if (!VarneSystem_isScriptCommand(layer, code)) return reinterpret_cast<intptr_t>(text);
  ScenarioProcessor* context = VarneSystem_currentContext();
  if (!context) return 0;
  // The address of the state serves as a unique key for this unit's text in the arena. Only one
  // text is held under it, so an address returned earlier is no longer valid after the next query.
  auto owner = reinterpret_cast<uintptr_t>(&state());
  ScriptText_Release(context, owner);
  return ScriptText_Put(context, owner, text);
}

void setResumePoint(const char16_t* name, int store) {
  if (ScenarioProcessor* context = VarneSystem_currentContext())
    ScenarioProcessor_SetMark(context, orEmpty(name), store ? 1 : 0);
  // The result is set to 0 even when there is no context to mark.
  VarneSystem_setResult(0);
}

void showMask(const char16_t* name) {
  std::u16string path;
  // A name that does not resolve leaves the current mask in place.
  if (!MediaPath_resolveMask(u"", orEmpty(name), &path)) return;
  // The clock stands still during the load, so the time spent reading the file does not eat into
  // running fades and timers.
  Clock_pause(1);
  EffectScreen_loadMask(System_GetScreen(SCREEN_EFFECT), path.c_str());
  Clock_pause(0);
}

void scriptFade(FrameLayer* layer, int out, uint32_t notify) {
  if (FrameLayer* fade = fadeLayer()) FrameLayer_SetVisible(fade, 1);
  // Both directions are stopped first; otherwise an earlier opposite fade would go on writing the
  // same alpha.
  FrameLayer_killTimer(layer, kTimerFadeIn);
  FrameLayer_killTimer(layer, kTimerFadeOut);
  FrameLayer_setTimer(layer, out ? kTimerFadeOut : kTimerFadeIn);
  // Replaces the handle of a fade that was cut short, so only the newer fade's layer is told of an
  // end.
  state().fadeNotify = notify;
  System_Await();
}

void startTag(const char16_t* name) {
  LayerState& s = state();
  // A tag that was started but never issued is freed here, so the last start wins.
  XmlNode_delete(s.building);
  s.building = XmlNode_create(orEmpty(name), nullptr);
}

void dispatchBuiltTag() {
  LayerState& s = state();
  XmlNode* node = s.building;  // taken first: a handler may start another
  s.building = nullptr;
  if (!node) return;
  ScenarioTag_dispatch(node);
  XmlNode_delete(node);
}

// The expression without a final "_f" part.
std::u16string expressionOf(const char16_t* text) {
  std::u16string expression = orEmpty(text);
  size_t last = expression.rfind(u'_');
  // Only the last part counts: "smile_f" becomes "smile", "smile_f2" stays whole, and "_f" alone
  // becomes empty, which the expression command ignores.
  if (last != std::u16string::npos && expression.compare(last, std::u16string::npos, u"_f") == 0) expression.resize(last);
  return expression;
}

}  // namespace

// ---- fades, voice and ducking ----

void VarneSystem_setTextMode(int mode) {
  if (mode < 0 || mode > 3) return;
  // Mode 3 is auto mode. It is left before the mode changes and entered after, so setting 3 while
  // already in 3 leaves and enters it again.
  if (TextState_getTextMode() == 3) VarneSystem_leaveAutoMode();
  TextState_setTextMode(mode);
  if (mode == 3) VarneSystem_enterAutoMode();
}

void VarneSystem_fade(int out, int milliseconds) {
  LayerState& s = state();
  out = out ? 1 : 0;
  // Already in, or on the way to, the wanted state: returns at once without waiting and without
  // restarting the ramp.
  if (out == s.fadeDirection) return;
  if (FrameLayer* fade = fadeLayer()) {
    // The starting alpha is set before the layer is shown, so the value left by the last fade is
    // not seen for a frame.
    FrameLayer_setAlpha(fade, out ? 0.0f : 1.0f);
    FrameLayer_SetVisible(fade, 1);
  }
  s.fadeDirection = out;
  if (out) s.fadedOut = 1;
  s.fadeDuration = milliseconds;
  DebugLog(u"begin fade %s %d\n", out ? u"out" : u"in", milliseconds);
  // The timer needs the system layer to run on; without it the modal loop would have nothing to
  // end it.
  if (s.self && milliseconds > 0) {
    FrameLayer_setTimer(s.self, kTimerFade);
    // Blocks here until onFadeTimer reports the end, so callers can rely on the fade being
    // complete when this function returns.
    App_ModalLoop();
  } else {  // nothing to wait for (or no system layer to run the timer): the fade's end at once
    setFadeAlpha(out ? 1.0f : 0.0f);
    if (!out) FrameLayer_SetVisible(fadeLayer(), 0);
  }
  if (!out) s.fadedOut = 0;
  DebugLog(u"end fade %s\n", out ? u"out" : u"in");
}

bool VarneSystem_isFadedOut() { return state().fadedOut != 0; }

void VarneSystem_waitVoiceEnd() {
  FrameLayer* self = state().self;
  if (!self) return;
  FrameLayer_setTimer(self, kTimerVoiceEnd);
  // Blocks the caller, unlike VarneSystem_beginVoiceWait, which returns at once and leaves the
  // ending to its timer.
  App_waitTimer(self, kTimerVoiceEnd, 0);
}

void VarneSystem_beginVoiceWait() {
  if (FrameLayer* self = state().self) FrameLayer_setTimer(self, kTimerVoiceWait);
  VarneSystem_beginSystemWait();
}

void VarneSystem_beginVoiceDuck() {
  LayerState& s = state();
  s.duckState = DUCK_FALLING;
  if (s.self) FrameLayer_setTimer(s.self, kTimerDuck);
  // The start is moved back to match the present level, so the volume does not jump. At level 0.4
  // that is 180 ms, and 1 - 180/300 is 0.4 again.
  s.duckStart = Clock_now() - static_cast<uint32_t>((1.0f - s.duckLevel) * 300.0f);
}

void VarneSystem_endVoiceDuck() {
  LayerState& s = state();
  // Ignored when rising or off. From off the duck timer is not running, so a rise begun there
  // would not advance.
  if (s.duckState != DUCK_FALLING && s.duckState != DUCK_HELD) return;
  s.duckState = DUCK_RISING;
  // Moved back in the same way for the slower rise: a fall broken off at level 0.5 starts 500 ms
  // into the second.
  s.duckStart = Clock_now() - static_cast<uint32_t>(s.duckLevel * 1000.0f);
}

float VarneSystem_getDuckLevel() { return state().duckLevel; }
// Maps the level 0 to 1 onto a factor of 0.5 to 1, so full ducking halves the volume and does not
// silence it. The load is atomic because the mixer thread calls this.
float VarneSystem_getDuckFactor() { return 0.5f + 0.5f * std::atomic_ref<float>(state().duckLevel).load(); }

void VarneSystem_playVoice(const char16_t* name, float volume) {
  if (!name) return;
  std::u16string key;
  // Muting goes by the character in the voice name; a name that yields no character passes this
  // check.
  if (VoiceName_Character(name, &key) && Config_isVoiceMutedFor(key.c_str())) return;
  if (System_IsSkipping()) return;
  // Comes after the mute and skip checks, so the character layer is not told of a voice that will
  // not be played.
  CharaLayer_voiceStart(name);
  // Ducking starts only if the voice really began; otherwise the other sounds would dip for
  // nothing.
  if (SoundChannel_PlayVoiceVolume(name, volume)) VarneSystem_beginVoiceDuck();
}

void VarneSystem_playVoiceFull(const char16_t* name) { VarneSystem_playVoice(name, 1.0f); }
void VarneSystem_stopVoice() { SoundChannel_StopVoice(500); }

// ---- image block and queries ----

XmlNode* VarneSystem_queryLayer(const char16_t* text) {
  XmlNode* query = TagParser_parse(text);
  if (!query) return nullptr;
  // Stays null when there is no root or no match. The query tag is only a search pattern and is
  // freed either way; the result is not a copy for the caller to free.
  XmlNode* found = nullptr;
  if (FrameLayer* root = Cutin2_get()) found = Cutin2_getLayerOfTag(root, query);
  XmlNode_delete(query);
  return found;
}

void VarneSystem_keepImageBlockTag(XmlNode* tag) {
  LayerState& s = state();
  // Takes ownership of the new tag and frees the old one, so the tag passed in must not be the one
  // already held.
  XmlNode_delete(s.imageBlockTag);
  s.imageBlockTag = tag;
}

void VarneSystem_beginImageBlock() {
  VarneSystem_clearEffectMarks();
  VarneSystem_setEffectSkip(1);
  // Uses the tag handed over through VarneSystem_keepImageBlockTag, which therefore has to be
  // called before the block begins.
  ScenarioTag_transition(state().imageBlockTag);
}

void VarneSystem_endImageBlock() {
  VarneSystem_clearEffectMarks();
  VarneSystem_setEffectSkip(0);
  ScenarioTag_waitTransition();
  // The tag is freed only after the transition has been waited for.
  VarneSystem_keepImageBlockTag(nullptr);
  Cutin2_clearItemFlag();
}

void VarneSystem_clearCharaLayers() { Chara_emitClearAll(); }

// ---- load hooks ----

void VarneSystem_beginLoad() {
  FrameLayer_SetFocus(nullptr);
  // Input, shortcuts and auto-save are switched here and switched back in VarneSystem_endLoad or
  // VarneSystem_endLoadToNextSelect, so every load that begins must reach one of those two.
  Input_setEnabled(false);
  VarneSystem_lockShortcuts(0);
  VarneSystem_setAutoSaveAllowed(0);
  // The key table is taken away as well; the two end functions do not put it back.
  FrameLayer_setAccelerators(nullptr, nullptr, 0);
  SoundChannel_StopBgm(300);
  SoundChannel_StopSe(1000);
  SoundChannel_StopVoice(500);
  SystemSound_PlayByName(u"load2");
  FrameLayer_popAllModals();
}

void VarneSystem_endLoad() {
  Cutin2_clearItemFlag();
  for (ScenarioProcessor* context = VarneSystem_currentContext(); context; context = context->parent)
    DebugLog(u"context %d\n", context->id);
  // This fade blocks, so input and shortcuts come back only once the picture is fully visible.
  VarneSystem_fade(0, 500);
  VarneSystem_setAutoSaveAllowed(1);
  VarneSystem_lockShortcuts(1);
  Input_setEnabled(true);
}

void VarneSystem_endLoadToNextSelect() {
  VarneSystem_setAutoSaveAllowed(1);
  VarneSystem_lockShortcuts(1);
  Input_setEnabled(true);
  // There is no fade in on this path; the scene skip starts last, after input is enabled again.
  SceneSkip_start();
}

void VarneSystem_restartGame(FrameLayer*, int slot) {
  // The fade out finishes before anything is torn down, so the load happens behind the covered
  // screen.
  VarneSystem_fade(1, 500);
  VarneSystem_beginLoad();
  SaveData_loadSlot(slot);
  VarneSystem_endLoad();
  App_restartLoop();
}

// ---- the command table ----

intptr_t VarneSystem_command(FrameLayer* layer, int code, WPARAM wparam, LPARAM lparam) {
  LayerState& s = state();
  // Narrowed to int so that negative script values keep their sign.
  int index = static_cast<int>(wparam);
  intptr_t pointer = lparam;
  // Arguments are turned into text only in the cases that ask for it, because other commands carry
  // a number or a layer in the same place.
  auto text = [&] { return textArg(layer, code, pointer); };
  auto name = [&] { return textArg(layer, code, static_cast<intptr_t>(wparam)); };
  switch (code) {
    case SYSCMD_RETURN_TO_MAIN:
      VarneSystem_popContext();
      // The pop comes first, so it is the context beneath that goes back to its "title" mark and
      // is resumed.
      if (ScenarioProcessor* context = VarneSystem_currentContext()) ScenarioProcessor_ReturnToMark(context, u"title");
      VarneSystem_resumeContext();
      // The case has no return of its own and depends on this call not coming back; otherwise
      // control would run on into the next case.
      App_restartLoop();  // does not return
    case SYSCMD_SET_FOLDER: VarneSystem_SetFolder(index, orEmpty(text())); return 0;
    case SYSCMD_TEXT_MODE: VarneSystem_setTextMode(index); return 0;
    case SYSCMD_SET_CG:
      VarneSystem_setCurrentCG(orEmpty(text()));
      // The hook runs after the new name is stored, so it can read the current CG.
      GameScreen_hook(SYSHOOK_CG_CHANGED);
      VarneSystem_clearCharaLayers();
      return 0;
    case SYSCMD_CHAR_SPEED: TextState_setCharMs(index, static_cast<int>(pointer)); return 0;
    case SYSCMD_FONT_SIZE: TextState_setFontSize(index); return 0;
    // A negative time becomes 0; converted to unsigned it would turn into a wait of weeks.
    case SYSCMD_WAIT: GameTimer_waitMs(index > 0 ? static_cast<uint32_t>(index) : 0); return 0;
    case SYSCMD_SET_VALUES:
      s.values[0] = index;
      s.values[1] = static_cast<int32_t>(pointer);
      return 0;
    case SYSCMD_SET_FPS: System_setFPS(index); return 0;
    case SYSCMD_SHOW_MASK: showMask(text()); return 0;
    case SYSCMD_SELECT_CLEAR: Select_clear(); return 0;
    case SYSCMD_SELECT_ADD:
      // The high word must be non-zero for the choice to be added, and the low word is its number:
      // 0x10005 adds choice 5, plain 5 adds nothing.
      if (static_cast<uint32_t>(wparam) >> 16) Select_add(index & 0xFFFF, orEmpty(text()));
      return 0;
    case SYSCMD_SELECT_BEGIN: Select_begin(0); return 0;
    case SYSCMD_FRAME_VISIBILITY: FrameLayer_SendMessage(gameScreen(), GAME_CMD_FRAME_VISIBILITY, wparam, lparam); return 0;
    case SYSCMD_PUSH_CONTEXT: return VarneSystem_pushContext(index, orEmpty(text()));
    case SYSCMD_NEW_GAME:
      VarneSystem_resetForNewGame();
      // Posted rather than called, because the return to the main script restarts the loop and
      // this command should finish first.
      FrameLayer_postCommand(layer, SYSCMD_RETURN_TO_MAIN, wparam, 0);
      return 0;
    case SYSCMD_VOICE:
    case SYSCMD_VOICE_FULL: {
      const char16_t* voice = orEmpty(text());
      // The log gets the voice before playback is decided, so a muted or skipped line is still
      // recorded with its voice.
      MessageLog_setCurrentVoice(voice);
      VarneSystem_playVoiceFull(voice);
      return 0;
    }
    case SYSCMD_TIMER_START: System_setTimerWaitStart(GameTimer_now()); return 0;
    case SYSCMD_TIMER_WAIT: System_TimerWait(index); return 0;
    case SYSCMD_VOICE_WAIT: VarneSystem_beginVoiceWait(); return 0;
    case SYSCMD_SCRIPT_FADE: scriptFade(layer, index, layerArg(layer, code, pointer)); return 0;
    case SYSCMD_BGM_LOOP:
    case SYSCMD_BGM_LOOP2: SoundChannel_SetBgmLoop(index); return 0;
    case SYSCMD_LOCAL_TIME: return localTimePart(index);
    case SYSCMD_BGM_PLAY:
      // Asking for the track already set does nothing, so the music does not start over.
      if (index != SoundChannel_GetBgm()) {
        SoundChannel_SetBgm(index);
        SoundChannel_RestartBgm(static_cast<int>(pointer));
      }
      return 0;
    case SYSCMD_BGM_STOP: SoundChannel_StopBgm(System_IsSkipping() ? 0 : static_cast<int>(pointer)); return 0;
    case SYSCMD_SE_PLAY:
      if (!System_IsSkipping() && index > 0) {
        SoundChannel_SetSe(index);
        SoundChannel_RestartSe();
      }
      return 0;
    case SYSCMD_CHARA_TOUCH: Chara_touch(charaOf(name())); return 0;
    case SYSCMD_CHARA_UNSHOW: {
      const char16_t* who = name();
      // A missing or empty name is passed on as -1 instead of being looked up.
      Chara_unshow(who && *who ? Chara_find(who) : -1);
      return 0;
    }
    case SYSCMD_CHARA_DRESS:
      if (const char16_t* dress = text(); dress && *dress) Chara_setDress(charaOf(name()), dress);
      return 0;
    case SYSCMD_CHARA_EXPRESSION: {
      std::u16string expression = expressionOf(text());
      if (!expression.empty()) Chara_setExpression(charaOf(name()), expression.c_str());
      return 0;
    }
    case SYSCMD_CHARA_104: FrameLayer_SendMessage(charaLayer(), CHARA_CMD_SCRIPT_104, static_cast<WPARAM>(charaOf(name())), lparam); return 0;
    case SYSCMD_GAME_SCREEN_1011: FrameLayer_SendMessage(gameScreen(), GAME_CMD_SCRIPT_1011, wparam, 1); return 0;
    case SYSCMD_RESUME_POINT: setResumePoint(name(), static_cast<int>(pointer)); return 0;
    case SYSCMD_MOVE_CHARA: FrameLayer_SendMessage(charaLayer(), CHARA_CMD_MOVE_CHARA, static_cast<WPARAM>(charaOf(name())), lparam); return 0;
    case SYSCMD_MOVE_PLACE:
    case SYSCMD_MOVE_ACCEL:
    case SYSCMD_MOVE_TIME:
    // Relies on these four codes and their character-layer counterparts running in the same order
    // without gaps, as the offset is simply carried over.
    case SYSCMD_MOVE_GO: FrameLayer_SendMessage(charaLayer(), CHARA_CMD_MOVE_PLACE + (code - SYSCMD_MOVE_PLACE), wparam, lparam); return 0;
    case SYSCMD_CHARA_PLACE: Chara_setPlace(charaOf(name()), static_cast<int>(pointer)); return 0;
    case SYSCMD_GAME_SCREEN_1023: FrameLayer_SendMessage(gameScreen(), GAME_CMD_SCRIPT_1023, wparam, lparam); return 0;
    case SYSCMD_SLOT_TEXT:
    case SYSCMD_SLOT_TEXT2: return slotText(layer, code, index);
    case SYSCMD_SET_SLOT_NAME: System_setSlotName(index, orEmpty(text())); return 0;
    case SYSCMD_GAME_SCREEN_5001: FrameLayer_SendMessage(gameScreen(), GAME_CMD_FRAME_5001, wparam, lparam); return 0;
    case SYSCMD_SETUP: Setup(orEmpty(text())); return 1;
    case SYSCMD_SPEAKER: {
      const char16_t* speaker = text();
      // Text in the second argument wins, even when empty; only a null text falls back to the name
      // in the slot given by the first.
      MessageLog_setCurrentName(speaker ? speaker : System_getSlotName(index));
      return 0;
    }
    case SYSCMD_FONT_POSITION: TextState_setFontPosition(index); return 0;
    case SYSCMD_TEXT_COLOR:
      TextState_setUserColor(0);
      TextState_setTextColor(static_cast<uint32_t>(wparam));
      FrameLayer_SendMessage(gameScreen(), GAME_CMD_TEXT_COLOR, 0, static_cast<LPARAM>(static_cast<uint32_t>(wparam)));
      return 0;
    case SYSCMD_ANOTHER_STORY: VarneSystem_setAnotherStoryIndex(index); return 0;
    case SYSCMD_GAME_SCREEN_1037:
      FrameLayer_SendMessage(gameScreen(), GAME_CMD_SCRIPT_1037, wparam, lparam);
      VarneSystem_setAnotherStoryIndex(index);
      return 0;
    case SYSCMD_SAVE_VALUE: VarneSystem_setSaveValue(index); return 0;
    case SYSCMD_IMAGE_BLOCK:
      if (index)
        VarneSystem_beginImageBlock();
      else
        VarneSystem_endImageBlock();
      return 0;
    case SYSCMD_POINTER:
      // Indexes outside 0 to 31 are ignored, which keeps a script from writing past the table.
      if (index >= 0 && index < kPointerEntries) s.pointers[index] = static_cast<int32_t>(pointer);
      return 0;
    case SYSCMD_SE_LOOP: SoundChannel_SetSeLoop(index); return 0;
    case SYSCMD_CG_FILTER:
      VarneSystem_setCGFilter(orEmpty(text()));
      // The filter is stored first, so that the refreshed layers pick up the new one.
      Cutin2_refreshCgLayers();
      return 0;
    case SYSCMD_CHAR_FILTER:
      VarneSystem_setCharFilter(orEmpty(text()));
      Cutin2_refreshCharaLayers();
      return 0;
    case SYSCMD_LAYER_WAIT:
      // Only -1 means waiting for the background layer; other negative values become a wait of 0
      // ms.
      if (static_cast<int32_t>(pointer) == -1)
        tag(u"<layerwait parent='back' id='bg' type='svg'>");
      else
        GameTimer_waitMs(pointer > 0 ? static_cast<uint32_t>(pointer) : 0);
      return 0;
    case SYSCMD_PAGE_END:
    case SYSCMD_PAGE_END2: VarneSystem_pageEnd(); return 0;
    case SYSCMD_MESSAGE_END: VarneSystem_messageEnd(); return 0;
    case SYSCMD_MESSAGE_SHOW: VarneSystem_messageShow(); return 0;
    case SYSCMD_MESSAGE_BEGIN: VarneSystem_messageBegin(static_cast<int32_t>(pointer)); return 0;
    case SYSCMD_TAG_START: startTag(name()); return 0;
    case SYSCMD_TAG_ATTR:
      // An attribute that arrives with no tag started is dropped.
      if (s.building) XmlNode_addAttr(s.building, orEmpty(name()), orEmpty(text()));
      return 0;
    case SYSCMD_TAG_ISSUE: dispatchBuiltTag(); return 0;
    case SYSCMD_MOVIE: tag(u"<movie src='%s'>", orEmpty(text())); return 0;
    case SYSCMD_ENTER_LABEL: VarneSystem_enterLabel(orEmpty(text())); return 0;
    case SYSCMD_MESSAGE_FRAME: VarneSystem_setMessageFrame(orEmpty(text())); return 0;
    case SYSCMD_EFFECT_SHOWN: return Config_isEffectShown(index) ? 1 : 0;
    case SYSCMD_CHARA_120: FrameLayer_SendMessage(charaLayer(), CHARA_CMD_SCRIPT_120, wparam, lparam); return 0;
    case SYSCMD_LOCK_SHORTCUTS: VarneSystem_lockShortcuts(index); return 0;
    case SYSCMD_AUTO_SAVE_ALLOWED: VarneSystem_setAutoSaveAllowed(index); return 0;
    case SYSCMD_RETURN_TO_TITLE: VarneSystem_returnToTitle();  // does not return
    case SYSCMD_CANCEL_POINT: setResumePoint(u"cancel", 0); return 0;
    default: return 0;
  }
}

// ---- the class ----

void VarneSystem_onStreamEvent(FrameLayer*, int event, intptr_t, void* data) {
  auto* stream = static_cast<StreamIO*>(data);
  switch (event) {
    case LAYER_EVENT_LOAD_STATE:
      // The state is reset before reading, so nothing from the running game survives beside the
      // loaded values.
      VarneSystem_resetForNewGame();
      VarneSystem_Read_StreamIO(stream);
      break;
    case LAYER_EVENT_SAVE_STATE: {
      int before = StreamIO_Tell(stream);
      // An event handler has no return value, so a failed write is reported to the save file
      // through this call.
      if (!VarneSystem_writeStreamIO(stream)) SaveFile_layerPartFailed();
      DebugLog(u"VarneSystem_writeStreamIO = %d\r\n", StreamIO_Tell(stream) - before);
      break;
    }
    case LAYER_EVENT_RESET:
      VarneSystem_resetForNewGame();
      GameScreen_hook(SYSHOOK_RESET);
      break;
    default: break;
  }
}

void VarneSystem_onTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  switch (timer->id) {
    case kTimerVoiceWait: onVoiceWaitTimer(layer); break;
    case kTimerFadeIn:
    case kTimerFadeOut: onScriptFadeTimer(layer, timer); break;
    case kTimerFade: onFadeTimer(layer, timer); break;
    case kTimerVoiceEnd: onVoiceEndTimer(layer); break;
    case kTimerDuck: onDuckTimer(layer); break;
    default: break;
  }
}

FrameLayer* VarneSystem_create(FrameLayer* parent, int id) {
  // The class is registered on the first creation only; later calls find it and go straight to
  // making the layer.
  if (!FrameLayer_findClass(u"VARNESYSTEM")) {
    FrameLayerClass c{};
    std::u16string(u"VARNESYSTEM").copy(c.name, 31);
    c.onCreate = [](FrameLayer*) { return 1; };
    c.onDestroy = [](FrameLayer* layer) {
      // Cleared only if it still points at the layer being destroyed, so the end of an older layer
      // does not disconnect a newer one.
      if (state().self == layer) state().self = nullptr;
    };
    c.onEvent = VarneSystem_onStreamEvent;
    c.onCommand = VarneSystem_command;
    c.onTimer = VarneSystem_onTimer;
    FrameLayer_registerClass(&c);
  }
  FrameLayer* layer = FrameLayer_create(u"VARNESYSTEM", id, parent);
  // A failed creation keeps the previous layer as the target of the timers.
  if (layer) state().self = layer;
  return layer;
}

void VarneSystem_setLocalTimeForTests(bool (*now)(VarneLocalTime* out)) { state().localTime = now; }

void VarneSystem_resetLayerForTests() {
  LayerState& s = state();
  XmlNode_delete(s.building);
  XmlNode_delete(s.imageBlockTag);
  // Overwriting the state frees nothing, so the owned nodes are deleted first. The layer pointer
  // and the test clock are forgotten too, and fades finish at once until a layer is created again.
  s = LayerState{};
}
