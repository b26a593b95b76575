// The system unit: the script contexts with their natives, the game flows, the system screen
// tree and the system unit's state, as far as they are built. The spine reaches these through
// its game table (shell/shell_game.h), which VarneSystem_fillShellGame fills.
//
// Built so far: the main script context (a processor of kind 0, also the current context),
// which Scenario_load (system/setup.h) fills with the program and whose natives are linked by
// name; the end question of the close box (a system message box until the game's own message
// box exists). Not built yet, and doing nothing until then: the context stack, the system
// natives, the worker thread, the object set-up and release, the new-game reset, the restart of
// the program and the system screen tree. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "script/natives.h"

struct FrameLayer;
struct ScenarioProcessor;
struct ShellGame;

// Script contexts (context.cpp) ----------------------------------------------------------------

void VarneSystem_init();          // makes the main context (once) and makes it current
void VarneSystem_freeContexts();  // frees every context
ScenarioProcessor* VarneSystem_mainContext();
ScenarioProcessor* VarneSystem_currentContext();
int VarneSystem_getContextKind();  // the current context's kind, -1 without one
void VarneSystem_runMain();        // the current context starts at its label "main"
void VarneSystem_stepScript();     // resumes and runs the current context until it awaits
void System_Await();               // suspends the current context
void System_Signal();              // resumes it when it awaits
// A native linked into every program loaded from now on (call type 1), by name.
void VarneSystem_addNative(const std::u16string& name, NativeFn function);
// Links the natives into the processor's program: names it does not declare are left out.
void VarneSystem_linkNatives(ScenarioProcessor* processor);

// Game flows (flows.cpp) -------------------------------------------------------------------------

void VarneSystem_createObjects();
void VarneSystem_release();
void VarneSystem_resetForNewGame();
void VarneSystem_restartProgram();
// The close box and the end command: asks "終了します。\nよろしいですか？"; yes hides the main
// window and leaves through the run function's exit.
void VarneSystem_confirmEnd();

// System screen tree (screen_tree.cpp) -----------------------------------------------------------

void System_createScreens();

// The spine's game table (shell_game.cpp) ------------------------------------------------------

// Fills the system unit's slots of the table; other slots are left as they are.
void VarneSystem_fillShellGame(ShellGame* game);

// Tests: the contexts freed, the added natives and the cached title forgotten.
void VarneSystem_resetForTests();
