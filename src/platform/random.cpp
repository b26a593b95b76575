/*
 * Steps one shared atomic seed and returns bits 16 to 30 of it, or does the same on a caller's
 * seed.
 */
#include "platform/random.h"

#include <atomic>

namespace {
constexpr uint32_t Step(uint32_t seed) { return seed * 1103515245u + 12345u; }
constexpr int Draw(uint32_t seed) { return static_cast<int>((seed / 65536u) % 32768u); }

std::atomic<uint32_t>& generator() {
  static std::atomic<uint32_t> state{1};
  return state;
}
}  // namespace

void Random_Seed(uint32_t seed) { generator().store(seed, std::memory_order_relaxed); }

int Random_Next() {
  std::atomic<uint32_t>& state = generator();
  uint32_t old = state.load(std::memory_order_relaxed), next;
  // A failed exchange puts the current state in old, so concurrent calls each take their own step.
  do {
    next = Step(old);
  } while (!state.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return Draw(next);
}

int Random_NextFrom(uint32_t* seed) {
  *seed = Step(*seed);
  return Draw(*seed);
}
