// The commands of the character layer ("VARNESYSTEM_CHARA", adv/stage/chara.h) as the system layer
// passes them on from the script (FrameLayer_SendMessage (layer, command, wparam, lparam)): one
// name for each number. The numbers are kept as they are: the script library sends them.
#pragma once

enum CharaLayerCommand : int {
  CHARA_CMD_SCRIPT_104 = 104,  // wparam: a character; the layer does nothing with it
  CHARA_CMD_MOVE_CHARA = 108,  // 108..111 store the next move's character, place, easing and
  CHARA_CMD_MOVE_PLACE = 109,  // milliseconds; 112 makes the move
  CHARA_CMD_MOVE_ACCEL = 110,
  CHARA_CMD_MOVE_TIME = 111,
  CHARA_CMD_MOVE_GO = 112,
  CHARA_CMD_SCRIPT_120 = 120,  // the layer does nothing with it
};
