#include "adv/adv_command.h"

void WaitCursor_show() {}
void AutoMode_loadIndicator() {}
