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
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_msg.h"

struct AccelTable;
struct FrameLayer;

// The entry: the WinMain sequence; returns the process exit code (-1 without a window system).
int App_main(int argc, char** argv);
int App_run(void* instance);
int App_MessageLoop();

using AppPoll = int (*)(int* result);
int App_RunModal(AppPoll poll);
int App_ModalLoop();
int App_EndModal(int result);

using AppCondition = int (*)(void* argument);
int App_waitWhile(AppCondition condition, void* argument);
int App_waitTimer(FrameLayer* layer, int timerId, int translateAccelerators);
int App_waitMs(uint32_t milliseconds);
int App_pumpMessage();
void App_flushInput();
int App_frameStep();
void App_inputStep();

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

// Tests: every field of the spine back to its start value (accelerators destroyed).
void App_resetForTests();

// Menu and accelerator command ids executed by the windows.
enum : uint16_t {
  CMD_FULLSCREEN = 40001, CMD_SKIP_NEXT_CHOICE = 40041, CMD_BACK_PREV_CHOICE = 40071,
  CMD_MINIMIZE = 40048, CMD_QUICK_SAVE = 40040, CMD_QUICK_LOAD = 40039, CMD_ASPECT = 40075,
};
