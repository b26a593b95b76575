/*
 * Runs periodic callbacks, one detached thread per event, with one mutex guarding a process-wide
 * table and the event records. Setting an event puts its record in the table, and the thread then
 * loops between sleeping until the due time and calling back with the mutex released. Killing
 * takes the record out of the table and wakes its thread, which leaves the loop. Pumping raises an
 * epoch that each live thread must acknowledge once nothing is due.
 */
#include "platform/audio/time_events.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/debug_log.h"

namespace {

constexpr uint32_t kPeriodMin = 1;
constexpr uint32_t kPeriodMax = 1000000;

// Shared by the table and the event's thread, so it outlives its removal from the table until that
// thread is done.
struct EventRec {
  uint32_t id = 0;
  uint32_t period = 0;
  TimeEventProc proc = nullptr;
  void* user = nullptr;
  uint32_t due = 0;
  bool killed = false;
  bool inCallback = false;
  uint64_t seenEpoch = 0;
  std::thread::id thread;
  std::condition_variable wake;  // the event's own thread sleeps here
};

// The process-wide timer table.
struct Timers {
  std::mutex mutex;
  // Waiters for a change (a callback ended, an event idle after a pump, a thread ended); the
  // timer threads sleep on their own conditions, so one event's tick wakes no other thread.
  std::condition_variable cond;
  std::map<uint32_t, std::shared_ptr<EventRec>> live;
  uint32_t nextId = 1;
  uint64_t epoch = 0;
  // Counts threads still running, those of killed events included, so it can exceed the size of
  // `live`.
  int threads = 0;
  int periodDepth = 0;
};

Timers& timers() {
  static Timers t;
  return t;
}

void runEvent(std::shared_ptr<EventRec> e) {
  Timers& t = timers();
  std::unique_lock<std::mutex> lock(t.mutex);
  e->thread = std::this_thread::get_id();
  while (!e->killed) {
    uint32_t now = Timer_GetTime();
    // The signed difference survives the clock's wrap: due 5 at now 4294967291 gives 10 ms to
    // wait.
    const int32_t wait = static_cast<int32_t>(e->due - now);
    if (wait <= 0) {
      e->inCallback = true;
      // The callback may call back into these functions, which take this same mutex.
      lock.unlock();
      try {
        e->proc(e->id, 0, e->user, 0, 0);
      } catch (...) {
        DebugLog(u"! timer %d: the callback threw\n", static_cast<int>(e->id));
      }
      lock.lock();
      e->inCallback = false;
      // Ticks that passed while the callback ran are skipped.
      now = Timer_GetTime();
      const uint32_t late = now - e->due;
      // Keeps the event on its original grid: period 10, due 100, now 125 gives late 25 and a new
      // due of 130.
      if (static_cast<int32_t>(late) >= 0) e->due += (late / e->period + 1) * e->period;
      t.cond.notify_all();
      continue;
    }
    // Reached only when nothing is due, so acknowledging the epoch also tells the pump that this
    // event has caught up.
    if (e->seenEpoch != t.epoch) {
      e->seenEpoch = t.epoch;
      t.cond.notify_all();
    }
    e->wake.wait_for(lock, std::chrono::milliseconds(std::min(wait, 1000)));
  }
  --t.threads;
  t.cond.notify_all();
}

}  // namespace

uint32_t TimeDevCaps_Get(TimeCaps* caps) {
  if (!caps) return kTimeInvalidParam;
  caps->periodMin = kPeriodMin;
  caps->periodMax = kPeriodMax;
  return kTimeNoError;
}

uint32_t TimeEvent_Set(uint32_t period, uint32_t, TimeEventProc proc, void* user) {
  if (!proc || period < kPeriodMin || period > kPeriodMax) return 0;
  Timers& t = timers();
  auto e = std::make_shared<EventRec>();
  // Held until the event is in the table: the new thread blocks on it first, so its `--threads`
  // cannot precede the `++threads` below.
  std::lock_guard<std::mutex> lock(t.mutex);
  e->id = t.nextId++;
  // Zero reports failure, so the counter skips it on wrapping.
  if (t.nextId == 0) t.nextId = 1;
  e->period = period;
  e->proc = proc;
  e->user = user;
  e->due = Timer_GetTime() + period;
  try {
    std::thread(runEvent, e).detach();
  } catch (const std::system_error&) {
    DebugLog(u"! timer: cannot start a thread\n");
    return 0;
  }
  ++t.threads;
  t.live[e->id] = e;
  return e->id;
}

uint32_t TimeEvent_Kill(uint32_t id) {
  Timers& t = timers();
  std::unique_lock<std::mutex> lock(t.mutex);
  auto it = t.live.find(id);
  if (it == t.live.end()) return kTimeInvalidParam;
  std::shared_ptr<EventRec> e = it->second;
  t.live.erase(it);
  e->killed = true;
  e->wake.notify_one();
  // A callback killing its own event would otherwise wait for itself to return.
  if (e->thread != std::this_thread::get_id()) {
    t.cond.wait(lock, [&] { return !e->inCallback; });
  }
  return kTimeNoError;
}

uint32_t TimePeriod_Begin(uint32_t period) {
  if (period < kPeriodMin || period > kPeriodMax) return kTimeInvalidParam;
  Timers& t = timers();
  std::lock_guard<std::mutex> lock(t.mutex);
  ++t.periodDepth;
  return kTimeNoError;
}

uint32_t TimePeriod_End(uint32_t period) {
  if (period < kPeriodMin || period > kPeriodMax) return kTimeInvalidParam;
  Timers& t = timers();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.periodDepth == 0) return kTimeInvalidParam;
  --t.periodDepth;
  return kTimeNoError;
}

int TimePeriod_Depth() {
  Timers& t = timers();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.periodDepth;
}

void TimeEvent_Pump() {
  Timers& t = timers();
  std::unique_lock<std::mutex> lock(t.mutex);
  const uint64_t target = ++t.epoch;
  for (const auto& [id, e] : t.live) e->wake.notify_one();
  t.cond.wait(lock, [&] {
    for (const auto& [id, e] : t.live) {
      if (e->seenEpoch < target) return false;
    }
    return true;
  });
}

void TimeEvent_WaitThreadsEnded() {
  Timers& t = timers();
  std::unique_lock<std::mutex> lock(t.mutex);
  // Each live event owns one thread, so equal counts mean no killed event's thread remains.
  t.cond.wait(lock, [&] { return t.threads == static_cast<int>(t.live.size()); });
}

int TimeEvent_LiveCount() {
  Timers& t = timers();
  std::lock_guard<std::mutex> lock(t.mutex);
  return static_cast<int>(t.live.size());
}
