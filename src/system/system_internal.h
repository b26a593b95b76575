// Shared between the system unit's files only.
#pragma once
#include <cstdint>

struct ScenarioProcessor;

// A script variable of the given context; null (size 0) when it has none.
uint8_t* VarneSystem_findVarIn(ScenarioProcessor* context, const char16_t* name, uint32_t* size);
// Makes the processor the additional-scenario context (freeing an earlier one).
void VarneSystem_setAppendContext(ScenarioProcessor* context);

void Setup_resetForTests();
void CfgIni_resetForTests();
void VarneSystem_resetContextsForTests();
void VarneSystem_resetNativesForTests();
void VarneSystem_resetWorkerForTests();
