// The commands the script sends to the system layer (screen 1000) with FrameLayer_SendMessage
// (code, index, pointer): one name for each number of the system layer's command table
// (VarneSystem_command, adv/flow/varne_system_layer.h). The numbers are kept as they are: compiled
// scenarios and the script library (varne_lib.vx) send them.
#pragma once

enum SystemCommand : int {
  SYSCMD_RETURN_TO_MAIN = 10,      // back to the main context's "title" mark
  SYSCMD_SET_FOLDER = 101,         // media folder slot `index`
  SYSCMD_TEXT_MODE = 102,
  SYSCMD_SET_CG = 103,
  SYSCMD_CHAR_SPEED = 104,         // milliseconds a character, `index` the override
  SYSCMD_FONT_SIZE = 105,
  SYSCMD_WAIT = 106,               // milliseconds
  SYSCMD_SET_VALUES = 108,
  SYSCMD_SET_FPS = 109,
  SYSCMD_SHOW_MASK = 110,
  SYSCMD_SELECT_CLEAR = 115,
  SYSCMD_SELECT_ADD = 116,         // index: 0x10000 + choice id
  SYSCMD_SELECT_BEGIN = 117,
  SYSCMD_FRAME_VISIBILITY = 118,   // index 0 hides the ADV frame's text, name and balloons, else shows them
  SYSCMD_PUSH_CONTEXT = 120,
  SYSCMD_NEW_GAME = 121,
  SYSCMD_VOICE = 123,
  SYSCMD_TIMER_START = 124,
  SYSCMD_TIMER_WAIT = 125,
  SYSCMD_VOICE_WAIT = 126,
  SYSCMD_SCRIPT_FADE = 127,
  SYSCMD_BGM_LOOP = 128,
  SYSCMD_LOCAL_TIME = 129,
  SYSCMD_BGM_PLAY = 140,
  SYSCMD_BGM_STOP = 141,
  SYSCMD_VOICE_FULL = 142,
  SYSCMD_SE_PLAY = 143,
  SYSCMD_CHARA_TOUCH = 150,
  SYSCMD_CHARA_UNSHOW = 151,
  SYSCMD_CHARA_DRESS = 152,
  SYSCMD_CHARA_EXPRESSION = 153,
  SYSCMD_CHARA_104 = 154,          // passed on to the character layer as its command 104
  SYSCMD_GAME_SCREEN_1011 = 156,
  SYSCMD_RESUME_POINT = 157,
  SYSCMD_MOVE_CHARA = 158,         // 158..162: the character layer's move, commands 108..112
  SYSCMD_MOVE_PLACE = 159,
  SYSCMD_MOVE_ACCEL = 160,
  SYSCMD_MOVE_TIME = 161,
  SYSCMD_MOVE_GO = 162,
  SYSCMD_CHARA_PLACE = 163,
  SYSCMD_GAME_SCREEN_1023 = 164,
  SYSCMD_SLOT_TEXT = 165,
  SYSCMD_SLOT_TEXT2 = 166,
  SYSCMD_SET_SLOT_NAME = 167,
  SYSCMD_GAME_SCREEN_5001 = 168,
  SYSCMD_SETUP = 169,
  SYSCMD_SPEAKER = 172,
  SYSCMD_FONT_POSITION = 173,
  SYSCMD_TEXT_COLOR = 174,
  SYSCMD_ANOTHER_STORY = 175,
  SYSCMD_GAME_SCREEN_1037 = 176,
  SYSCMD_BGM_LOOP2 = 177,
  SYSCMD_SAVE_VALUE = 178,
  SYSCMD_IMAGE_BLOCK = 179,
  SYSCMD_POINTER = 180,
  SYSCMD_SE_LOOP = 182,
  SYSCMD_CG_FILTER = 190,
  SYSCMD_CHAR_FILTER = 191,
  SYSCMD_LAYER_WAIT = 201,
  SYSCMD_PAGE_END = 220,
  SYSCMD_PAGE_END2 = 221,
  SYSCMD_MESSAGE_END = 222,
  SYSCMD_MESSAGE_SHOW = 223,
  SYSCMD_MESSAGE_BEGIN = 224,
  SYSCMD_TAG_START = 230,
  SYSCMD_TAG_ATTR = 231,
  SYSCMD_TAG_ISSUE = 232,
  SYSCMD_MOVIE = 240,
  SYSCMD_ENTER_LABEL = 250,
  SYSCMD_MESSAGE_FRAME = 300,
  SYSCMD_EFFECT_SHOWN = 400,
  SYSCMD_CHARA_120 = 401,          // passed on to the character layer as its command 120
  SYSCMD_LOCK_SHORTCUTS = 402,
  SYSCMD_AUTO_SAVE_ALLOWED = 403,
  SYSCMD_RETURN_TO_TITLE = 1000,
  SYSCMD_CANCEL_POINT = 9000,
};

// The index of SYSCMD_LOCAL_TIME: which part of the local time the command answers.
enum LocalTimePart : int {
  LOCAL_TIME_YEAR = 0,    // years since 1900
  LOCAL_TIME_MONTH = 1,   // 0..11
  LOCAL_TIME_DAY = 2,
  LOCAL_TIME_HOUR = 3,
  LOCAL_TIME_MINUTE = 4,
  LOCAL_TIME_SECOND = 5,
};

// The command SYSCMD_SCRIPT_FADE sends, when its fade ends, to the layer the script named
// (wparam 1 after a fade out, 0 after a fade in).
inline constexpr int SYSCMD_FADE_ENDED_NOTICE = 4001;
