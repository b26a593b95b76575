// Services of the system unit whose own issues are still to come: each gives the least it can.
#include "system/varne_system.h"

// The dialog dispatcher (screens) is not built: no screen opens.
void VarneSystem_OpenDialog(int) {}
