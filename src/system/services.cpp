// Services of the system unit whose own issues are still to come: each gives the least it can.
#include "system/varne_system.h"

// The quick-jump record is not built: nothing is recorded or replayed.
int32_t qj_flag(int32_t value) { return value; }
void QuickJump_step() {}

// Save files are not built: no quick save is ever pending, and nothing is written.
void SaveData_quickSave() {}
void VarneSystem_requestQuickSave() {}
void SaveData_saveRead() {}
void SaveData_saveGlobal() {}
void SaveFile_freeThumbnail() {}
