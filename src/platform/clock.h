// The system millisecond timer (what the original read with timeGetTime) and sleeping.
// The timer is monotonic and wraps at 2^32; compare times by unsigned differences.
// Tests replace the source with a fake clock.
#pragma once
#include <cstdint>

uint32_t Timer_GetTime();
using TimerSource = uint32_t (*)(void* context);
void Timer_SetSource(TimerSource source, void* context);  // null restores the real clock
bool Timer_isReal();  // no source replaces the real clock
void Thread_Sleep(uint32_t ms);

// A settable clock for tests: Timer_SetSource(FakeClock_Source, &clock).
struct FakeClock {
  uint32_t now = 0;
};
uint32_t FakeClock_Source(void* context);
