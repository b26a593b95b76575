#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
struct Source {
  TimerSource fn;
  void* context;
};
std::atomic<Source*> g_source{nullptr};
Source g_slots[2];
std::atomic<int> g_slot{0};

uint32_t RealTime() {
  using namespace std::chrono;
  static const auto start = steady_clock::now();
  // Start away from 0 so that code treating 0 as "never" still works on a fresh process.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count()) + 1000u;
}
}  // namespace

uint32_t Timer_GetTime() {
  Source* s = g_source.load(std::memory_order_acquire);
  return s ? s->fn(s->context) : RealTime();
}

void Timer_SetSource(TimerSource source, void* context) {
  if (!source) {
    g_source.store(nullptr, std::memory_order_release);
    return;
  }
  int slot = g_slot.fetch_xor(1) ^ 1;
  g_slots[slot] = {source, context};
  g_source.store(&g_slots[slot], std::memory_order_release);
}

void Thread_Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t FakeClock_Source(void* context) { return static_cast<FakeClock*>(context)->now; }
