#include "adv/message_window.h"

void MessageWindow_freeTweens() {}
