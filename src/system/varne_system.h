// The system unit: the script-context stack with the natives linked into every program, the
// script's random generator, the worker thread, the game flows, the system screen tree and the
// system unit's state, as far as they are built. The spine reaches these through its game
// table (shell/shell_game.h), which VarneSystem_fillShellGame fills; the presentation above
// is reached through SystemHooks.
//
// Built: the context stack (main context, pushed contexts, the additional-scenario context),
// the 31 natives over the script-address resolver and layer handles, the generator, the worker
// thread, the end question of the close box (a system message box until the game's own message
// box exists). Not built yet, and doing nothing until then: the dialog dispatcher
// (VarneSystem_OpenDialog), the quick-jump branch record (qj_flag gives its value back), the
// game-in-progress flag, the cursor pictures (VarneSystem_showCursor only raises the
// cursor-shown flag), the object set-up and release (but for the list of linked products), the
// new-game reset, the restart of the program and the system screen tree. The presentation's
// services (tags, ruby and read colour, mask paths, the choice list's frame work) give their
// neutral answers until their owner fills SystemHooks.
//
// Everything here runs on the main thread, except the worker queue (see the worker section).
#pragma once
#include <cstdint>
#include <string>

#include "script/natives.h"
#include "script/processor.h"

struct FrameLayer;
struct ShellGame;

// Calls up into the presentation (adv), which is built above this group. Every slot receives
// the table's user pointer first; an empty slot gives the neutral answer beside it.
struct SystemHooks {
  // Parses and dispatches a formatted tag string; its result. Empty: 0 (no tag issued).
  int32_t (*tag)(void* user, const char16_t* text);
  void (*TextState_setRuby)(void* user, bool on);                  // empty: nothing
  void (*TextState_setReadColor)(void* user, const char16_t* colour);  // empty: nothing
  // The host path of a mask picture for the context; empty or not found: false.
  bool (*MediaPath_resolveMask)(void* user, ScenarioProcessor* context, const char16_t* name,
                                std::u16string* path);
  void (*Select_onFrame)(void* user);  // the choice list's per-frame work; empty: nothing
  void* user;
};
void System_setHooks(const SystemHooks* hooks);  // copied; null empties every slot
const SystemHooks& System_hooks();

// Script contexts (context.cpp) ------------------------------------------------------------
//
// The main context (kind 0) is the bottom of the stack; contexts pushed for script files run on
// demand sit on it through their parent links, the top one being the current context that the
// frame step runs; the additional-scenario context (kind 3, no parent) stands beside them.

void VarneSystem_init();  // seeds the generator with the calendar time; makes the main context
// A new processor of kind 0 with that callback becomes both main and current context (the old
// main context, if any, is freed with its stack).
ScenarioProcessor* VarneSystem_createMainContext(ProcessorCallback callback, void* argument);
// Frees every context: the stack from the current context down, the main and the
// additional-scenario context; the layer handles handed to scripts go with them.
void VarneSystem_freeContexts();
ScenarioProcessor* VarneSystem_currentContext();
ScenarioProcessor* VarneSystem_getScriptContext();  // the current context
int VarneSystem_currentContextKind();              // -1 without a current context
bool VarneSystem_inAnotherStory();                 // the current context's kind is 2
ScenarioProcessor* VarneSystem_getMainContext();
ScenarioProcessor* VarneSystem_getAppendContext();
void VarneSystem_setCurrentContext(ScenarioProcessor* context);
// Compiles the script file into a new context of that kind on top of the current one, which is
// suspended; the new one starts at "main". 0 when the file does not compile (nothing changes).
int VarneSystem_pushContext(int kind, const char16_t* path);
// The current context, when it has a parent, is freed and the parent becomes current (still
// suspended). Always 1.
int VarneSystem_popContext();
void VarneSystem_runMain();  // the current context starts at "main"
// Starts the current context at the label; 0 when it has no program.
int VarneSystem_runLabel(const char16_t* label);
// Jumps the current context to a label of its own; from the main context also to a label of
// the additional-scenario context, which then becomes current. 0 when neither has it.
int VarneSystem_gotoLabel(const char16_t* label);
// VarneSystem_gotoLabel; on success the game is in progress, the system BGM fades out and the
// running modal loop ends with 0.
void VarneSystem_playLabel(const char16_t* label);
int System_Await();  // suspends the current context after the running native; 1
bool VarneSystem_isAwaiting();
int VarneSystem_resumeContext();  // signals an awaiting current context; 1
int32_t System_GetResult();       // the current context's result, 0 without one
void VarneSystem_setResult(int32_t value);
// The frame step's script pass: the current context resumed and run until it awaits, then the
// choice list's per-frame work. The update's result.
int VarneSystem_stepScript();
void VarneSystem_resetContextVars();  // zeroes the current context's non-static globals
// A script variable of the main context; null (size 0) when missing.
uint8_t* VarneSystem_findMainVar(const char16_t* name, uint32_t* size);
// "s_append" (any case): whether the additional-scenario context exists; any other name: the
// variable's first cell through Setup_findVar, 0 when missing.
int32_t VarneSystem_getVar(const char16_t* name);
int VarneSystem_setVar(const char16_t* name, int32_t value);  // 0 when missing
// Loads the add-on program into the additional-scenario context (setup.cpp). 0 when there is
// none or it cannot be read.
int VarneSystem_loadAppend(const char16_t* path);

// The natives (natives.cpp) ------------------------------------------------------------------
//
// Script values are 32-bit: strings and buffers are script addresses resolved through the one
// bounded resolver (script/script_address.h), layers are handles of the system unit's layer
// table. The copy natives ("strcpy", "strcat", "sprintf", "memcpy") write only inside the
// destination's segment and read only inside the source's: a copy that does not fit is cut
// (the terminator kept), one whose count or source leaves its segment copies nothing; both
// leave a debug line.

// Links the 31 natives, and those added with VarneSystem_addNative, into the processor's
// program (names the program does not declare are left out).
void VarneSystem_registerNatives(ScenarioProcessor* processor);
// A native linked (call type 1) into every program registered from now on; a name of the 31
// replaces that native (tests).
void VarneSystem_addNative(const std::u16string& name, NativeFn function);
void VarneSystem_seedRandom(uint32_t seed);
// One draw of the script's generator: seed = seed x 1103515245 + 12345, (seed >> 16) & 0x7FFF.
int Rand_next(uint32_t* seed);
// The handle a script holds for a layer (the same handle while the layer lives); 0 for null.
uint32_t VarneSystem_layerHandle(FrameLayer* layer);
// The layer of a handle; null for 0, a stale handle or a deleted layer.
FrameLayer* VarneSystem_layerFromHandle(uint32_t handle);
void VarneSystem_releaseLayerHandles();
// True while the command being delivered to this layer was sent by a script
// ("FrameLayer_SendMessage"): its wparam and lparam are then 32-bit script cells, to be
// resolved through Script_Resolve, never host pointers.
bool VarneSystem_isScriptCommand(const FrameLayer* layer, int command);

// Worker thread (worker.cpp) -----------------------------------------------------------------
//
// One thread runs queued jobs one at a time, first in first out. The main thread queues a job
// and waits in the spine's wait loop, so frames keep running; a job must not touch the layer
// tree. A job is owned jointly by the queue, the worker and the waiting caller: a caller that
// leaves its wait by one of the engine's exits drops a job that has not started, and a job
// that runs finishes into memory that is still its own.

using WorkerJob = int32_t (*)(intptr_t argument);
void VarneSystem_startThread();
// Sets the quit flag and waits until the thread has ended: a running job finishes first, jobs
// still queued are dropped (a caller waiting for one gets 0).
void VarneSystem_stopThread();
// Runs the job on the worker and returns its result; without a running worker (before start-up
// or after shut-down) it runs on the calling thread.
int32_t VarneSystem_runOnThread(WorkerJob function, intptr_t argument);
// The wait loop's condition for a job handed out by the worker: 1 while it is not done.
int VarneSystem_isJobDone(void* job);

// Services not built yet (services.cpp) ------------------------------------------------------

void VarneSystem_OpenDialog(int screenId);   // the dialog dispatcher's script native; nothing
int32_t qj_flag(int32_t value);              // records or replays a branch value; gives it back
void VarneSystem_setGameInProgress(int flag);  // nothing
// The cursor-shown flag becomes 1. The cursor pictures (system arrow or cursor layer) are not
// built yet.
void VarneSystem_showCursor();

// Media folders (setup.cpp) --------------------------------------------------------------------

// Stores the folder of a media slot 0..9 (other slots: nothing); also the script's system
// command 101. Nothing reads the slots back: media lookups use Setup_productFolder.
void VarneSystem_SetFolder(int slot, const char16_t* path);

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

// Tests: the contexts freed, the worker stopped, the added natives, hooks, settings and cached
// ini files forgotten.
void VarneSystem_resetForTests();
