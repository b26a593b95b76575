// The extra screen's page (its mode: 0 CG gallery, 1 music room, 2 scene replay, 3 movie
// gallery, 4 after-story), which the title sets before opening the screen and reads back after.
#pragma once

int ExtraScreen_getMode();
void ExtraScreen_setMode(int mode);
void ExtraScreen_resetForTests();
