#include "platform/random.h"

#include <atomic>

namespace {
std::atomic<uint32_t>& generator() {
  static std::atomic<uint32_t> state{1};
  return state;
}
}  // namespace

void Random_Seed(uint32_t seed) { generator().store(seed, std::memory_order_relaxed); }

int Random_Next() {
  std::atomic<uint32_t>& state = generator();
  uint32_t old = state.load(std::memory_order_relaxed), next;
  do {
    next = old * 1103515245u + 12345u;
  } while (!state.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return static_cast<int>((next / 65536u) % 32768u);
}
