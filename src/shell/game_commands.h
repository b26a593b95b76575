// The commands of the game screen (layer 300, adv/flow/varne_flows.h) as FrameLayer_SendMessage
// (layer, command, wparam, lparam) carries them, and the codes of the hook that the game screen
// answers: one name for each number. The
// numbers are kept as they are: the menu bar, the key table, the in-game menu's results, the ADV
// frame, the system layer's commands and the script library send them.
#pragma once

enum GameScreenCommand : int {
  GAME_CMD_CANCEL = 2,              // as GAME_CMD_ESCAPE
  GAME_CMD_MESSAGE = 4,             // wparam GAME_MESSAGE_ENTER or GAME_MESSAGE_LEAVE (from the ADV frame)
  GAME_CMD_LOAD_BACKGROUND = 1000,  // the current CG as the background; answers 1
  GAME_CMD_ADVANCE = 1001,          // ends the click wait unless an effect or a timer wait runs
  GAME_CMD_BACKLOG = 1002,
  GAME_CMD_HIDE_WINDOW = 1004,
  GAME_CMD_AWAIT_TEXT = 1005,       // suspends the script in the normal text mode
  GAME_CMD_FRAME_VISIBILITY = 1007, // to the ADV frame, unless a scene skip runs
  GAME_CMD_CLICK = 1009,
  GAME_CMD_ESCAPE = 1010,           // leaves skip or auto mode, else opens the menu
  GAME_CMD_SCRIPT_1011 = 1011,      // 1011, 1023, 1037: sent by the script through the system
  GAME_CMD_SCRIPT_1023 = 1023,      // layer; the game screen does nothing with them
  GAME_CMD_SCRIPT_1037 = 1037,
  GAME_CMD_FRAME_1014 = 1014,       // 1014, 1015, 1024 and the 5000s below: passed on to the
  GAME_CMD_FRAME_1015 = 1015,       // ADV frame
  GAME_CMD_FRAME_CHOICE = 1016,     // the ADV frame shows the choice cursor again or waits
  GAME_CMD_FRAME_1024 = 1024,
  GAME_CMD_QUICK_LOAD = 1019,
  GAME_CMD_QUICK_SAVE = 1020,
  GAME_CMD_SKIP = 1022,             // skip mode on or off
  GAME_CMD_MENU = 1026,             // while the script waits for a click or a choice list is open
  GAME_CMD_LOAD_SCREEN = 1028,
  GAME_CMD_SAVE_SCREEN = 1029,
  GAME_CMD_CONFIG = 1030,
  GAME_CMD_TITLE = 1033,            // the return-to-title question
  GAME_CMD_SKILL = 1040,
  GAME_CMD_WIKI = 1041,
  GAME_CMD_REPLAY_VOICE = 1050,
  GAME_CMD_AUTO = 1051,             // auto mode on or off
  GAME_CMD_AUTO_MESSAGE = 1052,     // flips the setting that keeps the message shown while the voice plays
  GAME_CMD_MINIMIZE = 1060,         // the key configuration posts it as the menu bar's CMD_MINIMIZE
  GAME_CMD_END = 1061,              // the end question (from the key configuration: the menu bar's CMD_END)
  GAME_CMD_TEXT_CONFIG = 1070,      // 1070..1073: the configuration pages of text, sound, keys, voices
  GAME_CMD_SOUND_CONFIG = 1071,
  GAME_CMD_KEY_CONFIG = 1072,
  GAME_CMD_VOICE_CONFIG = 1073,
  GAME_CMD_PREV_CHOICE = 1100,
  GAME_CMD_NEXT_CHOICE = 1101,
  GAME_CMD_NEXT_SCENE = 1102,
  GAME_CMD_SHORTCUT_LIST = 1120,    // the key configuration posts it as the menu bar's CMD_SHORTCUT_LIST
  GAME_CMD_FRAME_5001 = 5001,
  GAME_CMD_FRAME_5002 = 5002,
  GAME_CMD_FRAME_5003 = 5003,       // unless a scene skip runs
  GAME_CMD_FRAME_5004 = 5004,
  GAME_CMD_FRAME_5005 = 5005,
  GAME_CMD_FRAME_5007 = 5007,
  GAME_CMD_FRAME_5008 = 5008,
  GAME_CMD_FRAME_5010 = 5010,
  GAME_CMD_TEXT_COLOR = 5011,       // lparam: the script's text colour, to the ADV frame
  GAME_CMD_AWAIT_TEXT_ALIAS = 5012, // as GAME_CMD_AWAIT_TEXT
  GAME_CMD_FRAME_5013 = 5013,
  GAME_CMD_CURSOR_UP = 8000,        // the choice cursor, else a click
  GAME_CMD_CURSOR_DOWN = 8001,
  GAME_CMD_MENU_ALIAS = 8500,       // as GAME_CMD_MENU
};

// The wparam of GAME_CMD_MESSAGE (the ADV frame's id: the frame passes on the notices of its word
// balloons as a command of that number).
enum GameMessageNotice : int {
  GAME_MESSAGE_ENTER = 2001,    // a message starts: the script waits for it
  GAME_MESSAGE_LEAVE = 2002,    // it ends: the script goes on
  GAME_MESSAGE_PENDING = 2003,  // the frame adds its pending click in bit 16 of the lparam
};

// The inputs of the key configuration (KeyConfig_dispatch) besides the number keys '0'..'9': the
// game screen's right click and its right-button gestures (the registry and the ini's [Shortcut]
// section name the inputs; these numbers travel only from the game screen to the key table).
enum KeyConfigInput : int {
  KEY_INPUT_GESTURE_LEFT = 512,   // KEY_INPUT_GESTURE_LEFT - 1 + the gesture's direction (1..4)
  KEY_INPUT_GESTURE_RIGHT = 513,
  KEY_INPUT_GESTURE_UP = 514,
  KEY_INPUT_GESTURE_DOWN = 515,
  KEY_INPUT_RIGHT_CLICK = 516,
};

// The codes of the game screen's hook: the message flow and the system layer call the game screen
// with them directly; the configuration and, once at start-up, the spine through the system
// unit's relay (VarneSystem_callSystemHook).
enum SystemHookCode : int {
  SYSHOOK_MESSAGE_BEGIN = 200,    // 200, then 205, as a message begins
  SYSHOOK_RESTART_TIMER = 202,    // 202 and 204 restart the game screen's timer 0
  SYSHOOK_RESTART_TIMER2 = 204,
  SYSHOOK_MESSAGE_BEGIN2 = 205,
  SYSHOOK_RESET = 207,            // the system layer's reset event
  SYSHOOK_CHOICE = 220,           // GAME_CMD_FRAME_CHOICE to the game screen
  SYSHOOK_CG_CHANGED = 250,       // the script set the current CG
  SYSHOOK_FRAME_REFRESH = 300,    // GAME_CMD_FRAME_1024 to the game screen
};
