// The flows of the game that drive the presentation: the unit's objects, the new-game reset, the
// return to the title and the end of the program, the dialog dispatcher, the system screen tree
// and the game screen, and the spine's game table (the message flow of the system layer's
// commands is adv/flow/message_flow.h). They live with the presentation they drive and call it directly;
// the game-wide state, the script contexts, the natives, the configuration and set-up they read
// stay in the system group below (system/varne_system.h, system/config.h, system/setup.h).
//
// Everything here runs on the main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "system/varne_system.h"

struct FrameLayer;
struct ShellGame;
struct StreamIO;

// Game flows (game_flows.cpp) -------------------------------------------------------------------------
//
// The unit's objects, the reset for a new game, the return to the title and the end of the
// program with their questions, and the dispatcher that opens the system screens by name. The
// services start and stop in the rows of the composition root's start-up table. Main thread.

// Creates and frees the unit's objects (the presentation's and the screens' through their tables);
// the arrow cursor is the file of [CURSOR] ARROW, else the system arrow; the invisible cursor a
// blank one.
void VarneSystem_createObjects();
void VarneSystem_release();
void VarneSystem_resetForNewGame();
void VarneSystem_restartProgram();
// Never return: they leave through the main loop's restart point and the run function's exit.
[[noreturn]] void VarneSystem_returnToTitle();
[[noreturn]] void VarneSystem_gotoTitle();
[[noreturn]] void VarneSystem_endGame();
// The questions ("mb_yesno" message boxes on the current screen; the system's own box until the
// screens are built).
void VarneSystem_confirmTitle();
void VarneSystem_confirmEnd();
// Opens a system screen by name (any case) through its registered opener (adv/flow/screen_openers.h):
// its result; 2 when no opener is registered for the name; -1 for a name not in the table; "end"
// posts the main window's close message and gives 0.
int32_t VarneSystem_openDialogByName(const char16_t* name, FrameLayer* parent);
// The names the dispatcher opens screens by (lower case; "end" is not among them).
std::span<const char16_t* const> VarneSystem_dialogNames();
// The script native: 441 opens the title and resumes the script with its result; another screen
// id is shown under a transition. An id that names no screen does nothing (a debug line).
void VarneSystem_OpenDialog(int screenId);
int VarneSystem_showScreenWithEffect(int screenId);
void VarneSystem_toggleShortcutList();
FrameLayer* VarneSystem_dialogLayer();  // the "MESSAGEBOX" host 451
// An opaque black sprite 99 under the layer, (0, -96) to (1024, 672); the sprite.
FrameLayer* VarneSystem_addBackdrop(FrameLayer* layer);
// The cursors made by VarneSystem_createObjects (null before and after).
struct WindowCursor* VarneSystem_getInvisibleCursor();
// A cursor file (".cur") in memory: its deepest picture with its hot spot, as a window cursor;
// null when the bytes are not a cursor file.
struct WindowCursor* VarneSystem_cursorFromBytes(const uint8_t* bytes, size_t size);

// System screen tree and the game screen (screen_tree.cpp, game_screen.cpp) ------------------------
//
// The fixed top of the layer tree under the root: the system layer 1000, the effect screen 12346,
// the game screen 300, the message-box host 451, the screen-effect layer 12347, the IME layer 5,
// the fade 302, the guide layer 310 and the cursor screen 452; 1000, 12346 and 300 enter the
// screen list. The game screen (class "GAME_SCREEN") holds the scenario's layer container 201
// and the ADV frame 4, turns clicks, keys, the wheel and right-button gestures into the game's
// commands, installs its key table while it is the active screen, and hides the cursor after
// two seconds without movement.

void System_createScreens(FrameLayer* root);
void GameScreen_registerClass();
FrameLayer* GameScreen_create(int id, FrameLayer* parent);
void GameScreen_openMenu(FrameLayer* layer);
void GameScreen_hideWindow(FrameLayer* layer);
void GameScreen_onClick(FrameLayer* layer);
void GameScreen_onCancel(FrameLayer* layer);
void GameScreen_onRightClick(FrameLayer* layer);
intptr_t GameScreen_openBacklog(FrameLayer* layer);
void GameScreen_advanceIfIdle(FrameLayer* layer);
void Layer_LoadBG(FrameLayer* layer, const char16_t* path);
void GameScreen_armIdleTimer();  // restarts timer 9 of screen 300
int32_t GameScreen_onHook(int32_t code, intptr_t layer);
// The hook as the flows inside adv call it, directly rather than through the system unit's relay
// (VarneSystem_callSystemHook): GameScreen_onHook with screen 300; 0 without one.
int32_t GameScreen_hook(int32_t code);
// The key table (virtual key, command) the game screen installs.
struct FrameLayerAccel;
const FrameLayerAccel* GameScreen_keyTable(int* count);
void GameScreen_resetForTests();

// The spine's game table (shell_game.cpp) ------------------------------------------------------

// Fills the spine's game table whole.
void VarneSystem_fillShellGame(ShellGame* game);
// The resource group's slots that the flows answer (text direction, screen
// files, save-file thumbnails); the composition root sets them.
struct ResourceHooks;
void VarneSystem_fillResourceHooks(ResourceHooks* hooks);

// Tests: the contexts freed, the worker stopped, the added natives, hooks, settings and cached
// ini files forgotten, the message flow's and the game screen's state back to their start.
void VarneSystem_resetForTests();
