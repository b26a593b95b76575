// The ids of the screens, the children of the root layer that System_GetScreen and
// System_ChangeScreen (shell/process.h) look up: the system screen tree the adv group makes at
// start-up (System_createScreens, in drawing order 1000, 12346, 300, 451, 12347, 5, 302, 310,
// 452) and the ids the script and the window name. One name for each number. The numbers are
// kept as they are: the game-state record stores the active screen's id, and compiled scenarios
// and the script library pass screen ids to the natives.
#pragma once

enum ScreenId : int {
  SCREEN_IME = 5,                   // "IME3D": the SVG layer with the IME composition child
  SCREEN_GAME = 300,                // "Game", class GAME_SCREEN: the running scenario (screen list "ADV")
  SCREEN_MOVIE = 301,               // the movie window's screen; none is made
  SCREEN_FADE = 302,                // "FADE": the blocking fade's black sprite (camera 0)
  SCREEN_GUIDE = 310,               // "GUID": the guide-image layer (camera 4)
  SCREEN_TITLE = 441,               // VarneSystem_OpenDialog: opens the title through the dialog dispatcher
  SCREEN_MAP = 445,                 // the scenario tag <screen src='map'>
  SCREEN_MESSAGE_BOX_HOST = 451,    // "MESSAGEBOX": the parent of the message boxes and dialogs
  SCREEN_CURSOR = 452,              // "CURSOR": the cursor screen
  SCREEN_SYSTEM_LAYER = 1000,       // "VarneSystem", class VARNESYSTEM: the invisible system layer
  SCREEN_EFFECT = 12346,            // "EffectScreen", class EFFECT_SCREEN: the captured screen shown
                                    // over a change of screen; the screens wait while it is visible
  SCREEN_EFFECT_CONTAINER = 12347,  // "screenEffect": the parent of every screen effect (camera 4)
};

// The command SCREEN_MOVIE receives when the movie window's playback stops.
inline constexpr int SCREEN_MOVIE_CMD_STOPPED = 200;
