// For harnesses that run the sample game from its story: the title screen that the program opens
// first (its main calls the dialog 441) is passed as if its Start had been chosen at once, at every
// opening through the dispatcher. Tests of the title itself open it directly (TitleScreen_show).
// Call after Program_install, which sets the table.
#pragma once
#include "shell/screens_services.h"

inline void TitleSkip_install() {
  ScreensServices table = ScreensServices_get();
  table.TitleScreen_open = [](void*, FrameLayer*) { return 0; };
  ScreensServices_set(&table);
}
