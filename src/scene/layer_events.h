// The events a layer class receives in its onEvent from FrameLayer_broadcast (scene/frame_layer.h):
// one name for each number that travels between groups. The numbers are kept as they are: stored
// documents and the script's commands rely on them.
#pragma once

enum LayerEvent : int {
  LAYER_EVENT_SCREEN_HIDDEN = 2,    // the game screen was hidden (to its subtree)
  LAYER_EVENT_LOAD_STATE = 3,       // data: the stream of the game-state record being read
  LAYER_EVENT_SAVE_STATE = 4,       // data: the stream the game-state record is written to
  LAYER_EVENT_RESET = 5,            // a new game or the return to the title
  LAYER_EVENT_CONFIG_CHANGED = 10,  // the configuration changed
  LAYER_EVENT_ACTIVATE = 11,        // argument 1: the screen became the active one; 0: it left
  LAYER_EVENT_DIALOG_OPEN = 13,     // the script opens this system screen (before its transition)
  LAYER_EVENT_PAUSE = 14,           // data non-null: pause the scene's layers; null: resume
  LAYER_EVENT_THUMBNAIL = 15,       // argument 1: a save's thumbnail is about to be drawn; 0: done
  LAYER_EVENT_RESOLUTION = 16,      // the window's resolution or aspect changed
  LAYER_EVENT_DEVICE_RESET = 100,   // the device was made again after a resolution change
  LAYER_EVENT_RELAYOUT = 102,       // texts are laid out again
  LAYER_EVENT_RELOAD = 103,         // pictures are loaded again
  LAYER_EVENT_ATTACHED = 104,       // a named layer was attached to a parent
  LAYER_EVENT_DETACHED = 105,       // a named layer is about to leave its parent
};
