#include "sound/mmtimer.h"

#include "platform/clock.h"
#include "platform/debug_log.h"

namespace {

// The process-wide count of running timers; the system timer resolution is raised while it
// is above 0.
std::atomic<int>& runningCount() {
  static std::atomic<int> count{0};
  return count;
}

}  // namespace

void MMTimer_Init(MMTimer* timer) {
  if (!timer) return;
  TimeDevCaps_Get(&timer->caps);
  timer->id.store(0);
  timer->user.store(nullptr);
  timer->callback.store(nullptr);
  timer->busy.store(0);
}

void MMTimer_Start(MMTimer* timer, uint32_t periodMs, MMTimerProc callback, void* user) {
  if (!timer) return;
  MMTimer_Stop(timer);
  if (runningCount().fetch_add(1) == 0) TimePeriod_Begin(timer->caps.periodMin);
  timer->user.store(user);
  timer->callback.store(callback);
  const uint32_t id = TimeEvent_Set(periodMs, timer->caps.periodMin, MMTimer_Callback, timer);
  if (id == 0) {
    DebugLog(u"! timer start failed\n");
    timer->callback.store(nullptr);
    if (runningCount().fetch_sub(1) == 1) TimePeriod_End(timer->caps.periodMin);
    return;
  }
  timer->id.store(id);
}

int MMTimer_Stop(MMTimer* timer) {
  if (!timer) return 1;
  // Only one of several threads stopping at once takes the id and counts the stop.
  const uint32_t id = timer->id.exchange(0);
  if (id != 0) {
    TimeEvent_Kill(id);
    timer->callback.store(nullptr);
    if (runningCount().fetch_sub(1) == 1) TimePeriod_End(timer->caps.periodMin);
  }
  return 1;
}

void MMTimer_WaitIdle(MMTimer* timer) {
  if (!timer) return;
  while (timer->busy.load()) {
    DebugLog(u"timer wait idle %p\n", static_cast<void*>(timer));
    Thread_Sleep(20);
  }
}

void MMTimer_Callback(uint32_t id, uint32_t message, void* user, uintptr_t reserved1,
                      uintptr_t reserved2) {
  MMTimer* timer = static_cast<MMTimer*>(user);
  if (timer->busy.exchange(1)) return;
  MMTimerProc callback = timer->callback.load();
  if (callback) callback(id, message, timer->user.load(), reserved1, reserved2);
  // The last access: once busy is 0 a waiting owner may free the record.
  timer->busy.store(0);
}

int MMTimer_RunningCount() { return runningCount().load(); }
