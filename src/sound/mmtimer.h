// A periodic multimedia timer whose callback never runs twice at once.
//
// MMTimer_Start and MMTimer_Stop may be called from any thread, including the timer's own
// callback (a refill that stops its own timer). The busy flag is 1 while the callback runs;
// MMTimer_WaitIdle waits for it and must not be called from the callback itself.
// MMTimer_Stop from another thread than the callback's also waits for a running callback to
// return, so after it the callback is not running and will not start again.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/audio/time_events.h"

using MMTimerProc = void (*)(uint32_t id, uint32_t message, void* user, uintptr_t reserved1,
                             uintptr_t reserved2);

struct MMTimer {
  std::atomic<uint32_t> id{0};
  TimeCaps caps{};
  std::atomic<void*> user{nullptr};
  std::atomic<MMTimerProc> callback{nullptr};
  std::atomic<int32_t> busy{0};
};

void MMTimer_Init(MMTimer* timer);
void MMTimer_Start(MMTimer* timer, uint32_t periodMs, MMTimerProc callback, void* user);
int MMTimer_Stop(MMTimer* timer);  // 1 always
void MMTimer_WaitIdle(MMTimer* timer);
void MMTimer_Callback(uint32_t id, uint32_t message, void* user, uintptr_t reserved1,
                      uintptr_t reserved2);
// The number of running timers in the process.
int MMTimer_RunningCount();
