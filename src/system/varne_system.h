// The system unit: the script-context stack with the natives linked into every program, the
// script's random generator, the worker thread, the game-wide state (read tracking, message
// frames, auto and skip modes, cursor, widget sounds, variable text, file lookups). The user
// configuration has its own header (system/config.h). The flows that drive the presentation (the
// game flows, the message flow, the system screen tree and the game screen, the spine's game
// table) live with the presentation (adv/flow/varne_flows.h), as do save data and quick jump
// (adv/save/save_file.h, adv/save/save_data.h, adv/save/quick_jump.h). The groups above are reached through
// their tables of services (shell/adv_services.h, shell/effects_services.h,
// shell/screens_services.h, system/svg_services.h); an empty slot gives its neutral answer.
//
// Here: the context stack (main context, pushed contexts, the additional-scenario context),
// the 31 natives over the script-address resolver and layer handles, the generator, the worker
// thread and the state of the unit. The restart of the program does nothing (nothing in this
// system asks for one).
//
// Everything here runs on the main thread, except the worker queue (see the worker section).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/natives.h"
#include "script/processor.h"

struct D3DXMATRIX;
struct DibImage;
struct FrameLayer;
struct RegWrite;
struct ShellGame;
struct StreamIO;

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
// A variable read every frame: the same value as VarneSystem_getVar(name), its cell found by
// name once and read in place while the contexts and their variable stores stay the same.
// A missing variable stays missing as long; while the debug log is wanted it is looked up on
// every read all the same, so that the lookup's line is logged as often as before.
struct VarneVarSlot {
  const char16_t* name = nullptr;
  const void* current = nullptr;  // the contexts and store count the cell was looked up with
  const void* append = nullptr;
  uint64_t generation = 0;         // 0: not looked up
  const uint8_t* bytes = nullptr;  // null: missing
  uint32_t size = 0;
};
int32_t VarneSystem_readVar(VarneVarSlot* slot);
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

// Media folders (setup.cpp) --------------------------------------------------------------------

// Stores the folder of a media slot 0..9 (other slots: nothing); also the script's system
// command 101. Nothing reads the slots back: media lookups use Setup_productFolder.
void VarneSystem_SetFolder(int slot, const char16_t* path);

// Game state (state.cpp) ------------------------------------------------------------------------
//
// One record of game-wide state. Texts are owned strings; where a text enters with a limit, a
// longer one is cut at a character boundary (a surrogate pair is never split): CG 259, CG folder
// 31, chapter 259, read label 255, user names 63 characters. VarneSystem_setGameInProgress,
// VarneSystem_setSavePoint, VarneSystem_setAutoSaveAllowed and VarneSystem_lockShortcuts also
// tell the shell that the configuration changed (its menu states follow them). The message
// frame's state lives with the message flow in adv.

inline constexpr int VOICE_CHANNEL = 9;
inline constexpr int CMD_NEXT_CHOICE = 40041;  // the menu's move to the next choice

// The game screen's callback: (code, argument) -> result.
using SystemHookFn = int32_t (*)(int32_t code, intptr_t argument);

// The flag; outside an additional story also the main program's "g_pro", when it has one.
bool VarneSystem_isGameInProgress();
void VarneSystem_setGameInProgress(int flag);
bool VarneSystem_isSavePoint();
void VarneSystem_setSavePoint(int flag);
bool VarneSystem_isAutoSaveAllowed();
void VarneSystem_setAutoSaveAllowed(int flag);
bool VarneSystem_canSave();  // save point, no scene replay, a game in progress
void VarneSystem_clearAutoSaved();
bool VarneSystem_isEffectSkip();
void VarneSystem_setEffectSkip(int flag);
int32_t VarneSystem_getSaveValue();
void VarneSystem_setSaveValue(int32_t value);
int VarneSystem_getActiveScreenId();
void VarneSystem_setActiveScreenId(int id);
void VarneSystem_setGameScreenId(int id);
void VarneSystem_setAnotherStoryIndex(int index);

// Read tracking: the label whose messages are read, and the index of the current message.
void VarneSystem_enterLabel(const char16_t* name);  // empty: tracking off (every text read)
int VarneSystem_nextText();  // the new index; 0 without a label
bool VarneSystem_isCurrentTextRead();
bool VarneSystem_canSkipText();  // the skip setting "all", else the current text is read
void VarneSystem_resetReadTracking();
int VarneSystem_writeReadPosition(StreamIO* stream);  // 0 when a write fails
int VarneSystem_readReadPosition(StreamIO* stream);   // 0 when the stream ends early
// A context about to be freed: read tracking that points into its program lets the label go.
void VarneSystem_forgetContext(ScenarioProcessor* context);

// Auto and skip modes.
bool VarneSystem_isAutoMode();
int VarneSystem_enterAutoMode();  // 1 when the mode changed
int VarneSystem_leaveAutoMode();
void VarneSystem_setForceAutoMessage(int flag);
bool VarneSystem_isAutoMessage();  // the forced flag, else the IsAutoMSG setting
bool VarneSystem_isSkipMode();
void SkipMode_enter(int flag);
bool VarneSystem_isSkipModeActive();  // skip mode, no modal layer, no choice open
// With the skip setting "auto": unread text turning read posts the next-choice command to the
// render window.
void VarneSystem_autoSkipCheck();

// Effects, CG, filters, chapter.
void VarneSystem_markCGEffect();
void VarneSystem_markCharaEffect();
void VarneSystem_clearEffectMarks();
bool VarneSystem_shouldSkipEffect();
void VarneSystem_setCurrentCG(const char16_t* name);  // also the folder set in use; marks it seen
const std::u16string& VarneSystem_getCurrentCG();
const std::u16string& VarneSystem_getCurrentCGFolder();
int VarneSystem_setCGFilter(const char16_t* text);  // 0 when unchanged (letter case aside)
const std::u16string& VarneSystem_getCGFilter();
void VarneSystem_setCharFilter(const char16_t* text);
const std::u16string& VarneSystem_getCharFilter();
void VarneSystem_setChapter(const char16_t* text);
const std::u16string& VarneSystem_getChapter();

// Shortcuts and the system hook. A release without a lock is refused (the count never falls
// below zero, which would leave the shortcuts off for good).
bool VarneSystem_shortcutsEnabled();
void VarneSystem_lockShortcuts(int release);  // 0 takes a lock, nonzero releases one
bool VarneSystem_isShortcutListShown();
void VarneSystem_setShortcutListShown(int flag);
void VarneSystem_setSystemHook(SystemHookFn hook, intptr_t argument);
int32_t VarneSystem_callSystemHook(int32_t code);  // 0 without a hook

// Cursor: with the GDICursor setting the system cursor is the arrow (shown) or the invisible
// cursor (hidden); without it the cursor layer (screen 452) is shown or hidden and the system
// cursor stays invisible.
void VarneSystem_showCursor();
void VarneSystem_hideCursor();
void VarneSystem_setArrowCursor();  // the arrow cursor, whatever the setting
struct WindowCursor* VarneSystem_getArrowCursor();  // null: the system arrow

// Sounds of widget events: 0 click, 1 focus, 5 pointer over (the second form plays "PAGE" for a
// click); notifications 6 and 10 with argument 1.
void VarneSystem_playUiSE(int event);
void VarneSystem_playUiSE2(int event);
void VarneSystem_playUiNotifySE(int event, int argument);
void VarneSystem_restoreFocus(FrameLayer* layer);  // with system sounds suppressed

// Screen shake (the effects' state, created at start-up).
void VarneSystem_createQuake();
void VarneSystem_freeQuake();
void VarneSystem_setQuake(const char16_t* command);
void VarneSystem_getQuakeMatrix(D3DXMATRIX* out);
void VarneSystem_saveQuake(StreamIO* stream);
void VarneSystem_readQuake(StreamIO* stream);

// Texts for the message window and log.
void VarneSystem_setUserName(int index, const char16_t* name);  // 0..9, from the engine ini
const char16_t* VarneSystem_getUserName(int index);             // "" outside 0..9
// A script variable of that name as "%d", else the string slot numbered by the name.
std::u16string VarneSystem_getVarText(const char16_t* name);

// File lookups (lookups.cpp): each writes the path it tried last and tells whether it exists
// (archive members included).
bool VarneSystem_screenFilePath(const char16_t* name, std::u16string* path);
bool VarneSystem_screenFileExists(const char16_t* name, std::u16string* path);
bool VarneSystem_effectFilePath(const char16_t* name, std::u16string* path);
// Also "png" retried as "mgf" and "svg" as "svgb".
bool VarneSystem_findEffectFile(const char16_t* name, std::u16string* path);
bool VarneSystem_extraFilePath(const char16_t* name, std::u16string* path);
// The retry with the changed extension looks under ".\data\screen\".
bool VarneSystem_findExtraFile(const char16_t* name, std::u16string* path);
// ".\data\voicetimeline\KEY\VOICE.txtz" for a voice with a character key.
bool VarneSystem_findVoiceTimeline(const char16_t* voice, std::u16string* path);
void VarneSystem_playVoiceTimeline();  // the current voice's timeline onto its character

// Tests: the unit's own modules forgotten (the worker stopped, the contexts freed, the added
// natives, set-up, the cached ini files, the configuration and the game-wide state).
void VarneSystem_resetUnitForTests();
