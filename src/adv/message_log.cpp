#include "adv/message_log.h"

void MessageLog_reset() {}
