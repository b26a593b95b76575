// The application spine: the program's entry (App_main), the run function with the start-up
// and shut-down order, the main message loop, the nested modal loop, the wait loops, the frame
// step every loop runs when no message waits, the 66 ms window timer, the command line, the
// accelerator table and the two non-local exits.
//
// The exits are C++ exceptions (platform/exits.h): App_restartLoop throws ExitToMainLoop, which
// the main loop catches at its restart point; App_exit throws ExitToShutdown, which the run
// function catches before its shut-down. Code that holds a layer or a lock across a callback
// releases it through a guard on the way out, then the exit goes on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_msg.h"

class Event;
struct AccelTable;
struct FrameLayer;

// The program's services in one table, given by the composition root: each phase's init column
// runs top to bottom where the phase starts, its shutdown column bottom to top where the phase
// ends (only for a phase that started). A row with one column alone places a step where the
// reverse order would not.
enum AppPhase : int {
  APP_PHASE_PROCESS,  // App_main: before the single-instance lock / at its end
  APP_PHASE_ENGINE,   // App_run: before the scenario program loads / after the window is gone
  APP_PHASE_GAME,     // App_run: after the script's set-up / before the script contexts go
};
struct AppService {
  AppPhase phase;
  const char* name;
  void (*init)();
  void (*shutdown)();
};
// Rows kept by pointer (a static table); null or 0 rows: no services.
void App_setServices(const AppService* rows, size_t count);

// The entry: the WinMain sequence; returns the process exit code (-1 without a window system).
int App_main(int argc, char** argv);
int App_run(void* instance);
int App_MessageLoop();

using AppPoll = int (*)(int* result);
// A quit message ends the loop with its exit code; inside App_run it ends the program (App_exit),
// as the waits below do.
int App_RunModal(AppPoll poll);
int App_ModalLoop();
int App_EndModal(int result);

using AppCondition = int (*)(void* argument);
int App_waitWhile(AppCondition condition, void* argument);
int App_waitTimer(FrameLayer* layer, int timerId, int translateAccelerators);
int App_waitMs(uint32_t milliseconds);
// Waits for the event in 16-millisecond slices, stepping a frame after every slice that ended
// without it (so the screen keeps drawing while a loader works); off the main thread it only
// waits. 1 once the event was set; 0 for a null event.
int App_waitHandle(Event* event);
int App_pumpMessage();
void App_flushInput();
int App_frameStep();
void App_inputStep();
// After a frame with nothing to draw: how long until the next frame step has something to do
// (engine milliseconds): one refresh (16) while anything comes back every frame (a change to
// draw, skipping, auto mode, a timed wait, a busy layer timer, a running tween); else until the
// earliest delayed tween or wake-up, at most kAppIdleFrameGapMax. Only the own step of the main
// loop or of a modal loop without a poll waits that long (a loop that waits for something else
// steps every refresh); input, a change to draw or new work met meanwhile brings the next step
// back to a refresh after the idle one.
inline constexpr int64_t kAppIdleFrameGapMax = 100;
uint32_t App_idleFrameGap();
// True inside the own frame step of a loop that may rest: the main loop's, or that of a modal
// loop without a poll (a screen that stands open and waits for input), not in a wait or a
// transition run inside it.
bool App_isRestingStep();

[[noreturn]] void App_restartLoop();
[[noreturn]] void App_exit();

bool App_isForeground();
bool App_isActive();
bool App_isMainThread();
void App_setMainThread();  // the calling thread becomes the main thread

// Command line: the arguments after the program name.
void App_parseCommandLine(const std::vector<std::u16string>& args);
const std::u16string& App_getStartFile();
void App_loadStartFile();
bool App_isMediaCenterLaunch();
bool App_returnToMediaCenter();
// False when the window system cannot start; shows the [SYSTEM] "DirectXErrMsg" box first.
bool App_checkWindowSystem();
AccelTable* App_createAccelerators();
AccelTable* App_getAccelerators();
void App_timerProc(HWND hwnd, uint32_t message, uintptr_t id, uint32_t time);
bool App_isQuitting();

// The hooks of the groups below the spine: the layer tree's window, input and wait loop; the
// resource loaders' wait; the device's pacing and its reset listener for the image caches; the
// tweener's skip state, which every group below the spine asks. The layer tree's, the resource
// group's and the device's tables are set here, once each, from the slots the groups above the
// spine answer (null: none) with the spine's own added; App_removeHooks empties them whole.
// Installed and removed by the composition root's start-up table.
struct SceneHooks;
struct ResourceHooks;
struct Direct3DHooks;
void App_installHooks(const SceneHooks* sceneOwners = nullptr, const ResourceHooks* resourceOwners = nullptr,
                      const Direct3DHooks* deviceOwners = nullptr);
void App_removeHooks();

// Tests: every field of the spine back to its start value (accelerators destroyed, the service
// table kept).
void App_resetForTests();

// Menu and accelerator command ids executed by the windows (WM_COMMAND), and the submenu ranges
// of the quick-save and autosave slots (first id + slot within the page).
enum : uint16_t {
  CMD_RESET_RESOLUTION = 1011, CMD_HIDE_GAME_SCREEN = 1019, CMD_CLOSE_RENDER_WINDOW = 1043,
  CMD_RESET_DEVICE = 1309,
  CMD_FULLSCREEN = 40001,
  CMD_AUTO_ON = 40021, CMD_AUTO_OFF = 40022,
  CMD_SKIP_READ_ONLY = 40023, CMD_SKIP_ALL = 40024,
  CMD_AUTOSAVE_ON = 40026, CMD_AUTOSAVE_OFF = 40027,
  CMD_RESET_QUICK_SAVES = 40034, CMD_RESET_AUTO_SAVES = 40035, CMD_AUTO_MESSAGE = 40036,
  CMD_QUICK_LOAD = 40039, CMD_QUICK_SAVE = 40040, CMD_SKIP_NEXT_CHOICE = 40041,
  CMD_VERSION = 40044, CMD_MINIMIZE = 40048, CMD_SHORTCUT_LIST = 40049, CMD_END = 40050,
  CMD_TITLE = 40052, CMD_UNUSED_40053 = 40053, CMD_BACK_PREV_CHOICE = 40071,
  CMD_ASPECT = 40075, CMD_ASPECT_16_9 = 40076, CMD_ASPECT_4_3 = 40077,
  CMD_QUICK_SAVE_SLOTS = 0x6000, CMD_AUTO_SAVE_SLOTS = 0x7000,
};

