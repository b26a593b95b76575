#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {
// The real clock is read without a lock; a replaced source (tests) is read under one, so
// setting it while another thread reads never tears the function from its context.
struct Source {
  std::atomic<bool> replaced{false};
  std::mutex lock;
  TimerSource source = nullptr;
  void* context = nullptr;
};

Source& source() {
  static Source s;
  return s;
}

uint32_t RealTime() {
  using namespace std::chrono;
  static const auto start = steady_clock::now();
  // Start away from 0 so that code treating 0 as "never" still works on a fresh process.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count()) + 1000u;
}
}  // namespace

uint32_t Timer_GetTime() {
  Source& s = source();
  if (s.replaced.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.source) return s.source(s.context);
  }
  return RealTime();
}

void Timer_SetSource(TimerSource fn, void* context) {
  Source& s = source();
  std::lock_guard<std::mutex> lock(s.lock);
  s.source = fn;
  s.context = context;
  s.replaced.store(fn != nullptr, std::memory_order_release);
}

bool Timer_isReal() { return !source().replaced.load(std::memory_order_acquire); }

void Thread_Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t FakeClock_Source(void* context) { return static_cast<FakeClock*>(context)->now; }
