// Locks, events and threads (the original's critical sections, events and threads).
// Locks are recursive and always taken through RAII guards, so the engine's non-local exits
// (C++ exceptions) release them.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

using RecursiveLock = std::recursive_mutex;
using LockGuard = std::lock_guard<std::recursive_mutex>;

constexpr uint32_t WAIT_INFINITE = 0xFFFFFFFFu;

// An event: auto-reset (one waiter released per Set) or manual-reset (stays set until Reset).
class Event {
public:
  explicit Event(bool manualReset = false, bool initiallySet = false)
      : manual_(manualReset), set_(initiallySet) {}
  void Set();
  void Reset();
  // True when the event was set within the timeout (ms); WAIT_INFINITE waits forever.
  bool Wait(uint32_t timeoutMs = WAIT_INFINITE);
  bool IsSet();

private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool manual_;
  bool set_;
};
