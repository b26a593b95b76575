// Shared between the system unit's files only.
#pragma once

void Setup_resetForTests();
void VarneSystem_resetContextsForTests();
