/*
 * Keeps the process-wide state in one SystemState that the free functions below read and change.
 * Each frame GamePad_poll takes a snapshot of the pad, and GamePad_dispatchKeys and the skip test
 * work from it, so polling has to come first. Screens are registered by id and selected by index,
 * with System_ChangeScreen translating between the two. A timed wait suspends the script, and
 * System_updateTimerWait, run per frame, resumes it on time-out or skipping.
 */
#include "shell/process.h"

#include <clocale>
#include <memory>
#include <vector>

#include <cstring>

#include "platform/audio/audio_device.h"
#include "platform/debug_log.h"
#include "platform/folders.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/screen_ids.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/display.h"
#include "shell/effects_services.h"
#include "shell/shell_game.h"
#include "shell/windows.h"
#include "sound/direct_sound.h"
#include "mixer/sound_mixer.h"
#include "mixer/system_sound.h"

namespace {

struct ScreenEntry {
  int id;
  std::u16string name;
  int reserved = 0;
};

// input is an index for GamePad_button and vk the key sent for it. held is the state at the last
// dispatch, so a press shows as the change from false to true.
struct PadKey {
  int input;
  uint32_t vk;
  bool held;
};

// The process services' one instance (main thread).
struct SystemState {
  void* instance = nullptr;
  void* appInstance = nullptr;
  bool lockHeld = false;
  bool running = false;
  int fps = 0;
  int autoSave = 0;
  uint32_t saveDataCode = 0;
  char16_t slots[SYSTEM_SLOT_COUNT][SYSTEM_SLOT_UNITS] = {};
  int soundEnabled = 0;
  bool inputEnabled = true;  // off: key and mouse messages dropped, the pad not polled
  bool cursorShown = false;  // the program's own show/hide state of the mouse cursor
  int timerWait = 0;
  uint32_t timerWaitStart = 0;
  uint32_t timerWaitEnd = 0;
  // Stays set once a start was recorded, so later waits also count from the latest recorded start
  // and not from the moment of the call.
  bool timerWaitStartSet = false;
  std::vector<std::unique_ptr<ScreenEntry>> screens;
  bool screensCreated = false;
  // An index into screens, not a screen id; -1 while none is selected.
  int current = -1;
  bool padPresent = false;
  PadState pad;
  PadKey padKeys[6] = {{0, VK_UP, false},     {1, VK_LEFT, false},  {2, VK_RIGHT, false},
                       {3, VK_DOWN, false},   {4, VK_RETURN, false}, {5, VK_ESCAPE, false}};
  // Index in padKeys of the key pressed last, the only one that repeats; nextRepeat is its due
  // time on Clock_now's scale.
  int repeating = -1;
  uint32_t nextRepeat = 0;
  bool flickActive = false;
  int flickAxes = 0;
  int flickX = 0, flickY = 0;
};

SystemState& process() {
  static SystemState s;
  return s;
}

}  // namespace

void System_initInstance(void* instance) { process().instance = instance; }
void* System_getInstance() { return process().instance; }
void System_setAppInstance(void* instance) { process().appInstance = instance; }
void* System_getAppInstance() { return process().appInstance; }

bool System_createInstanceLock(const char16_t* name) {
  if (SingleInstance_Acquire(name ? name : u"")) {
    // Remembered so that closing or resetting releases the lock only if this process took it.
    process().lockHeld = true;
    return false;
  }
  return true;
}

void System_closeInstanceLock() {
  if (process().lockHeld) SingleInstance_Release();
  process().lockHeld = false;
}

bool App_isRunning() { return process().running; }
void App_setRunning(bool running) { process().running = running; }

int System_loadString(int id, char16_t* buffer, int size) {
  // The program carries no string table of its own: every id is unknown.
  if (buffer && size > 0) buffer[0] = 0;
  DebugLog(u"! System_loadString: no string %d\n", id);
  return 0;
}

void System_dumpLocale() {
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  DebugLogA("locale: %s\n", ctype ? ctype : "C");
}

void System_setFPS(int value) { process().fps = value; }
int System_getFPS() { return process().fps; }
int System_getAutoSave() { return process().autoSave; }
void System_setAutoSave(int value) { process().autoSave = value; }
uint32_t System_getSaveDataCode() { return process().saveDataCode; }
void System_setSaveDataCode(uint32_t code) { process().saveDataCode = code; }

bool System_isOwnSaveStamp(uint32_t stamp) {
  return stamp == process().saveDataCode || stamp == SAVE_STAMP_UNIVERSAL;
}

const char16_t* System_getSlotName(int index) {
  if (index < 0 || index >= SYSTEM_SLOT_COUNT) return u"";
  return process().slots[index];
}

void System_setSlotName(int index, const char16_t* text) {
  if (index < 0 || index >= SYSTEM_SLOT_COUNT) {
    DebugLog(u"! System_setSlotName: no slot %d\n", index);
    return;
  }
  char16_t* slot = process().slots[index];
  int n = 0;
  // Stops one unit early to leave room for the terminator: a text of 70 units is cut at n = 63 and
  // slot[63] becomes 0. A null text ends the loop at once and empties the slot.
  for (; text && text[n] && n < SYSTEM_SLOT_UNITS - 1; ++n) slot[n] = text[n];
  slot[n] = 0;
}

int System_getContextKind() { return ShellGame_callOr(-1, &ShellGame::VarneSystem_currentContextKind); }

void System_releaseImageCaches() {
  for (const char16_t* type : {u"DZI", u"TEXTURE", u"TextTex", u"ImageTex"}) ResMan_purgeType(type);
}

void System_setSoundEnabled(int flag) {
  flag = flag ? 1 : 0;
  // The flag was reduced to 0 or 1 first, so 1 followed by 5 counts as no change and the device is
  // not opened twice.
  if (flag == process().soundEnabled) return;
  // Set before the device is opened, so it reads 1 even when DirectSound_Init fails.
  process().soundEnabled = flag;
  if (flag) {
    // Without a display there is no one to listen either: the headless window system plays
    // into the null device.
    const char* backend = Window_BackendName();
    if (backend && std::strcmp(backend, "headless") == 0) AudioDevice_SetDefaultBackend(AudioBackend::Null);
    if (!DirectSound_Init(AppWnd_getMain())) DebugLog(u"! DirectSound: no sound device\n");
    System_sendCommand(8, 0, 0);
  } else {
    {
      SoundMixerLock lock;  // the mixer thread must not be setting the volume of a sound freed here
      ResMan_purgeType(u"SOUND_STATIC");
      ResMan_purgeType(u"SOUND_STREAM");
    }
    // The sounds are purged before the device goes, and the block above has already given up the
    // mixer lock. Command 7 follows the release, as command 8 follows the opening.
    DirectSound_Release();
    System_sendCommand(7, 0, 0);
  }
}

int System_isSoundEnabled() { return process().soundEnabled; }

void System_initScreenList() {
  process().screens.clear();
  // Room for 32 entries up front, not a limit.
  process().screens.reserve(32);
  process().screensCreated = true;
  process().current = -1;
}

void System_freeScreenList() {
  process().screens.clear();
  process().screensCreated = false;
  process().current = -1;
}

// Ids are not checked for duplicates; System_ChangeScreen takes the first entry that matches.
void System_addScreen(int id, const char16_t* name) {
  auto entry = std::make_unique<ScreenEntry>();
  entry->id = id;
  entry->name = name ? name : u"";
  process().screens.push_back(std::move(entry));
}

int System_getScreenCount() { return static_cast<int>(process().screens.size()); }

int System_getScreenIdAt(int index) {
  if (index < 0 || index >= System_getScreenCount()) return -1;
  return process().screens[static_cast<size_t>(index)]->id;
}

int System_getCurrentScreenId() { return System_getScreenIdAt(process().current); }

void System_selectScreen(int index) {
  if (index < 0 || index >= System_getScreenCount()) {
    // Only the selection is cleared here; the layers keep their visibility.
    process().current = -1;
    return;
  }
  process().current = index;
  // Hides every listed screen before showing the chosen one, so no earlier screen stays visible
  // whatever was shown before.
  for (auto& entry : process().screens) FrameLayer_SetVisible(System_GetScreen(entry->id), 0);
  FrameLayer_SetVisible(System_GetScreen(process().screens[static_cast<size_t>(index)]->id), 1);
}

void System_ChangeScreen(int id) {
  if (id == System_getCurrentScreenId()) return;
  int index = -1;
  for (int i = 0; i < System_getScreenCount(); ++i)
    if (process().screens[static_cast<size_t>(i)]->id == id) {
      index = i;
      break;
    }
  // An unknown id leaves before anything is suppressed or paused, so the current screen stays as
  // it was.
  if (index < 0) return;
  // Sound suppression and the clock pause enclose the swap and are undone in reverse order. A
  // return added between them would leave both in force.
  SystemSound_Suppress(true);
  Clock_pause(1);
  System_selectScreen(index);
  Clock_pause(0);
  SystemSound_Suppress(false);
  FrameLayer_setActiveScreen(System_GetScreen(id));
}

FrameLayer* System_GetScreen(int id) { return FrameLayer_GetItem(FrameLayer_getRootLayer(), id); }

FrameLayer* System_getRootLayer() { return FrameLayer_getRootLayer(); }

void System_sendCommand(int command, int flags, intptr_t data) {
  DebugLog(u"syscommand %d, %d\n", command, flags);
  FrameLayer_broadcast(nullptr, command, flags, reinterpret_cast<void*>(data));
}

void System_TakeScreen(int mode) {
  FrameLayer* effect = System_GetScreen(SCREEN_EFFECT);
  if (mode == 0 || mode == 1) {
    // Captured before the effect layer is shown; modes 2 and 3 hide that layer again, and other
    // modes do nothing.
    Hook_call(EffectsServices_get(), &EffectsServices::EffectScreen_capture, mode == 1 ? 1 : 0);
    FrameLayer_SetVisible(effect, 1);
  } else if (mode == 2 || mode == 3) {
    FrameLayer_SetVisible(effect, 0);
  }
}

void System_TimerWait(int milliseconds) {
  // The deadline counts from the recorded start, so time already spent is deducted: with start
  // 1000 and 500 ms, a call at 1600 is 100 ms past the end.
  uint32_t start = process().timerWaitStartSet ? process().timerWaitStart : GameTimer_now();
  process().timerWait = 1;
  process().timerWaitEnd = start + static_cast<uint32_t>(milliseconds > 0 ? milliseconds : 0);
  // Suspends first, because the update below may resume in this same call when the deadline has
  // passed or skipping is on.
  ShellGame_call(&ShellGame::System_Await);
  System_updateTimerWait();
}

void System_setTimerWaitStart(uint32_t gameTime) {
  process().timerWaitStart = gameTime;
  process().timerWaitStartSet = true;
}

int System_isTimerWait() { return process().timerWait; }

void System_updateTimerWait() {
  if (!process().timerWait) return;
  // The signed difference survives a wrap of the 32-bit timer: with the end at 0x10 and now at
  // 0xFFFFFFF0 it is -32, so the wait goes on.
  if (static_cast<int32_t>(GameTimer_now() - process().timerWaitEnd) < 0 && !System_IsSkipping()) return;
  // Cleared before the resume, so that a wait started from within it is not wiped out.
  process().timerWait = 0;
  ShellGame_call(&ShellGame::VarneSystem_resumeContext);
}

void Input_setEnabled(bool enabled) { process().inputEnabled = enabled; }
bool Input_isEnabled() { return process().inputEnabled; }
void System_setCursorShown(bool shown) { process().cursorShown = shown; }
bool System_isCursorShown() { return process().cursorShown; }

int Input_getRawKeyState(uint32_t vk) {
  if (!App_isActive()) return 0;
  // The cast keeps the value from being negative, with bit 15 still testable as 0x8000.
  return static_cast<uint16_t>(Window_GetAsyncKeyState(vk));
}

int Input_getKeyState(uint32_t vk) {
  // Exchanges the two buttons when the system has them swapped, so callers can ask for the logical
  // left or right button.
  if (Window_ButtonsSwapped()) {
    if (vk == VK_LBUTTON) vk = VK_RBUTTON;
    else if (vk == VK_RBUTTON) vk = VK_LBUTTON;
  }
  return Input_getRawKeyState(vk);
}

void Input_getCursorPos(int* x, int* y) {
  Window_GetCursorPos(x, y);
  Display_screenToLogical(x, y);
}

void Input_warpCursor(int x, int y) {
  HWND wnd = ImageWnd_get();
  if (!Window_IsWindow(wnd)) return;
  int sx = x, sy = y;
  Window_ClientToScreen(wnd, &sx, &sy);
  Window_SetCursorPos(sx, sy);
  // Sends the move itself, in the client coordinates given, so the window handles the new position
  // before this function returns.
  Window_Send(wnd, WM_MOUSEMOVE, 0, MakeLParam(x, y));
}

bool System_canSkip() {
  return ShellGame_call(&ShellGame::VarneSystem_canSkipText) || (Input_getKeyState(VK_SHIFT) & 0x8000);
}

// Any of the first four tests vetoes skipping; after them one request is enough. Holding Control
// therefore skips only where System_canSkip agrees, which holding Shift also achieves. The pad's
// part comes from the last GamePad_poll.
bool System_IsSkipping() {
  if (Window_IsMinimized(AppWnd_getMain())) return false;
  if (!System_canSkip()) return false;
  if (AppWnd_isSystemBoxOpen()) return false;
  if (GameTimer_isPaused()) return false;
  return (Input_getKeyState(VK_CONTROL) & 0x8000) || GamePad_button(7) ||
         ShellGame_call(&ShellGame::VarneSystem_isSkipModeActive) || Direct3D_sceneSkipActive();
}

int GamePad_init(HWND) {
  process().pad = PadState{};
  process().padPresent = Window_PadPresent();
  return 1;
}

bool GamePad_present() { return process().padPresent; }

void GamePad_poll() {
  process().pad = PadState{};
  // Asks again each frame while no pad is known, so one connected later is picked up.
  if (!process().padPresent && !Window_PadPresent()) return;
  // A pad that dropped out is asked again a few times, then left alone until the next frame.
  for (int attempt = 0; attempt <= GAMEPAD_READ_RETRIES; ++attempt)
    if (Window_PadRead(&process().pad)) {
      process().padPresent = true;
      return;
    }
  process().pad = PadState{};
}

// Inputs 0 to 3 are up, left, right and down, and count only beyond 800 on the axis, so x = -800
// is not yet left. Inputs 4 to 15 map to buttons 0 to 11, for example 7 to buttons[3]; other
// indexes read as released.
bool GamePad_button(int index) {
  const PadState& p = process().pad;
  switch (index) {
    case 0: return p.y < -800;
    case 1: return p.x < -800;
    case 2: return p.x > 800;
    case 3: return p.y > 800;
    default:
      if (index >= 4 && index <= 15) return (p.buttons[index - 4] & 0x80) != 0;
      return false;
  }
}

void GamePad_dispatchKeys() {
  bool active = App_isActive();
  uint32_t now = Clock_now();
  for (int i = 0; i < 6; ++i) {
    PadKey& key = process().padKeys[i];
    if (!active || !GamePad_button(key.input)) {
      // Also reached while the program is inactive, so a button still down on return counts as a
      // new press.
      key.held = false;
      continue;
    }
    if (!key.held) {
      key.held = true;
      Window_Send(ImageWnd_get(), WM_KEYDOWN, key.vk, 0);
      int delay = Window_KeyboardDelay();
      // Delay settings 0 to 3 give 250 to 1000 ms before the first repeat; a negative answer gives
      // 500.
      process().nextRepeat = now + (delay >= 0 ? static_cast<uint32_t>(delay + 1) * 250 : 500);
      // The newest press takes over the repeat. A key held from before stops repeating and does
      // not start again when the newer one is released.
      process().repeating = i;
    } else if (process().repeating == i && static_cast<int32_t>(now - process().nextRepeat) >= 0) {
      Window_Send(ImageWnd_get(), WM_KEYDOWN, key.vk, 0);
      int speed = Window_KeyboardSpeed();
      if (speed < 0) speed = 0;
      if (speed > 31) speed = 31;
      // Maps speed 0 to 400 ms and 31 to 33 ms between repeats; speed 15 gives 16 * 367 / 31 + 33
      // = 222. Multiplying before dividing keeps the precision.
      process().nextRepeat = now + static_cast<uint32_t>((31 - speed) * 367 / 31 + 33);
    }
  }
}

int Flick_direction(int x0, int y0, int x, int y) {
  // Widened before subtracting so that distant coordinates cannot overflow int. The axes are those
  // of the last Flick_begin.
  return ListFlick_direction(static_cast<long long>(x) - x0, static_cast<long long>(y) - y0,
                             process().flickAxes);
}

void Flick_begin(int x, int y, int axes) {
  process().flickX = x;
  process().flickY = y;
  process().flickAxes = axes;
  process().flickActive = true;
}

int Flick_end(int x, int y) {
  // -1 means no flick was begun, as distinct from the 0 of a flick without direction. A second end
  // after one begin also gets -1.
  if (!process().flickActive) return -1;
  process().flickActive = false;
  return Flick_direction(process().flickX, process().flickY, x, y);
}

bool Flick_isActive() { return process().flickActive; }

void System_resetForTests() {
  if (process().lockHeld) SingleInstance_Release();
  // Rebuilds the object in its own storage, so process() keeps returning a valid reference. The
  // destructor frees the screens but not the lock, which is why that is released first.
  process().~SystemState();
  new (&process()) SystemState();
}
