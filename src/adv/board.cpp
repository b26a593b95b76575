#include "adv/board.h"

#include "adv/adv_trace.h"

void BBS_reset() { AdvTrace_called("BBS_reset"); }
