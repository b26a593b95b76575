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
  // While a stride is set, every sleep of the window layer (its pacing of presents, its waits for
  // messages) moves the clock on by at least that many milliseconds, so the frames it paces come
  // that far apart: a stretch of game time whose frames nobody looks at passes in fewer of them
  // (everything the engine times still ends on its own time, as on a machine that draws few
  // frames a second). The engine's own short sleeps keep their length. 0, the default: a sleep
  // moves the clock by what it asked for.
  void setStride(uint32_t ms) { stride_.store(ms); }
  uint32_t stride() const { return stride_.load(); }
  void windowSleep(uint32_t ms) { advance(ms < stride_.load() ? stride_.load() : ms); }

private:
  std::atomic<uint32_t> now_;
  std::atomic<uint32_t> stride_{0};
};
