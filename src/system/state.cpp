// The system unit's game-wide state. Sections: the record and its plain fields; read
// tracking; auto and skip modes; effects, CG, filters and chapter; shortcuts and the system
// hook; cursor; widget sounds; screen shake; texts.
#include <cstdlib>
#include <new>

#include "base/hooks.h"
#include "platform/debug_log.h"
#include "platform/gfx/gfx_math.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "script/processor.h"
#include "script/program.h"
#include "shell/adv_services.h"
#include "shell/clock.h"
#include "shell/display.h"
#include "shell/effects_services.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "shell/shell_game.h"
#include "shell/windows.h"
#include "mixer/sound_channel.h"
#include "mixer/system_sound.h"
#include "stream/stream_forms.h"
#include "stream/stream_io.h"
#include "system/config.h"
#include "system/setup.h"
#include "system/system_internal.h"
#include "system/varne_system.h"

namespace {

// Keeps one game-wide record behind VarneSystem_state() and gives the rest of the program small
// functions to read and change it. Most setters just store, while a few also tell the shell, a
// screen or the message window, and they do so after the store so that the callee finds the new
// value. Read tracking ties the record to a label inside a script context's program: entering a
// label, stepping through its texts and the auto-skip check work as a chain, and
// VarneSystem_forgetContext has to run before that context is freed. Calls to the groups above go
// through service tables.
constexpr size_t kCgUnits = 259;
// The limits count UTF-16 units without a terminator, so a character outside the basic plane uses
// up two of them.
constexpr size_t kCgFolderUnits = 31;
constexpr size_t kChapterUnits = 259;
constexpr size_t kReadLabelUnits = 255;
constexpr size_t kUserNameUnits = 63;

// The shell's menu states follow some of these flags.
void configChanged() { System_configChanged(0); }

}  // namespace

// Writes the low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
// VarneSystem_readI32 depends on this order.
bool VarneSystem_writeI32(StreamIO* stream, int32_t value) {
  uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return StreamIO_Write(stream, bytes, 4) == 4;
}

// The top byte is widened to uint32_t before its shift, because as a plain int a byte of 0x80 or
// more would be shifted into the sign bit. On a short read *value keeps what it had.
bool VarneSystem_readI32(StreamIO* stream, int32_t* value) {
  uint8_t bytes[4];
  if (StreamIO_ReadFull(stream, bytes, 4) != 4) return false;
  *value = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
  return true;
}

// Built on the first call. The reference stays good for the whole run, even across
// VarneSystem_resetStateForTests, which rebuilds the record at the same address.
SystemState& VarneSystem_state() {
  static SystemState s;  // main thread only
  return s;
}

// Null counts as the empty text. The result can be one unit shorter than the limit: with limit 3,
// "ab" followed by a surrogate pair has 4 units, unit 2 is the pair's first half, so n drops to 2
// and "ab" is left.
std::u16string VarneSystem_cutText(const char16_t* text, size_t limit) {
  std::u16string out = text ? text : u"";
  if (out.size() <= limit) return out;
  size_t n = limit;
  if (n > 0 && out[n - 1] >= 0xD800 && out[n - 1] <= 0xDBFF) --n;  // keep the pair together
  out.resize(n);
  return out;
}

// ---- the record and its plain fields ----

bool VarneSystem_isGameInProgress() {
  SystemState& s = VarneSystem_state();
  // During an additional story the flag alone decides; "g_pro" belongs to the main program and is
  // not asked.
  if (Hook_call(ScreensServices_get(), &ScreensServices::AnotherStory_isActive)) return s.gameInProgress != 0;
  if (!s.gameInProgress) return false;
  uint32_t size = 0;
  uint8_t* pro = VarneSystem_findMainVar(u"g_pro", &size);
  if (!pro) return true;
  // Tests up to four bytes of the variable for a nonzero one, so byte order does not matter and a
  // variable shorter than four bytes is not overrun. A value of 256 has a zero low byte and is
  // still found through its second byte.
  for (uint32_t i = 0; i < size && i < 4; ++i)
    if (pro[i]) return true;
  return false;
}

void VarneSystem_setGameInProgress(int flag) {
  // Stored before the shell is told, as its menu states are worked out from these flags. The other
  // setters that end in configChanged keep the same order.
  VarneSystem_state().gameInProgress = flag;
  configChanged();
}

bool VarneSystem_isSavePoint() { return VarneSystem_state().savePoint != 0; }

void VarneSystem_setSavePoint(int flag) {
  VarneSystem_state().savePoint = flag;
  configChanged();
}

bool VarneSystem_isAutoSaveAllowed() { return VarneSystem_state().autoSaveAllowed != 0; }

void VarneSystem_setAutoSaveAllowed(int flag) {
  VarneSystem_state().autoSaveAllowed = flag;
  configChanged();
}

bool VarneSystem_canSave() {
  const SystemState& s = VarneSystem_state();
  // Takes the stored flag itself, not VarneSystem_isGameInProgress, so "g_pro" has no say in
  // whether saving is possible.
  return s.savePoint && !Hook_call(ScreensServices_get(), &ScreensServices::SceneMode_isReplaying) && s.gameInProgress;
}

void VarneSystem_clearAutoSaved() { VarneSystem_state().autoSaved = 0; }
bool VarneSystem_isEffectSkip() { return VarneSystem_state().effectSkip != 0; }
void VarneSystem_setEffectSkip(int flag) { VarneSystem_state().effectSkip = flag; }
int32_t VarneSystem_getSaveValue() { return VarneSystem_state().saveValue; }
void VarneSystem_setSaveValue(int32_t value) { VarneSystem_state().saveValue = value; }
int VarneSystem_getActiveScreenId() { return VarneSystem_state().activeScreenId; }
void VarneSystem_setActiveScreenId(int id) { VarneSystem_state().activeScreenId = id; }
void VarneSystem_setGameScreenId(int id) { VarneSystem_state().gameScreenId = id; }
void VarneSystem_setAnotherStoryIndex(int index) { VarneSystem_state().anotherStoryIndex = index; }

// ---- read tracking ----

void VarneSystem_enterLabel(const char16_t* name) {
  SystemState& s = VarneSystem_state();
  // Must come before the label is replaced: it steps the old label once more, which counts its
  // last text as read. Without it the final text of each label would stay unread.
  VarneSystem_nextText();
  s.readLabelName = VarneSystem_cutText(name, kReadLabelUnits);
  ScenarioProcessor* current = VarneSystem_currentContext();
  // A name the current context does not know gives null, and from then on every text counts as
  // read. The owner is kept beside the label so that VarneSystem_forgetContext can tell whose
  // program it points into.
  s.readLabel = !s.readLabelName.empty() && current ? ScenarioProcessor_GetLabel(current, s.readLabelName) : nullptr;
  s.readOwner = s.readLabel ? current : nullptr;
  s.readIndex = 0;
  VarneSystem_autoSkipCheck();
}

int VarneSystem_nextText() {
  SystemState& s = VarneSystem_state();
  if (!s.readLabel) return 0;
  ++s.readIndex;
  // The label's count only grows. With readCount 3, a second pass at indexes 0 to 2 leaves it
  // alone and those texts are read; at index 3 it stays 3, and 3 < 3 makes the text unread; index
  // 4 raises it to 4, so text 3 is read next time.
  if (s.readIndex >= s.readLabel->readCount) s.readLabel->readCount = s.readIndex;
  return s.readIndex;
}

bool VarneSystem_isCurrentTextRead() {
  const SystemState& s = VarneSystem_state();
  // An active scene skip outranks the tracking, so even a new text passes as read.
  if (Direct3D_sceneSkipActive()) return true;
  return !s.readLabel || s.readIndex < s.readLabel->readCount;
}

bool VarneSystem_canSkipText() { return Config_getSkipMode() == SKIP_ALL || VarneSystem_isCurrentTextRead(); }

// Drops the position without stepping the index, so unlike VarneSystem_enterLabel it does not
// count the current text as read. Clearing autoSkipRead lets the next read text trigger auto-skip
// again.
void VarneSystem_resetReadTracking() {
  SystemState& s = VarneSystem_state();
  s.readLabelName.clear();
  s.readLabel = nullptr;
  s.readOwner = nullptr;
  s.readIndex = 0;
  s.autoSkipRead = 0;
}

// Stores the label by name, since its pointer means nothing in another run. The name comes first,
// then the index; the index is not written once the name has failed.
int VarneSystem_writeReadPosition(StreamIO* stream) {
  const SystemState& s = VarneSystem_state();
  return WStr_Write(s.readLabelName.c_str(), stream) >= 0 && VarneSystem_writeI32(stream, s.readIndex) ? 1 : 0;
}

// The label is looked up again in the current context, so the contexts must be in place before
// this runs. Both values are read before anything is stored: a stream that ends early leaves the
// tracking as it was, though the stream has moved on.
int VarneSystem_readReadPosition(StreamIO* stream) {
  char16_t* name = WStr_Read(stream);
  int32_t index = 0;
  bool ok = name && VarneSystem_readI32(stream, &index);
  if (ok) {
    SystemState& s = VarneSystem_state();
    s.readLabelName = VarneSystem_cutText(name, kReadLabelUnits);
    s.readIndex = index;
    ScenarioProcessor* current = VarneSystem_currentContext();
    s.readLabel = !s.readLabelName.empty() && current ? ScenarioProcessor_GetLabel(current, s.readLabelName) : nullptr;
    s.readOwner = s.readLabel ? current : nullptr;
  } else {
    DebugLog(u"! VarneSystem_readReadPosition: the stream ends early\n");
  }
  // WStr_Read hands over a buffer from malloc; on failure it may be null, which free accepts.
  free(name);
  return ok ? 1 : 0;
}

// The label record lives in the context's program: a label of a context that goes away would
// dangle, so tracking keeps only its name.
void VarneSystem_forgetContext(ScenarioProcessor* context) {
  SystemState& s = VarneSystem_state();
  if (!context || s.readOwner != context) return;
  // The index stays along with the name, so a position written after this is still complete. Until
  // a label is found again, texts count as read and VarneSystem_nextText returns 0.
  s.readLabel = nullptr;
  s.readOwner = nullptr;
}

// ---- auto and skip modes ----

bool VarneSystem_isAutoMode() { return VarneSystem_state().autoMode != 0; }

int VarneSystem_enterAutoMode() {
  SystemState& s = VarneSystem_state();
  if (s.autoMode) return 0;
  // Set before the call so that the message window, if it asks for the mode, gets the new one. The
  // early return above spares it an update when nothing changes.
  s.autoMode = 1;
  Hook_call(AdvServices_get(), &AdvServices::MessageWindow_updateHidden);
  return 1;
}

int VarneSystem_leaveAutoMode() {
  SystemState& s = VarneSystem_state();
  if (!s.autoMode) return 0;
  s.autoMode = 0;
  Hook_call(AdvServices_get(), &AdvServices::MessageWindow_updateHidden);
  return 1;
}

void VarneSystem_setForceAutoMessage(int flag) { VarneSystem_state().forcedAutoMessage = flag; }

bool VarneSystem_isAutoMessage() {
  const SystemState& s = VarneSystem_state();
  return s.forcedAutoMessage ? true : Config_isAutoMSG();
}

bool VarneSystem_isSkipMode() { return VarneSystem_state().skipMode != 0; }

void SkipMode_enter(int flag) {
  SystemState& s = VarneSystem_state();
  // Brought to 0 or 1 so that the comparison holds for any nonzero flag: with skip mode on, a flag
  // of 5 becomes 1 and no sound is played again.
  int on = flag ? 1 : 0;
  if (s.skipMode == on) return;
  s.skipMode = on;
  if (on) {
    SoundChannel_StopSe(500);
    SystemSound_PlayByName(u"skip");
  } else {
    VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
  }
}

// A modal layer or an open choice only holds skipping back. The mode flag stays set, so skipping
// goes on once they are gone.
bool VarneSystem_isSkipModeActive() {
  return VarneSystem_state().skipMode && !FrameLayer_modalTop() && !Hook_call(AdvServices_get(), &AdvServices::Select_isActive);
}

void VarneSystem_autoSkipCheck() {
  SystemState& s = VarneSystem_state();
  if (Config_getSkipMode() != SKIP_AUTO) return;
  bool read = VarneSystem_isCurrentTextRead();
  // Posts on the change from unread to read, not for every read text: for unread, read, read,
  // unread, read the command goes out at the second and the fifth. With another skip setting the
  // function returns earlier and autoSkipRead keeps its old value.
  if (!s.autoSkipRead && read) Window_Post(ImageWnd_get(), WM_COMMAND, CMD_NEXT_CHOICE, 0);
  s.autoSkipRead = read ? 1 : 0;
}

// ---- effects, CG, filters and chapter ----

void VarneSystem_markCGEffect() { VarneSystem_state().cgEffect = 1; }
void VarneSystem_markCharaEffect() { VarneSystem_state().charaEffect = 1; }

void VarneSystem_clearEffectMarks() {
  VarneSystem_state().cgEffect = 0;
  VarneSystem_state().charaEffect = 0;
}

// effectSkip is enough by itself, while a CG or character mark counts only together with its own
// setting. The marks hold until VarneSystem_clearEffectMarks.
bool VarneSystem_shouldSkipEffect() {
  const SystemState& s = VarneSystem_state();
  return s.effectSkip || (s.cgEffect && Config_getCGEffectSkip()) || (s.charaEffect && Config_getCharaEffectSkip());
}

void VarneSystem_setCurrentCG(const char16_t* name) {
  SystemState& s = VarneSystem_state();
  s.currentCG = VarneSystem_cutText(name, kCgUnits);
  // The folder is copied now, so a later change of folder does not alter what is recorded for this
  // CG.
  s.currentCGFolder = VarneSystem_cutText(Setup_currentFolder(), kCgFolderUnits);
  Hook_call(ScreensServices_get(), &ScreensServices::CGMode_markSeen, static_cast<const char16_t*>(s.currentCG.c_str()));
}

const std::u16string& VarneSystem_getCurrentCG() { return VarneSystem_state().currentCG; }
const std::u16string& VarneSystem_getCurrentCGFolder() { return VarneSystem_state().currentCGFolder; }

int VarneSystem_setCGFilter(const char16_t* text) {
  SystemState& s = VarneSystem_state();
  std::u16string_view value = text ? text : u"";
  // A text that differs only in letter case counts as unchanged, and the old spelling is kept.
  // VarneSystem_setCharFilter, by contrast, stores whatever it is given and reports nothing.
  if (U16_IEquals(value, s.cgFilter)) return 0;
  s.cgFilter = value;
  return 1;
}

const std::u16string& VarneSystem_getCGFilter() { return VarneSystem_state().cgFilter; }
void VarneSystem_setCharFilter(const char16_t* text) { VarneSystem_state().charFilter = text ? text : u""; }
const std::u16string& VarneSystem_getCharFilter() { return VarneSystem_state().charFilter; }

void VarneSystem_setChapter(const char16_t* text) {
  SystemState& s = VarneSystem_state();
  s.chapter = VarneSystem_cutText(text, kChapterUnits);
  DebugLog(u"chapter : %s\n", s.chapter.c_str());
}

const std::u16string& VarneSystem_getChapter() { return VarneSystem_state().chapter; }

// ---- shortcuts and the system hook ----

bool VarneSystem_shortcutsEnabled() { return VarneSystem_state().shortcutLocks == 0; }

void VarneSystem_lockShortcuts(int release) {
  SystemState& s = VarneSystem_state();
  // Locks are counted, so two holders need two releases before shortcuts work again. The shell is
  // told each time, even after a refused release.
  if (!release) ++s.shortcutLocks;
  else if (s.shortcutLocks > 0) --s.shortcutLocks;
  else DebugLog(u"! VarneSystem_lockShortcuts: a release without a lock is ignored\n");
  configChanged();
}

bool VarneSystem_isShortcutListShown() { return VarneSystem_state().shortcutListShown != 0; }
void VarneSystem_setShortcutListShown(int flag) { VarneSystem_state().shortcutListShown = flag; }

void VarneSystem_setSystemHook(SystemHookFn hook, intptr_t argument) {
  VarneSystem_state().systemHook = hook;
  VarneSystem_state().hookArgument = argument;
}

int32_t VarneSystem_callSystemHook(int32_t code) {
  const SystemState& s = VarneSystem_state();
  // The argument given to VarneSystem_setSystemHook is passed along with each code, and the hook's
  // answer is returned as it is.
  return s.systemHook ? s.systemHook(code, s.hookArgument) : 0;
}

// ---- cursor ----

namespace {

// The pointer's picture: the arrow cursor (the system arrow until the unit's objects exist) or
// the invisible one.
void setSystemCursorVisible(bool visible) {
  SystemState& s = VarneSystem_state();
  if (visible) Window_SetCursor(s.arrowCursor);
  else Window_SetCursor(s.invisibleCursor ? s.invisibleCursor : Window_SystemCursor(CURSOR_BLANK));
}

}  // namespace

void VarneSystem_showCursor() {
  System_setCursorShown(true);
  if (CfgIni_getGDICursor()) {
    setSystemCursorVisible(true);
  } else {
    FrameLayer_SetVisible(System_GetScreen(SCREEN_CURSOR), 1);
    // The cursor layer draws the pointer in this mode, so the system cursor is blanked to avoid
    // showing two.
    setSystemCursorVisible(false);
  }
}

void VarneSystem_hideCursor() {
  System_setCursorShown(false);
  // Without the GDICursor setting just the layer is hidden; the system cursor keeps the picture it
  // was last given.
  if (CfgIni_getGDICursor()) setSystemCursorVisible(false);
  else FrameLayer_SetVisible(System_GetScreen(SCREEN_CURSOR), 0);
}

void VarneSystem_setArrowCursor() { setSystemCursorVisible(true); }
WindowCursor* VarneSystem_getArrowCursor() { return VarneSystem_state().arrowCursor; }

// ---- widget sounds ----

void VarneSystem_playUiSE(int event) {
  // Events with no case here, such as 2 to 4, are silent.
  switch (event) {
    case 0: VarneSystem_PlaySystemSE(SYSTEM_SE_OK); break;
    case 1: VarneSystem_PlaySystemSE(SYSTEM_SE_FOCUS); break;
    case 5: VarneSystem_PlaySystemSE(SYSTEM_SE_MOUSEOVER); break;
    default: break;
  }
}

void VarneSystem_playUiSE2(int event) {
  if (event == 0) VarneSystem_PlaySystemSE(SYSTEM_SE_PAGE);
  else VarneSystem_playUiSE(event);
}

// These numbers are notifications, a separate set from the events of VarneSystem_playUiSE. Event 6
// sounds whatever its argument is; event 10 needs argument 1.
void VarneSystem_playUiNotifySE(int event, int argument) {
  if (event == 6) VarneSystem_PlaySystemSE(SYSTEM_SE_FOCUS);
  else if (event == 10 && argument == 1) VarneSystem_PlaySystemSE(SYSTEM_SE_MOUSEOVER);
}

void VarneSystem_restoreFocus(FrameLayer* layer) {
  // Keeps the focus change from being heard. The two calls must stay paired: a return between them
  // would leave system sounds suppressed.
  SystemSound_Suppress(true);
  FrameLayer_SetFocus(layer);
  SystemSound_Suppress(false);
}

// ---- screen shake ----

void VarneSystem_createQuake() {
  // An earlier state is deleted first, so calling this twice does not leak one. If the service
  // gives null, the other shake functions do nothing.
  VarneSystem_freeQuake();
  VarneSystem_state().quake = Hook_call(EffectsServices_get(), &EffectsServices::Quake_create);
}

void VarneSystem_freeQuake() {
  SystemState& s = VarneSystem_state();
  if (s.quake) Hook_call(EffectsServices_get(), &EffectsServices::Quake_delete, s.quake);
  s.quake = nullptr;
}

void VarneSystem_setQuake(const char16_t* command) {
  if (void* quake = VarneSystem_state().quake) Hook_call(EffectsServices_get(), &EffectsServices::Quake_set, quake, command);
}

void VarneSystem_getQuakeMatrix(D3DXMATRIX* out) {
  // Filled first so that the caller gets a usable matrix, one that moves nothing, even without a
  // shake state.
  D3DXMatrixIdentity(out);
  if (void* quake = VarneSystem_state().quake) Hook_call(EffectsServices_get(), &EffectsServices::Quake_getMatrix, quake, out);
}

// Without a shake state nothing is written, not even a placeholder. VarneSystem_readQuake must
// therefore run under the same condition, or the values that follow in the stream are read from
// the wrong place.
void VarneSystem_saveQuake(StreamIO* stream) {
  if (void* quake = VarneSystem_state().quake) Hook_call(EffectsServices_get(), &EffectsServices::Quake_writeState, quake, stream);
}

void VarneSystem_readQuake(StreamIO* stream) {
  if (void* quake = VarneSystem_state().quake) Hook_call(EffectsServices_get(), &EffectsServices::Quake_readState, quake, stream);
}

// ---- texts ----

void VarneSystem_setUserName(int index, const char16_t* name) {
  if (index < 0 || index >= SYSTEM_SLOT_COUNT) return;
  VarneSystem_state().userNames[index] = VarneSystem_cutText(name, kUserNameUnits);
}

const char16_t* VarneSystem_getUserName(int index) {
  if (index < 0 || index >= SYSTEM_SLOT_COUNT) return u"";
  // Points into the record's own string: good until that name is set again or the record is reset.
  return VarneSystem_state().userNames[index].c_str();
}

void VarneSystem_resetUnitForTests() {
  // The worker stops first, so no job is running while the rest is taken down. The record goes
  // last, so the steps before it still find it filled.
  VarneSystem_resetWorkerForTests();
  VarneSystem_resetContextsForTests();
  VarneSystem_resetNativesForTests();
  Setup_resetForTests();
  CfgIni_resetForTests();
  Config_resetForTests();
  VarneSystem_resetStateForTests();
}

void VarneSystem_resetStateForTests() {
  SystemState& s = VarneSystem_state();
  // Destroyed and rebuilt in place, so references to the record stay usable, but pointers taken
  // earlier into its strings do not. The shell is not told of the change.
  s.~SystemState();
  new (&s) SystemState();
}
