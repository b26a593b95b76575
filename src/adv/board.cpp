#include "adv/board.h"

#include "adv/adv_trace.h"

// STAND-IN(bulletin board): there are no posts to reset; the trace sees the call.
void BBS_reset() { AdvTrace_called("BBS_reset"); }
