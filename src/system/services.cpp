// Services of the system unit whose own issues are still to come: each gives the least it can.
#include "system/varne_system.h"

// The dialog dispatcher (screens) is not built: no screen opens.
void VarneSystem_OpenDialog(int) {}

// The quick-jump record is not built: nothing is recorded or replayed.
int32_t qj_flag(int32_t value) { return value; }
void QuickJump_step() {}

// Save files are not built: no quick save is ever pending.
void SaveData_quickSave() {}
