/*
 * Passes the voice and speaker names to the trace and keeps neither; resetting does nothing.
 */
#include "adv/message_log.h"

#include "adv/adv_trace.h"

void MessageLog_reset() {}
void MessageLog_setCurrentVoice(const char16_t* name) { AdvTrace_called("MessageLog_setCurrentVoice", AdvTrace_args(name)); }
void MessageLog_setCurrentName(const char16_t* name) { AdvTrace_called("MessageLog_setCurrentName", AdvTrace_args(name)); }
