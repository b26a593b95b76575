#include "shell/process.h"

#include <clocale>
#include <memory>
#include <vector>

#include <cstring>

#include "platform/audio/audio_device.h"
#include "platform/debug_log.h"
#include "platform/folders.h"
#include "platform/window/window.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/display.h"
#include "shell/shell_game.h"
#include "shell/windows.h"
#include "sound/direct_sound.h"
#include "sound/sound_channel.h"

namespace {

struct ScreenEntry {
  int id;
  std::u16string name;
  int reserved = 0;
};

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
  int timerWait = 0;
  uint32_t timerWaitStart = 0;
  uint32_t timerWaitEnd = 0;
  bool timerWaitStartSet = false;
  std::vector<std::unique_ptr<ScreenEntry>> screens;
  bool screensCreated = false;
  int current = -1;
  bool padPresent = false;
  PadState pad;
  PadKey padKeys[6] = {{0, VK_UP, false},     {1, VK_LEFT, false},  {2, VK_RIGHT, false},
                       {3, VK_DOWN, false},   {4, VK_RETURN, false}, {5, VK_ESCAPE, false}};
  int repeating = -1;
  uint32_t nextRepeat = 0;
  bool flickActive = false;
  int flickAxes = 0;
  int flickX = 0, flickY = 0;
};

SystemState g_sys;

}  // namespace

void System_initInstance(void* instance) { g_sys.instance = instance; }
void* System_getInstance() { return g_sys.instance; }
void System_setAppInstance(void* instance) { g_sys.appInstance = instance; }
void* System_getAppInstance() { return g_sys.appInstance; }

bool System_createInstanceLock(const char16_t* name) {
  if (SingleInstance_Acquire(name ? name : u"")) {
    g_sys.lockHeld = true;
    return false;
  }
  return true;
}

void System_closeInstanceLock() {
  if (g_sys.lockHeld) SingleInstance_Release();
  g_sys.lockHeld = false;
}

bool App_isRunning() { return g_sys.running; }
void App_setRunning(bool running) { g_sys.running = running; }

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

void System_setFPS(int value) { g_sys.fps = value; }
int System_getFPS() { return g_sys.fps; }
int System_getAutoSave() { return g_sys.autoSave; }
void System_setAutoSave(int value) { g_sys.autoSave = value; }
uint32_t System_getSaveDataCode() { return g_sys.saveDataCode; }
void System_setSaveDataCode(uint32_t code) { g_sys.saveDataCode = code; }

bool System_isOwnSaveStamp(uint32_t stamp) {
  return stamp == g_sys.saveDataCode || stamp == SAVE_STAMP_UNIVERSAL;
}

const char16_t* System_getSlotName(int index) {
  if (index < 0 || index >= SYSTEM_SLOT_COUNT) return u"";
  return g_sys.slots[index];
}

void System_setSlotName(int index, const char16_t* text) {
  if (index < 0 || index >= SYSTEM_SLOT_COUNT) {
    DebugLog(u"! System_setSlotName: no slot %d\n", index);
    return;
  }
  char16_t* slot = g_sys.slots[index];
  int n = 0;
  for (; text && text[n] && n < SYSTEM_SLOT_UNITS - 1; ++n) slot[n] = text[n];
  slot[n] = 0;
}

int System_getContextKind() { return ShellGame_callOr(-1, &ShellGame::VarneSystem_getContextKind); }

void System_releaseImageCaches() {
  for (const char16_t* type : {u"DZI", u"TEXTURE", u"TextTex", u"ImageTex"}) ResMan_purgeType(type);
}

void System_setSoundEnabled(int flag) {
  flag = flag ? 1 : 0;
  if (flag == g_sys.soundEnabled) return;
  g_sys.soundEnabled = flag;
  if (flag) {
    // Without a display there is no one to listen either: the headless window system plays
    // into the null device.
    const char* backend = Window_BackendName();
    if (backend && std::strcmp(backend, "headless") == 0) AudioDevice_SetDefaultBackend(AudioBackend::Null);
    if (!DirectSound_Init(AppWnd_getMain())) DebugLog(u"! DirectSound: no sound device\n");
    System_sendCommand(8, 0, 0);
  } else {
    ResMan_purgeType(u"SOUND_STATIC");
    ResMan_purgeType(u"SOUND_STREAM");
    DirectSound_Release();
    System_sendCommand(7, 0, 0);
  }
}

int System_isSoundEnabled() { return g_sys.soundEnabled; }

void System_initScreenList() {
  g_sys.screens.clear();
  g_sys.screens.reserve(32);
  g_sys.screensCreated = true;
  g_sys.current = -1;
}

void System_freeScreenList() {
  g_sys.screens.clear();
  g_sys.screensCreated = false;
  g_sys.current = -1;
}

void System_addScreen(int id, const char16_t* name) {
  auto entry = std::make_unique<ScreenEntry>();
  entry->id = id;
  entry->name = name ? name : u"";
  g_sys.screens.push_back(std::move(entry));
}

int System_getScreenCount() { return static_cast<int>(g_sys.screens.size()); }

int System_getScreenIdAt(int index) {
  if (index < 0 || index >= System_getScreenCount()) return -1;
  return g_sys.screens[static_cast<size_t>(index)]->id;
}

int System_getCurrentScreenId() { return System_getScreenIdAt(g_sys.current); }

void System_selectScreen(int index) {
  if (index < 0 || index >= System_getScreenCount()) {
    g_sys.current = -1;
    return;
  }
  g_sys.current = index;
  for (auto& entry : g_sys.screens) FrameLayer_SetVisible(System_GetScreen(entry->id), 0);
  FrameLayer_SetVisible(System_GetScreen(g_sys.screens[static_cast<size_t>(index)]->id), 1);
}

void System_ChangeScreen(int id) {
  if (id == System_getCurrentScreenId()) return;
  int index = -1;
  for (int i = 0; i < System_getScreenCount(); ++i)
    if (g_sys.screens[static_cast<size_t>(i)]->id == id) {
      index = i;
      break;
    }
  if (index < 0) return;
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
  FrameLayer* effect = System_GetScreen(12346);
  if (mode == 0 || mode == 1) {
    ShellGame_call(&ShellGame::EffectScreen_capture, 1);
    FrameLayer_SetVisible(effect, 1);
  } else if (mode == 2 || mode == 3) {
    FrameLayer_SetVisible(effect, 0);
  }
}

void System_TimerWait(int milliseconds) {
  uint32_t start = g_sys.timerWaitStartSet ? g_sys.timerWaitStart : GameTimer_now();
  g_sys.timerWait = 1;
  g_sys.timerWaitEnd = start + static_cast<uint32_t>(milliseconds > 0 ? milliseconds : 0);
  ShellGame_call(&ShellGame::System_Await);
  System_updateTimerWait();
}

void System_setTimerWaitStart(uint32_t gameTime) {
  g_sys.timerWaitStart = gameTime;
  g_sys.timerWaitStartSet = true;
}

int System_isTimerWait() { return g_sys.timerWait; }

void System_updateTimerWait() {
  if (!g_sys.timerWait) return;
  if (static_cast<int32_t>(GameTimer_now() - g_sys.timerWaitEnd) < 0 && !System_IsSkipping()) return;
  g_sys.timerWait = 0;
  ShellGame_call(&ShellGame::System_Signal);
}

int Input_getRawKeyState(uint32_t vk) {
  if (!App_isActive()) return 0;
  return static_cast<uint16_t>(Window_GetAsyncKeyState(vk));
}

int Input_getKeyState(uint32_t vk) {
  if (Window_ButtonsSwapped()) {
    if (vk == VK_LBUTTON) vk = VK_RBUTTON;
    else if (vk == VK_RBUTTON) vk = VK_LBUTTON;
  }
  return Input_getRawKeyState(vk);
}

void Input_getCursorPos(int* x, int* y) {
  Window_GetCursorPos(x, y);
  Window_ScreenToClient(ImageWnd_get(), x, y);
  Display_screenToLogical(x, y);
}

void Input_warpCursor(int x, int y) {
  HWND wnd = ImageWnd_get();
  if (!Window_IsWindow(wnd)) return;
  int sx = x, sy = y;
  Window_ClientToScreen(wnd, &sx, &sy);
  Window_SetCursorPos(sx, sy);
  Window_Send(wnd, WM_MOUSEMOVE, 0, MakeLParam(x, y));
}

bool System_canSkip() {
  return ShellGame_call(&ShellGame::VarneSystem_canSkipText) || (Input_getKeyState(VK_SHIFT) & 0x8000);
}

bool System_IsSkipping() {
  if (Window_IsMinimized(AppWnd_getMain())) return false;
  if (!System_canSkip()) return false;
  if (AppWnd_isSystemBoxOpen()) return false;
  if (GameTimer_isPaused()) return false;
  return (Input_getKeyState(VK_CONTROL) & 0x8000) || GamePad_button(7) ||
         ShellGame_call(&ShellGame::VarneSystem_isSkipModeActive) ||
         ShellGame_call(&ShellGame::SceneSkip_isActive);
}

int GamePad_init(HWND) {
  g_sys.pad = PadState{};
  g_sys.padPresent = Window_PadPresent();
  return 1;
}

bool GamePad_present() { return g_sys.padPresent; }

void GamePad_poll() {
  g_sys.pad = PadState{};
  if (!g_sys.padPresent && !Window_PadPresent()) return;
  // A pad that dropped out is asked again a few times, then left alone until the next frame.
  for (int attempt = 0; attempt <= GAMEPAD_READ_RETRIES; ++attempt)
    if (Window_PadRead(&g_sys.pad)) {
      g_sys.padPresent = true;
      return;
    }
  g_sys.pad = PadState{};
}

bool GamePad_button(int index) {
  const PadState& p = g_sys.pad;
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
    PadKey& key = g_sys.padKeys[i];
    if (!active || !GamePad_button(key.input)) {
      key.held = false;
      continue;
    }
    if (!key.held) {
      key.held = true;
      Window_Send(ImageWnd_get(), WM_KEYDOWN, key.vk, 0);
      int delay = Window_KeyboardDelay();
      g_sys.nextRepeat = now + (delay >= 0 ? static_cast<uint32_t>(delay + 1) * 250 : 500);
      g_sys.repeating = i;
    } else if (g_sys.repeating == i && static_cast<int32_t>(now - g_sys.nextRepeat) >= 0) {
      Window_Send(ImageWnd_get(), WM_KEYDOWN, key.vk, 0);
      int speed = Window_KeyboardSpeed();
      if (speed < 0) speed = 0;
      if (speed > 31) speed = 31;
      g_sys.nextRepeat = now + static_cast<uint32_t>((31 - speed) * 367 / 31 + 33);
    }
  }
}

int Flick_direction(int x0, int y0, int x, int y) {
  return ListFlick_direction(static_cast<long long>(x) - x0, static_cast<long long>(y) - y0,
                             g_sys.flickAxes);
}

void Flick_begin(int x, int y, int axes) {
  g_sys.flickX = x;
  g_sys.flickY = y;
  g_sys.flickAxes = axes;
  g_sys.flickActive = true;
}

int Flick_end(int x, int y) {
  if (!g_sys.flickActive) return -1;
  g_sys.flickActive = false;
  return Flick_direction(g_sys.flickX, g_sys.flickY, x, y);
}

bool Flick_isActive() { return g_sys.flickActive; }

void System_resetForTests() {
  if (g_sys.lockHeld) SingleInstance_Release();
  g_sys.~SystemState();
  new (&g_sys) SystemState();
}
