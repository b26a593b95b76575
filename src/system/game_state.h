// The game-wide state record that the system unit keeps (state.cpp) and the flows above it
// read, save and restore (the save record, the new-game reset, the unit's cursors), with the
// little-endian and text-cutting helpers their stored forms share. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "system/varne_system.h"

struct ScenarioProcessor;
struct WindowCursor;
struct ScriptLabel;
struct StreamIO;

// Little-endian i32 over a stream; false on a short read or write.
bool VarneSystem_readI32(StreamIO* stream, int32_t* value);
bool VarneSystem_writeI32(StreamIO* stream, int32_t value);

// The text cut to at most `limit` units without splitting a surrogate pair.
std::u16string VarneSystem_cutText(const char16_t* text, size_t limit);

// The game-wide state record (state.cpp), with the start value of every field.
struct SystemState {
  // game
  int gameInProgress = 0;
  int savePoint = 1;
  int autoSaveAllowed = 1;
  int autoSaved = 0;
  int effectSkip = 0;
  int32_t saveValue = 0;
  int activeScreenId = 0;
  int gameScreenId = 0;
  int anotherStoryIndex = 0;
  // reading
  std::u16string readLabelName;
  ScriptLabel* readLabel = nullptr;            // owned by readOwner's program
  ScenarioProcessor* readOwner = nullptr;
  int readIndex = 0;
  int autoSkipRead = 0;  // the text counted as read at the last auto-skip check
  // auto and skip
  int autoMode = 0;
  int forcedAutoMessage = 0;
  int skipMode = 0;
  // effects and texts
  int cgEffect = 0;
  int charaEffect = 0;
  std::u16string currentCG, currentCGFolder, cgFilter, charFilter, chapter;
  // interface
  int shortcutLocks = 0;
  int shortcutListShown = 0;
  SystemHookFn systemHook = nullptr;
  intptr_t hookArgument = 0;
  void* quake = nullptr;                  // the effects' screen-shake state
  WindowCursor* arrowCursor = nullptr;    // the [CURSOR] ARROW file; null: the system arrow
  WindowCursor* invisibleCursor = nullptr;
  std::u16string userNames[10];
};
SystemState& VarneSystem_state();
