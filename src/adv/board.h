// The bulletin-board frame. Not built yet: there are no posts to reset. The placeholder reports
// its call to the trace (adv/adv_trace.h).
#pragma once

void BBS_reset();
