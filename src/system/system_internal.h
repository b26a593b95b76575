// Shared between the system unit's files and the flows above it that drive the presentation (adv).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "system/varne_system.h"

struct ScenarioProcessor;
struct WindowCursor;
struct ScriptLabel;
struct RegWrite;
struct StreamIO;

// A script variable of the given context; null (size 0) when it has none.
uint8_t* VarneSystem_findVarIn(ScenarioProcessor* context, const char16_t* name, uint32_t* size);
// Makes the processor the additional-scenario context (freeing an earlier one).
void VarneSystem_setAppendContext(ScenarioProcessor* context);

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
  // message
  int waitingClick = 0;
  int systemWait = 0;
  int balloonBlock = 0;
  int playPosition = 0;
  std::u16string frameName;  // lower-cased name and its query, at most 28 characters
  int frameType = FRAME_NORMAL;
  int verticalText = 0;
  int autoFrameType = FRAME_NORMAL;  // 0 or 1 in use while the frame type is 2
  int frameDirty = 0;
  uint32_t seenWindowColor = 0;  // the settings met at the last frame application
  int seenColorSwitch = 0;
  float windowAlphaOverride = -1.0f;
  // reading
  std::u16string readLabelName;
  ScriptLabel* readLabel = nullptr;            // owned by readOwner's program
  ScenarioProcessor* readOwner = nullptr;
  int readIndex = 0;
  int autoSkipRead = 0;  // the text counted as read at the last auto-skip check
  // auto and skip
  int autoMode = 0;
  int forcedAutoMessage = 0;
  uint32_t autoWaitStart = 0;  // engine clock
  int autoWait = 0;            // milliseconds; 0: until the voice has finished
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

// The configuration's sound settings appended to the batch that saveConfig writes.
void Config_collectSoundWrites(const char16_t* baseKey, std::vector<RegWrite>* batch);

void Setup_resetForTests();
void CfgIni_resetForTests();
void Config_resetForTests();
void Config_resetSoundForTests();
void VarneSystem_resetStateForTests();
void VarneSystem_resetContextsForTests();
void VarneSystem_resetNativesForTests();
void VarneSystem_resetWorkerForTests();
void GameScreen_resetForTests();
