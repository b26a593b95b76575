// The system screen tree. Not built yet: no screen is created under the root layer.
#include "system/varne_system.h"

void System_createScreens() {}
