// One fake millisecond clock for every clock user of the engine: the system timer
// (Timer_GetTime, read by the tweener, the layer timers, the device and the timer threads),
// the spine's real-time source and its sleeps, and the window layer's sleeps. A sleep moves the
// clock forward, so waits end without real time passing. Safe to read from other threads.
#pragma once
#include <atomic>
#include <cstdint>

class FakeTime {
public:
  explicit FakeTime(uint32_t start = 1000);  // installs itself everywhere
  ~FakeTime();                               // puts the real clock back
  FakeTime(const FakeTime&) = delete;
  FakeTime& operator=(const FakeTime&) = delete;

  uint32_t now() const { return now_.load(); }
  void set(uint32_t ms) { now_.store(ms); }
  void advance(uint32_t ms) { now_.fetch_add(ms); }

private:
  std::atomic<uint32_t> now_;
};
