// Process services: the single-instance lock, the string table, kept settings (frame rate,
// autosave, save-data code, ten text slots), the screen list and the natives that switch and
// find screens, system commands, the one skip test, key and cursor state, the game pad turned
// into key presses, and the flick gesture. Everything runs on the main thread.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win_msg.h"

struct FrameLayer;

// Process.
void System_initInstance(void* instance);
void* System_getInstance();
void System_setAppInstance(void* instance);
void* System_getAppInstance();
// True when another process already holds the lock of that name.
bool System_createInstanceLock(const char16_t* name);
void System_closeInstanceLock();
bool App_isRunning();
void App_setRunning(bool running);
// Copies the text of the string table entry into buffer; its length, 0 for an unknown id.
int System_loadString(int id, char16_t* buffer, int size);
void System_dumpLocale();
void System_setFPS(int value);
int System_getFPS();
int System_getAutoSave();
void System_setAutoSave(int value);
uint32_t System_getSaveDataCode();
void System_setSaveDataCode(uint32_t code);
inline constexpr uint32_t SAVE_STAMP_UNIVERSAL = 0x564E5241;  // "ARNV"
bool System_isOwnSaveStamp(uint32_t stamp);
inline constexpr int SYSTEM_SLOT_COUNT = 10;
inline constexpr int SYSTEM_SLOT_UNITS = 64;
// Slot text (terminated); an index outside 0..9 gives an empty text.
const char16_t* System_getSlotName(int index);
// Copies at most 63 units (an empty text for null); an index outside 0..9 changes nothing.
void System_setSlotName(int index, const char16_t* text);
int System_getContextKind();
void System_releaseImageCaches();
void System_setSoundEnabled(int flag);
int System_isSoundEnabled();

// Screens.
void System_initScreenList();
void System_freeScreenList();
void System_addScreen(int id, const char16_t* name);
int System_getScreenCount();
int System_getScreenIdAt(int index);
int System_getCurrentScreenId();
void System_selectScreen(int index);
void System_ChangeScreen(int id);
FrameLayer* System_GetScreen(int id);
FrameLayer* System_getRootLayer();
void System_sendCommand(int command, int flags, intptr_t data);
void System_TakeScreen(int mode);
// The script's timed wait: the flag stays set until the game time reaches the start recorded
// by System_setTimerWaitStart plus the milliseconds given (or skipping begins); then it falls
// and the script context is resumed.
void System_TimerWait(int milliseconds);
void System_setTimerWaitStart(uint32_t gameTime);
int System_isTimerWait();
void System_updateTimerWait();  // per frame

// Input.
// The input-enabled flag (initially on; off while loading and fast-forwarding): while it is
// off the layer tree drops key and mouse messages and does not poll the game pad.
void Input_setEnabled(bool enabled);
bool Input_isEnabled();
// The cursor-shown flag (initially off; the system unit's cursor operations set it): the
// layer tree sends its per-frame hover notification only while it is on.
void System_setCursorShown(bool shown);
bool System_isCursorShown();
int Input_getKeyState(uint32_t vk);     // bit 15 while down; 0 unless the main window is active
int Input_getRawKeyState(uint32_t vk);  // the same without the button exchange
void Input_getCursorPos(int* x, int* y);  // logical client coordinates
void Input_warpCursor(int x, int y);
bool System_canSkip();
bool System_IsSkipping();

// Game pad: the first pad, its directions and first buttons turned into key presses.
int GamePad_init(HWND window);
bool GamePad_present();
void GamePad_poll();
bool GamePad_button(int index);
void GamePad_dispatchKeys();
inline constexpr int GAMEPAD_READ_RETRIES = 3;

// Flick of the right mouse button: 0 none, 1 left, 2 right, 3 up, 4 down.
void Flick_begin(int x, int y, int axes);
int Flick_end(int x, int y);
int Flick_direction(int x0, int y0, int x, int y);
bool Flick_isActive();

void System_resetForTests();  // every process-service field back to its start value
