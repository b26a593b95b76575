// The ADV commands' companions shown at start-up: the wait cursor and the auto-mode indicator.
// Not built yet: neither is shown.
#pragma once

void WaitCursor_show();
void AutoMode_loadIndicator();
