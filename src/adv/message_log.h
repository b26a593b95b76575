// The message log. Not built yet: nothing is recorded (no speaker, no voice), so there is
// nothing to reset. Every placeholder reports its call to the trace (adv/adv_trace.h).
#pragma once

void MessageLog_reset();
void MessageLog_setCurrentVoice(const char16_t* name);
void MessageLog_setCurrentName(const char16_t* name);
