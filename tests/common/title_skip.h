// For harnesses that run the sample game from its story: the title screen that the program opens
// first (its main calls the dialog 441) is passed as if its Start had been chosen at once, at every
// opening through the dispatcher. Tests of the title itself open it directly (TitleScreen_show).
// Call after Program_install, which registers the screens' openers.
#pragma once
#include "adv/flow/screen_openers.h"

inline void TitleSkip_install() { ScreenOpeners_register(u"title", {[](void*, FrameLayer*) { return int32_t(0); }, nullptr}); }
