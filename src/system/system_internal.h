// Shared between the system unit's files alone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "system/game_state.h"
#include "system/varne_system.h"

struct ScenarioProcessor;
struct RegWrite;

// A script variable of the given context; null (size 0) when it has none.
uint8_t* VarneSystem_findVarIn(ScenarioProcessor* context, const char16_t* name, uint32_t* size);
// Makes the processor the additional-scenario context (freeing an earlier one).
void VarneSystem_setAppendContext(ScenarioProcessor* context);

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
