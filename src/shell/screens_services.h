// The game screens' services that the groups below them call: the spine (the additional stories
// and the end of a scene replay around the main loop), the system group (the key assignment's
// file, the another-story state, seen pictures), the widgets (key commands by name) and the
// presentation (the galleries' data, the key assignment, the another-story state, message
// boxes, seen pictures and scenes). Declared here, in the lowest group that calls them; the
// screens fill the table whole in Screens_fillServices (screens/screens_fill.h) and the
// composition root sets it. The screens opened by name are not here: their openers are
// registered in adv/flow/screen_openers.h.
//
// Every slot receives the table's user pointer first; an empty slot gives the neutral answer
// (nothing done, false, 0), -1 or 2 where noted. A slot stays empty until the screens build its
// service (the wiring check, tests/main/wiring_test.cpp, lists those). Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/hooks.h"

struct FrameLayer;
struct RegWrite;
struct StreamIO;

struct ScreensServices {
  // The galleries and the scene replay --------------------------------------------------------
  void (*CGMode_markSeen)(void* user, const char16_t* name);
  void (*SceneData_addEntry)(void* user, const char16_t* caption);  // a scene seen ("scene" tag)
  bool (*SceneMode_isReplaying)(void* user);
  void (*SceneMode_endReplay)(void* user);
  void (*MusicPage_stop)(void* user);
  void (*CGMode_load)(void* user);
  void (*SceneMode_load)(void* user);
  void (*MovieMode_load)(void* user);
  void (*MusicMode_load)(void* user);
  void (*CGMode_unload)(void* user);
  void (*SceneMode_unload)(void* user);
  void (*MusicMode_unload)(void* user);
  void (*MovieMode_unload)(void* user);

  // Additional stories --------------------------------------------------------------------------
  bool (*AnotherStory_isActive)(void* user);
  void (*AnotherStory_enumerate)(void* user);
  // Launches the story whose folder's last component is the name (any case): 1 when it runs,
  // 0 when there is none or its launch fails. Empty: 0.
  int (*AnotherStory_launchByName)(void* user, const char16_t* name);
  void (*AnotherStory_clear)(void* user);
  // The running additional story's folder (ending in a separator). Empty: false, no folder.
  bool (*AnotherStory_getFolder)(void* user, std::u16string* out);
  // The another-story state of a saved game. The writer gives false when the state did not go
  // into the stream whole (the save fails). Empty: the writer writes i32 0 (no story runs); the
  // reader reads that i32 and gives 0 (system_onLoad is not run).
  bool (*VarneSystem_Another_writeStreamIO)(void* user, StreamIO* stream);
  int (*VarneSystem_Another_readStreamIO)(void* user, StreamIO* stream);
  // Whether the another-story state at the stream's position is whole, read before a record
  // changes anything; the position stays. Empty: true.
  bool (*VarneSystem_Another_checkStreamIO)(void* user, StreamIO* stream);

  // Key assignment and the configuration screen -----------------------------------------------
  void (*KeyConfig_load)(void* user);
  // Appends the key assignment's registry values to the batch the configuration writes.
  void (*KeyConfig_save)(void* user, std::vector<RegWrite>* batch);
  // Runs the action the key assignment gives an input code; true when it took the code.
  bool (*KeyConfig_dispatch)(void* user, int code);
  // The command of a key-configuration action given by name ("OK" 1, "YES" 6, "NO" 7, "CANCEL"
  // 2, else the named action's); -1 for a name it does not know. Empty: -1.
  int32_t (*KeyConfig_commandFromName)(void* user, const char16_t* name);
  // Runs the command of the key-configuration action given by name. Empty: nothing.
  void (*KeyConfig_dispatchByName)(void* user, const char16_t* name);
  void (*ConfigScreen_register)(void* user);
  void (*ConfigScreen_refresh)(void* user);
  // Whether an input code's assigned action issues that command (the hidden window ends on the
  // key of "Hide"). Empty: false.
  bool (*KeyConfig_isAssigned)(void* user, int code, int command);

  // The battle status of the message window: built after the window loaded its frame document,
  // updated every frame. Empty: nothing.
  void (*BattleStatus_build)(void* user, FrameLayer* messageLayer);
  void (*BattleStatus_update)(void* user);

  // The message boxes and the wiki, each run modally -------------------------------------------
  // A modal message box ("mb_yes", "mb_yesno"): 6 yes, 7 no. Empty: the flows' questions use the
  // system's own message box; notices (a quick save's) show nothing.
  int (*MessageBox_show)(void* user, FrameLayer* parent, const char16_t* type, const char16_t* text);
  // The same box answering 6 by itself 2.5 s after it appeared (a notice that need not wait for
  // the player: the quick save's). Empty: nothing shown.
  int (*MessageBox_show2)(void* user, FrameLayer* parent, const char16_t* type, const char16_t* text);
  // The wiki dialog (the game screen's wiki command); its result. Empty: 2, closed without a
  // choice.
  int (*Wiki_open)(void* user, FrameLayer* parent);

  void* user;
};

// Copies the table; null empties every slot.
void ScreensServices_set(const ScreensServices* services);
const ScreensServices& ScreensServices_get();
